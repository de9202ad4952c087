#pragma once
// Ending on SIGTERM, SIGINT and SIGHUP as a desktop program ends: every event loop stops, a
// box that is open closes, and the entry point goes on to destroy the window (which detaches
// the connection) and return 0. The signal handler only writes a byte to a pipe; the GUI
// thread does the rest when it next waits for events. A signal that comes while a handler
// works takes effect when the handler reaches an event loop or returns. Windows sends a window
// program no such signals (it is ended through its window, and has no SIGHUP), so there the
// handlers are not installed.
namespace app {

// Installs the handlers. Requires: the application object exists; call before the window is
// built, so a signal during the start-up counts too.
void encerrarComSinais();

// True once one of the signals came; the entry point then does not start its event loop.
bool encerramentoPedido();

} // namespace app
