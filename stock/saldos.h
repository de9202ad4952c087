#pragma once
// The balances behind a zeroing run, read and never written: the entries a run would append,
// the entries runs have appended, and the balances that are not zero. The run (zeragem.h)
// builds and opens the balance query through MontarQEstoque and AbrirQEstoque and takes each
// entry from LancamentoDe, so a preview cannot disagree with the run that follows it on the
// same rows. Everything here raises the engine's failures after closing what it opened.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace engine {
class Connection;
}

namespace stock {

class DadosEstoque;

// What every zeroing entry carries in Tipo and Chave1 (its Data is the cut-off date).
extern const char *const TipoLancamento; // "BLExtra"
extern const char *const ChaveLancamento; // "BAL"

// One row of the balance query: a product and lot whose balance up to the cut-off is not zero.
struct SaldoEstoque
{
    QString Produto;
    QVariant Lote; // invalid when the lot is NULL
    double Estoque = 0; // the sum of Quantidade; 0 for a NULL sum
    double Volumes = 0; // the sum of Unidade; 0 for a NULL sum
};

// The values of a zeroing entry that vary, as TEstoque's fields store them.
struct LancamentoZeragem
{
    QString Produto;
    QVariant Lote; // invalid: Lote is not set and keeps what the store gives a new row
    double Quantidade = 0;
    double Unidade = 0;
};

// Unless `supergrupo` is exactly "Todos", inserts the supergroup condition into QEstoque's text
// at its position. Requires: the text is the twelve declared lines.
void MontarQEstoque(DadosEstoque &dados, const QString &supergrupo);
// Sets Data to `corte` (and Supergrupo, unless "Todos"), prepares QEstoque and opens it.
// Requires: MontarQEstoque was called with the same choice.
void AbrirQEstoque(DadosEstoque &dados, const QDateTime &corte, const QString &supergrupo);
// Requires: QEstoque open and not at its end.
SaldoEstoque SaldoAtual(const DadosEstoque &dados);
// The entry a run appends for `saldo`: the texts cut to TEstoque's declared widths, both sums
// multiplied by -1.0, so that a zero or NULL sum gives negative zero, set and not NULL.
LancamentoZeragem LancamentoDe(const SaldoEstoque &saldo);

// Every balance that is not zero up to `corte` (a day at 00:00, Qt::UTC) for the choice, in
// the order a run reads them. Refuses as the run does when a code the joins match is
// registered twice (codigos_repetidos.h). On every way out closes QEstoque and puts its text
// back to the twelve lines. Requires: QEstoque closed, its text the twelve lines.
QList<SaldoEstoque> LerSaldos(
    DadosEstoque &dados, const QDateTime &corte, const QString &supergrupo);
// The entries a run with this cut-off and choice would append now, in the order it would.
QList<LancamentoZeragem> PreverZeragem(
    DadosEstoque &dados, const QDateTime &corte, const QString &supergrupo);

// A zeroing entry found in Estoque, and whether it counts in balances (Cancelado is "F").
struct LancamentoGravado
{
    LancamentoZeragem lancamento;
    bool contaNoSaldo = false;
};

// The rows of Estoque that a run with cut-off `corte` appends: Tipo "BLExtra", Chave1 "BAL" and
// Data exactly `corte`. Sorted by product, then lot (NULL first), so that the entries of two
// runs stand side by side. Opens queries of its own on `banco`, closed on every way out.
QList<LancamentoGravado> ListarLancamentos(engine::Connection &banco, const QDateTime &corte);

} // namespace stock
