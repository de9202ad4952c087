// The MSSQL driver without a SQL Server (none can run here): the connection string it builds
// from an alias's lines, the way it fails against a server that takes the connection and
// never answers, the login it hands a server (a stand-in that reads FreeTDS's login packet),
// and which failures mark its session lost.
#include "core/builtin_drivers.h"
#include "drivers/odbc_driver.h"
#include "engine/connection.h"
#include "engine/error.h"
#include "tests/engine/fake_tds.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <atomic>

#include <future>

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

// Why the tests that connect through FreeTDS cannot run here; empty when they can.
QString noFreeTds()
{
    if (odbc::ThisManager != odbc::Manager::FreeTds)
        return QStringLiteral("this build connects through Windows' ODBC manager, not FreeTDS");
    if (!QFileInfo::exists(FreeTds))
        return QStringLiteral("FreeTDS's ODBC driver (tdsodbc) is not installed");
    return QString();
}

// Stands in for SQL Server up to the login: it answers the client's PRELOGIN packet with
// "encryption not supported" and reads the LOGIN7 packet that follows (MS-TDS 2.2.6.4), then
// hangs up. Its own thread, since the client's connect blocks the test's.
class LoginReader : public QThread
{
public:
    quint16 start()
    {
        QThread::start();
        return m_port.get_future().get();
    }
    QString user;
    QString password;
    bool readLogin = false;

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        m_port.set_value(server.serverPort());
        if (!server.waitForNewConnection(30000))
            return;
        QTcpSocket *client = server.nextPendingConnection();
        if (readPacket(*client).left(1) != QByteArray(1, 0x12))
            return;
        // PRELOGIN answer: VERSION at offset 11 (6 bytes), ENCRYPTION at 17 (1 byte,
        // 2 = not supported), then the data.
        const QByteArray options("\x00\x00\x0B\x00\x06\x01\x00\x11\x00\x01\xFF"
                                 "\x0F\x00\x07\xD0\x00\x00\x02",
            18);
        QByteArray packet("\x04\x01\x00\x00\x00\x00\x01\x00", 8);
        packet += options;
        packet[2] = char(packet.size() >> 8);
        packet[3] = char(packet.size() & 0xFF);
        client->write(packet);
        client->waitForBytesWritten(5000);
        const QByteArray login = readPacket(*client);
        if (login.left(1) != QByteArray(1, 0x10) || login.size() < 8 + 48)
            return;
        const QByteArray body = login.mid(8);
        const auto word
            = [&](int at) { return int(quint8(body.at(at))) | int(quint8(body.at(at + 1))) << 8; };
        user = text(body, word(40), word(42), false);
        password = text(body, word(44), word(46), true);
        readLogin = true;
        client->disconnectFromHost();
    }

private:
    // One whole message: packets up to the one whose status marks the end, headers kept from
    // the first.
    static QByteArray readPacket(QTcpSocket &socket)
    {
        QByteArray message;
        QByteArray buffer;
        for (;;) {
            while (
                buffer.size() < 8 || buffer.size() < (quint8(buffer[2]) << 8 | quint8(buffer[3]))) {
                if (!socket.waitForReadyRead(30000))
                    return QByteArray();
                buffer += socket.readAll();
            }
            const int length = quint8(buffer[2]) << 8 | quint8(buffer[3]);
            message += message.isEmpty() ? buffer.left(length) : buffer.mid(8, length - 8);
            const bool last = quint8(buffer[1]) & 0x01;
            buffer.remove(0, length);
            if (last)
                return message;
        }
    }
    // UTF-16LE characters at an offset of the LOGIN7 body; a password's bytes have their
    // halves swapped and are XORed with 0xA5.
    static QString text(const QByteArray &body, int offset, int characters, bool scrambled)
    {
        QByteArray bytes = body.mid(offset, characters * 2);
        if (scrambled) {
            for (char &byte : bytes) {
                const quint8 b = quint8(byte) ^ 0xA5;
                byte = char(quint8(b << 4 | b >> 4));
            }
        }
        return QString::fromUtf16(
            reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }

    std::promise<quint16> m_port;
};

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
    void refusesTdsVersionItCannotBound_data();
    void refusesTdsVersionItCannotBound();
    void failsWithinLoginTimeoutOnSilentServer_data();
    void failsWithinLoginTimeoutOnSilentServer();
    void handsTheServerTheLoginAsGiven_data();
    void handsTheServerTheLoginAsGiven();
    void refusesValueThatWouldEndItsBraces_data();
    void refusesValueThatWouldEndItsBraces();
    void bracesTheLoginForEachManager_data();
    void bracesTheLoginForEachManager();
    void tellsLinkFailures_data();
    void tellsLinkFailures();
    void connectEndsWithinLoginTimeout_data();
    void connectEndsWithinLoginTimeout();
    void statementEndsWithinTimeout();
    void appendWhoseAnswerIsLostMayBeStored();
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
              "ClientCharset={UTF-8};";
    QTest::newRow("HOST instead of SERVER NAME, no TDS VERSION")
        << freeTds << QStringList { "HOST=10.1.1.9", "DATABASE NAME=Dados" }
        << driver + "SERVER={10.1.1.9};DATABASE={Dados};TDS_Version={7.4};ClientCharset={UTF-8};";
    QTest::newRow("TDS VERSION auto")
        << freeTds << QStringList { "HOST=s", "TDS VERSION=auto" }
        << driver + "SERVER={s};TDS_Version={7.4};ClientCharset={UTF-8};";
    QTest::newRow("an older TDS VERSION")
        << freeTds << QStringList { "HOST=s", "TDS VERSION=7.1" }
        << driver + "SERVER={s};TDS_Version={7.1};ClientCharset={UTF-8};";
    QTest::newRow("a named instance")
        << freeTds << QStringList { "HOST=servidor\\SQLEXPRESS" }
        << driver + "SERVER={servidor\\SQLEXPRESS};TDS_Version={7.4};ClientCharset={UTF-8};";
    // FreeTDS reads "}}" as two braces: a value goes as it stands.
    QTest::newRow("braces and semicolons stay inside their value")
        << freeTds << QStringList { "SERVER NAME=ev}il{", "DATABASE NAME=a;b=c}" }
        << driver + "SERVER={ev}il{};DATABASE={a;b=c}};TDS_Version={7.4};ClientCharset={UTF-8};";
    QTest::newRow("driver named by the alias")
        << freeTds << QStringList { "ODBC DRIVER=FreeTDS", "SERVER NAME=s" }
        << "DRIVER={FreeTDS};SERVER={s};TDS_Version={7.4};ClientCharset={UTF-8};";
    // Windows' SQL Server drivers take no PORT and know nothing of FreeTDS's lines.
    QTest::newRow("Windows: every line")
        << windows
        << QStringList { "SERVER NAME=sqlserver01", "PORT=1433", "DATABASE NAME=Confeccao",
               "TDS VERSION=7.4", "USER NAME=sa", "password=Segredo-991" }
        << "DRIVER={SQL Server};SERVER={sqlserver01,1433};DATABASE={Confeccao};";
    QTest::newRow("Windows: named instance, driver named by the alias")
        << windows
        << QStringList { "ODBC DRIVER=ODBC Driver 17 for SQL Server", "HOST=servidor\\SQLEXPRESS" }
        << "DRIVER={ODBC Driver 17 for SQL Server};SERVER={servidor\\SQLEXPRESS};";
    // ODBC's own rule: "}}" inside braces is one '}', so even "};" stays inside its value.
    QTest::newRow("Windows: braces and semicolons stay inside their value")
        << windows << QStringList { "SERVER NAME=evil};UID=x;{", "PORT=1;UID=y" }
        << "DRIVER={SQL Server};SERVER={evil}};UID=x;{,1;UID=y};";
    QTest::newRow("Windows: a TDS VERSION FreeTDS would refuse is not read")
        << windows << QStringList { "HOST=s", "TDS VERSION=5.0" }
        << "DRIVER={SQL Server};SERVER={s};";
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

void TestMssql::refusesTdsVersionItCannotBound_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("Sybase's 5.0") << "5.0";
    QTest::newRow("the old name 8.0") << "8.0";
    QTest::newRow("4.2") << "4.2";
    QTest::newRow("not a version") << "7.4; Trusted_Connection=yes";
}

// Against a server that takes the connection and never answers, FreeTDS waits for ever with
// these (with 5.0, 8.0 and auto; 4.2 is no SQL Server of this century): refused before
// connecting, naming the value.
void TestMssql::refusesTdsVersionItCannotBound()
{
    QFETCH(QString, version);
    try {
        odbc::connectionString(
            lines({ "HOST=s", QStringLiteral("TDS VERSION=") + version }), odbc::Manager::FreeTds);
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.message(),
            QStringLiteral("MSSQL: TDS VERSION '%1' is not one the driver speaks with SQL Server: "
                           "7.0, 7.1, 7.2, 7.3 or 7.4 (or no line, for 7.4)")
                .arg(version));
    }
}

void TestMssql::failsWithinLoginTimeoutOnSilentServer_data()
{
    QTest::addColumn<QString>("tdsVersion");
    QTest::newRow("TDS VERSION 7.4") << "TDS VERSION=7.4";
    // FreeTDS alone negotiates the version past the login timeout and hangs.
    QTest::newRow("no TDS VERSION") << "";
    QTest::newRow("TDS VERSION auto") << "TDS VERSION=auto";
}

// FreeTDS alone waits for minutes on a server that accepts the connection and never
// answers; the listener below never reads, so the login must end by its timeout.
void TestMssql::failsWithinLoginTimeoutOnSilentServer()
{
    QFETCH(QString, tdsVersion);
    if (const QString reason = noFreeTds(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString password = QStringLiteral("Senha-Distinta-4417");
    QStringList list = { "SERVER NAME=127.0.0.1",
        QStringLiteral("PORT=%1").arg(silent.serverPort()), "DATABASE NAME=Confeccao",
        "LOGIN TIMEOUT=3", "USER NAME=sa", QStringLiteral("password=") + password };
    if (!tdsVersion.isEmpty())
        list << tdsVersion;
    QElapsedTimer timer;
    timer.start();
    QString message;
    try {
        openMssqlSession(lines(list));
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

void TestMssql::handsTheServerTheLoginAsGiven_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "sa"
                           << "Segredo-991";
    // Qt's ODBC driver would have put these after ";PWD=" unbraced, adding an attribute.
    QTest::newRow("a semicolon and an attribute") << "sa"
                                                  << "x;Trusted_Connection=yes";
    QTest::newRow("closing braces") << "sa"
                                    << "a}b}}c}";
    QTest::newRow("an opening brace first") << "sa"
                                            << "{abc";
    QTest::newRow("blanks and an equals sign") << "sa"
                                               << " a = b ";
    QTest::newRow("Windows-1252 letters") << "sa" << QString::fromUtf8("senhã€");
    QTest::newRow("empty") << "sa"
                           << "";
    QTest::newRow("a user name with braces and a semicolon") << "us}e;r{"
                                                             << "pw";
}

// Every byte may occur in a stored password: the server gets it as given, and no message
// shows it.
void TestMssql::handsTheServerTheLoginAsGiven()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    if (const QString reason = noFreeTds(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    LoginReader server;
    const quint16 port = server.start();
    QString message;
    try {
        openMssqlSession(lines({ "SERVER NAME=127.0.0.1", QStringLiteral("PORT=%1").arg(port),
            "DATABASE NAME=Confeccao", "LOGIN TIMEOUT=5", QStringLiteral("USER NAME=") + user,
            QStringLiteral("password=") + password }));
    } catch (const Error &error) {
        message = error.message();
    }
    QVERIFY(server.wait(30000));
    QVERIFY2(server.readLogin, qPrintable(message));
    QCOMPARE(server.user, user);
    QCOMPARE(server.password, password);
    QVERIFY2(
        message.startsWith(QStringLiteral("cannot connect to '127.0.0.1:%1/Confeccao'").arg(port)),
        qPrintable(message));
    if (password.size() > 1)
        QVERIFY2(!message.contains(password), qPrintable(message));
}

void TestMssql::refusesValueThatWouldEndItsBraces_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("message");
    const QStringList base = { "SERVER NAME=127.0.0.1", "USER NAME=sa" };
    QTest::newRow("server name") << QStringList { "SERVER NAME=a};UID=x", "USER NAME=sa" }
                                 << "MSSQL: SERVER NAME 'a};UID=x' holds \"};\", which the ODBC "
                                    "driver cannot be handed";
    QTest::newRow("database name")
        << (base + QStringList { "DATABASE NAME=d};" })
        << "MSSQL: DATABASE NAME 'd};' holds \"};\", which the ODBC driver cannot be handed";
    QTest::newRow("user name") << QStringList { "SERVER NAME=127.0.0.1", "USER NAME=s};a" }
                               << "MSSQL: USER NAME 's};a' holds \"};\", which the ODBC driver "
                                  "cannot be handed";
    QTest::newRow("password") << (base + QStringList { "password=Se};gredo" })
                              << "MSSQL: the password for user 'sa' holds \"};\", which the ODBC "
                                 "driver cannot be handed";
}

// FreeTDS ends a braced value at the first "};", with no way to write one inside it: such a
// value is refused before anything is sent, naming it unless it is the password.
void TestMssql::refusesValueThatWouldEndItsBraces()
{
    QFETCH(QStringList, params);
    QFETCH(QString, message);
    if (odbc::ThisManager != odbc::Manager::FreeTds)
        QSKIP("Windows' ODBC manager takes any value braced (bracesTheLoginForEachManager)");
    try {
        openMssqlSession(lines(params));
        QFAIL("no error");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
        QVERIFY(!error.message().contains(QLatin1String("Se};gredo")));
    }
}

void TestMssql::bracesTheLoginForEachManager_data()
{
    QTest::addColumn<odbc::Manager>("manager");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected"); // empty: refused
    const auto freeTds = odbc::Manager::FreeTds;
    const auto windows = odbc::Manager::Windows;
    QTest::newRow("FreeTDS: plain") << freeTds << "sa"
                                    << "Segredo-991"
                                    << "UID={sa};PWD={Segredo-991};";
    QTest::newRow("FreeTDS: braces as they stand") << freeTds << "us}e;r{"
                                                   << "a}b}}c}"
                                                   << "UID={us}e;r{};PWD={a}b}}c}};";
    QTest::newRow("FreeTDS: a password with \"};\"") << freeTds << "sa"
                                                     << "Se};gredo"
                                                     << "";
    QTest::newRow("Windows: plain") << windows << "sa"
                                    << "Segredo-991"
                                    << "UID={sa};PWD={Segredo-991};";
    QTest::newRow("Windows: every '}' doubled") << windows << "us}e;r{"
                                                << "a}b}}c}"
                                                << "UID={us}}e;r{};PWD={a}}b}}}}c}}};";
    QTest::newRow("Windows: a password with \"};\"") << windows << "sa"
                                                     << "Se};gredo"
                                                     << "UID={sa};PWD={Se}};gredo};";
    QTest::newRow("Windows: a user name with \"};\"") << windows << "s};a"
                                                      << "pw"
                                                      << "UID={s}};a};PWD={pw};";
}

// Each manager gets the password as its own rule reads it back; FreeTDS's refusal names the
// user only.
void TestMssql::bracesTheLoginForEachManager()
{
    QFETCH(odbc::Manager, manager);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    try {
        QCOMPARE(odbc::loginString(user, password, true, manager), expected);
        QVERIFY(!expected.isEmpty());
    } catch (const Error &error) {
        QVERIFY2(expected.isEmpty(), qPrintable(error.message()));
        QCOMPARE(error.message(),
            QStringLiteral("MSSQL: the password for user 'sa' holds \"};\", which the ODBC "
                           "driver cannot be handed"));
    }
    QCOMPARE(
        odbc::loginString(user, password, false, manager).contains(QLatin1String("PWD=")), false);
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

void TestMssql::connectEndsWithinLoginTimeout_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("instance");
    QTest::addColumn<QString>("reason");
    const QString silence = QStringLiteral("the server did not answer within 2 seconds");
    QTest::newRow("never answers") << int(testsupport::FakeTds::Silent) << false << silence;
    // Qt's driver asks the server things of its own once logged in, which nothing else bounds.
    QTest::newRow("answers the login, then nothing")
        << int(testsupport::FakeTds::LoginThenSilent) << false << silence;
    QTest::newRow("answers garbage") << int(testsupport::FakeTds::Garbage) << false << QString();
    // FreeTDS asks the browser of the host (UDP 1434) for the instance's port up to 16 times.
    QTest::newRow("named instance whose browser never answers")
        << int(testsupport::FakeTds::Silent) << true << silence;
}

// The whole connect gives up within LOGIN TIMEOUT, whatever moment the server goes silent at,
// and the message says why; a password of one letter leaves the message as the driver words
// it and appears nowhere in it.
void TestMssql::connectEndsWithinLoginTimeout()
{
    QFETCH(int, mode);
    QFETCH(bool, instance);
    QFETCH(QString, reason);
    if (const QString why = noFreeTds(); !why.isEmpty())
        QSKIP(qPrintable(why));
    testsupport::FakeTds fake { testsupport::FakeTds::Mode(mode) };
    const quint16 port = fake.start();
    QUdpSocket browser;
    QStringList list
        = { "DATABASE NAME=Confeccao", "LOGIN TIMEOUT=2", "USER NAME=sa", "password=a" };
    if (instance) {
        // A browser that takes the question and never answers; FreeTDS's port is fixed.
        if (!browser.bind(QHostAddress::LocalHost, 1434))
            QSKIP("UDP port 1434 on 127.0.0.1 is taken: no stand-in browser can listen there");
        list << "HOST=127.0.0.1\\LOJA";
    } else {
        list << "SERVER NAME=127.0.0.1" << QStringLiteral("PORT=%1").arg(port);
    }
    QElapsedTimer timer;
    timer.start();
    QString message;
    try {
        openMssqlSession(lines(list));
    } catch (const Error &error) {
        message = error.message();
    }
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(!message.isEmpty(), "the connection opened");
    const QString server = instance ? QStringLiteral("127.0.0.1\\LOJA/Confeccao")
                                    : QStringLiteral("127.0.0.1:%1/Confeccao").arg(port);
    QVERIFY2(
        message.startsWith(QStringLiteral("cannot connect to '%1' as user 'sa': ").arg(server)),
        qPrintable(message));
    if (!reason.isEmpty())
        QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(!message.contains(u'*'), qPrintable(message));
    // Bounds, not speed measurements: 2 seconds, and room for a busy machine.
    QVERIFY2(elapsed < 6000, qPrintable(QString::number(elapsed)));
}

// Logged in, a statement the server never answers gives up within TIMEOUT, and the session is
// lost, so the connection opens a new one on its next use.
void TestMssql::statementEndsWithinTimeout()
{
    if (const QString why = noFreeTds(); !why.isEmpty())
        QSKIP(qPrintable(why));
    testsupport::FakeTds fake(testsupport::FakeTds::Serving);
    const quint16 port = fake.start();
    std::unique_ptr<Session> session;
    try {
        session = openMssqlSession(lines({ "SERVER NAME=127.0.0.1",
            QStringLiteral("PORT=%1").arg(port), "LOGIN TIMEOUT=5", "TIMEOUT=2", "USER NAME=sa" }));
    } catch (const Error &error) {
        QFAIL(qPrintable(error.message()));
    }
    QVERIFY(fake.loggedIn);
    QElapsedTimer timer;
    timer.start();
    QString message;
    try {
        session->execute(QStringLiteral("SELECT 'zz_silence'"), {});
    } catch (const Error &error) {
        message = error.message();
    }
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(message,
        QStringLiteral("statement failed on '127.0.0.1:%1': the server did not answer within 2 "
                       "seconds (TIMEOUT of the alias)")
            .arg(port));
    QVERIFY(session->lost());
    QVERIFY2(elapsed >= 2000 && elapsed < 6000, qPrintable(QString::number(elapsed)));
}

// Autocommit stores an append the server got: one whose answer never comes is said to be
// perhaps stored, not refused.
void TestMssql::appendWhoseAnswerIsLostMayBeStored()
{
    if (const QString why = noFreeTds(); !why.isEmpty())
        QSKIP(qPrintable(why));
    testsupport::FakeTds fake(testsupport::FakeTds::Serving, QStringLiteral("INSERT"));
    const quint16 port = fake.start();
    QString message;
    bool uncertain = false;
    try {
        const auto session = openMssqlSession(lines({ "SERVER NAME=127.0.0.1",
            QStringLiteral("PORT=%1").arg(port), "LOGIN TIMEOUT=5", "TIMEOUT=2", "USER NAME=sa" }));
        // The stand-in describes every table as one without columns.
        const auto table = session->openTable(QStringLiteral("Estoque"));
        table->append(table->newRow());
    } catch (const UncertainWriteError &error) {
        uncertain = true;
        message = error.message();
    } catch (const Error &error) {
        message = error.message();
    }
    QVERIFY2(uncertain, qPrintable(message));
    QCOMPARE(message,
        QStringLiteral("cannot append a row to table 'Estoque' on '127.0.0.1:%1': the answer "
                       "was lost, so the row may have been stored (the server did not answer "
                       "within 2 seconds (TIMEOUT of the alias))")
            .arg(port));
}

QTEST_GUILESS_MAIN(TestMssql)
#include "tst_mssql.moc"
