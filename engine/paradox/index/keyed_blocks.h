#pragma once
// The block I/O of a keyed insert (keyed_insert.cpp): a block of a data or index file as the
// plan sees it, read through the writes planned so far and kept in the appender's cache, and
// the geometry of the file it is in. Private to engine/paradox.
#include "paradox/index/keyed_insert.h"

#include "engine/error.h"
#include "paradox/files/file_system.h"
#include "paradox/format/field_codec.h"
#include "paradox/format/px_layout.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>

namespace engine::paradox::keyed_blocks {

using namespace layout;
using px::MaxBlockNumber;
using px::MaxCount;

// The records are kept one after another as stored, not one allocation each: an index block
// holds a couple of hundred of them, and an append would copy every one. A block read from the
// file does not even copy them until it changes: its rows point into `original`, which every
// copy of the block holds and nothing writes to.
struct Block
{
    int number = 0;
    int next = 0;
    int prev = 0;
    int recordSize = 0;
    QByteArray rows; // data rows, or whole index records
    QByteArray original; // the block's bytes as read, for writing only what changed
    // The bytes of `rows` that may differ from those `original` holds in their place: what
    // was edited, to the end of the rows where an edit moved the ones after it. Writing the
    // block compares no others.
    static constexpr qsizetype ToTheEnd = std::numeric_limits<qsizetype>::max();
    qsizetype editedFrom = ToTheEnd;
    qsizetype editedTo = 0;

    qsizetype count() const { return recordSize > 0 ? rows.size() / recordSize : 0; }
    bool isEmpty() const { return rows.isEmpty(); }
    const char *at(qsizetype i) const { return rows.constData() + i * recordSize; }
    QByteArray record(qsizetype i) const { return rows.mid(i * recordSize, recordSize); }
    QByteArray firstKey(int keySize) const { return rows.left(keySize); }
    void edited(qsizetype from, qsizetype to)
    {
        editedFrom = qMin(editedFrom, from);
        editedTo = qMax(editedTo, to);
    }
    void insert(qsizetype i, const QByteArray &r)
    {
        edited(i * recordSize, ToTheEnd);
        rows.insert(i * recordSize, r);
    }
    void removeAt(qsizetype i)
    {
        edited(i * recordSize, ToTheEnd);
        rows.remove(i * recordSize, recordSize);
    }
    void replace(qsizetype i, const QByteArray &r)
    {
        edited(i * recordSize, (i + 1) * recordSize);
        rows.replace(i * recordSize, recordSize, r);
    }
    void append(const QByteArray &r)
    {
        edited(rows.size(), ToTheEnd);
        rows.append(r);
    }
    // Keeps the first `n` rows.
    void truncate(qsizetype n) { rows.truncate(n * recordSize); }
    QList<QByteArray> records() const
    {
        QList<QByteArray> out;
        for (qsizetype i = 0; i < count(); ++i)
            out << record(i);
        return out;
    }
};

inline QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

inline qint64 sizeOf(const JournalFile &file)
{
    return file.size >= 0 ? file.size : fileSystem().size(file.fd, file.path);
}

// Bytes of a file as they will be once `overlay` (writes planned but not made) is written: what
// the file holds, zeros past its end, the planned bytes on top in their order.
inline QByteArray readThrough(const JournalFile &file, int fileIndex,
    const QList<PlannedWrite> *overlay, qint64 offset, qint64 size)
{
    if (!overlay)
        return fileSystem().readAt(file.fd, offset, size, file.path);
    const qint64 stored = qBound(qint64(0), sizeOf(file) - offset, size);
    QByteArray bytes
        = stored > 0 ? fileSystem().readAt(file.fd, offset, stored, file.path) : QByteArray();
    bytes.resize(size, '\0');
    for (const PlannedWrite &w : *overlay) {
        if (w.file != fileIndex)
            continue;
        const qint64 from = qMax(offset, w.offset);
        const qint64 to = qMin(offset + size, w.offset + w.bytes.size());
        if (from < to)
            bytes.replace(from - offset, to - from, w.bytes.mid(from - w.offset, to - from));
    }
    return bytes;
}

struct Geometry
{
    JournalFile file;
    int fileIndex = 0; // in the plan
    int headerSize = 0;
    int blockSize = 0;
    int recordSize = 0;
    mutable bool padded = false;
    const QList<PlannedWrite> *overlay = nullptr;
    FileCache *cache = nullptr;

    int capacity() const { return (blockSize - BlockHeaderSize) / recordSize; }
    qint64 offset(int block) const { return headerSize + qint64(block - 1) * blockSize; }

    mutable qint64 size = -1; // of the file, once asked

    Block fresh(int number) const
    {
        Block b;
        b.number = number;
        b.recordSize = recordSize;
        return b;
    }

    // The whole block in one read, as far as the file holds it (a short last block ends early);
    // through an overlay, which may hold blocks past the file's end, all of it.
    Block read(int number, const QString &name) const
    {
        QByteArray headBytes;
        const auto cached = cache && !overlay ? cache->blocks.constFind(number)
                                              : QHash<int, QByteArray>::const_iterator();
        if (cache && !overlay && cached != cache->blocks.constEnd()) {
            headBytes = *cached;
        } else {
            if (size < 0)
                size = sizeOf(file);
            const qint64 whole = overlay
                ? blockSize
                : qBound(qint64(BlockHeaderSize), size - offset(number), qint64(blockSize));
            headBytes = readThrough(file, fileIndex, overlay, offset(number), whole);
            if (cache && !overlay && cache->limit > 0) {
                if (cache->blocks.size() >= cache->limit)
                    cache->blocks.clear();
                cache->blocks.insert(number, headBytes);
            }
        }
        const char *head = headBytes.constData();
        Block b = fresh(number);
        b.original = headBytes;
        b.next = u16At(head + BlockNext);
        b.prev = u16At(head + BlockPrev);
        const int addDataSize = qint16(u16At(head + BlockAddDataSize));
        if (addDataSize < 0)
            return b;
        const int count = addDataSize / recordSize + 1;
        if (addDataSize % recordSize != 0 || count > capacity())
            throw FormatError(QCoreApplication::translate("Paradox",
                "%1: block %2 counts %3 bytes of records, not a whole "
                "number of %4-byte records that fit; refusing to "
                "append")
                                  .arg(name)
                                  .arg(number)
                                  .arg(addDataSize + recordSize)
                                  .arg(recordSize));
        if (BlockHeaderSize + qint64(count) * recordSize > headBytes.size())
            throw FormatError(
                QCoreApplication::translate("Paradox", "%1: block %2 ends early at offset 0x%3")
                    .arg(name)
                    .arg(number)
                    .arg(offset(number) + headBytes.size(), 0, 16));
        b.rows = QByteArray::fromRawData(
            b.original.constData() + BlockHeaderSize, qint64(count) * recordSize);
        return b;
    }

    // The block's header and records; the rest of a new block is zeros, of an old one left as
    // it was (bytes past the count are leftovers nobody reads). Of a block read before, only
    // the span of the header and the span of the records that changed are written: an insert
    // moves the rows after it, an index record's count changes in place, and the journal holds
    // every written byte twice.
    QList<PlannedWrite> write(const Block &b, bool whole) const
    {
        char head[BlockHeaderSize];
        putU16(head + BlockNext, quint32(b.next));
        putU16(head + BlockPrev, quint32(b.prev));
        putU16(head + BlockAddDataSize, quint16(qint16(b.rows.size() - recordSize)));
        const qsizetype end = BlockHeaderSize + b.rows.size();
        // Bytes [from, to) of the block as it is now: its header, then its rows.
        auto bytesOf = [&](qsizetype from, qsizetype to) {
            QByteArray bytes(to - from, Qt::Uninitialized);
            if (from < BlockHeaderSize)
                std::memcpy(
                    bytes.data(), head + from, size_t(qMin(to, qsizetype(BlockHeaderSize)) - from));
            if (to > BlockHeaderSize) {
                const qsizetype rowsFrom = qMax(from, qsizetype(BlockHeaderSize));
                std::memcpy(bytes.data() + (rowsFrom - from),
                    b.rows.constData() + (rowsFrom - BlockHeaderSize), size_t(to - rowsFrom));
            }
            return bytes;
        };
        const qint64 at = offset(b.number);
        if (whole || b.original.isNull()) {
            QByteArray bytes = bytesOf(0, end);
            if (whole)
                bytes.resize(blockSize, '\0');
            return { { fileIndex, at, bytes } };
        }
        const QByteArray &was = b.original;
        QList<PlannedWrite> spans;
        // Blocks are compared a cache line at a time: most of a rewritten block is unchanged.
        constexpr qsizetype Chunk = 64;
        // Where `now` is compared with the block as read it matches the header, then the rows;
        // rows outside what was edited are never compared, as they are the ones read.
        auto nowAt = [&](qsizetype k) {
            return k < BlockHeaderSize ? head + k : b.rows.constData() + (k - BlockHeaderSize);
        };
        const char *old = was.constData();
        // The changed bytes of [from, to), narrowed from both ends; empty when none changed.
        // Within the header or within the rows: a chunk never straddles the two.
        auto changed = [&](qsizetype from, qsizetype to) {
            const qsizetype comparable = qMin(to, was.size());
            while (from + Chunk <= comparable && std::memcmp(nowAt(from), old + from, Chunk) == 0)
                from += Chunk;
            while (from < comparable && *nowAt(from) == old[from])
                ++from;
            if (to <= was.size()) {
                while (to - Chunk >= from
                    && std::memcmp(nowAt(to - Chunk), old + to - Chunk, Chunk) == 0)
                    to -= Chunk;
                while (to > from && *nowAt(to - 1) == old[to - 1])
                    --to;
            }
            return std::pair { from, qMax(from, to) };
        };
        // The block's count and its rows in one write, unchanged bytes between them and all:
        // a write more costs more than the bytes of one block.
        auto [from, to] = changed(0, BlockHeaderSize);
        const qsizetype editedFrom = BlockHeaderSize + qMin(b.editedFrom, b.rows.size());
        const qsizetype editedTo = BlockHeaderSize + qMin(b.editedTo, b.rows.size());
        const auto [rowsFrom, rowsTo]
            = editedFrom < editedTo ? changed(editedFrom, editedTo) : std::pair { end, end };
        if (from == to)
            std::tie(from, to) = std::pair { rowsFrom, rowsTo };
        else if (rowsFrom < rowsTo)
            to = rowsTo;
        if (from >= to)
            return spans;
        PlannedWrite span { fileIndex, at + from, bytesOf(from, to) };
        // Read through no overlay, the block's bytes are the file's as far as it reaches.
        if (!overlay)
            span.old = was.mid(from, qBound(qsizetype(0), was.size() - from, to - from));
        spans.append(span);
        return spans;
    }

    // Zeros up to the end of the last counted block when the file ends inside it (FORMAT.md 6,
    // "short last block"), so that a block written past it leaves no hole in a counted one.
    void pad(int fileBlocks, QList<PlannedWrite> &writes) const
    {
        if (fileBlocks == 0 || padded)
            return;
        padded = true;
        const qint64 end = offset(fileBlocks) + blockSize;
        const qint64 size = sizeOf(file);
        if (size < end)
            writes.append({ fileIndex, size, QByteArray(end - size, '\0'), QByteArray() });
    }
};

} // namespace engine::paradox::keyed_blocks
