// pxtool as its users run it: the executable in temporary folders. The sample database in a
// fresh folder, a folder that already holds a file of one of its tables refused before anything
// is written, and the dump of values the engine stores but Qt writes no ISO text for.
#include "engine/paradox/table.h"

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

QTEST_GUILESS_MAIN(TestPxtool)
#include "tst_pxtool.moc"
