#pragma once
// The values of SQL on Paradox files as they pass between the table files, SQLite and the
// engine's callers: date-times as Julian day numbers, SQLite's cells, the declared types that
// carry a column's kind through SQLite, and the compact cells of a result. Private to
// engine/paradox/sql.
#include "engine/driver.h"
#include "paradox/format/dates.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

namespace engine::paradox_sql {

// Date-times travel through SQLite as Julian day numbers (REAL), computed the way SQLite's own
// julianday() computes them (whole milliseconds since the Julian epoch, divided by a day), so
// that a stored value and a bound parameter of the same instant are the same double and
// `Estoque.Data <= :Data` compares instants, and julianday('2024-01-31') can be compared too.
using paradox::dates::MSecsPerDay;

double julianFromMSecs(qint64 msecsSinceYearOne);
double julianFromDateTime(const QDate &date, const QTime &time);
// Time-only values are the fraction of the day.
double dayFractionFromTime(const QTime &time);
QDateTime dateTimeFromJulian(double julian);
QTime timeFromDayFraction(double fraction);

// One value as SQLite sees it.
struct Cell
{
    enum class Type : quint8 { Null, Integer, Real, Text, Blob };
    Type type = Type::Null;
    qint64 integer = 0;
    double real = 0;
    std::string bytes;
};

void setResult(sqlite3_context *context, const Cell &cell);
Cell cellFromVariant(const QVariant &value);
QString quoteIdentifier(const QString &name);
// The declared type of a column in the virtual table: it gives SQLite the affinity (text,
// REAL, INTEGER) and gives the result columns their kind back through
// sqlite3_column_decltype(). The first word names the kind.
QString declaredType(const ColumnInfo &column);
std::optional<ColumnInfo> columnFromDeclaredType(const QString &name, const char *declared);

// A value as a scan hands it on: text and blobs by pointer, valid while the row is current.
struct Value
{
    Cell::Type type = Cell::Type::Null;
    qint64 integer = 0;
    double real = 0;
    const char *bytes = nullptr;
    int size = 0;
};

// A value kept in 16 bytes, its text or blob in a buffer beside it.
struct StoredCell
{
    Cell::Type type = Cell::Type::Null;
    quint32 size = 0; // of text and blobs
    union {
        qint64 integer = 0;
        double real;
        quint64 offset; // into the buffer
    };
};

Value valueOf(const StoredCell &stored, const std::string &bytes);
// Keeps `value` in `stored`, its bytes appended to `bytes`.
StoredCell store(const Value &value, std::string &bytes);

// A result's value as a QVariant of its column's kind.
QVariant variantFor(const ColumnInfo &column, const Value &cell);
// The current row's value of a statement's column, valid until the statement steps on.
Value valueOfColumn(sqlite3_stmt *statement, int column);

// A column without a declared type (an expression) takes the kind of its values: numbers
// with a fraction or mixed with integers are Float, integers alone Integer, text String as
// wide as its longest value. With no value at all it is Float, what SUM() and the other
// aggregates give over no rows.
ColumnInfo columnFromValues(const QString &name, const std::vector<StoredCell> &cells,
    const std::string &bytes, int column, int columnCount);
void bindParameter(sqlite3_stmt *statement, int index, const QVariant &value);

} // namespace engine::paradox_sql
