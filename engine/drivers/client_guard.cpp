#include "drivers/client_guard.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#endif

#ifdef Q_OS_UNIX
#include <csignal>
#include <pthread.h>
#endif

#include <algorithm>
#include <cstring>
#include <iterator>

namespace engine::servers {

#ifdef Q_OS_UNIX

namespace {

constexpr int KeptSignals[] = { SIGINT, SIGTERM, SIGHUP };

} // namespace

struct KeepSignalHandling::Saved
{
    sigset_t mask;
    struct sigaction actions[std::size(KeptSignals)];
};

KeepSignalHandling::KeepSignalHandling() : m_saved(new Saved)
{
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int number : KeptSignals)
        sigaddset(&blocked, number);
    pthread_sigmask(SIG_BLOCK, &blocked, &m_saved->mask);
    for (size_t i = 0; i < std::size(KeptSignals); ++i)
        sigaction(KeptSignals[i], nullptr, &m_saved->actions[i]);
}

KeepSignalHandling::~KeepSignalHandling()
{
    for (size_t i = 0; i < std::size(KeptSignals); ++i)
        sigaction(KeptSignals[i], &m_saved->actions[i], nullptr);
    pthread_sigmask(SIG_SETMASK, &m_saved->mask, nullptr);
    delete m_saved;
}

#else

struct KeepSignalHandling::Saved
{
};

KeepSignalHandling::KeepSignalHandling() : m_saved(nullptr)
{ }

KeepSignalHandling::~KeepSignalHandling() = default;

#endif

CallWatchdog::CallWatchdog(
    std::chrono::milliseconds limit, std::chrono::milliseconds grace, Action action)
    : m_limit(std::max(limit, std::chrono::milliseconds::zero())),
      m_grace(grace),
      m_action(std::move(action))
{
    m_onStop = std::make_unique<StopReaction>([this] { stopNow(); });
}

CallWatchdog::~CallWatchdog()
{
    m_onStop.reset();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CallWatchdog::actedOnCall() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_acted;
}

bool CallWatchdog::everActed() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_everActed;
}

void CallWatchdog::stopNow()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
    if (m_depth > 0) {
        const auto now = std::chrono::steady_clock::now();
        const auto due = m_cancelled ? now + StopGrace : now;
        if (!m_timed || due < m_due)
            m_due = due;
        m_timed = true;
        // A watchdog without a time limit has had no thread until now.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

CallWatchdog::Call::Call(CallWatchdog *watchdog, std::chrono::milliseconds limit)
    : m_watchdog(watchdog)
{
    if (!m_watchdog)
        return;
    CallWatchdog &w = *m_watchdog;
    const std::lock_guard<std::mutex> lock(w.m_mutex);
    if (w.m_depth++ > 0)
        return;
    ++w.m_callNumber;
    w.m_acted = false;
    w.m_cancelled = false;
    std::chrono::milliseconds bound = w.m_limit;
    if (limit.count() > 0 && (bound.count() == 0 || limit < bound))
        bound = limit;
    w.m_stopping = stopRequested();
    if (w.m_stopping)
        bound = StopGrace;
    w.m_timed = bound.count() > 0;
    w.m_due = std::chrono::steady_clock::now() + bound;
    // Started on the first timed call, so that a session that is never used costs no thread.
    if (w.m_timed && !w.m_thread.joinable())
        w.m_thread = std::thread([&w] { w.run(); });
    w.m_changed.notify_all();
}

CallWatchdog::Call::~Call()
{
    if (!m_watchdog)
        return;
    const std::lock_guard<std::mutex> lock(m_watchdog->m_mutex);
    if (--m_watchdog->m_depth == 0)
        m_watchdog->m_changed.notify_all();
}

void CallWatchdog::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    unsigned aborted = 0; // the call whose link was closed: nothing more to do for it
    while (!m_stop) {
        if (m_depth == 0 || aborted == m_callNumber || !m_timed) {
            m_changed.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_due) {
            m_changed.wait_until(lock, m_due);
            continue;
        }
        const Stage stage = m_cancelled ? Stage::Abort : Stage::Cancel;
        m_acted = true;
        m_everActed = true;
        if (stage == Stage::Cancel) {
            m_cancelled = true;
            m_due += m_stopping ? StopGrace : m_grace;
        } else {
            aborted = m_callNumber;
        }
        m_action(stage);
    }
}

namespace {

#ifdef Q_OS_WIN
using SocketLength = int;
#else
using SocketLength = socklen_t;
#endif

int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return 0;
}

// The socket's kind and local address when it is a network socket that does not listen.
bool describe(qintptr handle, SocketCutter::Socket &socket)
{
#ifdef Q_OS_WIN
    const SOCKET s = SOCKET(handle);
#else
    const int s = int(handle);
    struct stat status;
    if (fstat(s, &status) != 0 || !S_ISSOCK(status.st_mode))
        return false;
#endif
    int type = 0;
    SocketLength length = sizeof type;
    if (getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char *>(&type), &length) != 0)
        return false;
    if (type != SOCK_STREAM && type != SOCK_DGRAM)
        return false;
    int listening = 0;
    length = sizeof listening;
    if (getsockopt(s, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char *>(&listening), &length) == 0
        && listening)
        return false;
    sockaddr_storage address {};
    length = sizeof address;
    if (getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6)
        return false;
    socket.handle = handle;
    socket.type = type;
    socket.local = QByteArray(reinterpret_cast<const char *>(&address), int(length));
    return true;
}

// The peer's port; 0 when the socket is not connected (yet), -1 when it cannot be told.
int peerPort(qintptr handle)
{
    sockaddr_storage address {};
    SocketLength length = sizeof address;
#ifdef Q_OS_WIN
    if (getpeername(SOCKET(handle), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return WSAGetLastError() == WSAENOTCONN ? 0 : -1;
#else
    if (getpeername(int(handle), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return errno == ENOTCONN ? 0 : -1;
#endif
    return portOf(address);
}

void shutDown(qintptr handle)
{
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(handle), SD_BOTH);
#else
    ::shutdown(int(handle), SHUT_RDWR);
#endif
}

bool same(const SocketCutter::Socket &a, const SocketCutter::Socket &b)
{
    return a.handle == b.handle && a.type == b.type && a.local == b.local;
}

} // namespace

SocketCutter::SocketCutter(int port) : m_port(port), m_before(opened())
{ }

QList<SocketCutter::Socket> SocketCutter::opened() const
{
    QList<Socket> sockets;
    Socket socket;
#ifdef Q_OS_WIN
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return sockets;
    // A socket is a kernel handle, and handles are multiples of four.
    for (qintptr handle = 4; handle < 0x20000; handle += 4)
        if (describe(handle, socket))
            sockets.append(socket);
#else
    if (DIR *folder = opendir("/proc/self/fd")) {
        while (const dirent *entry = readdir(folder)) {
            bool ok = false;
            const int handle = QByteArray(entry->d_name).toInt(&ok);
            if (ok && handle != dirfd(folder) && describe(handle, socket))
                sockets.append(socket);
        }
        closedir(folder);
    } else {
        for (int handle = 0; handle < 4096; ++handle)
            if (describe(handle, socket))
                sockets.append(socket);
    }
#endif
    return sockets;
}

QList<SocketCutter::Socket> SocketCutter::openedSince() const
{
    QList<Socket> since = opened();
    since.removeIf([this](const Socket &socket) {
        return std::any_of(m_before.cbegin(), m_before.cend(),
            [&](const Socket &before) { return same(before, socket); });
    });
    return since;
}

int SocketCutter::cut() const
{
    int count = 0;
    for (const Socket &socket : openedSince()) {
        if (socket.type == SOCK_STREAM) {
            const int peer = peerPort(socket.handle);
            if (peer < 0 || (peer > 0 && m_port > 0 && peer != m_port))
                continue;
        }
        shutDown(socket.handle);
        ++count;
    }
    return count;
}

QList<SocketCutter::Socket> SocketCutter::linkSockets() const
{
    QList<Socket> link = openedSince();
    link.removeIf([this](const Socket &socket) {
        if (socket.type != SOCK_STREAM)
            return true;
        const int peer = peerPort(socket.handle);
        return peer <= 0 || (m_port != 0 && peer != m_port);
    });
    return link;
}

int SocketCutter::cutLink(const QList<Socket> &sockets)
{
    int count = 0;
    for (const Socket &socket : sockets) {
        Socket now;
        if (describe(socket.handle, now) && same(now, socket)) {
            shutDown(socket.handle);
            ++count;
        }
    }
    return count;
}

namespace {

void wipeMemory(void *data, size_t size)
{
    // Through a volatile pointer, so that a store before the memory is freed stays.
    volatile unsigned char *bytes = static_cast<volatile unsigned char *>(data);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

} // namespace

void wipe(QByteArray &bytes, qsizetype from)
{
    if (bytes.isDetached() && from < bytes.size())
        wipeMemory(bytes.data() + from, size_t(bytes.size() - from));
    bytes.clear();
}

void wipe(QString &text)
{
    if (text.isDetached() && !text.isEmpty())
        wipeMemory(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace engine::servers
