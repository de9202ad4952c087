// zerar-estoque-saldos COMANDO --data AAAA-MM-DD [...]: what a zeroing run would append, the
// entries runs appended, and whether the balances are zero, for the installation the window
// sees, read through a read-only connection. The commands and exit codes are in --help.
#include "tools/zerar-estoque-saldos/comandos.h"
#include "tools/zerar-estoque-saldos/linha_comando.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication aplicacao(argc, argv);
    try {
        const saldos::Pedido pedido = saldos::LerLinhaComando(QCoreApplication::arguments().mid(1));
        if (pedido.ajuda) {
            std::fputs(saldos::TextoAjuda().toLocal8Bit().constData(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 3;
        }
        return saldos::Executar(pedido);
    } catch (const saldos::ErroUso &erro) {
        std::fprintf(stderr, "zerar-estoque-saldos: %s (veja 'zerar-estoque-saldos --help')\n",
            erro.message().toLocal8Bit().constData());
        return 2;
    } catch (const std::exception &erro) {
        std::fprintf(stderr, "zerar-estoque-saldos: %s\n",
            QString::fromUtf8(erro.what()).toLocal8Bit().constData());
        return 3;
    }
}
