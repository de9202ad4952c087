/*
 * Tests the validity checks a .VAL file holds for a Paradox table: reading them back, refusing a
 * stale or shortened file, filling in defaults and checking records. Most cases get a path from
 * startingTable(), which builds a table of ours in a temporary directory or points at a real one,
 * and then read its header, its stamp and its checks in that order. The stamp comes from the table
 * and is compared with the one in the .VAL, so the two files have to belong together. The picture
 * cases need no table, and the refused records are checked against a header built in memory.
 */
#include "engine/error.h"
#include "engine/paradox/keyed_create.h"
#include "engine/paradox/table.h"
#include "engine/paradox/validity_create.h"
#include "paradox/format/db_layout.h"
#include "paradox/format/field_codec.h"
#include "paradox/rules/validity.h"
#include "tests/real_tables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace engine::paradox;

namespace {

// Only forms the path. Whether the real table is there is settled before this is used, by
// startingTable() or by the ZE_REQUIRE macros in the tests.
QString fixture(const QString &relative)
{
    return realtables::path(QStringLiteral("paradox-real/") + relative);
}

// Reads the whole file at once. The helper returns a value, so QVERIFY, which returns from a void
// function, cannot be used in it; qFatal ends the whole run instead of passing on empty bytes that
// would look like a damaged file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    return file.readAll();
}

// Takes the stamp straight from the table's bytes at offset 0x60, not through TableReader. It is
// the number that readValidity() and decodeValidity() are given to compare with the one in the
// .VAL.
quint32 tableStamp(const QString &tablePath)
{
    return layout::u32At(fileBytes(tablePath), 0x60);
}

// The size has to fit the type, as nothing here derives one from the other: 2 for a Short, 4 for a
// Long, 8 for a Number or a Timestamp, and the length of the text for an Alpha.
FieldDesc field(const char *name, FieldType type, int size)
{
    FieldDesc f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    return f;
}

// A table of three fields (Codigo A5, Quantidade S, Preco N) under the 'ascii' sort order.
TableHeader builtTable()
{
    // Lives in memory only: no file is made, and checkRecord() is handed this header directly.
    // Members other than the sort order and the fields keep their defaults.
    TableHeader header;
    header.sortOrderName = QStringLiteral("ascii");
    header.fields = { field("Codigo", FieldType::Alpha, 5),
        field("Quantidade", FieldType::Short, 2), field("Preco", FieldType::Number, 8) };
    return header;
}

// Gives a value the bytes it has inside a record. The buffer must have its full stored size before
// encodeField() runs, because that writes through a bare pointer and cannot make it grow.
QByteArray encoded(const FieldDesc &f, const QVariant &value)
{
    const TextCodec text(1252);
    QByteArray bytes(storedSize(f), '\0');
    encodeField(f, value, bytes.data(), text);
    return bytes;
}

// Joins the fields in table order with nothing between them. For builtTable() the sizes are 5, 2
// and 8, so Quantidade starts at byte 5, Preco at byte 7, and the record is 15 bytes long. There
// must be a value for each field, a null one included, or at() goes out of range.
QByteArray record(const TableHeader &table, const QVariantList &values)
{
    QByteArray bytes;
    for (int i = 0; i < table.fields.size(); ++i)
        bytes += encoded(table.fields.at(i), values.at(i));
    return bytes;
}

// Tables of ours with the checks of real ones, made by createTable(), createKeyedTable() and
// createValidity(): "logical" (BOOL, required, default true), "joinb" (Id, looked up in
// joina.db), "orders" (keyed on OrderNo; CustNo and EmpNo required; a detail of customer.db
// through CustNo and the master of items.db; one row), "two" (keyed on two fields, the master of
// fk4.DB).
QString makeOurs(const QString &kind, const QTemporaryDir &dir)
{
    // The file is named after the kind, so "orders" gives orders.db and its checks are found later
    // by that base name. A kind not listed below makes no file, yet its path is still returned.
    const QString path = dir.filePath(kind + QStringLiteral(".db"));
    if (kind == QLatin1String("logical")) {
        createTable(path, { field("BOOL", FieldType::Logical, 1) });
        // The five lists are, in order, the required fields, the lookups, the links in which the
        // table is the detail, those in which it is the master, and the defaults. Fields are given
        // by index from 0, so BOOL is 0 both as a required field and in its default.
        createValidity(path, { { 0 }, {}, {}, {}, { { 0, true } } });
    } else if (kind == QLatin1String("joinb")) {
        createTable(path, { field("Id", FieldType::Short, 2) });
        // The lookup is a name only: no joina.db is made in the temporary directory, and the cases
        // that read these checks do without it.
        createValidity(path, { {}, { { 0, QStringLiteral("joina.db") } }, {}, {}, {} });
    } else if (kind == QLatin1String("orders")) {
        // The 1 after the fields is how many leading fields form the key, here OrderNo alone;
        // "two" passes 2 for A and B.
        createKeyedTable(path,
            { field("OrderNo", FieldType::Number, 8), field("CustNo", FieldType::Number, 8),
                field("SaleDate", FieldType::Timestamp, 8), field("EmpNo", FieldType::Long, 4) },
            1, {}, { 7, 437, 2, QStringLiteral("ascii") });
        {
            // A row from before the checks, as the engine keeps rows from before a link.
            TableAppender table(path);
            // CustNo and EmpNo are filled because refusesRequiredField() first expects this row to
            // pass the required checks. SaleDate is left null, which is allowed as it is not among
            // the required fields.
            table.append({ 1001.0, 1221.0, QVariant(), qint64(5) });
            // The appender is closed, and its scope ended, before createValidity() works on the
            // same table.
            table.close();
        }
        // Indexes count from 0 here but links are listed from 1 when read back: required { 1, 3 }
        // are CustNo and EmpNo, and the link's { 1 } comes out of describe() as "2 -> customer.db
        // 1". The customer, items and fk4 tables are names only and are never made.
        createValidity(path,
            { { 1, 3 }, {},
                { { QStringLiteral("RefCustinOrders"), { 1 }, QStringLiteral("customer.db") } },
                { { QStringLiteral("RefOrders"), QStringLiteral("items.db"), { 0 } } }, {} });
    } else if (kind == QLatin1String("two")) {
        createKeyedTable(path,
            { field("A", FieldType::Long, 4), field("B", FieldType::Long, 4),
                field("C", FieldType::Alpha, 10) },
            2, {}, { 7, 1252, 2, {} });
        createValidity(path,
            { {}, {}, {}, { { QStringLiteral("reference"), QStringLiteral("fk4.DB"), { 1, 2 } } },
                {} });
    }
    return path;
}

QString valOf(const QString &table)
{
    // The extension is written both ways among the real tables, as logical.val and orders.VAL, so
    // the name goes through findFile() instead of being joined to the directory.
    // completeBaseName() drops only the last extension, so a table named a.b.db would keep a.b.
    const QFileInfo info(table);
    return findFile(info.absolutePath(), info.completeBaseName() + QStringLiteral(".val"));
}

// The checks of a table, one line each, as decodesRealChecks lists them.
QStringList describe(const QString &table)
{
    const TableReader reader(table);
    // A header with code page 0 names none, and 437 is used for its text.
    const TextCodec text(reader.header().codePage ? reader.header().codePage : 437);
    // The stamp passed is the table's own, so a .VAL made for another structure raises an error
    // here and never reaches the listing.
    const ValidityChecks checks = readValidity(table, reader.header(), tableStamp(table), text);
    QStringList got;
    // The items are appended in a fixed order: required, lookup, minimum, maximum, default,
    // picture. The expected strings must keep that order, and an item that is absent adds nothing
    // to the line.
    for (const FieldCheck &check : checks.checks) {
        QString line = reader.header().fields.at(check.field).name;
        if (check.required)
            line += QStringLiteral(" R");
        if (!check.lookupTable.isEmpty())
            line += QStringLiteral(" lookup ") + check.lookupTable;
        if (!check.minimum.isEmpty())
            line += QStringLiteral(" minimum ") + QString::fromLatin1(check.minimum.toHex());
        if (!check.maximum.isEmpty())
            line += QStringLiteral(" maximum ") + QString::fromLatin1(check.maximum.toHex());
        // Limits and defaults are shown as the hex of their stored bytes, not as decoded values. A
        // Logical default of true therefore reads 81 and one of false reads 80.
        if (!check.defaultValue.isEmpty())
            line += QStringLiteral(" default ") + QString::fromLatin1(check.defaultValue.toHex());
        if (!check.picture.isEmpty())
            line += QStringLiteral(" picture ") + check.picture;
        got << line;
    }
    // Prints the field numbers as the links hold them, without adding 1: they already count from
    // 1, unlike check.field above, which is an index into the header's fields.
    auto numbers = [](const QList<int> &list) {
        QStringList out;
        for (int n : list)
            out << QString::number(n);
        return out.join(QStringLiteral(", "));
    };
    for (const DetailLink &link : checks.details)
        got << QStringLiteral("link '%1': %2 -> %3 %4%5")
                   .arg(link.name, numbers(link.fields), link.masterTable,
                       numbers(link.masterFields),
                       link.cascade ? QStringLiteral(" cascade") : QString());
    for (const MasterReference &reference : checks.masters)
        got << QStringLiteral("master of '%1' from %2").arg(reference.name, reference.detailTable);
    // The flag must be set exactly when there is at least one link of either kind. A mismatch adds
    // a line that no expected list contains, so every case tests the flag without naming it.
    if (checks.hasReferentialIntegrity != (!checks.details.isEmpty() || !checks.masters.isEmpty()))
        got << QStringLiteral("referential integrity flagged wrongly");
    return got;
}

// The table a case reads: one of ours (`kind`), or the real table `relative` (empty when the
// real tables are absent).
QString startingTable(const QString &kind, const QString &relative, const QTemporaryDir &dir)
{
    // The table lies in the caller's directory, which is deleted along with its QTemporaryDir, so
    // dir must live as long as the path is used. For a table of ours the relative path is not
    // looked at.
    if (!kind.isEmpty())
        return makeOurs(kind, dir);
    return realtables::present(QStringLiteral("paradox-real/") + relative) ? fixture(relative)
                                                                           : QString();
}

// The data of a case on the logical table alone: ours, or leonhad-fields' (an empty kind).
void logicalRows()
{
    // addColumn() and newRow() act on the data of the test function being prepared, so this must
    // be called from a _data slot.
    QTest::addColumn<QString>("kind");
    QTest::newRow("ours") << "logical";
    QTest::newRow("leonhad-fields' logical") << "";
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data: it runs that first, then
// runs the test once for each row it added. Neither kind is called from the code, and renaming one
// of a pair without the other breaks the link.
class TestParadoxValidity : public QObject
{
    Q_OBJECT

private slots:
    void decodesRealChecks_data();
    void decodesRealChecks();
    void decodesOurChecks_data();
    void decodesOurChecks();
    void rejectsStaleStamp_data();
    void rejectsStaleStamp();
    void rejectsCutShort_data();
    void rejectsCutShort();
    void matchesPictures_data();
    void matchesPictures();
    void rejectsMalformedPictures_data();
    void rejectsMalformedPictures();
    void appliesDefault_data();
    void appliesDefault();
    void refusesRequiredField_data();
    void refusesRequiredField();
    void refusesBrokenChecks_data();
    void refusesBrokenChecks();
};

void TestParadoxValidity::decodesRealChecks_data()
{
    QTest::addColumn<QString>("table");
    // One line per check: field name, R for required, then the items present; then one per
    // link in which the table is the detail (its field numbers, the master and its field
    // numbers) and one per link in which it is the master.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("logical: required, default true")
        << "leonhad-fields/logical.db" << QStringList { "BOOL R default 81" };
    QTest::newRow("joinb: lookup")
        << "leonhad-fields/joinb.db" << QStringList { "Id lookup joina.db" };
    QTest::newRow("origin: lookup on the second field")
        << "leonhad-fields/origin.db" << QStringList { "FK lookup destination.db" };
    QTest::newRow("paradox-ascii: required")
        << "leonhad-fields/paradox-ascii.db" << QStringList { "A R" };
    QTest::newRow("orders: two required fields, a detail and a master")
        << "dbdemos/orders.db"
        << QStringList { "CustNo R", "EmpNo R", "link 'RefCustinOrders': 2 -> customer.db 1",
               "master of 'RefOrders' from items.db" };
    QTest::newRow("customer: a master")
        << "dbdemos/customer.db" << QStringList { "master of 'RefCustinOrders' from orders.db" };
    QTest::newRow("parts: a detail and a master")
        << "dbdemos/parts.db"
        << QStringList { "link 'CheckVendor': 2 -> vendors.db 1",
               "master of 'CheckPartNo' from items.db" };
    QTest::newRow("fk1: a detail, update rule cascade")
        << "leonhad-joins/fk1.db" << QStringList { "link 'reference': 2 -> primary.db 1 cascade" };
    QTest::newRow("two: the master of a link of two fields")
        << "leonhad-joins/two.db" << QStringList { "master of 'reference' from fk4.DB" };
    QTest::newRow("to_multiple: a detail of a master that is not there")
        << "leonhad-joins/to_multiple.db"
        << QStringList { "link 'to_multiple': 2 -> multiple.DB 1 cascade" };
    // Three of the links share the name 'reference' and differ only in the detail table, so a
    // link's name alone does not identify it. The lists are compared in order, so the links must
    // come out in the order given here.
    QTest::newRow("primary: a master of five links")
        << "leonhad-joins/primary.db"
        << QStringList { "master of 'fk_multiple_primary' from multiple.DB",
               "master of 'reference' from fk2.DB", "master of 'reference' from fk3.db",
               "master of 'reference' from fk1.DB", "master of 'fk2' from multiple.DB" };
    QTest::newRow("Chamadas: checks by position where the field ids differ")
        << "d5rat/Dados/Chamadas.DB"
        << QStringList { "CHMFinalizado default 80", "CHMAvaliado default 80",
               "CHMConcluido default 80" };
}

void TestParadoxValidity::decodesRealChecks()
{
    QFETCH(QString, table);
    QFETCH(QStringList, expected);
    // Has to come before describe(), which opens the table and its .VAL and would fail where the
    // real tables are absent.
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/") + table);
    QCOMPARE(describe(fixture(table)), expected);
}

void TestParadoxValidity::decodesOurChecks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");
    // The engine's logical.val holds the same check (0x81 is true).
    QTest::newRow("logical: required, default true")
        << "logical" << QStringList { "BOOL R default 81" };
    QTest::newRow("joinb: lookup") << "joinb" << QStringList { "Id lookup joina.db" };
    QTest::newRow("orders: two required fields, a detail and a master")
        << "orders"
        << QStringList { "CustNo R", "EmpNo R", "link 'RefCustinOrders': 2 -> customer.db 1",
               "master of 'RefOrders' from items.db" };
    QTest::newRow("two: the master of a link of two fields")
        << "two" << QStringList { "master of 'reference' from fk4.DB" };
}

// The .VAL files our creator writes, read back: the checks of the real tables of
// decodesRealChecks, wherever the real tables are not.
void TestParadoxValidity::decodesOurChecks()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // The .VAL is written by createValidity() and read by the same describe() as the real ones, so
    // the expected lines can be the same strings as in decodesRealChecks_data().
    QCOMPARE(describe(makeOurs(kind, dir)), expected);
}

void TestParadoxValidity::rejectsStaleStamp_data()
{
    logicalRows();
}

// The stamp at 0x03 ties the checks to one structure of the table; after a restructure that
// did not rewrite the .VAL, applying it could fill or refuse the wrong fields.
void TestParadoxValidity::rejectsStaleStamp()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString table = startingTable(kind, QStringLiteral("leonhad-fields/logical.db"), dir);
    ZE_REQUIRE_COPY(table, QStringLiteral("paradox-real/leonhad-fields/logical.db"));
    const TableReader reader(table);
    const TextCodec text(1252);
    const QByteArray bytes = fileBytes(valOf(table));
    // The file keeps its true stamp and the one expected is raised by 1 in the calls below, so the
    // mismatch is certain without changing either file.
    const quint32 stamp = tableStamp(table);
    try {
        decodeValidity(bytes, QStringLiteral("logical.val"), reader.header(), stamp + 1, text);
        QFAIL("a stale stamp was accepted");
    } catch (const engine::FormatError &error) {
        // The message gives the .VAL's stamp first and the table's second, each as eight hex
        // digits padded with zeros: a stamp of 26 would read 0x0000001a. The name passed to
        // decodeValidity() serves as the prefix.
        QCOMPARE(error.message(),
            QStringLiteral("logical.val: the validity checks are out of date: they were made for "
                           "table stamp 0x%1, the table holds 0x%2")
                .arg(stamp, 8, 16, QLatin1Char('0'))
                .arg(stamp + 1, 8, 16, QLatin1Char('0')));
    }
    // Four zero bytes in place of the stamp mean the checks are tied to no structure: they are
    // accepted even with the wrong table stamp, and the one check on BOOL is still there. The
    // replacement has the same length, so the offsets after it do not move.
    QByteArray unstamped = bytes;
    unstamped.replace(3, 4, QByteArray(4, '\0'));
    QCOMPARE(
        decodeValidity(unstamped, QStringLiteral("logical.val"), reader.header(), stamp + 1, text)
            .checks.size(),
        1);
}

void TestParadoxValidity::rejectsCutShort_data()
{
    QTest::addColumn<QString>("kind"); // a table of ours, or empty for the real one below
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("val");
    // The offset just past what is decoded: the last check's items, or the links, which end
    // where the field list starts; -1: where the .VAL says its field list starts.
    QTest::addColumn<int>("checksEnd");

    // The real table's name and .VAL stay empty for our own kinds, since both paths follow from
    // the kind. The end is read from the file made, so a change in how createValidity() lays it
    // out needs no new number here.
    QTest::newRow("ours: default") << "logical"
                                   << ""
                                   << "" << -1;
    QTest::newRow("ours: lookup name") << "joinb"
                                       << ""
                                       << "" << -1;
    QTest::newRow("ours: two checks and links") << "orders"
                                                << ""
                                                << "" << -1;
    QTest::newRow("ours: a master of two key fields") << "two"
                                                      << ""
                                                      << "" << -1;
    // With 0x52 as the end, the 82 prefixes of 0 to 81 bytes must be refused, and the one of 82
    // bytes must be read.
    QTest::newRow("logical: default") << ""
                                      << "leonhad-fields/logical.db"
                                      << "leonhad-fields/logical.val" << 0x52;
    QTest::newRow("joinb: lookup name") << ""
                                        << "leonhad-fields/joinb.db"
                                        << "leonhad-fields/joinb.val" << 0xA1;
    QTest::newRow("orders: two checks and links") << ""
                                                  << "dbdemos/orders.db"
                                                  << "dbdemos/orders.VAL" << 0x433;
    QTest::newRow("primary: a master of five links") << ""
                                                     << "leonhad-joins/primary.db"
                                                     << "leonhad-joins/primary.val" << 0x6C3;
    QTest::newRow("two: a master of two key fields") << ""
                                                     << "leonhad-joins/two.db"
                                                     << "leonhad-joins/two.val" << 0x21B;
}

// Every prefix that cuts into the checks or the links raises the format error; none crashes.
void TestParadoxValidity::rejectsCutShort()
{
    QFETCH(QString, kind);
    QFETCH(QString, table);
    QFETCH(QString, val);
    QFETCH(int, checksEnd);
    QTemporaryDir dir;
    const QString path = startingTable(kind, table, dir);
    ZE_REQUIRE_COPY(path, QStringLiteral("paradox-real/") + table);
    const TableReader reader(path);
    const TextCodec text(reader.header().codePage);
    // The .VAL of a real table is named in the data row; for one of ours it is found beside the
    // table just made.
    const QByteArray bytes = fileBytes(kind.isEmpty() ? fixture(val) : valOf(path));
    // The offset is read from the whole file, before any cutting, and becomes the limit of the
    // loop below.
    if (checksEnd < 0)
        checksEnd = int(layout::u16At(bytes, 0x09));
    const quint32 stamp = tableStamp(path);
    // Starts at 0, so an empty file must raise the error too. Only FormatError counts as a
    // refusal: any other exception leaves the loop and fails the test.
    for (int size = 0; size < checksEnd; ++size) {
        bool raised = false;
        try {
            decodeValidity(bytes.left(size), QStringLiteral("x.val"), reader.header(), stamp, text);
        } catch (const engine::FormatError &) {
            raised = true;
        }
        if (!raised)
            QFAIL(qPrintable(QStringLiteral("prefix of %1 bytes was accepted").arg(size)));
    }
    // The prefix that ends exactly at checksEnd must decode. Without this, an offset set too low
    // would go unnoticed, as the loop would simply stop early; it also shows that the field list
    // after it is not needed.
    decodeValidity(bytes.left(checksEnd), QStringLiteral("x.val"), reader.header(), stamp, text);
}

void TestParadoxValidity::matchesPictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("matches");

    QTest::newRow("digits") << "#####"
                            << "12345" << true;
    // The picture has to cover the value from end to end: five digits are wanted and four are
    // given, so a partly filled value does not match.
    QTest::newRow("digits, one short") << "#####"
                                       << "1234" << false;
    QTest::newRow("digits, a letter") << "###"
                                      << "1a3" << false;
    QTest::newRow("letter any case") << "??"
                                     << "aB" << true;
    QTest::newRow("letter, a digit") << "??"
                                     << "a1" << false;
    QTest::newRow("upper letter") << "&&"
                                  << "AB" << true;
    // A lower-case letter is refused, not raised to upper case: matches() only tests the value and
    // does not change it.
    QTest::newRow("upper letter, lower given") << "&&"
                                               << "Ab" << false;
    QTest::newRow("any") << "@@@"
                         << "a1-" << true;
    QTest::newRow("upper any") << "!!"
                               << "A1" << true;
    QTest::newRow("upper any, lower given") << "!!"
                                            << "a1" << false;
    QTest::newRow("literal") << "##-##"
                             << "12-34" << true;
    QTest::newRow("literal missing") << "##-##"
                                     << "1234" << false;
    // The semicolon makes the character after it literal, so the picture reads as one digit
    // followed by the sign # itself.
    QTest::newRow("escaped special") << "#;#"
                                     << "1#" << true;
    QTest::newRow("escaped special, digit given") << "#;#"
                                                  << "12" << false;
    // The number after the star is an exact count, so three digits match and four do not. Without
    // a number, as in the rows further down, any count will do, including none.
    QTest::newRow("repetition count") << "*3#"
                                      << "123" << true;
    QTest::newRow("repetition count, too many") << "*3#"
                                                << "1234" << false;
    QTest::newRow("any repetition, none") << "*#"
                                          << "" << true;
    QTest::newRow("any repetition, many") << "*#"
                                          << "0123456789" << true;
    // The repetition takes 12 and has to leave the point to the literal, after which the two last
    // signs take 50.
    QTest::newRow("any repetition then literal") << "*#.##"
                                                 << "12.50" << true;
    QTest::newRow("optional present") << "#[#]"
                                      << "12" << true;
    QTest::newRow("optional absent") << "#[#]"
                                     << "1" << true;
    QTest::newRow("alternatives") << "{Mr,Mrs,Ms}"
                                  << "Mrs" << true;
    QTest::newRow("alternatives, none") << "{Mr,Mrs,Ms}"
                                        << "Dr" << false;
    // Mr fits the first two letters, but the full stop then meets the s. The matcher has to come
    // back and try Mrs, so taking the first alternative that fits is not enough.
    QTest::newRow("alternative needs backtracking") << "{Mr,Mrs}."
                                                    << "Mrs." << true;
    // The brackets hold an optional part made of a literal parenthesis, three digits, a closing
    // parenthesis and a space. Here that takes "(808) ", then 555, the hyphen and 0269 follow; in
    // the next row the part is skipped and 555 comes first.
    QTest::newRow("phone, area code") << "[(*3{#}) ]*3{#}-*4{#}"
                                      << "(808) 555-0269" << true;
    QTest::newRow("phone, no area code") << "[(*3{#}) ]*3{#}-*4{#}"
                                         << "555-0269" << true;
    QTest::newRow("phone, short") << "[(*3{#}) ]*3{#}-*4{#}"
                                  << "555-026" << false;
    // The first sign takes A as the upper-case letter, and the repeated one takes b and c, where
    // either case is allowed.
    QTest::newRow("letters then any digits") << "&*?"
                                             << "Abc" << true;
    QTest::newRow("empty value, digits") << "#"
                                         << "" << false;
    // The braces sit inside the brackets, so the comma separates A from B within an optional part:
    // 1B matches through the second alternative.
    QTest::newRow("optional alternatives") << "#[{A,B}]"
                                           << "1B" << true;
}

void TestParadoxValidity::matchesPictures()
{
    QFETCH(QString, picture);
    QFETCH(QString, value);
    QFETCH(bool, matches);
    QCOMPARE(Picture(picture).matches(value), matches);
}

void TestParadoxValidity::rejectsMalformedPictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("message");

    QTest::newRow("open bracket") << "#[#"
                                  << "picture '#[#' cannot be read: '[' is not closed";
    QTest::newRow("open brace") << "{A,B"
                                << "picture '{A,B' cannot be read: '{' is not closed";
    QTest::newRow("stray close") << "#]"
                                 << "picture '#]' cannot be read: unexpected ']'";
    QTest::newRow("trailing escape") << "#;"
                                     << "picture '#;' cannot be read: it ends after ';'";
    // The star has its count of 3, but the picture ends before the thing to repeat.
    QTest::newRow("repetition of nothing")
        << "#*3"
        << "picture '#*3' cannot be read: it ends inside a repetition";
    QTest::newRow("top-level comma")
        << "#,A"
        << "picture '#,A' cannot be read: a comma outside braces or brackets";
}

void TestParadoxValidity::rejectsMalformedPictures()
{
    QFETCH(QString, picture);
    QFETCH(QString, message);
    try {
        // The constructor does the parsing, so a malformed picture is refused before there is any
        // value to match.
        Picture p(picture);
        QFAIL("a malformed picture was accepted");
    } catch (const engine::FormatError &error) {
        QCOMPARE(error.message(), message);
    }
}

void TestParadoxValidity::appliesDefault_data()
{
    logicalRows();
}

// The default decides what a field the program leaves unset holds, as the engine's own
// programs would have stored it.
void TestParadoxValidity::appliesDefault()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString table = startingTable(kind, QStringLiteral("leonhad-fields/logical.db"), dir);
    ZE_REQUIRE_COPY(table, QStringLiteral("paradox-real/leonhad-fields/logical.db"));
    const TableReader reader(table);
    const TextCodec text(reader.header().codePage);
    const ValidityChecks checks = readValidity(table, reader.header(), tableStamp(table), text);
    // One entry per field of the table. An invalid QVariant stands for a field the program did not
    // set, which is what the default replaces.
    QVariantList values { QVariant() };
    applyDefaults(checks, reader.header(), text, {}, values);
    QCOMPARE(values, QVariantList { true });
    // False is a value that was set, so the default of true must leave it alone. Testing the value
    // for truth instead of for being unset would break this case.
    values = { false };
    applyDefaults(checks, reader.header(), text, {}, values);
    QCOMPARE(values, QVariantList { false });
}

void TestParadoxValidity::refusesRequiredField_data()
{
    QTest::addColumn<QString>("kind"); // ours; empty: dbdemos' orders.db
    QTest::addColumn<int>("empNo"); // where the Long EmpNo lies in the record
    // OrderNo, CustNo and SaleDate take 8 bytes each, so EmpNo starts at 24; the further 8 bytes
    // of ShipDate move it to 32 in the other table.
    QTest::newRow("ours") << "orders" << 24; // after OrderNo, CustNo and SaleDate
    QTest::newRow("dbdemos' orders") << "" << 32; // and ShipDate
}

void TestParadoxValidity::refusesRequiredField()
{
    QFETCH(QString, kind);
    QFETCH(int, empNo);
    QTemporaryDir dir;
    const QString table = startingTable(kind, QStringLiteral("dbdemos/orders.db"), dir);
    ZE_REQUIRE_COPY(table, QStringLiteral("paradox-real/dbdemos/orders.db"));
    TableReader reader(table);
    const TextCodec text(reader.header().codePage);
    const ValidityChecks checks = readValidity(table, reader.header(), tableStamp(table), text);
    // The reader has to be moved to its first row before rawRecord() has a record to give.
    QVERIFY(reader.next());
    QByteArray row = reader.rawRecord();
    // The untouched row must pass first, so that the refusal below can only come from the bytes
    // cleared in between. It passes although no customer.db lies beside our table, so the link to
    // it plays no part here.
    checkRecord(checks, reader.header(), text, {}, QStringLiteral("orders.db"), row);
    // Overwrites the field in place in a copy of the row, so the record keeps its length and the
    // table on disk is not changed.
    row.replace(empNo, 4, QByteArray(4, '\0')); // EmpNo left NULL
    try {
        checkRecord(checks, reader.header(), text, {}, QStringLiteral("orders.db"), row);
        QFAIL("a required field left empty was accepted");
    } catch (const engine::ValidityCheckError &error) {
        QCOMPARE(error.message(), QStringLiteral("orders.db: Field 'EmpNo' is required"));
    }
}

void TestParadoxValidity::refusesBrokenChecks_data()
{
    // The checks on one field of builtTable(), a record, and the message (empty: accepted).
    QTest::addColumn<int>("fieldIndex");
    QTest::addColumn<QVariant>("minimum");
    QTest::addColumn<QVariant>("maximum");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("message");

    // An invalid QVariant has two uses in the rows: as a minimum or maximum it means that there is
    // no limit, and among the values it is a null field.
    const QVariant none;
    QTest::newRow("short within range") << 1 << QVariant(10) << QVariant(20) << QString()
                                        << QVariantList { "A", 15, 1.0 } << QString();
    // The limits are inclusive: 10 is accepted with a minimum of 10.
    QTest::newRow("short at the minimum") << 1 << QVariant(10) << QVariant(20) << QString()
                                          << QVariantList { "A", 10, 1.0 } << QString();
    QTest::newRow("short below the minimum")
        << 1 << QVariant(10) << none << QString() << QVariantList { "A", 5, 1.0 }
        << "Estoque.DB: Field 'Quantidade' value 5 is below the minimum 10";
    // The comparison has to respect the sign: -40 is below 10, although 40 would be above it.
    QTest::newRow("short negative below a positive minimum")
        << 1 << QVariant(10) << none << QString() << QVariantList { "A", -40, 1.0 }
        << "Estoque.DB: Field 'Quantidade' value -40 is below the minimum 10";
    QTest::newRow("number above the maximum")
        << 2 << none << QVariant(99.5) << QString() << QVariantList { "A", 1, 100.25 }
        << "Estoque.DB: Field 'Preco' value 100.25 is above the maximum 99.5";
    // Text is compared letter by letter, so AZ comes before B at the first letter, although it is
    // the longer of the two.
    QTest::newRow("alpha below the minimum")
        << 0 << QVariant("B") << none << QString() << QVariantList { "AZ", 1, 1.0 }
        << "Estoque.DB: Field 'Codigo' value 'AZ' is below the minimum 'B'";
    QTest::newRow("null is not checked against the minimum")
        << 1 << QVariant(10) << none << QString() << QVariantList { "A", none, 1.0 } << QString();
    QTest::newRow("alpha picture") << 0 << none << none << "###" << QVariantList { "ab", 1, 1.0 }
                                   << "Estoque.DB: Field 'Codigo' value 'ab' does not match the "
                                      "picture '###'";
    QTest::newRow("alpha picture matched")
        << 0 << none << none << "&-##" << QVariantList { "A-12", 1, 1.0 } << QString();
    // The picture is held against the number written out in digits: 123 has three where the
    // picture allows two.
    QTest::newRow("short picture") << 1 << none << none << "##" << QVariantList { "A", 123, 1.0 }
                                   << "Estoque.DB: Field 'Quantidade' value 123 does not match "
                                      "the picture '##'";
    QTest::newRow("picture on a number")
        << 2 << none << none << "#.##" << QVariantList { "A", 1, 1.5 }
        << "Estoque.DB: Field 'Preco' has the picture '#.##', which cannot be checked on a "
           "field of this type";
    // The text after the field name is the one Picture raises in rejectsMalformedPictures(). Here
    // it arrives as a ValidityCheckError with the table and the field named in front.
    QTest::newRow("picture that cannot be read")
        << 0 << none << none << "[#" << QVariantList { "A", 1, 1.0 }
        << "Estoque.DB: Field 'Codigo' cannot be checked: picture '[#' cannot be read: '[' "
           "is not closed";
}

void TestParadoxValidity::refusesBrokenChecks()
{
    QFETCH(int, fieldIndex);
    QFETCH(QVariant, minimum);
    QFETCH(QVariant, maximum);
    QFETCH(QString, picture);
    QFETCH(QVariantList, values);
    QFETCH(QString, message);

    const TableHeader table = builtTable();
    // Refers into the header above, which therefore has to stay alive and unchanged until the
    // limits are encoded.
    const FieldDesc &f = table.fields.at(fieldIndex);
    ValidityChecks checks;
    FieldCheck check;
    check.field = fieldIndex;
    // A limit is kept as stored bytes, made by the same encoder as the record's fields. When the
    // row gives none, the bytes stay empty, which is how an absent limit is told from one of 0.
    if (minimum.isValid())
        check.minimum = encoded(f, minimum);
    if (maximum.isValid())
        check.maximum = encoded(f, maximum);
    check.picture = picture;
    checks.checks << check;
    const TextCodec text(1252);
    try {
        checkRecord(checks, table, text, {}, QStringLiteral("Estoque.DB"), record(table, values));
        // Reached only when checkRecord() raised nothing, which is right just for the rows with an
        // empty message.
        QVERIFY2(message.isEmpty(), "a record breaking a check was accepted");
    } catch (const engine::ValidityCheckError &error) {
        // Also catches the opposite failure: if a record that should be accepted is refused, the
        // expected message is empty and the comparison shows the one that was raised.
        QCOMPARE(error.message(), message);
    }
}

// Runs the tests without a GUI application, so no display is needed. The include after it brings
// in the code moc makes for the class, which needs the Q_OBJECT class defined before it.
QTEST_GUILESS_MAIN(TestParadoxValidity)
#include "tst_paradox_validity.moc"
