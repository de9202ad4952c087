/*
 * Builds the .VAL file of an existing table from a definition of required fields, lookups,
 * defaults, links and references. The table's header supplies the fields, the code page and the
 * values the new file must repeat. Three runs of bytes are put together in file order: value
 * checks, links, and the field list. The fixed header is filled in after them because it stores
 * offsets that depend on their sizes. The file is opened only once all the bytes exist, so a
 * rejected definition creates nothing.
 */
#include "engine/paradox/validity_create.h"

#include "engine/error.h"
#include "engine/paradox/table.h"
#include "paradox/files/file_system.h"
#include "paradox/format/field_codec.h"
#include "paradox/format/header.h"
#include "paradox/format/val_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace engine::paradox {

namespace {

using namespace layout;
using namespace layout::val;

// Non-zero words mark the items a check has; the engine leaves run-time pointers there.
constexpr quint32 Present = 0x6BE0359C;

// Overwrites as many bytes as it copies, so the array keeps its length and fields behind the area
// do not move. At most area - 1 bytes are copied: with an area of 10, a text of 12 bytes keeps 9.
// The array must already be zero-filled, as the zero left over ends the text.
void putText(QByteArray &bytes, int at, const QByteArray &text, int area)
{
    bytes.replace(at, qMin<qsizetype>(text.size(), area - 1), text.left(area - 1));
}

QByteArray u16(int value)
{
    QByteArray bytes(2, '\0');
    putU16(bytes.data(), quint32(value));
    return bytes;
}

} // namespace

void createValidity(const QString &tablePath, const ValidityDefinition &definition)
{
    const QFileInfo info(tablePath);
    const QString name = info.fileName();
    // The first 65536 bytes are kept for decodeHeader() and for the raw values copied into the new
    // header near the end.
    const QByteArray headerBytes = fileSystem().readWholeFile(tablePath).left(0x10000);
    const TableHeader table = decodeHeader(headerBytes, name);
    const TextCodec codec(detail::textCodePage(table.codePage, 0));
    const int n = int(table.fields.size());
    // Positions count from zero in the definition and from one in the message.
    auto checkField = [&](int field) {
        if (field < 0 || field >= n)
            throw Error(QStringLiteral("%1: no field %2 for a check").arg(name).arg(field + 1));
    };

    // Value checks, one per field that has any, in field order.
    QByteArray checks;
    int checkCount = 0;
    // Going through the table's fields, not the definition's lists, gives the records field order
    // however the definition is arranged.
    for (int field = 0; field < n; ++field) {
        const bool required = definition.required.contains(field);
        QString lookup;
        // When a field is named twice the last entry wins, here and for the defaults; an empty
        // table name counts as no lookup.
        for (const ValidityDefinition::Lookup &l : definition.lookups) {
            checkField(l.field);
            if (l.field == field)
                lookup = l.table;
        }
        const ValidityDefinition::Default *defaultValue = nullptr;
        for (const ValidityDefinition::Default &d : definition.defaults) {
            checkField(d.field);
            if (d.field == field)
                defaultValue = &d;
        }
        if (!required && lookup.isEmpty() && !defaultValue)
            continue;
        // Records vary in length: the header, then the lookup name if there is one, then the
        // default if there is one. A field that is only required takes just CheckHeaderSize bytes.
        QByteArray record(CheckHeaderSize, '\0');
        // Kept counting from zero, unlike the field numbers in the links, which have one added.
        record[CheckField] = char(field);
        record[CheckRequired] = char(required ? 1 : 0);
        if (!lookup.isEmpty()) {
            record[CheckFlags] = char(LookupHelpFlag);
            putU32(record.data() + CheckLookup, Present);
            QByteArray area(LookupNameSize, '\0');
            putText(area, 0, codec.encode(lookup), LookupNameSize);
            record += area;
        }
        if (defaultValue) {
            putU32(record.data() + CheckDefault, Present);
            // The default takes the field's stored size and is encoded with the table's own codec,
            // as a value of that field.
            QByteArray stored(storedSize(table.fields.at(field)), '\0');
            encodeField(table.fields.at(field), defaultValue->value, stored.data(), codec);
            record += stored;
        }
        checks += record;
        ++checkCount;
    }
    // The loop above only asks whether the list contains a field, so a position outside the table
    // would pass unnoticed without this check.
    for (int field : definition.required)
        checkField(field);

    // Layout: the number of links, the link records, the number of groups, then the group if there
    // is one. One link without references takes 2 + DetailSize + 2 bytes. With neither links nor
    // references the run stays empty, without even the counts.
    QByteArray links;
    const bool hasLinks = !definition.links.isEmpty() || !definition.references.isEmpty();
    if (hasLinks) {
        links += u16(int(definition.links.size()));
        for (const ValidityDefinition::Link &link : definition.links) {
            QByteArray r(DetailSize, '\0');
            putText(r, DetailName, codec.encode(link.name), LinkNameSize);
            // The index that carries the foreign key: a single field's .Xnn, named after the
            // field; a composite one named after the link.
            const bool single = link.fields.size() == 1;
            // Must come before the field's name is looked up below, which needs a position inside
            // the table.
            if (single)
                checkField(link.fields.first());
            putText(r, DetailIndexName,
                codec.encode(single ? table.fields.at(link.fields.first()).name : link.name),
                IndexNameSize);
            // A single-field index is known by its field number, so position 3 stores 4; a
            // composite one stores 0 and is told by its name.
            putU16(r.data() + DetailIndex, quint32(single ? link.fields.first() + 1 : 0));
            putText(r, DetailMaster, codec.encode(link.master), DetailMasterEnd - DetailMaster);
            putU16(r.data() + DetailRule, link.cascade ? 1 : 0);
            putU16(r.data() + DetailCount, quint32(link.fields.size()));
            // Pairs the link's fields in their given order with the master's fields 1, 2 and so
            // on. Positions 4 and 1 store 5 and 2 against master fields 1 and 2.
            for (qsizetype k = 0; k < link.fields.size(); ++k) {
                checkField(link.fields.at(k));
                putU16(
                    r.data() + DetailFields + FieldNumberSize * k, quint32(link.fields.at(k) + 1));
                putU16(r.data() + DetailMasterFields + FieldNumberSize * k, quint32(k + 1));
            }
            links += r;
        }
        // One group for the primary key, holding every reference to it.
        if (definition.references.isEmpty()) {
            links += u16(0);
        } else {
            links += u16(1);
            QByteArray head(GroupHeadSize, '\0');
            putU16(head.data() + GroupKeyCount, quint32(table.primaryKeyFields));
            // The key is the table's leading fields, so its numbers are simply 1 up to the key's
            // field count.
            for (int k = 0; k < table.primaryKeyFields; ++k)
                putU16(head.data() + GroupKeyFields + FieldNumberSize * k, quint32(k + 1));
            putU16(head.data() + GroupReferences, quint32(definition.references.size()));
            links += head;
            for (const ValidityDefinition::Reference &reference : definition.references) {
                QByteArray r(ReferenceSize, '\0');
                putText(r, ReferenceName, codec.encode(reference.name), LinkNameSize);
                putText(r, ReferenceDetail, codec.encode(reference.detail),
                    ReferenceDetailEnd - ReferenceDetail);
                putText(r, ReferenceIndexName, codec.encode(reference.name), IndexNameSize);
                putU16(r.data() + ReferenceFlag, reference.cascade ? 1 : 0);
                for (qsizetype k = 0; k < reference.detailFields.size(); ++k)
                    putU16(r.data() + ReferenceFields + FieldNumberSize * k,
                        quint32(reference.detailFields.at(k) + 1));
                links += r;
            }
        }
    }

    // The field list: count, a zero, whether links follow, a zero, the bytes of the path and
    // names, the field ids, the descriptors, the table's path and the names.
    const int tablePathArea = pathArea(table.fileVersion);
    QByteArray tail(tablePathArea, '\0');
    putText(tail, 0, QFile::encodeName(info.absoluteFilePath()), tablePathArea);
    // Each name ends in a zero byte: fields Id and Name add 3 + 5 bytes after the path area.
    for (const FieldDesc &field : table.fields)
        tail += codec.encode(field.name) + '\0';
    QByteArray list;
    list += char(n);
    list += '\0';
    list += char(hasLinks ? 1 : 0);
    list += '\0';
    // Covers the path area and the names only, not the ids and descriptors that stand between this
    // count and them.
    list += u16(int(tail.size()));
    // Uses the field numbers the table's header carries, or 1 to n in order when it has none.
    for (int i = 0; i < n; ++i)
        list += u16(table.fieldNumbers.isEmpty() ? i + 1 : table.fieldNumbers.at(i));
    for (const FieldDesc &field : table.fields) {
        list += char(quint8(field.type));
        list += char(quint8(field.size));
    }
    list += tail;

    QByteArray bytes(FirstCheck, '\0');
    bytes[Counter] = 1;
    bytes[Level] = char(levelFor(table.fileVersion));
    bytes[CheckCount] = char(checkCount);
    putU32(bytes.data() + Stamp, u32At(headerBytes, FileUpdateTime));
    // Both layout namespaces are in use and each has a HiFieldId, so the two names must be
    // qualified.
    putU16(bytes.data() + val::HiFieldId, u16At(headerBytes, layout::HiFieldId));
    // Offsets count from the start of the file. With 100 bytes of checks and 50 of links, the
    // links start at FirstCheck + 100 and the field list at FirstCheck + 150. Without links their
    // offset is 0 and the list follows the checks directly.
    putU16(bytes.data() + FieldList, quint32(FirstCheck + checks.size() + links.size()));
    putU16(bytes.data() + ReferentialIntegrity, hasLinks ? quint32(FirstCheck + checks.size()) : 0);
    bytes += checks + links + list;

    // Only the last suffix is replaced: a table a.b.db gets a.b.VAL.
    const QString path = info.dir().filePath(info.completeBaseName() + QStringLiteral(".VAL"));
    if (!findFile(info.absolutePath(), QFileInfo(path).fileName()).isEmpty())
        throw Error(QStringLiteral("cannot create '%1': a file of that name exists").arg(path));
    const int fd = fileSystem().open(path, OpenMode::CreateNew);
    const auto closeFile = qScopeGuard([fd] { fileSystem().close(fd); });
    fileSystem().writeAt(fd, 0, bytes, path);
    fileSystem().sync(fd, path);
}

} // namespace engine::paradox
