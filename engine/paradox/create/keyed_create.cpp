/*
 * Creates an empty keyed table with its primary index and secondary indexes. The table and each .X
 * file are first made by createTable() in a scratch directory, read back as bytes and patched in
 * their headers, while the .PX and .Y files come straight from emptyIndex(). The results gather in
 * one list of names and bytes, and the last loop writes that list through writeNew(). Definitions
 * are checked while the list is being built, so a bad one throws before a file gets its final
 * name.
 */
#include "engine/paradox/keyed_create.h"

#include "engine/error.h"
#include "paradox/files/file_system.h"
#include "paradox/format/px_layout.h"
#include "paradox/format/x_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

namespace engine::paradox {

namespace {

using namespace layout;

// The header-only index of an empty keyed file (px_layout.h): no blocks, no levels, root 1;
// the key's descriptors, a run-time pointer and the file's name.
QByteArray emptyIndex(
    const QList<FieldDesc> &keys, int fileType, const QByteArray &tableHeader, const QString &name)
{
    int keySize = 0;
    for (const FieldDesc &f : keys)
        keySize += storedSize(f);
    QByteArray bytes(px::EmptyHeaderSize, '\0');
    char *p = bytes.data();
    // A record of the index is one stored key followed by the tail, so its size follows from the
    // key fields alone.
    putU16(p + RecordSize, quint32(keySize + px::TailSize));
    putU16(p + HeaderSize, px::EmptyHeaderSize);
    p[FileType] = char(fileType);
    // Block size, sort order and version are taken from the header of the file being indexed: the
    // table for a .PX, the .X for a .Y.
    p[BlockSizeKiB] = tableHeader.at(BlockSizeKiB);
    putU16(p + px::RootBlock, px::EmptyRootBlock);
    putU16(p + NumFields, quint32(keys.size()));
    p[SortOrder] = tableHeader.at(SortOrder);
    p[FileVersion] = tableHeader.at(FileVersion);
    // Walks the variable part: two bytes per key field, then the pointer, then the name. With two
    // key fields the name starts at FixedPartSize + 4 + PointerSize.
    int at = FixedPartSize;
    for (const FieldDesc &f : keys) {
        p[at++] = char(quint8(f.type));
        p[at++] = char(quint8(f.size));
    }
    at += PointerSize;
    // Cut one byte short of its area, so that a zero from the initial fill still ends the longest
    // name.
    const QByteArray fileName = QFile::encodeName(name).left(px::TableNameArea - 1);
    std::memcpy(p + at, fileName.constData(), fileName.size());
    // Counts the whole name area, not the name's own length, so the header's end does not vary
    // with the name.
    putU16(p + HeaderEnd, quint32(at + px::TableNameArea));
    return bytes;
}

// The open stands before the try: when it fails, nothing is removed, and a file already at the
// path stays.
void writeNew(const QString &path, const QByteArray &bytes)
{
    const int fd = fileSystem().open(path, OpenMode::CreateNew);
    const auto closeFile = qScopeGuard([fd] { fileSystem().close(fd); });
    try {
        fileSystem().writeAt(fd, 0, bytes, path);
        fileSystem().sync(fd, path);
    } catch (...) {
        fileSystem().remove(path); // ours: it was made new
        throw;
    }
}

} // namespace

// The key is the first keyFields fields of the table. Field positions in the index definitions
// count from zero; names and stored numbers count from one.
void createKeyedTable(const QString &path, const QList<FieldDesc> &fields, int keyFields,
    const QList<SecondaryIndexDefinition> &indexes, const CreateOptions &options)
{
    const QFileInfo info(path);
    const QString table = info.fileName();
    const QString base = info.completeBaseName();
    if (keyFields < 1 || keyFields > fields.size())
        throw Error(QStringLiteral("%1: a key of %2 fields for %3 fields")
                        .arg(table)
                        .arg(keyFields)
                        .arg(fields.size()));
    // Made beside the table and removed with its contents when the function ends, by return or by
    // exception.
    QTemporaryDir scratch(QDir(info.absolutePath()).filePath(QStringLiteral(".keyed-XXXXXX")));
    if (!scratch.isValid())
        throw Error(QStringLiteral("cannot create a directory in '%1': %2")
                        .arg(info.absolutePath(), scratch.errorString()));

    // name in the table's directory -> bytes
    QList<std::pair<QString, QByteArray>> files;
    const QString dbScratch = scratch.filePath(table);
    createTable(dbScratch, fields, options);
    QByteArray db = fileSystem().readWholeFile(dbScratch);
    db[FileType] = file_type::KeyedTable;
    putU16(db.data() + PrimaryKeyFields, quint32(keyFields));
    files.append({ table, db });
    const QList<FieldDesc> keys = fields.mid(0, keyFields);
    const QString px = base + QStringLiteral(".PX");
    files.append({ px, emptyIndex(keys, file_type::PrimaryIndex, db, px) });

    // Counts composite indexes only, so single-field ones in between leave no gap in the G
    // numbers.
    int named = 0;
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        const SecondaryIndexDefinition &definition = indexes.at(i);
        const bool composite = definition.composite || definition.fields.size() != 1;
        QList<FieldDesc> xFields;
        for (int f : definition.fields) {
            if (f < 0 || f >= fields.size())
                throw Error(QStringLiteral("%1: index %2 names field %3 of %4")
                                .arg(table)
                                .arg(i + 1)
                                .arg(f + 1)
                                .arg(fields.size()));
            xFields << fields.at(f);
        }
        if (xFields.isEmpty())
            throw Error(QStringLiteral("%1: index %2 has no fields").arg(table).arg(i + 1));
        // An .X record holds the indexed fields, the table's key and a block number. For a
        // one-field key and an index on the third field that is field 3, field 1, Blk Num; an
        // indexed field that is also in the key appears twice.
        xFields << keys << FieldDesc { QStringLiteral("Blk Num"), FieldType::Short, 2 };
        // Both forms are hexadecimal: the eleventh composite index gets GA, and a single-field
        // index on the tenth field gets 0A, giving .X0A and .Y0A.
        const QString suffix = composite
            ? QStringLiteral("G%1").arg(named++, 1, 16).toUpper()
            : QStringLiteral("%1")
                  .arg(definition.fields.first() + 1, 2, 16, QLatin1Char('0'))
                  .toUpper();
        const QString x = base + QStringLiteral(".X") + suffix;
        const QString y = base + QStringLiteral(".Y") + suffix;
        // A subdirectory per index keeps two definitions with the same suffix apart here; they
        // meet at the name check of the last loop, which throws.
        const QString sub = scratch.filePath(QString::number(i));
        if (!QDir().mkdir(sub))
            throw Error(QStringLiteral("cannot create the directory '%1'").arg(sub));
        createTable(QDir(sub).filePath(x), xFields, options);
        QByteArray xBytes = fileSystem().readWholeFile(QDir(sub).filePath(x));
        if (definition.descending && (!composite || options.level != 7))
            throw Error(QStringLiteral("%1: a descending index must be a composite one of "
                                       "level 7")
                            .arg(table));
        xBytes[FileType] = char(composite ? file_type::XGn : file_type::Xnn);
        xBytes[Flags55] = char((definition.descending ? secondary::DescendingFlag : 0)
            | (definition.caseInsensitive ? secondary::CaseFlag : 0));
        // The field numbers: the table's position of each indexed field (0x8000 added when it
        // descends), then the .X's own positions, as the engine numbers them.
        char *numbers = xBytes.data() + FixedPartSize + u16At(xBytes, NamesEnd);
        // Overwrites just the leading entries. Indexing positions 2 and 0 writes 3 and 1, and the
        // entries for the key and Blk Num stay as createTable() wrote them.
        for (qsizetype k = 0; k < definition.fields.size(); ++k)
            putU16(numbers + 2 * k,
                quint32(definition.fields.at(k) + 1
                    + (definition.descending ? secondary::DescendingField : 0)));
        xBytes[secondary::FirstFieldPosition] = char(definition.fields.first() + 1);
        // All fields but Blk Num form the key of the .X, and the .Y below is built over the same
        // fields.
        putU16(xBytes.data() + PrimaryKeyFields, quint32(xFields.size() - 1));
        files.append({ x, xBytes });
        files.append({ y,
            emptyIndex(xFields.mid(0, xFields.size() - 1),
                composite ? file_type::YGn : file_type::Ynn, xBytes, y) });
    }

    // Only whole files get the table's names; a failure part-way removes what it placed.
    QStringList placed;
    auto removePlaced = qScopeGuard([&] {
        for (const QString &name : std::as_const(placed))
            fileSystem().remove(name);
    });
    for (const auto &[name, bytes] : std::as_const(files)) {
        const QString target = QDir(info.absolutePath()).filePath(name);
        if (!findFile(info.absolutePath(), name).isEmpty())
            throw Error(
                QStringLiteral("cannot create '%1': a file of that name exists").arg(target));
        writeNew(target, bytes);
        // Listed only after writeNew() succeeds, since writeNew() removes its own file when the
        // write or sync fails.
        placed << target;
    }
    removePlaced.dismiss();
}

} // namespace engine::paradox
