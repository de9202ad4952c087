// The example settings files of the user's guide (docs/exemplos/), read as an installation
// would read them: the guide shows them verbatim, the Standard example opens the sample
// database, and the server examples configure the connection with the lines the guide
// promises. The guide's shell commands run as written, in a folder standing for the machine's
// root: the user's own shortcut, zerar-estoque-saldos on the sample database, and the copy of
// Estoque's files that puts a run back. Each test runs in a temporary working directory with
// temporary XDG directories.
#include "core/aliases.h"
#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/error.h"
#include "settings/conectar_banco.h"
#include "settings/configuracao_banco.h"
#include "settings/senha.h"
#include "stock/dados_estoque.h"
#include "stock/zeragem.h"
#include "tests/config_folders.h"
#include "tests/stock/banco_teste.h"
#include "tests/write_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using testsupport::writeFile;

namespace {

// Made absolute before the tests move to their folder: on Windows a path without a drive
// ("/work/...", as the build names them under wine) lies on the current folder's drive.
QString fromBuild(const char *path)
{
    return QFileInfo(QString::fromUtf8(path)).absoluteFilePath();
}
const QString ExamplesDir = fromBuild(ZE_EXAMPLES_DIR);
const QString Guide = fromBuild(ZE_GUIDE);
const QString Pxtool = fromBuild(ZE_PXTOOL);
const QString PackagingDir = fromBuild(ZE_PACKAGING_DIR);
const QString Saldos = fromBuild(ZE_SALDOS);

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read '%s': %s", qPrintable(path), qPrintable(file.errorString()));
    return file.readAll();
}

QByteArray example(const QString &relativePath)
{
    return readFile(ExamplesDir + u'/' + relativePath);
}

// The example with the value of one key replaced, every other byte kept.
QByteArray withValue(const QByteArray &bytes, const QByteArray &key, const QByteArray &value)
{
    QList<QByteArray> lines = bytes.split('\n');
    int replaced = 0;
    for (QByteArray &line : lines) {
        if (line.startsWith(key + '=')) {
            line = key + '=' + value;
            ++replaced;
        }
    }
    if (replaced != 1)
        qFatal("the example has %d lines %s=", replaced, key.constData());
    return lines.join('\n');
}

// Stands in for a server: records the lines the connection hands over when it opens.
class RecordingSession : public engine::Session
{
public:
    std::unique_ptr<engine::TableHandle> openTable(const QString &name) override
    {
        throw engine::Error(name + QStringLiteral(": no tables here"));
    }
    std::unique_ptr<engine::RowCursor> execute(
        const QString &, const QList<engine::BoundParam> &) override
    {
        throw engine::Error(QStringLiteral("no statements here"));
    }
};

QStringList g_recordedLines;

// The fenced blocks of kind `kind` ("sh", or "" for output) in the guide's part that starts
// with the heading `heading` ("## 8."), in order.
QList<QByteArray> guideBlocks(const QByteArray &heading, const QByteArray &kind)
{
    const QByteArray guide = readFile(Guide);
    const qsizetype start = guide.indexOf("\n" + heading);
    if (start < 0)
        qFatal("the guide has no part '%s'", heading.constData());
    qsizetype end = guide.indexOf("\n## ", start + 1);
    if (end < 0)
        end = guide.size();
    QList<QByteArray> blocks;
    std::optional<QByteArray> block; // inside a fence of the kind wanted
    bool fenced = false;
    for (const QByteArray &line : guide.mid(start, end - start).split('\n')) {
        if (!fenced && line.startsWith("```")) {
            fenced = true;
            if (line.mid(3) == kind)
                block = QByteArray();
        } else if (fenced && line == "```") {
            fenced = false;
            if (block)
                blocks.append(*block);
            block.reset();
        } else if (block) {
            *block += line + '\n';
        }
    }
    return blocks;
}

// The machine's folders the guide names, moved under `root`.
QByteArray underRoot(QByteArray commands, const QString &root)
{
    const QByteArray prefix = QFile::encodeName(root);
    for (const char *folder : { "/etc/zerar-estoque", "/srv/confeccao", "/usr/share/applications" })
        commands.replace(folder, prefix + folder);
    return commands;
}

struct ShellRun
{
    int status = -1;
    QByteArray output;
    QByteArray errors;
};

// `commands` run by bash in `folder`, as a user types them: each line on its own, and the run
// stops at the first that ends with a status above 1 (1 is conferir's "balances left"), saying
// which.
ShellRun runAsTyped(const QByteArray &commands, const QString &folder,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QByteArray script = "set -u\n";
    for (const QByteArray &line : commands.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QByteArray quoted = line;
        quoted.replace('\'', "'\\''");
        script += line + "\ns=$?; if [ $s -gt 1 ]; then echo 'the line ended with '$s': " + quoted
            + "' >&2; exit 1; fi\n";
    }
    QProcess shell;
    shell.setWorkingDirectory(folder);
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("bash"), { QStringLiteral("-c"), QString::fromUtf8(script) });
    ShellRun run;
    if (!shell.waitForFinished(120000)) {
        shell.kill();
        shell.waitForFinished();
        run.errors = "bash did not finish in two minutes";
        return run;
    }
    run.status = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    run.output = shell.readAllStandardOutput();
    run.errors = shell.readAllStandardError();
    return run;
}

// The guide's commands are bash for a Linux terminal; wine has no bash.
#ifdef Q_OS_WIN
#define ZE_SKIP_ON_WINDOWS() QSKIP("the guide's commands are bash for Linux, and wine has no bash")
#else
#define ZE_SKIP_ON_WINDOWS()
#endif

// What the window's run reads from the window, for a run without one.
class RunChoice : public stock::TelaZeragem
{
public:
    QDateTime dataCorte() const override
    {
        return QDateTime(QDate(2024, 12, 31), QTime(0, 0), Qt::UTC);
    }
    QString supergrupo() const override { return QStringLiteral("Todos"); }
    void definirPonteiro(stock::Ponteiro) override { }
    void ShowMessage(const QString &) override { }
};

// Every file of `folder` whose name starts with "Estoque.", with its bytes.
QMap<QString, QByteArray> estoqueFiles(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList({ QStringLiteral("Estoque.*") }, QDir::Files))
        files.insert(name, readFile(QDir(folder).filePath(name)));
    return files;
}

const QString RecordingDriver = QStringLiteral("GUIDE EXAMPLE RECORDER");

} // namespace

class TestGuideExamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void guideShowsTheExample_data();
    void guideShowsTheExample();
    void standardExampleOpensTheSampleDatabase();
    void serverExampleConfiguresTheConnection_data();
    void serverExampleConfiguresTheConnection();
    void shippedSettingsFileIsWindows1252AndConfiguresNothing_data();
    void shippedSettingsFileIsWindows1252AndConfiguresNothing();
    void usersShortcutStepsRunAsWritten();
    void balanceToolCommandsRunAsWritten();
    void copyOfEstoqueUndoesARun();
    void encoderGivesWhatTheProgramDecodes_data();
    void encoderGivesWhatTheProgramDecodes();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
    QString userConfig(const QString &fileName) const
    {
        return m_dir->filePath(QStringLiteral("config/zerar-estoque/") + fileName);
    }
};

void TestGuideExamples::initTestCase()
{
    engine::registerDriver(RecordingDriver, [](const engine::ParamLines &params) {
        g_recordedLines = params.lines();
        return std::make_unique<RecordingSession>();
    });
}

void TestGuideExamples::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousDir = QDir::currentPath();
    QDir().mkpath(m_dir->filePath(QStringLiteral("work")));
    QDir().mkpath(m_dir->filePath(QStringLiteral("xdg")));
    QVERIFY(QDir::setCurrent(m_dir->filePath(QStringLiteral("work"))));
    testsupport::useConfigFolders(
        m_dir->filePath(QStringLiteral("config")), m_dir->filePath(QStringLiteral("xdg")));
    g_recordedLines.clear();
}

void TestGuideExamples::cleanup()
{
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

void TestGuideExamples::guideShowsTheExample_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : { "standard/Tarvolin.ini", "standard/aliases.ini",
             "interbase/Tarvolin.ini", "interbase/aliases.ini", "interbase/zerar-estoque.ini",
             "mssql/Tarvolin.ini", "mssql/aliases.ini" })
        QTest::newRow(file) << QString::fromLatin1(file);
}

// The guide is what the staff copy from, so it must show each file exactly as it is.
void TestGuideExamples::guideShowsTheExample()
{
    QFETCH(QString, file);
    const QByteArray guide = readFile(Guide);
    const QByteArray block = "```ini\n" + example(file) + "```\n";
    QVERIFY2(
        guide.contains(block), qPrintable(file + QStringLiteral(" is not in the guide as it is")));
}

void TestGuideExamples::standardExampleOpensTheSampleDatabase()
{
    const QString data = m_dir->filePath(QStringLiteral("dados"));
    QVERIFY(QDir().mkpath(data));
    QProcess sample;
    sample.start(Pxtool, { QStringLiteral("sample"), data });
    QVERIFY(sample.waitForFinished());
    QVERIFY2(sample.exitCode() == 0, sample.readAllStandardError().constData());

    writeFile(QStringLiteral("Tarvolin.ini"),
        withValue(
            example(QStringLiteral("standard/Tarvolin.ini")), "Caminho", QFile::encodeName(data)));
    writeFile(
        userConfig(QStringLiteral("aliases.ini")), example(QStringLiteral("standard/aliases.ini")));

    const settings::ConfiguracaoBanco config = settings::LerConfiguracaoBanco();
    QCOMPARE(config.Tipo, QByteArray("Standard"));
    QCOMPARE(config.Caminho, QFile::encodeName(data));
    QCOMPARE(config.SenhaCriptografada, QByteArray("Vazio"));

    engine::Connection database(QStringLiteral("Confeccao"));
    settings::ConectarBanco(database, config, QByteArray(), settings::LerSenhaInterbase());
    QVERIFY(database.connected());
    QCOMPARE(database.params().lines(),
        QStringList({ QStringLiteral("PATH=") + data, QStringLiteral("DEFAULT DRIVER=PARADOX"),
            QStringLiteral("ENABLE BCD=FALSE") }));

    // The program's own components read the sample: as many supergroups as pxtool dumps, and
    // balances to zero up to a cut-off date after every movement.
    stock::DadosEstoque dados(&database);
    QStringList supergrupos;
    stock::LerSupergrupos(dados, [&](const QString &descricao) { supergrupos << descricao; });
    QProcess dump;
    dump.start(
        Pxtool, { QStringLiteral("dump"), data + QStringLiteral("/Cad_SuperGruposProdutos.DB") });
    QVERIFY(dump.waitForFinished());
    QCOMPARE(dump.exitCode(), 0);
    const qsizetype dumpedRows = dump.readAllStandardOutput().count('\n') - 1;
    QVERIFY(dumpedRows > 0);
    QCOMPARE(supergrupos.size(), dumpedRows);

    dados.QEstoque.paramByName(QStringLiteral("Data"))
        .setAsDateTime(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC));
    dados.QEstoque.prepare();
    dados.QEstoque.open();
    QVERIFY(!dados.QEstoque.eof());
    dados.QEstoque.close();
}

void TestGuideExamples::serverExampleConfiguresTheConnection_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QStringList>("programLines");
    QTest::addColumn<QStringList>("aliasLines");

    QTest::newRow("interbase")
        << QStringLiteral("interbase") << QStringLiteral("Dravik") << QStringLiteral("INTRBASE")
        << QStringList({ QStringLiteral("SERVER NAME=servidor-estoque:/srv/firebird/confeccao.fdb"),
               QStringLiteral("USER NAME=SYSDBA"),
               QStringLiteral("password=TROQUE-PELA-SENHA-DO-SYSDBA") })
        << QStringList({ QStringLiteral("CHARSET=WIN1252") });
    // The stored password of the example is the word "senha", three digits per character.
    QTest::newRow("mssql")
        << QStringLiteral("mssql") << QStringLiteral("Loja") << QStringLiteral("MSSQL")
        << QStringList({ QStringLiteral("USER NAME=sa"), QStringLiteral("password=senha") })
        << QStringList({ QStringLiteral("HOST=sqlserver.exemplo.lan"), QStringLiteral("PORT=1433"),
               QStringLiteral("DATABASE NAME=Confeccao"), QStringLiteral("TDS VERSION=7.4") });
}

void TestGuideExamples::serverExampleConfiguresTheConnection()
{
    QFETCH(QString, folder);
    QFETCH(QString, alias);
    QFETCH(QString, driver);
    QFETCH(QStringList, programLines);
    QFETCH(QStringList, aliasLines);

    writeFile(QStringLiteral("Tarvolin.ini"), example(folder + QStringLiteral("/Tarvolin.ini")));
    const QString passwordFile = folder + QStringLiteral("/zerar-estoque.ini");
    if (QFile::exists(ExamplesDir + u'/' + passwordFile))
        writeFile(userConfig(QStringLiteral("zerar-estoque.ini")), example(passwordFile));

    // The alias file as the guide shows it resolves to its driver and lines, the program's
    // lines last.
    const QByteArray aliases = example(folder + QStringLiteral("/aliases.ini"));
    writeFile(userConfig(QStringLiteral("aliases.ini")), aliases);
    engine::ParamLines program;
    for (const QString &line : programLines)
        program.add(line);
    const engine::ResolvedConnection resolved = engine::resolveConnection(alias, true, program);
    QCOMPARE(resolved.driverName, driver);
    QCOMPARE(resolved.params.lines(), aliasLines + programLines);

    // The start-up's steps configure the connection from the examples; the alias then opens
    // through a recorder in place of the server.
    writeFile(userConfig(QStringLiteral("aliases.ini")),
        withValue(aliases, "DRIVER", RecordingDriver.toUtf8()));
    const settings::ConfiguracaoBanco config = settings::LerConfiguracaoBanco();
    QByteArray senhaBanco;
    if (config.SenhaCriptografada != "Vazio")
        senhaBanco = settings::DescriptografarSenha(config.SenhaCriptografada);
    engine::Connection database(QStringLiteral("Confeccao"));
    settings::ConectarBanco(database, config, senhaBanco, settings::LerSenhaInterbase());
    QVERIFY(database.connected());
    QCOMPARE(database.aliasName(), alias);
    QCOMPARE(database.driverName(), QString());
    QCOMPARE(database.params().lines(), programLines);
    QCOMPARE(g_recordedLines, resolved.params.lines());
}

void TestGuideExamples::shippedSettingsFileIsWindows1252AndConfiguresNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("the Debian package's") << QStringLiteral("Tarvolin.ini");
    QTest::newRow("the Windows installer's") << QStringLiteral("windows/Tarvolin.ini");
}

// The commented-out Tarvolin.ini of the packages is the installations' own kind of file, read
// as Windows-1252, which its first line says; its comments are ASCII, so that an editor that
// takes it for UTF-8 shows them as one that takes it for Windows-1252 does. Read as it
// stands, it gives the defaults.
void TestGuideExamples::shippedSettingsFileIsWindows1252AndConfiguresNothing()
{
    QFETCH(QString, file);
    const QByteArray bytes = readFile(PackagingDir + u'/' + file);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        QVERIFY2(
            uchar(bytes.at(i)) < 0x80, qPrintable(QStringLiteral("byte %1 is not ASCII").arg(i)));
    const QByteArray primeira = bytes.left(bytes.indexOf('\n'));
    QVERIFY2(primeira.startsWith(';') && primeira.contains("Windows-1252"), primeira.constData());
    writeFile(QStringLiteral("Tarvolin.ini"), bytes);
    const settings::ConfiguracaoBanco lida = settings::LerConfiguracaoBanco();
    QCOMPARE(lida.Tipo, QByteArray("Standard"));
    QCOMPARE(lida.Caminho, QByteArray("C:\\Sistemas\\Dados"));
    QCOMPARE(lida.SenhaCriptografada, QByteArray("Vazio"));
}

// Section 2: a user's own shortcut, started in a folder of their own with a copy of the
// machine's settings; the shortcut names the user's folder in full.
void TestGuideExamples::usersShortcutStepsRunAsWritten()
{
    ZE_SKIP_ON_WINDOWS();
    const QList<QByteArray> blocks = guideBlocks("## 2.", "sh");
    QByteArray steps;
    for (const QByteArray &block : blocks) {
        if (block.contains("zerar-estoque.desktop"))
            steps = block;
    }
    QVERIFY2(!steps.isEmpty(), "section 2 has no steps for a user's shortcut");
    const QString root = m_dir->filePath(QStringLiteral("root"));
    const QString home = m_dir->filePath(QStringLiteral("root/home/maria"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/usr/share/applications")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/etc/zerar-estoque")));
    QVERIFY(QDir().mkpath(home));
    const QByteArray desktop = readFile(fromBuild(ZE_DESKTOP_FILE));
    QVERIFY(desktop.contains("\nPath=/etc/zerar-estoque\n"));
    writeFile(root + QStringLiteral("/usr/share/applications/zerar-estoque.desktop"), desktop);
    const QByteArray settings = readFile(PackagingDir + QStringLiteral("/Tarvolin.ini"));
    writeFile(root + QStringLiteral("/etc/zerar-estoque/Tarvolin.ini"), settings);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    const ShellRun run = runAsTyped(underRoot(steps, root), home, environment);
    QVERIFY2(run.status == 0, run.errors.constData());
    QByteArray expected = desktop;
    expected.replace(
        "\nPath=/etc/zerar-estoque\n", "\nPath=" + QFile::encodeName(home) + "/estoque-filial\n");
    QCOMPARE(readFile(home + QStringLiteral("/.local/share/applications/zerar-estoque.desktop")),
        expected);
    QCOMPARE(readFile(home + QStringLiteral("/estoque-filial/Tarvolin.ini")), settings);
}

// Section 8 on the sample database in the machine's working folder: every command the guide
// shows runs, the preview prints what the guide shows, and the spreadsheets are written.
void TestGuideExamples::balanceToolCommandsRunAsWritten()
{
    ZE_SKIP_ON_WINDOWS();
    const QString root = m_dir->filePath(QStringLiteral("root"));
    const QString data = root + QStringLiteral("/srv/confeccao/dados");
    const QString working = root + QStringLiteral("/etc/zerar-estoque");
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QDir().mkpath(working));
    QProcess sample;
    sample.start(Pxtool, { QStringLiteral("sample"), data });
    QVERIFY(sample.waitForFinished());
    QVERIFY2(sample.exitCode() == 0, sample.readAllStandardError().constData());
    writeFile(working + QStringLiteral("/Tarvolin.ini"),
        "[BDados]\r\nTipo=Standard\r\nCaminho=" + QFile::encodeName(data) + "\r\n");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
        QFileInfo(Saldos).absolutePath() + u':' + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const QList<QByteArray> blocks = guideBlocks("## 8.", "sh");
    QVERIFY(blocks.size() >= 4);
    for (const QByteArray &block : blocks) {
        const ShellRun run = runAsTyped(underRoot(block, root), working, environment);
        QVERIFY2(run.status == 0, (block + run.errors).constData());
        QVERIFY2(!run.errors.contains("zerar-estoque-saldos: "), run.errors.constData());
        if (block.contains("previa --data 31/12/2024 --supergrupo 'Acessórios'")) {
            QByteArray shown;
            for (const QByteArray &output : guideBlocks("## 8.", "")) {
                if (output.startsWith("Produto "))
                    shown = output;
            }
            QCOMPARE(QString::fromUtf8(run.output), QString::fromUtf8(shown));
        }
    }
    for (const char *sheet : { "previa.xlsx", "lancamentos.xlsx" })
        QVERIFY2(readFile(working + u'/' + QLatin1String(sheet)).startsWith("PK\x03\x04"), sheet);
    QVERIFY(readFile(working + QStringLiteral("/previa.csv"))
                .startsWith("Produto,Lote,Quantidade,Unidade\r\n"));
}

// Section 9: the copy of Estoque's files, taken before a run as the guide says, puts back every
// byte of the table, its primary and secondary indexes included, once the run has appended
// its entries.
void TestGuideExamples::copyOfEstoqueUndoesARun()
{
    ZE_SKIP_ON_WINDOWS();
    const QList<QByteArray> blocks = guideBlocks("## 9.", "sh");
    QCOMPARE(blocks.size(), 2);
    const QString root = m_dir->filePath(QStringLiteral("root"));
    const QString data = root + QStringLiteral("/srv/confeccao/dados");
    QVERIFY(QDir().mkpath(data));
    teste::escreverParadoxChaveado(data, teste::bancoConferido(), QStringLiteral("ascii"));
    const QMap<QString, QByteArray> before = estoqueFiles(data);
    QVERIFY2(before.contains(QStringLiteral("Estoque.PX")), qPrintable(before.keys().join(u' ')));

    const ShellRun copy = runAsTyped(underRoot(blocks.at(0), root), root);
    QVERIFY2(copy.status == 0, copy.errors.constData());
    for (const QString &name : before.keys())
        QVERIFY2(copy.output.contains(name.toUtf8()), copy.output.constData());

    writeFile(QStringLiteral("Tarvolin.ini"),
        "[BDados]\nTipo=Standard\nCaminho=" + QFile::encodeName(data) + "\n");
    {
        engine::Connection database(QStringLiteral("Confeccao"));
        settings::ConectarBanco(
            database, settings::LerConfiguracaoBanco(), QByteArray(), QByteArray());
        stock::DadosEstoque dados(&database);
        RunChoice choice;
        stock::ZerarEstoque(dados, choice);
    }
    QVERIFY(estoqueFiles(data) != before);

    const ShellRun restore = runAsTyped(underRoot(blocks.at(1), root), root);
    QVERIFY2(restore.status == 0, restore.errors.constData());
    QCOMPARE(estoqueFiles(data), before);
}

void TestGuideExamples::encoderGivesWhatTheProgramDecodes_data()
{
    QTest::addColumn<QString>("senha");
    QTest::addColumn<QByteArray>("guardada");
    QTest::newRow("senha") << "senha" << QByteArray("115101110104097");
    QTest::newRow("Windows-1252 letters") << QString::fromUtf8("ção") << QByteArray("231227111");
    // xargs without -r ran printf once with no number and printed 000: a password of one NUL.
    QTest::newRow("empty") << "" << QByteArray("");
}

// The guide's shell line that encodes a password for SenhaCriptografada, run as it stands.
void TestGuideExamples::encoderGivesWhatTheProgramDecodes()
{
#ifdef Q_OS_WIN
    QSKIP("the guide's encoder is a bash line for Linux, and wine has no bash");
#endif
    QFETCH(QString, senha);
    QFETCH(QByteArray, guardada);
    QByteArray linha;
    for (const QByteArray &uma : readFile(Guide).split('\n')) {
        if (uma.startsWith("printf '%s' \"$s\" | iconv"))
            linha = uma;
    }
    QVERIFY2(!linha.isEmpty(), "the guide has no encoder line");
    QProcess shell;
    // The terminal of the guide's reader is UTF-8, which iconv takes the text to be in.
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    shell.setProcessEnvironment(ambiente);
    shell.start(QStringLiteral("bash"),
        { QStringLiteral("-c"), QStringLiteral("s=$1; ") + QString::fromUtf8(linha),
            QStringLiteral("bash"), senha });
    QVERIFY(shell.waitForFinished());
    QCOMPARE(shell.exitCode(), 0);
    const QByteArray saida = shell.readAllStandardOutput();
    QCOMPARE(saida, guardada + '\n');
    QCOMPARE(settings::DescriptografarSenha(guardada), senha.toLatin1());
}

QTEST_GUILESS_MAIN(TestGuideExamples)
#include "tst_guide_examples.moc"
