#pragma once
// The Paradox files as SQLite's virtual tables: what the module keeps of a table, of the
// statement under way and of a scan, shared by the module's callbacks (module.cpp),
// its scans and record decoding (scan.cpp) and the statement runner
// (statement.cpp). Private to engine/paradox/sql.
#include "engine/paradox/table.h"
#include "paradox/sql/record_sorter.h"
#include "paradox/sql/values.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <sqlite3.h>

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace engine::paradox_sql {

using paradox::FieldDesc;
using paradox::FieldType;

constexpr const char *ModuleName = "paradox";

struct FieldPlan
{
    FieldDesc desc;
    ColumnKind kind = ColumnKind::String;
    int offset = 0;
    bool fast = false;
};

struct Context;

struct Snapshot;

// A constraint bestIndex hands on to xFilter: its column and operator (SQLITE_INDEX_CONSTRAINT_*).
struct Constraint
{
    int column = 0;
    unsigned char op = 0;
    bool textRefusedOnly = false; // handed on only to refuse a text compared with a date
};

// One way of reaching a table that bestIndex offered SQLite; xFilter gets its number as idxNum.
struct AccessPlan
{
    int lookupColumn = -1; // argv[0] is looked up in this column's hash index
    std::vector<Constraint> filters; // argv in this order, checked as the rows are read
    std::vector<int> groupColumns; // rows handed on grouped by these (a GROUP BY's)
};

// One table file as a virtual table.
struct VirtualTable
{
    sqlite3_vtab base {}; // first: SQLite hands out pointers to it
    Context *context = nullptr;
    QString name;
    QString lowerName;
    QString path;
    QString fileName;
    paradox::TableHeader header;
    ColumnList columns;
    std::vector<FieldPlan> plans;
    // UTF-8 of each byte of the table's code page; empty where the byte has no character, so
    // the reader's decoder raises its own error for it.
    std::array<std::string, 256> utf8;
    bool textTableReady = false;
    bool asciiItself = false; // bytes below 0x80 are their ASCII characters
    // The plans of the statement under way, and the columns it reads (SQLite's colUsed: bit
    // 63 stands for every column from the 64th on).
    quint64 planGeneration = 0;
    std::vector<AccessPlan> accessPlans;
    quint64 usedColumns = 0;
    std::shared_ptr<Snapshot> snapshot;
    std::unique_ptr<paradox::TableAppender> appender;
};

// A table read into memory for the statement under way, the columns the statement uses only,
// with hash indexes built on the columns that equality constraints look up. Cells are 16
// bytes and their text sits in one buffer, so that the lookups of a join stay in the cache.
struct Snapshot
{
    using Stored = StoredCell;
    quint64 generation = 0;
    std::vector<int> slotOf; // column -> its place in a row of `cells`, -1 when not kept
    int width = 0; // cells a row keeps
    std::vector<Stored> cells; // row-major
    std::string bytes;
    std::size_t rows = 0;
    // Open addressing over the first row of each value, with its hash and its key (the bytes'
    // place and size, or the double's bits) to skip the others; the rows of one value are
    // chained in table order. Text and blobs are keyed by their bytes, numbers by their value.
    struct Bucket
    {
        quint32 head = 0; // row + 1 of the first row of a value; 0: free
        quint32 hash = 0;
        quint64 key = 0;
    };
    struct Index
    {
        bool built = false;
        std::vector<Bucket> buckets;
        std::vector<quint32> next; // per row: row + 1 of the next one of its value; 0: none
    };
    std::vector<Index> indexes;

    const Stored &at(std::size_t row, int column) const
    {
        Q_ASSERT(slotOf[std::size_t(column)] >= 0);
        return cells[row * std::size_t(width) + std::size_t(slotOf[std::size_t(column)])];
    }
    Value value(std::size_t row, int column) const { return valueOf(at(row, column), bytes); }
};

struct Context
{
    QString directory;
    paradox::OpenOptions options;
    quint64 generation = 0; // one per statement: snapshots never outlive it
    QHash<QString, QString> paths; // table name as the statement spells it, lower case → file
    QList<VirtualTable *> tables;
    // The tables the statement being prepared reads, lower case, as SQLite's authorizer names
    // them before it plans the statement.
    QSet<QString> statementTables;
    std::exception_ptr failure; // the engine error behind the last SQLITE_ERROR of a callback
    int appended = 0; // rows the statement under way has appended
};

// Reads of one statement, or of one table into memory, before a table that keeps changing
// under them is given up.
constexpr int MaxReads = 5;

// A constraint's value for one xFilter call, copied: argv lives only as long as the call.
struct FilterValue
{
    Constraint constraint;
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    std::string text;
    // How the scan checks it straight from the record's bytes, where it can.
    enum class Fast : quint8 { No, AsciiText, Number, Timestamp };
    Fast fast = Fast::No;
};

struct Cursor
{
    sqlite3_vtab_cursor base {};
    VirtualTable *table = nullptr;
    // Streaming scan of the file
    std::unique_ptr<paradox::TableReader> reader;
    const char *record = nullptr; // the current record
    quint32 number = 0; // its number when it is not the reader's current record
    // Rows of a scan kept for handing on grouped, the group's bytes first: key, number, record
    std::unique_ptr<RecordSorter> sorter;
    int groupKeySize = 0;
    // Rows of a snapshot: every row in order, or the chain of one value's rows
    std::shared_ptr<Snapshot> snapshot;
    const std::vector<quint32> *chain = nullptr; // the index's `next`, when following a chain
    std::size_t row = 0;
    std::vector<FilterValue> filters;
    qint64 rowid = 0;
    bool eof = true;
    std::string scratch;
    std::string filterScratch;
};

inline bool textKind(ColumnKind kind)
{
    return kind == ColumnKind::String || kind == ColumnKind::Memo || kind == ColumnKind::FmtMemo
        || kind == ColumnKind::BCD;
}

// The bit of SQLite's colUsed for `column`: bit 63 stands for every column from the 64th on.
inline quint64 columnBit(int column)
{
    return quint64(1) << qMin(column, 63);
}

inline bool holdsDates(ColumnKind kind)
{
    return kind == ColumnKind::Date || kind == ColumnKind::DateTime || kind == ColumnKind::Time;
}

// Keeps the exception under way for execute() to raise again with its type, and hands SQLite
// its text.
int fail(sqlite3_vtab *vtab, Context *context);

// The record decoder (scan.cpp): the UTF-8 of each byte of the table's code page,
// built on the first text value; whether a field's type is decoded straight from its bytes.
void buildTextTable(VirtualTable *table);
bool planIsFast(FieldType type);

// The scan callbacks of the module (scan.cpp).
int openCursor(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out);
int closeCursor(sqlite3_vtab_cursor *base);
int filter(
    sqlite3_vtab_cursor *base, int idxNum, const char *idxStr, int argc, sqlite3_value **argv);
int next(sqlite3_vtab_cursor *base);
int eof(sqlite3_vtab_cursor *base);
int column(sqlite3_vtab_cursor *base, sqlite3_context *result, int column);
int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *out);

// A text compared with a date, time or date-time column is refused, not compared as text.
void refuseTextForDate(const VirtualTable *table, int column, sqlite3_value *value);

extern const sqlite3_module Module;

} // namespace engine::paradox_sql
