/*
 * Runs statements through ParadoxSql over table files in a temporary directory and through an
 * in-memory SQLite database, turns both results into lines of text and compares them. The order
 * matters: the files are written, then patched with raw bytes, and only then read back to fill the
 * SQLite side, so both engines answer from the same stored data. The code page test compares with
 * fixed answers instead, and the sorter test drives RecordSorter directly against
 * std::stable_sort. Each test builds its own directory or input, so no test depends on another
 * having run.
 */
#include "engine/error.h"
#include "paradox/sql/record_sorter.h"
#include "paradox/sql/statement.h"
#include "tests/engine/dataset_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using namespace engine;
using namespace datasettest;

namespace {

// Statements on the directory store must give the rows plain SQLite gives for the same rows in
// a native table of the same declared types: the scan checks comparisons itself, hands a GROUP
// BY its rows grouped and looks joined tables up, and none of that may change a result.

struct TableData
{
    // File name with its extension; plainDatabase() cuts the extension off to get the SQL name.
    QString name;
    QList<FieldDesc> fields;
    // What writeTables() stores. plainDatabase() does not use these values but reads the files
    // again, so a change made by patch() reaches both sides.
    QList<QVariantList> rows;
};

// The declared types the directory store gives its columns, so that affinities match.
QString declared(const FieldDesc &field)
{
    // SQLite derives affinity from words inside the type name: VARCHAR gives text, INTEGER
    // integer, FLOAT and REAL real. The second word in "DATE REAL" is therefore what counts, since
    // DATE alone would give numeric affinity. A different affinity here could change how a column
    // compares with text or numbers, and the expected rows with it.
    switch (field.type) {
    case FieldType::Alpha:
        return QStringLiteral("VARCHAR(%1)").arg(field.size);
    case FieldType::Number:
        return QStringLiteral("FLOAT");
    case FieldType::Long:
        return QStringLiteral("INTEGER");
    case FieldType::Logical:
        return QStringLiteral("BOOLEAN INTEGER");
    case FieldType::Date:
        return QStringLiteral("DATE REAL");
    case FieldType::Timestamp:
        return QStringLiteral("TIMESTAMP REAL");
    default:
        return QStringLiteral("BLOB");
    }
}

// Binds by the type the QVariant holds. Indexes count from 1, as SQLite has them. Types without a
// case of their own go in as their text, so dates must pass through plainValue() first to get a
// form that julianday() reads.
void bind(sqlite3_stmt *statement, int index, const QVariant &value)
{
    // Covers both an empty QVariant and a typed one holding a null value.
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        return;
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        return;
    default:
        break;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the array is destroyed on return,
    // before the statement is stepped.
    const QByteArray text = value.toString().toUtf8();
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Dates and times go in as julianday() makes them of their text.
QVariant plainValue(const QVariant &value)
{
    // A date becomes text such as 2024-02-03. A date with time keeps its milliseconds and carries
    // no zone suffix, so julianday() takes the clock time as written.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return value;
}

// Builds the reference database from the files in dir, which must already be written and patched.
// The caller owns the handle and closes it. A row that cannot be inserted ends the whole test
// program through qFatal.
sqlite3 *plainDatabase(const QString &dir, const QList<TableData> &tables)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    for (const TableData &table : tables) {
        QStringList columns, values;
        for (const FieldDesc &field : table.fields) {
            columns << field.name + ' ' + declared(field);
            // julianday(NULL) is NULL, so an empty date stays empty without a case of its own.
            values << (field.type == FieldType::Date || field.type == FieldType::Timestamp
                    ? QStringLiteral("julianday(?)")
                    : QStringLiteral("?"));
        }
        // "Mov.DB" becomes "Mov", the name the statements use, so one SQL text serves both
        // engines.
        const QString name = QFileInfo(table.name).completeBaseName();
        sqlite3_exec(db,
            ("CREATE TABLE " + name + " (" + columns.join(", ") + ")").toUtf8().constData(),
            nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db,
            ("INSERT INTO " + name + " VALUES (" + values.join(", ") + ")").toUtf8().constData(),
            -1, &insert, nullptr);
        // What the reader makes of the stored bytes, damage written over them included.
        for (const QVariantList &row : readRows(QDir(dir).filePath(table.name))) {
            for (int i = 0; i < row.size(); ++i)
                bind(insert, i + 1, plainValue(row.at(i)));
            if (sqlite3_step(insert) != SQLITE_DONE)
                qFatal("plain SQLite: %s", sqlite3_errmsg(db));
            // A reset lets the statement run again for the next row; every column is bound anew,
            // so no value is left over from the row before.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    return db;
}

// One value as text for comparing: NULL, numbers of either storage class alike (and zero
// without its sign, which SQLite may drop when it stores a REAL), text as it is.
QString rendered(bool isNull, bool number, double real, const QString &text)
{
    // Both sides must render through this function, or equal values could differ as text.
    // Seventeen significant digits tell any two different doubles apart, while an integer 1 and a
    // real 1.0 both give "1". The test for zero also catches -0.0, which would otherwise print as
    // "-0".
    if (isNull)
        return QStringLiteral("NULL");
    if (number)
        return real == 0 ? QStringLiteral("0") : QString::number(real, 'g', 17);
    return text;
}

// Gives each result row as one string with its columns joined by '|', the same form as ourRows(),
// so that lists of rows can be sorted and compared whole.
QStringList plainRows(sqlite3 *db, const QString &sql, const QList<BoundParam> &params)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        qFatal("plain SQLite: %s", sqlite3_errmsg(db));
    for (const BoundParam &param : params) {
        QVariant value = param.value;
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
            // A date parameter is the Julian day, as julianday() gives it.
            sqlite3_stmt *julian = nullptr;
            sqlite3_prepare_v2(db, "SELECT julianday(?)", -1, &julian, nullptr);
            bind(julian, 1, plainValue(value));
            sqlite3_step(julian);
            value = sqlite3_column_double(julian, 0);
            sqlite3_finalize(julian);
        }
        // BoundParam holds the bare name, while SQLite looks a parameter up with its prefix: "q"
        // is found as ":q".
        bind(
            statement, sqlite3_bind_parameter_index(statement, (':' + param.name).toUtf8()), value);
    }
    QStringList rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            // The type is read before the text, because sqlite3_column_text() may convert the
            // value and the type is undefined after that.
            const int type = sqlite3_column_type(statement, c);
            row << rendered(type == SQLITE_NULL, type == SQLITE_INTEGER || type == SQLITE_FLOAT,
                sqlite3_column_double(statement, c),
                QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, c))));
        }
        rows << row.join('|');
    }
    sqlite3_finalize(statement);
    return rows;
}

// Runs the statement on the directory store and renders its rows as plainRows() does. An
// engine::Error passes through to the caller, whether it comes from execute() or from a later
// next().
QStringList ourRows(const QString &dir, const QString &sql, const QList<BoundParam> &params)
{
    // Declared before the cursor, so it is destroyed after it.
    ParadoxSql engine(dir, {});
    const std::unique_ptr<RowCursor> cursor = engine.execute(sql, params);
    QStringList rows;
    while (cursor->next()) {
        QStringList row;
        for (int c = 0; c < cursor->columns().size(); ++c) {
            const QVariant value = cursor->value(c);
            // These types are rendered as numbers, so a logical true gives "1", as the integer
            // does on the SQLite side. An invalid value counts as NULL, and anything else is
            // compared as text.
            const bool number = value.typeId() == QMetaType::Double
                || value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Bool;
            row << rendered(!value.isValid(), number, value.toDouble(), value.toString());
        }
        rows << row.join('|');
    }
    return rows;
}

// The tables: movements with every kind a scan compares or groups, and two registers, one of
// them holding a code twice.
QList<TableData> tables(int registered)
{
    // The column order and sizes fix the record layout that givesPlainSqliteRows() patches by
    // offset, so a change here must be carried over to the offsets there.
    const QList<FieldDesc> mov { alpha("Produto", 15), field("Qtd", FieldType::Number),
        field("Dia", FieldType::Date), field("Quando", FieldType::Timestamp), alpha("Lote", 20),
        field("Ativo", FieldType::Logical), alpha("Cancelado", 1), field("Seq", FieldType::Long) };
    QList<QVariantList> rows;
    const QVariant null;
    const char *produtos[] = { "A1", "B2", "B3", "Calção", "D'4", "E5" };
    // The NULLs come at different intervals in the different columns, so they meet in varied
    // combinations. Qtd runs in halves from -1 to 2, which a double holds exactly, so a sum does
    // not depend on the order of its rows. Seq runs from -10 to 37 without NULLs or repeats and so
    // identifies a row.
    for (int i = 0; i < 48; ++i) {
        // Days stay within 1 to 28, so each is valid in February too; i = 30 gives 2024-01-03.
        const QDate day(2024, 1 + i % 3, 1 + i % 28);
        rows << QVariantList { i % 11 == 10 ? null : QVariant(produtos[i % 6]),
            i % 9 == 8 ? null : QVariant(double(i % 7) / 2 - 1),
            i % 13 == 12 ? null : QVariant(day),
            i % 10 == 9 ? null : QVariant(QDateTime(day, QTime(i % 24, i % 60), Qt::UTC)),
            i % 4 == 3 ? null : QVariant(QStringLiteral("L%1").arg(i % 3)),
            i % 8 == 7 ? null : QVariant(i % 2 == 0),
            i % 5 == 4 ? null : QVariant(i % 5 ? "F" : "T"), qint64(i - 10) };
    }
    QList<QVariantList> prod;
    // The first six codes are those of the movements; later ones, from X6 on, match no movement
    // and only make the register larger.
    for (int p = 0; p < registered; ++p)
        prod << QVariantList { p < 6 ? QString::fromUtf8(produtos[p])
                                     : QStringLiteral("X%1").arg(p),
            QStringLiteral("G%1").arg(p % 3) };
    // Its group G9 has no row in Grupo, so a left join must still keep these rows, with NULL for
    // the group's columns.
    prod << QVariantList { QStringLiteral("B2"), QStringLiteral("G9") }; // B2 registered twice
    const QList<QVariantList> grupo { { "G0", "Camisaria" }, { "G1", "Jeans" },
        { "G2", QVariant() } };
    return { { "Mov.DB", mov, rows },
        { "Prod.DB", { alpha("Produto", 15), alpha("Grupo", 5) }, prod },
        { "Grupo.DB", { alpha("Grupo", 5), alpha("Nome", 20) }, grupo } };
}

void writeTables(const QString &dir, const QList<TableData> &data)
{
    for (const TableData &table : data)
        makeTable(dir, table.name, table.fields, table.rows);
}

// Overwrites bytes in place, past any check the table writer makes. The file is closed on return,
// so a reader opened afterwards sees the change. A failure ends the program, since a test on
// unpatched data would prove nothing.
void patch(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) || file.write(bytes) != bytes.size())
        qFatal("cannot patch %s", qPrintable(path));
}

using Params = QList<BoundParam>;

} // namespace

// Lets a test data column hold the parameter list. The macro specializes a Qt template, so it
// stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Params)

class TestParadoxSql : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one named the same plus _data and calls the test once for each
    // row that one adds.
    void givesPlainSqliteRows_data();
    void givesPlainSqliteRows();
    void keepsTheReadersTextRules_data();
    void keepsTheReadersTextRules();
    void groupsRowsPastTheSortersMemory();
    void sortsRecordsAcrossRuns_data();
    void sortsRecordsAcrossRuns();
};

void TestParadoxSql::givesPlainSqliteRows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<Params>("params");
    QTest::addColumn<int>("registered"); // rows of Prod besides the code given twice

    const QString mov = QStringLiteral("SELECT Seq FROM Mov WHERE ");
    // Most cases need no parameters and only the six matching codes, hence the defaults.
    auto row = [](const char *name, const QString &sql, const Params &params = {},
                   int registered = 6) { QTest::newRow(name) << sql << params << registered; };
    row("text equals a constant", mov + "Cancelado = 'F'");
    row("text equals a parameter", mov + "Cancelado = :c", { { "c", "F" } });
    // The column has text affinity, so the 1 is compared as the text '1', not as a number.
    row("text equals a number", mov + "Cancelado = 1");
    row("text outside ASCII", mov + "Produto = 'Calção'");
    row("text equals the empty text", mov + "Lote = ''");
    // Takes in B2 and B3 but not "Calção", which sorts after the bare 'C'.
    row("text range", mov + "Produto >= 'B' AND Produto < 'C'");
    // A comparison with NULL is never true, so no row may come out, not even those where Produto
    // is NULL.
    row("text against NULL", mov + "Produto = :p", { { "p", QVariant() } });
    row("number at most a real parameter", mov + "Qtd <= :q", { { "q", 0.5 } });
    row("number above an integer parameter", mov + "Qtd > :q", { { "q", qint64(1) } });
    // The column's affinity turns the text "0.5" into a number before comparing.
    row("number against numeric text", mov + "Qtd <= :q", { { "q", "0.5" } });
    // "abc" cannot become a number and stays text. SQLite sorts numbers before text, so every Qtd
    // that is not NULL matches.
    row("number against other text", mov + "Qtd < :q", { { "q", "abc" } });
    row("number equal to a constant", mov + "Qtd = 0");
    row("integer column", mov + "Seq >= 5 AND Seq < 30.5");
    row("logical", mov + "Ativo = 1");
    row("date equal to julianday()", mov + "Dia = julianday('2024-02-03')");
    row("timestamp before julianday()", mov + "Quando < julianday('2024-02-10 12:00')");
    row("timestamp at most a parameter", mov + "Quando <= :d",
        { { "d", QDateTime(QDate(2024, 2, 10), QTime(10, 10), Qt::UTC) } });
    row("several conditions and IS NULL", mov + "Cancelado = 'F' AND Qtd >= 0 AND Lote IS NULL");
    row("parameter on the left", QStringLiteral("SELECT Seq FROM Mov WHERE :q >= Qtd"),
        { { "q", 1.0 } });
    row("group by text, with sums",
        "SELECT Produto, Lote, SUM(Qtd), COUNT(*), SUM(Seq) FROM Mov WHERE Cancelado = 'F' GROUP "
        "BY Produto, Lote HAVING SUM(Qtd) <> 0 OR COUNT(*) > 1");
    row("group by number, date and logical",
        "SELECT COUNT(*), SUM(Seq), MIN(Produto) FROM Mov GROUP BY Qtd, Dia, Ativo");
    // The patched -0.0 in record 0 must fall into the group of the ordinary zeros, and the NaN in
    // record 1 into that of the NULLs.
    row("group by number and logical", "SELECT COUNT(*), SUM(Seq) FROM Mov GROUP BY Qtd, Ativo");
    row("group by timestamp (sorted by SQLite)",
        "SELECT COUNT(*), SUM(Seq) FROM Mov GROUP BY Quando");
    // The one statement whose rows are compared in sequence. Seq breaks ties between equal
    // products, so only one order is right.
    row("order by, kept in order", "SELECT Seq, Produto FROM Mov ORDER BY Produto DESC, Seq");
    // A movement of B2 must come out twice, once with G1 and once with G9.
    row("inner join with a code twice",
        "SELECT m.Seq, p.Grupo FROM Mov m JOIN Prod p ON m.Produto = p.Produto");
    // Prod gets 501 rows against 48 movements, which reverses which side of the join is the
    // smaller.
    row("register larger than the movements",
        "SELECT m.Seq, p.Grupo FROM Mov m JOIN Prod p ON m.Produto = p.Produto", {}, 500);
    row("left joins and group by, as the balance query",
        "SELECT m.Produto, m.Lote, SUM(m.Qtd) Estoque, SUM(m.Seq) Volumes FROM Mov m INNER JOIN "
        "Prod p ON m.Produto = p.Produto LEFT JOIN Grupo g ON p.Grupo = g.Grupo WHERE "
        "m.Cancelado = 'F' AND m.Quando <= :d GROUP BY m.Produto, m.Lote HAVING SUM(m.Qtd) <> 0 "
        "OR SUM(m.Seq) <> 0",
        { { "d", QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC) } });
    row("the same with a group's name",
        "SELECT m.Produto, SUM(m.Qtd) FROM Mov m INNER JOIN Prod p ON m.Produto = p.Produto LEFT "
        "JOIN Grupo g ON p.Grupo = g.Grupo WHERE g.Nome = 'Jeans' GROUP BY m.Produto");
    // The condition on Seq limits the left side to the first ten movements; rows without a Lote
    // pair with none, as NULL equals nothing.
    row("self join", "SELECT a.Seq, b.Seq FROM Mov a JOIN Mov b ON a.Lote = b.Lote AND a.Seq < 0");
    // Texts such as "G0" do not convert to numbers, so no pair may match.
    row("join of text with a number",
        "SELECT m.Seq, p.Produto FROM Mov m JOIN Prod p ON p.Grupo = m.Qtd");
}

void TestParadoxSql::givesPlainSqliteRows()
{
    QFETCH(QString, sql);
    QFETCH(Params, params);
    QFETCH(int, registered);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<TableData> data = tables(registered);
    writeTables(dir.path(), data);
    // Stored forms other writers leave, which must group with the usual ones: -0.0 and a NaN
    // (NULL to SQLite) in records 0 and 1, and bytes after the end of a text in record 7, the
    // one ("B2", no Lote) whose group does not come last among its product's. Records start
    // after the header and the block's six bytes: Produto at 0, Qtd at 15.
    const QString movPath = dir.filePath(QStringLiteral("Mov.DB"));
    // 61 bytes, the sum of the column sizes in order, so record 7 starts 427 bytes after the
    // first.
    const int recordSize = 15 + 8 + 4 + 8 + 20 + 1 + 1 + 4;
    // The header size comes from the file itself. The temporary reader is gone at the end of this
    // statement, before patch() opens the file for writing.
    const qint64 first = engine::paradox::TableReader(movPath).header().headerSize + 6;
    patch(movPath, first + 15, QByteArray::fromHex("7fffffffffffffff"));
    patch(movPath, first + recordSize + 15, QByteArray::fromHex("fff8000000000000"));
    // The length is given because the constructor would otherwise stop at the zero byte and drop
    // the "xyz" after it.
    patch(movPath, first + 7 * recordSize, QByteArray("B2\0xyz", 6));

    // Must come after the patches, since it reads the files.
    sqlite3 *db = plainDatabase(dir.path(), data);
    QStringList expected = plainRows(db, sql, params);
    sqlite3_close(db);
    QStringList ours = ourRows(dir.path(), sql, params);
    // Without ORDER BY the order of rows is free, so both lists are sorted. Repeated rows stay in,
    // so a row given once too often still fails.
    if (!sql.contains(QLatin1String("ORDER BY"))) {
        expected.sort();
        ours.sort();
    }
    QCOMPARE(ours, expected);
}

// The scan compares and copies ASCII text without decoding it, where the code page's ASCII
// bytes are ASCII; 864 has another percent sign at 0x25, and a byte a code page lacks must
// still stop the statement, as the reader does, even in a column only a filter reads.
void TestParadoxSql::keepsTheReadersTextRules_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("stored"); // written over the first record's text
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected"); // the rows, or the start of the error

    // The byte written as '%' here is read as U+066A in this code page, so a shortcut that took it
    // for ASCII would show at once.
    QTest::newRow("864, read") << 864 << QByteArray("50%") << "SELECT Texto FROM T"
                               << QString::fromUtf8("50\u066a");
    QTest::newRow("864, compared")
        << 864 << QByteArray("50%")
        << QString::fromUtf8("SELECT Texto FROM T WHERE Texto = '50\u066a'")
        << QString::fromUtf8("50\u066a");
    // No row may match, and an empty result joins to an empty text.
    QTest::newRow("864, not the ASCII sign")
        << 864 << QByteArray("50%") << "SELECT Texto FROM T WHERE Texto = '50%'" << QString();
    // Only Numero is selected, so the bad byte is met in the filter alone. Ending the comparison
    // with 'F' early, without decoding the rest, would miss the error.
    QTest::newRow("1252, byte it lacks, in a filter")
        << 1252 << QByteArray("F\x81") << "SELECT Numero FROM T WHERE Texto = 'F'"
        << "error: T.DB: record 1: ";
}

void TestParadoxSql::keepsTheReadersTextRules()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, stored);
    QFETCH(QString, sql);
    QFETCH(QString, expected);
#ifdef Q_OS_WIN
    if (codePage == 864)
        QSKIP("wine's table of code page 864 reads 0x25 as '%', not the Arabic percent sign");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("T.DB"));
    engine::paradox::CreateOptions options;
    options.codePage = codePage;
    engine::paradox::createTable(
        path, { alpha("Texto", 10), field("Numero", FieldType::Number) }, options);
    {
        // The block closes the appender before the file is patched. The "x" only makes a record
        // exist; the bytes under test are then written over it, as Texto is the first column.
        engine::paradox::TableAppender appender(path);
        appender.append({ QStringLiteral("x"), 1.0 });
        appender.close();
    }
    patch(path, engine::paradox::TableReader(path).header().headerSize + 6, stored);
    QString got;
    // The result is assigned only after all rows are read, so an error partway leaves the message
    // alone and no partial rows.
    try {
        got = ourRows(dir.path(), sql, {}).join('\n');
    } catch (const engine::Error &error) {
        got = "error: " + error.message();
    }
    // Only the start is compared, which fixes the table and the record number but leaves the rest
    // of the wording free.
    if (expected.startsWith(QLatin1String("error: ")))
        QVERIFY2(got.startsWith(expected), qPrintable(got));
    else
        QCOMPARE(got, expected);
}

// More rows than the scan keeps in memory for a GROUP BY: they are sorted in runs through a
// scratch file, and the groups must still come out whole.
void TestParadoxSql::groupsRowsPastTheSortersMemory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<FieldDesc> fields { alpha("Produto", 15), field("Qtd", FieldType::Number),
        alpha("Lote", 20), alpha("Resto", 40) };
    QList<QVariantList> rows;
    // With a fixed seed std::mt19937 gives the same numbers everywhere, and the braces below
    // evaluate left to right, so the table is the same on each run.
    std::mt19937 random(7);
    // The remainder is cast to int before 100 is taken off, as the generator's unsigned type would
    // wrap below zero: 150 gives 12.5 and 20 gives -20. Quarters are exact in a double, so sums
    // agree whatever the order. There are at most 3000 products times four Lote values, 12000
    // groups, scattered over the table.
    for (int i = 0; i < 40000; ++i)
        rows << QVariantList { QStringLiteral("P%1").arg(random() % 3000),
            double(int(random() % 200) - 100) / 4,
            random() % 5 ? QVariant(QStringLiteral("L%1").arg(random() % 3)) : QVariant(),
            QStringLiteral("%1").arg(i, 40, 10, QLatin1Char('x')) };
    const QList<TableData> data { { "Big.DB", fields, rows } };
    writeTables(dir.path(), data);
    const QString sql = QStringLiteral("SELECT Produto, Lote, SUM(Qtd), COUNT(*) FROM Big GROUP BY "
                                       "Produto, Lote");
    sqlite3 *db = plainDatabase(dir.path(), data);
    QStringList expected = plainRows(db, sql, {});
    sqlite3_close(db);
    const QStringList ours = ourRows(dir.path(), sql, {});
    // A group that came out in pieces adds rows, so the count shows it before the contents are
    // compared.
    QCOMPARE(ours.size(), expected.size());
    QStringList sorted = ours;
    sorted.sort();
    expected.sort();
    QCOMPARE(sorted, expected);
}

void TestParadoxSql::sortsRecordsAcrossRuns_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("budget");
    QTest::addColumn<int>("keySize");
    // Expected number of sorted runs; 0 means the records never left memory.
    QTest::addColumn<int>("runs");
    QTest::newRow("none") << 0 << 1024 << 8 << 0;
    QTest::newRow("in memory") << 50 << 100000 << 20 << 0;
    // The budget counts bytes and a record takes 20, so each run holds just one record.
    QTest::newRow("one record a run") << 7 << 20 << 3 << 7;
    // 1000 bytes hold 50 records, so 5000 records make 100 runs. Three key bytes of three values
    // each allow only 27 keys, so ties reach across many runs.
    QTest::newRow("many runs, short keys") << 5000 << 1000 << 3 << 100;
    // 4000 bytes hold 200 records, which makes 25 runs.
    QTest::newRow("many runs, long keys") << 5000 << 4000 << 12 << 25;
}

// Records of equal keys keep the order they came in, across runs too: a SUM over a group adds
// its rows in table order.
void TestParadoxSql::sortsRecordsAcrossRuns()
{
    QFETCH(int, records);
    QFETCH(int, budget);
    QFETCH(int, keySize);
    QFETCH(int, runs);
    const int recordSize = 20;
    std::mt19937 random(11);
    std::vector<QByteArray> input;
    for (int i = 0; i < records; ++i) {
        QByteArray record(recordSize, '\0');
        for (int k = 0; k < keySize; ++k)
            record[k] = char(random() % 3); // few distinct keys: many ties
        std::memcpy(record.data() + keySize, &i, sizeof i);
        input.push_back(record);
    }
    // The sorter is used in three steps: add() gives room for one record, which the caller fills,
    // finish() ends the input, and next() hands the records out in key order.
    RecordSorter sorter(recordSize, keySize, budget);
    for (const QByteArray &record : input)
        std::memcpy(sorter.add(), record.constData(), recordSize);
    sorter.finish();
    std::vector<QByteArray> expected = input;
    // The reference compares the key bytes alone, as memcmp does, and leaves records of equal keys
    // in input order.
    std::stable_sort(expected.begin(), expected.end(),
        [&](const QByteArray &a, const QByteArray &b) { return std::memcmp(a, b, keySize) < 0; });
    for (const QByteArray &record : expected) {
        const char *got = sorter.next();
        QVERIFY(got);
        // Compares the whole record and not just the key, so that ties given in the wrong order
        // are noticed.
        QCOMPARE(QByteArray(got, recordSize), record);
    }
    // After the last record next() gives null; with no records at all, it does so on the first
    // call.
    QVERIFY(!sorter.next());
    QCOMPARE(sorter.runs(), runs);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestParadoxSql)
#include "tst_paradox_sql.moc"
