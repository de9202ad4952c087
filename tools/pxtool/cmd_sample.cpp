#include "tools/pxtool/commands.h"

#include "engine/paradox/table.h"
#include "engine/paradox/validity_create.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <random>

namespace pxtool {

namespace {

using engine::paradox::FieldDesc;
using engine::paradox::FieldType;

// A fixed sequence whatever the platform: std::mt19937's output is specified by the standard,
// unlike the distributions, so choices are taken from it by plain modulo.
class Dice
{
public:
    int below(int n) { return int(m_engine() % quint32(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::mt19937 m_engine { 20240601u };
};

void fill(const QString &path, const QList<FieldDesc> &fields, const QList<QVariantList> &rows)
{
    engine::paradox::createTable(path, fields, { 7, 1252, 2, {} });
    engine::paradox::TableAppender table(path);
    for (const QVariantList &row : rows)
        table.append(row);
    table.close();
}

const char *const TableNames[]
    = { "Cad_SuperGruposProdutos", "Cad_Grupos", "Cad_Produtos", "Estoque" };

// Before anything is written: a folder holding any file of one of the four tables (its .DB, or
// a .MB, .PX, index or .VAL left of an older one), by name without regard to case, is refused
// whole, so that a run never leaves some of the sample written beside tables it did not make.
void refuseExistingTables(const QDir &dir)
{
    QStringList found;
    for (const QString &entry :
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString base = QFileInfo(entry).completeBaseName();
        for (const char *name : TableNames) {
            if (base.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                found << entry;
        }
    }
    if (!found.isEmpty())
        throw engine::Error(
            QStringLiteral("cannot write the sample into '%1': it holds files of "
                           "the sample's tables (%2); nothing was written")
                .arg(QDir::toNativeSeparators(dir.path()), found.join(QStringLiteral(", "))));
}

struct SuperGroup
{
    const char *code;
    const char *name;
};

} // namespace

int runSample(const QStringList &arguments)
{
    const Command &self = command("sample");
    if (wantsHelp(arguments)) {
        writeOut(usage(self,
            QStringLiteral("Writes the sample stock database into DIR (made if missing), "
                           "level 7, code page\n1252: Estoque, Cad_Produtos, Cad_Grupos "
                           "and Cad_SuperGruposProdutos, with an\nEstoque.VAL that gives "
                           "a new row Cancelado 'F', so that a zeroing run counts.\nThe same "
                           "rows on every run. A folder that holds any file of those tables "
                           "is\nrefused before anything is written.\n"))
                     .toUtf8());
        return 0;
    }
    if (arguments.size() != 1 || arguments.first().startsWith(QLatin1Char('-')))
        throw UsageError(QStringLiteral("expects one DIR"));
    const QDir dir(arguments.first());
    if (!QDir().mkpath(dir.path()))
        throw engine::Error(QStringLiteral("cannot create directory '%1'").arg(dir.path()));
    refuseExistingTables(dir);

    static const SuperGroup superGroups[] = {
        { "01", "Camisaria" },
        { "02", "Calças e Bermudas" },
        { "03", "Moda Íntima" },
        { "04", "Acessórios" },
        { "05", "Malharia Básica" },
        { "06", "Coleção Verão" },
        { "07", "Linha D'Água" },
        { "08", "Confecção Infantil" },
    };
    QList<QVariantList> superRows;
    for (const SuperGroup &group : superGroups)
        superRows << QVariantList { QString::fromUtf8(group.code), QString::fromUtf8(group.name) };
    superRows << QVariantList { QStringLiteral("09"), QVariant() }; // a supergroup without a name

    // Twelve groups over the supergroups; G0011 has no supergroup and G0012 one that is not
    // registered, so that choosing one supergroup leaves their products out.
    QList<QVariantList> groupRows;
    for (int g = 1; g <= 12; ++g) {
        QVariant super = QStringLiteral("%1").arg((g - 1) % 8 + 1, 2, 10, QLatin1Char('0'));
        if (g == 11)
            super = QVariant();
        if (g == 12)
            super = QStringLiteral("99");
        groupRows << QVariantList { QStringLiteral("G%1").arg(g, 4, 10, QLatin1Char('0')), super };
    }

    static const char *const prefixes[]
        = { "CAM", "CAL", "BER", "CUE", "MEI", "BLU", "VES", "JAQ" };
    Dice dice;
    QStringList products;
    QList<QVariantList> productRows;
    for (int p = 1; p <= 32; ++p) {
        const QString code = QStringLiteral("%1-%2")
                                 .arg(QLatin1String(prefixes[p % 8]))
                                 .arg(p, 4, 10, QLatin1Char('0'));
        products << code;
        const QString group = QStringLiteral("G%1").arg((p - 1) % 12 + 1, 4, 10, QLatin1Char('0'));
        productRows << QVariantList { code, p % 16 == 0 ? QVariant() : QVariant(group) };
    }
    products << QStringLiteral("AVU-9999"); // moved in stock, never registered

    static const char *const kinds[] = { "ENTRADA", "SAIDA", "AJUSTE", "DEVOLUCAO", "TRANSF" };
    QList<QVariantList> stockRows;
    const QDateTime start(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC);
    for (int r = 0; r < 420; ++r) {
        const int p = dice.below(int(products.size()));
        const QString kind = QLatin1String(kinds[dice.below(5)]);
        double quantity
            = 1 + dice.below(150) + (dice.chance(25) ? 0.5 * (1 + dice.below(3)) / 2 : 0);
        if (kind == QLatin1String("SAIDA") || (kind == QLatin1String("AJUSTE") && dice.chance(50)))
            quantity = -quantity;
        const double units = (quantity < 0 ? -1 : 1) * dice.below(12);
        // A sixth of the movements in the first hour after midnight, where a cut-off date
        // taken as a date alone would miss them.
        const int minute = dice.chance(17) ? dice.below(60) : 6 * 60 + dice.below(16 * 60);
        const QDateTime when = start.addDays(dice.below(700)).addSecs(minute * 60 + dice.below(60));
        QVariant lot;
        if (p % 5 != 0 && !dice.chance(12))
            lot = QStringLiteral("L%1-%2")
                      .arg(p + 1, 4, 10, QLatin1Char('0'))
                      .arg(1 + dice.below(3), 2, 10, QLatin1Char('0'));
        QVariant cancelled = QStringLiteral("F");
        const int c = dice.below(100);
        if (c < 8)
            cancelled = QStringLiteral("T");
        else if (c < 12)
            cancelled = QVariant();
        stockRows << QVariantList { products.at(p), quantity, kind,
            QStringLiteral("%1").arg(10000 + dice.below(90000)), when, lot, units, cancelled };
    }

    fill(dir.filePath(QStringLiteral("Cad_SuperGruposProdutos.DB")),
        { { QStringLiteral("Grupo"), FieldType::Alpha, 2 },
            { QStringLiteral("Descricao"), FieldType::Alpha, 50 } },
        superRows);
    fill(dir.filePath(QStringLiteral("Cad_Grupos.DB")),
        { { QStringLiteral("Grupo"), FieldType::Alpha, 5 },
            { QStringLiteral("Supergrupo"), FieldType::Alpha, 2 } },
        groupRows);
    fill(dir.filePath(QStringLiteral("Cad_Produtos.DB")),
        { { QStringLiteral("Produto"), FieldType::Alpha, 15 },
            { QStringLiteral("Grupo"), FieldType::Alpha, 5 } },
        productRows);
    fill(dir.filePath(QStringLiteral("Estoque.DB")),
        { { QStringLiteral("Produto"), FieldType::Alpha, 15 },
            { QStringLiteral("Quantidade"), FieldType::Number, 8 },
            { QStringLiteral("Tipo"), FieldType::Alpha, 10 },
            { QStringLiteral("Chave1"), FieldType::Alpha, 5 },
            { QStringLiteral("Data"), FieldType::Timestamp, 8 },
            { QStringLiteral("Lote"), FieldType::Alpha, 20 },
            { QStringLiteral("Unidade"), FieldType::Number, 8 },
            { QStringLiteral("Cancelado"), FieldType::Alpha, 1 } },
        stockRows);
    // As the larger system's Estoque does, a new row gets Cancelado 'F' (a default of its
    // .VAL), so the zeroing entries count and a run brings the balances to zero. Written after
    // the rows: the movements without a Cancelado keep none.
    engine::paradox::ValidityDefinition estoqueChecks;
    estoqueChecks.defaults.append({ 7, QStringLiteral("F") });
    engine::paradox::createValidity(dir.filePath(QStringLiteral("Estoque.DB")), estoqueChecks);
    writeOut(QStringLiteral("sample stock database written to %1\n").arg(dir.path()).toUtf8());
    return 0;
}

} // namespace pxtool
