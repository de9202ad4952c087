#include "tests/engine/dataset_support.h"

#include "engine/error.h"

#include <QDir>
#include <QFile>

namespace datasettest {

const QStringList BalanceQuery {
    "SELECT Estoque.Produto, Estoque.Lote, SUM(Estoque.Quantidade) Estoque, SUM(Estoque.Unidade) "
    "Volumes",
    "FROM Estoque",
    "  INNER JOIN Cad_Produtos",
    "  ON Estoque.Produto = Cad_Produtos.Produto",
    "  LEFT JOIN Cad_Grupos",
    "  ON Cad_Produtos.Grupo = Cad_Grupos.Grupo",
    "  LEFT JOIN Cad_SuperGruposProdutos",
    "  ON Cad_Grupos.Supergrupo = Cad_SuperGruposProdutos.Grupo",
    "WHERE  Estoque.Cancelado = 'F'",
    "  AND Estoque.Data <= :Data",
    "GROUP BY Estoque.Produto, Estoque.Lote",
    "HAVING SUM(Estoque.Quantidade) <> 0 OR SUM(Estoque.Unidade) <> 0",
};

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
