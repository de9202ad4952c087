#include "engine/error.h"
#include "engine/paradox/index_check.h"
#include "engine/paradox/keyed_create.h"
#include "engine/paradox/table.h"
#include "paradox/append/journal.h"
#include "paradox/files/file_io.h"
#include "tests/engine/paradox_write_support.h"
#include "tests/real_tables.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>

#include <fcntl.h>

using namespace engine::paradox;
using namespace paradoxtest;

namespace {

const QString engineEmptyFk4 = QStringLiteral("paradox-real/engine-append/fk4-empty");

// fk4: keyed on ID (Long), then FK1 Long, B1 Alpha 3, FK Long; 15-byte records, 136 to a
// 2 KiB block; its .PX holds 204 records to a block.
QVariantList fk4Row(qint64 id)
{
    return { id, id, QStringLiteral("k"), id };
}

// An empty fk4 made by our creator, laid out as the engine's (code page 850, 2 KiB blocks).
QString emptyFk4(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("fk4.db"));
    createKeyedTable(path,
        { { QStringLiteral("ID"), FieldType::Long, 4 },
            { QStringLiteral("FK1"), FieldType::Long, 4 },
            { QStringLiteral("B1"), FieldType::Alpha, 3 },
            { QStringLiteral("FK"), FieldType::Long, 4 } },
        1, {}, { 7, 850, 2, {} });
    return path;
}

// The engine's own empty fk4, copied; empty when the real tables are absent.
QString engineFk4(const QTemporaryDir &dir)
{
    if (!copyFixture(realtables::path(engineEmptyFk4), dir.path()))
        return QString();
    QFile::remove(dir.filePath(QStringLiteral("MANIFEST.md")));
    return dir.filePath(QStringLiteral("fk4.db"));
}

// The empty fk4 a case starts from: "ours", or the "engine's" (empty when it is absent).
QString startingFk4(const QString &start, const QTemporaryDir &dir)
{
    return start == QLatin1String("engine's") ? engineFk4(dir) : emptyFk4(dir);
}

void startRows()
{
    realtables::startRows("engine's");
}

// The table's .PX, whatever the case of its name (ours is fk4.PX, the engine's fk4.px).
QString primaryIndex(const QString &table)
{
    const QFileInfo info(table);
    return findFile(info.absolutePath(), info.completeBaseName() + QStringLiteral(".px"));
}

QList<qint64> ids(const QString &path)
{
    QList<qint64> list;
    for (const QVariantList &row : readOurs(path).values)
        list << row.first().toLongLong();
    return list;
}

// After every write: both readers agree, pxlib finds every record through the index, and our
// checker finds the index true to the data.
void verifyTable(const QString &path, const QList<qint64> &expected)
{
    QCOMPARE(ids(path), expected);
    QCOMPARE(pxlibDisagreement(path), QString());
    QList<QByteArray> viaIndex;
    QCOMPARE(pxlibThroughIndex(path, viaIndex), QString());
    QCOMPARE(viaIndex, readOurs(path).raw);
    const IndexReport report = checkIndexes(path);
    QCOMPARE(report.problems, QStringList());
    QCOMPARE(report.checked.size(), 1);
}

QList<qint64> keys(const QString &order, int count)
{
    QList<qint64> list;
    for (int i = 1; i <= count; ++i)
        list << i * 10;
    if (order == QLatin1String("descending"))
        std::reverse(list.begin(), list.end());
    if (order == QLatin1String("shuffled")) {
        QRandomGenerator random(20240611);
        std::shuffle(list.begin(), list.end(), random);
    }
    return list;
}

QString child()
{
    return QStringLiteral(ZE_APPEND_CHILD);
}

// Whether any process holds a lock on the file: another descriptor's test lock would see it.
bool isLocked(const QString &path)
{
    const int fd = io::openFile(path, O_RDWR);
    const bool free = io::lockIsFree(fd, path);
    io::closeFile(fd);
    return !free;
}

} // namespace

class TestParadoxKeyedAppend : public QObject
{
    Q_OBJECT

private slots:
    void appendsWhatTheEngineAppended_data();
    void appendsWhatTheEngineAppended();
    void keepsKeyOrder_data();
    void keepsKeyOrder();
    void refusesDuplicateKey_data();
    void refusesDuplicateKey();
    void refusesRowsOutOfKeyOrder();
    void refusesTextKeysUnderOtherSortOrders_data();
    void refusesTextKeysUnderOtherSortOrders();
    void refusesMoreBlocksThanAnIndexCanName_data();
    void refusesMoreBlocksThanAnIndexCanName();
    void crashIsRolledBack_data();
    void crashIsRolledBack();
    void earlierJournalIsRolledBack_data();
    void earlierJournalIsRolledBack();
    void shortRecordOverLongOneIsRolledBack_data();
    void shortRecordOverLongOneIsRolledBack();
    void concurrentAppendersLoseNothing_data();
    void concurrentAppendersLoseNothing();
    void locksAreGone_data();
    void locksAreGone();
};

void TestParadoxKeyedAppend::appendsWhatTheEngineAppended_data()
{
    startRows();
}

// The engine gave the empty fk4 two rows; ours, to its empty fk4 and to our creator's, give the
// same records, the same data block and the same index block.
void TestParadoxKeyedAppend::appendsWhatTheEngineAppended()
{
    QFETCH(QString, start);
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/engine-append/fk4-2rows/fk4.db"));
    QTemporaryDir dir;
    const QString path = startingFk4(start, dir);
    ZE_REQUIRE_COPY(path, engineEmptyFk4);
    const QString after = realtables::path(QStringLiteral("paradox-real/engine-append/fk4-2rows/"));
    const OurTable wanted = readOurs(after + QStringLiteral("fk4.db"));
    {
        TableAppender table(path);
        table.append(wanted.values.at(1));
        table.append(wanted.values.at(0));
        table.close();
    }
    QCOMPARE(readOurs(path).raw, wanted.raw);
    const QByteArray ours = fileBytes(path), engine = fileBytes(after + QStringLiteral("fk4.db"));
    QCOMPARE(ours.size(), engine.size());
    QCOMPARE(ours.mid(2048), engine.mid(2048));
    for (int at : { 0x06, 0x0A, 0x0C, 0x0E, 0x10, 0x3A })
        QCOMPARE(ours.mid(at, 2), engine.mid(at, 2));
    const QByteArray ourIndex = fileBytes(primaryIndex(path));
    const QByteArray engineIndex = fileBytes(after + QStringLiteral("fk4.px"));
    QCOMPARE(ourIndex.size(), engineIndex.size());
    QCOMPARE(ourIndex.mid(2048), engineIndex.mid(2048));
    for (int at : { 0x06, 0x0A, 0x0C, 0x0E, 0x10, 0x1E, 0x20, 0x3A })
        QCOMPARE(ourIndex.mid(at, 2), engineIndex.mid(at, 2));
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    verifyTable(path, { 1, 2 });
}

void TestParadoxKeyedAppend::keepsKeyOrder_data()
{
    QTest::addColumn<QString>("start"); // the empty fk4: ours, or the engine's
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("count");
    for (const char *start : { "ours", "engine's" }) {
        QTest::addRow("%s, ascending, new blocks at the end", start) << start << "ascending" << 700;
        QTest::addRow("%s, descending, splits at the front", start) << start << "descending" << 700;
        QTest::addRow("%s, shuffled, splits everywhere", start) << start << "shuffled" << 700;
        // Over 204 data blocks: the .PX grows a second level.
        QTest::addRow("%s, shuffled, two index levels", start) << start << "shuffled" << 25000;
    }
}

void TestParadoxKeyedAppend::keepsKeyOrder()
{
    QFETCH(QString, start);
    QFETCH(QString, order);
    QFETCH(int, count);
    QTemporaryDir dir;
    const QString path = startingFk4(start, dir);
    ZE_REQUIRE_COPY(path, engineEmptyFk4);
    const QList<qint64> list = keys(order, count);
    {
        TableAppender table(path);
        for (qint64 id : list)
            table.append(fk4Row(id));
        table.close();
    }
    QList<qint64> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    verifyTable(path, sorted);
    const QByteArray index = fileBytes(primaryIndex(path));
    QCOMPARE(int(index.at(0x20)), count > 204 * 136 / 2 ? 2 : 1);

    // and the table takes more rows after a reopen
    {
        TableAppender table(path);
        table.append(fk4Row(5));
        table.append(fk4Row(count * 10 + 5));
        table.close();
    }
    sorted.prepend(5);
    sorted.append(count * 10 + 5);
    verifyTable(path, sorted);
}

void TestParadoxKeyedAppend::refusesDuplicateKey_data()
{
    startRows();
}

void TestParadoxKeyedAppend::refusesDuplicateKey()
{
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString path = startingFk4(start, dir);
    ZE_REQUIRE_COPY(path, engineEmptyFk4);
    TableAppender table(path);
    for (qint64 id : keys(QStringLiteral("shuffled"), 300))
        table.append(fk4Row(id));
    const QByteArray data = fileBytes(path);
    const QByteArray index = fileBytes(primaryIndex(path));
    QString raised;
    try {
        table.append({ qint64(1230), qint64(1), QStringLiteral("x"), QVariant() });
    } catch (const engine::KeyViolationError &error) {
        raised = error.message();
    }
    QCOMPARE(raised,
        QStringLiteral("fk4.db: Key violation: a record with key 1230 is already in the table"));
    QCOMPARE(fileBytes(path), data);
    QCOMPARE(fileBytes(primaryIndex(path)), index);
    table.append(fk4Row(1231));
    table.close();
    QList<qint64> expected = keys(QStringLiteral("ascending"), 300);
    expected.insert(123, 1231);
    verifyTable(path, expected);
}

void TestParadoxKeyedAppend::refusesTextKeysUnderOtherSortOrders_data()
{
    QTest::addColumn<QString>("table"); // empty: ours, else a real table's path
    QTest::addColumn<QString>("message");
    QTest::newRow("ours: intl850, an Alpha key")
        << ""
        << "country.db: cannot append: the key holds text, and the order of text under the "
           "table's sort order 'intl850' is not established (only that of 'ascii', 'DBWINUS0', "
           "'ANSIINTL' and of tables with no sort-order name is), so the row could land out of "
           "key order";
    QTest::newRow("dbdemos' country: intl850, an Alpha key")
        << "paradox-real/dbdemos/country.db"
        << "country.db: cannot append: the key holds text, and the order of text under the "
           "table's sort order 'intl850' is not established (only that of 'ascii', 'DBWINUS0', "
           "'ANSIINTL' and of tables with no sort-order name is), so the row could land out of "
           "key order";
}

// dbdemos' customer.db with one bit of a key flipped, 5163 made 5675, which puts it out of key
// order: the append of a row with the key 5675 is refused as the checker finds it, before a
// byte is written, where it used to store a second row with that key.
void TestParadoxKeyedAppend::refusesRowsOutOfKeyOrder()
{
    const QString table = QStringLiteral("paradox-real/dbdemos/customer.db");
    ZE_REQUIRE_REAL_TABLE(table);
    QTemporaryDir dir;
    const QString path = copyTableFiles(realtables::path(table), dir.path());
    QByteArray bytes = fileBytes(path);
    const QByteArray stored = QByteArray::fromHex("c0b42b0000000000"); // 5163, sign-flipped
    const qsizetype at = bytes.indexOf(stored);
    QVERIFY(at > 0 && bytes.indexOf(stored, at + 1) < 0);
    bytes[at + 1] = char(0xB6);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const QStringList problems = checkIndexes(path).problems;
    QVERIFY(!problems.isEmpty() && problems.first().contains(u"does not follow"));

    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    QString raised;
    try {
        TableAppender appender(path);
        QVariantList row(appender.columns().size());
        row[0] = 5675.0;
        appender.append(row);
    } catch (const engine::FormatError &error) {
        raised = error.message();
    }
    QCOMPARE(raised, problems.first() + QStringLiteral("; refusing to append"));
    QCOMPARE(folderBytes(dir.path()), before);
}

// intl850 and the other orders whose collation the fixtures do not show: a key that holds text
// is refused there rather than placed by a guess.
void TestParadoxKeyedAppend::refusesTextKeysUnderOtherSortOrders()
{
    QFETCH(QString, table);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString path;
    if (table.isEmpty()) {
        path = dir.filePath(QStringLiteral("country.db"));
        createKeyedTable(path,
            { { QStringLiteral("Name"), FieldType::Alpha, 24 },
                { QStringLiteral("Capital"), FieldType::Alpha, 24 } },
            1, {}, { 4, 850, 2, QStringLiteral("intl850") });
    } else {
        ZE_REQUIRE_REAL_TABLE(table);
        path = copyTableFiles(realtables::path(table), dir.path());
    }
    const QByteArray before = fileBytes(path);
    QString raised;
    try {
        TableAppender appender(path);
    } catch (const engine::Error &error) {
        raised = error.message();
    }
    QCOMPARE(raised, message);
    QCOMPARE(fileBytes(path), before);
}

// Block numbers above 32767 would not fit the sign-flipped words of the .PX as every reader
// takes them. A full block whose split needs block 32768 is refused with nothing written.
void TestParadoxKeyedAppend::refusesMoreBlocksThanAnIndexCanName_data()
{
    startRows();
}

void TestParadoxKeyedAppend::refusesMoreBlocksThanAnIndexCanName()
{
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString path = startingFk4(start, dir);
    ZE_REQUIRE_COPY(path, engineEmptyFk4);
    {
        TableAppender table(path);
        for (qint64 i = 1; i <= 136; ++i)
            table.append(fk4Row(i * 10));
        table.close();
    }
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        for (qint64 at : { 0x0A, 0x0C, 0x3A }) {
            QVERIFY(file.seek(at));
            QCOMPARE(file.write(QByteArray::fromHex("ff7f")), 2);
        }
    }
    const QByteArray data = fileBytes(path);
    const QByteArray index = fileBytes(primaryIndex(path));
    QString raised;
    try {
        TableAppender table(path);
        table.append(fk4Row(255));
    } catch (const engine::Error &error) {
        raised = error.message();
    }
    QCOMPARE(
        raised, QStringLiteral("fk4.db: the table has the most blocks its index can name (32767)"));
    QCOMPARE(fileBytes(path), data);
    QCOMPARE(fileBytes(primaryIndex(path)), index);
}

void TestParadoxKeyedAppend::crashIsRolledBack_data()
{
    QTest::addColumn<QString>("start"); // the empty fk4: ours, or the engine's
    QTest::addColumn<int>("rows"); // in the table before, IDs 10, 20, ...
    QTest::addColumn<qint64>("id");
    for (const char *start : { "ours", "engine's" }) {
        QTest::addRow("%s, empty table", start) << start << 0 << qint64(5);
        QTest::addRow("%s, room in the block", start) << start << 50 << qint64(255);
        QTest::addRow("%s, full block splits", start) << start << 136 << qint64(255);
        QTest::addRow("%s, new block after the last", start) << start << 136 << qint64(5000);
    }
}

// A child dies right after each write of one keyed append. The next open of ours, here one for
// reading, puts back the old bytes, byte for byte, unless the append had finished; then the
// table takes rows.
void TestParadoxKeyedAppend::crashIsRolledBack()
{
    QFETCH(QString, start);
    QFETCH(int, rows);
    QFETCH(qint64, id);
    for (int stop = 1;; ++stop) {
        QVERIFY2(stop < 30, "an append that never finishes");
        QTemporaryDir dir;
        const QString path = startingFk4(start, dir);
        ZE_REQUIRE_COPY(path, engineEmptyFk4);
        const QString index = primaryIndex(path);
        {
            TableAppender table(path);
            for (qint64 i = 1; i <= rows; ++i)
                table.append(fk4Row(i * 10));
            table.close();
        }
        const QByteArray data = fileBytes(path), indexBytes = fileBytes(index);
        QProcess process;
        process.start(child(),
            { QStringLiteral("crash-keyed"), path, QString::number(stop), QString::number(id) });
        QVERIFY(process.waitForFinished(30000));
        const QString context = QStringLiteral("stop at write %1: %2")
                                    .arg(stop)
                                    .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        const bool finished = process.exitCode() == 0;
        QVERIFY2(finished || process.exitCode() == 77, qPrintable(context));
        QVERIFY2(!isLocked(path) && !isLocked(index), qPrintable(context));

        QList<qint64> expected = keys(QStringLiteral("ascending"), rows);
        std::sort(expected.begin(), expected.end());
        readOurs(path); // an open for reading rolls back what the child left
        // Until the last write, which empties the journal, the old bytes come back exactly;
        // after it the append stands.
        const bool journalEmpty
            = engine::paradox::journalIsEmpty(path + QStringLiteral("-journal"));
        if (fileBytes(path) != data || fileBytes(index) != indexBytes) {
            QVERIFY2(finished || journalEmpty, qPrintable(context));
            expected << id;
            std::sort(expected.begin(), expected.end());
        }
        verifyTable(path, expected);
        {
            TableAppender table(path);
            table.append(fk4Row(7));
            table.close();
        }
        expected << 7;
        std::sort(expected.begin(), expected.end());
        verifyTable(path, expected);
        if (finished)
            break;
    }
}

void TestParadoxKeyedAppend::earlierJournalIsRolledBack_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("start");
    for (const char *start : { "ours", "engine's" }) {
        for (const QByteArray &format : { QByteArray("ZEJ1"), QByteArray("ZEJ2") }) {
            QTest::addRow("%s, %s, room in the block", start, format.constData())
                << 50 << qint64(255) << format << start;
            QTest::addRow("%s, %s, full block splits", start, format.constData())
                << 136 << qint64(255) << format << start;
        }
    }
}

// A crash under an earlier build leaves a journal without the length of its record, whose
// digest ends the file: our own 64-bit one ("ZEJ2") or an MD5 ("ZEJ1"). Either is put back all
// the same, not taken for one cut short.
void TestParadoxKeyedAppend::earlierJournalIsRolledBack()
{
    QFETCH(int, rows);
    QFETCH(qint64, id);
    QFETCH(QByteArray, format);
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString path = startingFk4(start, dir);
    ZE_REQUIRE_COPY(path, engineEmptyFk4);
    const QString index = primaryIndex(path);
    const QString journal = path + QStringLiteral("-journal");
    {
        TableAppender table(path);
        for (qint64 i = 1; i <= rows; ++i)
            table.append(fk4Row(i * 10));
        table.close();
    }
    const QByteArray data = fileBytes(path), indexBytes = fileBytes(index);
    QProcess process;
    process.start(
        child(), { QStringLiteral("crash-keyed"), path, QStringLiteral("3"), QString::number(id) });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 77);
    QVERIFY(fileBytes(path) != data || fileBytes(index) != indexBytes);

    // Today's record: "ZEJ3", the body's length (32 bits, little-endian), the body, a digest.
    QByteArray bytes = fileBytes(journal);
    QVERIFY(bytes.startsWith("ZEJ3"));
    const QByteArray body = bytes.mid(8, qFromLittleEndian<quint32>(bytes.constData() + 4));
    bytes = format + body;
    if (format == "ZEJ1")
        bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    else
        bytes += engine::paradox::journalDigest(bytes);
    {
        QFile file(journal);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    {
        TableAppender table(path);
        table.close();
    }
    QCOMPARE(fileBytes(path), data);
    QCOMPARE(fileBytes(index), indexBytes);
    QList<qint64> expected = keys(QStringLiteral("ascending"), rows);
    std::sort(expected.begin(), expected.end());
    verifyTable(path, expected);
}

// An appender empties its journal in place, so the record of a small append that dies lies
// over the longer record of an earlier split, whose tail is still in the file: the tail must
// count for nothing, and the small append must be put back all the same.
void TestParadoxKeyedAppend::shortRecordOverLongOneIsRolledBack_data()
{
    startRows();
}

void TestParadoxKeyedAppend::shortRecordOverLongOneIsRolledBack()
{
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString path = startingFk4(start, dir);
    ZE_REQUIRE_COPY(path, engineEmptyFk4);
    const QString journal = path + QStringLiteral("-journal");
    TableAppender first(path);
    for (qint64 i = 1; i <= 136; ++i)
        first.append(fk4Row(i * 10));
    first.append(fk4Row(255)); // splits the full block
    const qint64 longRecord = QFileInfo(journal).size();
    QVERIFY(engine::paradox::journalIsEmpty(journal));
    const QByteArray data = fileBytes(path);
    const QByteArray index = fileBytes(primaryIndex(path));

    QProcess process;
    process.start(
        child(), { QStringLiteral("crash-keyed"), path, QStringLiteral("2"), QStringLiteral("5") });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 77);
    QCOMPARE(QFileInfo(journal).size(), longRecord);
    const QByteArray left = fileBytes(journal);
    QVERIFY(8 + qFromLittleEndian<quint32>(left.constData() + 4) + 8 < quint64(longRecord));
    QVERIFY(!engine::paradox::journalIsEmpty(journal));
    QVERIFY(fileBytes(path) != data || fileBytes(primaryIndex(path)) != index);
    {
        TableAppender table(path);
        table.close();
    }
    QCOMPARE(fileBytes(path), data);
    QCOMPARE(fileBytes(primaryIndex(path)), index);
    QList<qint64> expected = keys(QStringLiteral("ascending"), 136) << 255;
    std::sort(expected.begin(), expected.end());
    verifyTable(path, expected);
    first.close();
}

void TestParadoxKeyedAppend::concurrentAppendersLoseNothing_data()
{
    startRows();
}

void TestParadoxKeyedAppend::concurrentAppendersLoseNothing()
{
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString path = startingFk4(start, dir);
    ZE_REQUIRE_COPY(path, engineEmptyFk4);
    constexpr int each = 300;
    QProcess odd, even;
    odd.start(child(),
        { QStringLiteral("keyed"), path, QStringLiteral("1"), QString::number(each),
            QStringLiteral("2") });
    even.start(child(),
        { QStringLiteral("keyed"), path, QString::number(2 * each), QString::number(each),
            QStringLiteral("-2") });
    QVERIFY(odd.waitForFinished(60000));
    QVERIFY(even.waitForFinished(60000));
    QCOMPARE(odd.readAllStandardError(), QByteArray());
    QCOMPARE(even.readAllStandardError(), QByteArray());
    QList<qint64> expected;
    for (int i = 1; i <= 2 * each; ++i)
        expected << i;
    verifyTable(path, expected);
}

// Our operating-system locks live only while an append runs: none after close, after a
// refused append and after the process was killed mid-way (crashIsRolledBack).
void TestParadoxKeyedAppend::locksAreGone_data()
{
    startRows();
}

void TestParadoxKeyedAppend::locksAreGone()
{
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString path = startingFk4(start, dir);
    ZE_REQUIRE_COPY(path, engineEmptyFk4);
    const QString index = primaryIndex(path);
    TableAppender table(path);
    table.append(fk4Row(1));
    QVERIFY(!isLocked(path) && !isLocked(index));
    QVERIFY_THROWS_EXCEPTION(engine::KeyViolationError, table.append(fk4Row(1)));
    QVERIFY(!isLocked(path) && !isLocked(index));
    table.close();
    QVERIFY(!isLocked(path) && !isLocked(index));
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
}

QTEST_GUILESS_MAIN(TestParadoxKeyedAppend)
#include "tst_paradox_keyed_append.moc"
