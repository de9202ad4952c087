#pragma once
// Ending on SIGTERM, SIGINT and SIGHUP as a desktop program ends: the engine's stop cuts a call
// to a server that is under way short (engine/stop.h), a zeroing run stops between two posts,
// every event loop stops, a box that is open closes, and the entry point goes on to destroy the
// window (which detaches the connection) and return 0. Windows sends a window program no such
// signals (it is ended through its window, and has no SIGHUP), so there nothing is installed.
namespace app {

// Takes the signals for the process. Call it first in main(), before the application object
// and any thread exist, so that every thread leaves the signals to it and a signal during the
// start-up counts too.
void encerrarComSinais();

// True once one of the signals came; the entry point then does not start its event loop.
bool encerramentoPedido();

} // namespace app
