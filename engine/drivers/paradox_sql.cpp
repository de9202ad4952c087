#include "engine/drivers/paradox_sql.h"

#include "engine/drivers/record_sorter.h"
#include "engine/error.h"
#include "engine/paradox/codec.h"
#include "engine/paradox/primitives.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

using paradox::FieldDesc;
using paradox::FieldType;
using paradox::layout::flippedDouble;
using paradox::layout::flippedInteger;
using paradox::layout::isNullValue;

namespace {

constexpr const char *ModuleName = "paradox";

// Date-times travel through SQLite as Julian day numbers (REAL), computed the way SQLite's own
// julianday() computes them (whole milliseconds since the Julian epoch, divided by a day), so
// that a stored value and a bound parameter of the same instant are the same double and
// `Estoque.Data <= :Data` compares instants, and julianday('2024-01-31') can be compared too.
constexpr qint64 MSecsPerDay = 86400000;
// 0001-01-01 00:00 in SQLite's integer milliseconds (Julian day 1721425.5).
constexpr qint64 JulianMSecsOfYearOne = 148731163200000;
const QDate YearOne(1, 1, 1);

double julianFromMSecs(qint64 msecsSinceYearOne)
{
    return double(JulianMSecsOfYearOne + msecsSinceYearOne) / double(MSecsPerDay);
}

double julianFromDateTime(const QDate &date, const QTime &time)
{
    return julianFromMSecs(YearOne.daysTo(date) * MSecsPerDay + time.msecsSinceStartOfDay());
}

// Time-only values are the fraction of the day.
double dayFractionFromTime(const QTime &time)
{
    return double(time.msecsSinceStartOfDay()) / double(MSecsPerDay);
}

QDateTime dateTimeFromJulian(double julian)
{
    const qint64 msecs = std::llround(julian * double(MSecsPerDay)) - JulianMSecsOfYearOne;
    qint64 days = msecs / MSecsPerDay;
    qint64 rest = msecs % MSecsPerDay;
    if (rest < 0) {
        rest += MSecsPerDay;
        --days;
    }
    return QDateTime(YearOne.addDays(days), QTime::fromMSecsSinceStartOfDay(int(rest)), Qt::UTC);
}

QTime timeFromDayFraction(double fraction)
{
    const qint64 msecs = std::llround(fraction * double(MSecsPerDay));
    return QTime::fromMSecsSinceStartOfDay(
        int(((msecs % MSecsPerDay) + MSecsPerDay) % MSecsPerDay));
}

// One value as SQLite sees it.
struct Cell
{
    enum class Type : quint8 { Null, Integer, Real, Text, Blob };
    Type type = Type::Null;
    qint64 integer = 0;
    double real = 0;
    std::string bytes;
};

void setResult(sqlite3_context *context, const Cell &cell)
{
    switch (cell.type) {
    case Cell::Type::Null:
        sqlite3_result_null(context);
        return;
    case Cell::Type::Integer:
        sqlite3_result_int64(context, cell.integer);
        return;
    case Cell::Type::Real:
        sqlite3_result_double(context, cell.real);
        return;
    case Cell::Type::Text:
        sqlite3_result_text(context, cell.bytes.data(), int(cell.bytes.size()), SQLITE_TRANSIENT);
        return;
    case Cell::Type::Blob:
        sqlite3_result_blob(context, cell.bytes.data(), int(cell.bytes.size()), SQLITE_TRANSIENT);
        return;
    }
}

Cell cellFromVariant(const QVariant &value)
{
    Cell cell;
    if (!value.isValid() || value.isNull())
        return cell;
    if (value.userType() == qMetaTypeId<Decimal>()) {
        cell.type = Cell::Type::Text;
        cell.bytes = value.value<Decimal>().text.toStdString();
        return cell;
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        cell.type = Cell::Type::Real;
        cell.real = value.toDouble();
        return cell;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        cell.type = Cell::Type::Integer;
        cell.integer = value.toLongLong();
        return cell;
    case QMetaType::QDate:
        cell.type = Cell::Type::Real;
        cell.real = julianFromDateTime(value.toDate(), QTime(0, 0));
        return cell;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        cell.type = Cell::Type::Real;
        cell.real = julianFromDateTime(dt.date(), dt.time());
        return cell;
    }
    case QMetaType::QTime:
        cell.type = Cell::Type::Real;
        cell.real = dayFractionFromTime(value.toTime());
        return cell;
    case QMetaType::QByteArray:
        cell.type = Cell::Type::Blob;
        cell.bytes = value.toByteArray().toStdString();
        return cell;
    default:
        cell.type = Cell::Type::Text;
        cell.bytes = value.toString().toStdString();
        return cell;
    }
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The declared type of a column in the virtual table: it gives SQLite the affinity (text,
// REAL, INTEGER) and gives the result columns their kind back through
// sqlite3_column_decltype(). The first word names the kind.
QString declaredType(const ColumnInfo &column)
{
    switch (column.kind) {
    case ColumnKind::String:
        return QStringLiteral("VARCHAR(%1)").arg(column.size);
    case ColumnKind::SmallInt:
        return QStringLiteral("SMALLINT");
    case ColumnKind::Integer:
        return QStringLiteral("INTEGER");
    case ColumnKind::AutoInc:
        return QStringLiteral("AUTOINC INTEGER");
    case ColumnKind::Boolean:
        return QStringLiteral("BOOLEAN INTEGER");
    case ColumnKind::Float:
        return QStringLiteral("FLOAT");
    case ColumnKind::Currency:
        return QStringLiteral("CURRENCY REAL");
    case ColumnKind::BCD:
        return QStringLiteral("BCD(%1)").arg(column.size);
    case ColumnKind::Date:
        return QStringLiteral("DATE REAL");
    case ColumnKind::Time:
        return QStringLiteral("TIME REAL");
    case ColumnKind::DateTime:
        return QStringLiteral("TIMESTAMP REAL");
    case ColumnKind::Bytes:
        return QStringLiteral("BYTES BLOB");
    case ColumnKind::Memo:
        return QStringLiteral("MEMO TEXT");
    case ColumnKind::FmtMemo:
        return QStringLiteral("FMTMEMO TEXT");
    case ColumnKind::Blob:
        return QStringLiteral("BINARY BLOB");
    case ColumnKind::Graphic:
        return QStringLiteral("GRAPHIC BLOB");
    case ColumnKind::Ole:
        return QStringLiteral("OLE BLOB");
    }
    return QStringLiteral("BLOB");
}

std::optional<ColumnInfo> columnFromDeclaredType(const QString &name, const char *declared)
{
    if (!declared)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^([A-Z]+)(?:\\((\\d+)\\))?"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(declared).toUpper());
    if (!match.hasMatch())
        return std::nullopt;
    static const QHash<QString, ColumnKind> kinds {
        { QStringLiteral("VARCHAR"), ColumnKind::String },
        { QStringLiteral("SMALLINT"), ColumnKind::SmallInt },
        { QStringLiteral("INTEGER"), ColumnKind::Integer },
        { QStringLiteral("AUTOINC"), ColumnKind::AutoInc },
        { QStringLiteral("BOOLEAN"), ColumnKind::Boolean },
        { QStringLiteral("FLOAT"), ColumnKind::Float },
        { QStringLiteral("CURRENCY"), ColumnKind::Currency },
        { QStringLiteral("BCD"), ColumnKind::BCD },
        { QStringLiteral("DATE"), ColumnKind::Date },
        { QStringLiteral("TIME"), ColumnKind::Time },
        { QStringLiteral("TIMESTAMP"), ColumnKind::DateTime },
        { QStringLiteral("BYTES"), ColumnKind::Bytes },
        { QStringLiteral("MEMO"), ColumnKind::Memo },
        { QStringLiteral("FMTMEMO"), ColumnKind::FmtMemo },
        { QStringLiteral("BINARY"), ColumnKind::Blob },
        { QStringLiteral("GRAPHIC"), ColumnKind::Graphic },
        { QStringLiteral("OLE"), ColumnKind::Ole },
    };
    const auto kind = kinds.constFind(match.captured(1));
    if (kind == kinds.constEnd())
        return std::nullopt;
    ColumnInfo column { name, *kind, 0 };
    if (*kind == ColumnKind::String || *kind == ColumnKind::BCD)
        column.size = match.captured(2).toInt();
    return column;
}

// ---------------------------------------------------------------------------------------------
// Fast decoding of the fields a scan delivers most: the record layout and encodings of
// engine/paradox/FORMAT.md sections 4 and 5. Everything else goes through the reader's own
// decoder.

struct FieldPlan
{
    FieldDesc desc;
    ColumnKind kind = ColumnKind::String;
    int offset = 0;
    bool fast = false;
};

// The code pages whose every byte is one character, so that text can be converted byte by
// byte from a table built once per file.
bool isSingleByteCodePage(int codePage)
{
    static const int pages[] = { 437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 864, 865,
        866, 869, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258 };
    return std::find(std::begin(pages), std::end(pages), codePage) != std::end(pages);
}

// The code page the reader converts text from: the override, else the header's, else 437.
int textCodePage(const paradox::TableHeader &header, const paradox::OpenOptions &options)
{
    if (options.codePageOverride > 0)
        return options.codePageOverride;
    return header.codePage > 0 ? header.codePage : 437;
}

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

// A value as a scan hands it on: text and blobs by pointer, valid while the row is current.
struct Value
{
    Cell::Type type = Cell::Type::Null;
    qint64 integer = 0;
    double real = 0;
    const char *bytes = nullptr;
    int size = 0;
};

// A value kept in 16 bytes, its text or blob in a buffer beside it.
struct StoredCell
{
    Cell::Type type = Cell::Type::Null;
    quint32 size = 0; // of text and blobs
    union {
        qint64 integer = 0;
        double real;
        quint64 offset; // into the buffer
    };
};

Value valueOf(const StoredCell &stored, const std::string &bytes)
{
    Value value;
    value.type = stored.type;
    switch (stored.type) {
    case Cell::Type::Integer:
        value.integer = stored.integer;
        break;
    case Cell::Type::Real:
        value.real = stored.real;
        break;
    case Cell::Type::Text:
    case Cell::Type::Blob:
        value.bytes = bytes.data() + stored.offset;
        value.size = int(stored.size);
        break;
    case Cell::Type::Null:
        break;
    }
    return value;
}

// Keeps `value` in `stored`, its bytes appended to `bytes`.
StoredCell store(const Value &value, std::string &bytes)
{
    StoredCell stored;
    stored.type = value.type;
    if (value.type == Cell::Type::Integer) {
        stored.integer = value.integer;
    } else if (value.type == Cell::Type::Real) {
        stored.real = value.real;
    } else if (value.type == Cell::Type::Text || value.type == Cell::Type::Blob) {
        stored.offset = bytes.size();
        stored.size = quint32(value.size);
        bytes.append(value.bytes, std::size_t(value.size));
    }
    return stored;
}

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

void buildTextTable(VirtualTable *table)
{
    table->textTableReady = true;
    const int codePage = textCodePage(table->header, table->context->options);
    if (!isSingleByteCodePage(codePage))
        return;
    std::unique_ptr<paradox::TextCodec> codec;
    try {
        codec = std::make_unique<paradox::TextCodec>(codePage);
    } catch (const Error &) {
        return; // the reader reports it on the first text value
    }
    bool asciiItself = true;
    for (int byte = 1; byte < 256; ++byte) {
        const char c = char(byte);
        try {
            table->utf8[byte] = codec->decode(QByteArrayView(&c, 1)).toStdString();
        } catch (const Error &) {
            table->utf8[byte].clear();
        }
        asciiItself = asciiItself && (byte >= 0x80 || table->utf8[byte] == std::string(1, c));
    }
    // The fast path copies ASCII bytes as they are: not for a code page that puts other
    // characters there (864 has its own percent sign at 0x25).
    table->asciiItself = asciiItself;
    if (!asciiItself)
        return;
    for (FieldPlan &plan : table->plans) {
        if (plan.desc.type == FieldType::Alpha)
            plan.fast = true;
    }
}

// Decodes one field of a record into `cell`; `reader` decodes what the fast path leaves (BCD,
// bytes, blobs, text with bytes the code page lacks, out-of-range dates): its current record,
// or record `number` of the table when that is not 0.
// A stored number as SQLite holds it: dates and times as Julian day numbers and fractions of a
// day, logicals as 0 and 1. False for a value the reader refuses, which it then raises.
bool storeNumber(FieldType type, const paradox::layout::StoredNumber &n, Cell &cell)
{
    using paradox::layout::StoredNumber;
    switch (type) {
    case FieldType::Number:
    case FieldType::Currency:
        cell.type = Cell::Type::Real;
        cell.real = n.real;
        return true;
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        cell.type = Cell::Type::Integer;
        cell.integer = n.integer;
        return true;
    case FieldType::Date: // 0001-01-01 is day 1
        if (n.integer < 1 || n.integer > 3652059)
            return false;
        cell.type = Cell::Type::Real;
        cell.real = julianFromMSecs((n.integer - 1) * MSecsPerDay);
        return true;
    case FieldType::Timestamp: // 0001-01-01 00:00 is one day
        if (!(n.real >= double(MSecsPerDay) && n.real < 3652060.0 * double(MSecsPerDay)))
            return false;
        cell.type = Cell::Type::Real;
        cell.real = julianFromMSecs(std::llround(n.real) - MSecsPerDay);
        return true;
    case FieldType::Time:
        if (n.integer < 0 || n.integer >= MSecsPerDay)
            return false;
        cell.type = Cell::Type::Real;
        cell.real = double(n.integer) / double(MSecsPerDay);
        return true;
    case FieldType::Logical:
        if (n.kind != StoredNumber::Integer)
            return false;
        cell.type = Cell::Type::Integer;
        cell.integer = n.integer;
        return true;
    default:
        return false;
    }
}

void decodeInto(VirtualTable *table, const FieldPlan &plan, const char *record,
    const paradox::TableReader &reader, int column, Cell &cell, std::string *textOut,
    const char **textData, int *textSize, quint32 number = 0)
{
    auto slow = [&] {
        return number
            ? reader.value(column, QByteArrayView(record, table->header.recordSize), number)
            : reader.value(column);
    };
    const uchar *bytes = reinterpret_cast<const uchar *>(record) + plan.offset;
    if (plan.fast) {
        switch (plan.desc.type) {
        case FieldType::Alpha: {
            const int length = paradox::layout::storedTextLength(
                reinterpret_cast<const char *>(bytes), plan.desc.size);
            if (length == 0) {
                cell.type = Cell::Type::Null;
                return;
            }
            bool ascii = true;
            for (int i = 0; i < length && ascii; ++i)
                ascii = bytes[i] < 0x80;
            cell.type = Cell::Type::Text;
            if (ascii && textData) {
                *textData = reinterpret_cast<const char *>(bytes);
                *textSize = length;
                return;
            }
            std::string &out = textData ? *textOut : cell.bytes;
            out.clear();
            for (int i = 0; i < length; ++i) {
                if (bytes[i] < 0x80) {
                    out.push_back(char(bytes[i]));
                    continue;
                }
                const std::string &mapped = table->utf8[bytes[i]];
                if (mapped.empty()) {
                    // The reader raises the code page's own error, naming file and record.
                    cell = cellFromVariant(slow());
                    if (textData && cell.type == Cell::Type::Text) {
                        *textOut = cell.bytes;
                        *textData = textOut->data();
                        *textSize = int(textOut->size());
                    }
                    return;
                }
                out += mapped;
            }
            if (textData) {
                *textData = out.data();
                *textSize = int(out.size());
            }
            return;
        }
        default: {
            const paradox::layout::StoredNumber n
                = paradox::layout::storedNumber(plan.desc.type, bytes);
            if (n.kind == paradox::layout::StoredNumber::Null) {
                cell.type = Cell::Type::Null;
                return;
            }
            if (storeNumber(plan.desc.type, n, cell))
                return;
            break;
        }
        }
    }
    cell = cellFromVariant(slow());
    if (textData && cell.type == Cell::Type::Text) {
        *textOut = cell.bytes;
        *textData = textOut->data();
        *textSize = int(textOut->size());
    }
}

bool planIsFast(FieldType type)
{
    switch (type) {
    case FieldType::Number:
    case FieldType::Currency:
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Timestamp:
    case FieldType::Time:
    case FieldType::Logical:
        return true;
    default:
        return false; // Alpha once the code page table is built
    }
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
        throw Error(QStringLiteral("%1: column '%2' takes %3, not '%4'")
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

bool textKind(ColumnKind kind)
{
    return kind == ColumnKind::String || kind == ColumnKind::Memo || kind == ColumnKind::FmtMemo
        || kind == ColumnKind::BCD;
}

quint64 columnBit(int column)
{
    return quint64(1) << qMin(column, 63);
}

bool holdsDates(ColumnKind kind)
{
    return kind == ColumnKind::Date || kind == ColumnKind::DateTime || kind == ColumnKind::Time;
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
        ? QStringLiteral("a fraction of a day")
        : QStringLiteral("julianday('%1')").arg(text.left(40));
    throw Error(
        QStringLiteral("%1: column '%2' holds %3 and is compared with the text '%4': "
                       "compare it with %5 or a parameter of that kind")
            .arg(table->fileName, info.name,
                info.kind == ColumnKind::Time ? QStringLiteral("times") : QStringLiteral("dates"),
                text.left(40), example));
}

int openCursor(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out)
{
    auto *cursor = new Cursor;
    cursor->table = reinterpret_cast<VirtualTable *>(vtab);
    *out = &cursor->base;
    return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor *base)
{
    delete reinterpret_cast<Cursor *>(base);
    return SQLITE_OK;
}

std::shared_ptr<Snapshot> snapshotOf(VirtualTable *table)
{
    Context *context = table->context;
    if (table->snapshot && table->snapshot->generation == context->generation)
        return table->snapshot;
    if (!table->textTableReady)
        buildTextTable(table);
    std::vector<int> kept;
    for (int c = 0; c < int(table->columns.size()); ++c) {
        if (table->usedColumns & columnBit(c))
            kept.push_back(c);
    }
    // Nothing is handed on before the whole table is read, so a read that a program of the
    // engine spoiled by writing is simply made again.
    for (int attempt = 1;; ++attempt) {
        auto snapshot = std::make_shared<Snapshot>();
        snapshot->generation = context->generation;
        snapshot->slotOf.assign(table->columns.size(), -1);
        for (std::size_t k = 0; k < kept.size(); ++k)
            snapshot->slotOf[std::size_t(kept[k])] = int(k);
        snapshot->width = int(kept.size());
        snapshot->indexes.resize(table->columns.size());
        try {
            paradox::TableReader reader(table->path, context->options);
            snapshot->cells.reserve(std::size_t(reader.header().numRecords) * kept.size());
            Cell cell;
            std::string scratch;
            while (reader.next()) {
                const char *record = reader.recordBytes().data();
                for (const int c : kept) {
                    const char *text = nullptr;
                    int size = 0;
                    cell.type = Cell::Type::Null;
                    decodeInto(table, table->plans[std::size_t(c)], record, reader, c, cell,
                        &scratch, &text, &size);
                    Value value;
                    value.type = cell.type;
                    value.integer = cell.integer;
                    value.real = cell.real;
                    value.bytes = cell.type == Cell::Type::Blob ? cell.bytes.data() : text;
                    value.size = cell.type == Cell::Type::Blob ? int(cell.bytes.size()) : size;
                    snapshot->cells.push_back(store(value, snapshot->bytes));
                }
                ++snapshot->rows;
            }
        } catch (const TableChangedError &) {
            if (attempt >= MaxReads)
                throw;
            continue;
        }
        table->snapshot = snapshot;
        return snapshot;
    }
}

// The key a value is indexed and looked up by; false for NULL.
struct Key
{
    bool text = false;
    std::string_view bytes;
    double number = 0;
};

bool keyOf(const Value &value, Key &key)
{
    switch (value.type) {
    case Cell::Type::Text:
    case Cell::Type::Blob:
        key.text = true;
        key.bytes = std::string_view(value.bytes, std::size_t(value.size));
        return true;
    case Cell::Type::Integer:
    case Cell::Type::Real:
        key.text = false;
        key.number = value.type == Cell::Type::Integer ? double(value.integer) : value.real;
        if (key.number == 0)
            key.number = 0; // -0.0 equals 0.0
        return !std::isnan(key.number);
    case Cell::Type::Null:
        break;
    }
    return false;
}

quint32 hashOf(const Key &key)
{
    const std::size_t hash
        = key.text ? std::hash<std::string_view>()(key.bytes) : std::hash<double>()(key.number);
    return quint32(hash ^ (quint64(hash) >> 32));
}

// The slot of `key` in `index`: the one holding its rows, or the free one where it would go.
std::size_t bucketFor(
    const Snapshot &snapshot, const Snapshot::Index &index, const Key &key, quint32 hash)
{
    const std::size_t mask = index.buckets.size() - 1;
    quint64 bits = 0;
    if (!key.text)
        std::memcpy(&bits, &key.number, sizeof bits);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Snapshot::Bucket &bucket = index.buckets[slot];
        if (bucket.head == 0)
            return slot;
        if (bucket.hash != hash)
            continue;
        if (!key.text) {
            if (bucket.key == bits)
                return slot;
            continue;
        }
        const std::size_t size = std::size_t(bucket.key & 0xFFFFFFFF);
        if (size == key.bytes.size()
            && std::memcmp(snapshot.bytes.data() + (bucket.key >> 32), key.bytes.data(), size) == 0)
            return slot;
    }
}

const Snapshot::Index &indexOf(Snapshot &snapshot, int column)
{
    Snapshot::Index &index = snapshot.indexes[std::size_t(column)];
    if (index.built)
        return index;
    std::size_t size = 16;
    while (size < 2 * snapshot.rows)
        size *= 2;
    index.buckets.assign(size, Snapshot::Bucket());
    index.next.assign(snapshot.rows, 0);
    // From the last row to the first, each put in front of its chain: chains in table order.
    for (std::size_t row = snapshot.rows; row-- > 0;) {
        Key key;
        if (!keyOf(snapshot.value(row, column), key))
            continue;
        const quint32 hash = hashOf(key);
        Snapshot::Bucket &bucket = index.buckets[bucketFor(snapshot, index, key, hash)];
        if (bucket.head == 0) {
            bucket.hash = hash;
            if (key.text) {
                const Snapshot::Stored &stored = snapshot.at(row, column);
                bucket.key = stored.offset << 32 | stored.size;
            } else {
                std::memcpy(&bucket.key, &key.number, sizeof bucket.key);
            }
        }
        index.next[row] = bucket.head;
        bucket.head = quint32(row + 1);
    }
    index.built = true;
    return index;
}

// The value of `column` in the cursor's current row, for a filter.
Value currentValue(Cursor *cursor, int column)
{
    if (!cursor->reader)
        return cursor->snapshot->value(cursor->row, column);
    VirtualTable *table = cursor->table;
    Cell cell;
    Value value;
    decodeInto(table, table->plans[std::size_t(column)], cursor->record, *cursor->reader, column,
        cell, &cursor->filterScratch, &value.bytes, &value.size, cursor->number);
    value.type = cell.type;
    value.integer = cell.integer;
    value.real = cell.real;
    if (cell.type == Cell::Type::Blob) {
        cursor->filterScratch = cell.bytes;
        value.bytes = cursor->filterScratch.data();
        value.size = int(cursor->filterScratch.size());
    }
    return value;
}

int compareNumbers(const Value &cell, const FilterValue &value)
{
    if (cell.type == Cell::Type::Integer && value.type == SQLITE_INTEGER)
        return cell.integer < value.integer ? -1 : cell.integer > value.integer ? 1 : 0;
    // Long double holds every 64-bit integer exactly, as SQLite's own mixed comparison does.
    const long double a
        = cell.type == Cell::Type::Integer ? (long double)cell.integer : (long double)cell.real;
    const long double b
        = value.type == SQLITE_INTEGER ? (long double)value.integer : (long double)value.real;
    return a < b ? -1 : a > b ? 1 : 0;
}

bool holds(unsigned char op, int comparison)
{
    switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
        return comparison == 0;
    case SQLITE_INDEX_CONSTRAINT_LT:
        return comparison < 0;
    case SQLITE_INDEX_CONSTRAINT_LE:
        return comparison <= 0;
    case SQLITE_INDEX_CONSTRAINT_GT:
        return comparison > 0;
    case SQLITE_INDEX_CONSTRAINT_GE:
        return comparison >= 0;
    default:
        return true;
    }
}

// False when SQLite would find the row fails a filter: a comparison with NULL, numbers with
// numbers, text with text (BINARY). Other pairs are SQLite's to convert and compare, and pass.
// The outcome of a filter checked on the record's bytes: 1 passes, 0 fails, -1 for the
// general check (a value the fast path does not decode).
int fastCheck(const Cursor *cursor, const FilterValue &value)
{
    const FieldPlan &field = cursor->table->plans[std::size_t(value.constraint.column)];
    const uchar *bytes = reinterpret_cast<const uchar *>(cursor->record) + field.offset;
    switch (value.fast) {
    case FilterValue::Fast::AsciiText: {
        // Equal only to the same ASCII bytes, as no other byte of the code page decodes to
        // ASCII; a byte above 0x7F goes to the decoder, which reports one it lacks.
        const int size = field.desc.size;
        const std::size_t length = value.text.size();
        int i = 0;
        for (; i < size && bytes[i]; ++i) {
            if (bytes[i] >= 0x80)
                return -1;
        }
        // An empty field is NULL, equal to nothing.
        return i > 0 && std::size_t(i) == length
            && std::memcmp(bytes, value.text.data(), length) == 0;
    }
    case FilterValue::Fast::Number:
    case FilterValue::Fast::Timestamp: {
        if (isNullValue(bytes, 8))
            return 0;
        double number = flippedDouble(bytes);
        if (value.fast == FilterValue::Fast::Timestamp) {
            if (!(number >= double(MSecsPerDay) && number < 3652060.0 * double(MSecsPerDay)))
                return -1;
            number = julianFromMSecs(std::llround(number) - MSecsPerDay);
        }
        if (std::isnan(number))
            return 0;
        Value cell;
        cell.type = Cell::Type::Real;
        cell.real = number;
        return holds(value.constraint.op, compareNumbers(cell, value));
    }
    case FilterValue::Fast::No:
        break;
    }
    return -1;
}

bool passes(Cursor *cursor)
{
    for (const FilterValue &value : cursor->filters) {
        if (value.constraint.textRefusedOnly)
            continue;
        if (value.fast != FilterValue::Fast::No && cursor->record && !cursor->snapshot) {
            const int outcome = fastCheck(cursor, value);
            if (outcome == 0)
                return false;
            if (outcome == 1)
                continue;
        }
        const Value cell = currentValue(cursor, value.constraint.column);
        if (cell.type == Cell::Type::Null || value.type == SQLITE_NULL
            || (cell.type == Cell::Type::Real && std::isnan(cell.real)))
            return false;
        const bool number = cell.type == Cell::Type::Integer || cell.type == Cell::Type::Real;
        if (number && (value.type == SQLITE_INTEGER || value.type == SQLITE_FLOAT)) {
            if (!holds(value.constraint.op, compareNumbers(cell, value)))
                return false;
        } else if (cell.type == Cell::Type::Text && value.type == SQLITE_TEXT) {
            const std::size_t size = std::size_t(cell.size);
            const std::size_t common = std::min(size, value.text.size());
            int comparison = common ? std::memcmp(cell.bytes, value.text.data(), common) : 0;
            if (comparison == 0)
                comparison = size < value.text.size() ? -1 : size > value.text.size() ? 1 : 0;
            if (!holds(value.constraint.op, comparison))
                return false;
        }
    }
    return true;
}

// Moves to the next row that passes the filters: the first one when `first`.
void advance(Cursor *cursor, bool first)
{
    if (cursor->sorter) {
        const char *entry = cursor->sorter->next();
        cursor->eof = !entry;
        if (entry) {
            std::memcpy(&cursor->number, entry + cursor->groupKeySize, sizeof cursor->number);
            cursor->record = entry + cursor->groupKeySize + sizeof cursor->number;
            cursor->rowid = cursor->number;
        }
        return;
    }
    if (cursor->reader) {
        while (cursor->reader->next()) {
            cursor->record = cursor->reader->recordBytes().data();
            ++cursor->rowid;
            if (passes(cursor))
                return;
        }
        cursor->eof = true;
        return;
    }
    if (cursor->chain) {
        // A chain holds rows + 1; row 0 of the cursor stands for "before the first".
        const quint32 next = first ? quint32(cursor->row) : (*cursor->chain)[cursor->row];
        cursor->eof = next == 0;
        if (!cursor->eof)
            cursor->row = next - 1;
        return;
    }
    for (std::size_t row = first ? 0 : cursor->row + 1; row < cursor->snapshot->rows; ++row) {
        cursor->row = row;
        if (passes(cursor))
            return;
    }
    cursor->eof = true;
}

// Text ends at its first NUL; -0.0 is 0.0; a NaN is NULL (SQLite holds none).
void putGroupBytes(const FieldDesc &field, const char *bytes, int size, char *out)
{
    std::memcpy(out, bytes, std::size_t(size));
    if (field.type == FieldType::Alpha) {
        if (const void *nul = std::memchr(out, 0, std::size_t(size)))
            std::memset(const_cast<void *>(nul), 0,
                std::size_t(size) - std::size_t(static_cast<const char *>(nul) - out));
    } else if (field.type == FieldType::Number || field.type == FieldType::Currency) {
        const double value = flippedDouble(reinterpret_cast<const uchar *>(bytes));
        if (isNullValue(reinterpret_cast<const uchar *>(bytes), 8) || std::isnan(value))
            std::memset(out, 0, 8);
        else if (value == 0)
            std::memcpy(out, "\x80\0\0\0\0\0\0\0", 8);
    }
}

// Reads the whole scan, keeping the rows that pass its filters for handing on in groups.
void sortIntoGroups(Cursor *cursor, const AccessPlan &plan)
{
    VirtualTable *table = cursor->table;
    int keySize = 0;
    for (const int column : plan.groupColumns)
        keySize += paradox::storedSize(table->plans[std::size_t(column)].desc);
    const int recordSize = table->header.recordSize;
    const int entrySize = keySize + int(sizeof cursor->number) + recordSize;
    auto sorter = std::make_unique<RecordSorter>(entrySize, keySize);
    paradox::TableReader &reader = *cursor->reader;
    while (reader.next()) {
        cursor->record = reader.recordBytes().data();
        if (!passes(cursor))
            continue;
        char *entry = sorter->add();
        char *out = entry;
        for (const int column : plan.groupColumns) {
            const FieldPlan &field = table->plans[std::size_t(column)];
            const int size = paradox::storedSize(field.desc);
            putGroupBytes(field.desc, cursor->record + field.offset, size, out);
            out += size;
        }
        const quint32 number = reader.recordNumber();
        std::memcpy(out, &number, sizeof number);
        std::memcpy(out + sizeof number, cursor->record, std::size_t(recordSize));
    }
    sorter->finish();
    cursor->sorter = std::move(sorter);
    cursor->groupKeySize = keySize;
}

int filter(
    sqlite3_vtab_cursor *base, int idxNum, const char *idxStr, int argc, sqlite3_value **argv)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    VirtualTable *table = cursor->table;
    try {
        Q_ASSERT(idxNum >= 0 && std::size_t(idxNum) < table->accessPlans.size());
        Q_UNUSED(idxStr);
        const AccessPlan &plan = table->accessPlans[std::size_t(idxNum)];
        const int first = plan.lookupColumn >= 0 ? 1 : 0; // argv[0] is the looked-up value
        if (plan.lookupColumn >= 0 && argc > 0
            && holdsDates(table->columns.at(plan.lookupColumn).kind))
            refuseTextForDate(table, plan.lookupColumn, argv[0]);
        cursor->reader.reset();
        cursor->chain = nullptr;
        cursor->row = 0;
        cursor->rowid = 0;
        cursor->eof = false;
        cursor->filters.resize(plan.filters.size());
        for (std::size_t i = 0; i < plan.filters.size() && first + int(i) < argc; ++i) {
            sqlite3_value *given = argv[first + int(i)];
            FilterValue &value = cursor->filters[i];
            value.constraint = plan.filters[i];
            if (holdsDates(table->columns.at(value.constraint.column).kind))
                refuseTextForDate(table, value.constraint.column, given);
            value.type = sqlite3_value_type(given);
            if (value.type == SQLITE_INTEGER)
                value.integer = sqlite3_value_int64(given);
            else if (value.type == SQLITE_FLOAT)
                value.real = sqlite3_value_double(given);
            else if (value.type == SQLITE_TEXT)
                value.text.assign(reinterpret_cast<const char *>(sqlite3_value_text(given)),
                    std::size_t(sqlite3_value_bytes(given)));
            value.fast = FilterValue::Fast::No;
            const FieldType type = table->plans[std::size_t(value.constraint.column)].desc.type;
            const bool number = value.type == SQLITE_INTEGER || value.type == SQLITE_FLOAT;
            if (type == FieldType::Alpha && value.type == SQLITE_TEXT
                && value.constraint.op == SQLITE_INDEX_CONSTRAINT_EQ
                && std::all_of(value.text.begin(), value.text.end(),
                    [](char c) { return uchar(c) < 0x80 && c != 0; })) {
                if (!table->textTableReady)
                    buildTextTable(table);
                if (table->asciiItself)
                    value.fast = FilterValue::Fast::AsciiText;
            } else if (number && (type == FieldType::Number || type == FieldType::Currency)) {
                value.fast = FilterValue::Fast::Number;
            } else if (number && type == FieldType::Timestamp) {
                value.fast = FilterValue::Fast::Timestamp;
            }
        }
        const bool haveSnapshot
            = table->snapshot && table->snapshot->generation == table->context->generation;
        cursor->sorter.reset();
        cursor->number = 0;
        if (plan.lookupColumn < 0 && !haveSnapshot) {
            if (!table->textTableReady)
                buildTextTable(table);
            cursor->reader
                = std::make_unique<paradox::TableReader>(table->path, table->context->options);
            cursor->snapshot.reset();
            if (!plan.groupColumns.empty())
                sortIntoGroups(cursor, plan);
            advance(cursor, true);
            return SQLITE_OK;
        }
        // Kept from one lookup to the next: a lookup per outer row needs no reference counting.
        if (!haveSnapshot || cursor->snapshot != table->snapshot)
            cursor->snapshot = snapshotOf(table);
        if (plan.lookupColumn >= 0 && argc >= 1) {
            const int column = plan.lookupColumn;
            const Snapshot::Index &index = indexOf(*cursor->snapshot, column);
            const bool textColumn = textKind(table->columns.at(column).kind);
            Key key;
            bool byKey = false;
            switch (sqlite3_value_type(argv[0])) {
            case SQLITE_NULL:
                cursor->eof = true;
                return SQLITE_OK;
            case SQLITE_TEXT:
                if (textColumn) {
                    key.text = true;
                    key.bytes = std::string_view(
                        reinterpret_cast<const char *>(sqlite3_value_text(argv[0])),
                        std::size_t(sqlite3_value_bytes(argv[0])));
                    byKey = true;
                }
                break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                if (!textColumn) {
                    key.number = sqlite3_value_double(argv[0]);
                    if (key.number == 0)
                        key.number = 0;
                    byKey = true;
                }
                break;
            default:
                break;
            }
            if (byKey) {
                // Chain rows are row + 1; `row` holds the head until advance() steps onto it.
                cursor->chain = &index.next;
                cursor->row
                    = index.buckets[bucketFor(*cursor->snapshot, index, key, hashOf(key))].head;
            }
        }
        advance(cursor, true);
    } catch (...) {
        return fail(&table->base, table->context);
    }
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor *base)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    try {
        advance(cursor, false);
    } catch (...) {
        return fail(&cursor->table->base, cursor->table->context);
    }
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor *base)
{
    return reinterpret_cast<Cursor *>(base)->eof;
}

int column(sqlite3_vtab_cursor *base, sqlite3_context *result, int column)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    VirtualTable *table = cursor->table;
    try {
        if (cursor->reader) {
            Cell cell;
            const char *text = nullptr;
            int size = 0;
            decodeInto(table, table->plans[std::size_t(column)], cursor->record, *cursor->reader,
                column, cell, &cursor->scratch, &text, &size, cursor->number);
            if (cell.type == Cell::Type::Text)
                sqlite3_result_text(result, text, size, SQLITE_TRANSIENT);
            else
                setResult(result, cell);
            return SQLITE_OK;
        }
        // The snapshot's bytes stay as they are until the statement ends, after its last row.
        const Value value = cursor->snapshot->value(cursor->row, column);
        switch (value.type) {
        case Cell::Type::Null:
            sqlite3_result_null(result);
            break;
        case Cell::Type::Integer:
            sqlite3_result_int64(result, value.integer);
            break;
        case Cell::Type::Real:
            sqlite3_result_double(result, value.real);
            break;
        case Cell::Type::Text:
            sqlite3_result_text(result, value.bytes, value.size, SQLITE_TRANSIENT);
            break;
        case Cell::Type::Blob:
            sqlite3_result_blob(result, value.bytes, value.size, SQLITE_TRANSIENT);
            break;
        }
    } catch (...) {
        fail(&table->base, table->context);
        sqlite3_result_error(result, table->base.zErrMsg, -1);
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *out)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    *out = cursor->reader ? cursor->rowid : sqlite3_int64(cursor->row) + 1;
    return SQLITE_OK;
}

// The directory store only appends: changing or deleting rows is refused.
int update(sqlite3_vtab *vtab, int argc, sqlite3_value **argv, sqlite3_int64 *rowid)
{
    auto *table = reinterpret_cast<VirtualTable *>(vtab);
    try {
        if (argc == 1 || sqlite3_value_type(argv[0]) != SQLITE_NULL)
            throw Error(QStringLiteral("%1: rows cannot be %2: the directory store only appends")
                            .arg(table->fileName,
                                argc == 1 ? QStringLiteral("deleted") : QStringLiteral("changed")));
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

// ---------------------------------------------------------------------------------------------
// Results

QVariant variantFor(const ColumnInfo &column, const Value &cell)
{
    if (cell.type == Cell::Type::Null)
        return QVariant();
    const bool number = cell.type == Cell::Type::Integer || cell.type == Cell::Type::Real;
    const double real = cell.type == Cell::Type::Integer ? double(cell.integer) : cell.real;
    const auto text = [&] { return QString::fromUtf8(cell.bytes, cell.size); };
    switch (column.kind) {
    case ColumnKind::String:
    case ColumnKind::Memo:
    case ColumnKind::FmtMemo:
        if (cell.type == Cell::Type::Integer)
            return QString::number(cell.integer);
        if (cell.type == Cell::Type::Real)
            return QString::number(cell.real, 'g', 15);
        return text();
    case ColumnKind::Float:
    case ColumnKind::Currency:
        if (number)
            return real;
        return text().toDouble();
    case ColumnKind::BCD:
        if (cell.type == Cell::Type::Text)
            return QVariant::fromValue(Decimal { text() });
        return real;
    case ColumnKind::SmallInt:
    case ColumnKind::Integer:
    case ColumnKind::AutoInc:
        if (cell.type == Cell::Type::Integer)
            return cell.integer;
        return qint64(std::llround(real));
    case ColumnKind::Boolean:
        return real != 0;
    case ColumnKind::Date:
        if (number)
            return dateTimeFromJulian(real).date();
        break;
    case ColumnKind::DateTime:
        if (number)
            return dateTimeFromJulian(real);
        break;
    case ColumnKind::Time:
        if (number)
            return timeFromDayFraction(real);
        break;
    case ColumnKind::Bytes:
    case ColumnKind::Blob:
    case ColumnKind::Graphic:
    case ColumnKind::Ole:
        return QByteArray(cell.bytes, cell.size);
    }
    return text();
}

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

Value valueOfColumn(sqlite3_stmt *statement, int column)
{
    Value value;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        value.type = Cell::Type::Integer;
        value.integer = sqlite3_column_int64(statement, column);
        break;
    case SQLITE_FLOAT:
        value.type = Cell::Type::Real;
        value.real = sqlite3_column_double(statement, column);
        break;
    case SQLITE_TEXT:
        value.type = Cell::Type::Text;
        value.bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        value.size = sqlite3_column_bytes(statement, column);
        break;
    case SQLITE_BLOB:
        value.type = Cell::Type::Blob;
        value.bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
        value.size = value.bytes ? sqlite3_column_bytes(statement, column) : 0;
        break;
    default:
        break;
    }
    return value;
}

// A column without a declared type (an expression) takes the kind of its values: numbers
// with a fraction or mixed with integers are Float, integers alone Integer, text String as
// wide as its longest value. With no value at all it is Float, what SUM() and the other
// aggregates give over no rows.
ColumnInfo columnFromValues(const QString &name, const std::vector<StoredCell> &cells,
    const std::string &bytes, int column, int columnCount)
{
    bool integer = false, real = false, text = false, blob = false;
    int width = 0;
    for (std::size_t i = std::size_t(column); i < cells.size(); i += std::size_t(columnCount)) {
        const Value cell = valueOf(cells[i], bytes);
        switch (cell.type) {
        case Cell::Type::Integer:
            integer = true;
            break;
        case Cell::Type::Real:
            real = true;
            break;
        case Cell::Type::Text:
            text = true;
            width = qMax(width, int(QString::fromUtf8(cell.bytes, cell.size).size()));
            break;
        case Cell::Type::Blob:
            blob = true;
            width = qMax(width, cell.size);
            break;
        case Cell::Type::Null:
            break;
        }
    }
    if (text)
        return ColumnInfo { name, ColumnKind::String, qMax(width, 1) };
    if (blob)
        return ColumnInfo { name, ColumnKind::Bytes, width };
    if (integer && !real)
        return ColumnInfo { name, ColumnKind::Integer, 0 };
    return ColumnInfo { name, ColumnKind::Float, 0 };
}

void bindParameter(sqlite3_stmt *statement, int index, const QVariant &value)
{
    const Cell cell = cellFromVariant(value);
    switch (cell.type) {
    case Cell::Type::Null:
        sqlite3_bind_null(statement, index);
        return;
    case Cell::Type::Integer:
        sqlite3_bind_int64(statement, index, cell.integer);
        return;
    case Cell::Type::Real:
        sqlite3_bind_double(statement, index, cell.real);
        return;
    case Cell::Type::Text:
        sqlite3_bind_text(
            statement, index, cell.bytes.data(), int(cell.bytes.size()), SQLITE_TRANSIENT);
        return;
    case Cell::Type::Blob:
        sqlite3_bind_blob(
            statement, index, cell.bytes.data(), int(cell.bytes.size()), SQLITE_TRANSIENT);
        return;
    }
}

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
        throw Error(QStringLiteral("Table '%1' is not a plain table name: the directory store "
                                   "opens only tables inside '%2'")
                        .arg(name, QDir::toNativeSeparators(directory)));
    const QString fileName
        = QFileInfo(trimmed).suffix().isEmpty() ? trimmed + QStringLiteral(".DB") : trimmed;
    const QString path = paradox::findFile(directory, fileName);
    if (path.isEmpty())
        throw Error(QStringLiteral("Table '%1' not found: no file %2 in '%3'")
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
        throw Error(QStringLiteral("SQL engine cannot start: ") + text);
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
        const Error error = d->sqliteError(QStringLiteral("SQL engine cannot start"));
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
        throw Error(QStringLiteral("Statement is empty"));
    const QByteArray rest = QByteArray(tail).trimmed();
    if (!rest.isEmpty() && rest != ";")
        throw Error(QStringLiteral("Statement holds more than one statement: '%1' follows the "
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
            throw Error(QStringLiteral("Parameter '%1' has no value")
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
                throw TableChangedError(
                    QStringLiteral("%1, each of the %2 times the statement read it; try "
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
