// The INTRBASE driver against the Firebird test server (scripts/firebird-start). Each run
// creates two databases of its own, one of character set WIN1252 and one of NONE, and drops
// them at the end; without a configured server the server cases skip and say why.
#include "core/builtin_drivers.h"
#include "drivers/firebird_driver.h"
#include "drivers/server_text.h"
#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/error.h"
#include "stock/dados_estoque.h"
#include "tests/engine/dataset_support.h"
#include "tests/engine/firebird_test_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <memory>

using namespace engine;
using testsupport::FirebirdDatabase;
using testsupport::FirebirdServer;

namespace {

QList<QVariantList> allRows(RowCursor &cursor)
{
    QList<QVariantList> rows;
    while (cursor.next()) {
        QVariantList row;
        for (int i = 0; i < cursor.columns().size(); ++i)
            row.append(cursor.value(i));
        rows.append(row);
    }
    return rows;
}

QList<QVariantList> query(
    Session &session, const QString &sql, const QList<BoundParam> &params = {})
{
    auto cursor = session.execute(sql, params);
    return allRows(*cursor);
}

// The handlers of the signals a desktop program ends on, as the process has them now.
QList<quintptr> signalHandling()
{
    QList<quintptr> handlers;
#ifndef Q_OS_WIN
    // Windows has neither SIGHUP nor sigaction(), and its client takes no signal.
    for (const int number : { SIGINT, SIGTERM, SIGHUP }) {
        struct sigaction action;
        sigaction(number, nullptr, &action);
        handlers.append(quintptr(action.sa_handler));
    }
#endif
    return handlers;
}

QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestFirebird : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void firstAttachKeepsTheSignalHandling();
    void attachesThroughTheServer_data();
    void attachesThroughTheServer();
    void refusesEmptyServerName();
    void refusesTimeoutThatIsNoNumber_data();
    void refusesTimeoutThatIsNoNumber();
    void findsThePortOfTheAttach_data();
    void findsThePortOfTheAttach();
    void saysWhenNoServerAnswers_data();
    void saysWhenNoServerAnswers();
    void attachesWithNoTimeouts();
    void turnsNamedParametersPositional_data();
    void turnsNamedParametersPositional();

    void keepsWindowsTextsByteForByte_data();
    void keepsWindowsTextsByteForByte();
    void refusesTextOutsideTheCharacterSet();
    void describesColumnKinds();
    void readsValuesOfEachKind();
    void trimsCharPadding();
    void roundsNumericOnTheServer_data();
    void roundsNumericOnTheServer();
    void appendLeavesUnsetColumnsToDefaults();
    void findsUnquotedTablesByTheirWrittenName();
    void reportsMissingTable();
    void refusesWrongPasswordWithoutShowingIt();
    void fixesResultAtOpen();
    void openTableReadsNoRows();
    void runsTheBalanceQuery();

private:
    Session &session(const QString &charset);
    QString freshTable(const QString &prefix);

    QString m_skip;
    QList<quintptr> m_signalsBefore;
    QList<quintptr> m_signalsAfter;
    FirebirdServer m_server;
    std::unique_ptr<FirebirdDatabase> m_win1252;
    std::unique_ptr<FirebirdDatabase> m_none;
    std::unique_ptr<Session> m_win1252Session;
    std::unique_ptr<Session> m_noneSession;
    int m_tables = 0;
};

#define REQUIRE_SERVER()                                                                           \
    do {                                                                                           \
        if (!m_skip.isEmpty())                                                                     \
            QSKIP(qPrintable(m_skip));                                                             \
    } while (false)

void TestFirebird::initTestCase()
{
    // Before any other call into the client library, which installs its handlers once, at
    // its first attach, whether or not that attach succeeds.
    m_signalsBefore = signalHandling();
    ParamLines nowhere;
    nowhere.add(QStringLiteral("SERVER NAME=127.0.0.1/1:/nowhere.fdb"));
    errorOf([&] { openInterbaseSession(nowhere); });
    m_signalsAfter = signalHandling();

    m_server = FirebirdServer::fromEnvironment(&m_skip);
    if (!m_skip.isEmpty())
        return;
    m_win1252 = std::make_unique<FirebirdDatabase>(
        m_server, QStringLiteral("tst_firebird"), QStringLiteral("WIN1252"));
    m_none = std::make_unique<FirebirdDatabase>(
        m_server, QStringLiteral("tst_firebird"), QStringLiteral("NONE"));
    m_win1252Session = openInterbaseSession(m_win1252->params());
    m_noneSession = openInterbaseSession(m_none->params());
}

void TestFirebird::cleanupTestCase()
{
    m_win1252Session.reset();
    m_noneSession.reset();
    m_win1252.reset();
    m_none.reset();
}

Session &TestFirebird::session(const QString &charset)
{
    return charset == QLatin1String("NONE") ? *m_noneSession : *m_win1252Session;
}

QString TestFirebird::freshTable(const QString &prefix)
{
    return QStringLiteral("%1_%2").arg(prefix).arg(++m_tables);
}

// The client library would put handlers of its own in place of the program's, which shut
// every attachment down on SIGINT or SIGTERM and leave the process running.
void TestFirebird::firstAttachKeepsTheSignalHandling()
{
    QCOMPARE(m_signalsAfter, m_signalsBefore);
}

void TestFirebird::attachesThroughTheServer_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("attachName");
    QTest::newRow("host and path") << "dados.local:/srv/confeccao.fdb"
                                   << "dados.local:/srv/confeccao.fdb";
    QTest::newRow("host, port and path") << "10.0.0.5/3051:/srv/c.fdb"
                                         << "10.0.0.5/3051:/srv/c.fdb";
    QTest::newRow("plain path") << "/srv/confeccao.fdb"
                                << "localhost:/srv/confeccao.fdb";
    QTest::newRow("drive letter path") << "C:\\Sistemas\\Dados\\CONFECCAO.GDB"
                                       << "localhost:C:\\Sistemas\\Dados\\CONFECCAO.GDB";
    QTest::newRow("UNC name") << "\\\\servidor\\Dados\\CONFECCAO.GDB"
                              << "servidor:Dados\\CONFECCAO.GDB";
    QTest::newRow("inet URL") << "inet://servidor/confeccao"
                              << "inet://servidor/confeccao";
    QTest::newRow("alias of the server") << "localhost:confeccao"
                                         << "localhost:confeccao";
}

void TestFirebird::attachesThroughTheServer()
{
    QFETCH(QString, serverName);
    QFETCH(QString, attachName);
    QCOMPARE(firebird::attachName(serverName), attachName);
}

void TestFirebird::refusesEmptyServerName()
{
    QCOMPARE(errorOf([] { firebird::attachName(QStringLiteral("  ")); }),
        QStringLiteral("INTRBASE: no database given (SERVER NAME is empty)"));
}

void TestFirebird::refusesTimeoutThatIsNoNumber_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    QTest::newRow("TIMEOUT in words") << "TIMEOUT=soon"
                                      << "INTRBASE: TIMEOUT 'soon' is not a number of seconds";
    QTest::newRow("negative LOGIN TIMEOUT")
        << "LOGIN TIMEOUT=-5"
        << "INTRBASE: LOGIN TIMEOUT '-5' is not a number of seconds";
}

// Refused before anything is sent: a bound the user meant to set is not silently another.
void TestFirebird::refusesTimeoutThatIsNoNumber()
{
    QFETCH(QString, line);
    QFETCH(QString, message);
    ParamLines params;
    params.add(QStringLiteral("SERVER NAME=127.0.0.1/1:/nowhere.fdb"));
    params.add(line);
    QCOMPARE(errorOf([&] { openInterbaseSession(params); }), message);
}

void TestFirebird::findsThePortOfTheAttach_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("port");
    QTest::newRow("host and path") << "db.loja:/dados/confeccao.fdb" << 3050;
    QTest::newRow("host, port and path") << "127.0.0.1/3051:/dados/c.fdb" << 3051;
    QTest::newRow("host, service and path") << "db.loja/gds_db:/dados/c.fdb" << 0;
    QTest::newRow("drive letter") << "db.loja:C:\\Dados\\c.fdb" << 3050;
    QTest::newRow("inet with port") << "inet://db.loja:3052/dados/c.fdb" << 3052;
    QTest::newRow("inet without port") << "inet://db.loja/dados/c.fdb" << 3050;
    QTest::newRow("IPv6 with port") << "[::1]/3053:/dados/c.fdb" << 3053;
}

void TestFirebird::findsThePortOfTheAttach()
{
    QFETCH(QString, name);
    QFETCH(int, port);
    QCOMPARE(firebird::attachPort(name), port);
}

void TestFirebird::saysWhenNoServerAnswers_data()
{
    QTest::addColumn<bool>("takesTheConnection");
    QTest::newRow("takes the connection, never answers") << true;
    // A listener whose queue is full drops the client's SYN, as an address nobody answers at.
    QTest::newRow("the address does not answer") << false;
}

// Neither a server that never answers nor an address that does not are a "connection rejected
// by remote interface", as the client library words both: the message names the silence and
// the time waited, and the attach gives up within LOGIN TIMEOUT.
void TestFirebird::saysWhenNoServerAnswers()
{
    QFETCH(bool, takesTheConnection);
#ifdef Q_OS_WIN
    if (!takesTheConnection)
        QSKIP("a full queue makes Windows refuse the connection rather than drop it");
#endif
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> filling;
    const auto drop = qScopeGuard([&] { qDeleteAll(filling); });
    if (!takesTheConnection) {
        // The kernel's queue holds a listen() backlog of 50 and one more; none are accepted.
        listener.pauseAccepting();
        for (int i = 0; i < 60; ++i) {
            auto *socket = new QTcpSocket;
            socket->connectToHost(QHostAddress::LocalHost, listener.serverPort());
            filling.append(socket);
        }
        for (QTcpSocket *socket : std::as_const(filling))
            socket->waitForConnected(200);
    }
    ParamLines params;
    const QString name = QStringLiteral("127.0.0.1/%1:/nowhere.fdb").arg(listener.serverPort());
    params.add(QStringLiteral("SERVER NAME=") + name);
    params.add(QStringLiteral("USER NAME=SYSDBA"));
    params.add(QStringLiteral("PASSWORD=a"));
    params.add(QStringLiteral("LOGIN TIMEOUT=2"));
    QElapsedTimer timer;
    timer.start();
    const QString message = errorOf([&] { openInterbaseSession(params); });
    const qint64 elapsed = timer.elapsed();
    if (message.startsWith(QLatin1String("INTRBASE: cannot load the Firebird client library")))
        QSKIP(qPrintable(message));
    QCOMPARE(message,
        QStringLiteral("cannot attach database '%1': the server did not answer within 2 seconds "
                       "(LOGIN TIMEOUT of the alias); check that the server is running and that "
                       "the network reaches it")
            .arg(name));
    // Bounds, not speed measurements.
    QVERIFY2(elapsed >= 1900 && elapsed < 6000, qPrintable(QString::number(elapsed)));
}

// 0 for either timeout sets no bound of ours; the library is then not told a connect timeout of
// 0, which would make it give up at once.
void TestFirebird::attachesWithNoTimeouts()
{
    REQUIRE_SERVER();
    ParamLines params = m_win1252->params();
    params.add(QStringLiteral("LOGIN TIMEOUT=0"));
    params.add(QStringLiteral("TIMEOUT=0"));
    try {
        const auto session = openInterbaseSession(params);
        QCOMPARE(query(*session, QStringLiteral("SELECT 1 FROM RDB$DATABASE")),
            (QList<QVariantList> { { qint64(1) } }));
    } catch (const Error &error) {
        QFAIL(qPrintable(error.message()));
    }
}

void TestFirebird::turnsNamedParametersPositional_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("positional");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("one parameter") << "WHERE Data <= :Data"
                                   << "WHERE Data <= ?" << QStringList { "Data" };
    QTest::newRow("colon in a literal") << "WHERE D = 'a:b' AND X = :X"
                                        << "WHERE D = 'a:b' AND X = ?" << QStringList { "X" };
    QTest::newRow("doubled quote in a literal")
        << "WHERE D = 'it''s :no' AND :Yes = 1"
        << "WHERE D = 'it''s :no' AND ? = 1" << QStringList { "Yes" };
    QTest::newRow("quoted identifier") << "SELECT \"A:B\" FROM T"
                                       << "SELECT \"A:B\" FROM T" << QStringList();
    QTest::newRow("comments") << "-- :no\r\n/* :no */ :Yes"
                              << "-- :no\r\n/* :no */ ?" << QStringList { "Yes" };
    QTest::newRow("two in order") << ":B, :A"
                                  << "?, ?" << QStringList { "B", "A" };
    QTest::newRow("colon before a digit") << "X = 1:2"
                                          << "X = 1:2" << QStringList();
    QTest::newRow("variable that is no parameter")
        << "WHERE N = :I AND :x = 1"
        << "WHERE N = :I AND ? = 1" << QStringList { "x" };
}

void TestFirebird::turnsNamedParametersPositional()
{
    QFETCH(QString, sql);
    QFETCH(QString, positional);
    QFETCH(QStringList, names);
    const servers::PositionalSql result
        = servers::toPositional(sql, { "Data", "x", "yes", "A", "B" });
    QCOMPARE(result.text, positional);
    QCOMPARE(result.names, names);
}

void TestFirebird::keepsWindowsTextsByteForByte_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("type");
    QTest::newRow("WIN1252 database, CHAR") << "WIN1252"
                                            << "CHAR(30)";
    QTest::newRow("WIN1252 database, VARCHAR") << "WIN1252"
                                               << "VARCHAR(30)";
    QTest::newRow("NONE database, CHAR") << "NONE"
                                         << "CHAR(30)";
    QTest::newRow("NONE database, VARCHAR") << "NONE"
                                            << "VARCHAR(30)";
}

// Old installations keep Windows-1252 bytes in databases of character set NONE; the texts
// must come back, compare and be stored as those very bytes, not as their UTF-8 spelling.
void TestFirebird::keepsWindowsTextsByteForByte()
{
    REQUIRE_SERVER();
    QFETCH(QString, database);
    QFETCH(QString, type);
    Session &s = session(database);
    const QString table = freshTable(QStringLiteral("TEXTS"));
    query(
        s, QStringLiteral("CREATE TABLE %1 (N INTEGER, Codigo %2, Descricao %2)").arg(table, type));

    const QString code = QStringLiteral("CALÇÃO-1");
    const QString description = QStringLiteral("Ações de verão – 5€");
    auto handle = s.openTable(table);
    handle->append({ qint64(1), code, description });
    query(s,
        QStringLiteral("INSERT INTO %1 (N, Codigo, Descricao) VALUES (2, :C, 'Peça única')")
            .arg(table),
        { { QStringLiteral("C"), QStringLiteral("AÇÃO") } });

    const QList<QVariantList> read
        = query(s, QStringLiteral("SELECT Codigo, Descricao FROM %1 ORDER BY N").arg(table));
    QCOMPARE(read,
        (QList<QVariantList> {
            { code, description }, { QStringLiteral("AÇÃO"), QStringLiteral("Peça única") } }));

    const QList<QVariantList> matched
        = query(s, QStringLiteral("SELECT N FROM %1 WHERE Codigo = :C").arg(table),
            { { QStringLiteral("C"), code } });
    QCOMPARE(matched, (QList<QVariantList> { { qint64(1) } }));

    const QList<QVariantList> bytes = query(s,
        QStringLiteral("SELECT CAST(Codigo AS VARCHAR(30) CHARACTER SET OCTETS), "
                       "CAST(Descricao AS VARCHAR(30) CHARACTER SET OCTETS) FROM %1 ORDER BY N")
            .arg(table));
    QByteArray codeBytes("CAL\xC7\xC3O-1");
    QByteArray descriptionBytes("A\xE7\xF5"
                                "es de ver\xE3o \x96 5\x80");
    QByteArray secondCode("A\xC7\xC3O");
    QByteArray secondDescription("Pe\xE7"
                                 "a \xFAnica");
    if (type.startsWith(QLatin1String("CHAR"))) {
        for (QByteArray *b : { &codeBytes, &descriptionBytes, &secondCode, &secondDescription })
            *b = b->leftJustified(30, ' ');
    }
    QCOMPARE(bytes,
        (QList<QVariantList> {
            { codeBytes, descriptionBytes }, { secondCode, secondDescription } }));
}

void TestFirebird::refusesTextOutsideTheCharacterSet()
{
    REQUIRE_SERVER();
    Session &s = session(QStringLiteral("WIN1252"));
    const QString table = freshTable(QStringLiteral("FOREIGN"));
    query(s, QStringLiteral("CREATE TABLE %1 (Codigo VARCHAR(10))").arg(table));
    auto handle = s.openTable(table);
    QCOMPARE(errorOf([&] { handle->append({ QStringLiteral("A日本") }); }),
        QStringLiteral("cannot append a row to table '%1' on '%2': text 'A日本' cannot be "
                       "written in character set WIN1252: character U+65e5 at position 2 has "
                       "no code there")
            .arg(table, m_win1252->attachName()));
    QCOMPARE(query(s, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)),
        (QList<QVariantList> { { qint64(0) } }));
}

void TestFirebird::describesColumnKinds()
{
    REQUIRE_SERVER();
    Session &s = session(QStringLiteral("WIN1252"));
    const QString table = freshTable(QStringLiteral("KINDS"));
    query(s,
        QStringLiteral("CREATE TABLE %1 (C CHAR(15), V VARCHAR(20), S SMALLINT, I INTEGER, "
                       "B BIGINT, N NUMERIC(15,4), D DECIMAL(9,2), F FLOAT, DP DOUBLE PRECISION, "
                       "DA DATE, T TIME, TS TIMESTAMP, BO BOOLEAN, M BLOB SUB_TYPE TEXT, "
                       "BI BLOB SUB_TYPE BINARY, O VARCHAR(8) CHARACTER SET OCTETS)")
            .arg(table));
    auto handle = s.openTable(table);
    QStringList got;
    for (const ColumnInfo &column : handle->columns())
        got << QStringLiteral("%1 %2 %3")
                   .arg(column.name, columnKindName(column.kind))
                   .arg(column.size);
    QCOMPARE(got,
        (QStringList { "C String 15", "V String 20", "S SmallInt 0", "I Integer 0", "B Integer 0",
            "N Float 0", "D Float 0", "F Float 0", "DP Float 0", "DA Date 0", "T Time 0",
            "TS DateTime 0", "BO Boolean 0", "M Memo 0", "BI Blob 0", "O Bytes 8" }));
}

void TestFirebird::readsValuesOfEachKind()
{
    REQUIRE_SERVER();
    Session &s = session(QStringLiteral("WIN1252"));
    const QString table = freshTable(QStringLiteral("VALUES"));
    query(s,
        QStringLiteral("CREATE TABLE %1 (I INTEGER, DP DOUBLE PRECISION, DA DATE, T TIME, "
                       "TS TIMESTAMP, BO BOOLEAN, M BLOB SUB_TYPE TEXT, BI BLOB SUB_TYPE BINARY)")
            .arg(table));
    const QDateTime stamp(QDate(2024, 3, 5), QTime(13, 45, 30, 123), Qt::UTC);
    const QString memo = QStringLiteral("Observação ").repeated(4000);
    const QByteArray blob = QByteArray("\x00\x01\xFF", 3).repeated(20000);
    const QVariantList row { qint64(-7), -0.0, QDate(1858, 11, 16), QTime(23, 59, 59, 999), stamp,
        true, memo, blob };
    s.openTable(table)->append(row);
    auto cursor = s.openTable(table)->scan();
    QVERIFY(cursor->next());
    for (int i = 0; i < row.size(); ++i)
        QCOMPARE(cursor->value(i), row.at(i));
    QVERIFY(std::signbit(cursor->value(1).toDouble()));
    QVERIFY(!cursor->next());

    const QList<QVariantList> atStamp
        = query(s, QStringLiteral("SELECT I FROM %1 WHERE TS <= :Data").arg(table),
            { { QStringLiteral("Data"), stamp } });
    QCOMPARE(atStamp.size(), 1);
    const QList<QVariantList> before
        = query(s, QStringLiteral("SELECT I FROM %1 WHERE TS <= :Data").arg(table),
            { { QStringLiteral("Data"), stamp.addMSecs(-1) } });
    QCOMPARE(before.size(), 0);
}

void TestFirebird::trimsCharPadding()
{
    REQUIRE_SERVER();
    Session &s = session(QStringLiteral("WIN1252"));
    const QString table = freshTable(QStringLiteral("PADDING"));
    query(s, QStringLiteral("CREATE TABLE %1 (C CHAR(10), V VARCHAR(10))").arg(table));
    query(s, QStringLiteral("INSERT INTO %1 VALUES ('AB', 'AB  ')").arg(table));
    // Blanks that a VARCHAR holds are part of its value and stay.
    QCOMPARE(allRows(*s.openTable(table)->scan()),
        (QList<QVariantList> { { QStringLiteral("AB"), QStringLiteral("AB  ") } }));
}

void TestFirebird::roundsNumericOnTheServer_data()
{
    QTest::addColumn<double>("written");
    QTest::addColumn<double>("read");
    QTest::newRow("more decimals than the column") << 1.23456 << 1.2346;
    QTest::newRow("negative") << -2.71828 << -2.7183;
    QTest::newRow("exact") << 1234.5 << 1234.5;
    QTest::newRow("large") << 123456789.12345678 << 123456789.1235;
}

void TestFirebird::roundsNumericOnTheServer()
{
    REQUIRE_SERVER();
    QFETCH(double, written);
    QFETCH(double, read);
    Session &s = session(QStringLiteral("WIN1252"));
    const QString table = freshTable(QStringLiteral("NUMERIC"));
    query(s, QStringLiteral("CREATE TABLE %1 (Q NUMERIC(15,4))").arg(table));
    s.openTable(table)->append({ written });
    QCOMPARE(query(s, QStringLiteral("SELECT Q, CAST(Q AS VARCHAR(30)) FROM %1").arg(table)),
        (QList<QVariantList> { { read, QString::number(read, 'f', 4) } }));
}

void TestFirebird::appendLeavesUnsetColumnsToDefaults()
{
    REQUIRE_SERVER();
    Session &s = session(QStringLiteral("WIN1252"));
    const QString table = freshTable(QStringLiteral("DEFAULTS"));
    query(s,
        QStringLiteral("CREATE TABLE %1 (Produto VARCHAR(15), Lote VARCHAR(20), "
                       "Cancelado CHAR(1) DEFAULT 'F')")
            .arg(table));
    auto handle = s.openTable(table);
    QVariantList row = handle->newRow();
    QCOMPARE(row, QVariantList(3));
    row[0] = QStringLiteral("P1");
    handle->append(row);
    QCOMPARE(allRows(*handle->scan()),
        (QList<QVariantList> { { QStringLiteral("P1"), QVariant(), QStringLiteral("F") } }));
}

void TestFirebird::findsUnquotedTablesByTheirWrittenName()
{
    REQUIRE_SERVER();
    Session &s = session(QStringLiteral("WIN1252"));
    query(s, QStringLiteral("CREATE TABLE Cad_Lookup (Grupo VARCHAR(2))"));
    query(s, QStringLiteral("CREATE TABLE \"Mixed\"\"Case\" (Grupo VARCHAR(2))"));
    QCOMPARE(
        s.openTable(QStringLiteral("Cad_Lookup"))->columns().first().name, QStringLiteral("GRUPO"));
    QCOMPARE(s.openTable(QStringLiteral("mixed\"case"))->columns().size(), 1);
}

void TestFirebird::reportsMissingTable()
{
    REQUIRE_SERVER();
    Session &s = session(QStringLiteral("WIN1252"));
    QCOMPARE(errorOf([&] { s.openTable(QStringLiteral("Nao_Existe")); }),
        QStringLiteral("cannot open table 'Nao_Existe' on '%1': Dynamic SQL Error; SQL error "
                       "code = -204; Table unknown; Nao_Existe; At line 1, column 15")
            .arg(m_win1252->attachName()));
}

void TestFirebird::refusesWrongPasswordWithoutShowingIt()
{
    REQUIRE_SERVER();
    const QString wrong = QStringLiteral("Wr0ng-Senha-7781");
    ParamLines params;
    params.add(QStringLiteral("SERVER NAME=") + m_win1252->attachName());
    params.add(QStringLiteral("USER NAME=") + m_server.user);
    params.add(QStringLiteral("password=") + wrong);
    const QString message = errorOf([&] { openInterbaseSession(params); });
    QCOMPARE(message,
        QStringLiteral("login refused for user '%1' on '%2': Your user name and password "
                       "are not defined. Ask your database administrator to set up a "
                       "Firebird login")
            .arg(m_server.user, m_win1252->attachName()));
    QVERIFY(!message.contains(wrong));
}

// The zeroing run appends to Estoque while it steps through the balance query's rows; those
// appends must not show up in the rows it is stepping through.
void TestFirebird::fixesResultAtOpen()
{
    REQUIRE_SERVER();
    Session &s = session(QStringLiteral("WIN1252"));
    const QString table = freshTable(QStringLiteral("FIXED"));
    query(s, QStringLiteral("CREATE TABLE %1 (N INTEGER)").arg(table));
    auto handle = s.openTable(table);
    for (qint64 n = 1; n <= 3; ++n)
        handle->append({ n });
    auto cursor = s.execute(QStringLiteral("SELECT N FROM %1 ORDER BY N").arg(table), {});
    QVERIFY(cursor->next());
    handle->append({ qint64(4) });
    handle->append({ qint64(5) });
    QList<qint64> seen { cursor->value(0).toLongLong() };
    while (cursor->next())
        seen << cursor->value(0).toLongLong();
    QCOMPARE(seen, (QList<qint64> { 1, 2, 3 }));
    QCOMPARE(query(s, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)),
        (QList<QVariantList> { { qint64(5) } }));
}

// The server counts the records it reads for our attachment; opening a table must not read
// its rows, stepping through it must.
void TestFirebird::openTableReadsNoRows()
{
    REQUIRE_SERVER();
    Session &s = session(QStringLiteral("WIN1252"));
    const QString table = freshTable(QStringLiteral("MANY"));
    query(s, QStringLiteral("CREATE TABLE %1 (N INTEGER)").arg(table));
    query(s,
        QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO "
                       "BEGIN INSERT INTO %1 VALUES (:I); I = I + 1; END END")
            .arg(table));
    const QString reads = QStringLiteral(
        "SELECT R.MON$RECORD_SEQ_READS FROM MON$RECORD_STATS R JOIN MON$ATTACHMENTS A "
        "ON A.MON$STAT_ID = R.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    const qint64 before = query(s, reads).first().first().toLongLong();
    auto handle = s.openTable(table);
    const qint64 afterOpen = query(s, reads).first().first().toLongLong();
    QVERIFY2(afterOpen - before < 5000, qPrintable(QString::number(afterOpen - before)));
    auto cursor = handle->scan();
    QVERIFY(cursor->next());
    while (cursor->next()) { }
    const qint64 afterScan = query(s, reads).first().first().toLongLong();
    QVERIFY2(afterScan - afterOpen >= 5000, qPrintable(QString::number(afterScan - afterOpen)));
}

// The cross-store rows in tst_balance_query hold no column default, so there a NULL Cancelado
// never counts. The stock tables on the server declare DEFAULT 'F': a NULL written through
// append must take it and count. The result's names and kinds are what the zeroing run's
// fields are bound to.
void TestFirebird::runsTheBalanceQuery()
{
    REQUIRE_SERVER();
    FirebirdDatabase database(
        m_server, QStringLiteral("tst_firebird_balance"), QStringLiteral("WIN1252"));
    auto s = openInterbaseSession(database.params());
    for (const char *ddl : {
             "CREATE TABLE Estoque (Produto VARCHAR(15), Quantidade DOUBLE PRECISION, Tipo "
             "VARCHAR(10), Chave1 VARCHAR(5), Data TIMESTAMP, Lote VARCHAR(20), Unidade DOUBLE "
             "PRECISION, Cancelado CHAR(1) DEFAULT 'F')",
             "CREATE TABLE Cad_Produtos (Produto VARCHAR(15), Grupo VARCHAR(4))",
             "CREATE TABLE Cad_Grupos (Grupo VARCHAR(4), Supergrupo VARCHAR(2))",
             "CREATE TABLE Cad_SuperGruposProdutos (Grupo CHAR(2), Descricao VARCHAR(50))",
         })
        query(*s, QString::fromLatin1(ddl));
    query(*s, QStringLiteral("INSERT INTO Cad_Produtos VALUES ('CALÇA', 'G1')"));
    const QDateTime cutOff(QDate(2024, 1, 31), QTime(0, 0), Qt::UTC);
    s->openTable(QStringLiteral("Estoque"))
        ->append({ QStringLiteral("CALÇA"), 5.0, QStringLiteral("E"), QStringLiteral("K"),
            cutOff.addDays(-21), QStringLiteral("L1"), 1.0, QVariant() });

    auto cursor
        = s->execute(stock::LinhasQEstoque().join(QLatin1String("\r\n")) + QLatin1String("\r\n"),
            { { QStringLiteral("Data"), cutOff } });
    QStringList names;
    for (const ColumnInfo &column : cursor->columns())
        names << column.name + QLatin1Char(' ') + columnKindName(column.kind);
    QCOMPARE(
        names, (QStringList { "PRODUTO String", "LOTE String", "ESTOQUE Float", "VOLUMES Float" }));
    QCOMPARE(allRows(*cursor),
        (QList<QVariantList> { { QStringLiteral("CALÇA"), QStringLiteral("L1"), 5.0, 1.0 } }));
}

QTEST_GUILESS_MAIN(TestFirebird)
#include "tst_firebird.moc"
