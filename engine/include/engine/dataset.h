#pragma once
// The data components: a table and a query over one named connection, each with declared
// field components. Opening binds every declared field to the column of the same name and
// checks its kind; only declared columns can be reached. Components hold a pointer to their
// connection, which must outlive them. Failures are raised as engine::Error (error.h) with the
// component's name first.
#include "engine/column.h"
#include "engine/driver.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace engine {

class Connection;
class DataSet;

// The kinds a field component may be declared as.
enum class FieldKind { String, Float, DateTime };

// One declared column of a table or query. Owned by its data set.
class Field
{
public:
    const QString &componentName() const { return m_componentName; }
    const QString &fieldName() const { return m_fieldName; }
    FieldKind kind() const { return m_kind; }
    int size() const { return m_size; }

    // Reads require an open data set positioned on a row (or a started row).
    bool isNull() const;
    QString asString() const; // NULL gives ""
    double asFloat() const; // NULL gives 0
    QDateTime asDateTime() const; // NULL gives an invalid QDateTime

    // Writes require a started row (Table::insert). Text is cut to the declared size.
    void setAsString(const QString &value);
    void setAsFloat(double value);
    void setAsDateTime(const QDateTime &value);
    void clear();

private:
    friend class DataSet;
    Field(DataSet *owner, const QString &componentName, const QString &fieldName, FieldKind kind,
        int size);
    QVariant &slot() const;

    DataSet *m_owner;
    QString m_componentName;
    QString m_fieldName;
    FieldKind m_kind;
    int m_size;
    int m_column = -1; // bound column index while open
};

// What a table and a query share: the connection, the declared fields and the current row.
class DataSet
{
public:
    DataSet(const QString &name, Connection *connection);
    virtual ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    const QString &name() const { return m_name; }
    Connection *connection() const { return m_connection; }

    // Declares a field component; requires: closed. The data set owns it.
    Field *addField(
        const QString &componentName, const QString &fieldName, FieldKind kind, int size = 0);
    // Throws FieldNotFoundError naming the data set and the field when none is declared.
    Field *fieldByName(const QString &fieldName) const;
    const QList<Field *> &fields() const { return m_fieldList; }

    bool active() const { return m_active; }
    bool eof() const { return m_eof; }
    void next();
    // Closing what is not open does nothing. A started, unposted row is dropped.
    virtual void close();

protected:
    // Binds the declared fields to `columns`; throws FieldNotFoundError / TypeMismatchError.
    void bindFields(const ColumnList &columns);
    void startCursor(std::unique_ptr<RowCursor> cursor);

    // Marks the data set open on its connection, so closing the connection closes it.
    void attach();

    QString m_name;
    Connection *m_connection;
    QList<Field *> m_fieldList;
    std::unique_ptr<RowCursor> m_cursor;
    QVariantList m_row; // the current row (bound columns only)
    QVariantList m_insertRow; // the started row while inserting
    ColumnList m_columns; // the bound columns while open
    bool m_active = false;
    bool m_eof = true;
    bool m_inserting = false;

private:
    friend class Field;
    void fetch();
};

// A table component over one table of the connection, opened for reading and appending, or
// for reading only: when its own ReadOnly is set (a register the program only reads), or when
// its connection is read-only (Connection::readOnly), whatever ReadOnly says.
class Table : public DataSet
{
public:
    Table(const QString &name, Connection *connection);
    ~Table() override;

    QString tableName() const { return m_tableName; }
    void setTableName(const QString &tableName); // requires: closed
    // The table's own ReadOnly; false does not make a table writable on a read-only connection.
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly); // requires: closed

    // Opens the connection if needed, opens the table and binds the fields; positioned on
    // the first row. Opened for appending, the store readies the table for appends first and
    // refuses one it cannot write (TableHandle::prepareAppend); opened for reading only, the
    // table may sit where nothing can be written.
    void open();
    // Starts a new row holding what the store gives a new row. Requires: open. Throws
    // engine::Error when the table is open for reading only, by its own ReadOnly or on a
    // read-only connection, naming which.
    void insert();
    // Stores the started row at once, or throws and leaves it unstored (still started).
    void post();
    void close() override;

private:
    // Why the table is open for reading only, as insert()'s message says it; empty when it may
    // take rows.
    QString readOnlyReason() const;

    QString m_tableName;
    bool m_readOnly = false;
    std::unique_ptr<TableHandle> m_handle;
};

// One parameter of a query, derived from the text.
struct QueryParam
{
    QString name;
    QVariant value;
    void setAsDateTime(const QDateTime &value);
};

// A query component: the text is a list of lines; every change closes the query and derives
// the parameter list anew (a colon followed by a name, outside a quoted literal; a name may
// hold '$', as SQLite and the servers read it). A name that was in the list before keeps its
// place and value; new names follow in order of appearance.
class Query : public DataSet
{
public:
    Query(const QString &name, Connection *connection);
    ~Query() override;

    const QStringList &sql() const { return m_sql; }
    void setSql(const QStringList &lines);
    void insertLine(int position, const QString &line);
    // The lines joined, each followed by CR LF.
    QString text() const;

    QList<QueryParam> &params() { return m_params; }
    // Throws engine::Error naming the query when there is no such parameter.
    QueryParam &paramByName(const QString &name);

    void prepare(); // checks the connection opens; the statement runs on open()
    // Runs the statement and binds the fields; positioned on the first row, eof at once when
    // the result is empty. The rows are fixed here: later writes do not change them. Throws
    // engine::Error naming the query when a parameter has no value, and the store's own failure
    // as it is (it names the table) when the store refuses the statement.
    void open();
    // Runs a statement that returns no rows (INSERT); closes the query first.
    void execSql();
    void close() override;

private:
    void deriveParams();
    QList<BoundParam> boundParams() const;

    QStringList m_sql;
    QList<QueryParam> m_params;
};

} // namespace engine
