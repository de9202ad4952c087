#pragma once
// What a store says about one column, and how values travel between stores and components.
// Values are QVariant: QString for text, double for floating point and currency, qint64 for
// integers, bool, QDate, QTime, QDateTime (always Qt::UTC, used as a zone-less date-time),
// QByteArray for bytes and blobs, engine::Decimal for packed decimal; an invalid QVariant is NULL.
#include <QList>
#include <QMetaType>
#include <QString>

namespace engine {

// The kinds of columns, named as the data-access layer names them in its messages.
enum class ColumnKind {
    String,
    SmallInt,
    Integer,
    AutoInc,
    Boolean,
    Float,
    Currency,
    BCD,
    Date,
    Time,
    DateTime,
    Bytes,
    Memo,
    FmtMemo,
    Blob,
    Graphic,
    Ole,
};

// "String", "Float", "Integer", ... as the type-mismatch message names a kind.
QString columnKindName(ColumnKind kind);

struct ColumnInfo
{
    QString name;
    ColumnKind kind = ColumnKind::String;
    int size = 0; // characters for String, bytes for Bytes, decimals for BCD; 0 otherwise
};
using ColumnList = QList<ColumnInfo>;

// A packed decimal delivered as such (ENABLE BCD=TRUE): the exact digits, "-12.50" style.
struct Decimal
{
    QString text;
    bool operator==(const Decimal &other) const { return text == other.text; }
};

} // namespace engine

Q_DECLARE_METATYPE(engine::Decimal)
