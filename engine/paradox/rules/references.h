#pragma once
// What a new record refers to in other tables of its directory: the master of each
// referential-integrity link in which its table is the detail, and the lookup table of each
// field that has one (FORMAT.md 12, 12.1). The engine checks both when a row is posted; so
// does the appender, before it takes its lock and writes anything. Masters and lookup tables
// are only read, each under a shared lock of its own for the one lookup. Private to
// engine/paradox.
#include "engine/paradox/table.h"
#include "paradox/rules/validity.h"

#include <QByteArray>
#include <QString>

namespace engine::paradox {

class TextCodec;

// Decodes the referential-integrity section of a .VAL file that starts at `offset` into
// `checks`. Throws FormatError naming fileName and the offset when a record ends early, names
// a field this table does not have or more fields than a link holds, or when the section does
// not end at `end`, the start of the field list.
void decodeLinks(const QByteArray &bytes, qint64 offset, qint64 end, const QString &fileName,
    const TableHeader &table, const TextCodec &text, ValidityChecks &checks);

// The links and lookups of one table as the appender checks them. Opening refuses, with
// ValidityCheckError naming the link or the field, what cannot be checked whatever the row:
// a link kept by a single-field index whose field numbers (positions, FORMAT.md 12.1) name
// another field, a linked or looked-up autoincrement field (its value is only known under the
// lock), a master or lookup table named with a path.
class ReferenceChecks
{
public:
    ReferenceChecks(const ValidityChecks &checks, const QString &tablePath,
        const TableHeader &table, const OpenOptions &options);

    bool isEmpty() const { return m_links.isEmpty() && m_lookups.isEmpty(); }
    // Throws ValidityCheckError naming the link, the master table and the key when the master
    // holds no row with the record's key (a record whose linked fields are all blank needs
    // none), or naming the field and the lookup table when the field's value is not in the
    // lookup table's first field; and naming the table when a master or lookup table is
    // missing or cannot be read, or its key is not what the link needs.
    void check(const QByteArray &record, const TextCodec &codec) const;

private:
    struct Link
    {
        QString name;
        QString master;
        QList<int> fields; // 0-based, this table's
        QList<int> masterFields; // 0-based, the master's
    };
    struct Lookup
    {
        int field = -1;
        QString table;
    };

    QString m_directory;
    QString m_tableName;
    TableHeader m_table;
    OpenOptions m_options;
    QList<int> m_offsets;
    QList<Link> m_links;
    QList<Lookup> m_lookups;
};

} // namespace engine::paradox
