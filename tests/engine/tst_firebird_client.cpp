// The Firebird client library, loaded at run time: a machine without it gets a message naming
// what to install instead of a program that does not start. Needs no server, so it runs in
// every build, the Windows one under wine included.
#include "engine/drivers/firebird_client.h"
#include "engine/error.h"

#include <QTest>

#include <functional>

using namespace engine;

namespace {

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

class TestFirebirdClient : public QObject
{
    Q_OBJECT

private slots:
    void namesTheClientLibrariesItCannotLoad_data();
    void namesTheClientLibrariesItCannotLoad();
    void loadsTheInstalledClientOrNamesIt();
};

// The client is loaded at run time, so a machine without it gets a message naming what to
// install instead of a program that does not start.
void TestFirebirdClient::namesTheClientLibrariesItCannotLoad_data()
{
    // A library every machine of the platform has, and which is no Firebird client.
#ifdef Q_OS_WIN
    const QString other = QStringLiteral("kernel32.dll");
#else
    const QString other = QStringLiteral("libc.so.6");
#endif
    const QString notClient
        = QStringLiteral("'%1' is not a Firebird client: it has no fb_interpret (and ").arg(other);
    QTest::addColumn<QStringList>("fileNames");
    QTest::addColumn<QStringList>("reasonsHold"); // one piece of text per library tried

    QTest::newRow("no such library") << QStringList { QStringLiteral("ze-no-such-fbclient") }
                                     << QStringList { QStringLiteral("ze-no-such-fbclient") };
    QTest::newRow("a library without the functions")
        << QStringList { other } << QStringList { notClient };
    QTest::newRow("the first missing, the second no client")
        << QStringList { QStringLiteral("ze-no-such-fbclient"), other }
        << QStringList { QStringLiteral("ze-no-such-fbclient"), notClient };
}

void TestFirebirdClient::namesTheClientLibrariesItCannotLoad()
{
    QFETCH(QStringList, fileNames);
    QFETCH(QStringList, reasonsHold);
    const QString message = errorOf([&] { firebird::loadClient(fileNames); });
    const QString head = QStringLiteral("INTRBASE: cannot load the Firebird client library (%1): ")
                             .arg(fileNames.join(QLatin1String(" or ")));
    QVERIFY2(message.startsWith(head), qPrintable(message));
    const QStringList reasons = message.mid(head.size()).split(QLatin1String("; "));
    QCOMPARE(reasons.size(), reasonsHold.size());
    for (qsizetype i = 0; i < reasons.size(); ++i)
        QVERIFY2(reasons.at(i).contains(reasonsHold.at(i)), qPrintable(reasons.at(i)));
}

// Where the machine has a client (the Linux build's machines: libfbclient2), the table is
// filled from it; where it has none (wine), the message names the libraries of the platform.
void TestFirebirdClient::loadsTheInstalledClientOrNamesIt()
{
    const QString message = errorOf([] { firebird::client(); });
    if (message.isEmpty()) {
        QVERIFY(firebird::client().isc_attach_database);
        QVERIFY(firebird::client().fb_interpret);
        return;
    }
    const QString head = QStringLiteral("INTRBASE: cannot load the Firebird client library (%1): ")
                             .arg(firebird::clientLibraries().join(QLatin1String(" or ")));
    QVERIFY2(message.startsWith(head), qPrintable(message));
    for (const QString &library : firebird::clientLibraries())
        QVERIFY2(message.contains(library), qPrintable(message));
#ifndef Q_OS_WIN
    QFAIL(qPrintable(
        QStringLiteral("no Firebird client on this machine (install libfbclient2): ") + message));
#endif
}

QTEST_GUILESS_MAIN(TestFirebirdClient)
#include "tst_firebird_client.moc"
