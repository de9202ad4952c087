// bench_zeroing [ROWS]: a zeroing run over ROWS (default 1,000,000) stock rows that appends
// ROWS / 20 entries, timed from the click on "Executar" to the completion message, on the
// Paradox store, against the sqlite3 shell running the balance query and the same INSERTs on
// the same rows in a native SQLite file (synchronous=OFF: like our appends, each row goes to
// the operating system at once, without a flush to disk). Both run three times, alternating,
// on fresh copies; the best of each is compared. Our run is a child process, so its peak
// memory is its own. Goals: ratio 2 or less, peak memory under 200 MB.
#include "app/caixas.h"
#include "app/escala.h"
#include "app/form1.h"
#include "app/seletor_data.h"
#include "bench/paradox_support.h"
#include "engine/paradox/table.h"
#include "stock/dados_estoque.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>

using engine::paradox::FieldDesc;
using engine::paradox::FieldType;

namespace {

constexpr int LotesPorProduto = 5;
constexpr int MovimentosPorPar = 20;
const QDateTime Corte(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

void falhar(const char *o_que, const QString &detalhe)
{
    std::fprintf(stderr, "bench_zeroing: %s: %s\n", o_que, qPrintable(detalhe));
    std::exit(2);
}

void executar(sqlite3 *db, const char *sql)
{
    char *erro = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &erro) != SQLITE_OK)
        falhar("sqlite", QString::fromUtf8(erro));
}

// Every pair of product and lot gets MovimentosPorPar movements with a positive sum, so each
// pair gives one entry; every product is registered, in a group with a supergroup.
void gerar(const QString &pastaParadox, const QString &arquivoSqlite, int linhas)
{
    const int pares = linhas / MovimentosPorPar;
    const int produtos = pares / LotesPorProduto;
    sqlite3 *db = nullptr;
    if (sqlite3_open(arquivoSqlite.toUtf8().constData(), &db) != SQLITE_OK)
        falhar("sqlite", arquivoSqlite);
    executar(db, "BEGIN");
    executar(db, "CREATE TABLE Cad_SuperGruposProdutos (Grupo TEXT, Descricao TEXT)");
    executar(db, "CREATE TABLE Cad_Grupos (Grupo TEXT, Supergrupo TEXT)");
    executar(db, "CREATE TABLE Cad_Produtos (Produto TEXT, Grupo TEXT)");
    executar(db, "CREATE TABLE Estoque (Produto TEXT, Quantidade REAL, Tipo TEXT, Chave1 TEXT, "
                 "Data DATETIME, Lote TEXT, Unidade REAL, Cancelado TEXT)");
    auto inserir = [&](const char *sql, const QVariantList &valores) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        for (int i = 0; i < valores.size(); ++i) {
            const QVariant &v = valores[i];
            if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(st, i + 1, v.toDouble());
            } else {
                const QByteArray t = v.typeId() == QMetaType::QDateTime
                        ? v.toDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz").toUtf8()
                        : v.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            falhar("sqlite", QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_finalize(st);
    };
    auto a = [](const char *n, int s) { return FieldDesc{n, FieldType::Alpha, s}; };

    int s = 0;
    bench::writeTable(pastaParadox, "Cad_SuperGruposProdutos",
        { a("Grupo", 2), a("Descricao", 50) }, [&](QVariantList &l) {
            if (++s > 10)
                return false;
            l = { QString::asprintf("%02d", s), QStringLiteral("Supergrupo %1").arg(s) };
            inserir("INSERT INTO Cad_SuperGruposProdutos VALUES (?, ?)", l);
            return true;
        });
    int g = 0;
    bench::writeTable(
        pastaParadox, "Cad_Grupos", { a("Grupo", 5), a("Supergrupo", 2) }, [&](QVariantList &l) {
            if (++g > 40)
                return false;
            l = { QString::asprintf("G%04d", g), QString::asprintf("%02d", g % 10 + 1) };
            inserir("INSERT INTO Cad_Grupos VALUES (?, ?)", l);
            return true;
        });
    int p = 0;
    bench::writeTable(
        pastaParadox, "Cad_Produtos", { a("Produto", 15), a("Grupo", 5) }, [&](QVariantList &l) {
            if (++p > produtos)
                return false;
            l = { QString::asprintf("CAM-%06d", p), QString::asprintf("G%04d", p % 40 + 1) };
            inserir("INSERT INTO Cad_Produtos VALUES (?, ?)", l);
            return true;
        });
    QRandomGenerator aleatorio(20250101);
    const QDateTime inicio(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    int i = 0;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Estoque VALUES (?, ?, ?, ?, julianday(?), ?, ?, ?)", -1,
                       &st, nullptr);
    bench::
        writeTable(pastaParadox, "Estoque",
            { a("Produto", 15), { "Quantidade", FieldType::Number, 8 }, a("Tipo", 10),
                a("Chave1", 5), { "Data", FieldType::Timestamp, 8 }, a("Lote", 20),
                { "Unidade", FieldType::Number, 8 }, a("Cancelado", 1) },
            [&](QVariantList &l) {
                if (i >= produtos * LotesPorProduto * MovimentosPorPar)
                    return false;
                const int par = int(aleatorio.bounded(pares));
                const int produto = par / LotesPorProduto + 1;
                l = {QString::asprintf("CAM-%06d", produto),
                     double(int(aleatorio.bounded(400)) + 1) / 4.0, QStringLiteral("ENTRADA"),
                     QString::asprintf("%05d", i % 100000),
                     inicio.addSecs(qint64(aleatorio.bounded(365 * 86400))),
                     QString::asprintf("L%06d-%d", produto, par % LotesPorProduto),
                     double(aleatorio.bounded(20) + 1), QStringLiteral("F")};
                for (int c = 0; c < l.size(); ++c) {
                    const QVariant &v = l[c];
                    if (v.typeId() == QMetaType::Double) {
                        sqlite3_bind_double(st, c + 1, v.toDouble());
                    } else {
                        const QByteArray t = v.typeId() == QMetaType::QDateTime
                                ? v.toDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz").toUtf8()
                                : v.toString().toUtf8();
                        sqlite3_bind_text(st, c + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                    }
                }
                if (sqlite3_step(st) != SQLITE_DONE)
                    falhar("sqlite", QString::fromUtf8(sqlite3_errmsg(db)));
                sqlite3_reset(st);
                ++i;
                return true;
            });
    sqlite3_finalize(st);
    executar(db, "COMMIT");
    sqlite3_close(db);
}

// The script the shell runs: the balance query as the run states it, its rows thrown away,
// then one INSERT per entry, each committed on its own.
QByteArray roteiroShell(const QString &arquivoSqlite, int *entradas)
{
    sqlite3 *db = nullptr;
    sqlite3_open(arquivoSqlite.toUtf8().constData(), &db);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT julianday(?)", -1, &st, nullptr);
    const QByteArray corte = Corte.toString("yyyy-MM-dd HH:mm:ss.zzz").toUtf8();
    sqlite3_bind_text(st, 1, corte.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    const double juliano = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);

    QByteArray consulta;
    for (const QString &linha : stock::LinhasQEstoque())
        consulta += linha.toUtf8() + "\r\n";
    QByteArray roteiro = "PRAGMA synchronous=OFF;\n.output /dev/null\n.parameter set :Data "
            + QByteArray::number(juliano, 'f', 10) + "\n" + consulta + ";\n";
    sqlite3_prepare_v2(db, consulta.constData(), int(consulta.size()), &st, nullptr);
    sqlite3_bind_double(st, 1, juliano);
    *entradas = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        roteiro += QStringLiteral("INSERT INTO Estoque (Data, Chave1, Lote, Produto, Quantidade, "
                                  "Unidade, Tipo) VALUES (%1, 'BAL', '%2', '%3', %4, %5, "
                                  "'BLExtra');\n")
                           .arg(juliano, 0, 'f', 10)
                           .arg(QString::fromUtf8(
                                        reinterpret_cast<const char *>(sqlite3_column_text(st, 1))),
                                QString::fromUtf8(
                                        reinterpret_cast<const char *>(sqlite3_column_text(st, 0))))
                           .arg(sqlite3_column_double(st, 2) * -1.0, 0, 'g', 17)
                           .arg(sqlite3_column_double(st, 3) * -1.0, 0, 'g', 17)
                           .toUtf8();
        ++*entradas;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return roteiro;
}

// A fresh copy of the tables, with the settings file that points the program at it.
void copiarPasta(const QString &de, const QString &para)
{
    QDir().mkpath(para);
    for (const QString &nome : QDir(de).entryList(QDir::Files)) {
        QFile::remove(QDir(para).filePath(nome));
        if (!QFile::copy(QDir(de).filePath(nome), QDir(para).filePath(nome)))
            falhar("cannot copy", nome);
    }
    QFile ini(QDir(para).filePath("Tarvolin.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        falhar("cannot write", ini.fileName());
    ini.write("[BDados]\r\nTipo=Standard\r\nCaminho=" + para.toLocal8Bit() + "\r\n");
}

// In the child: build the window on the folder (the start-up is not timed), then click.
int rodarNosso(int argc, char *argv[], const QString &pasta)
{
    app::fixarPixelsDaTela();
    QApplication aplicacao(argc, argv);
    QDir::setCurrent(pasta);
    QElapsedTimer relogio;
    qint64 ate = -1;
    QString falha;
    app::definirGanchoCaixas([&](app::TipoCaixa tipo, const QString &, const QString &texto) {
        if (tipo == app::TipoCaixa::Mensagem)
            ate = relogio.nsecsElapsed();
        else
            falha = texto;
    });
    app::TForm1 janela;
    if (!falha.isEmpty())
        falhar("start-up", falha);
    janela.DTPAtual->setDate(Corte.date());
    relogio.start();
    janela.Button1->click();
    if (ate < 0)
        falhar("run", falha);
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    std::printf("%lld %ld\n", static_cast<long long>(ate), uso.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--ours")
        return rodarNosso(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication aplicacao(argc, argv);
    const int linhas = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir pasta;
    const QString origemParadox = pasta.filePath("origem-paradox");
    const QString origemSqlite = pasta.filePath("origem.sqlite");
    QDir().mkpath(origemParadox);
    std::printf("generating %d stock rows...\n", linhas);
    std::fflush(stdout);
    gerar(origemParadox, origemSqlite, linhas);
    int entradas = 0;
    const QByteArray roteiro = roteiroShell(origemSqlite, &entradas);

    qint64 melhorNosso = 0, melhorShell = 0;
    long picoKb = 0;
    for (int rodada = 0; rodada < 3; ++rodada) {
        const QString paradox = pasta.filePath("paradox");
        copiarPasta(origemParadox, paradox);
        QProcess filho;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert("QT_QPA_PLATFORM", "offscreen");
        filho.setProcessEnvironment(ambiente);
        filho.start(QCoreApplication::applicationFilePath(), {"--ours", paradox});
        if (!filho.waitForFinished(-1) || filho.exitCode() != 0)
            falhar("our run failed", QString::fromLocal8Bit(filho.readAllStandardError()));
        const QList<QByteArray> saida = filho.readAllStandardOutput().trimmed().split(' ');
        const qint64 nosso = saida.value(0).toLongLong();
        picoKb = qMax(picoKb, saida.value(1).toLong());
        const qint64 apos = engine::paradox::TableReader(QDir(paradox).filePath("Estoque.DB"))
                                    .header()
                                    .numRecords;
        if (apos != linhas - linhas % MovimentosPorPar + entradas)
            falhar("our run appended", QString::number(apos - linhas));

        const QString sqlite = pasta.filePath("rodada.sqlite");
        QFile::remove(sqlite);
        QFile::copy(origemSqlite, sqlite);
        QElapsedTimer relogio;
        relogio.start();
        QProcess shell;
        shell.start("sqlite3", {sqlite});
        shell.write(roteiro);
        shell.closeWriteChannel();
        if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
            falhar("sqlite3 failed", QString::fromLocal8Bit(shell.readAllStandardError()));
        const qint64 peer = relogio.nsecsElapsed();

        melhorNosso = rodada == 0 ? nosso : qMin(melhorNosso, nosso);
        melhorShell = rodada == 0 ? peer : qMin(melhorShell, peer);
        std::printf("round %d: zeroing run %.3f s, sqlite3 shell %.3f s\n", rodada + 1,
                    double(nosso) / 1e9, double(peer) / 1e9);
        std::fflush(stdout);
    }
    std::printf("zeroing run over %d rows appending %d entries: ours %.3f s, sqlite3 shell "
                "%.3f s, ratio %.2f (goal <= 2); our peak memory %.1f MB (goal < 200)\n",
                linhas, entradas, double(melhorNosso) / 1e9, double(melhorShell) / 1e9,
                double(melhorNosso) / double(melhorShell), double(picoKb) / 1024.0);
    return 0;
}
