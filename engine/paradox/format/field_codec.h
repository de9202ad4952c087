#pragma once
// Field values as the record stores them: big-endian with the sign flipped so that bytes sort
// like values and all-zero bytes mean NULL (FORMAT.md sections 4 and 5), and text in the
// table's code page. Works on byte buffers only; callers bound-check the record first.
#include "engine/paradox/table.h"
#include "paradox/format/text_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QVariant>

#include <memory>

namespace engine::paradox {

// Decodes one fixed-size field (not the blob part kept in the .MB file: blob fields decode to
// the leader's bytes only when the value lives entirely in the leader). NULL is an invalid
// QVariant. `bytes` holds storedSize(field) bytes.
QVariant decodeField(
    const FieldDesc &field, const char *bytes, const TextCodec &text, const OpenOptions &options);

// A date as ISO 8601 text, YYYY-MM-DD, in the calendar of FORMAT.md 5.3 (proleptic Gregorian,
// day 0 = 0000-12-31) with the standard's expanded years outside 0000..9999: astronomical
// numbering, so 0000 is 1 BC and -0001 is 2 BC, and a '+' before years past 9999. Qt numbers
// 1 BC as year -1 and writes no ISO text for such years at all.
QString isoDate(const QDate &date);

// Encodes one value into storedSize(field) bytes at `out`. An invalid QVariant writes NULL.
// Negative zero is written as +0.0 (80 00 ...): it reads back as zero, never as NULL. Throws
// engine::Error naming the field when the value cannot be held (too long, out of range,
// unmappable text, the wrong kind). Blob fields are refused here; the appender handles them.
void encodeField(const FieldDesc &field, const QVariant &value, char *out, const TextCodec &text);

} // namespace engine::paradox
