#include "app/form1.h"

#include "app/caixas.h"
#include "app/lista_ordenada.h"
#include "app/ponteiro.h"
#include "app/seletor_data.h"
#include "settings/conectar_banco.h"
#include "settings/configuracao_banco.h"
#include "settings/senha.h"

#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

namespace app {

namespace {

#include "app/zerar_estoque.xpm"

// The declared face is a Windows bitmap font; elsewhere the nearest sans face at the same
// pixel height keeps the controls' text inside their declared sizes.
QFont fonteMsSansSerif(int alturaPixels)
{
    QFont fonte;
    fonte.setFamilies({ QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
        QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans") });
    fonte.setStyleHint(QFont::SansSerif);
    fonte.setPixelSize(alturaPixels);
    fonte.setWeight(QFont::Normal);
    fonte.setItalic(false);
    return fonte;
}

QLabel *novoRotulo(const QString &nome, const QString &texto, QPoint posicao, QWidget *pai)
{
    auto *rotulo = new QLabel(pai);
    rotulo->setObjectName(nome);
    rotulo->setTextFormat(Qt::PlainText);
    rotulo->setText(texto);
    rotulo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rotulo->setFont(fonteMsSansSerif(13));
    rotulo->move(posicao);
    rotulo->adjustSize();
    return rotulo;
}

// Enter types a carriage return unless Ctrl (a line feed) or Alt (a system key) is held.
bool ehRetornoDeCarro(const QKeyEvent &tecla)
{
    return (tecla.key() == Qt::Key_Return || tecla.key() == Qt::Key_Enter)
        && !(tecla.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent), Database1(QStringLiteral("Confeccao")), Dados(&Database1)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zerar estoque 6"));
    setWindowIcon(QIcon(QPixmap(zerar_estoque_xpm)));
    setFont(fonteMsSansSerif(10));

    // The controls keep their client positions; the scroll bars appear only when the window
    // is made smaller than the area they cover.
    m_rolagem = new QScrollArea(this);
    m_rolagem->setFrameShape(QFrame::NoFrame);
    m_rolagem->setFocusPolicy(Qt::NoFocus);
    m_rolagem->setWidgetResizable(true);
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("AreaControles"));
    m_rolagem->setWidget(area);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_rolagem);

    Label2 = novoRotulo(QStringLiteral("Label2"), QStringLiteral("Data atual"), { 8, 4 }, area);

    DTPAtual = new SeletorData(area);
    DTPAtual->setObjectName(QStringLiteral("DTPAtual"));
    DTPAtual->setFont(fonteMsSansSerif(13));
    DTPAtual->setGeometry(8, 20, 186, 24);
    DTPAtual->setDate(QDate(2000, 3, 22));

    Label1 = novoRotulo(QStringLiteral("Label1"), QStringLiteral("Supergrupo"), { 8, 48 }, area);

    CBSupergrupo = new ListaOrdenada(area);
    CBSupergrupo->setObjectName(QStringLiteral("CBSupergrupo"));
    CBSupergrupo->setFont(fonteMsSansSerif(13));
    CBSupergrupo->setGeometry(8, 67, 186, 24);
    CBSupergrupo->adicionar(QStringLiteral("Todos"));
    CBSupergrupo->setCurrentIndex(0);

    Button1 = new QPushButton(QStringLiteral("Executar"), area);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFont(fonteMsSansSerif(13));
    Button1->setGeometry(8, 100, 186, 25);
    Button1->setAutoDefault(false);

    area->setMinimumSize(Button1->geometry().right() + 1, Button1->geometry().bottom() + 1);

    for (QWidget *controle : { static_cast<QWidget *>(DTPAtual),
             static_cast<QWidget *>(CBSupergrupo), static_cast<QWidget *>(Button1) })
        controle->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(DTPAtual, CBSupergrupo);
    setTabOrder(CBSupergrupo, Button1);
    DTPAtual->setFocus();

    DTPAtual->installEventFilter(this);
    CBSupergrupo->installEventFilter(this);
    Button1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this,
        [this] { executarTratador([this] { Button1Click(); }); });

    move(GeometriaJanela.topLeft());
    resize(GeometriaJanela.size());

    executarTratador([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::Button1Click()
{
    stock::ZerarEstoque(Dados, *this);
}

void TForm1::FormCreate()
{
    // Today needs neither the settings nor the database, so a start-up that fails on the way
    // still leaves the picker on today: a run once the cause is mended must not zero as of the
    // date the window was designed with.
    const auto hoje = qScopeGuard([this] { DTPAtual->setDate(QDate::currentDate()); });
    const settings::ConfiguracaoBanco configuracao = settings::LerConfiguracaoBanco();
    if (configuracao.SenhaCriptografada != "Vazio")
        SenhaBanco.definir(DescriptografarSenha(configuracao.SenhaCriptografada));
    // Only the Interbase kind uses it, so a file of it that cannot be read stops no other kind.
    QByteArray senhaInterbase
        = configuracao.Tipo == "Interbase" ? settings::LerSenhaInterbase() : QByteArray();
    const auto apagar = qScopeGuard([&] { settings::SenhaBanco::apagar(senhaInterbase); });
    settings::ConectarBanco(Database1, configuracao, SenhaBanco.bytes(), senhaInterbase);
    settings::ComTipoExplicado(configuracao, [this] {
        stock::LerSupergrupos(
            Dados, [this](const QString &descricao) { CBSupergrupo->adicionar(descricao); });
    });
}

QByteArray TForm1::DescriptografarSenha(const QByteArray &armazenada)
{
    return settings::DescriptografarSenha(armazenada);
}

bool TForm1::FormKeyPress(QWidget *sender, const QKeyEvent &key)
{
    if (!ehRetornoDeCarro(key))
        return false;
    // Sender holds the focus, so the window's forward step starts from it and wraps. It is a
    // move by the keyboard, as Tab's is: the focus frame is drawn for it, and the control it
    // reaches is scrolled into view in a window made smaller than its controls.
    Q_ASSERT(sender->hasFocus());
    setAttribute(Qt::WA_KeyboardFocusChange);
    focusNextChild();
    if (QWidget *foco = focusWidget())
        m_rolagem->ensureWidgetVisible(foco);
    return true;
}

bool TForm1::event(QEvent *event)
{
    const bool resultado = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        ajustarMoldura();
        break;
    default:
        break;
    }
    return resultado;
}

// Qt places a window by its frame but sizes it by its client area, and learns the frame
// from the window manager only once the window is mapped: fit the client so that the outer
// size is the declared one as soon as the frame is known.
void TForm1::ajustarMoldura()
{
    if (m_molduraAjustada || !isVisible())
        return;
    const QSize extra = frameGeometry().size() - geometry().size();
    if (extra == QSize(0, 0))
        return;
    m_molduraAjustada = true;
    resize(GeometriaJanela.size() - extra);
    move(GeometriaJanela.topLeft());
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto &tecla = *static_cast<QKeyEvent *>(event);
        if (watched == DTPAtual || watched == CBSupergrupo) {
            bool consumida = false;
            executarTratador(
                [&] { consumida = FormKeyPress(static_cast<QWidget *>(watched), tecla); });
            return consumida;
        }
        // A push button outside a dialog takes Enter only as an auto-default button, and then
        // with any modifier; here Enter clicks only when none is held.
        if (watched == Button1 && (tecla.key() == Qt::Key_Return || tecla.key() == Qt::Key_Enter)) {
            if (!(tecla.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
                Button1->click();
            return true;
        }
    } else if (watched == Button1
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Drawn as the default button while it has the focus, as Enter then clicks it.
        Button1->setDefault(event->type() == QEvent::FocusIn);
    }
    return QWidget::eventFilter(watched, event);
}

QDateTime TForm1::dataCorte() const
{
    return QDateTime(DTPAtual->date(), QTime(0, 0), Qt::UTC);
}

QString TForm1::supergrupo() const
{
    return CBSupergrupo->currentText();
}

void TForm1::definirPonteiro(stock::Ponteiro ponteiro)
{
    app::definirPonteiro(ponteiro);
}

void TForm1::ShowMessage(const QString &texto)
{
    app::ShowMessage(texto);
}

} // namespace app
