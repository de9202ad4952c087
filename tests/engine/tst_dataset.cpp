/*
 * Tests the data components, tables and queries with declared fields, by running them against
 * databases built for the occasion and comparing what they deliver or store with what a separate
 * reader finds in the files. Most tests make a temporary directory, write a table into it, point a
 * connection at the directory, declare fields and then open. Fields are declared before the open
 * because opening is what checks them against the real columns. Some tests go below the components
 * to the session and its row cursors, and one puts a purpose-built driver under them to make an
 * append fail. Expected errors are compared by their full text, so changing a message in the
 * engine means changing it here.
 */
#include "core/sql_parameters.h"
#include "drivers/server_text.h"
#include "engine/connection.h"
#include "engine/dataset.h"
#include "engine/error.h"
#include "tests/engine/dataset_support.h"
#include "tests/engine/firebird_test_server.h"
#include "tests/estoque_fields.h"
#include "tests/real_tables.h"
#include "tests/unprivileged.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace engine;
using namespace datasettest;
using testsupport::estoqueFields;
using testsupport::FirebirdDatabase;
using testsupport::FirebirdServer;

// Lets a column description travel in a QVariant, which is how the data functions below hand
// columns to their tests.
Q_DECLARE_METATYPE(engine::paradox::FieldDesc)

namespace {

// The stock table as the program declares it, over the connection.
struct Estoque
{
    Table table;
    // Pointers to the fields that addField() makes in the table; nothing here deletes them. They
    // stand in the order of the first seven columns of the file, so a position in this list is
    // also a position in a row from readRows(). The file's eighth column, Cancelado, is
    // deliberately left undeclared.
    Field *produto, *quantidade, *tipo, *chave1, *data, *lote, *unidade;
    explicit Estoque(Connection *connection) : table(QStringLiteral("TEstoque"), connection)
    {
        table.setTableName(QStringLiteral("Estoque"));
        produto = table.addField("TEstoqueProduto", "Produto", FieldKind::String, 15);
        quantidade = table.addField("TEstoqueQuantidade", "Quantidade", FieldKind::Float);
        tipo = table.addField("TEstoqueTipo", "Tipo", FieldKind::String, 10);
        chave1 = table.addField("TEstoqueChave1", "Chave1", FieldKind::String, 5);
        data = table.addField("TEstoqueData", "Data", FieldKind::DateTime);
        lote = table.addField("TEstoqueLote", "Lote", FieldKind::String, 20);
        unidade = table.addField("TEstoqueUnidade", "Unidade", FieldKind::Float);
    }
};

// Only adds parameters; the tests open their tables and queries afterwards. With bcd "TRUE" a BCD
// column arrives as packed decimal, which a Float field refuses; with the default "FALSE" it
// arrives as floating point, which a Float field accepts.
void openOn(Connection &connection, const QString &dir, const QString &bcd = "FALSE")
{
    connection.editParams().add(QStringLiteral("PATH=") + dir);
    connection.editParams().add(QStringLiteral("DEFAULT DRIVER=PARADOX"));
    connection.editParams().add(QStringLiteral("ENABLE BCD=") + bcd);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test: it fills the table of rows with which the slot of the same name is then run, once
// per row, so the two names must stay in step.
class TestDataSet : public QObject
{
    Q_OBJECT

private slots:
    void readsRowsInTableOrder();
    void readsFixtureRowsInTableOrder();
    void sqlDeliversWhatTheReaderDelivers_data();
    void sqlDeliversWhatTheReaderDelivers();

    void refusesFieldOnOpen_data();
    void refusesFieldOnOpen();
    void acceptsCompatibleKinds_data();
    void acceptsCompatibleKinds();
    void reachesOnlyDeclaredFields();
    void refusesTableItCannotWriteWhenOpened();

    void postStoresRowAtOnce();
    void insertStartsWithWhatStoreGivesNewRow();
    void closeDropsStartedRow();
    void failedPostLeavesRowUnstored();
    void closingWhatIsNotOpenDoesNothing();

    void derivesParameters_data();
    void derivesParameters();
    void findsParametersAsEveryStoreReadsThem_data();
    void findsParametersAsEveryStoreReadsThem();
    void changingTextClosesQuery();
    void joinsLinesWithCrLf();
    void dateTimeParameterHasDateTimeType();
    void refusesQueryWithoutParameterValue();
    void queryResultIsFixedAtOpen();
    void emptyResultIsAtEofAtOnce();
    void readsNullsAsEmptyAndZero();
    void resultColumnsKeepTheirPlacesAndKinds_data();
    void resultColumnsKeepTheirPlacesAndKinds();
    void insertStatementAppendsThroughTheStore();
    void refusesChangingRowsThroughSql();
    void namesMissingTableOfStatement();
    void refusesTextComparedWithDates_data();
    void refusesTextComparedWithDates();
};

// Every row of our stock database through the table component, in the table's order, as the
// reader delivers it (a NULL text as empty, a NULL number as 0).
void TestDataSet::readsRowsInTableOrder()
{
    QTemporaryDir dir;
    makeStockDatabase(dir.path());
    // The reader goes to the file without the connection or the table component, so the two sides
    // of the comparison reach the rows by different ways.
    const QList<QVariantList> expected = readRows(dir.filePath(QStringLiteral("Estoque.DB")));
    // Fixes the size first: with no rows on either side the loop below would have nothing to
    // compare and would still pass.
    QCOMPARE(expected.size(), 2000);
    Connection connection(QStringLiteral("Confeccao"));
    openOn(connection, dir.path());
    Estoque estoque(&connection);
    estoque.table.open();
    // The order must match the file's columns, because the loop uses the same index f for a field
    // and for a value of the expected row.
    const QList<Field *> fields { estoque.produto, estoque.quantidade, estoque.tipo, estoque.chave1,
        estoque.data, estoque.lote, estoque.unidade };
    int rows = 0;
    for (; !estoque.table.eof(); estoque.table.next(), ++rows) {
        // Checked before expected.at(rows), so a table that delivers too many rows fails here and
        // does not index past the end of the list.
        QVERIFY(rows < expected.size());
        for (int f = 0; f < fields.size(); ++f) {
            const QVariant &want = expected.at(rows).at(f);
            // Compared apart from the value, since an invalid QVariant converts to an empty text
            // or 0 and a NULL would otherwise pass for a stored empty text or zero.
            QCOMPARE(fields.at(f)->isNull(), !want.isValid());
            if (fields.at(f)->kind() == FieldKind::String)
                QCOMPARE(fields.at(f)->asString(), want.toString());
            else if (fields.at(f)->kind() == FieldKind::Float)
                QCOMPARE(fields.at(f)->asFloat(), want.toDouble());
            else
                QCOMPARE(fields.at(f)->asDateTime(), want.toDateTime());
        }
    }
    // Catches the opposite case to the check in the loop: a table that ends too early.
    QCOMPARE(rows, 2000);
}

void TestDataSet::readsFixtureRowsInTableOrder()
{
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-pxlib/stock-2000-seed1/Estoque.DB"));
    const QString fixture = stockFixture();
    Connection connection(QStringLiteral("Confeccao"));
    openOn(connection, fixture);
    Estoque estoque(&connection);
    estoque.table.open();
    // The first rows as the fixture's manifest lists them.
    QCOMPARE(estoque.produto->asString(), QStringLiteral("VES-00031"));
    QCOMPARE(estoque.quantidade->asFloat(), 50.75);
    QCOMPARE(estoque.tipo->asString(), QStringLiteral("TRANSF"));
    QCOMPARE(estoque.chave1->asString(), QStringLiteral("66141"));
    QCOMPARE(estoque.data->asDateTime(), at(2024, 7, 23, 0, 37, 57));
    QCOMPARE(estoque.lote->asString(), QStringLiteral("L00031-01"));
    QCOMPARE(estoque.unidade->asFloat(), 12.0);
    // Two steps go from the first row to the third, the first one looked at here that has no Lote.
    estoque.table.next();
    estoque.table.next();
    QCOMPARE(estoque.produto->asString(), QStringLiteral("BLU-00030"));
    QVERIFY(estoque.lote->isNull());
    QCOMPARE(estoque.lote->asString(), QString());
    QCOMPARE(estoque.data->asDateTime(), at(2025, 7, 12));
    // Three rows have been visited and the cursor stands on the third. The loop therefore moves
    // before it tests for the end, and counts the remaining 1997 to reach 2000.
    int rows = 3;
    for (estoque.table.next(); !estoque.table.eof(); estoque.table.next())
        ++rows;
    QCOMPARE(rows, 2000);
    // Past the last row the fields are null; they do not keep the values of the row before.
    QVERIFY(estoque.produto->isNull());
}

void TestDataSet::sqlDeliversWhatTheReaderDelivers_data()
{
    QTest::addColumn<QString>("source"); // ours (makeStockDatabase()), or pxlib's shared one
    QTest::newRow("ours") << "ours";
    QTest::newRow("pxlib's") << "pxlib's";
}

// The virtual table decodes the common field types itself, for speed; every value of the
// stock databases must come out as the reader decodes it.
void TestDataSet::sqlDeliversWhatTheReaderDelivers()
{
    QFETCH(QString, source);
    QTemporaryDir ours;
    QString fixture = ours.path();
    if (source == QLatin1String("ours")) {
        makeStockDatabase(fixture);
    } else {
        ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-pxlib/stock-2000-seed1/Estoque.DB"));
        fixture = stockFixture();
    }
    for (const QString table :
        { "Estoque", "Cad_Produtos", "Cad_Grupos", "Cad_SuperGruposProdutos" }) {
        // The expected rows hold every column of the file, not just those a component declares, so
        // the check also covers columns that the table tests leave out.
        const QList<QVariantList> expected = readRows(QDir(fixture).filePath(table + ".DB"));
        // The lambda is called on the spot to build the parameters inside the expression. The
        // session is opened directly, with no Connection or Query between the test and the store.
        std::unique_ptr<Session> session = openSession("STANDARD", [&] {
            ParamLines p;
            p.add("PATH=" + fixture);
            return p;
        }());
        // There is no ORDER BY: the rows are expected in the order the reader finds them, and the
        // columns in the order of the file.
        std::unique_ptr<RowCursor> cursor = session->execute("SELECT * FROM " + table, {});
        QList<QVariantList> got;
        while (cursor->next()) {
            QVariantList row;
            for (int i = 0; i < cursor->columns().size(); ++i)
                row.append(cursor->value(i));
            got.append(row);
        }
        // Must precede the loop, which indexes both lists with the same r and would run past the
        // shorter expected list.
        QCOMPARE(got.size(), expected.size());
        for (int r = 0; r < got.size(); ++r)
            QCOMPARE(got.at(r), expected.at(r));
    }
}

void TestDataSet::refusesFieldOnOpen_data()
{
    QTest::addColumn<QList<FieldDesc>>("fields");
    QTest::addColumn<QString>("bcd"); // empty: the table is on the Firebird server
    QTest::addColumn<QString>("message");
    // Each case starts from the good columns and spoils one of them in its own place, so the other
    // declared fields still match and the message can only be about the spoiled one. Positions
    // count from 0: 0 is Produto, 1 Quantidade, 4 Data, 5 Lote and 6 Unidade.
    QList<FieldDesc> integerQuantidade = estoqueFields();
    integerQuantidade[1] = field("Quantidade", FieldType::Long);
    QTest::newRow("integer Quantidade")
        << integerQuantidade << "FALSE"
        << "TEstoque: Type mismatch for field 'Quantidade', expecting: Float actual: Integer";
    QList<FieldDesc> shortUnidade = estoqueFields();
    shortUnidade[6] = field("Unidade", FieldType::Short);
    QTest::newRow("short Unidade")
        << shortUnidade << "FALSE"
        << "TEstoque: Type mismatch for field 'Unidade', expecting: Float actual: SmallInt";
    QList<FieldDesc> autoIncQuantidade = estoqueFields();
    autoIncQuantidade[1] = field("Quantidade", FieldType::AutoInc);
    QTest::newRow("autoincrement Quantidade")
        << autoIncQuantidade << "FALSE"
        << "TEstoque: Type mismatch for field 'Quantidade', expecting: Float actual: AutoInc";
    // The column type alone does not decide this case: acceptsCompatibleKinds() reads a BCD column
    // into a Float field with the parameter at "FALSE".
    QList<FieldDesc> bcdQuantidade = estoqueFields();
    bcdQuantidade[1] = field("Quantidade", FieldType::BCD);
    QTest::newRow("BCD delivered as packed decimal")
        << bcdQuantidade << "TRUE"
        << "TEstoque: Type mismatch for field 'Quantidade', expecting: Float actual: BCD";
    QList<FieldDesc> numberProduto = estoqueFields();
    numberProduto[0] = field("Produto", FieldType::Number);
    QTest::newRow("number Produto")
        << numberProduto << "FALSE"
        << "TEstoque: Type mismatch for field 'Produto', expecting: String actual: Float";
    QList<FieldDesc> alphaData = estoqueFields();
    alphaData[4] = alpha("Data", 10);
    QTest::newRow("text Data")
        << alphaData << "FALSE"
        << "TEstoque: Type mismatch for field 'Data', expecting: DateTime actual: String";
    // Removing position 5 leaves the other six declared fields with their columns, so only Lote is
    // missing. This is reported as a different error class from a kind that does not fit.
    QList<FieldDesc> noLote = estoqueFields();
    noLote.removeAt(5);
    QTest::newRow("no Lote") << noLote << "FALSE"
                             << "TEstoque: Field 'Lote' not found";
    // The server names its columns in capitals; the message keeps the declared spelling.
    QTest::newRow("integer Quantidade, Firebird")
        << integerQuantidade << ""
        << "TEstoque: Type mismatch for field 'Quantidade', expecting: Float actual: Integer";
    QTest::newRow("no Lote, Firebird") << noLote << ""
                                       << "TEstoque: Field 'Lote' not found";
}

void TestDataSet::refusesFieldOnOpen()
{
    QFETCH(QList<FieldDesc>, fields);
    QFETCH(QString, bcd);
    QFETCH(QString, message);
    QTemporaryDir dir;
    std::unique_ptr<FirebirdDatabase> database; // outlives the connection, which attaches to it
    Connection connection("Confeccao");
    // An empty bcd picks the Firebird server; any other value is passed on as the ENABLE BCD
    // setting of a directory table.
    if (bcd.isEmpty()) {
        QString noServer;
        const FirebirdServer server = FirebirdServer::fromEnvironment(&noServer);
        // Without a server only the Firebird rows are skipped, since each data row is a run of its
        // own; the directory rows still count.
        if (!noServer.isEmpty())
            QSKIP(qPrintable(noServer));
        database = std::make_unique<FirebirdDatabase>(server, "tst_dataset", "WIN1252");
        connection.setDriverName("INTRBASE");
        connection.editParams() = database->params();
        // The table is made through the connection's own session, so the connection is already in
        // use when the component opens on it below.
        makeFirebirdTable(connection.session(), "Estoque", fields);
    } else {
        makeTable(dir.path(), "Estoque.DB", fields);
        openOn(connection, dir.path(), bcd);
    }
    Estoque estoque(&connection);
    try {
        estoque.table.open();
        // QFAIL records the failure and leaves the function, so an open that wrongly succeeds does
        // not go on to the checks below.
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
        // The class is checked along with the text, and in both directions: a missing field must
        // raise FieldNotFoundError and a wrong kind must not, with the reverse for
        // TypeMismatchError. Catching by reference keeps the dynamic type that the casts look at.
        QCOMPARE(
            bool(dynamic_cast<const FieldNotFoundError *>(&error)), message.endsWith("not found"));
        QCOMPARE(bool(dynamic_cast<const TypeMismatchError *>(&error)),
            message.contains("Type mismatch"));
    }
    // A refused open must leave the table closed, not half open with some fields bound.
    QVERIFY(!estoque.table.active());
}

void TestDataSet::acceptsCompatibleKinds_data()
{
    QTest::addColumn<FieldDesc>("column");
    QTest::addColumn<QString>("declaredAs"); // "Float" or "DateTime"
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("read"); // asString of the stored value
    // The amounts 12.5 and -3.25 have exact binary forms, so the text read back shows no rounding.
    QTest::newRow("currency") << field("X", FieldType::Currency) << "Float" << QVariant(12.5)
                              << "12.5";
    QTest::newRow("BCD delivered as floating point")
        << field("X", FieldType::BCD) << "Float" << QVariant(-3.25) << "-3.25";
    QTest::newRow("date") << field("X", FieldType::Date) << "DateTime"
                          << QVariant(QDate(2024, 2, 29)) << "2024-02-29";
    // A time alone has no day, so as a DateTime it falls on 1899-12-30, and the text shows that
    // day. The date case above is the counterpart: at midnight the text has no time part.
    QTest::newRow("time") << field("X", FieldType::Time) << "DateTime"
                          << QVariant(QTime(11, 11, 11)) << "1899-12-30 11:11:11";
    // The milliseconds must survive both the storing and the conversion to text.
    QTest::newRow("timestamp") << field("X", FieldType::Timestamp) << "DateTime"
                               << QVariant(at(2013, 8, 20, 1, 39, 21, 671))
                               << "2013-08-20 01:39:21.671";
}

void TestDataSet::acceptsCompatibleKinds()
{
    QFETCH(FieldDesc, column);
    QFETCH(QString, declaredAs);
    QFETCH(QVariant, stored);
    QFETCH(QString, read);
    QTemporaryDir dir;
    makeTable(dir.path(), "T.DB", { column }, { { stored } });
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Table table("TT", &connection);
    // The file is T.DB and the table is named "t" without an extension: the directory store finds
    // the file regardless of case.
    table.setTableName("t");
    // Every value of declaredAs other than "Float" gives a DateTime field, so a data row that
    // needs a third kind needs a change here too.
    Field *x = table.addField(
        "TTX", "X", declaredAs == "Float" ? FieldKind::Float : FieldKind::DateTime);
    table.open();
    QCOMPARE(x->asString(), read);
}

void TestDataSet::reachesOnlyDeclaredFields()
{
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields());
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Estoque estoque(&connection);
    estoque.table.open();
    try {
        // Cancelado is a column of the file, but Estoque does not declare it. The lookup goes
        // through the declared fields alone, so a column that exists is still reported as not
        // found.
        estoque.table.fieldByName("Cancelado");
        QFAIL("no error raised");
    } catch (const FieldNotFoundError &error) {
        QCOMPARE(error.message(), QStringLiteral("TEstoque: Field 'Cancelado' not found"));
    }
}

// A table the user may not write is refused when it is opened for appends, before a row is
// read; opened for reading only, it reads, and refuses an insert.
void TestDataSet::refusesTableItCannotWriteWhenOpened()
{
#ifdef Q_OS_WIN
    QSKIP("no unprivileged user on Windows: wine run as root writes a read-only file all the same");
#endif
    QTemporaryDir dir;
    // A temporary directory is open to its owner alone. Others need read and execute rights on it,
    // or the open would fail on the directory before it reached the file this test is about.
    QVERIFY(QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther));
    makeTable(dir.path(), "Estoque.DB", estoqueFields(),
        { { "P1", 1.0, "ENTRADA", "1", at(2024, 1, 1), "L1", 2.0, "F" } });
    const QString path = dir.filePath("Estoque.DB");
    // Taken away only after makeTable() has written the row, leaving reading to the owner and to
    // others.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Estoque estoque(&connection);
    // Declared last, so that the files are prepared before it takes effect and it is destroyed
    // before the table, the connection and the directory, whose removal comes at the very end.
    // Both opens below happen while it is in force.
    const testsupport::AsUnprivileged unprivileged;
    try {
        estoque.table.open();
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(),
            QStringLiteral("Table 'Estoque' cannot be opened for writing: '%1': Permission "
                           "denied")
                .arg(path));
    }
    QVERIFY(!estoque.table.active());

    // Set while the table is closed, after the refused open. The same object can then be opened
    // again, this time without asking for the right to write.
    estoque.table.setReadOnly(true);
    estoque.table.open();
    QVERIFY(!estoque.table.eof());
    try {
        estoque.table.insert();
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(),
            QStringLiteral("TEstoque: cannot insert: the table is open for reading only"));
    }
}

void TestDataSet::postStoresRowAtOnce()
{
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields(),
        { { "P1", 1.0, "ENTRADA", "1", at(2024, 1, 1), "L1", 2.0, "F" } });
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Estoque estoque(&connection);
    estoque.table.open();
    estoque.table.insert();
    // The fields are set in another order than the columns of the file; post() has to put each
    // value in its own column, which the comparison of the whole row below checks.
    estoque.data->setAsDateTime(QDateTime(QDate(2024, 3, 31), QTime(0, 0), Qt::LocalTime));
    estoque.chave1->setAsString("BAL");
    // Fields cut a text to their declared size without an error: the first 15 characters,
    // "CAMISA-LONGA-AZ", are what the file holds afterwards.
    estoque.produto->setAsString("CAMISA-LONGA-AZUL-01"); // 20 characters into 15
    // Negative zero compares equal to 0.0, which is how the expected row below writes it.
    estoque.quantidade->setAsFloat(-0.0);
    estoque.unidade->setAsFloat(-7.5);
    estoque.tipo->setAsString("BLExtra");
    estoque.table.post();
    // Stored before the table closes: another reader sees it now.
    const QList<QVariantList> rows = readRows(dir.filePath("Estoque.DB"));
    QCOMPARE(rows.size(), 2);
    // Two values are null for different reasons: Lote is declared but was not set, and Cancelado
    // has no field at all, so it keeps what the store gives a new row.
    QCOMPARE(rows.at(1),
        (QVariantList { "CAMISA-LONGA-AZ", 0.0, "BLExtra", "BAL", at(2024, 3, 31), QVariant(), -7.5,
            QVariant() }));
    // The cursor stays where it was.
    QCOMPARE(estoque.produto->asString(), QStringLiteral("P1"));
}

void TestDataSet::insertStartsWithWhatStoreGivesNewRow()
{
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields(),
        { { "P1", 1.0, "ENTRADA", "1", at(2024, 1, 1), "L1", 2.0, "F" } });
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Estoque estoque(&connection);
    estoque.table.open();
    estoque.table.insert();
    // The cursor stands on P1, whose declared columns are all filled, so a field that still showed
    // the current row would not be null here.
    for (Field *field : estoque.table.fields())
        QVERIFY2(field->isNull(), qPrintable(field->fieldName()));
    // A null number reads as 0, so isNull() is the way to tell it from a stored zero.
    QCOMPARE(estoque.quantidade->asFloat(), 0.0);
}

void TestDataSet::closeDropsStartedRow()
{
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields());
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Estoque estoque(&connection);
    estoque.table.open();
    estoque.table.insert();
    estoque.produto->setAsString("P9");
    // Closed without a post: the started row is dropped silently, neither stored nor reported as
    // an error.
    estoque.table.close();
    QVERIFY(readRows(dir.filePath("Estoque.DB")).isEmpty());
    // Reopening must start afresh from the file, which has no rows, and must not bring back the
    // row that was begun.
    estoque.table.open();
    QVERIFY(estoque.table.eof());
}

namespace {

// A store that refuses the n-th append, to see what a failed post leaves.
class RefusingTable : public TableHandle
{
public:
    // Counting starts at 1 and includes the refused call. With refuse set to 2, the first append
    // is stored, the second throws and a third would be stored again. The list belongs to the
    // caller and must outlive the table.
    RefusingTable(int refuse, QList<QVariantList> *stored) : m_refuse(refuse), m_stored(stored)
    {
        m_columns = { { "Produto", ColumnKind::String, 15 } };
    }
    const ColumnList &columns() const override { return m_columns; }
    std::unique_ptr<RowCursor> scan() override
    {
        // The test needs no rows to read, only a valid cursor: next() answers false at once, so
        // the table opens at its end.
        struct Empty : RowCursor
        {
            ColumnList c;
            const ColumnList &columns() const override { return c; }
            bool next() override { return false; }
            QVariant value(int) const override { return {}; }
        };
        return std::make_unique<Empty>();
    }
    // One null value for the one column; the list must have as many entries as columns() has.
    QVariantList newRow() const override { return { QVariant() }; }
    void append(const QVariantList &row) override
    {
        // Counts before comparing and throws before storing, so a refused row leaves no trace in
        // the list.
        if (++m_calls == m_refuse)
            throw Error("Estoque.DB: record refused by the test store");
        m_stored->append(row);
    }

private:
    int m_refuse;
    int m_calls = 0;
    QList<QVariantList> *m_stored;
    ColumnList m_columns;
};

// Kept outside the session and the table so that the test can look at it after they are gone. It
// lives as long as the program, so the test clears it before use.
QList<QVariantList> refusedStore;

class RefusingSession : public Session
{
public:
    std::unique_ptr<TableHandle> openTable(const QString &) override
    {
        // Each opening gets a new handle with its own count, so the refusal falls on the second
        // append after an open, while all handles share one list.
        return std::make_unique<RefusingTable>(2, &refusedStore);
    }
    std::unique_ptr<RowCursor> execute(const QString &, const QList<BoundParam> &) override
    {
        throw Error("no SQL here");
    }
};

} // namespace

void TestDataSet::failedPostLeavesRowUnstored()
{
    refusedStore.clear();
    // Ties the name to a function that makes a session; the connection below picks it by
    // setDriverName(). The connection parameters are ignored.
    registerDriver(
        "REFUSING", [](const ParamLines &) { return std::make_unique<RefusingSession>(); });
    Connection connection("Confeccao");
    connection.setDriverName("REFUSING");
    Table table("TEstoque", &connection);
    table.setTableName("Estoque");
    Field *produto = table.addField("TEstoqueProduto", "Produto", FieldKind::String, 15);
    table.open();
    table.insert();
    produto->setAsString("P1");
    table.post();
    table.insert();
    produto->setAsString("P2");
    try {
        // The second append of this handle, the one the store refuses. The store's error must come
        // through post() with its text unchanged.
        table.post();
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), QStringLiteral("Estoque.DB: record refused by the test store"));
    }
    QCOMPARE(refusedStore, QList<QVariantList> { { "P1" } });
    // Still started: the row is there to be posted again or dropped.
    QCOMPARE(produto->asString(), QStringLiteral("P2"));
    // Closing must drop the refused row, not try it again. A third append would be accepted by the
    // store, so a retry would show as a size of 2 below.
    table.close();
    QCOMPARE(refusedStore.size(), 1);
}

void TestDataSet::closingWhatIsNotOpenDoesNothing()
{
    Connection connection("Confeccao");
    Table table("TEstoque", &connection);
    Query query("QEstoque", &connection);
    // The connection has no driver and no parameters. Closing must not connect it as a side
    // effect, which the last check looks at.
    table.close();
    query.close();
    QVERIFY(!table.active());
    QVERIFY(!connection.connected());
}

void TestDataSet::derivesParameters_data()
{
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QStringList>("params");
    QTest::newRow("one parameter")
        << QStringList { "SELECT * FROM E", "WHERE Data <= :Data" } << QStringList { "Data" };
    QTest::newRow("colon inside a literal") << QStringList { "WHERE D = 'Moda: Praia'",
        "  AND Data <= :Data" } << QStringList { "Data" };
    // The doubled quote stands for one quote inside the literal and does not end it. Read as an
    // end, it would leave :x outside and make it a parameter.
    QTest::newRow("escaped quote before a colon in a literal")
        << QStringList { "WHERE D = 'Linha D''Água :x'", "  AND Data <= :Data" }
        << QStringList { "Data" };
    QTest::newRow("two parameters in order of appearance") << QStringList { "WHERE S = :Supergrupo",
        "  AND Data <= :Data" } << QStringList { "Supergrupo", "Data" };
    // Names are compared without regard to case, and the spelling met first is the one that is
    // kept.
    QTest::newRow("a name used twice is one parameter")
        << QStringList { "WHERE A = :Data OR B = :DATA" } << QStringList { "Data" };
    // The line comment stops at the end of its line, so :Yes on the next line must still be found.
    // This depends on the lines being joined with a line break.
    QTest::newRow("quoted identifier and comment")
        << QStringList { "SELECT \"a:b\" FROM E -- :nope", "WHERE x = :Yes /* :no */" }
        << QStringList { "Yes" };
    QTest::newRow("colon without a name") << QStringList { "SELECT 1 : 2" } << QStringList {};
}

void TestDataSet::derivesParameters()
{
    QFETCH(QStringList, sql);
    QFETCH(QStringList, params);
    // The parameters come from the text alone, so the query needs no connection until it is run.
    Query query("QEstoque", nullptr);
    query.setSql(sql);
    QStringList names;
    for (const QueryParam &param : query.params())
        names.append(param.name);
    QCOMPARE(names, params);
}

void TestDataSet::findsParametersAsEveryStoreReadsThem_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("marks"); // each :Name, in order, as written
    QTest::addColumn<QString>("positional"); // what a server driver sends
    // Column V from the directory store, each parameter set to its own name; none where
    // SQLite reads the text otherwise.
    QTest::addColumn<QString>("v");
    QTest::newRow("one parameter")
        << "SELECT :Data AS V" << QStringList { "Data" } << "SELECT ? AS V"
        << "Data";
    QTest::newRow("'$' inside a name, as in SQLite and the servers' identifiers")
        << "SELECT :Preco$Venda AS V" << QStringList { "Preco$Venda" } << "SELECT ? AS V"
        << "Preco$Venda";
    QTest::newRow("a name ends at punctuation")
        << "SELECT :A||:B AS V" << QStringList { "A", "B" } << "SELECT ?||? AS V"
        << "AB";
    QTest::newRow("letters outside ASCII")
        << "SELECT :Preço AS V" << QStringList { "Preço" } << "SELECT ? AS V"
        << "Preço";
    // The marks keep both spellings, one for each place in the text, while the query offers its
    // caller a single parameter to set.
    QTest::newRow("a name twice, in two spellings")
        << "SELECT :Data AS V, :DATA AS W" << QStringList { "Data", "DATA" }
        << "SELECT ? AS V, ? AS W"
        << "Data";
    QTest::newRow("colon in a literal with a doubled quote")
        << "SELECT 'D''Água :no' AS T, :Yes AS V" << QStringList { "Yes" }
        << "SELECT 'D''Água :no' AS T, ? AS V"
        << "Yes";
    QTest::newRow("quoted identifier") << "SELECT 1 AS \"a:b\", :Yes AS V" << QStringList { "Yes" }
                                       << "SELECT 1 AS \"a:b\", ? AS V"
                                       << "Yes";
    QTest::newRow("comments") << "SELECT :Yes AS V -- :no\r\n/* :no */" << QStringList { "Yes" }
                              << "SELECT ? AS V -- :no\r\n/* :no */"
                              << "Yes";
    // A server's array slice; SQLite would take ':2' for a parameter and ask for its value.
    QTest::newRow("colon before a digit")
        << "SELECT A[1:2] FROM T" << QStringList {} << "SELECT A[1:2] FROM T" << QString();
    QTest::newRow("colon at the end")
        << "SELECT 1 :" << QStringList {} << "SELECT 1 :" << QString();
}

// The names a query asks its caller to set are the ones each store runs it with: the server
// drivers' '?' stand where the data component found parameters, and the directory store,
// which leaves the parsing to SQLite, binds every one of them.
void TestDataSet::findsParametersAsEveryStoreReadsThem()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, marks);
    QFETCH(QString, positional);
    QFETCH(QString, v);
    QStringList found;
    for (const SqlParameter &mark : sqlParameters(sql)) {
        // A mark covers the colon and the name together. In "SELECT :Data AS V" it starts at 7 and
        // is 5 long.
        QCOMPARE(sql.mid(mark.start, mark.length), QLatin1Char(':') + mark.name);
        found.append(mark.name);
    }
    QCOMPARE(found, marks);

    // Works out what the query should offer: the marks in order, without repeats in any case, each
    // in its first spelling. { "Data", "DATA" } gives { "Data" }.
    QStringList distinct;
    for (const QString &name : marks) {
        if (!distinct.contains(name, Qt::CaseInsensitive))
            distinct.append(name);
    }
    Query query("QTeste", nullptr);
    query.setSql({ sql });
    QStringList derived;
    for (const QueryParam &param : query.params())
        derived.append(param.name);
    QCOMPARE(derived, distinct);

    const servers::PositionalSql sent = servers::toPositional(query.text(), derived);
    // Apart from the marks the text must be untouched. The line break at the end comes from
    // query.text(), which closes every line with one, the last included.
    QCOMPARE(sent.text, positional + QStringLiteral("\r\n"));
    // There is one name for each '?', repeats included, because a positional statement takes a
    // value for every place. "SELECT :Data AS V, :DATA AS W" sends two values, though the caller
    // sets one.
    QCOMPARE(sent.names, marks);

    // Texts that SQLite reads otherwise are checked only up to here and are not run.
    if (v.isEmpty())
        return;
    QTemporaryDir dir;
    // The directory stays empty, since the statements that are run name no table.
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Query run("QTeste", &connection);
    run.setSql({ sql });
    // Each parameter gets its own name as its value, so the result shows which one was bound
    // where: ":A||:B" must give "AB".
    for (const QString &name : derived)
        run.paramByName(name).value = name;
    Field *field = run.addField("QTesteV", "V", FieldKind::String, 20);
    run.open();
    QVERIFY(!run.eof());
    QCOMPARE(field->asString(), v);
}

void TestDataSet::changingTextClosesQuery()
{
    QTemporaryDir dir;
    makeTable(dir.path(), "Cad_Grupos.DB", { alpha("Grupo", 5) }, { { "G1" } });
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Query query("QGrupos", &connection);
    query.setSql({ "SELECT Grupo FROM Cad_Grupos", "WHERE Grupo <> :Skip" });
    query.paramByName("Skip").value = QString("X");
    query.open();
    QVERIFY(query.active());
    // The new line goes between the two existing ones. The text now has two WHERE clauses and
    // could not be run, but only the closing and the parameters matter here.
    query.insertLine(1, "WHERE Grupo = :Only");
    QVERIFY(!query.active());
    // The parameter known before keeps its place, though the new line comes first.
    QCOMPARE(query.params().size(), 2);
    QCOMPARE(query.params().at(0).name, QStringLiteral("Skip"));
    QCOMPARE(query.params().at(1).name, QStringLiteral("Only"));
    // A value set before the change stays with its name.
    QCOMPARE(query.paramByName("skip").value, QVariant(QString("X")));
    try {
        // With three lines the valid positions are 0 to 3, where 3 adds a line after the last; 4
        // is the first one refused.
        query.insertLine(4, "x");
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), QStringLiteral("QGrupos: line position 4 is out of range 0..3"));
    }
}

void TestDataSet::joinsLinesWithCrLf()
{
    Query query("QEstoque", nullptr);
    // The spaces at both ends of the second line must survive, and the last line gets its CRLF
    // like the others.
    query.setSql({ "SELECT 1", "  FROM x " });
    QCOMPARE(query.text(), QStringLiteral("SELECT 1\r\n  FROM x \r\n"));
}

void TestDataSet::dateTimeParameterHasDateTimeType()
{
    Query query("QEstoque", nullptr);
    query.setSql({ "WHERE Data <= :Data" });
    query.paramByName("Data").setAsDateTime(QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    // The type is checked by itself, because toDateTime() would also convert a suitable text. It
    // matters to the directory store, which refuses a text compared with a date column.
    QCOMPARE(query.params().at(0).value.typeId(), QMetaType::QDateTime);
    QCOMPARE(query.params().at(0).value.toDateTime(), at(2024, 5, 1));
}

void TestDataSet::refusesQueryWithoutParameterValue()
{
    QTemporaryDir dir;
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Query query("QEstoque", &connection);
    // The statement names no table, so the value that was not set is the only thing that can be
    // wrong with it.
    query.setSql({ "SELECT 1 WHERE 2 <= :Data" });
    try {
        query.open();
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), QStringLiteral("QEstoque: No value for parameter 'Data'"));
    }
}

void TestDataSet::queryResultIsFixedAtOpen()
{
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields(),
        { { "P1", 1.0, "E", "1", at(2024, 1, 1), "L1", 2.0, "F" },
            { "P2", 3.0, "E", "2", at(2024, 1, 2), QVariant(), 4.0, "F" } });
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Query query("QEstoque", &connection);
    query.setSql({ "SELECT Produto FROM Estoque" });
    Field *produto = query.addField("QEstoqueProduto", "Produto", FieldKind::String, 15);
    // Opened before the other table adds its rows: what the query delivers from here on is settled
    // by this call, even though its rows are read only after the appends.
    query.open();
    Estoque estoque(&connection);
    estoque.table.open();
    for (const char *name : { "P3", "P4" }) {
        estoque.table.insert();
        estoque.produto->setAsString(name);
        estoque.table.post();
    }
    QStringList seen;
    for (; !query.eof(); query.next())
        seen.append(produto->asString());
    QCOMPARE(seen, (QStringList { "P1", "P2" }));
    // A query sees new rows only by being run again, so it is closed and reopened with the same
    // text and the same field.
    query.close();
    query.open();
    seen.clear();
    for (; !query.eof(); query.next())
        seen.append(produto->asString());
    QCOMPARE(seen, (QStringList { "P1", "P2", "P3", "P4" }));
}

void TestDataSet::emptyResultIsAtEofAtOnce()
{
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields());
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Query query("QEstoque", &connection);
    // The grouping is what makes the result empty. SUM over no rows without GROUP BY would give
    // one row with a NULL in it.
    query.setSql({ "SELECT SUM(Quantidade) Estoque FROM Estoque GROUP BY Produto" });
    Field *sum = query.addField("QEstoqueEstoque", "Estoque", FieldKind::Float);
    query.open();
    QVERIFY(query.eof());
    // With no row to stand on, the field reads as null and does not raise an error.
    QVERIFY(sum->isNull());
}

void TestDataSet::readsNullsAsEmptyAndZero()
{
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields(),
        { { "P1", QVariant(), "E", "1", at(2024, 1, 1), QVariant(), QVariant(), "F" } });
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Query query("QEstoque", &connection);
    // SUM over nothing but NULLs is NULL in SQL, not 0, so Volumes must arrive as null and become
    // 0 only when it is read as a number.
    query.setSql({ "SELECT Lote, SUM(Unidade) Volumes FROM Estoque GROUP BY Lote" });
    Field *lote = query.addField("QEstoqueLote", "Lote", FieldKind::String, 20);
    Field *volumes = query.addField("QEstoqueVolumes", "Volumes", FieldKind::Float);
    query.open();
    QVERIFY(!query.eof());
    QVERIFY(lote->isNull());
    QCOMPARE(lote->asString(), QString());
    QVERIFY(volumes->isNull());
    QCOMPARE(volumes->asFloat(), 0.0);
    // The single stored row makes a single group, with NULL as its key.
    query.next();
    QVERIFY(query.eof());
}

void TestDataSet::resultColumnsKeepTheirPlacesAndKinds_data()
{
    QTest::addColumn<QString>("sql");
    // Each entry is written as the test builds it from the cursor, for example "Produto String
    // 15"; numbers have size 0.
    QTest::addColumn<QStringList>("columns"); // name, kind, size
    QTest::addColumn<QList<QVariantList>>("rows");
    // Rows without a Lote form one group and sort first: for P1 these are 1.5 and 2.0, giving N 2,
    // Q 3.5 and T "SAIDA", the greater of SAIDA and ENTRADA. T has size 7 because an expression
    // has no declared size and takes that of its longest value, "ENTRADA".
    QTest::newRow("expressions between table columns")
        << "SELECT COUNT(*) N, Produto, SUM(Quantidade) Q, Lote, MAX(Tipo) T FROM Estoque "
           "GROUP BY Produto, Lote ORDER BY Produto, Lote"
        << QStringList { "N Integer 0", "Produto String 15", "Q Float 0", "Lote String 20",
               "T String 7" }
        << QList<QVariantList> { { 2LL, "P1", 3.5, QVariant(), "SAIDA" },
               { 1LL, "P1", -1.0, "L1", "ENTRADA" }, { 1LL, "P2", 4.0, "L2", "AJUSTE" } };
    QTest::newRow("table columns only")
        << "SELECT Lote, Produto FROM Estoque WHERE Lote IS NOT NULL ORDER BY Lote"
        << QStringList { "Lote String 20", "Produto String 15" }
        << QList<QVariantList> { { "L1", "P1" }, { "L2", "P2" } };
    // An expression has no values here to take its kind from, so even MAX over a text column comes
    // out as Float. Produto keeps the kind and size its table declares.
    QTest::newRow("expressions over no rows")
        << "SELECT Produto, SUM(Quantidade) Q, MAX(Tipo) T FROM Estoque WHERE Produto = 'X' "
           "GROUP BY Produto"
        << QStringList { "Produto String 15", "Q Float 0", "T Float 0" } << QList<QVariantList> {};
}

// Columns with a declared type are converted as the rows arrive and expressions only at the
// end, from all their values; each value must still land in its own row and column.
void TestDataSet::resultColumnsKeepTheirPlacesAndKinds()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, columns);
    QFETCH(QList<QVariantList>, rows);
    QTemporaryDir dir;
    // The rows are stored in another order than any result above expects, and the two that share a
    // group are not neighbours, so values put in the wrong row would show.
    makeTable(dir.path(), "Estoque.DB", estoqueFields(),
        { { "P1", 1.5, "SAIDA", "1", at(2024, 1, 1), QVariant(), 1.0, "F" },
            { "P2", 4.0, "AJUSTE", "2", at(2024, 1, 2), "L2", 1.0, "F" },
            { "P1", -1.0, "ENTRADA", "3", at(2024, 1, 3), "L1", 1.0, "F" },
            { "P1", 2.0, "ENTRADA", "4", at(2024, 1, 4), QVariant(), 1.0, "F" } });
    ParamLines params;
    params.add("PATH=" + dir.path());
    std::unique_ptr<Session> session = openSession("STANDARD", params);
    std::unique_ptr<RowCursor> cursor = session->execute(sql, {});
    QStringList gotColumns;
    // The columns are read before the first next(), so their kinds and sizes must already be
    // settled when execute() returns.
    for (const ColumnInfo &column : cursor->columns())
        gotColumns.append(QStringLiteral("%1 %2 %3")
                              .arg(column.name, columnKindName(column.kind))
                              .arg(column.size));
    QCOMPARE(gotColumns, columns);
    QList<QVariantList> got;
    while (cursor->next()) {
        QVariantList row;
        for (int i = 0; i < cursor->columns().size(); ++i)
            row.append(cursor->value(i));
        got.append(row);
    }
    QCOMPARE(got, rows);
}

void TestDataSet::insertStatementAppendsThroughTheStore()
{
    QTemporaryDir dir;
    // The file name is in capitals and the statement says Estoque: the statement must find the
    // existing file regardless of case.
    makeTable(dir.path(), "ESTOQUE.DB", estoqueFields());
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Query query("QInsert", &connection);
    // Mixes parameters with literals in one row. The last text holds a doubled quote and a colon,
    // neither of which may end the literal or start a parameter.
    query.setSql({ "INSERT INTO Estoque (Produto, Quantidade, Data, Lote, Cancelado)",
        "VALUES (:Produto, -2.5, :Data, 'it''s: a lot', 'F')" });
    query.paramByName("Produto").value = QString("Calça");
    query.paramByName("Data").setAsDateTime(at(2024, 6, 30, 23, 59, 59, 999));
    // An INSERT delivers no rows, so it is run with execSql() and not with open().
    query.execSql();
    // The row comes back in the order of the file's columns, not in that of the statement. Tipo,
    // Chave1 and Unidade are not named there and are null; the milliseconds and the letter outside
    // ASCII must be stored whole.
    QCOMPARE(readRows(dir.filePath("ESTOQUE.DB")),
        (QList<QVariantList> { { "Calça", -2.5, QVariant(), QVariant(),
            at(2024, 6, 30, 23, 59, 59, 999), "it's: a lot", QVariant(), "F" } }));
}

void TestDataSet::refusesChangingRowsThroughSql()
{
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields(),
        { { "P1", 1.0, "E", "1", at(2024, 1, 1), "L1", 2.0, "F" } });
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Query query("QApaga", &connection);
    // There is no condition, so a store that carried it out would empty the table; the check at
    // the end shows that the one row is still there.
    query.setSql({ "DELETE FROM Estoque" });
    try {
        query.execSql();
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(),
            QStringLiteral("Estoque.DB: rows cannot be deleted: "
                           "the directory store only appends"));
    }
    QCOMPARE(readRows(dir.filePath("Estoque.DB")).size(), 1);
}

void TestDataSet::namesMissingTableOfStatement()
{
    QTemporaryDir dir;
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Query query("QEstoque", &connection);
    // Misspelled on purpose: the message must repeat the name as the statement gives it, along
    // with the directory that was searched.
    query.setSql({ "SELECT * FROM Estoqe" });
    try {
        query.open();
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(),
            QStringLiteral("Table 'Estoqe' not found: no file Estoqe.DB in '%1'")
                .arg(QDir::toNativeSeparators(dir.path())));
    }
}

void TestDataSet::refusesTextComparedWithDates_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QVariant>("parameter"); // :D, when the condition names it
    QTest::addColumn<QString>("result"); // the count, or the error's text
    // QString::arg() replaces every place marked %1, so one call puts the text into both parts of
    // the message.
    const QString quoted = QStringLiteral(
        "Estoque.DB: column 'Data' holds dates and is compared with the text '%1': "
        "compare it with julianday('%1') or a parameter of that kind");
    QTest::newRow("a quoted date")
        << "Data <= '2024-01-02'" << QVariant() << quoted.arg("2024-01-02");
    QTest::newRow("a quoted date on the left")
        << "'2024-01-02' >= Data" << QVariant() << quoted.arg("2024-01-02");
    // Equality gets cases of its own, here and below, because it may be answered by looking a
    // value up instead of comparing row by row, and must be refused or answered alike.
    QTest::newRow("a quoted date, looked up")
        << "Data = '2024-01-02'" << QVariant() << quoted.arg("2024-01-02");
    // The message repeats the text as it was given, not turned into a standard form of the date.
    QTest::newRow("a text parameter")
        << "Data <= :D" << QVariant("2024-1-2") << quoted.arg("2024-1-2");
    QTest::newRow("beside a text column's condition")
        << "Produto = 'P1' AND Data < :D" << QVariant("02/01/2024") << quoted.arg("02/01/2024");
    // The stored dates are the 1st, 2nd and 3rd of January 2024, so "up to the 2nd" holds for two
    // rows and, further down, "equal to the 2nd" for one.
    QTest::newRow("julianday()") << "Data <= julianday('2024-01-02')" << QVariant() << "2";
    QTest::newRow("a date-time parameter") << "Data <= :D" << QVariant(at(2024, 1, 2)) << "2";
    QTest::newRow("a date parameter, looked up") << "Data = :D" << QVariant(at(2024, 1, 2)) << "1";
    // Only date columns are guarded. A text that looks like a date is an ordinary value for a text
    // column, and matches no row here.
    QTest::newRow("a text column with a text") << "Produto = '2024-01-02'" << QVariant() << "0";
}

// SQLite orders every number before every text, and dates are numbers there: a quoted date
// would hold for every row, silently.
void TestDataSet::refusesTextComparedWithDates()
{
    QFETCH(QString, condition);
    QFETCH(QVariant, parameter);
    QFETCH(QString, result);
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields(),
        { { "P1", 1.0, "E", "1", at(2024, 1, 1), "L1", 1.0, "F" },
            { "P1", 2.0, "E", "2", at(2024, 1, 2), "L1", 1.0, "F" },
            { "P2", 4.0, "E", "3", at(2024, 1, 3), "L2", 1.0, "F" } });
    Connection connection("Confeccao");
    openOn(connection, dir.path());
    Query query("QConta", &connection);
    Field *count = query.addField("QContaN", "N", FieldKind::Float);
    // COUNT(*) alone gives an Integer column, which a Float field refuses on opening; the cast
    // makes it fit.
    query.setSql({ "SELECT CAST(COUNT(*) AS REAL) N FROM Estoque WHERE " + condition });
    // Set only where the condition has a :D, since the other statements have no such parameter.
    if (parameter.isValid())
        query.paramByName("D").value = parameter;
    try {
        query.open();
        // Both ways out compare with the same expected text, so a count where an error is due
        // fails, and so does an error where a count is due. That is why no QFAIL stands here.
        QCOMPARE(QString::number(count->asFloat()), result);
    } catch (const Error &error) {
        QCOMPARE(error.message(), result);
    }
}

// Makes a main function without a GUI application, so the tests need no display. The moc output
// has to be included after it because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
