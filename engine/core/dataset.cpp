/*
 * Reads the rows of a table or query result forward, one at a time, through typed fields that
 * convert between the stored type and text, numbers or date-times. Opening binds the declared
 * fields to columns by name, starts a cursor and fetches the first row; next() then refills the
 * same row buffer until the end. A table also takes new rows: insert() starts a separate row, the
 * field setters fill it and post() appends it. Fields hold an index into the owner's row rather
 * than a value, so they are declared before opening.
 */
#include "engine/dataset.h"

#include "core/sql_parameters.h"
#include "engine/connection.h"
#include "engine/error.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

namespace engine {

namespace {

QString kindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String:
        return QStringLiteral("String");
    case FieldKind::Float:
        return QStringLiteral("Float");
    case FieldKind::DateTime:
        return QStringLiteral("DateTime");
    }
    return QString();
}

// What each declared kind binds to. A Memo is refused by a text field: its value is
// unbounded and lives outside the record, and a field with a width would cut it silently.
bool accepts(FieldKind field, ColumnKind column)
{
    switch (field) {
    case FieldKind::String:
        return column == ColumnKind::String;
    case FieldKind::Float:
        return column == ColumnKind::Float || column == ColumnKind::Currency;
    case FieldKind::DateTime:
        return column == ColumnKind::Date || column == ColumnKind::Time
            || column == ColumnKind::DateTime;
    }
    return false;
}

// The day a time-only value stands on when read as a date-time: day zero of the date-time
// arithmetic the stock programs share.
const QDate TimeOnlyDay(1899, 12, 30);

// Brings a day, a time or a date-time to one form. The result is rebuilt from its day and clock
// parts instead of being converted, so 10:30 stays 10:30 whatever zone the source carried. Other
// types give an invalid date-time.
QDateTime toDateTime(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    case QMetaType::QTime:
        return QDateTime(TimeOnlyDay, value.toTime(), Qt::UTC);
    default:
        break;
    }
    return QDateTime();
}

// Writes the shortest form that loses nothing: 2024-03-05 at midnight gives "2024-03-05", at 08:15
// "2024-03-05 08:15:00", and milliseconds are added when they are not zero. parseDateTime() reads
// these same three forms back.
QString dateTimeText(const QDateTime &value)
{
    const QTime time = value.time();
    if (time.msec() != 0)
        return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (time == QTime(0, 0))
        return value.toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime parseDateTime(const QString &text)
{
    // A format has to match the whole trimmed text, so a time without a day is refused.
    for (const char *format : { "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd" }) {
        QDateTime parsed = QDateTime::fromString(text.trimmed(), QLatin1StringView(format));
        // fromString() yields local time; taking the parts over into UTC keeps the clock reading
        // without a shift.
        if (parsed.isValid())
            return QDateTime(parsed.date(), parsed.time(), Qt::UTC);
    }
    return QDateTime();
}

} // namespace

Field::Field(DataSet *owner, const QString &componentName, const QString &fieldName, FieldKind kind,
    int size)
    : m_owner(owner),
      m_componentName(componentName),
      m_fieldName(fieldName),
      m_kind(kind),
      m_size(size)
{ }

// Finds the cell that this field stands for at the moment. The reference points into the owner's
// row buffers, so it is good only until the row is replaced or the data set closes.
QVariant &Field::slot() const
{
    // One empty cell shared by all fields. It is emptied again before it is handed out, since the
    // reference is writable.
    static QVariant none;
    DataSet *owner = m_owner;
    if (!owner->m_active || m_column < 0)
        throw Error(QCoreApplication::translate(
            "Engine", "%1: Field '%2' cannot be read: the data set is closed")
                        .arg(owner->m_name, m_fieldName));
    // Tested before the end of data, so a row can be started and read back while the cursor stands
    // past the last row, as in an empty table.
    if (owner->m_inserting)
        return owner->m_insertRow[m_column];
    if (owner->m_eof) {
        none = QVariant();
        return none;
    }
    return owner->m_row[m_column];
}

// Null is an invalid variant. An empty string is a value and does not count as null.
bool Field::isNull() const
{
    return !slot().isValid();
}

QString Field::asString() const
{
    const QVariant &value = slot();
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::Double:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads as "0.3", not
        // "0.30000000000000004".
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return dateTimeText(toDateTime(value));
    default:
        break;
    }
    // A Decimal carries its own text, which is returned as it is, without a detour through double
    // that could change digits.
    if (value.canConvert<Decimal>() && value.userType() == qMetaTypeId<Decimal>())
        return value.value<Decimal>().text;
    return value.toString();
}

double Field::asFloat() const
{
    const QVariant &value = slot();
    // Null reads as zero; a caller that has to tell the two apart asks isNull() first.
    if (!value.isValid())
        return 0;
    if (value.userType() == qMetaTypeId<Decimal>())
        return value.value<Decimal>().text.toDouble();
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        throw Error(QCoreApplication::translate(
            "Engine", "%1: '%2' is not a valid floating point value for field '%3'")
                        .arg(m_owner->m_name, value.toString(), m_fieldName));
    return number;
}

// Null gives an invalid date-time, while text that does not parse is an error, so the two cases
// stay distinct for the caller.
QDateTime Field::asDateTime() const
{
    const QVariant &value = slot();
    if (!value.isValid())
        return QDateTime();
    if (value.typeId() == QMetaType::QString) {
        const QDateTime parsed = parseDateTime(value.toString());
        if (!parsed.isValid())
            throw Error(QCoreApplication::translate(
                "Engine", "%1: '%2' is not a valid date and time for field '%3'")
                            .arg(m_owner->m_name, value.toString(), m_fieldName));
        return parsed;
    }
    return toDateTime(value);
}

// Gate for the setters: it hands out a cell of the started row and throws when there is none, so a
// fetched row is not changed through a field.
static QVariant &writable(
    const DataSet *owner, const Field *field, QVariantList &row, int column, bool inserting)
{
    if (!inserting || column < 0)
        throw Error(
            QCoreApplication::translate("Engine", "%1: Field '%2' cannot be set: no row is started")
                .arg(owner->name(), field->fieldName()));
    return row[column];
}

// Converts the text to the field's declared kind before storing it. Text that cannot be converted
// throws before the cell is assigned, so the earlier value stays.
void Field::setAsString(const QString &value)
{
    QVariant &target
        = writable(m_owner, this, m_owner->m_insertRow, m_column, m_owner->m_inserting);
    switch (m_kind) {
    case FieldKind::String:
        // A size of zero or less means no limit. Longer text is cut without an error: size 3 turns
        // "ABCDE" into "ABC".
        target = m_size > 0 ? value.left(m_size) : value;
        return;
    case FieldKind::Float: {
        // Blank text stands for null in a number or date-time field, whereas a String field stores
        // it as text.
        if (value.trimmed().isEmpty()) {
            target = QVariant();
            return;
        }
        bool ok = false;
        // The C locale makes the point the decimal separator on every machine, so "1.5" does not
        // depend on the user's language settings.
        const double number = QLocale::c().toDouble(value.trimmed(), &ok);
        if (!ok)
            throw Error(QCoreApplication::translate("Engine",
                "%1: '%2' is not a valid floating point value for "
                "field '%3'")
                            .arg(m_owner->m_name, value, m_fieldName));
        target = number;
        return;
    }
    case FieldKind::DateTime:
        if (value.trimmed().isEmpty()) {
            target = QVariant();
            return;
        }
        const QDateTime parsed = parseDateTime(value);
        if (!parsed.isValid())
            throw Error(QCoreApplication::translate(
                "Engine", "%1: '%2' is not a valid date and time for field '%3'")
                            .arg(m_owner->m_name, value, m_fieldName));
        // Goes on through setAsDateTime(), which narrows the value to what the bound column holds.
        setAsDateTime(parsed);
        return;
    }
}

void Field::setAsFloat(double value)
{
    QVariant &target
        = writable(m_owner, this, m_owner->m_insertRow, m_column, m_owner->m_inserting);
    switch (m_kind) {
    case FieldKind::Float:
        target = value;
        return;
    case FieldKind::String:
        // Goes through setAsString() so that the field's width applies to the digits as well.
        setAsString(QString::number(value, 'g', 15));
        return;
    case FieldKind::DateTime:
        throw Error(QCoreApplication::translate("Engine",
            "%1: Field '%2' is a date-time field and cannot be set from "
            "a number")
                        .arg(m_owner->m_name, m_fieldName));
    }
}

void Field::setAsDateTime(const QDateTime &value)
{
    QVariant &target
        = writable(m_owner, this, m_owner->m_insertRow, m_column, m_owner->m_inserting);
    // Comes before the test of the kind, so an invalid date-time sets a field of any kind to null,
    // even one that refuses valid date-times.
    if (!value.isValid()) {
        target = QVariant();
        return;
    }
    // Date-times carry no zone here: keep the wall-clock day and time as given.
    const QDateTime wallClock(value.date(), value.time(), Qt::UTC);
    switch (m_kind) {
    case FieldKind::DateTime:
        // The field kind covers three column kinds, so the column decides which part is kept:
        // 2024-03-05 08:15 is stored as 2024-03-05 in a Date column and as 08:15 in a Time column.
        switch (m_owner->m_columns.at(m_column).kind) {
        case ColumnKind::Date:
            target = wallClock.date();
            return;
        case ColumnKind::Time:
            target = wallClock.time();
            return;
        default:
            target = wallClock;
            return;
        }
    case FieldKind::String:
        setAsString(dateTimeText(wallClock));
        return;
    case FieldKind::Float:
        throw Error(QCoreApplication::translate("Engine",
            "%1: Field '%2' is a floating point field and cannot be set "
            "from a date-time")
                        .arg(m_owner->m_name, m_fieldName));
    }
}

// Sets the cell of the started row to null. Like the other setters it throws when no row is
// started.
void Field::clear()
{
    writable(m_owner, this, m_owner->m_insertRow, m_column, m_owner->m_inserting) = QVariant();
}

DataSet::DataSet(const QString &name, Connection *connection)
    : m_name(name), m_connection(connection)
{ }

DataSet::~DataSet()
{
    // The derived parts are gone by now, so this is the base class's own close(). It resets the
    // column index of each field and therefore has to run before the fields are deleted.
    DataSet::close();
    qDeleteAll(m_fieldList);
}

// The data set owns the returned field and deletes it in its destructor. Columns are bound once,
// at opening; a field added later would have no column index for fetch() to use.
Field *DataSet::addField(
    const QString &componentName, const QString &fieldName, FieldKind kind, int size)
{
    if (m_active)
        throw Error(
            QCoreApplication::translate("Engine", "%1: cannot declare field '%2' while open")
                .arg(m_name, fieldName));
    Field *field = new Field(this, componentName, fieldName, kind, size);
    m_fieldList.append(field);
    return field;
}

// Compares names without regard to case and returns the first match. A missing name throws, so
// callers get no null pointer.
Field *DataSet::fieldByName(const QString &fieldName) const
{
    for (Field *field : m_fieldList) {
        if (field->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return field;
    }
    throw FieldNotFoundError(
        QCoreApplication::translate("Engine", "%1: Field '%2' not found").arg(m_name, fieldName));
}

void DataSet::next()
{
    if (!m_active)
        throw Error(QCoreApplication::translate(
            "Engine", "%1: cannot move to the next row: the data set is closed")
                        .arg(m_name));
    // While a row is started the fields show that row, so moving on would change a row the caller
    // cannot see.
    if (m_inserting)
        throw Error(QCoreApplication::translate(
            "Engine", "%1: cannot move to the next row: a started row is not posted")
                        .arg(m_name));
    // At the end this does nothing, so the cursor is not asked again after it has reported its
    // last row.
    if (!m_eof)
        fetch();
}

// Closing twice is harmless. A row that was started but not posted is dropped without an error.
void DataSet::close()
{
    if (!m_active)
        return;
    m_inserting = false;
    m_insertRow.clear();
    m_cursor.reset();
    m_row.clear();
    m_columns.clear();
    m_active = false;
    m_eof = true;
    // With the index at -1, reading or setting a field throws instead of reaching into the cleared
    // rows.
    for (Field *field : m_fieldList)
        field->m_column = -1;
    if (m_connection)
        m_connection->m_openDataSets.removeAll(this);
}

// Finds the column of each declared field by name, ignoring case; columns nobody declared are left
// alone. Fields Code and Data over columns Data, Price, Code get the indexes 2 and 0. Where a
// column name occurs twice the first one counts.
void DataSet::bindFields(const ColumnList &columns)
{
    // Indexes are collected here and handed to the fields only after all have passed, so a missing
    // column or a wrong type leaves no field half bound.
    QList<int> bound;
    for (Field *field : m_fieldList) {
        int found = -1;
        for (int i = 0; i < columns.size(); ++i) {
            if (columns.at(i).name.compare(field->fieldName(), Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
        }
        if (found < 0)
            throw FieldNotFoundError(
                QCoreApplication::translate("Engine", "%1: Field '%2' not found")
                    .arg(m_name, field->fieldName()));
        const ColumnKind actual = columns.at(found).kind;
        if (!accepts(field->kind(), actual))
            throw TypeMismatchError(QCoreApplication::translate(
                "Engine", "%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                                        .arg(m_name, field->fieldName(), kindName(field->kind()),
                                            columnKindName(actual)));
        bound.append(found);
    }
    for (int i = 0; i < m_fieldList.size(); ++i)
        m_fieldList[i]->m_column = bound.at(i);
    m_columns = columns;
}

// Needs bindFields() to have run: the row buffer is sized from m_columns, and fetch() writes to it
// by column index.
void DataSet::startCursor(std::unique_ptr<RowCursor> cursor)
{
    m_cursor = std::move(cursor);
    m_row = QVariantList(m_columns.size());
    m_active = true;
    m_eof = false;
    // The first row is read at once, so an empty result is at its end directly after opening.
    fetch();
}

// Enters the data set in the connection's list of open ones, once at most; close() takes it out
// again.
void DataSet::attach()
{
    if (m_connection && !m_connection->m_openDataSets.contains(this))
        m_connection->m_openDataSets.append(this);
}

void DataSet::fetch()
{
    if (!m_cursor->next()) {
        m_eof = true;
        // Empties the cells but keeps their number, so that no values of the last row linger.
        m_row.fill(QVariant());
        return;
    }
    // Only declared columns can be reached, so only they are decoded.
    for (const Field *field : std::as_const(m_fieldList))
        m_row[field->m_column] = m_cursor->value(field->m_column);
}

// Turns a missing connection into an error that names the data set, before the pointer is used.
static Connection &requireConnection(Connection *connection, const QString &name)
{
    if (!connection)
        throw Error(QCoreApplication::translate("Engine", "%1: no connection is set").arg(name));
    return *connection;
}

Table::Table(const QString &name, Connection *connection) : DataSet(name, connection)
{ }

Table::~Table()
{
    // Has to happen here, while m_handle still exists. The base destructor then finds the data set
    // closed and has nothing left to do.
    Table::close();
}

void Table::setTableName(const QString &tableName)
{
    if (m_active)
        throw Error(
            QCoreApplication::translate("Engine", "%1: cannot change the table name while open")
                .arg(m_name));
    m_tableName = tableName;
}

void Table::setReadOnly(bool readOnly)
{
    if (m_active)
        throw Error(QCoreApplication::translate("Engine", "%1: cannot change ReadOnly while open")
                        .arg(m_name));
    m_readOnly = readOnly;
}

// Gives the reason why rows cannot be added, or an empty text when they can. open() and insert()
// both rely on it, so a table that accepts insert() is one that was readied for appending.
QString Table::readOnlyReason() const
{
    if (m_readOnly)
        return QCoreApplication::translate("Engine", "the table is open for reading only");
    // The connection's mode cannot change while it is open, and closing it closes this table.
    if (m_connection && m_connection->readOnly())
        return QCoreApplication::translate("Engine", "the connection is read-only");
    return QString();
}

void Table::open()
{
    if (m_active)
        return;
    if (m_tableName.trimmed().isEmpty())
        throw Error(QCoreApplication::translate("Engine", "%1: no table name is set").arg(m_name));
    Session &session = requireConnection(m_connection, m_name).session();
    // The handle stays local until the scan has started; if binding or readying throws, it is
    // released and the table remains closed.
    std::unique_ptr<TableHandle> handle = session.openTable(m_tableName);
    // Comes before prepareAppend(), so a table whose columns do not fit is not readied for
    // writing.
    bindFields(handle->columns());
    // A read-only connection's store opens no appender and may sit where nothing can be
    // written, so only a table that may take rows is readied for them.
    if (readOnlyReason().isEmpty())
        handle->prepareAppend();
    std::unique_ptr<RowCursor> cursor = handle->scan();
    m_handle = std::move(handle);
    startCursor(std::move(cursor));
    attach();
}

// Starts a row beside the current one. From here until post() the fields read and write the
// started row; afterwards they show the cursor's row again, which has not moved.
void Table::insert()
{
    if (!m_active)
        throw Error(QCoreApplication::translate("Engine", "%1: cannot insert: the table is closed")
                        .arg(m_name));
    if (m_inserting)
        throw Error(
            QCoreApplication::translate("Engine", "%1: cannot insert: a started row is not posted")
                .arg(m_name));
    const QString readOnly = readOnlyReason();
    if (!readOnly.isEmpty())
        throw Error(
            QCoreApplication::translate("Engine", "%1: cannot insert: %2").arg(m_name, readOnly));
    QVariantList row = m_handle->newRow();
    // Fields index this row by column, so it must have one cell per column; cells added here are
    // null.
    if (row.size() != m_columns.size())
        row.resize(m_columns.size());
    m_insertRow = std::move(row);
    m_inserting = true;
}

void Table::post()
{
    if (!m_inserting)
        throw Error(QCoreApplication::translate("Engine", "%1: cannot post: no row is started")
                        .arg(m_name));
    // If this throws, the row is still started and keeps its values, so the caller can correct it
    // and post again, or drop it by closing.
    m_handle->append(m_insertRow);
    m_inserting = false;
    m_insertRow.clear();
}

void Table::close()
{
    DataSet::close();
    // Released after the base class has dropped the cursor, which came from this handle.
    m_handle.reset();
}

// An invalid date-time becomes a typed null, which boundParams() binds as NULL; a plain empty
// variant would count as never set.
void QueryParam::setAsDateTime(const QDateTime &dateTime)
{
    value = dateTime.isValid() ? QVariant(QDateTime(dateTime.date(), dateTime.time(), Qt::UTC))
                               : QVariant(QMetaType(QMetaType::QDateTime));
}

Query::Query(const QString &name, Connection *connection) : DataSet(name, connection)
{ }

Query::~Query()
{
    Query::close();
}

// Closes first, since an open cursor belongs to the old text. Values of parameters that also occur
// in the new text are kept.
void Query::setSql(const QStringList &lines)
{
    close();
    m_sql = lines;
    deriveParams();
}

void Query::insertLine(int position, const QString &line)
{
    // A position equal to the number of lines appends. The test precedes close(), so a wrong
    // position leaves an open query open.
    if (position < 0 || position > m_sql.size())
        throw Error(
            QCoreApplication::translate("Engine", "%1: line position %2 is out of range 0..%3")
                .arg(m_name)
                .arg(position)
                .arg(m_sql.size()));
    close();
    m_sql.insert(position, line);
    deriveParams();
}

// Ends each line with a line break, the last one too, so words on neighbouring lines do not run
// together. Parameter search and execution both use this same text.
QString Query::text() const
{
    QString joined;
    for (const QString &line : m_sql)
        joined += line + QStringLiteral("\r\n");
    return joined;
}

// The reference points into m_params, which deriveParams() replaces, so it must not be kept across
// setSql() or insertLine().
QueryParam &Query::paramByName(const QString &name)
{
    for (QueryParam &param : m_params) {
        if (param.name.compare(name, Qt::CaseInsensitive) == 0)
            return param;
    }
    throw Error(
        QCoreApplication::translate("Engine", "%1: Parameter '%2' not found").arg(m_name, name));
}

// Parameters as sqlParameters() finds them, one entry per name. Names the list held before
// keep their places and values, new ones follow in order of appearance: a condition line
// inserted in front of ":Data" leaves Data the first parameter. Drivers bind by name.
void Query::deriveParams()
{
    QList<QueryParam> derived;
    for (const SqlParameter &mark : sqlParameters(text())) {
        const QString &name = mark.name;
        const bool known = std::any_of(derived.cbegin(), derived.cend(),
            [&](const auto &p) { return p.name.compare(name, Qt::CaseInsensitive) == 0; });
        if (known)
            continue;
        QueryParam param { name, QVariant() };
        for (const QueryParam &old : std::as_const(m_params)) {
            if (old.name.compare(name, Qt::CaseInsensitive) == 0)
                param.value = old.value;
        }
        derived.append(param);
    }
    // Takes the known names out in their old order, which leaves the new ones behind in derived.
    // With Data held and a text naming Code before Data, ordered becomes Data, Code remains, and
    // the result is Data, Code. Names gone from the text are lost together with their values.
    QList<QueryParam> ordered;
    for (const QueryParam &old : std::as_const(m_params)) {
        for (qsizetype i = 0; i < derived.size(); ++i) {
            if (derived.at(i).name.compare(old.name, Qt::CaseInsensitive) == 0) {
                ordered.append(derived.takeAt(i));
                break;
            }
        }
    }
    m_params = ordered + derived;
}

QList<BoundParam> Query::boundParams() const
{
    QList<BoundParam> bound;
    for (const QueryParam &param : m_params) {
        // Never set is an error; a typed null (QVariant(QMetaType(...))) binds NULL.
        if (!param.value.isValid())
            throw Error(QCoreApplication::translate("Engine", "%1: No value for parameter '%2'")
                            .arg(m_name, param.name));
        bound.append(BoundParam { param.name, param.value.isNull() ? QVariant() : param.value });
    }
    return bound;
}

// Obtains the session and does nothing more: no SQL is sent, and parameters may still be without
// values.
void Query::prepare()
{
    requireConnection(m_connection, m_name).session();
}

void Query::open()
{
    if (m_active)
        return;
    Session &session = requireConnection(m_connection, m_name).session();
    // Collected before anything is executed, so a parameter without a value stops the query before
    // it reaches the store.
    const QList<BoundParam> params = boundParams();
    // The store's failure as the store says it: it names the table and the file, and the
    // query's own name would tell the user nothing.
    std::unique_ptr<RowCursor> cursor = session.execute(text(), params);
    bindFields(cursor->columns());
    startCursor(std::move(cursor));
    attach();
}

// Runs the statement for its effect: a returned cursor is discarded at once, no fields are bound
// and the data set stays closed.
void Query::execSql()
{
    close();
    Session &session = requireConnection(m_connection, m_name).session();
    session.execute(text(), boundParams());
}

void Query::close()
{
    DataSet::close();
}

} // namespace engine
