#pragma once
// What the Paradox reader, appender and index code share beyond table.h: the header decoder
// that takes the code page override into account, the code page text is read in, and the
// small facts and wordings their messages use. Not for use outside engine/paradox.
#include "engine/paradox/table.h"

namespace engine::paradox::detail {

// The code page a table's text is in: the override, else the header's, else 437 (level 3
// tables keep none; one level 4+ table seen holds 0).
int textCodePage(int headerCodePage, int codePageOverride);

// decodeHeader() with the field names read in textCodePage(header's, codePageOverride).
TableHeader decodeHeader(const QByteArray &bytes, const QString &fileName, int codePageOverride);

// A file offset as messages give it: 0x and lower-case hex digits.
QString hexOffset(qint64 offset);

// True for the types kept in the .MB file behind a descriptor (M, B, F, O, G).
bool isBlob(FieldType type);

// The whole of a small companion file (lock file, index); throws engine::Error with the
// system's text when it cannot be opened or read.
QByteArray readWholeFile(const QString &path);

} // namespace engine::paradox::detail
