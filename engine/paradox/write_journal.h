#pragma once
// A rollback journal for writes that touch several places of several files at once (a keyed
// append changes a data block, its neighbours' links, the table header and the primary index).
// No order of such writes keeps every reader's view whole if the process dies part-way, so the
// bytes they replace are saved first in a file beside the table, and the next writer puts them
// back before it does anything else. Private to engine/paradox.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace engine::paradox {

struct JournalFile
{
    int fd = -1;
    QString path;
    qint64 size = -1; // read under the lock by the caller; -1: ask the system
};

// `bytes` go at `offset` of files[file]. `old`, when the planner has it, is what those bytes
// replace as far as the file reaches, read under the same lock; the journal reads the file
// for a write without it.
struct PlannedWrite
{
    int file = 0;
    qint64 offset = 0;
    QByteArray bytes;
    std::optional<QByteArray> old = std::nullopt;
};

// The journal of the table at `tablePath`: "<table file name>-journal" beside it.
QString journalPath(const QString &tablePath);

// The journal as one writer keeps it open between its appends, so that each append writes and
// empties it in place rather than creating, truncating and closing a file. Another writer of
// ours may remove the file when it closes the table; the handle then opens the path anew.
class JournalHandle
{
public:
    JournalHandle() = default;
    JournalHandle(const JournalHandle &) = delete;
    JournalHandle &operator=(const JournalHandle &) = delete;
    ~JournalHandle() { close(); }
    void close() noexcept;

    int fd = -1;
    // Set by recoverJournal() for the writeJournaled() that follows under the same locks.
    bool checked = false;
};

// Writes the journal (the replaced bytes, the new bytes and each file's size before and after),
// then `writes` in their order (the appender puts the table header first), then empties the
// journal (its first bytes zeroed, so an
// earlier, longer record left behind counts for nothing): the journal is the first write,
// emptying it the last. The caller holds the operating-system locks on every file, and has
// called recoverJournal() with them. Throws engine::Error with the system's text.
void writeJournaled(const QString &journal, const QList<JournalFile> &files,
    const QList<PlannedWrite> &writes, JournalHandle &handle);

// Puts back what an unfinished writeJournaled() replaced, when the journal holds a whole
// record of one, and empties the journal; true when it rolled something back. A journal that
// is empty, missing or cut short (the process died while writing it, before any file was
// touched) is ignored. Throws FormatError naming the table and writes nothing when the files
// hold bytes that are neither the old nor the new ones (another program wrote since): putting
// the old bytes back would then destroy its work. What grew is cut back first, then the old
// bytes go back in the reverse order of the writes, the first write's last. Call with the
// locks held.
bool recoverJournal(const QString &journal, const QList<JournalFile> &files,
    const QString &tableName, JournalHandle &handle);

// Puts back what an unfinished writeJournaled() on the table at `tablePath` replaced, when the
// journal beside it holds a whole record, opening and locking (after the table's lock, which
// the caller holds on `tableFd`, the table opened read-write) the companion files the record
// names, found beside the table; then removes the emptied journal. True when it rolled
// something back. For an open, before anything reads the table or its indexes: the files are
// taken from the journal, not from the table's companions, as an index torn part-way cannot be
// opened the usual way. Throws FormatError naming the table and the journal, and writes
// nothing, when the journal names files that are not the table's or they were changed since
// (recoverJournal()); engine::Error with the system's text when a file cannot be opened.
bool rollBackJournal(const QString &tablePath, int tableFd);

// The same for a table the caller has no descriptor of for writing (a reader's is read-only):
// opens it read-write and holds its exclusive lock for the rollback.
bool rollBackJournal(const QString &tablePath);
// The same, the lock waited for `waitMs` at most (io::waitForLock()).
bool rollBackJournalWaiting(const QString &tablePath, int waitMs);

// The 8 bytes that end a journal's record: a digest of the bytes before them.
QByteArray journalDigest(QByteArrayView bytes);

// True when the journal file holds no record: missing, empty or emptied.
bool journalIsEmpty(const QString &journal);

// Removes an empty journal; leaves one that holds a record. Call with the locks held.
void removeEmptyJournal(const QString &journal);

} // namespace engine::paradox
