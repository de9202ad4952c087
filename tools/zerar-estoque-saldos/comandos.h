#pragma once
// The three commands, on the installation the window sees: the settings file of the working
// directory, the stored password, ConectarBanco, the stock tables' components, all as the
// window's start-up uses them, except that the connection is read-only.
#include "tools/zerar-estoque-saldos/linha_comando.h"

namespace saldos {

// Runs `pedido` (not a request for help) and writes its table to standard output and its
// summary after it, or to standard error with --csv. The exit code: 0, or 1 when conferir
// finds a balance that is not zero. Throws ErroUso for a supergroup that is not in
// Cad_SuperGruposProdutos, and engine::Error for the settings, the connection, the tables and
// the output.
int Executar(const Pedido &pedido);

} // namespace saldos
