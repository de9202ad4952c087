#pragma once
// A secondary index's own records, the .Xnn or .XGn (FORMAT.md 9.1 and 10.2): a keyed table
// in the long layout of the .DB header (db_layout.h) whose records are the indexed fields, the
// table's key fields and a block hint, and whose header says a few more things of the index.
// Each is written down here once, for the secondary-index code, the index checker and the
// creation of an index. Private to engine/paradox.
#include "paradox/format/db_layout.h"

namespace engine::paradox::layout::secondary {

// u8: the table's 1-based position of the first indexed field, without the descending mark.
constexpr int FirstFieldPosition = 0x15;

// Byte 0x55 (Flags55): 0x10 descending; 0x01 on every index seen that keeps its text in upper
// case, and on some indexes without text, whose order it leaves alone. 0x20 (seen on an index
// of two Short fields) and the other bits are not explained.
constexpr int DescendingFlag = 0x10;
constexpr int CaseFlag = 0x01;
constexpr int UnderstoodFlags = DescendingFlag | CaseFlag;

// In the field numbers of an .X, a descending indexed field has this bit added to its position.
constexpr int DescendingField = 0x8000;

// Each record ends in `Blk Num`, a Short: the number of the data block that holds the row, a
// hint outside the key.
constexpr int HintSize = 2;

} // namespace engine::paradox::layout::secondary
