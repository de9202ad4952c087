#pragma once
// The Portuguese of the window and of zerar-estoque-saldos: their users read Portuguese
// whatever the locale of the machine, so both programs load it at start.

namespace traducoes {

// Installs on the application, which must exist, the program's catalogue and Qt's own
// Portuguese (its buttons and calendar), both built into the program. Tests call it only where
// they check the Portuguese: the others see the English source texts.
void CarregarTraducoes();

} // namespace traducoes
