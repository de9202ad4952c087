#include "engine/error.h"
#include "engine/paradox/table.h"
#include "tests/real_tables.h"
#include "tools/pxtool/csv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <random>

using engine::paradox::FieldDesc;
using engine::paradox::FieldType;

namespace {

// The table's CSV as `pxtool dump` writes it, or the error it stops with.
QByteArray dumped(const QString &path)
{
    QByteArray out;
    try {
        engine::paradox::TableReader reader(path);
        pxtool::csv::writeTable(reader, [&](const QByteArray &bytes) { out += bytes; });
    } catch (const engine::Error &error) {
        out += "\nerror: " + error.message().toUtf8();
    }
    return out;
}

// The same through the reader's values and formatValue(), the way `pxtool query` writes rows.
QByteArray formattedValues(const QString &path)
{
    QByteArray out;
    try {
        engine::paradox::TableReader reader(path);
        QStringList names;
        for (const FieldDesc &field : reader.header().fields)
            names << field.name;
        pxtool::csv::writeRows(
            names, [&] { return reader.next(); }, [&](int i) { return reader.value(i); },
            [&](const QByteArray &bytes) { out += bytes; });
    } catch (const engine::Error &error) {
        out += "\nerror: " + error.message().toUtf8();
    }
    return out;
}

// The first line where the two differ, for the failure message.
QByteArray firstDifference(const QByteArray &a, const QByteArray &b)
{
    const QList<QByteArray> left = a.split('\n'), right = b.split('\n');
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        if (left.value(i) != right.value(i))
            return "line " + QByteArray::number(i + 1) + ": '" + left.value(i) + "' against '"
                + right.value(i) + "'";
    }
    return {};
}

using Patches = QList<QPair<int, QByteArray>>;

void patch(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) || file.write(bytes) != bytes.size())
        qFatal("cannot patch %s", qPrintable(path));
}

} // namespace

class TestPxtoolCsv : public QObject
{
    Q_OBJECT

private slots:
    void dumpsFixturesAsTheirValues_data();
    void dumpsFixturesAsTheirValues();
    void dumpsEdgeValuesAsTheirValues_data();
    void dumpsEdgeValuesAsTheirValues();
};

// `pxtool dump` formats values straight from the stored bytes; what it writes must be what
// formatValue() makes of the values the reader decodes, field for field, errors included.
void TestPxtoolCsv::dumpsFixturesAsTheirValues_data()
{
    QTest::addColumn<QString>("path");
    const QDir fixtures(realtables::folder());
    if (!fixtures.exists()) {
        QTest::newRow("real tables absent") << QString();
        return;
    }
    QDirIterator it(
        fixtures.path(), { QStringLiteral("*.db") }, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    for (const QString &path : std::as_const(paths))
        QTest::newRow(qPrintable(fixtures.relativeFilePath(path))) << path;
}

void TestPxtoolCsv::dumpsFixturesAsTheirValues()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        QSKIP(realtables::absentMessage(QStringLiteral("paradox-real")).constData());
    const QByteArray ours = dumped(path), reference = formattedValues(path);
    QVERIFY2(ours == reference, firstDifference(ours, reference).constData());
}

void TestPxtoolCsv::dumpsEdgeValuesAsTheirValues_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QList<QVariantList>>("rows");
    // Stored bytes written over a record after it is appended: field number, bytes.
    QTest::addColumn<Patches>("patches");

    // Alpha, Number, Short, Long, Date, Time, Timestamp, Logical, Currency
    const QDateTime noon(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC);
    QList<QVariantList> texts;
    for (const char *text : { "plain", "a,b", "say \"hi\"", "two\r\nlines", "Ação e Preço", "x\"",
             "12345678901234567890", "€‰ÿ" })
        texts << QVariantList { QString::fromUtf8(text), 1.5, 1, 2, QDate(2024, 1, 31), QTime(0, 0),
            noon, true, 2.25 };
    texts << QVariantList { QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
        QVariant(), QVariant(), QVariant() };
    QTest::newRow("texts, code page 1252") << 1252 << texts << Patches {};
    QTest::newRow("texts, code page 850") << 850 << texts.mid(0, 7) << Patches {};

    // Doubles: every finite bit pattern at random, quarters and whole numbers as stock
    // quantities are, and the ones where the plain and the exponent form change places.
    std::mt19937_64 random(16);
    QList<QVariantList> numbers;
    auto add = [&](double a, double b) {
        numbers << QVariantList { QStringLiteral("n"), a, QVariant(), QVariant(), QVariant(),
            QVariant(), QVariant(), QVariant(), b };
    };
    for (double v : { 1.0, -1.0, 0.1, 0.5, 1e-4, 1.5e-4, 0.000125, 1e-5, 1e5, 1.5e5, 1e4, 1e15,
             1e16, 1e17, 123456789012345678.0, 1e21, 1e22, 1e100, 1e-100, 5e-324,
             2.2250738585072014e-308, 1.7976931348623157e308, 7.999999999e9, 8e9, 8.0000001e9,
             8589934591.5, 0.0001, 0.00012345, 12345678.9, 9007199254740993.0, 4503599627370495.5 })
        add(v, -v);
    for (int i = 0; i < 20000; ++i) {
        double bits[2];
        for (double &d : bits) {
            do {
                const quint64 raw = random();
                std::memcpy(&d, &raw, sizeof d);
            } while (!std::isfinite(d) || d == 0);
        }
        add(bits[0], bits[1]);
        add(double(qint64(random() % 8000001) - 4000000) / 4.0,
            double(qint64(random() % 2000000001) - 1000000000) / 10000.0);
        add(std::ldexp(double(random() % 100000000), int(random() % 100) - 50),
            double(qint64(random() >> 11)));
    }
    QTest::newRow("numbers") << 1252 << numbers << Patches {};

    QList<QVariantList> dates;
    for (const QDate &date : { QDate(1, 1, 1), QDate(1, 12, 31), QDate(4, 2, 29), QDate(99, 3, 1),
             QDate(999, 12, 31), QDate(1582, 10, 4), QDate(1600, 2, 29), QDate(1900, 3, 1),
             QDate(1999, 12, 31), QDate(2000, 2, 29), QDate(2100, 2, 28), QDate(9999, 12, 31) }) {
        for (const QTime &time :
            { QTime(0, 0), QTime(0, 0, 0, 1), QTime(23, 59, 59, 999), QTime(12, 34, 56, 789) })
            dates << QVariantList { QStringLiteral("d"), QVariant(), -32767, -2147483647, date,
                time, QDateTime(date, time, Qt::UTC), false, QVariant() };
    }
    QTest::newRow("dates and times") << 1252 << dates << Patches {};

    // Damage and values beyond what the fast path formats, written over the stored bytes: they
    // go to the reader, which writes or refuses them as it always has.
    QTest::newRow("text with a byte 1252 lacks")
        << 1252 << texts.mid(0, 1) << Patches { { 0, "ab\x81" } };
    QTest::newRow("date after 9999")
        << 1252 << texts.mid(0, 1) << Patches { { 4, QByteArray::fromHex("8037b9dc") } };
    QTest::newRow("date before year 1")
        << 1252 << texts.mid(0, 1) << Patches { { 4, QByteArray::fromHex("7fffffff") } };
    QTest::newRow("timestamp on day 0")
        << 1252 << texts.mid(0, 1) << Patches { { 6, QByteArray::fromHex("c08f400000000000") } };
    QTest::newRow("timestamp past its range")
        << 1252 << texts.mid(0, 1) << Patches { { 6, QByteArray::fromHex("c2fc6bf526340000") } };
    QTest::newRow("time past midnight")
        << 1252 << texts.mid(0, 1) << Patches { { 5, QByteArray::fromHex("85265c00") } };
    QTest::newRow("logical byte 0x82") << 1252 << texts.mid(0, 1) << Patches { { 7, "\x82" } };
    QTest::newRow("number not a number")
        << 1252 << texts.mid(0, 1) << Patches { { 1, QByteArray::fromHex("fff8000000000000") } };
}

void TestPxtoolCsv::dumpsEdgeValuesAsTheirValues()
{
    QFETCH(int, codePage);
    QFETCH(QList<QVariantList>, rows);
    QFETCH(Patches, patches);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Valores.DB"));
    const QList<FieldDesc> fields { { QStringLiteral("Texto"), FieldType::Alpha, 20 },
        { QStringLiteral("Numero"), FieldType::Number, 8 },
        { QStringLiteral("Curto"), FieldType::Short, 2 },
        { QStringLiteral("Longo"), FieldType::Long, 4 },
        { QStringLiteral("Dia"), FieldType::Date, 4 },
        { QStringLiteral("Hora"), FieldType::Time, 4 },
        { QStringLiteral("Momento"), FieldType::Timestamp, 8 },
        { QStringLiteral("Logico"), FieldType::Logical, 1 },
        { QStringLiteral("Valor"), FieldType::Currency, 8 } };
    engine::paradox::CreateOptions options;
    options.codePage = codePage;
    engine::paradox::createTable(path, fields, options);
    {
        engine::paradox::TableAppender appender(path);
        for (const QVariantList &row : std::as_const(rows))
            appender.append(row);
        appender.close();
    }
    if (!patches.isEmpty()) {
        // The first record sits right after the header and the first block's 6-byte header.
        const qint64 record = engine::paradox::TableReader(path).header().headerSize + 6;
        const int offsets[] = { 0, 20, 28, 30, 34, 38, 42, 50, 51 };
        for (const auto &[field, bytes] : std::as_const(patches))
            patch(path, record + offsets[field], bytes);
    }
    const QByteArray ours = dumped(path), reference = formattedValues(path);
    QVERIFY2(ours == reference, firstDifference(ours, reference).constData());
    if (!patches.isEmpty())
        QVERIFY(ours.contains("error:") || ours.count('\n') == 2);
}

QTEST_GUILESS_MAIN(TestPxtoolCsv)
#include "tst_pxtool_csv.moc"
