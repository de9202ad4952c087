/*
 * Turns the leading bytes of a table file into a TableHeader and checks data blocks against that
 * header. Decoding goes front to back: the fixed part is read first, then version, file type and
 * block size are checked because they decide where everything after them lies, and only then are
 * the descriptors, names and field numbers walked through a cursor bounded by the declared header
 * size. The block helpers take the finished header and rely on what decoding established, such as
 * a record size of at least 1 that fits a block. Bad input ends in a FormatError that starts with
 * the file name, so a caller gets either a checked result or an exception.
 */
#include "paradox/format/header.h"
#include "engine/paradox/table.h"
#include "paradox/format/field_codec.h"

#include "engine/error.h"
#include "paradox/format/db_layout.h"
#include "paradox/format/mb_layout.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstring>
#include <optional>

namespace engine::paradox {

namespace {

using namespace layout;
using detail::hexOffset;

// The stored size a field type requires, or nullopt when the size byte decides it.
std::optional<int> fixedSize(FieldType type)
{
    switch (type) {
    case FieldType::Date:
    case FieldType::Long:
    case FieldType::Time:
    case FieldType::AutoInc:
        return 4;
    case FieldType::Short:
        return 2;
    case FieldType::Currency:
    case FieldType::Number:
    case FieldType::Timestamp:
        return 8;
    case FieldType::Logical:
        return 1;
    // Alpha, Bytes, BCD and the blob types land here; sizeFits() then applies a limit of its own
    // to each group.
    default:
        return std::nullopt;
    }
}

// The cast can yield a FieldType that matches no case, and such a byte drops out of the switch to
// false. decodeHeader() calls this before it stores the type, so a new field type must be added
// here before a table that uses it can be decoded.
bool knownType(quint8 code)
{
    switch (FieldType(code)) {
    case FieldType::Alpha:
    case FieldType::Date:
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Currency:
    case FieldType::Number:
    case FieldType::Logical:
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FmtMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
    case FieldType::Time:
    case FieldType::Timestamp:
    case FieldType::AutoInc:
    case FieldType::BCD:
    case FieldType::Bytes:
        return true;
    }
    return false;
}

// Expects a type that knownType() accepted. Types of fixed width need exactly that width, so a
// Long of size 8 is refused; the others only have to stay within a limit.
bool sizeFits(const FieldDesc &field)
{
    if (const auto fixed = fixedSize(field.type))
        return field.size == *fixed;
    switch (field.type) {
    case FieldType::BCD:
        // For BCD the size byte is held against a digit limit and is not the width in the record,
        // which storedSize() gives as 17 bytes.
        return field.size >= 0 && field.size <= BcdDigits;
    case FieldType::Memo:
        // The last 10 bytes of a blob field are its descriptor, so 11 is the least a memo can have
        // and 10 the least for the other blob types. Anything shorter would make leaderSize()
        // negative.
        return field.size >= mb::MinMemoSize;
    case FieldType::Blob:
    case FieldType::FmtMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        return field.size >= mb::MinBlobSize;
    default:
        return field.size >= 1;
    }
}

// Reads the header fields in bounds of `end` (the lesser of the header size and the bytes at
// hand); every failure names the file and the offset.
class HeaderCursor
{
public:
    // Keeps references to both the bytes and the file name, so they must outlive the cursor, and
    // `end` must not exceed the size of `bytes`.
    HeaderCursor(const QByteArray &bytes, qsizetype end, const QString &fileName)
        : m_bytes(bytes), m_end(end), m_fileName(fileName)
    { }

    // A size of 0 is allowed and tests only that the offset itself is in bounds; an offset equal
    // to the end then passes.
    void require(qsizetype offset, qsizetype size, const char *what) const
    {
        if (offset < 0 || size < 0 || offset + size > m_end)
            throw FormatError(
                QCoreApplication::translate("Paradox", "%1: header ends early at offset %2 (%3)")
                    .arg(m_fileName, hexOffset(qMin(offset, m_end)), QLatin1String(what)));
    }
    // The fixed-width readers do not check the header's bound themselves. The caller must have
    // covered the range first, either with require() or through the size checks in decodeHeader().
    quint8 u8(qsizetype offset) const { return quint8(m_bytes[offset]); }
    quint16 u16(qsizetype offset) const
    {
        // The field may lie at an odd address, as the numbers after the variable-length names can;
        // qFromLittleEndian copes with that where a plain pointer cast might not.
        return qFromLittleEndian<quint16>(m_bytes.constData() + offset);
    }
    quint32 u32(qsizetype offset) const
    {
        return qFromLittleEndian<quint32>(m_bytes.constData() + offset);
    }
    // A NUL-terminated string starting at `offset`; returns its length without the NUL.
    qsizetype terminated(qsizetype offset, const char *what) const
    {
        // Guarantees at least one byte to search; with an offset past the end the difference below
        // would be negative and turn into a huge size_t.
        require(offset, 1, what);
        // The search stops at the header's end, not at the end of the array, so a name without its
        // NUL cannot run on into record data that was read along with the header.
        const void *nul = std::memchr(m_bytes.constData() + offset, 0, size_t(m_end - offset));
        if (!nul)
            throw FormatError(
                QCoreApplication::translate("Paradox", "%1: %2 at offset %3 runs past the header")
                    .arg(m_fileName, QLatin1String(what), hexOffset(offset)));
        return static_cast<const char *>(nul) - (m_bytes.constData() + offset);
    }
    const char *at(qsizetype offset) const { return m_bytes.constData() + offset; }

private:
    const QByteArray &m_bytes;
    qsizetype m_end;
    const QString &m_fileName;
};

} // namespace

// The bytes a field takes in the record. Use this and not `size` when adding up offsets: a BCD
// field with size 4 still takes 17 bytes.
int storedSize(const FieldDesc &field)
{
    return field.type == FieldType::BCD ? 17 : field.size;
}

namespace detail {

QString hexOffset(qint64 offset)
{
    return QStringLiteral("0x%1").arg(offset, 0, 16);
}

bool isBlob(FieldType type)
{
    switch (type) {
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FmtMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        return true;
    default:
        return false;
    }
}

// Data block k starts at headerSize + (k - 1) * blockSize: {u16 next, u16 previous,
// s16 addDataSize = (records - 1) * recordSize, -recordSize when empty}, then the records
// (FORMAT.md 6).
int blockRecords(const char *bytes, qint64 got, int number, qint64 start, qint64 fileSize,
    const TableHeader &header, const QString &fileName)
{
    using layout::BlockHeaderSize;
    auto error
        = [&](const QString &what) { return FormatError(fileName + QStringLiteral(": ") + what); };
    // This compares with the file's length, the next check with what was actually read, so a block
    // beyond the file and a short read get different messages.
    if (start + BlockHeaderSize > fileSize)
        throw error(QCoreApplication::translate(
            "Paradox", "block %1 at offset %2 is missing: the file ends at %3")
                        .arg(number)
                        .arg(hexOffset(start), hexOffset(fileSize)));
    if (got < BlockHeaderSize)
        throw error(QCoreApplication::translate("Paradox", "block %1 at offset %2 ends early")
                        .arg(number)
                        .arg(hexOffset(start)));
    const int addDataSize = layout::storedAddDataSize(bytes);
    const int recordSize = header.recordSize;
    // The negative case must be settled before the remainder test: with 100-byte records, -200 %
    // 100 is 0 and would pass it, giving a count of -1.
    if (addDataSize < 0) {
        if (addDataSize != -recordSize)
            throw error(QCoreApplication::translate("Paradox",
                "block %1 has record bytes %2 at offset %3, neither empty "
                "nor a whole number of records")
                            .arg(number)
                            .arg(addDataSize)
                            .arg(hexOffset(start + 4)));
        return 0;
    }
    // The division is defined because decodeHeader() refuses a record size below 1.
    if (addDataSize % recordSize != 0)
        throw error(QCoreApplication::translate("Paradox",
            "block %1 has record bytes %2 at offset %3, not a whole "
            "number of %4-byte records")
                        .arg(number)
                        .arg(addDataSize)
                        .arg(hexOffset(start + 4))
                        .arg(recordSize));
    // The stored value is the offset of the last record, hence the one added: with 100-byte
    // records, 200 means 200 / 100 + 1 = 3 records, and 0 means one record, not none.
    const int records = addDataSize / recordSize + 1;
    const int perBlock = layout::recordsPerBlock(header.blockSize, recordSize);
    if (records > perBlock)
        throw error(QCoreApplication::translate("Paradox",
            "block %1 claims %2 records at offset %3, more than the %4 a "
            "block holds")
                        .arg(number)
                        .arg(records)
                        .arg(hexOffset(start + 4))
                        .arg(perBlock));
    // Only the bytes up to the last record have to be there, not the full block size.
    const qint64 needed = BlockHeaderSize + qint64(records) * recordSize;
    if (got < needed)
        throw error(QCoreApplication::translate("Paradox",
            "block %1 ends early at offset %2: its %3 records need %4 "
            "bytes")
                        .arg(number)
                        .arg(hexOffset(start + got))
                        .arg(records)
                        .arg(needed));
    return records;
}

void checkChainStep(int number, int previous, quint32 delivered, const TableHeader &header,
    bool visited, const QString &fileName)
{
    auto error
        = [&](const QString &what) { return FormatError(fileName + QStringLiteral(": ") + what); };
    // A 0 throws without comparing `delivered` with the header's count, so call this only while
    // records are still owed; after the last record the end of the chain is normal.
    if (number == 0)
        throw error(QCoreApplication::translate("Paradox",
            "block chain ends after block %1 with %2 of the %3 records "
            "the header counts")
                        .arg(previous)
                        .arg(delivered)
                        .arg(header.numRecords));
    // Blocks are numbered from 1, so with 5 blocks number 5 passes and 6 throws. The caller works
    // out `visited` before this test runs, so its lookup has to cope with a number beyond the
    // file.
    if (number > header.fileBlocks)
        throw error(QCoreApplication::translate(
            "Paradox", "block %1 follows block %2 but the file has %3 blocks")
                        .arg(number)
                        .arg(previous)
                        .arg(header.fileBlocks));
    // Following such a link would return the same rows again and might never end.
    if (visited)
        throw error(QCoreApplication::translate(
            "Paradox", "block chain loops back to block %1 after block %2")
                        .arg(number)
                        .arg(previous));
}

int textCodePage(int headerCodePage, int codePageOverride)
{
    if (codePageOverride > 0)
        return codePageOverride;
    return headerCodePage > 0 ? headerCodePage : 437;
}

// Header layout (FORMAT.md 3): the fixed part 0x00-0x57, for level 4 and later tables the
// extension 0x58-0x77, then the field descriptors {u8 type, u8 size}, a 4-byte pointer,
// numFields 4-byte pointers, the table name (79 bytes, 261 at level 7), the NUL-terminated
// field names, numFields u16 field numbers and the NUL-terminated sort-order name.
TableHeader decodeHeader(const QByteArray &bytes, const QString &fileName, int codePageOverride)
{
    auto fail
        = [&](const QString &what) { return FormatError(fileName + QStringLiteral(": ") + what); };

    // This one check covers the reads through `fixed` below, which therefore need no require().
    if (bytes.size() < FixedPartSize)
        throw fail(
            QCoreApplication::translate("Paradox", "header ends early at offset %1 (fixed part)")
                .arg(hexOffset(bytes.size())));
    // Bounded by the bytes at hand because the declared header size is itself still unread;
    // `cursor` takes over once that size has been checked.
    HeaderCursor fixed(bytes, bytes.size(), fileName);

    TableHeader header;
    header.recordSize = fixed.u16(RecordSize);
    header.headerSize = fixed.u16(HeaderSize);
    header.fileType = fixed.u8(FileType);
    const int blockKiB = fixed.u8(BlockSizeKiB);
    header.numRecords = fixed.u32(NumRecords);
    header.usedBlocks = fixed.u16(UsedBlocks);
    header.fileBlocks = fixed.u16(FileBlocks);
    header.firstBlock = fixed.u16(FirstBlock);
    header.lastBlock = fixed.u16(LastBlock);
    const int numFields = fixed.u16(NumFields);
    header.primaryKeyFields = fixed.u16(PrimaryKeyFields);
    header.fileVersion = fixed.u8(FileVersion);
    header.sortOrder = fixed.u8(SortOrder);
    header.flags55 = fixed.u8(Flags55);
    header.autoInc = fixed.u32(AutoInc);
    header.firstFreeBlock = fixed.u16(FirstFreeBlock);

    // Checked ahead of the layout helpers below, which choose offsets by version and file type.
    if (header.fileVersion < FirstVersion || header.fileVersion > LastVersion)
        throw fail(QCoreApplication::translate(
            "Paradox", "version byte %1 at offset 0x39 is not a known table level")
                       .arg(header.fileVersion));
    if (header.fileType > file_type::Last)
        throw fail(QCoreApplication::translate(
            "Paradox", "file type %1 at offset 0x4 is not one the format defines")
                       .arg(header.fileType));
    if (blockKiB < 1 || blockKiB > MaxBlockSizeKiB)
        throw fail(QCoreApplication::translate(
            "Paradox", "block size %1 KiB at offset 0x5 is out of range")
                       .arg(blockKiB));
    header.blockSize = blockKiB * BlockSizeUnit;

    const bool longLayout = hasLongLayout(header.fileType, header.fileVersion);
    const int descriptors = descriptorStart(header.fileType, header.fileVersion);
    // Together with the next check this puts the whole extension of a long layout within the
    // bytes, so the code page and encryption reads need no test of their own.
    if (header.headerSize < descriptors)
        throw fail(QCoreApplication::translate(
            "Paradox", "header size %1 at offset 0x2 is smaller than its fixed part")
                       .arg(header.headerSize));
    if (bytes.size() < header.headerSize)
        throw fail(QCoreApplication::translate(
            "Paradox", "header ends early at offset %1, it declares %2 bytes")
                       .arg(hexOffset(bytes.size()))
                       .arg(header.headerSize));
    HeaderCursor cursor(bytes, header.headerSize, fileName);

    // The encryption field sits at a different offset in each layout, and a nonzero value there
    // marks the table as encrypted. Only the long layout stores a code page.
    if (longLayout) {
        header.codePage = cursor.u16(DosCodePage);
        header.encrypted = cursor.u32(Encryption2) != 0;
    } else {
        header.encrypted = cursor.u32(Encryption1) != 0;
    }

    if (numFields < 1)
        throw fail(QCoreApplication::translate("Paradox", "field count 0 at offset 0x21"));
    if (header.primaryKeyFields > numFields)
        throw fail(QCoreApplication::translate(
            "Paradox", "%1 key fields at offset 0x23 but only %2 fields")
                       .arg(header.primaryKeyFields)
                       .arg(numFields));
    // Ensures that a block has room for at least one record after its head; blockRecords() also
    // divides by this value.
    if (header.recordSize < 1 || header.recordSize > header.blockSize - BlockHeaderSize)
        throw fail(QCoreApplication::translate(
            "Paradox", "record size %1 at offset 0x0 does not fit a block of %2 bytes")
                       .arg(header.recordSize)
                       .arg(header.blockSize));
    // Block 0 stands for no block and passes here, as an empty table needs; the next check refuses
    // it when there are records.
    if (header.firstBlock > header.fileBlocks || header.lastBlock > header.fileBlocks)
        throw fail(QCoreApplication::translate("Paradox",
            "first block %1 or last block %2 is beyond the %3 blocks of the "
            "file")
                       .arg(header.firstBlock)
                       .arg(header.lastBlock)
                       .arg(header.fileBlocks));
    if (header.numRecords > 0 && header.firstBlock == 0)
        throw fail(QCoreApplication::translate("Paradox", "%1 records but no first block")
                       .arg(header.numRecords));

    // Covers all type and size pairs at once, so the loop can read them without further checks.
    cursor.require(descriptors, qsizetype(numFields) * DescriptorSize, "field descriptors");
    header.fields.reserve(numFields);
    int sum = 0;
    for (int i = 0; i < numFields; ++i) {
        const qsizetype offset = descriptors + DescriptorSize * i;
        const quint8 code = cursor.u8(offset);
        if (!knownType(code))
            throw fail(QCoreApplication::translate("Paradox",
                "field %1 has type 0x%2 at offset %3, not one the format "
                "defines")
                           .arg(i + 1)
                           .arg(code, 2, 16, QLatin1Char('0'))
                           .arg(hexOffset(offset)));
        FieldDesc field;
        field.type = FieldType(code);
        field.size = cursor.u8(offset + 1);
        if (!sizeFits(field))
            throw fail(QCoreApplication::translate("Paradox",
                "field %1 has size %2 at offset %3, which its type 0x%4 "
                "cannot take")
                           .arg(i + 1)
                           .arg(field.size)
                           .arg(hexOffset(offset + 1))
                           .arg(code, 2, 16, QLatin1Char('0')));
        // Sums the widths in the record, so an Alpha of 20, a Long and a BCD field make 20 + 4 +
        // 17 = 41.
        sum += storedSize(field);
        header.fields.append(field);
    }
    // In a table file the fields must fill the record exactly; other file types may have record
    // bytes that no field describes, so there the sum is only an upper limit.
    if (isTableFile(header.fileType) ? sum != header.recordSize : sum > header.recordSize)
        throw fail(QCoreApplication::translate(
            "Paradox", "fields take %1 bytes but the record size at offset 0x0 is %2")
                       .arg(sum)
                       .arg(header.recordSize));

    qsizetype offset = descriptors + qsizetype(numFields) * DescriptorSize;
    // File types without names return with the field names, field numbers and sort-order name
    // unset.
    if (holdsFieldNames(header.fileType)) {
        // Skips the single pointer and the one per field, 4 + 3 * 4 = 16 bytes for three fields,
        // then the table name area, whose length depends on the version.
        offset += PointerSize + qsizetype(numFields) * PointerSize;
        offset += tableNameArea(header.fileVersion);
        cursor.require(offset, 0, "table name");

        // Created at the first name that is not plain ASCII and reused for the rest. A code page
        // that TextCodec rejects therefore matters only when a name really needs it.
        std::optional<TextCodec> codec;
        const int namesCodePage = textCodePage(header.codePage, codePageOverride);
        for (int i = 0; i < numFields; ++i) {
            const qsizetype length = cursor.terminated(offset, "field name");
            const QByteArrayView name(cursor.at(offset), length);
            bool ascii = true;
            // The cast matters where char is signed: 0xE9 would be negative there and count as
            // ASCII.
            for (char c : name)
                ascii = ascii && uchar(c) < 0x80;
            if (ascii) {
                header.fields[i].name = QString::fromLatin1(name);
            } else {
                try {
                    if (!codec)
                        codec.emplace(namesCodePage);
                    header.fields[i].name = codec->decode(name);
                } catch (const Error &error) {
                    // Wraps a failure to set up the codec as well as one to decode, adding which
                    // field and offset it concerns.
                    throw fail(
                        QCoreApplication::translate("Paradox", "field name %1 at offset %2: %3")
                            .arg(i + 1)
                            .arg(hexOffset(offset))
                            .arg(error.message()));
                }
            }
            // Steps over the NUL too: a two-letter name moves the offset by 3.
            offset += length + 1;
        }

        // Encrypted tables keep extra bytes before the field numbers; what follows is not
        // needed to refuse them.
        if (header.fileVersion >= FirstLongLayoutVersion && !header.encrypted) {
            cursor.require(offset, qsizetype(numFields) * FieldNumberSize, "field numbers");
            header.fieldNumbers.reserve(numFields);
            for (int i = 0; i < numFields; ++i)
                header.fieldNumbers.append(cursor.u16(offset + FieldNumberSize * i));
            offset += qsizetype(numFields) * FieldNumberSize;
            const qsizetype length = cursor.terminated(offset, "sort-order name");
            // Latin-1 gives each byte a character, so unlike the field names this cannot fail on
            // the code page.
            header.sortOrderName = QString::fromLatin1(cursor.at(offset), length);
        }
    }
    return header;
}

} // namespace detail

// An override of 0 counts as none, so names are read in the header's code page, or in 437 when it
// has none.
TableHeader decodeHeader(const QByteArray &bytes, const QString &fileName)
{
    return detail::decodeHeader(bytes, fileName, 0);
}

engine::ColumnKind columnKind(const FieldDesc &field, const OpenOptions &options)
{
    switch (field.type) {
    case FieldType::Alpha:
        return ColumnKind::String;
    case FieldType::Date:
        return ColumnKind::Date;
    case FieldType::Short:
        return ColumnKind::SmallInt;
    case FieldType::Long:
        return ColumnKind::Integer;
    case FieldType::Currency:
        return ColumnKind::Currency;
    case FieldType::Number:
        return ColumnKind::Float;
    case FieldType::Logical:
        return ColumnKind::Boolean;
    case FieldType::Memo:
        return ColumnKind::Memo;
    case FieldType::Blob:
        return ColumnKind::Blob;
    case FieldType::FmtMemo:
        return ColumnKind::FmtMemo;
    case FieldType::Ole:
        return ColumnKind::Ole;
    case FieldType::Graphic:
        return ColumnKind::Graphic;
    case FieldType::Time:
        return ColumnKind::Time;
    case FieldType::Timestamp:
        return ColumnKind::DateTime;
    case FieldType::AutoInc:
        return ColumnKind::AutoInc;
    case FieldType::BCD:
        // The one type whose kind depends on the options; code that reads the values must use the
        // same option to agree with the column.
        return options.bcdAsDecimal ? ColumnKind::BCD : ColumnKind::Float;
    case FieldType::Bytes:
        return ColumnKind::Bytes;
    }
    // Reached only by a type outside the cases above. Fields from decodeHeader() never get here,
    // since knownType() accepts exactly the types listed.
    return ColumnKind::Bytes;
}

} // namespace engine::paradox
