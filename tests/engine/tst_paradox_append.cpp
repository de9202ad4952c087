/*
 * Tests appending rows to Paradox tables with TableAppender. A typical test builds or copies a
 * table into a temporary folder, appends to it, and then checks the outcome through the project's
 * own reader, through the raw bytes of the file, and against pxlib. Helpers at the top make small
 * tables whose blocks are laid out in known ways, so that expected offsets and rows can be
 * computed. Crashes, failing disks and competing processes are played by a child program and by a
 * file system that fails at a chosen write. Reads with default options may themselves write to the
 * table, so byte images are taken before them.
 */
#include "engine/connection.h"
#include "engine/dataset.h"
#include "engine/error.h"
#include "engine/paradox/keyed_create.h"
#include "engine/paradox/table.h"
#include "engine/stop.h"
#include "tests/engine/paradox_write_support.h"
#include "tests/faulty_file_system.h"
#include "tests/real_tables.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#ifdef ZE_HAVE_PXLIB
// pxlib's header declares its functions without C linkage for C++.
extern "C" {
#include <paradox.h>
}
#endif

using namespace engine::paradox;
using namespace paradoxtest;

namespace {

// Text A10 and Number: 18 bytes a record, 113 records in a 2 KiB block.
const QList<FieldDesc> smallFields = { { QStringLiteral("Text"), FieldType::Alpha, 10 },
    { QStringLiteral("Number"), FieldType::Number, 0 } };
// A block spends 6 bytes on its own header, then holds whole records: 2042 / 18 gives 113, which
// leaves 8 bytes unused at the end. Tests that need a block exactly full, or one row short of
// full, count from this number.
constexpr int smallPerBlock = (2048 - 6) / 18;

// Row values follow from the row number alone, so a test can rebuild what a table should hold
// without reading it: row 3 is "row-3" and 3.0. Numbers start at 1 in the callers.
QVariantList smallRow(int i)
{
    return { QStringLiteral("row-%1").arg(i), double(i) };
}

// Builds the table through the appender under test. With rows = 0 the table has a header and no
// blocks, a case of its own for the append, since the first block has yet to be made.
QString makeSmallTable(const QString &dir, int rows)
{
    const QString path = QDir(dir).filePath(QStringLiteral("small.db"));
    createTable(path, smallFields);
    TableAppender table(path);
    for (int i = 1; i <= rows; ++i)
        table.append(smallRow(i));
    // The table is closed before its path is handed out, because callers go on to patch, resize or
    // copy the file directly.
    table.close();
    return path;
}

// Swaps blocks 2 and 3 of a table with blocks 1, 2 full and 3 partly filled, so that the chain
// runs 1 -> 3 -> 2 and its last block (2) is neither the highest-numbered nor in file order.
void reorderChain(const QString &path)
{
    // Works on a whole image of the file in memory and writes it back in one go. Block n starts at
    // header + (n - 1) * size, so block 2 is at 4096 and block 3 at 6144.
    QByteArray bytes = fileBytes(path);
    const qint64 header = 2048, size = 2048;
    const QByteArray second = bytes.mid(header + size, size);
    const QByteArray third = bytes.mid(header + 2 * size, size);
    // Only the places change hands here. The full block with rows 114 to 226 now sits in place 3
    // and the partly filled one in place 2; the links copied along with them are wrong until they
    // are rewritten below.
    bytes.replace(header + size, size, third);
    bytes.replace(header + 2 * size, size, second);
    // block 1 -> 3, block 3: prev 1 next 2, block 2: prev 3 next 0, lastBlock 2
    bytes.replace(header + 0, 2, le16(3));
    // A block header begins with the number of the next block, then that of the previous one, two
    // little-endian bytes each; 0 ends the chain. The record count field at offset 4 moved with
    // the block and stays right.
    bytes.replace(header + 2 * size + 0, 2, le16(2));
    bytes.replace(header + 2 * size + 2, 2, le16(1));
    bytes.replace(header + size + 0, 2, le16(0));
    bytes.replace(header + size + 2, 2, le16(3));
    // The header names the last block of the chain. Without this change it would still say 3,
    // which is now the middle block, and an append would look for room there.
    bytes.replace(0x10, 2, le16(2));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The path of the helper program comes from the build as a macro. The tests start it when they
// need a second process that dies, hangs or appends at the same time.
QString childPath()
{
    return QStringLiteral(ZE_APPEND_CHILD);
}

// The table fixtures named `kind` for the write-order tests: the table's rows before the
// append, and how many writes the append makes.
struct Prepared
{
    // Stays empty when the kind is not one that prepare() knows.
    QString path;
    // Rows the table counts before the append under test; they are smallRow(1) up to this number,
    // so the next one is rowsBefore + 1.
    int rowsBefore = 0;
};

// Turns the name of a case into a table in that state. The strings must match those of the data
// functions letter for letter, since an unknown kind gives back a Prepared without a path.
Prepared prepare(const QString &dir, const QString &kind)
{
    Prepared p;
    if (kind == QLatin1String("room in the last block")) {
        p.rowsBefore = 3;
        p.path = makeSmallTable(dir, 3);
    } else if (kind == QLatin1String("new block")) {
        // With 113 rows the only block is exactly full, so the next row has to open block 2 and
        // link it from block 1.
        p.rowsBefore = smallPerBlock;
        p.path = makeSmallTable(dir, smallPerBlock);
    } else if (kind == QLatin1String("empty table")) {
        p.path = makeSmallTable(dir, 0);
    } else if (kind == QLatin1String("short last block")) {
        p.rowsBefore = smallPerBlock + 5;
        p.path = makeSmallTable(dir, p.rowsBefore);
        // Cuts the file right after the last record instead of at the block's end: 2048 + 2048 + 6
        // + 90 = 4192 bytes, where two full blocks would take 6144. The append must cope with a
        // last block that the file holds only in part.
        QFile::resize(p.path, 2048 + 2048 + 6 + 5 * 18);
    } else if (kind == QLatin1String("chain out of file order")) {
        // 2 * 113 + 4 = 230 rows fill blocks 1 and 2 and leave 4 rows in block 3, the layout
        // reorderChain() needs.
        p.rowsBefore = 2 * smallPerBlock + 4;
        p.path = makeSmallTable(dir, p.rowsBefore);
        reorderChain(p.path);
    }
    return p;
}

// Gives rows 1 to `rows` in table order, for comparison with what a reader returns.
QList<QVariantList> expectedRows(const QString &kind, int rows)
{
    QList<QVariantList> list;
    Q_UNUSED(kind); // the chain order keeps the rows in order whatever the blocks' places
    for (int i = 1; i <= rows; ++i)
        list << smallRow(i);
    return list;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named after another with _data added
// supplies its rows. QFETCH finds a column by its name and type, so a column and the line that
// fetches it have to change together.
class TestParadoxAppend : public QObject
{
    Q_OBJECT

private slots:
    void appendsWhatTheEngineAppended();
    void refuses_data();
    void refuses();
    void touchesOnlyTheBlockAndHeaderFields_data();
    void touchesOnlyTheBlockAndHeaderFields();
    void crashLeavesOldOrNewTable_data();
    void crashLeavesOldOrNewTable();
    void failedWriteLeavesOldTable_data();
    void failedWriteLeavesOldTable();
    void readPutsBackTheEnginesTable();
    void concurrentAppendersLoseNothing();
    void lockWaitsHaveABound_data();
    void lockWaitsHaveABound();
    void lockWaitGivesWayToAStop_data();
    void lockWaitGivesWayToAStop();
    void startsWhereAScanEnded_data();
    void startsWhereAScanEnded();
    void pxlibReadsWhatWeAppend();
    void readsWhatPxlibWrites();
    void pxlibAppendsAfterUs();
    void appendsToPxlibStockTable();
    void storesNegativeZeroAsZero();
    void countsAutoIncrement();
    void encodesInTheOverrideCodePage();
    void badValueWritesNothing_data();
    void badValueWritesNothing();
    void keepsBlobsInTheLeader();
};

// The real engine added two rows (NULL date and time) to DATE7; the same rows through our
// appender give the same records and the same header changes, except the change counter and
// the fields the engine changes for reasons of its own (0x12 and run-time pointers).
void TestParadoxAppend::appendsWhatTheEngineAppended()
{
    // The rest of this test works on tables written by the real engine; the macro deals with a
    // checkout that lacks them, so nothing below may come before it.
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/engine-append/DATE7-5rows/DATE7.db"));
    const QString before
        = realtables::path(QStringLiteral("paradox-real/engine-append/DATE7-3rows"));
    const QString after
        = realtables::path(QStringLiteral("paradox-real/engine-append/DATE7-5rows/DATE7.db"));
    QTemporaryDir dir;
    QVERIFY(copyFixture(before, dir.path()));
    const QString path = dir.filePath(QStringLiteral("DATE7.db"));
    // The image before the append is the reference for the header bytes that must not move, while
    // the engine's five-row file is the reference for the records.
    const QByteArray old = fileBytes(path);

    const OurTable wanted = readOurs(after);
    QCOMPARE(wanted.values.size(), 5);
    {
        TableAppender table(path);
        // Indexes 3 and 4 are the fourth and fifth rows, the two that the engine's five-row table
        // has beyond the three-row copy. Their values come from reading that table, so reader and
        // appender have to agree on them.
        for (int i = 3; i < 5; ++i)
            table.append(wanted.values.at(i));
        table.close();
    }
    QCOMPARE(readOurs(path).raw, wanted.raw);

    const QByteArray ours = fileBytes(path);
    const QByteArray engine = fileBytes(after);
    QCOMPARE(ours.size(), engine.size());
    const int headerSize = 2048;
    // Three rules cover the header. Bytes 0x06 to 0x09, the row count, must equal the engine's;
    // byte 0x2D goes up by one for each of the two appends, compared as a quint8 so that 0xFF
    // wraps to 0x01; every other byte must be as it was before.
    for (int i = 0; i < headerSize; ++i) {
        if (i >= 0x06 && i < 0x0A)
            QVERIFY2(ours.at(i) == engine.at(i), qPrintable(QString::number(i, 16)));
        else if (i == 0x2D)
            QCOMPARE(quint8(ours.at(i)), quint8(old.at(i) + 2));
        else
            QVERIFY2(ours.at(i) == old.at(i),
                qPrintable(QStringLiteral("header byte 0x%1").arg(i, 0, 16)));
    }
    // block 1: header and the five records as the engine left them
    QCOMPARE(ours.mid(headerSize, 6 + 5 * 8), engine.mid(headerSize, 6 + 5 * 8));
    // An empty string means that pxlib found the same content as our reader; otherwise the string
    // says where they differ, and QCOMPARE prints it.
    QCOMPARE(pxlibDisagreement(path), QString());
}

// Each row pairs a way of spoiling a table with the whole text of the refusal, so a change in the
// wording of an error has to be made here too.
void TestParadoxAppend::refuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("keyed table without its primary index")
        << "keyed"
        << "fk4.db: keyed, but its primary index (.PX) is missing";
    QTest::newRow("the engine's keyed table without its primary index")
        << "engine's keyed"
        << "fk4.db: keyed, but its primary index (.PX) is missing";
    // Checks that cannot be read cannot be applied: the table is refused, not written past them.
    QTest::newRow("unreadable validity checks") << "val"
                                                << "small.VAL: header ends early at offset 0x0";
    // The files are made in another order than the message names them, which pins down that the
    // list does not follow the order of creation.
    QTest::newRow("secondary indexes")
        << "index"
        << "small.db: cannot append while small.x02, small.XG0, small.Y02 exists: the secondary "
           "indexes of an unkeyed table are of the kind the engine does not maintain, and the "
           "row would leave them stale";
    QTest::newRow("write protected") << "protected"
                                     << "small.db: cannot append to a write-protected table";
    QTest::newRow("changed structure")
        << "restructured"
        << "small.db: the table's structure changed since it was opened";
}

// Spoils a table in the way the row names, tries to use it, and checks both the message and that
// the file is byte for byte as it was. Except for "restructured", no row is appended, so the
// refusal has to come from opening the table.
void TestParadoxAppend::refuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QString path;
    if (kind == QLatin1String("keyed")) {
        path = dir.filePath(QStringLiteral("fk4.db"));
        createKeyedTable(path,
            { { QStringLiteral("ID"), FieldType::Long, 4 },
                { QStringLiteral("B1"), FieldType::Alpha, 3 } },
            1);
        // createKeyedTable makes the index beside the table; taking it away leaves a table whose
        // header still says it is keyed.
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("fk4.PX"))));
    } else if (kind == QLatin1String("engine's keyed")) {
        // The engine's fixture spells the index in lower case (.px) and ours in upper case (.PX);
        // on a case-sensitive file system each has to be removed under its own name.
        ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/engine-append/fk4-empty/fk4.db"));
        QVERIFY(copyFixture(
            realtables::path(QStringLiteral("paradox-real/engine-append/fk4-empty")), dir.path()));
        path = dir.filePath(QStringLiteral("fk4.db"));
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("fk4.px"))));
    } else {
        path = makeSmallTable(dir.path(), 2);
    }
    // Makes an empty companion file in the folder. For most kinds its presence is enough; an empty
    // .VAL is in addition too short to hold a header, which gives the "ends early at offset 0x0"
    // message.
    auto touch = [&](const QString &name) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    if (kind == QLatin1String("val"))
        touch(QStringLiteral("small.VAL"));
    if (kind == QLatin1String("index")) {
        touch(QStringLiteral("small.x02"));
        touch(QStringLiteral("small.Y02"));
        touch(QStringLiteral("small.XG0"));
        touch(QStringLiteral("small.TV")); // view settings: no reason to refuse
    }
    if (kind == QLatin1String("protected"))
        patch(path, 0x38, QByteArray(1, '\1'));
    // Taken after the table has been spoiled, so the comparison at the end shows only what the
    // attempt to append changed.
    const QByteArray old = fileBytes(path);

    QString raised;
    try {
        TableAppender table(path);
        // The change is made after the appender has read the header, so the opening succeeds and
        // it is the append that must notice the difference and refuse.
        if (kind == QLatin1String("restructured")) {
            patch(path, 0x23, le16(1));
            table.append(smallRow(3));
        }
    } catch (const engine::Error &error) {
        raised = error.message();
    }
    QCOMPARE(raised, message);
    // The test's own patch is undone before the comparison; what then still differed from the old
    // image would have been written by the refused append.
    if (kind == QLatin1String("restructured"))
        patch(path, 0x23, le16(0));
    QCOMPARE(fileBytes(path), old);
}

// The block column is the block's number in the file, not its place in the chain: in the reordered
// table the last of three blocks is number 2.
void TestParadoxAppend::touchesOnlyTheBlockAndHeaderFields_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("block"); // the block that takes the row
    QTest::addColumn<bool>("newBlock");
    QTest::newRow("room in the last block") << "room in the last block" << 1 << false;
    QTest::newRow("new block") << "new block" << 2 << true;
    QTest::newRow("empty table") << "empty table" << 1 << true;
    QTest::newRow("short last block") << "short last block" << 2 << false;
    QTest::newRow("chain out of file order") << "chain out of file order" << 2 << false;
}

// Everything outside the taken slot (or the new block and its link) and the header counters
// stays byte for byte as it was.
void TestParadoxAppend::touchesOnlyTheBlockAndHeaderFields()
{
    // Lists the bytes an append may change, checks that all others kept their value, and then
    // checks the new values of the permitted header fields.
    QFETCH(QString, kind);
    QFETCH(int, block);
    QFETCH(bool, newBlock);
    QTemporaryDir dir;
    const Prepared p = prepare(dir.path(), kind);
    QByteArray old = fileBytes(p.path);
    // The chain is walked before the append, because the slot and the block to be linked are
    // worked out from the state the append found.
    const Chain chainBefore = walkChain(p.path);
    {
        TableAppender table(p.path);
        table.append(smallRow(p.rowsBefore + 1));
        table.close();
    }
    const QByteArray now = fileBytes(p.path);
    const qint64 blockAt = 2048 + qint64(block - 1) * 2048;
    old.resize(qMax(old.size(), now.size()), '\0'); // a short block is padded with zeros
    // The file must end on a block boundary afterwards. For the short last block that is 2048 + 2
    // * 2048 = 6144 bytes, up from 4192, though no block was added.
    QCOMPARE(now.size(), qint64(2048 + 2048 * (chainBefore.blocks.size() + (newBlock ? 1 : 0))));

    // Holds offsets from the start of the file. A permitted byte does not have to change; one
    // outside the set must not.
    QSet<qint64> allowed;
    auto allow = [&](qint64 from, qint64 count) {
        for (qint64 i = from; i < from + count; ++i)
            allowed.insert(i);
    };
    allow(0x06, 4); // numRecords
    allow(0x2D, 1); // changeCount1
    if (newBlock) {
        allow(0x0A, 8); // nextBlock, fileBlocks, firstBlock, lastBlock
        allow(0x3A, 2); // maxBlocks
        allow(blockAt, 2048);
        // The block that was last gets its link to the new one, the first two bytes of its header.
        // For the full table that is offset 2048. An empty table has no such block, hence the
        // test.
        if (!chainBefore.blocks.isEmpty())
            allow(2048 + qint64(chainBefore.blocks.last() - 1) * 2048, 2);
    } else {
        // In a block with room, the append may change the two-byte count field at offset 4 and the
        // first free slot. With 3 rows in block 1 the slot is at 2048 + 6 + 3 * 18 = 2108 and 18
        // bytes long.
        const int count = chainBefore.counts.last();
        allow(blockAt + 4, 2);
        allow(blockAt + 6 + count * 18, 18);
    }
    for (qint64 i = 0; i < now.size(); ++i) {
        if (!allowed.contains(i))
            QVERIFY2(now.at(i) == old.at(i),
                qPrintable(QStringLiteral("byte 0x%1 changed").arg(i, 0, 16)));
    }
    // Reads a little-endian 16-bit value. The quint8 casts matter where char is signed: without
    // them a byte such as 0x80 would be extended with one bits and spoil the result.
    auto u16
        = [&](const QByteArray &b, int at) { return quint8(b.at(at)) | quint8(b.at(at + 1)) << 8; };
    // The row count takes four bytes in the header; its low two are enough here, as these tables
    // hold at most 231 rows.
    QCOMPARE(u16(now, 0x06), p.rowsBefore + 1);
    QCOMPARE(quint8(now.at(0x2D)), quint8(old.at(0x2D) + 1));
    QCOMPARE(u16(now, 0x10), block);
    QCOMPARE(u16(now, 0x0C), u16(old, 0x0C) + (newBlock ? 1 : 0));
    QCOMPARE(u16(now, 0x0A), u16(old, 0x0A) + (newBlock ? 1 : 0));
    QCOMPARE(u16(now, 0x3A), u16(old, 0x3A) + (newBlock ? 1 : 0));
    // Only the append that makes the table's first block may set the first block, to 1; in all
    // other cases it keeps its value, also when the chain is out of file order.
    QCOMPARE(u16(now, 0x0E), chainBefore.blocks.isEmpty() ? 1 : chainBefore.blocks.first());

    const Chain chain = walkChain(p.path);
    // Being last in the chain and being named as last at 0x10 are separate facts in the file, so
    // both are checked.
    QCOMPARE(chain.blocks.last(), block);
    QCOMPARE(chain.sum(), p.rowsBefore + 1);
    QCOMPARE(readOurs(p.path).values, expectedRows(kind, p.rowsBefore + 1));
    QCOMPARE(pxlibDisagreement(p.path), QString());
}

// The number of writes is part of what is tested: if the append came to need another write, these
// figures would have to change with it. failedWriteLeavesOldTable() uses the same rows.
void TestParadoxAppend::crashLeavesOldOrNewTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("writes"); // the writes one append makes
    QTest::newRow("room in the last block") << "room in the last block" << 2;
    QTest::newRow("new block") << "new block" << 3;
    QTest::newRow("empty table") << "empty table" << 2;
    QTest::newRow("short last block") << "short last block" << 3;
    QTest::newRow("chain out of file order") << "chain out of file order" << 2;
}

// A child dies right after each write of one append. Both readers then see the table with or
// without the row, and the next append (ours, then pxlib reading) builds on the table the
// readers saw, overwriting what the dead append left behind.
void TestParadoxAppend::crashLeavesOldOrNewTable()
{
    QFETCH(QString, kind);
    QFETCH(int, writes);
    // The extra round, writes + 1, asks the child to die at a write that never comes. It must then
    // end normally, which shows that the append makes exactly the expected number of writes.
    for (int stop = 1; stop <= writes + 1; ++stop) {
        QTemporaryDir dir;
        // A fresh table for each round, so that leftovers of one crash cannot influence the next.
        const Prepared p = prepare(dir.path(), kind);
        QProcess child;
        child.start(childPath(),
            { QStringLiteral("crash"), p.path, QString::number(stop), QStringLiteral("dying"),
                QStringLiteral("-1") });
        QVERIFY(child.waitForFinished(30000));
        const QString context = QStringLiteral("stop at write %1: %2")
                                    .arg(stop)
                                    .arg(QString::fromLocal8Bit(child.readAllStandardError()));
        // 77 is the exit code the child gives when it stopped at the asked-for write, which tells
        // that apart from an ordinary failure and from finishing the append.
        QVERIFY2(child.exitCode() == (stop <= writes ? 77 : 0), qPrintable(context));

        QList<QVariantList> rows = expectedRows(kind, p.rowsBefore);
        // The row counts from the last write on. With three writes, dying after the first or
        // second leaves the old rows, and dying after the third leaves the new row although the
        // child never finished.
        if (stop >= writes)
            rows << QVariantList { QStringLiteral("dying"), -1.0 };
        // A read-only read writes nothing; a read that may write puts back the block header that
        // counts the dead append's row or links its block, and nothing else, so that the blocks
        // count what the header counts, as the engine's programs and pxlib take them.
        const QByteArray left = fileBytes(p.path);
        OpenOptions readOnly;
        readOnly.readOnly = true;
        QVERIFY2(readOurs(p.path, readOnly).values == rows, qPrintable(context));
        QVERIFY2(fileBytes(p.path) == left, qPrintable(context));
        // This read may write, so it has to come after the read-only one and the comparison with
        // the image; the other way round, the table would already have been put right when the
        // read-only read is tested.
        QVERIFY2(readOurs(p.path).values == rows, qPrintable(context));
        QVERIFY2(walkChain(p.path).sum() == rows.size(), qPrintable(context));
        const QByteArray now = fileBytes(p.path);
        QVERIFY2(now.size() == left.size(), qPrintable(context));
        // Collects the offsets that differ, in rising order, so the distance from first to last
        // gives the span that was touched.
        QList<qsizetype> changed;
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (now.at(i) != left.at(i))
                changed << i;
        }
        // A span of under 6 bytes is as much as one block header can take up. Two headers, or a
        // header and a record, lie further apart and would fail.
        QVERIFY2(changed.isEmpty() || changed.last() - changed.first() < 6,
            qPrintable(context + QStringLiteral(": %1 bytes changed").arg(changed.size())));
        QVERIFY2(
            pxlibDisagreement(p.path).isEmpty(), qPrintable(context + pxlibDisagreement(p.path)));

        {
            // An append to the table left behind shows that the leftover bytes do not get in the
            // way: its row follows the rows the readers saw, and the blocks' counts add up to them
            // again.
            TableAppender table(p.path);
            table.append({ QStringLiteral("after"), 7.0 });
            table.close();
        }
        rows << QVariantList { QStringLiteral("after"), 7.0 };
        QVERIFY2(readOurs(p.path).values == rows, qPrintable(context));
        QVERIFY2(walkChain(p.path).sum() == rows.size(), qPrintable(context));
        QVERIFY2(
            pxlibDisagreement(p.path).isEmpty(), qPrintable(context + pxlibDisagreement(p.path)));
    }
}

void TestParadoxAppend::failedWriteLeavesOldTable_data()
{
    // The cases and their write counts are the same as for the crash test, since here too each
    // write of an append gets its turn.
    crashLeavesOldOrNewTable_data();
}

// Each write of one append fails in turn inside the process, with nothing written or with part
// of its bytes: the error reaches the caller, both readers see the table without the row, and
// the same appender's next append builds on that table.
void TestParadoxAppend::failedWriteLeavesOldTable()
{
    using testsupport::FaultyFileSystem;
    QFETCH(QString, kind);
    QFETCH(int, writes);
    // NoSpace is checked against the system's text for ENOSPC and TornIo against that for EIO.
    for (const FaultyFileSystem::Fault fault :
        { FaultyFileSystem::Fault::NoSpace, FaultyFileSystem::Fault::TornIo }) {
        for (int failAt = 1; failAt <= writes; ++failAt) {
            QTemporaryDir dir;
            const Prepared p = prepare(dir.path(), kind);
            const QString context
                = QStringLiteral("%1 at write %2")
                      .arg(fault == FaultyFileSystem::Fault::NoSpace ? QStringLiteral("no space")
                                                                     : QStringLiteral("torn"))
                      .arg(failAt);
            // Opened before the faulty file system is put in place, so that only the append is
            // counted and can fail, not the opening.
            TableAppender table(p.path);
            FaultyFileSystem disk(fault, failAt);
            QString raised;
            {
                // The override ends with this block. The reads and the second append below need
                // the real file system again.
                const FileSystemOverride use(disk);
                try {
                    table.append({ QStringLiteral("failing"), -1.0 });
                } catch (const engine::Error &error) {
                    raised = error.message();
                }
            }
            // Without this check a round in which the append made fewer writes than expected would
            // pass without a fault having struck.
            QVERIFY2(disk.failed(), qPrintable(context));
            // Only the end of the message is compared, as the text of the system error follows
            // details that are not under test here.
            QVERIFY2(raised.endsWith(QString::fromLocal8Bit(
                         std::strerror(fault == FaultyFileSystem::Fault::NoSpace ? ENOSPC : EIO))),
                qPrintable(context + QStringLiteral(": ") + raised));
            QList<QVariantList> rows = expectedRows(kind, p.rowsBefore);
            QVERIFY2(readOurs(p.path).values == rows, qPrintable(context));
            QVERIFY2(pxlibDisagreement(p.path).isEmpty(),
                qPrintable(context + pxlibDisagreement(p.path)));

            // The same object is used again on purpose: whatever it remembers from the failed
            // append must not lead it to a wrong slot or a wrong row count.
            table.append({ QStringLiteral("after"), 7.0 });
            table.close();
            rows << QVariantList { QStringLiteral("after"), 7.0 };
            QVERIFY2(readOurs(p.path).values == rows, qPrintable(context));
            QVERIFY2(walkChain(p.path).sum() == rows.size(), qPrintable(context));
            QVERIFY2(pxlibDisagreement(p.path).isEmpty(),
                qPrintable(context + pxlibDisagreement(p.path)));
        }
    }
}

// The engine's own DATE7 with our append of the engine's fourth row stopped after its block
// write: the block counts the row, the header does not. A read puts the block's count back, and
// the table is then the engine's byte for byte, but for the dead row's bytes past the last
// record, which are leftovers to every reader (FORMAT.md 6).
void TestParadoxAppend::readPutsBackTheEnginesTable()
{
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/engine-append/DATE7-5rows/DATE7.db"));
    QTemporaryDir dir;
    QVERIFY(copyFixture(
        realtables::path(QStringLiteral("paradox-real/engine-append/DATE7-3rows")), dir.path()));
    const QString path = dir.filePath(QStringLiteral("DATE7.db"));
    const QByteArray old = fileBytes(path);
    const OurTable engine = readOurs(
        realtables::path(QStringLiteral("paradox-real/engine-append/DATE7-5rows/DATE7.db")));
    {
        TableAppender table(path);
        // Stops the append after its first write, in this process and not in a child, by throwing
        // Stopped, which is caught below.
        testsupport::FaultyFileSystem disk(testsupport::FaultyFileSystem::Fault::Stop, 1);
        const FileSystemOverride use(disk);
        try {
            table.append(engine.values.at(3));
        } catch (const testsupport::FaultyFileSystem::Stopped &) { }
        QVERIFY(disk.failed());
    }
    // Must come before the read on the next line. The walk shows 4 rows because the block counts
    // the dead one; readOurs() then returns 3 and puts the block's count back, as the second walk
    // confirms.
    QCOMPARE(walkChain(path).sum(), 4);
    QCOMPARE(readOurs(path).values, engine.values.mid(0, 3));
    QCOMPARE(walkChain(path).sum(), 3);
    const QByteArray now = fileBytes(path);
    // The header begins with the record size, followed by the header size, 16 bits each. With
    // records of 8 bytes and a header of 2048, the slot of the fourth row is at 2048 + 6 + 24 =
    // 2078.
    const int recordSize = qFromLittleEndian<quint16>(old.constData());
    const qint64 slot = qFromLittleEndian<quint16>(old.constData() + 2) + 6 + 3 * recordSize;
    QCOMPARE(now.size(), old.size());
    // Everything before the slot, the file header and the block's header included, must be back to
    // what it was; the slot itself still holds the dead row in the engine's own encoding.
    QCOMPARE(now.left(slot), old.left(slot));
    QCOMPARE(now.mid(slot, recordSize), engine.raw.at(3));
    QCOMPARE(now.mid(slot + recordSize), old.mid(slot + recordSize));
    QCOMPARE(pxlibDisagreement(path), QString());
}

// Bytes this process has read from files so far (rchar of /proc/self/io), or -1 without it.
qint64 bytesRead()
{
    // The kernel counts the bytes asked for by read calls, whether they came from disk or cache,
    // so a table that is already cached is counted all the same.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// An appender takes the rows before the last block from a scan of the same process that walked
// the chain as it still is, instead of reading the table again; after any write since, or with
// another file under the name, it walks the chain itself. The table's last block holds a dead
// append's leftovers (its count one too high, a record in the slot), which either way the new
// row replaces.
void TestParadoxAppend::startsWhereAScanEnded_data()
{
    // Each row says what happens to the table after the scan, and whether the append then has to
    // read the whole chain again.
    QTest::addColumn<QString>("between"); // what happens between the scan and the append
    QTest::addColumn<bool>("walks");
    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("another appender") << "another appender" << true;
    QTest::newRow("a block written in place") << "written" << true;
    QTest::newRow("the file replaced by a copy") << "copy" << true;
    QTest::newRow("no scan") << "no scan" << true;
}

void TestParadoxAppend::startsWhereAScanEnded()
{
    QFETCH(QString, between);
    QFETCH(bool, walks);
#ifdef Q_OS_WIN
    // Wine shows the Linux file, which counts none of the table reads ("no scan" reads 5 KiB).
    QSKIP("no count of the bytes read on Windows: /proc/self/io under wine misses the reads");
#endif
    if (bytesRead() < 0)
        QSKIP("no /proc/self/io to count the bytes read");
    QTemporaryDir dir;
    // 20 * 113 + 5 = 2265 rows fill 20 blocks and put 5 rows in block 21, so that reading the
    // whole table stands out clearly from reading a header.
    const int rows = 20 * smallPerBlock + 5;
    const QString path = makeSmallTable(dir.path(), rows);
    const qint64 last = 2048 + 20 * 2048;
    // The field holds the offset of the block's last record from its first. For 5 records it is 4
    // * 18 = 72; writing 90 makes the block claim a sixth one. The next line fills that slot, at
    // 43008 + 6 + 90.
    patch(path, last + 4, le16(5 * 18));
    patch(path, last + 6 + 5 * 18, QByteArray(18, 'x'));
    QList<QVariantList> expected;
    for (int i = 1; i <= rows; ++i)
        expected << smallRow(i);
    if (between != QLatin1String("no scan")) {
        // The scan has to run to the end, and the reader is gone before anything else happens to
        // the table.
        TableReader reader(path);
        while (reader.next()) { }
    }
    // A write in the same tick of a coarse clock as the scan's look would leave the file's
    // change time as it was (no writer of the table leaves the header so, but this test does).
    if (between == QLatin1String("written") || between == QLatin1String("copy"))
        QThread::msleep(20);
    if (between == QLatin1String("another appender")) {
        QCOMPARE(appendError(path, smallRow(900)), QString());
        expected << smallRow(900);
    } else if (between == QLatin1String("written")) {
        // Writes the first record of block 2 over itself. The content stays the same, so only the
        // fact that the file was written can tell the appender not to rely on the scan.
        patch(path, 2048 + 2048 + 6, fileBytes(path).mid(2048 + 2048 + 6, 18));
    } else if (between == QLatin1String("copy")) {
        // Makes a file with the same name, size and content that is nevertheless another file.
        const QByteArray bytes = fileBytes(path);
        QVERIFY(QFile::remove(path));
        QFile copy(path);
        QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size());
    }

    // The opening is left out of the count, which starts only after it, so the figure covers the
    // append alone.
    TableAppender table(path);
    const qint64 before = bytesRead();
    table.append(smallRow(901));
    const qint64 read = bytesRead() - before;
    table.close();
    // A walk reads every block of the 43 KiB table; the scan's word needs its header alone.
    QVERIFY2(walks == (read > 20 * 2048), qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    expected << smallRow(901);
    QCOMPARE(readOurs(path).values, expected);
    QCOMPARE(pxlibDisagreement(path), QString());
}

// Two processes append to one table that starts without blocks, so they also compete for making
// new ones: 600 rows take six blocks, the last holding 35.
void TestParadoxAppend::concurrentAppendersLoseNothing()
{
    QTemporaryDir dir;
    const QString path = makeSmallTable(dir.path(), 0);
    constexpr int each = 300;
    QProcess first, second;
    first.start(childPath(),
        { QStringLiteral("append"), path, QString::number(each), QStringLiteral("a") });
    second.start(childPath(),
        { QStringLiteral("append"), path, QString::number(each), QStringLiteral("b") });
    QVERIFY(first.waitForFinished(60000));
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);

    const OurTable table = readOurs(path);
    QCOMPARE(table.values.size(), 2 * each);
    // The two sequences may be mixed in any way, but each must be complete and in its own order. A
    // row that is neither the next "a" nor the next "b" was lost, doubled or moved, and the
    // failure shows how far each had come.
    int nextA = 1, nextB = 1;
    for (const QVariantList &row : table.values) {
        const QString text = row.at(0).toString();
        if (text == QStringLiteral("a-%1").arg(nextA))
            ++nextA;
        else if (text == QStringLiteral("b-%1").arg(nextB))
            ++nextB;
        else
            QFAIL(qPrintable(QStringLiteral("unexpected row %1 after a-%2, b-%3")
                                 .arg(text)
                                 .arg(nextA - 1)
                                 .arg(nextB - 1)));
    }
    QCOMPARE(walkChain(path).sum(), 2 * each);
    QCOMPARE(pxlibDisagreement(path), QString());
}

// The holder column is the command given to the child; the waiter column picks the branch of the
// lambda that tries to get at the table.
void TestParadoxAppend::lockWaitsHaveABound_data()
{
    QTest::addColumn<QString>("holder"); // what the other process stopped in
    QTest::addColumn<QString>("waiter");
    QTest::newRow("an append behind a reader stopped mid-scan") << "stop-reading"
                                                                << "append";
    QTest::newRow("a keyed append behind a reader stopped mid-scan") << "stop-reading"
                                                                     << "keyed append";
    QTest::newRow("a scan behind an appender that hangs") << "stop-appending"
                                                          << "scan";
    QTest::newRow("an open for appending, the connection's TIMEOUT") << "stop-reading"
                                                                     << "connection";
}

// Another process of ours that stops while it holds a table (a reader whose output pipe is
// full, a process that hangs) keeps the table for as long as it lives: a wait for it ends,
// naming the table and who holds it, and writes nothing; once it lets go, the table is used.
void TestParadoxAppend::lockWaitsHaveABound()
{
    QFETCH(QString, holder);
    QFETCH(QString, waiter);
    QTemporaryDir dir;
    QString path = makeSmallTable(dir.path(), 3);
    QVariantList row = smallRow(4);
    // This case replaces the small table by a keyed one with one row. The row appended later has
    // the key "row-4", so it does not clash with "row-1".
    if (waiter == QLatin1String("keyed append")) {
        path = dir.filePath(QStringLiteral("keyed.db"));
        createKeyedTable(path, smallFields, 1, {});
        TableAppender table(path);
        table.append(smallRow(1));
        table.close();
    }
    OpenOptions options;
    // A short bound keeps the test quick. It does not apply to the connection case, whose bound
    // comes from TIMEOUT=1; the message gives 1 s for both.
    options.lockWaitMs = 300;
    // One attempt to use the table. It is run twice: while the child holds the table, where it
    // must throw, and after the child has let go, where it must succeed.
    auto wait = [&] {
        if (waiter == QLatin1String("scan")) {
            TableReader reader(path, options);
            while (reader.next()) { }
        } else if (waiter == QLatin1String("connection")) {
            engine::Connection connection(QStringLiteral("Confeccao"));
            connection.setDriverName(QStringLiteral("STANDARD"));
            connection.editParams().add(QStringLiteral("PATH=") + dir.path());
            connection.editParams().add(QStringLiteral("TIMEOUT=1"));
            engine::Table table(QStringLiteral("TSmall"), &connection);
            table.setTableName(QStringLiteral("small"));
            table.open();
        } else {
            TableAppender table(path, options);
            table.append(row);
            table.close();
        }
    };

    QProcess other;
    other.start(childPath(), { holder, path });
    // The child's line of output says that it holds the table. Going on before it arrives would
    // make the outcome depend on which process was quicker.
    QVERIFY(other.waitForReadyRead(20000));
    QCOMPARE(other.readLine().trimmed(),
        QByteArray(holder == QLatin1String("stop-reading") ? "reading" : "appending"));
    // The image covers the whole folder, not just the table, so an index, a lock file or any other
    // file made or changed during the wait would show.
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    QString message;
    try {
        wait();
    } catch (const engine::TableBusyError &error) {
        message = error.message();
    }
    QCOMPARE(message,
        QStringLiteral("%1: another process of this program holds the table (it is reading it "
                       "or appending to it) and has not let go of it after a wait of 1 s; wait "
                       "for it to finish, or close the program that holds it, then try again")
            .arg(QFileInfo(path).fileName()));
    QCOMPARE(folderBytes(dir.path()), before);

    // Closing the child's standard input is the signal for it to let go and end. The second
    // attempt waits for its exit.
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(20000));
    QCOMPARE(other.exitCode(), 0);
    wait();
}

void TestParadoxAppend::lockWaitGivesWayToAStop_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("waiter");
    QTest::newRow("an append behind a reader stopped mid-scan") << "stop-reading"
                                                                << "append";
    QTest::newRow("a scan behind an appender that hangs") << "stop-appending"
                                                          << "scan";
}

// A signal asks the program to end while it waits for a table another process of ours holds:
// the wait ends then, not at its bound, and nothing is written.
void TestParadoxAppend::lockWaitGivesWayToAStop()
{
    QFETCH(QString, holder);
    QFETCH(QString, waiter);
    QTemporaryDir dir;
    const QString path = makeSmallTable(dir.path(), 3);
    QProcess other;
    other.start(childPath(), { holder, path });
    QVERIFY(other.waitForReadyRead(20000));
    other.readLine();
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    OpenOptions options;
    // The bound is a minute, far beyond the 10 s allowed at the end, so a wait that ran to its
    // bound could not be taken for one that was cut short.
    options.lockWaitMs = 60000;
    // The request comes from another thread because this one is blocked in the wait. The 200 ms
    // give it time to get there.
    std::thread stop([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        engine::requestStop();
    });
    QElapsedTimer waited;
    waited.start();
    QString message;
    try {
        if (waiter == QLatin1String("scan")) {
            TableReader reader(path, options);
            while (reader.next()) { }
        } else {
            TableAppender table(path, options);
            table.append(smallRow(4));
        }
    } catch (const engine::StopError &error) {
        message = error.message();
    }
    // Joined before any check, as a failed QCOMPARE returns from the function, and destroying a
    // thread that is still joinable ends the program.
    stop.join();
    // The request holds for the whole process, so it has to be withdrawn or the waits of later
    // tests would give up as well.
    engine::forgetStop();
    QCOMPARE(message,
        QStringLiteral("%1: the wait for the table was given up: the program is ending")
            .arg(QFileInfo(path).fileName()));
    QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(folderBytes(dir.path()), before);
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(20000));
}

namespace {

// One field for each type in the list, in the order in which allTypesRows() gives its values.
const QList<FieldDesc> allTypes = {
    { QStringLiteral("Alpha"), FieldType::Alpha, 12 },
    { QStringLiteral("Date"), FieldType::Date, 0 },
    { QStringLiteral("Short"), FieldType::Short, 0 },
    { QStringLiteral("Long"), FieldType::Long, 0 },
    { QStringLiteral("Money"), FieldType::Currency, 0 },
    { QStringLiteral("Number"), FieldType::Number, 0 },
    { QStringLiteral("Logical"), FieldType::Logical, 0 },
    { QStringLiteral("Time"), FieldType::Time, 0 },
    { QStringLiteral("Stamp"), FieldType::Timestamp, 0 },
    { QStringLiteral("Counter"), FieldType::AutoInc, 0 },
    { QStringLiteral("Decimal"), FieldType::BCD, 2 },
    { QStringLiteral("Bytes"), FieldType::Bytes, 3 },
};

// Three rows: ordinary values, nulls throughout, and edge values. Zero, false and midnight in the
// third must stay distinct from the nulls in the second. The counter is left null in each row,
// since the table assigns it, and the byte strings give their length because one contains a zero
// byte.
QList<QVariantList> allTypesRows()
{
    const QDateTime stamp(QDate(2024, 3, 1), QTime(0, 12, 5, 250), Qt::UTC);
    return {
        { QStringLiteral("Calças"), QDate(2024, 2, 29), qint64(-40), qint64(123456), 10.5, -1.25,
            true, QTime(23, 59, 59, 999), stamp, QVariant(), QStringLiteral("-12.34"),
            QByteArray("\x01\x02\x03", 3) },
        { QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
            QVariant(), QVariant(), QVariant(), QVariant(), QVariant() },
        { QStringLiteral("D'Água"), QDate(1, 1, 1), qint64(0), qint64(-2147483647), 0.0, 0.0, false,
            QTime(0, 0), QDateTime(QDate(1899, 12, 30), QTime(6, 0), Qt::UTC), QVariant(),
            QStringLiteral("0"), QByteArray("\xff\x00\x01", 3) },
    };
}

} // namespace

void TestParadoxAppend::pxlibReadsWhatWeAppend()
{
#ifndef ZE_HAVE_PXLIB
    QSKIP("pxlib is not built for Windows");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("types.db"));
    createTable(path, allTypes);
    {
        TableAppender table(path);
        for (const QVariantList &row : allTypesRows())
            table.append(row);
        table.close();
    }
    QCOMPARE(pxlibDisagreement(path), QString());
    const PxTable theirs = readPxlib(path);
    // A few values are checked against constants as well, with no help from our reader. pxlib's
    // text is compared as UTF-8, and the counter reads 3 in the third row although no row supplied
    // it.
    QCOMPARE(theirs.values.at(0).at(0).bytes, QStringLiteral("Calças").toUtf8());
    QCOMPARE(theirs.values.at(0).at(1).integer, dayNumber(QDate(2024, 2, 29)));
    QCOMPARE(theirs.values.at(2).at(9).integer, 3L); // the counter's third value
#endif
}

// pxlib encodes the values itself here, so an error shared by our writer and reader shows.
void TestParadoxAppend::readsWhatPxlibWrites()
{
#ifndef ZE_HAVE_PXLIB
    QSKIP("pxlib is not built for Windows");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bypxlib.db"));
    pxdoc_t *doc = PX_new();
    // The field descriptions come from the document's own allocator and are handed to
    // PX_create_file; unlike the values in the loop below, they are not freed here.
    pxfield_t *fields = static_cast<pxfield_t *>(doc->malloc(doc, 6 * sizeof(pxfield_t), "test"));
    const char *names[] = { "Produto", "Quantidade", "Data", "Dia", "Numero", "Hora" };
    const char types[] = { pxfAlpha, pxfNumber, pxfTimestamp, pxfDate, pxfLong, pxfTime };
    const int sizes[] = { 15, 8, 8, 4, 4, 4 };
    for (int i = 0; i < 6; ++i) {
        // 16 bytes are enough for the longest name, "Quantidade", with its final zero.
        fields[i].px_fname = static_cast<char *>(doc->malloc(doc, 16, "test"));
        qstrcpy(fields[i].px_fname, names[i]);
        fields[i].px_ftype = types[i];
        fields[i].px_flen = sizes[i];
        fields[i].px_fdc = 0;
    }
    QCOMPARE(
        PX_create_file(doc, fields, 6, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB),
        0);
    // A timestamp is a count of milliseconds: the day number times 86400000, plus 37 minutes. Row
    // r adds r ms, so row 80 reads 00:37:00.080.
    const double stampMs = double(dayNumber(QDate(2025, 7, 12))) * 86400000.0 + 37 * 60000.0;
    for (int r = 0; r < 150; ++r) {
        pxval_t *values[6];
        for (auto &value : values) {
            value = static_cast<pxval_t *>(doc->malloc(doc, sizeof(pxval_t), "test"));
            memset(value, 0, sizeof(pxval_t));
        }
        // The value only points at this array's bytes, so the array has to live until
        // PX_insert_record has returned.
        QByteArray text = QStringLiteral("Ação-%1").arg(r).toLatin1(); // as code page 1252
        values[0]->type = pxfAlpha;
        values[0]->value.str.val = text.data();
        values[0]->value.str.len = int(text.size());
        values[1]->type = pxfNumber;
        values[1]->value.dval = r - 75.25;
        values[2]->type = pxfTimestamp;
        values[2]->value.dval = stampMs + r;
        values[3]->type = pxfDate;
        // The remainders keep the date valid: months run from 1 to 12 and days from 1 to 28, which
        // every month has.
        values[3]->value.lval = dayNumber(QDate(2024, 1 + r % 12, 1 + r % 28));
        values[4]->type = pxfLong;
        values[4]->value.lval = r * 1000 - 5;
        values[5]->type = pxfTime;
        // Rows 3, 13, 23 and so on have no time; row 73 is the one checked below.
        values[5]->isnull = r % 10 == 3;
        values[5]->value.lval = r * 1000;
        QVERIFY(PX_insert_record(doc, values) >= 0);
        for (auto &value : values)
            doc->free(doc, value);
    }
    PX_close(doc);
    PX_delete(doc);

    const OurTable ours = readOurs(path);
    QCOMPARE(ours.values.size(), 150);
    // Row 80 follows from the formulas above: 80 - 75.25 = 4.75, month 1 + 8 and day 1 + 24 give
    // 25 September, 80 * 1000 - 5 = 79995, and 80000 ms is 00:01:20.
    const QVariantList row = ours.values.at(80);
    QCOMPARE(row.at(0).toString(), QStringLiteral("Ação-80"));
    QCOMPARE(row.at(1).toDouble(), 4.75);
    QCOMPARE(row.at(2).toDateTime(), QDateTime(QDate(2025, 7, 12), QTime(0, 37, 0, 80), Qt::UTC));
    QCOMPARE(row.at(3).toDate(), QDate(2024, 9, 25));
    QCOMPARE(row.at(4).toLongLong(), 79995);
    QCOMPARE(row.at(5).toTime(), QTime(0, 1, 20));
    QVERIFY(!ours.values.at(73).at(5).isValid());
    QCOMPARE(pxlibDisagreement(path), QString());

    // and we append to what pxlib wrote
    {
        TableAppender table(path);
        table.append({ QStringLiteral("Último"), 1.5, QVariant(), QDate(2026, 1, 2), qint64(9),
            QVariant() });
        table.close();
    }
    QCOMPARE(readOurs(path).values.last().at(0).toString(), QStringLiteral("Último"));
    QCOMPARE(pxlibDisagreement(path), QString());
#endif
}

void TestParadoxAppend::pxlibAppendsAfterUs()
{
#ifndef ZE_HAVE_PXLIB
    QSKIP("pxlib is not built for Windows");
#else
    QTemporaryDir dir;
    // With 112 rows there is room for one more in block 1, so pxlib's first row fills it and the
    // second makes pxlib add a block. Our append afterwards has to continue in a block that pxlib
    // made.
    const QString path = makeSmallTable(dir.path(), smallPerBlock - 1);
    pxdoc_t *doc = PX_new();
    QCOMPARE(PX_open_file(doc, QFile::encodeName(path).constData()), 0);
    for (int r = 0; r < 3; ++r) {
        pxval_t *values[2];
        for (auto &value : values) {
            value = static_cast<pxval_t *>(doc->malloc(doc, sizeof(pxval_t), "test"));
            memset(value, 0, sizeof(pxval_t));
        }
        QByteArray text = QStringLiteral("px-%1").arg(r).toLatin1();
        values[0]->type = pxfAlpha;
        values[0]->value.str.val = text.data();
        values[0]->value.str.len = int(text.size());
        values[1]->type = pxfNumber;
        values[1]->value.dval = 100 + r;
        QVERIFY(PX_insert_record(doc, values) >= 0);
        for (auto &value : values)
            doc->free(doc, value);
    }
    PX_close(doc);
    PX_delete(doc);

    // The kind is not used by expectedRows(), so an empty one will do.
    QList<QVariantList> rows = expectedRows(QString(), smallPerBlock - 1);
    for (int r = 0; r < 3; ++r)
        rows << QVariantList { QStringLiteral("px-%1").arg(r), double(100 + r) };
    QCOMPARE(readOurs(path).values, rows);
    QCOMPARE(pxlibDisagreement(path), QString());
    {
        TableAppender table(path);
        table.append({ QStringLiteral("ours"), 1.0 });
        table.close();
    }
    rows << QVariantList { QStringLiteral("ours"), 1.0 };
    QCOMPARE(readOurs(path).values, rows);
    QCOMPARE(pxlibDisagreement(path), QString());
#endif
}

// readsWhatPxlibWrites appends to a table pxlib writes in any clone; this is the shared stock
// database pxlib wrote in the shape of the product's.
void TestParadoxAppend::appendsToPxlibStockTable()
{
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-pxlib/stock-2000-seed1/Estoque.DB"));
    QTemporaryDir dir;
    QVERIFY(copyFixture(
        realtables::path(QStringLiteral("paradox-pxlib/stock-2000-seed1")), dir.path()));
    const QString path = dir.filePath(QStringLiteral("Estoque.DB"));
    const OurTable before = readOurs(path);
    QCOMPARE(before.values.size(), 2000);
    // Has one value for each field in the table's order, with one left null, and negative numbers
    // among them.
    const QVariantList entry = { QStringLiteral("CAM-00001"), -50.75, QStringLiteral("ZERAGEM"),
        QStringLiteral("Z0001"), QDateTime(QDate(2025, 12, 31), QTime(0, 30), Qt::UTC), QVariant(),
        -3.0, QStringLiteral("F") };
    {
        TableAppender table(path);
        table.append(entry);
        table.close();
    }
    const OurTable after = readOurs(path);
    // The rows that were there are compared in full, not just counted, so damage to an older block
    // would show.
    QCOMPARE(after.values.mid(0, 2000), before.values);
    QCOMPARE(after.values.last(), entry);
    QCOMPARE(pxlibDisagreement(path), QString());
}

void TestParadoxAppend::storesNegativeZeroAsZero()
{
    QTemporaryDir dir;
    const QString path = makeSmallTable(dir.path(), 0);
    {
        TableAppender table(path);
        table.append({ QStringLiteral("minus"), -0.0 });
        table.close();
    }
    // The number follows the 10 bytes of text. Positive zero is stored as 0x80 and seven zero
    // bytes, and -0.0 must give the same bytes, not a pattern of its own.
    QCOMPARE(readOurs(path).raw.first().mid(10), QByteArray("\x80\0\0\0\0\0\0\0", 8));
}

void TestParadoxAppend::countsAutoIncrement()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("counter.db"));
    createTable(path,
        { { QStringLiteral("Id"), FieldType::AutoInc, 0 },
            { QStringLiteral("Name"), FieldType::Alpha, 5 } });
    TableAppender table(path);
    // The counter is passed as null and numbered by the table: 1, 2 and 3.
    for (int i = 0; i < 3; ++i)
        table.append({ QVariant(), QStringLiteral("n%1").arg(i) });
    QString raised;
    try {
        // A value supplied for the counter is refused even though 99 is not in use.
        table.append({ qint64(99), QStringLiteral("x") });
    } catch (const engine::Error &error) {
        raised = error.message();
    }
    QCOMPARE(raised,
        QStringLiteral(
            "counter.db: Field 'Id' is an autoincrement field; the table assigns its value"));
    table.close();
    const OurTable ours = readOurs(path);
    QCOMPARE(ours.values.size(), 3);
    QCOMPARE(ours.values.at(2).at(0).toLongLong(), 3);
    const QByteArray bytes = fileBytes(path);
    // The header keeps the last number given out, as a little-endian 32-bit value at 0x49. It is
    // 3, so the refused append did not use up a number.
    QCOMPARE(bytes.mid(0x49, 4), QByteArray("\x03\0\0\0", 4));
    QCOMPARE(pxlibDisagreement(path), QString());
}

// Tables from a Russian setup mark 1252 and hold 1251 text; the override writes 1251 too.
void TestParadoxAppend::encodesInTheOverrideCodePage()
{
    QTemporaryDir dir;
    const QString path = makeSmallTable(dir.path(), 0);
    OpenOptions options;
    options.codePageOverride = 1251;
    {
        TableAppender table(path, options);
        table.append({ QStringLiteral("Привет"), 1.0 });
        table.close();
    }
    // Read without the override, because the stored bytes are what counts: six bytes of code page
    // 1251, one for each letter, then the first of the zeros that pad the field to 10. The next
    // line decodes the same bytes with the override.
    QCOMPARE(readOurs(path).raw.first().left(7), QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\0", 7));
    QCOMPARE(readOurs(path, options).values.first().first().toString(), QStringLiteral("Привет"));
}

// Three rows give only the start of the message, the table's name; the last gives the whole text.
// "much too long" has 13 characters for a field of 10.
void TestParadoxAppend::badValueWritesNothing_data()
{
    QTest::addColumn<QVariantList>("row");
    QTest::addColumn<QString>("message");
    QTest::newRow("text too long")
        << QVariantList { QStringLiteral("much too long"), 1.0 } << "small.db: ";
    QTest::newRow("unmappable text")
        << QVariantList { QStringLiteral("€uro"), 1.0 } << "small.db: ";
    QTest::newRow("wrong kind") << QVariantList { QStringLiteral("ok"), QDate(2020, 1, 1) }
                                << "small.db: ";
    QTest::newRow("too few values")
        << QVariantList { QStringLiteral("ok") } << "small.db: a record has 2 fields, not 1";
}

void TestParadoxAppend::badValueWritesNothing()
{
    QFETCH(QVariantList, row);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = makeSmallTable(dir.path(), 2);
    const QByteArray old = fileBytes(path);
    QString raised;
    {
        OpenOptions options;
        options.codePageOverride = 437; // no euro sign
        TableAppender table(path, options);
        // Caught inside the appender's scope, so that the same object can go on with a good row
        // after the bad one.
        try {
            table.append(row);
        } catch (const engine::Error &error) {
            raised = error.message();
        }
        table.append(smallRow(3));
        table.close();
    }
    QVERIFY2(raised.startsWith(message), qPrintable(raised));
    // Where only the prefix is given, the message has to say something after it. The case ending
    // in "not 1" states its message in full, so nothing needs to follow.
    QVERIFY(raised.size() > message.size() || message.endsWith(QLatin1String("not 1")));
    // Row 3 comes straight after row 2: the refused row left neither a gap nor a count behind.
    QCOMPARE(readOurs(path).values, expectedRows(QString(), 3));
    // Only the bytes before the row count at 0x06 can be compared, as the good append changes the
    // count itself.
    QCOMPARE(fileBytes(path).left(0x06), old.left(0x06));
}

void TestParadoxAppend::keepsBlobsInTheLeader()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.db"));
    createTable(path,
        { { QStringLiteral("Note"), FieldType::Memo, 20 },
            { QStringLiteral("Data"), FieldType::Blob, 14 } });
    TableAppender table(path);
    table.append({ QStringLiteral("curta"), QByteArray("\x01\x02", 2) });
    QString raised;
    try {
        // The text takes 25 bytes in the table's code page, while the field of 20 has room for 10
        // bytes of data beside the 10 that describe the blob.
        table.append({ QStringLiteral("longa demais para o líder"), QVariant() });
    } catch (const engine::Error &error) {
        raised = error.message();
    }
    table.close();
    QCOMPARE(raised,
        QStringLiteral("notes.db: value of field 'Note' is 25 bytes, more than the 10 "
                       "its leader holds: values kept in the .MB file are not written"));
    const OurTable ours = readOurs(path);
    QCOMPARE(ours.values.size(), 1);
    QCOMPARE(
        ours.values.first(), (QVariantList { QStringLiteral("curta"), QByteArray("\x01\x02", 2) }));
    // Checks the second half of the memo's 20 bytes: the length of "curta", 5, as a little-endian
    // number in bytes 4 to 7, and zeros in the rest.
    QCOMPARE(ours.raw.first().mid(10, 10), QByteArray("\0\0\0\0\x05\0\0\0\0\0", 10));
}

QTEST_GUILESS_MAIN(TestParadoxAppend)
#include "tst_paradox_append.moc"
