#include "app/sinais.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace app {

namespace {

bool pedido = false;

#ifdef Q_OS_UNIX

int tubo[2] = { -1, -1 };

void aoSinal(int)
{
    const int erroAnterior = errno;
    const char byte = 1;
    // A full pipe already holds a request; the byte is not needed then.
    [[maybe_unused]] const ssize_t escrito = ::write(tubo[1], &byte, 1);
    errno = erroAnterior;
}

#endif

} // namespace

void encerrarComSinais()
{
#ifdef Q_OS_UNIX
    if (tubo[0] >= 0)
        return;
    if (::pipe(tubo) != 0)
        qFatal("cannot make the pipe for the signals: %s", std::strerror(errno));
    for (const int ponta : tubo) {
        ::fcntl(ponta, F_SETFD, FD_CLOEXEC);
        ::fcntl(ponta, F_SETFL, O_NONBLOCK);
    }
    auto *aviso = new QSocketNotifier(tubo[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(aviso, &QSocketNotifier::activated, aviso, [] {
        char bytes[16];
        while (::read(tubo[0], bytes, sizeof bytes) > 0) { }
        pedido = true;
        // Every loop, a box's included, returns; a loop started afterwards returns at once.
        QCoreApplication::exit(0);
    });
    struct sigaction acao = {};
    acao.sa_handler = aoSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    for (const int sinal : { SIGTERM, SIGINT, SIGHUP })
        sigaction(sinal, &acao, nullptr);
#endif
}

bool encerramentoPedido()
{
    return pedido;
}

} // namespace app
