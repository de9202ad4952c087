#pragma once
// The error box, the message box and the one place where failures that leave a window handler
// are caught and shown. Qt does not carry exceptions through its signal and event machinery,
// so every handler of the window runs through executarTratador. Boxes are modal; tests may
// replace them with a hook that records what would be shown and returns at once.
#include <QString>

#include <functional>

class QWidget;

namespace app {

// The error box's text: the message plus "." when it is not empty and its last character's
// code is above 46 (the full stop's), so "?" and ":" get one and ".", "!", ")" do not.
QString textoCaixaErro(const QString &mensagem);

// The title of both boxes: the executable's file name without its folder, cut before its
// first '.', every letter after the first in lower case ("ZERAR.EXE" gives "Zerar").
QString tituloAplicacao(const QString &caminhoExecutavel);
// tituloAplicacao of the running executable.
QString tituloAplicacao();

enum class TipoCaixa { Erro, Mensagem };
// Called instead of showing a box; an empty hook brings the real boxes back.
using GanchoCaixas
    = std::function<void(TipoCaixa tipo, const QString &titulo, const QString &texto)>;
void definirGanchoCaixas(GanchoCaixas gancho);

// Both boxes stand in the centre of the screen, frame included, and give the keyboard back to
// the control that had it when they close.
// Shows textoCaixaErro(mensagem) with the error icon and one OK button; returns when closed.
void MostrarErro(const QString &mensagem);
// The message box: no icon, one OK button that is both default and escape; returns when closed.
void ShowMessage(const QString &texto);

// Runs a handler; a failure that leaves it is shown in the error box and the caller goes on
// as if the handler had returned.
void executarTratador(const std::function<void()> &tratador);

} // namespace app
