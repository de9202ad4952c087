// The Paradox reader against real tables (read in place from the shared fixtures, checked
// field by field against pxlib as an independent reader), against the format's own examples,
// and against files cut short or damaged on purpose.
#include "engine/error.h"
#include "engine/paradox/codec.h"
#include "engine/paradox/table.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <memory>

extern "C" {
#include <paradox.h>
}

using namespace engine::paradox;

namespace {

QString fixtures()
{
    return QStringLiteral(ZE_SHARED_FIXTURES);
}

QString fixture(const QString &relative)
{
    return fixtures() + QLatin1Char('/') + relative;
}

#define REQUIRE_FIXTURES()                                                                         \
    do {                                                                                           \
        if (!QFileInfo::exists(fixture(QStringLiteral("paradox-real"))))                           \
            QSKIP("the shared fixtures (ZE_SHARED_FIXTURES) are not on this machine");             \
    } while (false)

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Every record of a table as the reader delivers it.
QList<QVariantList> readRows(const QString &path, const OpenOptions &options = {})
{
    TableReader reader(path, options);
    QList<QVariantList> rows;
    while (reader.next()) {
        QVariantList row;
        for (int i = 0; i < reader.header().fields.size(); ++i)
            row.append(reader.value(i));
        rows.append(row);
    }
    return rows;
}

// The message of the FormatError that reading the whole table raises; empty when it reads.
QString formatErrorOf(const QString &path, const OpenOptions &options = {})
{
    try {
        readRows(path, options);
    } catch (const engine::FormatError &error) {
        return error.message();
    }
    return {};
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

struct PxDoc
{
    pxdoc_t *doc = nullptr;
    PxDoc() : doc(PX_new()) { }
    ~PxDoc()
    {
        PX_close(doc);
        PX_delete(doc);
    }
};

int reader0CodePage(const QString &path)
{
    return TableReader(path).header().codePage;
}

bool allZero(const char *bytes, int size)
{
    for (int i = 0; i < size; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

bool isBlobType(FieldType type)
{
    return type == FieldType::Memo || type == FieldType::Blob || type == FieldType::FmtMemo
        || type == FieldType::Ole || type == FieldType::Graphic;
}

// pxlib's BCD text up to its first character that is not part of a number ("1." for 1, and
// junk after the valid digits of a long fraction, engine/paradox/FORMAT.md 15).
QString pxlibBcdDigits(const char *text)
{
    QString digits;
    for (const char *c = text; *c; ++c) {
        if (!(*c == '-' || *c == '.' || (*c >= '0' && *c <= '9')))
            break;
        digits += QLatin1Char(*c);
    }
    if (digits.endsWith(QLatin1Char('.')))
        digits.chop(1);
    return digits;
}

// A level 7 unkeyed table laid out as FORMAT.md 3 and 6 describe, records encoded with
// encodeField; for cases no real table holds (a row of zeros beside a row of NULLs for every
// fixed-size type).
QByteArray buildTable(
    const QList<FieldDesc> &fields, const QList<QVariantList> &rows, int codePage = 1252)
{
    const int headerSize = 2048;
    const int blockSize = 1024;
    int recordSize = 0;
    for (const FieldDesc &field : fields)
        recordSize += storedSize(field);
    const int perBlock = (blockSize - 6) / recordSize;
    const int blocks = int((rows.size() + perBlock - 1) / perBlock);

    QByteArray header(headerSize, '\0');
    auto put16 = [&](int offset, quint16 value) { qToLittleEndian(value, header.data() + offset); };
    auto put32 = [&](int offset, quint32 value) { qToLittleEndian(value, header.data() + offset); };
    put16(0x00, quint16(recordSize));
    put16(0x02, quint16(headerSize));
    header[0x04] = 2;
    header[0x05] = char(blockSize / 1024);
    put32(0x06, quint32(rows.size()));
    put16(0x0A, quint16(blocks));
    put16(0x0C, quint16(blocks));
    put16(0x0E, blocks ? 1 : 0);
    put16(0x10, quint16(blocks));
    put16(0x21, quint16(fields.size()));
    put32(0x25, 0xFF00FF00);
    header[0x39] = 12;
    put16(0x58, 0x010C);
    put16(0x5A, 0x010C);
    put16(0x6A, quint16(codePage));
    int offset = 0x78;
    for (const FieldDesc &field : fields) {
        header[offset++] = char(field.type);
        header[offset++] = char(field.size);
    }
    offset += 4 + 4 * int(fields.size()) + 261;
    for (const FieldDesc &field : fields) {
        const QByteArray name = field.name.toLatin1();
        std::memcpy(header.data() + offset, name.constData(), size_t(name.size()));
        offset += int(name.size()) + 1;
    }
    for (int i = 0; i < fields.size(); ++i, offset += 2)
        put16(offset, quint16(i + 1));
    std::memcpy(header.data() + offset, "ascii", 6);

    const TextCodec codec(codePage);
    QByteArray file = header;
    for (int block = 0; block < blocks; ++block) {
        QByteArray data(blockSize, '\0');
        const int first = block * perBlock;
        const int count = int(qMin<qsizetype>(perBlock, rows.size() - first));
        qToLittleEndian<quint16>(block + 1 < blocks ? block + 2 : 0, data.data());
        qToLittleEndian<quint16>(block, data.data() + 2);
        qToLittleEndian<qint16>(qint16((count - 1) * recordSize), data.data() + 4);
        for (int r = 0; r < count; ++r) {
            char *record = data.data() + 6 + r * recordSize;
            int at = 0;
            for (int f = 0; f < fields.size(); ++f) {
                encodeField(fields[f], rows[first + r].value(f), record + at, codec);
                at += storedSize(fields[f]);
            }
        }
        file += data;
    }
    return file;
}

FieldDesc field(const char *name, FieldType type, int size)
{
    return FieldDesc { QString::fromLatin1(name), type, size };
}

} // namespace

class TestParadoxRead : public QObject
{
    Q_OBJECT

private slots:
    void readsAsPxlibReads_data();
    void readsAsPxlibReads();
    void readsFirstRowsOfManifest_data();
    void readsFirstRowsOfManifest();
    void readsBlobValues_data();
    void readsBlobValues();
    void deliversBcdAsDecimal();
    void distinguishesNullFromZero();
    void readsDatesOutsideTheUsualYears_data();
    void readsDatesOutsideTheUsualYears();
    void describesColumns();
    void readsChainInChainOrder();
    void rewindStartsOver();

    void encodesFormatExamples_data();
    void encodesFormatExamples();
    void refusesValuesThatDoNotFit_data();
    void refusesValuesThatDoNotFit();

    void rejectsEveryTruncation_data();
    void rejectsEveryTruncation();
    void rejectsTruncatedBlobFile();
    void rejectsDamagedBytes_data();
    void rejectsDamagedBytes();
    void refusesEncryptedTable_data();
    void refusesEncryptedTable();

    void refusesUnmappableByte();
    void codePageOverrideReplacesHeader();
    void codecRefusesWhatTheCodePageCannotHold();
    void findsFilesWithoutRegardToCase();
    void reportsMissingFile();
};

void TestParadoxRead::readsAsPxlibReads_data()
{
    QTest::addColumn<QString>("path");
    if (!QFileInfo::exists(fixture(QStringLiteral("paradox-real"))))
        return;
    QStringList folders { fixture(QStringLiteral("paradox-real")),
        fixture(QStringLiteral("paradox-pxlib/stock-2000-seed1")) };
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        QStringList tables;
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
                tables.append(path);
        }
        tables.sort();
        for (const QString &path : tables)
            QTest::newRow(qPrintable(path.mid(fixtures().size() + 1))) << path;
    }
}

// Every field of every record against pxlib 0.6.8. Where pxlib is known to be wrong (FORMAT.md
// 15) the test says so and checks the stored bytes instead: NULLs of the numeric and date
// types, BCD past its valid digits, and anything in a .MB file, which pxlib is never given
// (it aborts on real .MB files); a table that has one is handed to pxlib as a lone copy.
void TestParadoxRead::readsAsPxlibReads()
{
    REQUIRE_FIXTURES();
    QFETCH(QString, path);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QString pxlibPath = path;
    const QFileInfo info(path);
    if (!findFile(info.absolutePath(), info.completeBaseName() + QStringLiteral(".mb")).isEmpty()) {
        pxlibPath = scratch.filePath(info.fileName());
        QVERIFY(QFile::copy(path, pxlibPath));
    }

    PxDoc px;
    QVERIFY(PX_open_file(px.doc, QFile::encodeName(pxlibPath).constData()) == 0);
    // Level 3 tables keep no code page, and pxlib then converts nothing; theirs are ASCII.
    if (reader0CodePage(path) != 0)
        PX_set_targetencoding(px.doc, "UTF-8");

    TableReader reader(path);
    const TableHeader &header = reader.header();
    QCOMPARE(int(header.numRecords), PX_get_num_records(px.doc));
    QCOMPARE(int(header.fields.size()), PX_get_num_fields(px.doc));
    QCOMPARE(header.recordSize, PX_get_recordsize(px.doc));
    const pxfield_t *pxFields = PX_get_fields(px.doc);
    for (int i = 0; i < header.fields.size(); ++i) {
        QCOMPARE(header.fields[i].name, QString::fromUtf8(pxFields[i].px_fname));
        QCOMPARE(int(header.fields[i].type), int(uchar(pxFields[i].px_ftype)));
    }

    QByteArray pxRecord(header.recordSize, '\0');
    int record = 0;
    while (reader.next()) {
        QVERIFY2(PX_get_record(px.doc, record, pxRecord.data()) != nullptr,
            qPrintable(QStringLiteral("pxlib has no record %1").arg(record)));
        QCOMPARE(reader.rawRecord(), pxRecord);
        int offset = 0;
        for (int i = 0; i < header.fields.size(); ++i) {
            const FieldDesc &desc = header.fields[i];
            char *bytes = pxRecord.data() + offset;
            offset += storedSize(desc);
            const QVariant value = reader.value(i);
            const QByteArray where
                = QStringLiteral("record %1 field '%2'").arg(record).arg(desc.name).toUtf8();
            switch (desc.type) {
            case FieldType::Alpha: {
                char *text = nullptr;
                if (PX_get_data_alpha(px.doc, bytes, desc.size, &text) > 0) {
                    QVERIFY2(value.typeId() == QMetaType::QString, where);
                    QCOMPARE(value.toString(), QString::fromUtf8(text));
                    px.doc->free(px.doc, text);
                } else {
                    QVERIFY2(!value.isValid(), where);
                }
                break;
            }
            case FieldType::Logical: {
                char truth = 0;
                if (PX_get_data_byte(px.doc, bytes, 1, &truth) > 0) {
                    QVERIFY2(value.typeId() == QMetaType::Bool, where);
                    QCOMPARE(value.toBool(), truth != 0);
                } else {
                    QVERIFY2(!value.isValid(), where);
                }
                break;
            }
            case FieldType::Short: {
                short number = 0;
                QVERIFY(PX_get_data_short(px.doc, bytes, 2, &number) >= 0);
                QCOMPARE(!value.isValid(), allZero(bytes, 2)); // pxlib's NULL is unreliable
                if (value.isValid())
                    QCOMPARE(value.toLongLong(), qint64(number));
                break;
            }
            case FieldType::Long:
            case FieldType::AutoInc:
            case FieldType::Date:
            case FieldType::Time: {
                long number = 0;
                QVERIFY(PX_get_data_long(px.doc, bytes, 4, &number) >= 0);
                QCOMPARE(!value.isValid(), allZero(bytes, 4)); // pxlib's NULL is unreliable
                if (!value.isValid())
                    break;
                if (desc.type == FieldType::Date)
                    QCOMPARE(value.toDate(), QDate::fromJulianDay(number + 1721425));
                else if (desc.type == FieldType::Time)
                    QCOMPARE(value.toTime(), QTime::fromMSecsSinceStartOfDay(int(number)));
                else
                    QCOMPARE(value.toLongLong(), qint64(number));
                break;
            }
            case FieldType::Currency:
            case FieldType::Number:
            case FieldType::Timestamp: {
                double number = 0;
                QVERIFY(PX_get_data_double(px.doc, bytes, 8, &number) >= 0);
                QCOMPARE(!value.isValid(), allZero(bytes, 8)); // pxlib's NULL is unreliable
                if (!value.isValid())
                    break;
                if (desc.type == FieldType::Timestamp) {
                    const QDateTime stamp = value.toDateTime();
                    QCOMPARE(stamp.timeSpec(), Qt::UTC);
                    const double msecs = double(stamp.date().toJulianDay() - 1721425) * 86400000.0
                        + stamp.time().msecsSinceStartOfDay();
                    QCOMPARE(msecs, std::round(number));
                } else {
                    QCOMPARE(value.toDouble(), number);
                }
                break;
            }
            case FieldType::BCD: {
                char *text = nullptr;
                const int found
                    = PX_get_data_bcd(px.doc, reinterpret_cast<uchar *>(bytes), desc.size, &text);
                const bool nullBytes = (uchar(bytes[0]) & 0xC0) == 0;
                QCOMPARE(!value.isValid(), nullBytes);
                if (found > 0 && !nullBytes) {
                    bool ok = false;
                    const double expected = pxlibBcdDigits(text).toDouble(&ok);
                    QVERIFY2(ok, text);
                    QCOMPARE(value.toDouble(), expected);
                }
                if (text)
                    px.doc->free(px.doc, text);
                break;
            }
            case FieldType::Bytes: {
                QCOMPARE(!value.isValid(), allZero(bytes, desc.size));
                if (value.isValid())
                    QCOMPARE(value.toByteArray(), QByteArray(bytes, desc.size));
                break;
            }
            default:
                QVERIFY(isBlobType(desc.type)); // readsBlobValues covers these
                break;
            }
        }
        ++record;
    }
    QCOMPARE(record, PX_get_num_records(px.doc));
}

void TestParadoxRead::readsFirstRowsOfManifest_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("record");
    QTest::addColumn<QVariantList>("expected");

    auto stamp = [](int y, int mo, int d, int h, int mi, int s) {
        return QVariant(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
    };
    QTest::newRow("stock movement with a lot")
        << QStringLiteral("paradox-pxlib/stock-2000-seed1/Estoque.DB") << 0
        << QVariantList { QStringLiteral("VES-00031"), 50.75, QStringLiteral("TRANSF"),
               QStringLiteral("66141"), stamp(2024, 7, 23, 0, 37, 57), QStringLiteral("L00031-01"),
               12.0, QStringLiteral("F") };
    QTest::newRow("stock movement with NULL Cancelado")
        << QStringLiteral("paradox-pxlib/stock-2000-seed1/Estoque.DB") << 1
        << QVariantList { QStringLiteral("VES-00038"), 123.0, QStringLiteral("DEVOLUCAO"),
               QStringLiteral("45324"), stamp(2026, 7, 27, 16, 51, 31), QStringLiteral("L00038-02"),
               13.0, QVariant() };
    QTest::newRow("stock movement at midnight, NULL lot")
        << QStringLiteral("paradox-pxlib/stock-2000-seed1/Estoque.DB") << 2
        << QVariantList { QStringLiteral("BLU-00030"), -197.0, QStringLiteral("AJUSTE"),
               QStringLiteral("18065"), stamp(2025, 7, 12, 0, 0, 0), QVariant(), -4.0,
               QStringLiteral("T") };
    QTest::newRow("supergroup with accents in 1252")
        << QStringLiteral("paradox-pxlib/stock-2000-seed1/Cad_SuperGruposProdutos.DB") << 7
        << QVariantList { QStringLiteral("08"), QStringLiteral("Confecção Infantil") };
    QTest::newRow("supergroup without description")
        << QStringLiteral("paradox-pxlib/stock-2000-seed1/Cad_SuperGruposProdutos.DB") << 10
        << QVariantList { QStringLiteral("11"), QVariant() };
    QTest::newRow("Time NULL between values")
        << QStringLiteral("paradox-real/leonhad-fields/time.db") << 1
        << QVariantList { QVariant() };
    QTest::newRow("Time value") << QStringLiteral("paradox-real/leonhad-fields/time.db") << 2
                                << QVariantList { QTime(3, 0, 3) };
    QTest::newRow("Timestamp NULL") << QStringLiteral("paradox-real/leonhad-fields/timestamp.db")
                                    << 0 << QVariantList { QVariant() };
    QTest::newRow("Timestamp value") << QStringLiteral("paradox-real/leonhad-fields/timestamp.db")
                                     << 1 << QVariantList { stamp(2020, 2, 1, 1, 0, 1) };
    QTest::newRow("Long NULL beside Autoinc")
        << QStringLiteral("paradox-real/leonhad-fields/long.db") << 2
        << QVariantList { qint64(3), QVariant() };
    QTest::newRow("row the engine appended with a NULL Date")
        << QStringLiteral("paradox-real/engine-append/DATE7-5rows/DATE7.db") << 3
        << QVariantList { QVariant(), QVariant(QTime(10, 0)) };
    QTest::newRow("row the engine appended with a NULL Time")
        << QStringLiteral("paradox-real/engine-append/DATE7-5rows/DATE7.db") << 4
        << QVariantList { QVariant(QDate(2018, 1, 1)), QVariant() };
    QTest::newRow("level 3.0 table, no code page")
        << QStringLiteral("paradox-real/pcl-v3/SYMBOLS.DB") << 1
        << QVariantList { QStringLiteral("HP German (obsolete)*"), QStringLiteral("0G") };
    QTest::newRow("Number with negatives")
        << QStringLiteral("paradox-real/leonhad-fields/DECIMAL.DB") << 0 << QVariantList { -200.0 };
    QTest::newRow("16 KiB blocks, text with a comma")
        << QStringLiteral("paradox-real/leonhad-fields/AREACODES.DB") << 0
        << QVariantList { QStringLiteral("201"), QStringLiteral("NJ"),
               QStringLiteral("Hackensack, Jersey City (201/551 overlay)") };
    QTest::newRow("Date level 4") << QStringLiteral("paradox-real/leonhad-fields/date4.db") << 1
                                  << QVariantList { QDate(2018, 2, 1) };
}

// The first rows as the MANIFEST.md files list them; these include the NULLs that pxlib
// misreports, so readsAsPxlibReads cannot pin their values.
void TestParadoxRead::readsFirstRowsOfManifest()
{
    REQUIRE_FIXTURES();
    QFETCH(QString, table);
    QFETCH(int, record);
    QFETCH(QVariantList, expected);

    const QList<QVariantList> rows = readRows(fixture(table));
    QVERIFY(record < rows.size());
    QCOMPARE(rows[record], expected);
}

void TestParadoxRead::readsBlobValues_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("start"); // the value's first bytes (UTF-8 for memos)

    QTest::newRow("memo in a sub-allocated block")
        << QStringLiteral("paradox-real/dbdemos/biolife.db") << 0 << 6 << 701
        << QByteArray("Also known as the big spotted triggerfish.");
    QTest::newRow("second memo of the same block")
        << QStringLiteral("paradox-real/dbdemos/biolife.db") << 1 << 6 << 334 << QByteArray();
    QTest::newRow("graphic in its own block") << QStringLiteral("paradox-real/dbdemos/biolife.db")
                                              << 0 << 7 << 38886 << hex("01000001de970000424d");
    QTest::newRow("memo of 555 bytes in the .MB")
        << QStringLiteral("paradox-real/leonhad-fields/memo.db") << 0 << 1 << 555
        << QByteArray("012345678900123456789001234567890");
    QTest::newRow("memo held in the leader")
        << QStringLiteral("paradox-real/leonhad-fields/memo.db") << 1 << 1 << 12
        << QByteArray("01234567890\n");
    QTest::newRow("formatted memo") << QStringLiteral("paradox-real/leonhad-fields/fmemo.db") << 0
                                    << 1 << 169 << hex("0700000004000000");
    QTest::newRow("longer formatted memo") << QStringLiteral("paradox-real/leonhad-fields/fmemo.db")
                                           << 1 << 1 << 726 << hex("0700000031020000");
}

// Lengths from the MANIFEST.md listings (pxlib could only say "<in .MB: len=N>"); the first
// bytes from the format facts (FORMAT.md 5.9: the graphic prefix and the BM bitmap).
void TestParadoxRead::readsBlobValues()
{
    REQUIRE_FIXTURES();
    QFETCH(QString, table);
    QFETCH(int, record);
    QFETCH(int, field);
    QFETCH(int, length);
    QFETCH(QByteArray, start);

    TableReader reader(fixture(table));
    for (int i = 0; i <= record; ++i)
        QVERIFY(reader.next());
    const QVariant value = reader.value(field);
    QByteArray bytes;
    if (reader.header().fields[field].type == FieldType::Memo) {
        QCOMPARE(value.typeId(), QMetaType::QString);
        QCOMPARE(value.toString().size(), length); // these memos are ASCII
        bytes = value.toString().toUtf8();
    } else {
        QCOMPARE(value.typeId(), QMetaType::QByteArray);
        bytes = value.toByteArray();
    }
    QCOMPARE(bytes.size(), length);
    QVERIFY(bytes.startsWith(start));
}

void TestParadoxRead::deliversBcdAsDecimal()
{
    REQUIRE_FIXTURES();
    OpenOptions options;
    options.bcdAsDecimal = true;
    const auto decimal = [](const char *text) {
        return QVariant::fromValue(engine::Decimal { QString::fromLatin1(text) });
    };
    // Field C has 32 decimals written from a double: its digits stop at the first nibble
    // above 9 (FORMAT.md 5.6).
    const QList<QVariantList> expected {
        { decimal("1.23"), decimal("1"), decimal("0.1229999999999999980") },
        { decimal("-1.23"), decimal("-1"), decimal("-0.1229999999999999980") },
        { decimal("0.00"), QVariant(), decimal("0.9999000000000000118") },
    };
    const QString path = fixture(QStringLiteral("paradox-real/leonhad-fields/bcd.db"));
    QCOMPARE(readRows(path, options), expected);
    QCOMPARE(readRows(path).at(0), (QVariantList { 1.23, 1.0, 0.123 }));
}

// No real table holds a zero beside a NULL for every type, so this one is built here.
void TestParadoxRead::distinguishesNullFromZero()
{
    const QList<FieldDesc> fields {
        field("A", FieldType::Alpha, 5),
        field("D", FieldType::Date, 4),
        field("S", FieldType::Short, 2),
        field("I", FieldType::Long, 4),
        field("C", FieldType::Currency, 8),
        field("N", FieldType::Number, 8),
        field("L", FieldType::Logical, 1),
        field("T", FieldType::Time, 4),
        field("@", FieldType::Timestamp, 8),
        field("+", FieldType::AutoInc, 4),
        field("#", FieldType::BCD, 2),
        field("Y", FieldType::Bytes, 3),
    };
    const QVariantList zeros { QStringLiteral("0"), QDate(1, 1, 1), qint64(0), qint64(0), 0.0, -0.0,
        false, QTime(0, 0), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), qint64(0), 0.0,
        QByteArray("\0\0\1", 3) };
    const QVariantList nulls(fields.size());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("zeros.db"));
    writeAll(path, buildTable(fields, { zeros, nulls }));

    const QList<QVariantList> rows = readRows(path);
    QCOMPARE(rows.size(), 2);
    QVariantList expectedZeros = zeros;
    expectedZeros[5] = 0.0; // negative zero is written as zero
    QCOMPARE(rows[0], expectedZeros);
    QVERIFY(!std::signbit(rows[0][5].toDouble()));
    QCOMPARE(rows[1], nulls);
    for (const QVariant &value : rows[1])
        QVERIFY(!value.isValid());
}

void TestParadoxRead::readsDatesOutsideTheUsualYears_data()
{
    // The stored day number (0001-01-01 is day 1) and milliseconds (0001-01-01 00:00 is one
    // day), the values as read, the dates as ISO 8601 writes them.
    QTest::addColumn<qint32>("day");
    QTest::addColumn<double>("msecs");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDateTime>("timestamp");
    QTest::addColumn<QString>("isoDate");

    const QTime midnight(0, 0);
    QTest::newRow("day 0: 0000-12-31, 1 BC")
        << 0 << 0.0 << QDate(-1, 12, 31) << QDateTime(QDate(-1, 12, 31), midnight, Qt::UTC)
        << "0000-12-31";
    QTest::newRow("the first day of 1 BC, a leap year")
        << -365 << -365.0 * 86400000 << QDate(-1, 1, 1)
        << QDateTime(QDate(-1, 1, 1), midnight, Qt::UTC) << "0000-01-01";
    QTest::newRow("the last day of 2 BC")
        << -366 << -1.0 << QDate(-2, 12, 31)
        << QDateTime(QDate(-1, 12, 30), QTime(23, 59, 59, 999), Qt::UTC) << "-0001-12-31";
    QTest::newRow("the year after 9999")
        << 3652060 << 3652060.0 * 86400000 << QDate(10000, 1, 1)
        << QDateTime(QDate(10000, 1, 1), midnight, Qt::UTC) << "+10000-01-01";
    QTest::newRow("an ordinary day")
        << 730120 << 730120.0 * 86400000 + 1500 << QDate(2000, 1, 1)
        << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 1, 500), Qt::UTC) << "2000-01-01";
}

// Some real tables hold day numbers below 1; they are read as stored, not refused, and the text
// form tells them from NULL and from each other.
void TestParadoxRead::readsDatesOutsideTheUsualYears()
{
    QFETCH(qint32, day);
    QFETCH(double, msecs);
    QFETCH(QDate, date);
    QFETCH(QDateTime, timestamp);
    QFETCH(QString, isoDate);
    const QList<FieldDesc> fields { field("D", FieldType::Date, 4),
        field("@", FieldType::Timestamp, 8) };
    QByteArray file = buildTable(fields, { { QDate(2000, 1, 1), QDate(2000, 1, 1) } });
    // The record after the 2048-byte header and the block's 6 bytes: the sign-flipped day
    // number, then the order-preserving double (FORMAT.md 5.1).
    char *record = file.data() + 2048 + 6;
    qToBigEndian(quint32(day) ^ 0x80000000u, record);
    quint64 bits = 0;
    std::memcpy(&bits, &msecs, 8);
    bits = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
    qToBigEndian(bits, record + 4);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("datas.db"));
    writeAll(path, file);

    const QList<QVariantList> rows = readRows(path);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toDate(), date);
    QCOMPARE(rows[0][1].toDateTime(), timestamp);
    QCOMPARE(engine::paradox::isoDate(rows[0][0].toDate()), isoDate);
    QCOMPARE(QDate(1, 1, 1).addDays(day - 1), date);
}

void TestParadoxRead::describesColumns()
{
    REQUIRE_FIXTURES();
    TableReader reader(fixture(QStringLiteral("paradox-real/dbdemos/biolife.db")));
    const engine::ColumnList columns = reader.columns();
    QCOMPARE(columns.size(), 8);
    QCOMPARE(columns[1].name, QStringLiteral("Category"));
    QCOMPARE(columns[1].kind, engine::ColumnKind::String);
    QCOMPARE(columns[1].size, 15);
    QCOMPARE(columns[0].kind, engine::ColumnKind::Float);
    QCOMPARE(columns[0].size, 0);
    QCOMPARE(columns[6].kind, engine::ColumnKind::Memo);
    QCOMPARE(columns[7].kind, engine::ColumnKind::Graphic);

    OpenOptions options;
    options.bcdAsDecimal = true;
    const QString bcd = fixture(QStringLiteral("paradox-real/leonhad-fields/bcd.db"));
    QCOMPARE(TableReader(bcd).columns()[2].kind, engine::ColumnKind::Float);
    QCOMPARE(TableReader(bcd, options).columns()[2].kind, engine::ColumnKind::BCD);
    QCOMPARE(TableReader(bcd, options).columns()[2].size, 32);
}

// customer.db links block 8 second (1 -> 8 -> 2 ... -> 7): the rows of block 8 come after the
// four rows of block 1, not at the end.
void TestParadoxRead::readsChainInChainOrder()
{
    REQUIRE_FIXTURES();
    const QList<QVariantList> rows
        = readRows(fixture(QStringLiteral("paradox-real/dbdemos/customer.db")));
    QCOMPARE(rows.size(), 55);
    QList<double> keys;
    for (const QVariantList &row : rows)
        keys.append(row[0].toDouble());
    QVERIFY(std::is_sorted(keys.cbegin(), keys.cend())); // keyed: chain order is key order
    QCOMPARE(rows[4][0].toDouble(), 1356.0);
}

void TestParadoxRead::rewindStartsOver()
{
    REQUIRE_FIXTURES();
    TableReader reader(fixture(QStringLiteral("paradox-real/leonhad-fields/CONTACTS.DB")));
    int first = 0;
    while (reader.next())
        ++first;
    QVERIFY(!reader.next());
    reader.rewind();
    int second = 0;
    QVERIFY(reader.next());
    QCOMPARE(reader.value(0).toString(), QStringLiteral("Pan"));
    ++second;
    while (reader.next())
        ++second;
    QCOMPARE(first, 55);
    QCOMPARE(second, 55);
}

void TestParadoxRead::encodesFormatExamples_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("bytes");

    auto row
        = [](const char *name, FieldType type, int size, const QVariant &value, const char *bytes) {
              QTest::newRow(name) << int(type) << size << value << hex(bytes);
          };
    // FORMAT.md 5.1 to 5.6.
    row("Short 1", FieldType::Short, 2, qint64(1), "8001");
    row("Short 256", FieldType::Short, 2, qint64(256), "8100");
    row("Short 0", FieldType::Short, 2, qint64(0), "8000");
    row("Short -40", FieldType::Short, 2, qint64(-40), "7fd8");
    row("Long -40", FieldType::Long, 4, qint64(-40), "7fffffd8");
    row("Autoinc 30", FieldType::AutoInc, 4, qint64(30), "8000001e");
    row("Number 1.0", FieldType::Number, 8, 1.0, "bff0000000000000");
    row("Number 0.0", FieldType::Number, 8, 0.0, "8000000000000000");
    row("Number -1.0", FieldType::Number, 8, -1.0, "400fffffffffffff");
    row("Currency -40", FieldType::Currency, 8, -40.0, "3fbbffffffffffff");
    row("Date 1996-05-04 is day 728783", FieldType::Date, 4, QDate(1996, 5, 4), "800b1ecf");
    row("Time 11:11:11 is 40271000 ms", FieldType::Time, 4, QTime(11, 11, 11), "82667c98");
    row("Timestamp 0001-01-01 00:00", FieldType::Timestamp, 8,
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), "c194997000000000");
    row("Logical true", FieldType::Logical, 1, true, "81");
    row("Logical false", FieldType::Logical, 1, false, "80");
    row("BCD 1.23", FieldType::BCD, 2,
        QVariant::fromValue(engine::Decimal { QStringLiteral("1.23") }),
        "c200000000000000000000000000000123");
    row("BCD -1.23", FieldType::BCD, 2,
        QVariant::fromValue(engine::Decimal { QStringLiteral("-1.23") }),
        "42fffffffffffffffffffffffffffffedc");
    row("BCD 0", FieldType::BCD, 2, QVariant::fromValue(engine::Decimal { QStringLiteral("0.00") }),
        "c200000000000000000000000000000000");
    row("Alpha pads with NUL", FieldType::Alpha, 4, QStringLiteral("Ab"), "41620000");
    row("Alpha in 1252", FieldType::Alpha, 3, QStringLiteral("ção"), "e7e36f");
    row("Bytes keep their trailing zero", FieldType::Bytes, 3, QByteArray("\1\2\0", 3), "010200");
}

void TestParadoxRead::encodesFormatExamples()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, bytes);

    const FieldDesc desc { QStringLiteral("F"), FieldType(type), size };
    const TextCodec codec(1252);
    QByteArray out(storedSize(desc), '\x55');
    encodeField(desc, value, out.data(), codec);
    QCOMPARE(out.toHex(), bytes.toHex());

    OpenOptions options;
    options.bcdAsDecimal = true;
    const QVariant back = decodeField(desc, out.constData(), codec, options);
    if (desc.type == FieldType::Short || desc.type == FieldType::Long
        || desc.type == FieldType::AutoInc)
        QCOMPARE(back.toLongLong(), value.toLongLong());
    else
        QCOMPARE(back, value);
}

void TestParadoxRead::refusesValuesThatDoNotFit_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");

    QTest::newRow("text too long")
        << int(FieldType::Alpha) << 3 << QVariant(QStringLiteral("Lote1"))
        << QStringLiteral("Field 'F': text 'Lote1' takes 5 bytes, the field holds 3");
    QTest::newRow("text the code page cannot hold")
        << int(FieldType::Alpha) << 10 << QVariant(QStringLiteral("a\u0416"))
        << QStringLiteral("Field 'F': Code page 1252 has no character '\u0416' (U+0416)");
    QTest::newRow("smallest Short would read as NULL")
        << int(FieldType::Short) << 2 << QVariant(qint64(-32768))
        << QStringLiteral("Field 'F': -32768 is out of range for a Short field");
    QTest::newRow("Short too large")
        << int(FieldType::Short) << 2 << QVariant(40000.0)
        << QStringLiteral("Field 'F': 40000 is out of range for a Short field");
    QTest::newRow("Long with a fraction") << int(FieldType::Long) << 4 << QVariant(2.5)
                                          << QStringLiteral("Field 'F': 2.5 is not a whole number");
    QTest::newRow("number from text that is not one")
        << int(FieldType::Number) << 8 << QVariant(QStringLiteral("12,5"))
        << QStringLiteral("Field 'F': '12,5' is not a number");
    QTest::newRow("BCD with more decimals than the field")
        << int(FieldType::BCD) << 2
        << QVariant::fromValue(engine::Decimal { QStringLiteral("1.234") })
        << QStringLiteral("Field 'F': '1.234' has more than the field's 2 decimals");
    QTest::newRow("date for a Logical")
        << int(FieldType::Logical) << 1 << QVariant(QDate(2000, 3, 22))
        << QStringLiteral("Field 'F': a QDate value cannot be stored in a Logical field");
    QTest::newRow("memo needs its .MB file")
        << int(FieldType::Memo) << 20 << QVariant(QStringLiteral("x"))
        << QStringLiteral("Field 'F': Memo values are written with their .MB file, not in the "
                          "record alone");
}

void TestParadoxRead::refusesValuesThatDoNotFit()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(QVariant, value);
    QFETCH(QString, message);

    const FieldDesc desc { QStringLiteral("F"), FieldType(type), size };
    const TextCodec codec(1252);
    QByteArray out(storedSize(desc), '\x55');
    try {
        encodeField(desc, value, out.data(), codec);
        QFAIL("encodeField accepted the value");
    } catch (const engine::Error &error) {
        QCOMPARE(error.message(), message);
    }
}

void TestParadoxRead::rejectsEveryTruncation_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("shortestReadable"); // where the last record of the chain ends

    QTest::newRow("level 3.0, header of 201 bytes, 1 KiB blocks")
        << QStringLiteral("paradox-real/pcl-v3/SYMBOLS.DB") << 1681;
    QTest::newRow("level 7, last block holding one record")
        << QStringLiteral("paradox-real/leonhad-fields/CONTACTS.DB") << 6225;
    QTest::newRow("chain out of file order")
        << QStringLiteral("paradox-real/dbdemos/customer.db") << 17306;
    QTest::newRow("free block at the end of the file")
        << QStringLiteral("paradox-real/dbdemos/biolife.db") << 7224;
}

// Every prefix of a good file either raises FormatError or, once all records of the chain are
// inside it, reads exactly as the whole file does (a short last block is legitimate).
void TestParadoxRead::rejectsEveryTruncation()
{
    REQUIRE_FIXTURES();
    QFETCH(QString, table);
    QFETCH(int, shortestReadable);

    const QString source = fixture(table);
    const QByteArray whole = readAll(source);
    const QList<QVariantList> expected = readRows(source);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QFileInfo(source).fileName());
    const QFileInfo info(source);
    const QString blobs
        = findFile(info.absolutePath(), info.completeBaseName() + QStringLiteral(".mb"));
    if (!blobs.isEmpty())
        QVERIFY(QFile::copy(blobs, dir.filePath(QFileInfo(blobs).fileName())));
    for (int length = 0; length < whole.size(); ++length) {
        writeAll(path, whole.left(length));
        try {
            const QList<QVariantList> rows = readRows(path);
            QVERIFY2(length >= shortestReadable,
                qPrintable(QStringLiteral("a prefix of %1 bytes read").arg(length)));
            QCOMPARE(rows, expected);
        } catch (const engine::FormatError &error) {
            QVERIFY2(length < shortestReadable,
                qPrintable(
                    QStringLiteral("prefix of %1 bytes: %2").arg(length).arg(error.message())));
            QVERIFY(
                error.message().startsWith(QFileInfo(source).fileName() + QStringLiteral(": ")));
        }
    }
}

// Cut memo.mb anywhere: the memo kept there raises FormatError, the one in the leader reads.
void TestParadoxRead::rejectsTruncatedBlobFile()
{
    REQUIRE_FIXTURES();
    const QByteArray table
        = readAll(fixture(QStringLiteral("paradox-real/leonhad-fields/memo.db")));
    const QByteArray blobs
        = readAll(fixture(QStringLiteral("paradox-real/leonhad-fields/memo.mb")));
    const QList<QVariantList> expected
        = readRows(fixture(QStringLiteral("paradox-real/leonhad-fields/memo.db")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeAll(dir.filePath(QStringLiteral("memo.db")), table);
    int failures = 0;
    for (int length = 0; length < blobs.size(); ++length) {
        writeAll(dir.filePath(QStringLiteral("memo.mb")), blobs.left(length));
        TableReader reader(dir.filePath(QStringLiteral("memo.db")));
        QVERIFY(reader.next());
        try {
            QCOMPARE(reader.value(1), expected[0][1]);
        } catch (const engine::FormatError &error) {
            QVERIFY2(
                error.message().startsWith(QStringLiteral("memo.db: record 1: Field 'MEMO': ")),
                qPrintable(error.message()));
            ++failures;
        }
        QVERIFY(reader.next());
        QCOMPARE(reader.value(1), expected[1][1]);
    }
    QVERIFY(failures > 0);
}

void TestParadoxRead::rejectsDamagedBytes_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // CONTACTS.DB: header 2048 bytes, 2 KiB blocks, records of 75 bytes, chain 1 -> 2 -> 3.
    const int block1 = 2048;
    const int block2 = 2048 + 2048;
    QTest::newRow("chain loop") << block2 << hex("0100")
                                << QStringLiteral("CONTACTS.DB: block chain loops back to block 1 "
                                                  "after block 2");
    QTest::newRow("block number beyond the file")
        << block1 << hex("0900")
        << QStringLiteral("CONTACTS.DB: block 9 follows block 1 but the file has 3 blocks");
    QTest::newRow("addDataSize beyond a block")
        << block1 + 4 << hex("e907")
        << QStringLiteral("CONTACTS.DB: block 1 claims 28 records at offset 0x804, more than "
                          "the 27 a block holds");
    QTest::newRow("addDataSize not whole records")
        << block1 + 4 << hex("6400")
        << QStringLiteral("CONTACTS.DB: block 1 has record bytes 100 at offset 0x804, not a "
                          "whole number of 75-byte records");
    QTest::newRow("addDataSize negative")
        << block1 + 4 << hex("f0ff")
        << QStringLiteral("CONTACTS.DB: block 1 has record bytes -16 at offset 0x804, neither "
                          "empty nor a whole number of records");
    QTest::newRow("more records than the chain holds")
        << 0x06 << hex("e8030000")
        << QStringLiteral("CONTACTS.DB: block chain ends after block 3 with 55 of the 1000 "
                          "records the header counts");
    QTest::newRow("field count too large")
        << 0x21 << hex("c800")
        << QStringLiteral("CONTACTS.DB: field 5 has size 3 at offset 0x81, which its type 0x0e "
                          "cannot take");
    QTest::newRow("header size below its fixed part")
        << 0x02 << hex("1000")
        << QStringLiteral("CONTACTS.DB: header size 16 at offset 0x2 is smaller than its fixed "
                          "part");
    QTest::newRow("first block beyond the file")
        << 0x0E << hex("0700")
        << QStringLiteral("CONTACTS.DB: first block 7 or last block 3 is beyond the 3 blocks of "
                          "the file");
    QTest::newRow("version byte unknown")
        << 0x39 << hex("02")
        << QStringLiteral("CONTACTS.DB: version byte 2 at offset 0x39 is not a known table "
                          "level");
    QTest::newRow("block size zero")
        << 0x05 << hex("00")
        << QStringLiteral("CONTACTS.DB: block size 0 KiB at offset 0x5 is out of range");
    QTest::newRow("record size beyond the fields")
        << 0x00 << hex("4c00")
        << QStringLiteral("CONTACTS.DB: fields take 75 bytes but the record size at offset 0x0 "
                          "is 76");
    QTest::newRow("field type unknown")
        << 0x78 << hex("07")
        << QStringLiteral("CONTACTS.DB: field 1 has type 0x07 at offset 0x78, not one the format "
                          "defines");
    QTest::newRow("Alpha of size 0")
        << 0x79 << hex("00")
        << QStringLiteral("CONTACTS.DB: field 1 has size 0 at offset 0x79, which its type 0x01 "
                          "cannot take");
    // Field names start after 4 descriptors, 4 + 16 pointer bytes and the 261-byte table name.
    QTest::newRow("field names without their NUL")
        << 0x199 << QByteArray(2048 - 0x199, 'A')
        << QStringLiteral("CONTACTS.DB: field name at offset 0x199 runs past the header");
}

void TestParadoxRead::rejectsDamagedBytes()
{
    REQUIRE_FIXTURES();
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    QByteArray file = readAll(fixture(QStringLiteral("paradox-real/leonhad-fields/CONTACTS.DB")));
    file.replace(offset, bytes.size(), bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("CONTACTS.DB"));
    writeAll(path, file);
    QCOMPARE(formatErrorOf(path), message);
}

void TestParadoxRead::refusesEncryptedTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("offset");

    // FORMAT.md 14: the code sits at 0x25 on level 3.x, at 0x5C on level 4 and later.
    QTest::newRow("level 7") << QStringLiteral("paradox-real/leonhad-fields/CONTACTS.DB") << 0x5C;
    QTest::newRow("level 3.0") << QStringLiteral("paradox-real/pcl-v3/SYMBOLS.DB") << 0x25;
}

void TestParadoxRead::refusesEncryptedTable()
{
    REQUIRE_FIXTURES();
    QFETCH(QString, table);
    QFETCH(int, offset);

    QByteArray file = readAll(fixture(table));
    qToLittleEndian<quint32>(0x12345678, file.data() + offset);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QFileInfo(table).fileName();
    writeAll(dir.filePath(name), file);
    try {
        TableReader reader(dir.filePath(name));
        QFAIL("the encrypted table opened");
    } catch (const engine::FormatError &) {
        QFAIL("an encrypted table is refused, not reported as malformed");
    } catch (const engine::Error &error) {
        QCOMPARE(error.message(),
            name
                + QStringLiteral(": the table is encrypted, which this program does not "
                                 "read"));
    }
}

void TestParadoxRead::refusesUnmappableByte()
{
    REQUIRE_FIXTURES();
    const QString source
        = fixture(QStringLiteral("paradox-pxlib/stock-2000-seed1/Cad_SuperGruposProdutos.DB"));
    QByteArray file = readAll(source);
    TableReader good(source);
    QVERIFY(good.next());
    const int recordStart = good.header().headerSize + 6;
    // Descricao of the first record, third byte: 0x81 is unassigned in 1252.
    file[recordStart + 2 + 2] = char(0x81);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Cad_SuperGruposProdutos.DB"));
    writeAll(path, file);

    TableReader reader(path);
    QVERIFY(reader.next());
    QCOMPARE(reader.value(0).toString(), QStringLiteral("01"));
    try {
        reader.value(1);
        QFAIL("the unmappable byte was decoded");
    } catch (const engine::Error &error) {
        QCOMPARE(error.message(),
            QStringLiteral("Cad_SuperGruposProdutos.DB: record 1: Field 'Descricao': Code "
                           "page 1252 has no character for byte 0x81 at offset 2"));
    }
}

void TestParadoxRead::codePageOverrideReplacesHeader()
{
    REQUIRE_FIXTURES();
    OpenOptions options;
    options.codePageOverride = 850;
    const QList<QVariantList> rows = readRows(
        fixture(QStringLiteral("paradox-pxlib/stock-2000-seed1/Cad_SuperGruposProdutos.DB")),
        options);
    // "Calças" in 1252 is 43 61 6c e7 61 73; in 850, 0xE7 is "þ".
    QCOMPARE(rows[1][1].toString(), QStringLiteral("Cal\u00FEas e Bermudas"));
}

void TestParadoxRead::codecRefusesWhatTheCodePageCannotHold()
{
    const TextCodec cp437(437);
    QCOMPARE(cp437.decode(hex("82")), QStringLiteral("é")); // the byte of FORMAT.md 3.3
    QCOMPARE(cp437.encode(QStringLiteral("é")), hex("82"));
    try {
        cp437.encode(QStringLiteral("5 €"));
        QFAIL("437 has no euro sign");
    } catch (const engine::Error &error) {
        QCOMPARE(error.message(), QStringLiteral("Code page 437 has no character '€' (U+20AC)"));
    }
    const TextCodec gbk(936);
    QCOMPARE(gbk.decode(hex("41d6d0")), QStringLiteral("A中"));
    QCOMPARE(gbk.encode(QStringLiteral("A中")), hex("41d6d0"));
    try {
        gbk.decode(hex("41d6"));
        QFAIL("a lead byte without its trail was decoded");
    } catch (const engine::Error &error) {
        QCOMPARE(error.message(),
            QStringLiteral("Code page 936 text ends inside a character at offset 1"));
    }
    try {
        TextCodec unknown(99999);
        QFAIL("code page 99999 was accepted");
    } catch (const engine::Error &error) {
        QCOMPARE(
            error.message(), QStringLiteral("Code page 99999 is not supported by this system"));
    }
}

void TestParadoxRead::findsFilesWithoutRegardToCase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeAll(dir.filePath(QStringLiteral("Estoque.DB")), "x");
    writeAll(dir.filePath(QStringLiteral("estoque.mb")), "x");
    QCOMPARE(findFile(dir.path(), QStringLiteral("ESTOQUE.db")),
        dir.filePath(QStringLiteral("Estoque.DB")));
    QCOMPARE(findFile(dir.path(), QStringLiteral("Estoque.MB")),
        dir.filePath(QStringLiteral("estoque.mb")));
    QCOMPARE(findFile(dir.path(), QStringLiteral("Estoque.DB")),
        dir.filePath(QStringLiteral("Estoque.DB")));
    QCOMPARE(findFile(dir.path(), QStringLiteral("Estoque.PX")), QString());
    // Only names inside the folder: a path never matches.
    QCOMPARE(
        findFile(dir.path() + QStringLiteral("/sub"), QStringLiteral("../Estoque.DB")), QString());
    QCOMPARE(findFile(dir.path(), QStringLiteral("./Estoque.DB")), QString());
}

void TestParadoxRead::reportsMissingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Nada.DB"));
    try {
        TableReader reader(path);
        QFAIL("a missing table opened");
    } catch (const engine::FormatError &) {
        QFAIL("a missing file is not a format error");
    } catch (const engine::Error &error) {
        QCOMPARE(error.message(),
            QStringLiteral("cannot open '%1': No such file or directory").arg(path));
    }
}

QTEST_GUILESS_MAIN(TestParadoxRead)
#include "tst_paradox_read.moc"
