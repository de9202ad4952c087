#include "engine/paradox/table.h"
#include "paradox/format/header.h"

#include "engine/error.h"
#include "paradox/append/append_checks.h"
#include "paradox/files/file_system.h"
#include "paradox/format/db_layout.h"
#include "paradox/format/field_codec.h"
#include "paradox/format/mb_layout.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <cstring>

namespace engine::paradox {

namespace {

using namespace layout;
using detail::isBlob;

struct TypeRule
{
    FieldType type;
    int fixedSize; // 0: sized by the caller
    int minLevel; // 4 or 7 (the types that came with level 5)
};

// Which types each level holds (FORMAT.md section 2: I, T, @, L, +, # and Y came with 5.x).
constexpr TypeRule typeRules[] = {
    { FieldType::Alpha, 0, 4 },
    { FieldType::Date, 4, 4 },
    { FieldType::Short, 2, 4 },
    { FieldType::Long, 4, 7 },
    { FieldType::Currency, 8, 4 },
    { FieldType::Number, 8, 4 },
    { FieldType::Logical, 1, 7 },
    { FieldType::Memo, 0, 4 },
    { FieldType::Blob, 0, 4 },
    { FieldType::FmtMemo, 0, 4 },
    { FieldType::Ole, 0, 4 },
    { FieldType::Graphic, 0, 4 },
    { FieldType::Time, 4, 7 },
    { FieldType::Timestamp, 8, 7 },
    { FieldType::AutoInc, 4, 7 },
    { FieldType::BCD, 0, 7 },
    { FieldType::Bytes, 0, 7 },
};

const TypeRule *ruleFor(FieldType type)
{
    for (const TypeRule &rule : typeRules) {
        if (rule.type == type)
            return &rule;
    }
    return nullptr;
}

// The sizes a descriptor may give: bytes for A and Y, decimals for #, leader + 10 for blobs
// (a memo needs a leader of at least one byte, FORMAT.md 5.9), the fixed size otherwise.
FieldDesc checkedField(const FieldDesc &field, const TypeRule &rule, const QString &table)
{
    FieldDesc checked = field;
    auto refuse = [&](const QString &allowed) {
        throw Error(QStringLiteral("%1: Field '%2' cannot have size %3: %4")
                        .arg(table, field.name)
                        .arg(field.size)
                        .arg(allowed));
    };
    if (rule.fixedSize) {
        if (field.size != 0 && field.size != rule.fixedSize)
            refuse(QStringLiteral("its type always takes %1 bytes").arg(rule.fixedSize));
        checked.size = rule.fixedSize;
    } else if (field.type == FieldType::Alpha || field.type == FieldType::Bytes) {
        if (field.size < 1 || field.size > 255)
            refuse(QStringLiteral("the size is 1 to 255 bytes"));
    } else if (field.type == FieldType::BCD) {
        if (field.size < 0 || field.size > BcdDigits)
            refuse(
                QStringLiteral("the size of a BCD field is its decimals, 0 to %1").arg(BcdDigits));
    } else if (isBlob(field.type)) {
        const int least = field.type == FieldType::Memo ? mb::MinMemoSize : mb::MinBlobSize;
        if (field.size < least || field.size > 250)
            refuse(QStringLiteral("a blob field takes its leader plus 10 bytes, %1 to 250")
                       .arg(least));
    }
    return checked;
}

// A name the header's fixed-size table-name area can hold; it is only the name the file was
// created under, and means nothing for reading (FORMAT.md 3.3), so anything outside ASCII
// becomes '_'.
QByteArray tableNameBytes(const QString &path, int area)
{
    QByteArray bytes;
    for (const QChar ch : QFileInfo(path).fileName()) {
        const char16_t u = ch.unicode();
        bytes += u >= 0x20 && u < 0x7F ? char(u) : '_';
    }
    return bytes.left(area - 1);
}

// The header of an empty unkeyed table, the long layout as the engine writes it at level 4
// (0x39 = 9) and 7 (0x39 = 12): fixed part 0x00-0x57, extension 0x58-0x77, then descriptors,
// table-name pointer, field-name pointers (run-time values, written as zero), the table name
// (79 or 261 bytes), the field names, field numbers 1..n and the sort-order name; 0x51 points
// past that name. 0x66 and 0x6E hold the offsets of the end of the names and of the field
// numbers counted from 0x58, as in every engine-written table seen. An empty table has no
// blocks: counts, first and last block are all 0.
QByteArray headerBytes(const QString &path, const QList<FieldDesc> &fields, int recordSize,
    const CreateOptions &options, const TextCodec &codec)
{
    const int version = options.level == 7 ? Level7Version : Level4Version;
    // The bytes seen with each name in engine-written tables (FORMAT.md 10).
    static const QList<std::pair<QLatin1StringView, quint8>> sortOrders {
        { QLatin1StringView("ascii"), 0x00 }, { QLatin1StringView("ANSIINTL"), 0x62 },
        { QLatin1StringView("DBWINUS0"), 0x4C }, { QLatin1StringView("ANSII850"), 0x11 },
        { QLatin1StringView("DBWINWE0"), 0x40 }, { QLatin1StringView("intl"), 0xB7 },
        { QLatin1StringView("intl850"), 0x54 }
    };
    const QString wanted = !options.sortOrder.isEmpty()
        ? options.sortOrder
        : (options.codePage == 1252 ? QStringLiteral("ANSIINTL") : QStringLiteral("ascii"));
    QByteArray sortName;
    quint8 sortOrder = 0;
    for (const auto &[known, byte] : sortOrders) {
        if (wanted == known) {
            sortName = QByteArray(known.data(), known.size());
            sortOrder = byte;
        }
    }
    if (sortName.isEmpty())
        throw Error(QStringLiteral("%1: the sort order '%2' is not one whose byte is known")
                        .arg(QFileInfo(path).fileName(), wanted));
    const int nameArea = tableNameArea(version);
    const int n = int(fields.size());

    QByteArray variable;
    for (const FieldDesc &field : fields) {
        variable += char(quint8(field.type));
        variable += char(quint8(field.size));
    }
    variable += QByteArray(PointerSize + PointerSize * n, '\0');
    QByteArray name = tableNameBytes(path, nameArea);
    name.resize(nameArea, '\0');
    variable += name;
    for (const FieldDesc &field : fields) {
        variable += codec.encode(field.name);
        variable += '\0';
    }
    const int namesEnd = LongLayoutSize + int(variable.size());
    for (int i = 1; i <= n; ++i) {
        char number[FieldNumberSize];
        putU16(number, quint32(i));
        variable += QByteArray(number, FieldNumberSize);
    }
    const int numbersEnd = LongLayoutSize + int(variable.size());
    variable += sortName;
    variable += '\0';
    const int end = LongLayoutSize + int(variable.size());

    const int headerSize = (end + HeaderSizeStep - 1) / HeaderSizeStep * HeaderSizeStep;
    if (headerSize > 0xFFFF)
        throw Error(QStringLiteral("%1: the header would take %2 bytes, more than a table "
                                   "header can")
                        .arg(QFileInfo(path).fileName())
                        .arg(headerSize));
    QByteArray bytes(headerSize, '\0');
    char *p = bytes.data();
    putU16(p + RecordSize, quint32(recordSize));
    putU16(p + HeaderSize, quint32(headerSize));
    p[FileType] = file_type::UnkeyedTable;
    p[BlockSizeKiB] = char(options.blockSizeKiB);
    putU16(p + NumFields, quint32(n));
    putU32(p + Encryption1, LongLayoutEncryption1);
    p[SortOrder] = char(sortOrder);
    p[FileVersion] = char(version);
    putU16(p + DataFileMark, DataFileMarkValue);
    putU16(p + HeaderEnd, quint32(end));
    putU16(p + LongLayoutMark, LongLayoutMarkValue);
    putU16(p + FileVerId2, fileVerId(version));
    putU16(p + FileVerId3, fileVerId(version));
    putU32(p + FileUpdateTime, quint32(QDateTime::currentSecsSinceEpoch()));
    putU16(p + HiFieldId, quint32(n + 1));
    putU16(p + NamesEnd, quint32(namesEnd - FixedPartSize));
    putU16(p + DosCodePage, quint32(options.codePage));
    p[Byte6C] = 1;
    p[Byte6D] = 1;
    putU16(p + NumbersEnd, quint32(numbersEnd - FixedPartSize));
    std::memcpy(p + LongLayoutSize, variable.constData(), variable.size());
    return bytes;
}

// The header block of a new .MB file, as mb_layout.h gives it (FORMAT.md 11).
QByteArray blobHeaderBytes()
{
    QByteArray bytes(mb::BlockUnit, '\0');
    std::memcpy(bytes.data(), mb::HeaderStart, sizeof mb::HeaderStart);
    std::memcpy(bytes.data() + mb::HeaderConstant29, mb::HeaderAt29, sizeof mb::HeaderAt29);
    std::memcpy(bytes.data() + mb::HeaderBlockList, mb::HeaderBlockListStart,
        sizeof mb::HeaderBlockListStart);
    return bytes;
}

// Writes `bytes` to a new file in the target's directory, syncs it, and only then gives it
// the target's name with link(2), which fails rather than replace a file that appeared in the
// meantime. A crash leaves at most a stray temporary file, never a half-written table.
void publish(const QString &target, const QByteArray &bytes)
{
    FileSystem &files = fileSystem();
    QString temporary;
    const int fd = files.createBeside(target, &temporary);
    const auto cleanUp = qScopeGuard([&] {
        files.close(fd);
        files.remove(temporary);
    });
    files.writeAt(fd, 0, bytes, temporary);
    files.sync(fd, temporary);
    files.link(temporary, target);
}

} // namespace

void createTable(const QString &path, const QList<FieldDesc> &fields, const CreateOptions &options)
{
    const QFileInfo info(path);
    const QString table = info.fileName();
    if (options.level != 7 && options.level != 4)
        throw Error(QStringLiteral("%1: cannot create a level %2 table: the levels are 4 and 7")
                        .arg(table)
                        .arg(options.level));
    const bool blockSizeKnown = (options.blockSizeKiB >= 1 && options.blockSizeKiB <= 4)
        || (options.level == 7
            && (options.blockSizeKiB == 8 || options.blockSizeKiB == 16
                || options.blockSizeKiB == 32));
    if (!blockSizeKnown)
        throw Error(QStringLiteral("%1: cannot create blocks of %2 KiB: level %3 tables take "
                                   "%4")
                        .arg(table)
                        .arg(options.blockSizeKiB)
                        .arg(options.level)
                        .arg(options.level == 7 ? QStringLiteral("1, 2, 3, 4, 8, 16 or 32")
                                                : QStringLiteral("1, 2, 3 or 4")));
    if (fields.isEmpty() || fields.size() > 255)
        throw Error(QStringLiteral("%1: a table has 1 to 255 fields, not %2")
                        .arg(table)
                        .arg(fields.size()));
    const TextCodec codec(options.codePage);

    QList<FieldDesc> checked;
    QSet<QString> names;
    int recordSize = 0;
    bool hasBlob = false;
    bool hasAutoInc = false;
    for (const FieldDesc &field : fields) {
        const TypeRule *rule = ruleFor(field.type);
        if (!rule)
            throw Error(QStringLiteral("%1: Field '%2' has the unknown type code 0x%3")
                            .arg(table, field.name)
                            .arg(quint8(field.type), 2, 16, QLatin1Char('0')));
        if (rule->minLevel > options.level)
            throw Error(QStringLiteral("%1: Field '%2' has a type that level 4 tables cannot "
                                       "hold; create a level 7 table")
                            .arg(table, field.name));
        if (field.name.isEmpty() || field.name.size() > 25 || field.name.contains(QChar(0)))
            throw Error(QStringLiteral("%1: field name '%2' is not 1 to 25 characters")
                            .arg(table, field.name));
        if (names.contains(field.name.toLower()))
            throw Error(QStringLiteral("%1: field name '%2' appears twice").arg(table, field.name));
        names.insert(field.name.toLower());
        codec.encode(field.name); // a name the code page cannot hold is refused here
        if (field.type == FieldType::AutoInc) {
            if (hasAutoInc)
                throw Error(QStringLiteral("%1: Field '%2' is a second autoincrement field")
                                .arg(table, field.name));
            hasAutoInc = true;
        }
        hasBlob = hasBlob || isBlob(field.type);
        checked << checkedField(field, *rule, table);
        recordSize += storedSize(checked.last());
    }
    const int blockSize = options.blockSizeKiB * BlockSizeUnit;
    if (recordSize > blockSize - BlockHeaderSize)
        throw Error(QStringLiteral("%1: a record of %2 bytes does not fit a block of %3 KiB")
                        .arg(table)
                        .arg(recordSize)
                        .arg(options.blockSizeKiB));

    // Companions of an older table of the same name would attach themselves to the new one.
    QStringList stale = indexAndCheckFiles(path);
    const QString blobName = info.completeBaseName() + QStringLiteral(".MB");
    const QString oldBlob = findFile(info.absolutePath(), blobName);
    if (!oldBlob.isEmpty())
        stale << QFileInfo(oldBlob).fileName();
    if (!stale.isEmpty())
        throw Error(QStringLiteral("cannot create '%1': %2 of an older table of that name exists")
                        .arg(path, stale.join(QStringLiteral(", "))));
    if (!findFile(info.absolutePath(), table).isEmpty())
        throw Error(QStringLiteral("cannot create '%1': a file of that name exists").arg(path));

    const QByteArray header = headerBytes(path, checked, recordSize, options, codec);
    // The .MB goes first: a crash between the two leaves a stray .MB, never a table whose
    // blob fields point at a missing file.
    QString blobPath;
    if (hasBlob) {
        blobPath = QDir(info.absolutePath())
                       .filePath(info.completeBaseName()
                           + (info.suffix() == info.suffix().toLower() ? QStringLiteral(".mb")
                                                                       : QStringLiteral(".MB")));
        publish(blobPath, blobHeaderBytes());
    }
    auto removeBlob = qScopeGuard([&] {
        if (!blobPath.isEmpty())
            fileSystem().remove(blobPath);
    });
    publish(path, header);
    removeBlob.dismiss();
    fileSystem().syncDirectory(info.absolutePath());
}

} // namespace engine::paradox
