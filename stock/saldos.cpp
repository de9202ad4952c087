#include "stock/saldos.h"

#include "engine/dataset.h"
#include "stock/codigos_repetidos.h"
#include "stock/dados_estoque.h"

#include <QScopeGuard>

#include <algorithm>

namespace stock {

const char *const TipoLancamento = "BLExtra";
const char *const ChaveLancamento = "BAL";

namespace {

bool ehTodos(const QString &supergrupo)
{
    return supergrupo == QLatin1String("Todos");
}

// The two halves of the entries: those whose Cancelado is "F", which count in balances, and
// all the others, NULL included, as the balance query tells them apart. Data is matched by a
// range of one instant rather than an equality: the directory store would read a whole large
// table into memory to look an equality with a parameter up.
QStringList linhasLancamentos(bool contam)
{
    return {
        QStringLiteral("SELECT Estoque.Produto, Estoque.Lote, Estoque.Quantidade, "
                       "Estoque.Unidade"),
        QStringLiteral("FROM Estoque"),
        QStringLiteral("WHERE Estoque.Tipo = '%1'").arg(QLatin1String(TipoLancamento)),
        QStringLiteral("  AND Estoque.Chave1 = '%1'").arg(QLatin1String(ChaveLancamento)),
        QStringLiteral("  AND Estoque.Data BETWEEN :Data AND :Data"),
        contam ? QStringLiteral("  AND Estoque.Cancelado = 'F'")
               : QStringLiteral("  AND (Estoque.Cancelado <> 'F' OR Estoque.Cancelado IS NULL)"),
    };
}

} // namespace

void MontarQEstoque(DadosEstoque &dados, const QString &supergrupo)
{
    if (!ehTodos(supergrupo))
        dados.QEstoque.insertLine(
            PosicaoCondicaoSupergrupo, QString::fromLatin1(CondicaoSupergrupo));
}

void AbrirQEstoque(DadosEstoque &dados, const QDateTime &corte, const QString &supergrupo)
{
    dados.QEstoque.paramByName(QStringLiteral("Data")).setAsDateTime(corte);
    if (!ehTodos(supergrupo))
        dados.QEstoque.paramByName(QStringLiteral("Supergrupo")).value = supergrupo;
    dados.QEstoque.prepare();
    dados.QEstoque.open();
}

SaldoEstoque SaldoAtual(const DadosEstoque &dados)
{
    SaldoEstoque saldo;
    saldo.Produto = dados.QEstoqueProduto->asString();
    if (!dados.QEstoqueLote->isNull())
        saldo.Lote = dados.QEstoqueLote->asString();
    saldo.Estoque = dados.QEstoqueEstoque->asFloat();
    saldo.Volumes = dados.QEstoqueVolumes->asFloat();
    return saldo;
}

LancamentoZeragem LancamentoDe(const SaldoEstoque &saldo)
{
    LancamentoZeragem lancamento;
    lancamento.Produto = saldo.Produto.left(TamanhoProduto);
    if (saldo.Lote.isValid())
        lancamento.Lote = saldo.Lote.toString().left(TamanhoLote);
    // Multiplying rather than negating keeps the rule one can check on paper: a zero or null
    // sum gives negative zero, set and not null.
    lancamento.Quantidade = saldo.Estoque * -1.0;
    lancamento.Unidade = saldo.Volumes * -1.0;
    return lancamento;
}

QList<SaldoEstoque> LerSaldos(
    DadosEstoque &dados, const QDateTime &corte, const QString &supergrupo)
{
    const auto limpeza = qScopeGuard([&] {
        dados.QEstoque.close();
        if (dados.QEstoque.sql() != LinhasQEstoque())
            dados.QEstoque.setSql(LinhasQEstoque());
    });
    // Balances that count a row twice are no balances: said as the run says it.
    RecusarCodigosRepetidos(*dados.QEstoque.connection(), corte, supergrupo);
    MontarQEstoque(dados, supergrupo);
    AbrirQEstoque(dados, corte, supergrupo);
    QList<SaldoEstoque> saldos;
    for (; !dados.QEstoque.eof(); dados.QEstoque.next())
        saldos.append(SaldoAtual(dados));
    return saldos;
}

QList<LancamentoZeragem> PreverZeragem(
    DadosEstoque &dados, const QDateTime &corte, const QString &supergrupo)
{
    QList<LancamentoZeragem> lancamentos;
    for (const SaldoEstoque &saldo : LerSaldos(dados, corte, supergrupo))
        lancamentos.append(LancamentoDe(saldo));
    return lancamentos;
}

QList<LancamentoGravado> ListarLancamentos(engine::Connection &banco, const QDateTime &corte)
{
    using engine::FieldKind;
    QList<LancamentoGravado> gravados;
    for (const bool contam : { true, false }) {
        engine::Query QLancamentos(QStringLiteral("QLancamentos"), &banco);
        engine::Field *produto = QLancamentos.addField(QStringLiteral("QLancamentosProduto"),
            QStringLiteral("Produto"), FieldKind::String, TamanhoProduto);
        engine::Field *lote = QLancamentos.addField(QStringLiteral("QLancamentosLote"),
            QStringLiteral("Lote"), FieldKind::String, TamanhoLote);
        engine::Field *quantidade = QLancamentos.addField(QStringLiteral("QLancamentosQuantidade"),
            QStringLiteral("Quantidade"), FieldKind::Float);
        engine::Field *unidade = QLancamentos.addField(
            QStringLiteral("QLancamentosUnidade"), QStringLiteral("Unidade"), FieldKind::Float);
        QLancamentos.setSql(linhasLancamentos(contam));
        QLancamentos.paramByName(QStringLiteral("Data")).setAsDateTime(corte);
        QLancamentos.prepare();
        QLancamentos.open();
        for (; !QLancamentos.eof(); QLancamentos.next()) {
            LancamentoGravado gravado;
            gravado.lancamento.Produto = produto->asString();
            if (!lote->isNull())
                gravado.lancamento.Lote = lote->asString();
            gravado.lancamento.Quantidade = quantidade->asFloat();
            gravado.lancamento.Unidade = unidade->asFloat();
            gravado.contaNoSaldo = contam;
            gravados.append(gravado);
        }
    }
    std::stable_sort(gravados.begin(), gravados.end(),
        [](const LancamentoGravado &a, const LancamentoGravado &b) {
            const LancamentoZeragem &x = a.lancamento, &y = b.lancamento;
            if (x.Produto != y.Produto)
                return x.Produto < y.Produto;
            if (x.Lote.isValid() != y.Lote.isValid())
                return !x.Lote.isValid();
            return x.Lote.toString() < y.Lote.toString();
        });
    return gravados;
}

} // namespace stock
