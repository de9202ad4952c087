#include "stock/codigos_repetidos.h"

#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/error.h"
#include "stock/dados_estoque.h"

#include <QCoreApplication>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <memory>

namespace stock {

namespace {

struct CodigoJuntado
{
    const char *tabela;
    const char *coluna;
};

// In the order of the balance query's joins.
constexpr CodigoJuntado Juntados[] = {
    { "Cad_Produtos", "Produto" },
    { "Cad_Grupos", "Grupo" },
    { "Cad_SuperGruposProdutos", "Grupo" },
};

std::unique_ptr<engine::RowCursor> executar(
    engine::Connection &banco, const QStringList &linhas, const QList<engine::BoundParam> &params)
{
    QString texto;
    for (const QString &linha : linhas)
        texto += linha + QStringLiteral("\r\n");
    // The store's message names the table and its file, as the balance query's own does.
    return banco.session().execute(texto, params);
}

// A NULL code matches nothing in a join, so it is never a repeated code. The count is asked for
// as a float, which every store gives the same way.
QStringList linhasRepetidos(const CodigoJuntado &juntado)
{
    const QString coluna
        = QStringLiteral("%1.%2").arg(QLatin1String(juntado.tabela), QLatin1String(juntado.coluna));
    return {
        QStringLiteral("SELECT %1, CAST(COUNT(*) AS DOUBLE PRECISION) Vezes").arg(coluna),
        QStringLiteral("FROM %1").arg(QLatin1String(juntado.tabela)),
        QStringLiteral("WHERE %1 IS NOT NULL").arg(coluna),
        QStringLiteral("GROUP BY %1").arg(coluna),
        QStringLiteral("HAVING COUNT(*) > 1"),
    };
}

// The codes of the three registers that the run's rows join, through the balance query's own
// FROM and WHERE (with the supergroup condition where the run has it), one row per combination.
QStringList linhasJuntados(bool todos)
{
    QStringList linhas = LinhasQEstoque();
    if (!todos)
        linhas.insert(PosicaoCondicaoSupergrupo, QString::fromLatin1(CondicaoSupergrupo));
    linhas.removeLast(); // HAVING
    linhas.removeLast(); // GROUP BY
    linhas.first() = QStringLiteral("SELECT Cad_Produtos.Produto Produto, Cad_Grupos.Grupo Grupo, "
                                    "Cad_SuperGruposProdutos.Grupo Supergrupo");
    linhas.append(QStringLiteral(
        "GROUP BY Cad_Produtos.Produto, Cad_Grupos.Grupo, Cad_SuperGruposProdutos.Grupo"));
    return linhas;
}

// How the stores compare codes differs (a server's collation may ignore letter case, CHAR pads
// with blanks), and both sides come from the same register column: compared loosely, a code
// is at worst taken as joined when it is not, which refuses rather than doubles.
QString chave(const QVariant &codigo)
{
    QString texto = codigo.toString();
    while (texto.endsWith(u' '))
        texto.chop(1);
    return texto.toCaseFolded();
}

} // namespace

QList<CodigoRepetido> CodigosRepetidos(
    engine::Connection &banco, const QDateTime &corte, const QString &supergrupo)
{
    // Each with the place of its register among the joins.
    QList<QPair<int, CodigoRepetido>> repetidos;
    for (int i = 0; i < 3; ++i) {
        const auto cursor = executar(banco, linhasRepetidos(Juntados[i]), {});
        while (cursor->next())
            repetidos.append({ i,
                { QLatin1String(Juntados[i].tabela), QLatin1String(Juntados[i].coluna),
                    cursor->value(0).toString(), int(cursor->value(1).toDouble()) } });
    }
    if (repetidos.isEmpty())
        return {};

    const bool todos = supergrupo == QLatin1String("Todos");
    engine::QueryParam data { QStringLiteral("Data"), {} };
    data.setAsDateTime(corte);
    QList<engine::BoundParam> params;
    if (!todos)
        params.append({ QStringLiteral("Supergrupo"), supergrupo });
    params.append({ data.name, data.value });
    QSet<QString> juntados[3];
    const auto cursor = executar(banco, linhasJuntados(todos), params);
    while (cursor->next()) {
        for (int i = 0; i < 3; ++i) {
            if (!cursor->value(i).isNull())
                juntados[i].insert(chave(cursor->value(i)));
        }
    }

    // In the order of the joins, then by code, whatever order each store groups in.
    repetidos.removeIf([&](const QPair<int, CodigoRepetido> &r) {
        return !juntados[r.first].contains(chave(r.second.codigo));
    });
    std::sort(repetidos.begin(), repetidos.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second.codigo < b.second.codigo;
    });
    QList<CodigoRepetido> resultado;
    for (const auto &repetido : std::as_const(repetidos))
        resultado.append(repetido.second);
    return resultado;
}

QString MensagemCodigosRepetidos(const QList<CodigoRepetido> &repetidos)
{
    // Enough to find them; a register with hundreds has a larger fault than this run.
    constexpr int Mostrados = 20;
    QString mensagem = QCoreApplication::translate("Zeragem",
        "Nothing was written: codes that the stock balance joins on are registered more than "
        "once, so every stock row that joins them would count once for each row:");
    for (qsizetype i = 0; i < repetidos.size() && i < Mostrados; ++i) {
        const CodigoRepetido &r = repetidos.at(i);
        mensagem += u'\n'
            + QCoreApplication::translate(
                "Zeragem", "%1 '%2' is on %n rows of %3", nullptr, r.vezes)
                  .arg(r.coluna, r.codigo, r.tabela);
    }
    if (repetidos.size() > Mostrados)
        mensagem += u'\n'
            + QCoreApplication::translate(
                "Zeragem", "and %n more", nullptr, int(repetidos.size() - Mostrados));
    mensagem += u'\n'
        + QCoreApplication::translate("Zeragem",
            "Leave each code on one row of its table (give the other rows codes of their own, or "
            "remove them in the system that keeps the registers) and run again.");
    return mensagem;
}

void RecusarCodigosRepetidos(
    engine::Connection &banco, const QDateTime &corte, const QString &supergrupo)
{
    const QList<CodigoRepetido> repetidos = CodigosRepetidos(banco, corte, supergrupo);
    if (!repetidos.isEmpty())
        throw engine::Error(MensagemCodigosRepetidos(repetidos));
}

} // namespace stock
