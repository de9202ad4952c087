#include "tests/engine/dataset_support.h"

#include "engine/error.h"
#include "tests/estoque_fields.h"

#include <QDir>
#include <QFile>

#include <random>

namespace datasettest {

FieldDesc alpha(const QString &name, int size)
{
    return FieldDesc { name, FieldType::Alpha, size };
}

FieldDesc field(const QString &name, FieldType type)
{
    int size = 8;
    switch (type) {
    case FieldType::Short:
        size = 2;
        break;
    case FieldType::Date:
    case FieldType::Long:
    case FieldType::Time:
    case FieldType::AutoInc:
        size = 4;
        break;
    case FieldType::Logical:
        size = 1;
        break;
    case FieldType::BCD:
        size = 2;
        break; // decimals
    default:
        break;
    }
    return FieldDesc { name, type, size };
}

void makeTable(const QString &dir, const QString &fileName, const QList<FieldDesc> &fields,
    const QList<QVariantList> &rows)
{
    const QString path = QDir(dir).filePath(fileName);
    engine::paradox::createTable(path, fields);
    if (rows.isEmpty())
        return;
    engine::paradox::TableAppender appender(path);
    for (const QVariantList &row : rows)
        appender.append(row);
    appender.close();
}

namespace {

QString firebirdType(const FieldDesc &field)
{
    switch (field.type) {
    case FieldType::Alpha:
        return QStringLiteral("VARCHAR(%1)").arg(field.size);
    case FieldType::Date:
        return QStringLiteral("DATE");
    case FieldType::Time:
        return QStringLiteral("TIME");
    case FieldType::Timestamp:
        return QStringLiteral("TIMESTAMP");
    case FieldType::Short:
        return QStringLiteral("SMALLINT");
    case FieldType::Long:
    case FieldType::AutoInc:
        return QStringLiteral("INTEGER");
    case FieldType::Logical:
        return QStringLiteral("BOOLEAN");
    case FieldType::BCD:
        return QStringLiteral("NUMERIC(18,%1)").arg(field.size);
    case FieldType::Memo:
    case FieldType::FmtMemo:
        return QStringLiteral("BLOB SUB_TYPE TEXT");
    case FieldType::Blob:
    case FieldType::Ole:
    case FieldType::Graphic:
        return QStringLiteral("BLOB SUB_TYPE BINARY");
    case FieldType::Bytes:
        return QStringLiteral("VARCHAR(%1) CHARACTER SET OCTETS").arg(field.size);
    case FieldType::Currency:
    case FieldType::Number:
        break;
    }
    return QStringLiteral("DOUBLE PRECISION");
}

} // namespace

void makeFirebirdTable(engine::Session &session, const QString &name,
    const QList<FieldDesc> &fields, const QList<QVariantList> &rows)
{
    QStringList columns;
    for (const FieldDesc &field : fields)
        columns.append(field.name + QLatin1Char(' ') + firebirdType(field));
    session.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns.join(", ")), {});
    if (rows.isEmpty())
        return;
    const std::unique_ptr<engine::TableHandle> table = session.openTable(name);
    for (const QVariantList &row : rows)
        table->append(row);
}

QString stockFixture()
{
    const QString path = QStringLiteral(ZE_SHARED_FIXTURES "/paradox-pxlib/stock-2000-seed1");
    return QFileInfo(path).isDir() ? path : QString();
}

namespace {

// std::mt19937's sequence is fixed by the standard, unlike its distributions: choices are
// taken from it by plain modulo.
class Dice
{
public:
    int below(int n) { return int(m_engine() % quint32(n)); }
    bool chance(int inEvery) { return below(inEvery) == 0; }

private:
    std::mt19937 m_engine { 20240615u };
};

} // namespace

void makeStockDatabase(const QString &dir)
{
    Dice dice;
    const QStringList names { QStringLiteral("Camisaria"), QStringLiteral("Calças e Bermudas"),
        QStringLiteral("Moda Íntima"), QStringLiteral("Acessórios"),
        QStringLiteral("Malharia Básica"), QStringLiteral("Coleção Verão"),
        QStringLiteral("Linha D'Água"), QStringLiteral("Confecção Infantil"),
        QStringLiteral("Jeans & Sarja"), QStringLiteral("Promoção") };
    QList<QVariantList> supergroups;
    for (int i = 0; i < names.size(); ++i)
        supergroups << QVariantList { QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')),
            names.at(i) };
    supergroups << QVariantList { QStringLiteral("11"), QVariant() };
    makeTable(dir, QStringLiteral("Cad_SuperGruposProdutos.DB"),
        { alpha(QStringLiteral("Grupo"), 2), alpha(QStringLiteral("Descricao"), 50) }, supergroups);

    // G0004 and G0011 have no supergroup, G0006 one that is not registered.
    const char *const supergroupOf[]
        = { "10", "09", "01", nullptr, "08", "99", "08", "02", "01", "04", nullptr, "01", "03" };
    QList<QVariantList> groups;
    for (int g = 1; g <= 13; ++g)
        groups << QVariantList { QStringLiteral("G%1").arg(g, 4, 10, QLatin1Char('0')),
            supergroupOf[g - 1] ? QVariant(QString::fromLatin1(supergroupOf[g - 1])) : QVariant() };
    makeTable(dir, QStringLiteral("Cad_Grupos.DB"),
        { alpha(QStringLiteral("Grupo"), 5), alpha(QStringLiteral("Supergrupo"), 2) }, groups);

    const QStringList kinds { QStringLiteral("CAM"), QStringLiteral("CAL"), QStringLiteral("VES"),
        QStringLiteral("BLU"), QStringLiteral("JAQ"), QStringLiteral("MEI"),
        QStringLiteral("BER") };
    QStringList products;
    QList<int> lots;
    QList<QVariantList> registered;
    for (int p = 1; p <= 40; ++p) {
        products << QStringLiteral("%1-%2")
                        .arg(kinds.at(dice.below(int(kinds.size()))))
                        .arg(p, 5, 10, QLatin1Char('0'));
        lots << dice.below(5);
        if (p % 9 == 0)
            continue;
        QVariant group = QStringLiteral("G%1").arg(1 + dice.below(13), 4, 10, QLatin1Char('0'));
        if (p % 11 == 6)
            group = QStringLiteral("GXXXX");
        if (p % 13 == 8)
            group = QVariant();
        registered << QVariantList { products.last(), group };
    }
    makeTable(dir, QStringLiteral("Cad_Produtos.DB"),
        { alpha(QStringLiteral("Produto"), 15), alpha(QStringLiteral("Grupo"), 5) }, registered);

    const QStringList types { QStringLiteral("ENTRADA"), QStringLiteral("SAIDA"),
        QStringLiteral("AJUSTE"), QStringLiteral("DEVOLUCAO"), QStringLiteral("TRANSF") };
    const QDateTime first(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    const int days = int(first.date().daysTo(QDate(2026, 12, 31))) + 1;
    QList<QVariantList> movements;
    for (int m = 0; m < 2000; ++m) {
        const int p = dice.below(40);
        const QString type = types.at(dice.below(int(types.size())));
        double quantity = 1 + dice.below(200);
        if (dice.chance(4))
            quantity += 0.25 * (1 + dice.below(3));
        const bool negative
            = type == QLatin1String("SAIDA") || (type == QLatin1String("AJUSTE") && dice.chance(2));
        const double units = dice.below(20);
        QDateTime when = first.addDays(dice.below(days));
        const int time = dice.below(6);
        if (time == 1)
            when = when.addSecs(dice.below(3600));
        else if (time > 1)
            when = when.addSecs(6 * 3600 + dice.below(16 * 3600));
        QVariant lot;
        if (lots.at(p) > 0 && !dice.chance(8))
            lot = QStringLiteral("L%1-%2")
                      .arg(p + 1, 5, 10, QLatin1Char('0'))
                      .arg(1 + dice.below(lots.at(p)), 2, 10, QLatin1Char('0'));
        const int state = dice.below(20);
        const QVariant cancelled = state == 0 ? QVariant()
            : state < 3                       ? QVariant(QStringLiteral("T"))
                                              : QVariant(QStringLiteral("F"));
        movements << QVariantList { products.at(p), negative ? -quantity : quantity, type,
            QStringLiteral("%1").arg(dice.below(100000), 5, 10, QLatin1Char('0')), when, lot,
            negative ? -units : units, cancelled };
    }
    makeTable(dir, QStringLiteral("Estoque.DB"), testsupport::estoqueFields(), movements);
}

bool copyFolder(const QString &from, const QString &to)
{
    if (from.isEmpty() || !QFileInfo(from).isDir())
        return false;
    for (const QFileInfo &file : QDir(from).entryInfoList(QDir::Files)) {
        const QString target = QDir(to).filePath(file.fileName());
        if (!QFile::copy(file.filePath(), target))
            return false;
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

QList<QVariantList> readRows(const QString &path)
{
    engine::paradox::TableReader reader(path);
    QList<QVariantList> rows;
    while (reader.next()) {
        QVariantList row;
        for (int i = 0; i < reader.header().fields.size(); ++i)
            row.append(reader.value(i));
        rows.append(row);
    }
    return rows;
}

namespace {

engine::ParamLines &lastLines()
{
    static engine::ParamLines lines;
    return lines;
}

class RecorderSession : public engine::Session
{
public:
    std::unique_ptr<engine::TableHandle> openTable(const QString &name) override
    {
        throw engine::Error(QStringLiteral("RECORDER has no table '%1'").arg(name));
    }
    std::unique_ptr<engine::RowCursor> execute(
        const QString &, const QList<engine::BoundParam> &) override
    {
        throw engine::Error(QStringLiteral("RECORDER runs no statement"));
    }
};

} // namespace

void registerRecorder()
{
    engine::registerDriver(QStringLiteral("RECORDER"), [](const engine::ParamLines &params) {
        lastLines() = params;
        return std::make_unique<RecorderSession>();
    });
}

engine::ParamLines recordedLines()
{
    return lastLines();
}

QDateTime at(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

} // namespace datasettest
