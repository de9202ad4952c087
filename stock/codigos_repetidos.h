#pragma once
// Codes registered more than once. The balance query joins Estoque with the three registers by
// codes, and relies on each code being on one row of its register: a product, group or
// supergroup code on two rows makes every stock row that joins it count twice, and a run would
// post twice the balance (and a second run the opposite). Before a run writes anything, and
// before a preview or a check reads balances, the codes the query's joins would match are
// looked for among the registers' repeated codes; any found refuses, naming each.
#include <QDateTime>
#include <QList>
#include <QString>

namespace engine {
class Connection;
}

namespace stock {

struct CodigoRepetido
{
    QString tabela; // the register: Cad_Produtos, Cad_Grupos or Cad_SuperGruposProdutos
    QString coluna; // its code column: Produto or Grupo
    QString codigo; // as the register holds it
    int vezes = 0; // rows of the register that hold it, 2 or more
};

// The repeated codes that the rows a run with this cut-off (a day at 00:00, Qt::UTC) and
// supergroup choice would join match on: products, then groups, then supergroups, each by code.
// A repeated code that no such row matches (a product never moved, a group no counted product
// names) doubles nothing and is left out. Reads each register once; only when one holds a
// repeated code does it read the stock rows too, through the balance query's own joins and
// conditions. Throws the store's failures, naming the query.
QList<CodigoRepetido> CodigosRepetidos(
    engine::Connection &banco, const QDateTime &corte, const QString &supergrupo);

// The refusal for `repetidos` (not empty): each code with its table and rows, and what to fix.
QString MensagemCodigosRepetidos(const QList<CodigoRepetido> &repetidos);

// Throws engine::Error with MensagemCodigosRepetidos() when CodigosRepetidos() finds any.
void RecusarCodigosRepetidos(
    engine::Connection &banco, const QDateTime &corte, const QString &supergrupo);

} // namespace stock
