/*
 * Prepares a table's secondary indexes for an append and builds the records that go into them.
 * openSecondaryIndexes pairs the .X files with their .Y files, and openOne opens each pair, has
 * indexLayout match the index fields to the table's, sets up the key order and finds out how text
 * case is kept. The results stay in SecondaryIndex, where secondaryRecord later uses the offsets,
 * sizes and case to cut an index record out of a table row. checkInStep compares the headers of
 * index and table. What is not understood is refused by throwing, and the descriptors stay open
 * until closeSecondaryIndexes.
 */
#include "paradox/index/secondary_index.h"

#include "engine/error.h"
#include "paradox/append/append_checks.h"
#include "paradox/files/file_system.h"
#include "paradox/format/field_codec.h"
#include "paradox/format/header.h"
#include "paradox/format/x_layout.h"
#include "paradox/index/primary_index.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace engine::paradox {

namespace {

using namespace layout;
using namespace layout::secondary;

// A plain range test, independent of the locale. Bytes from 0x80 up fall outside it whether char
// is signed or not.
bool isLowerAscii(char c)
{
    return c >= 'a' && c <= 'z';
}

// Alpha bytes up to the NUL padding.
QByteArrayView textOf(const char *p, int size)
{
    // Text that fills the whole field has no NUL, so the search is bounded by the field size.
    return QByteArrayView(p, qstrnlen(p, size));
}

// Whether any record's indexed text holds a lower-case ASCII letter. `records` are whole
// records; `at` and `sizes` say where the text fields lie in them.
bool holdsLowerCase(
    const QByteArray &records, int recordSize, const QList<int> &at, const QList<int> &sizes)
{
    // Steps by whole records; a remainder shorter than a record is not looked at.
    for (qsizetype r = 0; r + recordSize <= records.size(); r += recordSize) {
        for (qsizetype i = 0; i < at.size(); ++i) {
            const char *p = records.constData() + r + at.at(i);
            // Stops at the first NUL, so bytes behind it in the field do not count as text.
            for (int k = 0; k < sizes.at(i) && p[k] != '\0'; ++k) {
                if (isLowerAscii(p[k]))
                    return true;
            }
        }
    }
    return false;
}

// The records of a keyed file in chain order, a block at a time, to `visit` until it returns
// true. The index code checks the counts against the header on every append; here they only
// have to fit their blocks.
template <typename Visit>
bool anyBlock(int fd, const QString &path, const TableHeader &h, Visit visit)
{
    // Block 0 ends the chain, so a file whose first block is 0 is read as empty and the result is
    // false.
    int block = h.firstBlock;
    for (int steps = 0; block != 0; ++steps) {
        // A chain without a loop has at most fileBlocks steps. In a file of 5 blocks, a sixth
        // block number proves that the chain has come back on itself, and the walk would not end
        // without this test.
        if (block < 1 || block > h.fileBlocks || steps >= h.fileBlocks)
            throw FormatError(QCoreApplication::translate(
                "Paradox", "%1: the block chain leaves the file at block %2")
                                  .arg(QFileInfo(path).fileName())
                                  .arg(block));
        const qint64 start = h.headerSize + qint64(block - 1) * h.blockSize;
        char head[BlockHeaderSize];
        fileSystem().readAt(fd, start, head, BlockHeaderSize, path);
        // Read as a signed number, because a negative value marks an empty block: 0xFFF0 is -16.
        // It needs its own case, since integer division rounds towards zero and -16 / 20 + 1 would
        // give one record.
        const int addDataSize = qint16(u16At(head + BlockAddDataSize));
        const int count = addDataSize < 0 ? 0 : addDataSize / h.recordSize + 1;
        if (BlockHeaderSize + qint64(count) * h.recordSize > h.blockSize)
            throw FormatError(QCoreApplication::translate(
                "Paradox", "%1: block %2 counts %3 records that do not fit it")
                                  .arg(QFileInfo(path).fileName())
                                  .arg(block)
                                  .arg(count));
        // The visitor gets the records without the block header, so its offsets start at the first
        // record. Empty blocks are skipped but their link is still followed.
        if (count > 0
            && visit(fileSystem().readAt(
                fd, start + BlockHeaderSize, qint64(count) * h.recordSize, path)))
            return true;
        block = u16At(head + BlockNext);
    }
    return false;
}

TableHeader readHeader(int fd, const QString &path)
{
    // The header's length is stored in its fixed part, so that part is read first and the whole
    // header only when it is longer.
    const QByteArray fixed = fileSystem().readAt(fd, 0, FixedPartSize, path);
    const int headerSize = u16At(fixed, HeaderSize);
    return detail::decodeHeader(
        headerSize > FixedPartSize ? fileSystem().readAt(fd, 0, headerSize, path) : fixed,
        QFileInfo(path).fileName(), 0);
}

// Decides how an index keeps text (IndexCase) from the index and, when it shows no lower-case
// letter, from the table's rows.
IndexCase caseOf(const SecondaryIndex &index, const QString &tablePath, const TableHeader &table)
{
    // The three lists run in parallel, one entry per indexed text field: where it lies in an index
    // record, where it lies in a table row, and its size.
    QList<int> xAt, tableAt, sizes;
    int offset = 0;
    for (int i = 0; i < index.indexedFields; ++i) {
        if (index.text.at(i)) {
            xAt << offset;
            tableAt << index.offsets.at(i);
            sizes << index.sizes.at(i);
        }
        // Fields lie back to back in an index record, so fields that are not text move the offset
        // on as well. After a 4-byte number, a text field starts at 4.
        offset += index.sizes.at(i);
    }
    // With no text among the indexed fields, case cannot matter and neither file need be scanned.
    if (xAt.isEmpty())
        return IndexCase::NoText;
    const TableHeader &x = index.header;
    // One small letter in the index proves that it keeps case, so the index is scanned first and
    // the table is opened only when that finds nothing.
    if (anyBlock(index.xFd, index.xPath, x, [&](const QByteArray &records) {
            return holdsLowerCase(records, x.recordSize, xAt, sizes);
        }))
        return IndexCase::Sensitive;
    const int fd = fileSystem().open(tablePath, OpenMode::Read);
    // Closes the table on each way out, also when reading a block throws.
    const auto closeTable = qScopeGuard([fd] { fileSystem().close(fd); });
    // Small letters in the rows but none in the index mean that the index stores them as capitals.
    if (anyBlock(fd, tablePath, table, [&](const QByteArray &records) {
            return holdsLowerCase(records, table.recordSize, tableAt, sizes);
        }))
        return IndexCase::Insensitive;
    // Neither file shows a small letter, so both readings remain possible. secondaryRecord then
    // accepts only values that come out the same either way.
    return IndexCase::Unknown;
}

// Fills `index`, whose descriptors the caller closes whatever happens.
void openOne(SecondaryIndex &index, const QString &tablePath, const TableHeader &table,
    const QString &xPath, const QString &yPath)
{
    index.xPath = xPath;
    index.yPath = yPath;
    index.name = QFileInfo(xPath).fileName();
    const QString &name = index.name;
    const QString tableName = QFileInfo(tablePath).fileName();
    // This lambda does not return: it throws with the table and index named in front. Code after a
    // call to it may rely on the refused condition being false.
    auto refuse = [&](const QString &why) {
        throw Error(
            QCoreApplication::translate("Paradox", "%1: cannot append: the secondary index %2 %3")
                .arg(tableName, name, why));
    };
    if (yPath.isEmpty())
        refuse(QCoreApplication::translate("Paradox", "has no index file (.Y) beside it"));
    // Each descriptor goes straight into `index`, so if the second open throws, the caller still
    // finds the first one to close.
    index.xFd = fileSystem().open(xPath, OpenMode::ReadWrite);
    index.yFd = fileSystem().open(yPath, OpenMode::ReadWrite);
    index.header = readHeader(index.xFd, xPath);
    const TableHeader &x = index.header;
    // The letter after the X tells the two kinds apart: .XG0 is composite, .X05 is not. The file
    // types of both the .X and the .Y must agree with it.
    const bool composite = QFileInfo(xPath).suffix().at(1).toUpper() == QLatin1Char('G');
    if (x.fileType == file_type::UnmaintainedXnn || x.fileType == file_type::UnmaintainedXGn)
        refuse(QCoreApplication::translate("Paradox",
            "is one the engine does not maintain (file type %1): it brings such "
            "an index up to date when it next uses it, by a sign of staleness "
            "this program does not know")
                   .arg(x.fileType));
    if (x.fileType != (composite ? file_type::XGn : file_type::Xnn))
        refuse(QCoreApplication::translate(
            "Paradox", "has file type %1, not that of a maintained %2 index")
                   .arg(x.fileType)
                   .arg(composite ? QStringLiteral(".XGn") : QStringLiteral(".Xnn")));
    IndexLayout layout;
    // indexLayout words its errors as the end of a sentence, without a file name. Passing them
    // through refuse supplies the beginning.
    try {
        layout = indexLayout(table, x);
    } catch (const Error &error) {
        refuse(error.message());
    }
    const QList<FieldDesc> &xf = x.fields;
    index.indexedFields = layout.indexedFields;
    QList<int> tableOffsets;
    int offset = 0;
    // Running sums give each field's place in a row: stored sizes of 4, 10 and 2 bytes give
    // offsets 0, 4 and 14.
    for (const FieldDesc &f : table.fields) {
        tableOffsets << offset;
        offset += storedSize(f);
    }
    // The last field, the block number, is left out because it does not come from the row. Key
    // fields after the indexed ones are not marked as text even when they are Alpha, so caseOf
    // ignores them and secondaryRecord copies them unchanged.
    for (int i = 0; i < xf.size() - 1; ++i) {
        index.offsets << tableOffsets.at(layout.tableFields.at(i));
        index.sizes << storedSize(xf.at(i));
        index.text << (i < index.indexedFields && xf.at(i).type == FieldType::Alpha);
    }
    // The order spans the indexed fields and then the table's key, so rows with equal indexed
    // values are still told apart by their key.
    index.order.emplace(xf.mid(0, xf.size() - 1), Collation::of(x), layout.descending);
    // Placing a record needs comparisons that give an answer, so an index whose text order is
    // unknown is refused before anything is appended.
    if (!index.order->known())
        refuse(QCoreApplication::translate("Paradox",
            "orders text by the sort order %1, whose order is not established "
            "(only that of 'ascii', 'DBWINUS0', 'ANSIINTL' and of tables with no "
            "sort-order name is)")
                   .arg(Collation::of(x).shownName()));
    // secondaryRecord produces exactly the key followed by the block number, so any other record
    // size would not match what it builds.
    if (x.recordSize != index.order->keySize() + HintSize
        || x.blockSize < BlockHeaderSize + x.recordSize)
        refuse(QCoreApplication::translate("Paradox", "has records of %1 bytes in blocks of %2")
                   .arg(x.recordSize)
                   .arg(x.blockSize));
    // The header size comes from the file and may exceed it. Capping it at the file's size lets
    // decodeIndexHeader report a short header itself.
    const QByteArray yFixed = fileSystem().readAt(index.yFd, 0, FixedPartSize, yPath);
    const qint64 yHeader
        = qMin<qint64>(u16At(yFixed, HeaderSize), fileSystem().size(index.yFd, yPath));
    // throws for what is no index
    decodeIndexHeader(
        fileSystem().readAt(index.yFd, 0, yHeader, yPath), QFileInfo(yPath).fileName());
    // decodeIndexHeader accepts several file types, so this narrows them to the one that belongs
    // with this kind of .X file.
    if (quint8(yFixed.at(FileType)) != (composite ? file_type::YGn : file_type::Ynn))
        refuse(QCoreApplication::translate("Paradox", "is indexed by %1 of file type %2")
                   .arg(QFileInfo(yPath).fileName())
                   .arg(quint8(yFixed.at(FileType))));
    // caseOf depends on the offsets, sizes and text flags filled in above, so it has to run after
    // them.
    index.textCase = caseOf(index, tablePath, table);
    // Every index seen with bit 0x01 of byte 0x55 keeps its text in upper case (the rows hold
    // small letters where it has them); one that holds small letters shows the bit means
    // something else here, and what that does to the order is not known.
    if ((x.flags55 & CaseFlag) && index.textCase == IndexCase::Sensitive)
        refuse(QCoreApplication::translate("Paradox",
            "carries bit 0x01 at 0x55 yet holds small letters, a combination "
            "whose order is not known"));
}

} // namespace

IndexLayout indexLayout(const TableHeader &table, const TableHeader &x)
{
    const QList<FieldDesc> &xf = x.fields;
    // The size test comes first because last() needs a list that is not empty.
    if (xf.size() < 2 || xf.last().name.compare(QLatin1String("Blk Num"), Qt::CaseInsensitive) != 0
        || xf.last().type != FieldType::Short)
        throw Error(QCoreApplication::translate("Paradox",
            "ends its records in '%1', not in the block number a "
            "maintained index keeps")
                        .arg(xf.isEmpty() ? QString() : xf.last().name));
    const int pk = table.primaryKeyFields;
    IndexLayout layout;
    // An index record holds the indexed fields, the table's key fields and the block number, in
    // that order. With 5 fields and a table key of 2, 5 - 1 - 2 leaves 2 indexed fields.
    layout.indexedFields = int(xf.size()) - 1 - pk;
    if (x.primaryKeyFields != xf.size() - 1 || layout.indexedFields < 1)
        throw Error(QCoreApplication::translate("Paradox",
            "has %1 fields with %2 in its key, which does not fit a key of "
            "%3 fields")
                        .arg(xf.size())
                        .arg(x.primaryKeyFields)
                        .arg(pk));
    // The engine writes, where the .X header has field numbers, the table's position of each
    // indexed field (plus 0x8000 for a descending one) and the .X's own positions for the rest
    // [shown by every .X of level 4 and later in the fixtures; employee.xg0 and Agenda.XG0,
    // whose tables' field ids differ from their positions, tell positions from ids]. Without
    // them (level 3) the indexed fields are found by name.
    const bool numbered = x.fieldNumbers.size() == xf.size();
    const int flags = x.flags55;
    // Any flag bit outside the understood set is refused, since records placed in the wrong order
    // would spoil the index.
    if (flags & ~UnderstoodFlags)
        throw Error(QCoreApplication::translate("Paradox",
            "carries 0x%1 at 0x55, whose bit 0x%2 this program does not "
            "understand: it may change the order")
                        .arg(flags, 2, 16, QLatin1Char('0'))
                        .arg(flags & ~UnderstoodFlags, 2, 16, QLatin1Char('0')));
    const bool descending = flags & DescendingFlag;
    for (int i = 0; i < xf.size() - 1; ++i) {
        const FieldDesc &field = xf.at(i);
        const bool indexed = i < layout.indexedFields;
        // Without field numbers this is 0, so the descending test below cannot fire.
        const int number = numbered ? x.fieldNumbers.at(i) : 0;
        if ((number & DescendingField) && !indexed)
            throw Error(QCoreApplication::translate("Paradox",
                "marks its key field %1 '%2' descending, which is not "
                "understood")
                            .arg(i + 1)
                            .arg(field.name));
        int found = -1;
        // The table's key is made of its leading fields, so these map by position: with 2 indexed
        // fields, index field 2 is table field 0 and index field 3 is table field 1.
        if (!indexed) {
            found = i - layout.indexedFields;
        } else if (numbered) {
            // Numbers count from 1 and may carry the descending bit: 0x8003 becomes 3 and then
            // position 2. A stored 0 becomes -1 and is refused below.
            found = (number & ~DescendingField) - 1;
            if (found < 0 || found >= table.fields.size())
                throw Error(QCoreApplication::translate(
                    "Paradox", "names field %1 of a table with %2 for its field '%3'")
                                .arg(number & ~DescendingField)
                                .arg(table.fields.size())
                                .arg(field.name));
        } else {
            // The first match in table order wins, because the loop stops once `found` is set.
            for (int f = 0; f < table.fields.size() && found < 0; ++f) {
                if (table.fields.at(f).name.compare(field.name, Qt::CaseInsensitive) == 0)
                    found = f;
            }
            if (found < 0)
                throw Error(QCoreApplication::translate(
                    "Paradox", "holds a field '%1' that is not the table's")
                                .arg(field.name));
        }
        const FieldDesc &own = table.fields.at(found);
        // secondaryRecord copies the row's bytes without converting them, which works only when
        // both sides have the same type and size.
        if (own.type != field.type || own.size != field.size)
            throw Error(QCoreApplication::translate("Paradox",
                "holds as its field %1 '%2' a field of another type or "
                "size than the table's field %3 '%4'")
                            .arg(i + 1)
                            .arg(field.name)
                            .arg(found + 1)
                            .arg(own.name));
        // Bit 0x10 descends the indexed fields, the key fields after them stay ascending; where
        // the field numbers mark fields too, they must say the same.
        if (indexed && numbered && bool(number & DescendingField) != descending)
            throw Error(QCoreApplication::translate("Paradox",
                "marks its field '%1' %2 while byte 0x55 marks the index "
                "%3, which is not understood")
                            .arg(field.name,
                                (number & DescendingField)
                                    ? QCoreApplication::translate("Paradox", "descending")
                                    : QCoreApplication::translate("Paradox", "ascending"),
                                descending ? QCoreApplication::translate("Paradox", "descending")
                                           : QCoreApplication::translate("Paradox", "ascending")));
        // Both lists gain one entry per key field, in index order, so openOne can use them side by
        // side. The table's key fields always get false here.
        layout.tableFields << found;
        layout.descending << (indexed && descending);
    }
    return layout;
}

QList<SecondaryIndex> openSecondaryIndexes(const QString &path, const TableHeader &table)
{
    const QString directory = QFileInfo(path).absolutePath();
    const QString base = QFileInfo(path).completeBaseName();
    QList<SecondaryIndex> indexes;
    // Set before the first file is opened. If any index is refused, the descriptors opened so far
    // are closed before the error leaves this function.
    auto closeAll = qScopeGuard([&] { closeSecondaryIndexes(indexes); });
    QStringList xs, ys;
    for (const QString &name : indexAndCheckFiles(path)) {
        const QString suffix = QFileInfo(name).suffix().toUpper();
        if (suffix.startsWith(QLatin1Char('X')))
            xs << name;
        else if (suffix.startsWith(QLatin1Char('Y')))
            ys << name;
    }
    // A .Y without its .X is refused before anything is opened. The opposite case shows up in the
    // next loop as an empty `y`, which openOne refuses.
    for (const QString &y : std::as_const(ys)) {
        // Only the first letter of the suffix changes, so a file ending in .Y05 calls for one
        // ending in .X05, and .YG0 for .XG0.
        const QString x = base + QStringLiteral(".X") + QFileInfo(y).suffix().mid(1);
        if (findFile(directory, x).isEmpty())
            throw Error(QCoreApplication::translate("Paradox",
                "%1: cannot append: %2 is the index of a secondary index "
                "%3 that is missing")
                            .arg(QFileInfo(path).fileName(), y, x));
    }
    for (const QString &x : std::as_const(xs)) {
        const QString y
            = findFile(directory, base + QStringLiteral(".Y") + QFileInfo(x).suffix().mid(1));
        // The element joins the list before its files are opened, so the guard can reach
        // descriptors that a failing openOne leaves behind.
        indexes << SecondaryIndex();
        openOne(indexes.last(), path, table, QDir(directory).filePath(x), y);
    }
    // From here on the caller owns the descriptors and has to hand the list to
    // closeSecondaryIndexes.
    closeAll.dismiss();
    return indexes;
}

void closeSecondaryIndexes(QList<SecondaryIndex> &indexes) noexcept
{
    for (SecondaryIndex &index : indexes) {
        // A descriptor below 0 counts as not open, which covers an index whose opening stopped
        // halfway. Setting both to -1 afterwards makes a second call harmless.
        if (index.xFd >= 0)
            fileSystem().close(index.xFd);
        if (index.yFd >= 0)
            fileSystem().close(index.yFd);
        index.xFd = index.yFd = -1;
    }
}

QByteArray secondaryRecord(
    const SecondaryIndex &index, const QByteArray &record, int block, const TextCodec &codec)
{
    // Built in the order of the index's fields, then the block number. openOne has checked that
    // these sizes add up to the record size.
    QByteArray out;
    out.reserve(index.header.recordSize);
    for (qsizetype i = 0; i < index.offsets.size(); ++i) {
        // A copy, so changing case below leaves the table's record as it is.
        QByteArray bytes = record.mid(index.offsets.at(i), index.sizes.at(i));
        if (index.text.at(i)) {
            bool lower = false;
            bool beyondAscii = false;
            for (int k = 0; k < bytes.size() && bytes.at(k) != '\0'; ++k) {
                lower = lower || isLowerAscii(bytes.at(k));
                beyondAscii = beyondAscii || quint8(bytes.at(k)) >= 0x80;
            }
            const QString field = index.header.fields.at(int(i)).name;
            // A lambda, so the value is decoded only when an error message has to show it.
            auto value = [&] { return codec.decode(textOf(bytes.constData(), int(bytes.size()))); };
            // While the case rule is unknown, text is taken only if upper-casing could not change
            // it: 'ABC 12' passes, 'Abc' is refused, and so is any byte from 0x80 up.
            if (index.textCase == IndexCase::Unknown && (lower || beyondAscii))
                throw Error(QCoreApplication::translate("Paradox",
                    "%1: cannot index the value '%2' of field '%3': "
                    "neither the index nor the table holds a lower-case "
                    "letter, so whether the index ignores case cannot be "
                    "told, and for this value it matters")
                                .arg(index.name, value(), field));
            if (index.textCase == IndexCase::Insensitive) {
                // Only ASCII letters can be converted here, so other letters are refused rather
                // than stored in a form that might sort elsewhere. An index that keeps case skips
                // this block and takes the bytes as they are.
                if (beyondAscii)
                    throw Error(QCoreApplication::translate("Paradox",
                        "%1: cannot index the value '%2' of field '%3': the "
                        "index ignores case, and how the engine upper-cases "
                        "letters outside ASCII is not known")
                                    .arg(index.name, value(), field));
                // Runs over the padding too, which is harmless because NUL is not a letter.
                for (char &c : bytes) {
                    if (isLowerAscii(c))
                        c = char(c - 'a' + 'A');
                }
            }
        }
        out += bytes;
    }
    // The block number takes two bytes, so it has to fit in 16 bits.
    char hint[2];
    putFlippedU16(hint, block);
    out += QByteArrayView(hint, 2);
    return out;
}

void checkInStep(const SecondaryIndex &index, const QByteArray &xFixed,
    const QByteArray &tableFixed, const QString &tableName)
{
    // Both counts come from the header bytes passed in, not from index.header, which holds the
    // state at opening. The index has one record per row, so 119 records for 120 rows is refused.
    const quint32 rows = u32At(tableFixed, NumRecords);
    const quint32 records = u32At(xFixed, NumRecords);
    if (records != rows)
        throw FormatError(QCoreApplication::translate("Paradox",
            "%1: the secondary index %2 holds %3 records for %4 "
            "rows; refusing to append")
                              .arg(tableName, index.name)
                              .arg(records)
                              .arg(rows));
    // The stamps are compared only for equality; which of the two is newer plays no part.
    if (xFixed.at(ChangeCount2) != tableFixed.at(ChangeCount2))
        throw FormatError(QCoreApplication::translate("Paradox",
            "%1: the secondary index %2 carries change stamp %3 at "
            "0x2E, the table %4: the engine may count it out of "
            "date; refusing to append")
                              .arg(tableName, index.name)
                              .arg(quint8(xFixed.at(ChangeCount2)))
                              .arg(quint8(tableFixed.at(ChangeCount2))));
}

} // namespace engine::paradox
