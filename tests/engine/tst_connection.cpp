/*
 * Tests how a connection gathers its configuration, opens, closes and treats the data sets that
 * hang on it. init() runs before each test and leaves the configuration folders empty, so a test
 * that needs an alias writes aliases.ini first and opens the connection afterwards. Where only the
 * configuration matters, the driver RECORDER takes the place of a real store and recordedLines()
 * tells which lines reached it; other tests make small Paradox tables in a temporary folder and
 * open them through Table or Query. LosingSession wraps a real session to play one whose link has
 * broken.
 */
#include "core/builtin_drivers.h"
#include "engine/connection.h"
#include "engine/dataset.h"
#include "engine/error.h"
#include "engine/ini_file.h"
#include "tests/config_folders.h"
#include "tests/engine/dataset_support.h"
#include "tests/unprivileged.h"
#include "tests/write_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace engine;
using namespace datasettest;

using testsupport::writeFile;

namespace {

ParamLines lines(const QStringList &texts)
{
    ParamLines result;
    for (const QString &text : texts)
        result.add(text);
    return result;
}

// A directory session that says it has lost its store once the test declares every session
// up to its own number dead, as a server session does after a broken link.
class LosingSession : public Session
{
public:
    // Owns the real session, but only points at the test's counter, which must outlive it.
    LosingSession(std::unique_ptr<Session> base, int number, const int *deadUpTo)
        : m_base(std::move(base)), m_number(number), m_deadUpTo(deadUpTo)
    { }
    // Tables and statements go on to the real session even when this one counts as lost; only
    // lost() tells the connection of it.
    std::unique_ptr<TableHandle> openTable(const QString &name) override
    {
        return m_base->openTable(name);
    }
    std::unique_ptr<RowCursor> execute(const QString &sql, const QList<BoundParam> &params) override
    {
        return m_base->execute(sql, params);
    }
    // Works out the answer at each call, so a test can kill a session that is already open:
    // session 1 is alive while the counter is 0 and lost once it is 1, and session 2 is then still
    // alive.
    bool lost() const override { return m_number <= *m_deadUpTo; }

private:
    std::unique_ptr<Session> m_base;
    int m_number;
    const int *m_deadUpTo;
};

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void mergesLinesByName_data();
    void mergesLinesByName();
    void readsValueOfFirstLineOfName();

    void refusesChangesWhileOpen_data();
    void refusesChangesWhileOpen();
    void driverAndAliasAreOneText();

    void namesAliasThatIsNotConfigured_data();
    void namesAliasThatIsNotConfigured();
    void mergesDriverAliasAndProgramLines();
    void usesFirstConfigurationFileFound_data();
    void usesFirstConfigurationFileFound();
    void namesMissingDirectory();
    void namesDirectoryItCannotRead_data();
    void namesDirectoryItCannotRead();
    void opensWorkingDirectoryWithoutPathLine();
    void opensAliasOfStandardDriver();
    void namesDriverNotInstalled();

    void openingDataSetOpensConnection();
    void closingConnectionClosesDataSets();
    void failedOpenLeavesConnectionClosedAndConfigured();
    void lostSessionIsOpenedAnew();

private:
    QTemporaryDir m_config;
};

// Every test gets its own empty XDG configuration, so no aliases.ini of the machine is read.
void TestConnection::init()
{
    QVERIFY(m_config.isValid());
    // Removes the folder itself with whatever the last test wrote; the mkpath() calls make it
    // again along with its two subfolders.
    QDir(m_config.path()).removeRecursively();
    QDir().mkpath(m_config.filePath(QStringLiteral("home")));
    QDir().mkpath(m_config.filePath(QStringLiteral("dirs")));
    testsupport::useConfigFolders(
        m_config.filePath(QStringLiteral("home")), m_config.filePath(QStringLiteral("dirs")));
    registerRecorder();
}

void TestConnection::mergesLinesByName_data()
{
    QTest::addColumn<QStringList>("base");
    QTest::addColumn<QStringList>("overrides");
    QTest::addColumn<QStringList>("merged");
    // The base holds the weaker lines, the overrides the stronger ones. A replaced line keeps its
    // place, so USER NAME stays between SERVER NAME and CHARSET.
    QTest::newRow("program line replaces alias line in its place")
        << QStringList { "SERVER NAME=a:/x.fdb", "USER NAME=guest", "CHARSET=WIN1252" }
        << QStringList { "USER NAME=SYSDBA" }
        << QStringList { "SERVER NAME=a:/x.fdb", "USER NAME=SYSDBA", "CHARSET=WIN1252" };
    // The overriding line is taken whole, with its own spelling of the name: password=new, not
    // PASSWORD=new.
    QTest::newRow("names match without regard to case")
        << QStringList { "PASSWORD=old" } << QStringList { "password=new" }
        << QStringList { "password=new" };
    QTest::newRow("new names are appended in order")
        << QStringList { "PATH=/a" } << QStringList { "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE" }
        << QStringList { "PATH=/a", "DEFAULT DRIVER=PARADOX", "ENABLE BCD=FALSE" };
    // PATH stands at the first and third place of the base. The override goes into the first and
    // the third is dropped, so no old value is left behind the new one.
    QTest::newRow("a name given twice below keeps one line") << QStringList { "PATH=/a", "X=1",
        "PATH=/b" } << QStringList { "PATH=/c" } << QStringList { "PATH=/c", "X=1" };
    QTest::newRow("nothing to merge")
        << QStringList { "A=1" } << QStringList {} << QStringList { "A=1" };
}

void TestConnection::mergesLinesByName()
{
    QFETCH(QStringList, base);
    QFETCH(QStringList, overrides);
    QFETCH(QStringList, merged);
    QCOMPARE(lines(base).mergedWith(lines(overrides)).lines(), merged);
}

void TestConnection::readsValueOfFirstLineOfName()
{
    const ParamLines params = lines({ "USER NAME=sa", "password=", "PATH= C:\\Dados ", "NOVALUE" });
    QCOMPARE(params.value("user name"), QStringLiteral("sa"));
    QCOMPARE(params.value("PASSWORD"), QString());
    QVERIFY(params.contains("Password"));
    // Nothing is trimmed: the spaces around the path belong to the value.
    QCOMPARE(params.value("path"), QStringLiteral(" C:\\Dados "));
    QVERIFY(params.contains("NOVALUE"));
    QVERIFY(!params.contains("SERVER NAME"));
}

void TestConnection::refusesChangesWhileOpen_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("params") << 0 << "Confeccao: cannot change Params while the connection is open";
    QTest::newRow("driver") << 1
                            << "Confeccao: cannot change DriverName while the connection is open";
    QTest::newRow("alias") << 2
                           << "Confeccao: cannot change AliasName while the connection is open";
}

void TestConnection::refusesChangesWhileOpen()
{
    QFETCH(int, change);
    QFETCH(QString, message);
    Connection connection(QStringLiteral("Confeccao"));
    connection.setDriverName(QStringLiteral("RECORDER"));
    connection.editParams().add(QStringLiteral("A=1"));
    connection.open();
    try {
        switch (change) {
        case 0:
            connection.editParams().add(QStringLiteral("B=2"));
            break;
        case 1:
            connection.setDriverName(QStringLiteral("STANDARD"));
            break;
        case 2:
            connection.setAliasName(QStringLiteral("Dravik"));
            break;
        }
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
    }
    // A refused change must leave no trace: params and driver are those given before opening.
    // Closing lifts the refusal, and B=2 is then added after A=1.
    QCOMPARE(connection.params().lines(), QStringList { "A=1" });
    QCOMPARE(connection.driverName(), QStringLiteral("RECORDER"));
    connection.close();
    connection.editParams().add(QStringLiteral("B=2"));
    QCOMPARE(connection.params().lines(), (QStringList { "A=1", "B=2" }));
}

void TestConnection::driverAndAliasAreOneText()
{
    // A new connection names the driver STANDARD. Driver name and alias exclude each other:
    // setting either one empties the other, so the one set last stands.
    Connection connection(QStringLiteral("Confeccao"));
    QCOMPARE(connection.driverName(), QStringLiteral("STANDARD"));
    QCOMPARE(connection.aliasName(), QString());
    connection.setAliasName(QStringLiteral("Dravik"));
    QCOMPARE(connection.driverName(), QString());
    QCOMPARE(connection.aliasName(), QStringLiteral("Dravik"));
    connection.setDriverName(QStringLiteral("STANDARD"));
    QCOMPARE(connection.aliasName(), QString());
    QCOMPARE(connection.driverName(), QStringLiteral("STANDARD"));
}

void TestConnection::namesAliasThatIsNotConfigured_data()
{
    QTest::addColumn<QByteArray>("file"); // aliases.ini in XDG_CONFIG_HOME; empty: none
    QTest::addColumn<QString>("message"); // %1: the file's path
    // Three ways to fail, each with its own message: no file at all, a file without the section,
    // and a section without a DRIVER line. Only the last two have a file to name, so only they
    // hold %1.
    QTest::newRow("no aliases.ini")
        << QByteArray()
        << "Alias 'Dravik' is not configured: no zerar-estoque/aliases.ini in "
            + engine::configDirectoriesText();
    QTest::newRow("no section of that name")
        << QByteArray("[Outro]\nDRIVER=INTRBASE\n")
        << "Alias 'Dravik' is not configured: no section [Dravik] in '%1'";
    QTest::newRow("section without driver")
        << QByteArray("[Dravik]\nSERVER NAME=localhost:/x.fdb\n")
        << "Alias 'Dravik' names no driver: no DRIVER line in section [Dravik] of '%1'";
}

void TestConnection::namesAliasThatIsNotConfigured()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    const QString path = m_config.filePath(QStringLiteral("home/zerar-estoque/aliases.ini"));
    if (!file.isEmpty())
        writeFile(path, file);
    Connection connection(QStringLiteral("Confeccao"));
    connection.setAliasName(QStringLiteral("Dravik"));
    try {
        connection.open();
        QFAIL("no error raised");
    } catch (const Error &error) {
        // arg() is called only when the message has a %1, as QString warns when there is no place
        // to fill. The path is compared with the platform's own separators, as the message shows
        // it.
        QCOMPARE(error.message(),
            message.contains(u"%1") ? message.arg(QDir::toNativeSeparators(path)) : message);
    }
    QVERIFY(!connection.connected());
}

void TestConnection::mergesDriverAliasAndProgramLines()
{
    // Three layers, the weakest first: the driver's section, the alias's section, the program's
    // lines. NET DIR shows the first step, where /alias/net replaces /srv/net in its place; USER
    // NAME shows the second, where SYSDBA replaces guest.
    writeFile(m_config.filePath(QStringLiteral("home/zerar-estoque/aliases.ini")),
        "[Driver RECORDER]\nCODEPAGE=1251\nNET DIR=/srv/net\n"
        "[Dravik]\nDRIVER=recorder\nSERVER NAME=db:/stock.fdb\nUSER NAME=guest\n"
        "NET DIR=/alias/net\n");
    Connection connection(QStringLiteral("Confeccao"));
    // The alias is dravik here and [Dravik] in the file, and its driver is recorder where the
    // section says RECORDER: neither name depends on case.
    connection.setAliasName(QStringLiteral("dravik"));
    connection.editParams().add(QStringLiteral("user name=SYSDBA"));
    connection.editParams().add(QStringLiteral("password=x"));
    connection.open();
    // The DRIVER line chooses the driver and is not passed on to it. CODEPAGE comes first because
    // the driver's section is the base of the merge, and password last because no layer below has
    // it.
    QCOMPARE(recordedLines().lines(),
        (QStringList { "CODEPAGE=1251", "NET DIR=/alias/net", "SERVER NAME=db:/stock.fdb",
            "user name=SYSDBA", "password=x" }));
}

void TestConnection::usesFirstConfigurationFileFound_data()
{
    QTest::addColumn<QStringList>("present"); // folders holding a zerar-estoque/aliases.ini
    QTest::addColumn<QString>("used");
#ifdef Q_OS_WIN
    // %APPDATA% is "home" and %PROGRAMDATA% "dirs" (useConfigFolders()); no list of folders.
    QTest::newRow("APPDATA first") << QStringList { "home", "dirs" } << "home";
    QTest::newRow("then PROGRAMDATA") << QStringList { "dirs" } << "dirs";
#else
    QTest::newRow("XDG_CONFIG_HOME first") << QStringList { "home", "dirs/a", "dirs/b" } << "home";
    QTest::newRow("then XDG_CONFIG_DIRS in order")
        << QStringList { "dirs/a", "dirs/b" } << "dirs/a";
    QTest::newRow("a later directory") << QStringList { "dirs/b" } << "dirs/b";
#endif
}

void TestConnection::usesFirstConfigurationFileFound()
{
    QFETCH(QStringList, present);
    QFETCH(QString, used);
    // Gives XDG_CONFIG_DIRS two folders, parted by a colon and searched from left to right.
    qputenv("XDG_CONFIG_DIRS",
        (m_config.filePath(QStringLiteral("dirs/a")) + u':'
            + m_config.filePath(QStringLiteral("dirs/b")))
            .toUtf8());
    // Each file carries the name of its own folder in FROM, so the recorded line tells which file
    // was read.
    for (const QString &folder : present)
        writeFile(m_config.filePath(folder + QStringLiteral("/zerar-estoque/aliases.ini")),
            "[Dravik]\nDRIVER=RECORDER\nFROM=" + folder.toUtf8() + "\n");
    Connection connection(QStringLiteral("Confeccao"));
    connection.setAliasName(QStringLiteral("Dravik"));
    connection.open();
    QCOMPARE(recordedLines().value(QStringLiteral("FROM")), used);
}

void TestConnection::namesMissingDirectory()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("Sistemas/Dados"));
    Connection connection(QStringLiteral("Confeccao"));
    connection.editParams().add(QStringLiteral("PATH=") + missing);
    connection.editParams().add(QStringLiteral("DEFAULT DRIVER=PARADOX"));
    connection.editParams().add(QStringLiteral("ENABLE BCD=FALSE"));
    try {
        connection.open();
        QFAIL("no error raised");
    } catch (const Error &error) {
        QCOMPARE(error.message(),
            QStringLiteral("Directory '%1' does not exist").arg(QDir::toNativeSeparators(missing)));
    }
    QVERIFY(!connection.connected());
}

void TestConnection::namesDirectoryItCannotRead_data()
{
    QTest::addColumn<int>("permissions");
    // Owner and others get the same bits, so a case holds whether the user that opens the folder
    // owns it or not. Listing a folder needs the read bit and reaching a file in it the search
    // bit, and each case lacks at least one.
    QTest::newRow("no permission at all") << 0;
    QTest::newRow("read but no search") << int(QFileDevice::ReadOther | QFileDevice::ReadOwner);
    QTest::newRow("search but no read") << int(QFileDevice::ExeOther | QFileDevice::ExeOwner);
}

// A folder that cannot be listed or searched looks empty, and its tables would be "not found".
void TestConnection::namesDirectoryItCannotRead()
{
#ifdef Q_OS_WIN
    QSKIP("no POSIX permissions on Windows, and wine run as root lists every folder");
#endif
    QFETCH(int, permissions);
    QTemporaryDir dir;
    // QTemporaryDir gives its folder to the owner alone. Without read and search for others, an
    // unprivileged user would be stopped here and never get to Dados.
    QVERIFY(QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString dados = dir.filePath(QStringLiteral("Dados"));
    QVERIFY(QDir().mkpath(dados));
    makeTable(dados, QStringLiteral("Cad_Grupos.DB"), { alpha("Grupo", 5) }, { { "G1" } });
    QVERIFY(QFile::setPermissions(dados, QFileDevice::Permissions(permissions)));
    Connection connection(QStringLiteral("Confeccao"));
    connection.editParams().add(QStringLiteral("PATH=") + dados);
    // Stays empty if nothing is raised, so the comparison at the end fails then too.
    QString message;
    {
        // Root passes over permission bits, so the opening must run without its privileges. The
        // guard lasts for this block only and is gone when the permissions are restored.
        const testsupport::AsUnprivileged unprivileged;
        try {
            connection.open();
        } catch (const Error &error) {
            message = error.message();
        }
    }
    // Restored before the comparisons, since a failing one leaves the function at once and the
    // temporary folder could then not be emptied and removed.
    QVERIFY(QFile::setPermissions(
        dados, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QCOMPARE(
        message, QStringLiteral("Directory '%1' cannot be read: Permission denied").arg(dados));
    QVERIFY(!connection.connected());
}

void TestConnection::opensWorkingDirectoryWithoutPathLine()
{
    QTemporaryDir dir;
    // The file is CAD_GRUPOS.DB and the table is asked for as Cad_Grupos, so the opening also
    // needs a search without regard to case.
    makeTable(dir.path(), QStringLiteral("CAD_GRUPOS.DB"),
        { alpha("Grupo", 5), alpha("Supergrupo", 2) }, { { "G0001", "01" } });
    // The working directory belongs to the whole process, so it is changed for the opening only
    // and put back on both ways out, before a comparison can leave the function.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    Connection connection(QStringLiteral("Confeccao"));
    Table table(QStringLiteral("TGrupos"), &connection);
    table.setTableName(QStringLiteral("Cad_Grupos"));
    Field *grupo = table.addField(
        QStringLiteral("TGruposGrupo"), QStringLiteral("Grupo"), FieldKind::String, 5);
    try {
        table.open();
    } catch (...) {
        QDir::setCurrent(previous);
        throw;
    }
    QDir::setCurrent(previous);
    QCOMPARE(grupo->asString(), QStringLiteral("G0001"));
}

void TestConnection::opensAliasOfStandardDriver()
{
    QTemporaryDir dir;
    makeTable(dir.path(), QStringLiteral("Cad_Grupos.DB"),
        { alpha("Grupo", 5), alpha("Supergrupo", 2) }, { { "G0002", "02" } });
    // An alias may name STANDARD, which then takes its PATH line from the section; the program
    // adds no lines of its own.
    writeFile(m_config.filePath(QStringLiteral("home/zerar-estoque/aliases.ini")),
        "[Local]\nDRIVER=STANDARD\nPATH=" + dir.path().toUtf8() + "\n");
    Connection connection(QStringLiteral("Confeccao"));
    connection.setAliasName(QStringLiteral("Local"));
    Table table(QStringLiteral("TGrupos"), &connection);
    table.setTableName(QStringLiteral("cad_grupos"));
    Field *supergrupo = table.addField(
        QStringLiteral("TGruposSupergrupo"), QStringLiteral("Supergrupo"), FieldKind::String, 2);
    table.open();
    QCOMPARE(supergrupo->asString(), QStringLiteral("02"));
}

void TestConnection::namesDriverNotInstalled()
{
    Connection connection(QStringLiteral("Confeccao"));
    connection.setDriverName(QStringLiteral("DBASE"));
    QVERIFY_THROWS_EXCEPTION(Error, connection.open());
    try {
        connection.open();
    } catch (const Error &error) {
        QCOMPARE(error.message(), QStringLiteral("Driver 'DBASE' is not installed"));
    }
}

void TestConnection::openingDataSetOpensConnection()
{
    QTemporaryDir dir;
    makeTable(dir.path(), QStringLiteral("Cad_Grupos.DB"),
        { alpha("Grupo", 5), alpha("Supergrupo", 2) }, { { "G0001", "01" } });
    Connection connection(QStringLiteral("Confeccao"));
    connection.editParams().add(QStringLiteral("PATH=") + dir.path());
    Query query(QStringLiteral("QGrupos"), &connection);
    query.setSql({ QStringLiteral("SELECT Grupo FROM Cad_Grupos") });
    query.addField(QStringLiteral("QGruposGrupo"), QStringLiteral("Grupo"), FieldKind::String, 5);
    // Opening the query opens the connection, but closing the query does not close the connection
    // again.
    QVERIFY(!connection.connected());
    query.open();
    QVERIFY(connection.connected());
    QCOMPARE(query.fieldByName(QStringLiteral("Grupo"))->asString(), QStringLiteral("G0001"));
    query.close();
    QVERIFY(connection.connected());
}

void TestConnection::closingConnectionClosesDataSets()
{
    QTemporaryDir dir;
    makeTable(dir.path(), QStringLiteral("Cad_Grupos.DB"),
        { alpha("Grupo", 5), alpha("Supergrupo", 2) }, { { "G0001", "01" } });
    Connection connection(QStringLiteral("Confeccao"));
    connection.editParams().add(QStringLiteral("PATH=") + dir.path());
    Table table(QStringLiteral("TGrupos"), &connection);
    table.setTableName(QStringLiteral("Cad_Grupos"));
    table.open();
    // Leaves a new record begun and not posted. Closing the connection must drop it, so the file
    // still has its one record afterwards, not two.
    table.insert();
    connection.close();
    QVERIFY(!table.active());
    QCOMPARE(readRows(dir.filePath(QStringLiteral("Cad_Grupos.DB"))).size(), 1);
}

// Part of the start-up contract: a failed opening keeps the configuration, and the next data
// set opening tries again with it.
void TestConnection::failedOpenLeavesConnectionClosedAndConfigured()
{
    QTemporaryDir dir;
    const QString later = dir.filePath(QStringLiteral("Dados"));
    Connection connection(QStringLiteral("Confeccao"));
    connection.editParams().add(QStringLiteral("PATH=") + later);
    // Fails because the folder is not there yet. The PATH line survives the failure, so once the
    // folder and its table are made the same connection opens without being set up again.
    QVERIFY_THROWS_EXCEPTION(Error, connection.open());
    QVERIFY(!connection.connected());
    QCOMPARE(connection.params().lines(), QStringList { QStringLiteral("PATH=") + later });
    QVERIFY(QDir().mkpath(later));
    makeTable(later, QStringLiteral("Cad_Grupos.DB"), { alpha("Grupo", 5) }, { { "G0009" } });
    Table table(QStringLiteral("TGrupos"), &connection);
    table.setTableName(QStringLiteral("Cad_Grupos"));
    table.open();
    QVERIFY(connection.connected());
}

// A server that went away leaves a session that can do nothing: the next opening must attach
// anew rather than fail on the dead one for the rest of the program's life.
void TestConnection::lostSessionIsOpenedAnew()
{
    QTemporaryDir dir;
    makeTable(dir.path(), QStringLiteral("Cad_Grupos.DB"), { alpha("Grupo", 5) }, { { "G0001" } });
    // Both counters are declared before the connection, so they outlive the sessions it holds.
    // opened numbers the sessions, and deadUpTo says up to which number they are lost.
    int opened = 0;
    int deadUpTo = 0;
    registerDriver(QStringLiteral("LOSING"), [&](const ParamLines &params) {
        // Wraps a real directory session, so tables open as usual. ++opened gives the first
        // session the number 1.
        return std::unique_ptr<Session>(
            std::make_unique<LosingSession>(openStandardSession(params), ++opened, &deadUpTo));
    });
    Connection connection(QStringLiteral("Confeccao"));
    connection.setDriverName(QStringLiteral("LOSING"));
    connection.editParams().add(QStringLiteral("PATH=") + dir.path());
    Table first(QStringLiteral("TGrupos"), &connection);
    first.setTableName(QStringLiteral("Cad_Grupos"));
    first.open();
    QCOMPARE(opened, 1);

    // Session 1 is now lost although nobody has closed the connection, and connected() must find
    // that out from the session itself.
    deadUpTo = 1;
    QVERIFY(!connection.connected());
    Table second(QStringLiteral("TGrupos2"), &connection);
    second.setTableName(QStringLiteral("Cad_Grupos"));
    second.addField(QStringLiteral("TGrupos2Grupo"), QStringLiteral("Grupo"), FieldKind::String, 5);
    // The opening finds session 1 lost and asks the driver for a new one, which gets number 2,
    // above deadUpTo, and so counts as alive.
    second.open();

    QCOMPARE(opened, 2);
    QVERIFY(connection.connected());
    // What was open on the dead session went with it.
    QVERIFY(!first.active());
    QVERIFY(second.active());
    QCOMPARE(second.fieldByName(QStringLiteral("Grupo"))->asString(), QStringLiteral("G0001"));
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
