// zerar-estoque-saldos as an installation runs it: a process in a working directory whose
// Tarvolin.ini the window reads too. On the window's data sets (Paradox and Firebird) its
// preview is what a click on "Executar" then appends, row by row; it lists the entries after the
// run and the check fails before and passes after where the entries count. Every command leaves
// the files byte for byte and holds no lock, also while another process holds one and while the
// window's run holds the table; a journal left beside a table stops it. Its command line, its
// output and pxtool's refusal of a date compared with a text. Firebird rows run against
// ZE_TEST_FIREBIRD's server and skip without one.
#include "tests/config_folders.h"
#include "tests/engine/firebird_test_server.h"
#include "tests/stock/banco_teste.h"
#include "tests/write_file.h"

#include "app/caixas.h"
#include "app/escala.h"
#include "app/form1.h"
#include "app/lista_ordenada.h"
#include "app/seletor_data.h"
#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/paradox/validity_create.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>

using testsupport::writeFile;

namespace {

const QDateTime Corte = teste::dataHora(2024, 3, 10);

// Made absolute before the tests move to their folders: on Windows a path without a drive
// ("/work/...", as the build names them under wine) lies on the current folder's drive.
const QString Saldos = QFileInfo(QStringLiteral(ZE_SALDOS)).absoluteFilePath();
const QString TravaTeste = QFileInfo(QStringLiteral(ZE_TRAVA_TESTE)).absoluteFilePath();
const QString Pxtool = QFileInfo(QStringLiteral(ZE_PXTOOL)).absoluteFilePath();

struct Execucao
{
    int codigo = -1;
    QByteArray saida;
    QString erros;
};

Execucao executar(const QString &programa, const QStringList &argumentos, const QString &pasta,
    const QProcessEnvironment &ambiente = QProcessEnvironment::systemEnvironment())
{
    QProcess processo;
    processo.setWorkingDirectory(pasta);
    processo.setProcessEnvironment(ambiente);
    processo.start(programa, argumentos);
    Execucao execucao;
    if (!processo.waitForFinished(60000) || processo.exitStatus() != QProcess::NormalExit) {
        processo.kill();
        processo.waitForFinished();
        execucao.erros
            = QStringLiteral("%1 did not finish: %2").arg(programa, processo.errorString());
        return execucao;
    }
    execucao.codigo = processo.exitCode();
    execucao.saida = processo.readAllStandardOutput();
    // Messages in the system's 8-bit code page (Windows-1252 on a Brazilian Windows), as the tool
    // writes them to a pipe.
    execucao.erros = QString::fromLocal8Bit(processo.readAllStandardError());
    return execucao;
}

Execucao saldos(const QStringList &argumentos, const QString &pasta,
    const QProcessEnvironment &ambiente = QProcessEnvironment::systemEnvironment())
{
    return executar(Saldos, argumentos, pasta, ambiente);
}

// RFC 4180 records, an empty unquoted field as NULL.
QList<QList<std::optional<QString>>> lerCsv(const QString &texto)
{
    QList<QList<std::optional<QString>>> registros;
    QList<std::optional<QString>> registro;
    QString campo;
    bool aspas = false, citado = false;
    auto fecharCampo = [&] {
        registro.append(campo.isEmpty() && !citado ? std::nullopt : std::optional(campo));
        campo.clear();
        citado = false;
    };
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (aspas) {
            if (c == u'"' && i + 1 < texto.size() && texto.at(i + 1) == u'"') {
                campo += u'"';
                ++i;
            } else if (c == u'"') {
                aspas = false;
            } else {
                campo += c;
            }
        } else if (c == u'"') {
            aspas = citado = true;
        } else if (c == u',') {
            fecharCampo();
        } else if (c == u'\r' && i + 1 < texto.size() && texto.at(i + 1) == u'\n') {
            fecharCampo();
            registros.append(registro);
            registro.clear();
            ++i;
        } else {
            campo += c;
        }
    }
    return registros;
}

// The entries of a CSV of previa or lancamentos (header Produto,Lote,Quantidade,Unidade...).
QList<teste::Lancamento> lancamentosDoCsv(const QByteArray &csv)
{
    QList<teste::Lancamento> lancamentos;
    const auto registros = lerCsv(QString::fromUtf8(csv));
    for (qsizetype i = 1; i < registros.size(); ++i) {
        const auto &r = registros.at(i);
        lancamentos.append({ r.value(0).value_or(QString()),
            r.value(1) ? QVariant(*r.value(1)) : QVariant(),
            r.value(2).value_or(QString()).toDouble(), r.value(3).value_or(QString()).toDouble() });
    }
    return lancamentos;
}

// The summary of lancamentos for `total` entries of which `contam` count, as a reader of
// Portuguese expects it: real plurals, no "(s)".
QString resumoLancamentos(qsizetype total, qsizetype contam)
{
    if (total == 0)
        return QStringLiteral("Nenhum lançamento de zeragem no Estoque com data 10/03/2024.");
    QString resumo = total == 1
        ? QStringLiteral("1 lançamento de zeragem no Estoque com data 10/03/2024; ")
        : QStringLiteral("%1 lançamentos de zeragem no Estoque com data 10/03/2024; ").arg(total);
    if (contam == 0)
        return resumo
            + QStringLiteral("nenhum conta no saldo (só contam os que têm Cancelado \"F\").");
    return resumo
        + (contam == 1 ? QStringLiteral("1 conta no saldo (tem Cancelado \"F\").")
                       : QStringLiteral("%1 contam no saldo (têm Cancelado \"F\").").arg(contam));
}

QStringList tabelasDe(const QString &pasta)
{
    QStringList arquivos;
    for (const QString &nome : QDir(pasta).entryList({ QStringLiteral("*.DB") }, QDir::Files))
        arquivos.append(QDir(pasta).filePath(nome));
    return arquivos;
}

QString travaLivre(const QString &pasta)
{
    return teste::travaLivre(TravaTeste, pasta);
}

} // namespace

class TestZerarEstoqueSaldos : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void previewIsWhatTheWindowAppends_data();
    void previewIsWhatTheWindowAppends();
    void sampleZeroesAndChecksOut();
    void refusesCodesRegisteredTwice();
    void previewWarns_data();
    void previewWarns();
    void printsAlignedTableAndCsv_data();
    void printsAlignedTableAndCsv();
    void refusesBadCommandLine_data();
    void refusesBadCommandLine();
    void takesNamesAndDatesAsTyped_data();
    void takesNamesAndDatesAsTyped();
    void spreadsheetHoldsWhatTheCsvHolds_data();
    void spreadsheetHoldsWhatTheCsvHolds();
    void spreadsheetThatCannotBeWrittenStopsTheCommand();
    void printsItsVersion();
    void leavesFilesAndLocksAlone_data();
    void leavesFilesAndLocksAlone();
    void readsWhileAnotherProcessHoldsTheLock();
    void readsWhileTheWindowsRunHoldsTheTable();
    void stopsAtJournalLeftBesideATable();
    void helpNamesEveryCommandAndExitCode();
    void pxtoolRefusesDateComparedWithText_data();
    void pxtoolRefusesDateComparedWithText();

private:
    QString dados() const { return m_trabalho->filePath(QStringLiteral("dados")); }
    // The four tables of `banco` in dados(), and a Tarvolin.ini of the Standard kind for them
    // in `pasta` (the working directory by default).
    void paradox(const teste::Banco &banco, const QString &pasta = QString());
    // The tables on a database of the server, and the Interbase kind's three files.
    void firebird(const teste::Banco &banco);
    // The window as the program shows it, started in the working directory.
    std::unique_ptr<app::TForm1> janela();
    void clicar(app::TForm1 &janela, const QString &escolha);
    // The rows the window's runs appended, in the store's order.
    QList<teste::Lancamento> anexados(bool *fixas, const QVariant &cancelado);

    testsupport::FirebirdServer m_servidor;
    QString m_semFirebird;
    std::unique_ptr<QTemporaryDir> m_trabalho;
    std::unique_ptr<testsupport::FirebirdDatabase> m_banco;
    int m_carregadas = 0;
    QStringList m_caixas;
    QString m_diretorioInicial = QDir::currentPath();
};

void TestZerarEstoqueSaldos::initTestCase()
{
    m_servidor = testsupport::FirebirdServer::fromEnvironment(&m_semFirebird);
    if (m_semFirebird.isEmpty()
        && m_servidor.user.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive))
        m_semFirebird = QStringLiteral("the Firebird test server's user is not SYSDBA");
}

void TestZerarEstoqueSaldos::init()
{
    m_trabalho = std::make_unique<QTemporaryDir>();
    QVERIFY(m_trabalho->isValid());
    for (const char *pasta : { "dados", "config-home/zerar-estoque", "config-dirs" })
        QVERIFY(QDir(m_trabalho->path()).mkpath(QString::fromLatin1(pasta)));
    // The tool inherits them: it finds the same aliases and password as the window.
    testsupport::useConfigFolders(m_trabalho->filePath(QStringLiteral("config-home")),
        m_trabalho->filePath(QStringLiteral("config-dirs")));
    QVERIFY(QDir::setCurrent(m_trabalho->path()));
    m_caixas.clear();
    app::definirGanchoCaixas([this](app::TipoCaixa tipo, const QString &, const QString &texto) {
        m_caixas.append(
            (tipo == app::TipoCaixa::Erro ? QStringLiteral("erro: ") : QString()) + texto);
    });
}

void TestZerarEstoqueSaldos::cleanup()
{
    app::definirGanchoCaixas({});
    teste::registrarDriverFalha({});
    QDir::setCurrent(m_diretorioInicial);
    m_banco.reset();
    m_trabalho.reset();
}

void TestZerarEstoqueSaldos::paradox(const teste::Banco &banco, const QString &pasta)
{
    teste::escreverParadox(dados(), banco);
    m_carregadas = int(banco.estoque.size());
    writeFile(
        QDir(pasta.isEmpty() ? m_trabalho->path() : pasta).filePath(QStringLiteral("Tarvolin.ini")),
        "[BDados]\r\nTipo=Standard\r\nCaminho=" + dados().toLocal8Bit() + "\r\n");
}

void TestZerarEstoqueSaldos::firebird(const teste::Banco &banco)
{
    m_banco = std::make_unique<testsupport::FirebirdDatabase>(
        m_servidor, QStringLiteral("saldos"), QStringLiteral("WIN1252"));
    engine::Connection direto;
    direto.setDriverName(QStringLiteral("INTRBASE"));
    direto.editParams() = m_banco->params();
    teste::escreverFirebird(direto, banco);
    m_carregadas = int(banco.estoque.size());
    const QString config = m_trabalho->filePath(QStringLiteral("config-home/zerar-estoque/"));
    writeFile(config + QStringLiteral("aliases.ini"), "[Dravik]\nDRIVER=INTRBASE\n");
    writeFile(config + QStringLiteral("zerar-estoque.ini"),
        "[Interbase]\nSenha=" + m_servidor.password.toUtf8() + "\n");
    QFile(config + QStringLiteral("zerar-estoque.ini"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeFile(m_trabalho->filePath(QStringLiteral("Tarvolin.ini")),
        "[BDados]\r\nTipo=Interbase\r\nCaminho=" + m_banco->attachName().toLocal8Bit() + "\r\n");
}

std::unique_ptr<app::TForm1> TestZerarEstoqueSaldos::janela()
{
    auto form = std::make_unique<app::TForm1>();
    form->show();
    return form;
}

void TestZerarEstoqueSaldos::clicar(app::TForm1 &form, const QString &escolha)
{
    form.DTPAtual->setDate(Corte.date());
    const int indice = form.CBSupergrupo->findText(escolha);
    QVERIFY2(indice >= 0, qPrintable(escolha));
    form.CBSupergrupo->setCurrentIndex(indice);
    const qsizetype caixas = m_caixas.size();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(
        m_caixas.mid(caixas), QStringList { QStringLiteral("Processo realizado com sucesso.") });
}

QList<teste::Lancamento> TestZerarEstoqueSaldos::anexados(bool *fixas, const QVariant &cancelado)
{
    QList<QVariantList> linhas;
    if (m_banco) {
        engine::Connection direto;
        direto.setDriverName(QStringLiteral("INTRBASE"));
        direto.editParams() = m_banco->params();
        linhas = teste::lerEstoqueFirebird(direto);
    } else {
        linhas = teste::lerTabela(QDir(dados()).filePath(QStringLiteral("Estoque.DB")));
    }
    QList<teste::Lancamento> resultado;
    for (qsizetype i = m_carregadas; i < linhas.size(); ++i)
        resultado.append(teste::lancamentoDe(linhas[i], Corte, fixas, cancelado));
    return resultado;
}

void TestZerarEstoqueSaldos::previewIsWhatTheWindowAppends_data()
{
    QTest::addColumn<QString>("loja");
    QTest::addColumn<bool>("restos"); // bancoComRestos() rather than bancoConferido()
    QTest::addColumn<QString>("escolha");
    QTest::newRow("Paradox, Todos") << "paradox" << true << "Todos";
    QTest::newRow("Paradox, a quote") << "paradox" << true << "Calças d'Água";
    QTest::newRow("Paradox, a colon and no product") << "paradox" << true << "Moda: Íntima";
    QTest::newRow("Firebird, Todos") << "firebird" << false << "Todos";
    QTest::newRow("Firebird, a quote") << "firebird" << false << "Calças d'Água";
    QTest::newRow("Firebird, remainders of rounding") << "firebird" << true << "Camisas";
}

void TestZerarEstoqueSaldos::previewIsWhatTheWindowAppends()
{
    QFETCH(QString, loja);
    QFETCH(bool, restos);
    QFETCH(QString, escolha);
    if (loja == u"firebird" && !m_semFirebird.isEmpty())
        QSKIP(qPrintable(m_semFirebird));
    const teste::Banco banco = restos ? teste::bancoComRestos() : teste::bancoConferido();
    if (loja == u"firebird")
        firebird(banco);
    else
        paradox(banco);
    // A Paradox table without a .VAL gives a new row no Cancelado; the server gives 'F'.
    const bool contam = loja == u"firebird";
    const QStringList escolhida = escolha == u"Todos"
        ? QStringList()
        : QStringList { QStringLiteral("--supergrupo"), escolha };
    const QString pasta = m_trabalho->path();

    const Execucao antes
        = saldos(QStringList { "conferir", "--data", "10/03/2024" } + escolhida, pasta);
    const Execucao previa
        = saldos(QStringList { "previa", "--data", "2024-03-10", "--csv" } + escolhida, pasta);
    QCOMPARE(previa.codigo, 0);
    const QList<teste::Lancamento> previstos = lancamentosDoCsv(previa.saida);
    QCOMPARE(antes.codigo, previstos.isEmpty() ? 0 : 1);
    QCOMPARE(previstos.isEmpty(), escolha == u"Moda: Íntima");
    const QString acrescentados = previstos.size() == 1
        ? QStringLiteral("1 lançamento com data 10/03/2024 seria acrescentado ao Estoque")
        : QStringLiteral("%1 lançamentos com data 10/03/2024 seriam acrescentados ao Estoque")
              .arg(previstos.size());
    // The warnings before the summary are previewWarns's.
    QStringList resumo = previa.erros.split(u'\n');
    resumo.removeIf([](const QString &linha) { return linha.startsWith(u"Aviso: "); });
    QVERIFY2(resumo.join(u'\n')
                == QStringLiteral("%1 %2.\n")
                       .arg(acrescentados,
                           escolha == u"Todos" ? QStringLiteral("(todos os supergrupos)")
                                               : "(supergrupo \"" + escolha + "\")")
            || previstos.isEmpty(),
        qPrintable(previa.erros));

    const auto form = janela();
    QCOMPARE(m_caixas, QStringList());
    clicar(*form, escolha);

    // Row by row, in the order the window appended them; the tool writes -0 as 0.
    bool fixas = true;
    const QVariant cancelado = contam ? QVariant(QStringLiteral("F")) : QVariant();
    const QList<teste::Lancamento> primeira = anexados(&fixas, cancelado);
    QVERIFY(fixas);
    QCOMPARE(teste::descrever(teste::semSinalNoZero(primeira)), teste::descrever(previstos));
    QCOMPARE(teste::semSinalNoZero(primeira), previstos);

    const Execucao listados = saldos({ "lancamentos", "--data", "2024-03-10", "--csv" }, pasta);
    QCOMPARE(listados.codigo, 0);
    QList<teste::Lancamento> ordenados = teste::semSinalNoZero(primeira);
    std::sort(ordenados.begin(), ordenados.end());
    QCOMPARE(lancamentosDoCsv(listados.saida), ordenados);
    QCOMPARE(
        listados.erros, resumoLancamentos(primeira.size(), contam ? primeira.size() : 0) + u'\n');

    // Where the entries count the check passes, save for a remainder the server's summation
    // leaves once the entry is among the rows it adds up; where they do not, nothing changed.
    const Execucao depois
        = saldos(QStringList { "conferir", "--data", "2024-03-10" } + escolhida, pasta);
    const Execucao restante
        = saldos(QStringList { "previa", "--data", "2024-03-10", "--csv" } + escolhida, pasta);
    const QList<teste::Lancamento> segundaPrevia = lancamentosDoCsv(restante.saida);
    if (!contam) {
        QCOMPARE(depois.codigo, antes.codigo);
        QCOMPARE(depois.saida, antes.saida);
        QCOMPARE(segundaPrevia, previstos);
    } else if (!restos) {
        QCOMPARE(depois.codigo, 0);
        QCOMPARE(QString::fromUtf8(depois.saida),
            QStringLiteral("Conferido: até 10/03/2024 todos os saldos estão zerados %1.\n")
                .arg(escolha == u"Todos" ? QStringLiteral("(todos os supergrupos)")
                                         : "(supergrupo \"" + escolha + "\")"));
        QVERIFY(segundaPrevia.isEmpty());
    } else {
        QCOMPARE(depois.codigo, segundaPrevia.isEmpty() ? 0 : 1);
        for (const teste::Lancamento &resto : segundaPrevia)
            QVERIFY(std::abs(resto.quantidade) < 1e-12 && std::abs(resto.unidade) < 1e-12);
    }

    // A second run: twice as many entries where the first ones do not count.
    clicar(*form, escolha);
    const QList<teste::Lancamento> todas = anexados(&fixas, cancelado);
    QCOMPARE(teste::semSinalNoZero(todas.mid(primeira.size())), segundaPrevia);
    const Execucao duas = saldos({ "lancamentos", "--data", "2024-03-10" }, pasta);
    QCOMPARE(duas.codigo, 0);
    const qsizetype total = primeira.size() + segundaPrevia.size();
    const QString tabela = u'\n' + QString::fromUtf8(duas.saida);
    QVERIFY2(tabela.contains(u'\n' + resumoLancamentos(total, contam ? total : 0) + u'\n'),
        qPrintable(tabela));
    if (!contam && !primeira.isEmpty())
        QVERIFY(QString::fromUtf8(duas.saida)
                    .endsWith(primeira.size() == 1
                            ? QStringLiteral("\n1 par de produto e lote tem mais de um "
                                             "lançamento nesta data: a zeragem foi executada "
                                             "mais de uma vez.\n")
                            : QStringLiteral("\n%1 pares de produto e lote têm mais de um "
                                             "lançamento nesta data: a zeragem foi executada "
                                             "mais de uma vez.\n")
                                  .arg(primeira.size())));
}

// The sample of pxtool (and so of scripts/demo and the packages) gives a new row Cancelado 'F':
// a run brings every balance to zero, the check then passes, and a second run posts nothing.
void TestZerarEstoqueSaldos::sampleZeroesAndChecksOut()
{
    QProcess pxtool;
    pxtool.start(Pxtool, { QStringLiteral("sample"), dados() });
    QVERIFY(pxtool.waitForFinished());
    QCOMPARE(pxtool.exitCode(), 0);
    writeFile(m_trabalho->filePath(QStringLiteral("Tarvolin.ini")),
        "[BDados]\r\nTipo=Standard\r\nCaminho=" + dados().toLocal8Bit() + "\r\n");
    const QString estoque = QDir(dados()).filePath(QStringLiteral("Estoque.DB"));
    m_carregadas = int(teste::lerTabela(estoque).size());
    const QString pasta = m_trabalho->path();
    QCOMPARE(saldos({ "conferir", "--data", "10/03/2024" }, pasta).codigo, 1);
    const Execucao previa = saldos({ "previa", "--data", "10/03/2024", "--csv" }, pasta);
    QCOMPARE(previa.codigo, 0);
    const QList<teste::Lancamento> previstos = lancamentosDoCsv(previa.saida);
    QVERIFY(!previstos.isEmpty());

    const auto form = janela();
    clicar(*form, QStringLiteral("Todos"));
    bool fixas = true;
    const QList<teste::Lancamento> primeira = anexados(&fixas, QStringLiteral("F"));
    QVERIFY(fixas);
    QCOMPARE(teste::semSinalNoZero(primeira), previstos);

    const Execucao conferida = saldos({ "conferir", "--data", "10/03/2024" }, pasta);
    QCOMPARE(conferida.codigo, 0);
    QCOMPARE(QString::fromUtf8(conferida.saida),
        QStringLiteral("Conferido: até 10/03/2024 todos os saldos estão zerados (todos os "
                       "supergrupos).\n"));
    clicar(*form, QStringLiteral("Todos"));
    QCOMPARE(teste::lerTabela(estoque).size(), m_carregadas + primeira.size());
}

// A product registered twice: previa and conferir refuse as the window's run does, which
// writes nothing.
void TestZerarEstoqueSaldos::refusesCodesRegisteredTwice()
{
    teste::Banco banco = teste::bancoConferido();
    banco.produtos.append({ QStringLiteral("P1"), QStringLiteral("G1") });
    paradox(banco);
    const QString recusa = QStringLiteral(
        "Nothing was written: codes that the stock balance joins on are registered more than "
        "once, so every stock row that joins them would count once for each row:\n"
        "Produto 'P1' is on 2 rows of Cad_Produtos\n"
        "Leave each code on one row of its table (give the other rows codes of their own, or "
        "remove them in the system that keeps the registers) and run again.");
    // The tool speaks Portuguese whatever the locale; the window here loads no catalogue.
    const QString emPortugues = QStringLiteral(
        "Nada foi gravado: alguns códigos que ligam o estoque aos cadastros aparecem em mais de "
        "uma linha do cadastro, e cada linha do estoque com esses códigos seria contada uma vez "
        "para cada uma delas:\n"
        "Produto 'P1' está em 2 linhas de Cad_Produtos\n"
        "Deixe cada código numa linha só do cadastro (dê códigos próprios às outras linhas, ou "
        "exclua-as, no sistema que mantém os cadastros) e execute de novo.");
    for (const char *comando : { "previa", "conferir" }) {
        const Execucao execucao = saldos({ comando, "--data", "10/03/2024" }, m_trabalho->path());
        QCOMPARE(execucao.codigo, 3);
        QCOMPARE(execucao.saida, QByteArray());
        QCOMPARE(execucao.erros, QStringLiteral("zerar-estoque-saldos: %1\n").arg(emPortugues));
    }
    const QMap<QString, QByteArray> antes = teste::bytesDaPasta(dados());
    const auto form = janela();
    form->DTPAtual->setDate(Corte.date());
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(m_caixas, QStringList { QStringLiteral("erro: ") + recusa });
    QCOMPARE(teste::bytesDaPasta(dados()), antes);
}

void TestZerarEstoqueSaldos::previewWarns_data()
{
    // The store, what is done before the preview (in order: "run" a zeroing from the window,
    // "F" give new rows Cancelado 'F' from then on, "sem F" take it away on the server, "trava"
    // leave the older protocol's lock file of Estoque), whether one movement alone is zeroed,
    // and the warnings: "contam" (entries there that count), "nao contam" (none counts),
    // "metade" (half of them do not), "vazio" (new rows get no Cancelado), "em uso".
    QTest::addColumn<QString>("loja");
    QTest::addColumn<QStringList>("passos");
    QTest::addColumn<bool>("um");
    QTest::addColumn<QStringList>("avisos");
    QTest::newRow("Paradox, nothing to say")
        << "paradox" << QStringList { "F" } << false << QStringList();
    QTest::newRow("Paradox, new rows get no Cancelado")
        << "paradox" << QStringList() << false << QStringList { "vazio" };
    QTest::newRow("Paradox, entries there that count")
        << "paradox" << QStringList { "F", "run" } << false << QStringList { "contam" };
    QTest::newRow("Paradox, entries there that do not count")
        << "paradox" << QStringList { "run" } << false << QStringList { "nao contam", "vazio" };
    QTest::newRow("Paradox, one entry there that does not count")
        << "paradox" << QStringList { "run" } << true << QStringList { "nao contam", "vazio" };
    QTest::newRow("Paradox, one entry there that counts")
        << "paradox" << QStringList { "F", "run" } << true << QStringList { "contam" };
    QTest::newRow("Paradox, half of the entries do not count")
        << "paradox" << QStringList { "run", "F", "run" } << false << QStringList { "metade" };
    QTest::newRow("Paradox, Estoque in use")
        << "paradox" << QStringList { "F", "trava" } << false << QStringList { "em uso" };
    QTest::newRow("Firebird, nothing to say")
        << "firebird" << QStringList() << false << QStringList();
    QTest::newRow("Firebird, entries there that count")
        << "firebird" << QStringList { "run" } << false << QStringList { "contam" };
    QTest::newRow("Firebird, no DEFAULT")
        << "firebird" << QStringList { "sem F" } << false << QStringList { "vazio" };
}

// The warnings go to standard error before the summary; the table and the exit code are as
// without them.
void TestZerarEstoqueSaldos::previewWarns()
{
    QFETCH(QString, loja);
    QFETCH(QStringList, passos);
    QFETCH(bool, um);
    QFETCH(QStringList, avisos);
    if (loja == u"firebird" && !m_semFirebird.isEmpty())
        QSKIP(qPrintable(m_semFirebird));
    teste::Banco banco = teste::bancoConferido();
    if (um)
        banco.estoque = { { "P1", 10.0, teste::dataHora(2024, 3, 1), "L1", 2.0 } };
    if (loja == u"firebird")
        firebird(banco);
    else
        paradox(banco);
    const QString estoque = QDir(dados()).filePath(QStringLiteral("Estoque.DB"));
    for (const QString &passo : std::as_const(passos)) {
        if (passo == u"run") {
            const auto form = janela();
            clicar(*form, QStringLiteral("Todos"));
        } else if (passo == u"F") {
            engine::paradox::ValidityDefinition cancelado;
            cancelado.defaults.append({ 7, QStringLiteral("F") });
            engine::paradox::createValidity(estoque, cancelado);
        } else if (passo == u"sem F") {
            engine::Connection direto;
            direto.setDriverName(QStringLiteral("INTRBASE"));
            direto.editParams() = m_banco->params();
            direto.session().execute(
                QStringLiteral("ALTER TABLE Estoque ALTER COLUMN Cancelado DROP DEFAULT"), {});
        } else {
            writeFile(QDir(dados()).filePath(QStringLiteral("ESTOQUE.LCK")), "");
        }
    }
    bool fixas = true;
    const qsizetype gravados = anexados(&fixas, QVariant()).size();
    QVERIFY(passos.contains(QStringLiteral("run")) == (gravados > 0));

    const Execucao previa
        = saldos({ "previa", "--data", "10/03/2024", "--csv" }, m_trabalho->path());
    QCOMPARE(previa.codigo, 0);
    const Execucao alinhada = saldos({ "previa", "--data", "10/03/2024" }, m_trabalho->path());
    QCOMPARE(alinhada.codigo, 0);
    QVERIFY(!alinhada.saida.contains("Aviso"));

    QStringList esperados;
    const QString deNovo = QStringLiteral(
        "(Cancelado não é \"F\"): se a zeragem for executada de novo, lançará outra vez o que %1.");
    const QString ja = gravados == 1
        ? QStringLiteral("Aviso: O Estoque já tem 1 lançamento de zeragem com data 10/03/2024, "
                         "contando todos os supergrupos.")
        : QStringLiteral("Aviso: O Estoque já tem %1 lançamentos de zeragem com data 10/03/2024, "
                         "contando todos os supergrupos.")
              .arg(gravados);
    for (const QString &aviso : std::as_const(avisos)) {
        if (aviso == u"contam")
            esperados.append(ja
                + (gravados == 1
                        ? QStringLiteral(" Ele conta no saldo, e a prévia já o leva em conta.")
                        : QStringLiteral(
                            " Todos contam no saldo, e a prévia já os leva em conta.")));
        else if (aviso == u"nao contam")
            esperados.append(ja
                + (gravados == 1
                        ? QStringLiteral(" Ele não conta no saldo ") + deNovo.arg("ele lançou")
                        : QStringLiteral(" Nenhum deles conta no saldo ")
                            + deNovo.arg("eles lançaram")));
        else if (aviso == u"metade")
            esperados.append(ja + QStringLiteral(" %1 deles não contam no saldo ").arg(gravados / 2)
                + deNovo.arg("eles lançaram"));
        else if (aviso == u"vazio")
            esperados.append(QStringLiteral(
                "Aviso: Cada linha nova do Estoque recebe Cancelado vazio, e não \"F\": os "
                "lançamentos da zeragem não vão contar no saldo, a conferência depois dela vai "
                "mostrar os mesmos saldos, e executar de novo lança tudo outra vez. Peça a quem "
                "cuida do banco de dados que o valor padrão de Cancelado seja \"F\"."));
        else
            esperados.append(QStringLiteral("em uso"));
    }
    QStringList linhas = previa.erros.split(u'\n');
    QVERIFY2(linhas.size() >= 2 && linhas.last().isEmpty(), qPrintable(previa.erros));
    linhas.removeLast();
    // The summary, last.
    QVERIFY2(!linhas.takeLast().startsWith(QStringLiteral("Aviso")), qPrintable(previa.erros));
    QCOMPARE(linhas.size(), esperados.size());
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        if (esperados.at(i) == u"em uso") {
            QVERIFY2(linhas.at(i).startsWith(QStringLiteral(
                         "Aviso: O Estoque está sendo usado por outro programa agora, "
                         "e a zeragem seria recusada (Estoque.DB: a tabela está em uso")),
                qPrintable(linhas.at(i)));
            QVERIFY(linhas.at(i).endsWith(
                QStringLiteral("). Feche os programas que usam o Estoque antes de executar.")));
        } else {
            QCOMPARE(linhas.at(i), esperados.at(i));
        }
    }
    QCOMPARE(alinhada.erros, linhas.isEmpty() ? QString() : linhas.join(u'\n') + u'\n');

    // The run is refused where the preview says it would be.
    if (avisos.contains(QStringLiteral("em uso"))) {
        const auto form = janela();
        form->DTPAtual->setDate(Corte.date());
        m_caixas.clear();
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(m_caixas.size(), 1);
        QVERIFY2(
            m_caixas.first().startsWith(QStringLiteral("erro: ")), qPrintable(m_caixas.first()));
        QCOMPARE(anexados(&fixas, QVariant()).size(), 0);
    }
}

void TestZerarEstoqueSaldos::printsAlignedTableAndCsv_data()
{
    QTest::addColumn<QStringList>("opcoes");
    QTest::addColumn<QByteArray>("saida");
    const QByteArray conferida = "Produto  Lote                Quantidade                 Unidade\n"
                                 "P1                                   -5                       0\n"
                                 "P1       L1                          -6                      -1\n"
                                 "P1       L2                          -3                       0\n"
                                 "P7       Lã-Ção  -5,551115123125783e-17  1,1102230246251565e-16\n"
                                 "\n"
                                 "4 lançamentos com data 10/03/2024 seriam acrescentados ao "
                                 "Estoque (supergrupo \"Camisas\").\n";
    QTest::newRow("aligned table") << QStringList() << conferida;
    QTest::newRow("aligned table in Windows-1252") << QStringList { "--codificacao",
        "windows-1252" } << QString::fromUtf8(conferida).toLatin1();
    const QByteArray csv = "Produto,Lote,Quantidade,Unidade\r\n"
                           "P1,,-5,0\r\n"
                           "P1,L1,-6,-1\r\n"
                           "P1,L2,-3,0\r\n"
                           "P7,Lã-Ção,-5.551115123125783e-17,1.1102230246251565e-16\r\n";
    QTest::newRow("CSV") << QStringList { "--csv" } << csv;
    QTest::newRow("CSV in Windows-1252") << QStringList { "--csv", "--codificacao=Windows-1252" }
                                         << QString::fromUtf8(csv).toLatin1();
    QTest::newRow("CSV in UTF-8, said") << QStringList { "--codificacao", "UTF-8", "--csv" } << csv;
}

void TestZerarEstoqueSaldos::printsAlignedTableAndCsv()
{
    QFETCH(QStringList, opcoes);
    QFETCH(QByteArray, saida);
    paradox(teste::bancoComRestos());
    const Execucao previa = saldos(
        QStringList { "previa", "--data", "2024-03-10", "--supergrupo", "Camisas" } + opcoes,
        m_trabalho->path());
    QCOMPARE(previa.codigo, 0);
    QCOMPARE(previa.saida, saida);
}

void TestZerarEstoqueSaldos::refusesBadCommandLine_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("mensagem"); // after "zerar-estoque-saldos: "
    const QString dica = QStringLiteral(" (veja 'zerar-estoque-saldos --help')");
    QTest::newRow("no command") << QStringList() << 2
                                << "falta o comando: previa, lancamentos ou conferir" + dica;
    QTest::newRow("an option first") << QStringList { "--data", "2024-03-10" } << 2
                                     << "falta o comando: previa, lancamentos ou conferir" + dica;
    QTest::newRow("unknown command")
        << QStringList { "zerar", "--data", "2024-03-10" } << 2
        << "'zerar' não é um comando: use previa, lancamentos ou conferir" + dica;
    QTest::newRow("a command a letter short") << QStringList { "previ", "--data",
        "2024-03-10" } << 2 << "'previ' não é um comando: você quis dizer 'previa'?" + dica;
    QTest::newRow("a command with a letter wrong, in capitals")
        << QStringList { "LANCAMENTOZ", "--data", "2024-03-10" } << 2
        << "'LANCAMENTOZ' não é um comando: você quis dizer 'lancamentos'?" + dica;
    QTest::newRow("the start of a command") << QStringList { "conf", "--data",
        "2024-03-10" } << 2 << "'conf' não é um comando: você quis dizer 'conferir'?" + dica;
    QTest::newRow("no date") << QStringList { "previa" } << 2 << "falta --data DD/MM/AAAA" + dica;
    QTest::newRow("date without a value")
        << QStringList { "previa", "--data" } << 2 << "a opção --data precisa de um valor" + dica;
    QTest::newRow("month of one digit")
        << QStringList { "previa", "--data", "2024-3-10" } << 2
        << "a data '2024-3-10' não está escrita como DD/MM/AAAA nem como AAAA-MM-DD" + dica;
    QTest::newRow("dashes in the Brazilian order")
        << QStringList { "conferir", "--data", "10-03-2024" } << 2
        << "a data '10-03-2024' não está escrita como DD/MM/AAAA nem como AAAA-MM-DD" + dica;
    QTest::newRow("a time after the date")
        << QStringList { "previa", "--data", "2024-03-10 00:00" } << 2
        << "a data '2024-03-10 00:00' não está escrita como DD/MM/AAAA nem como AAAA-MM-DD" + dica;
    QTest::newRow("a year of two digits")
        << QStringList { "previa", "--data", "10/3/24" } << 2
        << "a data '10/3/24' não está escrita como DD/MM/AAAA nem "
           "como AAAA-MM-DD"
            + dica;
    QTest::newRow("a day of three digits")
        << QStringList { "previa", "--data", "010/3/2024" } << 2
        << "a data '010/3/2024' não está escrita como DD/MM/AAAA nem como AAAA-MM-DD" + dica;
    // Digits of another script are no date of ours, not a day that "does not exist".
    QTest::newRow("digits of another script")
        << QStringList { "previa", "--data", "١/٣/٢٠٢٤" } << 2
        << "a data '١/٣/٢٠٢٤' não está escrita como DD/MM/AAAA nem como AAAA-MM-DD" + dica;
    QTest::newRow("month 13, of two digits and one") << QStringList { "previa", "--data",
        "1/13/2024" } << 2 << "a data '1/13/2024' não existe" + dica;
    QTest::newRow("30 February, in one-digit form") << QStringList { "previa", "--data",
        "30/2/2024" } << 2 << "a data '30/2/2024' não existe" + dica;
    QTest::newRow("a day the calendar lacks") << QStringList { "previa", "--data=2023-02-29" } << 2
                                              << "a data '2023-02-29' não existe" + dica;
    QTest::newRow("month 13 in the Brazilian order") << QStringList { "previa", "--data",
        "10/13/2024" } << 2 << "a data '10/13/2024' não existe" + dica;
    QTest::newRow("year zero") << QStringList { "previa", "--data", "0000-01-01" } << 2
                               << "a data '0000-01-01' não existe" + dica;
    QTest::newRow("unknown option") << QStringList { "previa", "--data", "2024-03-10", "--todos" }
                                    << 2 << "'--todos' não é uma opção do comando previa" + dica;
    QTest::newRow("repeated option") << QStringList { "previa", "--data", "2024-03-10", "--data",
        "2024-03-11" } << 2 << "a opção --data foi usada mais de uma vez" + dica;
    QTest::newRow("supergroup for the entries")
        << QStringList { "lancamentos", "--data", "2024-03-10", "--supergrupo", "Camisas" } << 2
        << "lancamentos lista os lançamentos de todos os supergrupos: não use --supergrupo com ele"
            + dica;
    QTest::newRow("a spreadsheet not named .xlsx")
        << QStringList { "previa", "--data", "2024-03-10", "--planilha", "previa.csv" } << 2
        << "o nome da planilha, 'previa.csv', precisa terminar em .xlsx: o programa só grava "
           "planilhas desse tipo"
            + dica;
    QTest::newRow("unknown encoding")
        << QStringList { "previa", "--data", "2024-03-10", "--codificacao", "latin1" } << 2
        << "a codificação 'latin1' não é UTF-8 nem Windows-1252" + dica;
    // The window offers only the registered descriptions, listed as it sorts them.
    QTest::newRow("supergroup that is not registered")
        << QStringList { "conferir", "--data", "2024-03-10", "--supergrupo", "Meias" } << 2
        << "o supergrupo 'Meias' não está em Cad_SuperGruposProdutos, que tem os supergrupos "
           "'Calças d'Água', "
           "'Camisas' e 'Moda: Íntima'"
            + dica;
    QTest::newRow("supergroup a letter short")
        << QStringList { "conferir", "--data", "2024-03-10", "--supergrupo", "camisa" } << 2
        << "o supergrupo 'camisa' não está em Cad_SuperGruposProdutos, que tem os supergrupos "
           "'Calças d'Água', "
           "'Camisas' e 'Moda: Íntima'; você quis dizer 'Camisas'?"
            + dica;
    QTest::newRow("the start of a supergroup, without accents")
        << QStringList { "previa", "--data", "2024-03-10", "--supergrupo", "calcas" } << 2
        << "o supergrupo 'calcas' não está em Cad_SuperGruposProdutos, que tem os supergrupos "
           "'Calças d'Água', "
           "'Camisas' e 'Moda: Íntima'; você quis dizer 'Calças d'Água'?"
            + dica;
    // The table holds "CAMISAS" beside "Camisas": which one is meant is the user's to say.
    QTest::newRow("two supergroups that fold alike")
        << QStringList { "previa", "--data", "2024-03-10", "--supergrupo", "camisas", "CAMISAS" }
        << 2
        << "o supergrupo 'camisas' pode ser 'CAMISAS' ou 'Camisas', que só diferem em "
           "maiúsculas e minúsculas ou em acentos: escreva-o exatamente como um deles"
            + dica;
    // The tool speaks Portuguese, the engine's messages included; %w: the working folder.
    QTest::newRow("malformed stored password")
        << QStringList { "previa", "--data", "2024-03-10", "senha" } << 3
        << "SenhaCriptografada na seção [BDados] de '%w' não pode ser decodificada: 'vaz' is not "
           "a valid integer value. O valor deve ser a senha gravada em grupos de três algarismos, "
           "ou Vazio (escrito exatamente assim) quando não há senha: corrija o valor nesse "
           "arquivo";
    QTest::newRow("data folder that does not exist")
        << QStringList { "previa", "--data", "2024-03-10", "pasta" } << 3
        << "A pasta '%1' não existe: confira o caminho e se a pasta (ou o compartilhamento da "
           "rede) está acessível";
}

void TestZerarEstoqueSaldos::refusesBadCommandLine()
{
    QFETCH(QStringList, argumentos);
    QFETCH(int, codigo);
    QFETCH(QString, mensagem);
    teste::Banco banco = teste::bancoConferido();
    if (argumentos.endsWith(QStringLiteral("CAMISAS"))) {
        argumentos.removeLast();
        banco.supergrupos.append({ QStringLiteral("S9"), QStringLiteral("CAMISAS") });
    }
    paradox(banco);
    // The last two rows break the settings instead of the command line. %1: the data folder
    // Tarvolin.ini names, as the system writes paths.
    QString pasta = dados();
    if (argumentos.endsWith(QStringLiteral("senha"))) {
        argumentos.removeLast();
        writeFile(m_trabalho->filePath(QStringLiteral("Tarvolin.ini")),
            "[BDados]\nTipo=Standard\nCaminho=" + dados().toLocal8Bit()
                + "\nSenhaCriptografada=vazio\n");
    } else if (argumentos.endsWith(QStringLiteral("pasta"))) {
        argumentos.removeLast();
        writeFile(m_trabalho->filePath(QStringLiteral("Tarvolin.ini")),
            "[BDados]\nTipo=Standard\nCaminho=" + dados().toLocal8Bit() + "/nao-existe\n");
        pasta = dados() + QStringLiteral("/nao-existe");
    }
    const Execucao execucao = saldos(argumentos, m_trabalho->path());
    QCOMPARE(execucao.codigo, codigo);
    QCOMPARE(execucao.saida, QByteArray());
    // A pipe on Windows carries the system's 8-bit code page, which lacks some characters
    // quoted (the digits of another script): they reach it as the code page gives them.
    const QString esperada = QStringLiteral("zerar-estoque-saldos: %1\n")
                                 .arg(mensagem.replace("%1", QDir::toNativeSeparators(pasta))
                                          .replace("%w",
                                              QDir::toNativeSeparators(m_trabalho->filePath(
                                                  QStringLiteral("Tarvolin.ini")))));
    QCOMPARE(execucao.erros, QString::fromLocal8Bit(esperada.toLocal8Bit()));
}

void TestZerarEstoqueSaldos::takesNamesAndDatesAsTyped_data()
{
    QTest::addColumn<QStringList>("digitado");
    QTest::addColumn<QStringList>("forma"); // what it stands for, written the usual way
    for (const char *comando : { "previa", "lancamentos", "conferir" })
        QTest::newRow(qPrintable(QStringLiteral("ISO date, ") + QLatin1String(comando)))
            << QStringList { comando, "--data", "2024-03-10" }
            << QStringList { comando, "--data", "10/03/2024" };
    QTest::newRow("day and month of one digit") << QStringList { "conferir", "--data",
        "1/3/2024" } << QStringList { "conferir", "--data", "01/03/2024" };
    QTest::newRow("month of one digit") << QStringList { "previa", "--data", "10/3/2024" }
                                        << QStringList { "previa", "--data", "10/03/2024" };
    QTest::newRow("command in capitals") << QStringList { "PREVIA", "--data", "10/03/2024" }
                                         << QStringList { "previa", "--data", "10/03/2024" };
    QTest::newRow("command with its accent") << QStringList { "prévia", "--data", "10/03/2024" }
                                             << QStringList { "previa", "--data", "10/03/2024" };
    QTest::newRow("command with its cedilla") << QStringList { "Lançamentos", "--data",
        "10/03/2024" } << QStringList { "lancamentos", "--data", "10/03/2024" };
    QTest::newRow("supergroup in lower case")
        << QStringList { "previa", "--data", "10/03/2024", "--supergrupo", "camisas" }
        << QStringList { "previa", "--data", "10/03/2024", "--supergrupo", "Camisas" };
    QTest::newRow("supergroup without its accents")
        << QStringList { "previa", "--data", "10/03/2024", "--supergrupo", "calcas d'agua" }
        << QStringList { "previa", "--data", "10/03/2024", "--supergrupo", "Calças d'Água" };
    QTest::newRow("supergroup in capitals")
        << QStringList { "conferir", "--data", "10/03/2024", "--supergrupo", "MODA: ÍNTIMA" }
        << QStringList { "conferir", "--data", "10/03/2024", "--supergrupo", "Moda: Íntima" };
    QTest::newRow("todos in lower case") << QStringList { "previa", "--data", "10/03/2024",
        "--supergrupo", "todos" } << QStringList { "previa", "--data", "10/03/2024" };
}

// The user's writing of a date, a command or a supergroup gives what the usual one gives, to
// the byte; the summary names the supergroup as the table does.
void TestZerarEstoqueSaldos::takesNamesAndDatesAsTyped()
{
    QFETCH(QStringList, digitado);
    QFETCH(QStringList, forma);
    paradox(teste::bancoComRestos());
    const Execucao como = saldos(digitado, m_trabalho->path());
    const Execucao usual = saldos(forma, m_trabalho->path());
    QVERIFY2(usual.codigo == 0 || usual.codigo == 1, qPrintable(usual.erros));
    QCOMPARE(como.erros, usual.erros);
    QCOMPARE(como.codigo, usual.codigo);
    QCOMPARE(como.saida, usual.saida);
    QVERIFY(!usual.saida.isEmpty());
}

void TestZerarEstoqueSaldos::spreadsheetHoldsWhatTheCsvHolds_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("aba");
    QTest::addColumn<QString>("supergrupo"); // the sheet's, empty where the command takes none
    QTest::addColumn<bool>("brasileiro"); // run under the pt_BR locale, decimal comma and all
    // Camisas holds the remainders of rounding and a lot with letters outside ASCII.
    QTest::newRow("previa") << QStringList { "previa", "--supergrupo", "camisas" } << "Prévia"
                            << "Camisas" << false;
    QTest::newRow("lancamentos") << QStringList { "lancamentos" } << "Lançamentos"
                                 << "" << false;
    QTest::newRow("conferir") << QStringList { "conferir" } << "Conferência"
                              << "Todos" << false;
    QTest::newRow("conferir, under a Brazilian locale")
        << QStringList { "conferir" } << "Conferência"
        << "Todos" << true;
}

// Read back by another reader than the writer (openpyxl): every amount of the CSV is a number
// cell of the same value, every text a text, the date a date shown dd/mm/yyyy, the summary on
// top, the columns as wide as their texts, and the header row stays in view.
void TestZerarEstoqueSaldos::spreadsheetHoldsWhatTheCsvHolds()
{
#ifdef Q_OS_WIN
    QSKIP("the sheet's reader, python3-openpyxl, is a Linux program, which wine does not run");
#endif
    QFETCH(QStringList, argumentos);
    QFETCH(QString, aba);
    QFETCH(QString, supergrupo);
    QFETCH(bool, brasileiro);
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    if (brasileiro) {
        // The locale made here from the C library's own definition, as a Brazilian desktop has it.
        const QString locais = m_trabalho->filePath(QStringLiteral("locais"));
        QVERIFY(QDir().mkpath(locais));
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
            { QStringLiteral("-i"), QStringLiteral("pt_BR"), QStringLiteral("-f"),
                QStringLiteral("UTF-8"), locais + QStringLiteral("/pt_BR.UTF-8") });
        if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
            QSKIP("localedef cannot make pt_BR.UTF-8 (the package locales is missing)");
        ambiente.insert(QStringLiteral("LOCPATH"), locais);
        ambiente.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
    }
    paradox(teste::bancoComRestos());
    if (argumentos.first() == u"lancamentos") {
        const auto form = janela();
        clicar(*form, QStringLiteral("Todos"));
    }
    const QString arquivo = m_trabalho->filePath(QStringLiteral("saldos de março.xlsx"));
    const QStringList comuns { "--data", "10/03/2024", "--csv" };
    const Execucao csv = saldos(argumentos + comuns, m_trabalho->path());
    const Execucao com = saldos(
        argumentos + comuns + QStringList { "--planilha", arquivo }, m_trabalho->path(), ambiente);
    QVERIFY2(csv.codigo == 0 || csv.codigo == 1, qPrintable(csv.erros));
    QCOMPARE(com.codigo, csv.codigo);
    QCOMPARE(com.saida, csv.saida);
    QCOMPARE(com.erros, csv.erros);

    // Each cell as {"n": number}, {"s": text}, {"d": ISO day, "f": its format} or null.
    static const char *leitor = R"(
import json, sys, datetime, openpyxl
from openpyxl.utils import get_column_letter
ws = openpyxl.load_workbook(sys.argv[1]).active
def cell(c):
    v = c.value
    if v is None: return None
    if isinstance(v, datetime.datetime): return {"d": v.date().isoformat(), "f": c.number_format}
    if isinstance(v, (int, float)) and not isinstance(v, bool): return {"n": v}
    return {"s": v}
rows = [[cell(c) for c in row] for row in ws.iter_rows()]
widths = [ws.column_dimensions[get_column_letter(i + 1)].width for i in range(ws.max_column)]
print(json.dumps({"title": ws.title, "rows": rows, "widths": widths, "freeze": ws.freeze_panes}))
)";
    QProcess python;
    python.start(
        QStringLiteral(ZE_PYTHON3), { QStringLiteral("-c"), QString::fromUtf8(leitor), arquivo });
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0,
        qPrintable(
            QStringLiteral("the sheet's reader failed (python3-openpyxl, from scripts/setup):"
                           " ")
            + QString::fromUtf8(python.readAllStandardError())));
    const QJsonObject folha = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QCOMPARE(folha.value("title").toString(), aba);
    const QJsonArray linhas = folha.value("rows").toArray();
    auto texto = [](const QJsonValue &celula) { return celula.toObject().value("s").toString(); };

    // Standard error: the warnings, then the summary; the sheet: the summary first.
    QStringList avisos = csv.erros.split(u'\n', Qt::SkipEmptyParts);
    const QString resumo = avisos.takeLast();
    QCOMPARE(texto(linhas.at(0).toArray().at(0)), resumo);
    QStringList avisosDaFolha;
    for (const QJsonValue &linha : linhas)
        if (texto(linha.toArray().at(0)) == u"Aviso")
            avisosDaFolha.append(QStringLiteral("Aviso: ") + texto(linha.toArray().at(1)));
    QCOMPARE(avisosDaFolha, avisos);
    qsizetype cabecalho = -1;
    bool data = false, escolha = supergrupo.isEmpty();
    for (qsizetype i = 0; i < linhas.size() && cabecalho < 0; ++i) {
        const QJsonArray linha = linhas.at(i).toArray();
        if (texto(linha.at(0)) == u"Produto")
            cabecalho = i;
        if (texto(linha.at(0)) == u"Data de corte") {
            QCOMPARE(linha.at(1).toObject().value("d").toString(), QStringLiteral("2024-03-10"));
            QCOMPARE(linha.at(1).toObject().value("f").toString(), QStringLiteral("dd/mm/yyyy"));
            data = true;
        }
        if (texto(linha.at(0)) == u"Supergrupo") {
            QCOMPARE(texto(linha.at(1)), supergrupo);
            escolha = true;
        }
    }
    QVERIFY(data && escolha && cabecalho > 0);
    QCOMPARE(folha.value("freeze").toString(), QStringLiteral("A%1").arg(cabecalho + 2));

    const auto registros = lerCsv(QString::fromUtf8(csv.saida));
    QCOMPARE(linhas.size() - cabecalho, registros.size());
    QVERIFY(registros.size() > 1);
    const QJsonArray larguras = folha.value("widths").toArray();
    for (qsizetype r = 0; r < registros.size(); ++r) {
        const QJsonArray linha = linhas.at(cabecalho + r).toArray();
        for (qsizetype c = 0; c < registros.at(r).size(); ++c) {
            const std::optional<QString> &campo = registros.at(r).at(c);
            const QJsonValue celula = linha.at(c);
            const QString onde = QStringLiteral("row %1, column %2").arg(r).arg(c);
            if (!campo) {
                QVERIFY2(celula.isNull(), qPrintable(onde));
            } else if (r > 0 && (c == 2 || c == 3)) {
                QVERIFY2(celula.toObject().contains("n"), qPrintable(onde));
                QCOMPARE(celula.toObject().value("n").toDouble(), campo->toDouble());
            } else {
                QCOMPARE(texto(celula), *campo);
                QVERIFY2(larguras.at(c).toDouble() >= campo->size(), qPrintable(onde));
            }
        }
    }
}

// A sheet the tool cannot write is a failure that names it, with nothing on standard output.
void TestZerarEstoqueSaldos::spreadsheetThatCannotBeWrittenStopsTheCommand()
{
    paradox(teste::bancoConferido());
    const QString arquivo = m_trabalho->filePath(QStringLiteral("nao-existe/previa.xlsx"));
    const Execucao execucao
        = saldos({ "previa", "--data", "10/03/2024", "--planilha", arquivo }, m_trabalho->path());
    QCOMPARE(execucao.codigo, 3);
    QCOMPARE(execucao.saida, QByteArray());
    QVERIFY2(execucao.erros.startsWith(
                 QStringLiteral("zerar-estoque-saldos: não foi possível gravar a planilha '%1': ")
                     .arg(arquivo)),
        qPrintable(execucao.erros));
    QVERIFY(!QFileInfo::exists(arquivo));
}

void TestZerarEstoqueSaldos::printsItsVersion()
{
    const Execucao versao = saldos({ "--version" }, m_trabalho->path());
    QCOMPARE(versao.codigo, 0);
    QCOMPARE(versao.erros, QString());
    QCOMPARE(versao.saida, QByteArray("zerar-estoque-saldos " ZE_VERSAO "\n"));
}

void TestZerarEstoqueSaldos::leavesFilesAndLocksAlone_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::newRow("previa") << QStringList { "previa", "--data", "2024-03-10" };
    QTest::newRow("previa of one supergroup")
        << QStringList { "previa", "--data", "2024-03-10", "--supergrupo", "Calças d'Água" };
    QTest::newRow("lancamentos") << QStringList { "lancamentos", "--data", "2024-03-10", "--csv" };
    QTest::newRow("conferir") << QStringList { "conferir", "--data", "2024-03-10" };
}

void TestZerarEstoqueSaldos::leavesFilesAndLocksAlone()
{
    QFETCH(QStringList, argumentos);
    paradox(teste::bancoComRestos());
    {
        const auto form = janela();
        clicar(*form, QStringLiteral("Todos"));
    }
    const QMap<QString, QByteArray> antes = teste::bytesDaPasta(dados());
    const Execucao execucao = saldos(argumentos, m_trabalho->path());
    QVERIFY2(execucao.codigo == 0 || execucao.codigo == 1, qPrintable(execucao.erros));
    QCOMPARE(teste::bytesDaPasta(dados()), antes);
    QCOMPARE(travaLivre(dados()), QString());
}

// Our appenders lock a table's files for each append; a read that waited for or took such a
// lock would stall behind them, or stall them.
void TestZerarEstoqueSaldos::readsWhileAnotherProcessHoldsTheLock()
{
    paradox(teste::bancoComRestos());
    QProcess trava;
    trava.start(TravaTeste, QStringList { QStringLiteral("segurar") } + tabelasDe(dados()));
    QVERIFY(trava.waitForReadyRead(10000));
    QCOMPARE(trava.readLine().trimmed(), QByteArray("travado"));
    const Execucao previa
        = saldos({ "previa", "--data", "2024-03-10", "--csv" }, m_trabalho->path());
    QCOMPARE(previa.codigo, 0);
    QCOMPARE(lancamentosDoCsv(previa.saida).size(), 8);
    QVERIFY(travaLivre(dados()).contains(QStringLiteral("is locked by someone else")));
    trava.closeWriteChannel();
    QVERIFY(trava.waitForFinished(10000));
    QCOMPARE(travaLivre(dados()), QString());
}

// The window's run holds TEstoque open from its first entry to its last. The tool, run in
// between, sees the entries posted so far and changes nothing, and the run goes on.
void TestZerarEstoqueSaldos::readsWhileTheWindowsRunHoldsTheTable()
{
    const teste::Banco banco = teste::bancoComRestos();
    const QString ferramenta = m_trabalho->filePath(QStringLiteral("ferramenta"));
    QVERIFY(QDir().mkpath(ferramenta));
    paradox(banco, ferramenta);
    writeFile(m_trabalho->filePath(QStringLiteral("config-home/zerar-estoque/aliases.ini")),
        "[Falha]\nDRIVER=FALHA\nPATH=" + dados().toLocal8Bit() + "\n");
    writeFile(m_trabalho->filePath(QStringLiteral("Tarvolin.ini")),
        "[BDados]\nTipo=MSSQL\nCaminho=Falha\n");
    const Execucao previa = saldos({ "previa", "--data", "2024-03-10", "--csv" }, ferramenta);
    const QList<teste::Lancamento> previstos = lancamentosDoCsv(previa.saida);
    QCOMPARE(previstos.size(), 8);

    Execucao durante;
    QMap<QString, QByteArray> antes, depois;
    QString trava;
    teste::registrarDriverFalha([&](int n, const QVariantList &) {
        if (n != 4)
            return;
        antes = teste::bytesDaPasta(dados());
        durante = saldos({ "lancamentos", "--data", "2024-03-10", "--csv" }, ferramenta);
        depois = teste::bytesDaPasta(dados());
        trava = travaLivre(dados());
    });
    const auto form = janela();
    QCOMPARE(m_caixas, QStringList());
    clicar(*form, QStringLiteral("Todos"));

    QCOMPARE(durante.codigo, 0);
    QCOMPARE(lancamentosDoCsv(durante.saida), teste::semSinalNoZero([&] {
        QList<teste::Lancamento> tres = previstos.mid(0, 3);
        std::sort(tres.begin(), tres.end());
        return tres;
    }()));
    QVERIFY(!antes.isEmpty());
    QCOMPARE(depois, antes);
    QCOMPARE(trava, QString());
    bool fixas = true;
    QCOMPARE(teste::semSinalNoZero(anexados(&fixas, QVariant())), previstos);
}

void TestZerarEstoqueSaldos::stopsAtJournalLeftBesideATable()
{
    paradox(teste::bancoComRestos());
    teste::deixarDiarioInacabado(QDir(dados()).filePath(QStringLiteral("Estoque.DB")));
    const QMap<QString, QByteArray> antes = teste::bytesDaPasta(dados());
    for (const char *comando : { "previa", "lancamentos", "conferir" }) {
        const Execucao execucao = saldos({ comando, "--data", "2024-03-10" }, m_trabalho->path());
        QCOMPARE(execucao.codigo, 3);
        QCOMPARE(execucao.saida, QByteArray());
        QCOMPARE(execucao.erros,
            QStringLiteral("zerar-estoque-saldos: Estoque.DB: ao lado dela, "
                           "'Estoque.DB-journal' guarda uma inclusão que não terminou, e uma "
                           "conexão só de leitura não lê a tabela até que ela seja recuperada. O "
                           "próximo programa que abrir a tabela para gravação faz a recuperação, e "
                           "'pxtool dump \"%1\"' também. Não apague esse arquivo; tente de novo "
                           "quando ele não existir mais\n")
                .arg(QDir::toNativeSeparators(QDir(dados()).filePath("Estoque.DB"))));
        QCOMPARE(teste::bytesDaPasta(dados()), antes);
    }
}

void TestZerarEstoqueSaldos::helpNamesEveryCommandAndExitCode()
{
    for (const QStringList &argumentos : { QStringList { "--help" }, QStringList { "previa", "-h" },
             QStringList { "x", "--help" } }) {
        const Execucao ajuda = saldos(argumentos, m_trabalho->path());
        QCOMPARE(ajuda.codigo, 0);
        QCOMPARE(ajuda.erros, QString());
        const QString texto = QString::fromUtf8(ajuda.saida);
        for (const char *palavra : { "previa", "lancamentos", "conferir", "--data", "--supergrupo",
                 "--csv", "--codificacao", "Tarvolin.ini" })
            QVERIFY2(texto.contains(QLatin1String(palavra)), palavra);
        for (int codigo = 0; codigo <= 3; ++codigo)
            QVERIFY(texto.contains(QStringLiteral("\n  %1  ").arg(codigo)));
    }
}

void TestZerarEstoqueSaldos::pxtoolRefusesDateComparedWithText_data()
{
    QTest::addColumn<QString>("condicao");
    QTest::addColumn<QString>("parametro");
    QTest::addColumn<QString>("resultado"); // standard output, or standard error
    const QString recusa = QStringLiteral(
        "pxtool query: Estoque.DB: column 'Data' holds dates and is compared with the text "
        "'%1': compare it with julianday('%1') or a parameter of that kind\n");
    QTest::newRow("a quoted date") << "Data <= '2024-03-10'"
                                   << "" << recusa.arg("2024-03-10");
    QTest::newRow("a parameter in another form") << "Data <= :Corte"
                                                 << "Corte=10/03/2024" << recusa.arg("10/03/2024");
    QTest::newRow("a parameter of a day the calendar lacks")
        << "Data <= :Corte"
        << "Corte=2024-02-30" << recusa.arg("2024-02-30");
    QTest::newRow("a date parameter") << "Data <= :Corte"
                                      << "Corte=2024-03-10"
                                      << "N\r\n13\r\n";
    QTest::newRow("julianday()") << "Data <= julianday('2024-03-10')"
                                 << ""
                                 << "N\r\n13\r\n";
}

// Of the 14 rows of bancoConferido(), 13 are dated up to 10 March at midnight; a quoted date
// used to count all 14, as SQLite orders every number before every text.
void TestZerarEstoqueSaldos::pxtoolRefusesDateComparedWithText()
{
    QFETCH(QString, condicao);
    QFETCH(QString, parametro);
    QFETCH(QString, resultado);
    paradox(teste::bancoConferido());
    QStringList argumentos { "query", dados(), "SELECT COUNT(*) N FROM Estoque WHERE " + condicao };
    if (!parametro.isEmpty())
        argumentos << QStringLiteral("--param") << parametro;
    const Execucao query = executar(Pxtool, argumentos, m_trabalho->path());
    if (resultado.startsWith(QLatin1String("pxtool"))) {
        QCOMPARE(query.codigo, 1);
        // pxtool ends its message's line as the system does (CR LF on Windows).
        QCOMPARE(
            QString(query.erros).replace(QLatin1String("\r\n"), QLatin1String("\n")), resultado);
    } else {
        QCOMPARE(query.erros, QString());
        QCOMPARE(QString::fromUtf8(query.saida), resultado);
    }
}

int main(int argc, char *argv[])
{
    app::fixarPixelsDaTela();
    QApplication aplicacao(argc, argv);
    TestZerarEstoqueSaldos teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_zerar_estoque_saldos.moc"
