// The zeroing run on the Paradox store: exact entries against a hand-checked database and
// against plain SQL over the same rows, a second run, and failures at every step that leave
// the posted entries, both datasets closed and the arrow pointer.
#include "tests/stock/banco_teste.h"

#include "engine/connection.h"
#include "engine/error.h"
#include "engine/paradox/index_check.h"
#include "engine/paradox/keyed_create.h"
#include "engine/stop.h"
#include "paradox/append/journal.h"
#include "stock/dados_estoque.h"
#include "stock/saldos.h"
#include "stock/zeragem.h"
#include "tests/engine/dataset_support.h"
#include "tests/real_tables.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using stock::Ponteiro;

namespace {

// Stands for the window: the two controls' values, and what the run shows.
class TelaFalsa : public stock::TelaZeragem
{
public:
    QDateTime corte = teste::dataHora(2024, 3, 10);
    QString escolha = QStringLiteral("Todos");
    QList<Ponteiro> ponteiros;
    QStringList mensagens;
    int leiturasData = 0;

    QDateTime dataCorte() const override
    {
        ++const_cast<TelaFalsa *>(this)->leiturasData;
        return corte;
    }
    QString supergrupo() const override { return escolha; }
    void definirPonteiro(Ponteiro p) override { ponteiros.append(p); }
    void ShowMessage(const QString &texto) override { mensagens.append(texto); }
};

struct Ambiente
{
    QTemporaryDir pasta;
    engine::Connection database { QStringLiteral("Confeccao") };
    std::unique_ptr<stock::DadosEstoque> dados;

    explicit Ambiente(const teste::Banco &banco, const QString &driver = QStringLiteral("STANDARD"))
    {
        QVERIFY(pasta.isValid());
        teste::escreverParadox(pasta.path(), banco);
        database.setDriverName(driver);
        database.editParams().add(QStringLiteral("PATH=") + pasta.path());
        dados = std::make_unique<stock::DadosEstoque>(&database);
    }
    QString estoque() const { return QDir(pasta.path()).filePath(QStringLiteral("Estoque.DB")); }
};

// The entries appended after the first `antes` rows; each must carry the fixed columns.
QList<teste::Lancamento> lancamentosApos(const QString &arquivo, int antes, const QDateTime &corte)
{
    QList<teste::Lancamento> resultado;
    const QList<QVariantList> linhas = teste::lerTabela(arquivo);
    for (qsizetype i = antes; i < linhas.size(); ++i) {
        bool fixas = true;
        resultado.append(teste::lancamentoDe(linhas[i], corte, &fixas));
        if (!fixas)
            qWarning() << "entry" << i << "differs in its fixed columns:" << linhas[i];
    }
    return resultado;
}

// A keyed Estoque as an installation may have it: keyed on Produto, Lote, Data and Chave1, in
// 1 KiB blocks of 13 rows, code page 850 (sort order 'ascii', under which text keys are kept).
// Three pairs of 20, 10 and 10 movements in February fill three full blocks and part of a
// fourth; quantities and volumes are quarters, so every sum is exact.
const QList<engine::paradox::FieldDesc> camposEstoqueChaveado {
    { QStringLiteral("Produto"), engine::paradox::FieldType::Alpha, 15 },
    { QStringLiteral("Lote"), engine::paradox::FieldType::Alpha, 20 },
    { QStringLiteral("Data"), engine::paradox::FieldType::Timestamp, 8 },
    { QStringLiteral("Chave1"), engine::paradox::FieldType::Alpha, 5 },
    { QStringLiteral("Quantidade"), engine::paradox::FieldType::Number, 8 },
    { QStringLiteral("Tipo"), engine::paradox::FieldType::Alpha, 10 },
    { QStringLiteral("Unidade"), engine::paradox::FieldType::Number, 8 },
    { QStringLiteral("Cancelado"), engine::paradox::FieldType::Alpha, 1 },
};

QList<QVariantList> movimentosChaveados()
{
    QList<QVariantList> linhas;
    const QList<std::pair<QString, QString>> pares { { QStringLiteral("P1"), QStringLiteral("L1") },
        { QStringLiteral("P1"), QStringLiteral("L2") },
        { QStringLiteral("P2"), QStringLiteral("L9") } };
    for (qsizetype p = 0; p < pares.size(); ++p) {
        for (int i = 0; i < (p == 0 ? 20 : 10); ++i)
            linhas.append({ pares[p].first, pares[p].second, teste::dataHora(2024, 2, 1, i),
                QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0')), 1.25 * (i + 1) + 2 * p,
                QStringLiteral("ENTRADA"), 0.25 * i, QStringLiteral("F") });
    }
    return linhas;
}

// The entry each pair of `linhas` needs, sorted: its sums negated.
QList<teste::Lancamento> lancamentosDe(const QList<QVariantList> &linhas)
{
    QMap<std::pair<QString, QString>, std::pair<double, double>> somas;
    for (const QVariantList &l : linhas) {
        auto &soma = somas[{ l[0].toString(), l[1].toString() }];
        soma.first += l[4].toDouble();
        soma.second += l[6].toDouble();
    }
    QList<teste::Lancamento> lancamentos;
    for (auto it = somas.begin(); it != somas.end(); ++it)
        lancamentos.append(
            { it.key().first, it.key().second, -it.value().first, -it.value().second });
    return lancamentos;
}

} // namespace

class TestZeragem : public QObject
{
    Q_OBJECT
private slots:
    void statementIsTheTwelveDeclaredLines();
    void appendsOneEntryPerBalance_data();
    void appendsOneEntryPerBalance();
    void secondRunAppendsTheSameEntriesAgain();
    void noBalanceStillCompletes();
    void failingPostKeepsEarlierEntries_data();
    void failingPostKeepsEarlierEntries();
    void stopEndsTheRunBetweenTwoPosts_data();
    void stopEndsTheRunBetweenTwoPosts();
    void missingTableCleansUp();
    void fixtureDatabaseMatchesPlainSql_data();
    void fixtureDatabaseMatchesPlainSql();
    void keyedEstoqueLeftWithAJournal();
    void runsOnAKeyedLinkedStockTable_data();
    void runsOnAKeyedLinkedStockTable();
};

void TestZeragem::statementIsTheTwelveDeclaredLines()
{
    engine::Connection database(QStringLiteral("Confeccao"));
    stock::DadosEstoque dados(&database);
    QCOMPARE(dados.QEstoque.text(),
        QStringLiteral("SELECT Estoque.Produto, Estoque.Lote, SUM(Estoque.Quantidade) Estoque, "
                       "SUM(Estoque.Unidade) Volumes\r\n"
                       "FROM Estoque\r\n"
                       "  INNER JOIN Cad_Produtos\r\n"
                       "  ON Estoque.Produto = Cad_Produtos.Produto\r\n"
                       "  LEFT JOIN Cad_Grupos\r\n"
                       "  ON Cad_Produtos.Grupo = Cad_Grupos.Grupo\r\n"
                       "  LEFT JOIN Cad_SuperGruposProdutos\r\n"
                       "  ON Cad_Grupos.Supergrupo = Cad_SuperGruposProdutos.Grupo\r\n"
                       "WHERE  Estoque.Cancelado = 'F'\r\n"
                       "  AND Estoque.Data <= :Data\r\n"
                       "GROUP BY Estoque.Produto, Estoque.Lote\r\n"
                       "HAVING SUM(Estoque.Quantidade) <> 0 OR SUM(Estoque.Unidade) <> 0\r\n"));
    QCOMPARE(dados.QEstoque.params().size(), 1);
    QCOMPARE(dados.QEstoque.params().first().name, QStringLiteral("Data"));
    // One supergroup: its condition goes in before the cut-off's line, Data still first.
    stock::MontarQEstoque(dados, QStringLiteral("Camisas"));
    const QStringList linhas = dados.QEstoque.sql();
    QCOMPARE(linhas.size(), 13);
    QCOMPARE(linhas.at(9), QStringLiteral("  AND Cad_SuperGruposProdutos.Descricao = :Supergrupo"));
    QCOMPARE(linhas.at(10), QStringLiteral("  AND Estoque.Data <= :Data"));
    QCOMPARE(dados.QEstoque.params().size(), 2);
    QCOMPARE(dados.QEstoque.params().at(0).name, QStringLiteral("Data"));
    QCOMPARE(dados.QEstoque.params().at(1).name, QStringLiteral("Supergrupo"));
}

void TestZeragem::appendsOneEntryPerBalance_data()
{
    QTest::addColumn<QString>("escolha");
    QTest::addColumn<QString>("esperado");

    // Worked out by hand from bancoConferido(); "-0" is negative zero. An empty lot is NULL
    // in a Paradox table.
    QTest::newRow("Todos") << "Todos"
                           << "P1/NULL -5 -0; P1/'L1' -6 -1; P1/'L2' -3 -0; P2/'L9' -2.5 -1; "
                              "P3/NULL -0 -4; P4/NULL -1 -0; P6/'L6' 8 2";
    QTest::newRow("one supergroup") << "Camisas"
                                    << "P1/NULL -5 -0; P1/'L1' -6 -1; P1/'L2' -3 -0";
    QTest::newRow("a description with a quote") << "Calças d'Água"
                                                << "P2/'L9' -2.5 -1";
    QTest::newRow("a description with a colon and no product") << "Moda: Íntima"
                                                               << "";
    QTest::newRow("Todos in lower case is a description") << "todos"
                                                          << "";
    QTest::newRow("empty choice is a description") << ""
                                                   << "";
}

void TestZeragem::appendsOneEntryPerBalance()
{
    QFETCH(QString, escolha);
    QFETCH(QString, esperado);
    const teste::Banco banco = teste::bancoConferido();
    TelaFalsa tela;
    tela.escolha = escolha;
    // The rows as the run hands them to the store, where negative zero can still be seen.
    QList<teste::Lancamento> entregues;
    bool fixas = true;
    teste::registrarDriverFalha([&](int, const QVariantList &linha) {
        entregues.append(teste::lancamentoDe(linha, tela.corte, &fixas));
    });
    Ambiente ambiente(banco, QStringLiteral("FALHA"));

    stock::ZerarEstoque(*ambiente.dados, tela);

    std::sort(entregues.begin(), entregues.end());
    QCOMPARE(teste::descrever(entregues), esperado);
    QVERIFY(fixas);
    const QList<teste::Lancamento> esperados
        = teste::lancamentosEsperados(banco, tela.corte, escolha, true);
    QCOMPARE(teste::descrever(esperados), esperado);
    QList<teste::Lancamento> gravados
        = lancamentosApos(ambiente.estoque(), banco.estoque.size(), tela.corte);
    std::sort(gravados.begin(), gravados.end());
    QCOMPARE(gravados, teste::semSinalNoZero(esperados));
    teste::registrarDriverFalha({});
    QCOMPARE(tela.ponteiros, (QList<Ponteiro> { Ponteiro::Ampulheta, Ponteiro::Seta }));
    QCOMPARE(tela.mensagens, QStringList { QStringLiteral("Processo realizado com sucesso.") });
    QVERIFY(!ambiente.dados->TEstoque.active());
    QVERIFY(!ambiente.dados->QEstoque.active());
    QCOMPARE(ambiente.dados->QEstoque.sql(), stock::LinhasQEstoque());
    QVERIFY(ambiente.database.connected());
}

void TestZeragem::secondRunAppendsTheSameEntriesAgain()
{
    // A Paradox table without a .VAL gives a new row a NULL Cancelado, so the entries of the
    // first run do not count in the second.
    const teste::Banco banco = teste::bancoConferido();
    Ambiente ambiente(banco);
    TelaFalsa tela;
    tela.escolha = QStringLiteral("Camisas");
    stock::ZerarEstoque(*ambiente.dados, tela);
    tela.escolha = QStringLiteral("Todos");
    stock::ZerarEstoque(*ambiente.dados, tela);

    const QList<teste::Lancamento> todos
        = lancamentosApos(ambiente.estoque(), banco.estoque.size(), tela.corte);
    QCOMPARE(todos.size(), 3 + 7);
    QList<teste::Lancamento> segunda = todos.mid(3);
    std::sort(segunda.begin(), segunda.end());
    QCOMPARE(segunda,
        teste::semSinalNoZero(teste::lancamentosEsperados(banco, tela.corte, tela.escolha, true)));
    QCOMPARE(tela.mensagens.size(), 2);
}

void TestZeragem::noBalanceStillCompletes()
{
    const teste::Banco banco = teste::bancoConferido();
    Ambiente ambiente(banco);
    TelaFalsa tela;
    tela.corte = teste::dataHora(2000, 3, 22);
    stock::ZerarEstoque(*ambiente.dados, tela);
    QCOMPARE(teste::lerTabela(ambiente.estoque()).size(), banco.estoque.size());
    QCOMPARE(tela.mensagens, QStringList { QStringLiteral("Processo realizado com sucesso.") });
    QCOMPARE(tela.ponteiros.last(), Ponteiro::Seta);
}

void TestZeragem::failingPostKeepsEarlierEntries_data()
{
    QTest::addColumn<int>("falhaEm");
    QTest::newRow("first entry") << 1;
    QTest::newRow("fourth entry") << 4;
    QTest::newRow("last entry") << 7;
}

void TestZeragem::failingPostKeepsEarlierEntries()
{
    QFETCH(int, falhaEm);
    const teste::Banco banco = teste::bancoConferido();
    QList<Ponteiro> ponteiroNoAppend;
    TelaFalsa tela;
    teste::registrarDriverFalha([&](int n, const QVariantList &) {
        ponteiroNoAppend.append(tela.ponteiros.last());
        if (n == falhaEm)
            throw engine::Error(QStringLiteral("Estoque.DB: refused for the test"));
    });
    Ambiente ambiente(banco, QStringLiteral("FALHA"));

    try {
        stock::ZerarEstoque(*ambiente.dados, tela);
        QFAIL("the run went through a refused post");
    } catch (const engine::Error &falha) {
        QCOMPARE(falha.message(), QStringLiteral("Estoque.DB: refused for the test"));
    }

    const QList<teste::Lancamento> gravados
        = lancamentosApos(ambiente.estoque(), banco.estoque.size(), tela.corte);
    QCOMPARE(gravados.size(), falhaEm - 1);
    QVERIFY(!ambiente.dados->TEstoque.active());
    QVERIFY(!ambiente.dados->QEstoque.active());
    QCOMPARE(ambiente.dados->QEstoque.sql(), stock::LinhasQEstoque());
    QCOMPARE(tela.ponteiros, (QList<Ponteiro> { Ponteiro::Ampulheta, Ponteiro::Seta }));
    QCOMPARE(ponteiroNoAppend, QList<Ponteiro>(falhaEm, Ponteiro::Ampulheta));
    QVERIFY(tela.mensagens.isEmpty());

    // The balances are computed anew: the next run adds what the first one left out (and,
    // as Paradox entries do not count, the first n-1 again).
    teste::registrarDriverFalha({});
    stock::ZerarEstoque(*ambiente.dados, tela);
    QList<teste::Lancamento> segunda
        = lancamentosApos(ambiente.estoque(), banco.estoque.size() + falhaEm - 1, tela.corte);
    std::sort(segunda.begin(), segunda.end());
    QCOMPARE(segunda,
        teste::semSinalNoZero(teste::lancamentosEsperados(banco, tela.corte, tela.escolha, true)));
}

void TestZeragem::stopEndsTheRunBetweenTwoPosts_data()
{
    QTest::addColumn<int>("paraEm");
    QTest::newRow("during the first post") << 1;
    QTest::newRow("during the fourth post") << 4;
}

// A stop asked for while an entry is posted (a signal, over a slow share) lets that post end
// and starts no other: the run ends as a failed one does, with the entries posted so far.
void TestZeragem::stopEndsTheRunBetweenTwoPosts()
{
    QFETCH(int, paraEm);
    const teste::Banco banco = teste::bancoConferido();
    TelaFalsa tela;
    const auto esquecer = qScopeGuard([] { engine::forgetStop(); });
    teste::registrarDriverFalha([&](int n, const QVariantList &) {
        if (n == paraEm)
            engine::requestStop();
    });
    Ambiente ambiente(banco, QStringLiteral("FALHA"));

    QString mensagem;
    try {
        stock::ZerarEstoque(*ambiente.dados, tela);
    } catch (const engine::StopError &falha) {
        mensagem = falha.message();
    }
    QVERIFY2(mensagem.startsWith(QStringLiteral("The run stopped before the entry of product '")),
        qPrintable(mensagem));
    QVERIFY2(mensagem.endsWith(QStringLiteral("the program is ending. Running again posts what "
                                              "is still missing.")),
        qPrintable(mensagem));
    QCOMPARE(lancamentosApos(ambiente.estoque(), banco.estoque.size(), tela.corte).size(), paraEm);
    QVERIFY(!ambiente.dados->TEstoque.active());
    QVERIFY(!ambiente.dados->QEstoque.active());
    QCOMPARE(ambiente.dados->QEstoque.sql(), stock::LinhasQEstoque());
    QCOMPARE(tela.ponteiros, (QList<Ponteiro> { Ponteiro::Ampulheta, Ponteiro::Seta }));
    QVERIFY(tela.mensagens.isEmpty());
    teste::registrarDriverFalha({});
}

void TestZeragem::missingTableCleansUp()
{
    const teste::Banco banco = teste::bancoConferido();
    Ambiente ambiente(banco);
    QVERIFY(QFile::remove(QDir(ambiente.pasta.path()).filePath(QStringLiteral("Cad_Grupos.DB"))));
    TelaFalsa tela;
    tela.escolha = QStringLiteral("Camisas");
    QVERIFY_THROWS_EXCEPTION(engine::Error, stock::ZerarEstoque(*ambiente.dados, tela));
    QVERIFY(!ambiente.dados->TEstoque.active());
    QVERIFY(!ambiente.dados->QEstoque.active());
    QCOMPARE(ambiente.dados->QEstoque.sql(), stock::LinhasQEstoque());
    QCOMPARE(tela.ponteiros, (QList<Ponteiro> { Ponteiro::Ampulheta, Ponteiro::Seta }));
    QVERIFY(tela.mensagens.isEmpty());
    QCOMPARE(teste::lerTabela(ambiente.estoque()).size(), banco.estoque.size());
}

void TestZeragem::fixtureDatabaseMatchesPlainSql_data()
{
    // The database: "ours" (makeStockDatabase()), the same "keyed" and linked as an
    // installation keeps it (escreverParadoxChaveado()), or "pxlib's" shared one.
    QTest::addColumn<QString>("origem");
    QTest::addColumn<QString>("escolha");
    QTest::addColumn<QDateTime>("corte");
    for (const char *origem : { "ours", "keyed", "pxlib's" }) {
        QTest::addRow("%s, Todos, end of 2025", origem)
            << origem << "Todos" << teste::dataHora(2025, 12, 31);
        QTest::addRow("%s, Todos, after every movement", origem)
            << origem << "Todos" << teste::dataHora(2030, 1, 1);
        QTest::addRow("%s, one supergroup with an accent", origem)
            << origem << "Calças e Bermudas" << teste::dataHora(2026, 6, 30);
    }
}

void TestZeragem::fixtureDatabaseMatchesPlainSql()
{
    QFETCH(QString, origem);
    QFETCH(QString, escolha);
    QFETCH(QDateTime, corte);
    QTemporaryDir pasta;
    teste::Banco banco;
    if (origem == QLatin1String("pxlib's")) {
        ZE_REQUIRE_REAL_TABLE(QStringLiteral("paradox-pxlib/stock-2000-seed1/Estoque.DB"));
        QVERIFY(datasettest::copyFolder(datasettest::stockFixture(), pasta.path()));
        banco = teste::lerParadox(pasta.path());
    } else if (origem == QLatin1String("ours")) {
        datasettest::makeStockDatabase(pasta.path());
        banco = teste::lerParadox(pasta.path());
    } else {
        QTemporaryDir gerado;
        datasettest::makeStockDatabase(gerado.path());
        banco = teste::lerParadox(gerado.path());
        teste::escreverParadoxChaveado(pasta.path(), banco, QStringLiteral("DBWINUS0"));
    }
    engine::Connection database(QStringLiteral("Confeccao"));
    database.editParams().add(QStringLiteral("PATH=") + pasta.path());
    stock::DadosEstoque dados(&database);
    TelaFalsa tela;
    tela.escolha = escolha;
    tela.corte = corte;

    stock::ZerarEstoque(dados, tela);

    const QString estoque = QDir(pasta.path()).filePath(QStringLiteral("Estoque.DB"));
    QList<teste::Lancamento> obtidos;
    if (origem == QLatin1String("keyed")) {
        // The entries go in among the rows, where their key puts them.
        for (const QVariantList &linha : teste::lerTabela(estoque)) {
            if (linha[4].toString() != QLatin1String("BLExtra"))
                continue;
            bool fixas = true;
            obtidos.append(teste::lancamentoDe(teste::linhaComoEstoque(linha), corte, &fixas));
            QVERIFY(fixas);
        }
        QCOMPARE(engine::paradox::checkIndexes(estoque).problems, QStringList());
    } else {
        obtidos = lancamentosApos(estoque, banco.estoque.size(), corte);
    }
    std::sort(obtidos.begin(), obtidos.end());
    const QList<teste::Lancamento> esperados
        = teste::semSinalNoZero(teste::lancamentosEsperados(banco, corte, escolha, true));
    QVERIFY(!esperados.isEmpty());
    QCOMPARE(teste::descrever(obtidos), teste::descrever(esperados));
    QCOMPARE(obtidos, esperados);
}

// Another program's append into the middle of a keyed Estoque (a full block splits) dies after
// each of its writes in turn; then the run goes. Its entries are those of the balances the
// table holds once the journal is rolled back, never of the half-made append the table shows
// until then.
void TestZeragem::keyedEstoqueLeftWithAJournal()
{
    const QStringList novo { QStringLiteral("P1"), QStringLiteral("L1"),
        QStringLiteral("2024-02-01T05:30:00"), QStringLiteral("M0099"), QStringLiteral("26"),
        QStringLiteral("ENTRADA"), QStringLiteral("1.5"), QStringLiteral("F") };
    bool terminou = false;
    for (int parada = 1; !terminou; ++parada) {
        QVERIFY2(parada < 40, "an append that never finishes");
        teste::Banco registros = teste::bancoConferido();
        registros.estoque.clear();
        Ambiente ambiente(registros);
        QVERIFY(QFile::remove(ambiente.estoque()));
        engine::paradox::createKeyedTable(ambiente.estoque(), camposEstoqueChaveado, 4, {},
            { 7, 850, 1, QStringLiteral("ascii") });
        {
            engine::paradox::TableAppender tabela(ambiente.estoque());
            for (const QVariantList &linha : movimentosChaveados())
                tabela.append(linha);
            tabela.close();
        }
        QProcess filho;
        filho.start(QStringLiteral(ZE_APPEND_CHILD),
            QStringList { QStringLiteral("crash-row"), ambiente.estoque(), QString::number(parada) }
                + novo);
        QVERIFY(filho.waitForFinished(30000));
        const QString contexto = QStringLiteral("stop at write %1: %2")
                                     .arg(parada)
                                     .arg(QString::fromLocal8Bit(filho.readAllStandardError()));
        QVERIFY2(filho.exitCode() == 0 || filho.exitCode() == 77, qPrintable(contexto));
        terminou = filho.exitCode() == 0;

        TelaFalsa tela;
        stock::ZerarEstoque(*ambiente.dados, tela);

        QList<QVariantList> movimentos, entradas;
        for (const QVariantList &linha : teste::lerTabela(ambiente.estoque()))
            (linha[3].toString() == QLatin1String("BAL") ? entradas : movimentos).append(linha);
        QList<QVariantList> esperados = movimentosChaveados();
        if (movimentos.size() != esperados.size())
            esperados.append({ QStringLiteral("P1"), QStringLiteral("L1"),
                teste::dataHora(2024, 2, 1, 5, 30), QStringLiteral("M0099"), 26.0,
                QStringLiteral("ENTRADA"), 1.5, QStringLiteral("F") });
        QCOMPARE(movimentos.size(), esperados.size());
        QList<teste::Lancamento> gravados;
        for (const QVariantList &e : entradas)
            gravados.append({ e[0].toString(), e[1], e[4].toDouble(), e[6].toDouble() });
        std::sort(gravados.begin(), gravados.end());
        QVERIFY2(gravados == lancamentosDe(esperados),
            qPrintable(contexto + u' ' + teste::descrever(gravados) + QStringLiteral(" / ")
                + teste::descrever(lancamentosDe(esperados))));
        QCOMPARE(tela.mensagens, QStringList { QStringLiteral("Processo realizado com sucesso.") });
        QCOMPARE(engine::paradox::checkIndexes(ambiente.estoque()).problems, QStringList());
    }
}

void TestZeragem::runsOnAKeyedLinkedStockTable_data()
{
    QTest::addColumn<QString>("ordem");
    QTest::addColumn<bool>("diario"); // an append to the register died on another desk
    QTest::newRow("DBWINUS0") << "DBWINUS0" << false;
    QTest::newRow("ANSIINTL, ASCII product codes") << "ANSIINTL" << false;
    QTest::newRow("DBWINUS0, a journal left beside the register") << "DBWINUS0" << true;
}

// A stock table as a real installation keeps it: keyed, indexed on Produto and linked to the
// product register. Every entry goes in where its key belongs, each one checked against the
// register, and the indexes stay true to the rows. A journal that an append to the register
// left when it died is put back by the first entry's check of its link, which the run needs
// (nothing in it opens the register for writing): the register is then as it was.
void TestZeragem::runsOnAKeyedLinkedStockTable()
{
    QFETCH(QString, ordem);
    QFETCH(bool, diario);
    const teste::Banco banco = teste::bancoConferido();
    QTemporaryDir pasta;
    teste::escreverParadoxChaveado(pasta.path(), banco, ordem);
    const QString produtos = QDir(pasta.path()).filePath(QStringLiteral("Cad_Produtos.DB"));
    const QByteArray cadastro
        = teste::bytesDaPasta(pasta.path()).value(QStringLiteral("Cad_Produtos.DB"));
    if (diario) {
        teste::deixarDiarioInacabado(produtos);
        QVERIFY(engine::paradox::hasUnfinishedAppend(produtos));
    }
    engine::Connection database(QStringLiteral("Confeccao"));
    database.editParams().add(QStringLiteral("PATH=") + pasta.path());
    stock::DadosEstoque dados(&database);
    TelaFalsa tela;

    stock::ZerarEstoque(dados, tela);

    const QString estoque = QDir(pasta.path()).filePath(QStringLiteral("Estoque.DB"));
    QList<teste::Lancamento> gravados;
    QList<QDateTime> datas;
    for (const QVariantList &linha : teste::lerTabela(estoque)) {
        datas.append(linha[0].toDateTime());
        if (linha[4].toString() != QLatin1String("BLExtra"))
            continue;
        bool fixas = true;
        gravados.append(teste::lancamentoDe(teste::linhaComoEstoque(linha), tela.corte, &fixas));
        QVERIFY(fixas);
    }
    QCOMPARE(datas.size(), banco.estoque.size() + 7);
    QVERIFY(std::is_sorted(datas.cbegin(), datas.cend()));
    QVERIFY(datas.last() > tela.corte); // the entries are not at the end
    std::sort(gravados.begin(), gravados.end());
    QCOMPARE(gravados,
        teste::semSinalNoZero(teste::lancamentosEsperados(banco, tela.corte, tela.escolha, true)));
    const engine::paradox::IndexReport relatorio = engine::paradox::checkIndexes(estoque);
    QCOMPARE(relatorio.problems, QStringList());
    QCOMPARE(relatorio.checked.at(1),
        QStringLiteral("Estoque.X03: %1 records on Produto").arg(banco.estoque.size() + 7));
    QCOMPARE(tela.mensagens, QStringList { QStringLiteral("Processo realizado com sucesso.") });
    QVERIFY(!QFile::exists(engine::paradox::journalPath(produtos)));
    QCOMPARE(teste::bytesDaPasta(pasta.path()).value(QStringLiteral("Cad_Produtos.DB")), cadastro);
}

QTEST_GUILESS_MAIN(TestZeragem)
#include "tst_zeragem.moc"
