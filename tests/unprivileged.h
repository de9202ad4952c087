#pragma once
// File permissions as a user without privileges sees them, for the tests of files and folders
// the program may not read. CI runs the tests as root, which reads and searches anything; while
// an AsUnprivileged lives, this thread's file accesses are checked as user nobody's (Linux
// switches the filesystem user of one thread, which also drops root's file capabilities), and
// the next check is root's again. Not root, or not Linux: nothing changes, and the permissions
// apply to the test as they are.
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/fsuid.h>
#include <unistd.h>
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

} // namespace testsupport
