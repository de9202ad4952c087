#pragma once
// What the text codec, the field decoder (field_decode.cpp) and the field encoder
// (field_encode.cpp) share: the calendar (dates.h) and the wording of their messages. Private
// to engine/paradox.
#include "engine/paradox/table.h"
#include "paradox/format/dates.h"

#include <QCoreApplication>
#include <QString>

namespace engine::paradox::codec_detail {

using dates::MSecsPerDay;

inline QString hexByte(uchar byte)
{
    return QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

inline QString fieldSubject(const FieldDesc &field)
{
    return QCoreApplication::translate("Paradox", "Field '%1'").arg(field.name);
}

// A field type as messages name it ("Alpha", "Long", ...).
QString typeName(FieldType type);

} // namespace engine::paradox::codec_detail
