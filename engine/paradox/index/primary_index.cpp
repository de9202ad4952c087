/*
 * Decodes a primary index file held in memory, walks its tree of blocks, and compares keys as
 * stored bytes. decodeIndexHeader checks the header and its field descriptors first, so the block
 * code can divide by the record size and trust the key length it derives from it. blockEntries
 * turns one block into entries. Both tree walks rest on it: leafEntries, through collectLeaves,
 * gathers the lowest level, while findDataBlock follows one entry per level down to a data block.
 * KeyOrder supplies the comparison for that descent and may answer that a pair is undecided.
 */
#include "paradox/index/primary_index.h"

#include "engine/error.h"
#include "paradox/files/file_system.h"
#include "paradox/format/db_layout.h"
#include "paradox/format/header.h"
#include "paradox/format/px_layout.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstring>

namespace engine::paradox {

namespace {

using namespace layout;
using px::MaxLevels;

// The offset is printed in hexadecimal, so offset 84 appears as 0x54. Where bytes run out, callers
// pass the size of the data, which is the place where reading had to stop.
FormatError formatError(const QString &fileName, const QString &what, qint64 offset)
{
    return FormatError(QCoreApplication::translate("Paradox", "%1: %2 at offset 0x%3")
                           .arg(fileName, what)
                           .arg(offset, 0, 16));
}

} // namespace

// Works out once what compare needs per pair: the key length, whether one memcmp is enough, and
// whether the text order is known. Fields stored in 4 and 10 bytes give a key of 14.
KeyOrder::KeyOrder(
    const QList<FieldDesc> &keyFields, const Collation &collation, const QList<bool> &descending)
    : m_fields(keyFields), m_descending(descending), m_collation(collation)
{
    Q_ASSERT(descending.isEmpty() || descending.size() == keyFields.size());
    // An empty list becomes one false per field, so the code below and compareFields can index the
    // flags without testing for emptiness.
    m_descending.resize(keyFields.size(), false);
    for (qsizetype i = 0; i < keyFields.size(); ++i) {
        const FieldDesc &field = keyFields.at(i);
        m_keySize += storedSize(field);
        // Even a known collation rules out the memcmp short cut when it is not byte order. m_known
        // stays false once a text field has cleared it.
        if (field.type == FieldType::Alpha && !collation.isByteOrder()) {
            m_plain = false;
            m_known = m_known && collation.isKnown();
        }
        // A memcmp runs in one direction over the whole key, so a single descending field forces
        // the comparison field by field.
        if (m_descending.at(i))
            m_plain = false;
    }
}

// Decides by the first field that is not equal; later fields count only while the earlier ones
// tie.
std::partial_ordering KeyOrder::compareFields(const char *a, const char *b) const
{
    int offset = 0;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const FieldDesc &field = m_fields.at(i);
        const int size = storedSize(field);
        // Alpha bytes are NUL-padded, so under byte order a plain comparison of the whole field
        // puts a prefix before its extensions, as the engine does; the other encodings sort
        // bytewise by design.
        std::partial_ordering c = field.type == FieldType::Alpha
            ? m_collation.compare(a + offset, b + offset, size)
            : std::memcmp(a + offset, b + offset, size_t(size)) <=> 0;
        // An unordered result also differs from 0, so an undecided field ends the comparison here
        // rather than letting a later field decide. Reversing with 0 <=> c swaps less and greater
        // and leaves unordered as it is.
        if (c != 0)
            return m_descending.at(i) ? 0 <=> c : c;
        offset += size;
    }
    return std::partial_ordering::equivalent;
}

IndexHeader decodeIndexHeader(const QByteArray &bytes, const QString &fileName)
{
    // The fixed fields below are read without further bounds checks, so this test has to come
    // first.
    if (bytes.size() < FixedPartSize)
        throw formatError(
            fileName, QCoreApplication::translate("Paradox", "header ends early"), bytes.size());
    const char *p = bytes.constData();
    IndexHeader h;
    h.recordSize = u16At(p + RecordSize);
    h.headerSize = u16At(p + HeaderSize);
    const int fileType = quint8(p[FileType]);
    // A table's .PX, or the .Ynn and .YGn that index a secondary index's records, laid out the
    // same way.
    if (!indexesRecords(fileType))
        throw formatError(fileName,
            QCoreApplication::translate("Paradox", "file type %1 is not an index of records")
                .arg(fileType),
            FileType);
    h.blockSize = quint8(p[BlockSizeKiB]) * BlockSizeUnit;
    // With a block size of 0 no block could hold even its own header.
    if (h.blockSize == 0)
        throw formatError(
            fileName, QCoreApplication::translate("Paradox", "block size 0"), BlockSizeKiB);
    h.numRecords = u32At(p + NumRecords);
    h.usedBlocks = u16At(p + UsedBlocks);
    h.fileBlocks = u16At(p + FileBlocks);
    h.firstBlock = u16At(p + FirstBlock);
    h.lastBlock = u16At(p + LastBlock);
    h.rootBlock = u16At(p + px::RootBlock);
    h.levels = quint8(p[px::Levels]);
    const int numFields = u16At(p + NumFields);
    if (numFields == 0)
        throw formatError(
            fileName, QCoreApplication::translate("Paradox", "no key fields"), NumFields);
    // This tests the size the header claims for itself; the next check tests the bytes really
    // passed in. Either can fail without the other, for instance when a sound file has been cut
    // short.
    if (h.headerSize < FixedPartSize + DescriptorSize * numFields)
        throw formatError(fileName,
            QCoreApplication::translate("Paradox", "header size %1 cannot hold %2 key fields")
                .arg(h.headerSize)
                .arg(numFields),
            HeaderSize);
    if (bytes.size() < FixedPartSize + DescriptorSize * numFields)
        throw formatError(fileName,
            QCoreApplication::translate("Paradox", "field descriptors end early"), bytes.size());
    // A descriptor here gives a type byte and a size byte. The sum of the stored sizes is the key
    // length that the record size must confirm.
    int keySize = 0;
    for (int i = 0; i < numFields; ++i) {
        FieldDesc field;
        field.type = FieldType(quint8(p[FixedPartSize + DescriptorSize * i]));
        field.size = quint8(p[FixedPartSize + DescriptorSize * i + 1]);
        keySize += storedSize(field);
        h.keyFields << field;
    }
    // A 10-byte key needs records of exactly 16 bytes. This equality lets the other methods get
    // the key length back as recordSize minus TailSize, and it keeps the record size above zero
    // for the divisions in blockEntries.
    if (h.recordSize != keySize + px::TailSize)
        throw formatError(fileName,
            QCoreApplication::translate(
                "Paradox", "record size %1 is not the key's %2 bytes plus 6")
                .arg(h.recordSize)
                .arg(keySize),
            RecordSize);
    if (h.blockSize < BlockHeaderSize + h.recordSize)
        throw formatError(fileName,
            QCoreApplication::translate(
                "Paradox", "record size %1 does not fit a block of %2 bytes")
                .arg(h.recordSize)
                .arg(h.blockSize),
            BlockSizeKiB);
    // The level count sets how deep collectLeaves recurses and how many blocks findDataBlock
    // reads.
    if (h.levels > MaxLevels)
        throw formatError(fileName,
            QCoreApplication::translate("Paradox", "%1 index levels").arg(h.levels), px::Levels);
    return h;
}

PrimaryIndex::PrimaryIndex(const QByteArray &bytes, const QString &fileName)
    : m_fileName(fileName), m_bytes(bytes), m_header(decodeIndexHeader(bytes, fileName))
{
    // The root matters only when there are levels: both tree walks return before using it at level
    // 0, so an empty index may carry any root number.
    if (m_header.levels > 0 && (m_header.rootBlock < 1 || m_header.rootBlock > m_header.fileBlocks))
        throw formatError(m_fileName,
            QCoreApplication::translate(
                "Paradox", "root block %1 is outside the %2 blocks of the file")
                .arg(m_header.rootBlock)
                .arg(m_header.fileBlocks),
            px::RootBlock);
}

PrimaryIndex PrimaryIndex::read(const QString &path)
{
    return PrimaryIndex(fileSystem().readWholeFile(path), QFileInfo(path).fileName());
}

QList<IndexEntry> PrimaryIndex::blockEntries(int block) const
{
    const IndexHeader &h = m_header;
    // Block numbers count from 1. Child numbers taken from index records come through here too, so
    // a bad link is caught when it is followed.
    if (block < 1 || block > h.fileBlocks)
        throw FormatError(QCoreApplication::translate(
            "Paradox", "%1: block %2 is outside the %3 blocks of the file")
                              .arg(m_fileName)
                              .arg(block)
                              .arg(h.fileBlocks));
    const qint64 start = blockOffset(h.headerSize, h.blockSize, block);
    if (start + BlockHeaderSize > m_bytes.size())
        throw formatError(m_fileName,
            QCoreApplication::translate("Paradox", "block %1 ends early").arg(block),
            m_bytes.size());
    const char *p = m_bytes.constData() + start;
    // The stored value is the distance from the first record to the last, not the size of the
    // data. With 16-byte records 0 means one record and 32 means three; a negative value means an
    // empty block.
    const int addDataSize = storedAddDataSize(p);
    if (addDataSize < 0)
        return {};
    const int capacity = recordsPerBlock(h.blockSize, h.recordSize);
    if (addDataSize % h.recordSize != 0 || addDataSize / h.recordSize + 1 > capacity)
        throw formatError(m_fileName,
            QCoreApplication::translate("Paradox",
                "block %1 counts %2 bytes of records, not a whole "
                "number of %3-byte records that fit")
                .arg(block)
                .arg(addDataSize + h.recordSize)
                .arg(h.recordSize),
            start + BlockAddDataSize);
    const int count = addDataSize / h.recordSize + 1;
    // The count may fit the block and still run past the end of a shortened file, so it is checked
    // against the bytes in memory before any record is read.
    if (start + BlockHeaderSize + qint64(count) * h.recordSize > m_bytes.size())
        throw formatError(m_fileName,
            QCoreApplication::translate("Paradox", "block %1 ends early").arg(block),
            m_bytes.size());
    const int keySize = h.recordSize - px::TailSize;
    QList<IndexEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const char *record = p + BlockHeaderSize + qint64(i) * h.recordSize;
        IndexEntry entry;
        // The key bytes are copied, so an entry stays valid after this index is gone.
        entry.key = QByteArray(record, keySize);
        entry.block = flippedU16(record + keySize + px::TailBlock);
        entry.count = flippedU16(record + keySize + px::TailCount);
        entries << entry;
    }
    return entries;
}

void PrimaryIndex::collectLeaves(int block, int level, QList<IndexEntry> &out, int depth) const
{
    if (depth > MaxLevels)
        throw FormatError(
            QCoreApplication::translate("Paradox", "%1: the index tree loops through block %2")
                .arg(m_fileName)
                .arg(block));
    const QList<IndexEntry> entries = blockEntries(block);
    // The level falls by one per call, so the recursion ends here whatever the block numbers say.
    // In a tree of 3 levels the calls run through levels 3, 2 and 1, and only level 1 adds
    // entries. Visiting children in stored order keeps the output in tree order.
    if (level == 1) {
        out << entries;
        return;
    }
    for (const IndexEntry &entry : entries)
        collectLeaves(entry.block, level - 1, out, depth + 1);
}

QList<IndexEntry> PrimaryIndex::leafEntries() const
{
    QList<IndexEntry> out;
    if (m_header.levels > 0)
        collectLeaves(m_header.rootBlock, m_header.levels, out, 1);
    return out;
}

int PrimaryIndex::findDataBlock(const char *key, const KeyOrder &order) const
{
    if (m_header.levels == 0)
        return 0;
    // compare reads keySize() bytes from both sides, so an order built for a longer key would read
    // past the end of the entry's key.
    if (order.keySize() != m_header.recordSize - px::TailSize)
        throw FormatError(QCoreApplication::translate(
            "Paradox", "%1: the key of %2 bytes is not the table's key of %3")
                              .arg(m_fileName)
                              .arg(m_header.recordSize - px::TailSize)
                              .arg(order.keySize()));
    int block = m_header.rootBlock;
    for (int level = m_header.levels; level >= 1; --level) {
        const QList<IndexEntry> entries = blockEntries(block);
        // The choice below starts from entry 0, which must exist.
        if (entries.isEmpty())
            throw FormatError(QCoreApplication::translate("Paradox", "%1: index block %2 is empty")
                                  .arg(m_fileName)
                                  .arg(block));
        // Entry 0 is the fallback and is not compared. With entry keys 10, 20 and 30, a search for
        // 25 passes 20, stops at 30 and takes 20; a search for 5 stops at 20 and keeps 10. Among
        // equal keys the last is taken.
        int chosen = 0;
        for (int i = 1; i < entries.size(); ++i) {
            const std::partial_ordering c = order.compare(entries.at(i).key.constData(), key);
            // This must come before the test below: an unordered result is not greater than 0 and
            // would otherwise pass for a key at or before the one sought.
            if (c == std::partial_ordering::unordered)
                return -1;
            if (c > 0)
                break;
            chosen = i;
        }
        block = entries.at(chosen).block;
    }
    // After level 1 the number is that of a data block. It is returned as stored, since this class
    // does not hold the table's block count.
    return block;
}

} // namespace engine::paradox
