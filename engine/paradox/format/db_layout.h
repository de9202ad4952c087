#pragma once
// Header offsets shared by the writers, the checkers and createTable. Private to
// engine/paradox; the offsets and their meaning are in FORMAT.md section 3 and engine/README.md.
#include "paradox/format/primitives.h"

#include <QByteArray>
#include <QtGlobal>

namespace engine::paradox::layout {

// Fixed part of a .DB header, the fields the writers touch.
constexpr int RecordSize = 0x00; // u16
constexpr int HeaderSize = 0x02; // u16
constexpr int FileType = 0x04; // u8
constexpr int BlockSizeKiB = 0x05; // u8, block size in KiB
constexpr int NumRecords = 0x06; // u32
constexpr int UsedBlocks = 0x0A; // u16, blocks in use
constexpr int FileBlocks = 0x0C; // u16
constexpr int FirstBlock = 0x0E; // u16
constexpr int LastBlock = 0x10; // u16
constexpr int NumFields = 0x21; // u16
constexpr int PrimaryKeyFields = 0x23; // u16
constexpr int Encryption1 = 0x25; // u32
constexpr int SortOrder = 0x29; // u8
constexpr int ChangeCount1 = 0x2D; // u8
constexpr int WriteProtected = 0x38; // u8
constexpr int FileVersion = 0x39; // u8
constexpr int MaxBlocks = 0x3A; // u16
constexpr int AutoInc = 0x49; // u32, the last value handed out
constexpr int FirstFreeBlock = 0x4D; // u16
constexpr int HeaderEnd = 0x51; // u16, just past the sort-order name (level 4+)
constexpr int FixedPartSize = 0x58;
constexpr int LongLayoutSize = 0x78;

// An append rewrites this one range, 0x06..0x4C, in a single write: numRecords, the block
// counters, first and last block, changeCount1, maxBlocks and autoInc all lie inside it. The
// bytes between them are written back exactly as they were read under the lock.
constexpr int CommitStart = NumRecords;
constexpr int CommitEnd = AutoInc + 4;

inline quint16 u16At(const QByteArray &bytes, int offset)
{
    return u16At(bytes.constData() + offset);
}

inline quint32 u32At(const QByteArray &bytes, int offset)
{
    return u32At(bytes.constData() + offset);
}

} // namespace engine::paradox::layout
