/*
 * Tests the creation of Paradox files by comparing bytes with files the engine wrote, by reading
 * the result back through pxlib and through our own reader, and by provoking errors. The table
 * tests go through createTable and the index test through createKeyedTable, into a temporary
 * directory, and then look at the raw bytes on disk. Three tests go on to append a row with
 * TableAppender, which must be closed before the file is read again. The last test feeds
 * createTable definitions it must reject and checks both the message and that the directory is
 * left as it was.
 */
#include "engine/error.h"
#include "engine/paradox/keyed_create.h"
#include "engine/paradox/table.h"
#include "tests/engine/paradox_write_support.h"
#include "tests/real_tables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#ifdef ZE_HAVE_PXLIB
// pxlib's header declares its functions without C linkage for C++.
extern "C" {
#include <paradox.h>
}
#endif

using namespace engine::paradox;
using namespace paradoxtest;

// Lets FieldDesc, and with it QList<FieldDesc>, serve as a column type of the test data tables. It
// has to stand outside any namespace and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(engine::paradox::FieldDesc)

namespace {

// Reads a little-endian word: bytes 00 08 give 0x0800, 2048. The quint8 casts keep a byte above
// 0x7F from being sign-extended and spoiling the other half.
int u16(const QByteArray &bytes, int at)
{
    return quint8(bytes.at(at)) | quint8(bytes.at(at + 1)) << 8;
}

} // namespace

// Qt Test finds the tests through the private slots, and a slot ending in _data supplies the rows
// for the slot of the same name without that ending. Each test makes its own temporary directory,
// so none depends on files left by another.
class TestParadoxCreate : public QObject
{
    Q_OBJECT

private slots:
    void mirrorsAnEngineWrittenHeader_data();
    void mirrorsAnEngineWrittenHeader();
    void mirrorsAnEngineWrittenIndex();
    void pxlibReadsEveryFieldType();
    void growsTheHeaderForManyFields();
    void createsTheBlobFile();
    void refuses_data();
    void refuses();
};

// Empty tables the engine created, one per level: ours with the same fields differs only in
// the bytes the engine fills with run-time values, counters and the creation time.
void TestParadoxCreate::mirrorsAnEngineWrittenHeader_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<FieldDesc>("field");
    QTest::newRow("level 4, code page 850")
        << "leonhad-fields/paradox-ascii.db" << 4 << 850
        << FieldDesc { QStringLiteral("A"), FieldType::Alpha, 20 };
    QTest::newRow("level 7, code page 1252")
        << "leonhad-fields/indexed.db" << 7 << 1252
        << FieldDesc { QStringLiteral("Indexed"), FieldType::Long, 4 };
}

void TestParadoxCreate::mirrorsAnEngineWrittenHeader()
{
    QFETCH(QString, fixture);
    QFETCH(int, level);
    QFETCH(int, codePage);
    QFETCH(FieldDesc, field);
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/") + fixture);
    const QByteArray engine
        = fileBytes(realtables::path(QStringLiteral("paradox-real/") + fixture));
    QTemporaryDir dir;
    const QString path = dir.filePath(QFileInfo(fixture).fileName());
    // The third option is the block size in KiB. It does not show in the file size, since an empty
    // table has no data block yet.
    createTable(path, { field }, { level, codePage, 2, {} });
    const QByteArray ours = fileBytes(path);
    QCOMPARE(ours.size(), 2048);

    // 0x12 unknown, 0x16-0x1D, 0x30-0x37 and the name pointers at 0x7A run-time values, 0x2D
    // 0x2E and 0x70 change counters, 0x60 the creation time.
    QSet<int> engineOwn;
    for (int i : { 0x12, 0x13, 0x2D, 0x2E, 0x70 })
        engineOwn << i;
    for (int i = 0x16; i < 0x1E; ++i)
        engineOwn << i;
    for (int i = 0x30; i < 0x38; ++i)
        engineOwn << i;
    for (int i = 0x60; i < 0x64; ++i)
        engineOwn << i;
    for (int i = 0x7A; i < 0x82; ++i)
        engineOwn << i;
    // The engine's 1252 table has the ANSII850 sort order; ours takes ANSIINTL.
    const int sortName = u16(engine, 0x51) - 9;
    // The word at 0x51 points just past the sort order name. Both names have 8 characters and a
    // closing NUL, hence the 9 taken off to find where the name starts.
    for (int i = 0; i < 2048; ++i) {
        if (engineOwn.contains(i))
            continue;
        // For code page 1252 the sort order byte and everything from the sort name to the end of
        // the header are left out here; the checks after the loop cover the byte and the name. The
        // 850 row gets no such exemption.
        if (codePage == 1252 && (i == 0x29 || i == 0x51 || i >= sortName))
            continue;
        QVERIFY2(ours.at(i) == engine.at(i),
            qPrintable(QStringLiteral("header byte 0x%1: ours %2, the engine's %3")
                           .arg(i, 0, 16)
                           .arg(quint8(ours.at(i)), 0, 16)
                           .arg(quint8(engine.at(i)), 0, 16)));
    }
    if (codePage == 1252) {
        QCOMPARE(quint8(ours.at(0x29)), quint8(0x62));
        // The explicit length keeps the closing NUL in the comparison.
        QCOMPARE(ours.mid(sortName, 9), QByteArray("ANSIINTL\0", 9));
        QCOMPARE(u16(ours, 0x51), sortName + 9);
    }
    // The creation time is four little-endian bytes of seconds since the epoch. The top byte is
    // widened to quint32 before the shift so that a value of 0x80 or more does not run into the
    // sign bit of an int.
    const qint64 stamp = qint64(quint32(quint8(ours.at(0x60)) | quint8(ours.at(0x61)) << 8
        | quint8(ours.at(0x62)) << 16 | quint32(quint8(ours.at(0x63))) << 24));
    // An hour of slack allows for a slow run, yet a stamp written in local time would fail
    // wherever the zone is an hour or more from UTC.
    QVERIFY(qAbs(stamp - QDateTime::currentSecsSinceEpoch()) < 3600);
}

// The empty .PX of the engine's own empty keyed table: the index our creator makes for the same
// key holds the same bytes but for the engine's run-time values and counters and the level
// (ours is 7, the one that holds Long fields, fk4's 5), so its root, levels, record size,
// descriptors and table-name area stand where the engine has them.
void TestParadoxCreate::mirrorsAnEngineWrittenIndex()
{
    const QString fixture = QStringLiteral("paradox-real/engine-append/fk4-empty/fk4.px");
    ZE_REQUIRE_REAL_TABLE(fixture);
    const QByteArray engine = fileBytes(realtables::path(fixture));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fk4.db"));
    createKeyedTable(path,
        { { QStringLiteral("ID"), FieldType::Long, 4 },
            { QStringLiteral("FK1"), FieldType::Long, 4 },
            { QStringLiteral("B1"), FieldType::Alpha, 3 },
            { QStringLiteral("FK"), FieldType::Long, 4 } },
        1, {}, { 7, 850, 2, {} });
    // The creator puts the index beside the table under the same base name with the extension PX.
    // The size check comes first because the loop below indexes both arrays up to the engine's
    // size.
    const QByteArray ours = fileBytes(dir.filePath(QStringLiteral("fk4.PX")));
    QCOMPARE(ours.size(), engine.size());

    // 0x12 and 0x2C change with the engine's writes, 0x49 means something else in an index
    // (FORMAT.md 3.1); 0x16-0x1D, 0x30-0x37 and the table-name pointer at 0x5A are run-time
    // values.
    QSet<int> engineOwn { 0x12, 0x13, 0x2C, 0x39 };
    // This set is not the one used for the table header: 0x60 to 0x63 stay in the comparison, so a
    // creation time stamped into the index would show up as a mismatch.
    for (int i = 0x16; i < 0x1E; ++i)
        engineOwn << i;
    for (int i = 0x30; i < 0x38; ++i)
        engineOwn << i;
    for (int i = 0x49; i < 0x4D; ++i)
        engineOwn << i;
    for (int i = 0x5A; i < 0x5E; ++i)
        engineOwn << i;
    for (int i = 0; i < engine.size(); ++i) {
        if (engineOwn.contains(i))
            continue;
        QVERIFY2(ours.at(i) == engine.at(i),
            qPrintable(QStringLiteral("index header byte 0x%1: ours %2, the engine's %3")
                           .arg(i, 0, 16)
                           .arg(quint8(ours.at(i)), 0, 16)
                           .arg(quint8(engine.at(i)), 0, 16)));
    }
    // This byte is excluded above because the two levels differ, so it is pinned on its own: 12
    // for the level 7 asked for.
    QCOMPARE(quint8(ours.at(0x39)), quint8(12));
}

void TestParadoxCreate::pxlibReadsEveryFieldType()
{
#ifndef ZE_HAVE_PXLIB
    QSKIP("pxlib is not built for Windows");
#else
    // The order matters: the sizes array, the field number 5 used for the name check and the
    // appended row all follow it. Size 0 leaves the width of a fixed-width type to the creator.
    const QList<FieldDesc> fields = {
        { QStringLiteral("Texto"), FieldType::Alpha, 30 },
        { QStringLiteral("Dia"), FieldType::Date, 0 },
        { QStringLiteral("Curto"), FieldType::Short, 0 },
        { QStringLiteral("Longo"), FieldType::Long, 0 },
        { QStringLiteral("Valor"), FieldType::Currency, 0 },
        { QStringLiteral("Número"), FieldType::Number, 0 },
        { QStringLiteral("Sim"), FieldType::Logical, 0 },
        { QStringLiteral("Hora"), FieldType::Time, 0 },
        { QStringLiteral("Quando"), FieldType::Timestamp, 0 },
        { QStringLiteral("Id"), FieldType::AutoInc, 0 },
        { QStringLiteral("Decimal"), FieldType::BCD, 4 },
        { QStringLiteral("Bytes"), FieldType::Bytes, 7 },
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tipos.db"));
    // Block size 4 here must come back from the reader as 4096 bytes.
    createTable(path, fields, { 7, 1252, 4, {} });
    const TableReader reader(path);
    QCOMPARE(reader.header().fields.size(), fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        QCOMPARE(reader.header().fields.at(i).name, fields.at(i).name);
        QCOMPARE(reader.header().fields.at(i).type, fields.at(i).type);
    }
    QCOMPARE(reader.header().blockSize, 4096);

    pxdoc_t *doc = PX_new();
    QCOMPARE(PX_open_file(doc, QFile::encodeName(path).constData()), 0);
    QCOMPARE(PX_get_num_fields(doc), int(fields.size()));
    QCOMPARE(PX_get_num_records(doc), 0);
    // Widths in bytes as pxlib reports them. The BCD field was declared with 4 but takes 17, so
    // its declared size is not its width.
    const int sizes[] = { 30, 4, 2, 4, 8, 8, 1, 4, 8, 4, 17, 7 };
    for (int i = 0; i < fields.size(); ++i) {
        const pxfield_t *field = PX_get_field(doc, i);
        QCOMPARE(int(quint8(field->px_ftype)), int(fields.at(i).type));
        QCOMPARE(field->px_flen, sizes[i]);
    }
    // The name is stored in the table's code page: ú is the single byte 0xFA in 1252, and pxlib
    // hands it back unconverted.
    QCOMPARE(QByteArray(PX_get_field(doc, 5)->px_fname), QByteArray("N\xfamero"));
    PX_close(doc);
    PX_delete(doc);

    {
        TableAppender table(path);
        // One value per field, in field order; the AutoInc field gets an invalid QVariant instead
        // of a number.
        table.append({ QStringLiteral("um"), QDate(2020, 5, 17), qint64(7), qint64(70000), 9.99,
            1e-3, false, QTime(12, 0), QDateTime(QDate(2020, 5, 17), QTime(1, 2, 3), Qt::UTC),
            QVariant(), QStringLiteral("3.1416"), QByteArray("abcdefg") });
        table.close();
    }
    // The expected result is an empty text, so a failure prints what the helper reported.
    QCOMPARE(pxlibDisagreement(path), QString());
#endif
}

// A hundred names of 16 characters take 1600 bytes before the other per-field data, too much for
// the 2048-byte header of a small table, so the header must double.
void TestParadoxCreate::growsTheHeaderForManyFields()
{
    QList<FieldDesc> fields;
    for (int i = 0; i < 100; ++i)
        fields << FieldDesc { QStringLiteral("Campo_numero_%1").arg(i, 3, 10, QLatin1Char('0')),
            FieldType::Short, 0 };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("largo.db"));
    createTable(path, fields);
    const QByteArray bytes = fileBytes(path);
    // The word at 0x02 is the header size. With no data block it equals the file size.
    QCOMPARE(u16(bytes, 0x02), 4096);
    QCOMPARE(bytes.size(), 4096);
    {
        TableAppender table(path);
        QVariantList row;
        // Values run from -50 to 49, so both signs are stored.
        for (int i = 0; i < 100; ++i)
            row << qint64(i - 50);
        table.append(row);
        table.close();
    }
    // The last field holds 99 - 50 = 49. Reading it back shows that the record is found behind the
    // larger header.
    QCOMPARE(readOurs(path).values.first().at(99).toLongLong(), 49);
    QCOMPARE(pxlibDisagreement(path), QString());
}

void TestParadoxCreate::createsTheBlobFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Notas.DB"));
    // Size 40 is a leader of 30 bytes plus 10, so the 13 characters appended below fit in the
    // leader.
    createTable(path, { { QStringLiteral("Texto"), FieldType::Memo, 40 } });
    const QByteArray blob = fileBytes(dir.filePath(QStringLiteral("Notas.MB")));
    QCOMPARE(blob.size(), 4096);
    // The length must be given because the literal starts with a NUL and would otherwise be taken
    // as empty.
    QCOMPARE(blob.left(5), QByteArray("\0\x01\0\x01\0", 5));
    TableAppender table(path);
    table.append({ QStringLiteral("Coleção Verão") });
    table.close();
    QCOMPARE(readOurs(path).values.first().first().toString(), QStringLiteral("Coleção Verão"));
}

// Each row breaks one rule, so the message can only come from the check it names. In the messages
// %1 stands for the temporary directory, known only when the test runs.
void TestParadoxCreate::refuses_data()
{
    QTest::addColumn<QList<FieldDesc>>("fields");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("existing"); // a file made first
    QTest::addColumn<QString>("message");
    const QList<FieldDesc> one = { { QStringLiteral("A"), FieldType::Alpha, 5 } };
    QTest::newRow("table exists") << one << 7 << "t.db"
                                  << "cannot create '%1/t.db': a file of that name exists";
    // Names are matched without regard to case, even where the file system would keep both files;
    // the message gives the name asked for.
    QTest::newRow("table exists in other case")
        << one << 7 << "T.DB"
        << "cannot create '%1/t.db': a file of that name exists";
    QTest::newRow("stale primary index")
        << one << 7 << "t.PX"
        << "cannot create '%1/t.db': t.PX of an older table of that name exists";
    QTest::newRow("level 5") << one << 5 << ""
                             << "t.db: cannot create a level 5 table: the levels are 4 and 7";
    QTest::newRow("logical at level 4")
        << QList<FieldDesc> { { QStringLiteral("Ok"), FieldType::Logical, 0 } } << 4 << ""
        << "t.db: Field 'Ok' has a type that level 4 tables cannot hold; create a level 7 table";
    QTest::newRow("alpha of 256")
        << QList<FieldDesc> { { QStringLiteral("A"), FieldType::Alpha, 256 } } << 7 << ""
        << "t.db: Field 'A' cannot have size 256: the size is 1 to 255 bytes";
    // A size of 10 would leave a leader of 0 bytes, and 11 is the smallest size allowed.
    QTest::newRow("memo without leader")
        << QList<FieldDesc> { { QStringLiteral("M"), FieldType::Memo, 10 } } << 7 << ""
        << "t.db: Field 'M' cannot have size 10: a blob field takes its leader plus 10 bytes, 11 "
           "to 250";
    QTest::newRow("number of 4 bytes")
        << QList<FieldDesc> { { QStringLiteral("N"), FieldType::Number, 4 } } << 7 << ""
        << "t.db: Field 'N' cannot have size 4: its type always takes 8 bytes";
    // Field names are compared without regard to case, and the message quotes the second spelling.
    QTest::newRow("same name twice")
        << QList<FieldDesc> { { QStringLiteral("Lote"), FieldType::Alpha, 5 },
               { QStringLiteral("LOTE"), FieldType::Alpha, 5 } }
        << 7 << ""
        << "t.db: field name 'LOTE' appears twice";
    QTest::newRow("two counters") << QList<FieldDesc> { { QStringLiteral("A"), FieldType::AutoInc,
                                                            0 },
        { QStringLiteral("B"), FieldType::AutoInc, 0 } }
                                  << 7 << ""
                                  << "t.db: Field 'B' is a second autoincrement field";
    // 5 * 255 = 1275 bytes, against the 1024 of the 1 KiB block that refuses() asks for.
    QTest::newRow("record larger than a block")
        << QList<FieldDesc> { { QStringLiteral("A"), FieldType::Alpha, 255 },
               { QStringLiteral("B"), FieldType::Alpha, 255 },
               { QStringLiteral("C"), FieldType::Alpha, 255 },
               { QStringLiteral("D"), FieldType::Alpha, 255 },
               { QStringLiteral("E"), FieldType::Alpha, 255 } }
        << 7 << ""
        << "t.db: a record of 1275 bytes does not fit a block of 1 KiB";
    QTest::newRow("name too long")
        << QList<FieldDesc> { { QString(26, QLatin1Char('x')), FieldType::Alpha, 5 } } << 7 << ""
        << "t.db: field name 'xxxxxxxxxxxxxxxxxxxxxxxxxx' is not 1 to 25 characters";
}

void TestParadoxCreate::refuses()
{
    QFETCH(QList<FieldDesc>, fields);
    QFETCH(int, level);
    QFETCH(QString, existing);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The file is closed at the end of this block, so its content is on disk before createTable
    // runs.
    if (!existing.isEmpty()) {
        QFile file(dir.filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    const QString path = dir.filePath(QStringLiteral("t.db"));
    // Stays empty if createTable accepts the definition, which then fails the comparison with the
    // expected message.
    QString raised;
    try {
        createTable(path, fields, { level, 1252, 1, {} });
    } catch (const engine::Error &error) {
        raised = error.message();
    }
    // arg() is applied only where the message has a %1, since Qt warns about a missing place
    // marker.
    QCOMPARE(raised, message.contains(QLatin1String("%1")) ? message.arg(dir.path()) : message);
    // Hidden files are listed too, so a leftover with a dot name would also be caught. A file that
    // was there before must be the only one left, with its content unchanged.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, existing.isEmpty() ? QStringList() : QStringList(existing));
    if (!existing.isEmpty())
        QCOMPARE(fileBytes(dir.filePath(existing)), QByteArray("keep"));
}

// The guiless main runs the tests without a display. The moc output is included below because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestParadoxCreate)
#include "tst_paradox_create.moc"
