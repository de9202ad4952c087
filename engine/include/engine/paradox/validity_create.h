#pragma once
// .VAL files for the tests and benchmarks: lookups, required fields, defaults and
// referential-integrity links, laid out as engine-written ones are (FORMAT.md 12, 12.1), for
// tables made by createTable() or createKeyedTable(). The program itself never writes a .VAL;
// `pxtool sample` writes one for its Estoque. Private to engine/paradox, its tests and
// benchmarks, and pxtool.
#include <QList>
#include <QString>
#include <QVariant>

namespace engine::paradox {

struct ValidityDefinition
{
    struct Lookup
    {
        int field = 0; // from 0
        QString table; // the lookup table's file name
    };
    // This table is the detail: its `fields` (from 0) refer to the key of `master`.
    struct Link
    {
        QString name;
        QList<int> fields;
        QString master; // file name
        bool cascade = false;
    };
    // This table is the master of a link kept in `detail`'s .VAL.
    struct Reference
    {
        QString name;
        QString detail; // file name
        QList<int> detailFields; // from 0
        bool cascade = false;
    };
    // What a field holds when a new row leaves it unset, stored in the field's own encoding.
    struct Default
    {
        int field = 0; // from 0
        QVariant value;
    };
    QList<int> required; // fields, from 0
    QList<Lookup> lookups;
    QList<Link> links;
    QList<Reference> references;
    QList<Default> defaults;
};

// Writes the .VAL of the table at `tablePath` (NAME.VAL beside it), stamped with the table's
// 0x60 and hiFieldID. Throws engine::Error when the file exists or cannot be written, the
// definition names a field the table does not have, or a default does not fit its field.
void createValidity(const QString &tablePath, const ValidityDefinition &definition);

} // namespace engine::paradox
