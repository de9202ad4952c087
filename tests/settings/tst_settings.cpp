// The settings file, the stored password, the InterBase password setting and the connection
// configuration. Each test runs in a temporary working directory with temporary configuration
// folders (tests/config_folders.h), so no settings of the machine are read; servers are stood in
// for by drivers of the test's own that record what the connection hands them.
#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/error.h"
#include "settings/conectar_banco.h"
#include "settings/configuracao_banco.h"
#include "settings/senha.h"
#include "tests/config_folders.h"
#include "tests/unprivileged.h"
#include "tests/write_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using settings::ConfiguracaoBanco;

Q_DECLARE_METATYPE(engine::TransIsolation)

using testsupport::writeFile;

namespace {

// What the stand-in drivers saw, in order: "open <driver>" and "close <driver>".
QStringList g_events;
QStringList g_handedLines;
QString g_refusal;

class RecordingSession : public engine::Session
{
public:
    explicit RecordingSession(const QString &driver) : m_driver(driver) { }
    ~RecordingSession() override { g_events << QStringLiteral("close ") + m_driver; }
    std::unique_ptr<engine::TableHandle> openTable(const QString &name) override
    {
        throw engine::Error(name + QStringLiteral(": no tables here"));
    }
    std::unique_ptr<engine::RowCursor> execute(
        const QString &, const QList<engine::BoundParam> &) override
    {
        throw engine::Error(QStringLiteral("no statements here"));
    }

private:
    QString m_driver;
};

engine::DriverFactory recorder(const QString &driver)
{
    return [driver](const engine::ParamLines &params) -> std::unique_ptr<engine::Session> {
        if (!g_refusal.isEmpty())
            throw engine::Error(g_refusal);
        g_events << QStringLiteral("open ") + driver;
        g_handedLines = params.lines();
        return std::make_unique<RecordingSession>(driver);
    };
}

// The aliases of the tests: Dravik and the MSSQL aliases open the recorder.
const QByteArray Aliases = "[Dravik]\nDRIVER=TEST RECORDER\n"
                           "[Loja]\nDRIVER=TEST RECORDER\n"
                           "[Loj\xC3\xA3]\nDRIVER=TEST RECORDER\n";

ConfiguracaoBanco configuracao(
    const QByteArray &tipo, const QByteArray &senhaBD, const QByteArray &caminho)
{
    return ConfiguracaoBanco { tipo, senhaBD, caminho, QByteArrayLiteral("Vazio") };
}

QByteArray decodeOrMessage(const QByteArray &stored, QString *message)
{
    try {
        return settings::DescriptografarSenha(stored);
    } catch (const engine::Error &error) {
        *message = error.message();
        return QByteArray();
    }
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsSettings_data();
    void readsSettings();
    void prefersExactFileName_data();
    void prefersExactFileName();
    void refusesFileItCannotRead_data();
    void refusesFileItCannotRead();

    void decodesStoredPassword_data();
    void decodesStoredPassword();
    void decodesEveryByte();
    void rejectsStoredPassword_data();
    void rejectsStoredPassword();

    void readsInterbasePassword_data();
    void readsInterbasePassword();

    void configuresConnection_data();
    void configuresConnection();
    void closesOpenConnectionBeforeChangingIt();
    void failedOpenLeavesConnectionConfigured_data();
    void failedOpenLeavesConnectionConfigured();
    void refusesInterbasePasswordNotUtf8();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
    QString work(const QString &name) const
    {
        return m_dir->filePath(QStringLiteral("work/") + name);
    }
    QString userConfig(const QString &name) const
    {
        return m_dir->filePath(QStringLiteral("config/zerar-estoque/") + name);
    }
    QString systemConfig(const QString &name) const
    {
        return m_dir->filePath(QStringLiteral("xdg/zerar-estoque/") + name);
    }
};

void TestSettings::initTestCase()
{
    // STANDARD is replaced too, so the Standard kind opens without a directory of tables.
    engine::registerDriver(QStringLiteral("STANDARD"), recorder(QStringLiteral("STANDARD")));
    engine::registerDriver(
        QStringLiteral("TEST RECORDER"), recorder(QStringLiteral("TEST RECORDER")));
}

void TestSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("work"))));
    QVERIFY(QDir::setCurrent(m_dir->filePath(QStringLiteral("work"))));
    testsupport::useConfigFolders(
        m_dir->filePath(QStringLiteral("config")), m_dir->filePath(QStringLiteral("xdg")));
    g_events.clear();
    g_handedLines.clear();
    g_refusal.clear();
}

void TestSettings::cleanup()
{
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

void TestSettings::readsSettings_data()
{
    // fileName empty: no file; then the file's bytes and the four values read.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("Tipo");
    QTest::addColumn<QByteArray>("SenhaBD");
    QTest::addColumn<QByteArray>("Caminho");
    QTest::addColumn<QByteArray>("SenhaCriptografada");

    const QString name = QStringLiteral("Tarvolin.ini");
    // "Não" with the single byte E3.
    const QByteArray nao("N\xE3o", 3);
    const QByteArray caminho = "C:\\Sistemas\\Dados";

    QTest::newRow("no file") << QString() << QByteArray() << QByteArray("Standard") << nao
                             << caminho << QByteArray("Vazio");
    QTest::newRow("no section BDados")
        << name << QByteArray("[Outra]\nTipo=MSSQL\nCaminho=Loja\n") << QByteArray("Standard")
        << nao << caminho << QByteArray("Vazio");
    QTest::newRow("all four keys") << name
                                   << QByteArray("[BDados]\nTipo=MSSQL\nSenhaBD=Sim\nCaminho=Loja\n"
                                                 "SenhaCriptografada=097098099\n")
                                   << QByteArray("MSSQL") << QByteArray("Sim") << QByteArray("Loja")
                                   << QByteArray("097098099");
    QTest::newRow("absent keys take their defaults")
        << name << QByteArray("[BDados]\nTipo=Interbase\n") << QByteArray("Interbase") << nao
        << caminho << QByteArray("Vazio");
    QTest::newRow("empty keys are empty, not the default")
        << name << QByteArray("[BDados]\nTipo=\nSenhaBD=\nCaminho=\nSenhaCriptografada=\n")
        << QByteArray("") << QByteArray("") << QByteArray("") << QByteArray("");
    QTest::newRow("values kept as written")
        << name << QByteArray("[BDados]\nTipo=standard\nSenhaBD=sim\nSenhaCriptografada=vazio\n")
        << QByteArray("standard") << QByteArray("sim") << caminho << QByteArray("vazio");
    QTest::newRow("Windows-1252 bytes kept")
        << name
        << QByteArray("[BDados]\r\nSenhaBD=N\xE3o\r\nCaminho=C:\\Confec\xE7\xE3o\\\x80\x81\r\n")
        << QByteArray("Standard") << nao << QByteArray("C:\\Confec\xE7\xE3o\\\x80\x81")
        << QByteArray("Vazio");
    QTest::newRow("file name in upper case")
        << QStringLiteral("TARVOLIN.INI") << QByteArray("[BDados]\nTipo=MSSQL\n")
        << QByteArray("MSSQL") << nao << caminho << QByteArray("Vazio");
    QTest::newRow("file name in lower case")
        << QStringLiteral("tarvolin.ini") << QByteArray("[bdados]\ntipo=MSSQL\n")
        << QByteArray("MSSQL") << nao << caminho << QByteArray("Vazio");
    QTest::newRow("another name is not the settings file")
        << QStringLiteral("Tarvolin.ini.bak") << QByteArray("[BDados]\nTipo=MSSQL\n")
        << QByteArray("Standard") << nao << caminho << QByteArray("Vazio");
    QTest::newRow("a folder of that name is no file")
        << QStringLiteral("Tarvolin.ini/Tarvolin.ini") << QByteArray("[BDados]\nTipo=MSSQL\n")
        << QByteArray("Standard") << nao << caminho << QByteArray("Vazio");

    // A file copied from an old installation: the private-profile reader drops the quotes.
    QTest::newRow("quoted values lose their quotes")
        << name
        << QByteArray("[BDados]\r\nTipo=\"MSSQL\"\r\nSenhaBD='Sim'\r\n"
                      "Caminho=\"C:\\Sistemas\\Dados\"\r\nSenhaCriptografada=\"Vazio\"\r\n")
        << QByteArray("MSSQL") << QByteArray("Sim") << caminho << QByteArray("Vazio");
    QTest::newRow("quotes that do not match are kept")
        << name << QByteArray("[BDados]\r\nCaminho=\"C:\\Dados'\r\nSenhaBD=\"\r\n")
        << QByteArray("Standard") << QByteArray("\"") << QByteArray("\"C:\\Dados'")
        << QByteArray("Vazio");
    QTest::newRow("empty quotes give the empty text")
        << name << QByteArray("[BDados]\r\nSenhaCriptografada=\"\"\r\n") << QByteArray("Standard")
        << nao << caminho << QByteArray("");

    const QByteArray longo = QByteArray(2990, 'x') + "0123456789";
    QTest::newRow("value of 3000 characters read as its first 2047")
        << name << QByteArray("[BDados]\nCaminho=" + longo + "\n") << QByteArray("Standard") << nao
        << longo.left(2047) << QByteArray("Vazio");
    QTest::newRow("value of 2047 characters whole")
        << name << QByteArray("[BDados]\nCaminho=" + longo.left(2047) + "\n")
        << QByteArray("Standard") << nao << longo.left(2047) << QByteArray("Vazio");
    QTest::newRow("value of 2048 characters read as its first 2047")
        << name << QByteArray("[BDados]\nCaminho=" + longo.left(2048) + "\n")
        << QByteArray("Standard") << nao << longo.left(2047) << QByteArray("Vazio");
}

void TestSettings::readsSettings()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, Tipo);
    QFETCH(QByteArray, SenhaBD);
    QFETCH(QByteArray, Caminho);
    QFETCH(QByteArray, SenhaCriptografada);

    if (!fileName.isEmpty())
        writeFile(work(fileName), contents);
    // A settings file anywhere but the working directory is not read.
    writeFile(userConfig(QStringLiteral("Tarvolin.ini")), "[BDados]\nTipo=Interbase\n");
    writeFile(m_dir->filePath(QStringLiteral("Tarvolin.ini")), "[BDados]\nTipo=Interbase\n");

    const ConfiguracaoBanco lida = settings::LerConfiguracaoBanco();
    QCOMPARE(lida.Tipo, Tipo);
    QCOMPARE(lida.SenhaBD, SenhaBD);
    QCOMPARE(lida.Caminho, Caminho);
    QCOMPARE(lida.SenhaCriptografada, SenhaCriptografada);
}

void TestSettings::prefersExactFileName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("Tipo");

    // Each file's Tipo is its own name, so the value shows which one was read.
    QTest::newRow("exact name before other spellings") << QStringList(
        { QStringLiteral("TARVOLIN.INI"), QStringLiteral("Tarvolin.ini"),
            QStringLiteral("tarvolin.ini") }) << QByteArray("Tarvolin.ini");
    QTest::newRow("other spellings in byte order") << QStringList({ QStringLiteral("tarvolin.ini"),
        QStringLiteral("TarVolin.INI"), QStringLiteral("TARVOLIN.INI") })
                                                   << QByteArray("TARVOLIN.INI");
}

void TestSettings::prefersExactFileName()
{
#ifdef Q_OS_WIN
    QSKIP("a folder on Windows holds one spelling of a name, the system matching without case");
#endif
    QFETCH(QStringList, names);
    QFETCH(QByteArray, Tipo);

    for (const QString &name : std::as_const(names))
        writeFile(work(name), "[BDados]\nTipo=" + name.toLatin1() + "\n");
    QCOMPARE(settings::LerConfiguracaoBanco().Tipo, Tipo);
}

// A file the user may not read is there all the same: reading it as absent would start with
// the defaults and send the user after a directory C:\Sistemas\Dados, or a password, that
// are not the cause.
void TestSettings::refusesFileItCannotRead_data()
{
    QTest::addColumn<bool>("settingsFile");
    QTest::newRow("Tarvolin.ini") << true;
    QTest::newRow("zerar-estoque.ini") << false;
}

void TestSettings::refusesFileItCannotRead()
{
    QFETCH(bool, settingsFile);
    const QString path = settingsFile ? work(QStringLiteral("Tarvolin.ini"))
                                      : userConfig(QStringLiteral("zerar-estoque.ini"));
    writeFile(path, settingsFile ? "[BDados]\r\nTipo=MSSQL\r\n" : "[Interbase]\nSenha=x\n");
    // Every folder on the way can be searched by anyone; only the file is closed to others.
    const auto aberta = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadOther | QFileDevice::ExeOther;
    for (const QString &pasta :
        { m_dir->path(), QFileInfo(path).path(), QFileInfo(QFileInfo(path).path()).path() })
        QVERIFY(QFile::setPermissions(pasta, aberta));
#ifdef Q_OS_WIN
    const testsupport::HeldWithoutSharing held(path);
    QVERIFY(held.held());
    QVERIFY(!held.reason().isEmpty());
    // In the program's own words, as for every reason of the system's.
    const QString reason = engine::systemErrorText(ERROR_SHARING_VIOLATION);
#else
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const QString reason = QStringLiteral("Permission denied");
#endif
    QString message;
    {
        const testsupport::AsUnprivileged unprivileged;
        try {
            if (settingsFile)
                settings::LerConfiguracaoBanco();
            else
                settings::LerSenhaInterbase();
        } catch (const engine::Error &error) {
            message = error.message();
        }
    }
    QCOMPARE(message,
        QStringLiteral("cannot read '%1': %2").arg(QDir::toNativeSeparators(path), reason));
}

void TestSettings::decodesStoredPassword_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("decoded");

    QTest::newRow("abc") << QByteArray("097098099") << QByteArray("abc");
    QTest::newRow("senha") << QByteArray("115101110104097") << QByteArray("senha");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("one character") << QByteArray("7") << QByteArray("");
    QTest::newRow("a single character after the last group is ignored")
        << QByteArray("0970980991") << QByteArray("abc");
    QTest::newRow("a final pair is a group") << QByteArray("09709899") << QByteArray("abc");
    QTest::newRow("two characters") << QByteArray("65") << QByteArray("A");
    QTest::newRow("leading space") << QByteArray(" 97") << QByteArray("a");
    QTest::newRow("leading spaces") << QByteArray("  7") << QByteArray("\x07");
    QTest::newRow("plus sign") << QByteArray("+97") << QByteArray("a");
    QTest::newRow("minus sign, low 8 bits") << QByteArray("-31") << QByteArray("\xE1");
    QTest::newRow("999, low 8 bits") << QByteArray("999") << QByteArray("\xE7");
    QTest::newRow("256 wraps to 0") << QByteArray("256") << QByteArray("\0", 1);
    QTest::newRow("000 gives the character 0") << QByteArray("000") << QByteArray("\0", 1);
    QTest::newRow("zeros inside") << QByteArray("097000098") << QByteArray("a\0b", 3);
    QTest::newRow("dollar prefix") << QByteArray("$41") << QByteArray("A");
    QTest::newRow("x prefix") << QByteArray("x41") << QByteArray("A");
    QTest::newRow("X prefix") << QByteArray("X41") << QByteArray("A");
    QTest::newRow("0x prefix") << QByteArray("0x9") << QByteArray("\x09");
    QTest::newRow("0X prefix") << QByteArray("0XA") << QByteArray("\x0A");
    QTest::newRow("lower-case hexadecimal digits") << QByteArray("$ff") << QByteArray("\xFF");
    QTest::newRow("space before a hexadecimal prefix") << QByteArray(" $F") << QByteArray("\x0F");
    QTest::newRow("mixed groups") << QByteArray("$41 66 -1x4") << QByteArray("AB\xFF\x04");
}

void TestSettings::decodesStoredPassword()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, decoded);

    QString message;
    QCOMPARE(decodeOrMessage(stored, &message), decoded);
    QCOMPARE(message, QString());
}

// Every code from 0 to 255 can be stored, the way the business system writes it.
void TestSettings::decodesEveryByte()
{
    QByteArray stored;
    QByteArray expected;
    for (int code = 0; code < 256; ++code) {
        stored += QByteArray::number(code).rightJustified(3, '0');
        expected += char(code);
    }
    QCOMPARE(settings::DescriptografarSenha(stored), expected);
}

void TestSettings::rejectsStoredPassword_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("message");

    // The conversion's own text, inside words that name the setting and the file (here none
    // is in the working folder).
    const auto invalid = [](const QString &group) {
        return QStringLiteral("SenhaCriptografada in section [BDados] of 'Tarvolin.ini' cannot "
                              "be decoded: '%1' is not a valid integer value. It holds the stored "
                              "password as groups of three digits, or Vazio, written so, when "
                              "there is none: correct it there")
            .arg(group);
    };
    QTest::newRow("trailing space") << QByteArray("97 ") << invalid(QStringLiteral("97 "));
    QTest::newRow("the marker in lower case")
        << QByteArray("vazio") << invalid(QStringLiteral("vaz"));
    QTest::newRow("the marker itself") << QByteArray("Vazio") << invalid(QStringLiteral("Vaz"));
    QTest::newRow("first bad group after good ones")
        << QByteArray("097098x9zabc") << invalid(QStringLiteral("x9z"));
    QTest::newRow("bad final pair") << QByteArray("0979 ") << invalid(QStringLiteral("9 "));
    QTest::newRow("space inside") << QByteArray("9 7") << invalid(QStringLiteral("9 7"));
    QTest::newRow("only spaces") << QByteArray("   ") << invalid(QStringLiteral("   "));
    QTest::newRow("tab is not a space") << QByteArray("\t97") << invalid(QStringLiteral("\t97"));
    QTest::newRow("sign alone") << QByteArray("+  ") << invalid(QStringLiteral("+  "));
    QTest::newRow("two signs") << QByteArray("+-1") << invalid(QStringLiteral("+-1"));
    QTest::newRow("sign before a hexadecimal prefix")
        << QByteArray("-$4") << invalid(QStringLiteral("-$4"));
    QTest::newRow("hexadecimal prefix without digits")
        << QByteArray("0970x") << invalid(QStringLiteral("0x"));
    QTest::newRow("hexadecimal prefix and a space")
        << QByteArray("$4 ") << invalid(QStringLiteral("$4 "));
    QTest::newRow("no hexadecimal digit") << QByteArray("$4G") << invalid(QStringLiteral("$4G"));
    QTest::newRow("hexadecimal digit without prefix")
        << QByteArray("09A") << invalid(QStringLiteral("09A"));
    QTest::newRow("Windows-1252 byte shown as its character")
        << QByteArray("9\xE3\x80") << invalid(QStringLiteral("9ã€"));
}

void TestSettings::rejectsStoredPassword()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, message);

    QString raised;
    const QByteArray decoded = decodeOrMessage(stored, &raised);
    QCOMPARE(raised, message);
    QCOMPARE(decoded, QByteArray());
}

void TestSettings::readsInterbasePassword_data()
{
    // Where the setting's file is ("" none, "user", "system" or "both"), its bytes, the value.
    QTest::addColumn<QString>("place");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("password");

    const QByteArray file = "[Interbase]\nSenha=masterkey\n";
    QTest::newRow("no file") << "" << QByteArray() << QByteArray();
    QTest::newRow("user's file") << "user" << file << QByteArray("masterkey");
    QTest::newRow("system file") << "system" << file << QByteArray("masterkey");
    QTest::newRow("user's file first") << "both" << file << QByteArray("masterkey");
    QTest::newRow("no section") << "user" << QByteArray("[Outra]\nSenha=x\n") << QByteArray();
    QTest::newRow("no key") << "user" << QByteArray("[Interbase]\nUsuario=x\n") << QByteArray();
    QTest::newRow("empty key") << "user" << QByteArray("[Interbase]\nSenha=\n") << QByteArray();
    QTest::newRow("names in another case")
        << "user" << QByteArray("[INTERBASE]\r\nsenha = a;b#c= \r\n") << QByteArray("a;b#c=");
    QTest::newRow("UTF-8 bytes kept")
        << "user" << QByteArray("[Interbase]\nSenha=senh\xC3\xA3\n") << QByteArray("senh\xC3\xA3");
}

void TestSettings::readsInterbasePassword()
{
    QFETCH(QString, place);
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, password);

    const QString name = QStringLiteral("zerar-estoque.ini");
    if (place == u"user" || place == u"both")
        writeFile(userConfig(name), contents);
    if (place == u"system")
        writeFile(systemConfig(name), contents);
    if (place == u"both")
        writeFile(systemConfig(name), "[Interbase]\nSenha=other\n");
    // The settings file in the working directory has no say in it.
    writeFile(work(QStringLiteral("Tarvolin.ini")), "[Interbase]\nSenha=other\n");

    QCOMPARE(settings::LerSenhaInterbase(), password);
}

void TestSettings::configuresConnection_data()
{
    QTest::addColumn<QByteArray>("Tipo");
    QTest::addColumn<QByteArray>("SenhaBD");
    QTest::addColumn<QByteArray>("Caminho");
    QTest::addColumn<QByteArray>("senhaBanco");
    QTest::addColumn<QByteArray>("senhaInterbase");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<engine::TransIsolation>("isolation");
    QTest::addColumn<QString>("opened");

    const QByteArray nao("N\xE3o", 3);
    const QString standard = QStringLiteral("STANDARD");
    const QString recorder = QStringLiteral("TEST RECORDER");
    const QStringList defaultPath = { QStringLiteral("PATH=C:\\Sistemas\\Dados"),
        QStringLiteral("DEFAULT DRIVER=PARADOX"), QStringLiteral("ENABLE BCD=FALSE") };
    const QStringList interbase = { QStringLiteral("SERVER NAME=servidor:/srv/confeccao.fdb"),
        QStringLiteral("USER NAME=SYSDBA"), QStringLiteral("password=masterkey") };
    const auto dirty = engine::TransIsolation::DirtyRead;
    const auto committed = engine::TransIsolation::ReadCommitted;

    QTest::newRow("Standard with the default Caminho")
        << QByteArray("Standard") << nao << QByteArray("C:\\Sistemas\\Dados") << QByteArray()
        << QByteArray() << standard << QString() << defaultPath << dirty << standard;
    QTest::newRow("Standard sends no password")
        << QByteArray("Standard") << QByteArray("Sim") << QByteArray("C:\\Sistemas\\Dados")
        << QByteArray("senha") << QByteArray("masterkey") << standard << QString() << defaultPath
        << dirty << standard;
    QTest::newRow("Standard with a Windows-1252 path")
        << QByteArray("Standard") << nao << QByteArray("/srv/confec\xE7\xE3o") << QByteArray()
        << QByteArray() << standard << QString()
        << QStringList({ QStringLiteral("PATH=/srv/confecção"),
               QStringLiteral("DEFAULT DRIVER=PARADOX"), QStringLiteral("ENABLE BCD=FALSE") })
        << dirty << standard;
    QTest::newRow("Standard with an empty Caminho")
        << QByteArray("Standard") << nao << QByteArray() << QByteArray() << QByteArray() << standard
        << QString()
        << QStringList({ QStringLiteral("PATH="), QStringLiteral("DEFAULT DRIVER=PARADOX"),
               QStringLiteral("ENABLE BCD=FALSE") })
        << dirty << standard;
    QTest::newRow("Interbase with SenhaBD Sim")
        << QByteArray("Interbase") << QByteArray("Sim") << QByteArray("servidor:/srv/confeccao.fdb")
        << QByteArray("senha") << QByteArray("masterkey") << QString() << QStringLiteral("Dravik")
        << interbase << committed << recorder;
    QTest::newRow("Interbase with SenhaBD N\xC3\xA3o")
        << QByteArray("Interbase") << nao << QByteArray("servidor:/srv/confeccao.fdb")
        << QByteArray() << QByteArray("masterkey") << QString() << QStringLiteral("Dravik")
        << interbase << committed << recorder;
    QTest::newRow("Interbase without a password setting")
        << QByteArray("Interbase") << nao << QByteArray("servidor:/srv/confeccao.fdb")
        << QByteArray() << QByteArray() << QString() << QStringLiteral("Dravik")
        << QStringList({ interbase.at(0), interbase.at(1), QStringLiteral("password=") })
        << committed << recorder;
    QTest::newRow("Interbase with a UTF-8 password setting")
        << QByteArray("Interbase") << nao << QByteArray("servidor:/srv/confeccao.fdb")
        << QByteArray() << QByteArray("senh\xC3\xA3") << QString() << QStringLiteral("Dravik")
        << QStringList({ interbase.at(0), interbase.at(1), QStringLiteral("password=senhã") })
        << committed << recorder;
    QTest::newRow("MSSQL with SenhaBD Sim")
        << QByteArray("MSSQL") << QByteArray("Sim") << QByteArray("Loja") << QByteArray("senha")
        << QByteArray("masterkey") << QString() << QStringLiteral("Loja")
        << QStringList({ QStringLiteral("USER NAME=sa"), QStringLiteral("password=senha") })
        << committed << recorder;
    QTest::newRow("MSSQL with SenhaBD Sim and no stored password")
        << QByteArray("MSSQL") << QByteArray("Sim") << QByteArray("Loja") << QByteArray()
        << QByteArray() << QString() << QStringLiteral("Loja")
        << QStringList({ QStringLiteral("USER NAME=sa"), QStringLiteral("password=") }) << committed
        << recorder;
    QTest::newRow("MSSQL with SenhaBD sim in lower case")
        << QByteArray("MSSQL") << QByteArray("sim") << QByteArray("Loja") << QByteArray("senha")
        << QByteArray() << QString() << QStringLiteral("Loja")
        << QStringList({ QStringLiteral("USER NAME=sa") }) << committed << recorder;
    QTest::newRow("MSSQL with SenhaBD N\xC3\xA3o")
        << QByteArray("MSSQL") << nao << QByteArray("Loja") << QByteArray("senha") << QByteArray()
        << QString() << QStringLiteral("Loja") << QStringList({ QStringLiteral("USER NAME=sa") })
        << committed << recorder;
    QTest::newRow("MSSQL with a Windows-1252 password")
        << QByteArray("MSSQL") << QByteArray("Sim") << QByteArray("Loja")
        << QByteArray("\xE3\x80\x81\0", 4) << QByteArray() << QString() << QStringLiteral("Loja")
        << QStringList(
               { QStringLiteral("USER NAME=sa"), QStringLiteral("password=ã€\u0081") + QChar(0) })
        << committed << recorder;
    QTest::newRow("MSSQL with a Windows-1252 alias name")
        << QByteArray("MSSQL") << nao << QByteArray("Loj\xE3") << QByteArray() << QByteArray()
        << QString() << QStringLiteral("Lojã") << QStringList({ QStringLiteral("USER NAME=sa") })
        << committed << recorder;
    QTest::newRow("Paradox configures nothing")
        << QByteArray("Paradox") << QByteArray("Sim") << QByteArray("Loja") << QByteArray("senha")
        << QByteArray("masterkey") << standard << QString() << QStringList() << committed
        << standard;
    QTest::newRow("standard in lower case configures nothing")
        << QByteArray("standard") << nao << QByteArray("C:\\Sistemas\\Dados") << QByteArray()
        << QByteArray() << standard << QString() << QStringList() << committed << standard;
    QTest::newRow("Standard with a trailing space configures nothing")
        << QByteArray("Standard ") << nao << QByteArray("C:\\Sistemas\\Dados") << QByteArray()
        << QByteArray() << standard << QString() << QStringList() << committed << standard;
    QTest::newRow("empty Tipo configures nothing")
        << QByteArray() << nao << QByteArray("C:\\Sistemas\\Dados") << QByteArray() << QByteArray()
        << standard << QString() << QStringList() << committed << standard;
}

void TestSettings::configuresConnection()
{
    QFETCH(QByteArray, Tipo);
    QFETCH(QByteArray, SenhaBD);
    QFETCH(QByteArray, Caminho);
    QFETCH(QByteArray, senhaBanco);
    QFETCH(QByteArray, senhaInterbase);
    QFETCH(QString, driver);
    QFETCH(QString, alias);
    QFETCH(QStringList, lines);
    QFETCH(engine::TransIsolation, isolation);
    QFETCH(QString, opened);

    writeFile(userConfig(QStringLiteral("aliases.ini")), Aliases);
    engine::Connection database(QStringLiteral("Confeccao"));
    // A Tipo none of the three kinds configures nothing and opens so; a later failure says
    // what the setting is.
    settings::ConectarBanco(
        database, configuracao(Tipo, SenhaBD, Caminho), senhaBanco, senhaInterbase);
    const bool conhecido = Tipo == "Standard" || Tipo == "Interbase" || Tipo == "MSSQL";
    QCOMPARE(settings::TipoConhecido(configuracao(Tipo, SenhaBD, Caminho)), conhecido);
    if (!conhecido) {
        QString explicada;
        try {
            settings::ComTipoExplicado(configuracao(Tipo, SenhaBD, Caminho),
                [] { throw engine::TableBusyError(QStringLiteral("Estoque.DB: busy")); });
        } catch (const engine::TableBusyError &erro) {
            explicada = erro.message();
        }
        QCOMPARE(explicada,
            QStringLiteral("Estoque.DB: busy. Tipo=%1 in section [BDados] of 'Tarvolin.ini' is "
                           "none of the connection kinds Standard, Interbase and MSSQL, so no "
                           "database was configured and the tables were looked for in the "
                           "working folder: write one of the three exactly so (letter case "
                           "counts)")
                .arg(QString::fromLatin1(Tipo)));
    }

    QVERIFY(database.connected());
    QCOMPARE(database.driverName(), driver);
    QCOMPARE(database.aliasName(), alias);
    QCOMPARE(database.params().lines(), lines);
    QCOMPARE(database.transIsolation(), isolation);
    QCOMPARE(g_events, QStringList({ QStringLiteral("open ") + opened }));
    // The aliases add no lines of their own, so the driver gets the program's lines as they are.
    QCOMPARE(g_handedLines, lines);
    QCOMPARE(database.databaseName(), QStringLiteral("Confeccao"));
    QVERIFY(!database.loginPrompt());
}

void TestSettings::closesOpenConnectionBeforeChangingIt()
{
    writeFile(userConfig(QStringLiteral("aliases.ini")), Aliases);
    engine::Connection database(QStringLiteral("Confeccao"));
    settings::ConectarBanco(database, configuracao("MSSQL", "Sim", "Loja"), "senha", QByteArray());
    QVERIFY(database.connected());

    settings::ConectarBanco(
        database, configuracao("Interbase", "Sim", "servidor:/srv/c.fdb"), "senha", "masterkey");
    QVERIFY(database.connected());
    QCOMPARE(g_events,
        QStringList({ QStringLiteral("open TEST RECORDER"), QStringLiteral("close TEST RECORDER"),
            QStringLiteral("open TEST RECORDER") }));
    const QStringList lines = { QStringLiteral("SERVER NAME=servidor:/srv/c.fdb"),
        QStringLiteral("USER NAME=SYSDBA"), QStringLiteral("password=masterkey") };
    QCOMPARE(database.params().lines(), lines);
    QCOMPARE(g_handedLines, lines);
    QCOMPARE(database.aliasName(), QStringLiteral("Dravik"));
}

void TestSettings::failedOpenLeavesConnectionConfigured_data()
{
    // aliases: the alias file written ("" none); refusal: what the stand-in server answers
    // ("" it opens). message: the error expected, "" for one of the engine's own texts.
    QTest::addColumn<QByteArray>("aliases");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QByteArray>("Tipo");
    QTest::addColumn<QByteArray>("Caminho");
    QTest::addColumn<QString>("message");

    const QString refused = QStringLiteral("Dravik: login refused for user SYSDBA");
    QTest::newRow("server refuses the login") << Aliases << refused << QByteArray("Interbase")
                                              << QByteArray("servidor:/srv/c.fdb") << refused;
    // Not the default folder: with that one and no settings file, the message says so too.
    QTest::newRow("Standard directory refused")
        << QByteArray() << QStringLiteral("cannot open directory 'D:\\Dados'")
        << QByteArray("Standard") << QByteArray("D:\\Dados")
        << QStringLiteral("cannot open directory 'D:\\Dados'");
    QTest::newRow("no alias file") << QByteArray() << QString() << QByteArray("Interbase")
                                   << QByteArray("servidor:/srv/c.fdb") << QString();
    QTest::newRow("alias not configured")
        << Aliases << QString() << QByteArray("MSSQL") << QByteArray("Ausente") << QString();
}

// The error reaches the caller as the engine raised it, the passwords in none of it; the
// configuration stays, and the next opening tries again with it.
void TestSettings::failedOpenLeavesConnectionConfigured()
{
    QFETCH(QByteArray, aliases);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, Tipo);
    QFETCH(QByteArray, Caminho);
    QFETCH(QString, message);

    if (!aliases.isEmpty())
        writeFile(userConfig(QStringLiteral("aliases.ini")), aliases);
    g_refusal = refusal;
    const QByteArray senhaBanco = "segredo-do-banco";
    const QByteArray senhaInterbase = "segredo-do-servidor";
    engine::Connection database(QStringLiteral("Confeccao"));
    const ConfiguracaoBanco config = configuracao(Tipo, "Sim", Caminho);

    QString raised;
    try {
        settings::ConectarBanco(database, config, senhaBanco, senhaInterbase);
    } catch (const engine::Error &error) {
        raised = error.message();
    }
    QVERIFY2(!raised.isEmpty(), "the connection opened");
    if (!message.isEmpty())
        QCOMPARE(raised, message);
    QVERIFY(!raised.contains(QString::fromLatin1(senhaBanco)));
    QVERIFY(!raised.contains(QString::fromLatin1(senhaInterbase)));
    QVERIFY(!raised.contains(QStringLiteral("segredo")));

    QVERIFY(!database.connected());
    const QStringList configured = database.params().lines();
    QVERIFY(!configured.isEmpty());
    const QString aliasBefore = database.aliasName();

    // Fixed machine configuration: the same configuration now opens.
    g_refusal.clear();
    writeFile(
        userConfig(QStringLiteral("aliases.ini")), Aliases + "[Ausente]\nDRIVER=TEST RECORDER\n");
    database.open();
    QVERIFY(database.connected());
    QCOMPARE(g_handedLines, configured);
    QCOMPARE(database.aliasName(), aliasBefore);
}

void TestSettings::refusesInterbasePasswordNotUtf8()
{
    writeFile(userConfig(QStringLiteral("aliases.ini")), Aliases);
    engine::Connection database(QStringLiteral("Confeccao"));
    settings::ConectarBanco(database, configuracao("MSSQL", "Sim", "Loja"), "senha", QByteArray());

    QString raised;
    try {
        settings::ConectarBanco(
            database, configuracao("Interbase", "Sim", "s:/c.fdb"), "senha", "segredo\xE3");
    } catch (const engine::Error &error) {
        raised = error.message();
    }
    QCOMPARE(raised,
        QStringLiteral("InterBase password setting: Senha in section [Interbase] of "
                       "zerar-estoque.ini is not valid UTF-8"));
    // Left as it was: still open on the MSSQL configuration.
    QVERIFY(database.connected());
    QCOMPARE(database.aliasName(), QStringLiteral("Loja"));
    QCOMPARE(database.params().lines(),
        QStringList({ QStringLiteral("USER NAME=sa"), QStringLiteral("password=senha") }));
    QCOMPARE(g_events, QStringList({ QStringLiteral("open TEST RECORDER") }));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
