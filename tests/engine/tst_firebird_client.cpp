// The Firebird client library, loaded at run time: a machine without it gets a message naming
// what to install instead of a program that does not start. Needs no server, so it runs in
// every build, the Windows one under wine included.
#include "drivers/firebird_client.h"
#include "engine/error.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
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
    void looksForTheClientOutsideTheWorkingFolder_data();
    void looksForTheClientOutsideTheWorkingFolder();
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
        = QStringLiteral("'%1' is not a Firebird client: it has no fb_cancel_operation (and ")
              .arg(other);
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

// The Windows program's working folder is the installation's settings folder, so a DLL put
// there must not be taken for the client; the program's folder and the folders of PATH, where
// a Firebird installation may have its client, must. Each row copies the test's DLL under a
// name of its own: Windows hands back a module already loaded under the same name.
void TestFirebirdClient::looksForTheClientOutsideTheWorkingFolder_data()
{
    QTest::addColumn<QString>("placedIn"); // "working", "path", "relative path" or "program"
    QTest::addColumn<bool>("found");
    QTest::newRow("the working folder") << "working" << false;
    QTest::newRow("a relative folder of PATH") << "relative path" << false;
    QTest::newRow("a folder of PATH") << "path" << true;
    QTest::newRow("the program's folder") << "program" << true;
}

void TestFirebirdClient::looksForTheClientOutsideTheWorkingFolder()
{
#ifndef Q_OS_WIN
    QSKIP("only Windows looks for libraries in the working folder");
#else
    QFETCH(QString, placedIn);
    QFETCH(bool, found);
    const QString built = QStringLiteral(ZE_NOT_A_CLIENT);
    QString fileName = QStringLiteral("ze-planted-%1.dll").arg(QTest::currentDataTag());
    fileName.replace(u' ', u'-').replace(u'\'', u'-');
    QTemporaryDir working;
    QTemporaryDir onPath;
    QVERIFY(working.isValid() && onPath.isValid());
    const QString program = QCoreApplication::applicationDirPath();
    if (placedIn == u"program") {
        fileName = built;
    } else {
        const QString folder = placedIn == u"path" ? onPath.path() : working.path();
        QVERIFY(QFile::copy(QDir(program).filePath(built), QDir(folder).filePath(fileName)));
    }

    const QString before = QDir::currentPath();
    const QByteArray path = qgetenv("PATH");
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(before);
        qputenv("PATH", path);
    });
    QVERIFY(QDir::setCurrent(working.path()));
    const QByteArray extra = placedIn == u"relative path"
        ? QByteArray(".")
        : QDir::toNativeSeparators(onPath.path()).toLocal8Bit();
    qputenv("PATH", extra + ';' + path);

    const QString message = errorOf([&] { firebird::loadClient({ fileName }); });
    if (found) {
        QVERIFY2(message.contains(QStringLiteral("'%1' is not a Firebird client").arg(fileName)),
            qPrintable(message));
    } else {
        QVERIFY2(message.endsWith(QStringLiteral(": no %1 in the program's folder, the system "
                                                 "folder or a folder of PATH")
                                      .arg(fileName)),
            qPrintable(message));
    }
#endif
}

QTEST_GUILESS_MAIN(TestFirebirdClient)
#include "tst_firebird_client.moc"
