/*
 * Reads a table's chain of data blocks into a list of numbers, row counts and first keys, and
 * compares that list with the header's counters and the index tree, throwing at the first
 * difference. The reading side passes through the file once in its own order, keeping a few bytes
 * of each block, then follows the links in memory. The comparing side reads no data block: it
 * works on the chain, header bytes and index bytes it is given, so all three must describe the
 * same state of the files. Nothing is written here, so a refusal leaves the files as they were.
 */
#include "paradox/append/chain_check.h"

#include "engine/error.h"
#include "paradox/files/file_system.h"
#include "paradox/format/header.h"
#include "paradox/format/px_layout.h"
#include "paradox/index/primary_index.h"

#include <QBitArray>
#include <QCoreApplication>
#include <QHash>

#include <cstring>
#include <functional>

namespace engine::paradox {

namespace {

using namespace layout;

// A read of this many bytes or so brings in whole blocks at a time; a table's chain jumps about
// the file (splits link blocks far from their neighbours), so the file is read in its own order
// and the chain walked over what was kept of each block.
constexpr qint64 ReadSize = 1 << 20;
using px::MaxLevels;

[[noreturn]] void inconsistent(const QString &name, const QString &what)
{
    throw FormatError(
        QCoreApplication::translate("Paradox", "%1: %2; refusing to append").arg(name, what));
}

QString hex(const QByteArray &key)
{
    return QString::fromLatin1(key.toHex(' '));
}

// As the index checker says it (index_check.cpp), after the file's name.
QString outOfOrder(int block, const char *key, const char *before, int size)
{
    return QStringLiteral("block %1: key %2 does not follow %3")
        .arg(block)
        .arg(hex(QByteArray(key, size)), hex(QByteArray(before, size)));
}

} // namespace

// Walks from the header's first block to `last`; with `last` 0 the walk ends at a zero link once
// the header's row count is reached. A `keySize` of 0 serves callers that want row counts only,
// and leaves the first keys empty. Without `order` no keys are compared.
QList<ChainBlock> readChain(int fd, const QString &path, const TableHeader &header,
    const QByteArray &fixed, qint64 size, int last, int keySize, const QString &name,
    const KeyOrder *order)
{
    Q_ASSERT(!order || order->keySize() == keySize);
    // The caller's header dates from the opening or an earlier append, so the counters are taken
    // again from `fixed`, and every check of the walk uses this copy.
    TableHeader h = header;
    h.numRecords = u32At(fixed, NumRecords);
    h.fileBlocks = u16At(fixed, FileBlocks);
    h.firstBlock = u16At(fixed, FirstBlock);
    h.lastBlock = u16At(fixed, LastBlock);
    const int kept = BlockHeaderSize + keySize;
    const qint64 blockSize = h.blockSize;

    // Of each block: its header and first key, and how much of it the file holds.
    QByteArray heads(qsizetype(h.fileBlocks) * kept, '\0');
    QList<qint64> present(h.fileBlocks, 0);
    // With an order, the key of each block's last row, and the first pair out of order inside
    // a block, by block number: worked out for every block as the file is read, free ones too,
    // and looked at only for the blocks of the chain, whose counts the walk checks.
    QByteArray lastKeys(order ? qsizetype(h.fileBlocks) * keySize : 0, '\0');
    QHash<int, QString> disordered;
    auto orderOf = [&](const char *block, qint64 got, int number) {
        // A free block may hold anything, so an odd size here is passed over and not reported.
        const int addDataSize = storedAddDataSize(block);
        if (addDataSize < 0 || addDataSize % h.recordSize != 0)
            return;
        const int count = countedRecords(addDataSize, h.recordSize);
        // The rows must lie within the bytes read, or the comparisons below would run past the
        // block.
        if (BlockHeaderSize + qint64(count) * h.recordSize > got)
            return;
        const char *rows = block + BlockHeaderSize;
        for (int i = 1; i < count; ++i) {
            const char *before = rows + qsizetype(i - 1) * h.recordSize;
            const char *key = before + h.recordSize;
            // Equal keys count as out of order too. One pair per block is enough for the message,
            // so the scan stops at the first.
            if (order->compare(before, key) >= 0) {
                disordered.insert(number, outOfOrder(number, key, before, keySize));
                break;
            }
        }
        std::memcpy(lastKeys.data() + qsizetype(number - 1) * keySize,
            rows + qsizetype(count - 1) * h.recordSize, size_t(keySize));
    };
    // Neither bytes past the header's block count nor bytes past the end of the file are read; a
    // block the file does not reach keeps a `present` of 0.
    const qint64 end = qMin(size, h.headerSize + qint64(h.fileBlocks) * blockSize);
    // A whole number of blocks, and at least one, so that no block straddles two reads: blocks of
    // 4096 bytes are read 256 at a time.
    const qint64 perRead = qMax<qint64>(1, ReadSize / blockSize) * blockSize;
    QByteArray chunk;
    for (qint64 from = h.headerSize; from < end; from += perRead) {
        const qint64 length = qMin(perRead, end - from);
        chunk.resize(length);
        fileSystem().readAt(fd, from, chunk.data(), length, path);
        for (qint64 at = 0; at < length; at += blockSize) {
            // Block numbers start at 1: with a header of 2048 bytes and blocks of 4096, offset
            // 10240 is block 3.
            const int number = int((from + at - h.headerSize) / blockSize) + 1;
            const qint64 got = qMin(blockSize, length - at);
            present[number - 1] = got;
            // A block cut short by the end of the file leaves the rest of its slot zero.
            std::memcpy(heads.data() + qsizetype(number - 1) * kept, chunk.constData() + at,
                size_t(qMin<qint64>(kept, got)));
            if (order && got >= BlockHeaderSize)
                orderOf(chunk.constData() + at, got, number);
        }
    }

    QList<ChainBlock> chain;
    QBitArray visited(h.fileBlocks);
    quint32 rows = 0;
    int previous = 0;
    int lastRows = 0; // the last block of the chain so far that holds rows
    int number = h.firstBlock;
    for (;;) {
        // A zero link before `last` means that the chain is broken or that the header names a
        // block outside it.
        if (number == 0 && last != 0)
            inconsistent(name,
                QCoreApplication::translate(
                    "Paradox", "the block chain from block %1 does not reach the last block %2")
                    .arg(h.firstBlock)
                    .arg(last));
        // An empty table ends here at once: first block 0 and no rows to find give an empty chain.
        if (number == 0 && rows >= h.numRecords)
            return chain;
        // This has to come before the number is used as an index below. The range test in the
        // argument keeps testBit() within the array when a link points outside the file's blocks.
        detail::checkChainStep(number, previous, rows, h,
            number > 0 && number <= h.fileBlocks && visited.testBit(number - 1), name);
        visited.setBit(number - 1);
        const char *p = heads.constData() + qsizetype(number - 1) * kept;
        const qint64 start = blockOffset(h.headerSize, h.blockSize, number);
        ChainBlock block;
        block.number = number;
        block.records
            = detail::blockRecords(p, present.at(number - 1), number, start, size, h, name);
        if (block.records > 0)
            block.firstKey = QByteArray(p + BlockHeaderSize, keySize);
        // A disorder found while reading matters only now that the block is known to belong to the
        // chain.
        if (order && block.records > 0) {
            const auto found = disordered.constFind(number);
            if (found != disordered.constEnd())
                inconsistent(name, *found);
            // Blocks without rows are stepped over: if block 5 has rows, 7 has none and 9 has
            // some, the first key of 9 is compared with the last key of 5.
            if (lastRows > 0) {
                const char *before = lastKeys.constData() + qsizetype(lastRows - 1) * keySize;
                if (order->compare(before, block.firstKey.constData()) >= 0)
                    inconsistent(
                        name, outOfOrder(number, block.firstKey.constData(), before, keySize));
            }
            lastRows = number;
        }
        rows += quint32(block.records);
        chain << block;
        // The link of the last block is not followed, and the row total is not compared with the
        // header here, since the last block's count may be ahead of it after an append that died.
        if (number == last)
            return chain;
        previous = number;
        number = u16At(p + BlockNext);
    }
}

// Compares the totals first, then walks the index from its root and matches its level-1 records
// with the chain in order. For chain blocks 1, 4 and 2 with 10, 8 and 5 rows, level 1 must list
// them in that order with those counts, and a level-2 record above them must count 23 and carry
// the first key of block 1.
void checkKeyedFile(const QString &name, const QString &file, const QByteArray &fixed,
    const QList<ChainBlock> &chain, const QString &indexName, const QByteArray &index)
{
    const quint32 numRecords = u32At(fixed, NumRecords);
    // Messages already begin with the table's name, so the file is named only when it is another
    // one.
    const QString of
        = file.compare(name, Qt::CaseInsensitive) == 0 ? QString() : file + QStringLiteral(": ");
    quint64 rows = 0;
    for (const ChainBlock &block : chain)
        rows += quint64(block.records);
    if (rows != numRecords)
        inconsistent(name,
            QCoreApplication::translate(
                "Paradox", "%1the blocks hold %2 records, the header counts %3")
                .arg(of)
                .arg(rows)
                .arg(numRecords));
    const int lastBlock = u16At(fixed, LastBlock);
    // An empty chain has no last block to compare; readChain() gives one only when asked for last
    // block 0.
    if (!chain.isEmpty() && chain.last().number != lastBlock)
        inconsistent(name,
            QCoreApplication::translate(
                "Paradox", "%1the block chain ends at block %2, the header's last block is %3")
                .arg(of)
                .arg(chain.last().number)
                .arg(lastBlock));

    const PrimaryIndex px(index, indexName);
    const IndexHeader &ih = px.header();
    // Always throws, and the code after each call relies on that, such as taking the first of
    // `entries` once they are known not to be empty.
    auto problem
        = [&](const QString &what) { inconsistent(name, indexName + QStringLiteral(": ") + what); };
    if (chain.isEmpty()) {
        if (ih.levels != 0 || ih.numRecords != 0)
            problem(QCoreApplication::translate(
                "Paradox", "%1 levels and %2 records for an empty table")
                        .arg(ih.levels)
                        .arg(ih.numRecords));
        return;
    }
    // Has to precede the walk, which would take a root at level 0 for an upper block and descend
    // from it.
    if (ih.levels == 0)
        problem(QCoreApplication::translate("Paradox", "no index levels for %1 data blocks")
                    .arg(chain.size()));

    // Walks one index block at `level`, matching its level-1 records to the chain from `next`;
    // gives the rows under it and its first key.
    qsizetype next = 0;
    quint32 records = 0;
    std::function<std::pair<qint64, QByteArray>(int, int, int)> walk;
    walk = [&](int number, int level, int depth) -> std::pair<qint64, QByteArray> {
        // Each call goes one level down from the index header's count, so this bounds the
        // recursion when that count is too large.
        if (depth > MaxLevels)
            problem(QCoreApplication::translate("Paradox", "the index tree loops through block %1")
                        .arg(number));
        const QList<IndexEntry> entries = px.blockEntries(number);
        if (entries.isEmpty())
            problem(QCoreApplication::translate("Paradox", "index block %1 is empty").arg(number));
        // Counts the records of all levels, which is what the index header's own count is compared
        // with at the end.
        records += quint32(entries.size());
        qint64 sum = 0;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const IndexEntry &entry = entries.at(i);
            if (level == 1) {
                if (next >= chain.size())
                    problem(QCoreApplication::translate("Paradox",
                        "index block %1 record %2 names data block %3, past "
                        "the end of the chain")
                                .arg(number)
                                .arg(i + 1)
                                .arg(entry.block));
                // `next` is shared by all calls of the walk, so the level-1 blocks use up the
                // chain from left to right, whichever upper block leads to them.
                const ChainBlock &block = chain.at(next++);
                if (entry.block != block.number || entry.count != block.records
                    || entry.key != block.firstKey)
                    problem(QCoreApplication::translate("Paradox",
                        "index block %1 record %2 describes data block %3 "
                        "of %4 rows from key %5 where the chain has block "
                        "%6 of %7 rows from key %8")
                                .arg(number)
                                .arg(i + 1)
                                .arg(entry.block)
                                .arg(entry.count)
                                .arg(hex(entry.key))
                                .arg(block.number)
                                .arg(block.records)
                                .arg(hex(block.firstKey)));
            } else {
                // The lower block is checked in full before the record that points to it, so a
                // fault is reported at the lowest level where it shows.
                const auto [below, firstKey] = walk(entry.block, level - 1, depth + 1);
                if (entry.count != below || entry.key != firstKey)
                    problem(QCoreApplication::translate("Paradox",
                        "index block %1 record %2 counts %3 rows from key %4 "
                        "where index block %5 holds %6 rows from key %7")
                                .arg(number)
                                .arg(i + 1)
                                .arg(entry.count)
                                .arg(hex(entry.key))
                                .arg(entry.block)
                                .arg(below)
                                .arg(hex(firstKey)));
            }
            sum += entry.count;
        }
        return { sum, entries.first().key };
    };
    const qint64 under = walk(ih.rootBlock, ih.levels, 1).first;
    // An index that leaves out trailing blocks with rows fails here: in the example above, without
    // block 2 it counts 18 rows and not 23.
    if (under != qint64(numRecords))
        problem(
            QCoreApplication::translate("Paradox", "the index counts %1 rows, the table holds %2")
                .arg(under)
                .arg(numRecords));
    // What can still be left over at this point are chain blocks without rows, which the row total
    // cannot reveal.
    if (next != chain.size())
        problem(QCoreApplication::translate("Paradox", "%1 level-1 records for %2 data blocks")
                    .arg(next)
                    .arg(chain.size()));
    if (records != ih.numRecords)
        problem(QCoreApplication::translate(
            "Paradox", "the header counts %1 index records, the tree holds %2")
                    .arg(ih.numRecords)
                    .arg(records));
}

} // namespace engine::paradox
