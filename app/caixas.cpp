#include "app/caixas.h"

#include "engine/error.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

namespace app {

namespace {

GanchoCaixas &gancho()
{
    static GanchoCaixas instancia;
    return instancia;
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
    caixa.exec();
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
    caixa.exec();
}

void executarTratador(const std::function<void()> &tratador)
{
    try {
        tratador();
    } catch (const engine::Error &falha) {
        MostrarErro(falha.message());
    } catch (const std::exception &falha) {
        MostrarErro(QString::fromUtf8(falha.what()));
    } catch (...) {
        MostrarErro(QStringLiteral("Unknown failure"));
    }
}

} // namespace app
