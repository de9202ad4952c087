/*
 * Keeps one process-wide stop flag and runs the registered reactions when it is first set. A
 * request comes from a direct call or from the thread that waits for termination signals; either
 * way the reactions run on the requesting thread, under one lock. Registration and removal take
 * that same lock, which is not recursive, so a reaction must not create or destroy a StopReaction
 * or request a stop itself.
 */
#include "engine/stop.h"

#include <QtGlobal>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <pthread.h>
#endif

namespace engine {

namespace {

std::atomic<bool> stopAsked { false };
std::atomic<int> stopNumber { 0 };

// Held while reactions run, so that one whose owner goes meanwhile is waited for.
std::mutex &reactionsLock()
{
    static std::mutex lock;
    return lock;
}

std::list<std::function<void()> *> &reactions()
{
    static std::list<std::function<void()> *> list;
    return list;
}

} // namespace

void requestStop()
{
    const std::lock_guard<std::mutex> lock(reactionsLock());
    // exchange() gives back the earlier value, so a repeated request runs nothing until
    // forgetStop() has cleared the flag.
    if (stopAsked.exchange(true))
        return;
    for (std::function<void()> *react : reactions())
        (*react)();
}

bool stopRequested()
{
    return stopAsked.load();
}

int stopSignal()
{
    return stopNumber.load();
}

void forgetStop()
{
    const std::lock_guard<std::mutex> lock(reactionsLock());
    stopAsked.store(false);
    stopNumber.store(0);
}

StopReaction::StopReaction(std::function<void()> react) : m_react(std::move(react))
{
    const std::lock_guard<std::mutex> lock(reactionsLock());
    reactions().push_back(&m_react);
    // A stop requested before this registration has already walked the list, so the reaction runs
    // here instead.
    if (stopAsked.load())
        m_react();
}

StopReaction::~StopReaction()
{
    const std::lock_guard<std::mutex> lock(reactionsLock());
    reactions().remove(&m_react);
}

void stopOnSignals(std::function<void(int signal)> afterStop)
{
#ifdef Q_OS_UNIX
    static std::once_flag once;
    std::call_once(once, [&afterStop] {
        sigset_t taken;
        sigemptyset(&taken);
        for (const int number : { SIGTERM, SIGINT, SIGHUP })
            sigaddset(&taken, number);
        // Threads started later inherit this mask; one that left these signals unblocked could
        // take them away from sigwait().
        pthread_sigmask(SIG_BLOCK, &taken, nullptr);
        // Lives until the process ends; its exit is the process's.
        std::thread([taken, afterStop = std::move(afterStop)] {
            for (;;) {
                int number = 0;
                if (sigwait(&taken, &number) != 0)
                    continue;
                if (stopNumber.load() != 0)
                    continue;
                // Stored before the stop, so that a reaction can already read stopSignal().
                stopNumber.store(number);
                requestStop();
                if (afterStop)
                    afterStop(number);
            }
        }).detach();
    });
#else
    Q_UNUSED(afterStop);
#endif
}

} // namespace engine
