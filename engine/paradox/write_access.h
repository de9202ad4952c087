#pragma once
// What the appender checks before it writes, and the test-only hook into its write sequence.
// Private to engine/paradox. checkAppendable() is the one place that decides whether a table
// can take rows without leaving a companion file stale; the key and index support replaces it.
#include "engine/paradox/table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace engine::paradox {

// The companion files of the table at `path` that hold an index or validity checks (.PX,
// .Xnn, .Ynn, .XGn, .YGn, .VAL), found without regard to letter case. Sorted by name.
QStringList indexAndCheckFiles(const QString &path);

// Throws engine::Error naming the table and the reason when an append would write a row the
// table's other files do not know of (a primary key, secondary indexes, validity checks) or
// the table is encrypted, write protected or not an unkeyed table. `headerBytes` holds at
// least the fixed part of the header (0x58 bytes).
void checkAppendable(const QString &path, const TableHeader &header, const QByteArray &headerBytes);

// Test-only: when set, called right after each write an append makes, numbered from 1 in the
// order the appender issues them (engine/README.md, "Appending"). A crash test sets it in a
// child process to _exit() at write N. Never set in the program.
using AppendWriteHook = void (*)(int writeNumber);
extern AppendWriteHook appendWriteHook;

// Test-only, the same for a rollback of a journal (write_journal.h): called after each write it
// makes, numbered from 1 (the old bytes in reverse order, each truncation, emptying the journal).
extern AppendWriteHook recoveryWriteHook;

} // namespace engine::paradox
