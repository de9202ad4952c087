#include "app/escala.h"

#include <QByteArray>
#include <QtGlobal>

namespace app {

void fixarPixelsDaTela()
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", QByteArrayLiteral("0"));
    // A global or per-screen factor applies even with the scaling above disabled.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_USE_PHYSICAL_DPI");
}

} // namespace app
