#pragma once
// What the appending and creating tests share: reading a table through our reader and through
// pxlib (the independent reader), copying fixtures into a scratch directory, and walking the
// block chain by hand. Never for tables with an .MB file: pxlib aborts on those. pxlib is not
// built for Windows (ZE_HAVE_PXLIB undefined): there its comparisons are left out, said once.
#include "engine/paradox/table.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace paradoxtest {

// Every record through TableReader: values and raw bytes, in the table's order.
struct OurTable
{
    QList<QVariantList> values;
    QList<QByteArray> raw;
};
OurTable readOurs(const QString &path, const engine::paradox::OpenOptions &options = {});

// Every record through pxlib, as pxlib decodes it. `error` is set, and the rest left empty,
// when pxlib refuses the file.
struct PxValue
{
    bool isNull = true;
    long integer = 0; // Short, Long, AutoInc, Date (day number), Time (ms), Logical
    double number = 0; // Number, Currency, Timestamp (ms)
    QByteArray bytes; // Alpha (UTF-8), Bytes, BCD
};
struct PxTable
{
    QString error;
    int numRecords = 0;
    QList<QList<PxValue>> values;
    QList<QByteArray> raw;
};
PxTable readPxlib(const QString &path);

// Empty when pxlib sees the same records as our reader (always where it is not built), raw bytes
// and values alike (NULLs as our reader tells them: pxlib reports some as 0), else what differs,
// first difference only.
QString pxlibDisagreement(const QString &path);

// The records as pxlib finds them through the table's primary index (PX_read_primary_index and
// PX_add_primary_index, which checks the index's counts against the table), as raw bytes, into
// `records`; empty, or what pxlib refused. Where pxlib is not built, our reader's records.
QString pxlibThroughIndex(const QString &table, QList<QByteArray> &records);

// Copies every file of a fixture folder into `dir`, writable. False when the folder is absent.
bool copyFixture(const QString &fixtureFolder, const QString &dir);

// Copies a table file and its companions (same base name, any case) into `dir`, writable;
// the copy's path.
QString copyTableFiles(const QString &table, const QString &dir);

// The chain as stored: record counts of each block from firstBlock to next = 0.
struct Chain
{
    QList<int> blocks;
    QList<int> counts;
    int sum() const;
};
Chain walkChain(const QString &path);

QByteArray fileBytes(const QString &path);

// Overwrites `bytes` at `offset` of the file, failing the test when it cannot.
void patch(const QString &path, qint64 offset, const QByteArray &bytes);
// A 16-bit number as the format stores it, little-endian.
QByteArray le16(int v);

// Every file of a folder with its bytes, so that a test sees a file made, removed or changed.
QMap<QString, QByteArray> folderBytes(const QString &dir);
// Puts the folder back as `files` were, byte for byte, removing any other file.
void putFolderBack(const QString &dir, const QMap<QString, QByteArray> &files);

// Appends one row through a TableAppender of its own and closes it: empty, or the message of
// what was raised.
QString appendError(const QString &path, const QVariantList &row);

// Day number of a date as the format stores it (0001-01-01 = 1).
long dayNumber(const QDate &date);

} // namespace paradoxtest
