#pragma once
// The .VAL file of level 4 and later (FORMAT.md 12 and 12.1): its head, the value-check
// records, the referential-integrity section and the field list, each fact written down once
// for the decoder (rules/validity.cpp, rules/references.cpp) and createValidity(). Level-3
// .VAL files are another format, which the store refuses. Private to engine/paradox.
#include "paradox/format/db_layout.h"

namespace engine::paradox::layout::val {

// The head (FORMAT.md 12).
constexpr int Counter = 0x00; // u8, varies; createValidity writes 1
constexpr int Level = 0x01; // u8, the table's version byte: 0x09, 0x0B or 0x0C
constexpr int CheckCount = 0x02; // u8, the value-check records
constexpr int Stamp = 0x03; // u32, a copy of the table's FileUpdateTime
constexpr int HiFieldId = 0x07; // u16, a copy of the table's HiFieldId
constexpr int FieldList = 0x09; // u16, the offset of the field list
constexpr int ReferentialIntegrity = 0x0D; // u16, the offset of 12.1's section, 0 if none
constexpr int FirstCheck = 0x35; // the value-check records follow one another from here

// The level bytes of the layout below; a smaller one is of the older kind.
constexpr int FirstLevel = FirstLongLayoutVersion;

// The level byte a .VAL of a table at version byte `fileVersion` carries.
constexpr int levelFor(int fileVersion)
{
    return fileVersion >= 12 ? 0x0C : (fileVersion >= 10 ? 0x0B : 0x09);
}

// A value-check record: u8 field (its 0-based position), u8 the picture's length with its
// NUL, u8 required (1 yes), u8 flags, then six u32, non-zero when the item is there: lookup
// table, (lookup, second word), minimum, maximum, default, picture. After them, for each item
// there, in that order: the lookup table's file name (NUL-terminated in an 80-byte area), the
// minimum, maximum and default as the field stores them, and the picture, NUL-terminated.
constexpr int CheckField = 0;
constexpr int CheckPictureLength = 1;
constexpr int CheckRequired = 2;
constexpr int CheckFlags = 3;
constexpr int CheckLookup = 4;
constexpr int CheckMinimum = 12;
constexpr int CheckMaximum = 16;
constexpr int CheckDefault = 20;
constexpr int CheckPicture = 24;
constexpr int CheckHeaderSize = 4 + 6 * 4;
constexpr int LookupNameSize = 80;
// The flags byte of both lookups seen: "lookup help".
constexpr int LookupHelpFlag = 0x02;

// The referential-integrity section (FORMAT.md 12.1): u16 the number of detail records, then
// that many ("this table refers to a master"); u16 the number of master groups, then each a
// head and its references ("tables that refer to this one").
constexpr int LinkNameSize = 64;
constexpr int IndexNameSize = 114;
constexpr int MaxLinkedFields = 16;
// Index ids below this name the single-field .Xnn on the field at position n; 256 + k names
// the .XGk, 0 the primary index.
constexpr int FirstCompositeIndex = 256;

// A detail record.
constexpr int DetailSize = 480;
constexpr int DetailName = 0x000; // the link's name
constexpr int DetailIndexName = 0x040; // this table's index that carries the foreign key
constexpr int DetailIndex = 0x0B2; // u16, that index's id
constexpr int DetailMaster = 0x0D4; // the master table's file name, NUL-terminated
constexpr int DetailMasterEnd = 0x19A;
constexpr int DetailRule = 0x19A; // u16, the update rule: 1 cascade, 0 prohibit
constexpr int DetailCount = 0x19E; // u16, the linked fields
constexpr int DetailFields = 0x1A0; // 16 x u16, this table's field positions
constexpr int DetailMasterFields = 0x1C0; // 16 x u16, the master's

// A master group's head.
constexpr int GroupHeadSize = 184;
constexpr int GroupIndexName = 0x00; // the master's index
constexpr int GroupIndex = 0x72; // u16, its id
constexpr int GroupKeyCount = 0x94; // u16, the key fields
constexpr int GroupKeyFields = 0x96; // 16 x u16
constexpr int GroupReferences = 0xB6; // u16, the references after the head

// A reference.
constexpr int ReferenceSize = 298;
constexpr int ReferenceName = 0x000; // the link's name
constexpr int ReferenceDetail = 0x040; // the detail table's file name
constexpr int ReferenceDetailEnd = 0x092;
constexpr int ReferenceIndexName = 0x092; // the detail's index
constexpr int ReferenceIndex = 0x104; // u16, its id
constexpr int ReferenceFlag = 0x106; // u16
constexpr int ReferenceFields = 0x10A; // 16 x u16, the detail's field positions

// The field list, at the offset in FieldList, to the end of the file: u8 the number of fields,
// u8 0, u8 1 with links (mostly, FORMAT.md 12), u8 0, u16 the length of the path and the names
// below, the field ids, the field descriptors, the table's path when the checks were made in
// an area of its own size, and the field names, NUL-terminated.
constexpr int ListFieldCount = 0;
constexpr int ListHasLinks = 2;
constexpr int ListTailLength = 4;
constexpr int ListFieldIds = 6;

constexpr int pathArea(int fileVersion)
{
    return fileVersion >= Level7Version ? 261 : 79;
}

} // namespace engine::paradox::layout::val
