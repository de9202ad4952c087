// The file layer on POSIX systems (Linux here): every call the store makes to the system on a
// file, a directory or a lock. Locks are open-file-description locks where the system has them
// (see FileLock in file_io.h).
#include "paradox/files/file_io.h"
#include "paradox/files/platform.h"

#include "engine/error.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <csignal>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace engine::paradox::io {

namespace {

QString systemText(int error)
{
    return systemErrorText(error);
}

#ifdef F_OFD_SETLKW
// These locks belong to the open file description, so two separate opens of one file exclude each
// other even inside this process, and closing another descriptor of the file does not drop the
// lock.
constexpr int LockWait = F_OFD_SETLKW;
constexpr int LockNow = F_OFD_SETLK;
#else
// These locks belong to the whole process: two descriptors of one file in it never conflict, and
// closing either of them drops the process's locks on that file.
constexpr int LockWait = F_SETLKW;
constexpr int LockNow = F_SETLK;
#endif

// The descriptor must be open for reading to take F_RDLCK and for writing to take F_WRLCK;
// otherwise fcntl() fails with EBADF.
short lockType(platform::LockKind kind)
{
    return kind == platform::LockKind::Exclusive ? F_WRLCK : F_RDLCK;
}

// The signal that ends a wait for a lock at its bound: a real-time one that nothing else in
// the program uses, whose handler does nothing, installed without SA_RESTART so that the wait's
// call returns EINTR. 0 when something else has taken it: the waits then ask again and again.
int wakeSignal()
{
    // Runs once, at the first wait that needs it; the handler then stays installed and later calls
    // reuse the answer.
    static const int number = [] {
        const int n = SIGRTMIN + 5;
        struct sigaction action;
        // With a null action this only reads the present handler. SA_SIGINFO is looked at too,
        // because a handler of that form is stored in sa_sigaction.
        if (::sigaction(n, nullptr, &action) != 0 || action.sa_handler != SIG_DFL
            || (action.sa_flags & SA_SIGINFO) != 0)
            return 0;
        std::memset(&action, 0, sizeof action);
        // An empty handler, not SIG_IGN: an ignored signal does not interrupt a call, and the
        // default action would end the process.
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        return ::sigaction(n, &action, nullptr) == 0 ? n : 0;
    }();
    return number;
}

} // namespace

// `mode` matters only when the flags may create the file, and the umask narrows it. The result is
// never negative; the caller owns it.
int openFile(const QString &path, int flags, int mode)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        // Setting O_CLOEXEC in the call itself leaves no moment in which a program started by
        // another thread could inherit the descriptor, and with it a lock.
        fd = ::open(name.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw Error(QCoreApplication::translate("Paradox", "cannot open '%1': %2")
                        .arg(path, systemText(errno)));
    return fd;
}

// Returns -1 for an absent file and throws for any other failure. No mode is passed on, so the
// flags must not contain O_CREAT.
int openFileIfExists(const QString &path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != ENOENT)
        throw Error(QCoreApplication::translate("Paradox", "cannot open '%1': %2")
                        .arg(path, systemText(errno)));
    return fd;
}

// Linux grants O_NOATIME only to the file's owner or a privileged process. Any failure here leads
// to a plain open, whose own error is the one reported.
int openFileWithoutAccessTimes(const QString &path, int flags, int mode)
{
#ifdef O_NOATIME
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), flags | O_NOATIME | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        return fd;
#endif
    return openFile(path, flags, mode);
}

// Accepts the -1 that openFileIfExists() returns for an absent file.
void closeFile(int fd) noexcept
{
    if (fd >= 0)
        ::close(fd);
}

qint64 fileSize(int fd, const QString &path)
{
    struct statx st;
    // The empty name with AT_EMPTY_PATH examines the descriptor itself, so a rename or replacement
    // of the path changes nothing; `path` serves only the message.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_SIZE, &st) != 0)
        throw Error(QCoreApplication::translate("Paradox", "cannot examine '%1': %2")
                        .arg(path, systemText(errno)));
    return qint64(st.stx_size);
}

FileStamp fileStamp(int fd, const QString &path)
{
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_SIZE | STATX_INO, &st) != 0)
        throw Error(QCoreApplication::translate("Paradox", "cannot examine '%1': %2")
                        .arg(path, systemText(errno)));
    FileStamp s;
    s.size = qint64(st.stx_size);
    // Major number in the upper half, minor in the lower: device 8:1 gives 8 * 2^32 + 1 =
    // 34359738369. directoryStamp() takes st_dev, which is packed differently, so the two device
    // values are not comparable.
    s.device = quint64(st.stx_dev_major) << 32 | st.stx_dev_minor;
    s.inode = st.stx_ino;
    return s;
}

ChangeStamp changeStamp(int fd, const QString &path)
{
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_SIZE | STATX_INO | STATX_CTIME, &st) != 0)
        throw Error(QCoreApplication::translate("Paradox", "cannot examine '%1': %2")
                        .arg(path, systemText(errno)));
    ChangeStamp s;
    s.file.size = qint64(st.stx_size);
    s.file.device = quint64(st.stx_dev_major) << 32 | st.stx_dev_minor;
    s.file.inode = st.stx_ino;
    // Nanoseconds since 1970: 2 s and 5 ns give 2000000005. The system sets this time itself on
    // writes and on changes of mode or links, and programs cannot set it back as they can the
    // modification time.
    s.changed = qint64(st.stx_ctime.tv_sec) * 1000000000 + st.stx_ctime.tv_nsec;
    return s;
}

// Covers the file's contents and size, not its name in the directory, which needs syncDirectory().
void syncFile(int fd, const QString &path)
{
    if (::fsync(fd) != 0)
        throw Error(QCoreApplication::translate("Paradox", "cannot sync '%1' to disk: %2")
                        .arg(path, systemText(errno)));
}

void syncDirectory(const QString &directory)
{
    const int fd = openFile(directory, O_RDONLY | O_DIRECTORY);
    const int result = ::fsync(fd);
    // Kept before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw Error(QCoreApplication::translate("Paradox", "cannot sync '%1' to disk: %2")
                        .arg(directory, systemText(error)));
}

// A size beyond the present end extends the file with zeros. The descriptor must be open for
// writing.
void truncateFile(int fd, qint64 size, const QString &path)
{
    int result;
    do {
        result = ::ftruncate(fd, off_t(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        throw Error(QCoreApplication::translate("Paradox", "cannot truncate '%1': %2")
                        .arg(path, systemText(errno)));
}

// The link count falls to 0 when the last name is removed, though the descriptor still works. Any
// remaining name counts, not just the one the file was opened by. If the file cannot be examined,
// `*size` is left untouched.
bool fileHasName(int fd, qint64 *size)
{
    struct statx st;
    if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH, STATX_NLINK | STATX_SIZE, &st) != 0)
        return false;
    if (size)
        *size = qint64(st.stx_size);
    return st.stx_nlink > 0;
}

std::optional<qint64> sizeOfPath(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return qint64(info.st_size);
    // An empty file gives 0, an absent one nullopt. A path that runs through an ordinary file
    // fails with ENOTDIR instead, and throws.
    if (errno == ENOENT)
        return std::nullopt;
    throw Error(QCoreApplication::translate("Paradox", "cannot examine '%1': %2")
                    .arg(path, systemText(errno)));
}

// False covers every failure, an absent file included. Descriptors already open keep the contents.
bool removeFile(const QString &path) noexcept
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

// The file goes in the target's own directory because link() cannot cross file systems. mkostemp()
// creates it with mode 0600; fchmod() then opens it to other readers, unaffected by the umask. The
// caller owns both the descriptor and the name.
int createFileBeside(const QString &target, QString *temporary)
{
    const QString dir = QFileInfo(target).absolutePath();
    // mkostemp() writes the chosen letters over the X's, so this must be a buffer of our own: for
    // target a.db it may end as .a.db.k3Xq9Z.
    QByteArray pattern = QFile::encodeName(
        QDir(dir).filePath(QStringLiteral(".%1.XXXXXX").arg(QFileInfo(target).fileName())));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw Error(QCoreApplication::translate("Paradox", "cannot create a file in '%1': %2")
                        .arg(dir, systemText(errno)));
    ::fchmod(fd, 0644);
    *temporary = QFile::decodeName(pattern);
    return fd;
}

void linkFile(const QString &existing, const QString &target)
{
    // link() refuses an existing target in one step, where rename() would replace it. Afterwards
    // the file has both names, and `existing` remains for the caller to remove.
    if (::link(QFile::encodeName(existing).constData(), QFile::encodeName(target).constData()) == 0)
        return;
    const int error = errno;
    if (error == EEXIST)
        throw Error(
            QCoreApplication::translate("Paradox", "cannot create '%1': a file of that name exists")
                .arg(target));
    throw Error(QCoreApplication::translate("Paradox", "cannot create '%1': %2")
                    .arg(target, systemText(error)));
}

QString writeAccessProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        // Without O_CREAT or O_TRUNC the trial neither makes nor alters a file.
        fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return systemText(errno);
    ::close(fd);
    return QString();
}

QString directoryAccessProblem(const QString &directory)
{
    const QByteArray name = QFile::encodeName(directory);
    // Opening tests the permission to list, and O_DIRECTORY turns away anything that is not a
    // directory.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return systemText(errno);
    // Looking "." up inside it takes the search permission that reaching its files takes.
    struct stat st;
    const int result = ::fstatat(fd, ".", &st, 0);
    const int error = errno;
    ::close(fd);
    return result == 0 ? QString() : systemText(error);
}

int openScratchFile(const QString &directory)
{
    const QByteArray name = QFile::encodeName(directory);
    int fd;
#ifdef O_TMPFILE
    // Without a name from the start, where the file system can.
    do {
        fd = ::open(name.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        return fd;
#endif
    // Reached after any failure above. The name lasts only until unlink(); the open descriptor
    // then keeps the file alive until it is closed.
    QByteArray pattern = name + "/zerar-estoque-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw Error(QCoreApplication::translate("Paradox", "cannot make a scratch file in '%1': %2")
                        .arg(directory, systemText(errno)));
    ::unlink(pattern.constData());
    return fd;
}

// Gives -1 instead of throwing; closeDirectory(), directoryStamp() and forEachEntry() all accept
// that value.
int openDirectory(const QString &directory)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void closeDirectory(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

std::optional<DirectoryStamp> directoryStamp(int directoryFd)
{
    struct stat st;
    if (directoryFd < 0 || ::fstat(directoryFd, &st) != 0)
        return std::nullopt;
    DirectoryStamp s;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    // Moves when an entry is added, removed or renamed, not when a file's contents are written.
    s.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// Names arrive as raw bytes, "." and ".." among them, and each pointer holds only during its
// visit. False can come after some entries were already visited.
bool forEachEntry(int directoryFd, const std::function<void(const char *name)> &visit)
{
    // A descriptor of its own for the listing, which closedir() closes, read from the start.
    const int fd = directoryFd < 0 ? -1 : ::fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
    // On success closedir() will close `fd`; on failure it is still ours to close. A duplicate
    // shares its read position with `directoryFd`, so without rewinddir() a second listing would
    // start where the last one ended.
    DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::rewinddir(dir);
    bool whole = true;
    for (;;) {
        // readdir() returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared each round because `visit` may have set it.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            whole = errno == 0;
            break;
        }
        visit(entry->d_name);
    }
    ::closedir(dir);
    return whole;
}

// False also means that the directory could not be examined.
bool onLocalDisk(const QString &directory)
{
    struct statfs fs;
    if (::statfs(QFile::encodeName(directory).constData(), &fs) != 0)
        return false;
    // Kernel file systems of local disks, whose times come from this machine's clock. Anything
    // else (NFS, CIFS, FUSE, 9p, ...) may take them from a server's.
    switch (fs.f_type) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

namespace platform {

Transfer readOnce(int fd, qint64 offset, char *data, qint64 size)
{
    // pread() leaves the descriptor's own position alone. Reading 100 bytes at 0 from a 40-byte
    // file gives 40; the next read, at 40, gives 0 with no error, which marks the end.
    const ssize_t n = ::pread(fd, data, size_t(size), off_t(offset));
    if (n >= 0)
        return { qint64(n), 0, false };
    const int error = errno;
    return { 0, error, error == EINTR };
}

Transfer writeOnce(int fd, qint64 offset, const char *data, qint64 size)
{
    const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(offset));
    if (n > 0)
        return { qint64(n), 0, false };
    // Nothing written and no errno is reported as a full disk, so it cannot pass for progress.
    // `size` must therefore be above 0.
    if (n == 0)
        return { 0, ENOSPC, false };
    const int error = errno;
    return { 0, error, error == EINTR };
}

bool tryLockFile(int fd, LockKind kind, const QString &path)
{
    struct flock lock;
    // Open-file-description locks require l_pid to be 0; fcntl() refuses them otherwise.
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = lockType(kind);
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end of the file, however far it grows
    while (::fcntl(fd, LockNow, &lock) != 0) {
        // POSIX allows either error for a lock that someone else holds.
        if (errno == EAGAIN || errno == EACCES)
            return false;
        if (errno != EINTR)
            throwCannotLock(path, errno);
    }
    return true;
}

// Waits in the system's call, which wakes a waiter as soon as the lock is let go (one that asked
// again and again would find it free only when a pause happened to end between two appends),
// with a timer of this thread interrupting it every little while to look at the bound; a tick
// that comes just before the call begins to wait is made up for by the next one.
void lockFile(int fd, LockKind kind, const QString &path, int waitMs)
{
    // A free lock costs one call and no timer.
    if (tryLockFile(fd, kind, path))
        return;
    const int signal = wakeSignal();
    sigevent event;
    std::memset(&event, 0, sizeof event);
    // The tick must reach this very thread; sent to the process, it could be handled by another
    // and leave this one asleep.
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = signal;
#ifdef sigev_notify_thread_id
    event.sigev_notify_thread_id = pid_t(::syscall(SYS_gettid));
#else
    event._sigev_un._tid = pid_t(::syscall(SYS_gettid));
#endif
    timer_t timer;
    // Without a signal or a timer nothing could interrupt the system's wait, so the lock is polled
    // for instead.
    if (signal == 0 || ::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        waitForLock([&] { return tryLockFile(fd, kind, path); }, path, waitMs);
        return;
    }
    // The thread may have the signal blocked, and a blocked signal would not end the wait.
    // `before` keeps the old mask.
    sigset_t wake, before;
    sigemptyset(&wake);
    sigaddset(&wake, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &wake, &before);
    // Runs on every way out, exceptions included, and deletes the timer before the old mask
    // returns.
    const auto done = qScopeGuard([&] {
        ::timer_delete(timer);
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    });
    itimerspec tick;
    std::memset(&tick, 0, sizeof tick);
    // The first tick comes after 50 ms and the interval repeats it; an it_value of 0 would leave
    // the timer unarmed.
    tick.it_value.tv_nsec = 50 * 1000 * 1000;
    tick.it_interval.tv_nsec = 50 * 1000 * 1000;
    ::timer_settime(timer, 0, &tick, nullptr);
    // The bound is looked at only after an interruption: with ticks alone, a waitMs of 120 ends at
    // about 150 ms, and 0 or less at about 50 ms.
    const QDeadlineTimer deadline(std::max(waitMs, 0));
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = lockType(kind);
    lock.l_whence = SEEK_SET;
    while (::fcntl(fd, LockWait, &lock) != 0) {
        if (errno != EINTR)
            throwCannotLock(path, errno);
        throwIfStopping(path);
        if (deadline.hasExpired())
            throwLockBusy(path, waitMs);
    }
}

// F_UNLCK releases either kind, so the kind is not needed. The zero start and length cover the
// whole file, matching what was locked.
void unlockFile(int fd, LockKind) noexcept
{
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, LockNow, &lock);
}

} // namespace platform

} // namespace engine::paradox::io
