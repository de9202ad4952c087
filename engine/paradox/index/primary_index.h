#pragma once
// The primary index of a keyed table (NAME.PX, FORMAT.md section 9) and the order keys sort
// in. Works on bytes as stored: keys are the leading fields of a record, compared field by
// field. Reading only walks the tree from the root; the chain of .PX blocks is not the tree's
// order. Private to engine/paradox.
#include "engine/paradox/table.h"
#include "paradox/format/collation.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <compare>
#include <cstring>

namespace engine::paradox {

// Compares keys of stored field bytes, field by field. Numbers, dates, times and logicals sort
// bytewise by the design of their encoding (FORMAT.md 5.1); Alpha by the table's collation; a
// descending field (of a secondary index, FORMAT.md 10.2) the other way round, which puts an
// all-zero NULL last. Under a collation whose rules do not decide a pair, the pair is
// unordered, and writers refuse to place a key by it.
class KeyOrder
{
public:
    // `descending`: one flag per key field, or empty for all ascending.
    KeyOrder(const QList<FieldDesc> &keyFields, const Collation &collation,
        const QList<bool> &descending = {});

    int keySize() const { return m_keySize; }
    const QList<FieldDesc> &fields() const { return m_fields; }
    const Collation &collation() const { return m_collation; }
    // False when a key field holds text under a sort order nothing establishes: then no pair
    // that differs in that field is ordered.
    bool known() const { return m_known; }
    // True when every pair is ordered by one memcmp over the key: a search may then compare
    // the key with any record it likes, not only with those a scan from the start would meet.
    bool total() const { return m_plain; }
    // Both point at keySize() bytes.
    std::partial_ordering compare(const char *a, const char *b) const
    {
        if (m_plain)
            return std::memcmp(a, b, size_t(m_keySize)) <=> 0;
        return compareFields(a, b);
    }

private:
    std::partial_ordering compareFields(const char *a, const char *b) const;

    QList<FieldDesc> m_fields;
    QList<bool> m_descending;
    Collation m_collation;
    int m_keySize = 0;
    bool m_known = true;
    bool m_plain = true; // one memcmp over the whole key gives the order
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
    // (the first record when every key is greater). 0 for an empty index, -1 when the order
    // does not decide a comparison on the way.
    int findDataBlock(const char *key, const KeyOrder &order) const;

private:
    void collectLeaves(int block, int level, QList<IndexEntry> &out, int depth) const;

    QString m_fileName;
    QByteArray m_bytes;
    IndexHeader m_header;
};

} // namespace engine::paradox
