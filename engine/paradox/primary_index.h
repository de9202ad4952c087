#pragma once
// The primary index of a keyed table (NAME.PX, FORMAT.md section 9) and the order keys sort
// in. Works on bytes as stored: keys are the leading fields of a record, compared field by
// field. Reading only walks the tree from the root; the chain of .PX blocks is not the tree's
// order. Private to engine/paradox.
#include "engine/paradox/table.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace engine::paradox {

// Compares keys of stored field bytes. Numbers, dates, times and logicals sort bytewise by
// the design of their encoding (FORMAT.md 5.1). Alpha sorts bytewise under the 'ascii' sort
// order, which is all the real tables can confirm; under any other sort order the engine
// collates letters without regard to case, which this program does not reproduce, so such a
// key order is not exact() and writers refuse to place keys by it.
class KeyOrder
{
public:
    KeyOrder(const QList<FieldDesc> &keyFields, const QString &sortOrderName);

    int keySize() const { return m_keySize; }
    const QList<FieldDesc> &fields() const { return m_fields; }
    // True when compare() is the engine's own order for these fields.
    bool exact() const { return m_exact; }
    // <0, 0, >0 like memcmp; both point at keySize() bytes.
    int compare(const char *a, const char *b) const;

private:
    QList<FieldDesc> m_fields;
    int m_keySize = 0;
    bool m_exact = true;
};

// One index record: the first key of a block below, that block's number (a .DB block at
// level 1, a .PX block above) and the rows under it.
struct IndexEntry
{
    QByteArray key;
    int block = 0;
    int count = 0;
};

// The .PX header fields the index code uses. .PX files keep the short layout at every level
// (descriptors at 0x58, no names).
struct IndexHeader
{
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;
    quint32 numRecords = 0; // index records over all levels
    int usedBlocks = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int lastBlock = 0;
    int rootBlock = 0;
    int levels = 0; // 0 for an empty table
    QList<FieldDesc> keyFields; // types and sizes only
};

// Throws FormatError naming fileName and the offset when the bytes end early or do not hold a
// primary index (file type 1, or 4 and 7 for the .Ynn/.YGn of a secondary index, which are
// built the same way; a key of whole fields plus the three 16-bit words).
IndexHeader decodeIndexHeader(const QByteArray &bytes, const QString &fileName);

// A whole .PX read into memory (they are small: one record per data block).
class PrimaryIndex
{
public:
    // Throws FormatError naming the file, the block and the offset for a malformed file, and
    // engine::Error when it cannot be read.
    PrimaryIndex(const QByteArray &bytes, const QString &fileName);
    static PrimaryIndex read(const QString &path);

    const IndexHeader &header() const { return m_header; }
    const QString &fileName() const { return m_fileName; }
    // The records of one .PX block in stored order. Throws FormatError for a block number
    // outside the file or a count the block cannot hold.
    QList<IndexEntry> blockEntries(int block) const;
    // The level-1 records from the root down, in key order: one per data block.
    QList<IndexEntry> leafEntries() const;
    // The .DB block where `key` belongs: at each level the last record whose key is <= key
    // (the first record when every key is greater). 0 for an empty index.
    int findDataBlock(const char *key, const KeyOrder &order) const;

private:
    void collectLeaves(int block, int level, QList<IndexEntry> &out, int depth) const;

    QString m_fileName;
    QByteArray m_bytes;
    IndexHeader m_header;
};

} // namespace engine::paradox
