#include "tools/zerar-estoque-saldos/comandos.h"

#include "engine/connection.h"
#include "settings/conectar_banco.h"
#include "settings/configuracao_banco.h"
#include "settings/senha.h"
#include "stock/dados_estoque.h"
#include "stock/saldos.h"
#include "stock/zeragem.h"
#include "tools/zerar-estoque-saldos/avisos.h"
#include "tools/zerar-estoque-saldos/planilha.h"
#include "tools/zerar-estoque-saldos/saida.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace saldos {

namespace {

// `bytes` are `texto` in the chosen encoding; a Windows console gets the text itself.
void escrever(std::FILE *arquivo, const QString &texto, const QByteArray &bytes)
{
    if (escreverNoConsole(arquivo, texto))
        return;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), arquivo) != size_t(bytes.size())
        || std::fflush(arquivo) != 0)
        throw engine::Error(QStringLiteral("não foi possível escrever a saída: %1")
                                .arg(engine::systemErrorText(errno)));
}

// Before the table and its summary, so that the summary stays the last line of the output.
void avisar(const QStringList &avisos)
{
    for (const QString &aviso : avisos) {
        const QString linha = QStringLiteral("Aviso: ") + aviso + u'\n';
        escrever(stderr, linha, linha.toLocal8Bit());
    }
}

// The table on standard output, and the summary after it or, beside a CSV that a program
// reads, on standard error. The spreadsheet first: where it cannot be written, nothing else is.
void mostrar(const Pedido &pedido, const Tabela &tabela, const Relatorio &relatorio)
{
    if (pedido.planilha)
        GravarPlanilha(*pedido.planilha, tabela, relatorio);
    avisar(relatorio.avisos);
    const QString &resumo = relatorio.resumo;
    if (pedido.csv) {
        const QString csv = tabela.csv();
        escrever(stdout, csv, codificar(csv, pedido.codificacao));
        escrever(stderr, resumo + u'\n', (resumo + u'\n').toLocal8Bit());
        return;
    }
    QString texto = tabela.vazia() ? QString() : tabela.alinhada() + u'\n';
    texto += resumo + u'\n';
    escrever(stdout, texto, codificar(texto, pedido.codificacao));
}

// The window offers only the descriptions of Cad_SuperGruposProdutos and "Todos"; a name typed
// here that is none of them would silently find no product.
QString supergrupoEscolhido(stock::DadosEstoque &dados, const Pedido &pedido)
{
    if (!pedido.supergrupo || *pedido.supergrupo == QLatin1String("Todos"))
        return QStringLiteral("Todos");
    QStringList descricoes;
    stock::LerSupergrupos(dados, [&](const QString &descricao) { descricoes.append(descricao); });
    return EscolherSupergrupo(*pedido.supergrupo, descricoes);
}

QString escolhaNoResumo(const QString &supergrupo)
{
    return supergrupo == QLatin1String("Todos")
        ? QStringLiteral("(todos os supergrupos)")
        : QStringLiteral("(supergrupo \"%1\")").arg(supergrupo);
}

int previa(stock::DadosEstoque &dados, const Pedido &pedido, const QDateTime &corte)
{
    const QString supergrupo = supergrupoEscolhido(dados, pedido);
    Tabela tabela({ QStringLiteral("Produto"), QStringLiteral("Lote"), QStringLiteral("Quantidade"),
                      QStringLiteral("Unidade") },
        { false, false, true, true });
    const QList<stock::LancamentoZeragem> lancamentos
        = stock::PreverZeragem(dados, corte, supergrupo);
    for (const stock::LancamentoZeragem &l : lancamentos)
        tabela.adicionar({ l.Produto, celulaLote(l.Lote), l.Quantidade, l.Unidade });
    const QString data = textoData(pedido.data);
    // What the user should know before a run, one text each: on the sheet as on standard error.
    const QStringList avisos = AvisosPrevia(*dados.QEstoque.connection(), corte);
    mostrar(pedido, tabela,
        { QCoreApplication::translate("Saldos", "Preview"),
            lancamentos.isEmpty()
                ? QStringLiteral("Nenhum lançamento: até %1 todos os saldos estão zerados %2.")
                      .arg(data, escolhaNoResumo(supergrupo))
                : QCoreApplication::translate("Saldos",
                    "%n entries dated %1 would be appended to Estoque %2.", nullptr,
                    int(lancamentos.size()))
                      .arg(data, escolhaNoResumo(supergrupo)),
            pedido.data, supergrupo, avisos });
    return 0;
}

int lancamentos(engine::Connection &banco, const Pedido &pedido, const QDateTime &corte)
{
    Tabela tabela({ QStringLiteral("Produto"), QStringLiteral("Lote"), QStringLiteral("Quantidade"),
                      QStringLiteral("Unidade"), QStringLiteral("Conta") },
        { false, false, true, true, false });
    const QList<stock::LancamentoGravado> gravados = stock::ListarLancamentos(banco, corte);
    int contam = 0;
    QSet<QString> vistos, repetidos;
    for (const stock::LancamentoGravado &g : gravados) {
        const stock::LancamentoZeragem &l = g.lancamento;
        tabela.adicionar({ l.Produto, celulaLote(l.Lote), l.Quantidade, l.Unidade,
            g.contaNoSaldo ? QStringLiteral("sim") : QStringLiteral("não") });
        contam += g.contaNoSaldo;
        // A NULL lot and an empty one are two pairs.
        const QString par
            = l.Produto + u'\n' + (l.Lote.isValid() ? u'=' + l.Lote.toString() : QString());
        if (vistos.contains(par))
            repetidos.insert(par);
        vistos.insert(par);
    }
    const QString data = textoData(pedido.data);
    QString resumo;
    if (gravados.isEmpty())
        resumo = QCoreApplication::translate("Saldos", "No zeroing entry in Estoque dated %1.")
                     .arg(data);
    else
        resumo = QCoreApplication::translate("Saldos", "%n zeroing entries in Estoque dated %1; ",
                     nullptr, int(gravados.size()))
                     .arg(data)
            + (contam == 0 ? QCoreApplication::translate(
                   "Saldos", "none of them counts in the balance (Cancelado \"F\").")
                           : QCoreApplication::translate("Saldos",
                               "%n count in the balance (Cancelado \"F\").", nullptr, contam));
    if (!repetidos.isEmpty())
        resumo += u'\n'
            + QCoreApplication::translate("Saldos",
                "%n pairs of product and lot have more than one entry on this date: the "
                "zeroing was run more than once.",
                nullptr, int(repetidos.size()));
    mostrar(pedido, tabela,
        { QCoreApplication::translate("Saldos", "Entries"), resumo, pedido.data, std::nullopt,
            {} });
    return 0;
}

int conferir(stock::DadosEstoque &dados, const Pedido &pedido, const QDateTime &corte)
{
    const QString supergrupo = supergrupoEscolhido(dados, pedido);
    Tabela tabela({ QStringLiteral("Produto"), QStringLiteral("Lote"), QStringLiteral("Estoque"),
                      QStringLiteral("Volumes") },
        { false, false, true, true });
    const QList<stock::SaldoEstoque> saldos = stock::LerSaldos(dados, corte, supergrupo);
    for (const stock::SaldoEstoque &s : saldos)
        tabela.adicionar({ s.Produto, celulaLote(s.Lote), s.Estoque, s.Volumes });
    const QString data = textoData(pedido.data);
    mostrar(pedido, tabela,
        { QCoreApplication::translate("Saldos", "Check"),
            saldos.isEmpty()
                ? QStringLiteral("Conferido: até %1 todos os saldos estão zerados %2.")
                      .arg(data, escolhaNoResumo(supergrupo))
                : QCoreApplication::translate("Saldos", "%n balances other than zero up to %1 %2.",
                    nullptr, int(saldos.size()))
                      .arg(data, escolhaNoResumo(supergrupo)),
            pedido.data, supergrupo, {} });
    return saldos.isEmpty() ? 0 : 1;
}

} // namespace

int Executar(const Pedido &pedido)
{
    // The window's start-up, steps 1 to 3, on a connection that writes nothing.
    settings::SenhaBanco SenhaBanco;
    const settings::ConfiguracaoBanco configuracao = settings::LerConfiguracaoBanco();
    if (configuracao.SenhaCriptografada != "Vazio")
        SenhaBanco.definir(settings::DescriptografarSenha(configuracao.SenhaCriptografada));
    QByteArray senhaInterbase = settings::LerSenhaInterbase();
    const auto apagar = qScopeGuard([&] { settings::SenhaBanco::apagar(senhaInterbase); });
    engine::Connection Database1(QStringLiteral("Confeccao"));
    Database1.setReadOnly(true);
    settings::ConectarBanco(Database1, configuracao, SenhaBanco.bytes(), senhaInterbase);
    stock::DadosEstoque Dados(&Database1);

    const QDateTime corte(pedido.data, QTime(0, 0), Qt::UTC);
    return settings::ComTipoExplicado(configuracao, [&] {
        switch (pedido.comando) {
        case Comando::Previa:
            return previa(Dados, pedido, corte);
        case Comando::Lancamentos:
            return lancamentos(Database1, pedido, corte);
        case Comando::Conferir:
            return conferir(Dados, pedido, corte);
        }
        return 0;
    });
}

} // namespace saldos
