#pragma once
// The operating system's file calls as the store needs them: positioned reads and writes that go
// straight to the system (no buffering of ours) and whole-file locks. Private to engine/paradox,
// and reached only through FileSystem (file_system.h), whose default implementation these are.
// Each system's file (file_io_posix.cpp, file_io_windows.cpp) implements them but for the
// retry loops of the reads and writes (positioned_io.cpp), the lock policy (locks.cpp) and the
// wait for a lock (lock_wait.cpp), written once over the calls of platform.h; a port to another
// system implements the same. Every failure raises engine::Error carrying the system's text.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace engine::paradox::io {

// Opens `path` with open(2) flags; throws "cannot open '<path>': <reason>".
int openFile(const QString &path, int flags, int mode = 0644);

// The same, or -1 when there is no file at `path`.
int openFileIfExists(const QString &path, int flags);
// The same as openFile() without making the system write the file's access time on each read,
// where it lets this user ask for that (only the file's owner may); plainly otherwise.
int openFileWithoutAccessTimes(const QString &path, int flags, int mode = 0644);
void closeFile(int fd) noexcept;

// Writes all of `size` bytes at `offset`, retrying short writes and interrupted calls.
void writeAt(int fd, qint64 offset, const char *data, qint64 size, const QString &path);
inline void writeAt(int fd, qint64 offset, const QByteArray &data, const QString &path)
{
    writeAt(fd, offset, data.constData(), data.size(), path);
}

// Reads exactly `size` bytes at `offset`; throws when the file ends first, naming the offset.
void readAt(int fd, qint64 offset, char *data, qint64 size, const QString &path);
QByteArray readAt(int fd, qint64 offset, qint64 size, const QString &path);

// Neither asks for the file's times: once they have been asked for, the system stamps the next
// write with a fine-grained time and writes the file's inode for it, which on a write-through
// append costs more than the write.
qint64 fileSize(int fd, const QString &path);

// An open file's size and identity.
struct FileStamp
{
    qint64 size = -1;
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp &) const = default;
};
FileStamp fileStamp(int fd, const QString &path);
// The same with the time of its last change (nanoseconds since 1970), which every write moves
// on: for a look now and then, as asking for it costs the next write (see fileSize()).
struct ChangeStamp
{
    FileStamp file;
    qint64 changed = 0;
    bool operator==(const ChangeStamp &) const = default;
};
ChangeStamp changeStamp(int fd, const QString &path);
void syncFile(int fd, const QString &path);
// Makes the directory's entries (a file given its name) durable, where the system needs that.
void syncDirectory(const QString &directory);
void truncateFile(int fd, qint64 size, const QString &path);

// Whether the open file still has a name in its directory (none once removed), with its size
// in `size`; false when it cannot be examined.
bool fileHasName(int fd, qint64 *size);
// The size of the file at `path`, or empty when there is none; throws for any other failure.
std::optional<qint64> sizeOfPath(const QString &path);
// Removes the file at `path`; false when it could not (a missing file included). On Windows a
// file another handle has open is left as it is (see file_io_windows.cpp).
bool removeFile(const QString &path) noexcept;

// A new, empty file beside `target`, named ".<target's name>.XXXXXX" (readable by all, as a
// table is), for bytes that get the target's name with linkFile() once whole; its path goes
// to `temporary`. Throws "cannot create a file in '<directory>': <reason>".
int createFileBeside(const QString &target, QString *temporary);
// Gives the file at `existing` the further name `target`, failing (and replacing nothing)
// when `target` exists: "cannot create '<target>': a file of that name exists".
void linkFile(const QString &existing, const QString &target);

// The system's reason why `path` cannot be opened for reading and writing ("Permission denied",
// "Read-only file system"), or an empty text when it can; the file is closed again at once.
QString writeAccessProblem(const QString &path);
// The system's reason why the entries of `directory` cannot be listed or reached, or an empty
// text when they can: a folder without read or search permission looks empty to a lookup.
QString directoryAccessProblem(const QString &directory);

// A file for the bytes of one operation, in `directory`, that no other program can open and
// that the system removes when `fd` is closed or the process ends, however it ends. Throws
// "cannot make a scratch file in '<directory>': <reason>".
int openScratchFile(const QString &directory);

// An open directory, examined through its own descriptor, without walking its path again.
// -1 when it cannot be opened for reading.
int openDirectory(const QString &directory);
void closeDirectory(int fd);

// A directory's identity and the times of its last change, in nanoseconds since 1970. Adding,
// removing or renaming an entry changes both times; nothing a program can do sets the second
// back.
struct DirectoryStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modified = 0;
    qint64 changed = 0;
    bool operator==(const DirectoryStamp &) const = default;
};
// Empty when the directory cannot be examined.
std::optional<DirectoryStamp> directoryStamp(int directoryFd);

// Calls `visit` with the name of each entry, in the system's order, examining none of them;
// false when the directory cannot be read to its end.
bool forEachEntry(int directoryFd, const std::function<void(const char *name)> &visit);

// True when `directory` is on a disk of this machine (not a network share or a file system in
// user space), so that its stamps come from this machine's clock.
bool onLocalDisk(const QString &directory);

// How long a lock that another process of ours holds is waited for, when the connection does
// not say (its TIMEOUT line): a reader or appender that has stopped (a process that hangs, a
// reader whose output nobody takes) would otherwise keep every other one waiting for ever.
constexpr int DefaultLockWaitMs = 30000;

// Calls `tryOnce` until it gives true, pausing a little longer each time, for `waitMs` at most;
// then throws TableBusyError naming the table of `path` and that another process of this
// program holds it.
void waitForLock(const std::function<bool()> &tryOnce, const QString &path, int waitMs);
// The TableBusyError waitForLock() throws at its bound.
[[noreturn]] void throwLockBusy(const QString &path, int waitMs);
// The StopError a wait for a lock throws once the program is ending (engine/stop.h): a wait
// gives way to a signal as a call to a server does.
void throwIfStopping(const QString &path);

// Holds an exclusive lock on a whole file until destroyed. Open-file-description locks where
// the system has them: they conflict with classic fcntl locks of other programs, but, unlike
// those, are not dropped when this process closes some other descriptor of the same file (a
// TableReader of the same table, say), and they exclude two appenders in one process too.
// Waits until granted, for `waitMs` at most (waitForLock()); throws engine::Error, and waits
// for nothing, when this thread itself holds a SharedLock on the file, which would never be
// released while it waits.
class FileLock
{
public:
    FileLock(int fd, const QString &path, int waitMs = DefaultLockWaitMs);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int m_fd;
};

// True when neither a FileLock nor a SharedLock of any descriptor, in this process or another,
// holds the file: an exclusive lock is granted at once and released again.
bool lockIsFree(int fd, const QString &path);

// A shared lock on a whole file, taken by readers for as long as their view must not change:
// FileLock waits while any is held, and lock() waits while a FileLock is. The same kind of lock
// as FileLock. Kept with the thread that took it, so that an exclusive lock asked for by the
// same thread is refused rather than waited for.
class SharedLock
{
public:
    SharedLock() = default;
    ~SharedLock() { unlock(); }
    SharedLock(const SharedLock &) = delete;
    SharedLock &operator=(const SharedLock &) = delete;

    // Waits until granted, for `waitMs` at most (waitForLock()). Requires: not held. Throws
    // engine::Error with the system's text.
    void lock(int fd, const QString &path, int waitMs = DefaultLockWaitMs);
    // The same without waiting: false when a FileLock holds the file.
    bool tryLock(int fd, const QString &path);
    void unlock() noexcept;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    FileStamp m_file;
};

} // namespace engine::paradox::io
