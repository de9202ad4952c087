#include "engine/drivers/client_guard.h"

#include <QtGlobal>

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
{ }

CallWatchdog::~CallWatchdog()
{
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

CallWatchdog::Call::Call(CallWatchdog *watchdog, std::chrono::milliseconds limit)
    : m_watchdog(watchdog && watchdog->m_limit.count() > 0 ? watchdog : nullptr)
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
    const auto bound = limit.count() > 0 ? std::min(limit, w.m_limit) : w.m_limit;
    w.m_due = std::chrono::steady_clock::now() + bound;
    // Started on the first call, so that a session that is never used costs no thread.
    if (!w.m_thread.joinable())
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
        if (m_depth == 0 || aborted == m_callNumber) {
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
            m_due += m_grace;
        } else {
            aborted = m_callNumber;
        }
        m_action(stage);
    }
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
