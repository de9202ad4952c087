// Every keyed table of the real engine-written fixtures takes new rows: one in the middle of its
// key order (where the key is not an autoincrement counter, which only grows) and one at the
// end (before the first where the keys leave no room in the middle). Each is copied from a
// row next to where it goes, with its key moved just past that
// row's, so it passes whatever the table checks; afterwards pxlib reads one row more through
// the primary index, and our checker finds every index, descending ones included, true to the
// data. A detail table is refused a row whose master key is missing. The only tables refused
// outright are the ones listed in refusals(), each for a reason that says what is not known.
#include "engine/error.h"
#include "engine/paradox/index_check.h"
#include "engine/paradox/table.h"
#include "paradox/format/collation.h"
#include "paradox/format/field_codec.h"
#include "paradox/index/primary_index.h"
#include "paradox/rules/validity.h"
#include "tests/engine/paradox_write_support.h"
#include "tests/real_tables.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace engine::paradox;
using namespace paradoxtest;

namespace {

const QString fixtures = realtables::path(QStringLiteral("paradox-real"));

// The keyed tables refused whatever the row, and what the refusal must say.
const QList<std::pair<QString, QString>> &refusals()
{
    static const QList<std::pair<QString, QString>> list {
        // intl850: an order whose collation no real table shows.
        { QStringLiteral("dbdemos/country.db"), QStringLiteral("sort order 'intl850'") },
        // fk4.val keeps 0x1a 00 00 00 where the table's stamp is 0x662da91a, and its field
        // list names the third field 'B' where the table has 'B1': checks of another structure.
        { QStringLiteral("leonhad-joins/fk4.db"),
            QStringLiteral("fk4.val: the validity checks are out of date") },
    };
    return list;
}

QStringList keyedTables()
{
    QStringList tables;
    QDirIterator it(fixtures, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).suffix().compare(QLatin1String("DB"), Qt::CaseInsensitive) == 0
            && fileBytes(path).at(4) == 0)
            tables << path;
    }
    std::sort(tables.begin(), tables.end());
    return tables;
}

bool asciiText(const QVariantList &row)
{
    for (const QVariant &value : row) {
        if (value.typeId() == QMetaType::QString) {
            for (QChar c : value.toString()) {
                if (c.unicode() >= 0x80)
                    return false;
            }
        }
    }
    return true;
}

// The row moved just past `row` in its last key field (a whole step: 1, a second, or a '0'
// added to the text), or nothing where that field cannot move.
std::optional<QVariantList> movedPast(
    const QVariantList &row, const TableHeader &h, int direction = 1)
{
    const int last = h.primaryKeyFields - 1;
    QVariantList moved = row;
    const QVariant &value = row.at(last);
    const FieldDesc &field = h.fields.at(last);
    switch (field.type) {
    case FieldType::Short:
    case FieldType::Long:
        moved[last] = value.isValid() ? value.toLongLong() + direction : 1;
        break;
    case FieldType::Number:
    case FieldType::Currency:
        moved[last] = value.isValid() ? value.toDouble() + 0.5 * direction : 0.5;
        break;
    case FieldType::Date:
        moved[last] = value.isValid() ? value.toDate().addDays(direction) : QDate(2000, 1, 1);
        break;
    case FieldType::Timestamp:
        moved[last] = value.isValid() ? value.toDateTime().addSecs(direction)
                                      : QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
        break;
    case FieldType::Alpha: {
        if (direction < 0)
            return std::nullopt;
        const QString text = value.toString() + QLatin1Char('0');
        if (text.size() > field.size)
            return std::nullopt;
        moved[last] = text;
        break;
    }
    default:
        return std::nullopt;
    }
    return moved;
}

// The stored bytes of a row's key.
QByteArray keyOf(const QVariantList &row, const TableHeader &h, const TextCodec &codec)
{
    QByteArray key;
    for (int i = 0; i < h.primaryKeyFields; ++i) {
        QByteArray bytes(storedSize(h.fields.at(i)), '\0');
        encodeField(h.fields.at(i), row.at(i), bytes.data(), codec);
        key += bytes;
    }
    return key;
}

// What an appended copy may not carry: blobs (the large ones would need the .MB) and the
// autoincrement value, which the table gives.
QVariantList asNewRow(QVariantList row, const TableHeader &h)
{
    for (int i = 0; i < h.fields.size(); ++i) {
        const FieldType t = h.fields.at(i).type;
        if (t == FieldType::AutoInc || t == FieldType::Memo || t == FieldType::Blob
            || t == FieldType::FmtMemo || t == FieldType::Ole || t == FieldType::Graphic)
            row[i] = QVariant();
    }
    return row;
}

} // namespace

class TestParadoxRealTables : public QObject
{
    Q_OBJECT

private slots:
    void takesNewRows_data();
    void takesNewRows();
};

void TestParadoxRealTables::takesNewRows_data()
{
    QTest::addColumn<QString>("table");
    const QStringList tables = keyedTables();
    if (tables.isEmpty())
        QTest::newRow("real tables absent") << QString();
    for (const QString &path : tables)
        QTest::newRow(qPrintable(QDir(fixtures).relativeFilePath(path))) << path;
}

void TestParadoxRealTables::takesNewRows()
{
    QFETCH(QString, table);
    if (table.isEmpty())
        QSKIP(realtables::absentMessage(QStringLiteral("paradox-real")).constData());
    QTemporaryDir dir;
    // The whole folder: masters and lookup tables come along.
    QVERIFY(copyFixture(QFileInfo(table).absolutePath(), dir.path()));
    const QString path = dir.filePath(QFileInfo(table).fileName());
    const QString relative = QDir(fixtures).relativeFilePath(table);

    for (const auto &[name, reason] : refusals()) {
        if (name != relative)
            continue;
        const QMap<QString, QByteArray> before = folderBytes(dir.path());
        QString raised;
        try {
            TableAppender appender(path);
        } catch (const engine::Error &error) {
            raised = error.message();
        }
        QVERIFY2(raised.contains(reason), qPrintable(raised));
        QCOMPARE(folderBytes(dir.path()), before);
        return;
    }

    const OurTable rows = readOurs(path);
    const TableHeader h = TableReader(path).header();
    const TextCodec codec(h.codePage ? h.codePage : 437);
    const KeyOrder order(h.fields.mid(0, h.primaryKeyFields), Collation::of(h));
    const bool counter = h.fields.first().type == FieldType::AutoInc;
    QList<QVariantList> added;

    // The middle: a copy of a row next to the middle, moved past it but not past the next.
    if (!counter && rows.values.size() >= 2) {
        const qsizetype middle = rows.values.size() / 2;
        for (qsizetype step = 0; step < rows.values.size() && added.isEmpty(); ++step) {
            const qsizetype i = (middle + step) % (rows.values.size() - 1);
            if (!asciiText(rows.values.at(i)))
                continue;
            const std::optional<QVariantList> moved = movedPast(rows.values.at(i), h);
            if (!moved)
                continue;
            const QByteArray key = keyOf(*moved, h, codec);
            if (order.compare(key.constData(), rows.raw.at(i + 1).constData()) < 0)
                added << asNewRow(*moved, h);
        }
        // Keys one apart leave no room between them: then before the first.
        if (added.isEmpty()) {
            if (const std::optional<QVariantList> moved = movedPast(rows.values.first(), h, -1))
                added << asNewRow(*moved, h);
        }
        QVERIFY2(!added.isEmpty(), "no room for a key in the middle");
    }
    // The end: a copy of the last row moved past it, or a row of NULLs for an empty table.
    QVariantList last;
    if (rows.values.isEmpty()) {
        for (qsizetype i = 0; i < h.fields.size(); ++i)
            last << QVariant();
        if (!counter)
            last = *movedPast(last, h);
    } else {
        qsizetype i = rows.values.size() - 1;
        while (i > 0 && !asciiText(rows.values.at(i)))
            --i;
        last = counter ? rows.values.at(i) : *movedPast(rows.values.last(), h);
        if (!counter)
            for (int f = h.primaryKeyFields; f < h.fields.size(); ++f)
                last[f] = rows.values.at(i).at(f);
    }
    added << asNewRow(last, h);

    for (const QVariantList &row : std::as_const(added))
        QCOMPARE(appendError(path, row), QString());

    const OurTable after = readOurs(path);
    QCOMPARE(after.values.size(), rows.values.size() + added.size());
    QList<QByteArray> throughIndex;
    QCOMPARE(pxlibThroughIndex(path, throughIndex), QString());
    QCOMPARE(throughIndex, after.raw);
    // pxlib aborts on the blob fields of a table with a .MB file.
    if (findFile(dir.path(), QFileInfo(path).completeBaseName() + QStringLiteral(".MB")).isEmpty())
        QCOMPARE(pxlibDisagreement(path), QString());
    const IndexReport report = checkIndexes(path);
    QCOMPARE(report.problems, QStringList());
    QCOMPARE(report.skipped, QStringList());

    // A detail refuses a row whose linked fields name a key its master lacks, and writes
    // nothing.
    const quint32 stamp = quint8(fileBytes(path).at(0x60)) | quint8(fileBytes(path).at(0x61)) << 8
        | quint8(fileBytes(path).at(0x62)) << 16 | quint32(quint8(fileBytes(path).at(0x63))) << 24;
    const ValidityChecks checks = readValidity(path, h, stamp, codec);
    for (const DetailLink &link : checks.details) {
        QVariantList row = asNewRow(after.values.last(), h);
        if (!counter)
            row = *movedPast(after.values.last(), h);
        for (int field : link.fields) {
            const FieldDesc &desc = h.fields.at(field - 1);
            row[field - 1] = desc.type == FieldType::Alpha ? QVariant(QStringLiteral("ZZ9"))
                                                           : QVariant(999999);
        }
        const QMap<QString, QByteArray> before = folderBytes(dir.path());
        const QString raised = appendError(path, asNewRow(row, h));
        QVERIFY2(raised.contains(QStringLiteral("the link '%1' needs").arg(link.name)),
            qPrintable(raised));
        QCOMPARE(folderBytes(dir.path()), before);
    }
}

QTEST_GUILESS_MAIN(TestParadoxRealTables)
#include "tst_paradox_real_tables.moc"
