#include "engine/connection.h"
#include "engine/dataset.h"
#include "engine/error.h"
#include "stock/dados_estoque.h"
#include "tests/engine/dataset_support.h"
#include "tests/engine/firebird_test_server.h"
#include "tests/estoque_fields.h"
#include "tests/real_tables.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

using namespace engine;
using namespace datasettest;
using testsupport::FirebirdDatabase;
using testsupport::FirebirdServer;

namespace {

const QString BoundCondition = QString::fromLatin1(stock::CondicaoSupergrupo);

QString literalCondition(QString choice)
{
    return "  AND Cad_SuperGruposProdutos.Descricao = '" + choice.replace("'", "''") + "'";
}

// One table of the data set: file name, fields, rows.
struct TableData
{
    QString name;
    QList<FieldDesc> fields;
    QList<QVariantList> rows;
};

// Produto, Lote, Estoque, Volumes; NULL as an invalid QVariant.
using Row = QVariantList;

QList<Row> sorted(QList<Row> rows)
{
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.at(0).toString() != b.at(0).toString())
            return a.at(0).toString() < b.at(0).toString();
        if (a.at(1).isValid() != b.at(1).isValid())
            return !a.at(1).isValid();
        return a.at(1).toString() < b.at(1).toString();
    });
    return rows;
}

const QDateTime Cutoff = at(2024, 3, 31);

// The hand-made data set: every case the balance query must tell apart, one product each.
QList<TableData> handDataSet()
{
    const QList<FieldDesc> estoque = testsupport::estoqueFields();
    const QVariant null;
    auto row = [](const char *produto, QVariant quantidade, QDateTime data, QVariant lote,
                   QVariant unidade, QVariant cancelado) {
        return QVariantList { produto, quantidade, "ENTRADA", "00001", data, lote, unidade,
            cancelado };
    };
    return {
        { "Cad_SuperGruposProdutos.DB", { alpha("Grupo", 2), alpha("Descricao", 50) },
            { { "01", "Camisaria" }, { "02", "Linha D'Água" }, { "03", "Moda: Verão" },
                { "04", null } } },
        { "Cad_Grupos.DB", { alpha("Grupo", 5), alpha("Supergrupo", 2) },
            { { "G1", "01" }, { "G2", "02" }, { "G3", "03" }, { "G4", null }, { "G5", "99" } } },
        { "Cad_Produtos.DB", { alpha("Produto", 15), alpha("Grupo", 5) },
            { { "P1", "G1" }, { "P2", "G2" }, { "P3", "G3" }, { "P4", "G4" }, { "P5", "G5" },
                { "P6", null }, { "P7-CALÇÃO", "GX" }, { "P8", "G1" } } },
        { "Estoque.DB", estoque,
            {
                row("P1", 10.0, at(2024, 1, 1), "L1", 1.0, "F"),
                row("P1", -4.0, at(2024, 1, 2, 13), "L1", null, "F"),
                row("P1", 5.0, at(2024, 1, 3), null, 2.0, "F"),
                row("P1", 3.0, at(2024, 1, 3), null, 1.0, "T"), // cancelled
                row("P1", 7.0, at(2024, 1, 3), null, 1.0, null), // no Cancelado: not counted
                row("P1", 2.0, at(2024, 3, 31), "L2", 0.0, "F"), // exactly at the cut-off
                row("P1", 1.0, at(2024, 3, 31, 0, 0, 0, 1), "L2", 1.0, "F"), // just after
                row("P2", 3.0, at(2024, 2, 1), "L1", 1.0, "F"),
                row("P2", -3.0, at(2024, 2, 2), "L1", 0.0, "F"), // quantity 0, volume 1
                row("P3", 1.5, at(2023, 12, 31, 23, 59, 59, 999), "L1", 0.0, "F"),
                row("P4", 2.0, at(2024, 1, 1), null, null, "F"), // volumes all NULL
                row("P5", 6.0, at(2024, 1, 1), "L1", 1.0, "F"), // unregistered supergroup
                row("P6", 1.0, at(2024, 1, 1), "L1", 1.0, "F"), // no group
                row("P7-CALÇÃO", 1.0, at(2024, 1, 1), "L1", 1.0, "F"), // unregistered group
                row("P8", 4.0, at(2024, 1, 1), "L1", 2.0, "F"),
                row("P8", -4.0, at(2024, 1, 2), "L1", -2.0, "F"), // both sums zero
                row("P8", 0.1, at(2024, 1, 1), "L2", 0.0, "F"),
                row("P8", 0.2, at(2024, 1, 2), "L2", 0.0, "F"),
                row("P8", -0.3, at(2024, 1, 3), "L2", 0.0, "F"), // a rounding remainder
                row("P9", 100.0, at(2024, 1, 1), "L1", 1.0, "F"), // not registered
            } },
    };
}

void loadParadox(const QString &dir, const QList<TableData> &tables)
{
    for (const TableData &table : tables)
        makeTable(dir, table.name, table.fields, table.rows);
}

void loadFirebird(Connection &connection, const QList<TableData> &tables)
{
    for (const TableData &table : tables)
        makeFirebirdTable(connection.session(), QFileInfo(table.name).completeBaseName(),
            table.fields, table.rows);
}

// ---- the same data set in a plain SQLite file, dates as julianday() makes them ----

struct Db
{
    sqlite3 *db = nullptr;
    ~Db() { sqlite3_close(db); }
};

void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        QFAIL(sqlite3_errmsg(db));
}

QString sqliteType(FieldType type)
{
    switch (type) {
    case FieldType::Alpha:
        return "TEXT";
    case FieldType::Timestamp:
    case FieldType::Date:
        return "DATETIME";
    default:
        return "REAL";
    }
}

void bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (!value.isValid()) {
        sqlite3_bind_null(statement, index);
    } else if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
        const QByteArray text = value.toDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz").toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    } else if (value.typeId() == QMetaType::Double) {
        sqlite3_bind_double(statement, index, value.toDouble());
    } else {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
}

void loadSqlite(const QString &path, const QList<TableData> &tables)
{
    Db db;
    check(db.db, sqlite3_open(path.toUtf8().constData(), &db.db));
    check(db.db, sqlite3_exec(db.db, "BEGIN", nullptr, nullptr, nullptr));
    for (const TableData &table : tables) {
        QStringList columns, values;
        for (const FieldDesc &field : table.fields) {
            columns.append(field.name + " " + sqliteType(field.type));
            values.append(field.type == FieldType::Timestamp ? "julianday(?)" : "?");
        }
        const QString name = QFileInfo(table.name).completeBaseName();
        check(db.db,
            sqlite3_exec(db.db,
                ("CREATE TABLE " + name + " (" + columns.join(", ") + ")").toUtf8().constData(),
                nullptr, nullptr, nullptr));
        sqlite3_stmt *insert = nullptr;
        check(db.db,
            sqlite3_prepare_v2(db.db,
                ("INSERT INTO " + name + " VALUES (" + values.join(", ") + ")")
                    .toUtf8()
                    .constData(),
                -1, &insert, nullptr));
        for (const QVariantList &row : table.rows) {
            for (int i = 0; i < row.size(); ++i)
                bindValue(insert, i + 1, row.at(i));
            check(db.db, sqlite3_step(insert));
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    check(db.db, sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr));
}

QList<Row> runSqlite(const QString &path, const QString &sql, const QString &supergrupo)
{
    Db db;
    QList<Row> rows;
    [&] { check(db.db, sqlite3_open(path.toUtf8().constData(), &db.db)); }();
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db.db, text.constData(), -1, &statement, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db.db));
    const QByteArray cutoff = Cutoff.toString("yyyy-MM-dd HH:mm:ss.zzz").toUtf8();
    sqlite3_stmt *julian = nullptr;
    sqlite3_prepare_v2(db.db, "SELECT julianday(?)", -1, &julian, nullptr);
    sqlite3_bind_text(julian, 1, cutoff.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(julian);
    sqlite3_bind_double(statement, sqlite3_bind_parameter_index(statement, ":Data"),
        sqlite3_column_double(julian, 0));
    sqlite3_finalize(julian);
    if (const int index = sqlite3_bind_parameter_index(statement, ":Supergrupo")) {
        const QByteArray choice = supergrupo.toUtf8();
        sqlite3_bind_text(statement, index, choice.constData(), -1, SQLITE_TRANSIENT);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < 4; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_NULL:
                row.append(QVariant());
                break;
            case SQLITE_TEXT:
                row.append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, c))));
                break;
            default:
                row.append(sqlite3_column_double(statement, c));
                break;
            }
        }
        rows.append(row);
    }
    sqlite3_finalize(statement);
    return sorted(rows);
}

// Through the data components, as the zeroing run reads the query.
QList<Row> runEngine(Connection &connection, const QStringList &lines, const QString &supergrupo)
{
    Query query("QEstoque", &connection);
    Field *produto = query.addField("QEstoqueProduto", "Produto", FieldKind::String, 15);
    Field *lote = query.addField("QEstoqueLote", "Lote", FieldKind::String, 20);
    Field *estoque = query.addField("QEstoqueEstoque", "Estoque", FieldKind::Float);
    Field *volumes = query.addField("QEstoqueVolumes", "Volumes", FieldKind::Float);
    query.setSql(lines);
    if (query.params().size() > 1)
        query.paramByName("Supergrupo").value = supergrupo;
    query.paramByName("Data").setAsDateTime(Cutoff);
    query.prepare();
    query.open();
    QList<Row> rows;
    for (; !query.eof(); query.next()) {
        rows.append({ produto->asString(), lote->isNull() ? QVariant() : lote->asString(),
            estoque->isNull() ? QVariant() : estoque->asFloat(),
            volumes->isNull() ? QVariant() : volumes->asFloat() });
    }
    query.close();
    return sorted(rows);
}

enum class Condition { None, Literal, Bound };
enum class Store { Paradox, PlainSqlite, Firebird };

QStringList statementFor(Condition condition, const QString &choice)
{
    QStringList lines = stock::LinhasQEstoque();
    if (condition == Condition::Literal)
        lines.insert(stock::PosicaoCondicaoSupergrupo, literalCondition(choice));
    else if (condition == Condition::Bound)
        lines.insert(stock::PosicaoCondicaoSupergrupo, BoundCondition);
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Condition)
Q_DECLARE_METATYPE(Store)

class TestBalanceQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void givesTheSameRowsOnEveryStore_data();
    void givesTheSameRowsOnEveryStore();
    void matchesPlainSqliteOnTheStockFixture_data();
    void matchesPlainSqliteOnTheStockFixture();
    void keepsDataTheFirstParameter();

private:
    QTemporaryDir m_dir;
    QString m_paradox;
    QString m_sqlite;
    QString m_noFirebird; // why the Firebird rows skip; empty when they run
    std::unique_ptr<FirebirdDatabase> m_firebird;
    std::unique_ptr<Connection> m_firebirdConnection;
};

void TestBalanceQuery::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_paradox = m_dir.filePath("paradox");
    QVERIFY(QDir().mkpath(m_paradox));
    m_sqlite = m_dir.filePath("stock.sqlite");
    loadParadox(m_paradox, handDataSet());
    loadSqlite(m_sqlite, handDataSet());
    const FirebirdServer server = FirebirdServer::fromEnvironment(&m_noFirebird);
    if (!m_noFirebird.isEmpty())
        return;
    m_firebird = std::make_unique<FirebirdDatabase>(server, "tst_balance_query", "WIN1252");
    m_firebirdConnection = std::make_unique<Connection>("Confeccao");
    m_firebirdConnection->setDriverName("INTRBASE");
    m_firebirdConnection->editParams() = m_firebird->params();
    loadFirebird(*m_firebirdConnection, handDataSet());
}

// The connection goes first: the server drops no database that still has an attachment.
void TestBalanceQuery::cleanupTestCase()
{
    m_firebirdConnection.reset();
    m_firebird.reset();
}

void TestBalanceQuery::givesTheSameRowsOnEveryStore_data()
{
    QTest::addColumn<Store>("store");
    QTest::addColumn<Condition>("condition");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QList<Row>>("expected");
    const QVariant null;
    const QList<Row> camisaria {
        { "P1", null, 5.0, 2.0 },
        { "P1", "L1", 6.0, 1.0 },
        { "P1", "L2", 2.0, 0.0 },
        { "P8", "L2", 0.1 + 0.2 - 0.3, 0.0 },
    };
    QList<Row> todos = camisaria;
    todos += QList<Row> { { "P2", "L1", 0.0, 1.0 }, { "P3", "L1", 1.5, 0.0 },
        { "P4", null, 2.0, null }, { "P5", "L1", 6.0, 1.0 }, { "P6", "L1", 1.0, 1.0 },
        { "P7-CALÇÃO", "L1", 1.0, 1.0 } };
    const QList<std::pair<Store, const char *>> stores {
        { Store::Paradox, "Paradox" },
        { Store::PlainSqlite, "plain SQLite" },
        { Store::Firebird, "Firebird" },
    };
    for (const auto &[store, where] : stores) {
        QTest::addRow("Todos, %s", where) << store << Condition::None << "Todos" << sorted(todos);
        for (const Condition condition : { Condition::Literal, Condition::Bound }) {
            const char *how = condition == Condition::Literal ? "literal" : "bound";
            QTest::addRow("Camisaria, %s, %s", how, where)
                << store << condition << "Camisaria" << camisaria;
            QTest::addRow("description with a quote, %s, %s", how, where)
                << store << condition << "Linha D'Água" << QList<Row> { { "P2", "L1", 0.0, 1.0 } };
            QTest::addRow("accented description with a colon, %s, %s", how, where)
                << store << condition << "Moda: Verão" << QList<Row> { { "P3", "L1", 1.5, 0.0 } };
            QTest::addRow("empty choice, %s, %s", how, where)
                << store << condition << "" << QList<Row> {};
            QTest::addRow("Todos in other letters is a description, %s, %s", how, where)
                << store << condition << "todos" << QList<Row> {};
        }
    }
}

void TestBalanceQuery::givesTheSameRowsOnEveryStore()
{
    QFETCH(Store, store);
    QFETCH(Condition, condition);
    QFETCH(QString, choice);
    QFETCH(QList<Row>, expected);
    const QStringList lines = statementFor(condition, choice);
    switch (store) {
    case Store::Paradox: {
        Connection connection("Confeccao");
        connection.editParams().add("PATH=" + m_paradox);
        connection.editParams().add("DEFAULT DRIVER=PARADOX");
        connection.editParams().add("ENABLE BCD=FALSE");
        QCOMPARE(runEngine(connection, lines, choice), expected);
        break;
    }
    case Store::PlainSqlite: {
        QString text;
        for (const QString &line : lines)
            text += line + "\r\n";
        QCOMPARE(runSqlite(m_sqlite, text, choice), expected);
        break;
    }
    case Store::Firebird:
        if (!m_noFirebird.isEmpty())
            QSKIP(qPrintable(m_noFirebird));
        QCOMPARE(runEngine(*m_firebirdConnection, lines, choice), expected);
        break;
    }
}

void TestBalanceQuery::matchesPlainSqliteOnTheStockFixture_data()
{
    QTest::addColumn<QString>("source"); // ours (makeStockDatabase()), or pxlib's shared one
    QTest::addColumn<Condition>("condition");
    QTest::addColumn<QString>("choice");
    for (const char *source : { "ours", "pxlib's" }) {
        QTest::addRow("%s, Todos", source) << source << Condition::None << "Todos";
        QTest::addRow("%s, accented description, literal", source)
            << source << Condition::Literal << "Calças e Bermudas";
        QTest::addRow("%s, accented description, bound", source)
            << source << Condition::Bound << "Confecção Infantil";
        QTest::addRow("%s, ampersand, bound", source)
            << source << Condition::Bound << "Jeans & Sarja";
    }
}

// The stock databases hold some two thousand movements with every trait of the stock tables;
// the plain SQLite file is loaded from them through our reader.
void TestBalanceQuery::matchesPlainSqliteOnTheStockFixture()
{
    QFETCH(QString, source);
    QFETCH(Condition, condition);
    QFETCH(QString, choice);
    QString fixture = m_dir.filePath(source);
    if (source == QLatin1String("ours")) {
        if (!QFileInfo::exists(fixture)) {
            QVERIFY(QDir().mkpath(fixture));
            makeStockDatabase(fixture);
        }
    } else {
        ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-pxlib/stock-2000-seed1/Estoque.DB"));
        fixture = stockFixture();
    }
    const QString sqlitePath = m_dir.filePath(source + ".sqlite");
    if (!QFileInfo::exists(sqlitePath)) {
        QList<TableData> tables;
        for (const QString name :
            { "Estoque", "Cad_Produtos", "Cad_Grupos", "Cad_SuperGruposProdutos" }) {
            const QString path = QDir(fixture).filePath(name + ".DB");
            engine::paradox::TableReader reader(path);
            tables.append({ name + ".DB", reader.header().fields, readRows(path) });
        }
        loadSqlite(sqlitePath, tables);
    }
    const QStringList lines = statementFor(condition, choice);
    Connection connection("Confeccao");
    connection.editParams().add("PATH=" + fixture);
    const QList<Row> ours = runEngine(connection, lines, choice);
    QString text;
    for (const QString &line : lines)
        text += line + "\r\n";
    QCOMPARE(ours, runSqlite(sqlitePath, text, choice));
    QVERIFY(!ours.isEmpty());
}

void TestBalanceQuery::keepsDataTheFirstParameter()
{
    for (const Condition condition : { Condition::Literal, Condition::Bound }) {
        Query query("QEstoque", nullptr);
        query.setSql(stock::LinhasQEstoque());
        query.insertLine(stock::PosicaoCondicaoSupergrupo,
            condition == Condition::Literal ? literalCondition("D'Água: :X") : BoundCondition);
        QCOMPARE(query.params().first().name, QStringLiteral("Data"));
        QCOMPARE(query.params().size(), condition == Condition::Literal ? 1 : 2);
    }
}

QTEST_GUILESS_MAIN(TestBalanceQuery)
#include "tst_balance_query.moc"
