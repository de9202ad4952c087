/*
 * Serves the rows of a Paradox table to SQLite through the callbacks of a virtual table cursor.
 * filter() picks the way to the rows from the access plan: records streamed from a TableReader,
 * the same records sorted into groups first, or a Snapshot of the table in memory, walked row by
 * row or along an index chain. advance() then steps to the next row, and column() hands over its
 * values, decoded from the raw record by decodeInto() or taken from the snapshot. Which members of
 * the cursor are set tells the path in use, and advance() tests them in a fixed order: sorter,
 * reader, chain, snapshot. Snapshot and text table hang on the VirtualTable and are shared by its
 * cursors; a snapshot counts only while its generation equals the context's.
 */
#include "paradox/sql/virtual_table.h"

#include "engine/error.h"
#include "paradox/format/dates.h"
#include "paradox/format/field_codec.h"
#include "paradox/format/header.h"
#include "paradox/format/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace engine::paradox_sql {

using paradox::layout::flippedDouble;
using paradox::layout::flippedInteger;
using paradox::layout::isNullValue;
namespace dates = paradox::dates;

// ---------------------------------------------------------------------------------------------
// Fast decoding of the fields a scan delivers most: the record layout and encodings of
// engine/paradox/FORMAT.md sections 4 and 5. Everything else goes through the reader's own
// decoder.

// The code pages whose every byte is one character, so that text can be converted byte by
// byte from a table built once per file.
bool isSingleByteCodePage(int codePage)
{
    // A page not listed here, such as the multi-byte 932, leaves text fields to the reader's
    // decoder: slower, with the same values. A page with multi-byte characters must not be added,
    // since decodeInto() maps each byte by itself.
    static const int pages[] = { 437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 864, 865,
        866, 869, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258 };
    return std::find(std::begin(pages), std::end(pages), codePage) != std::end(pages);
}

// Fills table->utf8 with the UTF-8 text of each byte from 1 to 255 and, if the code page allows
// it, turns on the fast path for the Alpha plans. Until this has run those plans are not fast, so
// callers check textTableReady before they start to decode.
void buildTextTable(VirtualTable *table)
{
    // Set before the work and not after it: a code page that cannot be used is then tried once,
    // and not again for each scan.
    table->textTableReady = true;
    // The code page the reader converts text from.
    const int codePage = paradox::detail::textCodePage(
        table->header.codePage, table->context->options.codePageOverride);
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
            // An empty entry marks a byte the code page lacks. decodeInto() hands a field with
            // such a byte to the reader, which raises the error.
            table->utf8[byte].clear();
        }
        // Only bytes below 0x80 count here: each must decode to itself. What the upper half
        // decodes to has no effect on the flag.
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

// A stored number as SQLite holds it: dates and times as Julian day numbers and fractions of a
// day, logicals as 0 and 1. False for a value the reader refuses, which it then raises.
bool storeNumber(FieldType type, const paradox::layout::StoredNumber &n, Cell &cell)
{
    using paradox::layout::StoredNumber;
    // A false return is no error yet: decodeInto() then falls through to the reader's decoder,
    // which raises it with its own message.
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
    case FieldType::Date:
        // The range is checked before the conversion, so that the Julian day is computed only for
        // days the calendar covers.
        if (n.integer < dates::FirstDay || n.integer > dates::LastDay)
            return false;
        cell.type = Cell::Type::Real;
        cell.real = julianFromMSecs(dates::msecsSinceYearOne(n.integer));
        return true;
    case FieldType::Timestamp:
        // Written as a negated range and not as two "outside" tests, because a NaN fails every
        // comparison: this way it is refused too, and does not reach llround(), whose result for a
        // NaN is unspecified.
        if (!(n.real >= dates::FirstTimestamp && n.real < dates::EndOfTimestamps))
            return false;
        cell.type = Cell::Type::Real;
        cell.real = julianFromMSecs(dates::timestampSinceYearOne(std::llround(n.real)));
        return true;
    case FieldType::Time:
        if (n.integer < 0 || n.integer >= MSecsPerDay)
            return false;
        cell.type = Cell::Type::Real;
        // A time is a fraction of a day: noon is 43,200,000 ms of 86,400,000, which gives 0.5. The
        // check above keeps the result from 0 up to, but not including, 1.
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

// Decodes one field of a record into `cell`; `reader` decodes what the fast path leaves (BCD,
// bytes, blobs, text with bytes the code page lacks, out-of-range dates): its current record,
// or record `number` of the table when that is not 0.
void decodeInto(VirtualTable *table, const FieldPlan &plan, const char *record,
    const paradox::TableReader &reader, int column, Cell &cell, std::string *textOut,
    const char **textData, int *textSize, quint32 number = 0)
{
    // With a number the reader decodes the bytes passed in, as a grouped scan needs: its reader
    // has long moved past the record. Without one it decodes the record it stands on, so `record`
    // must then be that same record.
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
            // A text field without characters is NULL and not an empty string; fastCheck() keeps
            // to the same rule.
            if (length == 0) {
                cell.type = Cell::Type::Null;
                return;
            }
            // Plain ASCII is the same in UTF-8, so a caller that passes textData gets a pointer
            // straight into the record and nothing is copied. That pointer lasts only as long as
            // the record's bytes do.
            bool ascii = true;
            for (int i = 0; i < length && ascii; ++i)
                ascii = bytes[i] < 0x80;
            cell.type = Cell::Type::Text;
            if (ascii && textData) {
                *textData = reinterpret_cast<const char *>(bytes);
                *textSize = length;
                return;
            }
            // Text that needs converting is built in the caller's buffer when textData is given,
            // otherwise in the cell. With textData the cell carries only the type, and the text
            // must be read through the pointer and size.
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
                    // The slow path leaves its text in the cell, so it is moved to where the
                    // caller looks for it; the part already converted into textOut is overwritten.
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
            // A refused value leaves the switch and goes on to the slow path below, as does every
            // field whose plan is not fast.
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

// Tells which types storeNumber() can turn into a cell from the stored bytes alone. A type added
// here needs a case there as well; without one each of its values would take the fast attempt and
// then the slow path.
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

int openCursor(sqlite3_vtab *vtab, sqlite3_vtab_cursor **out)
{
    auto *cursor = new Cursor;
    // SQLite knows only the embedded base, and the callbacks cast it back to Cursor. That works
    // only while `base` is the first member.
    cursor->table = reinterpret_cast<VirtualTable *>(vtab);
    *out = &cursor->base;
    return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor *base)
{
    // The object must be deleted as a Cursor: its destructor lets go of the reader, the sorter
    // with its scratch file, and the cursor's share of the snapshot.
    delete reinterpret_cast<Cursor *>(base);
    return SQLITE_OK;
}

// Gives the table's snapshot, reading the table into a new one when there is none or the context's
// generation has moved on. The result is shared: a cursor still on an older snapshot keeps that
// one alive while the table already points to the new one.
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
        // A fresh object for each attempt, so that rows of a broken-off read cannot mix with those
        // of the next one.
        auto snapshot = std::make_shared<Snapshot>();
        snapshot->generation = context->generation;
        // Only used columns are decoded and stored. With columns 0 and 3 of five in use, slotOf
        // becomes 0, -1, -1, 1, -1 and the width is 2, so each row takes two cells.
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
                    // The bytes may lie in the record, in `scratch` or in the cell, all of which
                    // the next field or record overwrites. The value therefore has to be stored
                    // before the loop goes on.
                    value.bytes = cell.type == Cell::Type::Blob ? cell.bytes.data() : text;
                    value.size = cell.type == Cell::Type::Blob ? int(cell.bytes.size()) : size;
                    snapshot->cells.push_back(store(value, snapshot->bytes));
                }
                ++snapshot->rows;
            }
        } catch (const TableChangedError &) {
            // Attempts count from 1, so at most MaxReads reads are made before the error goes to
            // the caller. Other errors are not caught here and end the reading at once.
            if (attempt >= MaxReads)
                throw;
            continue;
        }
        // Published only when complete: a read that throws leaves table->snapshot as it was.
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

// Brings a value into the form in which equal values have equal keys. Integers and reals both
// become doubles, so that 5 finds 5.0. NULL and NaN give no key: they equal nothing, so their rows
// stay out of the index.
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
    // Folds the upper half of the hash into the 32 bits that are kept. The widening to quint64
    // keeps the shift by 32 defined where size_t has only 32 bits.
    return quint32(hash ^ (quint64(hash) >> 32));
}

// The slot of `key` in `index`: the one holding its rows, or the free one where it would go.
std::size_t bucketFor(
    const Snapshot &snapshot, const Snapshot::Index &index, const Key &key, quint32 hash)
{
    // The number of buckets is a power of two, so the mask replaces a division. With 16 buckets
    // and hash 0x23 the search starts at slot 3, goes on to 4 and 5, and wraps from 15 to 0. It
    // ends because indexOf() leaves at least half of the slots free.
    const std::size_t mask = index.buckets.size() - 1;
    // Numbers are compared by their bit patterns. That agrees with == only because 0.0 and -0.0
    // were made one and NaN was left out before, so a caller that fills a Key by hand must see to
    // it too.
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
        // For text the bucket's key packs the place of the bytes in snapshot.bytes, in the upper
        // 32 bits, with their length in the lower 32: offset 100 and length 7 are stored as 100 <<
        // 32 | 7.
        const std::size_t size = std::size_t(bucket.key & 0xFFFFFFFF);
        if (size == key.bytes.size()
            && std::memcmp(snapshot.bytes.data() + (bucket.key >> 32), key.bytes.data(), size) == 0)
            return slot;
    }
}

// Builds the hash index of one column on its first lookup and gives the same one after that. Each
// distinct key has one bucket, whose `head` starts a chain through `next` of the rows holding it.
// Row numbers are stored plus one, so that 0 can mean both a free bucket and the end of a chain.
const Snapshot::Index &indexOf(Snapshot &snapshot, int column)
{
    Snapshot::Index &index = snapshot.indexes[std::size_t(column)];
    if (index.built)
        return index;
    // At least twice as many buckets as rows, which keeps probing short and guarantees a free
    // slot: 100 rows get 256 buckets, as 128 is still below 200.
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
        // Only the first row met for a key fills in the bucket; later rows with an equal key just
        // go in front of the chain.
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
    // Set last, so that a build cut short by an exception is started afresh at the next lookup.
    index.built = true;
    return index;
}

// The value of `column` in the cursor's current row, for a filter.
Value currentValue(Cursor *cursor, int column)
{
    // A reader means that the row is a raw record, streamed or grouped; otherwise it is a row of
    // the snapshot.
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
    // The cell ends with this function, so a blob is copied into filterScratch. Text already lies
    // there or in the record. Either way the value holds only until the next call for this cursor.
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
    // A NaN is neither less nor greater and would come out as equal, so both callers rule it out
    // before they get here.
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
        // An operator not handled here lets the row through and does not drop it.
        return true;
    }
}

// False when SQLite would find the row fails a filter: a comparison with NULL, numbers with
// numbers, text with text (BINARY). Other pairs are SQLite's to convert and compare, and pass.
// The outcome of a filter checked on the record's bytes: 1 passes, 0 fails, -1 for the
// general check (a value the fast path does not decode).
int fastCheck(const Cursor *cursor, const FilterValue &value)
{
    // Needs cursor->record to point at a whole record; passes() makes sure of that before it
    // calls.
    const FieldPlan &field = cursor->table->plans[std::size_t(value.constraint.column)];
    const uchar *bytes = reinterpret_cast<const uchar *>(cursor->record) + field.offset;
    switch (value.fast) {
    case FilterValue::Fast::AsciiText: {
        // Equal only to the same ASCII bytes, as no other byte of the code page decodes to
        // ASCII; a byte above 0x7F goes to the decoder, which reports one it lacks.
        const int size = field.desc.size;
        // The operator needs no look, as filter() picks this check for equality only. In a field
        // of five bytes holding "AB" the loop stops at i = 2: the value "AB" passes, while "A" and
        // "ABC" fail on length before any bytes are compared.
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
        // A comparison with NULL is never true, whatever the operator, so the row fails at once.
        if (isNullValue(bytes, 8))
            return 0;
        double number = flippedDouble(bytes);
        if (value.fast == FilterValue::Fast::Timestamp) {
            // Left to the general check, where the reader gets to raise the error for a timestamp
            // out of range. A plain 0 would drop the row without a word.
            if (!(number >= dates::FirstTimestamp && number < dates::EndOfTimestamps))
                return -1;
            // Converted by the same steps as in storeNumber(), so that the filter compares exactly
            // the number SQLite would be given for the field.
            number = julianFromMSecs(dates::timestampSinceYearOne(std::llround(number)));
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
        // Such a constraint has done its work in filter(), where text given for a date column is
        // refused; there is nothing to compare per row.
        if (value.constraint.textRefusedOnly)
            continue;
        // The check on raw bytes needs a record. A snapshot row has none, which is why filter()
        // drops the cursor's snapshot before it streams.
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
            // Compares the common part first and lets the length decide a tie: "AB" against "ABC"
            // has two equal bytes and then counts as less, being shorter.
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
    // Tested before the reader, because a grouped scan keeps its reader for decoding although it
    // has been read to the end. An entry is the group key, the record number and the record, in
    // that order, and stays valid until the sorter's next call. Filters were applied before
    // sorting.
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
            // Counts each record read, also those that fail the filters, so a row's id does not
            // depend on the filters in use.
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
        // With rows 4 and 9 in a chain the head is 5, next[4] is 10 and next[9] is 0: the cursor
        // goes to row 4, then to row 9, then to the end. A head of 0, for a value not found, ends
        // it at once.
        cursor->eof = next == 0;
        if (!cursor->eof)
            cursor->row = next - 1;
        return;
    }
    // Starts one past the current row except on the first call, when row 0 itself has still to be
    // checked.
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
    // The sorter compares keys byte by byte, so values SQLite takes as equal must get equal bytes
    // here, or one group would come out in pieces. Text "AB", NUL, "x" becomes "AB" and two NULs.
    // Only the key is changed; the record behind it keeps its own bytes.
    std::memcpy(out, bytes, std::size_t(size));
    if (field.type == FieldType::Alpha) {
        if (const void *nul = std::memchr(out, 0, std::size_t(size)))
            std::memset(const_cast<void *>(nul), 0,
                std::size_t(size) - std::size_t(static_cast<const char *>(nul) - out));
    } else if (field.type == FieldType::Number || field.type == FieldType::Currency) {
        // 0.0 and -0.0 differ in their stored bytes, and NaN has many forms. Both zeros get the
        // stored form of 0.0, and each NaN gets eight zero bytes, as NULL does.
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
    // Key, record number and whole record: a key of 10 bytes and a record of 60 make an entry of
    // 74, with 4 bytes for the number. Only the key takes part in sorting, and equal keys keep the
    // table's order.
    const int entrySize = keySize + int(sizeof cursor->number) + recordSize;
    auto sorter = std::make_unique<RecordSorter>(entrySize, keySize);
    paradox::TableReader &reader = *cursor->reader;
    while (reader.next()) {
        cursor->record = reader.recordBytes().data();
        // cursor->number must still be 0 here, as filter() left it, so that a filter needing the
        // slow path decodes the reader's current record.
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
        // Kept with the record so that the reader can later decode the entry's bytes as that
        // record. advance() reads it back by the size of cursor->number, so the two types must
        // stay equally wide.
        const quint32 number = reader.recordNumber();
        std::memcpy(out, &number, sizeof number);
        std::memcpy(out + sizeof number, cursor->record, std::size_t(recordSize));
    }
    sorter->finish();
    // Handed over only after finish(): from here on advance() takes its rows from the sorter.
    cursor->sorter = std::move(sorter);
    cursor->groupKeySize = keySize;
}

// Starts a scan and puts the cursor on its first row; SQLite may call it many times on one cursor,
// so everything left from the last scan is reset. idxNum selects the plan. A plan with a lookup
// column goes through the snapshot's index. One without it streams from the file, unless a current
// snapshot is already there.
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
        // The elements are used again from scan to scan, so members may still hold old values.
        // `type` tells which of integer, real and text counts, and `fast` is set anew for each
        // filter.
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
            // A value with a NUL is left out, since a stored field ends at its first NUL and
            // fastCheck() reads no further. Bytes above 0x7F are left out because the field would
            // have to be decoded to compare them.
            if (type == FieldType::Alpha && value.type == SQLITE_TEXT
                && value.constraint.op == SQLITE_INDEX_CONSTRAINT_EQ
                && std::all_of(value.text.begin(), value.text.end(),
                    [](char c) { return uchar(c) < 0x80 && c != 0; })) {
                if (!table->textTableReady)
                    buildTextTable(table);
                // Known only once the text table is built. If the code page gives other characters
                // to ASCII bytes, equal bytes do not mean equal text, and the general check has to
                // decide.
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
        // A single pass over the table is streamed and builds no snapshot; only lookups are worth
        // reading the whole table into memory.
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
            // The index lives in the snapshot, which the cursor holds on to; `chain` points into
            // it and is cleared at the start of each filter() call.
            const Snapshot::Index &index = indexOf(*cursor->snapshot, column);
            const bool textColumn = textKind(table->columns.at(column).kind);
            Key key;
            // Stays false when the value's type does not fit the column, such as text against a
            // number or any blob. The chain is then null and advance() walks all of the snapshot's
            // rows.
            bool byKey = false;
            switch (sqlite3_value_type(argv[0])) {
            case SQLITE_NULL:
                // Nothing equals NULL, so the scan is over before it starts.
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
                    // The same step as in keyOf(): -0.0 becomes 0.0, as bucketFor() compares bits.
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
        // Exceptions must not pass through SQLite, which is C code; fail() turns the current one
        // into the code returned.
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
        // Fields are decoded only when SQLite asks for them, so columns nobody reads cost nothing
        // on this path. SQLITE_TRANSIENT makes SQLite copy the text, which may lie in the record
        // or in `scratch` and is gone after the next row or field.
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
        // A column's error reaches the statement through its result context, so the message is set
        // there as well as on the table.
        sqlite3_result_error(result, table->base.zErrMsg, -1);
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *out)
{
    // Both count from 1: the first record streamed and row 0 of the snapshot have the id 1. In a
    // grouped scan advance() has set rowid to the record number kept in the entry, since the order
    // of delivery says nothing about the place in the table.
    auto *cursor = reinterpret_cast<Cursor *>(base);
    *out = cursor->reader ? cursor->rowid : sqlite3_int64(cursor->row) + 1;
    return SQLITE_OK;
}

} // namespace engine::paradox_sql
