#pragma once
// The zeroing run behind "Executar" and the reading of the supergroup list at start-up. Both
// work through the window's DadosEstoque and raise every failure after their clean-up; the
// window shows it. Nothing here touches widgets: the window hands in a TelaZeragem.
#include <QDateTime>
#include <QString>

#include <functional>

namespace stock {

class DadosEstoque;

// The program-wide pointer, by the codes the window's users know it by.
enum class Ponteiro { Padrao = 0, Seta = -2, Ampulheta = -11 };

// What the run reads from the window and shows on it.
class TelaZeragem
{
public:
    virtual ~TelaZeragem() = default;
    // The date picker's value: a day at 00:00 (Qt::UTC, as the engine carries date-times).
    virtual QDateTime dataCorte() const = 0;
    // The supergroup list's text.
    virtual QString supergrupo() const = 0;
    virtual void definirPonteiro(Ponteiro ponteiro) = 0;
    // Returns when the user has closed the box.
    virtual void ShowMessage(const QString &texto) = 0;
};

extern const char *const MensagemConclusao; // "Processo realizado com sucesso."

// Appends one zeroing entry per product and lot whose balance up to the cut-off date is not
// zero, for the chosen supergroup or, for exactly "Todos", for all. Posts each entry at once.
// Refuses before anything is written when a code the balance query's joins match is registered
// twice (codigos_repetidos.h).
// On every way out closes TEstoque and QEstoque, puts the query's text back to its twelve
// lines and sets the arrow; the completion message is shown only after a full run.
// Requires: both datasets closed and the query's text the twelve lines.
void ZerarEstoque(DadosEstoque &dados, TelaZeragem &tela);

// Reads every Descricao of Cad_SuperGruposProdutos in the table's order and hands each to
// `adicionar` as it is read, so a failure part-way leaves the entries read before it. The
// table is closed on every way out.
void LerSupergrupos(DadosEstoque &dados, const std::function<void(const QString &)> &adicionar);

// `texto` without its accents and case folded: "Íntima" and "INTIMA" agree. The key of the order
// in which the supergroup list shows its entries.
QString SemAcentos(const QString &texto);

// The supergroup list's order: by SemAcentos(), so that "Íntima" sorts with "intima" and not
// after "Z", then without regard to letter case. Less than, equal to or greater than 0.
int CompararSupergrupos(const QString &a, const QString &b);

} // namespace stock
