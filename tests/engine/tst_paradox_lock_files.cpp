#include "engine/error.h"
#include "paradox/append/lock_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace engine::paradox;

namespace {

// No real lock files are among the fixtures; these are built byte for byte as
// engine/paradox/FORMAT.md 13 describes the ones inspected: the 110-byte marker, the NET DIR at
// 0x6E, the net file's stamp at 0x10C, 20-byte entries (a u16 slot and the name) from 0x400.
QByteArray marker()
{
    QByteArray bytes(110, '\0');
    bytes[0] = 0x23;
    bytes[3] = 0x02;
    bytes.replace(0x0C, 20, "a newer file format.");
    return bytes;
}

QByteArray usersLock(const QStringList &names, const QByteArray &netDir = "P:\\", int pages = 15)
{
    QByteArray bytes = marker();
    bytes.resize(pages * 1024, '\0');
    bytes.replace(0x6E, netDir.size(), netDir);
    bytes.replace(0x10C, 4, QByteArray::fromHex("5a1c0e02"));
    for (int i = 0; i < names.size(); ++i) {
        char *entry = bytes.data() + 0x400 + 20 * i;
        entry[0] = char(i + 1);
        const QByteArray name = names.at(i).toLatin1();
        memcpy(entry + 2, name.constData(), size_t(name.size()));
    }
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

using Files = QList<QPair<QString, QByteArray>>;

} // namespace

class TestParadoxLockFiles : public QObject
{
    Q_OBJECT

private slots:
    void decodesLockFile();
    void rejectsCutLockFile();
    void decodesNetFile();
    void tellsBusyTables_data();
    void tellsBusyTables();
    void seesLockFilesComeAndGo_data();
    void seesLockFilesComeAndGo();
    void seesLockFileRewritten();
};

void TestParadoxLockFiles::decodesLockFile()
{
    const LockFileInfo info = decodeLockFile(
        usersLock({ "PARADOX", "DEL1", "STA.SPRP" }, "C:\\"), QStringLiteral("PDOXUSRS.LCK"));
    QCOMPARE(info.netDir, QStringLiteral("C:\\"));
    QCOMPARE(info.netStamp, QByteArray::fromHex("5a1c0e02"));
    // The slot numbers 1..3 are not printable and so stay out of the names.
    QCOMPARE(info.names, (QStringList { "PARADOX", "DEL1", "STA.SPRP" }));
}

// A lock file that ends before its page of names could be one the engine is rewriting; it
// must never read as "no locks".
void TestParadoxLockFiles::rejectsCutLockFile()
{
    const QByteArray whole = usersLock({ "PARADOX", "ESTOQUE" }, "P:\\", 2);
    decodeLockFile(whole, QStringLiteral("PDOXUSRS.LCK"));
    for (int size = 0; size < whole.size(); ++size) {
        bool raised = false;
        try {
            decodeLockFile(whole.left(size), QStringLiteral("PDOXUSRS.LCK"));
        } catch (const engine::FormatError &) {
            raised = true;
        }
        if (!raised)
            QFAIL(qPrintable(QStringLiteral("prefix of %1 bytes was accepted").arg(size)));
    }
    QByteArray unterminated = whole;
    unterminated.replace(0x6E, 0x10C - 0x6E, QByteArray(0x10C - 0x6E, 'x'));
    QVERIFY_THROWS_EXCEPTION(
        engine::FormatError, decodeLockFile(unterminated, QStringLiteral("PDOXUSRS.LCK")));
}

void TestParadoxLockFiles::decodesNetFile()
{
    QByteArray bytes(13030, '\0');
    bytes[0] = 4;
    bytes[2] = 2;
    bytes.replace(8, 4, QByteArray::fromHex("5a1c0e02"));
    const NetFileInfo info = decodeNetFile(bytes, QStringLiteral("PDOXUSRS.NET"));
    QCOMPARE(info.version, 4);
    QCOMPARE(info.users, 2);
    QCOMPARE(info.stamp, QByteArray::fromHex("5a1c0e02"));
    QVERIFY_THROWS_EXCEPTION(
        engine::FormatError, decodeNetFile(bytes.left(11), QStringLiteral("PDOXUSRS.NET")));
}

void TestParadoxLockFiles::tellsBusyTables_data()
{
    // Files to place beside Estoque.DB, and the message (empty: not busy). %1 is the
    // directory.
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("message");

    const QString locked
        = QStringLiteral("Estoque.DB: table is busy: locked in '%1/PDOXUSRS.LCK' (net file "
                         "'P:\\PDOXUSRS.NET')");
    QTest::newRow("no lock files") << Files {} << QString();
    QTest::newRow("4.x directory marker only")
        << Files { { "PARADOX.LCK", marker() } } << QString();
    QTest::newRow("other tables in use") << Files { { "PARADOX.LCK", marker() },
        { "PDOXUSRS.LCK", usersLock({ "PARADOX", "DEL1", "ESTOQUE2" }) } }
                                         << QString();
    QTest::newRow("table in use") << Files { { "PARADOX.LCK", marker() },
        { "PDOXUSRS.LCK", usersLock({ "PARADOX", "ESTOQUE" }) } }
                                  << locked;
    QTest::newRow("table in use, name with extension")
        << Files { { "PDOXUSRS.LCK", usersLock({ "PARADOX", "Estoque.DB" }) } } << locked;
    QTest::newRow("lock file in lower case")
        << Files { { "pdoxusrs.lck", usersLock({ "PARADOX", "estoque" }) } }
        << QStringLiteral("Estoque.DB: table is busy: locked in '%1/pdoxusrs.lck' (net file "
                          "'P:\\PDOXUSRS.NET')");
    QTest::newRow("net dir without a final separator")
        << Files { { "PDOXUSRS.LCK", usersLock({ "ESTOQUE" }, "\\\\servidor\\rede") } }
        << QStringLiteral("Estoque.DB: table is busy: locked in '%1/PDOXUSRS.LCK' (net file "
                          "'\\\\servidor\\rede\\PDOXUSRS.NET')");
    QTest::newRow("lock file cut short")
        << Files { { "PDOXUSRS.LCK", usersLock({ "PARADOX" }).left(1000) } }
        << QStringLiteral("Estoque.DB: table is busy: lock file '%1/PDOXUSRS.LCK' cannot be "
                          "read: PDOXUSRS.LCK: 1000 bytes is not a whole number of 1024-byte "
                          "pages, two at least");
    QTest::newRow("older protocol directory lock")
        << Files { { "PARADOX.LCK", QByteArray(64, 'x') } }
        << QStringLiteral("Estoque.DB: table is busy: the directory is in use by a program of "
                          "the older protocol (lock file '%1/PARADOX.LCK')");
    QTest::newRow("older protocol table lock")
        << Files { { "ESTOQUE.LCK", QByteArray(16, '\0') } }
        << QStringLiteral("Estoque.DB: table is busy: lock file '%1/ESTOQUE.LCK' of the "
                          "older protocol is present");
    QTest::newRow("another table's older lock")
        << Files { { "PRODUTOS.LCK", QByteArray(16, '\0') } } << QString();
}

void TestParadoxLockFiles::tellsBusyTables()
{
    QFETCH(Files, files);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString table = dir.filePath(QStringLiteral("Estoque.DB"));
    writeFile(table, QByteArray(2048, '\0'));
    QList<QByteArray> before;
    for (const auto &[name, bytes] : files) {
        writeFile(dir.filePath(name), bytes);
        before << digest(dir.filePath(name));
    }
    try {
        checkNotLocked(table);
        QVERIFY2(message.isEmpty(), "a busy table was not refused");
    } catch (const engine::TableBusyError &error) {
        QCOMPARE(error.message(), message.arg(dir.path()));
    }
    // Read-only: the engine's files are left exactly as they were.
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(digest(dir.filePath(files.at(i).first)), before.at(i));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), files.size() + 1);
}

// A watch lists the directory once and then trusts its change stamp: a lock file created right
// after a check, in the same tick of the clock as the listing or long after it, must be seen
// by the next check, and one removed must stop counting.
void TestParadoxLockFiles::seesLockFilesComeAndGo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("leftAlone"); // the folder unchanged for a while before the first check
    QTest::addColumn<QString>("message"); // %1 is the directory

    const QString locked
        = QStringLiteral("Estoque.DB: table is busy: locked in '%1/PDOXUSRS.LCK' (net file "
                         "'P:\\PDOXUSRS.NET')");
    const QString older = QStringLiteral("Estoque.DB: table is busy: lock file '%1/estoque.lck' "
                                         "of the older protocol is present");
    for (const bool leftAlone : { false, true }) {
        const char *when = leftAlone ? ", folder left alone" : ", folder just written";
        QTest::addRow("table in use%s", when)
            << "PDOXUSRS.LCK" << usersLock({ "PARADOX", "ESTOQUE" }) << leftAlone << locked;
        QTest::addRow("older protocol table lock%s", when)
            << "estoque.lck" << QByteArray(16, '\0') << leftAlone << older;
        QTest::addRow("older protocol directory lock%s", when)
            << "PARADOX.LCK" << QByteArray(64, 'x') << leftAlone
            << QStringLiteral("Estoque.DB: table is busy: the directory is in use by a "
                              "program of the older protocol (lock file '%1/PARADOX.LCK')");
    }
}

void TestParadoxLockFiles::seesLockFilesComeAndGo()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, leftAlone);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString table = dir.filePath(QStringLiteral("Estoque.DB"));
    writeFile(table, QByteArray(2048, '\0'));
    for (int i = 0; i < 50; ++i)
        writeFile(dir.filePath(QStringLiteral("OUTRA%1.DB").arg(i)), QByteArray(16, '\0'));
    if (leftAlone)
        QThread::msleep(50);
    LockFileWatch watch(table);
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(watch.check(), DirectoryUse::Alone);
        writeFile(dir.filePath(name), bytes);
        try {
            watch.check();
            QFAIL("a lock file created after a check was not seen");
        } catch (const engine::TableBusyError &error) {
            QCOMPARE(error.message(), message.arg(dir.path()));
        }
        QVERIFY(QFile::remove(dir.filePath(name)));
        QCOMPARE(watch.check(), DirectoryUse::Alone);
    }
}

// The engine records a program opening a table inside PDOXUSRS.LCK, which changes no entry of
// the directory: a lock file present is read at every check.
void TestParadoxLockFiles::seesLockFileRewritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString table = dir.filePath(QStringLiteral("Estoque.DB"));
    writeFile(table, QByteArray(2048, '\0'));
    const QString users = dir.filePath(QStringLiteral("PDOXUSRS.LCK"));
    writeFile(users, usersLock({ "PARADOX", "PRODUTOS" }));
    QThread::msleep(50);
    LockFileWatch watch(table);
    QCOMPARE(watch.check(), DirectoryUse::Shared);
    QFile file(users);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.write(usersLock({ "PARADOX", "PRODUTOS", "ESTOQUE" })) > 0);
    file.close();
    QVERIFY_THROWS_EXCEPTION(engine::TableBusyError, watch.check());
}

QTEST_GUILESS_MAIN(TestParadoxLockFiles)
#include "tst_paradox_lock_files.moc"
