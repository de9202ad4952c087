// The order keys sort in: the collations of the sort orders against the stored order of every
// real keyed table and index, and appends into descending indexes and under ANSIINTL, where
// a wrong order would put a row where the engine's own programs never look for it.
#include "engine/error.h"
#include "engine/paradox/index_check.h"
#include "engine/paradox/keyed_create.h"
#include "engine/paradox/table.h"
#include "paradox/format/collation.h"
#include "paradox/index/primary_index.h"
#include "paradox/index/secondary_index.h"
#include "tests/engine/paradox_write_support.h"
#include "tests/real_tables.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace engine::paradox;
using namespace paradoxtest;

namespace {

const QString fixtures = realtables::path(QStringLiteral("paradox-real"));

// Every keyed .DB of the real tables and every maintained secondary index beside one.
QStringList realKeyedFiles()
{
    QStringList files;
    QDirIterator it(fixtures, QDir::Files, QDirIterator::Subdirectories);
    static const QRegularExpression kind(QStringLiteral("\\.(DB|X[0-9A-F]{2}|XG[0-9A-F])$"),
        QRegularExpression::CaseInsensitiveOption);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!kind.match(path).hasMatch())
            continue;
        const int fileType = quint8(fileBytes(path).at(4));
        if (fileType == 0 || fileType == 5 || fileType == 8)
            files << path;
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The table an index file belongs to.
QString tableOf(const QString &index)
{
    const QFileInfo info(index);
    for (const QString &name : QDir(info.absolutePath()).entryList(QDir::Files)) {
        const QFileInfo candidate(name);
        if (candidate.completeBaseName() == info.completeBaseName()
            && candidate.suffix().compare(QLatin1String("DB"), Qt::CaseInsensitive) == 0)
            return info.absoluteDir().filePath(name);
    }
    return QString();
}

QString orderName(std::partial_ordering c)
{
    if (c == std::partial_ordering::unordered)
        return QStringLiteral("?");
    return c < 0 ? QStringLiteral("<") : (c > 0 ? QStringLiteral(">") : QStringLiteral("="));
}

QByteArray alpha(const QByteArray &text, int size)
{
    QByteArray bytes = text;
    bytes.resize(size, '\0');
    return bytes;
}

// A writable copy of a real table's files, or empty when the fixtures are absent.
QString realCopy(const QString &relative, const QTemporaryDir &dir)
{
    const QString source = fixtures + QLatin1Char('/') + relative;
    if (!QFile::exists(source))
        return QString();
    return copyTableFiles(source, dir.path());
}

// The index's records in chain order, the hint left out.
QList<QByteArray> indexKeys(const QString &x)
{
    QList<QByteArray> keys;
    for (const QByteArray &record : readOurs(x).raw)
        keys << record.left(record.size() - 2);
    return keys;
}

void requireClean(const QString &table)
{
    const IndexReport report = checkIndexes(table);
    QCOMPARE(report.problems, QStringList());
    QCOMPARE(report.skipped, QStringList());
}

} // namespace

class TestParadoxIndexOrder : public QObject
{
    Q_OBJECT

private slots:
    void collates_data();
    void collates();
    void storedOrderAgrees_data();
    void storedOrderAgrees();
    void appendsIntoRealDescendingIndexes_data();
    void appendsIntoRealDescendingIndexes();
    void keepsDescendingIndexes();
    void refusesOrdersNotUnderstood_data();
    void refusesOrdersNotUnderstood();
    void findsIndexFieldsByPosition();
    void placesAnsiIntlKeys();
    void refusesAnsiIntlKeysItCannotPlace();
};

void TestParadoxIndexOrder::collates_data()
{
    // sort order name, its byte, two values (Windows-1252 bytes), the order expected: <, >, =,
    // or ? for a pair the established facts do not decide.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("byte");
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ascii: a prefix first")
        << "ascii" << 0 << QByteArray("AARON") << QByteArray("AARONSBURG") << "<";
    QTest::newRow("ascii: capitals before small letters")
        << "ascii" << 0 << QByteArray("Zeta") << QByteArray("alfa") << "<";
    QTest::newRow("DBWINUS0: an accented capital after Z")
        << "DBWINUS0" << 0x4C << QByteArray("Z\xc9LIA") << QByteArray("\xc9RICA") << "<";
    QTest::newRow("DBWINUS0: JOYCE before JOÃO")
        << "DBWINUS0" << 0x4C << QByteArray("JOYCE") << QByteArray("JO\xc3O") << "<";
    QTest::newRow("no name, byte 0: byte order")
        << "" << 0 << QByteArray("b") << QByteArray("B") << ">";
    QTest::newRow("no name, another byte: not established")
        << "" << 0x4C << QByteArray("A") << QByteArray("B") << "?";
    QTest::newRow("chosen by the name: ANHEBREW has DBWINUS0's byte")
        << "ANHEBREW" << 0x4C << QByteArray("A") << QByteArray("B") << "?";
    QTest::newRow("intl850: not established")
        << "intl850" << 0x54 << QByteArray("A") << QByteArray("B") << "?";
    QTest::newRow("intl850: the same bytes are equal")
        << "intl850" << 0x54 << QByteArray("A\xc7") << QByteArray("A\xc7") << "=";
    QTest::newRow("ANSIINTL: letters without regard to case")
        << "ANSIINTL" << 0x62 << QByteArray("Cidade") << QByteArray("CNPJ") << "<";
    QTest::newRow("ANSIINTL: VenEsto after Vendas")
        << "ANSIINTL" << 0x62 << QByteArray("VenEsto.DB") << QByteArray("Vendas.DB") << ">";
    QTest::newRow("ANSIINTL: the small letter first on a case-only tie")
        << "ANSIINTL" << 0x62 << QByteArray("Cep") << QByteArray("CEP") << "<";
    QTest::newRow("ANSIINTL: Codpac before CodPac")
        << "ANSIINTL" << 0x62 << QByteArray("CodPac") << QByteArray("Codpac") << ">";
    QTest::newRow("ANSIINTL: '.' before letters")
        << "ANSIINTL" << 0x62 << QByteArray("Agenda.DB") << QByteArray("AgendaProced.DB") << "<";
    QTest::newRow("ANSIINTL: digits in code order")
        << "ANSIINTL" << 0x62 << QByteArray("UNITS2") << QByteArray("UNITS10") << ">";
    QTest::newRow("ANSIINTL: a prefix first")
        << "ANSIINTL" << 0x62 << QByteArray("Cel") << QByteArray("celular") << "<";
    QTest::newRow("ANSIINTL: blank before letters")
        << "ANSIINTL" << 0x62 << QByteArray("CAMISA AZUL") << QByteArray("CAMISAS") << "<";
    QTest::newRow("ANSIINTL: decided before an accented letter")
        << "ANSIINTL" << 0x62 << QByteArray("ABC") << QByteArray("ABD\xc9") << "<";
    QTest::newRow("ANSIINTL: an accented letter decides")
        << "ANSIINTL" << 0x62 << QByteArray("JO\xc3O") << QByteArray("JOSE") << "?";
    QTest::newRow("ANSIINTL: the same accented letter in both decides nothing")
        << "ANSIINTL" << 0x62 << QByteArray("\xc9RICA A") << QByteArray("\xc9RICA B") << "<";
    QTest::newRow("ANSIINTL: the same hyphen in both decides nothing")
        << "ANSIINTL" << 0x62 << QByteArray("CAM-02") << QByteArray("cam-01") << ">";
    QTest::newRow("ANSIINTL: a case-only tie past an accented letter")
        << "ANSIINTL" << 0x62 << QByteArray("\xc9rica") << QByteArray("\xc9RICA") << "<";
    QTest::newRow("ANSIINTL: a hyphen, whose place is not seen")
        << "ANSIINTL" << 0x62 << QByteArray("AB-C") << QByteArray("ABD") << "?";
    QTest::newRow("ANSIINTL: the same bytes")
        << "ANSIINTL" << 0x62 << QByteArray("J\xc3O") << QByteArray("J\xc3O") << "=";
}

void TestParadoxIndexOrder::collates()
{
    QFETCH(QString, name);
    QFETCH(int, byte);
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(QString, expected);
    const Collation collation = Collation::forSortOrder(name, byte);
    constexpr int Size = 20;
    QCOMPARE(
        orderName(collation.compare(alpha(a, Size).constData(), alpha(b, Size).constData(), Size)),
        expected);
    // Swapped, the order turns round (or stays undecided).
    const QString swapped = expected == QLatin1String("<")
        ? QStringLiteral(">")
        : (expected == QLatin1String(">") ? QStringLiteral("<") : expected);
    QCOMPARE(
        orderName(collation.compare(alpha(b, Size).constData(), alpha(a, Size).constData(), Size)),
        swapped);
}

void TestParadoxIndexOrder::storedOrderAgrees_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = realKeyedFiles();
    if (files.isEmpty())
        QTest::newRow("real tables absent") << QString();
    for (const QString &path : files)
        QTest::newRow(qPrintable(QDir(fixtures).relativeFilePath(path))) << path;
}

// Every adjacent pair of every real keyed file, under its table's collation and, for an index,
// the descending flags it carries: none out of order. Under byte order every pair is decided.
void TestParadoxIndexOrder::storedOrderAgrees()
{
    QFETCH(QString, file);
    if (file.isEmpty())
        QSKIP(realtables::absentMessage(QStringLiteral("paradox-real")).constData());
    const TableHeader header = TableReader(file).header();
    QList<bool> descending;
    int keyFields = header.primaryKeyFields;
    if (header.fileType != 0) {
        const TableHeader table = TableReader(tableOf(file)).header();
        const IndexLayout layout = indexLayout(table, header);
        descending = layout.descending;
        keyFields = int(header.fields.size()) - 1;
    }
    const KeyOrder order(header.fields.mid(0, keyFields), Collation::of(header), descending);
    QVERIFY(order.known() || header.sortOrderName == QLatin1String("intl850"));
    const QList<QByteArray> records = readOurs(file).raw;
    int undecided = 0;
    for (qsizetype i = 1; i < records.size(); ++i) {
        const std::partial_ordering c
            = order.compare(records.at(i - 1).constData(), records.at(i).constData());
        if (c == std::partial_ordering::unordered) {
            ++undecided;
            continue;
        }
        QVERIFY2(c < 0,
            qPrintable(QStringLiteral("record %1 does not follow record %2").arg(i + 1).arg(i)));
    }
    if (Collation::of(header).isByteOrder())
        QCOMPARE(undecided, 0);
}

void TestParadoxIndexOrder::appendsIntoRealDescendingIndexes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("index");
    QTest::addColumn<int>("field"); // the indexed field, descending
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("position"); // of the new record in the index, from 0

    // Comissao.XG1: Valor (Currency) descending over 57 rows, 16 of them above 150, the NULLs
    // at the end.
    QTest::newRow("Comissao: a value in the middle")
        << "univendas/BancoDados/Comissao.DB"
        << "Comissao.XG1" << 4 << QVariant(150.0) << 16;
    QTest::newRow("Comissao: the largest value first")
        << "univendas/BancoDados/Comissao.DB"
        << "Comissao.XG1" << 4 << QVariant(1.0e6) << 0;
    QTest::newRow("Comissao: NULL after the other NULLs")
        << "univendas/BancoDados/Comissao.DB"
        << "Comissao.XG1" << 4 << QVariant() << 57;
    // Agenda.XG0: Data (Date) descending over 13 rows: 2002-08-12, three of 2002-08-08, then
    // the June dates, the last one NULL.
    QTest::newRow("Agenda: a date in the middle")
        << "apolo/BandoDados/Agenda.DB"
        << "Agenda.XG0" << 3 << QVariant(QDate(2002, 7, 1)) << 4;
    QTest::newRow("Agenda: an early date before the NULL")
        << "apolo/BandoDados/Agenda.DB"
        << "Agenda.XG0" << 3 << QVariant(QDate(1990, 1, 1)) << 12;
}

// The engine's own descending indexes take a row where their order puts it: the indexed value
// descending, the key after it ascending, NULL last. The table's last row, with a new key and
// the value asked for, is appended; the position expected is counted from the stored records
// by hand.
void TestParadoxIndexOrder::appendsIntoRealDescendingIndexes()
{
    QFETCH(QString, table);
    QFETCH(QString, index);
    QFETCH(int, field);
    QFETCH(QVariant, value);
    QFETCH(int, position);
    QTemporaryDir dir;
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/") + table);
    const QString path = realCopy(table, dir);
    QVERIFY(!path.isEmpty());
    const QString x = dir.filePath(index);
    requireClean(path);
    const QList<QByteArray> before = indexKeys(x);

    QVariantList row = readOurs(path).values.last();
    row[0] = QVariant(); // the autoincrement key
    row[field] = value;
    {
        TableAppender appender(path);
        appender.append(row);
        appender.close();
    }
    requireClean(path);
    const QList<QByteArray> after = indexKeys(x);
    QCOMPARE(after.size(), before.size() + 1);
    qsizetype at = 0;
    while (at < before.size() && after.at(at) == before.at(at))
        ++at;
    QCOMPARE(int(at), position);
    QCOMPARE(after.mid(at + 1), before.mid(at));
    // pxlib aborts on tables with a .MB file.
    if (findFile(dir.path(), QFileInfo(path).completeBaseName() + QStringLiteral(".MB")).isEmpty())
        QCOMPARE(pxlibDisagreement(path), QString());
}

// An index of ours, descending on a Number and a text field, over rows in shuffled order with
// NULLs among them, through splits and a second level in the .YG0: the records stand in the
// order worked out here, each field compared as a value.
void TestParadoxIndexOrder::keepsDescendingIndexes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Estoque.DB"));
    createKeyedTable(path,
        { { QStringLiteral("Id"), FieldType::Long, 4 },
            { QStringLiteral("Quantidade"), FieldType::Number, 8 },
            { QStringLiteral("Produto"), FieldType::Alpha, 15 } },
        1, { { { 1, 2 }, true, true } }, { 7, 1252, 1, QStringLiteral("DBWINUS0") });
    struct Row
    {
        qint64 id;
        QVariant quantity;
        QString product;
    };
    QList<Row> rows;
    for (int i = 1; i <= 1500; ++i)
        rows.append({ i, i % 11 == 0 ? QVariant() : QVariant(double(i % 97 - 40)),
            i % 13 == 0 ? QString() : QStringLiteral("P%1").arg(i % 23) });
    QRandomGenerator random(20240613);
    std::shuffle(rows.begin(), rows.end(), random);
    {
        TableAppender table(path);
        for (const Row &row : std::as_const(rows))
            table.append(
                { row.id, row.quantity, row.product.isEmpty() ? QVariant() : row.product });
        table.close();
    }
    requireClean(path);
    QCOMPARE(checkIndexes(path).checked.at(1),
        QStringLiteral("Estoque.XG0: 1500 records on Quantidade, Produto, descending"));
    QCOMPARE(pxlibDisagreement(path), QString());

    // Descending: larger first, NULL (no value) last; then the key ascending.
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.quantity.isValid() != b.quantity.isValid())
            return a.quantity.isValid();
        if (a.quantity.isValid() && a.quantity.toDouble() != b.quantity.toDouble())
            return a.quantity.toDouble() > b.quantity.toDouble();
        if (a.product != b.product)
            return a.product.toLatin1() > b.product.toLatin1();
        return a.id < b.id;
    });
    QList<qint64> expected;
    for (const Row &row : std::as_const(rows))
        expected << row.id;
    QList<qint64> stored;
    for (const QVariantList &record : readOurs(dir.filePath(QStringLiteral("Estoque.XG0"))).values)
        stored << record.at(2).toLongLong();
    QCOMPARE(stored, expected);
    QVERIFY(quint8(fileBytes(dir.filePath(QStringLiteral("Estoque.YG0"))).at(0x20)) >= 2);
}

void TestParadoxIndexOrder::refusesOrdersNotUnderstood_data()
{
    QTest::addColumn<qint64>("offset"); // in Estoque.XG0
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // Estoque.XG0 (level 7, 2 fields before Blk Num): field numbers at 0x58 + the u16 at 0x66.
    QTest::newRow("bit 0x20 of byte 0x55")
        << qint64(0x55) << QByteArray("\x21", 1)
        << "Estoque.DB: cannot append: the secondary index Estoque.XG0 carries 0x21 at 0x55, "
           "whose bit 0x20 this program does not understand: it may change the order";
    QTest::newRow("descending without the field marked")
        << qint64(0x55) << QByteArray("\x10", 1)
        << "Estoque.DB: cannot append: the secondary index Estoque.XG0 marks its field "
           "'Produto' ascending while byte 0x55 marks the index descending, which is not "
           "understood";
    QTest::newRow("a field of another type at the position named")
        << qint64(-1) << QByteArray::fromHex("0100")
        << "Estoque.DB: cannot append: the secondary index Estoque.XG0 holds as its field 1 "
           "'Produto' a field of another type or size than the table's field 1 'Id'";
}

void TestParadoxIndexOrder::refusesOrdersNotUnderstood()
{
    QFETCH(qint64, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Estoque.DB"));
    createKeyedTable(path,
        { { QStringLiteral("Id"), FieldType::Long, 4 },
            { QStringLiteral("Produto"), FieldType::Alpha, 15 } },
        1, { { { 1 }, true, false, true } }, { 7, 1252, 2, QStringLiteral("DBWINUS0") });
    const QString x = dir.filePath(QStringLiteral("Estoque.XG0"));
    {
        QByteArray file = fileBytes(x);
        const qint64 at
            = offset >= 0 ? offset : 0x58 + (quint8(file.at(0x66)) | quint8(file.at(0x67)) << 8);
        file.replace(at, bytes.size(), bytes);
        QFile out(x);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    QCOMPARE(appendError(path, { qint64(1), QStringLiteral("CAMISA") }), message);
    QCOMPARE(folderBytes(dir.path()), before);
}

// An index may name the key fields it carries its own way ('Cust#' for CustNo in engine-written
// indexes); they are the table's by position and type.
void TestParadoxIndexOrder::findsIndexFieldsByPosition()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Estoque.DB"));
    createKeyedTable(path,
        { { QStringLiteral("CustNo"), FieldType::Long, 4 },
            { QStringLiteral("Produto"), FieldType::Alpha, 15 } },
        1, { { { 1 }, true, false, true } }, { 7, 1252, 2, QStringLiteral("DBWINUS0") });
    // The name one byte shorter: what follows the names moves up, and the offsets the header
    // keeps of their end (0x66), of the field numbers' end (0x6E) and of the header's (0x51)
    // with it.
    const QString x = dir.filePath(QStringLiteral("Estoque.XG0"));
    {
        QByteArray file = fileBytes(x);
        const qsizetype at = file.indexOf(QByteArrayLiteral("CustNo\0"));
        QVERIFY(at > 0);
        const int headerSize = quint8(file.at(2)) | quint8(file.at(3)) << 8;
        file.replace(at, 7, QByteArrayLiteral("Cust#\0"));
        file.insert(headerSize - 1, '\0');
        for (int offset : { 0x51, 0x66, 0x6E }) {
            const int value = (quint8(file.at(offset)) | quint8(file.at(offset + 1)) << 8) - 1;
            file[offset] = char(value & 0xFF);
            file[offset + 1] = char(value >> 8);
        }
        QFile out(x);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    QCOMPARE(TableReader(x).header().fields.at(1).name, QStringLiteral("Cust#"));
    {
        TableAppender table(path);
        for (qint64 id : { 5, 1, 3 })
            table.append({ id, QStringLiteral("CAMISA %1").arg(id) });
        table.close();
    }
    requireClean(path);
    QCOMPARE(checkIndexes(path).checked.at(1), QStringLiteral("Estoque.XG0: 3 records on Produto"));
    QCOMPARE(pxlibDisagreement(path), QString());
}

// Mixed-case product codes under ANSIINTL, the key and a secondary index both: the order is
// the one the engine's ANSIINTL tables show.
void TestParadoxIndexOrder::placesAnsiIntlKeys()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Produtos.DB"));
    createKeyedTable(path,
        { { QStringLiteral("Produto"), FieldType::Alpha, 15 },
            { QStringLiteral("Grupo"), FieldType::Alpha, 5 } },
        1, { { { 1 }, true } }, { 7, 1252, 2, QStringLiteral("ANSIINTL") });
    const QStringList expected { QStringLiteral("Cam 1"), QStringLiteral("cam.1"),
        QStringLiteral("cam.2"), QStringLiteral("Cam.2A"), QStringLiteral("Camisa"),
        QStringLiteral("CAMISA"), QStringLiteral("Camisas"), QStringLiteral("cinto"),
        QStringLiteral("CNPJ"), QStringLiteral("meia") };
    QStringList shuffled = expected;
    QRandomGenerator random(7);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    {
        TableAppender table(path);
        for (const QString &product : std::as_const(shuffled))
            table.append({ product, product.left(1).toUpper() });
        table.close();
    }
    QStringList stored;
    for (const QVariantList &row : readOurs(path).values)
        stored << row.first().toString();
    QCOMPARE(stored, expected);
    requireClean(path);
    QCOMPARE(pxlibDisagreement(path), QString());
}

// A row whose place needs a comparison the established rules do not decide is refused, that
// row alone and with nothing written; the next one goes in.
void TestParadoxIndexOrder::refusesAnsiIntlKeysItCannotPlace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Produtos.DB"));
    createKeyedTable(path, { { QStringLiteral("Produto"), FieldType::Alpha, 15 } }, 1, {},
        { 7, 1252, 2, QStringLiteral("ANSIINTL") });
    TableAppender table(path);
    table.append({ QStringLiteral("CAMISA") });
    table.append({ QStringLiteral("MEIA") });
    const QByteArray data = fileBytes(path);
    const QByteArray index = fileBytes(dir.filePath(QStringLiteral("Produtos.PX")));
    QString raised;
    try {
        table.append({ QStringLiteral("CAÇA") });
    } catch (const engine::Error &error) {
        raised = error.message();
    }
    QCOMPARE(raised,
        QStringLiteral("Produtos.DB: cannot place the record: under the sort order 'ANSIINTL' "
                       "its key 'CAÇA' has to be compared with 'CAMISA', and how that order "
                       "sorts the characters deciding it (bytes of 0x80 and above, punctuation "
                       "other than '.') is not established"));
    QCOMPARE(fileBytes(path), data);
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("Produtos.PX"))), index);
    table.append({ QStringLiteral("BONE") });
    table.close();
    QCOMPARE(readOurs(path).values.size(), 3);
    requireClean(path);
}

QTEST_GUILESS_MAIN(TestParadoxIndexOrder)
#include "tst_paradox_index_order.moc"
