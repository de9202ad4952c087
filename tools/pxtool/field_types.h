#pragma once
// The one-character type letters pxtool shows and accepts for Paradox field types.
#include "engine/paradox/table.h"

#include <QChar>
#include <optional>

namespace pxtool {

QChar typeLetter(engine::paradox::FieldType type);
// The type a letter names; nullopt for a letter that names none.
std::optional<engine::paradox::FieldType> typeFromLetter(QChar letter);
// "7.x", "4.x", "3.0" ... for the version byte at 0x39.
QString levelName(int fileVersion);

} // namespace pxtool
