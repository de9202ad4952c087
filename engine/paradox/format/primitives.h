#pragma once
// The format's primitives, the one place each is written down (FORMAT.md sections 3, 5.1 and
// 6): little-endian header numbers, the sign-flipped big-endian numbers of records and index
// entries, NULL as all-zero bytes, the data block's header and where a block lies. Every
// decoder and encoder of the store builds on these. Private to the engine.
#include "engine/paradox/table.h"

#include <QtEndian>
#include <QtGlobal>

#include <bit>
#include <cstring>

namespace engine::paradox::layout {

// Header numbers: little-endian.
inline quint16 u16At(const char *p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

inline quint32 u32At(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
        | quint32(quint8(p[3])) << 24;
}

inline void putU16(char *p, quint32 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8 & 0xFF);
}

inline void putU32(char *p, quint32 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8 & 0xFF);
    p[2] = char(v >> 16 & 0xFF);
    p[3] = char(v >> 24 & 0xFF);
}

// A stored value is NULL when all its bytes are zero (FORMAT.md 5).
inline bool isNullValue(const uchar *bytes, int size)
{
    for (int i = 0; i < size; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

// Integers of 1 to 8 bytes in records and index entries: two's complement, big-endian, the top
// bit flipped, so that the bytes sort like the values (FORMAT.md 5.1).
inline qint64 flippedInteger(const uchar *bytes, int size)
{
    quint64 raw = 0;
    for (int i = 0; i < size; ++i)
        raw = raw << 8 | bytes[i];
    const quint64 sign = quint64(1) << (size * 8 - 1);
    raw ^= sign;
    return qint64((raw ^ sign) - sign);
}

inline void putFlippedInteger(qint64 value, char *out, int size)
{
    const int bits = size * 8;
    quint64 raw = quint64(value) & (bits == 64 ? ~quint64(0) : (quint64(1) << bits) - 1);
    raw ^= quint64(1) << (bits - 1);
    for (int i = size - 1; i >= 0; --i) {
        out[i] = char(raw & 0xFF);
        raw >>= 8;
    }
}

// Doubles: big-endian; a positive value has its top bit set, a negative one every bit
// inverted (FORMAT.md 5.1).
inline double flippedDouble(const uchar *bytes)
{
    quint64 raw = qFromBigEndian<quint64>(bytes);
    raw = raw & quint64(1) << 63 ? raw & ~(quint64(1) << 63) : ~raw;
    return std::bit_cast<double>(raw);
}

// Negative zero is written as +0.0 (80 00 ...): 7F FF ... is a value no other writer produces.
inline void putFlippedDouble(double value, char *out)
{
    if (value == 0)
        value = 0.0;
    quint64 raw = std::bit_cast<quint64>(value);
    raw = raw & quint64(1) << 63 ? ~raw : raw | quint64(1) << 63;
    qToBigEndian(raw, out);
}

inline bool isNullValue(const char *bytes, int size)
{
    return isNullValue(reinterpret_cast<const uchar *>(bytes), size);
}

inline qint64 flippedInteger(const char *bytes, int size)
{
    return flippedInteger(reinterpret_cast<const uchar *>(bytes), size);
}

inline double flippedDouble(const char *bytes)
{
    return flippedDouble(reinterpret_cast<const uchar *>(bytes));
}

// The 16-bit numbers of index entries and block hints (block numbers, row counts).
inline int flippedU16(const char *p)
{
    return int(flippedInteger(reinterpret_cast<const uchar *>(p), 2));
}

inline void putFlippedU16(char *p, int value)
{
    putFlippedInteger(value, p, 2);
}

// The length of an Alpha value: up to its first NUL byte, or the whole field (FORMAT.md 5.2).
inline int storedTextLength(const char *bytes, int size)
{
    const void *nul = std::memchr(bytes, 0, size_t(size));
    return nul ? int(static_cast<const char *>(nul) - bytes) : size;
}

// A BCD value: 17 bytes, a byte of sign and decimals and then 32 digits, of which the field's
// size byte gives how many are decimals (FORMAT.md 4, 5.6).
constexpr int BcdDigits = 32;

// The value of a field of the number kinds, as stored (FORMAT.md 5.1, 5.3, 5.4, 5.5): the one
// decoding of those bytes, which each caller turns into its own kind of value.
struct StoredNumber
{
    enum Kind : quint8 {
        Null,
        Integer, // Short, Long, AutoInc; Date: day number, 0001-01-01 = 1; Time: milliseconds
                 // into the day; Logical: 0 or 1
        Real, // Number, Currency; Timestamp: milliseconds, 0001-01-01 00:00 = one day
        BadLogical, // a Logical byte neither 0x80 nor 0x81 (in `integer`)
        NotANumber, // a type of another kind (Alpha, BCD, Bytes, blobs)
    };
    Kind kind = Null;
    qint64 integer = 0;
    double real = 0;
};

inline StoredNumber storedNumber(FieldType type, const uchar *bytes)
{
    StoredNumber n;
    switch (type) {
    case FieldType::Number:
    case FieldType::Currency:
    case FieldType::Timestamp:
        if (!isNullValue(bytes, 8)) {
            n.kind = StoredNumber::Real;
            n.real = flippedDouble(bytes);
        }
        return n;
    case FieldType::Short:
        if (!isNullValue(bytes, 2)) {
            n.kind = StoredNumber::Integer;
            n.integer = flippedInteger(bytes, 2);
        }
        return n;
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time:
        if (!isNullValue(bytes, 4)) {
            n.kind = StoredNumber::Integer;
            n.integer = flippedInteger(bytes, 4);
        }
        return n;
    case FieldType::Logical:
        if (bytes[0] != 0) {
            n.kind = bytes[0] == 0x80 || bytes[0] == 0x81 ? StoredNumber::Integer
                                                          : StoredNumber::BadLogical;
            n.integer = bytes[0] == 0x81 ? 1 : bytes[0] == 0x80 ? 0 : bytes[0];
        }
        return n;
    default:
        n.kind = StoredNumber::NotANumber;
        return n;
    }
}

// A data block (FORMAT.md 6): u16 next, u16 prev, s16 addDataSize = (records - 1) *
// recordSize (-recordSize when empty), then the records. Blocks are numbered from 1 and follow
// the header back to back.
constexpr int BlockNext = 0;
constexpr int BlockPrev = 2;
constexpr int BlockAddDataSize = 4;
constexpr int BlockHeaderSize = 6;

inline qint64 blockOffset(int headerSize, int blockSize, int number)
{
    return qint64(headerSize) + qint64(number - 1) * blockSize;
}

inline int storedAddDataSize(const char *block)
{
    return qint16(u16At(block + BlockAddDataSize));
}

// The records a block's addDataSize counts, before any check that they fit.
inline int countedRecords(int addDataSize, int recordSize)
{
    return addDataSize < 0 ? 0 : addDataSize / recordSize + 1;
}

inline int recordsPerBlock(int blockSize, int recordSize)
{
    return (blockSize - BlockHeaderSize) / recordSize;
}

} // namespace engine::paradox::layout
