// The real program, started as a process, ended by SIGTERM, SIGINT and SIGHUP: connected to a
// Firebird server (the client library would otherwise take the signals for itself and leave
// the program running with a dead connection), connected to a Paradox folder, and with the
// error box of a failed start-up open. Each must end within 2 seconds with exit code 0, and a
// Firebird attachment must be gone from the server afterwards. The Firebird rows skip, saying
// why, when no test server is configured (ZE_TEST_FIREBIRD).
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

private:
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
        try {
            banco = std::make_unique<testsupport::FirebirdDatabase>(
                m_servidor, QStringLiteral("sinais"), QStringLiteral("WIN1252"));
            engine::Connection direto;
            direto.setDriverName(QStringLiteral("INTRBASE"));
            direto.editParams() = banco->params();
            teste::escreverFirebird(direto, teste::bancoConferido());
        } catch (const engine::Error &erro) {
            QFAIL(qPrintable(erro.message()));
        }
        escreverArquivo(pasta.filePath(QStringLiteral("config/zerar-estoque/aliases.ini")),
            "[Dravik]\nDRIVER=INTRBASE\n");
        escreverArquivo(pasta.filePath(QStringLiteral("config/zerar-estoque/zerar-estoque.ini")),
            "[Interbase]\nSenha=" + m_servidor.password.toUtf8() + "\n");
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

QTEST_GUILESS_MAIN(TestSinais)
#include "tst_sinais.moc"
