#include "traducoes/traducoes.h"

#include <QCoreApplication>
#include <QTranslator>

namespace traducoes {

void CarregarTraducoes()
{
    // The application keeps only a pointer: these live as long as the program.
    static QTranslator qt;
    static QTranslator programa;
    // Both are resources of the program itself: a missing one is a fault of the build, and
    // the program still works, in English.
    if (!qt.load(QStringLiteral(":/traducoes/qtbase_pt_BR.qm"))
        || !programa.load(QStringLiteral(":/traducoes/zerar-estoque_pt_BR.qm")))
        qWarning("the program's Portuguese catalogues are missing from its resources");
    QCoreApplication::installTranslator(&qt);
    QCoreApplication::installTranslator(&programa);
}

} // namespace traducoes
