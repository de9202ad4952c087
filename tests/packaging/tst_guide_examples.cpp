// The example settings files of the user's guide (docs/exemplos/), read as an installation
// would read them: the guide shows them verbatim, the Standard example opens the sample
// database, and the server examples configure the connection with the lines the guide
// promises. Each test runs in a temporary working directory with temporary XDG directories.
#include "engine/aliases.h"
#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/error.h"
#include "settings/conectar_banco.h"
#include "settings/configuracao_banco.h"
#include "settings/senha.h"
#include "stock/dados_estoque.h"
#include "stock/zeragem.h"
#include "tests/config_folders.h"
#include "tests/write_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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
    void shippedSettingsFileIsWindows1252AndConfiguresNothing();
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

// The commented-out Tarvolin.ini of the package is the installations' own kind of file: saved
// in Windows-1252, which its first line says, so that an accented value written into it
// names what it says; read as it stands, it gives the defaults.
void TestGuideExamples::shippedSettingsFileIsWindows1252AndConfiguresNothing()
{
    const QByteArray bytes = readFile(PackagingDir + QStringLiteral("/Tarvolin.ini"));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString comoUtf8 = utf8.decode(bytes);
    QVERIFY2(utf8.hasError(), "the file is UTF-8, not Windows-1252");
    QVERIFY(bytes.contains("Configura\xE7\xE3o"));
    const QByteArray primeira = bytes.left(bytes.indexOf('\n'));
    QVERIFY2(primeira.startsWith(';') && primeira.contains("Windows-1252"), primeira.constData());
    writeFile(QStringLiteral("Tarvolin.ini"), bytes);
    const settings::ConfiguracaoBanco lida = settings::LerConfiguracaoBanco();
    QCOMPARE(lida.Tipo, QByteArray("Standard"));
    QCOMPARE(lida.Caminho, QByteArray("C:\\Sistemas\\Dados"));
    QCOMPARE(lida.SenhaCriptografada, QByteArray("Vazio"));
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
