/*
 * Checks what an appender does with a table that has validity checks or is locked by another
 * program. Each test takes a small table in its own temporary directory, built here or copied from
 * a real one, and opens a TableAppender on it. Accepted rows are read back from disk; a refusal is
 * judged by its exception, and for locks and required fields also by the table file keeping the
 * same bytes. The lock tests place a PDOXUSRS.LCK beside the table, while the stale-check test
 * alters the .val file.
 */
#include "tests/engine/paradox_write_support.h"

#include "engine/error.h"
#include "engine/paradox/table.h"
#include "engine/paradox/validity_create.h"
#include "tests/real_tables.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace engine::paradox;

namespace {

// A table as leonhad-fields' logical.db (one Logical field BOOL, required, default true, four
// rows: true, false, NULL, true) or paradox-ascii.db (one Alpha field A, required, no rows),
// made by our creators.
QString makeOurs(const QString &name, const QTemporaryDir &dir)
{
    const QString path = dir.filePath(name);
    if (name == QLatin1String("logical.db")) {
        createTable(path, { { QStringLiteral("BOOL"), FieldType::Logical, 1 } });
        TableAppender table(path);
        for (const QVariant &value :
            { QVariant(true), QVariant(false), QVariant(), QVariant(true) })
            table.append({ value });
        table.close();
        // Written after the rows: the checks make field 0 required, and an appender that knew them
        // would refuse the third row, which is NULL. The last list gives field 0 its default,
        // true.
        createValidity(path, { { 0 }, {}, {}, {}, { { 0, true } } });
    } else {
        createTable(path, { { QStringLiteral("A"), FieldType::Alpha, 10 } }, { 4, 437, 2, {} });
        createValidity(path, { { 0 }, {}, {}, {}, {} });
    }
    return path;
}

// `table` as made by our creators ("ours") or a copy of leonhad-fields' own; empty when the
// real tables are absent.
QString startingTable(const QString &start, const QString &table, const QTemporaryDir &dir)
{
    if (start == QLatin1String("ours"))
        return makeOurs(table, dir);
    const QString relative = QStringLiteral("paradox-real/leonhad-fields/") + table;
    if (!realtables::present(relative))
        return QString();
    return paradoxtest::copyTableFiles(realtables::path(relative), dir.path());
}

void startRows()
{
    realtables::startRows("leonhad-fields'");
}

// An unreadable file ends the whole program through qFatal, so no comparison can pass by setting
// one empty array against another.
QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Opens its own reader, so it sees what is in the file and nothing an appender still holds in
// memory; callers close the appender first.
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
    // Each replace overwrites as many bytes as it inserts (20 here), so the file stays 15360 bytes
    // long and the later offsets hold.
    bytes.replace(0x0C, 20, "a newer file format.");
    // Comes back in the busy message as the directory of the net file, P:\PDOXUSRS.NET.
    bytes.replace(0x6E, 3, "P:\\");
    // Entries lie 20 bytes apart from 0x400, each with its name 2 bytes in: PARADOX at 0x402, then
    // the table at 0x416, without its extension.
    bytes[0x400] = 1;
    bytes.replace(0x402, 7, "PARADOX");
    bytes[0x414] = 2;
    bytes.replace(0x416, table.size(), table);
    return bytes;
}

// Replaces any earlier contents, as WriteOnly truncates. The file is closed, and so flushed, on
// return.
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
    void fillsDefaults_data();
    void fillsDefaults();
    void refusesRequiredField_data();
    void refusesRequiredField();
    void refusesStaleChecks_data();
    void refusesStaleChecks();
    void refusesBusyTableAtOpen_data();
    void refusesBusyTableAtOpen();
    void refusesBusyTableAtAppend_data();
    void refusesBusyTableAtAppend();
};

void TestParadoxCheckedAppend::fillsDefaults_data()
{
    startRows();
}

// The default is what a zeroing entry's unset fields become, and so whether later runs
// count it.
void TestParadoxCheckedAppend::fillsDefaults()
{
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString table = startingTable(start, QStringLiteral("logical.db"), dir);
    ZE_REQUIRE_COPY(table, QStringLiteral("paradox-real/leonhad-fields/logical.db"));
    {
        TableAppender appender(table);
        // The default enters through newRecord, one value per field. append does not supply it: a
        // NULL given for this same field is refused in refusesRequiredField.
        QCOMPARE(appender.newRecord(), QVariantList { true });
        appender.append(appender.newRecord());
        appender.append({ false });
        appender.close();
    }
    const QList<QVariantList> all = rows(table);
    // Four rows at the start and two added, so 4 and 5 are the new ones, in the order they were
    // appended.
    QCOMPARE(all.size(), 6);
    QCOMPARE(all.at(4), QVariantList { true });
    QCOMPARE(all.at(5), QVariantList { false });
}

void TestParadoxCheckedAppend::refusesRequiredField_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariantList>("good");
    QTest::addColumn<QString>("message");

    for (const char *start : { "ours", "leonhad-fields'" }) {
        QTest::addRow("%s logical: required with a default", start)
            << start << "logical.db" << QVariantList { true }
            << "logical.db: Field 'BOOL' is required";
        QTest::addRow("%s paradox-ascii: required, empty table", start)
            << start << "paradox-ascii.db" << QVariantList { "abc" }
            << "paradox-ascii.db: Field 'A' is required";
    }
}

void TestParadoxCheckedAppend::refusesRequiredField()
{
    QFETCH(QString, start);
    QFETCH(QString, table);
    QFETCH(QVariantList, good);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = startingTable(start, table, dir);
    ZE_REQUIRE_COPY(path, QStringLiteral("paradox-real/leonhad-fields/") + table);
    TableAppender appender(path);
    // One good row goes in first, so the refusal meets an appender that has already written, and
    // the bytes taken next include that row.
    appender.append(good);
    const QByteArray before = contents(path);
    try {
        appender.append({ QVariant() });
        QFAIL("a required field left empty was stored");
    } catch (const engine::ValidityCheckError &error) {
        QCOMPARE(error.message(), message);
    }
    QCOMPARE(contents(path), before);
    appender.close();
    QCOMPARE(rows(path).last(), good);
}

void TestParadoxCheckedAppend::refusesStaleChecks_data()
{
    startRows();
}

void TestParadoxCheckedAppend::refusesStaleChecks()
{
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString path = startingTable(start, QStringLiteral("logical.db"), dir);
    ZE_REQUIRE_COPY(path, QStringLiteral("paradox-real/leonhad-fields/logical.db"));
    const QString valPath = findFile(dir.path(), QStringLiteral("logical.val"));
    QByteArray val = contents(valPath);
    // The table keeps its stamp at 0x60 and the .val file a copy at offset 3, both 32-bit
    // little-endian. The checks hold only while the two are equal.
    const quint32 stamp = qFromLittleEndian<quint32>(contents(path).constData() + 0x60);
    QCOMPARE(qFromLittleEndian<quint32>(val.constData() + 3), stamp);
    qToLittleEndian<quint32>(stamp + 1, val.data() + 3);
    writeFile(valPath, val);
    try {
        TableAppender appender(path);
        QFAIL("checks made for another structure were accepted");
    } catch (const engine::FormatError &error) {
        // Eight hex digits, zero-padded: a stamp of 0x0ABC1234 gives 0x0abc1235 for the checks and
        // 0x0abc1234 for the table.
        QCOMPARE(error.message(),
            QStringLiteral("%1: the validity checks are out of date: they were made for table "
                           "stamp 0x%2, the table holds 0x%3")
                .arg(QFileInfo(valPath).fileName())
                .arg(stamp + 1, 8, 16, QLatin1Char('0'))
                .arg(stamp, 8, 16, QLatin1Char('0')));
    }
}

void TestParadoxCheckedAppend::refusesBusyTableAtOpen_data()
{
    startRows();
}

void TestParadoxCheckedAppend::refusesBusyTableAtOpen()
{
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString path = startingTable(start, QStringLiteral("logical.db"), dir);
    ZE_REQUIRE_COPY(path, QStringLiteral("paradox-real/leonhad-fields/logical.db"));
    // Must be there before the appender opens. The lock says LOGICAL while the file is logical.db,
    // so the match ignores case and extension.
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
void TestParadoxCheckedAppend::refusesBusyTableAtAppend_data()
{
    startRows();
}

void TestParadoxCheckedAppend::refusesBusyTableAtAppend()
{
    QFETCH(QString, start);
    QTemporaryDir dir;
    const QString path = startingTable(start, QStringLiteral("logical.db"), dir);
    ZE_REQUIRE_COPY(path, QStringLiteral("paradox-real/leonhad-fields/logical.db"));
    TableAppender appender(path);
    appender.append({ true });
    // Lower case this time, in both the file's name and the entry, and it must be found all the
    // same.
    writeFile(dir.filePath(QStringLiteral("pdoxusrs.lck")), usersLock("logical"));
    const QByteArray before = contents(path);
    QVERIFY_THROWS_EXCEPTION(engine::TableBusyError, appender.append({ false }));
    QCOMPARE(contents(path), before);
    // The refusal does not stick: with the lock gone the same appender goes on.
    QFile::remove(dir.filePath(QStringLiteral("pdoxusrs.lck")));
    appender.append({ false });
    appender.close();
    // Four rows plus the two accepted ones; the refused one left no trace.
    QCOMPARE(rows(path).size(), 6);
}

QTEST_GUILESS_MAIN(TestParadoxCheckedAppend)
#include "tst_paradox_checked_append.moc"
