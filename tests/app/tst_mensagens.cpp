// What the user reads when something is wrong, in Portuguese as the programs show it: each case
// of a table of failures set up in a working folder of its own, seen by the window (the box of
// its start-up, or of a run when the start-up went well) and by zerar-estoque-saldos (its
// message on standard error). The window runs here with the catalogue loaded, as the program
// loads it; the tool is the real program.
#include "tests/config_folders.h"
#include "tests/stock/banco_teste.h"
#include "tests/unprivileged.h"

#include "app/caixas.h"
#include "app/form1.h"
#include "app/ponteiro.h"
#include "traducoes/traducoes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

const QString Saldos = QFileInfo(QStringLiteral(ZE_SALDOS)).absoluteFilePath();

void escreverArquivo(const QString &caminho, const QByteArray &conteudo)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(conteudo) != conteudo.size())
        qFatal("cannot write %s", qPrintable(caminho));
}

// What is wrong in the working folder: the settings file and the data folder beside it.
enum class Falha {
    PastaInexistente,
    TabelaInexistente,
    CampoInexistente,
    SemConfiguracao,
    TipoDesconhecido,
    SenhaIndecifravel,
    TabelaEmUso,
    TabelaDanificada,
    DiarioDeixado,
    ArquivoIlegivel,
};

} // namespace

Q_DECLARE_METATYPE(Falha)

class TestMensagens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failureSaysWhatAndWhatToDo_data();
    void failureSaysWhatAndWhatToDo();

private:
    void preparar(Falha falha);
    QString comCaminhos(QString texto) const;
    QString pastaBanco() const { return m_trabalho->filePath(QStringLiteral("dados")); }

    std::unique_ptr<QTemporaryDir> m_trabalho;
    QString m_diretorioInicial = QDir::currentPath();
    QStringList m_caixas;
};

void TestMensagens::initTestCase()
{
    traducoes::CarregarTraducoes();
}

void TestMensagens::init()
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
    app::definirGanchoCaixas(
        [this](app::TipoCaixa, const QString &, const QString &texto) { m_caixas.append(texto); });
    app::definirPonteiro(stock::Ponteiro::Padrao);
}

void TestMensagens::cleanup()
{
    app::definirGanchoCaixas({});
    QDir::setCurrent(m_diretorioInicial);
    m_trabalho.reset();
}

void TestMensagens::preparar(Falha falha)
{
    teste::escreverParadox(pastaBanco(), teste::bancoConferido(), falha == Falha::CampoInexistente);
    QByteArray ini = "[BDados]\r\nTipo=Standard\r\nCaminho=" + pastaBanco().toLocal8Bit() + "\r\n";
    const QString estoque = QDir(pastaBanco()).filePath(QStringLiteral("Estoque.DB"));
    switch (falha) {
    case Falha::PastaInexistente:
        ini = "[BDados]\r\nCaminho=" + pastaBanco().toLocal8Bit() + "/nao-existe\r\n";
        break;
    case Falha::TabelaInexistente:
        QVERIFY(QFile::remove(estoque));
        break;
    case Falha::SemConfiguracao:
        ini.clear();
        break;
    case Falha::TipoDesconhecido:
        ini.replace("Tipo=Standard", "Tipo=standard");
        break;
    case Falha::SenhaIndecifravel:
        ini += "SenhaCriptografada=vazio\r\n";
        break;
    case Falha::TabelaEmUso:
        // The older protocol's lock on the one table, as a program of the system leaves it.
        escreverArquivo(QDir(pastaBanco()).filePath(QStringLiteral("Estoque.LCK")), "lock");
        break;
    case Falha::TabelaDanificada: {
        // The header's block size (KiB, at 0x05) made 0.
        QFile arquivo(estoque);
        QVERIFY(arquivo.open(QIODevice::ReadWrite));
        QVERIFY(arquivo.seek(0x05));
        QVERIFY(arquivo.write(QByteArray(1, '\0')) == 1);
        break;
    }
    case Falha::DiarioDeixado:
        teste::deixarDiarioInacabado(estoque);
        break;
    case Falha::CampoInexistente:
    case Falha::ArquivoIlegivel:
        break;
    }
    if (!ini.isEmpty())
        escreverArquivo(m_trabalho->filePath(QStringLiteral("Tarvolin.ini")), ini);
    if (falha == Falha::ArquivoIlegivel)
        QVERIFY(QFile::setPermissions(
            m_trabalho->filePath(QStringLiteral("Tarvolin.ini")), QFileDevice::WriteOwner));
}

// %1: the data folder, %w: the working folder, as the system writes paths; %L: the lock file
// Estoque.LCK as the lock check names it, with forward slashes.
QString TestMensagens::comCaminhos(QString texto) const
{
    texto.replace(QLatin1String("%L"), QDir(pastaBanco()).filePath(QStringLiteral("Estoque.LCK")));
    return teste::comCaminhos(texto, pastaBanco(), m_trabalho->path());
}

void TestMensagens::failureSaysWhatAndWhatToDo_data()
{
    // janela: the text of the first box the window shows, at start or else after a click of
    // "Executar" ("" none); ferramenta: what `previa` writes after "zerar-estoque-saldos: "
    // ("" it writes no message of failure), with the arguments after "previa --data".
    QTest::addColumn<Falha>("falha");
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("janela");
    QTest::addColumn<QString>("ferramenta");

    const QString pastaInexistente
        = QStringLiteral("A pasta '%1/nao-existe' não existe: confira o caminho e se a pasta (ou "
                         "o compartilhamento da rede) está acessível");
    QTest::newRow("missing folder")
        << Falha::PastaInexistente << QStringList() << pastaInexistente + "." << pastaInexistente;
    const QString tabela = QStringLiteral(
        "A tabela 'Estoque' não foi encontrada: não há arquivo Estoque.DB em '%1'. Confira se o "
        "Caminho do Tarvolin.ini aponta para a pasta das tabelas");
    QTest::newRow("missing table")
        << Falha::TabelaInexistente << QStringList() << tabela + "." << tabela;
    const QString campo = QStringLiteral(
        "TSuperGruposProdutos: o campo 'Grupo' não foi encontrado. A tabela não tem essa coluna: "
        "confira se o Caminho do Tarvolin.ini aponta para o banco do sistema de estoque");
    QTest::newRow("missing field")
        << Falha::CampoInexistente << QStringList { "--supergrupo", "Camisas" } << campo + "."
        << campo;
    const QString semConfiguracao = QStringLiteral(
        "O arquivo de configuração Tarvolin.ini não está na pasta de trabalho '%w'; por isso "
        "foram usadas as configurações padrão (Tipo=Standard, Caminho=C:\\Sistemas\\Dados): A "
        "pasta "
        "'C:\\Sistemas\\Dados' não existe: confira o caminho e se a pasta (ou o compartilhamento "
        "da rede) está acessível. Inicie o programa na pasta onde está o Tarvolin.ini da "
        "instalação, ou coloque esse arquivo nesta pasta");
    QTest::newRow("no settings file")
        << Falha::SemConfiguracao << QStringList() << semConfiguracao + "." << semConfiguracao;
    // The connection opens on the working folder, as configured, and the first table it looks
    // for there is missing: the message then says what the setting is.
    const QString tipo = QStringLiteral(
        "Tipo=standard na seção [BDados] de '%w/Tarvolin.ini' não é um tipo de conexão válido "
        "(Standard, Interbase ou MSSQL); por isso nenhum banco foi configurado e as tabelas foram "
        "procuradas na pasta de trabalho. Escreva um dos três exatamente assim, com as mesmas "
        "maiúsculas e minúsculas");
    const QString semTabela = QStringLiteral(
        "A tabela '%1' não foi encontrada: não há arquivo %1.DB em '%w'. Confira se o Caminho do "
        "Tarvolin.ini aponta para a pasta das tabelas. ");
    QTest::newRow("unknown Tipo") << Falha::TipoDesconhecido << QStringList()
                                  << semTabela.arg(QStringLiteral("Cad_SuperGruposProdutos")) + tipo
            + "." << semTabela.arg(QStringLiteral("Cad_Produtos")) + tipo;
    // The conversion's text is the one part left as it is.
    const QString senha = QStringLiteral(
        "SenhaCriptografada na seção [BDados] de '%w/Tarvolin.ini' não pode ser decodificada: "
        "'vaz' is not a valid integer value. O valor deve ser a senha gravada em grupos de três "
        "algarismos, ou Vazio (escrito exatamente assim) quando não há senha: corrija o valor "
        "nesse arquivo");
    QTest::newRow("undecodable password")
        << Falha::SenhaIndecifravel << QStringList() << senha + "." << senha;
    // The tool reads without taking or heeding the system's locks.
    QTest::newRow("busy table")
        << Falha::TabelaEmUso << QStringList()
        << QStringLiteral("Estoque.DB: a tabela está em uso: há o arquivo de bloqueio "
                          "'%L' do protocolo antigo. Espere o outro programa "
                          "terminar, ou feche-o, e tente de novo; se ninguém estiver usando a "
                          "pasta, veja no guia como tratar arquivos de bloqueio que ficaram para "
                          "trás.")
        << QString();
    const QString danificada = QStringLiteral(
        "Estoque.DB: o tamanho de bloco de 0 KiB na posição 0x5 está fora do intervalo. Os "
        "arquivos da tabela estão danificados, ou são de um tipo que este programa não lê, e nada "
        "foi gravado neles: restaure-os da cópia feita antes da zeragem ou peça que sejam "
        "reparados com as ferramentas do próprio sistema");
    QTest::newRow("damaged table")
        << Falha::TabelaDanificada << QStringList() << danificada + "." << danificada;
    // The window, which may write, puts the table back and runs; the tool may not.
    QTest::newRow("journal left")
        << Falha::DiarioDeixado << QStringList()
        << QStringLiteral("Processo realizado com sucesso.")
        << QStringLiteral(
               "Estoque.DB: ao lado dela, 'Estoque.DB-journal' guarda uma inclusão que "
               "não terminou, e uma conexão só de leitura não lê a tabela até que ela seja "
               "recuperada. O próximo programa que abrir a tabela para gravação faz a recuperação, "
               "e "
               "'pxtool dump \"%1/Estoque.DB\"' também. Não apague esse arquivo; tente de novo "
               "quando ele não existir mais");
    const QString ilegivel = QStringLiteral(
        "não foi possível ler '%w/Tarvolin.ini': permissão negada. Dê a quem usa o programa "
        "permissão de leitura nesse arquivo");
    QTest::newRow("unreadable settings file")
        << Falha::ArquivoIlegivel << QStringList() << ilegivel + "." << ilegivel;
}

void TestMensagens::failureSaysWhatAndWhatToDo()
{
    QFETCH(Falha, falha);
    QFETCH(QStringList, argumentos);
    QFETCH(QString, janela);
    QFETCH(QString, ferramenta);
#ifdef Q_OS_WIN
    if (falha == Falha::ArquivoIlegivel)
        QSKIP("no POSIX permissions on Windows, and wine run as root reads every file");
#endif
    preparar(falha);
    // Anyone may reach the working folder: the tool runs as nobody where the test is root.
    QVERIFY(QFile::setPermissions(m_trabalho->path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther));

    // The tool first: the window, which may write, changes what a journal left.
    QProcess processo;
    processo.setWorkingDirectory(m_trabalho->path());
#ifdef Q_OS_LINUX
    if (::geteuid() == 0)
        processo.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(126);
        });
#endif
    processo.start(Saldos, QStringList { "previa", "--data", "10/03/2024" } + argumentos);
    QVERIFY(processo.waitForFinished(60000));
    const QString erros = QString::fromLocal8Bit(processo.readAllStandardError());
    if (ferramenta.isEmpty()) {
        QVERIFY2(processo.exitCode() == 0 || processo.exitCode() == 1, qPrintable(erros));
        QVERIFY2(!erros.startsWith(QStringLiteral("zerar-estoque-saldos: ")), qPrintable(erros));
    } else {
        QCOMPARE(erros, QStringLiteral("zerar-estoque-saldos: %1\n").arg(comCaminhos(ferramenta)));
        QCOMPARE(processo.exitCode(), 3);
    }

    {
        std::unique_ptr<app::TForm1> form;
        {
            const testsupport::AsUnprivileged semPrivilegios;
            form = std::make_unique<app::TForm1>();
        }
        form->show();
        if (m_caixas.isEmpty())
            QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(m_caixas.value(0), comCaminhos(janela));
    }
}

QTEST_MAIN(TestMensagens)
#include "tst_mensagens.moc"
