#pragma once
// The interface between the data components and a store. A Driver opens a Session from the
// connection's resolved parameter lines; a Session opens table handles and runs statements.
// Drivers convert their store's failures into engine::Error with the store's own text.
#include "engine/column.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace engine {

class ParamLines;

// One bound parameter of a statement, in the order the statement names them.
struct BoundParam
{
    QString name;
    QVariant value; // NULL when invalid
};

// A forward-only stream of rows. A query's result is fixed when the cursor is made: rows
// written afterwards do not change it.
class RowCursor
{
public:
    virtual ~RowCursor() = default;
    virtual const ColumnList &columns() const = 0;
    // Moves to the next row; false past the last one.
    virtual bool next() = 0;
    // Requires: next() returned true.
    virtual QVariant value(int column) const = 0;
};

// One table opened for reading and appending, in shared mode.
class TableHandle
{
public:
    virtual ~TableHandle() = default;
    virtual const ColumnList &columns() const = 0;
    // The rows in the table's own order, fetched as they are stepped through.
    virtual std::unique_ptr<RowCursor> scan() = 0;
    // Readies the table for appends when it is opened for them, so that a table that cannot
    // be written is refused before anything is read rather than at the first append. Throws
    // engine::Error naming the table and the reason. Stores that learn it only when they
    // write (a server's rights) do nothing here.
    virtual void prepareAppend() { }
    // What the store gives a new row, one value per column (NULL where the store has no
    // default).
    virtual QVariantList newRow() const = 0;
    // Stores one row at once (one value per column) or throws and stores nothing.
    virtual void append(const QVariantList &row) = 0;
};

// An open connection to one store.
class Session
{
public:
    virtual ~Session() = default;
    // Throws engine::Error with the store's text when the table does not exist.
    virtual std::unique_ptr<TableHandle> openTable(const QString &name) = 0;
    // Runs a statement with :Name parameters, bound in order of appearance. A SELECT returns
    // its rows; other statements return a cursor with no columns and no rows.
    virtual std::unique_ptr<RowCursor> execute(const QString &sql, const QList<BoundParam> &params)
        = 0;
    // What column `column` of table `table` (names without regard to letter case) holds in a
    // new row that leaves it unset, once the row is stored, as the store tells without writing
    // anything: the value, an invalid QVariant for NULL, or std::nullopt where it cannot tell
    // (a default computed when the row is stored, a store that does not say). Answers on a
    // read-only session too. Throws engine::Error when the table cannot be read.
    virtual std::optional<QVariant> storedDefault(const QString &table, const QString &column)
    {
        Q_UNUSED(table);
        Q_UNUSED(column);
        return std::nullopt;
    }
    // Why appending to table `table` now would be refused as in use by another program (the
    // store's text), or empty when nothing known holds it. Only reads what the store records of
    // its users (a directory's lock files), takes no lock and waits for nothing; a server, which
    // arbitrates its writers itself, says nothing.
    virtual QString busyReason(const QString &table)
    {
        Q_UNUSED(table);
        return QString();
    }
    // True once a failure has shown that the link to the store is gone for good (a server
    // that went away): the connection then drops this session and opens a new one on its
    // next use. A store on local files never loses its session.
    virtual bool lost() const { return false; }
};

using DriverFactory = std::function<std::unique_ptr<Session>(const ParamLines &params)>;

// The line OPEN MODE of a driver's lines: READ/WRITE (also when there is none) or READ ONLY,
// without regard to letter case. A read-only session writes nothing to its store: it refuses
// appends and statements that write, and a directory store also tables left with an append
// that did not finish. Throws engine::Error quoting any other value.
bool openModeReadOnly(const ParamLines &params);

// Drivers by name (STANDARD, INTRBASE, MSSQL are registered by the engine itself). Tests may
// register their own, for instance one that refuses the n-th append.
void registerDriver(const QString &name, DriverFactory factory);
// Throws engine::Error naming the driver when none is registered under that name.
std::unique_ptr<Session> openSession(const QString &driverName, const ParamLines &params);

} // namespace engine
