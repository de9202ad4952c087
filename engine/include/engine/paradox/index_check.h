#pragma once
// A checker that validates every index of a table against its data: the primary index (.PX)
// record by record against the data blocks (first key, block number, count, order, the sums
// of the levels above), and each secondary index (.Xnn/.XGn with its .Ynn/.YGn) against the
// rows it must hold. For tests after every write and for `pxtool check`. Reads only.
#include <QString>
#include <QStringList>

namespace engine::paradox {

struct IndexReport
{
    QStringList checked; // one line per index file checked, saying what was checked
    QStringList skipped; // index files of a kind the checker does not know, and why
    QStringList problems; // empty when every index agrees with the data
    QStringList notes; // what is beside the table and changes nothing of it (a journal)
};

// Throws FormatError (or engine::Error for a file that cannot be read) when the table
// itself cannot be walked; a malformed or disagreeing index is a problem in the report.
IndexReport checkIndexes(const QString &tablePath);

// checkIndexes(), raising FormatError with the table's name and every problem when there
// is one.
void verifyIndexes(const QString &tablePath);

} // namespace engine::paradox
