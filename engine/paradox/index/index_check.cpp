/*
 * Checks that a keyed table's indexes agree with its rows, writing nothing. checkIndexes() takes
 * the table's shared lock, stops at an append that did not finish, reads the table into memory
 * once and compares its .PX and every .Xnn or .XGn beside it with that copy. An .X is itself a
 * keyed file, so checkSecondary() reads it as the table was read, compares its records with the
 * rows, and then hands it to checkPrimary() with its .Y. Findings gather in one IndexReport, so
 * one bad index does not keep the next from being checked; verifyIndexes() turns its problems into
 * an exception.
 */
#include "engine/paradox/index_check.h"

#include "engine/error.h"
#include "paradox/append/journal.h"
#include "paradox/files/file_system.h"
#include "paradox/format/field_codec.h"
#include "paradox/format/header.h"
#include "paradox/format/x_layout.h"
#include "paradox/index/primary_index.h"
#include "paradox/index/secondary_index.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

namespace engine::paradox {

namespace {

using namespace layout;

// One block of a chain. The records are copies in stored order, so the first of them holds the key
// that a level-1 index record must repeat.
struct DataBlock
{
    // Counted from 1; a next link of 0 ends the chain, so 0 never names a block here.
    int number = 0;
    QList<QByteArray> records;
};

// A keyed file (a .DB or a secondary index's .X) read block by block in chain order; the
// checker needs the block numbers and counts that TableReader keeps to itself.
struct KeyedFile
{
    QString name;
    QByteArray bytes;
    TableHeader header;
    // In the order of the next links, which need not be the order in the file. checkPrimary()
    // matches level-1 index records to this list by position.
    QList<DataBlock> chain;
};

KeyedFile readKeyedFile(const QString &path)
{
    KeyedFile file;
    file.name = QFileInfo(path).fileName();
    file.bytes = fileSystem().readWholeFile(path);
    file.header = decodeHeader(file.bytes, file.name);
    const TableHeader &h = file.header;
    // Indexed by block number, with slot 0 unused: a file of 3 blocks needs slots 0 to 3.
    QList<bool> seen(h.fileBlocks + 1, false);
    quint32 rows = 0;
    for (int block = h.firstBlock; block != 0;) {
        // The range test must come first, as it keeps seen.at() within the list. Since no block is
        // accepted twice, the loop ends after at most fileBlocks rounds, whatever the links say.
        if (block > h.fileBlocks || seen.at(block))
            throw FormatError(
                QCoreApplication::translate("Paradox", "%1: the block chain %2 at block %3")
                    .arg(file.name,
                        block > h.fileBlocks
                            ? QCoreApplication::translate("Paradox", "leaves the file")
                            : QCoreApplication::translate("Paradox", "loops"))
                    .arg(block));
        seen[block] = true;
        // With a 2048-byte header and 4096-byte blocks, block 3 starts at 2048 + 2 * 4096 = 10240.
        const qint64 start = blockOffset(h.headerSize, h.blockSize, block);
        const qint64 size = file.bytes.size();
        // In a file cut short the block may start past the end. The pointer then stops at the end
        // of the buffer and the size left is 0, instead of a pointer outside it and a negative
        // size. The record copies and the next link below have no bounds check of their own and
        // rely on blockRecords() having looked at the block first.
        const char *p = file.bytes.constData() + qMin(start, size);
        const int count = detail::blockRecords(
            p, qMax<qint64>(0, size - start), block, start, size, h, file.name);
        DataBlock data;
        data.number = block;
        for (int i = 0; i < count; ++i)
            data.records << QByteArray(p + BlockHeaderSize + i * h.recordSize, h.recordSize);
        rows += quint32(count);
        file.chain << data;
        block = u16At(p + BlockNext);
    }
    if (rows != h.numRecords)
        throw FormatError(QCoreApplication::translate(
            "Paradox", "%1: the blocks hold %2 records, the header counts %3")
                              .arg(file.name)
                              .arg(rows)
                              .arg(h.numRecords));
    return file;
}

// Keys are binary, so messages give them as spaced hex bytes: a Short of 1 reads 80 01.
QString hex(const QByteArray &key)
{
    return QString::fromLatin1(key.toHex(' '));
}

// What the order check of a sequence of keys found: pairs out of order are problems; pairs
// the collation does not decide are counted.
struct OrderCheck
{
    // A reference, so the KeyOrder must outlive the check.
    const KeyOrder &order;
    int undecided = 0;

    // True when `a` may come before `b`.
    bool inOrder(const char *a, const char *b)
    {
        const std::partial_ordering c = order.compare(a, b);
        if (c == std::partial_ordering::unordered) {
            // A pair that the collation leaves open passes, so that a doubtful order is never
            // reported as a problem; note() tells the user how many there were.
            ++undecided;
            return true;
        }
        // Equal keys fail as well. The keys compared here are a whole primary key, or indexed
        // fields followed by the primary key, so two equal ones mean a duplicate row or record.
        return c < 0;
    }
    QString note() const
    {
        // Comes before the count: when the order is not known at all, a number of undecided pairs
        // would suggest that the others had been checked.
        if (!order.known())
            return QCoreApplication::translate("Paradox", " (key order under %1 not checked)")
                .arg(order.collation().shownName());
        if (undecided > 0)
            return QCoreApplication::translate("Paradox", " (%1 pairs not decided under %2)")
                .arg(undecided)
                .arg(order.collation().shownName());
        return QString();
    }
};

// Checks a primary index against the keyed file it indexes: one level-1 record per block
// of the chain, in chain order, holding the block's first key, its number and its count;
// above, the first key of each lower block and the sum of its counts; keys in `order`; the
// header's record count over all levels.
void checkPrimary(const KeyedFile &data, int keyFields, const KeyOrder &order,
    const QString &indexPath, IndexReport &report)
{
    const QString indexName = QFileInfo(indexPath).fileName();
    QStringList &problems = report.problems;
    auto problem
        = [&](const QString &what) { problems << indexName + QStringLiteral(": ") + what; };

    // Declared outside the try block so that the index outlives it, while an index that cannot be
    // read becomes a problem in the report and the remaining indexes still get their turn.
    std::optional<PrimaryIndex> index;
    try {
        index.emplace(PrimaryIndex::read(indexPath));
    } catch (const Error &error) {
        problems << error.message();
        return;
    }
    const IndexHeader &ih = index->header();
    const QList<FieldDesc> keys = data.header.fields.mid(0, keyFields);
    // The fields must agree in number, type and size before any key is compared. keySize comes
    // from the data file's fields, so with another layout in the index the byte comparisons below
    // would report nearly every record instead of the one cause. Names are not compared.
    if (ih.keyFields.size() != keys.size()) {
        problem(QCoreApplication::translate("Paradox", "%1 key fields, the table has %2")
                    .arg(ih.keyFields.size())
                    .arg(keys.size()));
        return;
    }
    for (int i = 0; i < keys.size(); ++i) {
        if (ih.keyFields.at(i).type != keys.at(i).type
            || ih.keyFields.at(i).size != keys.at(i).size) {
            problem(QCoreApplication::translate(
                "Paradox", "key field %1 differs from the table's field '%2'")
                        .arg(i + 1)
                        .arg(keys.at(i).name));
            return;
        }
    }
    const int keySize = order.keySize();
    OrderCheck rows { order };
    OrderCheck entriesOrder { order };

    // Key order of the rows themselves.
    QByteArray previous;
    int orderChecked = 0;
    // The previous key carries over from block to block, so the last row of one block is also
    // compared with the first row of the next. A misplaced key becomes the new previous one, which
    // keeps one fault from repeating: for the keys 1, 9, 3, 4 only 3 after 9 is reported.
    for (const DataBlock &block : data.chain) {
        for (const QByteArray &record : block.records) {
            // The key fields are the first fields of a record, so the key is simply its first
            // keySize bytes.
            const QByteArray key = record.left(keySize);
            if (!previous.isNull() && !rows.inOrder(previous.constData(), key.constData()))
                problems << QCoreApplication::translate(
                    "Paradox", "%1: block %2: key %3 does not follow %4")
                                .arg(data.name)
                                .arg(block.number)
                                .arg(hex(key), hex(previous));
            previous = key;
            ++orderChecked;
        }
    }

    if (data.chain.isEmpty()) {
        if (ih.levels != 0 || ih.numRecords != 0)
            problem(QCoreApplication::translate(
                "Paradox", "%1 levels and %2 records for an empty table")
                        .arg(ih.levels)
                        .arg(ih.numRecords));
        report.checked << QStringLiteral("%1: empty").arg(indexName);
        return;
    }
    // With no levels, walk() would start at level 0, miss its level 1 case and go on down through
    // -1 and -2 until the depth limit stopped it.
    if (ih.levels == 0) {
        problem(QCoreApplication::translate("Paradox", "no index levels for %1 data blocks")
                    .arg(data.chain.size()));
        return;
    }

    // Walks one index block at `level`; returns its rows and first key, matching level-1
    // records to the chain from `next`.
    int next = 0;
    quint32 records = 0;
    // A std::function, because the lambda has to call itself. It goes down depth first and takes
    // the entries of a block in order, so level-1 records come up in the order of the data chain;
    // all calls share the position in next and the total in records.
    std::function<std::pair<qint64, QByteArray>(int, int, int)> walk;
    walk = [&](int block, int level, int depth) -> std::pair<qint64, QByteArray> {
        // The root is at depth 1 and each step down lowers the level by one, so a tree of 16
        // levels still passes. The limit stops a header that claims more before the walk
        // multiplies with every further level; the exception is caught below and ends the check of
        // this index alone.
        if (depth > 16)
            throw FormatError(
                indexName + QCoreApplication::translate("Paradox", ": the index tree loops"));
        const QList<IndexEntry> entries = index->blockEntries(block);
        if (entries.isEmpty())
            problem(QCoreApplication::translate("Paradox", "index block %1 is empty").arg(block));
        // Adds up over all levels: a root of 2 records above leaves of 50 and 30 gives 82, the
        // number the header must show.
        records += quint32(entries.size());
        qint64 sum = 0;
        for (int i = 0; i < entries.size(); ++i) {
            const IndexEntry &entry = entries.at(i);
            // Compares neighbours within one index block only. The order from one block to the
            // next follows from the other checks: each key must equal the first key of the block
            // under it, and the rows were checked as one run.
            if (i > 0
                && !entriesOrder.inOrder(entries.at(i - 1).key.constData(), entry.key.constData()))
                problem(QCoreApplication::translate(
                    "Paradox", "index block %1: record %2 is out of key order")
                            .arg(block)
                            .arg(i + 1));
            if (level == 1) {
                if (next >= data.chain.size()) {
                    problem(QCoreApplication::translate("Paradox",
                        "index block %1 record %2 points at block %3, past "
                        "the end of the chain")
                                .arg(block)
                                .arg(i + 1)
                                .arg(entry.block));
                    // The rows of such a record stay out of the sum, so the counts further up may
                    // be reported too.
                    continue;
                }
                // The data block is taken by its position in the chain and not by the number in
                // the entry, so a wrong number does not shift the comparisons after it. Entries
                // naming 1, 4, 2 over a chain of 1, 3, 2 give one problem, for the second.
                const DataBlock &target = data.chain.at(next++);
                const QByteArray first = target.records.isEmpty()
                    ? QByteArray()
                    : target.records.first().left(keySize);
                if (entry.block != target.number)
                    problem(QCoreApplication::translate("Paradox",
                        "index block %1 record %2 names data block %3 where "
                        "the chain has block %4")
                                .arg(block)
                                .arg(i + 1)
                                .arg(entry.block)
                                .arg(target.number));
                if (entry.count != target.records.size())
                    problem(QCoreApplication::translate("Paradox",
                        "index block %1 record %2 counts %3 rows, data block "
                        "%4 holds %5")
                                .arg(block)
                                .arg(i + 1)
                                .arg(entry.count)
                                .arg(target.number)
                                .arg(target.records.size()));
                if (entry.key != first)
                    problem(QCoreApplication::translate("Paradox",
                        "index block %1 record %2 holds key %3, data block "
                        "%4 starts with %5")
                                .arg(block)
                                .arg(i + 1)
                                .arg(hex(entry.key))
                                .arg(target.number)
                                .arg(hex(first)));
                // Adds the count the entry states, not the rows found. Entries of 10 and 12 ask
                // for 22 in the record above, even where a data block holds another number, which
                // has its own message.
                sum += entry.count;
            } else {
                const auto [childRows, childKey] = walk(entry.block, level - 1, depth + 1);
                if (entry.count != childRows)
                    problem(QCoreApplication::translate("Paradox",
                        "index block %1 record %2 counts %3 rows, the blocks "
                        "under it hold %4")
                                .arg(block)
                                .arg(i + 1)
                                .arg(entry.count)
                                .arg(childRows));
                if (entry.key != childKey)
                    problem(QCoreApplication::translate("Paradox",
                        "index block %1 record %2 holds key %3, index block "
                        "%4 starts with %5")
                                .arg(block)
                                .arg(i + 1)
                                .arg(hex(entry.key))
                                .arg(entry.block)
                                .arg(hex(childKey)));
                sum += entry.count;
            }
        }
        // The record above must repeat this key and this sum; at the root the sum is compared with
        // the table's rows.
        return { sum, entries.isEmpty() ? QByteArray() : entries.first().key };
    };
    try {
        const auto [rows, firstKey] = walk(ih.rootBlock, ih.levels, 1);
        if (rows != qint64(data.header.numRecords))
            problem(QCoreApplication::translate(
                "Paradox", "the index counts %1 rows, the table holds %2")
                        .arg(rows)
                        .arg(data.header.numRecords));
    } catch (const FormatError &error) {
        // After a walk that broke off, next and records are incomplete, so the totals below would
        // add mismatches that mean nothing.
        problems << error.message();
        return;
    }
    // Finds data blocks at the end of the chain that no level-1 record covers: with 5 blocks and 4
    // records, next stops at 4.
    if (next != data.chain.size())
        problem(QCoreApplication::translate("Paradox", "%1 level-1 records for %2 data blocks")
                    .arg(next)
                    .arg(data.chain.size()));
    if (records != ih.numRecords)
        problem(QCoreApplication::translate(
            "Paradox", "the header counts %1 index records, the tree holds %2")
                    .arg(ih.numRecords)
                    .arg(records));
    report.checked << QCoreApplication::translate(
        "Paradox", "%1: %2 levels, %3 data blocks, %4 rows%5")
                          .arg(indexName)
                          .arg(ih.levels)
                          .arg(data.chain.size())
                          .arg(data.header.numRecords)
                          .arg(rows.note());
}

// The secondary index's .X records: the indexed fields, the primary key, and the number of
// the data block that held the row ("Blk Num", a hint). Each row of the table must have one,
// and nothing else may be there. Alpha values of a case-insensitive index are kept in upper
// case; which indexes are case-insensitive is not marked anywhere this program knows, so an
// Alpha value matches its row's text or that text in upper case.
void checkSecondary(
    const KeyedFile &table, const QString &xPath, const QString &yPath, IndexReport &report)
{
    const QString xName = QFileInfo(xPath).fileName();
    KeyedFile x;
    try {
        x = readKeyedFile(xPath);
    } catch (const Error &error) {
        report.problems << error.message();
        return;
    }
    const QList<FieldDesc> &xf = x.header.fields;
    // Takes at least one field besides the hint. Records of another shape are listed as skipped
    // and not as a problem, because this check cannot judge them.
    if (xf.size() < 2 || xf.last().name != QLatin1String("Blk Num")
        || xf.last().type != FieldType::Short) {
        report.skipped << QCoreApplication::translate("Paradox",
            "%1: records end in '%2', not the block-number hint "
            "of a maintained index (tuple indexes are not "
            "checked)")
                              .arg(xName, xf.isEmpty() ? QString() : xf.last().name);
        return;
    }
    const int pk = table.header.primaryKeyFields;
    IndexLayout layout;
    try {
        layout = indexLayout(table.header, x.header);
    } catch (const Error &error) {
        report.problems << QStringLiteral("%1: %2").arg(xName, error.message());
        return;
    }
    const int indexed = layout.indexedFields;
    const QList<int> &sourceFields = layout.tableFields;
    // Where each table field starts in a record: fields stored in 4, 10 and 2 bytes give 0, 4 and
    // 14.
    QList<int> offsets;
    int offset = 0;
    for (const FieldDesc &f : table.header.fields) {
        offsets << offset;
        offset += storedSize(f);
    }
    const TextCodec text(detail::textCodePage(table.header.codePage, 0));

    // The rows as the index must hold them, hint aside: exact and upper-cased forms. The engine
    // upper-cases ASCII letters and, in univendas' Vendas.XG2 (DBWINUS0), leaves a 'ç' as it
    // is ('LANçADO'); other engines or orders may do otherwise, so either form is taken.
    QList<QByteArray> exact;
    QList<QByteArray> upper;
    QList<QByteArray> asciiUpper;
    QList<int> blocks;
    for (const DataBlock &block : table.chain) {
        for (const QByteArray &record : block.records) {
            QByteArray e;
            QByteArray u;
            QByteArray a;
            // Puts the row together in the order of the .X's fields, which tableFields maps to
            // positions in the table. The three forms grow side by side and differ only in the
            // text of indexed fields.
            for (int i = 0; i < sourceFields.size(); ++i) {
                const FieldDesc &f = table.header.fields.at(sourceFields.at(i));
                const QByteArray bytes = record.mid(offsets.at(sourceFields.at(i)), storedSize(f));
                e += bytes;
                // The key fields behind the indexed ones keep their text as it is, even when they
                // are Alpha too.
                if (f.type == FieldType::Alpha && i < indexed) {
                    QByteArray up(storedSize(f), '\0');
                    // The text ends at its first NUL, so the padding is left out of the
                    // conversion; the zero-filled buffer puts it back afterwards.
                    const QByteArray upText
                        = text.encode(text.decode(QByteArrayView(bytes.constData(),
                                                      qstrnlen(bytes.constData(), bytes.size())))
                                          .toUpper());
                    // Upper-casing can lengthen a text, and the field must keep its width or all
                    // bytes after it would shift. In a 6-byte field 'straße' becomes 'STRASSE' and
                    // is cut to 'STRASS'.
                    up.replace(0, qMin(upText.size(), up.size()), upText.left(up.size()));
                    u += up;
                    QByteArray ascii = bytes;
                    for (char &c : ascii) {
                        if (c >= 'a' && c <= 'z')
                            c = char(c - 'a' + 'A');
                    }
                    a += ascii;
                } else {
                    u += bytes;
                    a += bytes;
                }
            }
            exact << e;
            upper << u;
            asciiUpper << a;
            blocks << block.number;
        }
    }
    QList<QByteArray> stored;
    for (const DataBlock &block : x.chain) {
        for (const QByteArray &record : block.records)
            stored << record;
    }
    // Everything but the hint: a 20-byte record has an 18-byte key.
    const int keySize = x.header.recordSize - secondary::HintSize;
    QList<QByteArray> sortedExact = exact;
    QList<QByteArray> sortedUpper = upper;
    QList<QByteArray> sortedAsciiUpper = asciiUpper;
    // Sorted by plain bytes, merely to compare the contents as sets in which duplicates count. The
    // index's own order plays no part here; storedKeys keeps it for the check further down.
    std::sort(sortedExact.begin(), sortedExact.end());
    std::sort(sortedUpper.begin(), sortedUpper.end());
    std::sort(sortedAsciiUpper.begin(), sortedAsciiUpper.end());
    QList<QByteArray> storedKeys;
    for (const QByteArray &record : stored)
        storedKeys << record.left(keySize);
    QList<QByteArray> sortedStored = storedKeys;
    std::sort(sortedStored.begin(), sortedStored.end());
    // The whole index must match one of the upper-cased forms, so a mixture of forms is a problem.
    // An index whose text was in upper case already, or that has no text, matches the exact form
    // and is not called case-insensitive.
    const bool caseInsensitive = sortedStored != sortedExact
        && (sortedStored == sortedUpper || sortedStored == sortedAsciiUpper);
    if (sortedStored != sortedExact && !caseInsensitive)
        report.problems << QCoreApplication::translate("Paradox",
            "%1: the index holds %2 records that are not the "
            "table's %3 rows")
                               .arg(xName)
                               .arg(stored.size())
                               .arg(exact.size());
    // Leaves out the hint, which is no part of the key, and takes the collation from the .X's own
    // header and the direction of the fields from the layout.
    const KeyOrder order(xf.mid(0, xf.size() - 1), Collation::of(x.header), layout.descending);
    OrderCheck keyOrder { order };
    for (int i = 1; i < storedKeys.size(); ++i) {
        if (!keyOrder.inOrder(storedKeys.at(i - 1).constData(), storedKeys.at(i).constData())) {
            report.problems << QCoreApplication::translate(
                "Paradox", "%1: record %2 is out of key order")
                                   .arg(xName)
                                   .arg(i + 1);
            // One report is enough, as the rest of a badly ordered index would only repeat it.
            // Undecided pairs are thus counted up to this record.
            break;
        }
    }
    // The hints: the engine's own splits leave them naming the block a row was in before, so
    // a stale one is no problem, only counted.
    int pkSize = 0;
    for (int i = 0; i < pk; ++i)
        pkSize += storedSize(table.header.fields.at(i));
    QHash<QByteArray, int> blockOf;
    for (const DataBlock &block : table.chain) {
        for (const QByteArray &record : block.records)
            blockOf.insert(record.left(pkSize), block.number);
    }
    int staleHints = 0;
    for (const QByteArray &record : stored) {
        const int hint = flippedU16(record.constData() + keySize);
        // The primary key is the last part of the key, right before the hint: with an 18-byte key
        // and a 4-byte primary key it lies at 14 to 17 and the hint at 18. A key the table lacks
        // looks up as 0, which is no block's number.
        if (blockOf.value(record.mid(keySize - pkSize, pkSize)) != hint)
            ++staleHints;
    }
    report.checked << QCoreApplication::translate("Paradox", "%1: %2 records on %3%4%5%6%7")
                          .arg(xName)
                          .arg(stored.size())
                          .arg([&] {
                              QStringList names;
                              for (int i = 0; i < indexed; ++i)
                                  names << xf.at(i).name;
                              return names.join(QStringLiteral(", "));
                          }())
                          .arg(layout.descending.first()
                                  ? QCoreApplication::translate("Paradox", ", descending")
                                  : QString())
                          .arg(caseInsensitive
                                  ? QCoreApplication::translate("Paradox", ", case-insensitive")
                                  : QString())
                          .arg(staleHints
                                  ? QCoreApplication::translate("Paradox", ", %1 block hints stale")
                                        .arg(staleHints)
                                  : QString())
                          .arg(keyOrder.note());
    // A .Y stands to its .X as a .PX to its table, with every field but the hint as the key, so
    // the same check serves both.
    if (!yPath.isEmpty())
        checkPrimary(x, int(xf.size()) - 1, order, yPath, report);
    else
        report.problems << QCoreApplication::translate(
            "Paradox", "%1: its index file (.Y) is missing")
                               .arg(xName);
}

} // namespace

// Trouble in reading an index goes into the report, but a table that cannot be read itself throws,
// since there is nothing to compare with.
IndexReport checkIndexes(const QString &tablePath)
{
    IndexReport report;
    // Under the table's shared lock, as the reader reads, so that no append of ours is part-way
    // through the files; and never past an unfinished one, which the checker, writing nothing,
    // leaves for the next open to roll back.
    FileSystem &files = fileSystem();
    const int held = files.open(tablePath, OpenMode::Read);
    const auto closeHeld = qScopeGuard([held] { fileSystem().close(held); });
    // Declared after closeHeld, so it is destroyed before the file handle is closed.
    io::SharedLock lock;
    files.lockShared(lock, held, tablePath);
    const JournalInspection journal = inspectJournal(tablePath);
    const QString journalName = QFileInfo(journal.journal).fileName();
    if (journal.state == JournalState::Whole) {
        if (journal.refusal.isEmpty())
            report.problems << QStringLiteral("%1: an append that did not finish left '%2'; the "
                                              "next open of the table rolls it back")
                                   .arg(QFileInfo(tablePath).fileName(), journalName);
        else
            report.problems << QStringLiteral("%1; no open rolls it back: 'pxtool journal' shows "
                                              "what it holds and sets it aside")
                                   .arg(journal.refusal);
        // The table and its indexes may be at different stages of that append, so comparing them
        // would report differences that the roll-back removes.
        return report;
    }
    if (journal.state == JournalState::Inert)
        report.notes << QStringLiteral("%1: '%2' puts nothing back (%3); the next open of the "
                                       "table sets it aside")
                            .arg(QFileInfo(tablePath).fileName(), journalName, journal.inert);
    const KeyedFile table = readKeyedFile(tablePath);
    const QFileInfo info(tablePath);
    const QString directory = info.absolutePath();
    const QString base = info.completeBaseName();
    if (table.header.primaryKeyFields > 0) {
        const QString px = findFile(directory, base + QStringLiteral(".PX"));
        if (px.isEmpty())
            report.problems << QCoreApplication::translate(
                "Paradox", "%1: keyed, but its primary index (.PX) is missing")
                                   .arg(table.name);
        else
            checkPrimary(table, table.header.primaryKeyFields,
                KeyOrder(table.header.fields.mid(0, table.header.primaryKeyFields),
                    Collation::of(table.header)),
                px, report);
    }
    // Captures what follows the X, so that Orders.X05 leads to Orders.Y05 and Orders.XG2 to
    // Orders.YG2. The base name is escaped because a file name may hold characters with a meaning
    // in a pattern.
    const QRegularExpression secondary(
        QStringLiteral("^%1\\.X(G[0-9A-F]|[0-9A-F]{2})$").arg(QRegularExpression::escape(base)),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList names = files.fileNames(directory);
    for (const QString &name : names) {
        const auto match = secondary.match(name);
        if (!match.hasMatch())
            continue;
        const QString y = findFile(directory, base + QStringLiteral(".Y") + match.captured(1));
        // checkSecondary() finds the row of a record by its primary key, which such a table does
        // not have.
        if (table.header.primaryKeyFields == 0) {
            report.skipped << QCoreApplication::translate(
                "Paradox", "%1: a secondary index on an unkeyed table")
                                  .arg(name);
            continue;
        }
        checkSecondary(table, QDir(directory).filePath(name), y, report);
    }
    return report;
}

// Only problems make it throw, all of them joined in one message; skipped indexes and notes do
// not. An unfinished append is a problem too, and exceptions from checkIndexes() pass through.
void verifyIndexes(const QString &tablePath)
{
    const IndexReport report = checkIndexes(tablePath);
    if (!report.problems.isEmpty())
        throw FormatError(
            QCoreApplication::translate("Paradox", "%1: indexes disagree with the data: %2")
                .arg(QFileInfo(tablePath).fileName(), report.problems.join(QStringLiteral("; "))));
}

} // namespace engine::paradox
