// Run with QT_SCALE_FACTOR=2 (see CMakeLists.txt): the window must still stand at its
// declared place and size in screen pixels.
#include "app/caixas.h"
#include "app/escala.h"
#include "app/form1.h"
#include "tests/config_folders.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

class TestEscala : public QObject
{
    Q_OBJECT
private slots:
    void keepsScreenPixelsWhenQtWouldScale();
};

void TestEscala::keepsScreenPixelsWhenQtWouldScale()
{
    QTemporaryDir trabalho;
    QVERIFY(QDir::setCurrent(trabalho.path()));
    testsupport::useConfigFolders(trabalho.path(), trabalho.path());
    QStringList caixas;
    app::definirGanchoCaixas(
        [&](app::TipoCaixa, const QString &, const QString &texto) { caixas.append(texto); });
    app::TForm1 janela;
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    QCOMPARE(janela.windowHandle()->devicePixelRatio(), 1.0);
    QCOMPARE(janela.frameGeometry(), QRect(349, 234, 217, 174));
    QCOMPARE(janela.Button1->geometry(), QRect(8, 100, 186, 25));
    QCOMPARE(QFontInfo(janela.Button1->font()).pixelSize(), 13);
    app::definirGanchoCaixas({});
}

int main(int argc, char *argv[])
{
    if (qgetenv("QT_SCALE_FACTOR") != "2")
        qWarning("QT_SCALE_FACTOR is not 2: this test proves little");
    app::fixarPixelsDaTela();
    QApplication aplicacao(argc, argv);
    TestEscala teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_escala.moc"
