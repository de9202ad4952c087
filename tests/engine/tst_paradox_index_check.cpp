#include "tests/engine/paradox_write_support.h"

#include "engine/error.h"
#include "engine/paradox/index_check.h"
#include "engine/paradox/keyed_create.h"
#include "tests/real_tables.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace engine::paradox;

namespace {

QString fixture(const QString &relative)
{
    return realtables::path(QStringLiteral("paradox-real/") + relative);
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

// Our tables, built by createKeyedTable() and our appender: keyed on Id (Long), then Produto
// (Alpha 10, upper case) and Qtd (Number); 1 KiB blocks: 46 rows to a data block, 101 records
// to a .PX block. `kind` names the indexes: "none", "number" (Qtd, .X03), "composite" (Produto,
// Qtd, .XG0), "descending" (Qtd descending, .XG0). `order` is "ascending" (each block filled
// before the next) or "shuffled" (splits everywhere).
QString makeOurs(const QString &dir, const QString &kind, int rows, const QString &order)
{
    using engine::paradox::FieldType;
    const QString path = QDir(dir).filePath(QStringLiteral("stock.db"));
    QList<engine::paradox::SecondaryIndexDefinition> indexes;
    if (kind == QLatin1String("number"))
        indexes << engine::paradox::SecondaryIndexDefinition { { 2 }, false };
    if (kind == QLatin1String("composite"))
        indexes << engine::paradox::SecondaryIndexDefinition { { 1, 2 }, true };
    if (kind == QLatin1String("descending"))
        indexes << engine::paradox::SecondaryIndexDefinition { { 2 }, true, true };
    engine::paradox::createKeyedTable(path,
        { { QStringLiteral("Id"), FieldType::Long, 4 },
            { QStringLiteral("Produto"), FieldType::Alpha, 10 },
            { QStringLiteral("Qtd"), FieldType::Number, 8 } },
        1, indexes, { 7, 1252, 1, QStringLiteral("DBWINUS0") });
    QList<qint64> ids;
    for (qint64 id = 1; id <= rows; ++id)
        ids << id;
    if (order == QLatin1String("shuffled")) {
        QRandomGenerator random(20240613);
        std::shuffle(ids.begin(), ids.end(), random);
    }
    engine::paradox::TableAppender table(path);
    for (qint64 id : std::as_const(ids))
        table.append({ id, QStringLiteral("CAM-%1").arg(id % 9), double(id % 37) });
    table.close();
    return path;
}

// Where record `record` (from 0) of block `block` (from 1) of a keyed file begins.
qint64 recordOffset(const QString &path, int block, int record)
{
    const engine::paradox::TableHeader header
        = engine::paradox::decodeHeader(paradoxtest::fileBytes(path), QFileInfo(path).fileName());
    return header.headerSize + qint64(block - 1) * header.blockSize + 6
        + qint64(record) * header.recordSize;
}

} // namespace

class TestParadoxIndexCheck : public QObject
{
    Q_OBJECT

private slots:
    void acceptsOurIndexes_data();
    void acceptsOurIndexes();
    void acceptsRealIndexes_data();
    void acceptsRealIndexes();
    void findsDamageInOurTables_data();
    void findsDamageInOurTables();
    void findsDamage_data();
    void findsDamage();
};

void TestParadoxIndexCheck::acceptsOurIndexes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("checked");

    QTest::newRow("empty") << "number" << 0 << "ascending"
                           << QStringList { "stock.PX: empty", "stock.X03: 0 records on Qtd",
                                  "stock.Y03: empty" };
    QTest::newRow("blocks filled in key order")
        << "none" << 200 << "ascending"
        << QStringList { "stock.PX: 1 levels, 5 data blocks, 200 rows" };
    QTest::newRow("splits everywhere, a single-field index")
        << "number" << 700 << "shuffled"
        << QStringList { "stock.PX: 1 levels, 20 data blocks, 700 rows",
               "stock.X03: 700 records on Qtd", "stock.Y03: 1 levels, 16 data blocks, 700 rows" };
    QTest::newRow("two levels in the .PX")
        << "none" << 8000 << "shuffled"
        << QStringList { "stock.PX: 2 levels, 254 data blocks, 8000 rows" };
    QTest::newRow("composite index")
        << "composite" << 700 << "shuffled"
        << QStringList { "stock.PX: 1 levels, 20 data blocks, 700 rows",
               "stock.XG0: 700 records on Produto, Qtd",
               "stock.YG0: 1 levels, 24 data blocks, 700 rows" };
    QTest::newRow("descending index")
        << "descending" << 700 << "shuffled"
        << QStringList { "stock.PX: 1 levels, 20 data blocks, 700 rows",
               "stock.XG0: 700 records on Qtd, descending",
               "stock.YG0: 1 levels, 16 data blocks, 700 rows" };
}

// Every kind of index our writer keeps, as our checker sees it; pxlib's reading through the
// primary index is the write tests' part.
void TestParadoxIndexCheck::acceptsOurIndexes()
{
    QFETCH(QString, kind);
    QFETCH(int, rows);
    QFETCH(QString, order);
    QFETCH(QStringList, checked);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = makeOurs(dir.path(), kind, rows, order);
    const IndexReport report = checkIndexes(path);
    QCOMPARE(report.problems, QStringList {});
    QCOMPARE(report.skipped, QStringList {});
    QCOMPARE(report.checked, checked);
}

void TestParadoxIndexCheck::acceptsRealIndexes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QStringList>("skipped");

    // The engine's splits leave the block hints of moved rows as they were: customer's block 8,
    // split from block 1, holds 4 rows whose hints still say 1.
    QTest::newRow("customer: chain out of file order, case-insensitive composite")
        << "dbdemos/customer.db"
        << QStringList { "customer.px: 1 levels, 8 data blocks, 55 rows",
               "customer.xg0: 55 records on Company, case-insensitive, 4 block hints stale",
               "customer.yg0: 1 levels, 2 data blocks, 55 rows" }
        << QStringList {};
    QTest::newRow("orders: single-field index")
        << "dbdemos/orders.db"
        << QStringList { "orders.px: 1 levels, 34 data blocks, 205 rows",
               "orders.x02: 205 records on CustNo, 193 block hints stale",
               "orders.y02: 1 levels, 2 data blocks, 205 rows" }
        << QStringList {};
    QTest::newRow("parts: two secondary indexes")
        << "dbdemos/parts.db"
        << QStringList { "parts.px: 1 levels, 3 data blocks, 59 rows",
               "parts.x02: 59 records on VendorNo, 34 block hints stale",
               "parts.y02: 1 levels, 1 data blocks, 59 rows",
               "parts.xg0: 59 records on Description, case-insensitive",
               "parts.yg0: 1 levels, 2 data blocks, 59 rows" }
        << QStringList {};
    QTest::newRow("employee: composite on two fields")
        << "dbdemos/employee.db"
        << QStringList { "employee.px: 1 levels, 2 data blocks, 42 rows",
               "employee.xg0: 42 records on LastName, FirstName, case-insensitive",
               "employee.yg0: 1 levels, 1 data blocks, 42 rows" }
        << QStringList {};
    QTest::newRow("vendors") << "dbdemos/vendors.db"
                             << QStringList { "vendors.px: 1 levels, 3 data blocks, 23 rows" }
                             << QStringList {};
    QTest::newRow("biolife: a free block outside the chain")
        << "dbdemos/biolife.db" << QStringList { "biolife.px: 1 levels, 3 data blocks, 28 rows" }
        << QStringList {};
    QTest::newRow("country: intl850 Alpha key")
        << "dbdemos/country.db"
        << QStringList { "country.px: 1 levels, 1 data blocks, 18 rows (key order under "
                         "'intl850' not checked)" }
        << QStringList {};
    QTest::newRow("AREACODES: 16 KiB blocks")
        << "leonhad-fields/AREACODES.DB"
        << QStringList { "AREACODES.PX: 1 levels, 4 data blocks, 370 rows",
               "AREACODES.XG0: 370 records on State",
               "AREACODES.YG0: 1 levels, 1 data blocks, 370 rows" }
        << QStringList {};
    QTest::newRow("ORDERS 7.x") << "leonhad-fields/ORDERS.DB"
                                << QStringList { "ORDERS.PX: 1 levels, 8 data blocks, 224 rows" }
                                << QStringList {};
    QTest::newRow("long: autoincrement key")
        << "leonhad-fields/long.db" << QStringList { "long.px: 1 levels, 1 data blocks, 3 rows" }
        << QStringList {};
    QTest::newRow("memo") << "leonhad-fields/memo.db"
                          << QStringList { "memo.px: 1 levels, 1 data blocks, 2 rows" }
                          << QStringList {};
    QTest::newRow("fmemo") << "leonhad-fields/fmemo.db"
                           << QStringList { "fmemo.px: 1 levels, 1 data blocks, 2 rows" }
                           << QStringList {};
    QTest::newRow("fk4 empty") << "engine-append/fk4-empty/fk4.db"
                               << QStringList { "fk4.px: empty" } << QStringList {};
    QTest::newRow("fk4 after the engine's first rows")
        << "engine-append/fk4-2rows/fk4.db"
        << QStringList { "fk4.px: 1 levels, 1 data blocks, 2 rows" } << QStringList {};
    QTest::newRow("indexed: descending 7.x index on an unkeyed table")
        << "leonhad-fields/indexed.db" << QStringList {}
        << QStringList { "indexed.xg0: a secondary index on an unkeyed table" };
}

void TestParadoxIndexCheck::acceptsRealIndexes()
{
    QFETCH(QString, table);
    QFETCH(QStringList, checked);
    QFETCH(QStringList, skipped);
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/") + table);
    const IndexReport report = checkIndexes(fixture(table));
    QCOMPARE(report.problems, QStringList {});
    QCOMPARE(report.checked, checked);
    QCOMPARE(report.skipped, skipped);
}

void TestParadoxIndexCheck::findsDamageInOurTables_data()
{
    QTest::addColumn<QString>("file"); // of makeOurs("number", 200, "ascending")
    QTest::addColumn<int>("block"); // 0: the header
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("at"); // within the record, or the header
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("problems");

    // Ids 1 to 200 in order: data block n holds ids 46(n - 1) + 1 on. A .PX record is the key
    // (4 bytes), the block number, the row count and a zero word, each sign-flipped.
    QTest::newRow("leaf names the wrong block")
        << "stock.PX" << 1 << 1 << 4 << QByteArray::fromHex("8003")
        << QStringList { "stock.PX: index block 1 record 2 names data block 3 where the chain "
                         "has block 2" };
    QTest::newRow("leaf count off by one")
        << "stock.PX" << 1 << 0 << 6 << QByteArray::fromHex("802f")
        << QStringList { "stock.PX: index block 1 record 1 counts 47 rows, data block 1 holds 46",
               "stock.PX: the index counts 201 rows, the table holds 200" };
    QTest::newRow("leaf key not the block's first")
        << "stock.PX" << 1 << 1 << 3 << QByteArray::fromHex("30")
        << QStringList { "stock.PX: index block 1 record 2 holds key 80 00 00 30, data block 2 "
                         "starts with 80 00 00 2f" };
    QTest::newRow("index record count")
        << "stock.PX" << 0 << 0 << 6 << QByteArray::fromHex("04000000")
        << QStringList { "stock.PX: the header counts 4 index records, the tree holds 5" };
    QTest::newRow("rows out of key order")
        << "stock.db" << 1 << 1 << 0 << QByteArray::fromHex("80000000")
        << QStringList { "stock.db: block 1: key 80 00 00 00 does not follow 80 00 00 01",
               "stock.X03: the index holds 200 records that are not the table's 200 rows" };
    QTest::newRow("secondary record count")
        << "stock.X03" << 0 << 0 << 6 << QByteArray::fromHex("c7000000")
        << QStringList { "stock.X03: the blocks hold 200 records, the header counts 199" };
    // An .X record is Qtd, Id and the block hint; its first is (0, 37), made (0, 36) here:
    // still in order, but row 36 holds Qtd 36.
    QTest::newRow("secondary record of another row")
        << "stock.X03" << 1 << 0 << 8 << QByteArray::fromHex("80000024")
        << QStringList { "stock.X03: the index holds 200 records that are not the table's 200 rows",
               "stock.Y03: index block 1 record 1 holds key 80 00 00 00 00 00 00 00 80 00 00 25, "
               "data block 1 starts with 80 00 00 00 00 00 00 00 80 00 00 24" };
}

// The damage of findsDamage, in a table of ours with a secondary index, so that it runs
// wherever the real tables are not.
void TestParadoxIndexCheck::findsDamageInOurTables()
{
    QFETCH(QString, file);
    QFETCH(int, block);
    QFETCH(int, record);
    QFETCH(int, at);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, problems);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path
        = makeOurs(dir.path(), QStringLiteral("number"), 200, QStringLiteral("ascending"));
    const QString target = dir.filePath(file);
    patch(target, block == 0 ? at : recordOffset(target, block, record) + at, bytes);
    QCOMPARE(checkIndexes(path).problems, problems);
    QVERIFY_THROWS_EXCEPTION(engine::FormatError, verifyIndexes(path));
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
        << "dbdemos/customer.db"
        << "customer.px" << qint64(2048 + 6 + 14 + 8) << QByteArray::fromHex("8003")
        << QStringList { "customer.px: index block 1 record 2 names data block 3 where the "
                         "chain has block 8" };
    QTest::newRow("leaf count off by one")
        << "dbdemos/customer.db"
        << "customer.px" << qint64(2048 + 6 + 10) << QByteArray::fromHex("8005")
        << QStringList { "customer.px: index block 1 record 1 counts 5 rows, data block 1 "
                         "holds 4",
               "customer.px: the index counts 56 rows, the table holds 55" };
    QTest::newRow("leaf key not the block's first")
        << "dbdemos/customer.db"
        << "customer.px" << qint64(2048 + 6 + 14 + 2) << QByteArray::fromHex("31")
        << QStringList { "customer.px: index block 1 record 2 holds key c0 95 31 00 00 00 00 "
                         "00, data block 8 starts with c0 95 30 00 00 00 00 00" };
    QTest::newRow("index record count")
        << "dbdemos/orders.db"
        << "orders.px" << qint64(6) << QByteArray::fromHex("21000000")
        << QStringList { "orders.px: the header counts 33 index records, the tree holds 34" };
    // orders.db block 1 at 2048: the second row's OrderNo (263-byte records) made smaller
    // than the first's.
    QTest::newRow("rows out of key order")
        << "dbdemos/orders.db"
        << "orders.db" << qint64(2048 + 6 + 263 + 1) << QByteArray::fromHex("00")
        << QStringList { "orders.db: block 1: key c0 00 60 00 00 00 00 00 does not follow c0 "
                         "8f 58 00 00 00 00 00",
               "orders.x02: the index holds 205 records that are not the table's "
               "205 rows" };
}

void TestParadoxIndexCheck::findsDamage()
{
    QFETCH(QString, table);
    QFETCH(QString, file);
    QFETCH(qint64, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, problems);
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/") + table);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = copyTable(table, dir);
    patch(dir.filePath(file), offset, bytes);
    QCOMPARE(checkIndexes(copy).problems, problems);
    QVERIFY_THROWS_EXCEPTION(engine::FormatError, verifyIndexes(copy));
}

QTEST_GUILESS_MAIN(TestParadoxIndexCheck)
#include "tst_paradox_index_check.moc"
