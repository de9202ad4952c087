#pragma once
// Empty keyed tables with secondary indexes, for the benchmarks and tests: createTable() makes
// unkeyed tables only. The .DB is createTable()'s with the key marked (file type 0, key field
// count at 0x23); the .PX and each .Ynn/.YGn are the header-only index an engine-written empty
// keyed table has (fk4-empty's fk4.px); each .Xnn/.XGn is an empty keyed table of the indexed
// fields, the key and "Blk Num", marked as a maintained index, with the field numbers and the
// flags at 0x55 the engine gives it (FORMAT.md 10.2). Private to engine/paradox and
// its tests and benchmarks; not a feature of the program.
#include "engine/paradox/table.h"

#include <QList>
#include <QString>

namespace engine::paradox {

struct SecondaryIndexDefinition
{
    QList<int> fields; // table fields, from 0; more than one makes a composite .XGn
    bool composite = false; // a single field as .XGn too (the engine's named indexes)
    bool descending = false; // the indexed fields descend (level 7 .XGn only)
    bool caseInsensitive = false; // marked as the engine marks indexes that upper-case text
};

// Creates `path` keyed on its first `keyFields` fields, with its .PX and the secondary
// indexes asked for (composite ones as .XG0, .XG1, ...; single-field ones as .Xnn after the
// field's number). Throws engine::Error when any of the files exists or cannot be written;
// what was made before the failure is removed.
void createKeyedTable(const QString &path, const QList<FieldDesc> &fields, int keyFields,
    const QList<SecondaryIndexDefinition> &indexes = {}, const CreateOptions &options = {});

} // namespace engine::paradox
