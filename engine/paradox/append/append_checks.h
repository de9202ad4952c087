#pragma once
// What the appender checks before it writes. Private to engine/paradox. checkAppendable() is the
// one place that decides whether a table can take rows without leaving a companion file stale:
// a keyed table with its primary index, the secondary indexes secondary_index.h keeps and a
// validity file are taken; the indexes of an unkeyed table, which the engine does not keep up,
// are refused.
#include "engine/paradox/table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace engine::paradox {

// The companion files of the table at `path` that hold an index or validity checks (.PX,
// .Xnn, .Ynn, .XGn, .YGn, .VAL), found without regard to letter case. Sorted by name.
QStringList indexAndCheckFiles(const QString &path);

// Throws engine::Error naming the table and the reason when an append would write a row the
// table's other files do not know of (the indexes of an unkeyed table) or the table is
// encrypted, write protected, keyed without its primary index or in a key order not
// established, or of a file type that holds no rows. `headerBytes` holds at
// least the fixed part of the header (0x58 bytes).
void checkAppendable(const QString &path, const TableHeader &header, const QByteArray &headerBytes);

} // namespace engine::paradox
