#include "engine/paradox/table.h"

#include "engine/error.h"
#include "engine/paradox/chain_check.h"
#include "engine/paradox/codec.h"
#include "engine/paradox/file_system.h"
#include "engine/paradox/format_detail.h"
#include "engine/paradox/keyed_insert.h"
#include "engine/paradox/lock_files.h"
#include "engine/paradox/references.h"
#include "engine/paradox/scan_memo.h"
#include "engine/paradox/secondary_index.h"
#include "engine/paradox/validity.h"
#include "engine/paradox/write_access.h"
#include "engine/paradox/write_journal.h"
#include "engine/paradox/write_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace engine::paradox {

namespace {

using namespace layout;

// Blocks a keyed table's appender keeps between appends. An index file holds one record per
// block of the file below it, so all of a large table's fits; of the data files (.DB, .X) only
// the ones touched lately, such as the last block that a counter key appends to.
constexpr int MaxIndexBlocksKept = 4096;
constexpr int MaxDataBlocksKept = 64;

QString tableName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The counters of the header that an append reads and writes, taken from the bytes read
// under the lock.
struct Counters
{
    quint32 numRecords = 0;
    int usedBlocks = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int lastBlock = 0;
    int maxBlocks = 0;
    quint8 changeCount = 0;
    quint32 autoInc = 0;
    int firstFreeBlock = 0;

    static Counters from(const QByteArray &fixed)
    {
        Counters c;
        c.numRecords = u32At(fixed, NumRecords);
        c.usedBlocks = u16At(fixed, NextBlock);
        c.fileBlocks = u16At(fixed, FileBlocks);
        c.firstBlock = u16At(fixed, FirstBlock);
        c.lastBlock = u16At(fixed, LastBlock);
        c.maxBlocks = u16At(fixed, MaxBlocks);
        c.changeCount = quint8(fixed.at(ChangeCount1));
        c.autoInc = u32At(fixed, AutoInc);
        c.firstFreeBlock = u16At(fixed, FirstFreeBlock);
        return c;
    }
    bool operator==(const Counters &) const = default;
};

} // namespace

QStringList indexAndCheckFiles(const QString &path)
{
    const QFileInfo info(path);
    const QString base = QRegularExpression::escape(info.completeBaseName());
    static const QString suffixes = QStringLiteral("(PX|VAL|[XY][0-9A-F]{2}|[XY]G[0-9A-F])");
    const QRegularExpression pattern(
        QStringLiteral("^%1\\.%2$").arg(base, suffixes), QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    const QStringList names
        = info.dir().entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        if (pattern.match(name).hasMatch())
            found << name;
    }
    return found;
}

void checkAppendable(const QString &path, const TableHeader &header, const QByteArray &headerBytes)
{
    const QString table = tableName(path);
    const bool keyed = header.fileType == 0;
    if ((header.fileType != 0 && header.fileType != 2) || keyed != (header.primaryKeyFields > 0))
        throw FormatError(QStringLiteral("%1: file type %2 with %3 key fields is not a table this "
                                         "program appends to")
                              .arg(table)
                              .arg(header.fileType)
                              .arg(header.primaryKeyFields));
    if (header.encrypted)
        throw Error(QStringLiteral("%1: cannot append to an encrypted table").arg(table));
    if (headerBytes.size() > WriteProtected && headerBytes.at(WriteProtected) != 0)
        throw Error(QStringLiteral("%1: cannot append to a write-protected table").arg(table));
    if (keyed) {
        const KeyOrder order(header.fields.mid(0, header.primaryKeyFields), Collation::of(header));
        if (!order.known())
            throw Error(QStringLiteral("%1: cannot append: the key holds text, and the order of "
                                       "text under the table's sort order %2 is not established "
                                       "(only that of 'ascii', 'DBWINUS0', 'ANSIINTL' and of "
                                       "tables with no sort-order name is), so the row could "
                                       "land out of key order")
                            .arg(table, Collation::of(header).shownName()));
    }
    // The .VAL is applied by the appender (validity.h), the .PX maintained with the rows and
    // the secondary indexes of a keyed table too (secondary_index.h decides which it can keep).
    // Those of an unkeyed table are of the kind the engine does not maintain (types 3 and 6).
    QStringList companions = indexAndCheckFiles(path);
    bool hasPrimary = false;
    companions.removeIf([&](const QString &name) {
        const QString suffix = QFileInfo(name).suffix();
        if (suffix.compare(QLatin1String("PX"), Qt::CaseInsensitive) == 0) {
            hasPrimary = true;
            return keyed;
        }
        if (keyed
            && (suffix.startsWith(QLatin1Char('X'), Qt::CaseInsensitive)
                || suffix.startsWith(QLatin1Char('Y'), Qt::CaseInsensitive)))
            return true;
        return suffix.compare(QLatin1String("VAL"), Qt::CaseInsensitive) == 0;
    });
    if (keyed && !hasPrimary)
        throw FormatError(
            QStringLiteral("%1: keyed, but its primary index (.PX) is missing").arg(table));
    if (!companions.isEmpty())
        throw Error(QStringLiteral("%1: cannot append while %2 exists: the secondary indexes of "
                                   "an unkeyed table are of the kind the engine does not "
                                   "maintain, and the row would leave them stale")
                        .arg(table, companions.join(QStringLiteral(", "))));
}

struct TableAppender::Impl
{
    QString path;
    QString name; // file name, the subject of messages
    OpenOptions options;
    TableHeader header;
    std::optional<KeyOrder> keyOrder; // of a keyed table
    std::optional<TextCodec> codec;
    int fd = -1;
    int blobFd = -1; // the .MB, locked with the table while it exists
    int indexFd = -1; // the .PX of a keyed table, locked with it
    QString indexPath;
    QList<SecondaryIndex> secondary; // of a keyed table, locked and journaled with it
    int autoIncField = -1;
    int capacity = 0; // records per block
    ValidityChecks checks;
    std::optional<ReferenceChecks> references; // the masters and lookup tables a row needs

    // What the last append under our lock left: while the header's counters still read the
    // same, nobody else has committed a row since, and recordsBeforeLast still holds.
    std::optional<Counters> known;
    quint32 recordsBeforeLast = 0; // rows in the chain before the last block
    qint64 fileSize = 0;
    // The last block's bytes as the last append left them, which an append into it rewrites
    // from its count to its new record in one write; kept while no program of the engine uses
    // the directory, read again otherwise.
    QByteArray lastBlockBytes;
    int lastBlockKept = 0; // the block they are of

    // Per journaled file of a keyed table: the blocks and header earlier appends read and
    // wrote, kept while the table's header read under our lock is the one our last append
    // left and every file has the size and identity it left. That holds while no program of
    // the engine uses the directory (it leaves lock files there): then only appenders of ours
    // write the files, and each of their appends changes the table header's row count and
    // change counter. With lock files present nothing is kept from one append to the next.
    bool directoryAlone = false; // under our lock, for the append in progress
    std::optional<LockFileWatch> lockFiles;
    struct Kept
    {
        FileCache cache;
        io::FileStamp stamp;
        QByteArray head;
    };
    std::vector<Kept> kept;
    JournalHandle journal;

    // A destructor cannot report a failed sync or removal; close() does.
    ~Impl()
    {
        for (const JournalFile &file : openFiles()) {
            try {
                fileSystem().sync(file.fd, file.path);
            } catch (const Error &) {
                // what is written stays; only its way to the disk is the system's
            }
        }
        if (fd >= 0 && indexFd >= 0) {
            try {
                const auto lock = fileSystem().lock(fd, path);
                removeEmptyJournal(journalPath(path));
            } catch (const Error &) {
                // the empty journal stays; the next open or append ignores it
            }
        }
        release();
    }

    // Every file the table has open: the .DB first, then the .MB, the .PX, each .X and .Y.
    QList<JournalFile> openFiles() const
    {
        QList<JournalFile> files;
        if (fd >= 0)
            files << JournalFile { fd, path };
        if (blobFd >= 0)
            files << JournalFile { blobFd, path };
        if (indexFd >= 0)
            files << JournalFile { indexFd, indexPath };
        for (const SecondaryIndex &index : secondary)
            files << JournalFile { index.xFd, index.xPath }
                  << JournalFile { index.yFd, index.yPath };
        return files;
    }

    // Every file an append writes, each locked for its whole length, after the .DB's own lock.
    std::vector<std::unique_ptr<io::FileLock>> lockCompanions() const
    {
        std::vector<std::unique_ptr<io::FileLock>> locks;
        const QList<JournalFile> files = openFiles();
        for (qsizetype i = 1; i < files.size(); ++i)
            locks.push_back(fileSystem().lock(files.at(i).fd, files.at(i).path));
        return locks;
    }

    void release() noexcept
    {
        journal.close();
        closeSecondaryIndexes(secondary);
        if (indexFd >= 0)
            fileSystem().close(indexFd);
        if (blobFd >= 0)
            fileSystem().close(blobFd);
        if (fd >= 0)
            fileSystem().close(fd);
        fd = blobFd = indexFd = -1;
    }

    qint64 blockOffset(int block) const
    {
        return qint64(header.headerSize) + qint64(block - 1) * header.blockSize;
    }

    // A block's bytes, as much of them as the file holds (the last block may end early),
    // made up to a whole block with zeros.
    QByteArray readBlock(int block, qint64 size) const
    {
        const qint64 start = blockOffset(block);
        const qint64 held = qBound(qint64(BlockHeaderSize), size - start, qint64(header.blockSize));
        QByteArray bytes = fileSystem().readAt(fd, start, held, path);
        bytes.resize(header.blockSize, '\0');
        return bytes;
    }

    int storedCount(const QByteArray &block) const
    {
        const int addDataSize = qint16(u16At(block.constData() + BlockAddDataSize));
        if (addDataSize < 0)
            return 0;
        return addDataSize / header.recordSize + 1;
    }

    int nextOf(int block) const
    {
        char bytes[2];
        fileSystem().readAt(fd, blockOffset(block) + BlockNext, bytes, 2, path);
        return u16At(bytes);
    }

    // The header bytes that must not change while the table is open: sizes, type, key,
    // encryption, protection, level and field count. Another program restructuring the table
    // between two appends makes the next one stop.
    static QByteArray structure(const QByteArray &fixed)
    {
        QByteArray bytes = fixed.left(MaxTableSize + 1);
        bytes += fixed.mid(NumFields, SortOrder - NumFields);
        bytes += fixed.mid(WriteProtected, 2);
        if (fixed.size() >= LongLayoutSize)
            bytes += fixed.mid(0x5C, 4); // encryption2 of the long layout
        return bytes;
    }
    QByteArray openedStructure;

    [[noreturn]] void inconsistent(const QString &what) const
    {
        throw FormatError(QStringLiteral("%1: %2; refusing to append").arg(name, what));
    }

    // Walks the chain from the first block to the header's last block, checking each block as
    // the reader does, and counts the rows before the last one. Only non-last blocks are
    // trusted: their counts were committed by a later header write. The last block's own count
    // may be one too high after an append that died before its header write (see append()).
    quint32 countBeforeLast(const Counters &c, const QByteArray &fixed) const
    {
        const QList<ChainBlock> chain
            = readChain(fd, path, header, fixed, fileSystem().size(fd, path), c.lastBlock, 0, name);
        quint64 before = 0;
        for (qsizetype i = 0; i + 1 < chain.size(); ++i)
            before += quint64(chain.at(i).records);
        if (before > c.numRecords)
            inconsistent(QStringLiteral("the blocks hold more records than the %1 the header "
                                        "counts")
                             .arg(c.numRecords));
        return quint32(before);
    }

    // The table and each keyed file of its secondary indexes as the reader would walk them, and
    // every index against the blocks it describes. Made before the first append and again
    // whenever the table's header or size is not the one our last append left: every writer
    // changes those (our appenders the row count and change counter, the engine's programs
    // their counters too), so while they hold, what was checked still holds.
    void checkKeyedFiles(const QList<JournalFile> &files, const QList<QByteArray> &heads) const;
    struct Checked
    {
        QByteArray fixed;
        io::FileStamp stamp;
    };
    std::optional<Checked> checked;

    QByteArray encodeRecord(const QVariantList &values) const;
    void encodeBlob(const FieldDesc &field, const QVariant &value, char *out) const;
    void appendLocked(QByteArray record);
    void appendKeyedLocked(QByteArray fixed, QByteArray record);
    quint32 assignAutoInc(quint32 last, QByteArray &record) const;
    QList<PlannedWrite> planSecondaryInsert(int i, const QList<JournalFile> &files,
        const QList<QByteArray> &heads, const QByteArray &record, const InsertedAt &inserted,
        const QList<PlannedWrite> &before);
    KeyedTable keyedFile(
        int dataFile, const QList<JournalFile> &files, const QList<QByteArray> &heads);
    // The .DB and .PX, then each secondary index's .X and .Y: the numbers of the files in a
    // plan and in the journal.
    QList<JournalFile> journaledFiles() const
    {
        QList<JournalFile> files { { fd, path }, { indexFd, indexPath } };
        for (const SecondaryIndex &index : secondary)
            files << JournalFile { index.xFd, index.xPath }
                  << JournalFile { index.yFd, index.yPath };
        return files;
    }
    // Puts back what a keyed append that died part-way wrote (write_journal.h).
    void recover()
    {
        if (indexFd >= 0)
            recoverJournal(journalPath(path), journaledFiles(), name, journal);
    }
    void write(qint64 offset, const QByteArray &bytes) const
    {
        fileSystem().writeAt(fd, offset, bytes, path);
    }
};

TableAppender::TableAppender(const QString &path, const OpenOptions &options)
    : d(std::make_unique<Impl>())
{
    d->path = path;
    d->name = tableName(path);
    d->options = options;
    if (options.readOnly)
        throw Error(QStringLiteral("%1: the table is open read-only").arg(d->name));
    d->fd = fileSystem().open(path, OpenMode::ReadWrite);

    const auto lock = fileSystem().lock(d->fd, path);
    // Before anything reads the table or its indexes: an append of ours that died part-way may
    // have left one of them torn.
    rollBackJournal(path, d->fd);
    d->lockFiles.emplace(path);
    d->lockFiles->check();
    const QByteArray fixed = fileSystem().readAt(d->fd, 0, FixedPartSize, path);
    const int headerSize = u16At(fixed, HeaderSize);
    const QByteArray headerBytes
        = headerSize > FixedPartSize ? fileSystem().readAt(d->fd, 0, headerSize, path) : fixed;
    d->header = detail::decodeHeader(headerBytes, d->name, options.codePageOverride);
    checkAppendable(path, d->header, headerBytes);
    d->openedStructure = Impl::structure(headerBytes.left(LongLayoutSize));

    const TableHeader &h = d->header;
    if (h.recordSize <= 0 || h.blockSize < BlockHeaderSize + h.recordSize)
        throw FormatError(QStringLiteral("%1: record size %2 does not fit a block of %3 bytes")
                              .arg(d->name)
                              .arg(h.recordSize)
                              .arg(h.blockSize));
    d->capacity = (h.blockSize - BlockHeaderSize) / h.recordSize;
    for (int i = 0; i < h.fields.size(); ++i) {
        if (h.fields.at(i).type == FieldType::AutoInc)
            d->autoIncField = i;
    }
    d->codec.emplace(detail::textCodePage(h.codePage, options.codePageOverride));
    // The .VAL carries a copy of the table's 0x60 stamp (level 4 and later only).
    const quint32 stamp = headerBytes.size() >= 0x64 ? u32At(headerBytes, 0x60) : 0;
    d->checks = readValidity(path, h, stamp, *d->codec);
    d->references.emplace(d->checks, path, h, options);

    const QString base = QFileInfo(path).completeBaseName();
    const QString blobPath = findFile(QFileInfo(path).absolutePath(), base + QStringLiteral(".MB"));
    if (!blobPath.isEmpty())
        d->blobFd = fileSystem().open(blobPath, OpenMode::ReadWrite);
    if (h.fileType == 0) {
        d->keyOrder.emplace(h.fields.mid(0, h.primaryKeyFields), Collation::of(h));
        d->indexPath = findFile(QFileInfo(path).absolutePath(), base + QStringLiteral(".PX"));
        d->indexFd = fileSystem().open(d->indexPath, OpenMode::ReadWrite);
        d->secondary = openSecondaryIndexes(path, h);
    }
}

TableAppender::~TableAppender() = default;

const TableHeader &TableAppender::header() const
{
    return d->header;
}

engine::ColumnList TableAppender::columns() const
{
    engine::ColumnList list;
    for (const FieldDesc &field : d->header.fields) {
        engine::ColumnInfo column;
        column.name = field.name;
        column.kind = columnKind(field, d->options);
        if (field.type == FieldType::Alpha || field.type == FieldType::Bytes
            || field.type == FieldType::BCD)
            column.size = field.size;
        list << column;
    }
    return list;
}

QVariantList TableAppender::newRecord() const
{
    QVariantList values;
    for (qsizetype i = 0; i < d->header.fields.size(); ++i)
        values << QVariant();
    applyDefaults(d->checks, d->header, *d->codec, d->options, values);
    return values;
}

// A blob field holds a leader of size - 10 bytes and a 10-byte descriptor (FORMAT.md 5.9).
// A value that fits the leader lives there entirely, with block offset 0. A larger one would
// need a block of the .MB file, which this appender does not write yet; it refuses such a
// value before anything is written.
void TableAppender::Impl::encodeBlob(const FieldDesc &field, const QVariant &value, char *out) const
{
    const int size = storedSize(field);
    std::memset(out, 0, size);
    if (!value.isValid() || value.isNull())
        return;
    QByteArray bytes;
    if (value.typeId() == QMetaType::QByteArray)
        bytes = value.toByteArray();
    else if (value.typeId() == QMetaType::QString
        && (field.type == FieldType::Memo || field.type == FieldType::FmtMemo))
        bytes = codec->encode(value.toString());
    else
        throw Error(QStringLiteral("%1: Field '%2' takes text or bytes, not a %3")
                        .arg(name, field.name, QString::fromLatin1(value.typeName())));
    const int leader = size - 10;
    if (bytes.size() > leader)
        throw Error(QStringLiteral("%1: value of field '%2' is %3 bytes, more than the %4 its "
                                   "leader holds: values kept in the .MB file are not written")
                        .arg(name, field.name)
                        .arg(bytes.size())
                        .arg(leader));
    std::memcpy(out, bytes.constData(), bytes.size());
    putU32(out + leader + 4, quint32(bytes.size()));
}

QByteArray TableAppender::Impl::encodeRecord(const QVariantList &values) const
{
    const QList<FieldDesc> &fields = header.fields;
    if (values.size() != fields.size())
        throw Error(QStringLiteral("%1: a record has %2 fields, not %3")
                        .arg(name)
                        .arg(fields.size())
                        .arg(values.size()));
    QByteArray record(header.recordSize, '\0');
    int offset = 0;
    for (int i = 0; i < fields.size(); ++i) {
        const FieldDesc &field = fields.at(i);
        const QVariant &value = values.at(i);
        const int size = storedSize(field);
        if (offset + size > record.size())
            throw FormatError(QStringLiteral("%1: the fields take more than the record size %2")
                                  .arg(name)
                                  .arg(header.recordSize));
        char *out = record.data() + offset;
        if (field.type == FieldType::AutoInc) {
            // The table hands out the value under the lock; a value from the caller would
            // break the counter's promise of unique, increasing numbers.
            if (value.isValid() && !value.isNull())
                throw Error(QStringLiteral("%1: Field '%2' is an autoincrement field; the table "
                                           "assigns its value")
                                .arg(name, field.name));
        } else if (detail::isBlob(field.type)) {
            encodeBlob(field, value, out);
        } else {
            try {
                encodeField(field, value, out, *codec);
            } catch (const Error &error) {
                throwWithSubject(error, name);
            }
        }
        offset += size;
    }
    return record;
}

void TableAppender::append(const QVariantList &values)
{
    if (d->fd < 0)
        throw Error(QStringLiteral("%1: the table is closed").arg(d->name));
    // Every value is encoded before the lock is taken and before anything is written.
    QByteArray record = d->encodeRecord(values);
    checkRecord(d->checks, d->header, *d->codec, d->options, d->name, record);
    // Read before our own lock is taken, so that two tables linked both ways never wait for
    // each other; masters and lookup tables are not written by an append anyway.
    if (!d->references->isEmpty())
        d->references->check(record, *d->codec);
    const auto lock = fileSystem().lock(d->fd, d->path);
    // Again under our lock: another program may have opened the table since.
    d->directoryAlone = d->lockFiles->check();
    const auto locks = d->lockCompanions();
    d->appendLocked(std::move(record));
}

// The write order that keeps a table whole if the process dies between any two writes. The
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
    recover();
    QByteArray fixed = fileSystem().readAt(fd, 0, LongLayoutSize, path);
    if (structure(fixed) != openedStructure)
        throw Error(
            QStringLiteral("%1: the table's structure changed since it was opened").arg(name));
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
            // A scan of this process that walked the chain as it still is (scan_memo.h) has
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
            inconsistent(QStringLiteral("block %1 holds %2 records where the header leaves %3 "
                                        "for it")
                             .arg(c.lastBlock)
                             .arg(stored)
                             .arg(inLast));
    } else if (c.numRecords != 0) {
        inconsistent(
            QStringLiteral("the header counts %1 records but no first block").arg(c.numRecords));
    }
    if (c.numRecords == std::numeric_limits<quint32>::max())
        throw Error(QStringLiteral("%1: the table holds the most records it can").arg(name));

    Counters n = c;
    n.numRecords = c.numRecords + 1;
    n.changeCount = quint8(c.changeCount + 1);
    n.autoInc = assignAutoInc(c.autoInc, record);

    const bool newBlock = emptyChain || inLast >= quint32(capacity);
    int block = c.lastBlock;
    if (newBlock) {
        if (c.fileBlocks >= 0xFFFF || c.usedBlocks >= 0xFFFF || c.maxBlocks >= 0xFFFF)
            throw Error(
                QStringLiteral("%1: the table has the most blocks it can (65535)").arg(name));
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
    putU16(p + NextBlock, n.usedBlocks);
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
    header.numRecords = n.numRecords;
    header.usedBlocks = n.usedBlocks;
    header.fileBlocks = n.fileBlocks;
    header.firstBlock = n.firstBlock;
    header.lastBlock = n.lastBlock;
    header.autoInc = n.autoInc;
}

// Gives the record the table's next autoincrement value; the counter it returns goes into the
// header with the commit. Without such a field the counter stays as it was.
quint32 TableAppender::Impl::assignAutoInc(quint32 last, QByteArray &record) const
{
    if (autoIncField < 0)
        return last;
    if (last >= quint32(std::numeric_limits<qint32>::max()))
        throw Error(QStringLiteral("%1: the autoincrement counter of field '%2' is at its "
                                   "largest value")
                        .arg(name, header.fields.at(autoIncField).name));
    int offset = 0;
    for (int i = 0; i < autoIncField; ++i)
        offset += storedSize(header.fields.at(i));
    encodeField(
        header.fields.at(autoIncField), QVariant(qint64(last + 1)), record.data() + offset, *codec);
    return last + 1;
}

// A keyed record goes where its key belongs, which may be between two old rows: no order of
// the writes keeps a reader that counts rows from the header (ours, pxlib) seeing the table
// with or without it at every step, and the .PX is a second file anyway. So the writes are
// journaled (write_journal.h): a process that dies part-way leaves the old bytes in the
// journal, and the next append or open of ours puts them back before anything else.
void TableAppender::Impl::appendKeyedLocked(QByteArray fixed, QByteArray record)
{
    const Counters c = Counters::from(fixed);
    const quint32 autoInc = assignAutoInc(c.autoInc, record);
    const QByteArray tableFixed = fixed;

    // Each file's size and leading header bytes under the lock, which also tell whether what
    // earlier appends kept of the files still holds.
    QList<JournalFile> files = journaledFiles();
    QList<QByteArray> heads;
    if (!directoryAlone)
        kept.clear();
    bool same = kept.size() == size_t(files.size());
    QList<io::FileStamp> stamps;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The table's header is read every time: every writer changes it. While it and the
        // table's size are the ones we left, nobody has written since, and the other files
        // still have the sizes and headers we left; otherwise each is asked for and read (the
        // data files, .DB and .X, have the long header layout, the index files the short).
        const io::FileStamp stamp = i > 0 && same
            ? kept.at(i).stamp
            : fileSystem().stamp(files.at(i).fd, files.at(i).path);
        stamps << stamp;
        files[i].size = stamp.size;
        const bool untouched = same && kept.at(i).stamp == stamp;
        if (i == 0)
            heads << fixed;
        else if (untouched)
            heads << kept.at(i).head;
        else
            heads << fileSystem().readAt(
                files.at(i).fd, 0, i % 2 ? FixedPartSize : LongLayoutSize, files.at(i).path);
        same = untouched && kept.at(i).head == heads.last();
    }
    if (!same) {
        kept.assign(files.size(), Kept());
        for (qsizetype i = 0; i < files.size(); ++i)
            kept[i].cache.limit = i % 2 ? MaxIndexBlocksKept : MaxDataBlocksKept;
    }
    for (qsizetype i = 0; i < files.size(); ++i)
        kept[i].head = heads.at(i);
    if (!checked || checked->fixed != tableFixed || checked->stamp != stamps.at(0)) {
        checked.reset();
        checkKeyedFiles(files, heads);
        checked = Checked { tableFixed, stamps.at(0) };
    }

    KeyedTable table = keyedFile(0, files, heads);
    table.name = name;
    InsertedAt inserted;
    QList<PlannedWrite> writes = planKeyedInsert(table, fixed, record, &inserted);
    for (int i = 0; i < secondary.size(); ++i)
        writes << planSecondaryInsert(i, files, heads, record, inserted, writes);
    fixed[ChangeCount1] = char(quint8(c.changeCount + 1));
    putU32(fixed.data() + AutoInc, autoInc);
    writes << PlannedWrite { 0, CommitStart, fixed.mid(CommitStart, CommitEnd - CommitStart),
        tableFixed.mid(CommitStart, CommitEnd - CommitStart) };
    try {
        writeJournaled(journalPath(path), files, writes, journal);
        for (qsizetype i = 0; i < files.size(); ++i)
            kept[i].stamp = stamps.at(i);
        for (const PlannedWrite &w : std::as_const(writes)) {
            Kept &k = kept[w.file];
            const qint64 end = w.offset + w.bytes.size();
            k.cache.apply(w);
            const qint64 to = qMin<qint64>(k.head.size(), end);
            if (w.offset < to)
                k.head.replace(w.offset, to - w.offset, w.bytes.constData(), to - w.offset);
            k.stamp.size = qMax(k.stamp.size, end);
        }
        if (!directoryAlone)
            kept.clear();
        checked->fixed = fixed;
        for (const PlannedWrite &w : std::as_const(writes)) {
            if (w.file == 0)
                checked->stamp.size = qMax(checked->stamp.size, w.offset + w.bytes.size());
        }
    } catch (...) {
        kept.clear();
        checked.reset();
        throw;
    }
    known.reset();
    const Counters n = Counters::from(fixed);
    header.numRecords = n.numRecords;
    header.usedBlocks = n.usedBlocks;
    header.fileBlocks = n.fileBlocks;
    header.firstBlock = n.firstBlock;
    header.lastBlock = n.lastBlock;
    header.autoInc = n.autoInc;
}

void TableAppender::Impl::checkKeyedFiles(
    const QList<JournalFile> &files, const QList<QByteArray> &heads) const
{
    auto check = [&](int dataFile, const TableHeader &h, int keySize) {
        const JournalFile &data = files.at(dataFile);
        const JournalFile &index = files.at(dataFile + 1);
        const QString dataName = QFileInfo(data.path).fileName();
        const QList<ChainBlock> chain
            = readChain(data.fd, data.path, h, heads.at(dataFile), data.size, 0, keySize, dataName);
        checkKeyedFile(name, dataName, heads.at(dataFile), chain, QFileInfo(index.path).fileName(),
            fileSystem().readAt(index.fd, 0, index.size, index.path));
    };
    // An index that counts other rows than the table is out of date, which says more than the
    // damage its blocks would show.
    for (int i = 0; i < secondary.size(); ++i)
        checkInStep(secondary.at(i), heads.at(2 + 2 * i), heads.at(0), name);
    int keySize = 0;
    for (int i = 0; i < header.primaryKeyFields; ++i)
        keySize += storedSize(header.fields.at(i));
    check(0, header, keySize);
    for (int i = 0; i < secondary.size(); ++i)
        check(2 + 2 * i, secondary.at(i).header, secondary.at(i).header.recordSize - 2);
}

// The record's entry in secondary index `i`, which points at the data block the record went
// to, and the hints of the rows a split moved, which point at their new block (the engine's
// own files show hints left stale by its splits, so a hint that cannot be worked out, for a row
// whose text a case-insensitive index would need upper-cased outside ASCII, stays as it was).
// `before` is the plan so far, which the hints are looked up through.
QList<PlannedWrite> TableAppender::Impl::planSecondaryInsert(int i, const QList<JournalFile> &files,
    const QList<QByteArray> &heads, const QByteArray &record, const InsertedAt &inserted,
    const QList<PlannedWrite> &before)
{
    const SecondaryIndex &index = secondary.at(i);
    KeyedTable table = keyedFile(2 + 2 * i, files, heads);
    table.name = index.name;
    table.header = &index.header;
    table.order = &*index.order;
    QByteArray xFixed = heads.at(table.dataFile);
    checkInStep(index, xFixed, heads.at(0), name);
    const QByteArray xWas = xFixed.mid(CommitStart, CommitEnd - CommitStart);
    QList<PlannedWrite> writes;
    try {
        writes = planKeyedInsert(
            table, xFixed, secondaryRecord(index, record, inserted.block, *codec));
    } catch (const KeyViolationError &) {
        // The .X key holds the primary key, which the table has just accepted as new.
        throw FormatError(QStringLiteral("%1: the secondary index %2 already holds the new "
                                         "record's key; refusing to append")
                              .arg(name, index.name));
    }
    xFixed[ChangeCount1] = char(quint8(xFixed.at(ChangeCount1) + 1));
    writes << PlannedWrite { table.dataFile, CommitStart,
        xFixed.mid(CommitStart, CommitEnd - CommitStart), xWas };
    if (inserted.moved.isEmpty())
        return writes;
    const int keySize = index.header.recordSize - 2;
    QList<PlannedWrite> plan = before + writes;
    for (const QByteArray &row : inserted.moved) {
        QByteArray key;
        try {
            key = secondaryRecord(index, row, inserted.movedTo, *codec).left(keySize);
        } catch (const Error &) {
            continue;
        }
        // A hint goes into every write of the insert over its bytes, and is written on its own
        // unless one of them holds it whole: the journal's check of a crashed plan wants each
        // byte to be the old or the new one of every write over it.
        QList<PlannedWrite> hints;
        try {
            hints = planHintUpdate(table, plan, key, inserted.movedTo);
        } catch (const UnplacedKeyError &) {
            // Found only through comparisons the collation does not decide: the hint stays.
            continue;
        }
        for (const PlannedWrite &hint : std::as_const(hints)) {
            plan << hint;
            const qint64 hintEnd = hint.offset + hint.bytes.size();
            bool held = false;
            for (PlannedWrite &w : writes) {
                const qint64 from = qMax(w.offset, hint.offset);
                const qint64 to = qMin(w.offset + w.bytes.size(), hintEnd);
                if (w.file != hint.file || from >= to)
                    continue;
                w.bytes.replace(
                    from - w.offset, to - from, hint.bytes.mid(from - hint.offset, to - from));
                held = held || (w.offset <= hint.offset && hintEnd <= w.offset + w.bytes.size());
            }
            if (!held)
                writes << hint;
        }
    }
    return writes;
}

// The keyed file numbered `dataFile` in `files` (the .DB, or a secondary index's .X) and its
// index, which follows it, with what the appender keeps of both.
KeyedTable TableAppender::Impl::keyedFile(
    int dataFile, const QList<JournalFile> &files, const QList<QByteArray> &heads)
{
    KeyedTable table;
    table.header = &header;
    table.order = &*keyOrder;
    table.codec = &*codec;
    table.options = options;
    table.data = files.at(dataFile);
    table.index = files.at(dataFile + 1);
    table.dataFile = dataFile;
    table.indexFile = dataFile + 1;
    table.indexFixed = heads.at(dataFile + 1);
    table.dataCache = &kept[dataFile].cache;
    table.indexCache = &kept[dataFile + 1].cache;
    return table;
}

void TableAppender::close()
{
    if (d->fd < 0)
        return;
    const auto release = qScopeGuard([this] { d->release(); });
    for (const JournalFile &file : d->openFiles())
        fileSystem().sync(file.fd, file.path);
    if (d->indexFd >= 0) {
        const auto lock = fileSystem().lock(d->fd, d->path);
        removeEmptyJournal(journalPath(d->path));
    }
}

} // namespace engine::paradox
