#pragma once
// Guards around the calls of a database client library that wait on a server, and the wiping
// of the secrets handed to one. Private to the engine's server drivers.
#include "engine/stop.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace engine::servers {

// Keeps the program's handling of SIGINT, SIGTERM and SIGHUP across a call that may replace
// it: while it lives the three signals wait blocked in this thread, and when it goes the
// dispositions from before are put back before they are unblocked, so that a signal that came
// meanwhile reaches the program's own handler. (The Firebird client library installs handlers
// of its own at its first attach, which shut every attachment down and leave the process
// running with dead handles.) Does nothing where the system has no such signals.
class KeepSignalHandling
{
public:
    KeepSignalHandling();
    ~KeepSignalHandling();
    KeepSignalHandling(const KeepSignalHandling &) = delete;
    KeepSignalHandling &operator=(const KeepSignalHandling &) = delete;

private:
    struct Saved;
    Saved *m_saved;
};

// Bounds the calls of one thread into a client library: a call that has not returned `limit`
// after it began is handed to `action(Stage::Cancel)` from the watchdog's own thread, and one
// still running `grace` after that to `action(Stage::Abort)`, which must make it return. A
// zero limit sets no time, but the program's stop (engine/stop.h) still counts: it hands the
// call under way to the action at once, with a short grace, and bounds every later call (the
// detach, say) by that grace. The action runs under the watchdog's lock, so a call that ends
// meanwhile waits for it and the next call cannot be hit by it.
class CallWatchdog
{
public:
    enum class Stage { Cancel, Abort };
    using Action = std::function<void(Stage)>;

    // The grace a call gets once the program is ending.
    static constexpr std::chrono::milliseconds StopGrace { 250 };

    CallWatchdog(std::chrono::milliseconds limit, std::chrono::milliseconds grace, Action action);
    ~CallWatchdog();
    CallWatchdog(const CallWatchdog &) = delete;
    CallWatchdog &operator=(const CallWatchdog &) = delete;

    std::chrono::milliseconds limit() const { return m_limit; }
    // Whether the action ran during the call now under way (or the last one, between calls).
    bool actedOnCall() const;
    // Whether it ever ran: the client library may then hold a cancel meant for an earlier
    // call, so what it is connected through should not be used again.
    bool everActed() const;

    // Watches the code in its scope as one call; a Call inside another counts with it. A
    // limit given here replaces the watchdog's for this call (a shorter one for a detach).
    class Call
    {
    public:
        explicit Call(CallWatchdog *watchdog,
            std::chrono::milliseconds limit = std::chrono::milliseconds::zero());
        ~Call();
        Call(const Call &) = delete;
        Call &operator=(const Call &) = delete;

    private:
        CallWatchdog *m_watchdog;
    };

private:
    void run();
    void stopNow();

    const std::chrono::milliseconds m_limit;
    const std::chrono::milliseconds m_grace;
    const Action m_action;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    int m_depth = 0;
    unsigned m_callNumber = 0;
    std::chrono::steady_clock::time_point m_due;
    bool m_cancelled = false;
    bool m_acted = false;
    bool m_everActed = false;
    bool m_timed = false;
    bool m_stopping = false;
    bool m_stop = false;
    // Last, so that it goes first: no stop reaches a watchdog being taken apart.
    std::unique_ptr<StopReaction> m_onStop;
};

// The process's network sockets that a client library opened during a wait we can end only by
// closing its link (its own timeout does not cover it): those that are there when it is made
// are left alone; cut() shuts down, on both sides, every TCP socket opened since whose peer
// has `port` (any port when 0) or that is not connected yet, and every UDP socket opened
// since. A shut-down socket stays open for its owner to close, so no number is reused under
// it. linkSockets() names the TCP sockets of that port opened since, to be cut later by
// cutLink(), each only while it is still the same socket.
class SocketCutter
{
public:
    struct Socket
    {
        qintptr handle = -1;
        int type = 0;
        QByteArray local; // the local address and port, which tells a reused number
    };

    explicit SocketCutter(int port = 0);
    // Returns how many it shut down.
    int cut() const;
    QList<Socket> linkSockets() const;
    static int cutLink(const QList<Socket> &sockets);

private:
    QList<Socket> opened() const;
    // Those opened() gives that were not there when the cutter was made.
    QList<Socket> openedSince() const;

    int m_port;
    QList<Socket> m_before;
};

// Overwrites a secret's bytes from `from` on, in a way the compiler may not leave out, and
// empties the text. A text that shares its bytes with another copy is only emptied: wipe the
// copy that owns them.
void wipe(QByteArray &bytes, qsizetype from = 0);
void wipe(QString &text);

} // namespace engine::servers
