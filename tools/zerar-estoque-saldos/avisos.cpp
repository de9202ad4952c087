#include "tools/zerar-estoque-saldos/avisos.h"

#include "engine/connection.h"
#include "engine/driver.h"
#include "stock/saldos.h"
#include "tools/zerar-estoque-saldos/saida.h"

namespace saldos {

namespace {

QString lancamentosJaGravados(engine::Connection &banco, const QDateTime &corte)
{
    const QList<stock::LancamentoGravado> gravados = stock::ListarLancamentos(banco, corte);
    const qsizetype total = gravados.size();
    if (total == 0)
        return QString();
    qsizetype semContar = 0;
    for (const stock::LancamentoGravado &g : gravados)
        semContar += !g.contaNoSaldo;
    QString aviso = total == 1
        ? QStringLiteral("O Estoque já tem 1 lançamento de zeragem com data %1, contando todos os "
                         "supergrupos.")
              .arg(textoData(corte.date()))
        : QStringLiteral("O Estoque já tem %1 lançamentos de zeragem com data %2, contando todos "
                         "os supergrupos.")
              .arg(total)
              .arg(textoData(corte.date()));
    const QString deNovo = QStringLiteral("(Cancelado não é \"F\"): se a zeragem for executada de "
                                          "novo, lançará outra vez o que %1.");
    if (semContar == 0)
        aviso += total == 1
            ? QStringLiteral(" Ele conta no saldo, e a prévia já o leva em conta.")
            : QStringLiteral(" Todos contam no saldo, e a prévia já os leva em conta.");
    else if (semContar == total)
        aviso += total == 1
            ? QStringLiteral(" Ele não conta no saldo ") + deNovo.arg(QStringLiteral("ele lançou"))
            : QStringLiteral(" Nenhum deles conta no saldo ")
                + deNovo.arg(QStringLiteral("eles lançaram"));
    else
        aviso += semContar == 1 ? QStringLiteral(" 1 deles não conta no saldo ")
                + deNovo.arg(QStringLiteral("ele lançou"))
                                : QStringLiteral(" %1 deles não contam no saldo ").arg(semContar)
                + deNovo.arg(QStringLiteral("eles lançaram"));
    return aviso;
}

QString estoqueEmUso(engine::Connection &banco)
{
    const QString motivo = banco.session().busyReason(QStringLiteral("Estoque"));
    if (motivo.isEmpty())
        return QString();
    return QStringLiteral("O Estoque está sendo usado por outro programa agora, e a zeragem "
                          "seria recusada (%1). Feche os programas que usam o Estoque antes de "
                          "executar.")
        .arg(motivo);
}

QString linhasNovasNaoContam(engine::Connection &banco)
{
    const std::optional<QVariant> cancelado
        = banco.session().storedDefault(QStringLiteral("Estoque"), QStringLiteral("Cancelado"));
    // A store that cannot tell is not said to be wrong.
    if (!cancelado || (cancelado->isValid() && cancelado->toString() == QLatin1String("F")))
        return QString();
    const QString recebe = cancelado->isValid()
        ? QStringLiteral("Cancelado \"%1\"").arg(cancelado->toString())
        : QStringLiteral("Cancelado vazio");
    return QStringLiteral(
        "Cada linha nova do Estoque recebe %1, e não \"F\": os lançamentos da "
        "zeragem não vão contar no saldo, a conferência depois dela vai mostrar "
        "os mesmos saldos, e executar de novo lança tudo outra vez. Peça a "
        "quem cuida do banco de dados que o valor padrão de Cancelado seja \"F\".")
        .arg(recebe);
}

} // namespace

QStringList AvisosPrevia(engine::Connection &banco, const QDateTime &corte)
{
    QStringList avisos;
    for (const QString &aviso :
        { lancamentosJaGravados(banco, corte), estoqueEmUso(banco), linhasNovasNaoContam(banco) }) {
        if (!aviso.isEmpty())
            avisos.append(aviso);
    }
    return avisos;
}

} // namespace saldos
