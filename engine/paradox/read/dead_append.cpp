#include "paradox/read/dead_append.h"

#include "engine/error.h"
#include "paradox/append/journal.h"
#include "paradox/files/file_system.h"

#include <QFileInfo>

namespace engine::paradox {

void lockWithoutDeadAppend(io::SharedLock &lock, int fd, const QString &path, int waitMs,
    const DeadAppendWords &words, bool *inertLeft)
{
    const QString table = QFileInfo(path).fileName();
    const QString journal = QFileInfo(journalPath(path)).fileName();
    FileSystem &files = fileSystem();
    for (int attempt = 1;; ++attempt) {
        files.lockShared(lock, fd, path, waitMs);
        JournalState state;
        try {
            state = journalState(path);
        } catch (const Error &error) {
            lock.unlock();
            if (!words.cannotTell)
                throw;
            throw Error(words.cannotTell(table, error.message()));
        }
        if (state == JournalState::None
            || (state == JournalState::Inert && (!inertLeft || *inertLeft)))
            return;
        lock.unlock();
        if (attempt > 3)
            throw Error(words.foundAgain(table, journal, attempt - 1));
        if (state == JournalState::Inert) {
            try {
                rollBackJournal(path);
            } catch (const Error &) {
                *inertLeft = true;
            }
            continue;
        }
        try {
            rollBackJournalWaiting(path, waitMs);
        } catch (const FormatError &) {
            throw;
        } catch (const TableBusyError &) {
            throw;
        } catch (const StopError &) {
            throw; // the program is ending, as it was asked to: no refusal to explain
        } catch (const Error &error) {
            throw Error(words.cannotRollBack(table, journal, error.message()));
        }
    }
}

} // namespace engine::paradox
