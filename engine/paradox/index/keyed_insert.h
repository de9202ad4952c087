#pragma once
// Where a record goes in a keyed table and what that changes: the data block its key belongs
// in (split in two when full), the neighbours' links, the table header and the primary index
// (.PX) records from the data block up to the root. Only plans: nothing is written here, and
// a duplicate key or a table and index that disagree are refused before anything is.
// Private to engine/paradox.
#include "engine/error.h"
#include "engine/paradox/table.h"
#include "paradox/append/journal.h"
#include "paradox/index/primary_index.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace engine::paradox {

class TextCodec;

// What one appender keeps of a keyed file between its appends: blocks as the file holds
// them and, for an index file, its whole header. It is only good while nobody else writes the
// file; the appender checks that under its lock before each append (every file's header, size
// and identity as it left them, and no program of the engine in the directory) and empties the
// cache otherwise.
struct FileCache
{
    QHash<int, QByteArray> blocks;
    QByteArray header; // an index file's whole header, once read
    QByteArray decodedFrom; // the header bytes `decoded` was made of
    IndexHeader decoded;
    int limit = 0; // blocks kept at most
    int headerSize = 0; // the file's geometry, set by whoever fills the cache
    int blockSize = 0;

    void clear()
    {
        blocks.clear();
        header.clear();
        decodedFrom.clear();
    }
    // Makes the cached bytes those of the file once `w` is written.
    void apply(const PlannedWrite &w);
    // The file's `size` bytes from `offset`, past the header, when the kept blocks hold them all.
    std::optional<QByteArray> read(qint64 offset, qint64 size) const;
};

struct KeyedTable
{
    QString name; // the subject of messages
    const TableHeader *header = nullptr;
    // The order of the leading primaryKeyFields fields; none: ascending under the header's
    // sort order.
    const KeyOrder *order = nullptr;
    const TextCodec *codec = nullptr;
    OpenOptions options;
    JournalFile data; // the keyed file: a .DB, or a secondary index's .X
    JournalFile index; // its index: the .PX, or the .Y
    int dataFile = 0; // their numbers in the plan's list of files
    int indexFile = 1;
    QByteArray indexFixed; // the index's bytes 0x00..0x57 read under the lock; empty: read them
    FileCache *dataCache = nullptr; // none: every block is read from the file
    FileCache *indexCache = nullptr;
};

// A record whose place the collation of the table's sort order does not decide (a comparison
// with a neighbour involves bytes whose order is not established, FORMAT.md 10.1).
class UnplacedKeyError : public ErrorKind<UnplacedKeyError>
{
public:
    using ErrorKind::ErrorKind;
};

// Where planKeyedInsert() put the record, and the rows a split moved to another block (in
// key order), for the block-number hints of secondary indexes.
struct InsertedAt
{
    int block = 0;
    QList<QByteArray> moved;
    int movedTo = 0;
};

// The writes that insert `record` (its key in the leading fields) into the table whose fixed
// header (0x00..0x77) was read under the lock as `fixed`. `fixed` comes back with the new
// record count, block counters, first and last block; the caller adds the change counter and
// the autoincrement counter and plans its commit range (0x06..0x4C) last.
// Throws KeyViolationError when the key is in the table, UnplacedKeyError when its place cannot
// be decided, and FormatError when the table, its blocks and its index disagree.
QList<PlannedWrite> planKeyedInsert(const KeyedTable &table, QByteArray &fixed,
    const QByteArray &record, InsertedAt *inserted = nullptr);

// The writes that set the hint, the last 2 bytes of the record whose key is `key`, of a
// secondary index's .X (`table`) to `hint`, reading the files as they will be once `before`
// is written. Throws FormatError naming the index when the record is not there.
QList<PlannedWrite> planHintUpdate(
    const KeyedTable &table, const QList<PlannedWrite> &before, const QByteArray &key, int hint);

} // namespace engine::paradox
