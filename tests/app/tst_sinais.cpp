// The real program, started as a process, ended by SIGTERM, SIGINT and SIGHUP: connected to a
// Firebird server (the client library would otherwise take the signals for itself and leave
// the program running with a dead connection), connected to a Paradox folder, and with the
// error box of a failed start-up open. Each must end within 2 seconds with exit code 0, and a
// Firebird attachment must be gone from the server afterwards. Then the window and
// zerar-estoque-saldos through a relay that goes silent at a moment of the attach or of the
// balance query: a signal there ends them within a second (the window with 0, the tool with
// 128 and the signal's number), and without one the tool gives up within its timeouts with a
// message that says so. The Firebird rows skip, saying why, when no test server is configured
// (ZE_TEST_FIREBIRD).
#include "tests/app/repasse_tcp.h"
#include "tests/engine/fake_tds.h"
#include "tests/engine/firebird_test_server.h"
#include "tests/stock/banco_teste.h"

#include "engine/connection.h"
#include "engine/error.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>

namespace {

void escreverArquivo(const QString &caminho, const QByteArray &conteudo)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(conteudo) != conteudo.size())
        qFatal("cannot write %s", qPrintable(caminho));
    arquivo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The attachments of the process `pid` on the database, as the server's monitoring tables
// list them.
int anexosDoProcesso(const testsupport::FirebirdDatabase &banco, qint64 pid)
{
    engine::Connection direto;
    direto.setDriverName(QStringLiteral("INTRBASE"));
    direto.editParams() = banco.params();
    const auto cursor = direto.session().execute(
        QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$REMOTE_PID = :Pid"),
        { engine::BoundParam { QStringLiteral("Pid"), pid } });
    return cursor->next() ? cursor->value(0).toInt() : -1;
}

} // namespace

class TestSinais : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signalEndsTheProgram_data();
    void signalEndsTheProgram();
    void signalEndsAWaitOnASilentServer_data();
    void signalEndsAWaitOnASilentServer();
    void toolGivesUpOnASilentServer_data();
    void toolGivesUpOnASilentServer();
    void signalEndsAConnectToASilentSqlServer_data();
    void signalEndsAConnectToASilentSqlServer();

private:
    // Makes `banco`, a database of its own on the test server holding the checked rows, and
    // the configuration in `pasta` that reaches it through the alias Dravik, whose lines are
    // `alias`; the message of what failed, or empty.
    QString bancoFirebird(const QDir &pasta, const QByteArray &alias,
        std::unique_ptr<testsupport::FirebirdDatabase> &banco);
    // Starts `programa` (the window, or the tool with `argumentos`) on a database of its own
    // reached through `repasse`, silent at `momento`'s chunk; returns once that chunk has come.
    void iniciarPelaRepasse(QProcess &programa, const QString &caminhoPrograma,
        const QStringList &argumentos, teste::RepasseTcp &repasse, const QString &momento,
        QTemporaryDir &trabalho, std::unique_ptr<testsupport::FirebirdDatabase> &banco);

    testsupport::FirebirdServer m_servidor;
    QString m_semServidor;
};

void TestSinais::initTestCase()
{
    m_servidor = testsupport::FirebirdServer::fromEnvironment(&m_semServidor);
}

void TestSinais::signalEndsTheProgram_data()
{
    QTest::addColumn<int>("sinal");
    QTest::addColumn<QString>("situacao");
    const QList<QPair<int, const char *>> sinais
        = { { SIGTERM, "SIGTERM" }, { SIGINT, "SIGINT" }, { SIGHUP, "SIGHUP" } };
    for (const auto &[sinal, nome] : sinais) {
        for (const char *situacao :
            { "connected to Firebird", "connected to a Paradox folder", "error box at start" })
            QTest::addRow("%s, %s", nome, situacao) << sinal << QString::fromLatin1(situacao);
    }
}

void TestSinais::signalEndsTheProgram()
{
    QFETCH(int, sinal);
    QFETCH(QString, situacao);
    const bool firebird = situacao == QLatin1String("connected to Firebird");
    if (firebird && !m_semServidor.isEmpty())
        QSKIP(qPrintable(m_semServidor));

    QTemporaryDir trabalho;
    QVERIFY(trabalho.isValid());
    QDir pasta(trabalho.path());
    QVERIFY(pasta.mkpath(QStringLiteral("config/zerar-estoque")));
    QVERIFY(pasta.mkpath(QStringLiteral("dados")));
    std::unique_ptr<testsupport::FirebirdDatabase> banco;
    QByteArray tarvolin;
    if (firebird) {
        const QString falha = bancoFirebird(pasta, "DRIVER=INTRBASE\n", banco);
        QVERIFY2(falha.isEmpty(), qPrintable(falha));
        tarvolin = "[BDados]\r\nTipo=Interbase\r\nCaminho=" + banco->attachName().toUtf8() + "\r\n";
    } else if (situacao == QLatin1String("connected to a Paradox folder")) {
        teste::escreverParadox(pasta.filePath(QStringLiteral("dados")), teste::bancoConferido());
        tarvolin = "[BDados]\r\nTipo=Standard\r\nCaminho="
            + QFile::encodeName(pasta.filePath(QStringLiteral("dados"))) + "\r\n";
    } else {
        tarvolin = "[BDados]\r\nTipo=Standard\r\nCaminho="
            + QFile::encodeName(pasta.filePath(QStringLiteral("nenhuma"))) + "\r\n";
    }
    escreverArquivo(pasta.filePath(QStringLiteral("Tarvolin.ini")), tarvolin);

    QProcess programa;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), pasta.filePath(QStringLiteral("config")));
    ambiente.insert(QStringLiteral("XDG_CONFIG_DIRS"), pasta.filePath(QStringLiteral("config")));
    programa.setProcessEnvironment(ambiente);
    programa.setWorkingDirectory(trabalho.path());
    programa.start(QStringLiteral(ZE_PROGRAMA), {});
    QVERIFY2(programa.waitForStarted(), qPrintable(programa.errorString()));
    const qint64 pid = programa.processId();

    if (firebird) {
        // Connected: the server lists the program's attachment.
        QDeadlineTimer prazo(20000);
        while (anexosDoProcesso(*banco, pid) != 1 && !prazo.hasExpired()
            && programa.state() == QProcess::Running)
            QThread::msleep(50);
        QCOMPARE(anexosDoProcesso(*banco, pid), 1);
    }
    // Enough for the window, or the box, to be up; a signal earlier must end it all the same.
    QThread::msleep(500);
    QCOMPARE(programa.state(), QProcess::Running);

    QElapsedTimer relogio;
    relogio.start();
    QVERIFY(::kill(pid_t(pid), sinal) == 0);
    const bool terminou = programa.waitForFinished(2000);
    const qint64 esperou = relogio.elapsed();
    if (!terminou) {
        programa.kill();
        programa.waitForFinished();
    }
    const QByteArray saida = programa.readAllStandardError() + programa.readAllStandardOutput();
    QVERIFY2(terminou, "the program was still running 2 seconds after the signal");
    QCOMPARE(programa.exitStatus(), QProcess::NormalExit);
    QCOMPARE(programa.exitCode(), 0);
    QVERIFY2(esperou < 2000, qPrintable(QString::number(esperou)));
    if (firebird) {
        QVERIFY(!saida.contains(m_servidor.password.toUtf8()));
        QDeadlineTimer prazo(5000);
        while (anexosDoProcesso(*banco, pid) != 0 && !prazo.hasExpired())
            QThread::msleep(50);
        QCOMPARE(anexosDoProcesso(*banco, pid), 0);
    }
}

namespace {

// The chunk a client sends at each moment: by its place on the connection in the attach (the
// login exchange, the encryption handshake, the attach itself), the balance query by its size.
std::function<bool(const QByteArray &)> momentoEscolhido(const QString &momento)
{
    if (momento == QLatin1String("balance query"))
        return [](const QByteArray &pedaco) { return pedaco.size() > 400; };
    const int lugar = momento == QLatin1String("login exchange") ? 1
        : momento == QLatin1String("encryption handshake")       ? 2
                                                                 : 3;
    auto vistos = std::make_shared<int>(0);
    return [vistos, lugar](const QByteArray &) { return (*vistos)++ == lugar; };
}

} // namespace

QString TestSinais::bancoFirebird(const QDir &pasta, const QByteArray &alias,
    std::unique_ptr<testsupport::FirebirdDatabase> &banco)
{
    try {
        banco = std::make_unique<testsupport::FirebirdDatabase>(
            m_servidor, QStringLiteral("sinais"), QStringLiteral("WIN1252"));
        engine::Connection direto;
        direto.setDriverName(QStringLiteral("INTRBASE"));
        direto.editParams() = banco->params();
        teste::escreverFirebird(direto, teste::bancoConferido());
    } catch (const engine::Error &erro) {
        return erro.message();
    }
    escreverArquivo(
        pasta.filePath(QStringLiteral("config/zerar-estoque/aliases.ini")), "[Dravik]\n" + alias);
    escreverArquivo(pasta.filePath(QStringLiteral("config/zerar-estoque/zerar-estoque.ini")),
        "[Interbase]\nSenha=" + m_servidor.password.toUtf8() + "\n");
    return QString();
}

void TestSinais::iniciarPelaRepasse(QProcess &programa, const QString &caminhoPrograma,
    const QStringList &argumentos, teste::RepasseTcp &repasse, const QString &momento,
    QTemporaryDir &trabalho, std::unique_ptr<testsupport::FirebirdDatabase> &banco)
{
    QVERIFY(trabalho.isValid());
    QDir pasta(trabalho.path());
    QVERIFY(pasta.mkpath(QStringLiteral("config/zerar-estoque")));
    const QString falha
        = bancoFirebird(pasta, "DRIVER=INTRBASE\nLOGIN TIMEOUT=2\nTIMEOUT=2\n", banco);
    QVERIFY2(falha.isEmpty(), qPrintable(falha));
    const QString arquivo = banco->attachName().mid(m_servidor.attachName(QString()).size());
    escreverArquivo(pasta.filePath(QStringLiteral("Tarvolin.ini")),
        "[BDados]\r\nTipo=Interbase\r\nCaminho="
            + QStringLiteral("127.0.0.1/%1:%2").arg(repasse.porta()).arg(arquivo).toUtf8()
            + "\r\n");
    repasse.silenciarNoEnvio(momentoEscolhido(momento));

    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), pasta.filePath(QStringLiteral("config")));
    ambiente.insert(QStringLiteral("XDG_CONFIG_DIRS"), pasta.filePath(QStringLiteral("config")));
    programa.setProcessEnvironment(ambiente);
    programa.setWorkingDirectory(trabalho.path());
    programa.start(caminhoPrograma, argumentos);
    QVERIFY2(programa.waitForStarted(), qPrintable(programa.errorString()));
    QDeadlineTimer prazo(20000);
    while (!repasse.silenciou() && !prazo.hasExpired() && programa.state() == QProcess::Running)
        QThread::msleep(10);
    QVERIFY2(repasse.silenciou(), programa.readAllStandardError().constData());
}

void TestSinais::signalEndsAWaitOnASilentServer_data()
{
    QTest::addColumn<bool>("janela");
    QTest::addColumn<QString>("momento");
    QTest::addColumn<int>("sinal");
    QTest::newRow("window, login exchange, SIGTERM") << true << "login exchange" << SIGTERM;
    QTest::newRow("window, encryption handshake, SIGHUP")
        << true << "encryption handshake" << SIGHUP;
    QTest::newRow("window, attach, SIGINT") << true << "attach" << SIGINT;
    QTest::newRow("tool, login exchange, SIGINT") << false << "login exchange" << SIGINT;
    QTest::newRow("tool, encryption handshake, SIGTERM")
        << false << "encryption handshake" << SIGTERM;
    QTest::newRow("tool, attach, SIGHUP") << false << "attach" << SIGHUP;
    QTest::newRow("tool, balance query, SIGTERM") << false << "balance query" << SIGTERM;
}

void TestSinais::signalEndsAWaitOnASilentServer()
{
    QFETCH(bool, janela);
    QFETCH(QString, momento);
    QFETCH(int, sinal);
    if (!m_semServidor.isEmpty())
        QSKIP(qPrintable(m_semServidor));
    teste::RepasseTcp repasse(m_servidor.host, quint16(m_servidor.port));
    QTemporaryDir trabalho;
    std::unique_ptr<testsupport::FirebirdDatabase> banco;
    QProcess programa;
    iniciarPelaRepasse(programa, QString::fromUtf8(janela ? ZE_PROGRAMA : ZE_SALDOS),
        janela ? QStringList() : QStringList { "previa", "--data", "2024-03-10" }, repasse, momento,
        trabalho, banco);
    if (QTest::currentTestFailed())
        return;
    // Well inside the timeouts: the wait itself is what the signal must end.
    QThread::msleep(300);
    QCOMPARE(programa.state(), QProcess::Running);

    QElapsedTimer relogio;
    relogio.start();
    QVERIFY(::kill(pid_t(programa.processId()), sinal) == 0);
    const bool terminou = programa.waitForFinished(3000);
    const qint64 esperou = relogio.elapsed();
    if (!terminou) {
        programa.kill();
        programa.waitForFinished();
    }
    const QByteArray erros = programa.readAllStandardError();
    QVERIFY2(terminou, "still running 3 seconds after the signal");
    QVERIFY2(esperou < 1000, qPrintable(QString::number(esperou)));
    QCOMPARE(programa.exitStatus(), QProcess::NormalExit);
    QCOMPARE(programa.exitCode(), janela ? 0 : 128 + sinal);
    QVERIFY(!erros.contains(m_servidor.password.toUtf8()));
    if (!janela)
        QVERIFY2(erros.contains("zerar-estoque-saldos: interrompido por SIG"), erros.constData());
}

void TestSinais::toolGivesUpOnASilentServer_data()
{
    QTest::addColumn<QString>("momento");
    QTest::addColumn<QString>("mensagem");
    // The tool speaks Portuguese whatever the locale.
    const QString anexo
        = QStringLiteral("o servidor não respondeu em 2 segundos (LOGIN TIMEOUT do alias)");
    QTest::newRow("login exchange") << "login exchange" << anexo;
    QTest::newRow("encryption handshake") << "encryption handshake" << anexo;
    QTest::newRow("attach") << "attach" << anexo;
    QTest::newRow("balance query") << "balance query"
                                   << "o servidor não respondeu em 2 segundos";
}

void TestSinais::toolGivesUpOnASilentServer()
{
    QFETCH(QString, momento);
    QFETCH(QString, mensagem);
    if (!m_semServidor.isEmpty())
        QSKIP(qPrintable(m_semServidor));
    teste::RepasseTcp repasse(m_servidor.host, quint16(m_servidor.port));
    QTemporaryDir trabalho;
    std::unique_ptr<testsupport::FirebirdDatabase> banco;
    QProcess programa;
    QElapsedTimer relogio;
    relogio.start();
    iniciarPelaRepasse(programa, QStringLiteral(ZE_SALDOS), { "previa", "--data", "2024-03-10" },
        repasse, momento, trabalho, banco);
    if (QTest::currentTestFailed())
        return;
    const bool terminou = programa.waitForFinished(15000);
    const qint64 esperou = relogio.elapsed();
    if (!terminou) {
        programa.kill();
        programa.waitForFinished();
    }
    const QString erros = QString::fromUtf8(programa.readAllStandardError());
    QVERIFY2(terminou, "still running 15 seconds after it started");
    QCOMPARE(programa.exitCode(), 3);
    QVERIFY2(erros.contains(mensagem), qPrintable(erros));
    QVERIFY(!erros.contains(m_servidor.password));
    // LOGIN TIMEOUT, or TIMEOUT and its grace, and the start of a process: bounds, not speeds.
    QVERIFY2(esperou < 10000, qPrintable(QString::number(esperou)));
}

void TestSinais::signalEndsAConnectToASilentSqlServer_data()
{
    QTest::addColumn<bool>("janela");
    QTest::addColumn<int>("sinal");
    QTest::newRow("window, SIGTERM") << true << SIGTERM;
    QTest::newRow("window, SIGHUP") << true << SIGHUP;
    QTest::newRow("tool, SIGINT") << false << SIGINT;
}

// A SQL Server that answers the login and then nothing holds the connect (Qt's driver asks it
// things of its own); a signal ends the program within a second all the same.
void TestSinais::signalEndsAConnectToASilentSqlServer()
{
    QFETCH(bool, janela);
    QFETCH(int, sinal);
    const QString tds = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
    if (!QFile::exists(tds))
        QSKIP("FreeTDS's ODBC driver (tdsodbc) is not installed");
    testsupport::FakeTds servidor(testsupport::FakeTds::LoginThenSilent);
    const quint16 porta = servidor.start();
    QTemporaryDir trabalho;
    QVERIFY(trabalho.isValid());
    QDir pasta(trabalho.path());
    QVERIFY(pasta.mkpath(QStringLiteral("config/zerar-estoque")));
    escreverArquivo(pasta.filePath(QStringLiteral("config/zerar-estoque/aliases.ini")),
        "[Loja]\nDRIVER=MSSQL\nSERVER NAME=127.0.0.1\nPORT=" + QByteArray::number(porta)
            + "\nLOGIN TIMEOUT=30\n");
    escreverArquivo(pasta.filePath(QStringLiteral("Tarvolin.ini")),
        "[BDados]\r\nTipo=MSSQL\r\nCaminho=Loja\r\n");
    QProcess programa;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), pasta.filePath(QStringLiteral("config")));
    ambiente.insert(QStringLiteral("XDG_CONFIG_DIRS"), pasta.filePath(QStringLiteral("config")));
    programa.setProcessEnvironment(ambiente);
    programa.setWorkingDirectory(trabalho.path());
    programa.start(QString::fromUtf8(janela ? ZE_PROGRAMA : ZE_SALDOS),
        janela ? QStringList() : QStringList { "previa", "--data", "2024-03-10" });
    QVERIFY2(programa.waitForStarted(), qPrintable(programa.errorString()));
    QDeadlineTimer prazo(20000);
    while (!servidor.loggedIn && !prazo.hasExpired() && programa.state() == QProcess::Running)
        QThread::msleep(10);
    QVERIFY2(servidor.loggedIn, programa.readAllStandardError().constData());
    QThread::msleep(300);
    QCOMPARE(programa.state(), QProcess::Running);

    QElapsedTimer relogio;
    relogio.start();
    QVERIFY(::kill(pid_t(programa.processId()), sinal) == 0);
    const bool terminou = programa.waitForFinished(3000);
    const qint64 esperou = relogio.elapsed();
    if (!terminou) {
        programa.kill();
        programa.waitForFinished();
    }
    QVERIFY2(terminou, "still running 3 seconds after the signal");
    QVERIFY2(esperou < 1000, qPrintable(QString::number(esperou)));
    QCOMPARE(programa.exitStatus(), QProcess::NormalExit);
    QCOMPARE(programa.exitCode(), janela ? 0 : 128 + sinal);
}

QTEST_GUILESS_MAIN(TestSinais)
#include "tst_sinais.moc"
