#include "stock/zeragem.h"

#include "stock/codigos_repetidos.h"
#include "stock/dados_estoque.h"
#include "stock/saldos.h"

#include "engine/error.h"
#include "engine/stop.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace stock {

const char *const MensagemConclusao = "Processo realizado com sucesso.";

void ZerarEstoque(DadosEstoque &dados, TelaZeragem &tela)
{
    tela.definirPonteiro(Ponteiro::Ampulheta);
    {
        // Closing the table first drops an entry that was started and not posted.
        const auto limpeza = qScopeGuard([&] {
            dados.TEstoque.close();
            dados.QEstoque.close();
            if (dados.QEstoque.sql() != LinhasQEstoque())
                dados.QEstoque.setSql(LinhasQEstoque());
            tela.definirPonteiro(Ponteiro::Seta);
        });

        const QString supergrupo = tela.supergrupo();
        // Before anything is written: a code registered twice would double the entries.
        RecusarCodigosRepetidos(*dados.QEstoque.connection(), tela.dataCorte(), supergrupo);
        MontarQEstoque(dados, supergrupo);
        dados.TEstoque.open();
        AbrirQEstoque(dados, tela.dataCorte(), supergrupo);

        while (!dados.QEstoque.eof()) {
            const LancamentoZeragem lancamento = LancamentoDe(SaldoAtual(dados));
            // Only for a message: not worked out for every entry.
            const auto lote = [&] {
                return lancamento.Lote.isValid()
                    ? QStringLiteral("'%1'").arg(lancamento.Lote.toString())
                    : QCoreApplication::translate("Zeragem", "none");
            };
            // Each post stands by itself, so a program that is ending stops between two.
            if (engine::stopRequested())
                throw engine::StopError(QCoreApplication::translate("Zeragem",
                    "The run stopped before the entry of product '%1', lot %2: the program is "
                    "ending. Running again posts what is still missing.")
                                            .arg(lancamento.Produto, lote()));
            dados.TEstoque.insert();
            dados.TEstoqueData->setAsDateTime(tela.dataCorte());
            dados.TEstoqueChave1->setAsString(QLatin1String(ChaveLancamento));
            if (lancamento.Lote.isValid())
                dados.TEstoqueLote->setAsString(lancamento.Lote.toString());
            dados.TEstoqueProduto->setAsString(lancamento.Produto);
            dados.TEstoqueQuantidade->setAsFloat(lancamento.Quantidade);
            dados.TEstoqueUnidade->setAsFloat(lancamento.Unidade);
            dados.TEstoqueTipo->setAsString(QLatin1String(TipoLancamento));
            try {
                dados.TEstoque.post();
            } catch (const engine::UncertainWriteError &falha) {
                throw engine::UncertainWriteError(QCoreApplication::translate("Zeragem",
                    "The entry of product '%1', lot %2 may have been stored: the server's answer "
                    "was lost (%3). Press Executar again: a run works from the balances, so it "
                    "posts only what is still missing.")
                                                      .arg(lancamento.Produto, lote(),
                                                          falha.message()));
            }
            dados.QEstoque.next();
        }
    }
    tela.ShowMessage(QString::fromLatin1(MensagemConclusao));
}

void LerSupergrupos(DadosEstoque &dados, const std::function<void(const QString &)> &adicionar)
{
    const auto fechar = qScopeGuard([&] { dados.TSuperGruposProdutos.close(); });
    dados.TSuperGruposProdutos.open();
    while (!dados.TSuperGruposProdutos.eof()) {
        adicionar(dados.TSuperGruposProdutosDescricao->asString());
        dados.TSuperGruposProdutos.next();
    }
}

QString SemAcentos(const QString &texto)
{
    const QString decomposto = texto.normalized(QString::NormalizationForm_D);
    QString resultado;
    resultado.reserve(decomposto.size());
    for (const QChar c : decomposto) {
        if (c.category() != QChar::Mark_NonSpacing)
            resultado.append(c);
    }
    return resultado.toCaseFolded();
}

int CompararSupergrupos(const QString &a, const QString &b)
{
    if (const int primeira = SemAcentos(a).compare(SemAcentos(b)); primeira != 0)
        return primeira;
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace stock
