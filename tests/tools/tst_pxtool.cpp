// pxtool sample: the sample database in a fresh folder, and a folder that already holds a
// file of one of its tables refused before anything is written.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
    QStringList esperados = Tabelas;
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
            .arg(pasta.path(), existente));
    QCOMPARE(QDir(pasta.path()).entryList(QDir::Files), QStringList { existente });
}

QTEST_GUILESS_MAIN(TestPxtool)
#include "tst_pxtool.moc"
