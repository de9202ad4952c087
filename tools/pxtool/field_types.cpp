#include "tools/pxtool/field_types.h"

#include <QString>

namespace pxtool {

using engine::paradox::FieldType;

namespace {

struct Letter
{
    FieldType type;
    char letter;
};

constexpr Letter Letters[] = {
    { FieldType::Alpha, 'A' },
    { FieldType::Date, 'D' },
    { FieldType::Short, 'S' },
    { FieldType::Long, 'I' },
    { FieldType::Currency, '$' },
    { FieldType::Number, 'N' },
    { FieldType::Logical, 'L' },
    { FieldType::Memo, 'M' },
    { FieldType::Blob, 'B' },
    { FieldType::FmtMemo, 'F' },
    { FieldType::Ole, 'O' },
    { FieldType::Graphic, 'G' },
    { FieldType::Time, 'T' },
    { FieldType::Timestamp, '@' },
    { FieldType::AutoInc, '+' },
    { FieldType::BCD, '#' },
    { FieldType::Bytes, 'Y' },
};

} // namespace

QChar typeLetter(FieldType type)
{
    for (const Letter &entry : Letters) {
        if (entry.type == type)
            return QLatin1Char(entry.letter);
    }
    return QLatin1Char('?');
}

std::optional<FieldType> typeFromLetter(QChar letter)
{
    for (const Letter &entry : Letters) {
        if (QLatin1Char(entry.letter) == letter.toUpper())
            return entry.type;
    }
    return std::nullopt;
}

QString levelName(int fileVersion)
{
    if (fileVersion == 3)
        return QStringLiteral("3.0");
    if (fileVersion == 4)
        return QStringLiteral("3.5");
    if (fileVersion >= 5 && fileVersion <= 9)
        return QStringLiteral("4.x");
    if (fileVersion == 10 || fileVersion == 11)
        return QStringLiteral("5.x");
    if (fileVersion == 12)
        return QStringLiteral("7.x");
    return QStringLiteral("unknown");
}

} // namespace pxtool
