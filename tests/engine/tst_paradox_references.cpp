// Rows that refer to other tables: the master of each referential-integrity link in which the
// table is the detail, and the lookup table of a field. A row stored past them is one the
// engine's own programs refuse, or cannot relate to its master.
#include "engine/error.h"
#include "engine/paradox/index_check.h"
#include "engine/paradox/keyed_create.h"
#include "engine/paradox/table.h"
#include "engine/paradox/validity_create.h"
#include "paradox/append/journal.h"
#include "paradox/files/file_io.h"
#include "tests/engine/paradox_write_support.h"
#include "tests/faulty_file_system.h"
#include "tests/real_tables.h"
#include "tests/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

using namespace engine::paradox;
using namespace paradoxtest;

namespace {

// Every file of a directory, by name, with its bytes.

void writeFile(const QString &path, const QByteArray &bytes)
{
    // WriteOnly empties an existing file first, so the path ends up holding exactly these bytes. A
    // failed or short write aborts the whole run, since a half-written fixture would make later
    // comparisons mean something else.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A stock table and its product register as a shop keeps them: Estoque keyed on Id, with a
// secondary index on Produto and the link 'ProdutoEstoque' from Produto to the key of
// Cad_Produtos, which holds CAM-01, CAM-02 and MEIA-01.
QString stockDatabase(const QString &dir, const QString &sortOrder = QStringLiteral("DBWINUS0"))
{
    // Both tables share these options (code page 1252, 2 KiB blocks, the sort order asked for), so
    // a product code is stored and ordered the same way in the detail and in its master.
    const CreateOptions options { 7, 1252, 2, sortOrder };
    const QString produtos = QDir(dir).filePath(QStringLiteral("Cad_Produtos.DB"));
    createKeyedTable(produtos,
        { { QStringLiteral("Produto"), FieldType::Alpha, 15 },
            { QStringLiteral("Grupo"), FieldType::Alpha, 5 } },
        1, {}, options);
    // The last list holds the links in which a table is the master, the third those in which it is
    // the detail, so the one link is written in both .VAL files. Fields count from 0, and the 1 is
    // Produto's place in Estoque, not in the register, where Produto is field 0.
    createValidity(produtos,
        { {}, {}, {},
            { { QStringLiteral("ProdutoEstoque"), QStringLiteral("Estoque.DB"), { 1 } } } });
    {
        // The register is filled while Estoque does not exist yet. The appender lives in its own
        // scope and is closed before the rest of the database is built, so the tests meet finished
        // files.
        TableAppender table(produtos);
        for (const char *code : { "CAM-01", "CAM-02", "MEIA-01" })
            table.append({ QString::fromLatin1(code), QStringLiteral("G1") });
        table.close();
    }
    const QString estoque = QDir(dir).filePath(QStringLiteral("Estoque.DB"));
    createKeyedTable(estoque,
        { { QStringLiteral("Id"), FieldType::Long, 4 },
            { QStringLiteral("Produto"), FieldType::Alpha, 15 },
            { QStringLiteral("Quantidade"), FieldType::Number, 8 } },
        1, { { { 1 }, true } }, options);
    // Estoque's side of the link, the one its appends must obey: field 1, Produto, has to hold a
    // key of Cad_Produtos.DB. The master is given by file name alone, as it lies in the same
    // folder.
    createValidity(estoque,
        { {}, {},
            { { QStringLiteral("ProdutoEstoque"), { 1 }, QStringLiteral("Cad_Produtos.DB") } },
            {} });
    return estoque;
}

// leonhad-fields' lookups made by our creators: joinb (Id Short: 2, 3, 4) looks up joina (ID
// Short: 1, 2, 3); origin (ID Autoinc, FK Long: 1, 1) looks its FK up in destination (ID
// Autoinc, NAME: 1, Test). All unkeyed.
void lookupTables(const QString &dir)
{
    // Creates a table, appends its rows and returns its path, so that a call can stand as the
    // first argument of createValidity. The rows therefore go in before the table has any lookup
    // to obey.
    auto make
        = [&](const char *name, const QList<FieldDesc> &fields, const QList<QVariantList> &rows) {
              const QString path = QDir(dir).filePath(QString::fromLatin1(name));
              createTable(path, fields);
              TableAppender table(path);
              for (const QVariantList &row : rows)
                  table.append(row);
              table.close();
              return path;
          };
    make("joina.db", { { QStringLiteral("ID"), FieldType::Short, 2 } }, { { 1 }, { 2 }, { 3 } });
    // The order matters here: joinb receives 4, which joina lacks, and with the lookup already in
    // place that append would be refused.
    createValidity(make("joinb.db", { { QStringLiteral("Id"), FieldType::Short, 2 } },
                       { { 2 }, { 3 }, { 4 } }),
        { {}, { { 0, QStringLiteral("joina.db") } }, {}, {} });
    // The blank ID is numbered by the append, and the first row of an empty table gets 1. That is
    // the value origin's FK refers to below.
    make("destination.db",
        { { QStringLiteral("ID"), FieldType::AutoInc, 4 },
            { QStringLiteral("NAME"), FieldType::Alpha, 50 } },
        { { QVariant(), QStringLiteral("Test") } });
    createValidity(make("origin.db",
                       { { QStringLiteral("ID"), FieldType::AutoInc, 4 },
                           { QStringLiteral("FK"), FieldType::Long, 4 } },
                       { { QVariant(), qint64(1) } }),
        { {}, { { 1, QStringLiteral("destination.db") } }, {}, {} });
}

} // namespace

class TestParadoxReferences : public QObject
{
    Q_OBJECT

private slots:
    void checksTheMaster_data();
    void checksTheMaster();
    void mastersTakeRowsFreely();
    void checksLinksOfTwoFields();
    void findsKeysTheCollationCannotPlace();
    void refusesLinksItCannotCheck_data();
    void refusesLinksItCannotCheck();
    void rollsBackTheMastersJournal_data();
    void rollsBackTheMastersJournal();
    void refusesAMasterJournalItCannotRollBack();
    void masterRollbackOnAFailingDiskIsRefused();
    void linksFieldsByPosition_data();
    void linksFieldsByPosition();
    void checksRealLinks_data();
    void checksRealLinks();
    void checksLookups_data();
    void checksLookups();
};

void TestParadoxReferences::checksTheMaster_data()
{
    QTest::addColumn<QString>("sortOrder");
    QTest::addColumn<QVariant>("produto");
    QTest::addColumn<QString>("message"); // empty: stored

    // Four rows under three sort orders make twelve cases, and the outcome must not depend on the
    // order: a code that differs from the registered one only in case is no match under any of the
    // three.
    for (const char *order : { "DBWINUS0", "ANSIINTL", "ascii" }) {
        const QString o = QString::fromLatin1(order);
        QTest::addRow("%s: a registered product", order) << o << QVariant("CAM-02") << QString();
        QTest::addRow("%s: a product not registered", order)
            << o << QVariant("CAM-03")
            << "Estoque.DB: the link 'ProdutoEstoque' needs a row of its master table "
               "'Cad_Produtos.DB' with the key 'CAM-03', and there is none";
        QTest::addRow("%s: the code in another case", order)
            << o << QVariant("cam-02")
            << "Estoque.DB: the link 'ProdutoEstoque' needs a row of its master table "
               "'Cad_Produtos.DB' with the key 'cam-02', and there is none";
        QTest::addRow("%s: no product at all", order) << o << QVariant() << QString();
    }
}

// A detail row goes in only when its master holds its key; one whose linked fields are all
// blank refers to nothing and goes in. A refused row leaves every file as it was.
void TestParadoxReferences::checksTheMaster()
{
    QFETCH(QString, sortOrder);
    QFETCH(QVariant, produto);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = stockDatabase(dir.path(), sortOrder);
    // Taken once the database is complete, and by file name, so the later comparison notices a
    // changed byte in a table, index or .VAL file and also a file that the refused append left
    // behind, such as a journal.
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    QCOMPARE(appendError(path, { qint64(1), produto, 2.0 }), message);
    if (!message.isEmpty()) {
        QCOMPARE(folderBytes(dir.path()), before);
        return;
    }
    // Estoque starts empty, so the whole table must equal this one row. The index check then
    // covers the blank Produto too, which needs its entry in the secondary index although it
    // refers to no master.
    QCOMPARE(readOurs(path).values, QList<QVariantList>({ { qint64(1), produto, 2.0 } }));
    const IndexReport report = checkIndexes(path);
    QCOMPARE(report.problems, QStringList());
}

// The engine checks a master when its keys change or its rows go, which an append never does.
void TestParadoxReferences::mastersTakeRowsFreely()
{
    QTemporaryDir dir;
    stockDatabase(dir.path());
    const QString produtos = dir.filePath(QStringLiteral("Cad_Produtos.DB"));
    // BONE-01 is used by no Estoque row, and the master's own .VAL names the link, yet nothing is
    // refused: the three registered products become four.
    QCOMPARE(appendError(produtos, { QStringLiteral("BONE-01"), QStringLiteral("G2") }), QString());
    QCOMPARE(readOurs(produtos).values.size(), 4);
    QCOMPARE(pxlibDisagreement(produtos), QString());
}

// A link over two fields refers to a master keyed on both; a row with one of them blank still
// needs a master row with that key.
void TestParadoxReferences::checksLinksOfTwoFields()
{
    QTemporaryDir dir;
    const CreateOptions options { 7, 850, 2, QStringLiteral("ascii") };
    const QString lotes = dir.filePath(QStringLiteral("Lotes.DB"));
    createKeyedTable(lotes,
        { { QStringLiteral("Produto"), FieldType::Alpha, 15 },
            { QStringLiteral("Lote"), FieldType::Long, 4 } },
        2, {}, options);
    {
        // The second row has a blank Lote on purpose. It is the master row that a detail with a
        // product but no lot will have to find.
        TableAppender table(lotes);
        table.append({ QStringLiteral("CAM-01"), qint64(7) });
        table.append({ QStringLiteral("CAM-01"), QVariant() });
        table.close();
    }
    const QString estoque = dir.filePath(QStringLiteral("Estoque.DB"));
    createKeyedTable(estoque,
        { { QStringLiteral("Id"), FieldType::Long, 4 },
            { QStringLiteral("Lote"), FieldType::Long, 4 },
            { QStringLiteral("Produto"), FieldType::Alpha, 15 } },
        1, {}, options);
    // The linked fields are listed in the order of the master's key, not of the detail's record:
    // field 2, Produto, goes with the first key field and field 1, Lote, with the second. Taken in
    // record order, the row 1, 7, CAM-01 would look for the key 7, CAM-01 and miss.
    createValidity(estoque,
        { {}, {}, { { QStringLiteral("Lotes"), { 2, 1 }, QStringLiteral("Lotes.DB"), true } },
            {} });
    // Row 1 finds CAM-01, 7 and row 2 finds CAM-01 with the blank lot. Row 3 asks for lot 8, which
    // no master row has. Row 4 is blank in both linked fields and refers to nothing. Three of the
    // four are stored.
    QCOMPARE(appendError(estoque, { qint64(1), qint64(7), QStringLiteral("CAM-01") }), QString());
    QCOMPARE(appendError(estoque, { qint64(2), QVariant(), QStringLiteral("CAM-01") }), QString());
    QCOMPARE(appendError(estoque, { qint64(3), qint64(8), QStringLiteral("CAM-01") }),
        QStringLiteral("Estoque.DB: the link 'Lotes' needs a row of its master table 'Lotes.DB' "
                       "with the key 'CAM-01', 8, and there is none"));
    QCOMPARE(appendError(estoque, { qint64(4), QVariant(), QVariant() }), QString());
    QCOMPARE(readOurs(estoque).values.size(), 3);
}

// Under ANSIINTL a master key with a letter whose place is not established cannot be found by
// descending the master's index; every row is read instead. The register is filled under
// DBWINUS0, where the CAÇA codes go after CAMA-01 by their byte, and then marked ANSIINTL: a
// lookup of CAMA-01 meets them on the way down.
void TestParadoxReferences::findsKeysTheCollationCannotPlace()
{
    QTemporaryDir dir;
    const QString estoque = stockDatabase(dir.path(), QStringLiteral("ANSIINTL"));
    const QString produtos = dir.filePath(QStringLiteral("Cad_Produtos.DB"));
    // The register goes with its index and its .VAL, since it is built anew under another sort
    // order. Estoque keeps its own .VAL, which is enough for its appends to be checked against the
    // new register.
    for (const char *file : { "Cad_Produtos.DB", "Cad_Produtos.PX", "Cad_Produtos.VAL" })
        QVERIFY(QFile::remove(dir.filePath(QString::fromLatin1(file))));
    createKeyedTable(produtos,
        { { QStringLiteral("Produto"), FieldType::Alpha, 15 },
            { QStringLiteral("Grupo"), FieldType::Alpha, 5 } },
        1, {}, { 7, 1252, 2, QStringLiteral("DBWINUS0") });
    {
        TableAppender table(produtos);
        // The numbers are padded to three digits, CAÇA-001 to CAÇA-300. A record takes 20 bytes,
        // so a 2 KiB block with its 6-byte head holds 102 of them, and 301 rows need at least
        // three blocks: the index has several entries to choose between.
        for (int i = 1; i <= 300; ++i)
            table.append({ QStringLiteral("CAÇA-%1").arg(i, 3, 10, QLatin1Char('0')),
                QStringLiteral("G1") });
        table.append({ QStringLiteral("CAMA-01"), QStringLiteral("G1") });
        table.close();
    }
    QByteArray header = fileBytes(produtos);
    // The literal carries its closing zero, nine bytes in all. Both names have eight letters, so
    // the replacement is as long as what it replaces and nothing behind it in the header moves.
    // The position is checked to lie in the first 2048 bytes, so that a match among the rows is
    // not taken for the header's name.
    const qsizetype name = header.indexOf(QByteArrayLiteral("DBWINUS0\0"));
    QVERIFY(name > 0 && name < 2048);
    header.replace(name, 9, QByteArrayLiteral("ANSIINTL\0"));
    header[0x29] = char(0x62);
    writeFile(produtos, header);
    // CAMA-01 was appended last but reads first, as M is 0x4D and Ç is 0xC7 in code page 1252.
    // This confirms the layout the test relies on, and that the table still reads after its header
    // was changed.
    QCOMPARE(readOurs(produtos).values.first().first().toString(), QStringLiteral("CAMA-01"));
    QCOMPARE(appendError(estoque, { qint64(1), QStringLiteral("CAMA-01"), 1.0 }), QString());
    // Reading every row must also be able to end in a plain no: a key that is absent gives the
    // usual message, not one saying that the link cannot be checked.
    QCOMPARE(appendError(estoque, { qint64(2), QStringLiteral("CAMA-02"), 1.0 }),
        QStringLiteral("Estoque.DB: the link 'ProdutoEstoque' needs a row of its master table "
                       "'Cad_Produtos.DB' with the key 'CAMA-02', and there is none"));
}

void TestParadoxReferences::refusesLinksItCannotCheck_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");

    QTest::newRow("the master is missing")
        << "no master"
        << "Estoque.DB: the link 'ProdutoEstoque' needs its master table 'Cad_Produtos.DB', "
           "which is missing";
    QTest::newRow("the master cannot be read")
        << "damaged master"
        << "Estoque.DB: the link 'ProdutoEstoque' cannot be checked: Cad_Produtos.DB: version "
           "byte 0 at offset 0x39 is not a known table level";
    QTest::newRow("beside the master, another table's journal")
        << "journal not ours"
        << "Estoque.DB: the link 'ProdutoEstoque' cannot be checked: Cad_Produtos.DB: "
           "'Cad_Produtos.DB-journal' is not this table's journal: it names 'Estoque.DB'";
    QTest::newRow("the master is named with a path")
        << "path"
        << "Estoque.DB: the link 'ProdutoEstoque' names the table '..\\Cad_Produtos.DB', which is "
           "not a file name in the table's folder; only such tables are read";
    QTest::newRow("the master is keyed on another field")
        << "other key"
        << "Estoque.DB: the link 'ProdutoEstoque' refers to fields of 'Cad_Produtos.DB' that are "
           "not its primary key";
}

void TestParadoxReferences::refusesLinksItCannotCheck()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = stockDatabase(dir.path());
    const QString produtos = dir.filePath(QStringLiteral("Cad_Produtos.DB"));
    if (damage == QLatin1String("no master"))
        QVERIFY(QFile::remove(produtos));
    if (damage == QLatin1String("damaged master")) {
        QByteArray bytes = fileBytes(produtos);
        bytes[0x39] = 0;
        writeFile(produtos, bytes);
    }
    if (damage == QLatin1String("journal not ours")) {
        // A whole record of an append to Estoque, under the register's name: putting it back
        // would write Estoque's bytes into the register.
        const int fd = io::openFile(path, O_RDWR);
        JournalHandle handle;
        try {
            testsupport::FaultyFileSystem stopping(testsupport::FaultyFileSystem::Fault::Stop, 1);
            const FileSystemOverride use(stopping);
            writeJournaled(journalPath(produtos), { { fd, path } },
                { { 0, 0x100, QByteArray(4, 'X') } }, handle);
        } catch (const testsupport::FaultyFileSystem::Stopped &) { }
        handle.close();
        io::closeFile(fd);
        QVERIFY(hasUnfinishedAppend(produtos));
    }
    if (damage == QLatin1String("path")) {
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("Estoque.VAL"))));
        createValidity(path,
            { {}, {},
                { { QStringLiteral("ProdutoEstoque"), { 1 },
                    QStringLiteral("..\\Cad_Produtos.DB") } },
                {} });
    }
    if (damage == QLatin1String("other key")) {
        for (const char *file : { "Cad_Produtos.DB", "Cad_Produtos.PX", "Cad_Produtos.VAL" })
            QVERIFY(QFile::remove(dir.filePath(QString::fromLatin1(file))));
        createKeyedTable(produtos,
            { { QStringLiteral("Produto"), FieldType::Alpha, 15 },
                { QStringLiteral("Grupo"), FieldType::Alpha, 5 } },
            2, {}, { 7, 1252, 2, QStringLiteral("DBWINUS0") });
    }
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    QCOMPARE(appendError(path, { qint64(1), QStringLiteral("CAM-01"), 1.0 }), message);
    QCOMPARE(folderBytes(dir.path()), before);
}

void TestParadoxReferences::rollsBackTheMastersJournal_data()
{
    QTest::addColumn<int>("stopAt");
    // An append to the keyed register writes its journal, the table header, the data block and
    // the .PX's record, in that order.
    QTest::newRow("the journal written") << 2;
    QTest::newRow("the register's header written") << 3;
    QTest::newRow("its data block written") << 4;
}

// An append to the register that died on another desk leaves its journal; nothing in a zeroing
// run opens the register for writing, so the detail's append puts it back, as an open for
// writing would, and goes on: the register as before that append, the journal gone.
void TestParadoxReferences::rollsBackTheMastersJournal()
{
    QFETCH(int, stopAt);
    QTemporaryDir dir;
    const QString path = stockDatabase(dir.path());
    const QString produtos = dir.filePath(QStringLiteral("Cad_Produtos.DB"));
    auto registerBytes = [&] {
        QMap<QString, QByteArray> files = folderBytes(dir.path());
        files.removeIf([](const auto &file) { return !file.key().startsWith(u"Cad_Produtos"); });
        return files;
    };
    const QMap<QString, QByteArray> before = registerBytes();
    try {
        testsupport::FaultyFileSystem stopping(testsupport::FaultyFileSystem::Fault::Stop, stopAt);
        const FileSystemOverride use(stopping);
        TableAppender table(produtos);
        table.append({ QStringLiteral("CAM-09"), QStringLiteral("G1") });
        QFAIL("the append was not stopped");
    } catch (const testsupport::FaultyFileSystem::Stopped &) { }
    QVERIFY(hasUnfinishedAppend(produtos));

    QCOMPARE(appendError(path, { qint64(1), QStringLiteral("CAM-01"), 1.0 }), QString());
    QVERIFY(!QFile::exists(journalPath(produtos)));
    QCOMPARE(registerBytes(), before);
    QCOMPARE(appendError(path, { qint64(2), QStringLiteral("CAM-09"), 1.0 }),
        QStringLiteral("Estoque.DB: the link 'ProdutoEstoque' needs a row of its master table "
                       "'Cad_Produtos.DB' with the key 'CAM-09', and there is none"));
    QCOMPARE(readOurs(path).values,
        QList<QVariantList>({ { qint64(1), QStringLiteral("CAM-01"), 1.0 } }));
    QCOMPARE(checkIndexes(produtos).problems, QStringList());
}

// Where this user cannot write the register, its journal cannot be put back: the row is
// refused, saying why and what to do, and nothing is written.
void TestParadoxReferences::refusesAMasterJournalItCannotRollBack()
{
#ifdef Q_OS_WIN
    QSKIP("no POSIX permissions on Windows");
#endif
    QTemporaryDir dir;
    const QString path = stockDatabase(dir.path());
    const QString produtos = dir.filePath(QStringLiteral("Cad_Produtos.DB"));
    try {
        testsupport::FaultyFileSystem stopping(testsupport::FaultyFileSystem::Fault::Stop, 3);
        const FileSystemOverride use(stopping);
        TableAppender table(produtos);
        table.append({ QStringLiteral("CAM-09"), QStringLiteral("G1") });
    } catch (const testsupport::FaultyFileSystem::Stopped &) { }
    QVERIFY(hasUnfinishedAppend(produtos));
    // Estoque may be written by anyone, the register by nobody.
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    QVERIFY(QFile::setPermissions(
        dir.path(), all | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
        QVERIFY(QFile::setPermissions(dir.filePath(name),
            name.startsWith(u"Estoque")
                ? all
                : QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    QString message;
    {
        const testsupport::AsUnprivileged unprivileged;
        message = appendError(path, { qint64(1), QStringLiteral("CAM-01"), 1.0 });
    }
    QCOMPARE(message,
        QStringLiteral("Estoque.DB: the link 'ProdutoEstoque' cannot be checked: Cad_Produtos.DB: "
                       "an append to it that did not finish left 'Cad_Produtos.DB-journal', "
                       "which must be put back before its rows can be looked up, and this user "
                       "cannot write the table (cannot open '%1': Permission denied); open the "
                       "table once as a user who may write its folder and files")
            .arg(produtos));
    QCOMPARE(folderBytes(dir.path()), before);
    QVERIFY(QFile::setPermissions(
        dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Where the register's journal cannot be put back because the disk fails (here at the rollback's
// first write, which does nothing), the row is refused in the lookup's own words, naming the
// reason, and nothing is written; the next append, on a sound disk, puts it back and goes on.
void TestParadoxReferences::masterRollbackOnAFailingDiskIsRefused()
{
    QTemporaryDir dir;
    const QString path = stockDatabase(dir.path());
    const QString produtos = dir.filePath(QStringLiteral("Cad_Produtos.DB"));
    QMap<QString, QByteArray> registerBefore = folderBytes(dir.path());
    registerBefore.removeIf(
        [](const auto &file) { return !file.key().startsWith(u"Cad_Produtos"); });
    try {
        testsupport::FaultyFileSystem stopping(testsupport::FaultyFileSystem::Fault::Stop, 4);
        const FileSystemOverride use(stopping);
        TableAppender table(produtos);
        table.append({ QStringLiteral("CAM-09"), QStringLiteral("G1") });
        QFAIL("the append was not stopped");
    } catch (const testsupport::FaultyFileSystem::Stopped &) { }
    QVERIFY(hasUnfinishedAppend(produtos));
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    QString message;
    {
        testsupport::FaultyFileSystem full(testsupport::FaultyFileSystem::Fault::NoSpace, 1);
        const FileSystemOverride use(full);
        message = appendError(path, { qint64(1), QStringLiteral("CAM-01"), 1.0 });
        QVERIFY(full.failed());
    }
    const QString prefix = QStringLiteral(
        "Estoque.DB: the link 'ProdutoEstoque' cannot be checked: Cad_Produtos.DB: an append to "
        "it that did not finish left 'Cad_Produtos.DB-journal', which must be put back before "
        "its rows can be looked up, and this user cannot write the table (cannot write '");
    QVERIFY2(message.startsWith(prefix), qPrintable(message));
    QVERIFY2(message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(message));
    QCOMPARE(folderBytes(dir.path()), before);

    // A program asked to stop while an append waits for a lock, the lookup's and its rollback's
    // included, ends as it was asked to, not with a refusal; the row is there whole or not at
    // all (a stop at a lock after it was written).
    using testsupport::FaultyFileSystem;
    for (int at = 1;; ++at) {
        QVERIFY2(at < 100, "an append that never ends");
        putFolderBack(dir.path(), before);
        FaultyFileSystem asked(FaultyFileSystem::Fault::Asked, at, FaultyFileSystem::Call::Lock);
        bool stopped = false;
        {
            const FileSystemOverride use(asked);
            try {
                TableAppender table(path);
                table.append({ qint64(1), QStringLiteral("CAM-01"), 1.0 });
                table.close();
            } catch (const engine::StopError &) {
                stopped = true;
            } catch (const engine::Error &error) {
                engine::forgetStop();
                QFAIL(
                    qPrintable(QStringLiteral("stop at lock %1: %2").arg(at).arg(error.message())));
            }
        }
        engine::forgetStop();
        if (!asked.failed())
            break;
        const QString context = QStringLiteral("stop at lock %1").arg(at);
        QVERIFY2(stopped, qPrintable(context));
        const QList<QVariantList> rows = readOurs(path).values;
        QVERIFY2(rows.isEmpty()
                || rows == QList<QVariantList>({ { qint64(1), QStringLiteral("CAM-01"), 1.0 } }),
            qPrintable(context));
        QCOMPARE(checkIndexes(path).problems, QStringList());
    }
    putFolderBack(dir.path(), before);

    QCOMPARE(appendError(path, { qint64(1), QStringLiteral("CAM-01"), 1.0 }), QString());
    QVERIFY(!hasUnfinishedAppend(produtos));
    QMap<QString, QByteArray> registerAfter = folderBytes(dir.path());
    registerAfter.removeIf(
        [](const auto &file) { return !file.key().startsWith(u"Cad_Produtos"); });
    QCOMPARE(registerAfter, registerBefore);
    QCOMPARE(readOurs(path).values,
        QList<QVariantList>({ { qint64(1), QStringLiteral("CAM-01"), 1.0 } }));
}

void TestParadoxReferences::linksFieldsByPosition_data()
{
    QTest::addColumn<int>("keptBy"); // the link's index id, 0: as our creator writes it
    QTest::addColumn<QVariant>("produto");
    QTest::addColumn<QString>("message"); // empty: stored

    QTest::newRow("a registered product") << 0 << QVariant("CAM-02") << QString();
    QTest::newRow("a product not registered")
        << 0 << QVariant("CAM-03")
        << "Estoque.DB: the link 'ProdutoEstoque' needs a row of its master table "
           "'Cad_Produtos.DB' with the key 'CAM-03', and there is none";
    QTest::newRow("kept by the primary index") << -1 << QVariant("CAM-02") << QString();
    QTest::newRow("kept by the index on another field")
        << 3 << QVariant("CAM-02")
        << "Estoque.DB: the link 'ProdutoEstoque' is kept by the index on the field "
           "'Quantidade' but names 'Produto'; which of them the link joins is not known, so no "
           "row is appended past it";
}

// The link's field numbers are positions (FORMAT.md 12.1): in a table whose field ids are not
// its positions (Produto, the second field, has the id 3 and Quantidade the id 2, as a
// restructure leaves them), the link on field 2, kept by the single-field index on the second
// field, joins Produto.
void TestParadoxReferences::linksFieldsByPosition()
{
    QFETCH(int, keptBy);
    QFETCH(QVariant, produto);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = stockDatabase(dir.path());
    QByteArray header = fileBytes(path);
    const QByteArray ids = QByteArrayLiteral("Quantidade\0\x01\0\x02\0\x03\0");
    const qsizetype at = header.indexOf(ids);
    QVERIFY(at > 0 && at < 2048);
    header.replace(at, ids.size(), QByteArrayLiteral("Quantidade\0\x01\0\x03\0\x02\0"));
    writeFile(path, header);
    QCOMPARE(TableReader(path).header().fieldNumbers, QList<int>({ 1, 3, 2 }));
    const QString val = dir.filePath(QStringLiteral("Estoque.VAL"));
    QVERIFY(QFile::remove(val));
    createValidity(path,
        { {}, {},
            { { QStringLiteral("ProdutoEstoque"), { 1 }, QStringLiteral("Cad_Produtos.DB") } },
            {} });
    QByteArray checks = fileBytes(val);
    const qsizetype link = qsizetype(qFromLittleEndian<quint16>(checks.constData() + 0x0D)) + 2;
    QCOMPARE(qFromLittleEndian<quint16>(checks.constData() + link + 0xB2), quint16(2));
    QCOMPARE(qFromLittleEndian<quint16>(checks.constData() + link + 0x1A0), quint16(2));
    if (keptBy != 0) {
        qToLittleEndian<quint16>(quint16(qMax(keptBy, 0)), checks.data() + link + 0xB2);
        QFile::remove(val);
        writeFile(val, checks);
    }
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    QCOMPARE(appendError(path, { qint64(1), produto, 2.0 }), message);
    if (!message.isEmpty()) {
        QCOMPARE(folderBytes(dir.path()), before);
        return;
    }
    QCOMPARE(readOurs(path).values, QList<QVariantList>({ { qint64(1), produto, 2.0 } }));
}

void TestParadoxReferences::checksRealLinks_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariantList>("row");
    QTest::addColumn<QString>("message");

    // fk1, fk2 and fk3 refer to primary (empty), through the field FK (FK2 in fk3).
    QTest::newRow("fk1: a key primary holds")
        << "leonhad-joins"
        << "fk1.db" << QVariantList { QVariant(), qint64(1) } << "";
    QTest::newRow("fk1: a key primary lacks")
        << "leonhad-joins"
        << "fk1.db" << QVariantList { QVariant(), qint64(2) }
        << "fk1.db: the link 'reference' needs a row of its master table 'primary.db' with the "
           "key 2, and there is none";
    // The row holds 9 in its first ordinary field and 2 in the linked one. The message must name
    // 2, which shows that the value comes from the field the link gives and not from the first
    // after the ID.
    QTest::newRow("fk3: through its second field")
        << "leonhad-joins"
        << "fk3.db" << QVariantList { QVariant(), qint64(9), qint64(2) }
        << "fk3.db: the link 'reference' needs a row of its master table 'primary.db' with the "
           "key 2, and there is none";
    QTest::newRow("to_multiple: its master is not there")
        << "leonhad-joins"
        << "to_multiple.db" << QVariantList { QVariant(), qint64(1) }
        << "to_multiple.db: the link 'to_multiple' needs its master table 'multiple.DB', which is "
           "missing";
    // The same table whose master is missing in the row above. With nothing to look for, the
    // absence of multiple.DB must not stop the append.
    QTest::newRow("to_multiple: a blank key needs no master")
        << "leonhad-joins"
        << "to_multiple.db" << QVariantList { QVariant(), QVariant() } << "";
}

// leonhad-joins' details and masters, made by the engine; primary gets the row with key 1
// first, as a master takes rows without a check.
void TestParadoxReferences::checksRealLinks()
{
    QFETCH(QString, folder);
    QFETCH(QString, table);
    QFETCH(QVariantList, row);
    QFETCH(QString, message);
    ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/") + folder + QLatin1Char('/') + table);
    QTemporaryDir dir;
    // The whole folder is copied, because a master is looked for beside its detail, and because
    // the appends must not change the stored fixtures.
    QVERIFY(copyFixture(realtables::path(QStringLiteral("paradox-real/") + folder), dir.path()));
    // primary is empty and its blank ID is numbered 1, the only key the cases can refer to. The
    // row goes in before the bytes are kept, so that it does not count as a change made by the
    // refused append.
    QCOMPARE(appendError(dir.filePath(QStringLiteral("primary.db")),
                 { QVariant(), QStringLiteral("first") }),
        QString());
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    QCOMPARE(appendError(dir.filePath(table), row), message);
    if (!message.isEmpty()) {
        QCOMPARE(folderBytes(dir.path()), before);
        return;
    }
    QCOMPARE(readOurs(dir.filePath(table)).values.size(), 1);
    const IndexReport report = checkIndexes(dir.filePath(table));
    QCOMPARE(report.problems, QStringList());
    QCOMPARE(pxlibDisagreement(dir.filePath(table)), QString());
}

void TestParadoxReferences::checksLookups_data()
{
    QTest::addColumn<QString>("start"); // the tables: ours, or leonhad-fields'
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("remove"); // a file to remove first
    QTest::addColumn<QVariantList>("row");
    QTest::addColumn<QString>("message");

    // joinb's Id looks up joina (1, 2, 3), origin's FK destination (1); both unkeyed.
    for (const char *start : { "ours", "leonhad-fields'" }) {
        QTest::addRow("%s joinb: a value joina holds", start) << start << "joinb.db"
                                                              << "" << QVariantList { 3 } << "";
        QTest::addRow("%s joinb: a value joina lacks", start)
            << start << "joinb.db"
            << "" << QVariantList { 5 }
            << "joinb.db: Field 'Id' value 5 is not in the lookup table 'joina.db'";
        QTest::addRow("%s joinb: no value", start) << start << "joinb.db"
                                                   << "" << QVariantList { QVariant() } << "";
        QTest::addRow("%s origin: the second field", start)
            << start << "origin.db"
            << "" << QVariantList { QVariant(), 7 }
            << "origin.db: Field 'FK' value 7 is not in the lookup table 'destination.db'";
        QTest::addRow("%s origin: a value destination holds", start)
            << start << "origin.db"
            << "" << QVariantList { QVariant(), 1 } << "";
        // 3 is a value joina holds when it is there, so only the missing file can be the reason
        // for the refusal.
        QTest::addRow("%s joinb: the lookup table is missing", start)
            << start << "joinb.db"
            << "joina.db" << QVariantList { 3 }
            << "joinb.db: Field 'Id' takes its values from the lookup table 'joina.db', which "
               "is missing";
    }
}

void TestParadoxReferences::checksLookups()
{
    QFETCH(QString, start);
    QFETCH(QString, table);
    QFETCH(QString, remove);
    QFETCH(QVariantList, row);
    QFETCH(QString, message);
    QTemporaryDir dir;
    if (start == QLatin1String("ours")) {
        lookupTables(dir.path());
    } else {
        ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-real/leonhad-fields/") + table);
        QVERIFY(copyFixture(
            realtables::path(QStringLiteral("paradox-real/leonhad-fields")), dir.path()));
    }
    // Removed before the rows are counted and the bytes kept, so the missing file is part of the
    // state that a refused append must preserve.
    if (!remove.isEmpty())
        QVERIFY(QFile::remove(dir.filePath(remove)));
    // Unlike the link tests, these tables start with rows, three in our joinb and one in our
    // origin, so a stored row is recognised by the count growing by one.
    const qsizetype rows = readOurs(dir.filePath(table)).values.size();
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    QCOMPARE(appendError(dir.filePath(table), row), message);
    if (!message.isEmpty()) {
        QCOMPARE(folderBytes(dir.path()), before);
        return;
    }
    QCOMPARE(readOurs(dir.filePath(table)).values.size(), rows + 1);
    // The second reader is the only cross-check here: the tables are unkeyed and have no index for
    // checkIndexes to go through.
    QCOMPARE(pxlibDisagreement(dir.filePath(table)), QString());
}

// The tests need no display, so the main function sets up an application without a user interface.
// The .moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestParadoxReferences)
#include "tst_paradox_references.moc"
