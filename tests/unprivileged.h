#pragma once
// File permissions as a user without privileges sees them, for the tests of files and folders
// the program may not read. CI runs the tests as root, which reads and searches anything; while
// an AsUnprivileged lives, this thread's file accesses are checked as user nobody's (Linux
// switches the filesystem user of one thread, which also drops root's file capabilities), and
// the next check is root's again. Not root, or not Linux: nothing changes, and the permissions
// apply to the test as they are. On Windows, where permission bits keep no owner out, a test
// closes a file to itself with HeldWithoutSharing instead.
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/fsuid.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <QDir>
#include <QFile>
#include <QString>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace testsupport {

class AsUnprivileged
{
public:
    AsUnprivileged()
    {
#ifdef Q_OS_LINUX
        if (::geteuid() == 0) {
            m_switched = true;
            ::setfsgid(NobodyId);
            ::setfsuid(NobodyId);
        }
#endif
    }
    ~AsUnprivileged()
    {
#ifdef Q_OS_LINUX
        if (m_switched) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
#endif
    }
    AsUnprivileged(const AsUnprivileged &) = delete;
    AsUnprivileged &operator=(const AsUnprivileged &) = delete;

private:
    static constexpr unsigned NobodyId = 65534;
    bool m_switched = false;
};

#ifdef Q_OS_WIN

// Holds a file open with no sharing while it lives, as a program that locks it does, so that
// every other open of it fails with the system's sharing violation.
class HeldWithoutSharing
{
public:
    explicit HeldWithoutSharing(const QString &path)
        : m_path(path),
          m_handle(
              CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                  GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    { }
    ~HeldWithoutSharing()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    HeldWithoutSharing(const HeldWithoutSharing &) = delete;
    HeldWithoutSharing &operator=(const HeldWithoutSharing &) = delete;

    bool held() const { return m_handle != INVALID_HANDLE_VALUE; }
    // The system's text for an open of the file for reading now, as QFile gives it; empty
    // when the open succeeds.
    QString reason() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
    }

private:
    QString m_path;
    HANDLE m_handle;
};

#endif

} // namespace testsupport
