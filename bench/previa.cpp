// bench_previa [ROWS]: `zerar-estoque-saldos previa` over ROWS (default 1,000,000) stock rows in
// a Paradox directory, the whole command as a child process from its start to its last CSV line
// (settings, connection, supergroup check, the balance query, the entries, the output), against
// the balance query alone through engine::Query on the same tables in this process, for "Todos"
// and for one supergroup. Both run three times, alternating; the best of each is compared.
// Goal: ratio 1.2 or less.
#include "bench/paradox_support.h"
#include "engine/connection.h"
#include "engine/dataset.h"
#include "stock/dados_estoque.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using engine::paradox::FieldDesc;
using engine::paradox::FieldType;

const QDate Corte(2025, 6, 30);
const QString UmSupergrupo = QStringLiteral("Supergrupo 3");

// The 400 products of bench::EstoqueRows, all registered, in 40 groups under 10 supergroups.
void gerar(const QString &pasta, int linhas)
{
    std::printf("generating %d stock rows...\n", linhas);
    std::fflush(stdout);
    auto texto = [](const char *nome, int tamanho) {
        return FieldDesc { QString::fromLatin1(nome), FieldType::Alpha, tamanho };
    };
    int i = 0;
    bench::writeTable(pasta, QStringLiteral("Cad_SuperGruposProdutos"),
        { texto("Grupo", 2), texto("Descricao", 50) }, [&](QVariantList &l) {
            l = { QString::asprintf("%02d", i + 1), QStringLiteral("Supergrupo %1").arg(i + 1) };
            return i++ < 10;
        });
    i = 0;
    bench::writeTable(pasta, QStringLiteral("Cad_Grupos"),
        { texto("Grupo", 5), texto("Supergrupo", 2) }, [&](QVariantList &l) {
            l = { QString::asprintf("G%04d", i), QString::asprintf("%02d", i % 10 + 1) };
            return i++ < 40;
        });
    i = 0;
    bench::writeTable(pasta, QStringLiteral("Cad_Produtos"),
        { texto("Produto", 15), texto("Grupo", 5) }, [&](QVariantList &l) {
            l = { QString::asprintf("CAM-%05d", i), QString::asprintf("G%04d", i % 40) };
            return i++ < 400;
        });
    bench::EstoqueRows estoque;
    i = 0;
    bench::writeTable(
        pasta, QStringLiteral("Estoque"), bench::estoqueFields(), [&](QVariantList &l) {
            l = estoque.next();
            return i++ < linhas;
        });
}

// The balance query as the window's run opens it, stepped through to its end.
qint64 consulta(const QString &pasta, const QString &supergrupo, int &linhas)
{
    QElapsedTimer relogio;
    relogio.start();
    engine::Connection banco(QStringLiteral("Confeccao"));
    banco.editParams().add(QStringLiteral("PATH=") + pasta);
    banco.editParams().add(QStringLiteral("DEFAULT DRIVER=PARADOX"));
    banco.editParams().add(QStringLiteral("ENABLE BCD=FALSE"));
    stock::DadosEstoque dados(&banco);
    if (supergrupo != u"Todos")
        dados.QEstoque.insertLine(
            stock::PosicaoCondicaoSupergrupo, QString::fromLatin1(stock::CondicaoSupergrupo));
    dados.QEstoque.paramByName(QStringLiteral("Data"))
        .setAsDateTime(QDateTime(Corte, QTime(0, 0), Qt::UTC));
    if (supergrupo != u"Todos")
        dados.QEstoque.paramByName(QStringLiteral("Supergrupo")).value = supergrupo;
    dados.QEstoque.prepare();
    dados.QEstoque.open();
    linhas = 0;
    double soma = 0;
    for (; !dados.QEstoque.eof(); dados.QEstoque.next()) {
        soma += dados.QEstoqueEstoque->asFloat() + dados.QEstoqueVolumes->asFloat()
            + dados.QEstoqueProduto->asString().size() + dados.QEstoqueLote->asString().size();
        ++linhas;
    }
    dados.QEstoque.close();
    Q_UNUSED(soma);
    return relogio.nsecsElapsed();
}

qint64 previa(const QString &trabalho, const QString &supergrupo, int &linhas)
{
    QStringList argumentos { QStringLiteral("previa"), QStringLiteral("--data"),
        Corte.toString(Qt::ISODate), QStringLiteral("--csv") };
    if (supergrupo != u"Todos")
        argumentos << QStringLiteral("--supergrupo") << supergrupo;
    const QString saida = QDir(trabalho).filePath(QStringLiteral("previa.csv"));
    QElapsedTimer relogio;
    relogio.start();
    QProcess processo;
    processo.setWorkingDirectory(trabalho);
    processo.setStandardOutputFile(saida);
    processo.start(QStringLiteral(ZE_SALDOS), argumentos);
    if (!processo.waitForFinished(-1) || processo.exitCode() != 0)
        qFatal("zerar-estoque-saldos failed: %s", processo.readAllStandardError().constData());
    const qint64 tempo = relogio.nsecsElapsed();
    QFile csv(saida);
    csv.open(QIODevice::ReadOnly);
    linhas = int(csv.readAll().count('\n')) - 1;
    return tempo;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication aplicacao(argc, argv);
    const int linhas = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir trabalho;
    const QString pasta = trabalho.filePath(QStringLiteral("dados"));
    QDir().mkpath(pasta);
    gerar(pasta, linhas);
    QFile ini(trabalho.filePath(QStringLiteral("Tarvolin.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[BDados]\r\nTipo=Standard\r\nCaminho=" + pasta.toLocal8Bit() + "\r\n");
    ini.close();

    bool iguais = true;
    for (const QString &supergrupo : { QStringLiteral("Todos"), UmSupergrupo }) {
        qint64 melhorPrevia = 0, melhorConsulta = 0;
        int linhasPrevia = 0, linhasConsulta = 0;
        for (int rodada = 0; rodada < 3; ++rodada) {
            const qint64 p = previa(trabalho.path(), supergrupo, linhasPrevia);
            const qint64 c = consulta(pasta, supergrupo, linhasConsulta);
            melhorPrevia = rodada == 0 ? p : qMin(melhorPrevia, p);
            melhorConsulta = rodada == 0 ? c : qMin(melhorConsulta, c);
            std::printf("%s, round %d: previa %.3f s, balance query %.3f s\n",
                qPrintable(supergrupo), rodada + 1, double(p) / 1e9, double(c) / 1e9);
        }
        iguais = iguais && linhasPrevia == linhasConsulta;
        std::printf("%s over %d rows: previa %.3f s (%d entries), balance query alone %.3f s (%d "
                    "rows), ratio %.2f (goal <= 1.2)\n",
            qPrintable(supergrupo), linhas, double(melhorPrevia) / 1e9, linhasPrevia,
            double(melhorConsulta) / 1e9, linhasConsulta,
            double(melhorPrevia) / double(melhorConsulta));
    }
    return iguais ? 0 : 1;
}
