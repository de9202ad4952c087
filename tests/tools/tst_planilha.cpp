// The spreadsheet writer of zerar-estoque-saldos, compiled in from its sources, read back by
// another reader (openpyxl): where the summary, the choice and each warning go, cells of every
// kind, and a file that is replaced only by a whole workbook.
#include "tools/zerar-estoque-saldos/planilha.h"
#include "traducoes/traducoes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using saldos::Tabela;

namespace {

// The sheet's name and its rows, each cell as {"n": number}, {"s": text}, {"d": ISO day} or null.
QJsonObject lerPlanilha(const QString &arquivo)
{
    static const char *leitor = R"(
import json, sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
def cell(c):
    v = c.value
    if v is None: return None
    if isinstance(v, datetime.datetime): return {"d": v.date().isoformat()}
    if isinstance(v, (int, float)) and not isinstance(v, bool): return {"n": v}
    return {"s": v}
print(json.dumps({"sheets": len(wb.worksheets), "title": ws.title,
                  "rows": [[cell(c) for c in row] for row in ws.iter_rows()]}))
)";
    QProcess python;
    python.start(
        QStringLiteral(ZE_PYTHON3), { QStringLiteral("-c"), QString::fromUtf8(leitor), arquivo });
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qFatal("the sheet's reader failed (python3-openpyxl, from scripts/setup): %s",
            python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QJsonValue n(double valor)
{
    return QJsonObject { { "n", valor } };
}
QJsonValue s(const QString &texto)
{
    return QJsonObject { { "s", texto } };
}
QJsonValue d(const QString &dia)
{
    return QJsonObject { { "d", dia } };
}

} // namespace

class TestPlanilha : public QObject
{
    Q_OBJECT
private slots:
    void placesEverythingOnTheSheet_data();
    void placesEverythingOnTheSheet();
    void replacesTheFileItNames();

private:
    QTemporaryDir m_pasta;
};

void TestPlanilha::placesEverythingOnTheSheet_data()
{
    QTest::addColumn<QString>("resumo");
    QTest::addColumn<QDate>("data");
    QTest::addColumn<QStringList>("avisos");
    QTest::addColumn<QJsonArray>("acima"); // the rows above the header row
    const QJsonArray semAvisos = { QJsonArray { s("2 lançamentos"), QJsonValue() },
        QJsonArray { s("Data de corte"), d("2024-03-10") },
        QJsonArray { s("Supergrupo"), s("Camisas") } };
    QTest::newRow("no warnings") << "2 lançamentos" << QDate(2024, 3, 10) << QStringList()
                                 << semAvisos;
    QJsonArray comAvisos = semAvisos;
    comAvisos.append(QJsonArray { s("Aviso"), s("Já há 3 lançamentos de zeragem com esta data.") });
    comAvisos.append(QJsonArray { s("Aviso"), s("O Estoque está em uso agora.") });
    QTest::newRow("two warnings, each a row")
        << "2 lançamentos" << QDate(2024, 3, 10)
        << QStringList { "Já há 3 lançamentos de zeragem com esta data.",
               "O Estoque está em uso agora." }
        << comAvisos;
    QTest::newRow("a summary of two lines, one a row each")
        << "2 lançamentos\n1 par repetido" << QDate(2024, 3, 10) << QStringList()
        << QJsonArray { QJsonArray { s("2 lançamentos"), QJsonValue() },
               QJsonArray { s("1 par repetido"), QJsonValue() },
               QJsonArray { s("Data de corte"), d("2024-03-10") },
               QJsonArray { s("Supergrupo"), s("Camisas") } };
    // The spreadsheets' days start in 1900: an earlier one stays a text, as the table writes it.
    QTest::newRow("a day before 1900")
        << "2 lançamentos" << QDate(1899, 12, 31) << QStringList()
        << QJsonArray { QJsonArray { s("2 lançamentos"), QJsonValue() },
               QJsonArray { s("Data de corte"), s("31/12/1899") },
               QJsonArray { s("Supergrupo"), s("Camisas") } };
}

void TestPlanilha::placesEverythingOnTheSheet()
{
#ifdef Q_OS_WIN
    QSKIP("the sheet's reader, python3-openpyxl, is a Linux program, which wine does not run");
#endif
    QFETCH(QString, resumo);
    QFETCH(QDate, data);
    QFETCH(QStringList, avisos);
    QFETCH(QJsonArray, acima);
    Tabela tabela({ "Produto", "Lote", "Quantidade", "Unidade" }, { false, false, true, true });
    tabela.adicionar({ QStringLiteral("0012"), std::monostate(), -7.5, -0.0 });
    tabela.adicionar({ QStringLiteral("P7"), QStringLiteral("Lã-Ção"), -1234567.891,
        std::numeric_limits<double>::infinity() });
    const QString arquivo = m_pasta.filePath(QStringLiteral("planilha.xlsx"));
    saldos::GravarPlanilha(
        arquivo, tabela, { "Prévia", resumo, data, QStringLiteral("Camisas"), avisos });

    const QJsonObject folha = lerPlanilha(arquivo);
    QCOMPARE(folha.value("sheets").toInt(), 1);
    QCOMPARE(folha.value("title").toString(), QStringLiteral("Prévia"));
    QJsonArray esperadas;
    for (const QJsonValue &linha : acima) {
        QJsonArray quatro = linha.toArray();
        while (quatro.size() < 4)
            quatro.append(QJsonValue());
        esperadas.append(quatro);
    }
    esperadas.append(QJsonArray { QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue() });
    esperadas.append(QJsonArray { s("Produto"), s("Lote"), s("Quantidade"), s("Unidade") });
    // A product code stays text with its zeros, NULL is a blank cell, negative zero is 0, and a
    // number no cell holds is written as the table writes it.
    esperadas.append(QJsonArray { s("0012"), QJsonValue(), n(-7.5), n(0) });
    esperadas.append(QJsonArray { s("P7"), s("Lã-Ção"), n(-1234567.891), s("inf") });
    QCOMPARE(QJsonDocument(folha.value("rows").toArray()).toJson(QJsonDocument::Compact),
        QJsonDocument(esperadas).toJson(QJsonDocument::Compact));
}

// An existing file of that name gives way to the new workbook, and a folder that does not
// exist is a failure that names the file.
void TestPlanilha::replacesTheFileItNames()
{
    const QString arquivo = m_pasta.filePath(QStringLiteral("outra.xlsx"));
    QFile antiga(arquivo);
    QVERIFY(antiga.open(QIODevice::WriteOnly));
    antiga.write("a spreadsheet of last month");
    antiga.close();
    Tabela tabela({ "Produto" }, { false });
    saldos::GravarPlanilha(arquivo, tabela, { "Conferência", "ok", QDate(2024, 3, 10), {}, {} });
    QFile nova(arquivo);
    QVERIFY(nova.open(QIODevice::ReadOnly));
    QVERIFY(nova.readAll().startsWith("PK\x03\x04"));

    const QString semPasta = m_pasta.filePath(QStringLiteral("nao-existe/x.xlsx"));
    try {
        saldos::GravarPlanilha(
            semPasta, tabela, { "Conferência", "ok", QDate(2024, 3, 10), {}, {} });
        QFAIL("a sheet in a folder that does not exist was written");
    } catch (const engine::Error &erro) {
        QVERIFY2(erro.message().startsWith(
                     QStringLiteral("não foi possível gravar a planilha '%1': ").arg(semPasta)),
            qPrintable(erro.message()));
    }
}

// With the programs' catalogue, as the tool runs: the sheet's labels are Portuguese.
int main(int argc, char *argv[])
{
    QCoreApplication aplicacao(argc, argv);
    traducoes::CarregarTraducoes();
    TestPlanilha teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "tst_planilha.moc"
