#include "stock/zeragem.h"

#include "stock/codigos_repetidos.h"
#include "stock/dados_estoque.h"
#include "stock/saldos.h"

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
            dados.TEstoque.insert();
            dados.TEstoqueData->setAsDateTime(tela.dataCorte());
            dados.TEstoqueChave1->setAsString(QLatin1String(ChaveLancamento));
            if (lancamento.Lote.isValid())
                dados.TEstoqueLote->setAsString(lancamento.Lote.toString());
            dados.TEstoqueProduto->setAsString(lancamento.Produto);
            dados.TEstoqueQuantidade->setAsFloat(lancamento.Quantidade);
            dados.TEstoqueUnidade->setAsFloat(lancamento.Unidade);
            dados.TEstoqueTipo->setAsString(QLatin1String(TipoLancamento));
            dados.TEstoque.post();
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

} // namespace stock
