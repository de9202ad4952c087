#pragma once
// The balance query the query benchmarks time, verbatim as the zeroing run sends it.
#include <QStringList>

namespace bench {

inline const QStringList BalanceQuery {
    "SELECT Estoque.Produto, Estoque.Lote, SUM(Estoque.Quantidade) Estoque, SUM(Estoque.Unidade) "
    "Volumes",
    "FROM Estoque",
    "  INNER JOIN Cad_Produtos",
    "  ON Estoque.Produto = Cad_Produtos.Produto",
    "  LEFT JOIN Cad_Grupos",
    "  ON Cad_Produtos.Grupo = Cad_Grupos.Grupo",
    "  LEFT JOIN Cad_SuperGruposProdutos",
    "  ON Cad_Grupos.Supergrupo = Cad_SuperGruposProdutos.Grupo",
    "WHERE  Estoque.Cancelado = 'F'",
    "  AND Estoque.Data <= :Data",
    "GROUP BY Estoque.Produto, Estoque.Lote",
    "HAVING SUM(Estoque.Quantidade) <> 0 OR SUM(Estoque.Unidade) <> 0",
};

} // namespace bench
