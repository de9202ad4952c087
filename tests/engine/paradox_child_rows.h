#pragma once
// Rows that the appending child and the tests that run it agree on: a row of any table from
// text arguments, and the tables and rows of the concurrency stress test.
#include "engine/column.h"
#include "engine/paradox/table.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace paradoxtest {

// One value per column from its text: an empty text is NULL; numbers, dates (yyyy-MM-dd) and
// date-times (yyyy-MM-ddTHH:mm:ss) as the column's kind takes them; other text as it stands.
QVariantList rowFromText(const engine::ColumnList &columns, const QStringList &texts);

// The balance query's statement, its twelve lines joined as the zeroing run joins them.
QString balanceQuery();

// The stress test's Estoque: keyed on Id (Long), then the stock columns the balance query
// reads, with a secondary index on Produto, in 1 KiB blocks (12 rows a data block, 48 records
// an .X block), so that a few hundred rows split blocks of every file and grow the indexes.
// Lane L's row `seq` has Produto "LANE<L>", Quantidade 1 and Unidade seq, and an Id that lands
// anywhere in the key order: a read of rows 1..k of a lane sums to k and k(k+1)/2.
QVariantList laneRow(int lane, int seq);
// Creates that Estoque in `dir`, empty, and the three registers, which hold lanes 1..lanes.
void makeStressTables(const QString &dir, int lanes);

} // namespace paradoxtest
