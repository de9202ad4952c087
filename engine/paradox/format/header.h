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

// The records data block `number` holds by its header (FORMAT.md 6), checked the way every
// reader of ours takes them: `bytes` are the first `got` bytes read at `start`, its offset, in a
// file of `fileSize` bytes (the last block of a file may end right after its records). Throws
// FormatError, subject `fileName`, for a block the file does not reach, an addDataSize that is
// neither empty nor a whole number of records that fit, and records past what was read.
int blockRecords(const char *bytes, qint64 got, int number, qint64 start, qint64 fileSize,
    const TableHeader &header, const QString &fileName);

// Throws the FormatError a reader raises when the chain goes on from block `previous` to
// `number` (0 when it ends) with `delivered` of the header's `numRecords` rows read: an end
// before them, a block past the header's `fileBlocks`, one already `visited`.
void checkChainStep(int number, int previous, quint32 delivered, const TableHeader &header,
    bool visited, const QString &fileName);

} // namespace engine::paradox::detail
