#pragma once
// The one way the store reaches its files: every open, read, write, sync, size, lock and
// directory listing of engine/paradox (and of the SQL layer's scratch files) goes through the
// FileSystem in use, so that a test can put a failing disk under the readers and writers and a
// port to another operating system has one layer to implement. Only two folder operations stay
// with Qt: the STANDARD driver's look at whether its folder is one, and the scratch folder the
// keyed creator builds a table's files in before they get their names. Files are named by the
// system's descriptors; the default implementation is the platform's (file_io.h). Private to
// the engine.
#include "paradox/files/file_io.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace engine::paradox {

enum class OpenMode {
    Read,
    ReadWrite,
    ReadWriteCreate, // made empty when missing
    CreateNew, // read-write; fails when the file exists
};

class FileSystem
{
public:
    virtual ~FileSystem() = default;

    // Throws "cannot open '<path>': <reason>". `noAccessTimes`: for a file read before every
    // write, whose access time the system would otherwise write on each read.
    virtual int open(const QString &path, OpenMode mode, bool noAccessTimes = false);
    // -1 when there is no file at `path`.
    virtual int openIfExists(const QString &path, OpenMode mode);
    virtual void close(int fd) noexcept;

    // Exactly `size` bytes; throws when the file ends first, naming the offset.
    virtual void readAt(int fd, qint64 offset, char *data, qint64 size, const QString &path);
    QByteArray readAt(int fd, qint64 offset, qint64 size, const QString &path);
    // Up to `size` bytes at `offset`, fewer where the file ends first (none past its end); the
    // count read. Through size() and readAt().
    qint64 readUpTo(int fd, qint64 offset, char *data, qint64 size, const QString &path);
    // The whole of a small file (a lock file, an index, a companion), through open(), size()
    // and readAt(); throws "cannot open '<path>': <reason>" or the read's error.
    QByteArray readWholeFile(const QString &path);
    // All of `size` bytes, or engine::Error with the system's text; what a failed write leaves
    // at the place is unknown (some of the bytes may be there).
    virtual void writeAt(int fd, qint64 offset, const char *data, qint64 size, const QString &path);
    void writeAt(int fd, qint64 offset, const QByteArray &data, const QString &path)
    {
        writeAt(fd, offset, data.constData(), data.size(), path);
    }
    virtual void truncate(int fd, qint64 size, const QString &path);
    virtual void sync(int fd, const QString &path);
    virtual void syncDirectory(const QString &directory);

    virtual qint64 size(int fd, const QString &path);
    virtual io::FileStamp stamp(int fd, const QString &path);
    virtual io::ChangeStamp changeStamp(int fd, const QString &path);
    // io::fileHasName(), io::sizeOfPath().
    virtual bool hasName(int fd, qint64 *size);
    virtual std::optional<qint64> sizeOfPath(const QString &path);

    virtual bool remove(const QString &path) noexcept;
    // io::createFileBeside(), io::linkFile().
    virtual int createBeside(const QString &target, QString *temporary);
    virtual void link(const QString &existing, const QString &target);
    virtual int openScratch(const QString &directory);

    // Exclusive, on the whole file, until the lock is destroyed (io::FileLock), waited for
    // `waitMs` at most.
    virtual std::unique_ptr<io::FileLock> lock(
        int fd, const QString &path, int waitMs = io::DefaultLockWaitMs);
    // A shared lock on the whole file, taken into `held` (not held), waited for `waitMs` at most
    // (io::SharedLock::lock()); `held` gives it back. The caller keeps the lock object, since a
    // cursor takes and gives back its lock for every block.
    virtual void lockShared(
        io::SharedLock &held, int fd, const QString &path, int waitMs = io::DefaultLockWaitMs);
    // The same without waiting: false when an exclusive lock holds the file.
    virtual bool tryLockShared(io::SharedLock &held, int fd, const QString &path);

    virtual QString writeAccessProblem(const QString &path);
    virtual QString directoryAccessProblem(const QString &directory);
    virtual int openDirectory(const QString &directory);
    virtual void closeDirectory(int fd) noexcept;
    virtual std::optional<io::DirectoryStamp> directoryStamp(int directoryFd);
    virtual bool forEachEntry(int directoryFd, const std::function<void(const char *name)> &visit);
    // Whether a file, not a folder, is at `path` (false when it cannot be examined).
    virtual bool isFile(const QString &path);
    // The names of the files in `directory`, hidden and system ones included, folders left out,
    // in the order of their names (letter case counts); empty when it cannot be listed.
    virtual QStringList fileNames(const QString &directory);
    virtual bool onLocalDisk(const QString &directory);
};

// The file system in use: the platform's, unless a test has put another in its place.
FileSystem &fileSystem();

// Test-only: puts `replacement` in use until destroyed, for every thread; descriptors opened
// before stay good, as both are the system's. Set while no other thread uses the store; never
// in the program.
class FileSystemOverride
{
public:
    explicit FileSystemOverride(FileSystem &replacement);
    ~FileSystemOverride();
    FileSystemOverride(const FileSystemOverride &) = delete;
    FileSystemOverride &operator=(const FileSystemOverride &) = delete;

private:
    FileSystem *m_previous;
};

} // namespace engine::paradox
