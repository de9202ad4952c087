#include "paradox/sql/statement.h"

#include "engine/error.h"
#include "paradox/sql/virtual_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <utility>

namespace engine {

using namespace paradox_sql;

namespace {

// The rows of a result, kept compactly (a 16-byte cell a value, the bytes of text and blobs in
// one buffer); a value becomes a QVariant of its column's kind when it is asked for.
class ResultCursor : public RowCursor
{
public:
    ResultCursor(ColumnList columns, std::vector<StoredCell> cells, std::string bytes)
        : m_columns(std::move(columns)), m_cells(std::move(cells)), m_bytes(std::move(bytes))
    { }
    const ColumnList &columns() const override { return m_columns; }
    bool next() override
    {
        if (m_columns.isEmpty())
            return false;
        const std::size_t rows = m_cells.size() / std::size_t(m_columns.size());
        if (m_row + 1 >= qint64(rows)) {
            m_row = qint64(rows);
            return false;
        }
        ++m_row;
        return true;
    }
    QVariant value(int column) const override
    {
        const StoredCell &cell
            = m_cells[std::size_t(m_row) * std::size_t(m_columns.size()) + std::size_t(column)];
        return variantFor(m_columns.at(column), valueOf(cell, m_bytes));
    }

private:
    ColumnList m_columns;
    std::vector<StoredCell> m_cells;
    std::string m_bytes;
    qint64 m_row = -1;
};

struct StatementGuard
{
    sqlite3_stmt *statement = nullptr;
    ~StatementGuard() { sqlite3_finalize(statement); }
};

} // namespace

QString paradoxTablePath(const QString &directory, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(u'/') || trimmed.contains(u'\\') || trimmed == u"."
        || trimmed == u"..")
        throw Error(QCoreApplication::translate("Paradox",
            "Table '%1' is not a plain table name: the directory store "
            "opens only tables inside '%2'")
                        .arg(name, QDir::toNativeSeparators(directory)));
    const QString fileName
        = QFileInfo(trimmed).suffix().isEmpty() ? trimmed + QStringLiteral(".DB") : trimmed;
    const QString path = paradox::findFile(directory, fileName);
    if (path.isEmpty())
        throw Error(
            QCoreApplication::translate("Paradox", "Table '%1' not found: no file %2 in '%3'")
                .arg(name, fileName, QDir::toNativeSeparators(directory)));
    return path;
}

struct ParadoxSql::Impl
{
    Context context;
    sqlite3 *db = nullptr;

    Error sqliteError(const QString &what) const
    {
        return Error(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)));
    }
    [[noreturn]] void raise(int rc)
    {
        // A callback's own error goes up with its type and text; SQLite's otherwise.
        if (context.failure) {
            std::exception_ptr failure = std::exchange(context.failure, nullptr);
            std::rethrow_exception(failure);
        }
        Q_UNUSED(rc);
        throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // Makes a virtual table for a table the statement names that SQLite does not know yet;
    // false when the message is not about a missing table.
    bool addMissingTable(const QString &message, QStringList &added)
    {
        static const QRegularExpression missing(
            QStringLiteral("^no such table: (?:main\\.)?(.+)$"));
        const QRegularExpressionMatch match = missing.match(message);
        if (!match.hasMatch())
            return false;
        const QString name = match.captured(1);
        if (added.contains(name, Qt::CaseInsensitive))
            return false;
        added.append(name);
        context.paths.insert(name.toLower(), paradoxTablePath(context.directory, name));
        const QByteArray create = (QStringLiteral("CREATE VIRTUAL TABLE main.")
            + quoteIdentifier(name) + QStringLiteral(" USING ") + QLatin1StringView(ModuleName))
                                      .toUtf8();
        char *error = nullptr;
        const int rc = sqlite3_exec(db, create.constData(), nullptr, nullptr, &error);
        const QString text = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        if (rc != SQLITE_OK) {
            context.paths.remove(name.toLower());
            if (context.failure)
                std::rethrow_exception(std::exchange(context.failure, nullptr));
            throw Error(text);
        }
        return true;
    }
};

ParadoxSql::ParadoxSql(const QString &directory, const paradox::OpenOptions &options)
    : d(std::make_unique<Impl>())
{
    d->context.directory = directory;
    d->context.options = options;
    // SQLite counts the memory it takes under a mutex of its own unless told not to, before it
    // starts: a lock for every allocation, which a scan makes for each row it sorts. Later
    // calls, and a process where SQLite runs already, leave it as it is.
    static const int memoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(memoryStatistics);
    const int rc = sqlite3_open_v2(":memory:", &d->db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(d->db ? sqlite3_errmsg(d->db) : sqlite3_errstr(rc));
        sqlite3_close(d->db);
        d->db = nullptr;
        throw Error(QCoreApplication::translate("Paradox", "SQL engine cannot start: ") + text);
    }
    sqlite3_extended_result_codes(d->db, 1);
    // The tables a statement reads, learnt while SQLite resolves its names and before it plans
    // it (bestIndex weighs each table against the others).
    sqlite3_set_authorizer(
        d->db,
        [](void *context, int action, const char *table, const char *, const char *, const char *) {
            if (action == SQLITE_READ && table)
                static_cast<Context *>(context)->statementTables.insert(
                    QString::fromUtf8(table).toLower());
            return SQLITE_OK;
        },
        &d->context);
    // Sorts and temporary b-trees spill to files in the temporary directory once SQLite's
    // cache (2 MB) is full, as the sqlite3 shell's do. With temp_store = MEMORY the sorter
    // never writes a run out: the GROUP BY of the balance query would hold every matching
    // stock row on the heap, one allocation each, 64 MB at a million rows and growing with the
    // table, and the sort is slower besides. Set, not assumed, as a build may default to MEMORY.
    sqlite3_exec(d->db, "PRAGMA temp_store = FILE", nullptr, nullptr, nullptr);
    if (sqlite3_create_module_v2(d->db, ModuleName, &Module, &d->context, nullptr) != SQLITE_OK) {
        const Error error
            = d->sqliteError(QCoreApplication::translate("Paradox", "SQL engine cannot start"));
        sqlite3_close(d->db);
        d->db = nullptr;
        throw error;
    }
}

ParadoxSql::~ParadoxSql()
{
    if (d->db)
        sqlite3_close(d->db);
}

std::unique_ptr<RowCursor> ParadoxSql::execute(const QString &sql, const QList<BoundParam> &params)
{
    ++d->context.generation;
    d->context.failure = nullptr;
    const QByteArray text = sql.toUtf8();
    StatementGuard guard;
    QStringList added;
    const char *tail = nullptr;
    for (;;) {
        d->context.statementTables.clear();
        const int rc = sqlite3_prepare_v2(
            d->db, text.constData(), int(text.size()), &guard.statement, &tail);
        if (rc == SQLITE_OK)
            break;
        if (d->context.failure)
            d->raise(rc);
        if (!d->addMissingTable(QString::fromUtf8(sqlite3_errmsg(d->db)), added))
            d->raise(rc);
    }
    if (!guard.statement)
        throw Error(QCoreApplication::translate("Paradox", "Statement is empty"));
    const QByteArray rest = QByteArray(tail).trimmed();
    if (!rest.isEmpty() && rest != ";")
        throw Error(QCoreApplication::translate("Paradox",
            "Statement holds more than one statement: '%1' follows the "
            "first")
                        .arg(QString::fromUtf8(rest.left(40))));

    // Parameters bind by name without regard to case; a '?' takes the next one in order.
    int positional = 0;
    for (int i = 1; i <= sqlite3_bind_parameter_count(guard.statement); ++i) {
        const char *rawName = sqlite3_bind_parameter_name(guard.statement, i);
        const QString name = rawName ? QString::fromUtf8(rawName + 1) : QString();
        const BoundParam *found = nullptr;
        if (rawName && rawName[0] != '?') {
            for (const BoundParam &param : params) {
                if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
                    found = &param;
                    break;
                }
            }
        } else if (positional < params.size()) {
            found = &params.at(positional++);
        }
        if (!found)
            throw Error(QCoreApplication::translate("Paradox", "Parameter '%1' has no value")
                            .arg(rawName ? QString::fromUtf8(rawName) : QString::number(i)));
        bindParameter(guard.statement, i, found->value);
    }

    // Every value is kept as it comes, compactly; a column without a declared type takes its
    // kind from all its values once they are in.
    const int columnCount = sqlite3_column_count(guard.statement);
    ColumnList columns;
    std::vector<bool> untyped(std::size_t(columnCount), false);
    for (int c = 0; c < columnCount; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(guard.statement, c));
        const auto declared
            = columnFromDeclaredType(name, sqlite3_column_decltype(guard.statement, c));
        columns.append(declared ? *declared : ColumnInfo { name, ColumnKind::Float, 0 });
        untyped[std::size_t(c)] = !declared;
    }
    std::vector<StoredCell> cells;
    std::string bytes;
    // A table that a program of the engine wrote while the statement read it (TableReader sees
    // it by its header and size) gives rows of no one moment: the statement is run again from
    // the start, as long as it has appended nothing, a few times, then given up.
    d->context.appended = 0;
    for (int attempt = 1;; ++attempt) {
        try {
            for (;;) {
                const int rc = sqlite3_step(guard.statement);
                if (rc == SQLITE_DONE)
                    break;
                if (rc != SQLITE_ROW)
                    d->raise(rc);
                for (int c = 0; c < columnCount; ++c)
                    cells.push_back(store(valueOfColumn(guard.statement, c), bytes));
            }
            break;
        } catch (const TableChangedError &error) {
            if (d->context.appended > 0)
                throw;
            if (attempt >= MaxReads)
                throw TableChangedError(QCoreApplication::translate("Paradox",
                    "%1, each of the %2 times the statement read it; try "
                    "again when it is idle")
                                            .arg(error.message())
                                            .arg(MaxReads));
            sqlite3_reset(guard.statement);
            ++d->context.generation;
            d->context.failure = nullptr;
            cells.clear();
            bytes.clear();
        }
    }
    // Appends are written through as they are made; closing syncs them and lets another
    // program's appender take the table between statements.
    for (VirtualTable *table : std::as_const(d->context.tables)) {
        if (table->appender) {
            std::unique_ptr<paradox::TableAppender> appender = std::move(table->appender);
            appender->close();
        }
        table->snapshot.reset();
    }
    for (int c = 0; c < columnCount; ++c) {
        if (untyped[std::size_t(c)])
            columns[c] = columnFromValues(columns.at(c).name, cells, bytes, c, columnCount);
    }
    return std::make_unique<ResultCursor>(columns, std::move(cells), std::move(bytes));
}

} // namespace engine
