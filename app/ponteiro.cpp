#include "app/ponteiro.h"

#include <QCursor>
#include <QGuiApplication>

namespace app {

void definirPonteiro(stock::Ponteiro ponteiro)
{
    using stock::Ponteiro;
    switch (ponteiro) {
    case Ponteiro::Padrao:
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        return;
    case Ponteiro::Seta:
    case Ponteiro::Ampulheta: {
        const QCursor cursor(ponteiro == Ponteiro::Seta ? Qt::ArrowCursor : Qt::WaitCursor);
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(cursor);
        else
            QGuiApplication::setOverrideCursor(cursor);
        return;
    }
    }
}

stock::Ponteiro ponteiroAtual()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    if (!cursor)
        return stock::Ponteiro::Padrao;
    return cursor->shape() == Qt::WaitCursor ? stock::Ponteiro::Ampulheta : stock::Ponteiro::Seta;
}

} // namespace app
