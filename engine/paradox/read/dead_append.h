#pragma once
// How every reader of ours takes a table's shared lock: with no unfinished append of ours
// beside the table. Under that lock no appender of ours is at work, so a journal that holds a
// whole record was left by one that died, and is rolled back (under the exclusive lock) before a
// byte of the table is read. The table reader and the lookups of links both read this way;
// each says in its own words what stops it. Private to engine/paradox.
#include "paradox/files/file_io.h"

#include <QString>

namespace engine::paradox {

// The messages of one kind of reader, given the table's and the journal's file names.
struct DeadAppendWords
{
    // The rollback failed for a reason other than damage or a busy table (this user cannot
    // write the table, say), given as `reason`.
    QString (*cannotRollBack)(const QString &table, const QString &journal, const QString &reason);
    // A dead append was found again after `rollbacks` rollbacks.
    QString (*foundAgain)(const QString &table, const QString &journal, int rollbacks);
    // The journal could not be read, for `reason`; null: the reason goes up as it is.
    QString (*cannotTell)(const QString &table, const QString &reason) = nullptr;
};

// Takes `lock` (not held) on `fd`, the table at `path` opened for reading, waiting `waitMs` at
// most for each lock, and returns holding it with no whole journal beside the table. Each pass
// rolls back one dead append; more than a few in a row is no crash, and an Error then says so.
// A journal that puts nothing back (its appender died while writing it) is left alone when
// `inertLeft` is null; otherwise it is set aside under the exclusive lock, so that nobody takes
// it for an unfinished append again, and where it cannot be (a folder this user may not write)
// it stays, `*inertLeft` is set and later calls read past it: the table reads the same either
// way. FormatError, TableBusyError and StopError from the rollback go up as they are; the lock is
// not held when this throws.
void lockWithoutDeadAppend(io::SharedLock &lock, int fd, const QString &path, int waitMs,
    const DeadAppendWords &words, bool *inertLeft = nullptr);

} // namespace engine::paradox
