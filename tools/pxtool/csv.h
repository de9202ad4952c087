#pragma once
// The CSV that pxtool writes (dump, query) and reads (append): RFC 4180, UTF-8, a header row of
// field names. Numbers in the shortest form that reads back to the same double, dates
// YYYY-MM-DD, times HH:MM:SS.mmm, timestamps YYYY-MM-DD HH:MM:SS.mmm, logicals T/F, bytes and
// blobs other than memos as lowercase hex. NULL is an empty unquoted field; a present text is
// never empty, so "" (quoted, empty) only appears when a caller writes it on purpose.
#include "engine/column.h"
#include "engine/paradox/table.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QIODevice;

namespace pxtool::csv {

// One value as a CSV field, quoted when it holds , " CR or LF.
QByteArray formatValue(const QVariant &value);
// One text as a CSV field, quoted when it needs to be.
QByteArray quote(const QString &text);
// A whole line: the fields joined by commas, then CRLF.
QByteArray formatLine(const QList<QByteArray> &fields);
// A header row of `names`, then a line a row while `next()` is true, column i's value from
// `value(i)`. The text goes to `write` in pieces of some 64 KiB, so that a large table is
// never held whole.
void writeRows(const QStringList &names, const std::function<bool()> &next,
    const std::function<QVariant(int)> &value,
    const std::function<void(const QByteArray &)> &write);

// writeRows() of a Paradox table: its field names, then its records with the values `reader`
// decodes, but without a QVariant, QString or QDateTime per field: text, numbers, dates, times
// and logicals are formatted straight from the stored bytes. What it does not format itself
// (BCD, bytes, blobs, text with a byte the code page lacks, dates outside the years 1 to 9999,
// values out of range) it takes from the reader, which also raises the reader's errors.
void writeTable(
    engine::paradox::TableReader &reader, const std::function<void(const QByteArray &)> &write);

struct Field
{
    QString text;
    bool quoted = false;
    bool isNull() const { return text.isEmpty() && !quoted; }
};

// Splits CSV from a device into records, quoted fields spanning lines included.
class Reader
{
public:
    explicit Reader(QIODevice *device);
    // The next record into `fields`; false at the end of the input. Throws engine::Error
    // naming the line when a quoted field is not closed or the bytes are not UTF-8.
    bool next(QList<Field> &fields);
    // The line the last record started on, counting from 1.
    int line() const { return m_recordLine; }

private:
    QIODevice *m_device;
    int m_line = 1;
    int m_recordLine = 0;
};

// The value a field holds for a column of `kind`, in the format formatValue() writes; NULL
// for an empty unquoted field. Throws engine::Error quoting the text when it does not parse.
QVariant parseValue(const Field &field, engine::ColumnKind kind);

} // namespace pxtool::csv
