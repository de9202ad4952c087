/*
 * Maps each column kind to a fixed English name, spelled like its enumerator and not passed
 * through translation.
 */
#include "engine/column.h"

namespace engine {

QString columnKindName(ColumnKind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added to ColumnKind without a name.
    switch (kind) {
    case ColumnKind::String:
        return QStringLiteral("String");
    case ColumnKind::SmallInt:
        return QStringLiteral("SmallInt");
    case ColumnKind::Integer:
        return QStringLiteral("Integer");
    case ColumnKind::AutoInc:
        return QStringLiteral("AutoInc");
    case ColumnKind::Boolean:
        return QStringLiteral("Boolean");
    case ColumnKind::Float:
        return QStringLiteral("Float");
    case ColumnKind::Currency:
        return QStringLiteral("Currency");
    case ColumnKind::BCD:
        return QStringLiteral("BCD");
    case ColumnKind::Date:
        return QStringLiteral("Date");
    case ColumnKind::Time:
        return QStringLiteral("Time");
    case ColumnKind::DateTime:
        return QStringLiteral("DateTime");
    case ColumnKind::Bytes:
        return QStringLiteral("Bytes");
    case ColumnKind::Memo:
        return QStringLiteral("Memo");
    case ColumnKind::FmtMemo:
        return QStringLiteral("FmtMemo");
    case ColumnKind::Blob:
        return QStringLiteral("Blob");
    case ColumnKind::Graphic:
        return QStringLiteral("Graphic");
    case ColumnKind::Ole:
        return QStringLiteral("Ole");
    }
    // Reached only by a value that matches no case, such as an out-of-range integer cast to
    // ColumnKind; the caller still gets printable text.
    return QStringLiteral("Unknown");
}

} // namespace engine
