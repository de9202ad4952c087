// bench_zeroing [ROWS]: a zeroing run on W1 (ROWS stock rows, default 1,000,000, written by
// pxlib; about 53,000 entries), timed from the click on "Executar" to the completion message,
// on the Paradox store, against the sqlite3 shell running the balance query and the same
// INSERTs on the same rows in a native SQLite file (dates as Julian days, synchronous=OFF:
// like our appends, each row goes to the operating system at once, without a flush to disk),
// once with each INSERT committed on its own and once with all of them in one transaction.
// All run three times, in turn, on fresh copies; the best of each and the spread are printed.
// Our run is a child process, so its peak memory is its own. Goals: ours 0.4 or less of the
// shell committing each INSERT, 1.0 or less of the shell with one transaction.
#include "app/caixas.h"
#include "app/escala.h"
#include "app/form1.h"
#include "app/seletor_data.h"
#include "bench/balance_query.h"
#include "bench/child_process.h"
#include "bench/w1.h"
#include "engine/paradox/table.h"
#include "stock/dados_estoque.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

const QDateTime Corte(QDate(2025, 6, 30), QTime(0, 0), Qt::UTC);

// The INSERTs the run makes, from the balance query on the native file.
QByteArray insercoes(const QString &arquivoSqlite, int *entradas)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(arquivoSqlite).constData(), &db);
    const QByteArray consulta = bench::balanceQueryText().toUtf8();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, consulta.constData(), int(consulta.size()), &st, nullptr);
    sqlite3_bind_double(st, 1, bench::w1::CutoffJulian);
    QByteArray texto;
    *entradas = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto coluna = [&](int c) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
        };
        const QString lote = sqlite3_column_type(st, 1) == SQLITE_NULL ? QStringLiteral("NULL")
                                                                       : "'" + coluna(1) + "'";
        texto += QStringLiteral("INSERT INTO Estoque (Data, Chave1, Lote, Produto, Quantidade, "
                                "Unidade, Tipo) VALUES (%1, 'BAL', %2, '%3', %4, %5, 'BLExtra');\n")
                     .arg(bench::w1::CutoffJulian, 0, 'f', 1)
                     .arg(lote, coluna(0))
                     .arg(sqlite3_column_double(st, 2) * -1.0, 0, 'g', 17)
                     .arg(sqlite3_column_double(st, 3) * -1.0, 0, 'g', 17)
                     .toUtf8();
        ++*entradas;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return texto;
}

// A fresh copy of the tables, with the settings file that points the program at it.
void copiarPasta(const QString &de, const QString &para)
{
    QDir(para).removeRecursively();
    QDir().mkpath(para);
    for (const QString &nome : QDir(de).entryList(QDir::Files)) {
        if (!QFile::copy(QDir(de).filePath(nome), QDir(para).filePath(nome)))
            bench::w1::fail("cannot copy", nome);
    }
    QFile ini(QDir(para).filePath("Tarvolin.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        bench::w1::fail("cannot write", ini.fileName());
    ini.write("[BDados]\r\nTipo=Standard\r\nCaminho=" + para.toLocal8Bit() + "\r\n");
}

void copiarArquivo(const QString &de, const QString &para)
{
    QFile::remove(para);
    if (!QFile::copy(de, para))
        bench::w1::fail("cannot copy", de);
}

// In the child: build the window on the folder (the start-up is not timed), then click; prints
// the time to the message in nanoseconds.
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
        bench::w1::fail("start-up", falha);
    janela.DTPAtual->setDate(Corte.date());
    relogio.start();
    janela.Button1->click();
    if (ate < 0)
        bench::w1::fail("run", falha);
    std::printf("%lld\n", static_cast<long long>(ate));
    return 0;
}

struct Medidas
{
    std::vector<double> segundos;
    double picoMiB = 0;
    void somar(double s, double pico)
    {
        segundos.push_back(s);
        picoMiB = std::max(picoMiB, pico);
    }
    double melhor() const { return *std::min_element(segundos.begin(), segundos.end()); }
    double pior() const { return *std::max_element(segundos.begin(), segundos.end()); }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--ours")
        return rodarNosso(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication aplicacao(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen"); // for our child's window
    const int linhas = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir pasta;
    const bench::w1::Files w1 = bench::w1::prepare(pasta.path(), linhas);
    int entradas = 0;
    const QByteArray inserts = insercoes(w1.sqliteFile, &entradas);
    const QByteArray inicio = "PRAGMA synchronous=OFF;\n.output /dev/null\n.parameter set :Data "
        + QByteArray::number(bench::w1::CutoffJulian, 'f', 1) + "\n"
        + bench::balanceQueryText().toUtf8() + ";\n";
    const QByteArray cadaUm = inicio + inserts;
    const QByteArray umaSo = inicio + "BEGIN;\n" + inserts + "COMMIT;\n";
    const quint32 antes = engine::paradox::TableReader(QDir(w1.paradoxDir).filePath("Estoque.DB"))
                              .header()
                              .numRecords;

    Medidas nosso, shellCadaUm, shellUmaSo;
    const QString paradox = pasta.filePath("rodada");
    const QString sqlite = pasta.filePath("rodada.sqlite");
    for (int rodada = 0; rodada < 3; ++rodada) {
        copiarPasta(w1.paradoxDir, paradox);
        const bench::ChildRun nossa = bench::runChild(
            { QCoreApplication::applicationFilePath(), QStringLiteral("--ours"), paradox });
        nosso.somar(nossa.output.trimmed().toLongLong() / 1e9, nossa.peakMiB);
        const quint32 apos = engine::paradox::TableReader(QDir(paradox).filePath("Estoque.DB"))
                                 .header()
                                 .numRecords;
        if (apos != antes + quint32(entradas))
            bench::w1::fail("our run appended", QString::number(apos - antes));

        copiarArquivo(w1.sqliteFile, sqlite);
        const bench::ChildRun a = bench::runChild({ QStringLiteral("sqlite3"), sqlite }, cadaUm);
        shellCadaUm.somar(a.seconds, a.peakMiB);
        copiarArquivo(w1.sqliteFile, sqlite);
        const bench::ChildRun b = bench::runChild({ QStringLiteral("sqlite3"), sqlite }, umaSo);
        shellUmaSo.somar(b.seconds, b.peakMiB);
        std::printf("round %d: zeroing run %.3f s, sqlite3 shell %.3f s (a commit per INSERT), "
                    "%.3f s (one transaction)\n",
            rodada + 1, nosso.segundos.back(), a.seconds, b.seconds);
        std::fflush(stdout);
    }
    std::printf("zeroing run over %d rows appending %d entries: ours %.3f s (%.3f-%.3f, peak "
                "%.1f MiB); sqlite3 shell, a commit per INSERT, %.3f s (%.3f-%.3f), ratio %.2f "
                "(goal <= 0.4); one transaction %.3f s (%.3f-%.3f), ratio %.2f (goal <= 1.0)\n",
        linhas, entradas, nosso.melhor(), nosso.melhor(), nosso.pior(), nosso.picoMiB,
        shellCadaUm.melhor(), shellCadaUm.melhor(), shellCadaUm.pior(),
        nosso.melhor() / shellCadaUm.melhor(), shellUmaSo.melhor(), shellUmaSo.melhor(),
        shellUmaSo.pior(), nosso.melhor() / shellUmaSo.melhor());
    return 0;
}
