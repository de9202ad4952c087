// The error box as it is shown, not through the tests' hook: the text the real box carries,
// with its full stop, in every build (the Windows one under wine included). The rule itself
// is tested row by row with the window (tst_janela); here it is what reaches the screen.
#include "app/caixas.h"
#include "app/form1.h"
#include "engine/error.h"
#include "tests/config_folders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

struct CaixaVista
{
    QString titulo;
    QString texto;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    int botoes = 0;
};

// Closes, with its OK button, each box the program shows while `acao` runs, keeping what it
// showed.
QList<CaixaVista> caixasMostradas(const std::function<void()> &acao)
{
    QList<CaixaVista> vistas;
    QTimer vigia;
    vigia.setInterval(20);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto *caixa = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!caixa || !caixa->isVisible())
            return;
        vistas.append(
            { caixa->windowTitle(), caixa->text(), caixa->icon(), int(caixa->buttons().size()) });
        caixa->button(QMessageBox::Ok)->click();
    });
    vigia.start();
    acao();
    return vistas;
}

} // namespace

class TestCaixaErro : public QObject
{
    Q_OBJECT
private slots:
    void showsTheMessageWithItsFullStop_data();
    void showsTheMessageWithItsFullStop();
    void startUpFailureEndsAsASentence();
};

void TestCaixaErro::showsTheMessageWithItsFullStop_data()
{
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<QString>("texto");
    QTest::newRow("a letter") << "Table 'Estoque' not found"
                              << "Table 'Estoque' not found.";
    QTest::newRow("a question mark") << "really?"
                                     << "really?.";
    QTest::newRow("an accented letter") << "não"
                                        << "não.";
    QTest::newRow("a closing parenthesis") << "(locked)"
                                           << "(locked)";
    QTest::newRow("two lines") << "first\nsecond"
                               << "first\nsecond.";
}

void TestCaixaErro::showsTheMessageWithItsFullStop()
{
    QFETCH(QString, mensagem);
    QFETCH(QString, texto);
    const QList<CaixaVista> vistas
        = caixasMostradas([&] { app::executarTratador([&] { throw engine::Error(mensagem); }); });
    QCOMPARE(vistas.size(), 1);
    QCOMPARE(vistas.first().texto, texto);
    QCOMPARE(vistas.first().titulo, app::tituloAplicacao());
    QCOMPARE(vistas.first().icone, QMessageBox::Critical);
    QCOMPARE(vistas.first().botoes, 1);
}

// With no settings at all the start-up fails on the default Paradox folder; that first box a
// new installation shows must read as a sentence, the full stop included. The Windows build's
// message once ended in a parenthesis, after which the box adds none.
void TestCaixaErro::startUpFailureEndsAsASentence()
{
    QTemporaryDir trabalho;
    QVERIFY(trabalho.isValid());
    const QString antes = QDir::currentPath();
    QVERIFY(QDir::setCurrent(trabalho.path()));
    const auto voltar = qScopeGuard([&] { QDir::setCurrent(antes); });
    testsupport::useConfigFolders(trabalho.path(), trabalho.path());
    const QList<CaixaVista> vistas = caixasMostradas([] { app::TForm1 janela; });
    QCOMPARE(vistas.size(), 1);
    QVERIFY2(vistas.first().texto.endsWith(u'.'), qPrintable(vistas.first().texto));
    QVERIFY2(!vistas.first().texto.endsWith(QLatin1String("..")), qPrintable(vistas.first().texto));
}

QTEST_MAIN(TestCaixaErro)
#include "tst_caixa_erro.moc"
