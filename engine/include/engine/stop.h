#pragma once
// The program's request to end, as a signal makes it: every call into a server client that is
// under way is cut short (the server asked to cancel it, its link closed where it does not
// return at once), later calls fail with StopError, and a zeroing run stops between two posts.
// What is held is then let go the ordinary way, a detach included, each wait short.
#include <functional>

namespace engine {

// Thread-safe; not for a signal handler (stopOnSignals is how a signal gets here).
void requestStop();
bool stopRequested();
// The signal that asked for the stop through stopOnSignals; 0 when none did.
int stopSignal();
// Forgets the request, for a test that stops a call and goes on; nothing else calls it.
void forgetStop();

// While it lives, `react` runs (on the thread that asks) when the stop is asked for, at once
// when it already has been. It must not make or destroy a StopReaction itself.
class StopReaction
{
public:
    explicit StopReaction(std::function<void()> react);
    ~StopReaction();
    StopReaction(const StopReaction &) = delete;
    StopReaction &operator=(const StopReaction &) = delete;

private:
    std::function<void()> m_react;
};

// Takes SIGTERM, SIGINT and SIGHUP for the whole process: they are blocked in the calling
// thread, and so in every thread it starts afterwards, and a thread of ours waits for them;
// one that comes requests the stop and then calls `afterStop` with its number, on that thread.
// So no handler a client library installs can take them, whatever thread they reach. Call it
// first in main(), before any thread starts. Does nothing where the system has no such signals.
void stopOnSignals(std::function<void(int signal)> afterStop);

} // namespace engine
