// Zerar estoque: one window; no command line; exit code 0 when the window is closed.
#include "app/escala.h"
#include "app/form1.h"
#include "app/sinais.h"
#include "traducoes/traducoes.h"

#include <QApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // The working folder is the settings folder, which more people may write than the program
    // folder: no library is looked for there (the Firebird client's search says the same).
    SetDllDirectoryW(L"");
#endif
    app::encerrarComSinais();
    app::fixarPixelsDaTela();
    QApplication aplicacao(argc, argv);
    traducoes::CarregarTraducoes();
    app::TForm1 Form1;
    Form1.show();
    // Without a window manager (Xvfb) a window gets the keyboard only when it asks for it.
    Form1.activateWindow();
    // The loop resets what a signal during the start-up asked for, so it is not started then.
    if (!app::encerramentoPedido())
        aplicacao.exec();
    return 0;
}
