#pragma once
// The program-wide pointer: one setting over every window of the program, kept as at most one
// override cursor of the application. It changes at once and needs no event processing.
#include "stock/zeragem.h"

namespace app {

void definirPonteiro(stock::Ponteiro ponteiro);
stock::Ponteiro ponteiroAtual();

} // namespace app
