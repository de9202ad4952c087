// MSSQL: SQL Server through Qt's ODBC driver, connected without a DSN: over FreeTDS on Linux,
// over Windows' own ODBC manager and its SQL Server driver on Windows. Qt's ODBC driver runs
// with autocommit on, so every append and statement is stored when it returns, as the program
// starts no transaction.
//
// TDS carries one result at a time on a connection: a query's rows are therefore read into
// memory when it opens (which also fixes them), while a table scan streams and must end
// before the next append on the same connection.
#include "drivers/odbc_driver.h"

#include "core/builtin_drivers.h"
#include "drivers/client_guard.h"
#include "drivers/server_text.h"
#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/error.h"

#include "engine/stop.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace engine {

namespace odbc {

namespace {

// Debian's tdsodbc; named by path so that no odbcinst.ini entry is needed.
constexpr auto FreeTdsLibrary = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

// The two managers read a braced value in different ways, so each gets its own rule.
// Windows' ODBC manager and its SQL Server drivers follow ODBC's rule: a braced value ends at a
// '}' that is not doubled, and "}}" inside it stands for one '}', so any value can go over with
// its '}' doubled. FreeTDS (1.3, Debian 12's) reads a braced value up to the first "}" that a
// ";" follows and takes every byte before it as it stands: "}}" is not read back as one "}".
// So for FreeTDS each value goes between braces unchanged, every attribute is closed by a ";",
// the last one too, and a value holding "};" cannot be handed over at all. The attributes end
// in ";" for Windows too, which its grammar allows, so that the login can follow either.
bool bracable(const QString &value, Manager manager)
{
    return manager == Manager::Windows || !value.contains(QLatin1String("};"));
}

QString braced(const QString &value, Manager manager)
{
    Q_ASSERT(bracable(value, manager));
    QString text = value;
    if (manager == Manager::Windows)
        text.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + text + QLatin1Char('}');
}

QString bracedLine(const QString &line, const QString &value, Manager manager)
{
    if (!bracable(value, manager))
        throw Error(QCoreApplication::translate("SqlServer",
            "MSSQL: %1 '%2' holds \"};\", which the ODBC driver cannot be "
            "handed")
                        .arg(line, value));
    return braced(value, manager);
}

} // namespace

QString connectionString(const ParamLines &params, Manager manager)
{
    QString server = params.value(QStringLiteral("SERVER NAME")).trimmed();
    if (server.isEmpty())
        server = params.value(QStringLiteral("HOST")).trimmed();
    if (server.isEmpty())
        throw Error(QCoreApplication::translate(
            "SqlServer", "MSSQL: no server given (SERVER NAME or HOST)"));
    const bool freeTds = manager == Manager::FreeTds;
    QString driver = params.value(QStringLiteral("ODBC DRIVER")).trimmed();
    if (driver.isEmpty() && !freeTds)
        driver = QStringLiteral("SQL Server");
    else if (driver.isEmpty())
        driver = QFileInfo::exists(QLatin1String(FreeTdsLibrary)) ? QLatin1String(FreeTdsLibrary)
                                                                  : QStringLiteral("FreeTDS");
    const QString port = params.value(QStringLiteral("PORT")).trimmed();
    if (!freeTds && !port.isEmpty())
        server += QLatin1Char(',') + port;
    QString text = QStringLiteral("DRIVER=")
        + bracedLine(QStringLiteral("ODBC DRIVER"), driver, manager) + QStringLiteral(";SERVER=")
        + bracedLine(QStringLiteral("SERVER NAME"), server, manager) + u';';
    if (freeTds && !port.isEmpty())
        text += QStringLiteral("PORT=") + bracedLine(QStringLiteral("PORT"), port, manager) + u';';
    const QString database = params.value(QStringLiteral("DATABASE NAME")).trimmed();
    if (!database.isEmpty())
        text += QStringLiteral("DATABASE=")
            + bracedLine(QStringLiteral("DATABASE NAME"), database, manager) + u';';
    if (!freeTds)
        return text;
    text += QStringLiteral("TDS_Version=") + braced(tdsVersion(params), manager) + u';';
    text += QStringLiteral("ClientCharset={UTF-8};");
    return text;
}

QString tdsVersion(const ParamLines &params)
{
    // FreeTDS bounds the login by SQL_ATTR_LOGIN_TIMEOUT only for the versions of SQL Server;
    // left to negotiate ("auto", or no line), or told 5.0 (Sybase's), it waits for ever on a
    // server that takes the connection and never answers. 7.4 is what SQL Server 2012 and later
    // speak; an older server answers the login with its own version, which FreeTDS then uses.
    const QString version = params.value(QStringLiteral("TDS VERSION")).trimmed();
    if (version.isEmpty() || version.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("7.4");
    static const QStringList known = { QStringLiteral("7.0"), QStringLiteral("7.1"),
        QStringLiteral("7.2"), QStringLiteral("7.3"), QStringLiteral("7.4") };
    if (!known.contains(version))
        throw Error(QCoreApplication::translate("SqlServer",
            "MSSQL: TDS VERSION '%1' is not one the driver speaks with SQL "
            "Server: 7.0, 7.1, 7.2, 7.3 or 7.4 (or no line, for 7.4)")
                        .arg(version));
    return version;
}

QString loginString(
    const QString &user, const QString &password, bool withPassword, Manager manager)
{
    QString text;
    if (!user.isEmpty())
        text += QStringLiteral("UID=") + bracedLine(QStringLiteral("USER NAME"), user, manager)
            + u';';
    if (withPassword) {
        if (!bracable(password, manager))
            throw Error(QCoreApplication::translate("SqlServer",
                "MSSQL: the password for user '%1' holds \"};\", which the "
                "ODBC driver cannot be handed")
                            .arg(user));
        text += QStringLiteral("PWD=") + braced(password, manager) + u';';
    }
    return text;
}

int loginTimeout(const ParamLines &params)
{
    bool ok = false;
    const int seconds = params.value(QStringLiteral("LOGIN TIMEOUT")).trimmed().toInt(&ok);
    return ok && seconds > 0 ? seconds : 10;
}

int answerTimeout(const ParamLines &params)
{
    return servers::seconds(params, QStringLiteral("TIMEOUT"), 60, QStringLiteral("MSSQL"));
}

QString connectOptions(const ParamLines &params)
{
    return QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1")
        .arg(loginTimeout(params));
}

bool isLinkFailure(const QSqlError &error)
{
    // Qt 6's ODBC driver ends the database text with the SQLSTATEs of the diagnostic records,
    // joined by ';', and keeps the drivers' own numbers in the native code; older versions put
    // a SQLSTATE there, so all three are searched.
    static const QRegularExpression linkState(
        QStringLiteral("(?<![0-9A-Za-z])08(S01|001|003|007)(?![0-9A-Za-z])"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &text :
        { error.nativeErrorCode(), error.driverText(), error.databaseText() })
        if (linkState.match(text).hasMatch())
            return true;
    return false;
}

} // namespace odbc

namespace {

QString errorText(const QSqlError &error)
{
    QStringList parts;
    if (!error.databaseText().isEmpty())
        parts << error.databaseText().trimmed();
    if (!error.driverText().isEmpty() && !error.databaseText().contains(error.driverText()))
        parts << error.driverText().trimmed();
    QString text = parts.join(QLatin1String("; "));
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.isEmpty() ? QCoreApplication::translate("SqlServer", "the driver gave no reason")
                          : text;
}

// ODBC's own codes for a field's type, as QSqlField::typeID() reports them.
constexpr int OdbcNumeric = 2;
constexpr int OdbcDecimal = 3;
constexpr int OdbcSmallInt = 5;
constexpr int OdbcTinyInt = -6;
constexpr int OdbcDate = 91;
constexpr int OdbcTime = 92;
constexpr int OdbcLongVarChar = -1;
constexpr int OdbcWLongVarChar = -10;

ColumnList columnsOf(const QSqlRecord &record)
{
    ColumnList columns;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        ColumnInfo column;
        column.name = field.name();
        const int odbcType = field.typeID();
        switch (field.metaType().id()) {
        case QMetaType::QString:
            if (odbcType == OdbcLongVarChar || odbcType == OdbcWLongVarChar) {
                column.kind = ColumnKind::Memo;
            } else {
                column.kind = ColumnKind::String;
                column.size = qMax(field.length(), 0);
            }
            break;
        case QMetaType::Double:
            column.kind = ColumnKind::Float;
            break;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::Char:
            column.kind = ColumnKind::SmallInt;
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            column.kind = odbcType == OdbcSmallInt || odbcType == OdbcTinyInt ? ColumnKind::SmallInt
                                                                              : ColumnKind::Integer;
            if (odbcType == OdbcNumeric || odbcType == OdbcDecimal)
                column.kind = ColumnKind::Float;
            break;
        case QMetaType::Bool:
            column.kind = ColumnKind::Boolean;
            break;
        case QMetaType::QDate:
            column.kind = ColumnKind::Date;
            break;
        case QMetaType::QTime:
            column.kind = ColumnKind::Time;
            break;
        case QMetaType::QDateTime:
            column.kind = odbcType == OdbcDate ? ColumnKind::Date
                : odbcType == OdbcTime         ? ColumnKind::Time
                                               : ColumnKind::DateTime;
            break;
        case QMetaType::QByteArray:
            column.kind = ColumnKind::Blob;
            break;
        default:
            column.kind = ColumnKind::Bytes;
            break;
        }
        columns.append(column);
    }
    return columns;
}

// Values as the engine passes them: integers as qint64, date-times as zone-less UTC.
QVariant engineValue(const QVariant &value)
{
    if (value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::UChar:
    case QMetaType::Char:
        return value.toLongLong();
    case QMetaType::QDateTime: {
        const QDateTime local = value.toDateTime();
        return QDateTime(local.date(), local.time(), Qt::UTC);
    }
    default:
        return value;
    }
}

// What Qt's ODBC driver binds: a zone-less date-time travels as its wall-clock reading.
QVariant boundValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        return QDateTime(dateTime.date(), dateTime.time());
    }
    return value;
}

QString bracketed(const QString &identifier)
{
    QString text = identifier;
    text.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + text + QLatin1Char(']');
}

struct OdbcConnection
{
    QString name; // the QSqlDatabase connection name
    QString server; // as messages name it: "server/database"
    bool lost = false; // a failure showed the link to the server gone
    // The link's sockets, closed by the watchdog when a statement or a fetch waits longer than
    // TIMEOUT (neither Qt's driver nor the connection string can give FreeTDS a statement
    // timeout) or when the program is ending.
    QList<servers::SocketCutter::Socket> link;
    std::unique_ptr<servers::CallWatchdog> watchdog;
    ~OdbcConnection()
    {
        const servers::CallWatchdog::Call call(watchdog.get(), std::chrono::seconds(5));
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }

    servers::CallWatchdog::Call watch() { return servers::CallWatchdog::Call(watchdog.get()); }

    void refuseWhenStopping() const
    {
        if (stopRequested())
            throw StopError(QCoreApplication::translate(
                "SqlServer", "'%1': nothing more is asked of the server: the program is ending")
                                .arg(server));
    }

    // `uncertain`: the failed call handed the server a row to store.
    [[noreturn]] void raise(const QString &what, const QSqlError &error, bool uncertain = false)
    {
        const bool cut = watchdog && watchdog->actedOnCall();
        if (cut || odbc::isLinkFailure(error))
            lost = true;
        QString reason = errorText(error);
        if (cut)
            reason = stopRequested()
                ? QCoreApplication::translate(
                    "SqlServer", "the call was cut short: the program is ending")
                : QCoreApplication::translate("SqlServer",
                    "the server did not answer within %1 seconds (TIMEOUT of the alias)")
                      .arg(std::chrono::duration_cast<std::chrono::seconds>(watchdog->limit())
                               .count());
        const QString message
            = QCoreApplication::translate("SqlServer", "%1 on '%2': %3").arg(what, server, reason);
        if (stopRequested())
            throw StopError(message);
        if (uncertain && lost)
            throw UncertainWriteError(QCoreApplication::translate("SqlServer", "%1 on '%2': %3")
                                          .arg(what, server,
                                              QCoreApplication::translate("SqlServer",
                                                  "the answer was lost, so the row may have been "
                                                  "stored (%1)")
                                                  .arg(reason)));
        throw Error(message);
    }
};
using ConnectionPtr = std::shared_ptr<OdbcConnection>;

class QueryCursor : public RowCursor
{
public:
    QueryCursor(ConnectionPtr connection, QSqlQuery query, ColumnList columns, QString what)
        : m_connection(std::move(connection)),
          m_query(std::move(query)),
          m_columns(std::move(columns)),
          m_what(std::move(what))
    { }
    const ColumnList &columns() const override { return m_columns; }
    bool next() override
    {
        m_connection->refuseWhenStopping();
        const auto call = m_connection->watch();
        if (m_query.next())
            return true;
        if (m_query.lastError().isValid())
            m_connection->raise(m_what, m_query.lastError());
        m_query.finish();
        return false;
    }
    QVariant value(int column) const override { return engineValue(m_query.value(column)); }

private:
    ConnectionPtr m_connection;
    QSqlQuery m_query;
    ColumnList m_columns;
    QString m_what;
};

QSqlQuery newQuery(const ConnectionPtr &connection)
{
    QSqlQuery query(connection->db());
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    return query;
}

class MssqlTable : public TableHandle
{
public:
    MssqlTable(ConnectionPtr connection, const QString &name)
        : m_connection(std::move(connection)), m_name(name)
    {
        // Describes the columns without reading a row.
        m_connection->refuseWhenStopping();
        const auto call = m_connection->watch();
        QSqlQuery query = newQuery(m_connection);
        if (!query.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(bracketed(name))))
            m_connection->raise(
                QCoreApplication::translate("SqlServer", "cannot open table '%1'").arg(name),
                query.lastError());
        m_columns = columnsOf(query.record());
    }

    const ColumnList &columns() const override { return m_columns; }

    std::unique_ptr<RowCursor> scan() override
    {
        const QString what
            = QCoreApplication::translate("SqlServer", "cannot read table '%1'").arg(m_name);
        m_connection->refuseWhenStopping();
        const auto call = m_connection->watch();
        QSqlQuery query = newQuery(m_connection);
        if (!query.exec(QStringLiteral("SELECT * FROM %1").arg(bracketed(m_name))))
            m_connection->raise(what, query.lastError());
        return std::make_unique<QueryCursor>(m_connection, std::move(query), m_columns, what);
    }

    // The server applies its defaults on insert; none are known before.
    QVariantList newRow() const override
    {
        QVariantList row;
        row.resize(m_columns.size());
        return row;
    }

    // Only the columns that hold a value are inserted, so the server's DEFAULT applies to
    // the rest.
    void append(const QVariantList &row) override
    {
        QStringList names;
        QStringList marks;
        QVariantList values;
        for (int i = 0; i < m_columns.size() && i < row.size(); ++i) {
            if (row.at(i).isValid() && !row.at(i).isNull()) {
                names << bracketed(m_columns.at(i).name);
                marks << QStringLiteral("?");
                values << boundValue(row.at(i));
            }
        }
        const QString sql = names.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(bracketed(m_name))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(bracketed(m_name), names.join(QLatin1String(", ")),
                      marks.join(QLatin1String(", ")));
        const QString what
            = QCoreApplication::translate("SqlServer", "cannot append a row to table '%1'")
                  .arg(m_name);
        m_connection->refuseWhenStopping();
        const auto call = m_connection->watch();
        QSqlQuery query = newQuery(m_connection);
        if (!query.prepare(sql))
            m_connection->raise(what, query.lastError());
        for (const QVariant &value : std::as_const(values))
            query.addBindValue(value);
        // Autocommit: a row the server got is stored unless it said otherwise.
        if (!query.exec())
            m_connection->raise(what, query.lastError(), true);
    }

private:
    ConnectionPtr m_connection;
    QString m_name;
    ColumnList m_columns;
};

class MssqlSession : public Session
{
public:
    explicit MssqlSession(ConnectionPtr connection) : m_connection(std::move(connection)) { }

    std::unique_ptr<TableHandle> openTable(const QString &name) override
    {
        return std::make_unique<MssqlTable>(m_connection, name);
    }

    std::unique_ptr<RowCursor> execute(const QString &sql, const QList<BoundParam> &params) override
    {
        QStringList names;
        for (const BoundParam &param : params)
            names.append(param.name);
        const servers::PositionalSql positional = servers::toPositional(sql, names);
        const QString what = QCoreApplication::translate("SqlServer", "statement failed");
        m_connection->refuseWhenStopping();
        const auto call = m_connection->watch();
        QSqlQuery query = newQuery(m_connection);
        if (!query.prepare(positional.text))
            m_connection->raise(what, query.lastError());
        for (qsizetype i = 0; i < positional.names.size(); ++i) {
            const QString &name = positional.names.at(i);
            const auto found
                = i < params.size() && params.at(i).name.compare(name, Qt::CaseInsensitive) == 0
                ? params.cbegin() + i
                : std::find_if(params.cbegin(), params.cend(), [&](const BoundParam &p) {
                      return p.name.compare(name, Qt::CaseInsensitive) == 0;
                  });
            if (found == params.cend())
                throw Error(QCoreApplication::translate("SqlServer", "parameter '%1' has no value")
                                .arg(name));
            query.addBindValue(boundValue(found->value));
        }
        if (!query.exec())
            m_connection->raise(what, query.lastError());
        if (!query.isSelect())
            return std::make_unique<servers::ListCursor>(ColumnList(), QList<QVariantList>());
        const ColumnList columns = columnsOf(query.record());
        QList<QVariantList> rows;
        while (query.next()) {
            QVariantList row;
            row.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i)
                row.append(engineValue(query.value(i)));
            rows.append(row);
        }
        if (query.lastError().isValid())
            m_connection->raise(what, query.lastError());
        return std::make_unique<servers::ListCursor>(columns, std::move(rows));
    }

    bool lost() const override { return m_connection->lost; }

private:
    ConnectionPtr m_connection;
};

} // namespace

std::unique_ptr<Session> openMssqlSession(const ParamLines &params)
{
    static QAtomicInt counter;
    const QString connectionString = odbc::connectionString(params);
    const QString user = params.value(QStringLiteral("USER NAME"));
    const int loginTimeout = odbc::loginTimeout(params);
    const int answerTimeout = odbc::answerTimeout(params);
    auto connection = std::make_shared<OdbcConnection>();
    connection->name = QStringLiteral("engine-mssql-%1").arg(counter.fetchAndAddRelaxed(1));
    QString server = params.value(QStringLiteral("SERVER NAME")).trimmed();
    if (server.isEmpty())
        server = params.value(QStringLiteral("HOST")).trimmed();
    const QString port = params.value(QStringLiteral("PORT")).trimmed();
    // A named instance's port is the browser's answer; without a port either, SQL Server's.
    const int linkPort = !port.isEmpty()     ? port.toInt()
        : server.contains(QLatin1Char('\\')) ? 0
                                             : 1433;
    if (!port.isEmpty())
        server += QLatin1Char(':') + port;
    const QString database = params.value(QStringLiteral("DATABASE NAME")).trimmed();
    connection->server = database.isEmpty() ? server : server + QLatin1Char('/') + database;
    connection->refuseWhenStopping();

    // Qt's ODBC driver would append ";UID=...;PWD=..." as they are, without braces, so that a
    // ';' or a brace in them would add attributes of their own: they go into the string here,
    // braced like every other value, and open() is handed none. The messages are built from
    // the server's name and the user's, never from this string.
    QString password = params.value(QStringLiteral("PASSWORD"));
    QString login = odbc::loginString(user, password, params.contains(QStringLiteral("PASSWORD")));
    servers::wipe(password);
    QString full = connectionString + login;
    servers::wipe(login);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connection->name);
        if (!db.isValid()) {
            servers::wipe(full);
            throw Error(QCoreApplication::translate(
                "SqlServer", "MSSQL: Qt's ODBC driver (QODBC) is not installed: %1")
                            .arg(errorText(db.lastError())));
        }
        db.setDatabaseName(full);
        db.setConnectOptions(odbc::connectOptions(params));
        // FreeTDS bounds the login by its timeout, but neither the browser's answer for a named
        // instance (it asks up to 16 times, a second each) nor the queries Qt's driver sends once
        // logged in: the whole open runs under a watchdog that closes the sockets it opened at
        // LOGIN TIMEOUT, or at once when the program is ending.
        const servers::SocketCutter sockets(linkPort);
        bool opened = false;
        bool silent = false;
        {
            servers::CallWatchdog guard(std::chrono::seconds(loginTimeout), std::chrono::seconds(1),
                [&sockets](servers::CallWatchdog::Stage) { sockets.cut(); });
            const servers::CallWatchdog::Call call(&guard);
            QElapsedTimer waited;
            waited.start();
            opened = db.open();
            // FreeTDS's own login timeout may have come first, with the same meaning.
            silent = guard.actedOnCall()
                || (!opened && waited.elapsed() >= qint64(loginTimeout) * 1000 - 500);
        }
        // The session never logs in again: a lost link opens a new one from the connection's
        // lines. Once the database object lets go of the string, ours is its only copy.
        db.setDatabaseName(connectionString);
        servers::wipe(full);
        const QString as = user.isEmpty()
            ? QString()
            : QCoreApplication::translate("SqlServer", " as user '%1'").arg(user);
        if (stopRequested()) {
            db.close();
            throw StopError(QCoreApplication::translate(
                "SqlServer", "the connection to '%1' was given up: the program is ending")
                                .arg(connection->server));
        }
        if (silent) {
            db.close();
            throw Error(QCoreApplication::translate("SqlServer",
                "cannot connect to '%1'%2: the server did not answer within %3 seconds (LOGIN "
                "TIMEOUT of the alias); check that the server is running and that the network "
                "reaches it")
                            .arg(connection->server, as)
                            .arg(loginTimeout));
        }
        if (!opened)
            throw Error(QCoreApplication::translate("SqlServer", "cannot connect to '%1'%2: %3")
                            .arg(connection->server, as, errorText(db.lastError())));
        connection->link = sockets.linkSockets();
    }
    OdbcConnection *target = connection.get();
    connection->watchdog = std::make_unique<servers::CallWatchdog>(
        std::chrono::seconds(answerTimeout), std::chrono::seconds(1),
        [target](servers::CallWatchdog::Stage) { servers::SocketCutter::cutLink(target->link); });
    return std::make_unique<MssqlSession>(std::move(connection));
}

} // namespace engine
