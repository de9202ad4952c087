#include "paradox/append/appender_state.h"

#include <QCoreApplication>

namespace engine::paradox {

// header's numRecords is the commit point: readers (ours and pxlib) take that many records in
// chain order and look no further, so whatever lies past them is invisible.
//
//   existing block                       new block
//   1. pad a short last block (if any)   1. pad a short last block (if any)
//   2. the record into the free slot     2. the whole new block: header (next 0, prev = old
//                                           last, addDataSize 0) and record, past fileBlocks
//   3. the block's addDataSize           3. the old last block's next link (not for an
//                                           empty table)
//   4. the header, 0x06..0x4C, in one write: numRecords, block counters, first/last block,
//      changeCount1, maxBlocks, autoInc
//
// After 2 the new bytes are in no counted place. After 3 the last block counts one record
// more, or links one block more, than numRecords covers, and readers stop before it. An
// append after a crash recomputes the last block's true count as numRecords minus the rows
// before it, so it overwrites the unfinished slot or block instead of trusting the count left
// behind. A single 71-byte write inside the first sector either happens or does not.
void TableAppender::Impl::appendLocked(QByteArray record)
{
    QByteArray fixed = fileSystem().readAt(fd, 0, LongLayoutSize, path);
    if (!journalStillEmpty(fixed) && recover())
        fixed = fileSystem().readAt(fd, 0, LongLayoutSize, path);
    if (structure(fixed) != openedStructure)
        throw Error(QCoreApplication::translate(
            "Paradox", "%1: the table's structure changed since it was opened")
                        .arg(name));
    if (indexFd >= 0) {
        appendKeyedLocked(std::move(fixed), std::move(record));
        return;
    }

    const Counters c = Counters::from(fixed);
    const bool emptyChain = c.firstBlock == 0;
    // While the header is the one our last append left, nobody has written since: the rows
    // before the last block, its count and the file's size are the ones it left.
    const bool ours = known && *known == c;
    quint32 before = 0;
    if (!emptyChain) {
        if (ours) {
            before = recordsBeforeLast;
        } else {
            // A scan of this process that walked the chain as it still is (read/chain_ends.h) has
            // checked it as the reader does, and found where it ends.
            const std::optional<ChainEnd> scanned
                = chainEnd(fileSystem().changeStamp(fd, path), headerCounters(fixed));
            if (scanned && scanned->lastBlock == c.lastBlock)
                before = scanned->rowsBeforeLast;
            else
                before = countBeforeLast(c, fixed);
        }
    }
    const quint32 inLast = c.numRecords - before;
    qint64 size = ours ? fileSize : fileSystem().size(fd, path);
    if (!emptyChain) {
        if (!ours || !directoryAlone || lastBlockKept != c.lastBlock) {
            lastBlockBytes = readBlock(c.lastBlock, size);
            lastBlockKept = c.lastBlock;
        }
        // The stored count is the true one, or one more when an append died before its
        // header write; anything else means the header and the blocks disagree.
        const qint64 stored = storedCount(lastBlockBytes);
        if (inLast > quint32(capacity) || (stored != inLast && stored != qint64(inLast) + 1))
            inconsistent(QCoreApplication::translate("Paradox",
                "block %1 holds %2 records where the header leaves %3 "
                "for it")
                             .arg(c.lastBlock)
                             .arg(stored)
                             .arg(inLast));
    } else if (c.numRecords != 0) {
        inconsistent(QCoreApplication::translate(
            "Paradox", "the header counts %1 records but no first block")
                         .arg(c.numRecords));
    }
    if (c.numRecords == std::numeric_limits<quint32>::max())
        throw Error(
            QCoreApplication::translate("Paradox", "%1: the table holds the most records it can")
                .arg(name));

    Counters n = c;
    n.numRecords = c.numRecords + 1;
    n.changeCount = quint8(c.changeCount + 1);
    n.autoInc = assignAutoInc(c.autoInc, record);

    const bool newBlock = emptyChain || inLast >= quint32(capacity);
    int block = c.lastBlock;
    if (newBlock) {
        if (c.fileBlocks >= 0xFFFF || c.usedBlocks >= 0xFFFF || c.maxBlocks >= 0xFFFF)
            throw Error(QCoreApplication::translate(
                "Paradox", "%1: the table has the most blocks it can (65535)")
                            .arg(name));
        // Always a fresh block past the counted ones, the path the engine itself takes; the
        // free list is left alone. A block left there by an unfinished append is overwritten.
        block = c.fileBlocks + 1;
        n.usedBlocks = c.usedBlocks + 1;
        n.fileBlocks = c.fileBlocks + 1;
        n.maxBlocks = c.maxBlocks + 1;
        n.lastBlock = block;
        if (emptyChain)
            n.firstBlock = block;
    }

    // A write that fails leaves the file as no append of ours left it: the next one asks again.
    known.reset();
    // A table may end inside its last counted block (FORMAT.md 6, "short last block"); zeros
    // up to that block's end first, so that the file never has a hole in a counted block.
    if (c.fileBlocks > 0) {
        const qint64 countedEnd = blockOffset(c.fileBlocks) + header.blockSize;
        if (size < countedEnd) {
            write(size, QByteArray(countedEnd - size, '\0'));
            size = countedEnd;
        }
    }
    if (newBlock) {
        QByteArray bytes(header.blockSize, '\0');
        putU16(bytes.data() + BlockNext, 0);
        putU16(bytes.data() + BlockPrev, emptyChain ? 0 : c.lastBlock);
        putU16(bytes.data() + BlockAddDataSize, 0);
        std::memcpy(bytes.data() + BlockHeaderSize, record.constData(), record.size());
        write(blockOffset(block), bytes);
        if (!emptyChain) {
            QByteArray link(2, '\0');
            putU16(link.data(), block);
            write(blockOffset(c.lastBlock) + BlockNext, link);
        }
        lastBlockBytes = bytes;
        lastBlockKept = block;
    } else {
        // The count and the record in one write, the rows between as they are: after it the
        // block counts one record more than numRecords covers, as before the header write.
        char *b = lastBlockBytes.data();
        std::memcpy(b + BlockHeaderSize + qint64(inLast) * header.recordSize, record.constData(),
            size_t(record.size()));
        putU16(b + BlockAddDataSize, quint16(qint16(inLast * header.recordSize)));
        const qint64 end = BlockHeaderSize + qint64(inLast + 1) * header.recordSize;
        write(blockOffset(block) + BlockAddDataSize,
            QByteArray::fromRawData(b + BlockAddDataSize, end - BlockAddDataSize));
    }

    char *p = fixed.data();
    putU32(p + NumRecords, n.numRecords);
    putU16(p + UsedBlocks, n.usedBlocks);
    putU16(p + FileBlocks, n.fileBlocks);
    putU16(p + FirstBlock, n.firstBlock);
    putU16(p + LastBlock, n.lastBlock);
    p[ChangeCount1] = char(n.changeCount);
    putU16(p + MaxBlocks, n.maxBlocks);
    putU32(p + AutoInc, n.autoInc);
    write(CommitStart, fixed.mid(CommitStart, CommitEnd - CommitStart));

    known = n;
    recordsBeforeLast = newBlock ? (emptyChain ? 0 : c.numRecords) : before;
    fileSize = qMax(size,
        newBlock ? blockOffset(block) + header.blockSize
                 : blockOffset(block) + BlockHeaderSize + qint64(inLast + 1) * header.recordSize);
    n.applyTo(header);
}

// Gives the record the table's next autoincrement value; the counter it returns goes into the
// header with the commit. Without such a field the counter stays as it was.
quint32 TableAppender::Impl::assignAutoInc(quint32 last, QByteArray &record) const
{
    if (autoIncField < 0)
        return last;
    if (last >= quint32(std::numeric_limits<qint32>::max()))
        throw Error(QCoreApplication::translate("Paradox",
            "%1: the autoincrement counter of field '%2' is at its "
            "largest value")
                        .arg(name, header.fields.at(autoIncField).name));
    int offset = 0;
    for (int i = 0; i < autoIncField; ++i)
        offset += storedSize(header.fields.at(i));
    encodeField(
        header.fields.at(autoIncField), QVariant(qint64(last + 1)), record.data() + offset, *codec);
    return last + 1;
}

} // namespace engine::paradox
