#pragma once
// The validity checks of a table's .VAL file (FORMAT.md section 12) and what they do to a new
// record: defaults fill the fields the program left NULL, then required, minimum, maximum and
// picture checks refuse the record before anything is written. Lookup tables and
// referential-integrity links are decoded here and enforced by references.h. Private to
// engine/paradox.
#include "engine/paradox/table.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace engine::paradox {

class TextCodec;

// The checks on one field. Minimum, maximum and default hold the field's stored bytes
// (storedSize(field) of them), empty when the check is absent.
struct FieldCheck
{
    int field = -1; // index into TableHeader::fields
    bool required = false;
    QByteArray minimum;
    QByteArray maximum;
    QByteArray defaultValue;
    QString picture; // empty when none
    QString lookupTable; // the lookup table's file name, empty when none
};

// A referential-integrity link in which this table is the detail ("this table refers to a
// master", FORMAT.md 12.1): a new row's linked fields must be a key of the master's.
struct DetailLink
{
    QString name;
    QString masterTable; // the master's file name as stored
    QList<int> fields; // this table's field numbers as stored, 1-based
    QList<int> masterFields; // the master's, 1-based
    // The index of this table that carries the link: 0 the primary, n the single-field .Xnn
    // on field n, 256 + k the .XGk.
    int index = 0;
    bool cascade = false; // the update rule (1 = cascade), which an append never needs
};

// A link in which this table is the master; the engine checks it when a master key changes or
// a row goes, which an append never does.
struct MasterReference
{
    QString name;
    QString detailTable;
};

struct ValidityChecks
{
    quint32 tableStamp = 0; // the copy of the table's 0x60
    int hiFieldId = 0;
    QList<FieldCheck> checks;
    bool hasReferentialIntegrity = false;
    QList<DetailLink> details;
    QList<MasterReference> masters;
};

// Decodes a level 4+ .VAL file for the table whose header is `table` and whose 0x60 stamp is
// `tableStamp`. Throws FormatError naming fileName and the offset when the bytes end early,
// name a field the table does not have, or are of the older level-3 kind, when the
// referential-integrity records do not end where the field list starts, and when the stamp
// is not the table's: the file then describes another structure of the table (the engine
// itself treats such a file as out of date), and applying it could refuse good rows or fill
// the wrong fields. A stamp of zero is accepted; one real table keeps it so.
// Names and pictures are read through `text`, the table's code page.
ValidityChecks decodeValidity(const QByteArray &bytes, const QString &fileName,
    const TableHeader &table, quint32 tableStamp, const TextCodec &text);

// The checks for the table at `tablePath`, from its .VAL found without regard to letter case;
// no checks when there is none. Throws as decodeValidity() and engine::Error when the file
// cannot be read.
ValidityChecks readValidity(
    const QString &tablePath, const TableHeader &table, quint32 tableStamp, const TextCodec &text);

// One Paradox picture (the input mask language: # digit, ? letter, & letter in upper case,
// @ any character, ! any character in upper case, ; the next character literally, *n
// repetition, [] optional, {} grouping, commas between alternatives; any other character
// stands for itself). A value matches when typing it through the picture would give it
// unchanged, so & and ! take upper-case letters only and literals match exactly.
class Picture
{
public:
    // Throws FormatError quoting the picture when it is not well formed.
    explicit Picture(const QString &picture);
    ~Picture();
    Picture(Picture &&) noexcept;
    Picture &operator=(Picture &&) noexcept;

    bool matches(const QString &value) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};

// Fills every NULL (invalid) value in `values` whose field has a default with the default,
// decoded as TableReader would deliver it.
void applyDefaults(const ValidityChecks &checks, const TableHeader &table, const TextCodec &text,
    const OpenOptions &options, QVariantList &values);

// Checks one encoded record (the bytes the appender is about to write). Throws
// ValidityCheckError, subject `tableName`, naming the field and the check: "Estoque.DB: field
// 'Cancelado' is required", "...: field 'X' value 5 is below the minimum 10", "...: field 'X'
// value 'ab' does not match the picture '###'". A picture on a field whose text form this
// program cannot be sure of (dates, times, fractions), or one it cannot parse, refuses the
// record too, naming the picture: accepting a value the engine would refuse is worse.
void checkRecord(const ValidityChecks &checks, const TableHeader &table, const TextCodec &text,
    const OpenOptions &options, const QString &tableName, const QByteArray &record);

} // namespace engine::paradox
