// The Paradox reader against real tables (read in place from the shared fixtures, checked
// field by field against pxlib as an independent reader) and against tables of ours made by
// our creators, against the format's own examples, and against files cut short or damaged on
// purpose.
#include "engine/error.h"
#include "engine/paradox/keyed_create.h"
#include "engine/paradox/table.h"
#include "paradox/format/field_codec.h"
#include "tests/engine/paradox_write_support.h"
#include "tests/real_tables.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#ifdef ZE_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

using namespace engine::paradox;

namespace {

QString fixtures()
{
    return realtables::folder();
}

QString fixture(const QString &relative)
{
    return realtables::path(relative);
}

// A case's table: "ours/NAME" is one of the tables initTestCase() made, anything else a real
// table, for which the case skips when the real tables are absent.
#define TABLE_PATH(table, ours, path)                                                              \
    if (!table.startsWith(QLatin1String("ours/")))                                                 \
        ZE_REQUIRE_REAL_TABLE(table);                                                              \
    const QString path                                                                             \
        = table.startsWith(QLatin1String("ours/")) ? ours.filePath(table.mid(5)) : fixture(table);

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

#ifdef ZE_HAVE_PXLIB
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
#endif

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

// The values of memo.db's blobs, each of its length.
QByteArray blobMemo(int length)
{
    QByteArray text;
    for (int i = 0; text.size() < length; ++i)
        text += QByteArray::number(i % 10);
    return text.left(length);
}

QByteArray blobPicture(int length)
{
    QByteArray bytes = QByteArray::fromHex("01000001") + QByteArray(4, '\0') + "BM";
    qToLittleEndian<quint32>(quint32(length - 8), bytes.data() + 4);
    for (int i = 0; bytes.size() < length; ++i)
        bytes += char(i * 7);
    return bytes;
}

// memo.db as FORMAT.md 5.9 and 11 lay out a table whose blobs sit in its .MB: row 1's memo of
// 12 bytes in the leader; row 2's of 555 bytes and row 3's of 40 in a sub-allocated (type 3)
// block at 0x1000, entries 63 and 62; row 2's picture of 3000 bytes in a block of its own
// (type 2) at 0x2000; NULLs elsewhere. Our appender keeps blobs in the leader
// only, so the table is made by createTable() and our appender with the short memo, and the
// descriptors and blocks are written here.
void buildBlobTable(const QString &path)
{
    createTable(path,
        { field("Id", FieldType::Long, 4), field("MEMO", FieldType::Memo, 30),
            field("PIC", FieldType::Graphic, 10) });
    int headerSize = 0;
    {
        TableAppender table(path);
        headerSize = table.header().headerSize;
        table.append({ qint64(1), QString::fromLatin1(blobMemo(12)), QVariant() });
        table.append({ qint64(2), QVariant(), QVariant() });
        table.append({ qint64(3), QVariant(), QVariant() });
        table.close();
    }
    QByteArray db = readAll(path);
    // A blob field: the leader (a copy of the value's first bytes), then u32 block offset with
    // the entry index in its low byte, u32 length, u16 modification number.
    auto describe = [&](int row, int at, int size, const QByteArray &value, quint32 location) {
        char *p = db.data() + headerSize + 6 + row * 44 + at;
        const int leader = size - 10;
        std::memcpy(p, value.constData(), size_t(qMin<qsizetype>(leader, value.size())));
        qToLittleEndian<quint32>(location, p + leader);
        qToLittleEndian<quint32>(quint32(value.size()), p + leader + 4);
        qToLittleEndian<quint16>(1, p + leader + 8);
    };
    describe(1, 4, 30, blobMemo(555), 0x1000 | 63);
    describe(2, 4, 30, blobMemo(40), 0x1000 | 62);
    describe(1, 34, 10, blobPicture(3000), 0x2000 | 0xFF);
    writeAll(path, db);

    const QString mbPath = findFile(QFileInfo(path).absolutePath(), QStringLiteral("memo.mb"));
    QByteArray mb = readAll(mbPath);
    mb = mb.left(4096).leftJustified(4096, '\0');
    // Type 3: {type, u16 units} and 9 more header bytes, 64 entries of {offset / 16, chunks,
    // u16 modification, bytes in the last chunk} from 12; the values from 0x150 up.
    QByteArray sub(4096, '\0');
    sub[0] = 3;
    qToLittleEndian<quint16>(1, sub.data() + 1);
    auto entry = [&](int index, int offset, const QByteArray &value) {
        char *e = sub.data() + 12 + 5 * index;
        e[0] = char(offset / 16);
        e[1] = char((value.size() + 15) / 16);
        qToLittleEndian<quint16>(1, e + 2);
        e[4] = char(value.size() - (value.size() - 1) / 16 * 16);
        sub.replace(offset, value.size(), value);
    };
    entry(63, 0x150, blobMemo(555));
    entry(62, 0x380, blobMemo(40));
    // Type 2: {type, u16 units, u32 length, u16 modification}, the value from 9.
    QByteArray single(4096, '\0');
    single[0] = 2;
    qToLittleEndian<quint16>(1, single.data() + 1);
    qToLittleEndian<quint32>(3000, single.data() + 3);
    qToLittleEndian<quint16>(1, single.data() + 7);
    single.replace(9, 3000, blobPicture(3000));
    writeAll(mbPath, mb + sub + single);
}

} // namespace

class TestParadoxRead : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsAsPxlibReads_data();
    void readsAsPxlibReads();
    void readsFirstRowsOfManifest_data();
    void readsFirstRowsOfManifest();
    void readsBlobValues_data();
    void readsBlobValues();
    void deliversBcdAsDecimal_data();
    void deliversBcdAsDecimal();
    void distinguishesNullFromZero();
    void readsDatesOutsideTheUsualYears_data();
    void readsDatesOutsideTheUsualYears();
    void describesOurColumns();
    void describesColumns();
    void readsOurChainInChainOrder();
    void readsChainInChainOrder();
    void rewindStartsOver_data();
    void rewindStartsOver();

    void encodesFormatExamples_data();
    void encodesFormatExamples();
    void refusesValuesThatDoNotFit_data();
    void refusesValuesThatDoNotFit();

    void rejectsEveryTruncation_data();
    void rejectsEveryTruncation();
    void rejectsTruncatedBlobFile_data();
    void rejectsTruncatedBlobFile();
    void rejectsDamagedBytes_data();
    void rejectsDamagedBytes();
    void refusesEncryptedTable_data();
    void refusesEncryptedTable();

    void refusesUnmappableByte_data();
    void refusesUnmappableByte();
    void codePageOverrideReplacesHeader_data();
    void codePageOverrideReplacesHeader();
    void codecRefusesWhatTheCodePageCannotHold();
    void findsFilesWithoutRegardToCase();
    void reportsMissingFile();

private:
    QTemporaryDir m_ours; // the tables initTestCase() makes
};

// Tables of ours, for the cases that must run wherever the real tables are not:
//   types.db     level 7, every fixed-size type, 60 rows over 3 blocks, a NULL row in seven
//   level4.db    level 4, code page 850, the types of that level, accents
//   keyed.db     keyed on a Long, 150 rows appended shuffled: splits put the chain out of file
//                order, and its last block in the file is not full
//   CONTACTS.DB  unkeyed, level 7, code page 437, 2 KiB blocks, four Alpha fields of 75 bytes,
//                55 rows: blocks of 27, 27 and 1, as leonhad-fields' CONTACTS.DB
//   supergrupos.db  code page 1252, accents in the second field
//   bcd.db       BCD fields of 2, 0 and 4 decimals, three rows written from text
//   blobs.db     a Memo, a Graphic and a BCD of 32 decimals beside a Number, no rows
//   memo.db      Id and MEMO (Memo, a leader of 20) and PIC (Graphic), with blobMemo() and
//                blobPicture() in an .MB built by hand (buildBlobFile())
void TestParadoxRead::initTestCase()
{
    QVERIFY(m_ours.isValid());
    auto fill = [](const QString &path, const QList<QVariantList> &rows) {
        TableAppender table(path);
        for (const QVariantList &row : rows)
            table.append(row);
        table.close();
    };
    const QList<FieldDesc> types { field("Alpha", FieldType::Alpha, 12),
        field("Date", FieldType::Date, 4), field("Short", FieldType::Short, 2),
        field("Long", FieldType::Long, 4), field("Money", FieldType::Currency, 8),
        field("Number", FieldType::Number, 8), field("Logical", FieldType::Logical, 1),
        field("Time", FieldType::Time, 4), field("Stamp", FieldType::Timestamp, 8),
        field("Counter", FieldType::AutoInc, 4), field("Decimal", FieldType::BCD, 2),
        field("Bytes", FieldType::Bytes, 3) };
    QList<QVariantList> rows;
    for (int i = 0; i < 60; ++i) {
        if (i % 7 == 3) {
            rows << QVariantList(types.size());
            continue;
        }
        rows << QVariantList { QStringLiteral("Calças %1").arg(i), QDate(2024, 2, 29).addDays(i),
            qint64(i - 150), qint64(i) * 100003 - 2000000, i * 0.25 - 20, -1.0 / (i + 1),
            i % 2 == 0, QTime(0, 0).addMSecs(i * 86399),
            QDateTime(QDate(1899, 12, 30), QTime(6, 0), Qt::UTC).addSecs(qint64(i) * 86401),
            QVariant(), QStringLiteral("%1.%2").arg(i - 150).arg(i % 100, 2, 10, QLatin1Char('0')),
            QByteArray(3, char(i)) };
    }
    const QString typesPath = m_ours.filePath(QStringLiteral("types.db"));
    createTable(typesPath, types);
    fill(typesPath, rows);

    const QString level4 = m_ours.filePath(QStringLiteral("level4.db"));
    createTable(level4,
        { field("Nome", FieldType::Alpha, 20), field("Dia", FieldType::Date, 4),
            field("Qtd", FieldType::Short, 2), field("Valor", FieldType::Number, 8),
            field("Preco", FieldType::Currency, 8) },
        { 4, 850, 2, {} });
    rows.clear();
    for (int i = 0; i < 120; ++i)
        rows << QVariantList { i % 5 == 0 ? QVariant()
                                          : QVariant(QStringLiteral("Ação nº %1").arg(i)),
            QDate(1998, 1, 1).addDays(i * 3), qint64(i * 271 - 16000), i / 3.0,
            i % 3 == 0 ? QVariant() : QVariant(i * 1.5) };
    fill(level4, rows);

    const QString keyed = m_ours.filePath(QStringLiteral("keyed.db"));
    createKeyedTable(keyed,
        { field("Id", FieldType::Long, 4), field("Produto", FieldType::Alpha, 15),
            field("Qtd", FieldType::Number, 8) },
        1, {}, { 7, 1252, 1, QStringLiteral("DBWINUS0") });
    QList<qint64> ids;
    for (qint64 id = 1; id <= 150; ++id)
        ids << id * 10;
    QRandomGenerator random(20240614);
    std::shuffle(ids.begin(), ids.end(), random);
    rows.clear();
    for (qint64 id : std::as_const(ids))
        rows << QVariantList { id, QStringLiteral("CAM-%1").arg(id % 13), id / 7.0 };
    fill(keyed, rows);

    const QString contacts = m_ours.filePath(QStringLiteral("CONTACTS.DB"));
    createTable(contacts,
        { field("Last Name", FieldType::Alpha, 10), field("First Name", FieldType::Alpha, 20),
            field("Company", FieldType::Alpha, 30), field("Phone", FieldType::Alpha, 15) },
        { 7, 437, 2, {} });
    rows.clear();
    for (int i = 0; i < 55; ++i)
        rows << QVariantList { i == 0 ? QStringLiteral("Pan") : QStringLiteral("Name %1").arg(i),
            QStringLiteral("First"), QStringLiteral("Company %1").arg(i),
            QStringLiteral("555-%1").arg(i) };
    fill(contacts, rows);

    const QString supergrupos = m_ours.filePath(QStringLiteral("supergrupos.db"));
    createTable(supergrupos,
        { field("Grupo", FieldType::Alpha, 2), field("Descricao", FieldType::Alpha, 50) });
    fill(supergrupos,
        { { QStringLiteral("01"), QStringLiteral("Camisas") },
            { QStringLiteral("02"), QStringLiteral("Calças e Bermudas") } });

    buildBlobTable(m_ours.filePath(QStringLiteral("memo.db")));

    const QString bcd = m_ours.filePath(QStringLiteral("bcd.db"));
    createTable(bcd,
        { field("A", FieldType::BCD, 2), field("B", FieldType::BCD, 0),
            field("C", FieldType::BCD, 4) });
    fill(bcd,
        { { QStringLiteral("1.23"), QStringLiteral("1"), QStringLiteral("0.1230") },
            { QStringLiteral("-1.23"), QStringLiteral("-1"), QStringLiteral("-0.123") },
            { QStringLiteral("0"), QVariant(), QStringLiteral("0.9999") } });

    createTable(m_ours.filePath(QStringLiteral("blobs.db")),
        { field("Peso", FieldType::Number, 8), field("Nota", FieldType::Memo, 20),
            field("Foto", FieldType::Graphic, 10), field("Exato", FieldType::BCD, 32) });
}

void TestParadoxRead::readsAsPxlibReads_data()
{
    QTest::addColumn<QString>("path");
    for (const char *name : { "types.db", "level4.db", "keyed.db", "CONTACTS.DB" })
        QTest::addRow("ours/%s", name) << m_ours.filePath(QString::fromLatin1(name));
    if (!realtables::present(QStringLiteral("paradox-real"))) {
        QTest::newRow("real tables absent") << QString();
        return;
    }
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
#ifndef ZE_HAVE_PXLIB
    QSKIP("pxlib is not built for Windows");
#else
    QFETCH(QString, path);
    if (path.isEmpty())
        QSKIP(realtables::absentMessage(QStringLiteral("paradox-real")).constData());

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
#endif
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
    QFETCH(QString, table);
    ZE_REQUIRE_REAL_TABLE(table);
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

    QTest::newRow("ours: memo held in the leader")
        << QStringLiteral("ours/memo.db") << 0 << 1 << 12 << blobMemo(12);
    QTest::newRow("ours: memo in a sub-allocated block")
        << QStringLiteral("ours/memo.db") << 1 << 1 << 555 << blobMemo(555);
    QTest::newRow("ours: second memo of the same block")
        << QStringLiteral("ours/memo.db") << 2 << 1 << 40 << blobMemo(40);
    QTest::newRow("ours: graphic in its own block")
        << QStringLiteral("ours/memo.db") << 1 << 2 << 3000 << blobPicture(3000);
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
    QFETCH(QString, table);
    QFETCH(int, record);
    QFETCH(int, field);
    QFETCH(int, length);
    QFETCH(QByteArray, start);
    TABLE_PATH(table, m_ours, path);

    TableReader reader(path);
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

void TestParadoxRead::deliversBcdAsDecimal_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<QVariantList>>("expected"); // with ENABLE BCD
    QTest::addColumn<QVariantList>("firstAsDouble"); // without
    const auto decimal = [](const char *text) {
        return QVariant::fromValue(engine::Decimal { QString::fromLatin1(text) });
    };
    QTest::newRow("ours: each value with its field's decimals")
        << "ours/bcd.db"
        << QList<QVariantList> { { decimal("1.23"), decimal("1"), decimal("0.1230") },
               { decimal("-1.23"), decimal("-1"), decimal("-0.1230") },
               { decimal("0.00"), QVariant(), decimal("0.9999") } }
        << QVariantList { 1.23, 1.0, 0.123 };
    // Field C has 32 decimals written from a double: its digits stop at the first nibble
    // above 9 (FORMAT.md 5.6).
    QTest::newRow("leonhad-fields' bcd: 32 decimals from a double")
        << "paradox-real/leonhad-fields/bcd.db"
        << QList<QVariantList> { { decimal("1.23"), decimal("1"),
                                     decimal("0.1229999999999999980") },
               { decimal("-1.23"), decimal("-1"), decimal("-0.1229999999999999980") },
               { decimal("0.00"), QVariant(), decimal("0.9999000000000000118") } }
        << QVariantList { 1.23, 1.0, 0.123 };
}

void TestParadoxRead::deliversBcdAsDecimal()
{
    QFETCH(QString, table);
    QFETCH(QList<QVariantList>, expected);
    QFETCH(QVariantList, firstAsDouble);
    TABLE_PATH(table, m_ours, path);
    OpenOptions options;
    options.bcdAsDecimal = true;
    QCOMPARE(readRows(path, options), expected);
    QCOMPARE(readRows(path).at(0), firstAsDouble);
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

void TestParadoxRead::describesOurColumns()
{
    const QString path = m_ours.filePath(QStringLiteral("blobs.db"));
    const engine::ColumnList columns = TableReader(path).columns();
    QCOMPARE(columns.size(), 4);
    QCOMPARE(columns[0].name, QStringLiteral("Peso"));
    QCOMPARE(columns[0].kind, engine::ColumnKind::Float);
    QCOMPARE(columns[0].size, 0);
    QCOMPARE(columns[1].kind, engine::ColumnKind::Memo);
    QCOMPARE(columns[2].kind, engine::ColumnKind::Graphic);
    QCOMPARE(columns[3].kind, engine::ColumnKind::Float);
    const engine::ColumnList level4
        = TableReader(m_ours.filePath(QStringLiteral("level4.db"))).columns();
    QCOMPARE(level4[0].kind, engine::ColumnKind::String);
    QCOMPARE(level4[0].size, 20);
    OpenOptions options;
    options.bcdAsDecimal = true;
    QCOMPARE(TableReader(path, options).columns()[3].kind, engine::ColumnKind::BCD);
    QCOMPARE(TableReader(path, options).columns()[3].size, 32);
}

void TestParadoxRead::describesColumns()
{
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/dbdemos/biolife.db"));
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
// Our splits leave keyed.db's chain out of file order; its rows come in key order all the same.
void TestParadoxRead::readsOurChainInChainOrder()
{
    const QString path = m_ours.filePath(QStringLiteral("keyed.db"));
    const paradoxtest::Chain chain = paradoxtest::walkChain(path);
    QVERIFY(!std::is_sorted(chain.blocks.cbegin(), chain.blocks.cend()));
    const QList<QVariantList> rows = readRows(path);
    QCOMPARE(rows.size(), 150);
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i][0].toLongLong(), (i + 1) * 10);
}

void TestParadoxRead::readsChainInChainOrder()
{
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/dbdemos/customer.db"));
    const QList<QVariantList> rows
        = readRows(fixture(QStringLiteral("paradox-real/dbdemos/customer.db")));
    QCOMPARE(rows.size(), 55);
    QList<double> keys;
    for (const QVariantList &row : rows)
        keys.append(row[0].toDouble());
    QVERIFY(std::is_sorted(keys.cbegin(), keys.cend())); // keyed: chain order is key order
    QCOMPARE(rows[4][0].toDouble(), 1356.0);
}

void TestParadoxRead::rewindStartsOver_data()
{
    QTest::addColumn<QString>("table"); // 55 rows, the first "Pan"
    QTest::newRow("ours") << "ours/CONTACTS.DB";
    QTest::newRow("leonhad-fields' CONTACTS") << "paradox-real/leonhad-fields/CONTACTS.DB";
}

void TestParadoxRead::rewindStartsOver()
{
    QFETCH(QString, table);
    TABLE_PATH(table, m_ours, path);
    TableReader reader(path);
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
    // Where the last record of the chain ends; -1: worked out from the chain.
    QTest::addColumn<int>("shortestReadable");

    QTest::newRow("ours: level 7, every type, last block part full") << "ours/types.db" << -1;
    QTest::newRow("ours: level 4, code page 850") << "ours/level4.db" << -1;
    QTest::newRow("ours: level 7, last block holding one record") << "ours/CONTACTS.DB" << 6225;
    QTest::newRow("ours: chain out of file order") << "ours/keyed.db" << -1;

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
    QFETCH(QString, table);
    QFETCH(int, shortestReadable);
    TABLE_PATH(table, m_ours, source);
    if (shortestReadable < 0) {
        // The end of the last record of whichever block of the chain ends furthest in the file.
        const TableHeader header = TableReader(source).header();
        const paradoxtest::Chain chain = paradoxtest::walkChain(source);
        for (qsizetype i = 0; i < chain.blocks.size(); ++i)
            shortestReadable = qMax(shortestReadable,
                header.headerSize + (chain.blocks[i] - 1) * header.blockSize + 6
                    + chain.counts[i] * header.recordSize);
    }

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

void TestParadoxRead::rejectsTruncatedBlobFile_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("blobs"); // its .MB
    QTest::addColumn<int>("inLeader"); // the record, from 0, whose memo is in the leader
    QTest::newRow("ours") << "ours/memo.db"
                          << "ours/memo.mb" << 0;
    QTest::newRow("leonhad-fields' memo") << "paradox-real/leonhad-fields/memo.db"
                                          << "paradox-real/leonhad-fields/memo.mb" << 1;
}

// Cut the .MB anywhere: a value kept there reads whole or raises FormatError naming its record
// and field, and the memo in the leader reads.
void TestParadoxRead::rejectsTruncatedBlobFile()
{
    QFETCH(QString, table);
    QFETCH(QString, blobs);
    QFETCH(int, inLeader);
    TABLE_PATH(table, m_ours, tablePath);
    TABLE_PATH(blobs, m_ours, blobsPath);
    const QByteArray blobBytes = readAll(blobsPath);
    const QList<QVariantList> expected = readRows(tablePath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QFileInfo(tablePath).fileName());
    writeAll(copy, readAll(tablePath));
    QList<int> blobFields;
    const TableHeader header = TableReader(tablePath).header();
    for (int f = 0; f < header.fields.size(); ++f) {
        if (isBlobType(header.fields[f].type))
            blobFields << f;
    }
    int failures = 0;
#ifdef Q_OS_WIN
    // The reader is the same code on every system; under wine each length costs a file written
    // and a table opened through the wine server, and every length took over two minutes.
    constexpr int step = 7;
#else
    constexpr int step = 1;
#endif
    for (int length = 0; length < blobBytes.size(); length += step) {
        writeAll(dir.filePath(QFileInfo(blobsPath).fileName()), blobBytes.left(length));
        TableReader reader(copy);
        for (int record = 0; record < expected.size(); ++record) {
            QVERIFY(reader.next());
            for (int f : std::as_const(blobFields)) {
                try {
                    QCOMPARE(reader.value(f), expected[record][f]);
                } catch (const engine::FormatError &error) {
                    const QString where = QStringLiteral("%1: record %2: Field '%3': ")
                                              .arg(QFileInfo(copy).fileName())
                                              .arg(record + 1)
                                              .arg(header.fields[f].name);
                    QVERIFY2(error.message().startsWith(where), qPrintable(error.message()));
                    QVERIFY2(record != inLeader || header.fields[f].type != FieldType::Memo,
                        qPrintable(error.message()));
                    ++failures;
                }
            }
        }
    }
    QVERIFY(failures > 0);
}

void TestParadoxRead::rejectsDamagedBytes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    for (const auto &[start, table] : { std::pair("ours", "ours/CONTACTS.DB"),
             std::pair("leonhad-fields'", "paradox-real/leonhad-fields/CONTACTS.DB") }) {
        auto row
            = [&](const char *name, int offset, const QByteArray &bytes, const QString &message) {
                  QTest::addRow("%s: %s", start, name)
                      << QString::fromLatin1(table) << offset << bytes << message;
              };

        // CONTACTS.DB: header 2048 bytes, 2 KiB blocks, records of 75 bytes, chain 1 -> 2 -> 3.
        const int block1 = 2048;
        const int block2 = 2048 + 2048;
        row("chain loop", block2, hex("0100"),
            QStringLiteral("CONTACTS.DB: block chain loops back to block 1 "
                           "after block 2"));
        row("block number beyond the file", block1, hex("0900"),
            QStringLiteral("CONTACTS.DB: block 9 follows block 1 but the file has 3 blocks"));
        row("addDataSize beyond a block", block1 + 4, hex("e907"),
            QStringLiteral("CONTACTS.DB: block 1 claims 28 records at offset 0x804, more than "
                           "the 27 a block holds"));
        row("addDataSize not whole records", block1 + 4, hex("6400"),
            QStringLiteral("CONTACTS.DB: block 1 has record bytes 100 at offset 0x804, not a "
                           "whole number of 75-byte records"));
        row("addDataSize negative", block1 + 4, hex("f0ff"),
            QStringLiteral("CONTACTS.DB: block 1 has record bytes -16 at offset 0x804, neither "
                           "empty nor a whole number of records"));
        row("more records than the chain holds", 0x06, hex("e8030000"),
            QStringLiteral("CONTACTS.DB: block chain ends after block 3 with 55 of the 1000 "
                           "records the header counts"));
        // Past the four descriptors: the engine's run-time pointers, our zeros.
        row("field count too large", 0x21, hex("c800"),
            start == QLatin1String("ours")
                ? QStringLiteral("CONTACTS.DB: field 5 has type 0x00 at offset 0x80, not one the "
                                 "format defines")
                : QStringLiteral("CONTACTS.DB: field 5 has size 3 at offset 0x81, which its type "
                                 "0x0e cannot take"));
        row("header size below its fixed part", 0x02, hex("1000"),
            QStringLiteral("CONTACTS.DB: header size 16 at offset 0x2 is smaller than its fixed "
                           "part"));
        row("first block beyond the file", 0x0E, hex("0700"),
            QStringLiteral("CONTACTS.DB: first block 7 or last block 3 is beyond the 3 blocks of "
                           "the file"));
        row("version byte unknown", 0x39, hex("02"),
            QStringLiteral("CONTACTS.DB: version byte 2 at offset 0x39 is not a known table "
                           "level"));
        row("block size zero", 0x05, hex("00"),
            QStringLiteral("CONTACTS.DB: block size 0 KiB at offset 0x5 is out of range"));
        row("record size beyond the fields", 0x00, hex("4c00"),
            QStringLiteral("CONTACTS.DB: fields take 75 bytes but the record size at offset 0x0 "
                           "is 76"));
        row("field type unknown", 0x78, hex("07"),
            QStringLiteral("CONTACTS.DB: field 1 has type 0x07 at offset 0x78, not one the format "
                           "defines"));
        row("Alpha of size 0", 0x79, hex("00"),
            QStringLiteral("CONTACTS.DB: field 1 has size 0 at offset 0x79, which its type 0x01 "
                           "cannot take"));
        // Field names start after 4 descriptors, 4 + 16 pointer bytes and the 261-byte table name.
        row("field names without their NUL", 0x199, QByteArray(2048 - 0x199, 'A'),
            QStringLiteral("CONTACTS.DB: field name at offset 0x199 runs past the header"));
    }
}

void TestParadoxRead::rejectsDamagedBytes()
{
    QFETCH(QString, table);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TABLE_PATH(table, m_ours, source);

    QByteArray file = readAll(source);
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
    QTest::newRow("ours: level 7") << QStringLiteral("ours/CONTACTS.DB") << 0x5C;
    QTest::newRow("ours: level 4") << QStringLiteral("ours/level4.db") << 0x5C;
    QTest::newRow("level 7") << QStringLiteral("paradox-real/leonhad-fields/CONTACTS.DB") << 0x5C;
    QTest::newRow("level 3.0") << QStringLiteral("paradox-real/pcl-v3/SYMBOLS.DB") << 0x25;
}

void TestParadoxRead::refusesEncryptedTable()
{
    QFETCH(QString, table);
    QFETCH(int, offset);
    TABLE_PATH(table, m_ours, source);

    QByteArray file = readAll(source);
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

void TestParadoxRead::refusesUnmappableByte_data()
{
    QTest::addColumn<QString>("table"); // code page 1252; the first record "01", "Camisas"...
    QTest::newRow("ours") << "ours/supergrupos.db";
    QTest::newRow("pxlib's stock") << "paradox-pxlib/stock-2000-seed1/Cad_SuperGruposProdutos.DB";
}

void TestParadoxRead::refusesUnmappableByte()
{
    QFETCH(QString, table);
    TABLE_PATH(table, m_ours, source);
    QByteArray file = readAll(source);
    TableReader good(source);
    QVERIFY(good.next());
    const int recordStart = good.header().headerSize + 6;
    // Descricao of the first record, third byte: 0x81 is unassigned in 1252.
    file[recordStart + 2 + 2] = char(0x81);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QFileInfo(source).fileName());
    writeAll(path, file);

    TableReader reader(path);
    QVERIFY(reader.next());
    QCOMPARE(reader.value(0).toString(), QStringLiteral("01"));
    try {
        reader.value(1);
        QFAIL("the unmappable byte was decoded");
    } catch (const engine::Error &error) {
        QCOMPARE(error.message(),
            QFileInfo(source).fileName()
                + QStringLiteral(": record 1: Field 'Descricao': Code page 1252 has no character "
                                 "for byte 0x81 at offset 2"));
    }
}

void TestParadoxRead::codePageOverrideReplacesHeader_data()
{
    QTest::addColumn<QString>("table"); // code page 1252; the second record "Calças e Bermudas"
    QTest::newRow("ours") << "ours/supergrupos.db";
    QTest::newRow("pxlib's stock") << "paradox-pxlib/stock-2000-seed1/Cad_SuperGruposProdutos.DB";
}

void TestParadoxRead::codePageOverrideReplacesHeader()
{
    QFETCH(QString, table);
    TABLE_PATH(table, m_ours, path);
    OpenOptions options;
    options.codePageOverride = 850;
    const QList<QVariantList> rows = readRows(path, options);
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
#ifdef Q_OS_WIN
        // The system's own words, which differ between Windows versions and wine.
        QVERIFY2(error.message().startsWith(QStringLiteral("cannot open '%1': ").arg(path))
                && error.message().size() > QStringLiteral("cannot open '%1': ").arg(path).size(),
            qPrintable(error.message()));
#else
        QCOMPARE(error.message(),
            QStringLiteral("cannot open '%1': No such file or directory").arg(path));
#endif
    }
}

QTEST_GUILESS_MAIN(TestParadoxRead)
#include "tst_paradox_read.moc"
