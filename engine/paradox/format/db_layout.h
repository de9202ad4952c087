#pragma once
// The header of a .DB (FORMAT.md 3), each offset written down once: the header decoder, the
// reader, the appenders, createTable and the index checks all take them from here, so that a
// fix to one reaches every reader and writer. The .PX, .X and .Y files start with the same
// fixed part; what only they keep there is in px_layout.h and x_layout.h. The data blocks
// that follow the header are in primitives.h. Private to engine/paradox.
#include "paradox/format/primitives.h"

#include <QByteArray>
#include <QtGlobal>

namespace engine::paradox::layout {

// Fixed part, 0x00-0x57, in every file of a table at every level (FORMAT.md 3.1).
constexpr int RecordSize = 0x00; // u16
constexpr int HeaderSize = 0x02; // u16
constexpr int FileType = 0x04; // u8, one of file_type below
constexpr int BlockSizeKiB = 0x05; // u8, block size in KiB
constexpr int NumRecords = 0x06; // u32
constexpr int UsedBlocks = 0x0A; // u16, blocks in use
constexpr int FileBlocks = 0x0C; // u16
constexpr int FirstBlock = 0x0E; // u16
constexpr int LastBlock = 0x10; // u16
constexpr int NumFields = 0x21; // u16
constexpr int PrimaryKeyFields = 0x23; // u16
constexpr int Encryption1 = 0x25; // u32, the short layout's encryption code
constexpr int SortOrder = 0x29; // u8
constexpr int ChangeCount1 = 0x2D; // u8
constexpr int ChangeCount2 = 0x2E; // u8, an .X carries its table's
constexpr int WriteProtected = 0x38; // u8
constexpr int FileVersion = 0x39; // u8, the level (FORMAT.md 2)
constexpr int MaxBlocks = 0x3A; // u16
constexpr int DataFileMark = 0x3E; // u16, 0x0F1F in every .DB and .X
constexpr int AutoInc = 0x49; // u32, the last value handed out
constexpr int FirstFreeBlock = 0x4D; // u16
constexpr int HeaderEnd = 0x51; // u16, just past the sort-order name (level 4+)
constexpr int Flags55 = 0x55; // u8, an .X's index flags (x_layout.h)
constexpr int LongLayoutMark = 0x56; // u16, 0x0020 in every long-layout .DB and .X
constexpr int FixedPartSize = 0x58;

// The values seen at DataFileMark and LongLayoutMark, which createTable writes.
constexpr quint16 DataFileMarkValue = 0x0F1F;
constexpr quint16 LongLayoutMarkValue = 0x0020;
// Encryption1 of every long-layout .DB and .X; their encryption code is Encryption2.
constexpr quint32 LongLayoutEncryption1 = 0xFF00FF00u;

// Extension, 0x58-0x77, in the long layout only (FORMAT.md 3.2).
constexpr int FileVerId2 = 0x58; // u16, fileVerId()
constexpr int FileVerId3 = 0x5A; // u16, the same
constexpr int Encryption2 = 0x5C; // u32
constexpr int FileUpdateTime = 0x60; // u32, the structure's stamp, which the .VAL copies
constexpr int HiFieldId = 0x64; // u16, above every field id given
constexpr int NamesEnd = 0x66; // u16, the end of the field names, counted from 0x58
constexpr int DosCodePage = 0x6A; // u16
constexpr int Byte6C = 0x6C; // u8, 1 (2 on four tables)
constexpr int Byte6D = 0x6D; // u8, 1
constexpr int NumbersEnd = 0x6E; // u16, the end of the field numbers, counted from 0x58
constexpr int LongLayoutSize = 0x78;

// The headers we write take a multiple of this, as every long-layout header seen does
// (FORMAT.md 3); the reader goes by HeaderSize alone.
constexpr int HeaderSizeStep = 2048;

// The bytes to read for the structure's stamp: a header shorter than that has none.
constexpr int StampEnd = FileUpdateTime + 4;

// An append rewrites this one range, 0x06..0x4C, in a single write: numRecords, the block
// counters, first and last block, changeCount1, maxBlocks and autoInc all lie inside it. The
// bytes between them are written back exactly as they were read under the lock.
constexpr int CommitStart = NumRecords;
constexpr int CommitEnd = AutoInc + 4;

// The file types at FileType (FORMAT.md 3.1); a value above Last is refused.
namespace file_type {
constexpr int KeyedTable = 0; // a keyed .DB
constexpr int PrimaryIndex = 1; // .PX
constexpr int UnkeyedTable = 2; // an unkeyed .DB
constexpr int UnmaintainedXnn = 3;
constexpr int Ynn = 4;
constexpr int Xnn = 5; // maintained
constexpr int UnmaintainedXGn = 6;
constexpr int YGn = 7;
constexpr int XGn = 8; // maintained
constexpr int Last = XGn;
} // namespace file_type

// The levels the version byte names (FORMAT.md 2): 3..12, the long layout from 5, the
// 261-byte table-name area at 12 (level 7).
constexpr int FirstVersion = 3;
constexpr int LastVersion = 12;
constexpr int FirstLongLayoutVersion = 5;
constexpr int Level4Version = 9; // what createTable writes for level 4
constexpr int Level7Version = 12;

// BlockSizeKiB counts blocks in these; the reader takes 1 to 32 of them (FORMAT.md 3.1).
constexpr int BlockSizeUnit = 1024;
constexpr int MaxBlockSizeKiB = 32;

constexpr bool isTableFile(int fileType)
{
    return fileType == file_type::KeyedTable || fileType == file_type::UnkeyedTable;
}

// The .PX, .Ynn and .YGn: each the index of a keyed file's records (FORMAT.md 9).
constexpr bool indexesRecords(int fileType)
{
    return fileType == file_type::PrimaryIndex || fileType == file_type::Ynn
        || fileType == file_type::YGn;
}

// The extension 0x58-0x77 is there, and the field descriptors start after it, from level 4 on
// in every file but the indexes of records, which keep the short layout at every level
// (FORMAT.md 2).
constexpr bool hasLongLayout(int fileType, int fileVersion)
{
    return fileVersion >= FirstLongLayoutVersion && !indexesRecords(fileType);
}

constexpr int descriptorStart(int fileType, int fileVersion)
{
    return hasLongLayout(fileType, fileVersion) ? LongLayoutSize : FixedPartSize;
}

// The variable part (FORMAT.md 3.3): numFields descriptors {u8 type, u8 size}, a table-name
// pointer, in the files that name their fields numFields field-name pointers, the table name
// in an area of its own size, the field names, (level 4+) the field numbers and the sort-order
// name. The indexes of records keep neither field names nor their pointers.
constexpr int DescriptorSize = 2;
constexpr int PointerSize = 4;
constexpr int FieldNumberSize = 2;

constexpr bool holdsFieldNames(int fileType)
{
    return !indexesRecords(fileType);
}

constexpr int tableNameArea(int fileVersion)
{
    return fileVersion >= Level7Version ? 261 : 79;
}

inline quint16 u16At(const QByteArray &bytes, int offset)
{
    return u16At(bytes.constData() + offset);
}

inline quint32 u32At(const QByteArray &bytes, int offset)
{
    return u32At(bytes.constData() + offset);
}

// The structure's stamp of a header read from 0x00 (0 where the header is too short to hold
// one): the .VAL made for this structure carries the same.
inline quint32 structureStamp(const QByteArray &header)
{
    return header.size() >= StampEnd ? u32At(header, FileUpdateTime) : 0;
}

// What FileVerId2 and FileVerId3 hold for a file of the version byte `version`.
constexpr quint32 fileVerId(int version)
{
    return 0x0100 + quint32(version);
}

} // namespace engine::paradox::layout
