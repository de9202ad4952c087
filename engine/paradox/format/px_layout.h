#pragma once
// The index of a keyed file's records: the .PX of a keyed table, and the .Ynn or .YGn of a
// secondary index, laid out alike (FORMAT.md 9 and 9.1). Their header is the .DB's fixed part
// (db_layout.h) in the short layout, with the root and the levels of the tree in it; their
// blocks hold index records. Each fact is written down here once, for the index reader and
// checker, the keyed insert and the creation of an empty index. Private to engine/paradox.
#include "paradox/format/db_layout.h"

namespace engine::paradox::layout::px {

// In the fixed part.
constexpr int RootBlock = 0x1E; // u16, 1 in every index seen, empty ones too
constexpr int Levels = 0x20; // u8, 0 when the index is empty

// What an empty index holds there.
constexpr int EmptyRootBlock = 1;

// An index record: the key, then three sign-flipped 16-bit integers (FORMAT.md 5.1): the block
// below (a data block at level 1, an index block above), the rows under it, and 0.
constexpr int TailBlock = 0;
constexpr int TailCount = 2;
constexpr int TailZero = 4;
constexpr int TailSize = 6;

// Index records and block hints hold block numbers and row counts as sign-flipped 16-bit
// integers, which carry 0..32767 the way every reader agrees on; what the engine makes of a
// larger number is not known, so a keyed file grows no further (FORMAT.md 9).
constexpr int MaxBlockNumber = 0x7FFF;
constexpr int MaxCount = 0x7FFF;

// A tree deeper than this over 65535 blocks can only be a loop.
constexpr int MaxLevels = 16;

// The header of an empty index, as the engine's fk4-empty/fk4.px has it: one 2048-byte header,
// the key's descriptors at 0x58, a table-name pointer and the table-name area. The engine's
// level-7 indexes have the 261-byte area (their 0x51 shows it, FORMAT.md 3.1); ours keep 79 at
// every level.
constexpr int EmptyHeaderSize = HeaderSizeStep;
constexpr int TableNameArea = 79;

} // namespace engine::paradox::layout::px
