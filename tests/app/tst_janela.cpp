// The main window on the offscreen platform, in a temporary working directory with its own
// configuration directories: start-up from a settings file, every start-up failure, keys,
// geometry, the boxes' texts and titles, the pointer, and runs from a click.
#include "tests/config_folders.h"
#include "tests/stock/banco_teste.h"

#include "app/caixas.h"
#include "app/escala.h"
#include "app/form1.h"
#include "app/lista_ordenada.h"
#include "app/ponteiro.h"
#include "app/seletor_data.h"
#include "engine/error.h"
#include "engine/ini_file.h"
#include "tests/unprivileged.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using app::TipoCaixa;
using stock::Ponteiro;

namespace {

struct Caixa
{
    TipoCaixa tipo;
    QString titulo;
    QString texto;
};

void escreverArquivo(const QString &caminho, const QByteArray &conteudo)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(conteudo) != conteudo.size())
        qFatal("cannot write %s", qPrintable(caminho));
}

} // namespace

class TestJanela : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startupFillsTheListAndSetsToday();
    void startupFailureLeavesTheWindowAsDeclared_data();
    void startupFailureLeavesTheWindowAsDeclared();
    void windowStandsAtItsDeclaredPlace();
    void scrollBarsWhenSmallerThanItsControls();
    void enterMovesTheFocusForward();
    void enterOnTheButtonRunsOnlyWithoutModifiers_data();
    void enterOnTheButtonRunsOnlyWithoutModifiers();
    void tabAndShiftTabWrap_data();
    void tabAndShiftTabWrap();
    void datePickerKeys();
    void datePickerTakesDigitsWhateverTheLocale_data();
    void datePickerTakesDigitsWhateverTheLocale();
    void errorBoxText_data();
    void errorBoxText();
    void applicationTitle_data();
    void applicationTitle();
    void clickAppendsTheEntries();
    void refusedPostShowsTheErrorAndNoMessage();
    void readOnlyStockRefusedBeforeAnyEntry();

private:
    std::unique_ptr<app::TForm1> abrir(const QByteArray &ini);
    QString pastaBanco() const { return m_trabalho->filePath(QStringLiteral("dados")); }
    QString comCaminhos(const QString &texto) const;

    std::unique_ptr<QTemporaryDir> m_trabalho;
    QList<Caixa> m_caixas;
    QString m_diretorioInicial = QDir::currentPath();
};

void TestJanela::init()
{
    m_trabalho = std::make_unique<QTemporaryDir>();
    QVERIFY(m_trabalho->isValid());
    QVERIFY(QDir(m_trabalho->path()).mkpath(QStringLiteral("config-home")));
    QVERIFY(QDir(m_trabalho->path()).mkpath(QStringLiteral("config-dirs")));
    QVERIFY(QDir(m_trabalho->path()).mkpath(QStringLiteral("dados")));
    testsupport::useConfigFolders(m_trabalho->filePath(QStringLiteral("config-home")),
        m_trabalho->filePath(QStringLiteral("config-dirs")));
    QVERIFY(QDir::setCurrent(m_trabalho->path()));
    m_caixas.clear();
    app::definirGanchoCaixas([this](TipoCaixa tipo, const QString &titulo, const QString &texto) {
        m_caixas.append({ tipo, titulo, texto });
    });
    app::definirPonteiro(Ponteiro::Padrao);
}

void TestJanela::cleanup()
{
    app::definirGanchoCaixas({});
    app::definirPonteiro(Ponteiro::Padrao);
    teste::registrarDriverFalha({});
    QDir::setCurrent(m_diretorioInicial);
    m_trabalho.reset();
}

std::unique_ptr<app::TForm1> TestJanela::abrir(const QByteArray &ini)
{
    if (!ini.isNull())
        escreverArquivo(m_trabalho->filePath(QStringLiteral("Tarvolin.ini")), ini);
    auto janela = std::make_unique<app::TForm1>();
    janela->show();
    janela->activateWindow();
    if (!QTest::qWaitForWindowActive(janela.get()))
        qWarning("the window did not become active");
    return janela;
}

static QByteArray iniStandard(const QString &caminho)
{
    return "[BDados]\r\nTipo=Standard\r\nCaminho=" + caminho.toLocal8Bit() + "\r\n";
}

void TestJanela::startupFillsTheListAndSetsToday()
{
    teste::Banco banco = teste::bancoConferido();
    banco.supergrupos = { { "01", QStringLiteral("Vestidos") },
        { "02", QStringLiteral("acessórios") }, { "03", QStringLiteral("Camisas") },
        { "04", QVariant() }, { "05", QStringLiteral("Camisas") },
        { "06", QStringLiteral("Todos") }, { "07", QStringLiteral("Bonés") } };
    teste::escreverParadox(pastaBanco(), banco);
    const auto janela = abrir(iniStandard(pastaBanco()));

    QCOMPARE(m_caixas.size(), 0);
    QStringList entradas;
    for (int i = 0; i < janela->CBSupergrupo->count(); ++i)
        entradas.append(janela->CBSupergrupo->itemText(i));
    QCOMPARE(entradas,
        (QStringList {
            "", "acessórios", "Bonés", "Camisas", "Camisas", "Todos", "Todos", "Vestidos" }));
    // The declared "Todos" stays selected: the one read from the table sorts after it.
    QCOMPARE(janela->CBSupergrupo->currentIndex(), 5);
    QCOMPARE(janela->CBSupergrupo->currentText(), QStringLiteral("Todos"));
    QCOMPARE(janela->DTPAtual->date(), QDate::currentDate());
    QVERIFY(janela->Database1.connected());
    QVERIFY(!janela->Dados.TSuperGruposProdutos.active());
    QCOMPARE(app::ponteiroAtual(), Ponteiro::Padrao);
    QCOMPARE(QApplication::focusWidget(), janela->DTPAtual);
}

void TestJanela::startupFailureLeavesTheWindowAsDeclared_data()
{
    // ini (with %1 for the data folder), the error box's exact text (%1 as above, %w: the
    // working folder), whether the connection is left open, its parameter lines (joined by
    // '|'), its alias, whether the supergroup table lacks Grupo, what the user may not read:
    // "dados" (the data folder) or "Tarvolin.ini", and how the cause is then mended: the
    // tables written into the working folder ("trabalho", where a connection that was never
    // configured opens) or into the missing folder ("criar"), the alias configured on a
    // directory of tables ("alias"), the tables written again whole ("reescrever"), or the
    // permissions given back ("permissao").
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("conectada");
    QTest::addColumn<QString>("linhas");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<bool>("semGrupo");
    QTest::addColumn<QString>("fechado");
    QTest::addColumn<QString>("conserto");

    QTest::newRow("malformed password")
        << "[BDados]\nTipo=Standard\nCaminho=%1\nSenhaCriptografada=vazio\n"
        << "SenhaCriptografada in section [BDados] of '%w/Tarvolin.ini' cannot be decoded: 'vaz' "
           "is not a valid integer value. It holds the stored password as groups of three "
           "digits, or Vazio, written so, when there is none: correct it there."
        << false << ""
        << "" << false << ""
        << "trabalho";
    QTest::newRow("data directory does not exist")
        << "[BDados]\nTipo=Standard\nCaminho=%1/nao-existe\n"
        << "Directory '%1/nao-existe' does not exist." << false
        << "PATH=%1/nao-existe|DEFAULT DRIVER=PARADOX|ENABLE BCD=FALSE"
        << "" << false << ""
        << "criar";
    QTest::newRow("alias not configured")
        << "[BDados]\nTipo=Interbase\nCaminho=localhost:/srv/dados/confeccao.fdb\n"
        << "Alias 'Dravik' is not configured: no zerar-estoque/aliases.ini in "
            + engine::configDirectoriesText()
            // The box adds a full stop after a letter or a digit, not after Windows' "%".
            + (engine::configDirectoriesText().back() > u'.' ? "." : "")
        << false << "SERVER NAME=localhost:/srv/dados/confeccao.fdb|USER NAME=SYSDBA|password="
        << "Dravik" << false << ""
        << "alias";
    // Not "Standard": the connection opens on the working folder, as configured, which holds
    // no tables, and the failure says what the setting is. The text ends in ')', so no full
    // stop is added.
    QTest::newRow("Tipo in the wrong case")
        << "[BDados]\nTipo=standard\nCaminho=%1\n"
        << "Table 'Cad_SuperGruposProdutos' not found: no file Cad_SuperGruposProdutos.DB in "
           "'%w'. Tipo=standard in section [BDados] of '%w/Tarvolin.ini' is none of the "
           "connection kinds Standard, Interbase and MSSQL, so no database was configured and "
           "the tables were looked for in the working folder: write one of the three exactly "
           "so (letter case counts)"
        << true << ""
        << "" << false << ""
        << "trabalho";
    QTest::newRow("supergroup table without Grupo")
        << "[BDados]\nTipo=Standard\nCaminho=%1\n"
        << "TSuperGruposProdutos: Field 'Grupo' not found." << true
        << "PATH=%1|DEFAULT DRIVER=PARADOX|ENABLE BCD=FALSE"
        << "" << true << ""
        << "reescrever";
    // Files and folders the user may not read say so, instead of "not found" or the defaults.
    QTest::newRow("data folder that cannot be searched")
        << "[BDados]\nTipo=Standard\nCaminho=%1\n"
        << "Directory '%1' cannot be read: Permission denied." << false
        << "PATH=%1|DEFAULT DRIVER=PARADOX|ENABLE BCD=FALSE"
        << "" << false << "dados"
        << "permissao";
    QTest::newRow("settings file that cannot be read")
        << "[BDados]\nTipo=Standard\nCaminho=%1\n"
        << "cannot read '%w/Tarvolin.ini': Permission denied." << false << ""
        << "" << false << "Tarvolin.ini"
        << "trabalho";
}

// `texto` with %1 (the data folder) and %w (the working folder), as the system writes paths.
QString TestJanela::comCaminhos(const QString &texto) const
{
    return teste::comCaminhos(texto, pastaBanco(), m_trabalho->path());
}

void TestJanela::startupFailureLeavesTheWindowAsDeclared()
{
    QFETCH(QString, ini);
    QFETCH(QString, texto);
    QFETCH(bool, conectada);
    QFETCH(QString, linhas);
    QFETCH(QString, alias);
    QFETCH(bool, semGrupo);
    QFETCH(QString, fechado);
    QFETCH(QString, conserto);
#ifdef Q_OS_WIN
    if (!fechado.isEmpty())
        QSKIP("no POSIX permissions on Windows, and wine run as root reads every file");
#endif
    teste::escreverParadox(pastaBanco(), teste::bancoConferido(), semGrupo);
    escreverArquivo(m_trabalho->filePath(QStringLiteral("Tarvolin.ini")),
        QString(ini).replace(QLatin1String("%1"), pastaBanco()).toLocal8Bit());
    std::unique_ptr<app::TForm1> janela;
    if (fechado.isEmpty()) {
        janela = abrir(QByteArray());
    } else {
        // Anyone may reach the working folder; only the named file or folder is closed.
        QVERIFY(QFile::setPermissions(m_trabalho->path(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadOther | QFileDevice::ExeOther));
        QVERIFY(QFile::setPermissions(m_trabalho->filePath(fechado), QFileDevice::WriteOwner));
        const testsupport::AsUnprivileged semPrivilegios;
        janela = abrir(QByteArray());
    }

    QCOMPARE(m_caixas.size(), 1);
    const Caixa &caixa = m_caixas.first();
    QCOMPARE(caixa.tipo, TipoCaixa::Erro);
    QCOMPARE(caixa.titulo, app::tituloAplicacao());
    QCOMPARE(caixa.texto, comCaminhos(texto));

    QVERIFY(janela->isVisible());
    QCOMPARE(janela->Database1.connected(), conectada);
    const QString esperadas = QString(linhas).replace(QLatin1String("%1"), pastaBanco());
    QCOMPARE(janela->Database1.params().lines(),
        esperadas.isEmpty() ? QStringList() : esperadas.split(u'|'));
    QCOMPARE(janela->Database1.aliasName(), alias);
    QCOMPARE(janela->CBSupergrupo->count(), 1);
    QCOMPARE(janela->CBSupergrupo->currentText(), QStringLiteral("Todos"));
    // Today all the same: setting it needs neither the settings nor the database.
    QCOMPARE(janela->DTPAtual->date(), QDate::currentDate());
    QVERIFY(!janela->Dados.TSuperGruposProdutos.active());

    // The cause mended, "Executar" connects again and zeroes as of today.
    const teste::Banco banco = teste::bancoConferido();
    QString pasta = pastaBanco();
    if (conserto == u"trabalho") {
        pasta = m_trabalho->path();
        teste::escreverParadox(pasta, banco);
    } else if (conserto == u"criar") {
        pasta = pastaBanco() + QStringLiteral("/nao-existe");
        QVERIFY(QDir().mkpath(pasta));
        teste::escreverParadox(pasta, banco);
    } else if (conserto == u"alias") {
        QVERIFY(QDir(m_trabalho->path()).mkpath(QStringLiteral("config-home/zerar-estoque")));
        escreverArquivo(
            m_trabalho->filePath(QStringLiteral("config-home/zerar-estoque/aliases.ini")),
            "[Dravik]\nDRIVER=STANDARD\nPATH=" + pastaBanco().toLocal8Bit() + "\n");
    } else if (conserto == u"reescrever") {
        for (const QString &arquivo : QDir(pastaBanco()).entryList(QDir::Files))
            QVERIFY(QFile::remove(QDir(pastaBanco()).filePath(arquivo)));
        teste::escreverParadox(pastaBanco(), banco);
    } else {
        QVERIFY(QFile::setPermissions(m_trabalho->filePath(fechado),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    m_caixas.clear();
    QTest::mouseClick(janela->Button1, Qt::LeftButton);
    QCOMPARE(m_caixas.size(), 1);
    QCOMPARE(m_caixas.first().texto, QStringLiteral("Processo realizado com sucesso."));
    const QList<QVariantList> gravadas
        = teste::lerTabela(QDir(pasta).filePath(QStringLiteral("Estoque.DB")));
    QVERIFY(gravadas.size() > banco.estoque.size());
    const QDateTime hoje(QDate::currentDate(), QTime(0, 0), Qt::UTC);
    for (qsizetype i = banco.estoque.size(); i < gravadas.size(); ++i) {
        bool fixas = true;
        teste::lancamentoDe(gravadas[i], hoje, &fixas);
        QVERIFY2(fixas, qPrintable(gravadas[i].value(4).toString()));
    }
}

void TestJanela::windowStandsAtItsDeclaredPlace()
{
    const auto janela = abrir(QByteArray());
    QCOMPARE(janela->objectName(), QStringLiteral("Form1"));
    QCOMPARE(janela->windowTitle(), QStringLiteral("Zerar estoque 6"));
    QCOMPARE(janela->frameGeometry(), QRect(349, 234, 217, 174));
    QCOMPARE(janela->font().pixelSize(), 10);
    QVERIFY(!janela->windowIcon().isNull());
    QCOMPARE(janela->windowIcon().availableSizes(), QList<QSize> { QSize(32, 32) });

    struct Controle
    {
        const char *nome;
        QRect geometria;
        QString texto;
    };
    const Controle controles[] = {
        { "DTPAtual", { 8, 20, 186, 24 }, {} },
        { "CBSupergrupo", { 8, 67, 186, 24 }, "Todos" },
        { "Button1", { 8, 100, 186, 25 }, "Executar" },
    };
    for (const Controle &c : controles) {
        auto *w = janela->findChild<QWidget *>(QLatin1String(c.nome));
        QVERIFY2(w, c.nome);
        QCOMPARE(w->geometry(), c.geometria);
        QCOMPARE(w->mapTo(janela.get(), QPoint(0, 0)), c.geometria.topLeft());
        QCOMPARE(w->font().pixelSize(), 13);
        QVERIFY(w->isVisible() && w->isEnabled());
    }
    QCOMPARE(janela->findChild<QPushButton *>("Button1")->text(), QStringLiteral("Executar"));
    auto *label2 = janela->findChild<QLabel *>("Label2");
    auto *label1 = janela->findChild<QLabel *>("Label1");
    QCOMPARE(label2->text(), QStringLiteral("Data atual"));
    QCOMPARE(label1->text(), QStringLiteral("Supergrupo"));
    QCOMPARE(label2->mapTo(janela.get(), QPoint(0, 0)), QPoint(8, 4));
    QCOMPARE(label1->mapTo(janela.get(), QPoint(0, 0)), QPoint(8, 48));
    QCOMPARE(label1->size(), label1->sizeHint());
    QCOMPARE(label1->focusPolicy(), Qt::NoFocus);
    // No Tarvolin.ini: the start-up fails at the default folder, and the picker shows today.
    QCOMPARE(janela->DTPAtual->date(), QDate::currentDate());
    QVERIFY(janela->DTPAtual->calendarPopup());
    QCOMPARE(janela->CBSupergrupo->isEditable(), false);
    QCOMPARE(janela->CBSupergrupo->maxVisibleItems(), 8);
    QVERIFY(!janela->Button1->isDefault());
}

void TestJanela::scrollBarsWhenSmallerThanItsControls()
{
    const auto janela = abrir(QByteArray());
    auto *rolagem = janela->findChild<QScrollArea *>();
    QVERIFY(rolagem);
    QVERIFY(!rolagem->horizontalScrollBar()->isVisible());
    QVERIFY(!rolagem->verticalScrollBar()->isVisible());
    janela->resize(120, 80);
    QTRY_VERIFY(rolagem->horizontalScrollBar()->isVisible());
    QVERIFY(rolagem->verticalScrollBar()->isVisible());
    // Larger than its controls, the window keeps them at their place, top left.
    janela->resize(800, 600);
    QTRY_VERIFY(!rolagem->horizontalScrollBar()->isVisible());
    QCOMPARE(janela->Button1->mapTo(janela.get(), QPoint(0, 0)), QPoint(8, 100));
    QCOMPARE(janela->Button1->size(), QSize(186, 25));
}

void TestJanela::enterMovesTheFocusForward()
{
    teste::escreverParadox(pastaBanco(), teste::bancoConferido());
    const auto janela = abrir(iniStandard(pastaBanco()));
    QSignalSpy cliques(janela->Button1, &QPushButton::clicked);
    QCOMPARE(QApplication::focusWidget(), janela->DTPAtual);
    const QDate antes = janela->DTPAtual->date();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), janela->CBSupergrupo);
    QCOMPARE(janela->DTPAtual->date(), antes);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(QApplication::focusWidget(), janela->Button1);
    QVERIFY(janela->Button1->isDefault());
    QCOMPARE(cliques.size(), 0);
    QCOMPARE(m_caixas.size(), 0);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(cliques.size(), 1);
    QCOMPARE(m_caixas.size(), 1);
    QCOMPARE(m_caixas.first().tipo, TipoCaixa::Mensagem);
    QCOMPARE(m_caixas.first().texto, QStringLiteral("Processo realizado com sucesso."));
    QCOMPARE(QApplication::focusWidget(), janela->Button1);

    QTest::keyClick(janela->Button1, Qt::Key_Space);
    QCOMPARE(cliques.size(), 2);
    janela->CBSupergrupo->setFocus();
    QVERIFY(!janela->Button1->isDefault());
}

void TestJanela::enterOnTheButtonRunsOnlyWithoutModifiers_data()
{
    QTest::addColumn<int>("modificadores");
    QTest::addColumn<int>("cliques");
    QTest::newRow("Enter") << int(Qt::NoModifier) << 1;
    QTest::newRow("Shift+Enter") << int(Qt::ShiftModifier) << 0;
    QTest::newRow("Ctrl+Enter") << int(Qt::ControlModifier) << 0;
    QTest::newRow("Alt+Enter") << int(Qt::AltModifier) << 0;
}

void TestJanela::enterOnTheButtonRunsOnlyWithoutModifiers()
{
    QFETCH(int, modificadores);
    QFETCH(int, cliques);
    const auto janela = abrir(QByteArray());
    m_caixas.clear();
    QSignalSpy spy(janela->Button1, &QPushButton::clicked);
    janela->Button1->setFocus();
    QTest::keyClick(janela->Button1, Qt::Key_Return, Qt::KeyboardModifiers(modificadores));
    QCOMPARE(spy.size(), cliques);
}

void TestJanela::tabAndShiftTabWrap_data()
{
    QTest::addColumn<QString>("inicio");
    QTest::addColumn<bool>("paraTras");
    QTest::addColumn<QString>("destino");
    QTest::newRow("Tab from the date") << "DTPAtual" << false << "CBSupergrupo";
    QTest::newRow("Tab from the list") << "CBSupergrupo" << false << "Button1";
    QTest::newRow("Tab from the button wraps") << "Button1" << false << "DTPAtual";
    QTest::newRow("Shift+Tab from the date wraps") << "DTPAtual" << true << "Button1";
    QTest::newRow("Shift+Tab from the button") << "Button1" << true << "CBSupergrupo";
    QTest::newRow("Shift+Tab from the list") << "CBSupergrupo" << true << "DTPAtual";
}

void TestJanela::tabAndShiftTabWrap()
{
    QFETCH(QString, inicio);
    QFETCH(bool, paraTras);
    QFETCH(QString, destino);
    const auto janela = abrir(QByteArray());
    auto *origem = janela->findChild<QWidget *>(inicio);
    origem->setFocus();
    QCOMPARE(QApplication::focusWidget(), origem);
    if (paraTras)
        QTest::keyClick(origem, Qt::Key_Backtab, Qt::ShiftModifier);
    else
        QTest::keyClick(origem, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), janela->findChild<QWidget *>(destino));
}

void TestJanela::datePickerKeys()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const auto janela = abrir(QByteArray());
    QLocale::setDefault(QLocale::system());
    app::SeletorData *data = janela->DTPAtual;
    data->setDate(QDate(2000, 3, 22));
    QCOMPARE(data->displayFormat(), QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(data->text(), QStringLiteral("22/03/2000"));

    data->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClick(data, Qt::Key_Right);
    QCOMPARE(data->currentSection(), QDateTimeEdit::MonthSection);
    QTest::keyClick(data, Qt::Key_Up);
    QCOMPARE(data->date(), QDate(2000, 4, 22));
    QTest::keyClick(data, Qt::Key_Right);
    QCOMPARE(data->currentSection(), QDateTimeEdit::YearSection);
    QTest::keyClick(data, Qt::Key_Right);
    QCOMPARE(data->currentSection(), QDateTimeEdit::YearSection);
    QTest::keyClick(data, Qt::Key_Left);
    QTest::keyClick(data, Qt::Key_Left);
    QCOMPARE(data->currentSection(), QDateTimeEdit::DaySection);
    QTest::keyClick(data, Qt::Key_Down);
    QCOMPARE(data->date(), QDate(2000, 4, 21));

    for (const auto &[tecla, modificador] :
        { std::pair { Qt::Key_F4, Qt::NoModifier }, std::pair { Qt::Key_Down, Qt::AltModifier } }) {
        QTest::keyClick(data, tecla, modificador);
        QTRY_VERIFY(QApplication::activePopupWidget());
        auto *calendario = QApplication::activePopupWidget()->findChild<QCalendarWidget *>();
        if (!calendario)
            calendario = qobject_cast<QCalendarWidget *>(QApplication::activePopupWidget());
        QVERIFY(calendario);
        QCOMPARE(calendario->selectedDate(), QDate(2000, 4, 21));
        // Aligned with the picker's left edge; the offscreen platform's popup frame puts up to
        // two pixels between them.
        const int desvio = QApplication::activePopupWidget()->frameGeometry().left()
            - data->mapToGlobal(QPoint(0, 0)).x();
        QVERIFY2(desvio >= 0 && desvio <= 2, qPrintable(QString::number(desvio)));
        QApplication::activePopupWidget()->close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
}

void TestJanela::datePickerTakesDigitsWhateverTheLocale_data()
{
    QTest::addColumn<QLocale>("localidade");
    QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil);
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("POSIX") << QLocale(QStringLiteral("POSIX"));
}

// The C and POSIX locales would show "4 Jan 2027" and keep the month and year from digits;
// there the picker reads and shows dates as under pt_BR.
void TestJanela::datePickerTakesDigitsWhateverTheLocale()
{
    QFETCH(QLocale, localidade);
    QLocale::setDefault(localidade);
    const auto restaurar = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
    app::SeletorData data;
    data.setDate(QDate(2000, 3, 22));
    data.show();
    QVERIFY(QTest::qWaitForWindowExposed(&data));
    QCOMPARE(data.displayFormat(), QStringLiteral("dd/MM/yyyy"));
    QCOMPARE(data.text(), QStringLiteral("22/03/2000"));

    data.setFocus();
    data.setSelectedSection(QDateTimeEdit::DaySection);
    // A part whose two digits are typed hands on to the next, as the user types a date.
    QTest::keyClicks(&data, QStringLiteral("04012027"));
    QCOMPARE(data.date(), QDate(2027, 1, 4));
    QCOMPARE(data.text(), QStringLiteral("04/01/2027"));
}

void TestJanela::errorBoxText_data()
{
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<QString>("texto");
    QTest::newRow("a letter") << "Table not found"
                              << "Table not found.";
    QTest::newRow("a digit") << "record 12"
                             << "record 12.";
    QTest::newRow("a question mark") << "really?"
                                     << "really?.";
    QTest::newRow("a colon") << "reason:"
                             << "reason:.";
    QTest::newRow("a full stop") << "done."
                                 << "done.";
    QTest::newRow("an exclamation mark") << "stop!"
                                         << "stop!";
    QTest::newRow("a closing parenthesis") << "(locked)"
                                           << "(locked)";
    QTest::newRow("a comma") << "a,"
                             << "a,";
    QTest::newRow("a hyphen") << "a-"
                              << "a-";
    QTest::newRow("a space") << "a "
                             << "a ";
    QTest::newRow("a line break") << "a\n"
                                  << "a\n";
    QTest::newRow("a slash (code 47)") << "C:/"
                                       << "C:/.";
    QTest::newRow("an accented letter") << "não"
                                        << "não.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestJanela::errorBoxText()
{
    QFETCH(QString, mensagem);
    QFETCH(QString, texto);
    QCOMPARE(app::textoCaixaErro(mensagem), texto);
    app::executarTratador([&] { throw engine::Error(mensagem); });
    QCOMPARE(m_caixas.size(), 1);
    QCOMPARE(m_caixas.first().texto, texto);
}

void TestJanela::applicationTitle_data()
{
    QTest::addColumn<QString>("executavel");
    QTest::addColumn<QString>("titulo");
    QTest::newRow("capitals with an extension") << "/opt/bin/ZERAR-ESTOQUE.EXE"
                                                << "Zerar-estoque";
    QTest::newRow("cut before the first full stop") << "ZERAR.ESTOQUE.EXE"
                                                    << "Zerar";
    QTest::newRow("first letter kept") << "/usr/bin/zerar-estoque"
                                       << "zerar-estoque";
    QTest::newRow("mixed case") << "C:/Sistemas/ZerarEstoque.exe"
                                << "Zerarestoque";
}

void TestJanela::applicationTitle()
{
    QFETCH(QString, executavel);
    QFETCH(QString, titulo);
    QCOMPARE(app::tituloAplicacao(executavel), titulo);
}

void TestJanela::clickAppendsTheEntries()
{
    const teste::Banco banco = teste::bancoConferido();
    teste::escreverParadox(pastaBanco(), banco);
    const auto janela = abrir(iniStandard(pastaBanco()));
    janela->DTPAtual->setDate(QDate(2024, 3, 10));
    janela->CBSupergrupo->adicionar(QStringLiteral("Camisas"));
    QCOMPARE(app::ponteiroAtual(), Ponteiro::Padrao);

    teste::registrarDriverFalha({});
    QTest::mouseClick(janela->Button1, Qt::LeftButton);

    QCOMPARE(m_caixas.size(), 1);
    QCOMPARE(m_caixas.first().tipo, TipoCaixa::Mensagem);
    QCOMPARE(m_caixas.first().titulo, app::tituloAplicacao());
    QCOMPARE(app::ponteiroAtual(), Ponteiro::Seta);
    const QList<QVariantList> linhas
        = teste::lerTabela(QDir(pastaBanco()).filePath(QStringLiteral("Estoque.DB")));
    QList<teste::Lancamento> novos;
    for (qsizetype i = banco.estoque.size(); i < linhas.size(); ++i)
        novos.append({ linhas[i][0].toString(), linhas[i][5], linhas[i][1].toDouble(),
            linhas[i][6].toDouble() });
    std::sort(novos.begin(), novos.end());
    QCOMPARE(teste::descrever(novos),
        teste::descrever(teste::semSinalNoZero(teste::lancamentosEsperados(
            banco, teste::dataHora(2024, 3, 10), QStringLiteral("Todos"), true))));
}

void TestJanela::refusedPostShowsTheErrorAndNoMessage()
{
    const teste::Banco banco = teste::bancoConferido();
    teste::escreverParadox(pastaBanco(), banco);
    QVERIFY(QDir(m_trabalho->path()).mkpath(QStringLiteral("config-home/zerar-estoque")));
    escreverArquivo(m_trabalho->filePath(QStringLiteral("config-home/zerar-estoque/aliases.ini")),
        "[Falha]\nDRIVER=FALHA\nPATH=" + pastaBanco().toLocal8Bit() + "\n");
    QList<Ponteiro> ponteiros;
    teste::registrarDriverFalha([&](int n, const QVariantList &) {
        ponteiros.append(app::ponteiroAtual());
        if (n == 3)
            throw engine::Error(QStringLiteral("Estoque.DB: disk full"));
    });
    const auto janela = abrir("[BDados]\nTipo=MSSQL\nCaminho=Falha\n");
    QCOMPARE(m_caixas.size(), 0);
    janela->DTPAtual->setDate(QDate(2024, 3, 10));

    QTest::mouseClick(janela->Button1, Qt::LeftButton);

    QCOMPARE(m_caixas.size(), 1);
    QCOMPARE(m_caixas.first().tipo, TipoCaixa::Erro);
    QCOMPARE(m_caixas.first().texto, QStringLiteral("Estoque.DB: disk full."));
    QCOMPARE(ponteiros, QList<Ponteiro>(3, Ponteiro::Ampulheta));
    QCOMPARE(app::ponteiroAtual(), Ponteiro::Seta);
    QVERIFY(!janela->Dados.TEstoque.active());
    QVERIFY(!janela->Dados.QEstoque.active());
    QCOMPARE(teste::lerTabela(QDir(pastaBanco()).filePath(QStringLiteral("Estoque.DB"))).size(),
        banco.estoque.size() + 2);
}

// An Estoque the user may not write: the run says so as it opens the table, before the
// balance query runs and before any entry, and the table is as it was.
void TestJanela::readOnlyStockRefusedBeforeAnyEntry()
{
#ifdef Q_OS_WIN
    QSKIP("no unprivileged user on Windows: wine run as root writes a read-only file all the same");
#endif
    const teste::Banco banco = teste::bancoConferido();
    teste::escreverParadox(pastaBanco(), banco);
    const QString estoque = QDir(pastaBanco()).filePath(QStringLiteral("Estoque.DB"));
    const auto aberta = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(m_trabalho->path(), aberta));
    QVERIFY(QFile::setPermissions(pastaBanco(), aberta));
    QVERIFY(QFile::setPermissions(estoque, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    escreverArquivo(
        m_trabalho->filePath(QStringLiteral("Tarvolin.ini")), iniStandard(pastaBanco()));
    {
        const testsupport::AsUnprivileged semPrivilegios;
        const auto janela = abrir(QByteArray());
        QCOMPARE(m_caixas.size(), 0);
        janela->DTPAtual->setDate(QDate(2024, 3, 10));

        QTest::mouseClick(janela->Button1, Qt::LeftButton);

        QVERIFY(!janela->Dados.TEstoque.active());
        QVERIFY(!janela->Dados.QEstoque.active());
    }

    QCOMPARE(m_caixas.size(), 1);
    QCOMPARE(m_caixas.first().tipo, TipoCaixa::Erro);
    QCOMPARE(m_caixas.first().texto,
        QStringLiteral("Table 'Estoque' cannot be opened for writing: '%1': Permission "
                       "denied.")
            .arg(estoque));
    QCOMPARE(app::ponteiroAtual(), Ponteiro::Seta);
    QCOMPARE(teste::lerTabela(estoque).size(), banco.estoque.size());
}

int main(int argc, char *argv[])
{
    app::fixarPixelsDaTela();
    QApplication aplicacao(argc, argv);
    TestJanela teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_janela.moc"
