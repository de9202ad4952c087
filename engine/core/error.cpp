#include "engine/error.h"

#include <QCoreApplication>
#include <QFileDevice>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace engine {

// An override need not say [[noreturn]] again, so the compiler cannot see that the virtual
// call never returns; every one of them throws.
void throwWithSubject(const Error &error, const QString &subject)
{
    error.raiseWithMessage(subject + QStringLiteral(": ") + error.message());
    Q_UNREACHABLE();
}

void throwWithMessage(const Error &error, const QString &message)
{
    error.raiseWithMessage(message);
    Q_UNREACHABLE();
}

QString systemErrorText(int code)
{
    switch (code) {
#ifdef Q_OS_WIN
    case ERROR_FILE_NOT_FOUND:
        return QCoreApplication::translate("System", "The system cannot find the file specified");
    case ERROR_PATH_NOT_FOUND:
        return QCoreApplication::translate("System", "The system cannot find the path specified");
    case ERROR_TOO_MANY_OPEN_FILES:
        return QCoreApplication::translate("System", "Too many open files");
    case ERROR_ACCESS_DENIED:
        return QCoreApplication::translate("System", "Access is denied");
    case ERROR_WRITE_PROTECT:
        return QCoreApplication::translate("System", "The media is write protected");
    case ERROR_NOT_READY:
        return QCoreApplication::translate("System", "The device is not ready");
    case ERROR_SHARING_VIOLATION:
        return QCoreApplication::translate("System", "The file is being used by another process");
    case ERROR_LOCK_VIOLATION:
        return QCoreApplication::translate(
            "System", "Another process has locked a portion of the file");
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return QCoreApplication::translate("System", "There is not enough space on the disk");
    case ERROR_BAD_NETPATH:
        return QCoreApplication::translate("System", "The network path was not found");
    case ERROR_NETNAME_DELETED:
        return QCoreApplication::translate(
            "System", "The specified network name is no longer available");
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return QCoreApplication::translate("System", "The file exists");
    case ERROR_INVALID_NAME:
        return QCoreApplication::translate(
            "System", "The file name, directory name, or volume label syntax is incorrect");
    case ERROR_DIRECTORY:
        return QCoreApplication::translate("System", "The directory name is invalid");
    default:
        break;
    }
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length > 0
        ? QString::fromWCharArray(text, int(length)).trimmed()
        : QCoreApplication::translate("Paradox", "system error %1").arg(code);
    LocalFree(text);
    if (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return message;
#else
    // The English is the C library's, which the tests see.
    case EACCES:
        return QCoreApplication::translate("System", "Permission denied");
    case EPERM:
        return QCoreApplication::translate("System", "Operation not permitted");
    case ENOENT:
        return QCoreApplication::translate("System", "No such file or directory");
    case ENOTDIR:
        return QCoreApplication::translate("System", "Not a directory");
    case EISDIR:
        return QCoreApplication::translate("System", "Is a directory");
    case EEXIST:
        return QCoreApplication::translate("System", "File exists");
    case ENOSPC:
        return QCoreApplication::translate("System", "No space left on device");
    case EDQUOT:
        return QCoreApplication::translate("System", "Disk quota exceeded");
    case EROFS:
        return QCoreApplication::translate("System", "Read-only file system");
    case EIO:
        return QCoreApplication::translate("System", "Input/output error");
    case EMFILE:
    case ENFILE:
        return QCoreApplication::translate("System", "Too many open files");
    case ENAMETOOLONG:
        return QCoreApplication::translate("System", "File name too long");
    case EBUSY:
        return QCoreApplication::translate("System", "Device or resource busy");
    case EAGAIN:
        return QCoreApplication::translate("System", "Resource temporarily unavailable");
    case ENOLCK:
        return QCoreApplication::translate("System", "No locks available");
    case ESTALE:
        return QCoreApplication::translate("System", "Stale file handle");
    case ENOTCONN:
        return QCoreApplication::translate("System", "Transport endpoint is not connected");
    case EFBIG:
        return QCoreApplication::translate("System", "File too large");
    default:
        return QString::fromLocal8Bit(std::strerror(code));
    }
#endif
}

int lastSystemError()
{
#ifdef Q_OS_WIN
    return int(GetLastError());
#else
    return errno;
#endif
}

QString fileErrorText(const QFileDevice &file, int code)
{
    const QString qtText = file.errorString();
    return qt_error_string(code) == qtText ? systemErrorText(code) : qtText;
}

QString messageForUser(const Error &error)
{
    if (!dynamic_cast<const FormatError *>(&error))
        return error.message();
    return QCoreApplication::translate("Engine",
        "%1. The table's files are damaged, or of a kind this program does not read, and "
        "nothing was written to them: restore them from the copy taken before the run, or have "
        "them repaired with the system's own tools")
        .arg(error.message());
}

} // namespace engine
