#include "paradox/sql/virtual_table.h"

#include "engine/error.h"
#include "paradox/format/field_codec.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::paradox_sql {

int fail(sqlite3_vtab *vtab, Context *context)
{
    context->failure = std::current_exception();
    try {
        throw;
    } catch (const std::exception &error) {
        sqlite3_free(vtab->zErrMsg);
        vtab->zErrMsg = sqlite3_mprintf("%s", error.what());
    } catch (...) {
        sqlite3_free(vtab->zErrMsg);
        vtab->zErrMsg = sqlite3_mprintf("unknown failure");
    }
    return SQLITE_ERROR;
}

// A value for a column from an INSERT, in the forms TableAppender takes.
QVariant valueForColumn(const VirtualTable *table, int column, sqlite3_value *value)
{
    const ColumnInfo &info = table->columns.at(column);
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return QVariant();
    auto text = [&] {
        return QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
    };
    auto refuse = [&](const char *expected) -> QVariant {
        throw Error(QCoreApplication::translate("Paradox", "%1: column '%2' takes %3, not '%4'")
                        .arg(table->fileName, info.name, QLatin1StringView(expected), text()));
    };
    switch (info.kind) {
    case ColumnKind::String:
    case ColumnKind::Memo:
    case ColumnKind::FmtMemo:
        if (type == SQLITE_FLOAT)
            return QString::number(sqlite3_value_double(value), 'g', 15);
        return text();
    case ColumnKind::Float:
    case ColumnKind::Currency:
    case ColumnKind::BCD:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_value_double(value);
        return text(); // the appender takes text for a number it can hold, or refuses it
    case ColumnKind::SmallInt:
    case ColumnKind::Integer:
    case ColumnKind::AutoInc:
        if (type == SQLITE_INTEGER)
            return qint64(sqlite3_value_int64(value));
        if (type == SQLITE_FLOAT)
            return sqlite3_value_double(value);
        return text();
    case ColumnKind::Boolean:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_value_double(value) != 0;
        return refuse("a truth value (0 or 1)");
    case ColumnKind::Date:
    case ColumnKind::DateTime:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            const QDateTime dt = dateTimeFromJulian(sqlite3_value_double(value));
            if (info.kind == ColumnKind::Date)
                return dt.date();
            return dt;
        } else {
            // ISO text, as julianday() reads it, is taken too.
            const QString written = text().trimmed();
            for (const char *format :
                { "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd" }) {
                const QDateTime dt = QDateTime::fromString(written, QLatin1StringView(format));
                if (dt.isValid()) {
                    if (info.kind == ColumnKind::Date)
                        return dt.date();
                    return QDateTime(dt.date(), dt.time(), Qt::UTC);
                }
            }
            return refuse("a Julian day number or a date as YYYY-MM-DD[ HH:MM:SS[.mmm]]");
        }
    case ColumnKind::Time:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return timeFromDayFraction(sqlite3_value_double(value));
        {
            const QTime time = QTime::fromString(text().trimmed(), Qt::ISODateWithMs);
            if (time.isValid())
                return time;
        }
        return refuse("a fraction of a day or a time as HH:MM:SS[.mmm]");
    case ColumnKind::Bytes:
    case ColumnKind::Blob:
    case ColumnKind::Graphic:
    case ColumnKind::Ole:
        return QByteArray(
            reinterpret_cast<const char *>(sqlite3_value_blob(value)), sqlite3_value_bytes(value));
    }
    return text();
}

// A literal for the DEFAULT clause of a declared column: our own values, quoted.
QString defaultLiteral(const Cell &cell)
{
    switch (cell.type) {
    case Cell::Type::Null:
        return QString();
    case Cell::Type::Integer:
        return QString::number(cell.integer);
    case Cell::Type::Real:
        return QString::number(cell.real, 'g', 17);
    case Cell::Type::Text: {
        QString text = QString::fromStdString(cell.bytes);
        text.replace(u'\'', QStringLiteral("''"));
        return u'\'' + text + u'\'';
    }
    case Cell::Type::Blob:
        return QStringLiteral("X'%1'").arg(
            QString::fromLatin1(QByteArray::fromStdString(cell.bytes).toHex()));
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The module's callbacks. Each one catches what the engine raises, keeps it for execute() to
// raise again with its type, and hands SQLite the text.

int connectTable(
    sqlite3 *db, void *aux, int, const char *const *argv, sqlite3_vtab **out, char **error)
{
    auto *context = static_cast<Context *>(aux);
    const QString name = QString::fromUtf8(argv[2]);
    const QString path = context->paths.value(name.toLower());
    if (path.isEmpty()) {
        *error = sqlite3_mprintf("table '%s' was not made through the directory store", argv[2]);
        return SQLITE_ERROR;
    }
    auto table = std::make_unique<VirtualTable>();
    table->context = context;
    table->name = name;
    table->lowerName = name.toLower();
    table->path = path;
    table->fileName = QFileInfo(path).fileName();
    try {
        paradox::TableReader reader(path, context->options);
        table->header = reader.header();
        table->columns = reader.columns();
        int offset = 0;
        for (qsizetype i = 0; i < table->header.fields.size(); ++i) {
            const FieldDesc &desc = table->header.fields.at(i);
            table->plans.push_back(
                FieldPlan { desc, table->columns.at(i).kind, offset, planIsFast(desc.type) });
            offset += paradox::storedSize(desc);
        }
        // Defaults that the table's validity checks give a new row, so that an INSERT which
        // names only some columns leaves the others as the store would. Only tables with a
        // .VAL file have any, and only they need an appender opened here; a read-only session
        // takes no INSERT and opens none (opening one may put back an unfinished append).
        QVariantList defaults;
        const QString base = QFileInfo(path).completeBaseName();
        if (!context->options.readOnly
            && !paradox::findFile(context->directory, base + QStringLiteral(".VAL")).isEmpty()) {
            try {
                defaults = paradox::TableAppender(path, context->options).newRecord();
            } catch (const Error &) {
                defaults.clear(); // not appendable: an INSERT reports why
            }
        }
        QStringList declared;
        for (qsizetype i = 0; i < table->columns.size(); ++i) {
            QString column = quoteIdentifier(table->columns.at(i).name) + u' '
                + declaredType(table->columns.at(i));
            if (i < defaults.size()) {
                const QString literal = defaultLiteral(cellFromVariant(defaults.at(i)));
                if (!literal.isEmpty())
                    column += QStringLiteral(" DEFAULT ") + literal;
            }
            declared.append(column);
        }
        const QByteArray schema
            = (QStringLiteral("CREATE TABLE x(") + declared.join(QStringLiteral(", ")) + u')')
                  .toUtf8();
        const int rc = sqlite3_declare_vtab(db, schema.constData());
        if (rc != SQLITE_OK) {
            *error = sqlite3_mprintf(
                "%s: %s", table->fileName.toUtf8().constData(), sqlite3_errmsg(db));
            return rc;
        }
    } catch (...) {
        context->failure = std::current_exception();
        try {
            throw;
        } catch (const std::exception &e) {
            *error = sqlite3_mprintf("%s", e.what());
        }
        return SQLITE_ERROR;
    }
    context->tables.append(table.get());
    *out = &table.release()->base;
    return SQLITE_OK;
}

int disconnectTable(sqlite3_vtab *vtab)
{
    auto *table = reinterpret_cast<VirtualTable *>(vtab);
    table->context->tables.removeAll(table);
    delete table;
    return SQLITE_OK;
}

// Plans. A table is reached by one of two ways, whatever its size:
// - scanned, streamed block by block, with the constraints SQLite can hand over (comparisons
//   with a constant, a parameter or an outer table's column) checked as each record is read,
//   so that rows that fail never reach SQLite's VM;
// - looked up, for an equality with another table's column: read into memory once per
//   statement (the columns the statement uses only) with a hash index on that column.
// SQLite prices each join order as the outer table's scan plus a lookup per outer row, and
// cannot be told that the reading into memory happens once. So the largest table that the
// statement reads is priced as no cheaper to look up than to scan, which keeps it in the outer
// loop, streamed once, with the others looked up; a statement on one table never reads it
// into memory. An equality with a constant is checked in the scan, never looked up.

// A GROUP BY needs its rows grouped, not sorted (sqlite3_vtab_distinct() 1): a scan hands
// them on in the order of their stored bytes, made the same for every stored form of one
// value, so that SQLite aggregates them as they come instead of sorting them first. Types
// whose stored forms are not all worked out here (timestamps, times and BCD round when
// decoded; blobs live in the .MB) leave the sorting to SQLite.
bool groupable(FieldType type)
{
    switch (type) {
    case FieldType::Alpha:
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Logical:
    case FieldType::Number:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::Bytes:
        return true;
    default:
        return false;
    }
}

bool isLargestOfStatement(const VirtualTable *table)
{
    for (const VirtualTable *other : std::as_const(table->context->tables)) {
        if (other != table && other->header.numRecords > table->header.numRecords
            && table->context->statementTables.contains(other->lowerName))
            return false;
    }
    return true;
}

bool onlyTableOfStatement(const VirtualTable *table)
{
    const QSet<QString> &names = table->context->statementTables;
    return names.isEmpty() || (names.size() == 1 && names.contains(table->lowerName));
}

bool comparison(unsigned char op)
{
    return op == SQLITE_INDEX_CONSTRAINT_EQ || op == SQLITE_INDEX_CONSTRAINT_LT
        || op == SQLITE_INDEX_CONSTRAINT_LE || op == SQLITE_INDEX_CONSTRAINT_GT
        || op == SQLITE_INDEX_CONSTRAINT_GE;
}

bool isComparison(unsigned char op)
{
    switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
    case SQLITE_INDEX_CONSTRAINT_GT:
    case SQLITE_INDEX_CONSTRAINT_LE:
    case SQLITE_INDEX_CONSTRAINT_LT:
    case SQLITE_INDEX_CONSTRAINT_GE:
    case SQLITE_INDEX_CONSTRAINT_NE:
    case SQLITE_INDEX_CONSTRAINT_IS:
    case SQLITE_INDEX_CONSTRAINT_ISNOT:
        return true;
    default:
        return false;
    }
}

int bestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
    auto *table = reinterpret_cast<VirtualTable *>(vtab);
    Context *context = table->context;
    if (table->planGeneration != context->generation) {
        table->planGeneration = context->generation;
        table->accessPlans.clear();
        table->usedColumns = 0;
    }
    table->usedColumns |= info->colUsed;
    const double rows = double(table->header.numRecords) + 1;

    AccessPlan plan;
    int lookup = -1;
    std::vector<int> filters;
    // Dates are Julian day numbers, and SQLite orders every number before every text, so
    // `Data <= '2024-03-10'` would hold for every row: every comparison of a date column is
    // handed on, so that filter() refuses a text among the values (SQLite still checks the
    // comparisons this module does not).
    std::vector<int> dateChecks;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.iColumn < 0)
            continue;
        const bool dates
            = holdsDates(table->columns.at(constraint.iColumn).kind) && isComparison(constraint.op);
        const char *collation = sqlite3_vtab_collation(info, i);
        if (!comparison(constraint.op)
            || (collation && sqlite3_stricmp(collation, "BINARY") != 0)) {
            if (dates)
                dateChecks.push_back(i);
            continue;
        }
        sqlite3_value *constant = nullptr;
        const bool known = sqlite3_vtab_rhs_value(info, i, &constant) == SQLITE_OK;
        if (constraint.op == SQLITE_INDEX_CONSTRAINT_EQ && !known && lookup < 0
            && !onlyTableOfStatement(table)) {
            lookup = i;
            continue;
        }
        filters.push_back(i);
    }
    int argument = 0;
    auto refuseTextOnly = [&](int i) {
        const auto &constraint = info->aConstraint[i];
        plan.filters.push_back(Constraint { constraint.iColumn, constraint.op, true });
        info->aConstraintUsage[i].argvIndex = ++argument;
        info->aConstraintUsage[i].omit = 0;
    };
    if (lookup >= 0) {
        plan.lookupColumn = info->aConstraint[lookup].iColumn;
        table->usedColumns |= columnBit(plan.lookupColumn);
        info->aConstraintUsage[lookup].argvIndex = ++argument;
        // SQLite checks the equality again: the index may return a superset (values of
        // another storage class than the column's come back as the whole table).
        info->aConstraintUsage[lookup].omit = 0;
        for (const int i : filters) {
            if (holdsDates(table->columns.at(info->aConstraint[i].iColumn).kind))
                refuseTextOnly(i);
        }
        for (const int i : dateChecks)
            refuseTextOnly(i);
        info->estimatedCost = isLargestOfStatement(table) ? rows * 0.9 : std::log2(rows) + 1;
        info->estimatedRows = 4;
    } else {
        for (const int i : filters) {
            const auto &constraint = info->aConstraint[i];
            plan.filters.push_back(Constraint { constraint.iColumn, constraint.op });
            table->usedColumns |= columnBit(constraint.iColumn);
            info->aConstraintUsage[i].argvIndex = ++argument;
            // Text against a text constant is compared here exactly as SQLite would (bytes,
            // BINARY); everything else SQLite checks again on the rows that pass.
            sqlite3_value *constant = nullptr;
            info->aConstraintUsage[i].omit = constraint.op == SQLITE_INDEX_CONSTRAINT_EQ
                && table->columns.at(constraint.iColumn).kind == ColumnKind::String
                && sqlite3_vtab_rhs_value(info, i, &constant) == SQLITE_OK
                && sqlite3_value_type(constant) == SQLITE_TEXT;
        }
        for (const int i : dateChecks)
            refuseTextOnly(i);
        if (info->nOrderBy > 0 && sqlite3_vtab_distinct(info) == 1) {
            bool all = true;
            for (int i = 0; i < info->nOrderBy && all; ++i) {
                const int column = info->aOrderBy[i].iColumn;
                all = column >= 0 && groupable(table->header.fields.at(column).type);
                if (all
                    && std::find(plan.groupColumns.begin(), plan.groupColumns.end(), column)
                        == plan.groupColumns.end())
                    plan.groupColumns.push_back(column);
            }
            if (all) {
                info->orderByConsumed = 1;
                for (const int column : plan.groupColumns)
                    table->usedColumns |= columnBit(column);
            } else {
                plan.groupColumns.clear();
            }
        }
        info->estimatedCost = rows;
        info->estimatedRows = sqlite3_int64(rows);
    }
    info->idxNum = int(table->accessPlans.size());
    table->accessPlans.push_back(std::move(plan));
    return SQLITE_OK;
}

// The value a date column is compared with, as bestIndex() handed it on.
void refuseTextForDate(const VirtualTable *table, int column, sqlite3_value *value)
{
    if (sqlite3_value_type(value) != SQLITE_TEXT)
        return;
    const QString text = QString::fromUtf8(
        reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
    const ColumnInfo &info = table->columns.at(column);
    const QString example = info.kind == ColumnKind::Time
        ? QCoreApplication::translate("Paradox", "a fraction of a day")
        : QStringLiteral("julianday('%1')").arg(text.left(40));
    throw Error(
        QCoreApplication::translate("Paradox",
            "%1: column '%2' holds %3 and is compared with the text '%4': "
            "compare it with %5 or a parameter of that kind")
            .arg(table->fileName, info.name,
                info.kind == ColumnKind::Time ? QCoreApplication::translate("Paradox", "times")
                                              : QCoreApplication::translate("Paradox", "dates"),
                text.left(40), example));
}

// The directory store only appends: changing or deleting rows is refused.
int update(sqlite3_vtab *vtab, int argc, sqlite3_value **argv, sqlite3_int64 *rowid)
{
    auto *table = reinterpret_cast<VirtualTable *>(vtab);
    try {
        if (argc == 1 || sqlite3_value_type(argv[0]) != SQLITE_NULL)
            throw Error(QCoreApplication::translate(
                "Paradox", "%1: rows cannot be %2: the directory store only appends")
                            .arg(table->fileName,
                                argc == 1 ? QCoreApplication::translate("Paradox", "deleted")
                                          : QCoreApplication::translate("Paradox", "changed")));
        QVariantList row;
        for (int i = 2; i < argc; ++i)
            row.append(valueForColumn(table, i - 2, argv[i]));
        if (!table->appender)
            table->appender
                = std::make_unique<paradox::TableAppender>(table->path, table->context->options);
        table->appender->append(row);
        ++table->context->appended;
        *rowid = sqlite3_int64(table->appender->header().numRecords);
    } catch (...) {
        return fail(vtab, table->context);
    }
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module module {};
    module.iVersion = 0;
    module.xCreate = connectTable;
    module.xConnect = connectTable;
    module.xBestIndex = bestIndex;
    module.xDisconnect = disconnectTable;
    module.xDestroy = disconnectTable; // dropping the virtual table leaves the file alone
    module.xOpen = openCursor;
    module.xClose = closeCursor;
    module.xFilter = filter;
    module.xNext = next;
    module.xEof = eof;
    module.xColumn = column;
    module.xRowid = rowid;
    module.xUpdate = update;
    return module;
}

const sqlite3_module Module = makeModule();

} // namespace engine::paradox_sql
