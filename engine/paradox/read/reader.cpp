#include "engine/paradox/table.h"
#include "paradox/append/lock_files.h"
#include "paradox/format/field_codec.h"
#include "paradox/format/header.h"

#include "engine/error.h"
#include "paradox/append/journal.h"
#include "paradox/files/file_system.h"
#include "paradox/format/db_layout.h"
#include "paradox/format/mb_layout.h"
#include "paradox/read/chain_ends.h"
#include "paradox/read/dead_append.h"

#include <QBitArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtEndian>

#include <chrono>
#include <cstring>
#include <thread>

namespace engine::paradox {

using layout::BlockHeaderSize;

namespace {

using layout::FixedPartSize;
namespace mb = layout::mb;

using detail::hexOffset;
using detail::isBlob;

// A file of the table the reader holds open, read through the file layer.
struct OpenFile
{
    QString path;
    int fd = -1;
    OpenFile() = default;
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    ~OpenFile()
    {
        if (fd >= 0)
            fileSystem().close(fd);
    }
    bool isOpen() const { return fd >= 0; }
};

const DeadAppendWords readerWords {
    [](const QString &table, const QString &journal, const QString &reason) {
        return QCoreApplication::translate("Paradox",
            "%1: an append that did not finish left '%2', which must be "
            "rolled back before the table is read; open the table once "
            "as a user who may write its folder and files to put it "
            "back: %3")
            .arg(table, journal, reason);
    },
    [](const QString &table, const QString &journal, int rollbacks) {
        return QCoreApplication::translate("Paradox",
            "%1: '%2' holds an unfinished append again after %3 "
            "rollbacks")
            .arg(table, journal)
            .arg(rollbacks);
    },
    [](const QString &table, const QString &reason) {
        return QCoreApplication::translate("Paradox",
            "%1: cannot tell whether an append that did not finish left "
            "something to roll back: %2")
            .arg(table, reason);
    },
};

} // namespace

struct TableReader::Impl
{
    QString path;
    QString fileName;
    OpenOptions options;
    ScanMode mode = ScanMode::Held;
    OpenFile file;
    // Declared after the file, so that it is released before the file closes.
    io::SharedLock scanLock;
    bool fresh = false; // the header is the one the current scan starts from
    QByteArray openedCounters; // headerCounters() of that header
    QByteArray decodedFrom; // the header's bytes, as `header` was decoded from them
    qint64 fileSize = 0;
    TableHeader header;
    std::unique_ptr<TextCodec> codec;
    QList<int> offsets;
    int recordsPerBlock = 0;

    // The one block in memory, and where the scan stands in the chain.
    QByteArray block;
    int blockNumber = 0;
    int nextBlock = 0;
    int recordsInBlock = 0;
    int indexInBlock = 0;
    quint32 delivered = 0;
    bool started = false;
    bool current = false;
    bool atEnd = false;
    QBitArray visited;

    // Blocks read ahead in one read while the chain runs through the file in order, as an
    // unkeyed table's does: a read per block was most of what a scan asked of the system.
    // Only under a scan's one lock (ScanMode::Held), which keeps them the file's.
    QByteArray ahead;
    qint64 aheadStart = 0;

    // The .MB companion, opened the first time a value lives there.
    OpenFile blobFile;
    bool blobFileLooked = false;
    qint64 blobFileSize = 0;

    FormatError formatError(const QString &what) const
    {
        return FormatError(fileName + QStringLiteral(": ") + what);
    }
    // Up to `size` bytes at `offset`, fewer where the file ends first; their count in `got`.
    // Through the file layer, so that a test can make any read fail.
    void readAt(const OpenFile &from, qint64 offset, char *into, qint64 size, qint64 &got) const;
    qint64 currentSize() const { return fileSystem().size(file.fd, path); }
    QByteArray readHeaderBytes();
    void lockClean();
    void refuseDeadAppend();
    bool journalLeft() const;
    bool inertLeft = false; // a journal that puts nothing back, which could not be set aside
    QByteArray currentCounters();
    bool changedSinceOpen();
    bool stillAsStarted();
    [[noreturn]] void changed();
    void startScan();
    void putBackUncommitted();
    bool movedAfterShortChain();
    void loadBlock(int number);
    void loadBlockLocked(int number);
    const char *record() const
    {
        return block.constData() + BlockHeaderSize + qsizetype(indexInBlock) * header.recordSize;
    }
    QVariant blobValue(const FieldDesc &field, const char *bytes);
    void openBlobFile();
};

void TableReader::Impl::readAt(
    const OpenFile &from, qint64 offset, char *into, qint64 size, qint64 &got) const
{
    // Within the size last taken of the file the read goes to the system at once; past it the
    // size is asked for again, as the file may have grown since.
    const qint64 known = &from == &file ? fileSize : blobFileSize;
    if (offset + size <= known) {
        fileSystem().readAt(from.fd, offset, into, size, from.path);
        got = size;
    } else {
        got = fileSystem().readUpTo(from.fd, offset, into, size, from.path);
    }
}

// The header and field descriptors (at least the long fixed part); the header size sits at 2.
QByteArray TableReader::Impl::readHeaderBytes()
{
    QByteArray head(layout::HeaderSize + 2, '\0');
    qint64 got = 0;
    readAt(file, 0, head.data(), head.size(), got);
    const int headerSize = got == head.size() ? layout::u16At(head, layout::HeaderSize) : 0;
    QByteArray bytes(qMax(headerSize, layout::LongLayoutSize), Qt::Uninitialized);
    readAt(file, 0, bytes.data(), bytes.size(), got);
    bytes.truncate(got);
    return bytes;
}

bool TableReader::Impl::journalLeft() const
{
    try {
        return hasUnfinishedAppend(path);
    } catch (const Error &error) {
        throw Error(QCoreApplication::translate("Paradox",
            "%1: cannot tell whether an append that did not finish left "
            "something to roll back: %2")
                        .arg(fileName, error.message()));
    }
}

// The scan's shared lock, with no unfinished append of ours beside the table (dead_append.h).
void TableReader::Impl::lockClean()
{
    if (options.readOnly) {
        refuseDeadAppend();
        return;
    }
    lockWithoutDeadAppend(scanLock, file.fd, path, options.lockWaitMs, readerWords, &inertLeft);
}

// A read-only reader writes nothing, and takes none of our locks, so that it never waits for
// an appender nor makes one wait: it refuses a table that an append which died part-way left
// torn, and checks what it read against one under way (changedSinceOpen()). An append is under
// way while its appender holds the table's lock.
void TableReader::Impl::refuseDeadAppend()
{
    if (!journalLeft() || !fileSystem().tryLockShared(scanLock, file.fd, path))
        return;
    scanLock.unlock();
    throw Error(QCoreApplication::translate("Paradox",
        "%1: '%1-journal' beside it holds an append that did not finish, and a read-only "
        "connection does not read the table until it is put back: the next program that opens "
        "the table for writing does so, and so does 'pxtool dump \"%2\"'. Do not delete the "
        "journal; try again once it is gone")
                    .arg(fileName, QDir::toNativeSeparators(path)));
}

QByteArray TableReader::Impl::currentCounters()
{
    QByteArray fixed(FixedPartSize, '\0');
    qint64 got = 0;
    readAt(file, 0, fixed.data(), FixedPartSize, got);
    fixed.truncate(got);
    return headerCounters(fixed);
}

// The journal first: an append that began before this look and wrote while the scan read has
// either not finished (its record is still there) or changed the header since.
bool TableReader::Impl::changedSinceOpen()
{
    if (options.readOnly && journalLeft())
        return true;
    return currentCounters() != openedCounters || currentSize() != fileSize;
}

// For a cursor: the rows it delivers are still those the scan started with. An unkeyed table
// may have grown: its appends add rows after the ones counted.
bool TableReader::Impl::stillAsStarted()
{
    if (options.readOnly && journalLeft())
        return false;
    const QByteArray now = currentCounters();
    if (now == openedCounters)
        return true;
    return header.fileType == layout::file_type::UnkeyedTable && now.size() == openedCounters.size()
        && layout::u32At(now, counterAt(layout::NumRecords))
        >= layout::u32At(openedCounters, counterAt(layout::NumRecords))
        && now.mid(counterAt(layout::FirstBlock), 2)
        == openedCounters.mid(counterAt(layout::FirstBlock), 2);
}

// The scan is given up: its lock goes, so that a caller who keeps the reader can append.
void TableReader::Impl::changed()
{
    scanLock.unlock();
    atEnd = true;
    throw TableChangedError(QCoreApplication::translate("Paradox",
        "%1: the table changed while it was read: a program "
        "that takes none of this program's locks wrote to "
        "it")
                                .arg(fileName));
}

// A scan reads the table as it is when it starts: under the lock again, the header again.
void TableReader::Impl::startScan()
{
    if (fresh)
        return;
    ahead.clear();
    lockClean();
    fileSize = currentSize();
    const QByteArray bytes = readHeaderBytes();
    if (bytes != decodedFrom) {
        const TableHeader now = detail::decodeHeader(bytes, fileName, options.codePageOverride);
        if (now.recordSize != header.recordSize || now.blockSize != header.blockSize
            || now.headerSize != header.headerSize || now.fields.size() != header.fields.size())
            throw Error(QCoreApplication::translate(
                "Paradox", "%1: the table's structure changed since it was opened")
                            .arg(fileName));
        header = now;
        decodedFrom = bytes;
    }
    openedCounters = headerCounters(bytes);
    visited.fill(false);
    visited.resize(header.fileBlocks);
    fresh = true;
    if (mode == ScanMode::PerBlock)
        scanLock.unlock();
}

// At the end of a scan, in the chain's last block: an unkeyed append of ours that died after
// its block write and before its header write (the commit point) left the block counting its
// row, or linking its new block, past what the header counts. Readers stop at the header's
// count, but the engine's programs and pxlib count the blocks too, so the block's header is put
// back as the last committed append left it: the count of the rows read (FORMAT.md 6: the bytes
// after the last record are leftovers), or no next block after the last. Under the exclusive
// lock, with the header and the block's header still the ones this scan read, and only while no
// program of the engine holds the table, which might be in the middle of an append of its own.
// The table reads the same either way, so whatever stands in the way leaves it for the next read
// or append.
void TableReader::Impl::putBackUncommitted()
{
    if (options.readOnly || header.fileType != layout::file_type::UnkeyedTable
        || blockNumber != header.lastBlock || blockNumber <= 0)
        return;
    const int counted = indexInBlock + 1;
    const bool uncommittedRow = recordsInBlock == counted + 1;
    const bool uncommittedBlock = recordsInBlock == counted && nextBlock == header.fileBlocks + 1;
    if (!uncommittedRow && !uncommittedBlock)
        return;
    const QByteArray seen = block.left(BlockHeaderSize);
    const QByteArray counters = openedCounters;
    scanLock.unlock();
    try {
        checkNotLocked(path);
        FileSystem &files = fileSystem();
        const int fd = files.open(path, OpenMode::ReadWrite);
        const auto closeFd = qScopeGuard([fd] { fileSystem().close(fd); });
        const auto lock = files.lock(fd, path);
        if (headerCounters(files.readAt(fd, 0, FixedPartSize, path)) != counters)
            return;
        const qint64 start = layout::blockOffset(header.headerSize, header.blockSize, blockNumber);
        QByteArray put = files.readAt(fd, start, BlockHeaderSize, path);
        if (put != seen)
            return;
        if (uncommittedRow)
            qToLittleEndian<quint16>(quint16(qint16((counted - 1) * header.recordSize)),
                put.data() + layout::BlockAddDataSize);
        else
            qToLittleEndian<quint16>(0, put.data() + layout::BlockNext);
        files.writeAt(fd, start, put, path);
        files.sync(fd, path);
        // What the scan remembered of the chain's end holds for the block as it is now.
        if (mode == ScanMode::Held)
            rememberChainEnd({ files.changeStamp(fd, path), counters, blockNumber,
                delivered - quint32(indexInBlock) - 1 });
    } catch (const Error &) {
        // left as it is: readers take the header's count, and an append overwrites it
    }
}

// The chain ended before the header's count: damage, or a writer that takes none of our locks
// (a program of the engine) between its header write and its block write, when it writes them in
// that order. The header it wrote may be the one this scan started from, so its change does not
// show there; its block write then moves the last block's header, or the file's size for a new
// block, soon after. They are looked at a few times over some milliseconds; a table that stays as
// it is is damaged.
bool TableReader::Impl::movedAfterShortChain()
{
    const qint64 start = blockNumber > 0
        ? layout::blockOffset(header.headerSize, header.blockSize, blockNumber)
        : -1;
    const QByteArray seen = block.left(BlockHeaderSize);
    for (const int waitMs : { 0, 2, 8 }) {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        if (currentCounters() != openedCounters || currentSize() != fileSize)
            return true;
        if (start < 0)
            continue;
        QByteArray now(BlockHeaderSize, '\0');
        qint64 got = 0;
        readAt(file, start, now.data(), now.size(), got);
        if (got != now.size() || now != seen)
            return true;
    }
    return false;
}

void TableReader::Impl::loadBlock(int number)
{
    if (mode == ScanMode::Held) {
        loadBlockLocked(number);
        return;
    }
    // Under a lock of its own, after a look at the journal: an appender of ours that died
    // part-way leaves its bytes until someone rolls them back, and the header does not show it.
    // A read-only cursor takes no lock and checks the block once it is read instead.
    lockClean();
    const auto unlock = qScopeGuard([this] { scanLock.unlock(); });
    if (!options.readOnly && !stillAsStarted())
        changed();
    loadBlockLocked(number);
    if (options.readOnly && !stillAsStarted())
        changed();
}

void TableReader::Impl::loadBlockLocked(int number)
{
    constexpr qint64 AheadSize = 64 * 1024;
    const qint64 start = layout::blockOffset(header.headerSize, header.blockSize, number);
    qint64 got = 0;
    const bool inOrder = mode == ScanMode::Held && number == blockNumber + 1 && blockNumber > 0;
    if (start + BlockHeaderSize > fileSize) {
        // the file ends before the block: blockRecords() says so
    } else if (inOrder && start >= aheadStart
        && start + header.blockSize <= aheadStart + ahead.size()) {
        got = header.blockSize;
        std::memcpy(block.data(), ahead.constData() + (start - aheadStart), size_t(got));
    } else if (inOrder && start + header.blockSize < fileSize) {
        const qint64 blocks = qMax<qint64>(1, AheadSize / header.blockSize);
        ahead.resize(qMin(blocks * header.blockSize, fileSize - start));
        qint64 read = 0;
        readAt(file, start, ahead.data(), ahead.size(), read);
        ahead.truncate(read);
        aheadStart = start;
        got = qMin<qint64>(read, header.blockSize);
        std::memcpy(block.data(), ahead.constData(), size_t(got));
    } else {
        readAt(file, start, block.data(), header.blockSize, got);
    }
    recordsInBlock
        = detail::blockRecords(block.constData(), got, number, start, fileSize, header, fileName);
    nextBlock = layout::u16At(block.constData() + layout::BlockNext);
    blockNumber = number;
}

void TableReader::Impl::openBlobFile()
{
    if (blobFileLooked)
        return;
    blobFileLooked = true;
    const QFileInfo info(path);
    const QString mbPath
        = findFile(info.absolutePath(), info.completeBaseName() + QStringLiteral(".MB"));
    if (mbPath.isEmpty())
        return;
    blobFile.fd = fileSystem().open(mbPath, OpenMode::Read);
    blobFile.path = mbPath;
    blobFileSize = fileSystem().size(blobFile.fd, mbPath);
}

// The 10 bytes at the end of a blob field: u32 block offset with the entry index in its low
// byte, u32 length, u16 modification number (FORMAT.md 5.9). In the .MB file a type 2 block
// holds one value from offset 9; a type 3 block holds up to 64 small ones, located by the
// five-byte entry {offset / 16, 16-byte chunks, u16 modification, bytes in the last chunk}
// at 12 + 5 * index (FORMAT.md 11).
QVariant TableReader::Impl::blobValue(const FieldDesc &field, const char *bytes)
{
    const quint32 location = mb::storedLocation(bytes, field.size);
    const quint32 length = mb::storedLength(bytes, field.size);
    const quint32 leader = quint32(mb::leaderSize(field.size));
    if (length == 0 || location == 0) {
        if (length > leader)
            throw FormatError(QCoreApplication::translate("Paradox",
                "Field '%1': value of %2 bytes has no .MB block "
                "and its leader holds %3")
                                  .arg(field.name)
                                  .arg(length)
                                  .arg(leader));
        return decodeField(field, bytes, *codec, options);
    }

    openBlobFile();
    if (!blobFile.isOpen())
        throw FormatError(QCoreApplication::translate("Paradox",
            "Field '%1': value is kept in the .MB file, which is "
            "missing")
                              .arg(field.name));
    const QString mbName = QFileInfo(blobFile.path).fileName();
    auto mbError = [&](const QString &what) {
        return FormatError(QCoreApplication::translate("Paradox", "Field '%1': %2: %3")
                               .arg(field.name, mbName, what));
    };

    const int index = int(location & mb::IndexMask);
    const qint64 blockStart = location & ~mb::IndexMask;
    uchar head[mb::SingleValueData] = {};
    qint64 got = 0;
    if (blockStart + qint64(sizeof head) <= blobFileSize)
        readAt(blobFile, blockStart, reinterpret_cast<char *>(head), sizeof head, got);
    if (got < qint64(sizeof head))
        throw mbError(QCoreApplication::translate(
            "Paradox", "block at offset %1 is beyond the end of the file at %2")
                          .arg(hexOffset(blockStart), hexOffset(blobFileSize)));
    const int type = head[mb::BlockType];
    const qint64 blockEnd = qMin(blobFileSize,
        blockStart + qFromLittleEndian<quint16>(head + mb::BlockUnits) * mb::BlockUnit);

    qint64 dataStart = 0;
    if (index == mb::SingleValueIndex) {
        if (type != mb::SingleValueBlock)
            throw mbError(QCoreApplication::translate("Paradox",
                "block at offset %1 has type %2, a single value needs "
                "type 2")
                              .arg(hexOffset(blockStart))
                              .arg(type));
        const quint32 stored = qFromLittleEndian<quint32>(head + mb::SingleValueLength);
        if (stored != length)
            throw mbError(QCoreApplication::translate(
                "Paradox", "block at offset %1 holds %2 bytes, the record says %3")
                              .arg(hexOffset(blockStart))
                              .arg(stored)
                              .arg(length));
        dataStart = blockStart + mb::SingleValueData;
    } else {
        if (type != mb::SubAllocatedBlock)
            throw mbError(QCoreApplication::translate("Paradox",
                "block at offset %1 has type %2, entry %3 needs a "
                "sub-allocated block (type 3)")
                              .arg(hexOffset(blockStart))
                              .arg(type)
                              .arg(index));
        if (index >= mb::Entries)
            throw mbError(QCoreApplication::translate(
                "Paradox", "entry %1 of the block at offset %2 is beyond its %3")
                              .arg(index)
                              .arg(hexOffset(blockStart))
                              .arg(mb::Entries));
        uchar entry[mb::EntrySize] = {};
        const qint64 entryOffset = blockStart + mb::entryAt(index);
        if (entryOffset + mb::EntrySize <= blockEnd)
            readAt(blobFile, entryOffset, reinterpret_cast<char *>(entry), sizeof entry, got);
        else
            got = 0;
        if (got < mb::EntrySize)
            throw mbError(
                QCoreApplication::translate("Paradox", "entry %1 at offset %2 is beyond the block")
                    .arg(index)
                    .arg(hexOffset(entryOffset)));
        const int chunks = entry[mb::EntryChunks];
        const int last = entry[mb::EntryLastChunk];
        if (last == 0 || last > mb::ChunkSize || chunks == 0)
            throw mbError(QCoreApplication::translate(
                "Paradox", "entry %1 at offset %2 is deleted or damaged")
                              .arg(index)
                              .arg(hexOffset(entryOffset)));
        const quint32 stored = quint32((chunks - 1) * mb::ChunkSize + last);
        if (stored != length)
            throw mbError(QCoreApplication::translate("Paradox",
                "entry %1 at offset %2 holds %3 bytes, the record says "
                "%4")
                              .arg(index)
                              .arg(hexOffset(entryOffset))
                              .arg(stored)
                              .arg(length));
        dataStart = blockStart + qint64(entry[mb::EntryOffset]) * mb::ChunkSize;
    }
    if (dataStart + qint64(length) > blockEnd)
        throw mbError(QCoreApplication::translate(
            "Paradox", "value of %1 bytes at offset %2 runs past its block at %3")
                          .arg(length)
                          .arg(hexOffset(dataStart), hexOffset(blockEnd)));

    QByteArray value(qsizetype(length), Qt::Uninitialized);
    readAt(blobFile, dataStart, value.data(), length, got);
    if (got != qint64(length))
        throw mbError(QCoreApplication::translate("Paradox", "value at offset %1 ends early")
                          .arg(hexOffset(dataStart)));
    if (field.type == FieldType::Memo) {
        try {
            return codec->decode(value);
        } catch (const Error &error) {
            throwWithSubject(
                error, QCoreApplication::translate("Paradox", "Field '%1'").arg(field.name));
        }
    }
    return value;
}

TableReader::TableReader(const QString &path, const OpenOptions &options, ScanMode mode)
    : d(std::make_unique<Impl>())
{
    d->path = path;
    d->fileName = QFileInfo(path).fileName();
    d->options = options;
    d->mode = mode;
    d->file.fd = fileSystem().open(path, OpenMode::Read);
    d->file.path = path;
    // The header under the lock too, so that it is never one an appender of ours left part-way;
    // the scan takes the lock again and reads the header as it is then.
    d->lockClean();
    d->fileSize = d->currentSize();
    const QByteArray bytes = d->readHeaderBytes();
    d->scanLock.unlock();
    d->header = detail::decodeHeader(bytes, d->fileName, options.codePageOverride);
    d->decodedFrom = bytes;
    d->openedCounters = headerCounters(bytes);

    if (d->header.encrypted)
        throw Error(QCoreApplication::translate(
            "Paradox", "%1: the table is encrypted, which this program does not read")
                        .arg(d->fileName));
    const int codePage = detail::textCodePage(d->header.codePage, options.codePageOverride);
    try {
        d->codec = std::make_unique<TextCodec>(codePage);
    } catch (const Error &error) {
        throwWithSubject(error, d->fileName);
    }

    int offset = 0;
    d->offsets.reserve(d->header.fields.size());
    for (const FieldDesc &field : std::as_const(d->header.fields)) {
        d->offsets.append(offset);
        offset += storedSize(field);
    }
    d->recordsPerBlock = layout::recordsPerBlock(d->header.blockSize, d->header.recordSize);
    d->block.resize(d->header.blockSize);
    d->visited.resize(d->header.fileBlocks);
}

TableReader::~TableReader() = default;

const TableHeader &TableReader::header() const
{
    return d->header;
}

const QString &TableReader::path() const
{
    return d->path;
}

engine::ColumnList TableReader::columns() const
{
    engine::ColumnList columns;
    columns.reserve(d->header.fields.size());
    for (const FieldDesc &field : std::as_const(d->header.fields)) {
        ColumnInfo column;
        column.name = field.name;
        column.kind = columnKind(field, d->options);
        if (column.kind == ColumnKind::String || column.kind == ColumnKind::Bytes
            || column.kind == ColumnKind::BCD)
            column.size = field.size;
        columns.append(column);
    }
    return columns;
}

void TableReader::rewind()
{
    d->scanLock.unlock();
    d->fresh = false;
    d->started = false;
    d->current = false;
    d->atEnd = false;
    d->delivered = 0;
    d->recordsInBlock = 0;
    d->indexInBlock = 0;
    d->blockNumber = 0;
    d->visited.fill(false);
}

// Walks the chain from firstBlock. The header's record count bounds the scan: rows an unkeyed
// append adds come after the ones counted, and stay unseen. Under a Held scan's lock no
// appender of ours writes; what another program wrote shows in the header or the size at the
// end, or as the damage a half-made change looks like, and the scan is then refused as a whole.
bool TableReader::next()
{
    if (d->atEnd)
        return false;
    if (d->current && d->indexInBlock + 1 < d->recordsInBlock
        && d->delivered < d->header.numRecords) {
        ++d->indexInBlock;
        ++d->delivered;
        return true;
    }
    d->current = false;
    if (!d->started)
        d->startScan();
    bool chainEnded = false;
    try {
        for (;;) {
            if (d->delivered >= d->header.numRecords) {
                d->atEnd = true;
                if (d->mode == ScanMode::Held) {
                    if (d->changedSinceOpen())
                        d->changed();
                    // The whole chain, walked under the lock: an appender of this process
                    // may start from its end (scan_memo.h).
                    if (d->header.numRecords > 0)
                        rememberChainEnd(
                            { fileSystem().changeStamp(d->file.fd, d->path), d->openedCounters,
                                d->blockNumber, d->delivered - quint32(d->indexInBlock) - 1 });
                }
                if (d->header.numRecords > 0)
                    d->putBackUncommitted();
                d->scanLock.unlock();
                return false;
            }
            const int previous = d->blockNumber;
            const int number = d->started ? d->nextBlock : d->header.firstBlock;
            d->started = true;
            chainEnded = number == 0;
            detail::checkChainStep(number, previous, d->delivered, d->header,
                number > 0 && number <= d->header.fileBlocks && d->visited.testBit(number - 1),
                d->fileName);
            d->visited.setBit(number - 1);
            d->loadBlock(number);
            if (d->recordsInBlock > 0) {
                d->indexInBlock = 0;
                ++d->delivered;
                d->current = true;
                return true;
            }
        }
    } catch (const FormatError &) {
        if (d->mode == ScanMode::Held && d->changedSinceOpen())
            d->changed();
        if (chainEnded && d->movedAfterShortChain())
            d->changed();
        throw;
    }
}

QVariant TableReader::value(int field) const
{
    Q_ASSERT(d->current);
    return value(field, QByteArrayView(d->record(), d->header.recordSize), d->delivered);
}

QVariant TableReader::value(int field, QByteArrayView record, quint32 number) const
{
    Q_ASSERT(field >= 0 && field < d->header.fields.size());
    Q_ASSERT(record.size() == d->header.recordSize);
    const FieldDesc &desc = d->header.fields.at(field);
    const char *bytes = record.data() + d->offsets.at(field);
    try {
        if (isBlob(desc.type))
            return d->blobValue(desc, bytes);
        return decodeField(desc, bytes, *d->codec, d->options);
    } catch (const FormatError &error) {
        if (d->mode == ScanMode::Held && !d->atEnd && d->changedSinceOpen())
            d->changed();
        throw d->formatError(QCoreApplication::translate("Paradox", "record %1: %2")
                                 .arg(number)
                                 .arg(error.message()));
    } catch (const Error &error) {
        throwWithSubject(error,
            QCoreApplication::translate("Paradox", "%1: record %2").arg(d->fileName).arg(number));
    }
}

QByteArray TableReader::rawRecord() const
{
    Q_ASSERT(d->current);
    return QByteArray(d->record(), d->header.recordSize);
}

quint32 TableReader::recordNumber() const
{
    Q_ASSERT(d->current);
    return d->delivered;
}

QByteArrayView TableReader::recordBytes() const
{
    Q_ASSERT(d->current);
    return QByteArrayView(d->record(), d->header.recordSize);
}

int TableReader::textCodePage() const
{
    return d->codec->codePage();
}

} // namespace engine::paradox
