#pragma once
// The secondary indexes of a keyed table as an append maintains them: each .Xnn/.XGn is a
// keyed file of its own (the indexed fields, the primary key, the number of the data block
// that holds the row as "Blk Num"), indexed by its .Ynn/.YGn the way a .PX indexes a table.
// What cannot be maintained is refused here, naming the index, before anything is written.
// Private to engine/paradox.
#include "engine/paradox/table.h"

#include <QByteArray>
#include <QList>
#include <QString>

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
};

// Opens (read-write) every secondary index of the table at `path`, whose header is `table`,
// with the table's lock held. Throws engine::Error naming the index for one this program
// cannot keep up to date: not maintained by the engine (file types 3 and 6), the 7.x kind
// whose records end in tuple numbers, text keys under a sort order other than 'ascii', an .X
// without its .Y, fields that are not the table's. Closes what it opened when it throws.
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
