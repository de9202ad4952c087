#pragma once
// Where a record goes in a keyed table and what that changes: the data block its key belongs
// in (split in two when full), the neighbours' links, the table header and the primary index
// (.PX) records from the data block up to the root. Only plans: nothing is written here, and
// a duplicate key or a table and index that disagree are refused before anything is.
// Private to engine/paradox.
#include "engine/paradox/primary_index.h"
#include "engine/paradox/table.h"
#include "engine/paradox/write_journal.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace engine::paradox {

class TextCodec;

struct KeyedTable
{
    QString name; // the subject of messages
    const TableHeader *header = nullptr;
    const TextCodec *codec = nullptr;
    OpenOptions options;
    JournalFile data; // file 0 of the plan
    JournalFile index; // file 1: the .PX
};

// The writes that insert `record` (its key in the leading fields) into the table whose fixed
// header (0x00..0x77) was read under the lock as `fixed`. `fixed` comes back with the new
// record count, block counters, first and last block; the caller adds the change counter and
// the autoincrement counter and plans its commit range (0x06..0x4C) last.
// Throws KeyViolationError when the key is in the table, and FormatError when the table, its
// blocks and its index disagree.
QList<PlannedWrite> planKeyedInsert(
    const KeyedTable &table, QByteArray &fixed, const QByteArray &record);

} // namespace engine::paradox
