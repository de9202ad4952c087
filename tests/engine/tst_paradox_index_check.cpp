#include "tests/engine/paradox_write_support.h"

#include "engine/error.h"
#include "engine/paradox/index_check.h"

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

void patch(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) || file.write(bytes) != bytes.size())
        qFatal("cannot patch %s", qPrintable(path));
}

} // namespace

class TestParadoxIndexCheck : public QObject
{
    Q_OBJECT

private slots:
    void acceptsRealIndexes_data();
    void acceptsRealIndexes();
    void findsDamage_data();
    void findsDamage();
};

void TestParadoxIndexCheck::acceptsRealIndexes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QStringList>("skipped");

    // The engine's splits leave the block hints of moved rows as they were: customer's block 8,
    // split from block 1, holds 4 rows whose hints still say 1.
    QTest::newRow("customer: chain out of file order, case-insensitive composite")
            << "dbdemos/customer.db"
            << QStringList{"customer.px: 1 levels, 8 data blocks, 55 rows",
                           "customer.xg0: 55 records on Company, case-insensitive, 4 block hints stale",
                           "customer.yg0: 1 levels, 2 data blocks, 55 rows"}
            << QStringList{};
    QTest::newRow("orders: single-field index") << "dbdemos/orders.db"
            << QStringList{"orders.px: 1 levels, 34 data blocks, 205 rows",
                           "orders.x02: 205 records on CustNo, 193 block hints stale",
                           "orders.y02: 1 levels, 2 data blocks, 205 rows"}
            << QStringList{};
    QTest::newRow("parts: two secondary indexes") << "dbdemos/parts.db"
            << QStringList{"parts.px: 1 levels, 3 data blocks, 59 rows",
                           "parts.x02: 59 records on VendorNo, 34 block hints stale",
                           "parts.y02: 1 levels, 1 data blocks, 59 rows",
                           "parts.xg0: 59 records on Description, case-insensitive",
                           "parts.yg0: 1 levels, 2 data blocks, 59 rows"}
            << QStringList{};
    QTest::newRow("employee: composite on two fields") << "dbdemos/employee.db"
            << QStringList{"employee.px: 1 levels, 2 data blocks, 42 rows",
                           "employee.xg0: 42 records on LastName, FirstName, case-insensitive",
                           "employee.yg0: 1 levels, 1 data blocks, 42 rows"}
            << QStringList{};
    QTest::newRow("vendors") << "dbdemos/vendors.db"
                             << QStringList{"vendors.px: 1 levels, 3 data blocks, 23 rows"}
                             << QStringList{};
    QTest::newRow("biolife: a free block outside the chain") << "dbdemos/biolife.db"
            << QStringList{"biolife.px: 1 levels, 3 data blocks, 28 rows"} << QStringList{};
    QTest::newRow("country: intl850 Alpha key") << "dbdemos/country.db"
            << QStringList{"country.px: 1 levels, 1 data blocks, 18 rows (key order under "
                           "'intl850' not checked)"}
            << QStringList{};
    QTest::newRow("AREACODES: 16 KiB blocks")
        << "leonhad-fields/AREACODES.DB"
        << QStringList { "AREACODES.PX: 1 levels, 4 data blocks, 370 rows",
               "AREACODES.XG0: 370 records on State",
               "AREACODES.YG0: 1 levels, 1 data blocks, 370 rows" }
        << QStringList {};
    QTest::newRow("ORDERS 7.x") << "leonhad-fields/ORDERS.DB"
            << QStringList{"ORDERS.PX: 1 levels, 8 data blocks, 224 rows"} << QStringList{};
    QTest::newRow("long: autoincrement key") << "leonhad-fields/long.db"
            << QStringList{"long.px: 1 levels, 1 data blocks, 3 rows"} << QStringList{};
    QTest::newRow("memo") << "leonhad-fields/memo.db"
                          << QStringList{"memo.px: 1 levels, 1 data blocks, 2 rows"}
                          << QStringList{};
    QTest::newRow("fmemo") << "leonhad-fields/fmemo.db"
                           << QStringList{"fmemo.px: 1 levels, 1 data blocks, 2 rows"}
                           << QStringList{};
    QTest::newRow("fk4 empty") << "engine-append/fk4-empty/fk4.db"
                               << QStringList{"fk4.px: empty"} << QStringList{};
    QTest::newRow("fk4 after the engine's first rows") << "engine-append/fk4-2rows/fk4.db"
            << QStringList{"fk4.px: 1 levels, 1 data blocks, 2 rows"} << QStringList{};
    QTest::newRow("indexed: descending 7.x index on an unkeyed table")
            << "leonhad-fields/indexed.db" << QStringList{}
            << QStringList{"indexed.xg0: a secondary index on an unkeyed table"};
}

void TestParadoxIndexCheck::acceptsRealIndexes()
{
    QFETCH(QString, table);
    QFETCH(QStringList, checked);
    QFETCH(QStringList, skipped);
    if (!QFile::exists(fixture(table)))
        QSKIP("the shared fixtures are not there (ZE_SHARED_FIXTURES)");
    const IndexReport report = checkIndexes(fixture(table));
    QCOMPARE(report.problems, QStringList{});
    QCOMPARE(report.checked, checked);
    QCOMPARE(report.skipped, skipped);
}

void TestParadoxIndexCheck::findsDamage_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("problems");

    // customer.px, block 1 at 2048: records of 14 bytes after the 6-byte block header; the
    // second record (data block 8) keeps its number at 2048 + 6 + 14 + 8.
    QTest::newRow("leaf names the wrong block")
            << "dbdemos/customer.db" << "customer.px" << qint64(2048 + 6 + 14 + 8)
            << QByteArray::fromHex("8003")
            << QStringList{"customer.px: index block 1 record 2 names data block 3 where the "
                           "chain has block 8"};
    QTest::newRow("leaf count off by one")
            << "dbdemos/customer.db" << "customer.px" << qint64(2048 + 6 + 10)
            << QByteArray::fromHex("8005")
            << QStringList{"customer.px: index block 1 record 1 counts 5 rows, data block 1 "
                           "holds 4",
                           "customer.px: the index counts 56 rows, the table holds 55"};
    QTest::newRow("leaf key not the block's first")
            << "dbdemos/customer.db" << "customer.px" << qint64(2048 + 6 + 14 + 2)
            << QByteArray::fromHex("31")
            << QStringList{"customer.px: index block 1 record 2 holds key c0 95 31 00 00 00 00 "
                           "00, data block 8 starts with c0 95 30 00 00 00 00 00"};
    QTest::newRow("index record count")
            << "dbdemos/orders.db" << "orders.px" << qint64(6) << QByteArray::fromHex("21000000")
            << QStringList{"orders.px: the header counts 33 index records, the tree holds 34"};
    // orders.db block 1 at 2048: the second row's OrderNo (263-byte records) made smaller
    // than the first's.
    QTest::newRow("rows out of key order")
            << "dbdemos/orders.db" << "orders.db" << qint64(2048 + 6 + 263 + 1)
            << QByteArray::fromHex("00")
            << QStringList{"orders.db: block 1: key c0 00 60 00 00 00 00 00 does not follow c0 "
                           "8f 58 00 00 00 00 00",
                           "orders.x02: the index holds 205 records that are not the table's "
                           "205 rows"};
}

void TestParadoxIndexCheck::findsDamage()
{
    QFETCH(QString, table);
    QFETCH(QString, file);
    QFETCH(qint64, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, problems);
    if (!QFile::exists(fixture(table)))
        QSKIP("the shared fixtures are not there (ZE_SHARED_FIXTURES)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = copyTable(table, dir);
    patch(dir.filePath(file), offset, bytes);
    QCOMPARE(checkIndexes(copy).problems, problems);
    QVERIFY_THROWS_EXCEPTION(engine::FormatError, verifyIndexes(copy));
}

QTEST_GUILESS_MAIN(TestParadoxIndexCheck)
#include "tst_paradox_index_check.moc"
