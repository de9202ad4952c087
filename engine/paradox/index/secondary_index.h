#pragma once
// The secondary indexes of a keyed table as an append maintains them: each .Xnn/.XGn is a
// keyed file of its own (the indexed fields, the primary key, the number of the data block
// that holds the row as "Blk Num"), indexed by its .Ynn/.YGn the way a .PX indexes a table.
// What cannot be maintained is refused here, naming the index, before anything is written.
// Private to engine/paradox.
#include "engine/paradox/table.h"
#include "paradox/index/primary_index.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace engine::paradox {

class TextCodec;

// How the index keeps text. A case-insensitive index stores it in upper case; nothing in the
// files says which kind an index is, so it is told from what it holds.
enum class IndexCase {
    NoText, // no Alpha among the indexed fields
    Sensitive, // a lower-case letter is stored in the index
    Insensitive, // the rows hold lower-case letters that the index holds in upper case
    Unknown, // neither the index nor the rows show a lower-case letter
};

// Which table field each key field of a secondary index's .X holds, and which of them descend.
// The fields are told by position and type, never by name: an index may name the key fields
// it carries its own way ('Cust#' for CustNo).
struct IndexLayout
{
    int indexedFields = 0; // the leading key fields of an .X record before the primary key
    QList<int> tableFields; // per key field of the .X (Blk Num aside), a field of the table
    QList<bool> descending; // per key field of the .X
};

// The layout of the maintained index whose .X header is `x`, over the table `table`. Throws
// engine::Error whose text says what does not fit, to follow the index's name ("holds ..."),
// when the records do not end in the block number, the key fields are not the indexed fields
// followed by the table's key, a field's position or type is not the table's, or byte 0x55
// or the field numbers mark the order in a way not understood (FORMAT.md 10.2).
IndexLayout indexLayout(const TableHeader &table, const TableHeader &x);

struct SecondaryIndex
{
    QString xPath;
    QString yPath;
    QString name; // the .X file name, the subject of messages about it
    int xFd = -1;
    int yFd = -1;
    TableHeader header; // of the .X
    int indexedFields = 0; // the leading fields of an .X record before the primary key
    QList<int> offsets; // where each key field of an .X record lies in the table's record
    QList<int> sizes;
    QList<bool> text; // the indexed Alpha fields, which follow the index's case
    IndexCase textCase = IndexCase::NoText;
    std::optional<KeyOrder> order; // of the .X records' keys
};

// Opens (read-write) every secondary index of the table at `path`, whose header is `table`,
// with the table's lock held. Throws engine::Error naming the index for one this program
// cannot keep up to date: not maintained by the engine (file types 3 and 6, whose records end
// in tuple numbers), text keys under a sort order whose collation is not established, an .X
// without its .Y, a layout indexLayout() refuses. Closes what it opened when it throws.
QList<SecondaryIndex> openSecondaryIndexes(const QString &path, const TableHeader &table);

void closeSecondaryIndexes(QList<SecondaryIndex> &indexes) noexcept;

// The .X record for the table's `record`, whose block is `block`. Throws engine::Error naming
// the index, and nothing is written, when the index's case cannot be told and the value holds
// a lower-case letter, or a case-insensitive index would need a character outside ASCII in
// upper case (the engine's upper-casing of those is not known).
QByteArray secondaryRecord(
    const SecondaryIndex &index, const QByteArray &record, int block, const TextCodec &codec);

// Throws FormatError naming the index when the .X header read under the lock (`xFixed`, 0x00 to
// 0x77) does not go with the table header `tableFixed`: another row count (the index is out
// of date or another program is part-way through a write), or another change stamp at 0x2E,
// which the engine keeps equal in a table and its indexes.
void checkInStep(const SecondaryIndex &index, const QByteArray &xFixed,
    const QByteArray &tableFixed, const QString &tableName);

} // namespace engine::paradox
