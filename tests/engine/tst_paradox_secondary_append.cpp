#include "engine/error.h"
#include "engine/paradox/index_check.h"
#include "engine/paradox/keyed_create.h"
#include "engine/paradox/table.h"
#include "engine/paradox/validity_create.h"
#include "paradox/append/journal.h"
#include "tests/engine/paradox_write_support.h"
#include "tests/faulty_file_system.h"
#include "tests/real_tables.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace engine::paradox;
using namespace paradoxtest;

namespace {

const QString dbdemosEmployee = QStringLiteral("paradox-real/dbdemos/employee.db");

// dbdemos' employee: keyed on EmpNo (Long), with the case-insensitive composite index
// employee.xg0 on LastName, FirstName; 34 records to a data block, 42 rows in 2 blocks, block
// 1 full. The same rows as the appending child's.
QVariantList employeeRow(qint64 id)
{
    static const QStringList names { QStringLiteral("Silva"), QStringLiteral("souza"),
        QStringLiteral("ABREU"), QStringLiteral("Lima") };
    return { id, names.at(id % names.size()), QStringLiteral("Ana %1").arg(id), QStringLiteral("1"),
        QVariant(), double(id) };
}

// Our employee, laid out as dbdemos' (code page 437, 'ascii', 2 KiB blocks) and filled the same
// way: 42 rows, EmpNo 2, 4, ... 84 (so that 3 and 7 fall between them), block 1 full (34 rows),
// names in mixed case that the index holds in upper case. Nothing marks an index as
// case-insensitive but such rows beside such records, and an empty index cannot show it, so
// the names go in upper case and are then given their case in the data blocks alone, as the
// engine keeps them: the rows as typed, the index upper-cased.
QString ourEmployee(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("employee.db"));
    createKeyedTable(path,
        { { QStringLiteral("EmpNo"), FieldType::Long, 4 },
            { QStringLiteral("LastName"), FieldType::Alpha, 20 },
            { QStringLiteral("FirstName"), FieldType::Alpha, 15 },
            { QStringLiteral("PhoneExt"), FieldType::Alpha, 4 },
            { QStringLiteral("HireDate"), FieldType::Timestamp, 8 },
            { QStringLiteral("Salary"), FieldType::Number, 8 } },
        1, { { { 1, 2 }, true, false, true } }, { 7, 437, 2, QStringLiteral("ascii") });
    static const QStringList last { QStringLiteral("Nelson"), QStringLiteral("young"),
        QStringLiteral("LAMBERT"), QStringLiteral("Johnson"), QStringLiteral("Forest") };
    static const QStringList first { QStringLiteral("Roberto"), QStringLiteral("Bruce"),
        QStringLiteral("kim"), QStringLiteral("Leslie"), QStringLiteral("PHIL"),
        QStringLiteral("K. J.") };
    auto lastName = [](qint64 i) { return last.at(i % last.size()); };
    auto firstName = [](qint64 i) { return first.at(i % first.size()); };
    int headerSize = 0;
    {
        TableAppender table(path);
        headerSize = table.header().headerSize;
        for (qint64 i = 1; i <= 42; ++i)
            table.append({ 2 * i, lastName(i).toUpper(), firstName(i).toUpper(),
                QString::number(200 + i),
                QDateTime(QDate(1989, 1, 1).addDays(i), QTime(0, 0), Qt::UTC), 20000.0 + 500 * i });
        table.close();
    }
    // In EmpNo order, 34 rows (59 bytes each) to block 1 and the rest to block 2 after it.
    QByteArray bytes = fileBytes(path);
    for (qint64 i = 1; i <= 42; ++i) {
        const qint64 block = i <= 34 ? 0 : 1, slot = i <= 34 ? i - 1 : i - 35;
        const qint64 at = headerSize + block * 2048 + 6 + slot * 59;
        bytes.replace(at + 4, lastName(i).size(), lastName(i).toLatin1());
        bytes.replace(at + 24, firstName(i).size(), firstName(i).toLatin1());
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    const QList<QVariantList> rows = readOurs(path).values;
    for (qint64 i = 1; i <= 42; ++i) {
        if (rows.value(i - 1).value(1) != lastName(i) || rows.value(i - 1).value(2) != firstName(i))
            qFatal("our employee's row %d did not take the names' case", int(i));
    }
    return path;
}

// A writable copy of dbdemos' employee and its indexes; empty when the real tables are absent.
QString dbdemosCopy(const QTemporaryDir &dir)
{
    if (!realtables::present(dbdemosEmployee))
        return QString();
    return copyTableFiles(realtables::path(dbdemosEmployee), dir.path());
}

// The employee a case starts from: "ours", or "dbdemos'" (empty when it is absent).
QString startingEmployee(const QString &start, const QTemporaryDir &dir)
{
    return start == QLatin1String("dbdemos'") ? dbdemosCopy(dir) : ourEmployee(dir);
}

void startRows()
{
    realtables::startRows("dbdemos'");
}

// The employee's four files, whatever the case of their names (ours are employee.PX,
// employee.XG0, employee.YG0; dbdemos' lower case).
QStringList employeeFiles(const QString &path)
{
    QStringList names { QFileInfo(path).fileName() };
    for (const char *extension : { ".px", ".xg0", ".yg0" })
        names << QFileInfo(findFile(QFileInfo(path).absolutePath(),
                               QStringLiteral("employee") + QLatin1String(extension)))
                     .fileName();
    return names;
}

QList<QByteArray> filesOf(const QTemporaryDir &dir, const QStringList &names)
{
    QList<QByteArray> all;
    for (const QString &name : names)
        all << fileBytes(dir.filePath(name));
    return all;
}

QList<qint64> ids(const QString &path)
{
    QList<qint64> list;
    for (const QVariantList &row : readOurs(path).values)
        list << row.first().toLongLong();
    return list;
}

// After every write: both readers agree, pxlib finds every record through the primary index,
// and our checker finds every index true to the data with each block hint naming the block
// its row is in (`secondary`: the secondary index's line of the report).
void verifyTable(const QString &path, const QList<qint64> &expected, const QString &secondary)
{
    QCOMPARE(ids(path), expected);
    QCOMPARE(pxlibDisagreement(path), QString());
    QList<QByteArray> viaIndex;
    QCOMPARE(pxlibThroughIndex(path, viaIndex), QString());
    QCOMPARE(viaIndex, readOurs(path).raw);
    const IndexReport report = checkIndexes(path);
    QCOMPARE(report.problems, QStringList());
    QCOMPARE(report.skipped, QStringList());
    QCOMPARE(report.checked.size(), 3);
    QCOMPARE(report.checked.at(1), secondary);
}

QString employeeLine(const QString &path, qsizetype rows)
{
    return QStringLiteral("%1: %2 records on LastName, FirstName, case-insensitive")
        .arg(employeeFiles(path).at(2))
        .arg(rows);
}

QList<qint64> shuffled(QList<qint64> list)
{
    QRandomGenerator random(20240612);
    std::shuffle(list.begin(), list.end(), random);
    return list;
}

QString child()
{
    return QStringLiteral(ZE_APPEND_CHILD);
}

} // namespace

class TestParadoxSecondaryAppend : public QObject
{
    Q_OBJECT

private slots:
    void maintainsTheIndex_data();
    void maintainsTheIndex();
    void refuses_data();
    void refuses();
    void unknownCaseRefusedOnlyWhereItMatters();
    void indexOnANumber();
    void crashIsRolledBack_data();
    void crashIsRolledBack();
    void failedWriteIsRolledBack_data();
    void failedWriteIsRolledBack();
    void crashInADetailTableIsRolledBack_data();
    void crashInADetailTableIsRolledBack();
    void concurrentAppendersLoseNothing_data();
    void concurrentAppendersLoseNothing();
    void interleavedAppendersSeeEachOthersWrites_data();
    void interleavedAppendersSeeEachOthersWrites();
    void journalGoneWithoutClose_data();
    void journalGoneWithoutClose();
    void journalKeptOpenStaysTheTables_data();
    void journalKeptOpenStaysTheTables();
};

void TestParadoxSecondaryAppend::maintainsTheIndex_data()
{
    QTest::addColumn<QString>("start"); // the employee: ours, or dbdemos'
    QTest::addColumn<int>("count"); // rows appended, EmpNo 1000, 1001, ... shuffled
    QTest::addColumn<bool>("intoTheFullBlock"); // one more with EmpNo 3, into block 1
    QTest::addColumn<int>("yLevels");
    for (const char *start : { "ours", "dbdemos'" }) {
        QTest::addRow("%s, one row where the full first block splits", start)
            << start << 0 << true << 1;
        QTest::addRow("%s, rows past the end, new last blocks", start)
            << start << 100 << false << 1;
        QTest::addRow("%s, shuffled, splits that move rows", start) << start << 400 << true << 1;
        // Over 45 .X blocks: the .YG0 grows a second level.
        QTest::addRow("%s, shuffled, two levels in the .YG0", start) << start << 3000 << true << 2;
    }
}

void TestParadoxSecondaryAppend::maintainsTheIndex()
{
    QFETCH(QString, start);
    QFETCH(int, count);
    QFETCH(bool, intoTheFullBlock);
    QFETCH(int, yLevels);
    QTemporaryDir dir;
    const QString path = startingEmployee(start, dir);
    ZE_REQUIRE_COPY(path, dbdemosEmployee);
    const QList<qint64> original = ids(path);
    QList<qint64> added;
    for (int i = 0; i < count; ++i)
        added << 1000 + i;
    if (intoTheFullBlock)
        added << 3;
    {
        TableAppender table(path);
        for (qint64 id : shuffled(added))
            table.append(employeeRow(id));
        table.close();
    }
    QList<qint64> expected = original + added;
    std::sort(expected.begin(), expected.end());
    verifyTable(path, expected, employeeLine(path, expected.size()));
    QCOMPARE(int(fileBytes(dir.filePath(employeeFiles(path).at(3))).at(0x20)), yLevels);
    // The stored names are the rows' in upper case.
    const OurTable x = readOurs(dir.filePath(employeeFiles(path).at(2)));
    for (const QVariantList &record : x.values) {
        QCOMPARE(record.at(0).toString(), record.at(0).toString().toUpper());
        QCOMPARE(record.at(1).toString(), record.at(1).toString().toUpper());
    }
}

void TestParadoxSecondaryAppend::refuses_data()
{
    QTest::addColumn<QString>("start"); // the employee: ours, or dbdemos'
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("stamp"); // written at the .X's 0x2E for "stamp"
    QTest::addColumn<QString>("message");
    // The names of the .X differ in case; the stamp written differs from the table's (0 in ours,
    // 202 in dbdemos').
    for (const auto &[start, x, stamp, tableStamp] : { std::tuple("ours", "employee.XG0", "9", "0"),
             std::tuple("dbdemos'", "employee.xg0", "0", "202") }) {
        auto row = [&](const char *name, const char *kind, QString message) {
            message.replace(QLatin1String("%x"), QLatin1String(x))
                .replace(QLatin1String("%s"), QLatin1String(stamp))
                .replace(QLatin1String("%t"), QLatin1String(tableStamp));
            QTest::addRow("%s, %s", start, name)
                << QString::fromLatin1(start) << QString::fromLatin1(kind)
                << QByteArray(stamp).toInt() << message;
        };
        row("an index the engine does not maintain", "type 6",
            "employee.db: cannot append: the secondary index %x is one the engine does not "
            "maintain (file type 6): it brings such an index up to date when it next uses it, by "
            "a sign of staleness this program does not know");
        row("an index without its .Y", "no .Y",
            "employee.db: cannot append: the secondary index %x has no index file (.Y) beside it");
        row("text under another sort order", "intl",
            "employee.db: cannot append: the secondary index %x orders text by the sort order "
            "'intl', whose order is not established (only that of 'ascii', 'DBWINUS0', "
            "'ANSIINTL' and of tables with no sort-order name is)");
        row("records ending in another field", "tuple",
            "employee.db: cannot append: the secondary index %x ends its records in 'Tup Num', "
            "not in the block number a maintained index keeps");
        row("an index that counts other rows", "count",
            "employee.db: the secondary index %x holds 41 records for 42 rows; refusing to "
            "append");
        row("an index with another change stamp", "stamp",
            "employee.db: the secondary index %x carries change stamp %s at 0x2E, the table %t: "
            "the engine may count it out of date; refusing to append");
        row("a letter outside ASCII for a case-insensitive index", "cedilla",
            "%x: cannot index the value 'Çelik' of field 'LastName': the index ignores case, and "
            "how the engine upper-cases letters outside ASCII is not known");
    }
}

void TestParadoxSecondaryAppend::refuses()
{
    QFETCH(QString, start);
    QFETCH(QString, kind);
    QFETCH(int, stamp);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = startingEmployee(start, dir);
    ZE_REQUIRE_COPY(path, dbdemosEmployee);
    const QString x = dir.filePath(employeeFiles(path).at(2));
    auto patch = [&](const QString &file, qint64 at, const QByteArray &bytes) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(at));
        QCOMPARE(f.write(bytes), bytes.size());
    };
    auto patchText = [&](const QByteArray &from, const QByteArray &to) {
        const qsizetype at = fileBytes(x).left(2048).indexOf(from);
        QVERIFY(at > 0);
        patch(x, at, to);
    };
    if (kind == QLatin1String("type 6"))
        patch(x, 0x04, QByteArray(1, '\6'));
    if (kind == QLatin1String("no .Y"))
        QVERIFY(QFile::remove(dir.filePath(employeeFiles(path).at(3))));
    if (kind == QLatin1String("intl"))
        patchText(QByteArrayLiteral("ascii\0"), QByteArrayLiteral("intl\0\0"));
    if (kind == QLatin1String("tuple"))
        patchText(QByteArrayLiteral("Blk Num\0"), QByteArrayLiteral("Tup Num\0"));
    if (kind == QLatin1String("count"))
        patch(x, 0x06, QByteArray::fromHex("29000000"));
    if (kind == QLatin1String("stamp"))
        patch(x, 0x2E, QByteArray(1, char(stamp)));
    const QStringList names = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    const QList<QByteArray> before = filesOf(dir, names);

    QString raised;
    try {
        TableAppender table(path);
        QVariantList row = employeeRow(3);
        if (kind == QLatin1String("cedilla"))
            row[1] = QStringLiteral("Çelik");
        table.append(row);
    } catch (const engine::Error &error) {
        raised = error.message();
    }
    QCOMPARE(raised, message);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), names);
    QCOMPARE(filesOf(dir, names), before);
}

// Nothing in the files marks an index as case-insensitive. An empty one, whose table holds no
// lower-case letter either, takes text whose case cannot matter and refuses the rest.
void TestParadoxSecondaryAppend::unknownCaseRefusedOnlyWhereItMatters()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stock.db"));
    createKeyedTable(path,
        { { QStringLiteral("Id"), FieldType::Long, 4 },
            { QStringLiteral("Produto"), FieldType::Alpha, 10 },
            { QStringLiteral("Qtd"), FieldType::Number, 8 } },
        1, { { { 1 }, true } }, { 7, 850, 2, {} });
    TableAppender table(path);
    table.append({ qint64(2), QStringLiteral("CAM-2"), 1.0 });
    const QStringList names = { QStringLiteral("stock.db"), QStringLiteral("stock.PX"),
        QStringLiteral("stock.XG0"), QStringLiteral("stock.YG0") };
    const QList<QByteArray> before = filesOf(dir, names);
    QString raised;
    try {
        table.append({ qint64(1), QStringLiteral("cam-1"), 1.0 });
    } catch (const engine::Error &error) {
        raised = error.message();
    }
    QCOMPARE(raised,
        QStringLiteral("stock.XG0: cannot index the value 'cam-1' of field 'Produto': neither the "
                       "index nor the table holds a lower-case letter, so whether the index "
                       "ignores case cannot be told, and for this value it matters"));
    QCOMPARE(filesOf(dir, names), before);
    table.append({ qint64(1), QStringLiteral("CAM-1"), 1.0 });
    table.close();
    const IndexReport report = checkIndexes(path);
    QCOMPARE(report.problems, QStringList());
    QCOMPARE(report.checked,
        QStringList({ QStringLiteral("stock.PX: 1 levels, 1 data blocks, 2 rows"),
            QStringLiteral("stock.XG0: 2 records on Produto"),
            QStringLiteral("stock.YG0: 1 levels, 1 data blocks, 2 rows") }));
}

// The benchmark's kind of table: a single-field index on a number, built empty by us.
void TestParadoxSecondaryAppend::indexOnANumber()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stock.db"));
    createKeyedTable(path,
        { { QStringLiteral("Id"), FieldType::Long, 4 },
            { QStringLiteral("Produto"), FieldType::Alpha, 10 },
            { QStringLiteral("Qtd"), FieldType::Number, 8 } },
        1, { { { 2 }, false } }, { 7, 1252, 2, {} });
    QList<qint64> list;
    for (int i = 1; i <= 2000; ++i)
        list << i;
    {
        TableAppender table(path);
        for (qint64 id : shuffled(list))
            table.append({ id, QStringLiteral("Camisa"), double(id % 37) });
        table.close();
    }
    QCOMPARE(ids(path), list);
    QCOMPARE(pxlibDisagreement(path), QString());
    QList<QByteArray> viaIndex;
    QCOMPARE(pxlibThroughIndex(path, viaIndex), QString());
    const IndexReport report = checkIndexes(path);
    QCOMPARE(report.problems, QStringList());
    QCOMPARE(report.checked.at(1), QStringLiteral("stock.X03: 2000 records on Qtd"));
}

void TestParadoxSecondaryAppend::crashIsRolledBack_data()
{
    QTest::addColumn<QString>("start"); // the employee: ours, or dbdemos'
    QTest::addColumn<int>("first"); // rows appended before the one that dies, EmpNo 1001...
    QTest::addColumn<qint64>("id");
    for (const char *start : { "ours", "dbdemos'" }) {
        QTest::addRow("%s, full block splits, hints of moved rows", start)
            << start << 0 << qint64(3);
        QTest::addRow("%s, new block after the last", start) << start << 0 << qint64(5000);
        // 42 + 7 records fill the .XG0's one block: the 8th append splits it, and an open that
        // read the index before rolling back found its chain leaving the file.
        QTest::addRow("%s, the 8th append splits the index block", start)
            << start << 7 << qint64(1008);
    }
}

// A child dies right after each write of one append. The next open for reading puts back the
// old bytes of all four files, byte for byte, unless the append had finished; then the table
// takes rows.
void TestParadoxSecondaryAppend::crashIsRolledBack()
{
    QFETCH(QString, start);
    QFETCH(int, first);
    QFETCH(qint64, id);
    for (int stop = 1;; ++stop) {
        QVERIFY2(stop < 40, "an append that never finishes");
        QTemporaryDir dir;
        const QString path = startingEmployee(start, dir);
        ZE_REQUIRE_COPY(path, dbdemosEmployee);
        QList<qint64> expected = ids(path);
        {
            TableAppender table(path);
            for (int i = 1; i <= first; ++i) {
                table.append(employeeRow(1000 + i));
                expected << 1000 + i;
            }
            table.close();
        }
        const QList<QByteArray> before = filesOf(dir, employeeFiles(path));
        QProcess process;
        process.start(child(),
            { QStringLiteral("crash-employee"), path, QString::number(stop), QString::number(id) });
        QVERIFY(process.waitForFinished(30000));
        const QString context = QStringLiteral("stop at write %1: %2")
                                    .arg(stop)
                                    .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        const bool finished = process.exitCode() == 0;
        QVERIFY2(finished || process.exitCode() == 77, qPrintable(context));
        readOurs(path); // rolls back what the child left
        const bool journalEmpty
            = engine::paradox::journalIsEmpty(path + QStringLiteral("-journal"));
        QVERIFY2(journalEmpty, qPrintable(context));
        if (filesOf(dir, employeeFiles(path)) != before) {
            QVERIFY2(finished || journalEmpty, qPrintable(context));
            expected << id;
        }
        std::sort(expected.begin(), expected.end());
        verifyTable(path, expected, employeeLine(path, expected.size()));
        {
            TableAppender table(path);
            table.append(employeeRow(7));
            table.close();
        }
        expected << 7;
        std::sort(expected.begin(), expected.end());
        verifyTable(path, expected, employeeLine(path, expected.size()));
        if (finished)
            break;
    }
}

void TestParadoxSecondaryAppend::failedWriteIsRolledBack_data()
{
    crashIsRolledBack_data();
}

// Each write of one append fails in turn, inside the process, as a full or failing disk makes
// it fail: with nothing written, or with part of its bytes. The error reaches the caller; an
// open for reading then finds all four files as they were, byte for byte, and the same
// appender takes the row on its next try.
void TestParadoxSecondaryAppend::failedWriteIsRolledBack()
{
    using testsupport::FaultyFileSystem;
    QFETCH(QString, start);
    QFETCH(int, first);
    QFETCH(qint64, id);
    for (const FaultyFileSystem::Fault fault :
        { FaultyFileSystem::Fault::NoSpace, FaultyFileSystem::Fault::TornIo }) {
        for (int failAt = 1;; ++failAt) {
            QVERIFY2(failAt < 40, "an append that never finishes");
            QTemporaryDir dir;
            const QString path = startingEmployee(start, dir);
            ZE_REQUIRE_COPY(path, dbdemosEmployee);
            QList<qint64> expected = ids(path);
            TableAppender table(path);
            for (int i = 1; i <= first; ++i) {
                table.append(employeeRow(1000 + i));
                expected << 1000 + i;
            }
            const QList<QByteArray> before = filesOf(dir, employeeFiles(path));
            const QString context
                = QStringLiteral("%1 at write %2")
                      .arg(fault == FaultyFileSystem::Fault::NoSpace ? QStringLiteral("no space")
                                                                     : QStringLiteral("torn"))
                      .arg(failAt);
            FaultyFileSystem disk(fault, failAt);
            QString raised;
            {
                const FileSystemOverride use(disk);
                try {
                    table.append(employeeRow(id));
                } catch (const engine::Error &error) {
                    raised = error.message();
                }
            }
            if (!disk.failed()) {
                QVERIFY2(raised.isEmpty(), qPrintable(context + raised));
                break;
            }
            QVERIFY2(raised.endsWith(QString::fromLocal8Bit(
                         std::strerror(fault == FaultyFileSystem::Fault::NoSpace ? ENOSPC : EIO))),
                qPrintable(context + QStringLiteral(": ") + raised));
            readOurs(path); // rolls back what the failed append left
            QVERIFY2(!hasUnfinishedAppend(path), qPrintable(context));
            QVERIFY2(filesOf(dir, employeeFiles(path)) == before, qPrintable(context));
            table.append(employeeRow(id));
            table.close();
            expected << id;
            std::sort(expected.begin(), expected.end());
            verifyTable(path, expected, employeeLine(path, expected.size()));
        }
    }
}

void TestParadoxSecondaryAppend::crashInADetailTableIsRolledBack_data()
{
    QTest::addColumn<int>("rows"); // in the table before, IDs 10, 20, ...
    QTest::addColumn<qint64>("id");
    QTest::newRow("room in the block") << 20 << qint64(55);
    QTest::newRow("full blocks split") << 200 << qint64(55);
    QTest::newRow("new block after the last") << 200 << qint64(5000);
}

// The same for a stock table as a shop keeps it: keyed on Id, a link from Produto to a product
// register, and an index descending on Quantidade, whose order puts the new entry elsewhere
// than an ascending one would. The register is only read.
void TestParadoxSecondaryAppend::crashInADetailTableIsRolledBack()
{
    QFETCH(int, rows);
    QFETCH(qint64, id);
    auto row = [](qint64 i) { return QVariantList { i, QStringLiteral("CAM-01"), double(i % 7) }; };
    for (int stop = 1;; ++stop) {
        QVERIFY2(stop < 60, "an append that never finishes");
        QTemporaryDir dir;
        const CreateOptions options { 7, 1252, 1, QStringLiteral("DBWINUS0") };
        const QString produtos = dir.filePath(QStringLiteral("Cad_Produtos.DB"));
        createKeyedTable(
            produtos, { { QStringLiteral("Produto"), FieldType::Alpha, 15 } }, 1, {}, options);
        {
            TableAppender table(produtos);
            table.append({ QStringLiteral("CAM-01") });
            table.close();
        }
        const QString path = dir.filePath(QStringLiteral("Estoque.DB"));
        createKeyedTable(path,
            { { QStringLiteral("Id"), FieldType::Long, 4 },
                { QStringLiteral("Produto"), FieldType::Alpha, 15 },
                { QStringLiteral("Quantidade"), FieldType::Number, 8 } },
            1, { { { 2 }, true, true } }, options);
        createValidity(path,
            { {}, {},
                { { QStringLiteral("ProdutoEstoque"), { 1 }, QStringLiteral("Cad_Produtos.DB") } },
                {} });
        QList<qint64> expected;
        {
            TableAppender table(path);
            for (qint64 i = 1; i <= rows; ++i) {
                table.append(row(i * 10));
                expected << i * 10;
            }
            table.close();
        }
        const QStringList names = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        const QList<QByteArray> before = filesOf(dir, names);
        QProcess process;
        process.start(child(),
            { QStringLiteral("crash-detail"), path, QString::number(stop), QString::number(id) });
        QVERIFY(process.waitForFinished(30000));
        const QString context = QStringLiteral("stop at write %1: %2")
                                    .arg(stop)
                                    .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        const bool finished = process.exitCode() == 0;
        QVERIFY2(finished || process.exitCode() == 77, qPrintable(context));
        {
            TableAppender table(path); // rolls back what the child left
            table.close();
        }
        const bool journalEmpty
            = engine::paradox::journalIsEmpty(path + QStringLiteral("-journal"));
        if (filesOf(dir, names) != before) {
            QVERIFY2(finished || journalEmpty, qPrintable(context));
            expected << id;
        } else {
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), names);
        }
        std::sort(expected.begin(), expected.end());
        const QString line = QStringLiteral("Estoque.XG0: %1 records on Quantidade, descending");
        QCOMPARE(ids(path), expected);
        QCOMPARE(pxlibDisagreement(path), QString());
        IndexReport report = checkIndexes(path);
        QCOMPARE(report.problems, QStringList());
        QVERIFY(report.checked.at(1).startsWith(line.arg(expected.size())));
        {
            TableAppender table(path);
            table.append(row(7));
            table.close();
        }
        expected << 7;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(ids(path), expected);
        report = checkIndexes(path);
        QCOMPARE(report.problems, QStringList());
        if (finished)
            break;
    }
}

// An appender keeps the blocks it read between its appends; another appender's writes in
// between (splits, moved rows, new index levels) must make it read them again, never write
// back what it kept.
void TestParadoxSecondaryAppend::interleavedAppendersSeeEachOthersWrites_data()
{
    startRows();
}

void TestParadoxSecondaryAppend::interleavedAppendersSeeEachOthersWrites()
{
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString path = startingEmployee(start, dir);
    ZE_REQUIRE_COPY(path, dbdemosEmployee);
    const QList<qint64> original = ids(path);
    QList<qint64> added;
    for (qint64 id = 1000; id < 1600; ++id)
        added << id;
    added = shuffled(added);
    TableAppender first(path);
    TableAppender second(path);
    // Whose turn it is is drawn (with a fixed seed), so that each appender follows now its own
    // last write, now the other's.
    QRandomGenerator turns(7);
    for (const qint64 id : std::as_const(added))
        (turns.bounded(2) ? first : second).append(employeeRow(id));
    first.close();
    second.close();
    QList<qint64> expected = original + added;
    std::sort(expected.begin(), expected.end());
    verifyTable(path, expected, employeeLine(path, expected.size()));
}

void TestParadoxSecondaryAppend::concurrentAppendersLoseNothing_data()
{
    startRows();
}

void TestParadoxSecondaryAppend::concurrentAppendersLoseNothing()
{
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString path = startingEmployee(start, dir);
    ZE_REQUIRE_COPY(path, dbdemosEmployee);
    const QList<qint64> original = ids(path);
    constexpr int each = 300;
    QProcess odd, even;
    odd.start(child(),
        { QStringLiteral("employee"), path, QStringLiteral("1001"), QString::number(each),
            QStringLiteral("2") });
    even.start(child(),
        { QStringLiteral("employee"), path, QString::number(1000 + 2 * each), QString::number(each),
            QStringLiteral("-2") });
    QVERIFY(odd.waitForFinished(60000));
    QVERIFY(even.waitForFinished(60000));
    QCOMPARE(odd.readAllStandardError(), QByteArray());
    QCOMPARE(even.readAllStandardError(), QByteArray());
    QList<qint64> expected = original;
    for (int i = 1; i <= 2 * each; ++i)
        expected << 1000 + i;
    std::sort(expected.begin(), expected.end());
    verifyTable(path, expected, employeeLine(path, expected.size()));
}

// A program that never calls close() leaves no empty journal behind.
void TestParadoxSecondaryAppend::journalGoneWithoutClose_data()
{
    startRows();
}

void TestParadoxSecondaryAppend::journalGoneWithoutClose()
{
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString path = startingEmployee(start, dir);
    ZE_REQUIRE_COPY(path, dbdemosEmployee);
    const QList<qint64> original = ids(path);
    {
        TableAppender table(path);
        table.append(employeeRow(3));
        QVERIFY(engine::paradox::journalIsEmpty(path + QStringLiteral("-journal")));
    }
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    QList<qint64> expected = original;
    expected << 3;
    std::sort(expected.begin(), expected.end());
    verifyTable(path, expected, employeeLine(path, expected.size()));
}

void TestParadoxSecondaryAppend::journalKeptOpenStaysTheTables_data()
{
    QTest::addColumn<QString>("between");
    QTest::addColumn<int>("stopAt"); // for "died": the write after which the other one dies
    QTest::newRow("nothing") << "nothing" << 0;
    QTest::newRow("a reader") << "reader" << 0;
    // Its close removes the empty journal our appender holds open, where the system lets a file
    // held open be removed (not Windows).
    QTest::newRow("an appender opened and closed") << "opened" << 0;
    QTest::newRow("an appender appended and closed") << "appended" << 0;
    QTest::newRow("an appender died after its journal") << "died" << 1;
    QTest::newRow("an appender died after its first table write") << "died" << 2;
    QTest::newRow("an appender died after its second table write") << "died" << 3;
}

// An appender keeps the journal open between its appends and, while the table header is as it
// left it and the journal still has its name, writes it without reading it again. Whatever another
// appender or reader of ours did in between, even dying part-way with nobody rolling it back,
// the next append of ours puts that back first and is journaled at the journal's name: it dies
// at its third write, and the next open puts all four files back as they were before the other
// one's unfinished append, byte for byte; then the same appender goes on.
void TestParadoxSecondaryAppend::journalKeptOpenStaysTheTables()
{
    using testsupport::FaultyFileSystem;
    QFETCH(QString, between);
    QFETCH(int, stopAt);
    QTemporaryDir dir;
    const QString path = ourEmployee(dir);
    QList<qint64> expected = ids(path);
    TableAppender table(path);
    for (qint64 id : { 1001, 1002, 1003 }) {
        table.append(employeeRow(id));
        expected << id;
    }
    QList<QByteArray> before = filesOf(dir, employeeFiles(path));
    if (between == QLatin1String("reader")) {
        readOurs(path);
    } else if (between == QLatin1String("opened")) {
        TableAppender other(path);
        other.close();
    } else if (between == QLatin1String("appended")) {
        TableAppender other(path);
        other.append(employeeRow(3));
        other.close();
        expected << 3;
        before = filesOf(dir, employeeFiles(path));
    } else if (between == QLatin1String("died")) {
        TableAppender other(path);
        FaultyFileSystem disk(FaultyFileSystem::Fault::Stop, stopAt);
        const FileSystemOverride use(disk);
        QVERIFY_THROWS_EXCEPTION(FaultyFileSystem::Stopped, other.append(employeeRow(5)));
    }

    {
        // Its journal, the table header, then the table's block; or, where the other one died
        // part-way, the third write of putting that back.
        FaultyFileSystem disk(FaultyFileSystem::Fault::Stop, 3);
        const FileSystemOverride use(disk);
        QVERIFY_THROWS_EXCEPTION(FaultyFileSystem::Stopped, table.append(employeeRow(7)));
    }
    QVERIFY2(hasUnfinishedAppend(path), "the append was journaled at another name");
    readOurs(path);
    QVERIFY(filesOf(dir, employeeFiles(path)) == before);
    table.append(employeeRow(9));
    table.close();
    expected << 9;
    std::sort(expected.begin(), expected.end());
    verifyTable(path, expected, employeeLine(path, expected.size()));
}

QTEST_GUILESS_MAIN(TestParadoxSecondaryAppend)
#include "tst_paradox_secondary_append.moc"
