// The read-only connection the balance tool opens the stock tables with: it writes nothing
// (no row, no file, no journal put back) and refuses a table whose journal holds an append
// that did not finish, rather than read the table half-way through it. Firebird rows run
// against the server named by ZE_TEST_FIREBIRD.
#include "engine/connection.h"
#include "engine/dataset.h"
#include "engine/error.h"
#include "paradox/append/journal.h"
#include "paradox/files/file_io.h"
#include "tests/engine/dataset_support.h"
#include "tests/engine/firebird_test_server.h"
#include "tests/faulty_file_system.h"
#include "tests/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>

using namespace engine;
using namespace datasettest;

namespace {

// Column order matters here: each row of EstoqueRows lists its values in this order. The same list
// builds the Paradox tables and the Firebird one, so both are tested with one layout.
QList<FieldDesc> estoqueFields()
{
    return { alpha("Produto", 15), field("Quantidade", FieldType::Number),
        field("Data", FieldType::Timestamp), alpha("Cancelado", 1) };
}

// The tests' expected numbers come from these rows. All quantities add up to 9, while Cancelado =
// 'F' up to 2 January keeps the first two rows and gives 5. The third row has a null Cancelado, so
// that filter drops it.
const QList<QVariantList> EstoqueRows = {
    { "P1", 2.0, at(2024, 1, 1), "F" },
    { "P1", 3.0, at(2024, 1, 2), "F" },
    { "P2", 4.0, at(2024, 1, 3), QVariant() },
};

// Every file of the folder with its bytes, so that a test sees a file made, removed or changed.
QMap<QString, QByteArray> folderBytes(const QString &dir)
{
    // Keyed by name, so comparing two snapshots does not depend on the order in which the folder
    // lists its files.
    QMap<QString, QByteArray> files;
    // Hidden files are listed too, so a dot file left behind would also show as a difference.
    // Subfolders are not looked into.
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(dir).filePath(name));
        // QFAIL returns without a value, which this function cannot do, so an unreadable file ends
        // the whole run instead of giving a snapshot with a gap in it.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(file.fileName()));
        files.insert(name, file.readAll());
    }
    return files;
}

// Call it before the connection opens, because setReadOnly raises an error on an open connection,
// as connectionHandsTheDriverItsOpenMode checks.
void readOnlyOn(Connection &connection, const QString &dir)
{
    connection.editParams().add(QStringLiteral("PATH=") + dir);
    connection.setReadOnly(true);
}

// Leaves the journal a keyed append leaves when its process dies after `writes` of its own
// writes (0: only the journal was written): the table's first record overwritten by then.
void leaveJournal(const QString &table, int writes)
{
    // The first record follows the header and the first block's 6-byte head
    // (engine/paradox/FORMAT.md 6).
    const qint64 firstRecord = paradox::TableReader(table).header().headerSize + 6;
    const int fd = paradox::io::openFile(table, O_RDWR);
    paradox::JournalHandle handle;
    try {
        // The added one accounts for the journal: 0 stops with the table untouched, 1 after the
        // first 8 bytes of the record, 2 after both pieces.
        testsupport::FaultyFileSystem stopping(
            testsupport::FaultyFileSystem::Fault::Stop, writes + 1);
        // The override lasts only to the end of the try block, so the closes below run without the
        // fault. Being declared after the object it refers to, it is also destroyed before it.
        const paradox::FileSystemOverride use(stopping);
        // The record is changed in two adjacent pieces of 8 bytes, so that a stop between them
        // leaves it with X bytes in front and its old bytes behind.
        paradox::writeJournaled(paradox::journalPath(table), { { fd, table } },
            { { 0, firstRecord, QByteArray(8, 'X') }, { 0, firstRecord + 8, QByteArray(8, 'Y') } },
            handle);
        // Returning normally would mean a finished append, and the callers would then be testing
        // the wrong state, so the run ends here.
        qFatal("the journaled writes did not stop");
    } catch (const testsupport::FaultyFileSystem::Stopped &) { }
    // The handle is declared outside the try block so that it can still be closed after the
    // exception. Closing it leaves the journal on disk, which refusesTableWithUnfinishedAppend
    // verifies before it goes on.
    handle.close();
    paradox::io::closeFile(fd);
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Each test makes its own folder, database or connection, so none depends on what
// another left.
class TestReadOnly : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readsAsAReadWriteConnectionReads();
    void refusesEveryWrite_data();
    void refusesEveryWrite();
    void refusesTableWithUnfinishedAppend_data();
    void refusesTableWithUnfinishedAppend();
    void readsPastJournalThatHoldsNoAppend_data();
    void readsPastJournalThatHoldsNoAppend();
    void tableOpensForReadingOnly_data();
    void tableOpensForReadingOnly();
    void connectionHandsTheDriverItsOpenMode();
    void openModeLine_data();
    void openModeLine();
    void firebirdRefusesEveryWrite();

private:
    // Why the Firebird test cannot run. Empty means that a server is there to use.
    QString m_noFirebird;
    testsupport::FirebirdServer m_server;
};

void TestReadOnly::initTestCase()
{
    // A missing server is no failure here: the reason is kept, and only firebirdRefusesEveryWrite
    // skips because of it.
    m_server = testsupport::FirebirdServer::fromEnvironment(&m_noFirebird);
    // Needed before connectionHandsTheDriverItsOpenMode, which opens a connection on the RECORDER
    // driver.
    registerRecorder();
}

void TestReadOnly::readsAsAReadWriteConnectionReads()
{
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields(), EstoqueRows);
    // Taken once the table is made and before the connection opens, so anything that opening,
    // reading or closing writes shows in the last comparison.
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    Connection connection("Confeccao");
    readOnlyOn(connection, dir.path());
    Query query("QEstoque", &connection);
    Field *quantidade = query.addField("QEstoqueQuantidade", "Q", FieldKind::Float);
    query.setSql({ "SELECT SUM(Quantidade) Q FROM Estoque", "WHERE Cancelado = 'F'",
        "  AND Data <= :Data" });
    // Exactly the timestamp of the second row, so the <= must include it: 2 + 3 = 5. With a strict
    // comparison the sum would be 2.
    query.paramByName("Data").setAsDateTime(at(2024, 1, 2));
    query.open();
    QCOMPARE(quantidade->asFloat(), 5.0);
    query.close();
    Table table("TEstoque", &connection);
    table.setTableName("Estoque");
    Field *produto = table.addField("TEstoqueProduto", "Produto", FieldKind::String, 15);
    table.open();
    QCOMPARE(produto->asString(), QStringLiteral("P1"));
    table.close();
    // Closed before the folder is compared, so that a write made on closing would be caught as
    // well.
    connection.close();
    QCOMPARE(folderBytes(dir.path()), before);
}

void TestReadOnly::refusesEveryWrite_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    // The two kinds of refusal read differently: insert() is refused in the name of the Table
    // component, the SQL statements in the name of the file.
    QTest::newRow("insert on the table") << "insert"
                                         << "TEstoque: cannot insert: the connection "
                                            "is read-only";
    QTest::newRow("INSERT statement")
        << "INSERT INTO Estoque (Produto, Quantidade) VALUES ('P9', 1)"
        << "Estoque.DB: the table is open read-only";
    QTest::newRow("INSERT ... SELECT")
        << "INSERT INTO Estoque (Produto) SELECT Produto FROM Estoque"
        << "Estoque.DB: the table is open read-only";
}

void TestReadOnly::refusesEveryWrite()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields(), EstoqueRows);
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    Connection connection("Confeccao");
    readOnlyOn(connection, dir.path());
    try {
        // The column holds either the word insert or a whole SQL statement. The comparison is
        // case-sensitive, so the INSERT statements go to the query branch.
        if (how == u"insert") {
            Table table("TEstoque", &connection);
            table.setTableName("Estoque");
            table.open();
            table.insert();
        } else {
            // Declared inside the branch, so the exception destroys the query before the
            // connection is closed below.
            Query query("QGrava", &connection);
            query.setSql({ how });
            query.execSql();
        }
        // QFAIL returns from the test and throws nothing, so the handler below sees only the
        // engine's own errors.
        QFAIL("nothing refused the write");
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
    }
    connection.close();
    QCOMPARE(folderBytes(dir.path()), before);
}

void TestReadOnly::refusesTableWithUnfinishedAppend_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("writes"); // of the append, after its journal
    QTest::newRow("table open, nothing written yet") << "table" << 0;
    QTest::newRow("table open, the record half written") << "table" << 1;
    QTest::newRow("query on the table") << "query" << 1;
    // Both pieces of the record are on disk by now, yet the journal is still there, so the append
    // counts as unfinished. The joined table Cad_Produtos has no journal, and the query must fail
    // all the same.
    QTest::newRow("query on another table joined with it") << "join" << 2;
}

// A writer would put the journal's old bytes back; the read-only connection must leave both
// the journal and the table as they are, and read nothing of the table.
void TestReadOnly::refusesTableWithUnfinishedAppend()
{
    QFETCH(QString, how);
    QFETCH(int, writes);
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields(), EstoqueRows);
    makeTable(dir.path(), "Cad_Produtos.DB", { alpha("Produto", 15) }, { { "P1" } });
    leaveJournal(dir.filePath("Estoque.DB"), writes);
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    // Makes sure the setup did leave a journal; without one there would be nothing to refuse.
    QVERIFY(before.contains("Estoque.DB-journal"));
    Connection connection("Confeccao");
    readOnlyOn(connection, dir.path());
    // The two values are given in one arg() call, which fills both in a single pass, so a percent
    // sign and digit in the folder's path would not be replaced in turn.
    const QString refusal = QStringLiteral(
        "%1: '%1-journal' beside it holds an append that did not finish, and a read-only "
        "connection does not read the table until it is put back: the next program that opens "
        "the table for writing does so, and so does 'pxtool dump \"%2\"'. Do not delete the "
        "journal; try again once it is gone")
                                .arg(QStringLiteral("Estoque.DB"),
                                    QDir::toNativeSeparators(dir.filePath("Estoque.DB")));
    try {
        if (how == u"table") {
            Table table("TEstoque", &connection);
            table.setTableName("Estoque");
            table.open();
        } else {
            Query query("QEstoque", &connection);
            query.setSql({ how == u"join" ? "SELECT COUNT(*) FROM Cad_Produtos p JOIN Estoque e "
                                            "ON e.Produto = p.Produto"
                                          : "SELECT COUNT(*) FROM Estoque" });
            query.open();
        }
        QFAIL("the table was read");
    } catch (const Error &error) {
        // A query's failure is the store's, as the store says it.
        QCOMPARE(error.message(), refusal);
    }
    connection.close();
    // The half-written bytes must still be in the table and the journal beside it must be
    // unchanged, which shows that nothing was put back.
    QCOMPARE(folderBytes(dir.path()), before);
}

void TestReadOnly::readsPastJournalThatHoldsNoAppend_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("emptied in place") << QByteArray(64, '\0');
    // The length is given because the text holds zero bytes: 4 + 1 + 3 + 7 = 15. Without it the
    // array would end at the first zero, after 5 bytes.
    QTest::newRow("cut short while it was written") << QByteArray("ZEJ3\x40\0\0\0partial", 15);
}

// What a finished append leaves, and what one leaves that died before touching the table.
void TestReadOnly::readsPastJournalThatHoldsNoAppend()
{
    QFETCH(QByteArray, journal);
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields(), EstoqueRows);
    QFile file(dir.filePath("Estoque.DB-journal"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(journal);
    // Closing flushes the buffered bytes, so the snapshot below reads the journal whole.
    file.close();
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    Connection connection("Confeccao");
    readOnlyOn(connection, dir.path());
    Query query("QEstoque", &connection);
    Field *linhas = query.addField("QEstoqueN", "N", FieldKind::Float);
    query.setSql({ "SELECT SUM(Quantidade) N FROM Estoque" });
    query.open();
    // With no filter all three rows count: 2 + 3 + 4 = 9.
    QCOMPARE(linhas->asFloat(), 9.0);
    connection.close();
    QCOMPARE(folderBytes(dir.path()), before);
}

void TestReadOnly::tableOpensForReadingOnly_data()
{
    // how the connection is read-only ("connection": Connection::setReadOnly, "alias": its own
    // OPEN MODE line), the table's own ReadOnly, and what open() raises (empty: it opens) or,
    // once open, what insert() raises.
    QTest::addColumn<QString>("connection");
    QTest::addColumn<bool>("tableReadOnly");
    QTest::addColumn<QString>("openRefusal");
    QTest::addColumn<QString>("insertRefusal");
    QTest::newRow("read-only connection") << "connection" << false << ""
                                          << "TEstoque: cannot insert: the connection is read-only";
    // When both are read-only, the message names the table's own setting and not the connection's.
    QTest::newRow("read-only connection, table read-only too")
        << "connection" << true << ""
        << "TEstoque: cannot insert: the table is open for reading only";
    // The table asks for appends, which the store refuses when the table opens, before a row.
    QTest::newRow("alias OPEN MODE=READ ONLY")
        << "alias" << false << "Estoque.DB: the table is open read-only"
        << "";
    QTest::newRow("alias OPEN MODE=READ ONLY, table read-only")
        << "alias" << true << ""
        << "TEstoque: cannot insert: the table is open for reading only";
}

// A table opened for reading only, by its own ReadOnly or on a read-only connection, is not
// readied for appends: it opens and reads a table file the user may not write, and writes
// nothing.
void TestReadOnly::tableOpensForReadingOnly()
{
    QFETCH(QString, connection);
    QFETCH(bool, tableReadOnly);
    QFETCH(QString, openRefusal);
    QFETCH(QString, insertRefusal);
    QTemporaryDir dir;
    makeTable(dir.path(), "Estoque.DB", estoqueFields(), EstoqueRows);
    const QString path = dir.filePath("Estoque.DB");
    // QTemporaryDir makes a folder only its owner can enter. The test may open the table as
    // another user, who needs read and execute rights here to reach the file.
    QVERIFY(QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Nobody has the write right, the owner included, so an open that asked for writing would
    // fail. It is set after makeTable, which has to write the file.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    Connection database("Confeccao");
    if (connection == u"connection") {
        readOnlyOn(database, dir.path());
    } else {
        database.editParams().add(QStringLiteral("PATH=") + dir.path());
        // setReadOnly is not called on this path, so the read-only mode comes from this line
        // alone.
        database.editParams().add(QStringLiteral("OPEN MODE=READ ONLY"));
    }
    // Declared outside the try block because the handler asks it whether it is active.
    Table table("TEstoque", &database);
    table.setTableName("Estoque");
    table.setReadOnly(tableReadOnly);
    Field *produto = table.addField("TEstoqueProduto", "Produto", FieldKind::String, 15);
    {
        // Permission bits do not hold back root, so the rights are dropped around the open and the
        // insert. The scope ends before the connection is closed and the folder compared.
        const testsupport::AsUnprivileged unprivileged;
        try {
            table.open();
            // Reached only when open() succeeded, so a row that expects a refusal at opening fails
            // here.
            QVERIFY2(openRefusal.isEmpty(), "the table opened");
            QCOMPARE(produto->asString(), QStringLiteral("P1"));
            table.insert();
            QFAIL("nothing refused the insert");
        } catch (const Error &error) {
            // active() tells which call raised the error: a failed open() leaves the table
            // inactive, while a refused insert() finds it open.
            QCOMPARE(error.message(), table.active() ? insertRefusal : openRefusal);
        }
    }
    database.close();
    QCOMPARE(folderBytes(dir.path()), before);
}

void TestReadOnly::connectionHandsTheDriverItsOpenMode()
{
    Connection connection("Confeccao");
    connection.setDriverName("RECORDER");
    // Deliberately the opposite of the setting below, to show which of the two reaches the driver.
    connection.editParams().add("OPEN MODE=READ/WRITE");
    connection.editParams().add("PATH=/x");
    connection.setReadOnly(true);
    connection.open();
    // setReadOnly wins over the written line, and the driver gets a single OPEN MODE line, still
    // ahead of PATH.
    QCOMPARE(recordedLines().lines(), (QStringList { "OPEN MODE=READ ONLY", "PATH=/x" }));
    try {
        connection.setReadOnly(false);
        QFAIL("changed while open");
    } catch (const Error &error) {
        QCOMPARE(error.message(),
            QStringLiteral("Confeccao: cannot change ReadOnly while the connection is open"));
    }
    connection.close();
    connection.setReadOnly(false);
    connection.open();
    // The written READ/WRITE line comes back once the setting is off, so the read-only open
    // replaced it only in what the driver was handed.
    QCOMPARE(recordedLines().lines(), (QStringList { "OPEN MODE=READ/WRITE", "PATH=/x" }));
}

void TestReadOnly::openModeLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("message");
    // An empty text adds no line at all, which covers the default: read and write.
    QTest::newRow("none") << "" << false << "";
    QTest::newRow("READ/WRITE") << "OPEN MODE=READ/WRITE" << false << "";
    QTest::newRow("READ ONLY") << "OPEN MODE=READ ONLY" << true << "";
    // Lower case, a blank after the equals sign, two blanks between the words and one at the end
    // must all be accepted.
    QTest::newRow("letter case and blanks") << "open mode= read  only " << true << "";
    // An unknown value must raise an error and not fall back to a default. The false in this row
    // only fills the column.
    QTest::newRow("another value")
        << "OPEN MODE=RO" << false
        << "Parameter OPEN MODE has the value 'RO': expected READ/WRITE or READ ONLY";
}

void TestReadOnly::openModeLine()
{
    QFETCH(QString, line);
    QFETCH(bool, readOnly);
    QFETCH(QString, message);
    ParamLines params;
    if (!line.isEmpty())
        params.add(line);
    try {
        QCOMPARE(openModeReadOnly(params), readOnly);
        // Catches a missing error: if OPEN MODE=RO returned false, the comparison above would
        // pass, and the expected message would fail the test here.
        QVERIFY(message.isEmpty());
    } catch (const Error &error) {
        QCOMPARE(error.message(), message);
    }
}

void TestReadOnly::firebirdRefusesEveryWrite()
{
    if (!m_noFirebird.isEmpty())
        QSKIP(qPrintable(m_noFirebird));
    // Declared before the connections, so it is destroyed after them, when they no longer use it.
    testsupport::FirebirdDatabase database(
        m_server, QStringLiteral("tst_read_only"), QStringLiteral("WIN1252"));
    {
        // A separate connection that may write fills the table. Its block ends before the
        // read-only connection is set up, so the two are never open together.
        Connection writer("Confeccao");
        writer.setDriverName("INTRBASE");
        writer.editParams() = database.params();
        makeFirebirdTable(writer.session(), "Estoque", estoqueFields(), EstoqueRows);
    }
    Connection connection("Confeccao");
    connection.setDriverName("INTRBASE");
    connection.editParams() = database.params();
    connection.setReadOnly(true);
    Query count("QConta", &connection);
    Field *linhas = count.addField("QContaN", "N", FieldKind::Float);
    // COUNT gives an integer in Firebird; the cast makes the column match the Float field declared
    // above.
    count.setSql({ "SELECT CAST(COUNT(*) AS DOUBLE PRECISION) N FROM Estoque" });
    count.open();
    QCOMPARE(linhas->asFloat(), 3.0);
    count.close();
    // One statement each that adds rows, removes them and drops the table, so changes to the
    // structure are covered as well as changes to the data.
    for (const char *statement : { "INSERT INTO Estoque (Produto) VALUES ('P9')",
             "DELETE FROM Estoque", "DROP TABLE Estoque" }) {
        Query query("QGrava", &connection);
        query.setSql({ QString::fromLatin1(statement) });
        try {
            query.execSql();
            // Names the statement that went through, since all three share this loop.
            QFAIL(statement);
        } catch (const Error &error) {
            QCOMPARE(error.message(),
                QStringLiteral("statement failed on '%1': '%1' is open read-only: "
                               "nothing is written")
                    .arg(database.attachName()));
        }
    }
    Table table("TEstoque", &connection);
    table.setTableName("Estoque");
    // Opening must succeed, unlike on a connection with only the OPEN MODE line: setReadOnly lets
    // the table open and refuses at insert().
    table.open();
    try {
        table.insert();
        QFAIL("insert on a read-only table");
    } catch (const Error &error) {
        QCOMPARE(error.message(),
            QStringLiteral("TEstoque: cannot insert: the connection is "
                           "read-only"));
    }
    table.close();
    // Opening again runs the count anew. Three rows show that neither the DELETE nor the DROP took
    // effect, and that the connection still reads after the refusals.
    count.open();
    QCOMPARE(linhas->asFloat(), 3.0);
    count.close();
    connection.close();
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReadOnly)
#include "tst_read_only.moc"
