#include "app/caixas.h"

#include "engine/error.h"
#include "engine/stop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <exception>

namespace app {

namespace {

GanchoCaixas &gancho()
{
    static GanchoCaixas instancia;
    return instancia;
}

// Keeps a box in the centre of its screen's work area, frame included. Qt places a dialog by
// an estimate of the frame, and a window manager tells the real one only once the box is
// mapped, with no event for it; without a window manager there is no frame. So the box is
// placed when it is shown, and placed again while, in its first two seconds, the frame the
// window manager reports changes.
class CentroDaTela : public QObject
{
public:
    CentroDaTela(QWidget *caixa, QScreen *tela) : QObject(caixa), m_caixa(caixa), m_tela(tela)
    {
        caixa->installEventFilter(this);
        m_relogio.setInterval(50);
        connect(&m_relogio, &QTimer::timeout, this, [this] {
            centrar();
            if (++m_voltas >= 40)
                m_relogio.stop();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_caixa && event->type() == QEvent::Show) {
            centrar();
            m_relogio.start();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void centrar()
    {
        if (!m_tela)
            return;
        const QSize moldura = m_caixa->frameGeometry().size();
        if (moldura == m_ultimaMoldura)
            return;
        m_ultimaMoldura = moldura;
        const QRect area = m_tela->availableGeometry();
        m_caixa->move(area.x() + (area.width() - moldura.width()) / 2,
            area.y() + (area.height() - moldura.height()) / 2);
    }

    QWidget *m_caixa;
    QPointer<QScreen> m_tela;
    QTimer m_relogio;
    QSize m_ultimaMoldura;
    int m_voltas = 0;
};

// Shows the box modally in the centre of the screen and, once it is closed, gives the keyboard
// back to the control that had it: without a window manager nobody else does.
void executar(QMessageBox &caixa)
{
    const QPointer<QWidget> foco = QApplication::focusWidget();
    const QPointer<QWidget> janela = QApplication::activeWindow();
    QScreen *tela = janela ? janela->screen() : QGuiApplication::primaryScreen();
    new CentroDaTela(&caixa, tela);
    caixa.exec();
    if (janela && janela->isVisible()) {
        janela->activateWindow();
        if (foco)
            foco->setFocus(Qt::ActiveWindowFocusReason);
    }
}

} // namespace

QString textoCaixaErro(const QString &mensagem)
{
    if (!mensagem.isEmpty() && mensagem.back().unicode() > u'.')
        return mensagem + u'.';
    return mensagem;
}

QString tituloAplicacao(const QString &caminhoExecutavel)
{
    QString nome = QFileInfo(caminhoExecutavel).fileName();
    const qsizetype ponto = nome.indexOf(u'.');
    if (ponto >= 0)
        nome.truncate(ponto);
    if (nome.isEmpty())
        return nome;
    return nome.left(1) + nome.mid(1).toLower();
}

QString tituloAplicacao()
{
    return tituloAplicacao(QCoreApplication::applicationFilePath());
}

void definirGanchoCaixas(GanchoCaixas novo)
{
    gancho() = std::move(novo);
}

void MostrarErro(const QString &mensagem)
{
    const QString texto = textoCaixaErro(mensagem);
    if (gancho()) {
        gancho()(TipoCaixa::Erro, tituloAplicacao(), texto);
        return;
    }
    QMessageBox caixa(QMessageBox::Critical, tituloAplicacao(), texto, QMessageBox::Ok);
    caixa.setTextFormat(Qt::PlainText);
    executar(caixa);
}

void ShowMessage(const QString &texto)
{
    if (gancho()) {
        gancho()(TipoCaixa::Mensagem, tituloAplicacao(), texto);
        return;
    }
    // No parent: the box stands in the centre of the screen, not of the window.
    QMessageBox caixa(QMessageBox::NoIcon, tituloAplicacao(), texto, QMessageBox::Ok);
    caixa.setTextFormat(Qt::PlainText);
    caixa.setDefaultButton(QMessageBox::Ok);
    caixa.setEscapeButton(QMessageBox::Ok);
    executar(caixa);
}

void executarTratador(const std::function<void()> &tratador)
{
    // A failure of a program that is ending (a call cut short by a signal) is no news for its
    // user.
    try {
        tratador();
    } catch (const engine::Error &falha) {
        if (!engine::stopRequested())
            MostrarErro(engine::messageForUser(falha));
    } catch (const std::exception &falha) {
        if (!engine::stopRequested())
            MostrarErro(QString::fromUtf8(falha.what()));
    } catch (...) {
        if (!engine::stopRequested())
            MostrarErro(QCoreApplication::translate("Janela", "Unknown failure"));
    }
}

} // namespace app
