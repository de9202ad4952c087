#pragma once
// The Paradox table-file store: reading, appending to and creating .DB files (with their .MB,
// .PX, .Xnn/.Ynn and .VAL companions). A TableReader streams records block by block so memory
// stays flat; a TableAppender writes each record through to the operating system before
// append() returns. Neither is safe to share between threads. Whichever opens a table first
// rolls back an append of ours that died part-way (a journal left beside the table) before it
// reads a byte of it. Layout notes: engine/README.md.
#include "engine/column.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace engine::paradox {

// Field type codes as stored in the header's field descriptors.
enum class FieldType : quint8 {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FmtMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    BCD = 0x17,
    Bytes = 0x18,
};

struct FieldDesc
{
    QString name;
    FieldType type = FieldType::Alpha;
    int size = 0; // the descriptor's size byte: bytes stored, or decimals for BCD
};

// Bytes a field takes in the record (17 for BCD whatever its decimals).
int storedSize(const FieldDesc &field);

// How a store opens its tables; the directory driver fills it from its parameter lines and
// the [Driver PARADOX] settings.
struct OpenOptions
{
    int codePageOverride = 0; // use this code page instead of the header's; 0 = the header's
    bool bcdAsDecimal = false; // ENABLE BCD=TRUE: deliver BCD as engine::Decimal, else double
    // OPEN MODE=READ ONLY: nothing is written, not even to roll back an unfinished append (a
    // table left with one is refused), no appender is opened, and no lock of ours is waited
    // for or held: a read is checked against appends instead (ScanMode).
    bool readOnly = false;
    // TIMEOUT: how long a lock that another process of ours holds is waited for before the
    // table is given up as busy (TableBusyError).
    int lockWaitMs = 30000;
};

// How a TableReader keeps its rows those of one moment while appenders of ours write.
enum class ScanMode {
    // A shared lock from the scan's first next() until it ends (next() gives false), rewind()
    // or the reader's end: appenders of ours wait for the whole scan. For scans read through at
    // once. An append by the same thread while one is under way is refused, not waited for.
    Held,
    // Each block read under a shared lock of its own, with the header checked against the one
    // read when the scan started: for cursors a program steps through between its own appends.
    // A keyed table that changed since raises TableChangedError; an unkeyed one may grow (its
    // rows are added after the ones counted then, which are all the reader delivers).
    PerBlock,
};

// The header fields readers and writers rely on (FORMAT.md section 3).
struct TableHeader
{
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0; // 0 keyed, 2 unkeyed
    int blockSize = 0; // bytes
    quint32 numRecords = 0;
    int usedBlocks = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int lastBlock = 0;
    int fileVersion = 0; // byte 0x39
    int primaryKeyFields = 0;
    int codePage = 0; // from the header; 0 when the level keeps none
    quint32 autoInc = 0;
    int firstFreeBlock = 0;
    bool encrypted = false;
    // Byte 0x55: 2 on many tables in referential-integrity links; in a secondary index's .X,
    // bit 0x10 marks it descending (FORMAT.md 3.1, 10.2).
    int flags55 = 0;
    int sortOrder = 0; // byte 0x29; the name below says which order it is (FORMAT.md 10.1)
    QString sortOrderName;
    QList<FieldDesc> fields;
    // The u16 after the names (level 4 and later, not encrypted), one per field: in a .DB the
    // field ids; in a secondary index's .X the table's field positions (1-based) of the indexed
    // fields, 0x8000 added for a descending one, then the .X's own positions. Empty otherwise.
    QList<int> fieldNumbers;
};

// Decodes a header from the first bytes of a .DB file. Throws FormatError naming fileName and
// the offset when the bytes end early or hold values the format does not define.
TableHeader decodeHeader(const QByteArray &bytes, const QString &fileName);

// The path of `name` inside `directory`, matched without regard to letter case (ESTOQUE.DB,
// estoque.db and Estoque.DB alike); empty when there is none.
QString findFile(const QString &directory, const QString &name);

// True when the journal beside the table at `path` ("<table file>-journal", see
// engine/README.md) holds the whole record of an append that is under way or did not finish:
// until a writer of ours puts its old bytes back, the table may read with part of that append
// in it. Reads the journal and nothing else, and changes nothing. Throws engine::Error with the
// system's text when the journal is there but cannot be read.
bool hasUnfinishedAppend(const QString &path);

// The column kind a field is delivered as (BCD is Float unless bcdAsDecimal).
engine::ColumnKind columnKind(const FieldDesc &field, const OpenOptions &options);

// Streams the records of one table in the table's own order (the block chain from the first
// block; key order for keyed tables), as the table was at one moment. Throws FormatError naming
// the file for malformed or truncated files and engine::Error for encrypted tables, files that
// cannot be opened and an unfinished append that cannot be rolled back (read-only, a folder or
// journal this user cannot write, files changed since). A writer that takes none of our locks
// (a program of the engine) is seen by the header and size changing during the scan: next()
// then raises TableChangedError, and the scan may be made again by a new reader.
class TableReader
{
public:
    explicit TableReader(
        const QString &path, const OpenOptions &options = {}, ScanMode mode = ScanMode::Held);
    ~TableReader();
    TableReader(const TableReader &) = delete;
    TableReader &operator=(const TableReader &) = delete;

    const TableHeader &header() const;
    const QString &path() const;
    engine::ColumnList columns() const;

    // Back to before the first record; the next scan reads the table as it is then.
    void rewind();
    // Moves to the next record; false, and no current record, past the last one.
    bool next();
    // Requires: next() returned true. The decoded value of one field; NULL is an invalid
    // QVariant. Text comes converted from the table's code page.
    QVariant value(int field) const;
    // Requires: next() returned true. The record's bytes as stored.
    QByteArray rawRecord() const;
    // Requires: next() returned true. The same bytes without a copy, valid until the next call
    // of next() or rewind().
    QByteArrayView recordBytes() const;
    // Requires: next() returned true. The record's place in the table's order, from 1.
    quint32 recordNumber() const;
    // The value of `field` in `record`, the bytes of record `number` of this table, read
    // earlier: as value() decodes it, with the same errors naming that record.
    QVariant value(int field, QByteArrayView record, quint32 number) const;
    // The code page text is decoded from: the override, else the header's, else 437.
    int textCodePage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Appends records to one table. Opening checks that the table can be appended to without
// leaving a companion stale, and refuses (engine::Error naming the table and the reason)
// otherwise, or when opened read-only. Each append() takes an operating-system lock on the
// table's files, reads the header again, checks the table's blocks and indexes as the reader
// would (once, and again whenever another writer has written since), writes the record and
// releases the lock; the write order keeps the file readable with or without the record if the
// process dies mid-way. close() syncs the file.
class TableAppender
{
public:
    explicit TableAppender(const QString &path, const OpenOptions &options = {});
    ~TableAppender(); // closes
    TableAppender(const TableAppender &) = delete;
    TableAppender &operator=(const TableAppender &) = delete;

    const TableHeader &header() const;
    engine::ColumnList columns() const;

    // What a new record holds before the program sets anything: the validity checks'
    // defaults where the table has them, NULL elsewhere. One value per field.
    QVariantList newRecord() const;
    // Stores one record (one value per field, as TableReader delivers them; a double or a
    // QString is accepted for any numeric or text field it fits). Throws engine::Error, and
    // writes nothing, when a value does not fit its field (text the code page cannot hold,
    // a number out of range), and the subtypes of error.h for keys, checks and locks.
    void append(const QVariantList &values);
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// What a new record of the table at `path` holds before the program sets anything, as
// TableAppender::newRecord() gives it (the .VAL's defaults, NULL elsewhere), found without
// opening the table for writing, so that a read-only connection can tell too. Throws as
// TableReader does, and FormatError for a .VAL it cannot decode.
QVariantList newRecordOf(const QString &path, const OpenOptions &options = {});

struct CreateOptions
{
    int level = 7; // 7 or 4
    int codePage = 1252;
    int blockSizeKiB = 2;
    // The sort order by name, with the byte the engine writes for it (FORMAT.md 10): ascii,
    // ANSIINTL, DBWINUS0, ANSII850, DBWINWE0, intl or intl850. Empty: ANSIINTL for code page
    // 1252, ascii for the others.
    QString sortOrder;
};

// Creates an empty unkeyed table; an existing file of that name is an error, and so is a sort
// order whose byte is not known.
void createTable(
    const QString &path, const QList<FieldDesc> &fields, const CreateOptions &options = {});

} // namespace engine::paradox
