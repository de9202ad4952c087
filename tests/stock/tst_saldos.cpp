// The balances read without writing (stock/saldos.h), on the window's data set with remainders
// of rounding: the preview is what the run then appends, row by row and in the run's order; the
// entries a run appended, twice as many after a second run where they do not count; the balances
// before and after. Always on a read-only connection, which leaves every file as it was and holds
// no lock, also in the middle of a run. Firebird rows run against ZE_TEST_FIREBIRD's server.
#include "tests/engine/firebird_test_server.h"
#include "tests/stock/banco_teste.h"

#include "engine/connection.h"
#include "engine/error.h"
#include "stock/codigos_repetidos.h"
#include "stock/dados_estoque.h"
#include "stock/saldos.h"
#include "stock/zeragem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

const QDateTime Corte = teste::dataHora(2024, 3, 10);

class TelaFalsa : public stock::TelaZeragem
{
public:
    QString escolha = QStringLiteral("Todos");
    QDateTime dataCorte() const override { return Corte; }
    QString supergrupo() const override { return escolha; }
    void definirPonteiro(stock::Ponteiro) override { }
    void ShowMessage(const QString &) override { }
};

QString travaLivre(const QString &pasta)
{
    return teste::travaLivre(QStringLiteral(ZE_TRAVA_TESTE), pasta);
}

// What an entry or a row of Estoque holds, as one comparable text: "P1/NULL -5 -0".
QString texto(const stock::LancamentoZeragem &l)
{
    return teste::descrever({ { l.Produto, l.Lote, l.Quantidade, l.Unidade } });
}

QStringList textos(const QList<stock::LancamentoZeragem> &lancamentos)
{
    QStringList resultado;
    for (const stock::LancamentoZeragem &l : lancamentos)
        resultado.append(texto(l));
    return resultado;
}

// One store holding the data set: a Paradox folder or a Firebird database, with a connection
// for the run and a read-only one for the reads.
struct Loja
{
    QString tipo; // "paradox", "paradox, Cancelado F" or "firebird"
    QTemporaryDir pasta;
    std::unique_ptr<testsupport::FirebirdDatabase> servidor;
    engine::Connection escrita { QStringLiteral("Confeccao") };
    engine::Connection leitura { QStringLiteral("Confeccao") };
    std::unique_ptr<stock::DadosEstoque> dadosEscrita, dadosLeitura;
    int linhasCarregadas = 0;

    void abrir(const QString &tipoLoja, const teste::Banco &banco,
        const testsupport::FirebirdServer &servidorTeste)
    {
        tipo = tipoLoja;
        linhasCarregadas = int(banco.estoque.size());
        if (tipo == u"firebird") {
            servidor = std::make_unique<testsupport::FirebirdDatabase>(
                servidorTeste, QStringLiteral("saldos"), QStringLiteral("WIN1252"));
            for (engine::Connection *c : { &escrita, &leitura }) {
                c->setDriverName(QStringLiteral("INTRBASE"));
                c->editParams() = servidor->params();
            }
            teste::escreverFirebird(escrita, banco);
        } else {
            teste::escreverParadox(pasta.path(), banco);
            escrita.setDriverName(
                tipo == u"paradox" ? QStringLiteral("STANDARD") : QStringLiteral("CANCELADO_F"));
            for (engine::Connection *c : { &escrita, &leitura })
                c->editParams().add(QStringLiteral("PATH=") + pasta.path());
        }
        leitura.setReadOnly(true);
        dadosEscrita = std::make_unique<stock::DadosEstoque>(&escrita);
        dadosLeitura = std::make_unique<stock::DadosEstoque>(&leitura);
    }
    bool cancelaNovos() const { return tipo == u"paradox"; }
    // The rows a run appended, in the order the store keeps them.
    QStringList lancamentos()
    {
        const QList<QVariantList> linhas = tipo == u"firebird"
            ? teste::lerEstoqueFirebird(escrita)
            : teste::lerTabela(QDir(pasta.path()).filePath(QStringLiteral("Estoque.DB")));
        QStringList resultado;
        const QVariant cancelado = cancelaNovos() ? QVariant() : QVariant(QStringLiteral("F"));
        for (qsizetype i = linhasCarregadas; i < linhas.size(); ++i) {
            bool fixas = true;
            resultado.append(
                teste::descrever({ teste::lancamentoDe(linhas[i], Corte, &fixas, cancelado) }));
            if (!fixas)
                resultado.last() += QStringLiteral(" (Tipo, Chave1, Data or Cancelado differ)");
        }
        return resultado;
    }
    // The preview as the store keeps it: a Paradox number field stores -0 as 0.
    QStringList comoGravado(const QList<stock::LancamentoZeragem> &previa) const
    {
        QList<stock::LancamentoZeragem> gravado = previa;
        if (tipo != u"firebird") {
            for (stock::LancamentoZeragem &l : gravado) {
                l.Quantidade = l.Quantidade == 0 ? 0.0 : l.Quantidade;
                l.Unidade = l.Unidade == 0 ? 0.0 : l.Unidade;
            }
        }
        return textos(gravado);
    }
};

} // namespace

class TestSaldos : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void previewIsWhatTheRunAppends_data();
    void previewIsWhatTheRunAppends();
    void readsWithoutWritingOrLocking_data();
    void readsWithoutWritingOrLocking();
    void readsWhileARunHoldsTheTable();
    void refusesTableLeftWithUnfinishedAppend_data();
    void refusesTableLeftWithUnfinishedAppend();
    void refusesCodesRegisteredTwice_data();
    void refusesCodesRegisteredTwice();

private:
    testsupport::FirebirdServer m_servidor;
    QString m_semFirebird;
};

void TestSaldos::initTestCase()
{
    m_servidor = testsupport::FirebirdServer::fromEnvironment(&m_semFirebird);
    teste::registrarDriverCanceladoF();
}

void TestSaldos::init()
{
    teste::registrarDriverFalha({});
}

void TestSaldos::previewIsWhatTheRunAppends_data()
{
    QTest::addColumn<QString>("loja");
    QTest::addColumn<QString>("escolha");
    for (const char *loja : { "paradox", "paradox, Cancelado F", "firebird" }) {
        for (const char *escolha : { "Todos", "Camisas", "Calças d'Água", "Moda: Íntima" })
            QTest::addRow("%s, %s", loja, escolha)
                << QString::fromLatin1(loja) << QString::fromUtf8(escolha);
    }
}

void TestSaldos::previewIsWhatTheRunAppends()
{
    QFETCH(QString, loja);
    QFETCH(QString, escolha);
    if (loja == u"firebird" && !m_semFirebird.isEmpty())
        QSKIP(qPrintable(m_semFirebird));
    const teste::Banco banco = teste::bancoComRestos();
    Loja l;
    l.abrir(loja, banco, m_servidor);

    const QList<stock::SaldoEstoque> saldos = stock::LerSaldos(*l.dadosLeitura, Corte, escolha);
    const QList<stock::LancamentoZeragem> previa
        = stock::PreverZeragem(*l.dadosLeitura, Corte, escolha);
    QCOMPARE(previa.size(), saldos.size());
    for (qsizetype i = 0; i < saldos.size(); ++i)
        QCOMPARE(texto(previa[i]), texto(stock::LancamentoDe(saldos[i])));
    // Checked against plain SQL over the same rows, in SQLite's order of the pairs.
    QList<teste::Lancamento> esperados
        = teste::lancamentosEsperados(banco, Corte, escolha, loja != u"firebird");
    QStringList ordenada = textos(previa);
    ordenada.sort();
    QStringList textosEsperados;
    for (const teste::Lancamento &e : esperados)
        textosEsperados.append(teste::descrever({ e }));
    textosEsperados.sort();
    QCOMPARE(ordenada, textosEsperados);
    QCOMPARE(escolha == u"Moda: Íntima", previa.isEmpty());
    if (escolha == u"Camisas")
        QVERIFY(ordenada.contains(
            QStringLiteral("P7/'Lã-Ção' -5.5511151231257827e-17 1.1102230246251565e-16")));
    QVERIFY(stock::ListarLancamentos(l.leitura, Corte).isEmpty());

    TelaFalsa tela;
    tela.escolha = escolha;
    stock::ZerarEstoque(*l.dadosEscrita, tela);

    // Row by row, in the order the run appended them.
    QCOMPARE(l.lancamentos(), l.comoGravado(previa));
    const QList<stock::LancamentoGravado> gravados = stock::ListarLancamentos(l.leitura, Corte);
    QCOMPARE(gravados.size(), previa.size());
    QStringList listados;
    for (const stock::LancamentoGravado &g : gravados) {
        listados.append(texto(g.lancamento));
        QCOMPARE(g.contaNoSaldo, !l.cancelaNovos());
    }
    // By product, then lot with NULL first, as teste::Lancamento sorts them.
    QList<teste::Lancamento> ordenados;
    for (const stock::LancamentoZeragem &p : previa)
        ordenados.append({ p.Produto, p.Lote, p.Quantidade, p.Unidade });
    std::sort(ordenados.begin(), ordenados.end());
    QStringList gravadosOrdenados;
    for (const teste::Lancamento &o :
        l.tipo == u"firebird" ? ordenados : teste::semSinalNoZero(ordenados))
        gravadosOrdenados.append(teste::descrever({ o }));
    QCOMPARE(listados, gravadosOrdenados);

    // Where the store gives a new row no Cancelado the entries do not count, and the same
    // balances are still there. Where they count, what is left is at most a remainder of
    // rounding: the store may sum a pair's rows in another order once the entry is among them
    // (Firebird does), and the comparison with zero is exact.
    const QList<stock::SaldoEstoque> depois = stock::LerSaldos(*l.dadosLeitura, Corte, escolha);
    if (l.cancelaNovos()) {
        QCOMPARE(depois.size(), saldos.size());
        for (qsizetype i = 0; i < saldos.size(); ++i)
            QCOMPARE(texto(stock::LancamentoDe(depois[i])), texto(stock::LancamentoDe(saldos[i])));
    } else {
        for (const stock::SaldoEstoque &resto : depois)
            QVERIFY2(std::abs(resto.Estoque) < 1e-12 && std::abs(resto.Volumes) < 1e-12,
                qPrintable(texto(stock::LancamentoDe(resto))));
        if (l.tipo != u"firebird")
            QVERIFY(depois.isEmpty());
    }

    // The second run appends what the preview just before it says, and the entries of the
    // date are then those of both runs.
    const QList<stock::LancamentoZeragem> segunda
        = stock::PreverZeragem(*l.dadosLeitura, Corte, escolha);
    QCOMPARE(segunda.size(), depois.size());
    stock::ZerarEstoque(*l.dadosEscrita, tela);
    QCOMPARE(l.lancamentos(), l.comoGravado(previa) + l.comoGravado(segunda));
    QCOMPARE(stock::ListarLancamentos(l.leitura, Corte).size(), previa.size() + segunda.size());
    if (l.cancelaNovos())
        QCOMPARE(segunda.size(), previa.size());
}

void TestSaldos::readsWithoutWritingOrLocking_data()
{
    QTest::addColumn<QString>("leitura");
    QTest::newRow("preview") << "previa";
    QTest::newRow("balances of one supergroup") << "saldos";
    QTest::newRow("entries of a date") << "lancamentos";
    QTest::newRow("supergroup list") << "supergrupos";
}

void TestSaldos::readsWithoutWritingOrLocking()
{
    QFETCH(QString, leitura);
    Loja l;
    l.abrir(QStringLiteral("paradox"), teste::bancoComRestos(), m_servidor);
    TelaFalsa tela;
    stock::ZerarEstoque(*l.dadosEscrita, tela);
    l.escrita.close();
    const QMap<QString, QByteArray> antes = teste::bytesDaPasta(l.pasta.path());

    int lidos = 0;
    if (leitura == u"previa")
        lidos = int(stock::PreverZeragem(*l.dadosLeitura, Corte, QStringLiteral("Todos")).size());
    else if (leitura == u"saldos")
        lidos = int(stock::LerSaldos(*l.dadosLeitura, Corte, QStringLiteral("Camisas")).size());
    else if (leitura == u"lancamentos")
        lidos = int(stock::ListarLancamentos(l.leitura, Corte).size());
    else
        stock::LerSupergrupos(*l.dadosLeitura, [&](const QString &) { ++lidos; });
    QVERIFY(lidos > 0);

    QVERIFY(l.leitura.connected());
    QCOMPARE(travaLivre(l.pasta.path()), QString());
    QCOMPARE(teste::bytesDaPasta(l.pasta.path()), antes);
}

// The window's run keeps TEstoque open from its first entry to its last; a read in between
// sees the entries posted so far, changes nothing, and leaves the run to finish as it would.
void TestSaldos::readsWhileARunHoldsTheTable()
{
    const teste::Banco banco = teste::bancoComRestos();
    Loja l;
    teste::registrarDriverFalha({}, teste::abrirSessaoCanceladoF);
    l.abrir(QStringLiteral("paradox, Cancelado F"), banco, m_servidor);
    l.escrita.setDriverName(QStringLiteral("FALHA"));
    const QList<stock::LancamentoZeragem> previa
        = stock::PreverZeragem(*l.dadosLeitura, Corte, QStringLiteral("Todos"));
    QCOMPARE(previa.size(), 8);

    QStringList durante;
    teste::registrarDriverFalha(
        [&](int n, const QVariantList &) {
            if (n != 4)
                return;
            QVERIFY(l.dadosEscrita->TEstoque.active());
            const QMap<QString, QByteArray> antes = teste::bytesDaPasta(l.pasta.path());
            QCOMPARE(stock::ListarLancamentos(l.leitura, Corte).size(), 3);
            durante = textos(stock::PreverZeragem(*l.dadosLeitura, Corte, QStringLiteral("Todos")));
            QCOMPARE(travaLivre(l.pasta.path()), QString());
            QCOMPARE(teste::bytesDaPasta(l.pasta.path()), antes);
        },
        teste::abrirSessaoCanceladoF);
    TelaFalsa tela;
    stock::ZerarEstoque(*l.dadosEscrita, tela);

    QCOMPARE(durante, textos(previa).mid(3));
    QCOMPARE(l.lancamentos(), l.comoGravado(previa));
    QVERIFY(stock::LerSaldos(*l.dadosLeitura, Corte, QStringLiteral("Todos")).isEmpty());
}

void TestSaldos::refusesTableLeftWithUnfinishedAppend_data()
{
    QTest::addColumn<QString>("tabela");
    QTest::addColumn<QString>("leitura");
    QTest::newRow("Estoque, preview") << "Estoque.DB"
                                      << "previa";
    QTest::newRow("a register, preview") << "Cad_Grupos.DB"
                                         << "previa";
    QTest::newRow("Estoque, entries of a date") << "Estoque.DB"
                                                << "lancamentos";
    QTest::newRow("supergroup list") << "Cad_SuperGruposProdutos.DB"
                                     << "supergrupos";
}

// A writer would put the journal back; the reads must neither do so nor read past it.
void TestSaldos::refusesTableLeftWithUnfinishedAppend()
{
    QFETCH(QString, tabela);
    QFETCH(QString, leitura);
    Loja l;
    l.abrir(QStringLiteral("paradox"), teste::bancoComRestos(), m_servidor);
    teste::deixarDiarioInacabado(QDir(l.pasta.path()).filePath(tabela));
    const QMap<QString, QByteArray> antes = teste::bytesDaPasta(l.pasta.path());
    const QString recusa
        = QStringLiteral(
            "%1: '%1-journal' beside it holds an append that did not finish, and a read-only "
            "connection does not read the table until it is put back: the next program that opens "
            "the table for writing does so, and so does 'pxtool dump \"%2\"'. Do not delete the "
            "journal; try again once it is gone")
              .arg(tabela, QDir::toNativeSeparators(QDir(l.pasta.path()).filePath(tabela)));
    try {
        if (leitura == u"previa")
            stock::PreverZeragem(*l.dadosLeitura, Corte, QStringLiteral("Todos"));
        else if (leitura == u"lancamentos")
            stock::ListarLancamentos(l.leitura, Corte);
        else
            stock::LerSupergrupos(*l.dadosLeitura, [](const QString &) {});
        QFAIL("the table was read");
    } catch (const engine::Error &erro) {
        QCOMPARE(erro.message(), recusa);
    }
    QVERIFY(!l.dadosLeitura->QEstoque.active());
    QCOMPARE(l.dadosLeitura->QEstoque.sql(), stock::LinhasQEstoque());
    QCOMPARE(teste::bytesDaPasta(l.pasta.path()), antes);
}

void TestSaldos::refusesCodesRegisteredTwice_data()
{
    // The registers' rows added to bancoConferido(), the choice, and the lines that name the
    // codes refused (none: the run goes on as without the rows added).
    QTest::addColumn<QString>("loja");
    QTest::addColumn<QStringList>("supergrupos"); // "code=description"
    QTest::addColumn<QStringList>("grupos"); // "group=supergroup"
    QTest::addColumn<QStringList>("produtos"); // "product=group"
    QTest::addColumn<QString>("escolha");
    QTest::addColumn<QStringList>("linhas");
    for (const char *loja : { "paradox", "firebird" }) {
        const QString l = QString::fromLatin1(loja);
        QTest::addRow("%s, a supergroup twice", loja)
            << l << QStringList { "01=Camisas de novo" } << QStringList() << QStringList()
            << "Todos" << QStringList { "Grupo '01' is on 2 rows of Cad_SuperGruposProdutos" };
        QTest::addRow("%s, a group three times", loja)
            << l << QStringList() << QStringList { "G2=02", "G2=01" } << QStringList() << "Todos"
            << QStringList { "Grupo 'G2' is on 3 rows of Cad_Grupos" };
        QTest::addRow("%s, a product twice, one supergroup", loja)
            << l << QStringList() << QStringList() << QStringList { "P1=G1" } << "Camisas"
            << QStringList { "Produto 'P1' is on 2 rows of Cad_Produtos" };
        // In the order of the joins, each register's codes in order.
        QTest::addRow("%s, several", loja)
            << l << QStringList { "02=Outra" } << QStringList { "G1=01" }
            << QStringList { "P4=G4", "P2=G2" } << "Todos"
            << QStringList { "Produto 'P2' is on 2 rows of Cad_Produtos",
                   "Produto 'P4' is on 2 rows of Cad_Produtos",
                   "Grupo 'G1' is on 2 rows of Cad_Grupos",
                   "Grupo '02' is on 2 rows of Cad_SuperGruposProdutos" };
        // Codes twice that no counted stock row reaches double nothing: a product never moved
        // (P8), one whose rows are all cancelled (P9), a group and a supergroup no product
        // names, and a product outside the chosen supergroup.
        QTest::addRow("%s, twice but joined by nothing counted", loja)
            << l << QStringList { "05=Sem grupos", "05=Sem grupos" }
            << QStringList { "G7=01", "G7=01" }
            << QStringList { "P8=G1", "P8=G1", "P9=G1", "P9=G1" } << "Todos" << QStringList();
        QTest::addRow("%s, a product twice outside the choice", loja)
            << l << QStringList() << QStringList() << QStringList { "P2=G2" } << "Camisas"
            << QStringList();
    }
}

// A code on two rows of its register makes the joins count its stock rows twice: the run
// refuses before it writes anything, and the preview and the balances say the same.
void TestSaldos::refusesCodesRegisteredTwice()
{
    QFETCH(QString, loja);
    QFETCH(QStringList, supergrupos);
    QFETCH(QStringList, grupos);
    QFETCH(QStringList, produtos);
    QFETCH(QString, escolha);
    QFETCH(QStringList, linhas);
    if (loja == u"firebird" && !m_semFirebird.isEmpty())
        QSKIP(qPrintable(m_semFirebird));
    teste::Banco banco = teste::bancoConferido();
    auto mais = [](QList<QPair<QString, QVariant>> &registro, const QStringList &novos) {
        for (const QString &novo : novos)
            registro.append({ novo.section(u'=', 0, 0), novo.section(u'=', 1) });
    };
    mais(banco.supergrupos, supergrupos);
    mais(banco.grupos, grupos);
    mais(banco.produtos, produtos);
    banco.estoque.append({ "P9", 4.0, teste::dataHora(2024, 3, 1), "L1", 1.0, "T" });
    Loja l;
    l.abrir(loja, banco, m_servidor);
    const QString mensagem = linhas.isEmpty()
        ? QString()
        : QStringLiteral("Nothing was written: codes that the stock balance joins on are "
                         "registered more than once, so every stock row that joins them would "
                         "count once for each row:\n")
            + linhas.join(u'\n')
            + QStringLiteral("\nLeave each code on one row of its table (give the other rows "
                             "codes of their own, or remove them in the system that keeps the "
                             "registers) and run again.");

    auto recusa = [&](const std::function<void()> &passo) {
        try {
            passo();
        } catch (const engine::Error &erro) {
            return erro.message();
        }
        return QString();
    };
    QCOMPARE(recusa([&] { stock::PreverZeragem(*l.dadosLeitura, Corte, escolha); }), mensagem);
    QCOMPARE(recusa([&] { stock::LerSaldos(*l.dadosLeitura, Corte, escolha); }), mensagem);
    QVERIFY(!l.dadosLeitura->QEstoque.active());
    QCOMPARE(l.dadosLeitura->QEstoque.sql(), stock::LinhasQEstoque());

    TelaFalsa tela;
    tela.escolha = escolha;
    QCOMPARE(recusa([&] { stock::ZerarEstoque(*l.dadosEscrita, tela); }), mensagem);
    QVERIFY(!l.dadosEscrita->TEstoque.active());
    QVERIFY(!l.dadosEscrita->QEstoque.active());
    if (linhas.isEmpty()) {
        // The rows added change no balance: the entries are those of the database without them.
        const QList<teste::Lancamento> esperados = teste::lancamentosEsperados(
            teste::bancoConferido(), Corte, escolha, loja != u"firebird");
        QStringList textosEsperados;
        for (const teste::Lancamento &e :
            loja == u"firebird" ? esperados : teste::semSinalNoZero(esperados))
            textosEsperados.append(teste::descrever({ e }));
        QStringList gravados = l.lancamentos();
        gravados.sort();
        textosEsperados.sort();
        QCOMPARE(gravados, textosEsperados);
    } else {
        QCOMPARE(l.lancamentos(), QStringList());
    }
}

QTEST_GUILESS_MAIN(TestSaldos)
#include "tst_saldos.moc"
