#include "engine/error.h"
#include "engine/stop.h"
#include "paradox/files/file_io.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <thread>

namespace engine::paradox::io {

void waitForLock(const std::function<bool()> &tryOnce, const QString &path, int waitMs)
{
    if (tryOnce())
        return;
    // Short pauses throughout: a waiter that paused longer would find the lock free only when a
    // pause happened to end in a gap between two appends of a busy appender, and would wait up
    // to its bound behind one (under wine a scan got through a quarter as often with pauses
    // growing to 20 ms). A few hundred asks a second, only while the table is held.
    constexpr std::chrono::milliseconds LongestPause(2);
    const QDeadlineTimer deadline(std::max(waitMs, 0));
    std::chrono::milliseconds pause(1);
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            break;
        std::this_thread::sleep_for(std::min(pause, std::chrono::milliseconds(left)));
        throwIfStopping(path);
        if (tryOnce())
            return;
        pause = std::min(pause * 2, LongestPause);
    }
    throwLockBusy(path, waitMs);
}

void throwLockBusy(const QString &path, int waitMs)
{
    throw TableBusyError(QCoreApplication::translate("Paradox",
        "%1: another process of this program holds the table (it is reading it or "
        "appending to it) and has not let go of it after a wait of %2 s; wait for it to "
        "finish, or close the program that holds it, then try again")
                             .arg(QFileInfo(path).fileName())
                             .arg(std::max(1, (waitMs + 999) / 1000)));
}

void throwIfStopping(const QString &path)
{
    if (stopRequested())
        throw StopError(QCoreApplication::translate(
            "Paradox", "%1: the wait for the table was given up: the program is ending")
                            .arg(QFileInfo(path).fileName()));
}

} // namespace engine::paradox::io
