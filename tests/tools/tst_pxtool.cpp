// pxtool as its users run it: the executable in temporary folders. The sample database in a
// fresh folder, a folder that already holds a file of one of its tables refused before anything
// is written, the dump of values the engine stores but Qt writes no ISO text for, and what the
// commands say of a journal an append left.
#include "engine/paradox/keyed_create.h"
#include "engine/paradox/table.h"
#include "tests/faulty_file_system.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstring>

using namespace engine::paradox;

namespace {

const QStringList Tabelas
    = { "Cad_SuperGruposProdutos.DB", "Cad_Grupos.DB", "Cad_Produtos.DB", "Estoque.DB" };

} // namespace

class TestPxtool : public QObject
{
    Q_OBJECT

private slots:
    void sampleWritesTheFourTables();
    void sampleRefusesAFolderWithOneOfItsTables_data();
    void sampleRefusesAFolderWithOneOfItsTables();
    void dumpsDatesOutsideTheUsualYears();
    void describesAndSetsAsideJournals_data();
    void describesAndSetsAsideJournals();
};

void TestPxtool::sampleWritesTheFourTables()
{
    QTemporaryDir pasta;
    QVERIFY(pasta.isValid());
    const QString dados = pasta.filePath(QStringLiteral("dados"));
    QProcess pxtool;
    pxtool.start(QStringLiteral(ZE_PXTOOL), { QStringLiteral("sample"), dados });
    QVERIFY(pxtool.waitForFinished());
    QCOMPARE(pxtool.exitCode(), 0);
    QStringList escritos = QDir(dados).entryList(QDir::Files);
    escritos.sort();
    // Estoque.VAL gives a new row Cancelado 'F', as the larger system's Estoque does.
    QStringList esperados = Tabelas + QStringList { QStringLiteral("Estoque.VAL") };
    esperados.sort();
    QCOMPARE(escritos, esperados);
}

void TestPxtool::sampleRefusesAFolderWithOneOfItsTables_data()
{
    QTest::addColumn<QString>("existente");
    // The last table written: every other one would be written before it is reached.
    QTest::newRow("Estoque.DB") << "Estoque.DB";
    QTest::newRow("a table in another case") << "ESTOQUE.db";
    QTest::newRow("the blob file of an older table") << "Cad_Produtos.MB";
    QTest::newRow("the primary index of an older table") << "cad_grupos.px";
}

void TestPxtool::sampleRefusesAFolderWithOneOfItsTables()
{
    QFETCH(QString, existente);
    QTemporaryDir pasta;
    QVERIFY(pasta.isValid());
    QFile arquivo(pasta.filePath(existente));
    QVERIFY(arquivo.open(QIODevice::WriteOnly));
    arquivo.write("not the sample's");
    arquivo.close();

    QProcess pxtool;
    pxtool.start(QStringLiteral(ZE_PXTOOL), { QStringLiteral("sample"), pasta.path() });
    QVERIFY(pxtool.waitForFinished());
    QCOMPARE(pxtool.exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(pxtool.readAllStandardError()).trimmed(),
        QStringLiteral("pxtool sample: cannot write the sample into '%1': it holds files of "
                       "the sample's tables (%2); nothing was written")
            .arg(QDir::toNativeSeparators(pasta.path()), existente));
    QCOMPARE(QDir(pasta.path()).entryList(QDir::Files), QStringList { existente });
}

// A day number below 1 reads back as the engine stored it; the dump must not print it as an
// empty field, which is NULL, nor as another year.
void TestPxtool::dumpsDatesOutsideTheUsualYears()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("datas.db"));
    createTable(path,
        { { QStringLiteral("Dia"), FieldType::Date, 4 },
            { QStringLiteral("Momento"), FieldType::Timestamp, 8 } });
    {
        TableAppender table(path);
        for (int i = 0; i < 3; ++i)
            table.append({ QDate(2000, 1, 1), QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC) });
        table.close();
    }
    // Day numbers 0 and -366 (0000-12-31 and -0001-12-31) and the year after 9999, written over
    // the rows as engine/paradox/FORMAT.md 5.1 encodes them.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const int header = qFromLittleEndian<quint16>(bytes.constData() + 2);
    const qint32 days[] = { 0, -366, 3652060 };
    for (int i = 0; i < 3; ++i) {
        char *record = bytes.data() + header + 6 + i * 12;
        qToBigEndian(quint32(days[i]) ^ 0x80000000u, record);
        double msecs = double(days[i]) * 86400000.0 + 1;
        quint64 bits = 0;
        std::memcpy(&bits, &msecs, 8);
        bits = (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
        qToBigEndian(bits, record + 4);
    }
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    QProcess pxtool;
    pxtool.start(QStringLiteral(ZE_PXTOOL), { QStringLiteral("dump"), path });
    QVERIFY(pxtool.waitForFinished());
    QCOMPARE(pxtool.readAllStandardError(), QByteArray());
    QCOMPARE(pxtool.exitCode(), 0);
    QCOMPARE(pxtool.readAllStandardOutput(),
        QByteArray("Dia,Momento\r\n"
                   "0000-12-31,0000-12-31 00:00:00.001\r\n"
                   "-0001-12-31,-0001-12-31 00:00:00.001\r\n"
                   "+10000-01-01,+10000-01-01 00:00:00.001\r\n"));
}

namespace {

struct Run
{
    int exit = -1;
    QString out;
    QString err;
};

Run pxtool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(ZE_PXTOOL), arguments);
    Run run;
    if (!process.waitForFinished())
        return run;
    run.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    // Standard error is in text mode, so its lines end in CR LF on Windows.
    run.err = QString::fromUtf8(process.readAllStandardError()).remove(u'\r');
    return run;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestPxtool::describesAndSetsAsideJournals_data()
{
    QTest::addColumn<QString>("journal");
    QTest::newRow("an unfinished append") << "unfinished";
    QTest::newRow("files written since") << "changed";
    QTest::newRow("cut short") << "cut short";
}

// A keyed append stopped after its journal, the table header and the data block leaves a journal
// that the next open rolls back: check and info say so, journal shows it and will not set it
// aside. Once another program has written the header since, no open can roll it back and every
// open refuses the table: journal shows where, and --set-aside keeps it under another name so
// that the table opens as it is. A journal cut short puts nothing back: check notes it and checks
// the indexes, and the next open sets it aside.
void TestPxtool::describesAndSetsAsideJournals()
{
    QFETCH(QString, journal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    createKeyedTable(path,
        { { QStringLiteral("Codigo"), FieldType::Alpha, 20 },
            { QStringLiteral("Valor"), FieldType::Number, 8 } },
        1, {}, { 7, 1252, 2, QStringLiteral("ascii") });
    {
        TableAppender table(path);
        for (int i = 1; i <= 4; ++i)
            table.append({ QStringLiteral("K%1").arg(i * 10), double(i) });
        // Cut short, the journal is all an append wrote: it dies while writing it.
        testsupport::FaultyFileSystem disk(testsupport::FaultyFileSystem::Fault::Stop,
            journal == QLatin1String("cut short") ? 1 : 3);
        const FileSystemOverride use(disk);
        try {
            table.append({ QStringLiteral("K15"), 15.0 });
        } catch (const testsupport::FaultyFileSystem::Stopped &) { }
        QVERIFY(disk.failed());
    }
    const QString journalFile = path + QStringLiteral("-journal");
    const QString aside = journalFile + QStringLiteral("-aside-1");
    QByteArray bytes = bytesOf(journalFile);
    QVERIFY(bytes.size() > 100);
    qint64 record = 0;
    if (journal == QLatin1String("changed")) {
        // changeCount1, as a program of the engine moves it with a write of its own.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(0x2D));
        QVERIFY(file.write("\x77", 1) == 1);
    } else if (journal == QLatin1String("cut short")) {
        // The record: "ZEJ3", its body's length, the body, an 8-byte digest; what follows it is
        // left of a longer record before.
        record = 8 + qFromLittleEndian<quint32>(bytes.constData() + 4) + 8;
        bytes.truncate(record / 2);
        QFile file(journalFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    const Run check = pxtool({ QStringLiteral("check"), path });
    const Run info = pxtool({ QStringLiteral("info"), path });
    const Run shown = pxtool({ QStringLiteral("journal"), path });
    QCOMPARE(shown.err, QString());
    QCOMPARE(shown.exit, 0);
    QVERIFY2(shown.out.startsWith(
                 QStringLiteral("Journal: t.db-journal (%1 bytes)\n").arg(bytes.size())),
        qPrintable(shown.out));
    QCOMPARE(bytesOf(journalFile), bytes);
    if (journal == QLatin1String("unfinished")) {
        QCOMPARE(check.exit, 1);
        QCOMPARE(check.out,
            QStringLiteral("problem: t.db: an append that did not finish left 't.db-journal'; "
                           "the next open of the table rolls it back\n"));
        QVERIFY2(info.out.startsWith(QStringLiteral(
                     "Unfinished append: t.db-journal, rolled back by the next open\n")),
            qPrintable(info.out));
        QVERIFY2(shown.out.contains(QStringLiteral(
                     "State: an append that did not finish; the next open of the table puts its "
                     "old bytes back\nFiles:\n  t.db: ")),
            qPrintable(shown.out));
        QVERIFY2(shown.out.contains(QStringLiteral("  t.db at 0x6, ")), qPrintable(shown.out));
        QVERIFY2(
            shown.out.contains(QStringLiteral("holds the append's bytes")), qPrintable(shown.out));
        const Run refused
            = pxtool({ QStringLiteral("journal"), path, QStringLiteral("--set-aside") });
        QCOMPARE(refused.exit, 1);
        QCOMPARE(refused.err,
            QStringLiteral("pxtool journal: t.db: 't.db-journal' holds an append that did not "
                           "finish and can still be rolled back, which the table needs: open the "
                           "table once (pxtool dump) to put its old bytes back\n"));
        QCOMPARE(bytesOf(journalFile), bytes);
        const Run dump = pxtool({ QStringLiteral("dump"), path });
        QCOMPARE(dump.exit, 0);
        QCOMPARE(dump.out.count(QStringLiteral("\r\n")), 5); // the names and the four rows
        QVERIFY(!QFile::exists(journalFile));
        QVERIFY(!QFile::exists(aside));
        return;
    }
    if (journal == QLatin1String("changed")) {
        const QString refusal = QStringLiteral(
            "t.db: an append that did not finish left 't.db-journal', and 't.db' was changed at "
            "offset 0x2d by someone else: this program neither reads nor writes the table while "
            "that file is there; the guide says how to look at it and set it aside (pxtool "
            "journal)");
        QCOMPARE(check.exit, 1);
        QCOMPARE(check.out,
            QStringLiteral("problem: %1; no open rolls it back: 'pxtool journal' shows what it "
                           "holds and sets it aside\n")
                .arg(refusal));
        QVERIFY2(info.out.startsWith(QStringLiteral(
                     "Unfinished append: t.db-journal, which no open rolls back; see 'pxtool "
                     "journal'\n")),
            qPrintable(info.out));
        QVERIFY2(shown.out.contains(
                     QStringLiteral("State: an append that did not finish, which no open rolls "
                                    "back: %1\n")
                         .arg(refusal)),
            qPrintable(shown.out));
        QVERIFY2(shown.out.contains(QStringLiteral(
                     "holds other bytes from 0x2d on (written since by someone else)\n")),
            qPrintable(shown.out));
        const Run dump = pxtool({ QStringLiteral("dump"), path });
        QCOMPARE(dump.exit, 1);
        QCOMPARE(dump.err, QStringLiteral("pxtool dump: %1\n").arg(refusal));
        const QByteArray table = bytesOf(path);
        const Run setAside
            = pxtool({ QStringLiteral("journal"), path, QStringLiteral("--set-aside") });
        QCOMPARE(setAside.err, QString());
        QCOMPARE(setAside.exit, 0);
        QVERIFY2(setAside.out.endsWith(QStringLiteral(
                     "Set aside as t.db-journal-aside-1: the table now opens as it is\n")),
            qPrintable(setAside.out));
        QVERIFY(!QFile::exists(journalFile));
        QCOMPARE(bytesOf(aside), bytes);
        QCOMPARE(bytesOf(path), table);
        const Run after = pxtool({ QStringLiteral("dump"), path });
        QCOMPARE(after.err, QString());
        QCOMPARE(after.exit, 0);
        QCOMPARE(pxtool({ QStringLiteral("journal"), path }).out,
            QStringLiteral("No journal beside t.db: nothing to put back\n"));
        return;
    }
    QVERIFY2(check.exit == 0, qPrintable(check.out));
    QVERIFY2(check.out.startsWith(QStringLiteral("ok: ")), qPrintable(check.out));
    QVERIFY2(check.out.endsWith(QStringLiteral(
                 "note: t.db: 't.db-journal' puts nothing back (cut short: its record takes %1 "
                 "bytes, the file holds %2); the next open of the table sets it aside\n")
                                    .arg(record)
                                    .arg(bytes.size())),
        qPrintable(check.out));
    QVERIFY2(info.out.startsWith(QStringLiteral("Journal: t.db-journal puts nothing back (cut "
                                                "short: ")),
        qPrintable(info.out));
    QVERIFY2(shown.out.contains(QStringLiteral("State: puts nothing back (cut short: ")),
        qPrintable(shown.out));
    const Run dump = pxtool({ QStringLiteral("dump"), path });
    QCOMPARE(dump.exit, 0);
    QCOMPARE(dump.out.count(QStringLiteral("\r\n")), 5); // the names and the four rows
    QVERIFY(!QFile::exists(journalFile));
    QCOMPARE(bytesOf(aside), bytes);
}

QTEST_GUILESS_MAIN(TestPxtool)
#include "tst_pxtool.moc"
