#pragma once
// The main window Form1: the date picker, the supergroup list and "Executar", with the
// connection Confeccao and the stock tables' data components, all living as long as the
// window. Building the window runs the start-up (FormCreate) before it is shown; a failure
// there is shown in the error box and the window is built all the same.
#include "engine/connection.h"
#include "settings/senha.h"
#include "stock/dados_estoque.h"
#include "stock/zeragem.h"

#include <QByteArray>
#include <QDateTime>
#include <QWidget>

class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;

namespace app {

class ListaOrdenada;
class SeletorData;

class TForm1 : public QWidget, private stock::TelaZeragem
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The decoded stored password, for the whole run of the program.
    settings::SenhaBanco SenhaBanco;
    // The connection is declared before the components that open through it, so it is
    // destroyed after them.
    engine::Connection Database1;
    stock::DadosEstoque Dados;

    QLabel *Label2;
    SeletorData *DTPAtual;
    QLabel *Label1;
    ListaOrdenada *CBSupergrupo;
    QPushButton *Button1;

    // The zeroing run, for a click of "Executar". Raises what the run raises.
    void Button1Click();
    // The start-up: settings, stored password, connection, supergroup list, today's date.
    // Stops at the first failure and raises it, having set today's date all the same.
    void FormCreate();
    // The stored password decoded (settings::DescriptografarSenha); uses nothing of the window.
    static QByteArray DescriptografarSenha(const QByteArray &armazenada);
    // Enter (a carriage return) typed in `sender` moves the focus to the next tab stop; true
    // when the key was consumed.
    bool FormKeyPress(QWidget *sender, const QKeyEvent &key);

    // Outer geometry, frame included, and the controls' client rectangles as declared.
    static constexpr QRect GeometriaJanela { 349, 234, 217, 174 };

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDateTime dataCorte() const override;
    QString supergrupo() const override;
    void definirPonteiro(stock::Ponteiro ponteiro) override;
    void ShowMessage(const QString &texto) override;

    void ajustarMoldura();

    QScrollArea *m_rolagem = nullptr;
    bool m_molduraAjustada = false;
};

} // namespace app
