#include "tests/engine/paradox_child_rows.h"

#include "engine/paradox/keyed_create.h"
#include "stock/dados_estoque.h"
#include "tests/engine/dataset_support.h"
#include "tests/estoque_fields.h"

#include <QDateTime>
#include <QDir>

namespace paradoxtest {

using engine::ColumnKind;
using engine::paradox::FieldDesc;
using engine::paradox::FieldType;

QVariantList rowFromText(const engine::ColumnList &columns, const QStringList &texts)
{
    QVariantList row;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString text = i < texts.size() ? texts.at(i) : QString();
        if (text.isEmpty()) {
            row << QVariant();
            continue;
        }
        switch (columns.at(i).kind) {
        case ColumnKind::Float:
        case ColumnKind::Currency:
            row << text.toDouble();
            break;
        case ColumnKind::SmallInt:
        case ColumnKind::Integer:
        case ColumnKind::AutoInc:
            row << text.toLongLong();
            break;
        case ColumnKind::Date:
            row << QDate::fromString(text, Qt::ISODate);
            break;
        case ColumnKind::DateTime:
            row << QDateTime(QDateTime::fromString(text, Qt::ISODate).date(),
                QDateTime::fromString(text, Qt::ISODate).time(), Qt::UTC);
            break;
        default:
            row << text;
            break;
        }
    }
    return row;
}

QString balanceQuery()
{
    return stock::LinhasQEstoque().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QVariantList laneRow(int lane, int seq)
{
    // Multiplying by an odd number is one-to-one modulo 2^31: distinct (seq, lane) give
    // distinct Ids, scattered over the key order.
    const quint32 id = (quint32(seq) * 16u + quint32(lane)) * 0x9E3779B1u & 0x7FFFFFFFu;
    return { qint64(id), QStringLiteral("LANE%1").arg(lane), 1.0, QStringLiteral("T"),
        QStringLiteral("C"), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), QVariant(),
        double(seq), QStringLiteral("F") };
}

void makeStressTables(const QString &dir, int lanes)
{
    using datasettest::alpha;
    using datasettest::field;
    const QList<FieldDesc> estoque
        = QList<FieldDesc> { field(QStringLiteral("Id"), FieldType::Long) }
        + testsupport::estoqueFields();
    // Code page 850 keeps the 'ascii' sort order, under which a text index is kept.
    engine::paradox::createKeyedTable(QDir(dir).filePath(QStringLiteral("Estoque.DB")), estoque, 1,
        { { { 1 }, false } }, { 7, 850, 1, QStringLiteral("ascii") });
    QList<QVariantList> produtos;
    for (int lane = 1; lane <= lanes; ++lane)
        produtos << QVariantList { QStringLiteral("LANE%1").arg(lane), QStringLiteral("G") };
    datasettest::makeTable(dir, QStringLiteral("Cad_Produtos.DB"),
        { alpha(QStringLiteral("Produto"), 15), alpha(QStringLiteral("Grupo"), 5) }, produtos);
    datasettest::makeTable(dir, QStringLiteral("Cad_Grupos.DB"),
        { alpha(QStringLiteral("Grupo"), 5), alpha(QStringLiteral("Supergrupo"), 2) },
        { { QStringLiteral("G"), QStringLiteral("S") } });
    datasettest::makeTable(dir, QStringLiteral("Cad_SuperGruposProdutos.DB"),
        { alpha(QStringLiteral("Grupo"), 2), alpha(QStringLiteral("Descricao"), 50) },
        { { QStringLiteral("S"), QStringLiteral("Todos os produtos") } });
}

} // namespace paradoxtest
