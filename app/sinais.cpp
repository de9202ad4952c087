#include "app/sinais.h"

#include "engine/stop.h"

#include <QCoreApplication>

namespace app {

void encerrarComSinais()
{
    engine::stopOnSignals([](int) {
        // From the engine's thread: a call queued to the GUI thread, whose loop (a box's
        // included) then returns; a loop started afterwards returns at once. Before the
        // application object exists the entry point sees the stop itself.
        if (QCoreApplication *aplicacao = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                aplicacao, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
}

bool encerramentoPedido()
{
    return engine::stopRequested();
}

} // namespace app
