#pragma once
// Positions, sizes and fonts of the window are screen pixels whatever the scale setting of
// the desktop. Qt 6 always scales by the screen's DPI and by QT_SCALE_FACTOR unless told
// otherwise before the application object exists, so call this first in main.
namespace app {

void fixarPixelsDaTela();

} // namespace app
