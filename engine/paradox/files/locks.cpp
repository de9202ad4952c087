// The lock policy of file_io.h, the same on every system over the lock calls of platform.h.
#include "engine/error.h"
#include "paradox/files/file_io.h"
#include "paradox/files/platform.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace engine::paradox::io {

namespace {

using platform::LockKind;

// The files this thread holds a SharedLock on, once per lock. A shared lock conflicts with an
// exclusive one of another descriptor even in the same process: a thread that waited for an
// exclusive lock on a file it reads would wait for itself for ever.
thread_local std::vector<FileStamp> sharedByThisThread;

// The file whatever its size, which changes while it is locked.
FileStamp identityOf(int fd, const QString &path)
{
    FileStamp file = fileStamp(fd, path);
    file.size = -1;
    return file;
}

} // namespace

bool lockIsFree(int fd, const QString &path)
{
    if (!platform::tryLockFile(fd, LockKind::Exclusive, path))
        return false;
    platform::unlockFile(fd, LockKind::Exclusive);
    return true;
}

FileLock::FileLock(int fd, const QString &path, int waitMs) : m_fd(fd)
{
    if (!sharedByThisThread.empty()) {
        const FileStamp file = identityOf(fd, path);
        if (std::find(sharedByThisThread.begin(), sharedByThisThread.end(), file)
            != sharedByThisThread.end())
            throw Error(QCoreApplication::translate("Paradox",
                "cannot lock '%1' for writing while this program reads "
                "it: a scan of the table is under way in the same "
                "thread; read it to the end or close it first")
                            .arg(path));
    }
    platform::lockFile(fd, LockKind::Exclusive, path, waitMs);
}

FileLock::~FileLock()
{
    platform::unlockFile(m_fd, LockKind::Exclusive);
}

void SharedLock::lock(int fd, const QString &path, int waitMs)
{
    Q_ASSERT(m_fd < 0);
    const FileStamp file = identityOf(fd, path);
    platform::lockFile(fd, LockKind::Shared, path, waitMs);
    m_fd = fd;
    m_file = file;
    sharedByThisThread.push_back(file);
}

bool SharedLock::tryLock(int fd, const QString &path)
{
    Q_ASSERT(m_fd < 0);
    const FileStamp file = identityOf(fd, path);
    if (!platform::tryLockFile(fd, LockKind::Shared, path))
        return false;
    m_fd = fd;
    m_file = file;
    sharedByThisThread.push_back(file);
    return true;
}

void SharedLock::unlock() noexcept
{
    if (m_fd < 0)
        return;
    platform::unlockFile(m_fd, LockKind::Shared);
    const auto it = std::find(sharedByThisThread.begin(), sharedByThisThread.end(), m_file);
    if (it != sharedByThisThread.end())
        sharedByThisThread.erase(it);
    m_fd = -1;
}

namespace platform {

void throwCannotLock(const QString &path, int error)
{
    throw Error(QCoreApplication::translate("Paradox", "cannot lock '%1': %2")
                    .arg(path, systemErrorText(error)));
}

} // namespace platform

} // namespace engine::paradox::io
