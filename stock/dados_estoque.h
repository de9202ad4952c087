#pragma once
// The stock tables' data components with their field components, declared as the window
// declares them, and the balance query's declared text. The window owns one DadosEstoque for
// its whole life; the connection it is given (Confeccao) must outlive it.
#include "engine/dataset.h"

#include <QStringList>

namespace engine {
class Connection;
}

namespace stock {

// The twelve declared lines of the balance query, positions counted from 0.
const QStringList &LinhasQEstoque();
// The supergroup condition: compares the description with the bound parameter :Supergrupo.
// It goes in at position 9, before the cut-off line.
extern const char *const CondicaoSupergrupo;
constexpr int PosicaoCondicaoSupergrupo = 9;

// The declared widths of Produto and Lote, the same in QEstoque and TEstoque, so an entry
// writes back what the query read.
constexpr int TamanhoProduto = 15;
constexpr int TamanhoLote = 20;

// TEstoque, TSuperGruposProdutos and QEstoque on one connection; the field pointers belong to
// their data components.
class DadosEstoque
{
public:
    explicit DadosEstoque(engine::Connection *database);
    DadosEstoque(const DadosEstoque &) = delete;
    DadosEstoque &operator=(const DadosEstoque &) = delete;

    engine::Query QEstoque;
    engine::Field *QEstoqueProduto;
    engine::Field *QEstoqueEstoque;
    engine::Field *QEstoqueLote;
    engine::Field *QEstoqueVolumes;

    engine::Table TEstoque;
    engine::Field *TEstoqueProduto;
    engine::Field *TEstoqueQuantidade;
    engine::Field *TEstoqueTipo;
    engine::Field *TEstoqueChave1;
    engine::Field *TEstoqueData;
    engine::Field *TEstoqueLote;
    engine::Field *TEstoqueUnidade;

    engine::Table TSuperGruposProdutos;
    engine::Field *TSuperGruposProdutosGrupo;
    engine::Field *TSuperGruposProdutosDescricao;
};

} // namespace stock
