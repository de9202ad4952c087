// bench_query_balance [ROWS [DIR]]: the balance query over ROWS (default 1,000,000) stock rows
// in a Paradox directory, run through engine::Query, against the sqlite3 shell running the same
// statement on the same rows in a native SQLite file. Both run three times, alternating; the
// best of each is compared. Goal: ratio 1.5 or less. With DIR the data is written there and
// used again by later runs with the same DIR (making a million rows takes half a minute).
#include "bench/balance_query.h"
#include "engine/connection.h"
#include "engine/dataset.h"
#include "engine/paradox/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

using namespace engine;
using engine::paradox::FieldDesc;
using engine::paradox::FieldType;

namespace {

struct Tables
{
    QList<QVariantList> superGrupos, grupos, produtos, estoque;
};

// 400 products in 40 groups under 10 supergroups, 0-4 lots each, dates over three years.
Tables generate(int rows)
{
    QRandomGenerator random(20240331);
    Tables t;
    for (int s = 1; s <= 10; ++s)
        t.superGrupos.append({ QString::asprintf("%02d", s), QString("Supergrupo %1").arg(s) });
    for (int g = 1; g <= 40; ++g)
        t.grupos.append({ QString::asprintf("G%04d", g), QString::asprintf("%02d", (g % 11) + 1) });
    for (int p = 1; p <= 400; ++p) {
        if (p % 9 == 0)
            continue; // unregistered products
        t.produtos.append(
            { QString::asprintf("CAM-%05d", p), QString::asprintf("G%04d", (p % 40) + 1) });
    }
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    const char *tipos[] = { "ENTRADA", "SAIDA", "AJUSTE", "DEVOLUCAO", "TRANSF" };
    for (int i = 0; i < rows; ++i) {
        const int p = int(random.bounded(400)) + 1;
        const int lots = p % 5;
        const QVariant lote = lots == 0 || random.bounded(8) == 0
            ? QVariant()
            : QVariant(QString::asprintf("L%05d-%02d", p, int(random.bounded(lots)) + 1));
        const double quantidade = double(int(random.bounded(800)) - 400) / 4.0;
        const int c = int(random.bounded(20));
        const QVariant cancelado = c == 0 ? QVariant() : QVariant(QString(c < 3 ? "T" : "F"));
        t.estoque.append({ QString::asprintf("CAM-%05d", p), quantidade, tipos[random.bounded(5)],
            QString::asprintf("%05d", i % 100000),
            start.addSecs(qint64(random.bounded(3 * 365 * 86400))), lote,
            double(int(random.bounded(40)) - 20), cancelado });
    }
    return t;
}

void writeParadox(const QString &dir, const QString &name, const QList<FieldDesc> &fields,
    const QList<QVariantList> &rows)
{
    const QString path = QDir(dir).filePath(name + ".DB");
    paradox::CreateOptions options;
    options.blockSizeKiB = 4;
    paradox::createTable(path, fields, options);
    paradox::TableAppender appender(path);
    for (const QVariantList &row : rows)
        appender.append(row);
    appender.close();
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("sqlite: %s", error);
}

void writeSqlite(const QString &path, const QString &name, const QStringList &columns,
    const QList<QVariantList> &rows, sqlite3 *db)
{
    Q_UNUSED(path);
    exec(db, ("CREATE TABLE " + name + " (" + columns.join(", ") + ")").toUtf8().constData());
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(columns.at(i).endsWith("DATETIME") ? "julianday(?)" : "?");
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
        ("INSERT INTO " + name + " VALUES (" + marks.join(", ") + ")").toUtf8().constData(), -1,
        &insert, nullptr);
    for (const QVariantList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            const QVariant &v = row.at(i);
            if (!v.isValid()) {
                sqlite3_bind_null(insert, i + 1);
            } else if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(insert, i + 1, v.toDouble());
            } else {
                const QByteArray text = v.typeId() == QMetaType::QDateTime
                    ? v.toDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz").toUtf8()
                    : v.toString().toUtf8();
                sqlite3_bind_text(
                    insert, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
}

const QDateTime Cutoff(QDate(2025, 6, 30), QTime(0, 0), Qt::UTC);

qint64 runOurs(const QString &dir, int &resultRows)
{
    QElapsedTimer timer;
    timer.start();
    Connection connection("Confeccao");
    connection.editParams().add("PATH=" + dir);
    connection.editParams().add("DEFAULT DRIVER=PARADOX");
    connection.editParams().add("ENABLE BCD=FALSE");
    Query query("QEstoque", &connection);
    Field *produto = query.addField("QEstoqueProduto", "Produto", FieldKind::String, 15);
    Field *lote = query.addField("QEstoqueLote", "Lote", FieldKind::String, 20);
    Field *estoque = query.addField("QEstoqueEstoque", "Estoque", FieldKind::Float);
    Field *volumes = query.addField("QEstoqueVolumes", "Volumes", FieldKind::Float);
    query.setSql(bench::BalanceQuery);
    query.paramByName("Data").setAsDateTime(Cutoff);
    query.prepare();
    query.open();
    resultRows = 0;
    double check = 0;
    for (; !query.eof(); query.next()) {
        check += estoque->asFloat() + volumes->asFloat() + produto->asString().size()
            + lote->asString().size();
        ++resultRows;
    }
    query.close();
    Q_UNUSED(check);
    return timer.nsecsElapsed();
}

qint64 runShell(const QString &file, double julian, int &resultRows)
{
    QString script = QString(".parameter set :Data %1\n").arg(julian, 0, 'f', 10);
    for (const QString &line : bench::BalanceQuery)
        script += line + "\r\n";
    script += ";\n";
    QElapsedTimer timer;
    timer.start();
    QProcess shell;
    shell.start("sqlite3", { file });
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
        qFatal("sqlite3 failed: %s", shell.readAllStandardError().constData());
    const qint64 elapsed = timer.nsecsElapsed();
    resultRows = int(shell.readAllStandardOutput().count('\n'));
    return elapsed;
}

void makeData(int rows, const QString &paradoxDir, const QString &sqliteFile)
{
    QDir().mkpath(paradoxDir);
    std::printf("generating %d stock rows...\n", rows);
    std::fflush(stdout);
    const Tables t = generate(rows);
    auto a = [](const char *n, int s) { return FieldDesc { n, FieldType::Alpha, s }; };
    auto f = [](const char *n, FieldType type, int s) { return FieldDesc { n, type, s }; };
    writeParadox(paradoxDir, "Cad_SuperGruposProdutos", { a("Grupo", 2), a("Descricao", 50) },
        t.superGrupos);
    writeParadox(paradoxDir, "Cad_Grupos", { a("Grupo", 5), a("Supergrupo", 2) }, t.grupos);
    writeParadox(paradoxDir, "Cad_Produtos", { a("Produto", 15), a("Grupo", 5) }, t.produtos);
    writeParadox(paradoxDir, "Estoque",
        { a("Produto", 15), f("Quantidade", FieldType::Number, 8), a("Tipo", 10), a("Chave1", 5),
            f("Data", FieldType::Timestamp, 8), a("Lote", 20), f("Unidade", FieldType::Number, 8),
            a("Cancelado", 1) },
        t.estoque);
    sqlite3 *db = nullptr;
    sqlite3_open(sqliteFile.toUtf8().constData(), &db);
    exec(db, "BEGIN");
    writeSqlite(sqliteFile, "Cad_SuperGruposProdutos", { "Grupo TEXT", "Descricao TEXT" },
        t.superGrupos, db);
    writeSqlite(sqliteFile, "Cad_Grupos", { "Grupo TEXT", "Supergrupo TEXT" }, t.grupos, db);
    writeSqlite(sqliteFile, "Cad_Produtos", { "Produto TEXT", "Grupo TEXT" }, t.produtos, db);
    writeSqlite(sqliteFile, "Estoque",
        { "Produto TEXT", "Quantidade REAL", "Tipo TEXT", "Chave1 TEXT", "Data DATETIME",
            "Lote TEXT", "Unidade REAL", "Cancelado TEXT" },
        t.estoque, db);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

double julianDay(const QDateTime &dateTime)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_stmt *julian = nullptr;
    sqlite3_prepare_v2(db, "SELECT julianday(?)", -1, &julian, nullptr);
    const QByteArray text = dateTime.toString("yyyy-MM-dd HH:mm:ss.zzz").toUtf8();
    sqlite3_bind_text(julian, 1, text.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(julian);
    const double result = sqlite3_column_double(julian, 0);
    sqlite3_finalize(julian);
    sqlite3_close(db);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir temporary;
    const QDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path());
    const QString paradoxDir = dir.filePath("paradox");
    const QString sqliteFile = dir.filePath("stock.sqlite");
    if (argc <= 2 || !QFileInfo::exists(sqliteFile))
        makeData(rows, paradoxDir, sqliteFile);
    const double cutoffJulian = julianDay(Cutoff);

    qint64 bestOurs = 0, bestShell = 0;
    int oursRows = 0, shellRows = 0;
    for (int round = 0; round < 3; ++round) {
        const qint64 ours = runOurs(paradoxDir, oursRows);
        const qint64 shell = runShell(sqliteFile, cutoffJulian, shellRows);
        bestOurs = round == 0 ? ours : qMin(bestOurs, ours);
        bestShell = round == 0 ? shell : qMin(bestShell, shell);
        std::printf("round %d: engine::Query %.3f s, sqlite3 shell %.3f s\n", round + 1,
            double(ours) / 1e9, double(shell) / 1e9);
    }
    std::printf("result rows: engine::Query %d, sqlite3 shell %d\n", oursRows, shellRows);
    std::printf("balance query over %d rows: engine::Query %.3f s, sqlite3 shell %.3f s, "
                "ratio %.2f (goal <= 1.5)\n",
        rows, double(bestOurs) / 1e9, double(bestShell) / 1e9,
        double(bestOurs) / double(bestShell));
    return oursRows == shellRows ? 0 : 1;
}
