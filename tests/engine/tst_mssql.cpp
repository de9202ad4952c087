// The MSSQL driver without a SQL Server (none can run here): the connection string it builds
// from an alias's lines, the way it fails against a server that takes the connection and
// never answers, and which failures mark its session lost.
#include "engine/connection.h"
#include "engine/drivers/builtin.h"
#include "engine/drivers/odbc_driver.h"
#include "engine/error.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QTcpServer>
#include <QTest>

using namespace engine;

namespace {

ParamLines lines(const QStringList &list)
{
    ParamLines params;
    for (const QString &line : list)
        params.add(line);
    return params;
}

const QString FreeTds = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");

} // namespace

class TestMssql : public QObject
{
    Q_OBJECT

private slots:
    void buildsConnectionString_data();
    void buildsConnectionString();
    void refusesAliasWithoutServer();
    void setsLoginTimeout_data();
    void setsLoginTimeout();
    void failsWithinLoginTimeoutOnSilentServer();
    void refusesPasswordThatWouldAddAttributes();
    void tellsLinkFailures_data();
    void tellsLinkFailures();
};

void TestMssql::buildsConnectionString_data()
{
    QTest::addColumn<odbc::Manager>("manager");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("expected");
    const auto freeTds = odbc::Manager::FreeTds;
    const auto windows = odbc::Manager::Windows;
    const QString driver
        = QStringLiteral("DRIVER={%1};")
              .arg(QFileInfo::exists(FreeTds) ? FreeTds : QStringLiteral("FreeTDS"));
    QTest::newRow("alias with every line")
        << freeTds
        << QStringList { "SERVER NAME=sqlserver01", "PORT=1433", "DATABASE NAME=Confeccao",
               "TDS VERSION=7.4", "USER NAME=sa", "password=Segredo-991" }
        << driver
            + "SERVER={sqlserver01};PORT={1433};DATABASE={Confeccao};TDS_Version={7.4};"
              "ClientCharset={UTF-8}";
    QTest::newRow("HOST instead of SERVER NAME")
        << freeTds << QStringList { "HOST=10.1.1.9", "DATABASE NAME=Dados" }
        << driver + "SERVER={10.1.1.9};DATABASE={Dados};ClientCharset={UTF-8}";
    QTest::newRow("braces and semicolons stay inside their value")
        << freeTds << QStringList { "SERVER NAME=evil};UID=x;{", "DATABASE NAME=a;b" }
        << driver + "SERVER={evil}};UID=x;{};DATABASE={a;b};ClientCharset={UTF-8}";
    QTest::newRow("driver named by the alias")
        << freeTds << QStringList { "ODBC DRIVER=FreeTDS", "SERVER NAME=s" }
        << "DRIVER={FreeTDS};SERVER={s};ClientCharset={UTF-8}";
    // Windows' SQL Server drivers take no PORT and know nothing of FreeTDS's lines.
    QTest::newRow("Windows: every line")
        << windows
        << QStringList { "SERVER NAME=sqlserver01", "PORT=1433", "DATABASE NAME=Confeccao",
               "TDS VERSION=7.4", "USER NAME=sa", "password=Segredo-991" }
        << "DRIVER={SQL Server};SERVER={sqlserver01,1433};DATABASE={Confeccao}";
    QTest::newRow("Windows: named instance, driver named by the alias")
        << windows
        << QStringList { "ODBC DRIVER=ODBC Driver 17 for SQL Server", "HOST=servidor\\SQLEXPRESS" }
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER={servidor\\SQLEXPRESS}";
    QTest::newRow("Windows: braces and semicolons stay inside their value")
        << windows << QStringList { "SERVER NAME=evil};UID=x;{", "PORT=1;UID=y" }
        << "DRIVER={SQL Server};SERVER={evil}};UID=x;{,1;UID=y}";
}

void TestMssql::buildsConnectionString()
{
    QFETCH(odbc::Manager, manager);
    QFETCH(QStringList, params);
    QFETCH(QString, expected);
    const QString text = odbc::connectionString(lines(params), manager);
    QCOMPARE(text, expected);
    QVERIFY(!text.contains(QLatin1String("Segredo")));
    QVERIFY(!text.contains(QLatin1String("PWD=")));
}

void TestMssql::refusesAliasWithoutServer()
{
    try {
        odbc::connectionString(lines({ "DATABASE NAME=Dados" }));
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.message(), QStringLiteral("MSSQL: no server given (SERVER NAME or HOST)"));
    }
}

void TestMssql::setsLoginTimeout_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default") << QStringList {}
                             << "SQL_ATTR_LOGIN_TIMEOUT=10;SQL_ATTR_CONNECTION_TIMEOUT=10";
    QTest::newRow("from the alias") << QStringList { "LOGIN TIMEOUT=3" }
                                    << "SQL_ATTR_LOGIN_TIMEOUT=3;SQL_ATTR_CONNECTION_TIMEOUT=3";
    QTest::newRow("not a number") << QStringList { "LOGIN TIMEOUT=soon" }
                                  << "SQL_ATTR_LOGIN_TIMEOUT=10;SQL_ATTR_CONNECTION_TIMEOUT=10";
}

void TestMssql::setsLoginTimeout()
{
    QFETCH(QStringList, params);
    QFETCH(QString, expected);
    QCOMPARE(odbc::connectOptions(lines(params)), expected);
}

// FreeTDS alone waits for minutes on a server that accepts the connection and never
// answers; the listener below never reads, so the login must end by its timeout.
void TestMssql::failsWithinLoginTimeoutOnSilentServer()
{
    if (!QFileInfo::exists(FreeTds))
        QSKIP("FreeTDS's ODBC driver (tdsodbc) is not installed");
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString password = QStringLiteral("Senha-Distinta-4417");
    const ParamLines params
        = lines({ "SERVER NAME=127.0.0.1", QStringLiteral("PORT=%1").arg(silent.serverPort()),
            "DATABASE NAME=Confeccao", "TDS VERSION=7.4", "LOGIN TIMEOUT=3", "USER NAME=sa",
            QStringLiteral("password=") + password });
    QElapsedTimer timer;
    timer.start();
    QString message;
    try {
        openMssqlSession(params);
    } catch (const Error &error) {
        message = error.message();
    }
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(!message.isEmpty(), "the connection opened");
    QVERIFY2(message.startsWith(QStringLiteral("cannot connect to '127.0.0.1:%1/Confeccao' as "
                                               "user 'sa': ")
                                    .arg(silent.serverPort())),
        qPrintable(message));
    QVERIFY(!message.contains(password));
    // A bound, not a speed measurement: without the timeout this takes minutes.
    QVERIFY2(elapsed < 30000, qPrintable(QString::number(elapsed)));
}

void TestMssql::refusesPasswordThatWouldAddAttributes()
{
    const QString password = QStringLiteral("x;Trusted_Connection=yes");
    try {
        openMssqlSession(lines(
            { "SERVER NAME=127.0.0.1", "USER NAME=sa", QStringLiteral("password=") + password }));
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.message(),
            QStringLiteral("MSSQL: the password for user 'sa' holds ';', "
                           "'{' or '}', which cannot be handed to the ODBC "
                           "driver safely"));
    }
}

// A session is only lost on a link failure: any other error (a syntax error, a refused
// login, a missing table) leaves the connection as it is. A link drop cannot be made here
// without a server that gets through the login, so the rule is checked on the errors as Qt's
// ODBC driver words them: the records' descriptions, then their SQLSTATEs joined by ';'.
void TestMssql::tellsLinkFailures_data()
{
    QTest::addColumn<QString>("driverText");
    QTest::addColumn<QString>("databaseText");
    QTest::addColumn<QString>("nativeCode");
    QTest::addColumn<bool>("lost");
    const QString freeTds = QStringLiteral("[FreeTDS][SQL Server]");
    QTest::newRow("communication link failure")
        << "QODBC: Unable to execute statement" << freeTds + "Write to the server failed, 08S01"
        << "20006" << true;
    QTest::newRow("no connection made")
        << "QODBC: Unable to connect" << freeTds + "Unable to connect to data source, 08001"
        << "0" << true;
    QTest::newRow("connection not open")
        << "QODBC: Unable to execute statement" << freeTds + "Connection not open, 08003"
        << "0" << true;
    QTest::newRow("connection failed in a transaction")
        << "QODBC: Unable to execute statement"
        << freeTds + "Communication link failure during transaction, 08007"
        << "0" << true;
    QTest::newRow("link failure after a warning") << "QODBC: Unable to fetch next"
                                                  << freeTds + "Changed database context. "
            + freeTds + "Read from the server failed, 01000;08S01"
                                                  << "5701;20004" << true;
    QTest::newRow("state in lower case") << "" << freeTds + "Read from the server failed, 08s01"
                                         << "" << true;
    QTest::newRow("state in the native code") << "QODBC: Unable to execute statement"
                                              << ""
                                              << "08S01" << true;
    QTest::newRow("state in the driver text") << "[unixODBC] 08003 Connection not open"
                                              << ""
                                              << "" << true;
    QTest::newRow("syntax error") << "QODBC: Unable to execute statement"
                                  << freeTds + "Incorrect syntax near 'FROM', 42000"
                                  << "102" << false;
    QTest::newRow("refused login")
        << "QODBC: Unable to connect" << freeTds + "Login failed for user 'sa', 28000"
        << "18456" << false;
    QTest::newRow("connection rejected is no lost link")
        << "QODBC: Unable to connect" << freeTds + "Server rejected the connection, 08004"
        << "0" << false;
    QTest::newRow("state inside a longer number") << "" << freeTds + "Error 108001, 42000"
                                                  << "108001" << false;
    QTest::newRow("no error") << ""
                              << ""
                              << "" << false;
}

void TestMssql::tellsLinkFailures()
{
    QFETCH(QString, driverText);
    QFETCH(QString, databaseText);
    QFETCH(QString, nativeCode);
    QFETCH(bool, lost);
    QCOMPARE(odbc::isLinkFailure(
                 QSqlError(driverText, databaseText, QSqlError::StatementError, nativeCode)),
        lost);
}

QTEST_GUILESS_MAIN(TestMssql)
#include "tst_mssql.moc"
