/*
 * Turns file operations into calls of the io functions, with Qt answering the two questions about
 * whether a path is a file and which files a folder lists. The object keeps no state: descriptors
 * belong to the caller, who opens one, passes it to each call with the path, and closes it. The
 * reads that return or fill a bounded buffer are built on the virtual calls, so a replacement
 * changes them too. Callers get the object through one atomic pointer, which an override swaps and
 * later puts back.
 */
#include "paradox/files/file_system.h"
#include "engine/paradox/table.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <atomic>

#include <fcntl.h>

namespace engine::paradox {

namespace {

// None of the modes truncates, so opening an existing file for writing keeps its bytes. O_EXCL
// together with O_CREAT makes the system check and create in one step, so two creators cannot both
// succeed.
int flagsOf(OpenMode mode)
{
    switch (mode) {
    case OpenMode::Read:
        return O_RDONLY;
    case OpenMode::ReadWrite:
        return O_RDWR;
    case OpenMode::ReadWriteCreate:
        return O_RDWR | O_CREAT;
    case OpenMode::CreateNew:
        return O_RDWR | O_CREAT | O_EXCL;
    }
    // Reached only by a value outside the enumerators; read-only is the mode that cannot alter a
    // file.
    return O_RDONLY;
}

FileSystem platform;
// Starts at the platform object and so is not null before the first override.
std::atomic<FileSystem *> inUse { &platform };

} // namespace

int FileSystem::open(const QString &path, OpenMode mode, bool noAccessTimes)
{
    return noAccessTimes ? io::openFileWithoutAccessTimes(path, flagsOf(mode))
                         : io::openFile(path, flagsOf(mode));
}

int FileSystem::openIfExists(const QString &path, OpenMode mode)
{
    return io::openFileIfExists(path, flagsOf(mode));
}

void FileSystem::close(int fd) noexcept
{
    io::closeFile(fd);
}

void FileSystem::readAt(int fd, qint64 offset, char *data, qint64 size, const QString &path)
{
    io::readAt(fd, offset, data, size, path);
}

QByteArray FileSystem::readAt(int fd, qint64 offset, qint64 size, const QString &path)
{
    QByteArray bytes(size, Qt::Uninitialized);
    readAt(fd, offset, bytes.data(), size, path);
    return bytes;
}

qint64 FileSystem::readUpTo(int fd, qint64 offset, char *data, qint64 size, const QString &path)
{
    // The parameter hides the method, hence this->size(). In a file of 100 bytes, 20 asked for at
    // 90 gives 10, and at 120 the difference of -20 is raised to 0.
    const qint64 count = qBound<qint64>(0, this->size(fd, path) - offset, size);
    if (count > 0)
        readAt(fd, offset, data, count, path);
    return count;
}

QByteArray FileSystem::readWholeFile(const QString &path)
{
    const int fd = open(path, OpenMode::Read);
    // Set after open() has succeeded, so there is a descriptor to close; it also closes when
    // size() or readAt() throws.
    const auto closeFd = qScopeGuard([this, fd] { close(fd); });
    // The size is taken once: bytes appended afterwards are left out, and a file that shrinks
    // before the read makes readAt() throw.
    QByteArray bytes(size(fd, path), Qt::Uninitialized);
    if (!bytes.isEmpty())
        readAt(fd, 0, bytes.data(), bytes.size(), path);
    return bytes;
}

void FileSystem::writeAt(int fd, qint64 offset, const char *data, qint64 size, const QString &path)
{
    io::writeAt(fd, offset, data, size, path);
}

void FileSystem::truncate(int fd, qint64 size, const QString &path)
{
    io::truncateFile(fd, size, path);
}

void FileSystem::sync(int fd, const QString &path)
{
    io::syncFile(fd, path);
}

void FileSystem::syncDirectory(const QString &directory)
{
    io::syncDirectory(directory);
}

qint64 FileSystem::size(int fd, const QString &path)
{
    return io::fileSize(fd, path);
}

io::FileStamp FileSystem::stamp(int fd, const QString &path)
{
    return io::fileStamp(fd, path);
}

io::ChangeStamp FileSystem::changeStamp(int fd, const QString &path)
{
    return io::changeStamp(fd, path);
}

bool FileSystem::hasName(int fd, qint64 *size)
{
    return io::fileHasName(fd, size);
}

std::optional<qint64> FileSystem::sizeOfPath(const QString &path)
{
    return io::sizeOfPath(path);
}

bool FileSystem::remove(const QString &path) noexcept
{
    return io::removeFile(path);
}

int FileSystem::createBeside(const QString &target, QString *temporary)
{
    return io::createFileBeside(target, temporary);
}

void FileSystem::link(const QString &existing, const QString &target)
{
    io::linkFile(existing, target);
}

int FileSystem::openScratch(const QString &directory)
{
    return io::openScratchFile(directory);
}

// The lock keeps the bare descriptor and unlocks through it when destroyed, so destroy it before
// closing the descriptor. Throws at once, without waiting, if this thread holds a shared lock on
// the same file.
std::unique_ptr<io::FileLock> FileSystem::lock(int fd, const QString &path, int waitMs)
{
    return std::make_unique<io::FileLock>(fd, path, waitMs);
}

// The lock is noted in a list of the calling thread, so `held` must be unlocked on that same
// thread; otherwise the note stays and later exclusive locks there are refused.
void FileSystem::lockShared(io::SharedLock &held, int fd, const QString &path, int waitMs)
{
    held.lock(fd, path, waitMs);
}

bool FileSystem::tryLockShared(io::SharedLock &held, int fd, const QString &path)
{
    return held.tryLock(fd, path);
}

QString FileSystem::writeAccessProblem(const QString &path)
{
    return io::writeAccessProblem(path);
}

QString FileSystem::directoryAccessProblem(const QString &directory)
{
    return io::directoryAccessProblem(directory);
}

int FileSystem::openDirectory(const QString &directory)
{
    return io::openDirectory(directory);
}

void FileSystem::closeDirectory(int fd) noexcept
{
    io::closeDirectory(fd);
}

std::optional<io::DirectoryStamp> FileSystem::directoryStamp(int directoryFd)
{
    return io::directoryStamp(directoryFd);
}

bool FileSystem::forEachEntry(int directoryFd, const std::function<void(const char *name)> &visit)
{
    return io::forEachEntry(directoryFd, visit);
}

bool FileSystem::isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

QStringList FileSystem::fileNames(const QString &directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool FileSystem::onLocalDisk(const QString &directory)
{
    return io::onLocalDisk(directory);
}

// Gives the path in the file's own spelling, or an empty string when nothing matches: asked for
// "ORDERS.DB", it finds "Orders.db".
QString findFile(const QString &directory, const QString &name)
{
    // Only a plain file name can match: a separator or ".." never reaches outside the folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    FileSystem &files = fileSystem();
    const QDir dir(directory);
#ifndef Q_OS_WIN
    // Where names match without case the name as spelled is not the file's own: the listing
    // below finds that.
    if (files.isFile(dir.filePath(name)))
        return dir.filePath(name);
#endif
    // Sorted by name, so where several files differ only in case the same one is picked each time.
    const QStringList entries = files.fileNames(directory);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return {};
}

FileSystem &fileSystem()
{
    // Acquire pairs with the release in the override, so a thread that sees a replacement also
    // sees it fully built.
    return *inUse.load(std::memory_order_acquire);
}

// Swapping and remembering are one atomic step. Only a pointer is kept, so `replacement` must
// outlive this object.
FileSystemOverride::FileSystemOverride(FileSystem &replacement)
    : m_previous(inUse.exchange(&replacement, std::memory_order_acq_rel))
{ }

FileSystemOverride::~FileSystemOverride()
{
    // Puts back what was in use at construction, so nested overrides must end in reverse order.
    inUse.store(m_previous, std::memory_order_release);
}

} // namespace engine::paradox
