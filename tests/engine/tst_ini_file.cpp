// The INI reader's rules, one row per rule, and the XDG lookup of configuration files.
#include "engine/error.h"
#include "engine/ini_file.h"
#include "tests/unprivileged.h"
#include "tests/write_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testsupport::writeFile;

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsValue_data();
    void readsValue();
    void keepsFileOrder();
    void readsEveryPrefix();
    void readsAbsentFileAsEmpty();
    void stripsMatchingQuotesWhenAsked_data();
    void stripsMatchingQuotesWhenAsked();
    void refusesFileItCannotRead();
    void findsKeysOfALargeFile();
    void findsConfigFile_data();
    void findsConfigFile();
    void findsConfigFileOnWindows_data();
    void findsConfigFileOnWindows();

private:
    QList<QPair<const char *, QByteArray>> m_savedEnvironment;
    QString m_previousDir;
};

// Every test may change the variables of the lookup and the working directory.
void TestIniFile::init()
{
    m_previousDir = QDir::currentPath();
    for (const char *name :
        { "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "APPDATA", "PROGRAMDATA" })
        m_savedEnvironment.append({ name, qgetenv(name) });
}

void TestIniFile::cleanup()
{
    QDir::setCurrent(m_previousDir);
    for (const auto &[name, value] : std::as_const(m_savedEnvironment)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    m_savedEnvironment.clear();
}

void TestIniFile::readsValue_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("value");

    const QByteArray plain = "[BDados]\nTipo=MSSQL\n";
    QTest::newRow("plain") << plain << QByteArray("BDados") << QByteArray("Tipo") << true
                           << QByteArray("MSSQL");
    QTest::newRow("section name in another case")
        << plain << QByteArray("bdados") << QByteArray("Tipo") << true << QByteArray("MSSQL");
    QTest::newRow("key name in another case")
        << plain << QByteArray("BDados") << QByteArray("TIPO") << true << QByteArray("MSSQL");
    QTest::newRow("value keeps its case") << QByteArray("[s]\nk=Sim\n") << QByteArray("s")
                                          << QByteArray("k") << true << QByteArray("Sim");
    QTest::newRow("absent key") << plain << QByteArray("BDados") << QByteArray("Caminho") << false
                                << QByteArray();
    QTest::newRow("absent section")
        << plain << QByteArray("Outra") << QByteArray("Tipo") << false << QByteArray();
    QTest::newRow("empty value") << QByteArray("[s]\nk=\n") << QByteArray("s") << QByteArray("k")
                                 << true << QByteArray("");
    QTest::newRow("only blanks after equals") << QByteArray("[s]\nk= \t \n") << QByteArray("s")
                                              << QByteArray("k") << true << QByteArray("");
    QTest::newRow("blanks around names and value")
        << QByteArray("  [ s ]  \n \t k \t=  a b  \t\n") << QByteArray("s") << QByteArray("k")
        << true << QByteArray("a b");
    QTest::newRow("CR LF line ends") << QByteArray("[s]\r\nk=v\r\nm=w\r\n") << QByteArray("s")
                                     << QByteArray("m") << true << QByteArray("w");
    QTest::newRow("last line without line end")
        << QByteArray("[s]\nk=v") << QByteArray("s") << QByteArray("k") << true << QByteArray("v");
    QTest::newRow("equals sign in the value") << QByteArray("[s]\nk=a=b\n") << QByteArray("s")
                                              << QByteArray("k") << true << QByteArray("a=b");
    QTest::newRow("quotes kept") << QByteArray("[s]\nk=\"a b\"\n") << QByteArray("s")
                                 << QByteArray("k") << true << QByteArray("\"a b\"");
    QTest::newRow("Windows-1252 bytes kept")
        << QByteArray("[s]\nk=N\xE3o \x81\x9D\xFF\n") << QByteArray("s") << QByteArray("k") << true
        << QByteArray("N\xE3o \x81\x9D\xFF");
    QTest::newRow("semicolon comment") << QByteArray("[s]\n;k=1\nk=2\n") << QByteArray("s")
                                       << QByteArray("k") << true << QByteArray("2");
    QTest::newRow("indented semicolon comment") << QByteArray("[s]\n   ;k=1\n") << QByteArray("s")
                                                << QByteArray("k") << false << QByteArray();
    QTest::newRow("hash comment") << QByteArray("[s]\n#k=1\n") << QByteArray("s")
                                  << QByteArray("#k") << false << QByteArray();
    QTest::newRow("semicolon inside a value is no comment")
        << QByteArray("[s]\nk=a;b\n") << QByteArray("s") << QByteArray("k") << true
        << QByteArray("a;b");
    QTest::newRow("commented-out section hides nothing")
        << QByteArray(";[s]\n[s]\nk=v\n") << QByteArray("s") << QByteArray("k") << true
        << QByteArray("v");
    QTest::newRow("keys of a commented-out section belong to none")
        << QByteArray(";[s]\nk=v\n") << QByteArray("s") << QByteArray("k") << false << QByteArray();
    QTest::newRow("first of a repeated key") << QByteArray("[s]\nk=1\nK=2\n") << QByteArray("s")
                                             << QByteArray("k") << true << QByteArray("1");
    // The private-profile reader looks a key up in the first section of that name only.
    QTest::newRow("repeated section ignored")
        << QByteArray("[s]\nk=1\n[t]\n[S]\nk=2\nm=3\n") << QByteArray("s") << QByteArray("m")
        << false << QByteArray();
    QTest::newRow("section after a repeated one")
        << QByteArray("[s]\n[s]\n[t]\nk=v\n") << QByteArray("t") << QByteArray("k") << true
        << QByteArray("v");
    QTest::newRow("key before any section")
        << QByteArray("k=v\n[s]\n") << QByteArray("s") << QByteArray("k") << false << QByteArray();
    QTest::newRow("line without equals") << QByteArray("[s]\nk\nk=v\n") << QByteArray("s")
                                         << QByteArray("k") << true << QByteArray("v");
    QTest::newRow("empty key name")
        << QByteArray("[s]\n=v\n") << QByteArray("s") << QByteArray("") << false << QByteArray();
    QTest::newRow("text after the closing bracket")
        << QByteArray("[s] ; kind\nk=v\n") << QByteArray("s") << QByteArray("k") << true
        << QByteArray("v");
    QTest::newRow("bracket without its closing one starts no section") << QByteArray(
        "[s]\n[t\nk=v\n") << QByteArray("s") << QByteArray("k") << true << QByteArray("v");
    QTest::newRow("section name with a space")
        << QByteArray("[Driver PARADOX]\nNET DIR=/srv/net\n") << QByteArray("driver paradox")
        << QByteArray("net dir") << true << QByteArray("/srv/net");
    QTest::newRow("UTF-8 byte order mark")
        << QByteArray("\xEF\xBB\xBF[BDados]\nTipo=MSSQL\n") << QByteArray("BDados")
        << QByteArray("Tipo") << true << QByteArray("MSSQL");
    QTest::newRow("byte order mark not at the start is data")
        << QByteArray("[s]\nk=\xEF\xBB\xBFv\n") << QByteArray("s") << QByteArray("k") << true
        << QByteArray("\xEF\xBB\xBFv");
    QTest::newRow("empty file") << QByteArray() << QByteArray("s") << QByteArray("k") << false
                                << QByteArray();
}

void TestIniFile::readsValue()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(bool, present);
    QFETCH(QByteArray, value);

    const std::optional<QByteArray> read = engine::IniFile::parse(file).value(section, key);
    QCOMPARE(read.has_value(), present);
    if (present)
        QCOMPARE(*read, value);
}

void TestIniFile::keepsFileOrder()
{
    const engine::IniFile ini = engine::IniFile::parse("[Loja]\nDRIVER=MSSQL\nhost=a\nPORT=1433\n"
                                                       "HOST=b\n[Dravik]\nDRIVER=INTRBASE\n"
                                                       "[loja]\nUSER=x\n");
    QCOMPARE(ini.sections(), QList<QByteArray>({ "Loja", "Dravik" }));
    using Entries = QList<QPair<QByteArray, QByteArray>>;
    QCOMPARE(ini.entries("LOJA"),
        Entries({ { "DRIVER", "MSSQL" }, { "host", "a" }, { "PORT", "1433" } }));
    QVERIFY(ini.hasSection("dravik"));
    QVERIFY(!ini.hasSection("Outro"));
    QCOMPARE(ini.entries("Outro"), Entries());
}

// A file cut anywhere (a copy that stopped, a disk that filled) reads as what it still holds:
// each key found has a beginning of its full value, and no key turns up that the file lacks.
void TestIniFile::readsEveryPrefix()
{
    const QByteArray whole
        = "\xEF\xBB\xBF; settings\r\n[BDados]\r\nTipo = MSSQL\r\nCaminho=Loja\r\n"
          "[Interbase]\r\nSenha=a=b\r\n[BDados]\r\nTipo=Standard\r\n";
    const engine::IniFile full = engine::IniFile::parse(whole);
    for (qsizetype size = 0; size <= whole.size(); ++size) {
        const engine::IniFile cut = engine::IniFile::parse(whole.left(size));
        for (const QByteArray &section : cut.sections()) {
            QVERIFY(full.hasSection(section));
            for (const auto &[key, value] : cut.entries(section)) {
                const std::optional<QByteArray> fullValue = full.value(section, key);
                QVERIFY2(fullValue && fullValue->startsWith(value),
                    qPrintable(QStringLiteral("cut at %1: %2").arg(size).arg(key)));
            }
        }
    }
    QCOMPARE(engine::IniFile::parse(whole.left(whole.size() - 2)).value("BDados", "Tipo"),
        std::optional<QByteArray>("MSSQL"));
}

void TestIniFile::readsAbsentFileAsEmpty()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(engine::IniFile::load(dir.filePath(QStringLiteral("absent.ini"))).sections().isEmpty());
    // A directory where the file should be cannot be read either.
    QVERIFY(engine::IniFile::load(dir.path()).sections().isEmpty());

    const QString path = dir.filePath(QStringLiteral("present.ini"));
    writeFile(path, "[s]\r\nk=v\r\n");
    QCOMPARE(engine::IniFile::load(path).value("s", "k"), std::optional<QByteArray>("v"));
}

void TestIniFile::stripsMatchingQuotesWhenAsked_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("stripped");
    QTest::newRow("double quotes")
        << QByteArray("\"C:\\Sistemas\\Dados\"") << QByteArray("C:\\Sistemas\\Dados");
    QTest::newRow("single quotes") << QByteArray("'Standard'") << QByteArray("Standard");
    QTest::newRow("blanks inside the quotes stay")
        << QByteArray("\" a b \"") << QByteArray(" a b ");
    QTest::newRow("blanks outside the quotes go")
        << QByteArray("  \"Vazio\"  ") << QByteArray("Vazio");
    QTest::newRow("empty quotes give the empty text") << QByteArray("\"\"") << QByteArray("");
    QTest::newRow("a lone quote stays") << QByteArray("\"") << QByteArray("\"");
    QTest::newRow("an opening quote alone stays") << QByteArray("\"abc") << QByteArray("\"abc");
    QTest::newRow("a closing quote alone stays") << QByteArray("abc\"") << QByteArray("abc\"");
    QTest::newRow("different quotes stay") << QByteArray("\"abc'") << QByteArray("\"abc'");
    QTest::newRow("quotes inside stay") << QByteArray("a\"b\"c") << QByteArray("a\"b\"c");
    QTest::newRow("one pair only") << QByteArray("\"\"x\"\"") << QByteArray("\"x\"");
}

void TestIniFile::stripsMatchingQuotesWhenAsked()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, stripped);
    const QByteArray file = "[s]\r\nk=" + value + "\r\n";
    QCOMPARE(engine::IniFile::parse(file, engine::IniFile::Quotes::Stripped).value("s", "k"),
        std::optional<QByteArray>(stripped));
    QCOMPARE(
        engine::IniFile::parse(file).value("s", "k"), std::optional<QByteArray>(value.trimmed()));
}

// A file that is there and cannot be read is no file that says nothing: the defaults it would
// give instead point the user at the wrong cause.
void TestIniFile::refusesFileItCannotRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString path = dir.filePath(QStringLiteral("locked.ini"));
    writeFile(path, "[s]\r\nk=v\r\n");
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
            engine::IniFile::load(path);
        } catch (const engine::Error &error) {
            message = error.message();
        }
    }
    QCOMPARE(message,
        QStringLiteral("cannot read '%1': %2").arg(QDir::toNativeSeparators(path), reason));
}

// Names are looked up by hash, so a file of many keys reads in time linear in its size; with a
// lookup per earlier key, 20,000 keys took seconds. (bench_ini_file measures it.) This checks
// that every key of such a file is found, first occurrences winning.
void TestIniFile::findsKeysOfALargeFile()
{
    QByteArray file = "[BDados]\r\n";
    for (int i = 0; i < 20000; ++i)
        file += "Chave" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    file += "chave7=repeated\r\n[bdados]\r\nChave8=ignored\r\n";
    const engine::IniFile ini = engine::IniFile::parse(file);
    QCOMPARE(ini.entries("BDados").size(), 20000);
    for (int i = 0; i < 20000; i += 997)
        QCOMPARE(ini.value("BDados", "CHAVE" + QByteArray::number(i)),
            std::optional<QByteArray>(QByteArray::number(i)));
    QCOMPARE(ini.value("BDados", "Chave7"), std::optional<QByteArray>("7"));
    QCOMPARE(ini.value("BDados", "Chave8"), std::optional<QByteArray>("8"));
}

void TestIniFile::findsConfigFile_data()
{
    // Folders are relative to the temporary directory; "-" leaves the variable unset and ""
    // sets it empty. `files` are the files made there; `found` is the expected one, "" none.
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("configDirs");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("found");

    const auto row = [](const char *name, const char *home, const char *dirs,
                         const QStringList &files, const QString &found) {
        QTest::newRow(name) << QString::fromLatin1(home) << QString::fromLatin1(dirs) << files
                            << found;
    };
    const QString inHome = QStringLiteral("home/zerar-estoque/aliases.ini");
    const QString inA = QStringLiteral("a/zerar-estoque/aliases.ini");
    const QString inB = QStringLiteral("b/zerar-estoque/aliases.ini");
    const QString inDotConfig = QStringLiteral("fakehome/.config/zerar-estoque/aliases.ini");
    row("home first", "home", "a:b", { inHome, inA, inB }, inHome);
    row("first of the dirs", "home", "a:b", { inA, inB }, inA);
    row("later dir", "home", "a:b", { inB }, inB);
    row("empty entries skipped", "home", "::b:", { inB }, inB);
    row("none", "home", "a:b", {}, QString());
    row("another file of the folder is not it", "home", "a",
        { QStringLiteral("home/zerar-estoque/zerar-estoque.ini") }, QString());
    row("folder of the name is not a file", "home", "a:b", { inA + QStringLiteral("/x"), inB },
        inB);
    row("unset home is ~/.config", "-", "a", { inDotConfig, inA }, inDotConfig);
    row("empty home is ~/.config", "", "a", { inDotConfig, inA }, inDotConfig);
    // Relative values would resolve against the working directory, here the temporary one.
    row("relative dirs ignored", "home", "@a:b", { inA, inB }, inB);
    row("relative home is ~/.config", "@home", "a", { inHome, inDotConfig, inA }, inDotConfig);
}

void TestIniFile::findsConfigFile()
{
#ifdef Q_OS_WIN
    QSKIP("Windows looks in %APPDATA% and %PROGRAMDATA%, not in the XDG directories");
#endif
    QFETCH(QString, configHome);
    QFETCH(QString, configDirs);
    QFETCH(QStringList, files);
    QFETCH(QString, found);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));

    // "@name" stands for the relative path "name".
    const auto place = [&](const QString &entry) {
        return (entry.startsWith(u'@') ? entry.mid(1) : dir.filePath(entry)).toLocal8Bit();
    };
    qputenv("HOME", dir.filePath(QStringLiteral("fakehome")).toLocal8Bit());
    if (configHome == u"-")
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome.isEmpty() ? QByteArray() : place(configHome));
    QList<QByteArray> dirs;
    for (const QString &entry : configDirs.split(u':'))
        dirs.append(entry.isEmpty() ? QByteArray() : place(entry));
    qputenv("XDG_CONFIG_DIRS", dirs.join(':'));

    for (const QString &file : std::as_const(files))
        writeFile(dir.filePath(file), "[s]\n");

    QCOMPARE(engine::findConfigFile(QStringLiteral("aliases.ini")),
        found.isEmpty() ? QString() : dir.filePath(found));
}

void TestIniFile::findsConfigFileOnWindows_data()
{
    // As findsConfigFile_data, for %APPDATA% (the user's) and %PROGRAMDATA% (the machine's).
    QTest::addColumn<QString>("appData");
    QTest::addColumn<QString>("programData");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("found");

    const QString inUser = QStringLiteral("Roaming/zerar-estoque/aliases.ini");
    const QString inMachine = QStringLiteral("ProgramData/zerar-estoque/aliases.ini");
    QTest::newRow("the user's first")
        << "Roaming"
        << "ProgramData" << QStringList { inUser, inMachine } << inUser;
    QTest::newRow("then the machine's") << "Roaming"
                                        << "ProgramData" << QStringList { inMachine } << inMachine;
    QTest::newRow("APPDATA unset")
        << "-"
        << "ProgramData" << QStringList { inUser, inMachine } << inMachine;
    QTest::newRow("relative APPDATA ignored")
        << "@Roaming"
        << "ProgramData" << QStringList { inUser, inMachine } << inMachine;
    QTest::newRow("none") << "Roaming"
                          << "ProgramData" << QStringList {} << QString();
}

void TestIniFile::findsConfigFileOnWindows()
{
#ifndef Q_OS_WIN
    QSKIP("only the Windows build looks in %APPDATA% and %PROGRAMDATA%");
#endif
    QFETCH(QString, appData);
    QFETCH(QString, programData);
    QFETCH(QStringList, files);
    QFETCH(QString, found);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto place = [&](const QString &entry) {
        return QDir::toNativeSeparators(entry.startsWith(u'@') ? entry.mid(1) : dir.filePath(entry))
            .toLocal8Bit();
    };
    if (appData == u"-")
        qunsetenv("APPDATA");
    else
        qputenv("APPDATA", place(appData));
    qputenv("PROGRAMDATA", place(programData));
    for (const QString &file : std::as_const(files))
        writeFile(dir.filePath(file), "[s]\n");

    QCOMPARE(engine::findConfigFile(QStringLiteral("aliases.ini")),
        found.isEmpty() ? QString() : QDir::toNativeSeparators(dir.filePath(found)));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"
