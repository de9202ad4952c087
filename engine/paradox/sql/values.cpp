/*
 * Converts values both ways between the engine's QVariants, SQLite's cells and the compact cells
 * of a kept result. A caller's parameter becomes a Cell and is then bound; a value coming out of a
 * statement becomes a Value that points into SQLite's memory, can be packed as a StoredCell beside
 * a shared byte buffer, and ends as a QVariant shaped by its column's kind. That kind travels
 * through SQLite as a declared type, written and parsed here; without one it is worked out from
 * the values. Dates and times pass as doubles, so both directions rest on the same year-one
 * constants.
 */
#include "paradox/sql/values.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace engine::paradox_sql {

namespace {

// 0001-01-01 00:00 in SQLite's integer milliseconds (Julian day 1721425.5): its Julian days
// begin at noon.
constexpr qint64 JulianMSecsOfYearOne
    = (paradox::dates::JulianDayOfDayZero + paradox::dates::FirstDay) * MSecsPerDay
    - MSecsPerDay / 2;
// Pins the sum to 1721425.5 * 86400000, so a change to the constants it is built from stops the
// build instead of shifting dates.
static_assert(JulianMSecsOfYearOne == 148731163200000);
// The day that millisecond counts start from; it must stay the day JulianMSecsOfYearOne stands
// for, so both are derived from FirstDay.
const QDate YearOne = paradox::dates::dateOfDay(paradox::dates::FirstDay);

} // namespace

double julianFromMSecs(qint64 msecsSinceYearOne)
{
    // The sum is made in integers and only the division rounds; adding two doubles could give a
    // neighbouring value and break equality between a stored instant and a bound one.
    return double(JulianMSecsOfYearOne + msecsSinceYearOne) / double(MSecsPerDay);
}

double julianFromDateTime(const QDate &date, const QTime &time)
{
    // No time zone enters: the date and time are taken as written. 0001-01-02 06:00 is 86400000 +
    // 21600000 ms after the start, which gives 1721426.75.
    return julianFromMSecs(YearOne.daysTo(date) * MSecsPerDay + time.msecsSinceStartOfDay());
}

// Time-only values are the fraction of the day.
double dayFractionFromTime(const QTime &time)
{
    return double(time.msecsSinceStartOfDay()) / double(MSecsPerDay);
}

QDateTime dateTimeFromJulian(double julian)
{
    // Near present-day dates neighbouring doubles lie about 0.04 ms apart, so rounding to whole
    // milliseconds gets back the exact count that was divided; truncating could lose a
    // millisecond.
    const qint64 msecs = std::llround(julian * double(MSecsPerDay)) - JulianMSecsOfYearOne;
    qint64 days = msecs / MSecsPerDay;
    qint64 rest = msecs % MSecsPerDay;
    // C++ division truncates towards zero, so an instant before year one leaves a negative rest.
    // For -1 ms, days 0 and rest -1 become days -1 and rest 86399999, which is 23:59:59.999 of the
    // day before.
    if (rest < 0) {
        rest += MSecsPerDay;
        --days;
    }
    // UTC has no daylight-saving gaps, so every time of day exists and the date and time read back
    // as they were put in.
    return QDateTime(YearOne.addDays(days), QTime::fromMSecsSinceStartOfDay(int(rest)), Qt::UTC);
}

QTime timeFromDayFraction(double fraction)
{
    const qint64 msecs = std::llround(fraction * double(MSecsPerDay));
    // Wraps into one day, since QTime takes only 0 to 86399999 ms: 1.0 becomes 00:00, 1.25 becomes
    // 06:00 and -0.25 becomes 18:00. The second % is for negative input, whose first remainder is
    // negative.
    return QTime::fromMSecsSinceStartOfDay(
        int(((msecs % MSecsPerDay) + MSecsPerDay) % MSecsPerDay));
}

void setResult(sqlite3_context *context, const Cell &cell)
{
    switch (cell.type) {
    case Cell::Type::Null:
        sqlite3_result_null(context);
        return;
    case Cell::Type::Integer:
        sqlite3_result_int64(context, cell.integer);
        return;
    case Cell::Type::Real:
        sqlite3_result_double(context, cell.real);
        return;
    case Cell::Type::Text:
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller may reuse or destroy the
        // cell at once. data() is not null even for an empty string, so an empty text stays a text
        // and does not turn into NULL.
        sqlite3_result_text(context, cell.bytes.data(), int(cell.bytes.size()), SQLITE_TRANSIENT);
        return;
    case Cell::Type::Blob:
        sqlite3_result_blob(context, cell.bytes.data(), int(cell.bytes.size()), SQLITE_TRANSIENT);
        return;
    }
}

Cell cellFromVariant(const QVariant &value)
{
    Cell cell;
    if (!value.isValid() || value.isNull())
        return cell;
    // Decimal is a registered type without a constant of its own for the switch below, so it is
    // tested first. It goes on as text, which keeps its digits from being rounded to a double.
    if (value.userType() == qMetaTypeId<Decimal>()) {
        cell.type = Cell::Type::Text;
        cell.bytes = value.value<Decimal>().text.toStdString();
        return cell;
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        cell.type = Cell::Type::Real;
        cell.real = value.toDouble();
        return cell;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        cell.type = Cell::Type::Integer;
        cell.integer = value.toLongLong();
        return cell;
    case QMetaType::QDate:
        cell.type = Cell::Type::Real;
        // A date is its midnight: 0001-01-02 becomes 1721426.5. Compared with a date-time column,
        // `<=` such a value therefore leaves out the later hours of that day.
        cell.real = julianFromDateTime(value.toDate(), QTime(0, 0));
        return cell;
    case QMetaType::QDateTime: {
        // The date and time are read in the value's own time zone and the zone is dropped; no
        // conversion to UTC takes place.
        const QDateTime dt = value.toDateTime();
        cell.type = Cell::Type::Real;
        cell.real = julianFromDateTime(dt.date(), dt.time());
        return cell;
    }
    case QMetaType::QTime:
        cell.type = Cell::Type::Real;
        cell.real = dayFractionFromTime(value.toTime());
        return cell;
    // Bytes stay a blob, which SQLite itself does not hold equal to a text with the same bytes; a
    // QString takes the default branch and becomes text.
    case QMetaType::QByteArray:
        cell.type = Cell::Type::Blob;
        cell.bytes = value.toByteArray().toStdString();
        return cell;
    default:
        cell.type = Cell::Type::Text;
        cell.bytes = value.toString().toStdString();
        return cell;
    }
}

// Doubles the quotes inside the name, as SQL asks, so that they do not end the identifier early:
// a"b becomes "a""b".
QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString declaredType(const ColumnInfo &column)
{
    // The first word must be one that columnFromDeclaredType() knows. The second is there for
    // SQLite, which picks the affinity by looking for parts such as INT, TEXT, BLOB or REAL:
    // BOOLEAN or DATE alone would get NUMERIC.
    switch (column.kind) {
    case ColumnKind::String:
        return QStringLiteral("VARCHAR(%1)").arg(column.size);
    case ColumnKind::SmallInt:
        return QStringLiteral("SMALLINT");
    case ColumnKind::Integer:
        return QStringLiteral("INTEGER");
    case ColumnKind::AutoInc:
        return QStringLiteral("AUTOINC INTEGER");
    case ColumnKind::Boolean:
        return QStringLiteral("BOOLEAN INTEGER");
    case ColumnKind::Float:
        return QStringLiteral("FLOAT");
    case ColumnKind::Currency:
        return QStringLiteral("CURRENCY REAL");
    case ColumnKind::BCD:
        return QStringLiteral("BCD(%1)").arg(column.size);
    case ColumnKind::Date:
        return QStringLiteral("DATE REAL");
    case ColumnKind::Time:
        return QStringLiteral("TIME REAL");
    case ColumnKind::DateTime:
        return QStringLiteral("TIMESTAMP REAL");
    case ColumnKind::Bytes:
        return QStringLiteral("BYTES BLOB");
    case ColumnKind::Memo:
        return QStringLiteral("MEMO TEXT");
    case ColumnKind::FmtMemo:
        return QStringLiteral("FMTMEMO TEXT");
    case ColumnKind::Blob:
        return QStringLiteral("BINARY BLOB");
    case ColumnKind::Graphic:
        return QStringLiteral("GRAPHIC BLOB");
    case ColumnKind::Ole:
        return QStringLiteral("OLE BLOB");
    }
    return QStringLiteral("BLOB");
}

std::optional<ColumnInfo> columnFromDeclaredType(const QString &name, const char *declared)
{
    // SQLite gives no declared type for an expression; the empty result tells the caller that the
    // kind has to come from elsewhere, as columnFromValues() finds it.
    if (!declared)
        return std::nullopt;
    // Takes the leading word and, directly after it, a size in parentheses: VARCHAR(20) gives
    // VARCHAR and 20, TIMESTAMP REAL gives TIMESTAMP and no size.
    static const QRegularExpression pattern(QStringLiteral("^([A-Z]+)(?:\\((\\d+)\\))?"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(declared).toUpper());
    if (!match.hasMatch())
        return std::nullopt;
    // The inverse of declaredType(): a kind added there needs its first word here, or its columns
    // come back without a kind.
    static const QHash<QString, ColumnKind> kinds {
        { QStringLiteral("VARCHAR"), ColumnKind::String },
        { QStringLiteral("SMALLINT"), ColumnKind::SmallInt },
        { QStringLiteral("INTEGER"), ColumnKind::Integer },
        { QStringLiteral("AUTOINC"), ColumnKind::AutoInc },
        { QStringLiteral("BOOLEAN"), ColumnKind::Boolean },
        { QStringLiteral("FLOAT"), ColumnKind::Float },
        { QStringLiteral("CURRENCY"), ColumnKind::Currency },
        { QStringLiteral("BCD"), ColumnKind::BCD },
        { QStringLiteral("DATE"), ColumnKind::Date },
        { QStringLiteral("TIME"), ColumnKind::Time },
        { QStringLiteral("TIMESTAMP"), ColumnKind::DateTime },
        { QStringLiteral("BYTES"), ColumnKind::Bytes },
        { QStringLiteral("MEMO"), ColumnKind::Memo },
        { QStringLiteral("FMTMEMO"), ColumnKind::FmtMemo },
        { QStringLiteral("BINARY"), ColumnKind::Blob },
        { QStringLiteral("GRAPHIC"), ColumnKind::Graphic },
        { QStringLiteral("OLE"), ColumnKind::Ole },
    };
    const auto kind = kinds.constFind(match.captured(1));
    if (kind == kinds.constEnd())
        return std::nullopt;
    ColumnInfo column { name, *kind, 0 };
    // Only these two kinds are declared with a size; the others keep 0.
    if (*kind == ColumnKind::String || *kind == ColumnKind::BCD)
        column.size = match.captured(2).toInt();
    return column;
}

Value valueOf(const StoredCell &stored, const std::string &bytes)
{
    Value value;
    value.type = stored.type;
    switch (stored.type) {
    case Cell::Type::Integer:
        value.integer = stored.integer;
        break;
    case Cell::Type::Real:
        value.real = stored.real;
        break;
    case Cell::Type::Text:
    case Cell::Type::Blob:
        // Points into `bytes` without copying, so the Value is good only until that string
        // changes: a later store() into it may move the buffer.
        value.bytes = bytes.data() + stored.offset;
        value.size = int(stored.size);
        break;
    case Cell::Type::Null:
        break;
    }
    return value;
}

// Keeps `value` in `stored`, its bytes appended to `bytes`.
StoredCell store(const Value &value, std::string &bytes)
{
    StoredCell stored;
    stored.type = value.type;
    if (value.type == Cell::Type::Integer) {
        stored.integer = value.integer;
    } else if (value.type == Cell::Type::Real) {
        stored.real = value.real;
    } else if (value.type == Cell::Type::Text || value.type == Cell::Type::Blob) {
        // The offset is taken before the append, and it is an offset because a growing buffer
        // moves. Into an empty buffer, "ab" and then "cde" get offsets 0 and 2; no terminator is
        // written, so the size alone marks the end.
        stored.offset = bytes.size();
        stored.size = quint32(value.size);
        bytes.append(value.bytes, std::size_t(value.size));
    }
    return stored;
}

// The column's kind picks the QVariant's type and the cell's own type only the way there, since
// SQLite may hand back an integer for a Float column. Text and blobs are copied, so the result
// outlives the row.
QVariant variantFor(const ColumnInfo &column, const Value &cell)
{
    if (cell.type == Cell::Type::Null)
        return QVariant();
    const bool number = cell.type == Cell::Type::Integer || cell.type == Cell::Type::Real;
    const double real = cell.type == Cell::Type::Integer ? double(cell.integer) : cell.real;
    const auto text = [&] { return QString::fromUtf8(cell.bytes, cell.size); };
    switch (column.kind) {
    case ColumnKind::String:
    case ColumnKind::Memo:
    case ColumnKind::FmtMemo:
        if (cell.type == Cell::Type::Integer)
            return QString::number(cell.integer);
        // Fifteen significant digits are what a double holds reliably, so 0.1 reads 0.1 without a
        // tail of noise digits.
        if (cell.type == Cell::Type::Real)
            return QString::number(cell.real, 'g', 15);
        return text();
    case ColumnKind::Float:
    case ColumnKind::Currency:
        if (number)
            return real;
        return text().toDouble();
    case ColumnKind::BCD:
        // Text keeps its exact digits as a Decimal; a number is already a double by now and is
        // returned as one.
        if (cell.type == Cell::Type::Text)
            return QVariant::fromValue(Decimal { text() });
        return real;
    case ColumnKind::SmallInt:
    case ColumnKind::Integer:
    case ColumnKind::AutoInc:
        if (cell.type == Cell::Type::Integer)
            return cell.integer;
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        return qint64(std::llround(real));
    case ColumnKind::Boolean:
        return real != 0;
    case ColumnKind::Date:
        if (number)
            return dateTimeFromJulian(real).date();
        break;
    case ColumnKind::DateTime:
        if (number)
            return dateTimeFromJulian(real);
        break;
    case ColumnKind::Time:
        if (number)
            return timeFromDayFraction(real);
        break;
    case ColumnKind::Bytes:
    case ColumnKind::Blob:
    case ColumnKind::Graphic:
    case ColumnKind::Ole:
        return QByteArray(cell.bytes, cell.size);
    }
    // Reached by date and time columns whose cell is not a number; the value is handed on as text.
    return text();
}

Value valueOfColumn(sqlite3_stmt *statement, int column)
{
    Value value;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        value.type = Cell::Type::Integer;
        value.integer = sqlite3_column_int64(statement, column);
        break;
    case SQLITE_FLOAT:
        value.type = Cell::Type::Real;
        value.real = sqlite3_column_double(statement, column);
        break;
    case SQLITE_TEXT:
        value.type = Cell::Type::Text;
        // The text is asked for before its size: sqlite3_column_text() may convert the value to
        // UTF-8, and sqlite3_column_bytes() then counts the converted bytes.
        value.bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        value.size = sqlite3_column_bytes(statement, column);
        break;
    case SQLITE_BLOB:
        value.type = Cell::Type::Blob;
        value.bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
        // SQLite returns a null pointer for a blob of length zero, which remains a Blob of size 0
        // here and not a Null.
        value.size = value.bytes ? sqlite3_column_bytes(statement, column) : 0;
        break;
    default:
        break;
    }
    return value;
}

ColumnInfo columnFromValues(const QString &name, const std::vector<StoredCell> &cells,
    const std::string &bytes, int column, int columnCount)
{
    bool integer = false, real = false, text = false, blob = false;
    int width = 0;
    // The cells lie row after row, so one column is every columnCount-th cell: column 1 of 3 reads
    // cells 1, 4, 7. columnCount must be at least 1 for the loop to advance.
    for (std::size_t i = std::size_t(column); i < cells.size(); i += std::size_t(columnCount)) {
        const Value cell = valueOf(cells[i], bytes);
        switch (cell.type) {
        case Cell::Type::Integer:
            integer = true;
            break;
        case Cell::Type::Real:
            real = true;
            break;
        case Cell::Type::Text:
            text = true;
            // Width is counted in QString's UTF-16 units, not in UTF-8 bytes: "é" takes two bytes
            // but counts as 1. Blobs below count bytes.
            width = qMax(width, int(QString::fromUtf8(cell.bytes, cell.size).size()));
            break;
        case Cell::Type::Blob:
            blob = true;
            width = qMax(width, cell.size);
            break;
        case Cell::Type::Null:
            break;
        }
    }
    // One text is enough to make the column String, whatever else it holds, and blobs come next
    // before numbers. Columns of empty texts only still get width 1.
    if (text)
        return ColumnInfo { name, ColumnKind::String, qMax(width, 1) };
    if (blob)
        return ColumnInfo { name, ColumnKind::Bytes, width };
    if (integer && !real)
        return ColumnInfo { name, ColumnKind::Integer, 0 };
    return ColumnInfo { name, ColumnKind::Float, 0 };
}

// Going through cellFromVariant() gives a parameter the same form as a value of the tables, dates
// included. SQLite numbers parameters from 1.
void bindParameter(sqlite3_stmt *statement, int index, const QVariant &value)
{
    const Cell cell = cellFromVariant(value);
    switch (cell.type) {
    case Cell::Type::Null:
        sqlite3_bind_null(statement, index);
        return;
    case Cell::Type::Integer:
        sqlite3_bind_int64(statement, index, cell.integer);
        return;
    case Cell::Type::Real:
        sqlite3_bind_double(statement, index, cell.real);
        return;
    case Cell::Type::Text:
        // `cell` dies when this function returns, before the statement steps, so SQLite has to
        // take its own copy.
        sqlite3_bind_text(
            statement, index, cell.bytes.data(), int(cell.bytes.size()), SQLITE_TRANSIENT);
        return;
    case Cell::Type::Blob:
        sqlite3_bind_blob(
            statement, index, cell.bytes.data(), int(cell.bytes.size()), SQLITE_TRANSIENT);
        return;
    }
}

} // namespace engine::paradox_sql
