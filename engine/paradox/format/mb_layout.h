#pragma once
// Blob values: the descriptor at the end of a blob field in the record (FORMAT.md 5.9) and the
// blocks of the .MB file it points into (FORMAT.md 11), each fact written down once for the
// field decoder, the reader and createTable. Private to engine/paradox.
#include "paradox/format/primitives.h"

#include <QtGlobal>

namespace engine::paradox::layout::mb {

// A blob field of size n is a leader of n - 10 bytes, a copy of the value's first bytes (the
// whole value when it fits), then this little-endian descriptor.
constexpr int DescriptorSize = 10;
constexpr int DescriptorLocation = 0; // u32: the block's offset, the entry index in its low byte
constexpr int DescriptorLength = 4; // u32: the value's length, 0 for NULL
constexpr int DescriptorModification = 8; // u16
// The smallest blob fields: a memo keeps at least one byte of leader, the others may keep none.
constexpr int MinMemoSize = DescriptorSize + 1;
constexpr int MinBlobSize = DescriptorSize;

// The descriptor's location: the low byte the entry index, the rest the block's offset.
constexpr quint32 IndexMask = 0xFF;
// The index of a value that has a type-2 block of its own.
constexpr int SingleValueIndex = 0xFF;

constexpr int leaderSize(int fieldSize)
{
    return fieldSize - DescriptorSize;
}

inline quint32 storedLocation(const char *field, int fieldSize)
{
    return u32At(field + leaderSize(fieldSize) + DescriptorLocation);
}

inline quint32 storedLength(const char *field, int fieldSize)
{
    return u32At(field + leaderSize(fieldSize) + DescriptorLength);
}

// The .MB file is made of blocks of whole 4 KiB units, with no chain; each starts
// {u8 type, u16 size in units}.
constexpr qint64 BlockUnit = 4096;
constexpr int BlockType = 0; // u8
constexpr int BlockUnits = 1; // u16
constexpr int BlockHeadSize = 3;

constexpr int HeaderBlock = 0; // the block at 0
constexpr int SingleValueBlock = 2;
constexpr int SubAllocatedBlock = 3;
constexpr int FreeBlock = 4;

// A type-2 block: u32 length at 3, u16 modification number at 7, the value from 9.
constexpr int SingleValueLength = 3;
constexpr int SingleValueModification = 7;
constexpr int SingleValueData = 9;

// A type-3 block: a 12-byte head, then 64 five-byte entries {u8 offset / 16, u8 16-byte
// chunks, u16 modification number, u8 bytes used in the last chunk (1..16, 0 = deleted)}.
constexpr int FirstEntry = 12;
constexpr int EntrySize = 5;
constexpr int Entries = 64;
constexpr int EntryOffset = 0; // u8, in chunks from the block's start
constexpr int EntryChunks = 1; // u8
constexpr int EntryModification = 2; // u16
constexpr int EntryLastChunk = 4; // u8
constexpr int ChunkSize = 16;

constexpr qint64 entryAt(int index)
{
    return FirstEntry + qint64(EntrySize) * index;
}

// The header block, as createTable writes it: type 0, one unit, modification count 1 at 3,
// the bytes every engine-written .MB file has from 5 and at 0x29, and at 0x38 the start of
// the list the engine's files keep of their blocks, 02 10, which those files hold only when a
// type-3 block at 0x1000 follows; without blobs they hold zeros there.
inline constexpr unsigned char HeaderStart[] = { 0x00, 0x01, 0x00, 0x01, 0x00, 0x82, 0x73, 0x02,
    0x00, 0x29, 0x00, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x40, 0x00, 0x00, 0x08, 0x00 };
constexpr int HeaderConstant29 = 0x29;
inline constexpr unsigned char HeaderAt29[] = { 0xA1, 0x02 };
constexpr int HeaderBlockList = 0x38;
inline constexpr unsigned char HeaderBlockListStart[] = { 0x02, 0x10 };

} // namespace engine::paradox::layout::mb
