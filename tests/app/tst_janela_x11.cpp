// The real program on a real X server (Xvfb), with no window manager and with one (openbox),
// driven by key events (xdotool) as a user drives it and checked by what the screen shows
// (import) and where the windows stand (xwininfo, xprop): the focus frame after Enter, the
// open supergroup list, the boxes in the centre with the keyboard back where it was after
// them, Escape in the calendar, and Enter in a window smaller than its controls. Skips, saying
// which, when a program it needs is not installed (scripts/setup installs them all).
#include "tests/stock/banco_teste.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

namespace {

const QString TituloJanela = QStringLiteral("Zerar estoque 6");
// The boxes bear the executable's name.
const QString TituloCaixa = QStringLiteral("zerar-estoque");
const QSize Tela(1024, 768);

bool esperar(const std::function<bool()> &condicao, int ms = 10000)
{
    QDeadlineTimer prazo(ms);
    while (!condicao()) {
        if (prazo.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

void escreverArquivo(const QString &caminho, const QByteArray &conteudo)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(conteudo) != conteudo.size())
        qFatal("cannot write %s", qPrintable(caminho));
}

} // namespace

class TestJanelaX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void enterDrawsTheFocusFrameAsTabDoes_data();
    void enterDrawsTheFocusFrameAsTabDoes();
    void openListShowsEightRowsAndScrolls_data();
    void openListShowsEightRowsAndScrolls();
    void boxesStandInTheCentreAndGiveTheKeyboardBack_data();
    void boxesStandInTheCentreAndGiveTheKeyboardBack();
    void errorBoxAtStartStandsInTheCentre_data();
    void errorBoxAtStartStandsInTheCentre();
    void escapeInTheCalendarKeepsTheDate_data();
    void escapeInTheCalendarKeepsTheDate();
    void enterScrollsTheControlIntoViewAsTabDoes_data();
    void enterScrollsTheControlIntoViewAsTabDoes();

private:
    void linhas();
    // Starts the window manager of the row, if any, and the program on the sample data (or,
    // with `caminho`, on that Caminho); returns the main window's id once it is shown, 0 when
    // none came (without `esperarJanela`, 1 once the program runs).
    qulonglong iniciar(const QString &caminho = QString(), bool esperarJanela = true);
    QString x(const QString &programa, const QStringList &argumentos);
    void tecla(const QString &teclas);
    QList<qulonglong> janelas(const QString &titulo);
    // The client area on the screen; the frame adds what the window manager says it draws.
    QRect cliente(qulonglong janela);
    QRect moldura(qulonglong janela);
    QImage tela();
    QImage trecho(qulonglong janela, const QRect &area);
    // Whether the box's frame stands in the centre of the screen; `onde` says where it is.
    bool noCentro(qulonglong janela, QString *onde);

    QString m_falta;
    QTemporaryDir m_pasta;
    QProcess m_xvfb;
    QString m_display;
    std::unique_ptr<QProcess> m_gerenciador;
    std::unique_ptr<QProcess> m_programa;
    std::unique_ptr<QTemporaryDir> m_trabalho;
};

void TestJanelaX11::initTestCase()
{
    for (const char *programa : { "Xvfb", "xdotool", "xwininfo", "xprop", "import", "openbox" }) {
        if (QStandardPaths::findExecutable(QLatin1String(programa)).isEmpty()) {
            m_falta = QStringLiteral("%1 is not installed (scripts/setup installs it)")
                          .arg(QLatin1String(programa));
            return;
        }
    }
    QVERIFY(m_pasta.isValid());
    // Xvfb picks a free display and writes its number to the descriptor it is given.
    const QString numero = m_pasta.filePath(QStringLiteral("display"));
    m_xvfb.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"),
            QStringLiteral("exec Xvfb -displayfd 3 -nolisten tcp -screen 0 %1x%2x24 "
                           "3>\"$0\" 2>/dev/null")
                .arg(Tela.width())
                .arg(Tela.height()),
            numero });
    QVERIFY(m_xvfb.waitForStarted());
    QVERIFY2(esperar([&] {
        QFile arquivo(numero);
        return arquivo.open(QIODevice::ReadOnly) && arquivo.readAll().contains('\n');
    }),
        "Xvfb did not start");
    QFile arquivo(numero);
    QVERIFY(arquivo.open(QIODevice::ReadOnly));
    m_display = QStringLiteral(":") + QString::fromLatin1(arquivo.readAll().trimmed());
}

void TestJanelaX11::cleanupTestCase()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }
}

void TestJanelaX11::init()
{
    if (!m_falta.isEmpty())
        QSKIP(qPrintable(m_falta));
    m_trabalho = std::make_unique<QTemporaryDir>();
    QVERIFY(m_trabalho->isValid());
}

void TestJanelaX11::cleanup()
{
    for (std::unique_ptr<QProcess> *processo : { &m_programa, &m_gerenciador }) {
        if (*processo && (*processo)->state() != QProcess::NotRunning) {
            (*processo)->terminate();
            if (!(*processo)->waitForFinished(5000)) {
                (*processo)->kill();
                (*processo)->waitForFinished();
            }
        }
        processo->reset();
    }
    m_trabalho.reset();
}

void TestJanelaX11::linhas()
{
    QTest::addColumn<bool>("gerenciador");
    QTest::newRow("no window manager") << false;
    QTest::newRow("openbox") << true;
}

QString TestJanelaX11::x(const QString &programa, const QStringList &argumentos)
{
    QProcess processo;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("DISPLAY"), m_display);
    processo.setProcessEnvironment(ambiente);
    processo.start(programa, argumentos);
    processo.waitForFinished(20000);
    return QString::fromLocal8Bit(processo.readAllStandardOutput());
}

void TestJanelaX11::tecla(const QString &teclas)
{
    for (const QString &uma : teclas.split(u' ', Qt::SkipEmptyParts)) {
        x(QStringLiteral("xdotool"),
            { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), uma });
        // What the key does is drawn before the next one.
        QThread::msleep(250);
    }
}

QList<qulonglong> TestJanelaX11::janelas(const QString &titulo)
{
    QList<qulonglong> ids;
    const QString saida = x(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^%1$").arg(titulo) });
    for (const QString &linha : saida.split(u'\n', Qt::SkipEmptyParts))
        ids.append(linha.trimmed().toULongLong());
    return ids;
}

QRect TestJanelaX11::cliente(qulonglong janela)
{
    const QString saida
        = x(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(janela) });
    const auto numero = [&](const char *rotulo) {
        const QRegularExpression padrao(QLatin1String(rotulo) + QStringLiteral(":\\s*(-?\\d+)"));
        return padrao.match(saida).captured(1).toInt();
    };
    return QRect(numero("Absolute upper-left X"), numero("Absolute upper-left Y"), numero("Width"),
        numero("Height"));
}

QRect TestJanelaX11::moldura(qulonglong janela)
{
    const QRect area = cliente(janela);
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    const QString saida = x(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(janela), QStringLiteral("_NET_FRAME_EXTENTS") });
    const QRegularExpression padrao(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
    const QRegularExpressionMatch m = padrao.match(saida);
    if (!m.hasMatch())
        return area;
    return area.adjusted(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(),
        m.captured(4).toInt());
}

QImage TestJanelaX11::tela()
{
    QProcess processo;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("DISPLAY"), m_display);
    processo.setProcessEnvironment(ambiente);
    processo.start(QStringLiteral("import"),
        { QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-") });
    processo.waitForFinished(20000);
    return QImage::fromData(processo.readAllStandardOutput(), "PNG");
}

QImage TestJanelaX11::trecho(qulonglong janela, const QRect &area)
{
    // Taken once two pictures a moment apart agree, so that a slow machine's painting is done.
    const QRect naTela = area.translated(cliente(janela).topLeft());
    QImage anterior = tela().copy(naTela);
    for (int i = 0; i < 20; ++i) {
        QThread::msleep(150);
        QImage agora = tela().copy(naTela);
        if (agora == anterior)
            return agora;
        anterior = agora;
    }
    return anterior;
}

bool TestJanelaX11::noCentro(qulonglong janela, QString *onde)
{
    // The window manager's frame arrives after the box is mapped: give it a moment.
    QRect r;
    const bool centrada = esperar(
        [&] {
            r = moldura(janela);
            return qAbs(r.center().x() - Tela.width() / 2) <= 1
                && qAbs(r.center().y() - Tela.height() / 2) <= 1;
        },
        5000);
    *onde = QStringLiteral("frame at %1,%2, %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
    return centrada;
}

qulonglong TestJanelaX11::iniciar(const QString &caminho, bool esperarJanela)
{
    QFETCH(bool, gerenciador);
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("DISPLAY"), m_display);
    ambiente.remove(QStringLiteral("QT_QPA_PLATFORM"));
    ambiente.insert(
        QStringLiteral("XDG_CONFIG_HOME"), m_trabalho->filePath(QStringLiteral("config")));
    ambiente.insert(
        QStringLiteral("XDG_CONFIG_DIRS"), m_trabalho->filePath(QStringLiteral("config")));
    // The pointer away from every window, so that nothing is drawn hovered.
    x(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
    if (gerenciador) {
        m_gerenciador = std::make_unique<QProcess>();
        m_gerenciador->setProcessEnvironment(ambiente);
        m_gerenciador->start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
        if (!m_gerenciador->waitForStarted() || !esperar([&] {
                return x(QStringLiteral("xprop"),
                    { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") })
                    .contains(QLatin1String("window id"));
            }))
            return 0;
    }

    const QString dados = m_trabalho->filePath(QStringLiteral("dados"));
    QDir().mkpath(dados);
    teste::Banco banco = teste::bancoConferido();
    // More supergroups than the open list shows.
    for (int i = 1; i <= 12; ++i)
        banco.supergrupos.append({ QStringLiteral("S") + QChar(u'A' + i),
            QStringLiteral("Grupo %1").arg(i, 2, 10, QLatin1Char('0')) });
    teste::escreverParadox(dados, banco);
    escreverArquivo(m_trabalho->filePath(QStringLiteral("Tarvolin.ini")),
        "[BDados]\r\nTipo=Standard\r\nCaminho="
            + QFile::encodeName(caminho.isEmpty() ? dados : caminho) + "\r\n");

    m_programa = std::make_unique<QProcess>();
    m_programa->setProcessEnvironment(ambiente);
    m_programa->setWorkingDirectory(m_trabalho->path());
    m_programa->start(QStringLiteral(ZE_PROGRAMA), {});
    if (!m_programa->waitForStarted())
        return 0;
    if (!esperarJanela)
        return 1;
    // A bound, not a speed: the first start on a loaded machine (every test at once) has taken
    // over 10 seconds to map its window.
    QList<qulonglong> ids;
    if (!esperar([&] { return !(ids = janelas(TituloJanela)).isEmpty(); }, 60000))
        return 0;
    // Painted, with the frame of a window manager around it.
    QThread::msleep(500);
    return ids.first();
}

void TestJanelaX11::enterDrawsTheFocusFrameAsTabDoes_data()
{
    linhas();
}

// Enter in the date picker moves the focus to the list; Tab and Shift+Tab bring it there
// again. The list must look the same both times: with the focus frame.
void TestJanelaX11::enterDrawsTheFocusFrameAsTabDoes()
{
    const qulonglong janela = iniciar();
    QVERIFY(janela);
    const QRect lista(8, 67, 186, 24);

    tecla(QStringLiteral("Return"));
    const QImage porEnter = trecho(janela, lista);
    tecla(QStringLiteral("Tab shift+Tab"));
    const QImage porTab = trecho(janela, lista);

    QVERIFY(!porEnter.isNull());
    QVERIFY(porEnter == porTab);
}

void TestJanelaX11::openListShowsEightRowsAndScrolls_data()
{
    linhas();
}

// Sixteen entries and "Todos": the open list is eight rows of 16 pixels and a scroll bar, below
// the control, not every entry over it.
void TestJanelaX11::openListShowsEightRowsAndScrolls()
{
    const qulonglong janela = iniciar();
    QVERIFY(janela);
    const QRect controle = QRect(8, 67, 186, 24).translated(cliente(janela).topLeft());

    tecla(QStringLiteral("Return alt+Down"));
    QThread::msleep(300);
    // The open list is a window of its own, as wide as the control.
    QRect aberta;
    const QString filhos
        = x(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-children") });
    static const QRegularExpression linha(
        QStringLiteral("^\\s*(0x[0-9a-f]+) "
                       ".*\\s(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)\\s*$"),
        QRegularExpression::MultilineOption);
    for (auto m = linha.globalMatch(filhos); m.hasNext();) {
        const QRegularExpressionMatch achado = m.next();
        if (achado.captured(2).toInt() != controle.width())
            continue;
        const QString estado
            = x(QStringLiteral("xwininfo"), { QStringLiteral("-id"), achado.captured(1) });
        if (!estado.contains(QLatin1String("IsViewable")))
            continue;
        const QRect r(achado.captured(4).toInt(), achado.captured(5).toInt(),
            achado.captured(2).toInt(), achado.captured(3).toInt());
        if (r.top() >= controle.bottom() - 2)
            aberta = r;
    }
    QVERIFY2(aberta.isValid(), qPrintable(filhos));
    // Eight rows and the list's frame.
    QVERIFY2(aberta.height() >= 8 * 16 && aberta.height() <= 8 * 16 + 6,
        qPrintable(QString::number(aberta.height())));
    // A scroll bar is drawn down its right edge: the strip there is not the white of the rows.
    const QImage imagem = tela().copy(aberta);
    int claros = 0;
    for (int y = 4; y < imagem.height() - 4; ++y)
        claros += qGray(imagem.pixel(imagem.width() - 6, y)) > 250;
    QVERIFY2(claros < imagem.height() / 2, qPrintable(QString::number(claros)));
    tecla(QStringLiteral("Escape"));
}

void TestJanelaX11::boxesStandInTheCentreAndGiveTheKeyboardBack_data()
{
    linhas();
}

// Enter three times runs the zeroing: the completion box stands in the centre of the screen,
// frame included; Enter closes it, and Space then runs again, so "Executar" has the keyboard.
void TestJanelaX11::boxesStandInTheCentreAndGiveTheKeyboardBack()
{
    QVERIFY(iniciar());

    tecla(QStringLiteral("Return Return Return"));
    QList<qulonglong> caixas;
    QVERIFY2(esperar([&] { return !(caixas = janelas(TituloCaixa)).isEmpty(); }), "no box");
    QString onde;
    QVERIFY2(noCentro(caixas.first(), &onde), qPrintable(onde));

    tecla(QStringLiteral("Return"));
    QVERIFY2(esperar([&] { return janelas(TituloCaixa).isEmpty(); }), "the box did not close");
    tecla(QStringLiteral("space"));
    QVERIFY2(esperar([&] { return !janelas(TituloCaixa).isEmpty(); }),
        "Space after the box ran nothing: the keyboard is not back on \"Executar\"");
    tecla(QStringLiteral("Return"));
}

void TestJanelaX11::errorBoxAtStartStandsInTheCentre_data()
{
    linhas();
}

// A start-up that fails shows the error box before the window: in the centre as well.
void TestJanelaX11::errorBoxAtStartStandsInTheCentre()
{
    QVERIFY(iniciar(m_trabalho->filePath(QStringLiteral("nenhuma")), false));
    QList<qulonglong> caixas;
    QVERIFY2(esperar([&] { return !(caixas = janelas(TituloCaixa)).isEmpty(); }), "no box");
    QString onde;
    QVERIFY2(noCentro(caixas.first(), &onde), qPrintable(onde));
    tecla(QStringLiteral("Return"));
    QVERIFY2(esperar([&] { return !janelas(TituloJanela).isEmpty(); }), "no window after the box");
}

void TestJanelaX11::escapeInTheCalendarKeepsTheDate_data()
{
    linhas();
}

// The calendar opened with F4, a day to the right, Escape: the date shown is the one before.
// Each picture is taken with the focus in the list, so that no text cursor blinks in it.
void TestJanelaX11::escapeInTheCalendarKeepsTheDate()
{
    const qulonglong janela = iniciar();
    QVERIFY(janela);
    const QRect data(8, 20, 186, 24);

    tecla(QStringLiteral("Tab"));
    const QImage antes = trecho(janela, data);
    tecla(QStringLiteral("shift+Tab F4 Right Escape Tab"));
    const QImage depois = trecho(janela, data);

    QVERIFY(!antes.isNull());
    QVERIFY(antes == depois);
}

void TestJanelaX11::enterScrollsTheControlIntoViewAsTabDoes_data()
{
    linhas();
}

// In a window made smaller than its controls, Tab to "Executar" scrolls it into view; Enter
// to it must show the same.
void TestJanelaX11::enterScrollsTheControlIntoViewAsTabDoes()
{
    const qulonglong janela = iniciar();
    QVERIFY(janela);
    x(QStringLiteral("xdotool"),
        { QStringLiteral("windowsize"), QString::number(janela), QStringLiteral("120"),
            QStringLiteral("70") });
    QVERIFY(esperar([&] { return cliente(janela).height() < 100; }));
    QThread::msleep(500);

    tecla(QStringLiteral("Tab Tab"));
    const QRect area(QPoint(0, 0), cliente(janela).size());
    const QImage porTab = trecho(janela, area);
    tecla(QStringLiteral("shift+Tab shift+Tab Return Return"));
    const QImage porEnter = trecho(janela, area);

    QVERIFY(!porTab.isNull());
    QVERIFY(porTab == porEnter);
}

QTEST_GUILESS_MAIN(TestJanelaX11)
#include "tst_janela_x11.moc"
