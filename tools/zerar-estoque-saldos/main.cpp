// zerar-estoque-saldos COMANDO --data AAAA-MM-DD [...]: what a zeroing run would append, the
// entries runs appended, and whether the balances are zero, for the installation the window
// sees, read through a read-only connection. The commands and exit codes are in --help.
#include "tools/zerar-estoque-saldos/comandos.h"
#include "tools/zerar-estoque-saldos/linha_comando.h"
#include "tools/zerar-estoque-saldos/saida.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cstdio>

namespace {

// A message on standard error; nothing is left to say when even that fails.
void avisar(const QString &mensagem)
{
    try {
        if (saldos::escreverNoConsole(stderr, mensagem))
            return;
    } catch (const std::exception &) { }
    std::fputs(mensagem.toLocal8Bit().constData(), stderr);
}

} // namespace

int main(int argc, char *argv[])
{
    saldos::prepararSaidas();
    QCoreApplication aplicacao(argc, argv);
    // The tool's users read Brazilian Portuguese whatever the system's language.
    QTranslator traducao;
    if (traducao.load(QStringLiteral(":/traducoes/saldos_pt_BR.qm")))
        QCoreApplication::installTranslator(&traducao);
    try {
        const saldos::Pedido pedido = saldos::LerLinhaComando(QCoreApplication::arguments().mid(1));
        if (pedido.ajuda || pedido.versao) {
            const QString ajuda = pedido.ajuda ? saldos::TextoAjuda() : saldos::TextoVersao();
            if (saldos::escreverNoConsole(stdout, ajuda))
                return 0;
            std::fputs(ajuda.toLocal8Bit().constData(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 3;
        }
        return saldos::Executar(pedido);
    } catch (const saldos::ErroUso &erro) {
        avisar(QStringLiteral("zerar-estoque-saldos: %1 (veja 'zerar-estoque-saldos --help')\n")
                   .arg(erro.message()));
        return 2;
    } catch (const std::exception &erro) {
        avisar(QStringLiteral("zerar-estoque-saldos: %1\n").arg(QString::fromUtf8(erro.what())));
        return 3;
    }
}
