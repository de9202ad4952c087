// Zerar estoque: one window; no command line; exit code 0 when the window is closed.
#include "app/escala.h"
#include "app/form1.h"
#include "app/sinais.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    app::fixarPixelsDaTela();
    QApplication aplicacao(argc, argv);
    app::encerrarComSinais();
    app::TForm1 Form1;
    Form1.show();
    // Without a window manager (Xvfb) a window gets the keyboard only when it asks for it.
    Form1.activateWindow();
    // The loop resets what a signal during the start-up asked for, so it is not started then.
    if (!app::encerramentoPedido())
        aplicacao.exec();
    return 0;
}
