#include "tests/engine/paradox_write_support.h"

#include "engine/error.h"
#include "engine/paradox/table.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace engine::paradox;

namespace {

QString fixture(const QString &relative)
{
    return QDir(QStringLiteral(ZE_SHARED_FIXTURES "/paradox-real")).filePath(relative);
}

QString copyTable(const QString &relative, const QTemporaryDir &dir)
{
    return paradoxtest::copyTableFiles(fixture(relative), dir.path());
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

QList<QVariantList> rows(const QString &path)
{
    TableReader reader(path);
    QList<QVariantList> all;
    while (reader.next()) {
        QVariantList row;
        for (int i = 0; i < reader.header().fields.size(); ++i)
            row << reader.value(i);
        all << row;
    }
    return all;
}

// A PDOXUSRS.LCK built as engine/paradox/FORMAT.md 13 describes the real ones, naming one table.
QByteArray usersLock(const QByteArray &table)
{
    QByteArray bytes(15 * 1024, '\0');
    bytes[0] = 0x23;
    bytes[3] = 0x02;
    bytes.replace(0x0C, 20, "a newer file format.");
    bytes.replace(0x6E, 3, "P:\\");
    bytes[0x400] = 1;
    bytes.replace(0x402, 7, "PARADOX");
    bytes[0x414] = 2;
    bytes.replace(0x416, table.size(), table);
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

class TestParadoxCheckedAppend : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fillsDefaults();
    void refusesRequiredField_data();
    void refusesRequiredField();
    void refusesStaleChecks();
    void refusesBusyTableAtOpen();
    void refusesBusyTableAtAppend();
};

void TestParadoxCheckedAppend::init()
{
    if (!QFile::exists(fixture(QStringLiteral("leonhad-fields/logical.db"))))
        QSKIP("the shared fixtures are not there (ZE_SHARED_FIXTURES)");
}

// The default is what a zeroing entry's unset fields become, and so whether later runs
// count it.
void TestParadoxCheckedAppend::fillsDefaults()
{
    QTemporaryDir dir;
    const QString table = copyTable(QStringLiteral("leonhad-fields/logical.db"), dir);
    {
        TableAppender appender(table);
        QCOMPARE(appender.newRecord(), QVariantList{true});
        appender.append(appender.newRecord());
        appender.append({false});
        appender.close();
    }
    const QList<QVariantList> all = rows(table);
    QCOMPARE(all.size(), 6);
    QCOMPARE(all.at(4), QVariantList{true});
    QCOMPARE(all.at(5), QVariantList{false});
}

void TestParadoxCheckedAppend::refusesRequiredField_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariantList>("good");
    QTest::addColumn<QString>("message");

    QTest::newRow("logical: required with a default")
            << "leonhad-fields/logical.db" << QVariantList{true}
            << "logical.db: field 'BOOL' is required";
    QTest::newRow("paradox-ascii: required, empty table")
            << "leonhad-fields/paradox-ascii.db" << QVariantList{"abc"}
            << "paradox-ascii.db: field 'A' is required";
}

void TestParadoxCheckedAppend::refusesRequiredField()
{
    QFETCH(QString, table);
    QFETCH(QVariantList, good);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = copyTable(table, dir);
    TableAppender appender(path);
    appender.append(good);
    const QByteArray before = contents(path);
    try {
        appender.append({QVariant()});
        QFAIL("a required field left empty was stored");
    } catch (const engine::ValidityCheckError &error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(contents(path), before);
    appender.close();
    QCOMPARE(rows(path).last(), good);
}

void TestParadoxCheckedAppend::refusesStaleChecks()
{
    QTemporaryDir dir;
    const QString path = copyTable(QStringLiteral("leonhad-fields/logical.db"), dir);
    QByteArray val = contents(dir.filePath(QStringLiteral("logical.val")));
    val[3] = char(val[3] + 1);
    writeFile(dir.filePath(QStringLiteral("logical.val")), val);
    try {
        TableAppender appender(path);
        QFAIL("checks made for another structure were accepted");
    } catch (const engine::FormatError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("logical.val: the validity checks are out of date: they were made "
                                "for table stamp 0x5f172e20, the table holds 0x5f172e1f"));
    }
}

void TestParadoxCheckedAppend::refusesBusyTableAtOpen()
{
    QTemporaryDir dir;
    const QString path = copyTable(QStringLiteral("leonhad-fields/logical.db"), dir);
    writeFile(dir.filePath(QStringLiteral("PDOXUSRS.LCK")), usersLock("LOGICAL"));
    const QByteArray before = contents(path);
    try {
        TableAppender appender(path);
        QFAIL("a busy table was opened for appending");
    } catch (const engine::TableBusyError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("logical.db: table is busy: locked in '%1/PDOXUSRS.LCK' (net file "
                                "'P:\\PDOXUSRS.NET')")
                         .arg(dir.path()));
    }
    QCOMPARE(contents(path), before);
    QCOMPARE(contents(dir.filePath(QStringLiteral("PDOXUSRS.LCK"))), usersLock("LOGICAL"));
}

// Another program may open the table after we did; every append looks again.
void TestParadoxCheckedAppend::refusesBusyTableAtAppend()
{
    QTemporaryDir dir;
    const QString path = copyTable(QStringLiteral("leonhad-fields/logical.db"), dir);
    TableAppender appender(path);
    appender.append({true});
    writeFile(dir.filePath(QStringLiteral("pdoxusrs.lck")), usersLock("logical"));
    const QByteArray before = contents(path);
    QVERIFY_THROWS_EXCEPTION(engine::TableBusyError, appender.append({false}));
    QCOMPARE(contents(path), before);
    QFile::remove(dir.filePath(QStringLiteral("pdoxusrs.lck")));
    appender.append({false});
    appender.close();
    QCOMPARE(rows(path).size(), 6);
}

QTEST_GUILESS_MAIN(TestParadoxCheckedAppend)
#include "tst_paradox_checked_append.moc"
