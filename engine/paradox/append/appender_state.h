#pragma once
// What the appender's parts share: the state of one TableAppender (its files, what it keeps
// between appends) and the header counters an append reads and writes. The parts: opening,
// encoding and closing (appender.cpp), the checks a table passes before it takes rows
// (append_checks.cpp), the unkeyed write order (unkeyed_append.cpp) and the keyed, journaled
// append (keyed_append.cpp). Private to engine/paradox.
#include "engine/paradox/table.h"

#include "engine/error.h"
#include "paradox/append/append_checks.h"
#include "paradox/append/chain_check.h"
#include "paradox/append/journal.h"
#include "paradox/append/lock_files.h"
#include "paradox/files/file_system.h"
#include "paradox/format/db_layout.h"
#include "paradox/format/field_codec.h"
#include "paradox/format/header.h"
#include "paradox/index/keyed_insert.h"
#include "paradox/index/secondary_index.h"
#include "paradox/read/chain_ends.h"
#include "paradox/rules/references.h"
#include "paradox/rules/validity.h"

#include <QCoreApplication>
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

using namespace layout;

// Blocks a keyed table's appender keeps between appends. An index file holds one record per
// block of the file below it, so all of a large table's fits; of the data files (.DB, .X) the
// ones touched lately, up to 4 MiB of them: the last block that a counter key appends to, and
// the blocks of a secondary index where the values of a run land (a few hundred products).
constexpr int MaxIndexBlocksKept = 4096;
constexpr qint64 MaxDataBytesKept = 4 << 20;

inline QString tableName(const QString &path)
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
        c.usedBlocks = u16At(fixed, UsedBlocks);
        c.fileBlocks = u16At(fixed, FileBlocks);
        c.firstBlock = u16At(fixed, FirstBlock);
        c.lastBlock = u16At(fixed, LastBlock);
        c.maxBlocks = u16At(fixed, MaxBlocks);
        c.changeCount = quint8(fixed.at(ChangeCount1));
        c.autoInc = u32At(fixed, AutoInc);
        c.firstFreeBlock = u16At(fixed, FirstFreeBlock);
        return c;
    }
    // The header as an append left it, for what TableAppender::header() reports.
    void applyTo(TableHeader &header) const
    {
        header.numRecords = numRecords;
        header.usedBlocks = usedBlocks;
        header.fileBlocks = fileBlocks;
        header.firstBlock = firstBlock;
        header.lastBlock = lastBlock;
        header.autoInc = autoInc;
    }
    bool operator==(const Counters &) const = default;
};

// The files of a keyed append by their role, numbered as in a plan and in the journal: the
// .DB, its .PX, then each secondary index's .X and .Y.
constexpr int TableFile = 0;
constexpr int PrimaryIndexFile = 1;
constexpr int secondaryDataFile(int index)
{
    return 2 + 2 * index;
}
constexpr int secondaryIndexFile(int index)
{
    return 3 + 2 * index;
}
// The index file that describes the keyed file numbered `dataFile` (the .DB or an .X).
constexpr int indexFileOf(int dataFile)
{
    return dataFile + 1;
}
static_assert(indexFileOf(TableFile) == PrimaryIndexFile
    && indexFileOf(secondaryDataFile(0)) == secondaryIndexFile(0));
// The odd numbers are the .PX and the .Y files: each indexes the records of the file before it
// and keeps the short header layout; the .DB and the .X keep the long one.
constexpr bool isIndexOfRecords(int file)
{
    return file % 2 == 1;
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
    int blobFd = -1; // the .MB, while it exists
    int indexFd = -1; // the .PX of a keyed table
    QString indexPath;
    QList<SecondaryIndex> secondary; // of a keyed table, journaled with it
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
    // The table header our last keyed append left, when it emptied the journal it holds open
    // and wrote the header first, right after the journal. Every keyed writer of ours does
    // that, and a rollback puts the header back last, so while the header reads the same, no
    // writer has got past its journal since and no rollback is left half made: whatever the
    // journal holds then puts back nothing, and reading its first bytes again can be spared,
    // as long as it still has its name (another appender's close removes an empty journal).
    // Reset by every append, set again by one that succeeds.
    std::optional<QByteArray> journalLeftEmpty;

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
                const auto lock = fileSystem().lock(fd, path, options.lockWaitMs);
                journal.close();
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
        QByteArray bytes = fixed.left(BlockSizeKiB + 1);
        bytes += fixed.mid(NumFields, SortOrder - NumFields);
        bytes += fixed.mid(WriteProtected, 2);
        if (fixed.size() >= LongLayoutSize)
            bytes += fixed.mid(Encryption2, 4);
        return bytes;
    }
    QByteArray openedStructure;

    [[noreturn]] void inconsistent(const QString &what) const
    {
        throw FormatError(
            QCoreApplication::translate("Paradox", "%1: %2; refusing to append").arg(name, what));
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
            inconsistent(QCoreApplication::translate("Paradox",
                "the blocks hold more records than the %1 the header "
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
    // The .DB and .PX, then each secondary index's .X and .Y, numbered by their roles
    // (TableFile, PrimaryIndexFile, secondaryDataFile(), secondaryIndexFile()), as a plan and
    // the journal number them.
    QList<JournalFile> journaledFiles() const
    {
        QList<JournalFile> files { { fd, path }, { indexFd, indexPath } };
        for (const SecondaryIndex &index : secondary)
            files << JournalFile { index.xFd, index.xPath }
                  << JournalFile { index.yFd, index.yPath };
        return files;
    }
    // Puts back what a keyed append that died part-way wrote (write_journal.h); true when it
    // did.
    bool recover()
    {
        return indexFd >= 0 && recoverJournal(journalPath(path), journaledFiles(), name, journal);
    }
    // Whether the journal is still the one our last append emptied (journalLeftEmpty), given the
    // table header `fixed` read under the lock; the append that follows then writes it as it
    // holds it.
    bool journalStillEmpty(const QByteArray &fixed)
    {
        const bool still = journalLeftEmpty && *journalLeftEmpty == fixed && directoryAlone
            && journal.fd >= 0 && fileSystem().hasName(journal.fd, nullptr);
        journalLeftEmpty.reset();
        journal.checked = still;
        return still;
    }
    void write(qint64 offset, const QByteArray &bytes) const
    {
        fileSystem().writeAt(fd, offset, bytes, path);
    }
};

} // namespace engine::paradox
