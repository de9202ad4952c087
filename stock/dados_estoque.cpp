#include "stock/dados_estoque.h"

namespace stock {

const QStringList &LinhasQEstoque()
{
    static const QStringList linhas = {
        QStringLiteral("SELECT Estoque.Produto, Estoque.Lote, SUM(Estoque.Quantidade) Estoque, "
                       "SUM(Estoque.Unidade) Volumes"),
        QStringLiteral("FROM Estoque"),
        QStringLiteral("  INNER JOIN Cad_Produtos"),
        QStringLiteral("  ON Estoque.Produto = Cad_Produtos.Produto"),
        QStringLiteral("  LEFT JOIN Cad_Grupos"),
        QStringLiteral("  ON Cad_Produtos.Grupo = Cad_Grupos.Grupo"),
        QStringLiteral("  LEFT JOIN Cad_SuperGruposProdutos"),
        QStringLiteral("  ON Cad_Grupos.Supergrupo = Cad_SuperGruposProdutos.Grupo"),
        QStringLiteral("WHERE  Estoque.Cancelado = 'F'"),
        QStringLiteral("  AND Estoque.Data <= :Data"),
        QStringLiteral("GROUP BY Estoque.Produto, Estoque.Lote"),
        QStringLiteral("HAVING SUM(Estoque.Quantidade) <> 0 OR SUM(Estoque.Unidade) <> 0"),
    };
    return linhas;
}

// A bound parameter rather than the choice spliced in as a literal, so no description (a
// quote, a colon) can change what the statement does.
const char *const CondicaoSupergrupo = "  AND Cad_SuperGruposProdutos.Descricao = :Supergrupo";

DadosEstoque::DadosEstoque(engine::Connection *database)
    : QEstoque(QStringLiteral("QEstoque"), database),
      TEstoque(QStringLiteral("TEstoque"), database),
      TSuperGruposProdutos(QStringLiteral("TSuperGruposProdutos"), database)
{
    using engine::FieldKind;

    QEstoque.setSql(LinhasQEstoque());
    QEstoqueProduto = QEstoque.addField(QStringLiteral("QEstoqueProduto"),
        QStringLiteral("Produto"), FieldKind::String, TamanhoProduto);
    QEstoqueEstoque = QEstoque.addField(
        QStringLiteral("QEstoqueEstoque"), QStringLiteral("Estoque"), FieldKind::Float);
    QEstoqueLote = QEstoque.addField(
        QStringLiteral("QEstoqueLote"), QStringLiteral("Lote"), FieldKind::String, TamanhoLote);
    QEstoqueVolumes = QEstoque.addField(
        QStringLiteral("QEstoqueVolumes"), QStringLiteral("Volumes"), FieldKind::Float);

    TEstoque.setTableName(QStringLiteral("Estoque"));
    TEstoqueProduto = TEstoque.addField(QStringLiteral("TEstoqueProduto"),
        QStringLiteral("Produto"), FieldKind::String, TamanhoProduto);
    TEstoqueQuantidade = TEstoque.addField(
        QStringLiteral("TEstoqueQuantidade"), QStringLiteral("Quantidade"), FieldKind::Float);
    TEstoqueTipo = TEstoque.addField(
        QStringLiteral("TEstoqueTipo"), QStringLiteral("Tipo"), FieldKind::String, 10);
    TEstoqueChave1 = TEstoque.addField(
        QStringLiteral("TEstoqueChave1"), QStringLiteral("Chave1"), FieldKind::String, 5);
    TEstoqueData = TEstoque.addField(
        QStringLiteral("TEstoqueData"), QStringLiteral("Data"), FieldKind::DateTime);
    TEstoqueLote = TEstoque.addField(
        QStringLiteral("TEstoqueLote"), QStringLiteral("Lote"), FieldKind::String, TamanhoLote);
    TEstoqueUnidade = TEstoque.addField(
        QStringLiteral("TEstoqueUnidade"), QStringLiteral("Unidade"), FieldKind::Float);

    TSuperGruposProdutos.setTableName(QStringLiteral("Cad_SuperGruposProdutos"));
    // Only read: a register the user may not write still fills the list.
    TSuperGruposProdutos.setReadOnly(true);
    TSuperGruposProdutosGrupo = TSuperGruposProdutos.addField(
        QStringLiteral("TSuperGruposProdutosGrupo"), QStringLiteral("Grupo"), FieldKind::String, 2);
    TSuperGruposProdutosDescricao
        = TSuperGruposProdutos.addField(QStringLiteral("TSuperGruposProdutosDescricao"),
            QStringLiteral("Descricao"), FieldKind::String, 50);
}

} // namespace stock
