#pragma once
// A rollback journal for writes that touch several places of several files at once (a keyed
// append changes a data block, its neighbours' links, the table header and the primary index).
// No order of such writes keeps every reader's view whole if the process dies part-way, so the
// bytes they replace are saved first in a file beside the table, and the next writer puts them
// back before it does anything else. Private to engine/paradox and pxtool, which shows what a
// journal holds.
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
// is empty or missing is ignored; one that puts nothing back (cut short: the process died while
// writing it, before any file was touched) is kept beside the table under another name
// (setJournalAside()) and emptied. Throws FormatError naming the table and writes nothing when the
// files hold bytes that are neither the old nor the new ones (another program wrote since): putting
// the old bytes back would then destroy its work. What grew is cut back first, then the old
// bytes go back in the reverse order of the writes, the first write's last. Call with the
// locks held.
bool recoverJournal(const QString &journal, const QList<JournalFile> &files,
    const QString &tableName, JournalHandle &handle);

// Puts back what an unfinished writeJournaled() on the table at `tablePath` replaced, when the
// journal beside it holds a whole record, opening and locking (after the table's lock, which
// the caller holds on `tableFd`, the table opened read-write) the companion files the record
// names, found beside the table; then removes the emptied journal. True when it rolled
// something back. A journal that puts nothing back is set aside (setJournalAside()). For an open,
// before anything reads the table or its indexes: the files are taken from the journal, not from
// the table's companions, as an index torn part-way cannot be opened the usual way. Throws
// FormatError naming the table and the journal, and writes nothing, when the journal names files
// that are not the table's or they were changed since (recoverJournal()); engine::Error with the
// system's text when a file cannot be opened.
bool rollBackJournal(const QString &tablePath, int tableFd);

// The same for a table the caller has no descriptor of for writing (a reader's is read-only):
// opens it read-write and holds its exclusive lock for the rollback.
bool rollBackJournal(const QString &tablePath);
// The same, the lock waited for `waitMs` at most (io::waitForLock()).
bool rollBackJournalWaiting(const QString &tablePath, int waitMs);

// What the journal beside a table is, as it stands: nothing (missing, empty or emptied), a
// record that puts nothing back (cut short while it was written, a digest that does not match,
// no record of ours), or the whole record of an append that did not finish.
enum class JournalState { None, Inert, Whole };

// The journal's state. Reads the journal alone; throws engine::Error with the system's text when
// it is there but cannot be read.
JournalState journalState(const QString &tablePath);

// A journal as it is, described for a technician (pxtool check, info, journal): what it would put
// back, and whether a rollback can be made. Reads the journal and the files it names, writes
// nothing; the caller holds the table's shared lock, so that no append of ours is under way.
struct JournalInspection
{
    JournalState state = JournalState::None;
    QString journal; // its path
    qint64 size = 0; // bytes of the file
    QString inert; // Inert: why it puts nothing back
    struct File
    {
        QString name; // as the record names it
        QString path; // the table's file of that name, empty when there is none
        qint64 oldSize = 0; // before the append
        qint64 newSize = 0; // after it
        qint64 size = -1; // now; -1 when there is no such file
    };
    QList<File> files;
    struct Range
    {
        enum Holds { Old, New, Mixed, Other, Missing };
        int file = 0;
        qint64 offset = 0;
        QByteArray old; // what a rollback puts back there
        Holds holds = Missing; // what the file holds there now
        qint64 otherAt = -1; // Other: the first offset that is neither the old nor the new byte
    };
    QList<Range> ranges;
    // Whole: the message an open refuses the table with instead of rolling it back; empty when
    // the rollback can be made.
    QString refusal;
};
JournalInspection inspectJournal(const QString &tablePath);
// The same under the table's shared lock, taken and given back here.
JournalInspection inspectJournalLocked(const QString &tablePath);

// For a journal no open can use (one that puts nothing back, or whose files changed since, so
// that every open refuses the table): under the table's exclusive lock, sets it aside
// (setJournalAside()) and gives its new path, with what it was in `*found`. Refuses, setting
// nothing aside, a journal whose rollback can be made, which the table needs.
QString setUnusableJournalAside(const QString &tablePath, JournalInspection *found);

// Keeps the journal of the table at `tablePath`, whatever it holds, under a new name beside it,
// "<journal>-aside-N" with the first N free, and removes it; the new path, or an empty text when
// there was no journal. The caller holds the table's exclusive lock. Throws engine::Error with
// the system's text when the copy cannot be made (nothing is then removed).
QString setJournalAside(const QString &tablePath);

// The 8 bytes that end a journal's record: a digest of the bytes before them.
QByteArray journalDigest(QByteArrayView bytes);

// True when the journal file holds no record: missing, empty or emptied.
bool journalIsEmpty(const QString &journal);

// Removes an empty journal; leaves one that holds a record. Call with the locks held.
void removeEmptyJournal(const QString &journal);

} // namespace engine::paradox
