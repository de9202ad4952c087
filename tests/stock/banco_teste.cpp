/*
 * Builds one small stock database in memory and writes it as Paradox tables or through an engine
 * session, so that tests run on known data. A Banco is the common source: the same row builders
 * feed the plain, keyed and SQL writers, while lancamentosEsperados loads it into SQLite and works
 * out the balance entries a correct run should give. Those entries are sorted and compared as
 * Lancamento values, down to the sign of a zero. The rest wraps engine sessions to run a hook
 * before appends or preset a column, and gives tests folder snapshots, an unfinished journal, a
 * lock check and path expansion.
 */
#include "tests/stock/banco_teste.h"

#include "core/builtin_drivers.h"
#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/error.h"
#include "engine/paradox/keyed_create.h"
#include "engine/paradox/validity_create.h"
#include "paradox/append/journal.h"
#include "paradox/files/file_io.h"
#include "tests/estoque_fields.h"
#include "tests/faulty_file_system.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cmath>

#include <fcntl.h>

namespace teste {

using engine::paradox::FieldDesc;
using engine::paradox::FieldType;

// UTC keeps the values independent of the machine's time zone and of daylight saving, so a cut-off
// at midnight stays at midnight.
QDateTime dataHora(int ano, int mes, int dia, int hora, int minuto)
{
    return QDateTime(QDate(ano, mes, dia), QTime(hora, minuto), Qt::UTC);
}

// With a cut-off of 2024-03-10 00:00, P1/L1 sums to 10 - 4 = 6 with 2 - 1 = 1 volume, since the
// cancelled and NULL rows stay out. P1/L2 keeps only the 3.0, because the 7.0 comes one minute
// late. Changing a row here changes what lancamentosEsperados returns, so each edge case should
// keep a product and lot of its own.
Banco bancoConferido()
{
    const QString F = QStringLiteral("F");
    Banco b;
    b.supergrupos = {
        { "01", QStringLiteral("Camisas") },
        { "02", QStringLiteral("Calças d'Água") }, // a quote in the description
        { "03", QStringLiteral("Moda: Íntima") }, // a colon, and no product
    };
    b.grupos = {
        { "G1", QStringLiteral("01") }, { "G2", QStringLiteral("02") },
        { "G3", QVariant() }, // no supergroup
        { "G4", QStringLiteral("99") }, // a supergroup that is not registered
    };
    b.produtos = {
        { "P1", QStringLiteral("G1") }, { "P2", QStringLiteral("G2") },
        { "P3", QStringLiteral("G3") }, { "P4", QStringLiteral("G4") },
        { "P6", QVariant() }, // no group
    };
    const QDateTime dia1 = dataHora(2024, 3, 1);
    b.estoque = {
        { "P1", 10.0, dia1, "L1", 2.0, F },
        { "P1", -4.0, dataHora(2024, 3, 5, 14, 30), "L1", -1.0, F },
        { "P1", 100.0, dia1, "L1", 5.0, "T" }, // cancelled
        { "P1", 50.0, dia1, "L1", 5.0, QVariant() }, // Cancelado NULL does not count
        { "P1", 5.0, dia1, QVariant(), QVariant() }, // null lot, only null volumes
        { "P1", 3.0, dataHora(2024, 3, 10), "L2", 0.0, F }, // exactly at the cut-off
        { "P1", 7.0, dataHora(2024, 3, 10, 0, 1), "L2", 1.0, F }, // after midnight that day
        { "P2", 2.5, dia1, "L9", 1.0, F },
        { "P2", 2.5, dia1, "L8", 0.0, F }, // sums to zero with the next: no entry
        { "P2", -2.5, dia1, "L8", QVariant(), F },
        { "P3", 0.0, dia1, "", 4.0, F }, // empty lot; quantity zero, volumes not
        { "P4", 1.0, dia1, QVariant(), QVariant(), F },
        { "P5", 9.0, dia1, "L1", 1.0, F }, // product not registered
        { "P6", -8.0, dataHora(2024, 2, 29, 23, 59), "L6", -2.0, F },
    };
    return b;
}

// In plain double addition 0.1 + 0.2 - 0.3 leaves about 5.6e-17 and 0.7 + 0.1 - 0.8 about
// -1.1e-16, so P7 does not cancel out to zero and still yields an entry. The order of the three
// rows matters, as another order may leave another remainder. The accented lot also puts text
// encoding to work.
Banco bancoComRestos()
{
    Banco b = bancoConferido();
    b.produtos.append({ "P7", QStringLiteral("G1") });
    const QString lote = QStringLiteral("Lã-Ção");
    const QDateTime dia = dataHora(2024, 3, 2);
    const QString F = QStringLiteral("F");
    b.estoque.append({ "P7", 0.1, dia, lote, 0.7, F });
    b.estoque.append({ "P7", 0.2, dia, lote, 0.1, F });
    b.estoque.append({ "P7", -0.3, dia, lote, -0.8, F });
    return b;
}

namespace {

// Values are matched to fields by position, so each row must follow the order of campos.
void escreverTabela(
    const QString &arquivo, const QList<FieldDesc> &campos, const QList<QVariantList> &linhas)
{
    engine::paradox::createTable(arquivo, campos);
    engine::paradox::TableAppender appender(arquivo);
    for (const QVariantList &linha : linhas)
        appender.append(linha);
    appender.close();
}

// Null stays null and an empty string stays an empty, non-null string. The P3 row depends on that
// difference, because its lot is empty but not missing.
QVariant textoOuNulo(const QVariant &v)
{
    return v.isNull() ? QVariant() : QVariant(v.toString());
}

// Every store gets the same rows, column by column in the order estoqueFields() declares.
QList<QVariantList> linhasEstoque(const Banco &banco)
{
    // Other functions rely on these positions: 0 product, 1 quantity, 2 Tipo, 3 Chave1, 4 date, 5
    // lot, 6 volumes, 7 Cancelado. Tipo and Chave1 are constants because Movimento rows carry no
    // value for them.
    QList<QVariantList> estoque;
    for (const Movimento &m : banco.estoque)
        estoque.append(
            { m.produto, m.quantidade, QStringLiteral("ENTRADA"), QStringLiteral("00001"), m.data,
                textoOuNulo(m.lote), m.unidade, textoOuNulo(m.cancelado) });
    return estoque;
}

// Works for the three lookup tables alike, since each is a code followed by one text that may be
// null, such as P6 without a group.
QList<QVariantList> pares(const QList<QPair<QString, QVariant>> &origem)
{
    QList<QVariantList> linhas;
    for (const auto &[codigo, valor] : origem)
        linhas.append({ codigo, textoOuNulo(valor) });
    return linhas;
}

} // namespace

// Writes the plain layout, without keys, that lerParadox can read back. With semGrupo the
// supergroup table has a different shape, and lerParadox, which takes two columns from it, does
// not fit.
void escreverParadox(const QString &pasta, const Banco &banco, bool semGrupo)
{
    const QDir dir(pasta);
    escreverTabela(dir.filePath(QStringLiteral("Estoque.DB")), testsupport::estoqueFields(),
        linhasEstoque(banco));
    escreverTabela(dir.filePath(QStringLiteral("Cad_Produtos.DB")),
        { { QStringLiteral("Produto"), FieldType::Alpha, 15 },
            { QStringLiteral("Grupo"), FieldType::Alpha, 5 } },
        pares(banco.produtos));
    escreverTabela(dir.filePath(QStringLiteral("Cad_Grupos.DB")),
        { { QStringLiteral("Grupo"), FieldType::Alpha, 5 },
            { QStringLiteral("Supergrupo"), FieldType::Alpha, 2 } },
        pares(banco.grupos));
    if (semGrupo) {
        // Only the descriptions are written, so nothing in this table matches
        // Cad_Grupos.Supergrupo and the codes in banco.supergrupos are lost.
        QList<QVariantList> descricoes;
        for (const auto &par : banco.supergrupos)
            descricoes.append({ textoOuNulo(par.second) });
        escreverTabela(dir.filePath(QStringLiteral("Cad_SuperGruposProdutos.DB")),
            { { QStringLiteral("Descricao"), FieldType::Alpha, 50 } }, descricoes);
    } else {
        escreverTabela(dir.filePath(QStringLiteral("Cad_SuperGruposProdutos.DB")),
            { { QStringLiteral("Grupo"), FieldType::Alpha, 2 },
                { QStringLiteral("Descricao"), FieldType::Alpha, 50 } },
            pares(banco.supergrupos));
    }
}

// Same data as escreverParadox, but Estoque starts with Data and an auto-increment Codigo, and the
// stock and product tables are keyed and linked to each other. Rows read back from this Estoque
// need linhaComoEstoque before code that expects the plain order can use them.
void escreverParadoxChaveado(const QString &pasta, const Banco &banco, const QString &ordem)
{
    const QDir dir(pasta);
    const engine::paradox::CreateOptions opcoes { 7, 1252, 2, ordem };
    const QString estoque = dir.filePath(QStringLiteral("Estoque.DB"));
    engine::paradox::createKeyedTable(estoque,
        { { QStringLiteral("Data"), FieldType::Timestamp, 8 },
            { QStringLiteral("Codigo"), FieldType::AutoInc, 4 },
            { QStringLiteral("Produto"), FieldType::Alpha, 15 },
            { QStringLiteral("Quantidade"), FieldType::Number, 8 },
            { QStringLiteral("Tipo"), FieldType::Alpha, 10 },
            { QStringLiteral("Chave1"), FieldType::Alpha, 5 },
            { QStringLiteral("Lote"), FieldType::Alpha, 20 },
            { QStringLiteral("Unidade"), FieldType::Number, 8 },
            { QStringLiteral("Cancelado"), FieldType::Alpha, 1 } },
        2, { { { 2 }, false } }, opcoes);
    {
        // The block ends the appender's life before createValidity works on the same table.
        engine::paradox::TableAppender appender(estoque);
        // Moves each row from the linhasEstoque order to this layout: l[4], the date, goes first,
        // and Codigo gets a null because Banco holds no number for it.
        for (const QVariantList &l : linhasEstoque(banco))
            appender.append({ l[4], QVariant(), l[0], l[1], l[2], l[3], l[5], l[6], l[7] });
        appender.close();
    }
    const QString produtos = dir.filePath(QStringLiteral("Cad_Produtos.DB"));
    engine::paradox::createKeyedTable(produtos,
        { { QStringLiteral("Produto"), FieldType::Alpha, 15 },
            { QStringLiteral("Grupo"), FieldType::Alpha, 5 } },
        1, {}, opcoes);
    {
        engine::paradox::TableAppender appender(produtos);
        for (const QVariantList &linha : pares(banco.produtos))
            appender.append(linha);
        appender.close();
    }
    // The link is declared from both sides, Estoque naming Cad_Produtos and Cad_Produtos naming
    // Estoque, so the two calls must agree on its name and field. Field 2 is Produto, counting
    // from zero. The rows are already in place by now, including those of P5, which has no entry
    // in Cad_Produtos.
    engine::paradox::createValidity(estoque,
        { {}, {},
            { { QStringLiteral("ProdutoEstoque"), { 2 }, QStringLiteral("Cad_Produtos.DB") } },
            {} });
    engine::paradox::createValidity(produtos,
        { {}, {}, {},
            { { QStringLiteral("ProdutoEstoque"), QStringLiteral("Estoque.DB"), { 2 } } } });
    escreverTabela(dir.filePath(QStringLiteral("Cad_Grupos.DB")),
        { { QStringLiteral("Grupo"), FieldType::Alpha, 5 },
            { QStringLiteral("Supergrupo"), FieldType::Alpha, 2 } },
        pares(banco.grupos));
    escreverTabela(dir.filePath(QStringLiteral("Cad_SuperGruposProdutos.DB")),
        { { QStringLiteral("Grupo"), FieldType::Alpha, 2 },
            { QStringLiteral("Descricao"), FieldType::Alpha, 50 } },
        pares(banco.supergrupos));
}

// Undoes the reordering of escreverParadoxChaveado: Produto comes back from position 2 to 0 and
// Data from 0 to 4, while Codigo at position 1 is dropped. The row must have all nine fields, as
// the indexes are not checked.
QVariantList linhaComoEstoque(const QVariantList &l)
{
    return { l[2], l[3], l[4], l[5], l[0], l[6], l[7], l[8] };
}

// The tables must not exist yet, since the CREATE statements are unconditional. It issues no
// commit of its own.
void escreverFirebird(engine::Connection &database, const Banco &banco)
{
    engine::Session &sessao = database.session();
    // Each column name serves as its parameter name too: Produto and Grupo give "(Produto, Grupo)
    // VALUES (:Produto, :Grupo)". Each row needs at least as many values as there are columns.
    auto inserir = [&](const QString &tabela, const QStringList &colunas,
                       const QList<QVariantList> &linhas) {
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (:%3)")
                                .arg(tabela, colunas.join(QLatin1String(", ")),
                                    colunas.join(QLatin1String(", :")));
        for (const QVariantList &linha : linhas) {
            QList<engine::BoundParam> valores;
            for (qsizetype i = 0; i < colunas.size(); ++i)
                valores.append({ colunas[i], linha[i] });
            sessao.execute(sql, valores);
        }
    };
    // The default on Cancelado applies only to an INSERT that leaves the column out. The rows
    // written below name it, so a null there is stored as NULL and not as 'F'.
    for (const char *ddl :
        { "CREATE TABLE Estoque (Produto VARCHAR(15), Quantidade DOUBLE PRECISION, "
          "Tipo VARCHAR(10), Chave1 VARCHAR(5), Data TIMESTAMP, Lote VARCHAR(20), "
          "Unidade DOUBLE PRECISION, Cancelado CHAR(1) DEFAULT 'F')",
            "CREATE TABLE Cad_Produtos (Produto VARCHAR(15), Grupo VARCHAR(5))",
            "CREATE TABLE Cad_Grupos (Grupo VARCHAR(5), Supergrupo VARCHAR(2))",
            "CREATE TABLE Cad_SuperGruposProdutos (Grupo VARCHAR(2), Descricao VARCHAR(50))" })
        sessao.execute(QString::fromLatin1(ddl), {});

    // Taking the names from estoqueFields() ties them to the value order of linhasEstoque. A field
    // added there needs a value in linhasEstoque as well, or inserir would index past the end of
    // the row.
    QStringList colunas;
    for (const FieldDesc &campo : testsupport::estoqueFields())
        colunas.append(campo.name);
    inserir(QStringLiteral("Estoque"), colunas, linhasEstoque(banco));
    inserir(QStringLiteral("Cad_Produtos"), { QStringLiteral("Produto"), QStringLiteral("Grupo") },
        pares(banco.produtos));
    inserir(QStringLiteral("Cad_Grupos"), { QStringLiteral("Grupo"), QStringLiteral("Supergrupo") },
        pares(banco.grupos));
    inserir(QStringLiteral("Cad_SuperGruposProdutos"),
        { QStringLiteral("Grupo"), QStringLiteral("Descricao") }, pares(banco.supergrupos));
}

// The field count comes from the table's own header, so plain and keyed layouts can both be read.
// Rows keep the order in which the reader delivers them.
QList<QVariantList> lerTabela(const QString &arquivo)
{
    engine::paradox::TableReader leitor(arquivo);
    QList<QVariantList> linhas;
    const int campos = leitor.header().fields.size();
    while (leitor.next()) {
        QVariantList linha;
        for (int i = 0; i < campos; ++i)
            linha.append(leitor.value(i));
        linhas.append(linha);
    }
    return linhas;
}

// Reads by fixed position and so expects the plain layout of escreverParadox; in the keyed one
// l[0] would be the date. Tipo and Chave1 are not carried over, because Movimento has no place for
// them.
Banco lerParadox(const QString &pasta)
{
    const QDir dir(pasta);
    auto arquivo = [&](const char *nome) {
        return engine::paradox::findFile(pasta, QString::fromLatin1(nome));
    };
    Banco banco;
    for (const QVariantList &l : lerTabela(arquivo("Estoque.DB")))
        banco.estoque.append({ l[0].toString(), l[1], l[4].toDateTime(), l[5], l[6], l[7] });
    auto pares = [](const QList<QVariantList> &linhas) {
        QList<QPair<QString, QVariant>> resultado;
        for (const QVariantList &l : linhas)
            resultado.append({ l[0].toString(), l[1] });
        return resultado;
    };
    banco.produtos = pares(lerTabela(arquivo("Cad_Produtos.DB")));
    banco.grupos = pares(lerTabela(arquivo("Cad_Grupos.DB")));
    banco.supergrupos = pares(lerTabela(arquivo("Cad_SuperGruposProdutos.DB")));
    return banco;
}

// Sorts by product, then null lot first, then lot text: P1/NULL, P1/L1, P1/L2. The null test is
// needed because a null and an empty lot both turn into empty text. Quantities take no part, which
// is enough while each product and lot pair occurs once.
bool Lancamento::operator<(const Lancamento &outro) const
{
    if (produto != outro.produto)
        return produto < outro.produto;
    if (lote.isNull() != outro.lote.isNull())
        return lote.isNull();
    return lote.toString() < outro.lote.toString();
}

// Compares without tolerance, and tells 0.0 from -0.0, which == alone would treat as equal. Lists
// from a store that loses that sign should go through semSinalNoZero first.
bool Lancamento::operator==(const Lancamento &outro) const
{
    auto mesmo = [](double a, double b) { return a == b && std::signbit(a) == std::signbit(b); };
    return produto == outro.produto && lote.isNull() == outro.lote.isNull()
        && lote.toString() == outro.lote.toString() && mesmo(quantidade, outro.quantidade)
        && mesmo(unidade, outro.unidade);
}

// Seventeen significant digits identify a double exactly, so values that differ in operator== also
// look different in the text. For the same reason negative zero is spelled out, and a null lot
// appears as NULL while an empty one appears as ''. One entry reads P1/'L1' -6 -1.
QString descrever(const QList<Lancamento> &lancamentos)
{
    auto numero = [](double v) {
        return (v == 0 && std::signbit(v)) ? QStringLiteral("-0") : QString::number(v, 'g', 17);
    };
    QStringList partes;
    for (const Lancamento &l : lancamentos)
        partes.append(
            QStringLiteral("%1/%2 %3 %4")
                .arg(l.produto,
                    l.lote.isNull() ? QStringLiteral("NULL") : u'\'' + l.lote.toString() + u'\'',
                    numero(l.quantidade), numero(l.unidade)));
    return partes.join(QStringLiteral("; "));
}

QList<Lancamento> lancamentosEsperados(
    const Banco &banco, const QDateTime &corte, const QString &supergrupo, bool textoVazioNulo)
{
    // Qt keeps connections in a registry by name, so a fresh name per call avoids replacing a
    // connection that is still in use.
    const QString conexao = QUuid::createUuid().toString();
    QList<Lancamento> resultado;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexao);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            throw engine::Error(QStringLiteral("SQLite: ") + db.lastError().text());
        auto executar = [&](QSqlQuery &q) {
            if (!q.exec())
                throw engine::Error(QStringLiteral("SQLite: ") + q.lastError().text());
        };
        // The null is typed as a string so that it binds as SQL NULL. Columns and lookup codes go
        // through the same rule, so joins and grouping see consistent values.
        auto texto = [&](const QVariant &v) {
            if (v.isNull() || (textoVazioNulo && v.toString().isEmpty()))
                return QVariant(QMetaType::fromType<QString>());
            return QVariant(v.toString());
        };
        // SQLite compares these dates as text. Fixed-width fields from year down to milliseconds
        // make text order equal time order, so 00:01:00.000 sorts after a cut-off of 00:00:00.000
        // on the same day.
        auto iso = [](const QDateTime &d) {
            return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        };
        QSqlQuery q(db);
        for (const char *ddl : { "CREATE TABLE Estoque (Produto TEXT, Quantidade REAL, Data TEXT, "
                                 "Lote TEXT, Unidade REAL, Cancelado TEXT)",
                 "CREATE TABLE Cad_Produtos (Produto TEXT, Grupo TEXT)",
                 "CREATE TABLE Cad_Grupos (Grupo TEXT, Supergrupo TEXT)",
                 "CREATE TABLE Cad_SuperGruposProdutos (Grupo TEXT, Descricao TEXT)" }) {
            q.prepare(QString::fromLatin1(ddl));
            executar(q);
        }
        for (const Movimento &m : banco.estoque) {
            q.prepare(QStringLiteral("INSERT INTO Estoque VALUES (?, ?, ?, ?, ?, ?)"));
            q.addBindValue(texto(m.produto));
            q.addBindValue(m.quantidade.isNull() ? QVariant(QMetaType::fromType<double>())
                                                 : QVariant(m.quantidade.toDouble()));
            q.addBindValue(iso(m.data));
            q.addBindValue(texto(m.lote));
            q.addBindValue(m.unidade.isNull() ? QVariant(QMetaType::fromType<double>())
                                              : QVariant(m.unidade.toDouble()));
            q.addBindValue(texto(m.cancelado));
            executar(q);
        }
        auto pares = [&](const char *tabela, const QList<QPair<QString, QVariant>> &linhas) {
            for (const auto &[codigo, valor] : linhas) {
                q.prepare(
                    QStringLiteral("INSERT INTO %1 VALUES (?, ?)").arg(QLatin1String(tabela)));
                q.addBindValue(texto(codigo));
                q.addBindValue(texto(valor));
                executar(q);
            }
        };
        pares("Cad_Produtos", banco.produtos);
        pares("Cad_Grupos", banco.grupos);
        pares("Cad_SuperGruposProdutos", banco.supergrupos);

        const bool todos = supergrupo == QLatin1String("Todos");
        // The inner join drops P5, which is not registered, while the left joins keep P3, P4 and
        // P6, whose group or supergroup is missing. Those three vanish once a description is asked
        // for, as NULL never equals it. HAVING drops P2/L8, where 2.5 - 2.5 and the volumes are
        // both zero, but keeps P3 with quantity 0 and 4 volumes. A sum of nulls only is NULL and
        // does not satisfy its half of the condition.
        q.prepare(QStringLiteral(
            "SELECT e.Produto, e.Lote, SUM(e.Quantidade), SUM(e.Unidade) FROM Estoque e "
            "JOIN Cad_Produtos p ON e.Produto = p.Produto "
            "LEFT JOIN Cad_Grupos g ON p.Grupo = g.Grupo "
            "LEFT JOIN Cad_SuperGruposProdutos s ON g.Supergrupo = s.Grupo "
            "WHERE e.Cancelado = 'F' AND e.Data <= ? %1"
            "GROUP BY e.Produto, e.Lote "
            "HAVING SUM(e.Quantidade) <> 0 OR SUM(e.Unidade) <> 0")
                      .arg(todos ? QString() : QStringLiteral("AND s.Descricao = ? ")));
        // Placeholders are filled by position: the cut-off comes first, and the description only
        // when the filter was added.
        q.addBindValue(iso(corte));
        if (!todos)
            q.addBindValue(supergrupo);
        executar(q);
        // An entry carries the opposite of the balance, so 6 becomes -6. A zero or NULL sum
        // becomes -0.0, a sign that operator== checks.
        while (q.next())
            resultado.append({ q.value(0).toString(), q.value(1).isNull() ? QVariant() : q.value(1),
                q.value(2).toDouble() * -1.0, q.value(3).toDouble() * -1.0 });
    }
    // Must come after the block above, because Qt wants every QSqlDatabase and QSqlQuery on a
    // connection gone before it is removed.
    QSqlDatabase::removeDatabase(conexao);
    // The query has no ORDER BY, so the order is fixed here; a list compared with this one needs
    // the same sort.
    std::sort(resultado.begin(), resultado.end());
    return resultado;
}

// Expects a row in the estoqueFields() order. fixas is only ever set to false, so the caller sets
// it to true once and can then pass it along for many rows. Cancelado must match in nullness as
// well as text, and quantity and volumes must not be null, even where the balance is zero.
Lancamento lancamentoDe(
    const QVariantList &l, const QDateTime &corte, bool *fixas, const QVariant &cancelado)
{
    // The size test comes first so that the indexing after it stays in range. The return below
    // uses value(), which gives an empty QVariant for a missing position.
    if (l.size() < 8 || l[2].toString() != QLatin1String("BLExtra")
        || l[3].toString() != QLatin1String("BAL") || l[4].toDateTime() != corte
        || l[7].isNull() != cancelado.isNull() || l[7].toString() != cancelado.toString()
        || l[1].isNull() || l[6].isNull())
        *fixas = false;
    return { l.value(0).toString(), l.value(5), l.value(1).toDouble(), l.value(6).toDouble() };
}

// -0.0 == 0 is true, so the test catches both zeros and the assignment leaves the positive one.
// Other values pass unchanged.
QList<Lancamento> semSinalNoZero(QList<Lancamento> lancamentos)
{
    for (Lancamento &l : lancamentos) {
        if (l.quantidade == 0)
            l.quantidade = 0.0;
        if (l.unidade == 0)
            l.unidade = 0.0;
    }
    return lancamentos;
}

namespace {

// One hook for the whole process: setting a new one also affects FALHA sessions that are already
// open.
GanchoAppend &ganchoFalha()
{
    static GanchoAppend gancho;
    return gancho;
}

// Passes everything on to the wrapped table, but lets the hook see each append first. The counter
// belongs to the session that opened the table, so a table must not outlive its session.
class TabelaFalha : public engine::TableHandle
{
public:
    TabelaFalha(std::unique_ptr<engine::TableHandle> base, int *contador)
        : m_base(std::move(base)), m_contador(contador)
    { }
    const engine::ColumnList &columns() const override { return m_base->columns(); }
    std::unique_ptr<engine::RowCursor> scan() override { return m_base->scan(); }
    QVariantList newRow() const override { return m_base->newRow(); }
    void append(const QVariantList &row) override
    {
        // The hook runs before the row is stored, so if it throws, the wrapped table never gets
        // that row. Numbering starts at 1, and the count has already moved on when the hook
        // throws.
        if (ganchoFalha())
            ganchoFalha()(++*m_contador, row);
        m_base->append(row);
    }

private:
    std::unique_ptr<engine::TableHandle> m_base;
    int *m_contador;
};

// Rows inserted with SQL through execute do not reach the hook; only appends on tables opened here
// do.
class SessaoFalha : public engine::Session
{
public:
    explicit SessaoFalha(std::unique_ptr<engine::Session> base) : m_base(std::move(base)) { }
    std::unique_ptr<engine::TableHandle> openTable(const QString &name) override
    {
        return std::make_unique<TabelaFalha>(m_base->openTable(name), &m_appends);
    }
    std::unique_ptr<engine::RowCursor> execute(
        const QString &sql, const QList<engine::BoundParam> &params) override
    {
        return m_base->execute(sql, params);
    }
    bool lost() const override { return m_base->lost(); }

private:
    std::unique_ptr<engine::Session> m_base;
    // Shared by all tables of this session, so the third append is number 3 even if it goes to a
    // second table.
    int m_appends = 0;
};

} // namespace

namespace {

// Presets Cancelado to "F" in new rows, much like a column default. append passes rows on as they
// are, so a caller that starts from newRow and overwrites the field keeps its own value.
class TabelaCanceladoF : public engine::TableHandle
{
public:
    explicit TabelaCanceladoF(std::unique_ptr<engine::TableHandle> base) : m_base(std::move(base))
    { }
    const engine::ColumnList &columns() const override { return m_base->columns(); }
    std::unique_ptr<engine::RowCursor> scan() override { return m_base->scan(); }
    QVariantList newRow() const override
    {
        QVariantList linha = m_base->newRow();
        // Checks both sizes in case the row is shorter than the column list, and ignores case
        // because stores may spell column names differently.
        for (qsizetype i = 0; i < columns().size() && i < linha.size(); ++i) {
            if (columns().at(i).name.compare(QLatin1String("Cancelado"), Qt::CaseInsensitive) == 0)
                linha[i] = QStringLiteral("F");
        }
        return linha;
    }
    void append(const QVariantList &row) override { m_base->append(row); }

private:
    std::unique_ptr<engine::TableHandle> m_base;
};

// Only tables opened through openTable get the preset; SQL passed to execute is handed over
// unchanged.
class SessaoCanceladoF : public engine::Session
{
public:
    explicit SessaoCanceladoF(std::unique_ptr<engine::Session> base) : m_base(std::move(base)) { }
    std::unique_ptr<engine::TableHandle> openTable(const QString &name) override
    {
        return std::make_unique<TabelaCanceladoF>(m_base->openTable(name));
    }
    std::unique_ptr<engine::RowCursor> execute(
        const QString &sql, const QList<engine::BoundParam> &params) override
    {
        return m_base->execute(sql, params);
    }

private:
    std::unique_ptr<engine::Session> m_base;
};

} // namespace

std::unique_ptr<engine::Session> abrirSessaoCanceladoF(const engine::ParamLines &params)
{
    return std::make_unique<SessaoCanceladoF>(engine::openStandardSession(params));
}

void registrarDriverCanceladoF()
{
    engine::registerDriver(QStringLiteral("CANCELADO_F"), abrirSessaoCanceladoF);
}

// The column list follows the estoqueFields() order, so the rows fit lancamentoDe. Without an
// ORDER BY the row order is not fixed, so sort before comparing.
QList<QVariantList> lerEstoqueFirebird(engine::Connection &database)
{
    const auto cursor = database.session().execute(
        QStringLiteral("SELECT Produto, Quantidade, Tipo, Chave1, Data, Lote, Unidade, "
                       "Cancelado FROM Estoque"),
        {});
    QList<QVariantList> linhas;
    while (cursor->next()) {
        QVariantList linha;
        for (int i = 0; i < 8; ++i)
            linha.append(cursor->value(i));
        linhas.append(linha);
    }
    return linhas;
}

// Two snapshots compare equal only if no file was added, removed or altered between them. Hidden
// files are included, subfolders are not. An unreadable file raises an error, since leaving it out
// would look like a deletion.
QMap<QString, QByteArray> bytesDaPasta(const QString &pasta)
{
    QMap<QString, QByteArray> arquivos;
    for (const QString &nome : QDir(pasta).entryList(QDir::Files | QDir::Hidden)) {
        QFile arquivo(QDir(pasta).filePath(nome));
        if (!arquivo.open(QIODevice::ReadOnly))
            throw engine::Error(QStringLiteral("cannot read '%1': %2")
                                    .arg(arquivo.fileName(), arquivo.errorString()));
        arquivos.insert(nome, arquivo.readAll());
    }
    return arquivos;
}

// Starts a journaled write on the table and has the simulated file system stop it partway, which
// leaves the journal for a later opening to deal with.
void deixarDiarioInacabado(const QString &tabela)
{
    using testsupport::FaultyFileSystem;
    const int fd = engine::paradox::io::openFile(tabela, O_RDWR);
    // Declared outside the try so that it survives the exception and can be closed by hand
    // afterwards.
    engine::paradox::JournalHandle diario;
    try {
        // Both objects live only inside the try, so the faulty file system is out of use again
        // before the journal and the table are closed. Stopped is the expected way out and is
        // therefore swallowed.
        FaultyFileSystem parando(FaultyFileSystem::Fault::Stop, 2);
        const engine::paradox::FileSystemOverride usar(parando);
        engine::paradox::writeJournaled(engine::paradox::journalPath(tabela), { { fd, tabela } },
            { { 0, 0x100, QByteArray(4, 'X') } }, diario);
    } catch (const FaultyFileSystem::Stopped &) { }
    diario.close();
    engine::paradox::io::closeFile(fd);
}

// Returns an empty string when the helper program exits with 0 for all .DB files of the folder,
// and otherwise a text for the failure message.
QString travaLivre(const QString &travaTeste, const QString &pasta)
{
    QStringList argumentos { QStringLiteral("livre") };
    for (const QString &nome : QDir(pasta).entryList({ QStringLiteral("*.DB") }, QDir::Files))
        argumentos.append(QDir(pasta).filePath(nome));
    QProcess trava;
    trava.start(travaTeste, argumentos);
    // waitForFinished also returns false if the program could not be started, so a wrong path ends
    // here too and not only a run longer than ten seconds.
    if (!trava.waitForFinished(10000))
        return QStringLiteral("%1 did not finish").arg(travaTeste);
    // The exit code means something only after a normal exit, so a crash must be ruled out as
    // well.
    if (trava.exitStatus() == QProcess::NormalExit && trava.exitCode() == 0)
        return QString();
    return QString::fromLocal8Bit(trava.readAllStandardError()).trimmed();
}

// Registers FALHA over the given factory, or over the standard session if base is empty. An empty
// hook lets appends through without counting them.
void registrarDriverFalha(GanchoAppend antesDoAppend, engine::DriverFactory base)
{
    ganchoFalha() = std::move(antesDoAppend);
    if (!base)
        base = engine::openStandardSession;
    // base is captured by value because the factory is called long after this function has
    // returned.
    engine::registerDriver(QStringLiteral("FALHA"), [base](const engine::ParamLines &params) {
        return std::unique_ptr<engine::Session>(std::make_unique<SessaoFalha>(base(params)));
    });
}

// Replaces %1 and %w, with any path that follows, by the database and working folders. With
// /tmp/db as pastaBanco, "open %1/Estoque.DB now" becomes "open /tmp/db/Estoque.DB now".
QString comCaminhos(const QString &texto, const QString &pastaBanco, const QString &trabalho)
{
    static const QRegularExpression caminho(QStringLiteral("%([1w])((?:/[\\w.-]+)*)"));
    QString resultado;
    qsizetype desde = 0;
    for (const QRegularExpressionMatch &m : caminho.globalMatch(texto)) {
        const QString pasta = m.captured(1) == u"1" ? pastaBanco : trabalho;
        // Only the matched path gets native separators, so other slashes in the text stay.
        // Building a new string also means that a folder name containing "%1" is not expanded
        // again.
        resultado += texto.mid(desde, m.capturedStart() - desde)
            + QDir::toNativeSeparators(pasta + m.captured(2));
        desde = m.capturedEnd();
    }
    return resultado + texto.mid(desde);
}

} // namespace teste
