// Recovery, consistent reads and damaged tables, on tables our creator builds: an append that
// dies after any of its writes, or a rollback that dies after any of its own, leaves a table
// that the next open for reading puts back; readers see the table at one moment while other
// processes append; an append refuses a table the reader would refuse, writing nothing.
#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/error.h"
#include "engine/paradox/index_check.h"
#include "engine/paradox/keyed_create.h"
#include "engine/paradox/table.h"
#include "engine/stop.h"
#include "paradox/append/journal.h"
#include "paradox/files/file_io.h"
#include "tests/engine/paradox_write_support.h"
#include "tests/faulty_file_system.h"
#include "tests/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <thread>

#include <fcntl.h>

using namespace engine::paradox;
using namespace paradoxtest;

namespace {

// Keyed tables: Codigo A120 (the key), Grupo A120, Valor N in 1 KiB blocks, code page 850 (sort
// order 'ascii'). 248-byte records, 4 to a data block; .PX records of 126 bytes, 8 to a block;
// with an index on Grupo, .X02 records of 242 bytes and .Y02 records of 246, 4 to a block. So
// a few rows split blocks of every file, and 33 rows give the .PX and the .Y02 a second level.
// Unkeyed tables: Text A10, Number N, 113 rows to a 2 KiB block.
const QList<FieldDesc> keyedFields { { QStringLiteral("Codigo"), FieldType::Alpha, 120 },
    { QStringLiteral("Grupo"), FieldType::Alpha, 120 },
    { QStringLiteral("Valor"), FieldType::Number, 8 } };
const QList<FieldDesc> unkeyedFields { { QStringLiteral("Text"), FieldType::Alpha, 10 },
    { QStringLiteral("Number"), FieldType::Number, 8 } };

// Row n of a table of `kind` ("unkeyed", "keyed", "indexed"), as the appender takes it and as
// the child's crash-row reads it.
QStringList rowText(const QString &kind, int n)
{
    if (kind == QLatin1String("unkeyed"))
        return { QStringLiteral("row-%1").arg(n), QString::number(n) };
    return { QStringLiteral("K%1").arg(n, 5, 10, QLatin1Char('0')),
        QStringLiteral("G%1").arg(n, 5, 10, QLatin1Char('0')), QString::number(n) };
}

QVariantList row(const QString &kind, int n)
{
    const QStringList text = rowText(kind, n);
    QVariantList values;
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        values << text.at(i);
    values << text.last().toDouble();
    return values;
}

QString makeTable(const QString &dir, const QString &kind, const QList<int> &rows)
{
    const QString path = QDir(dir).filePath(QStringLiteral("t.db"));
    if (kind == QLatin1String("unkeyed"))
        createTable(path, unkeyedFields);
    else
        createKeyedTable(path, keyedFields, 1,
            kind == QLatin1String("indexed") ? QList<SecondaryIndexDefinition> { { { 1 }, false } }
                                             : QList<SecondaryIndexDefinition> {},
            { 7, 850, 1, QStringLiteral("ascii") });
    TableAppender table(path);
    for (int n : rows)
        table.append(row(kind, n));
    table.close();
    return path;
}

// The rows as a reader must deliver them: keyed tables in key order, which is n's.
QList<QVariantList> expectedRows(const QString &kind, QList<int> rows)
{
    if (kind != QLatin1String("unkeyed"))
        std::sort(rows.begin(), rows.end());
    QList<QVariantList> list;
    for (int n : rows)
        list << row(kind, n);
    return list;
}

QList<int> upTo(int count, int step = 10)
{
    QList<int> list;
    for (int i = 1; i <= count; ++i)
        list << i * step;
    return list;
}

// Every file of the table, byte for byte, the journal aside.
QMap<QString, QByteArray> tableFiles(const QString &dir)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(dir).entryList(QDir::Files)) {
        if (!name.endsWith(QLatin1String("-journal"))
            && !name.contains(QLatin1String("-journal-aside-")))
            files.insert(name, fileBytes(QDir(dir).filePath(name)));
    }
    return files;
}

// Both readers and the checker see the table whole, with `rows`.
void verifyTable(const QString &path, const QString &kind, const QList<int> &rows,
    const QString &context = QString())
{
    const OurTable ours = readOurs(path);
    QVERIFY2(ours.values == expectedRows(kind, rows), qPrintable(context));
    const QString pxlib = pxlibDisagreement(path);
    QVERIFY2(pxlib.isEmpty(), qPrintable(context + u' ' + pxlib));
    if (kind == QLatin1String("unkeyed"))
        return;
    QList<QByteArray> viaIndex;
    const QString index = pxlibThroughIndex(path, viaIndex);
    QVERIFY2(index.isEmpty(), qPrintable(context + u' ' + index));
    QVERIFY2(viaIndex == ours.raw, qPrintable(context));
    const IndexReport report = checkIndexes(path);
    QVERIFY2(report.problems.isEmpty(), qPrintable(context + u' ' + report.problems.join(u"; ")));
}

QString child()
{
    return QStringLiteral(ZE_APPEND_CHILD);
}

// Runs the child; its exit code, or -1 when it did not finish. `error` gets what it wrote.
int runChild(const QStringList &arguments, QString *error = nullptr)
{
    QProcess process;
    process.start(child(), arguments);
    // Minutes, not seconds: under wine, beside other test programs, a child's start alone can
    // take a minute.
    if (!process.waitForFinished(300000))
        return -1;
    if (error)
        *error = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString message(const std::function<void()> &run)
{
    try {
        run();
    } catch (const engine::Error &error) {
        return error.message();
    }
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(testsupport::FaultyFileSystem::Call)
Q_DECLARE_METATYPE(testsupport::FaultyFileSystem::Fault)

class TestParadoxRecovery : public QObject
{
    Q_OBJECT

private slots:
    void crashIsRolledBackByAReader_data();
    void crashIsRolledBackByAReader();
    void crashedRollbackIsRolledBack_data();
    void crashedRollbackIsRolledBack();
    void failedRollbackIsLeftForTheNextOpen_data();
    void failedRollbackIsLeftForTheNextOpen();
    void readOnlyOpenRefusesAJournal();
    void readOnlyReaderWaitsForNoLock();
    void journalThatCannotBeRolledBackIsRefused_data();
    void journalThatCannotBeRolledBackIsRefused();
    void journalOfOtherFilesIsRefusedBetweenAppends();
    void journalCutShortIsSetAside_data();
    void journalCutShortIsSetAside();
    void journalCutShortStaysWhereNothingCanBeWritten();
    void damagedTableIsRefused_data();
    void damagedTableIsRefused();
    void readsWhileAnotherProcessAppendsAreSnapshots();
    void appendDuringAScanOfTheSameThreadIsRefused();
    void cursorBetweenAppends_data();
    void cursorBetweenAppends();
    void writerWithoutOurLocksIsSeen();
    void writerThatWritesTheHeaderFirstIsSeen_data();
    void writerThatWritesTheHeaderFirstIsSeen();
    void statementIsReadAgainWhenATableChanges();
};

void TestParadoxRecovery::crashIsRolledBackByAReader_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("added");
    QTest::newRow("unkeyed, room in the last block") << "unkeyed" << upTo(3) << 5;
    QTest::newRow("unkeyed, new block") << "unkeyed" << upTo(113) << 5;
    QTest::newRow("keyed, empty table") << "keyed" << QList<int>() << 5;
    QTest::newRow("keyed, room in the block") << "keyed" << upTo(2) << 15;
    QTest::newRow("keyed, full block splits") << "keyed" << upTo(4) << 15;
    QTest::newRow("keyed, new last block") << "keyed" << upTo(4) << 50;
    QTest::newRow("keyed, new root") << "keyed" << upTo(32) << 330;
    QTest::newRow("indexed, empty table") << "indexed" << QList<int>() << 5;
    QTest::newRow("indexed, both files split") << "indexed" << upTo(4) << 15;
    QTest::newRow("indexed, new roots") << "indexed" << upTo(32) << 330;
}

// A child dies right after each write of one append. An open for reading puts back the old
// bytes of every file, byte for byte (an unkeyed table reads as before without), unless the
// append had finished; pxlib and the checker then read the table whole, and it takes rows.
void TestParadoxRecovery::crashIsRolledBackByAReader()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, before);
    QFETCH(int, added);
    const bool keyed = kind != QLatin1String("unkeyed");
    QList<int> standing; // the writes after which the append stood
    int finishedAt = 0;
    for (int stop = 1; finishedAt == 0; ++stop) {
        QVERIFY2(stop < 60, "an append that never finishes");
        QTemporaryDir dir;
        const QString path = makeTable(dir.path(), kind, before);
        const QMap<QString, QByteArray> old = tableFiles(dir.path());
        QString error;
        const int exit
            = runChild(QStringList { QStringLiteral("crash-row"), path, QString::number(stop) }
                    + rowText(kind, added),
                &error);
        const QString context = QStringLiteral("stop at write %1: %2").arg(stop).arg(error);
        QVERIFY2(exit == 0 || exit == 77, qPrintable(context));
        if (exit == 0)
            finishedAt = stop;

        const OurTable read = readOurs(path); // the open for reading rolls back
        QVERIFY2(journalIsEmpty(journalPath(path)), qPrintable(context));
        QList<int> rows = before;
        if (read.values != expectedRows(kind, rows)) {
            rows << added;
            standing << stop;
        } else if (keyed) {
            QVERIFY2(tableFiles(dir.path()) == old, qPrintable(context));
        }
        verifyTable(path, kind, rows, context);
        {
            TableAppender table(path);
            table.append(row(kind, 7));
            table.close();
        }
        verifyTable(path, kind, rows << 7, context);
    }
    // Only the last write, the header's (unkeyed) or the journal's emptying (keyed), makes it
    // stand.
    QCOMPARE(standing, QList<int>({ finishedAt - 1, finishedAt }));
}

void TestParadoxRecovery::crashedRollbackIsRolledBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("added");
    QTest::newRow("keyed, full block splits") << "keyed" << upTo(4) << 15;
    QTest::newRow("keyed, new root") << "keyed" << upTo(32) << 330;
    QTest::newRow("indexed, new roots") << "indexed" << upTo(32) << 330;
}

// An append dies after its header write, with everything but the journal's emptying done;
// then an open for reading that rolls it back dies after each write of the rollback. The next
// open for reading puts the old bytes back all the same.
void TestParadoxRecovery::crashedRollbackIsRolledBack()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, before);
    QFETCH(int, added);
    // How many writes the append makes: the first stop at which it finishes, less one.
    int writes = 0;
    for (;;) {
        QTemporaryDir dir;
        const QString path = makeTable(dir.path(), kind, before);
        if (runChild(QStringList { QStringLiteral("crash-row"), path, QString::number(writes + 1) }
                + rowText(kind, added))
            != 77)
            break;
        ++writes;
    }
    QVERIFY(writes > 3);
    bool finished = false;
    int emptiedAt = 0, lastStop = 0;
    for (int stop = 1; !finished; ++stop) {
        QVERIFY2(stop < 60, "a rollback that never finishes");
        QTemporaryDir dir;
        const QString path = makeTable(dir.path(), kind, before);
        const QMap<QString, QByteArray> old = tableFiles(dir.path());
        QCOMPARE(
            runChild(QStringList { QStringLiteral("crash-row"), path, QString::number(writes - 1) }
                + rowText(kind, added)),
            77);
        QVERIFY(tableFiles(dir.path()) != old);
        QString error;
        const int exit
            = runChild({ QStringLiteral("recover"), path, QString::number(stop) }, &error);
        const QString context
            = QStringLiteral("rollback stopped at write %1: %2").arg(stop).arg(error);
        QVERIFY2(exit == 0 || exit == 77, qPrintable(context));
        finished = exit == 0;
        // Only the rollback's last write, the journal's truncation, leaves nothing to do.
        if (!finished && journalIsEmpty(journalPath(path)))
            emptiedAt = stop;
        QVERIFY2(readOurs(path).values == expectedRows(kind, before), qPrintable(context));
        QVERIFY2(tableFiles(dir.path()) == old, qPrintable(context));
        verifyTable(path, kind, before, context);
        lastStop = stop;
    }
    QCOMPARE(emptiedAt, lastStop - 1);
}

void TestParadoxRecovery::failedRollbackIsLeftForTheNextOpen_data()
{
    using Fault = testsupport::FaultyFileSystem::Fault;
    using Call = testsupport::FaultyFileSystem::Call;
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("added");
    QTest::addColumn<Call>("call");
    QTest::addColumn<Fault>("fault");
    const struct
    {
        const char *name;
        Call call;
        Fault fault;
    } faults[] = {
        { "read fails", Call::Read, Fault::IoError },
        { "read torn", Call::Read, Fault::TornIo },
        { "stops after a read", Call::Read, Fault::Stop },
        { "write finds no space", Call::Write, Fault::NoSpace },
        { "write torn", Call::Write, Fault::TornIo },
        { "stops after a write", Call::Write, Fault::Stop },
        { "sync fails", Call::Sync, Fault::IoError },
        { "stops after a sync", Call::Sync, Fault::Stop },
        { "lock fails", Call::Lock, Fault::IoError },
        { "stops after a lock", Call::Lock, Fault::Stop },
        { "asked to stop at a lock", Call::Lock, Fault::Asked },
    };
    for (const auto &f : faults) {
        QTest::addRow("keyed, %s", f.name) << "keyed" << upTo(4) << 15 << f.call << f.fault;
        QTest::addRow("indexed, %s", f.name) << "indexed" << upTo(32) << 330 << f.call << f.fault;
    }
}

// An append dies with everything but the journal's emptying done; then the first open for
// reading meets a disk that fails at one of its reads, writes, syncs or locks, each in turn,
// or a process that stops there, or a program asked to stop while it waits for a lock, while it
// rolls the append back and reads on. It fails naming the table (a stop: as a stop, so that the
// program ends as it was asked to, not with a refusal), or goes through; either way the next open
// puts every file back as it was before the append, byte for byte, and empties the journal.
void TestParadoxRecovery::failedRollbackIsLeftForTheNextOpen()
{
    using testsupport::FaultyFileSystem;
    QFETCH(QString, kind);
    QFETCH(QList<int>, before);
    QFETCH(int, added);
    QFETCH(FaultyFileSystem::Call, call);
    QFETCH(FaultyFileSystem::Fault, fault);
    QTemporaryDir dir;
    const QString path = makeTable(dir.path(), kind, before);
    const QMap<QString, QByteArray> old = tableFiles(dir.path());
    int writes = 0;
    {
        const QMap<QString, QByteArray> empty = folderBytes(dir.path());
        TableAppender table(path);
        FaultyFileSystem counting;
        const FileSystemOverride use(counting);
        table.append(row(kind, added));
        writes = counting.writes();
        table.close();
        putFolderBack(dir.path(), empty);
    }
    QVERIFY(writes > 3);
    {
        TableAppender table(path);
        FaultyFileSystem stopping(FaultyFileSystem::Fault::Stop, writes - 1);
        const FileSystemOverride use(stopping);
        QVERIFY_THROWS_EXCEPTION(FaultyFileSystem::Stopped, table.append(row(kind, added)));
    }
    QVERIFY(hasUnfinishedAppend(path));
    QVERIFY(tableFiles(dir.path()) != old);
    const QMap<QString, QByteArray> dead = folderBytes(dir.path());

    int failures = 0, rollbackFailures = 0;
    for (int at = 1;; ++at) {
        QVERIFY2(at < 1000, "an open that never ends");
        putFolderBack(dir.path(), dead);
        FaultyFileSystem disk(fault, at, call);
        QString error;
        bool stopped = false, asked = false;
        {
            const FileSystemOverride use(disk);
            try {
                TableReader reader(path);
                while (reader.next()) { }
            } catch (const engine::StopError &) {
                asked = true;
                engine::forgetStop();
            } catch (const engine::Error &e) {
                error = e.message();
            } catch (const FaultyFileSystem::Stopped &) {
                stopped = true;
            }
        }
        if (!disk.failed()) {
            QVERIFY2(error.isEmpty() && !stopped, qPrintable(error));
            break;
        }
        const QString context = QStringLiteral("fault at call %1: %2").arg(at).arg(error);
        if (fault == FaultyFileSystem::Fault::Stop)
            QVERIFY2(stopped, qPrintable(context));
        else if (fault == FaultyFileSystem::Fault::Asked)
            QVERIFY2(asked, qPrintable(context)); // a stop, however deep, and not a refusal
        else if (!error.isEmpty())
            QVERIFY2(error.contains(QLatin1String("t.db")), qPrintable(context));
        ++failures;
        if (!journalIsEmpty(journalPath(path)))
            ++rollbackFailures;
        QVERIFY2(readOurs(path).values == expectedRows(kind, before), qPrintable(context));
        QVERIFY2(tableFiles(dir.path()) == old, qPrintable(context));
        QVERIFY2(journalIsEmpty(journalPath(path)), qPrintable(context));
    }
    QVERIFY(failures > 0);
    // The journal is read, and the table's files written, synced and locked, before the
    // rollback is made.
    QVERIFY(rollbackFailures > 0);
}

// A read-only open writes nothing, a rollback included: a table with an unfinished append
// beside it is refused, through the reader and through the directory store, until an open that
// may write puts it back.
void TestParadoxRecovery::readOnlyOpenRefusesAJournal()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir.path(), QStringLiteral("keyed"), upTo(4));
    QCOMPARE(runChild(QStringList { QStringLiteral("crash-row"), path, QStringLiteral("4") }
                 + rowText(QStringLiteral("keyed"), 15)),
        77);
    const QMap<QString, QByteArray> left = tableFiles(dir.path());
    const QByteArray journal = fileBytes(journalPath(path));
    const QString refused = QStringLiteral(
        "%1: '%1-journal' beside it holds an append that did not finish, and a read-only "
        "connection does not read the table until it is put back: the next program that opens "
        "the table for writing does so, and so does 'pxtool dump \"%2\"'. Do not delete the "
        "journal; try again once it is gone")
                                .arg(QStringLiteral("t.db"), QDir::toNativeSeparators(path));
    OpenOptions readOnly;
    readOnly.readOnly = true;
    QCOMPARE(message([&] { TableReader reader(path, readOnly); }), refused);
    QCOMPARE(message([&] { TableAppender table(path, readOnly); }),
        QStringLiteral("t.db: the table is open read-only"));

    engine::Connection database(QStringLiteral("Leitura"));
    database.setDriverName(QStringLiteral("STANDARD"));
    database.editParams().add(QStringLiteral("PATH=") + dir.path());
    database.editParams().add(QStringLiteral("OPEN MODE=READ ONLY"));
    QCOMPARE(message([&] { database.session().execute(QStringLiteral("SELECT * FROM t"), {}); }),
        refused);
    QCOMPARE(tableFiles(dir.path()), left);
    QCOMPARE(fileBytes(journalPath(path)), journal);

    QCOMPARE(readOurs(path).values, expectedRows(QStringLiteral("keyed"), upTo(4)));
    QVERIFY(journalIsEmpty(journalPath(path)));
    auto rows = database.session().execute(QStringLiteral("SELECT COUNT(*) FROM t"), {});
    QVERIFY(rows->next());
    QCOMPARE(rows->value(0).toLongLong(), 4);
    QCOMPARE(message([&] {
        database.session().execute(
            QStringLiteral("INSERT INTO t (Codigo, Valor) VALUES ('K00001', 1)"), {});
    }),
        QStringLiteral("t.db: the table is open read-only"));
}

// A read-only reader takes none of our locks: it reads while an appender holds the table, and
// an append under way (its journal full, its lock held) is read past and then seen in the
// journal when the scan ends; once the appender is gone, its journal is refused.
void TestParadoxRecovery::readOnlyReaderWaitsForNoLock()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir.path(), QStringLiteral("keyed"), upTo(8));
    OpenOptions readOnly;
    readOnly.readOnly = true;
    const int fd = io::openFile(path, O_RDWR);
    const auto closeFd = qScopeGuard([fd] { io::closeFile(fd); });
    {
        io::FileLock appending(fd, path);
        QCOMPARE(readOurs(path, readOnly).values, expectedRows(QStringLiteral("keyed"), upTo(8)));
    }
    QCOMPARE(runChild(QStringList { QStringLiteral("crash-row"), path, QStringLiteral("4") }
                 + rowText(QStringLiteral("keyed"), 15)),
        77);
    const QMap<QString, QByteArray> left = tableFiles(dir.path());
    {
        io::FileLock appending(fd, path);
        TableReader reader(path, readOnly);
        QCOMPARE(message([&] {
            while (reader.next()) { }
        }),
            QStringLiteral("t.db: the table changed while it was read: a program that takes none "
                           "of this program's locks wrote to it"));
    }
    QCOMPARE(message([&] { TableReader reader(path, readOnly); }),
        QStringLiteral(
            "%1: '%1-journal' beside it holds an append that did not finish, and a read-only "
            "connection does not read the table until it is put back: the next program that opens "
            "the table for writing does so, and so does 'pxtool dump \"%2\"'. Do not delete the "
            "journal; try again once it is gone")
            .arg(QStringLiteral("t.db"), QDir::toNativeSeparators(path)));
    QCOMPARE(tableFiles(dir.path()), left);
}

void TestParadoxRecovery::journalThatCannotBeRolledBackIsRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    QTest::newRow("a file of another table")
        << "another"
        << "t.db: an append that did not finish left 't.db-journal', which names 'u.PX', no file "
           "of the table: this program neither reads nor writes the table while that file is "
           "there; the guide says how to look at it and set it aside (pxtool journal)";
    QTest::newRow("a path outside the folder")
        << "path"
        << "t.db: an append that did not finish left 't.db-journal', which names '../t.PX', no "
           "file of the table: this program neither reads nor writes the table while that file is "
           "there; the guide says how to look at it and set it aside (pxtool journal)";
    QTest::newRow("another table's journal")
        << "table"
        << "t.db: 't.db-journal' is not this table's journal: it names 'u.db'";
    QTest::newRow("a table file grown past both its sizes")
        << "grew"
        << "t.db: an append that did not finish left 't.db-journal', and 't.db' grew since: this "
           "program neither reads nor writes the table while that file is there; the guide says "
           "how to look at it and set it aside (pxtool journal)";
    QTest::newRow("bytes changed since by someone else")
        << "changed"
        << "t.db: an append that did not finish left 't.db-journal', and 't.db' was changed at "
           "offset 0x902 by someone else: this program neither reads nor writes the table while "
           "that file is there; the guide says how to look at it and set it aside (pxtool journal)";
}

// A journal that does not name this table's files, or whose files another program wrote since,
// is not rolled back: the table is refused for reading and writing, and nothing is written.
void TestParadoxRecovery::journalThatCannotBeRolledBackIsRefused()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = makeTable(dir.path(), QStringLiteral("keyed"), upTo(4));
    QCOMPARE(runChild(QStringList { QStringLiteral("crash-row"), path, QStringLiteral("4") }
                 + rowText(QStringLiteral("keyed"), 15)),
        77);
    const QString journal = journalPath(path);
    QByteArray bytes = fileBytes(journal);
    // The file names are strings of the record's body (QDataStream: a 32-bit byte count, then
    // UTF-16, big-endian); the record's length and its digest are worked out anew.
    auto rename = [&](const QString &from, const QString &to) {
        auto utf16 = [](const QString &text) {
            QByteArray bytes;
            for (QChar c : text)
                bytes += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xFF));
            return bytes;
        };
        const qsizetype at = bytes.indexOf(utf16(from));
        QVERIFY(at > 0);
        QByteArray size(4, '\0');
        qToBigEndian<quint32>(quint32(utf16(to).size()), size.data());
        bytes.replace(at - 4, 4 + utf16(from).size(), size + utf16(to));
        const qint64 length = bytes.size() - 8 - 8;
        qToLittleEndian<quint32>(quint32(length), bytes.data() + 4);
        bytes = bytes.left(8 + length) + journalDigest(bytes.left(8 + length));
    };
    if (damage == QLatin1String("another"))
        rename(QStringLiteral("t.PX"), QStringLiteral("u.PX"));
    if (damage == QLatin1String("path"))
        rename(QStringLiteral("t.PX"), QStringLiteral("../t.PX"));
    if (damage == QLatin1String("table"))
        rename(QStringLiteral("t.db"), QStringLiteral("u.db"));
    {
        QFile file(journal);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // The second row of block 1, K00020 before the append and K00015 after it, differs from
    // both in its fifth byte.
    if (damage == QLatin1String("changed"))
        patch(path, 0x806 + 248 + 4, QByteArray("X"));
    // Another program's block after those the append wrote.
    if (damage == QLatin1String("grew"))
        patch(path, QFileInfo(path).size() + 1024, QByteArray(1024, 'X'));
    const QMap<QString, QByteArray> left = tableFiles(dir.path());
    QCOMPARE(::message([&] { TableReader reader(path); }), message);
    QCOMPARE(::message([&] {
        TableAppender table(path);
        table.append(row(QStringLiteral("keyed"), 25));
    }),
        message);
    QCOMPARE(tableFiles(dir.path()), left);
    QCOMPARE(fileBytes(journal), bytes);

    // What pxtool journal shows says why, in the same words; set aside, the journal is kept
    // byte for byte, and the table opens as it is.
    const JournalInspection shown = inspectJournalLocked(path);
    QCOMPARE(shown.state, JournalState::Whole);
    QCOMPARE(shown.refusal, message);
    JournalInspection found;
    QCOMPARE(setUnusableJournalAside(path, &found), journal + QStringLiteral("-aside-1"));
    QCOMPARE(found.refusal, message);
    QVERIFY(!QFile::exists(journal));
    QCOMPARE(fileBytes(journal + QStringLiteral("-aside-1")), bytes);
    QCOMPARE(tableFiles(dir.path()), left);
    QCOMPARE(::message([&] { TableReader reader(path); }), QString());
}

// An appender that opened the table before another's append died finds the journal before its
// next append. One that lists other files than the table's (here those of the table with a
// secondary index it had before a restructure) is not put back over files it does not
// describe: the append is refused, and nothing is written.
void TestParadoxRecovery::journalOfOtherFilesIsRefusedBetweenAppends()
{
    QTemporaryDir indexed, dir;
    const QString other = makeTable(indexed.path(), QStringLiteral("indexed"), upTo(4));
    QCOMPARE(runChild(QStringList { QStringLiteral("crash-row"), other, QStringLiteral("2") }
                 + rowText(QStringLiteral("indexed"), 15)),
        77);
    const QString path = makeTable(dir.path(), QStringLiteral("keyed"), upTo(4));
    TableAppender table(path);
    QVERIFY(QFile::copy(journalPath(other), journalPath(path)));
    const QMap<QString, QByteArray> before = tableFiles(dir.path());
    QCOMPARE(::message([&] { table.append(row(QStringLiteral("keyed"), 25)); }),
        QStringLiteral("t.db: an append that did not finish left 't.db-journal', and it names "
                       "other files than the table's: this program neither reads nor writes the "
                       "table while that file is there; the guide says how to look at it and set "
                       "it aside (pxtool journal)"));
    QCOMPARE(tableFiles(dir.path()), before);
    QCOMPARE(fileBytes(journalPath(path)), fileBytes(journalPath(other)));
}

void TestParadoxRecovery::journalCutShortIsSetAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("added");
    QTest::newRow("keyed, room in the block") << "keyed" << upTo(2) << 15;
    QTest::newRow("keyed, full block splits") << "keyed" << upTo(4) << 15;
    QTest::newRow("indexed, both files split") << "indexed" << upTo(4) << 15;
}

// The journal is written whole before any byte of the table, so one cut short is the record of
// an append that died while writing it, and left the table as it was: at every length short of
// the whole it puts nothing back, and a reader or an appender that finds it keeps it beside the
// table under another name, byte for byte, and changes nothing else; whole, it is put back,
// which also changes nothing. An appender that opened before finds it the same way at its next
// append.
void TestParadoxRecovery::journalCutShortIsSetAside()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, before);
    QFETCH(int, added);
    QTemporaryDir dir;
    const QString path = makeTable(dir.path(), kind, before);
    const QMap<QString, QByteArray> old = tableFiles(dir.path());
    QCOMPARE(runChild(QStringList { QStringLiteral("crash-row"), path, QStringLiteral("1") }
                 + rowText(kind, added)),
        77);
    QCOMPARE(tableFiles(dir.path()), old);
    const QString journal = journalPath(path);
    const QByteArray whole = fileBytes(journal);
    // A whole record: the files' names and sizes and the bytes the append changes (320 bytes
    // for a row into a block with room).
    QVERIFY(whole.size() > 200);
    auto leave = [&](qsizetype length) {
        QFile file(journal);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(whole.left(length)), length);
    };
    const QString aside = journal + QStringLiteral("-aside-1");
    auto setAside = [&](qsizetype length, const QString &context) {
        if (length == 0) {
            QVERIFY2(journalIsEmpty(journal), qPrintable(context));
            return;
        }
        QVERIFY2(!QFile::exists(journal), qPrintable(context));
        QVERIFY2(fileBytes(aside) == whole.left(length), qPrintable(context));
        QVERIFY(QFile::remove(aside));
    };
    for (qsizetype length = 0; length <= whole.size(); ++length) {
        const QString context
            = QStringLiteral("journal of %1 of %2 bytes").arg(length).arg(whole.size());
        leave(length);
        const bool cutShort = length < whole.size();
        QVERIFY2(hasUnfinishedAppend(path) == !cutShort, qPrintable(context));
        QVERIFY2(journalState(path)
                == (!cutShort ? JournalState::Whole
                              : (length == 0 ? JournalState::None : JournalState::Inert)),
            qPrintable(context));
        QVERIFY2(readOurs(path).values == expectedRows(kind, before), qPrintable(context));
        QVERIFY2(tableFiles(dir.path()) == old, qPrintable(context));
        if (cutShort)
            setAside(length, context);
        else
            QVERIFY2(journalIsEmpty(journal), qPrintable(context));
        // An appender's open the same (tried on the head and a sample of the rest, as each open
        // syncs).
        if (cutShort && (length < 64 || length % 61 == 0)) {
            leave(length);
            TableAppender table(path);
            table.close();
            QVERIFY2(tableFiles(dir.path()) == old, qPrintable(context));
            setAside(length, context);
        }
    }
    // Between the appends of one appender: a few lengths, each followed by an append that goes
    // in whole.
    QList<int> rows = before;
    TableAppender table(path);
    int n = 1;
    for (const qsizetype length : { qsizetype(0), qsizetype(3), qsizetype(4), qsizetype(8),
             qsizetype(9), whole.size() / 2, whole.size() - 8, whole.size() - 1 }) {
        leave(length);
        table.append(row(kind, n));
        rows << n++;
        QVERIFY(journalIsEmpty(journal));
    }
    table.close();
    verifyTable(path, kind, rows);
}

// A journal that puts nothing back, beside a table whose folder and files this user may not
// write: it cannot be set aside, and the table, the same either way, is read past it.
void TestParadoxRecovery::journalCutShortStaysWhereNothingCanBeWritten()
{
#ifdef Q_OS_WIN
    QSKIP("permission bits keep nobody out of a folder on Windows");
#endif
    QTemporaryDir dir;
    const QString path = makeTable(dir.path(), QStringLiteral("keyed"), upTo(4));
    const QString journal = journalPath(path);
    const QByteArray cutShort("ZEJ3\x40\0\0\0partial", 15);
    {
        QFile file(journal);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(cutShort), cutShort.size());
    }
    const QMap<QString, QByteArray> before = tableFiles(dir.path());
    const QFileDevice::Permissions readable
        = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
        QVERIFY(QFile::setPermissions(QDir(dir.path()).filePath(name), readable));
    QVERIFY(QFile::setPermissions(dir.path(),
        readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(dir.path(),
            readable | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                | QFileDevice::ExeOther);
    });
    {
        const testsupport::AsUnprivileged unprivileged;
        QCOMPARE(readOurs(path).values, expectedRows(QStringLiteral("keyed"), upTo(4)));
    }
    QCOMPARE(fileBytes(journal), cutShort);
    QVERIFY(!QFile::exists(journal + QStringLiteral("-aside-1")));
    QCOMPARE(tableFiles(dir.path()), before);
}

void TestParadoxRecovery::damagedTableIsRefused_data()
{
    // kind, the damage, what the reader says (empty: it reads the table), what an append says
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("appender");
    QTest::newRow("header counts 1, the blocks hold 2")
        << "keyed"
        << "count"
        << ""
        << "t.db: the blocks hold 2 records, the header counts 1; refusing to append";
    QTest::newRow("chain ends early")
        << "keyed"
        << "end"
        << "t.db: block chain ends after block 1 with 4 of the 8 records the header counts"
        << "";
    QTest::newRow("chain leaves the file")
        << "keyed"
        << "leaves"
        << "t.db: block 9 follows block 1 but the file has 2 blocks"
        << "";
    QTest::newRow("chain loops") << "keyed"
                                 << "loops"
                                 << "t.db: block chain loops back to block 1 after block 1"
                                 << "";
    QTest::newRow("block size not a whole number of records")
        << "keyed"
        << "size"
        << "t.db: block 1 has record bytes 5 at offset 0x804, not a whole number of 248-byte "
           "records"
        << "";
    QTest::newRow("block claims more than it holds")
        << "keyed"
        << "claims"
        << "t.db: block 1 claims 10 records at offset 0x804, more than the 4 a block holds"
        << "";
    const QString k50
        = QString::fromLatin1(QByteArray("K00050").leftJustified(120, '\0').toHex(' '));
    QTest::newRow("index names another block")
        << "keyed"
        << "index"
        << ""
        << "t.db: t.PX: index block 1 record 2 describes data block 1 of 4 rows from key " + k50
            + " where the chain has block 2 of 4 rows from key " + k50 + "; refusing to append";
    // The open walks the .X to learn whether it ignores case, and stops there.
    QTest::newRow("secondary index chain leaves its file")
        << "indexed"
        << "x chain"
        << ""
        << "t.X02: the block chain leaves the file at block 9";
    // Rows out of key order: a search by halves over them may miss a key that is there, and
    // the row would be stored twice. The keys are 120 bytes, the records 248.
    auto key = [](const char *text) {
        return QString::fromLatin1(QByteArray(text).leftJustified(120, '\0').toHex(' '));
    };
    QTest::newRow("a key out of order inside a block") << "keyed"
                                                       << "order in block"
                                                       << ""
                                                       << "t.db: block 1: key " + key("K00030")
            + " does not follow " + key("K00035") + "; refusing to append";
    QTest::newRow("a block's first key not after the last key of the block before")
        << "keyed"
        << "order across blocks"
        << ""
        << "t.db: block 2: key " + key("K00050") + " does not follow " + key("K00055")
            + "; refusing to append";
    auto indexKey = [](const char *grupo, const char *codigo) {
        return QString::fromLatin1((QByteArray(grupo).leftJustified(120, '\0')
            + QByteArray(codigo).leftJustified(120, '\0'))
                                       .toHex(' '));
    };
    QTest::newRow("a secondary index's rows out of order")
        << "indexed"
        << "x order"
        << ""
        << "t.X02: block 1: key " + indexKey("G00030", "K00030") + " does not follow "
            + indexKey("G00035", "K00020") + "; refusing to append";
    QTest::newRow("unkeyed, a middle block's size")
        << "unkeyed"
        << "size"
        << "t.db: block 1 has record bytes 5 at offset 0x804, not a whole number of 18-byte records"
        << "";
}

// Damage the reader refuses is refused by an append with the reader's own message, and damage
// only the checker sees (counts, the index) with the checker's finding; nothing is written.
void TestParadoxRecovery::damagedTableIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, damage);
    QFETCH(QString, reader);
    QFETCH(QString, appender);
    if (appender.isEmpty())
        appender = reader;
    QTemporaryDir dir;
    const bool unkeyed = kind == QLatin1String("unkeyed");
    const QString path = makeTable(
        dir.path(), kind, damage == QLatin1String("count") ? upTo(2) : upTo(unkeyed ? 120 : 8));
    const qint64 block1 = 2048; // createTable's header for these few fields
    if (damage == QLatin1String("count"))
        patch(path, 0x06, QByteArray::fromHex("01000000"));
    if (damage == QLatin1String("end"))
        patch(path, block1, le16(0));
    if (damage == QLatin1String("leaves"))
        patch(path, block1, le16(9));
    if (damage == QLatin1String("loops"))
        patch(path, block1, le16(1));
    if (damage == QLatin1String("size"))
        patch(path, block1 + 4, le16(5));
    if (damage == QLatin1String("claims"))
        patch(path, block1 + 4, le16(9 * 248));
    if (damage == QLatin1String("index")) {
        // The second level-1 record's block number, after its 120-byte key: 1, flipped.
        patch(QDir(dir.path()).filePath(QStringLiteral("t.PX")), 2048 + 6 + 126 + 120,
            QByteArray::fromHex("8001"));
    }
    // The second row of block 1 (K00020) becomes K00035, past the third; the last (K00040)
    // becomes K00055, past the first of block 2.
    if (damage == QLatin1String("order in block"))
        patch(path, block1 + 6 + 248, QByteArray("K00035"));
    if (damage == QLatin1String("order across blocks"))
        patch(path, block1 + 6 + 3 * 248, QByteArray("K00055"));
    if (damage == QLatin1String("x order")) {
        // The .X02's second row (G00020, K00020) becomes G00035, past the third.
        const QString x = QDir(dir.path()).filePath(QStringLiteral("t.X02"));
        const QByteArray head = fileBytes(x).left(4);
        const qint64 xBlock1 = qFromLittleEndian<quint16>(head.constData() + 2);
        patch(x, xBlock1 + 6 + 242, QByteArray("G00035"));
    }
    if (damage == QLatin1String("x chain"))
        patch(QDir(dir.path()).filePath(QStringLiteral("t.X02")), 2048, le16(9));
    const QMap<QString, QByteArray> before = tableFiles(dir.path());

    QCOMPARE(::message([&] { readOurs(path); }), reader);
    // The row has the damaged key where there is one, which the table would then hold twice.
    const int added = damage == QLatin1String("order in block")
        ? 35
        : (damage == QLatin1String("order across blocks") ? 55 : 15);
    QCOMPARE(::message([&] {
        TableAppender table(path);
        table.append(row(kind, added));
    }),
        appender);
    QCOMPARE(tableFiles(dir.path()), before);
    QVERIFY(!QFile::exists(journalPath(path)) || journalIsEmpty(journalPath(path)));
}

// A process appends 20,000 rows at keys all over a keyed table of 3,000 while this one counts
// them: each count is the table at one moment, every row the table held before counted once,
// and no appended row twice.
void TestParadoxRecovery::readsWhileAnotherProcessAppendsAreSnapshots()
{
    QTemporaryDir dir;
    // fk4's layout, which the child's "keyed" rows fill: ID (the key), FK1, B1, FK.
    const QString path = dir.filePath(QStringLiteral("fk.db"));
    createKeyedTable(path,
        { { QStringLiteral("ID"), FieldType::Long, 4 },
            { QStringLiteral("FK1"), FieldType::Long, 4 },
            { QStringLiteral("B1"), FieldType::Alpha, 3 },
            { QStringLiteral("FK"), FieldType::Long, 4 } },
        1, {}, { 7, 850, 2, QStringLiteral("ascii") });
    {
        TableAppender table(path);
        for (qint64 id = 2; id <= 6000; id += 2)
            table.append({ id, id, QStringLiteral("k"), id });
        table.close();
    }
    engine::Connection database(QStringLiteral("Leitura"));
    database.setDriverName(QStringLiteral("STANDARD"));
    database.editParams().add(QStringLiteral("PATH=") + dir.path());
    QProcess appender;
    // Odd IDs from 1 with a step of 2 up to 39999: between the old rows first, then past them.
    appender.start(child(),
        { QStringLiteral("keyed"), path, QStringLiteral("1"), QStringLiteral("20000"),
            QStringLiteral("2") });
    QVERIFY(appender.waitForStarted());
    qint64 last = 3000;
    int reads = 0;
    bool running = true;
    while (running) {
        appender.waitForFinished(0);
        running = appender.state() != QProcess::NotRunning;
        auto rows = database.session().execute(
            QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT ID), SUM(ID % 2 = 0) FROM fk"), {});
        QVERIFY(rows->next());
        const qint64 count = rows->value(0).toLongLong();
        QCOMPARE(rows->value(1).toLongLong(), count);
        QCOMPARE(rows->value(2).toLongLong(), 3000);
        QVERIFY2(count >= last && count <= 23000,
            qPrintable(QStringLiteral("%1 after %2").arg(count).arg(last)));
        last = count;
        ++reads;
    }
    QCOMPARE(appender.exitStatus(), QProcess::NormalExit);
    QCOMPARE(appender.exitCode(), 0);
    QCOMPARE(last, 23000);
    QVERIFY2(reads >= 3, qPrintable(QString::number(reads)));
    QCOMPARE(checkIndexes(path).problems, QStringList());
}

// A scan holds the table's shared lock from its first row to its end: an append by the same
// thread meanwhile would wait for it forever, and is refused instead, writing nothing.
void TestParadoxRecovery::appendDuringAScanOfTheSameThreadIsRefused()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir.path(), QStringLiteral("keyed"), upTo(8));
    const QMap<QString, QByteArray> before = tableFiles(dir.path());
    TableAppender table(path);
    TableReader reader(path);
    QVERIFY(reader.next());
    QCOMPARE(message([&] { table.append(row(QStringLiteral("keyed"), 15)); }),
        QStringLiteral("cannot lock '%1' for writing while this program reads it: a scan of the "
                       "table is under way in the same thread; read it to the end or close it "
                       "first")
            .arg(path));
    QCOMPARE(tableFiles(dir.path()), before);
    int rows = 1;
    while (reader.next())
        ++rows;
    QCOMPARE(rows, 8);
    table.append(row(QStringLiteral("keyed"), 15));
    table.close();
    verifyTable(path, QStringLiteral("keyed"), upTo(8) << 15);
}

void TestParadoxRecovery::cursorBetweenAppends_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // of the step after the append; empty: none
    QTest::newRow("unkeyed: the rows counted at the start") << "unkeyed"
                                                            << "";
    QTest::newRow("keyed: rows may have moved")
        << "keyed"
        << "t.db: the table changed while it was read: a program that takes none of this "
           "program's locks wrote to it";
}

// A table's cursor, which the zeroing run keeps open while it posts, reads each block under a
// lock of its own: appends between its steps go ahead, and then an unkeyed table's cursor goes
// on with the rows it started with, while a keyed one's stops rather than deliver moved rows.
void TestParadoxRecovery::cursorBetweenAppends()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const bool unkeyed = kind == QLatin1String("unkeyed");
    const QList<int> rows = upTo(unkeyed ? 120 : 8);
    const QString path = makeTable(dir.path(), kind, rows);
    TableReader cursor(path, {}, ScanMode::PerBlock);
    QVERIFY(cursor.next());
    TableAppender table(path);
    table.append(row(kind, 15));
    table.close();
    int read = 1;
    const QString raised = ::message([&] {
        while (cursor.next())
            ++read;
    });
    QCOMPARE(raised, message);
    if (message.isEmpty())
        QCOMPARE(read, rows.size());
}

// A writer that takes none of our locks, as the engine's programs do, shows in the header's
// counters: a scan across its write is refused as a whole, not delivered half old, half new.
void TestParadoxRecovery::writerWithoutOurLocksIsSeen()
{
    QTemporaryDir dir;
    const QString path = makeTable(dir.path(), QStringLiteral("keyed"), upTo(8));
    {
        TableReader reader(path);
        QVERIFY(reader.next());
        // The word at 0x12, which the engine changes with every write it makes.
        patch(path, 0x12, le16(0x1234));
        const QString raised = message([&] {
            while (reader.next()) { }
        });
        QCOMPARE(raised,
            QStringLiteral("t.db: the table changed while it was read: a program that takes none "
                           "of this program's locks wrote to it"));
    }
    // The reader gave its lock up with the scan: this thread may append.
    TableAppender table(path);
    table.append(row(QStringLiteral("keyed"), 15));
    table.close();
    QCOMPARE(readOurs(path).values.size(), 9);
}

void TestParadoxRecovery::writerThatWritesTheHeaderFirstIsSeen_data()
{
    QTest::addColumn<bool>("cursor");
    QTest::newRow("a scan") << false;
    QTest::newRow("a cursor") << true;
}

// A writer that takes none of our locks and writes the header before the block leaves, between
// the two, a chain shorter than the header counts, and the header it wrote may be the one a scan
// started from. The block write that follows shows in the last block's header: the scan is
// refused as changed, so that it is made again, not as damaged. A table that stays so is damaged.
void TestParadoxRecovery::writerThatWritesTheHeaderFirstIsSeen()
{
    QFETCH(bool, cursor);
    QTemporaryDir dir, after;
    const QString path = makeTable(dir.path(), QStringLiteral("unkeyed"), upTo(5));
    const QString other = QDir(after.path()).filePath(QStringLiteral("t.db"));
    QVERIFY(QFile::copy(path, other));
    {
        TableAppender table(other);
        table.append(row(QStringLiteral("unkeyed"), 60));
        table.close();
    }
    const QByteArray old = fileBytes(path);
    const QByteArray now = fileBytes(other);
    QCOMPARE(now.size(), old.size());
    const int headerSize = qFromLittleEndian<quint16>(old.constData() + 2);
    patch(path, 0, now.left(headerSize));
    const ScanMode mode = cursor ? ScanMode::PerBlock : ScanMode::Held;
    {
        TableReader reader(path, {}, mode);
        for (int i = 0; i < 5; ++i)
            QVERIFY(reader.next());
        patch(path, headerSize, now.mid(headerSize));
        QCOMPARE(message([&] { reader.next(); }),
            QStringLiteral("t.db: the table changed while it was read: a program that takes none "
                           "of this program's locks wrote to it"));
    }
    QCOMPARE(readOurs(path).values.size(), 6);

    patch(path, 0, old);
    patch(path, 0, now.left(headerSize));
    TableReader reader(path, {}, mode);
    QCOMPARE(message([&] {
        while (reader.next()) { }
    }),
        QStringLiteral("t.db: block chain ends after block 1 with 5 of the 6 records the header "
                       "counts"));
}

// A statement that a change spoiled is read again: while the changes go on it is given up
// after a few reads, and once they stop it gives the table's rows.
void TestParadoxRecovery::statementIsReadAgainWhenATableChanges()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    createTable(path, unkeyedFields);
    // Enough rows that every scan outlasts the writer's pace. Under wine each append's sync
    // costs a sync of the Linux file and 200000 of them take minutes, while a scan there is
    // slower too: a tenth of the rows.
#ifdef Q_OS_WIN
    constexpr int rowCount = 20000;
#else
    constexpr int rowCount = 200000;
#endif
    {
        TableAppender table(path);
        for (int i = 1; i <= rowCount; ++i)
            table.append(row(QStringLiteral("unkeyed"), i));
        table.close();
    }
    engine::Connection database(QStringLiteral("Leitura"));
    database.setDriverName(QStringLiteral("STANDARD"));
    database.editParams().add(QStringLiteral("PATH=") + dir.path());
    auto count = [&] {
        auto rows = database.session().execute(
            QStringLiteral("SELECT COUNT(*), SUM(Number) FROM t WHERE Text <> ''"), {});
        rows->next();
        return rows->value(0).toLongLong();
    };
    // The writer stands for a program of the engine: it writes the header's 0x12 word without
    // our locks, over and over, which every scan of the table then sees.
    std::atomic<int> changes { 0 };
    std::atomic<bool> stop { false };
    std::thread writer([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return;
        for (quint16 value = 1; !stop; ++value) {
            file.seek(0x12);
            file.write(le16(value));
            file.flush();
            ++changes;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const QString raised = message([&] { count(); });
    stop = true;
    writer.join();
    QVERIFY(changes > 5);
    QCOMPARE(raised,
        QStringLiteral("t.db: the table changed while it was read: a program that takes none of "
                       "this program's locks wrote to it, each of the 5 times the statement read "
                       "it; try again when it is idle"));
    QCOMPARE(count(), rowCount);
}

QTEST_GUILESS_MAIN(TestParadoxRecovery)
#include "tst_paradox_recovery.moc"
