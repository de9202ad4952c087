// The file layer on Windows. Every file is opened sharing reading, writing and removal, so that
// the other programs of the shop keep the tables open as they do on a POSIX system, and is
// handed out as a C runtime descriptor wrapping its handle (_open_osfhandle), closed with it.
// Paths are the system's own: drive letters, UNC names (\\servidor\dados) and \\?\ paths;
// names match without regard to case because the file system does.
#include "paradox/files/file_io.h"
#include "paradox/files/platform.h"

#include "engine/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace engine::paradox::io {

namespace {

QString systemText(DWORD error)
{
    return systemErrorText(int(error));
}

QString lastError()
{
    return systemText(GetLastError());
}

// The path as the system takes it: backslashes, and past the old length limit the \\?\ form,
// which names a path of any length (drive or UNC) and is taken as it is, without parsing.
std::wstring nativePath(const QString &path)
{
    QString native = QDir::toNativeSeparators(path);
    const bool extended = native.startsWith(QLatin1String("\\\\?\\"));
    if (!extended && native.size() >= MAX_PATH - 12) {
        native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        if (native.startsWith(QLatin1String("\\\\")))
            native = QLatin1String("\\\\?\\UNC\\") + native.mid(2);
        else
            native = QLatin1String("\\\\?\\") + native;
    }
    return native.toStdWString();
}

HANDLE handleOf(int fd)
{
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

constexpr int AccessMode = O_RDONLY | O_WRONLY | O_RDWR;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE createHandle(const QString &path, int flags, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    DWORD access = GENERIC_READ;
    if ((flags & AccessMode) == O_WRONLY)
        access = GENERIC_WRITE;
    else if ((flags & AccessMode) == O_RDWR)
        access = GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL))
        disposition = CREATE_NEW;
    else if ((flags & O_CREAT) && (flags & O_TRUNC))
        disposition = CREATE_ALWAYS;
    else if (flags & O_CREAT)
        disposition = OPEN_ALWAYS;
    else if (flags & O_TRUNC)
        disposition = TRUNCATE_EXISTING;
    return CreateFileW(
        nativePath(path).c_str(), access, ShareAll, nullptr, disposition, attributes, nullptr);
}

// The descriptor of `handle`, which it then owns; -1, with the handle closed, when the C
// runtime has no descriptor left.
int descriptorOf(HANDLE handle, int flags)
{
    const int fd = _open_osfhandle(
        reinterpret_cast<intptr_t>(handle), (flags & AccessMode) == O_RDONLY ? _O_RDONLY : 0);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

int openHandle(const QString &path, int flags, bool absentIsError)
{
    const HANDLE handle = createHandle(path, flags);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (!absentIsError && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
            return -1;
        throw Error(QCoreApplication::translate("Paradox", "cannot open '%1': %2")
                        .arg(path, systemText(error)));
    }
    const int fd = descriptorOf(handle, flags);
    if (fd < 0)
        throw Error(QCoreApplication::translate("Paradox", "cannot open '%1': too many open files")
                        .arg(path));
    return fd;
}

// 100-nanosecond intervals since 1601 to nanoseconds since 1970.
qint64 unixNanoseconds(LARGE_INTEGER time)
{
    return (time.QuadPart - 116444736000000000LL) * 100;
}

bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION &info)
{
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info);
}

FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    FileStamp s;
    s.size = qint64(quint64(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    s.device = info.dwVolumeSerialNumber;
    s.inode = quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return s;
}

// Windows locks are mandatory: a locked range cannot be read or written through any other
// handle. So the lock is not on the table's bytes, which the shop's other programs read and
// write while we append, but on one byte far past the end of any table: our appenders and
// readers exclude each other through it and nobody else notices.
constexpr quint64 LockOffset = quint64(1) << 62;

// Exclusive locks this process holds, by handle: like an open file description's lock on a
// POSIX system, a second one through the same handle is granted at once (and the range is
// unlocked with the last), where the system would make it wait for itself.
std::mutex heldMutex;
std::unordered_map<HANDLE, int> exclusiveHeld;

// One request of the system, waiting for nothing.
bool lockRange(HANDLE handle, bool exclusive, const QString &path)
{
    OVERLAPPED at {};
    at.Offset = DWORD(LockOffset);
    at.OffsetHigh = DWORD(LockOffset >> 32);
    const DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
    if (LockFileEx(handle, flags, 0, 1, 0, &at))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return false;
    platform::throwCannotLock(path, int(error));
}

// An exclusive lock through `handle`. One it holds already is joined when `join`, and refused
// otherwise, as the system would refuse it.
bool lockExclusive(HANDLE handle, bool join, const QString &path)
{
    {
        const std::lock_guard<std::mutex> guard(heldMutex);
        const auto found = exclusiveHeld.find(handle);
        if (found != exclusiveHeld.end()) {
            if (!join)
                return false;
            ++found->second;
            return true;
        }
    }
    if (!lockRange(handle, true, path))
        return false;
    const std::lock_guard<std::mutex> guard(heldMutex);
    exclusiveHeld[handle] = 1;
    return true;
}

QString uniqueSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    return suffix;
}

} // namespace

int openFile(const QString &path, int flags, int)
{
    return openHandle(path, flags, true);
}

int openFileIfExists(const QString &path, int flags)
{
    return openHandle(path, flags, false);
}

int openFileWithoutAccessTimes(const QString &path, int flags, int mode)
{
    // NTFS writes access times lazily, at most once an hour, and many systems not at all.
    return openFile(path, flags, mode);
}

void closeFile(int fd) noexcept
{
    if (fd >= 0)
        _close(fd);
}

bool removeFile(const QString &path) noexcept
{
    // Removing a file another handle holds only marks it, and its name stays taken until that
    // handle closes: no one can open or make a file of that name meanwhile, and the holder
    // cannot always tell (wine does not say so). So the file is opened alone, and removed as
    // that handle closes, or left where anyone else has it open.
    const HANDLE handle = CreateFileW(nativePath(path).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}

std::optional<qint64> sizeOfPath(const QString &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(nativePath(path).c_str(), GetFileExInfoStandard, &data))
        return qint64(quint64(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return std::nullopt;
    throw Error(QCoreApplication::translate("Paradox", "cannot examine '%1': %2")
                    .arg(path, systemText(error)));
}

bool fileHasName(int fd, qint64 *size)
{
    // A file removed while open keeps its name until its last handle closes, marked for
    // deletion.
    FILE_STANDARD_INFO info;
    if (fd < 0 || !GetFileInformationByHandleEx(handleOf(fd), FileStandardInfo, &info, sizeof info))
        return false;
    if (size)
        *size = qint64(info.EndOfFile.QuadPart);
    return !info.DeletePending && info.NumberOfLinks > 0;
}

void truncateFile(int fd, qint64 size, const QString &path)
{
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = size;
    if (!SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end, sizeof end))
        throw Error(QCoreApplication::translate("Paradox", "cannot truncate '%1': %2")
                        .arg(path, lastError()));
}

qint64 fileSize(int fd, const QString &path)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handleOf(fd), &size))
        throw Error(QCoreApplication::translate("Paradox", "cannot examine '%1': %2")
                        .arg(path, lastError()));
    return qint64(size.QuadPart);
}

FileStamp fileStamp(int fd, const QString &path)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!identify(handleOf(fd), info))
        throw Error(QCoreApplication::translate("Paradox", "cannot examine '%1': %2")
                        .arg(path, lastError()));
    return stampOf(info);
}

ChangeStamp changeStamp(int fd, const QString &path)
{
    ChangeStamp s;
    s.file = fileStamp(fd, path);
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handleOf(fd), FileBasicInfo, &basic, sizeof basic))
        throw Error(QCoreApplication::translate("Paradox", "cannot examine '%1': %2")
                        .arg(path, lastError()));
    // Every write moves the last-write time on; the change time also moves with a rename or a
    // change of attributes.
    s.changed = std::max(unixNanoseconds(basic.ChangeTime), unixNanoseconds(basic.LastWriteTime));
    return s;
}

void syncFile(int fd, const QString &path)
{
    if (!FlushFileBuffers(handleOf(fd)))
        throw Error(QCoreApplication::translate("Paradox", "cannot sync '%1' to disk: %2")
                        .arg(path, lastError()));
}

void syncDirectory(const QString &)
{
    // NTFS journals its directories itself, and a directory cannot be flushed through a handle
    // that only reads it.
}

int createFileBeside(const QString &target, QString *temporary)
{
    const QString prefix = QDir(QFileInfo(target).absolutePath())
                               .filePath(QStringLiteral(".%1.").arg(QFileInfo(target).fileName()));
    for (int attempt = 0;; ++attempt) {
        const QString name = prefix + uniqueSuffix();
        const HANDLE handle = createHandle(name, O_RDWR | O_CREAT | O_EXCL);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS && attempt < 100)
                continue;
            throw Error(QCoreApplication::translate("Paradox", "cannot create a file in '%1': %2")
                            .arg(QFileInfo(prefix).absolutePath(), systemText(error)));
        }
        const int fd = descriptorOf(handle, O_RDWR);
        if (fd < 0) {
            DeleteFileW(nativePath(name).c_str());
            throw Error(QCoreApplication::translate(
                "Paradox", "cannot create a file in '%1': too many open files")
                            .arg(QFileInfo(prefix).absolutePath()));
        }
        *temporary = name;
        return fd;
    }
}

void linkFile(const QString &existing, const QString &target)
{
    // A move, not a second name: hard links are missing on FAT and on many shares. Without
    // MOVEFILE_REPLACE_EXISTING a file that appeared in the meantime stays and the move fails;
    // the file is still open, which our share modes allow.
    if (!MoveFileExW(
            nativePath(existing).c_str(), nativePath(target).c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            throw Error(QCoreApplication::translate(
                "Paradox", "cannot create '%1': a file of that name exists")
                            .arg(target));
        throw Error(QCoreApplication::translate("Paradox", "cannot create '%1': %2")
                        .arg(target, systemText(error)));
    }
}

QString writeAccessProblem(const QString &path)
{
    const HANDLE handle = createHandle(path, O_RDWR);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    CloseHandle(handle);
    return QString();
}

QString directoryAccessProblem(const QString &directory)
{
    const HANDLE handle = CreateFileW(nativePath(directory).c_str(), FILE_LIST_DIRECTORY, ShareAll,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    BY_HANDLE_FILE_INFORMATION info;
    const bool examined = GetFileInformationByHandle(handle, &info);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!examined)
        return systemText(error);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return systemText(ERROR_DIRECTORY);
    return QString();
}

int openScratchFile(const QString &directory)
{
    // Shared with nobody, and removed by the system when the handle closes, however the process
    // ends.
    for (int attempt = 0;; ++attempt) {
        const QString name
            = QDir(directory).filePath(QLatin1String("zerar-estoque-") + uniqueSuffix());
        const HANDLE handle = CreateFileW(nativePath(name).c_str(),
            GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS && attempt < 100)
                continue;
            throw Error(
                QCoreApplication::translate("Paradox", "cannot make a scratch file in '%1': %2")
                    .arg(directory, systemText(error)));
        }
        const int fd = descriptorOf(handle, O_RDWR);
        if (fd < 0)
            throw Error(QCoreApplication::translate(
                "Paradox", "cannot make a scratch file in '%1': too many open files")
                            .arg(directory));
        return fd;
    }
}

int openDirectory(const QString &directory)
{
    const HANDLE handle = CreateFileW(nativePath(directory).c_str(), FILE_LIST_DIRECTORY, ShareAll,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    return descriptorOf(handle, O_RDONLY);
}

void closeDirectory(int fd)
{
    closeFile(fd);
}

std::optional<DirectoryStamp> directoryStamp(int directoryFd)
{
    const HANDLE handle = handleOf(directoryFd);
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!identify(handle, info)
        || !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    DirectoryStamp s;
    const FileStamp file = stampOf(info);
    s.device = file.device;
    s.inode = file.inode;
    s.modified = unixNanoseconds(basic.LastWriteTime);
    s.changed = unixNanoseconds(basic.ChangeTime);
    return s;
}

bool forEachEntry(int directoryFd, const std::function<void(const char *name)> &visit)
{
    // Listed by the name the handle has now, which is the directory the handle holds.
    const HANDLE handle = handleOf(directoryFd);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    std::wstring pattern(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length
            = GetFinalPathNameByHandleW(handle, pattern.data(), DWORD(pattern.size()), 0);
        if (length == 0)
            return false;
        const bool fits = length < pattern.size();
        pattern.resize(length);
        if (fits)
            break;
    }
    pattern += L"\\*";
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileExW(
        pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        visit(QFile::encodeName(QString::fromWCharArray(entry.cFileName)).constData());
    } while (FindNextFileW(find, &entry));
    const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(find);
    return whole;
}

bool onLocalDisk(const QString &directory)
{
    wchar_t volume[MAX_PATH + 1];
    if (!GetVolumePathNameW(
            nativePath(QFileInfo(directory).absoluteFilePath()).c_str(), volume, MAX_PATH + 1))
        return false;
    // Disks of this machine, whose times come from its clock; a network share's may come from
    // the server's.
    switch (GetDriveTypeW(volume)) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_RAMDISK:
        return true;
    default:
        return false;
    }
}

namespace platform {

Transfer readOnce(int fd, qint64 offset, char *data, qint64 size)
{
    OVERLAPPED at {};
    at.Offset = DWORD(quint64(offset));
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    const DWORD chunk = DWORD(std::min<qint64>(size, 1 << 30));
    DWORD got = 0;
    if (!ReadFile(handleOf(fd), data, chunk, &got, &at)) {
        const DWORD error = GetLastError();
        if (error != ERROR_HANDLE_EOF)
            return { 0, int(error), false };
    }
    return { qint64(got), 0, false };
}

Transfer writeOnce(int fd, qint64 offset, const char *data, qint64 size)
{
    OVERLAPPED at {};
    at.Offset = DWORD(quint64(offset));
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    const DWORD chunk = DWORD(std::min<qint64>(size, 1 << 30));
    DWORD written = 0;
    if (!WriteFile(handleOf(fd), data, chunk, &written, &at) || written == 0) {
        const DWORD error
            = written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
        return { 0, int(error), false };
    }
    return { qint64(written), 0, false };
}

bool tryLockFile(int fd, LockKind kind, const QString &path)
{
    const HANDLE handle = handleOf(fd);
    return kind == LockKind::Exclusive ? lockExclusive(handle, false, path)
                                       : lockRange(handle, false, path);
}

// A wait in the system's own call could not be bounded; the lock is asked for again and again.
void lockFile(int fd, LockKind kind, const QString &path, int waitMs)
{
    const HANDLE handle = handleOf(fd);
    waitForLock(
        [&] {
            return kind == LockKind::Exclusive ? lockExclusive(handle, true, path)
                                               : lockRange(handle, false, path);
        },
        path, waitMs);
}

void unlockFile(int fd, LockKind kind) noexcept
{
    const HANDLE handle = handleOf(fd);
    if (kind == LockKind::Exclusive) {
        const std::lock_guard<std::mutex> guard(heldMutex);
        const auto found = exclusiveHeld.find(handle);
        if (found != exclusiveHeld.end() && --found->second > 0)
            return;
        if (found != exclusiveHeld.end())
            exclusiveHeld.erase(found);
    }
    OVERLAPPED at {};
    at.Offset = DWORD(LockOffset);
    at.OffsetHigh = DWORD(LockOffset >> 32);
    UnlockFileEx(handle, 0, 1, 0, &at);
}

} // namespace platform

} // namespace engine::paradox::io
