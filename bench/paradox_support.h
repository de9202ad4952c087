#pragma once
// The stock table layout the Paradox benchmarks use (the tests' own, tests/estoque_fields.h),
// and its generated rows (fixed seed).
#include "engine/paradox/table.h"
#include "tests/estoque_fields.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>

#include <functional>
#include <random>

namespace bench {

using testsupport::estoqueFields;

class EstoqueRows
{
public:
    QVariantList next()
    {
        const quint32 r = m_engine();
        const QDateTime when = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)
                                   .addSecs(qint64(r % (3 * 365 * 86400)));
        return { QStringLiteral("CAM-%1").arg(r % 400, 5, 10, QLatin1Char('0')),
            double(int(r % 4000) - 2000) / 4,
            r % 2 ? QStringLiteral("ENTRADA") : QStringLiteral("SAIDA"),
            QString::number(10000 + r % 90000), when,
            r % 8 ? QVariant(QStringLiteral("L%1-01").arg(r % 400, 5, 10, QLatin1Char('0')))
                  : QVariant(),
            double(r % 20), r % 10 ? QStringLiteral("F") : QStringLiteral("T") };
    }

private:
    std::mt19937 m_engine { 1u };
};

// Creates `dir`/`name`.DB with 4 KiB blocks and appends the rows `next` fills in, while it
// returns true.
inline void writeTable(const QString &dir, const QString &name,
    const QList<engine::paradox::FieldDesc> &fields,
    const std::function<bool(QVariantList &)> &next)
{
    const QString path = QDir(dir).filePath(name + QStringLiteral(".DB"));
    engine::paradox::CreateOptions options;
    options.blockSizeKiB = 4;
    engine::paradox::createTable(path, fields, options);
    engine::paradox::TableAppender table(path);
    QVariantList row;
    while (next(row))
        table.append(row);
    table.close();
}

} // namespace bench
