#include "stock/zeragem.h"

#include "stock/dados_estoque.h"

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
        const bool todos = supergrupo == QLatin1String("Todos");
        if (!todos)
            dados.QEstoque.insertLine(PosicaoCondicaoSupergrupo,
                                      QString::fromLatin1(CondicaoSupergrupo));

        dados.TEstoque.open();
        dados.QEstoque.paramByName(QStringLiteral("Data")).setAsDateTime(tela.dataCorte());
        if (!todos)
            dados.QEstoque.paramByName(QStringLiteral("Supergrupo")).value = supergrupo;
        dados.QEstoque.prepare();
        dados.QEstoque.open();

        while (!dados.QEstoque.eof()) {
            dados.TEstoque.insert();
            dados.TEstoqueData->setAsDateTime(tela.dataCorte());
            dados.TEstoqueChave1->setAsString(QStringLiteral("BAL"));
            if (!dados.QEstoqueLote->isNull())
                dados.TEstoqueLote->setAsString(dados.QEstoqueLote->asString());
            dados.TEstoqueProduto->setAsString(dados.QEstoqueProduto->asString());
            // Multiplying rather than negating keeps the rule one can check on paper: a zero
            // or null sum gives negative zero, set and not null.
            dados.TEstoqueQuantidade->setAsFloat(dados.QEstoqueEstoque->asFloat() * -1.0);
            dados.TEstoqueUnidade->setAsFloat(dados.QEstoqueVolumes->asFloat() * -1.0);
            dados.TEstoqueTipo->setAsString(QStringLiteral("BLExtra"));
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
