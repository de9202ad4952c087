// The window on a Firebird server, configured as an installation of the Interbase kind is:
// Tarvolin.ini names the database, aliases.ini gives Dravik its driver and zerar-estoque.ini
// holds the password. A click on "Executar" over the hand-checked stock rows, and a server that
// goes away in the middle of a run (through a relay the test cuts, so the shared server keeps
// running for the other tests). Skips, saying why, when no test server is configured.
#include "tests/app/repasse_tcp.h"
#include "tests/config_folders.h"
#include "tests/engine/firebird_test_server.h"
#include "tests/stock/banco_teste.h"

#include "app/caixas.h"
#include "app/escala.h"
#include "app/form1.h"
#include "app/lista_ordenada.h"
#include "app/ponteiro.h"
#include "app/seletor_data.h"
#include "core/builtin_drivers.h"
#include "engine/connection.h"
#include "engine/stop.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using app::TipoCaixa;
using stock::Ponteiro;

namespace {

struct Caixa
{
    TipoCaixa tipo;
    QString texto;
};

void escreverArquivo(const QString &caminho, const QByteArray &conteudo)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(conteudo) != conteudo.size())
        qFatal("cannot write %s", qPrintable(caminho));
    // One of them holds the server's password.
    arquivo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A connection of the test's own, straight to the server, to load the rows and read them back.
void configurarDireto(engine::Connection &database, const testsupport::FirebirdDatabase &banco)
{
    database.setDriverName(QStringLiteral("INTRBASE"));
    database.editParams() = banco.params();
}

// The entries of Estoque (every row the test did not load), sorted; `fixas` as lancamentoDe
// says, with the 'F' the server's default gives Cancelado.
QList<teste::Lancamento> lancamentosNoServidor(
    const testsupport::FirebirdDatabase &banco, const QDateTime &corte, bool *fixas)
{
    engine::Connection database;
    configurarDireto(database, banco);
    const auto cursor = database.session().execute(
        QStringLiteral("SELECT Produto, Quantidade, Tipo, Chave1, Data, Lote, Unidade, "
                       "Cancelado FROM Estoque WHERE Tipo IS DISTINCT FROM 'ENTRADA'"),
        {});
    QList<teste::Lancamento> lancamentos;
    while (cursor->next()) {
        QVariantList linha;
        for (int i = 0; i < 8; ++i)
            linha.append(cursor->value(i));
        lancamentos.append(teste::lancamentoDe(linha, corte, fixas, QStringLiteral("F")));
    }
    std::sort(lancamentos.begin(), lancamentos.end());
    return lancamentos;
}

// A database of its own on the server, holding the rows of `banco`. Failures are the test's
// to report, not to end the program with.
std::unique_ptr<testsupport::FirebirdDatabase> bancoNoServidor(
    const testsupport::FirebirdServer &servidor, const teste::Banco &banco, QString *falha)
{
    try {
        auto criado = std::make_unique<testsupport::FirebirdDatabase>(
            servidor, QStringLiteral("janela"), QStringLiteral("WIN1252"));
        engine::Connection direto;
        configurarDireto(direto, *criado);
        teste::escreverFirebird(direto, banco);
        return criado;
    } catch (const std::exception &erro) {
        *falha = QString::fromStdString(erro.what());
        return nullptr;
    }
}

} // namespace

class TestJanelaFirebird : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clickZeroesTheStock_data();
    void clickZeroesTheStock();
    void serverGoneMidRunThenNextRunCompletes_data();
    void serverGoneMidRunThenNextRunCompletes();
    void serverSilentMidRunEndsWithinTheTimeout();
    void serverSilentAtEachMomentGivesUpInTime_data();
    void serverSilentAtEachMomentGivesUpInTime();
    void signalCutsABlockedCallShort_data();
    void signalCutsABlockedCallShort();

private:
    // The window over `caminho` (Caminho of Tarvolin.ini, "host/port:path"), with Dravik
    // going to `driver` and holding the lines `linhas` besides.
    std::unique_ptr<app::TForm1> abrir(
        const QString &caminho, const QByteArray &driver, const QByteArray &linhas = QByteArray());
    // Caminho for the database, through the server itself or through a relay's port.
    QString caminho(const testsupport::FirebirdDatabase &banco, quint16 porta = 0) const;

    testsupport::FirebirdServer m_servidor;
    QString m_motivo;
    std::unique_ptr<QTemporaryDir> m_trabalho;
    QList<Caixa> m_caixas;
    QString m_diretorioInicial = QDir::currentPath();
};

void TestJanelaFirebird::initTestCase()
{
    m_servidor = testsupport::FirebirdServer::fromEnvironment(&m_motivo);
    // ConectarBanco logs in as SYSDBA whatever the installation says.
    if (m_motivo.isEmpty() && m_servidor.user.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive))
        m_motivo = QStringLiteral("the Firebird test server's user is not SYSDBA");
}

void TestJanelaFirebird::init()
{
    if (!m_motivo.isEmpty())
        QSKIP(qPrintable(m_motivo));
    m_trabalho = std::make_unique<QTemporaryDir>();
    QVERIFY(m_trabalho->isValid());
    QVERIFY(QDir(m_trabalho->path()).mkpath(QStringLiteral("config-home/zerar-estoque")));
    QVERIFY(QDir(m_trabalho->path()).mkpath(QStringLiteral("config-dirs")));
    testsupport::useConfigFolders(m_trabalho->filePath(QStringLiteral("config-home")),
        m_trabalho->filePath(QStringLiteral("config-dirs")));
    escreverArquivo(
        m_trabalho->filePath(QStringLiteral("config-home/zerar-estoque/zerar-estoque.ini")),
        "[Interbase]\nSenha=" + m_servidor.password.toUtf8() + "\n");
    QVERIFY(QDir::setCurrent(m_trabalho->path()));
    m_caixas.clear();
    app::definirGanchoCaixas([this](TipoCaixa tipo, const QString &, const QString &texto) {
        m_caixas.append({ tipo, texto });
    });
    app::definirPonteiro(Ponteiro::Padrao);
}

void TestJanelaFirebird::cleanup()
{
    app::definirGanchoCaixas({});
    app::definirPonteiro(Ponteiro::Padrao);
    teste::registrarDriverFalha({});
    QDir::setCurrent(m_diretorioInicial);
    m_trabalho.reset();
}

QString TestJanelaFirebird::caminho(const testsupport::FirebirdDatabase &banco, quint16 porta) const
{
    const QString prefixo = m_servidor.attachName(QString());
    const QString arquivo = banco.attachName().mid(prefixo.size());
    if (porta == 0)
        return banco.attachName();
    return QStringLiteral("127.0.0.1/%1:%2").arg(porta).arg(arquivo);
}

std::unique_ptr<app::TForm1> TestJanelaFirebird::abrir(
    const QString &caminho, const QByteArray &driver, const QByteArray &linhas)
{
    escreverArquivo(m_trabalho->filePath(QStringLiteral("config-home/zerar-estoque/aliases.ini")),
        "[Dravik]\nDRIVER=" + driver + "\n" + linhas);
    escreverArquivo(m_trabalho->filePath(QStringLiteral("Tarvolin.ini")),
        "[BDados]\r\nTipo=Interbase\r\nCaminho=" + caminho.toLocal8Bit() + "\r\n");
    auto janela = std::make_unique<app::TForm1>();
    janela->show();
    return janela;
}

void TestJanelaFirebird::clickZeroesTheStock_data()
{
    QTest::addColumn<QString>("escolha");
    QTest::addColumn<QString>("esperado");

    // Worked out by hand from bancoConferido() at the cut-off 10 March 2024; "-0" is negative
    // zero, which a DOUBLE PRECISION column keeps, and an empty lot stays an empty text.
    QTest::newRow("Todos") << "Todos"
                           << "P1/NULL -5 -0; P1/'L1' -6 -1; P1/'L2' -3 -0; P2/'L9' -2.5 -1; "
                              "P3/'' -0 -4; P4/NULL -1 -0; P6/'L6' 8 2";
    QTest::newRow("one supergroup") << "Camisas"
                                    << "P1/NULL -5 -0; P1/'L1' -6 -1; P1/'L2' -3 -0";
    QTest::newRow("a description with a quote") << "Calças d'Água"
                                                << "P2/'L9' -2.5 -1";
    QTest::newRow("a description with a colon and no product") << "Moda: Íntima"
                                                               << "";
}

void TestJanelaFirebird::clickZeroesTheStock()
{
    QFETCH(QString, escolha);
    QFETCH(QString, esperado);
    const teste::Banco banco = teste::bancoConferido();
    QString falha;
    const auto criado = bancoNoServidor(m_servidor, banco, &falha);
    QVERIFY2(criado, qPrintable(falha));
    const testsupport::FirebirdDatabase &servidor = *criado;
    const auto janela = abrir(caminho(servidor), "INTRBASE");
    QCOMPARE(m_caixas.size(), 0);
    QCOMPARE(janela->Database1.aliasName(), QStringLiteral("Dravik"));
    QStringList entradas;
    for (int i = 0; i < janela->CBSupergrupo->count(); ++i)
        entradas.append(janela->CBSupergrupo->itemText(i));
    QCOMPARE(entradas, (QStringList { "Calças d'Água", "Camisas", "Moda: Íntima", "Todos" }));
    const QDateTime corte = teste::dataHora(2024, 3, 10);
    janela->DTPAtual->setDate(corte.date());
    janela->CBSupergrupo->setCurrentIndex(entradas.indexOf(escolha));

    QTest::mouseClick(janela->Button1, Qt::LeftButton);

    QCOMPARE(m_caixas.size(), 1);
    QCOMPARE(m_caixas.first().tipo, TipoCaixa::Mensagem);
    QCOMPARE(app::ponteiroAtual(), Ponteiro::Seta);
    bool fixas = true;
    const QList<teste::Lancamento> gravados = lancamentosNoServidor(servidor, corte, &fixas);
    QCOMPARE(teste::descrever(gravados), esperado);
    QVERIFY(fixas);
    QCOMPARE(gravados, teste::lancamentosEsperados(banco, corte, escolha, false));

    // The entries got Cancelado 'F' from the server, so they count and bring every balance
    // to zero: the same run again has nothing to append.
    QTest::mouseClick(janela->Button1, Qt::LeftButton);
    QCOMPARE(m_caixas.size(), 2);
    QCOMPARE(m_caixas.last().tipo, TipoCaixa::Mensagem);
    QCOMPARE(lancamentosNoServidor(servidor, corte, &fixas), gravados);
}

void TestJanelaFirebird::serverGoneMidRunThenNextRunCompletes_data()
{
    QTest::addColumn<int>("cortaEm");
    QTest::newRow("before the first entry") << 1;
    QTest::newRow("before the fourth entry") << 4;
}

void TestJanelaFirebird::serverGoneMidRunThenNextRunCompletes()
{
    QFETCH(int, cortaEm);
    const teste::Banco banco = teste::bancoConferido();
    QString falha;
    const auto criado = bancoNoServidor(m_servidor, banco, &falha);
    QVERIFY2(criado, qPrintable(falha));
    const testsupport::FirebirdDatabase &servidor = *criado;
    teste::RepasseTcp repasse(m_servidor.host, quint16(m_servidor.port));
    // The link goes down just before the n-th entry reaches the server, once.
    bool cortado = false;
    teste::registrarDriverFalha(
        [&](int n, const QVariantList &) {
            if (n == cortaEm && !cortado) {
                cortado = true;
                repasse.cortar();
            }
        },
        engine::openInterbaseSession);
    const QString pelaRepasse = caminho(servidor, repasse.porta());
    const auto janela = abrir(pelaRepasse, "FALHA");
    QCOMPARE(m_caixas.size(), 0);
    const QDateTime corte = teste::dataHora(2024, 3, 10);
    janela->DTPAtual->setDate(corte.date());

    QTest::mouseClick(janela->Button1, Qt::LeftButton);

    QVERIFY(cortado);
    QCOMPARE(m_caixas.size(), 1);
    QCOMPARE(m_caixas.first().tipo, TipoCaixa::Erro);
    QCOMPARE(m_caixas.first().texto,
        QStringLiteral("cannot start a transaction on '%1': Error reading data from the "
                       "connection.")
            .arg(pelaRepasse));
    QCOMPARE(app::ponteiroAtual(), Ponteiro::Seta);
    QVERIFY(!janela->Dados.TEstoque.active());
    QVERIFY(!janela->Dados.QEstoque.active());
    QVERIFY(!janela->Database1.connected());
    bool fixas = true;
    QCOMPARE(lancamentosNoServidor(servidor, corte, &fixas).size(), cortaEm - 1);
    QVERIFY(fixas);

    // The server is back: the next click attaches anew and appends what the first run left
    // out, since the entries it posted count already.
    QTest::mouseClick(janela->Button1, Qt::LeftButton);

    QCOMPARE(m_caixas.size(), 2);
    QCOMPARE(m_caixas.last().tipo, TipoCaixa::Mensagem);
    QCOMPARE(repasse.conexoes(), 2);
    QVERIFY(janela->Database1.connected());
    QCOMPARE(teste::descrever(lancamentosNoServidor(servidor, corte, &fixas)),
        teste::descrever(
            teste::lancamentosEsperados(banco, corte, QStringLiteral("Todos"), false)));
    QVERIFY(fixas);
}

// A network path that goes silent in the middle of a run, without a reset: the client library
// alone would wait in the append for as long as TCP keeps the link. The watchdog cancels the
// call after TIMEOUT seconds and closes the link five seconds later, so the run ends with the
// entries posted before and a message that says why; the next click attaches anew.
void TestJanelaFirebird::serverSilentMidRunEndsWithinTheTimeout()
{
    const teste::Banco banco = teste::bancoConferido();
    QString falha;
    const auto criado = bancoNoServidor(m_servidor, banco, &falha);
    QVERIFY2(criado, qPrintable(falha));
    const testsupport::FirebirdDatabase &servidor = *criado;
    teste::RepasseTcp repasse(m_servidor.host, quint16(m_servidor.port));
    bool silenciado = false;
    teste::registrarDriverFalha(
        [&](int n, const QVariantList &) {
            if (n == 3 && !silenciado) {
                silenciado = true;
                repasse.silenciar(true);
            }
        },
        engine::openInterbaseSession);
    const QString pelaRepasse = caminho(servidor, repasse.porta());
    const auto janela = abrir(pelaRepasse, "FALHA", "TIMEOUT=2\n");
    QCOMPARE(m_caixas.size(), 0);
    const QDateTime corte = teste::dataHora(2024, 3, 10);
    janela->DTPAtual->setDate(corte.date());

    QElapsedTimer relogio;
    relogio.start();
    QTest::mouseClick(janela->Button1, Qt::LeftButton);
    const qint64 esperou = relogio.elapsed();

    QVERIFY(silenciado);
    QCOMPARE(m_caixas.size(), 1);
    QCOMPARE(m_caixas.first().tipo, TipoCaixa::Erro);
    QCOMPARE(m_caixas.first().texto,
        QStringLiteral("cannot start a transaction on '%1': the server did not answer within 2 "
                       "seconds.")
            .arg(pelaRepasse));
    // A bound, not a speed measurement: without the watchdog the click never returns.
    QVERIFY2(esperou >= 2000 && esperou < 30000, qPrintable(QString::number(esperou)));
    QCOMPARE(app::ponteiroAtual(), Ponteiro::Seta);
    QVERIFY(!janela->Database1.connected());
    bool fixas = true;
    QCOMPARE(lancamentosNoServidor(servidor, corte, &fixas).size(), 2);

    repasse.silenciar(false);
    QTest::mouseClick(janela->Button1, Qt::LeftButton);

    QCOMPARE(m_caixas.size(), 2);
    QCOMPARE(m_caixas.last().tipo, TipoCaixa::Mensagem);
    QCOMPARE(repasse.conexoes(), 2);
    QCOMPARE(teste::descrever(lancamentosNoServidor(servidor, corte, &fixas)),
        teste::descrever(
            teste::lancamentosEsperados(banco, corte, QStringLiteral("Todos"), false)));
}

namespace {

// The moments a relay between the window and the server goes silent at, each as the chunk the
// client sends then: in the attach by its place on the connection (1: the login exchange, 2:
// the encryption handshake, 3: the attach itself; what follows is encrypted), in a run by
// what the window is doing when it is sent.
enum class Momento { Login, Cifra, Anexo, Saldos, Transacao, Insercao, Commit, RespostaCommit };

bool noAnexo(Momento momento)
{
    return momento == Momento::Login || momento == Momento::Cifra || momento == Momento::Anexo;
}

// Arms `repasse` for `momento`. A post of the third entry sends three chunks (its transaction,
// the insert, the commit) once the insert's statement is prepared at the first.
void armar(teste::RepasseTcp &repasse, Momento momento, bool &armado)
{
    switch (momento) {
    case Momento::Login:
    case Momento::Cifra:
    case Momento::Anexo: {
        const int lugar = momento == Momento::Login ? 1 : momento == Momento::Cifra ? 2 : 3;
        auto vistos = std::make_shared<int>(0);
        repasse.silenciarNoEnvio(
            [vistos, lugar](const QByteArray &) { return (*vistos)++ == lugar; });
        armado = true;
        break;
    }
    case Momento::Saldos:
        // The balance query's text, the only request of a run this long.
        repasse.silenciarNoEnvio([](const QByteArray &pedaco) { return pedaco.size() > 400; });
        armado = true;
        break;
    default:
        teste::registrarDriverFalha(
            [&repasse, momento, &armado](int n, const QVariantList &) {
                if (n != 3 || armado)
                    return;
                armado = true;
                const int lugar = momento == Momento::Transacao ? 0
                    : momento == Momento::Insercao              ? 1
                                                                : 2;
                auto vistos = std::make_shared<int>(0);
                repasse.silenciarNoEnvio(
                    [vistos, lugar](const QByteArray &) { return (*vistos)++ == lugar; },
                    momento == Momento::RespostaCommit);
            },
            engine::openInterbaseSession);
        break;
    }
}

void linhasDeMomentos()
{
    QTest::addColumn<int>("momento");
    QTest::addColumn<int>("ficam"); // entries stored when the run gives up
    QTest::newRow("attach: the login exchange") << int(Momento::Login) << 0;
    QTest::newRow("attach: the encryption handshake") << int(Momento::Cifra) << 0;
    QTest::newRow("attach: the attach") << int(Momento::Anexo) << 0;
    QTest::newRow("the balance query") << int(Momento::Saldos) << 0;
    QTest::newRow("the third post's transaction") << int(Momento::Transacao) << 2;
    QTest::newRow("the third post's insert") << int(Momento::Insercao) << 2;
    QTest::newRow("the third post's commit, lost on the way") << int(Momento::Commit) << 2;
    QTest::newRow("the third post's commit, its answer lost") << int(Momento::RespostaCommit) << 3;
}

} // namespace

void TestJanelaFirebird::serverSilentAtEachMomentGivesUpInTime_data()
{
    linhasDeMomentos();
}

// A network path that goes silent at any moment of the attach or of a run: the window gives
// up within LOGIN TIMEOUT (the attach) or TIMEOUT and the grace after it (a call), with a
// message that says what happened; the server holds the entries posted before, each right,
// and the next click, the path back, posts exactly what is still missing.
void TestJanelaFirebird::serverSilentAtEachMomentGivesUpInTime()
{
    QFETCH(int, momento);
    QFETCH(int, ficam);
    const Momento m = Momento(momento);
    const teste::Banco banco = teste::bancoConferido();
    QString falha;
    const auto criado = bancoNoServidor(m_servidor, banco, &falha);
    QVERIFY2(criado, qPrintable(falha));
    const testsupport::FirebirdDatabase &servidor = *criado;
    teste::RepasseTcp repasse(m_servidor.host, quint16(m_servidor.port));
    const QString pelaRepasse = caminho(servidor, repasse.porta());
    const QDateTime corte = teste::dataHora(2024, 3, 10);
    const QList<teste::Lancamento> todos
        = teste::lancamentosEsperados(banco, corte, QStringLiteral("Todos"), false);
    bool armado = false;
    if (noAnexo(m))
        armar(repasse, m, armado);
    else if (m != Momento::Saldos)
        armar(repasse, m, armado);

    QElapsedTimer relogio;
    relogio.start();
    const auto janela = abrir(pelaRepasse,
        noAnexo(m) || m == Momento::Saldos ? "INTRBASE" : "FALHA", "LOGIN TIMEOUT=2\nTIMEOUT=2\n");
    qint64 esperou = relogio.elapsed();
    if (noAnexo(m)) {
        QVERIFY(repasse.silenciou());
        QCOMPARE(m_caixas.size(), 1);
        QCOMPARE(m_caixas.first().tipo, TipoCaixa::Erro);
        QCOMPARE(m_caixas.first().texto,
            QStringLiteral("cannot attach database '%1': the server did not answer within 2 "
                           "seconds (LOGIN TIMEOUT of the alias); check that the server is running "
                           "and that the network reaches it.")
                .arg(pelaRepasse));
        // Bounds, not speed measurements: without them the start-up never ends.
        QVERIFY2(esperou >= 1900 && esperou < 6000, qPrintable(QString::number(esperou)));
        m_caixas.clear();
    } else {
        QCOMPARE(m_caixas.size(), 0);
        if (m == Momento::Saldos)
            armar(repasse, m, armado);
    }
    janela->DTPAtual->setDate(corte.date());

    if (!noAnexo(m)) {
        relogio.restart();
        QTest::mouseClick(janela->Button1, Qt::LeftButton);
        esperou = relogio.elapsed();
        QVERIFY(armado);
        QVERIFY(repasse.silenciou());
        QCOMPARE(m_caixas.size(), 1);
        QCOMPARE(m_caixas.first().tipo, TipoCaixa::Erro);
        const QString texto = m_caixas.first().texto;
        if (m == Momento::Commit || m == Momento::RespostaCommit) {
            static const QRegularExpression comeco(QStringLiteral(
                "^The entry of product 'P[0-9]', lot ('[^']*'|none) may have been stored: the "
                "server's answer was lost \\(cannot append a row to table 'ESTOQUE' on '[^']+': "
                "the answer to the commit was lost, so the row may have been stored \\(the server "
                "did not answer within 2 seconds\\)\\)\\. "));
            QVERIFY2(comeco.match(texto).hasMatch(), qPrintable(texto));
            QVERIFY2(texto.endsWith(QStringLiteral("Press Executar again: a run works from the "
                                                   "balances, so it posts only what is still "
                                                   "missing.")),
                qPrintable(texto));
        } else {
            QVERIFY2(texto.contains(QStringLiteral("on '%1': the server did not answer within 2 "
                                                   "seconds.")
                                        .arg(pelaRepasse)),
                qPrintable(texto));
        }
        // TIMEOUT, then the grace before the link is closed (TIMEOUT again, at most 5).
        QVERIFY2(esperou >= 1900 && esperou < 10000, qPrintable(QString::number(esperou)));
        QCOMPARE(app::ponteiroAtual(), Ponteiro::Seta);
        QVERIFY(!janela->Dados.TEstoque.active());
        QVERIFY(!janela->Dados.QEstoque.active());
    }
    bool fixas = true;
    const QList<teste::Lancamento> gravados = lancamentosNoServidor(servidor, corte, &fixas);
    QCOMPARE(gravados.size(), ficam);
    QVERIFY(fixas);
    // The first ones of the run, each as the run meant it: never a wrong one.
    for (const teste::Lancamento &gravado : gravados)
        QVERIFY(todos.contains(gravado));

    repasse.silenciar(false);
    m_caixas.clear();
    QTest::mouseClick(janela->Button1, Qt::LeftButton);
    QCOMPARE(m_caixas.size(), 1);
    QCOMPARE(m_caixas.last().tipo, TipoCaixa::Mensagem);
    QCOMPARE(
        teste::descrever(lancamentosNoServidor(servidor, corte, &fixas)), teste::descrever(todos));
}

void TestJanelaFirebird::signalCutsABlockedCallShort_data()
{
    linhasDeMomentos();
}

// A signal to the window while a call waits on a silent server, at each moment of the attach and
// of a run: the process takes its signals as the program does (engine::stopOnSignals in main),
// and the stop cuts the call short within a second, no box is shown, and the server holds the
// first entries of the run, each right; a run that goes on from there (the stop forgotten, as
// the program itself would not) posts exactly what is still missing. Windows has no such
// signals: there the stop is asked of the engine directly.
void TestJanelaFirebird::signalCutsABlockedCallShort()
{
    QFETCH(int, momento);
    QFETCH(int, ficam);
    const Momento m = Momento(momento);
    const teste::Banco banco = teste::bancoConferido();
    QString falha;
    const auto criado = bancoNoServidor(m_servidor, banco, &falha);
    QVERIFY2(criado, qPrintable(falha));
    const testsupport::FirebirdDatabase &servidor = *criado;
    teste::RepasseTcp repasse(m_servidor.host, quint16(m_servidor.port));
    const QString pelaRepasse = caminho(servidor, repasse.porta());
    const QDateTime corte = teste::dataHora(2024, 3, 10);
    const QList<teste::Lancamento> todos
        = teste::lancamentosEsperados(banco, corte, QStringLiteral("Todos"), false);
    const auto esquecer = qScopeGuard([] { engine::forgetStop(); });

    // Half a second into the silence, with no time limit to end a call otherwise.
    QElapsedTimer desdeParada;
    std::atomic<bool> parou { false };
    std::thread parar([&] {
        QDeadlineTimer prazo(20000);
        while (!repasse.silenciou() && !prazo.hasExpired())
            QThread::msleep(10);
        if (!repasse.silenciou())
            return;
        QThread::msleep(500);
        desdeParada.start();
        parou = true;
#ifdef Q_OS_WIN
        engine::requestStop();
#else
        ::kill(::getpid(), SIGTERM);
#endif
    });
    const auto juntar = qScopeGuard([&] {
        if (parar.joinable())
            parar.join();
    });
    bool armado = false;
    if (m != Momento::Saldos)
        armar(repasse, m, armado);
    const auto janela = abrir(pelaRepasse,
        noAnexo(m) || m == Momento::Saldos ? "INTRBASE" : "FALHA", "LOGIN TIMEOUT=10\nTIMEOUT=0\n");
    if (!noAnexo(m)) {
        QCOMPARE(m_caixas.size(), 0);
        if (m == Momento::Saldos)
            armar(repasse, m, armado);
        janela->DTPAtual->setDate(corte.date());
        QTest::mouseClick(janela->Button1, Qt::LeftButton);
    }
    QVERIFY(parou);
    const qint64 esperou = desdeParada.elapsed();
    parar.join();
    QVERIFY2(esperou < 1000, qPrintable(QString::number(esperou)));
    QCOMPARE(m_caixas.size(), 0);
    QCOMPARE(app::ponteiroAtual(), noAnexo(m) ? Ponteiro::Padrao : Ponteiro::Seta);
    QVERIFY(!janela->Dados.TEstoque.active());
    // The test's own connection would be refused too.
    engine::forgetStop();
    bool fixas = true;
    const QList<teste::Lancamento> gravados = lancamentosNoServidor(servidor, corte, &fixas);
    QCOMPARE(gravados.size(), ficam);
    for (const teste::Lancamento &gravado : gravados)
        QVERIFY(todos.contains(gravado));

    repasse.silenciar(false);
    janela->DTPAtual->setDate(corte.date());
    QTest::mouseClick(janela->Button1, Qt::LeftButton);
    QCOMPARE(m_caixas.size(), 1);
    QCOMPARE(m_caixas.last().tipo, TipoCaixa::Mensagem);
    QCOMPARE(
        teste::descrever(lancamentosNoServidor(servidor, corte, &fixas)), teste::descrever(todos));
}

int main(int argc, char *argv[])
{
    // As the program's main() does, before any thread starts; the test forgets each stop.
    engine::stopOnSignals({});
    app::fixarPixelsDaTela();
    QApplication aplicacao(argc, argv);
    TestJanelaFirebird teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_janela_firebird.moc"
