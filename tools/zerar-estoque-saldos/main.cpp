// zerar-estoque-saldos COMANDO --data AAAA-MM-DD [...]: what a zeroing run would append, the
// entries runs appended, and whether the balances are zero, for the installation the window
// sees, read through a read-only connection. The commands and exit codes are in --help.
#include "engine/error.h"
#include "tools/zerar-estoque-saldos/comandos.h"
#include "tools/zerar-estoque-saldos/linha_comando.h"
#include "tools/zerar-estoque-saldos/saida.h"
#include "traducoes/traducoes.h"

#include "engine/stop.h"

#include <QCoreApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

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

// A shell's code for a program a signal ended: 128 and the signal's number.
int codigoDoSinal(int sinal)
{
    return 128 + sinal;
}

QString nomeDoSinal(int sinal)
{
#ifdef SIGHUP
    if (sinal == SIGHUP)
        return QStringLiteral("SIGHUP");
#endif
    if (sinal == SIGINT)
        return QStringLiteral("SIGINT");
    if (sinal == SIGTERM)
        return QStringLiteral("SIGTERM");
    return QString::number(sinal);
}

// After a failure that a signal caused (a call cut short), which is not news: the signal's
// exit code.
int terminarPeloSinal()
{
    const int sinal = engine::stopSignal();
    avisar(QCoreApplication::translate(
        "Saldos", "zerar-estoque-saldos: ended by %1 before finishing\n")
               .arg(nomeDoSinal(sinal)));
    return codigoDoSinal(sinal);
}

} // namespace

int main(int argc, char *argv[])
{
    // The engine cuts a server call under way short and the connection is let go as usual;
    // whatever still holds the process (a file on a share that stopped answering) is not
    // waited for beyond a second, since the tool writes nothing.
    engine::stopOnSignals([](int sinal) {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        std::fflush(stdout);
        std::_Exit(codigoDoSinal(sinal));
    });
    saldos::prepararSaidas();
    QCoreApplication aplicacao(argc, argv);
    traducoes::CarregarTraducoes();
    try {
        const saldos::Pedido pedido = saldos::LerLinhaComando(QCoreApplication::arguments().mid(1));
        if (pedido.ajuda || pedido.versao) {
            const QString ajuda = pedido.ajuda ? saldos::TextoAjuda() : saldos::TextoVersao();
            if (saldos::escreverNoConsole(stdout, ajuda))
                return 0;
            std::fputs(ajuda.toLocal8Bit().constData(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 3;
        }
        // A command that got to its end says what it found, a signal or not.
        return saldos::Executar(pedido);
    } catch (const saldos::ErroUso &erro) {
        if (engine::stopSignal())
            return terminarPeloSinal();
        avisar(QStringLiteral("zerar-estoque-saldos: %1 (veja 'zerar-estoque-saldos --help')\n")
                   .arg(erro.message()));
        return 2;
    } catch (const engine::Error &erro) {
        if (engine::stopSignal())
            return terminarPeloSinal();
        avisar(QStringLiteral("zerar-estoque-saldos: %1\n").arg(engine::messageForUser(erro)));
        return 3;
    } catch (const std::exception &erro) {
        if (engine::stopSignal())
            return terminarPeloSinal();
        avisar(QStringLiteral("zerar-estoque-saldos: %1\n").arg(QString::fromUtf8(erro.what())));
        return 3;
    }
}
