/*
 * Plans the byte writes that put one record into a keyed table and keep its primary index in step.
 * planKeyedInsert() checks the index header against the table, descends from the root to the data
 * block for the key, places the row there and walks the same path back up, rewriting index records
 * and splitting blocks that overflow. An empty index takes a shorter branch that makes the first
 * data block and the root. planHintUpdate() repeats the descent over writes already planned, to
 * change the last two bytes of one row. FileCache::apply() brings cached copies in line with a
 * write.
 */
#include "engine/paradox/keyed_insert.h"

#include "engine/error.h"
#include "engine/paradox/codec.h"
#include "engine/paradox/file_system.h"
#include "engine/paradox/keyed_blocks.h"
#include "engine/paradox/write_layout.h"

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>

namespace engine::paradox {

namespace {

using namespace keyed_blocks;

// Lays the record out as the key bytes followed by three flipped 16-bit words: block number, row
// count and zero. With a 4-byte key the words start at bytes 4, 6 and 8. descend() reads the block
// back at the key's size, and the count is read two bytes further on.
QByteArray indexRecord(const QString &name, const QByteArray &key, int block, int count)
{
    // Counts of index blocks are sums over everything below them, so a record high in the index
    // can pass the limit while each data block is small.
    if (count > MaxCount)
        throw Error(QStringLiteral("%1: an index record would count %2 rows, more than the %3 "
                                   "its 16-bit word is known to hold")
                        .arg(name)
                        .arg(count)
                        .arg(MaxCount));
    QByteArray r = key;
    r.resize(key.size() + IndexTailSize, '\0');
    putFlippedU16(r.data() + key.size(), block);
    putFlippedU16(r.data() + key.size() + 2, count);
    putFlippedU16(r.data() + key.size() + 4, 0);
    return r;
}

// Ends every check that finds table and index in disagreement; it does not return, so the code
// after such a check may rely on what was checked.
[[noreturn]] void inconsistent(const QString &name, const QString &what)
{
    throw FormatError(QStringLiteral("%1: %2; refusing to append").arg(name, what));
}

// Decodes the key field by field for messages, stepping through the bytes by each field's stored
// size. Strings are quoted, so a text 'NULL' can be told from a null value, and doubles get 17
// digits, so that two different keys do not read the same.
QString shownKey(const KeyedTable &t, const QByteArray &key)
{
    QStringList parts;
    int offset = 0;
    for (int i = 0; i < t.header->primaryKeyFields; ++i) {
        const FieldDesc &field = t.header->fields.at(i);
        const QVariant value = decodeField(field, key.constData() + offset, *t.codec, t.options);
        if (!value.isValid())
            parts << QStringLiteral("NULL");
        else if (value.typeId() == QMetaType::QString)
            parts << QStringLiteral("'%1'").arg(value.toString());
        else if (value.typeId() == QMetaType::Double)
            parts << QString::number(value.toDouble(), 'g', 17);
        else
            parts << value.toString();
        offset += storedSize(field);
    }
    return parts.join(QStringLiteral(", "));
}

// The path from the root of an index to the data block where `key` belongs: at each level the
// last record whose key is <= it (the first when every key is greater).
struct Descent
{
    // Copies of the blocks passed through, one for each entry of `chosen`: chosen[i] is the record
    // followed in path[i]. planKeyedInsert() edits these copies on its way back up.
    QList<Block> path; // root first
    QList<int> chosen;
    int dataBlock = 0;
};

// The order of a stored key and the key being placed; a pair the collation does not decide
// refuses the record.
int placing(const KeyedTable &t, const KeyOrder &order, const char *stored, const QByteArray &key)
{
    // Text keys may be unordered under the table's collation. Guessing there could put the row out
    // of order, so the pair is refused before any write is planned.
    const std::partial_ordering c = order.compare(stored, key.constData());
    if (c == std::partial_ordering::unordered)
        throw UnplacedKeyError(
            QStringLiteral("%1: cannot place the record: under the sort order %2 its key %3 has "
                           "to be compared with %4, and how that order sorts the characters "
                           "deciding it (bytes of 0x80 and above, punctuation other than '.') is "
                           "not established")
                .arg(t.name, order.collation().shownName(), shownKey(t, key),
                    shownKey(t, QByteArray(stored, order.keySize()))));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Follows one record per level, starting at `root`; `levels` says how many index blocks lie on the
// way. `name` is the subject of messages and `pxName` names the index inside them.
Descent descend(const KeyedTable &t, const Geometry &px, int root, int levels, int pxFileBlocks,
    const KeyOrder &order, const QByteArray &key, const QString &name, const QString &pxName)
{
    Descent down;
    int number = root;
    for (int level = levels; level >= 1; --level) {
        // Block numbers come from the file, so each is checked against the block count before it
        // is read. The depth check bounds the path even when the header gives a large level count.
        if (number < 1 || number > pxFileBlocks || down.path.size() > 16)
            inconsistent(name,
                QStringLiteral("%1 names index block %2 of %3")
                    .arg(pxName)
                    .arg(number)
                    .arg(pxFileBlocks));
        Block b = px.read(number, pxName);
        // An empty block has no record to follow; even record 0, the fallback below, would lie
        // outside it.
        if (b.isEmpty())
            inconsistent(
                name, QStringLiteral("index block %1 of %2 is empty").arg(number).arg(pxName));
        // Record 0 is the answer for a key lower than every key in the block, so it needs no
        // comparison and both searches start at record 1.
        int pick = 0;
        if (order.total()) {
            // The first record past the key, by halves: a block holds hundreds.
            qsizetype low = 1, high = b.count();
            // Records from 1 up to `low` are not above the key, those from `high` on are above it.
            // With keys 10, 20, 30, 40 and the key 25, `high` drops from 4 to 2, `low` rises to 2,
            // and record 1 (key 20) is picked.
            while (low < high) {
                const qsizetype middle = low + (high - low) / 2;
                if (order.compare(b.at(middle), key.constData()) <= 0)
                    low = middle + 1;
                else
                    high = middle;
            }
            pick = int(low - 1);
        } else {
            // Where some pairs have no known order the search goes one by one and stops at the
            // first greater key. Halving could compare the key with a distant record that cannot
            // be decided and refuse a row whose place is clear.
            for (qsizetype i = 1; i < b.count(); ++i) {
                if (placing(t, order, b.at(i), key) <= 0)
                    pick = int(i);
                else
                    break;
            }
        }
        number = flippedU16(b.at(pick) + order.keySize());
        down.path << b;
        down.chosen << pick;
    }
    // The record chosen at level 1 names a data block instead of an index block. Its number is not
    // checked here; planKeyedInsert() does that before reading it.
    down.dataBlock = number;
    return down;
}

} // namespace

// Patches the cached header and blocks with the bytes of a write, and drops a copy that the write
// outgrows, so that a later read does not get stale or cut-off data.
void FileCache::apply(const PlannedWrite &w)
{
    const qint64 end = w.offset + w.bytes.size();
    auto patch = [&](QByteArray &bytes, qint64 at) {
        // The part of the write that falls inside the copy, in file offsets; `at` is where the
        // copy starts in the file. An empty overlap changes nothing.
        const qint64 from = qMax(w.offset, at);
        const qint64 to = qMin(end, at + bytes.size());
        if (from < to)
            bytes.replace(from - at, to - from, w.bytes.constData() + (from - w.offset), to - from);
        // A write past what was kept (the end of a short last block) makes the copy short.
        return end <= at + bytes.size() || end <= at;
    };
    if (!header.isEmpty() && w.offset < header.size() && !patch(header, 0))
        header.clear();
    if (blockSize <= 0 || end <= headerSize || blocks.isEmpty())
        return;
    // Blocks are numbered from 1 after the header. With a 2048-byte header and 4096-byte blocks, a
    // write of 4096 bytes at 6144 gives first = 2 and last = 2; without the -1 on `end`, a write
    // ending on a block border would count the next block as well.
    const int first = int((qMax(w.offset, qint64(headerSize)) - headerSize) / blockSize) + 1;
    const int last = int((end - 1 - headerSize) / blockSize) + 1;
    for (int n = first; n <= last; ++n) {
        const auto it = blocks.find(n);
        if (it != blocks.end() && !patch(*it, headerSize + qint64(n - 1) * blockSize))
            blocks.erase(it);
    }
}

// Counters are kept in local variables and stored into `fixed` only at the end, so a refusal on
// the way leaves the caller's header bytes as they were.
QList<PlannedWrite> planKeyedInsert(
    const KeyedTable &t, QByteArray &fixed, const QByteArray &record, InsertedAt *inserted)
{
    const TableHeader &h = *t.header;
    const QString &name = t.name;
    const QString pxName = fileNameOf(t.index.path);
    std::optional<KeyOrder> ownOrder;
    // The caller's order is used when there is one. Otherwise one is built in `ownOrder`, which
    // must outlive the reference bound to it here.
    const KeyOrder &order = t.order
        ? *t.order
        : ownOrder.emplace(h.fields.mid(0, h.primaryKeyFields), Collation::of(h));
    const int keySize = order.keySize();
    const QByteArray key = record.left(keySize);
    // The rows under an index block: the sum of its records' counts.
    auto rowsUnder = [keySize](const Block &b) {
        int count = 0;
        for (qsizetype i = 0; i < b.count(); ++i)
            count += flippedU16(b.at(i) + keySize + 2);
        return count;
    };

    Geometry db { t.data, t.dataFile, h.headerSize, h.blockSize, h.recordSize };
    db.cache = t.dataCache;
    if (t.dataCache) {
        t.dataCache->headerSize = h.headerSize;
        t.dataCache->blockSize = h.blockSize;
    }
    const QByteArray pxFixedPart = t.indexFixed.isEmpty()
        ? fileSystem().readAt(t.index.fd, 0, FixedPartSize, t.index.path)
        : t.indexFixed;
    // The fixed part is read first because it holds the size of the whole header. The read below
    // is cut to the file's size, so a short file is not read past its end.
    const int pxHeaderSize = u16At(pxFixedPart, HeaderSize);
    QByteArray pxFixed;
    // The whole header holds the key's field descriptors, which an append never changes; the
    // cache's copy is checked against the bytes just read.
    if (t.indexCache && t.indexCache->header.startsWith(pxFixedPart))
        pxFixed = t.indexCache->header;
    else
        pxFixed = fileSystem().readAt(
            t.index.fd, 0, qMin<qint64>(pxHeaderSize, sizeOf(t.index)), t.index.path);
    if (t.indexCache)
        t.indexCache->header = pxFixed;
    IndexHeader ih;
    const QByteArray &decodedFrom = t.indexCache ? t.indexCache->decodedFrom : QByteArray();
    // Decoding is skipped when the header bytes equal those last decoded. The sharing test settles
    // the usual case without comparing bytes; a null array stands for no cache or nothing decoded
    // yet.
    if (!decodedFrom.isNull() && (decodedFrom.isSharedWith(pxFixed) || decodedFrom == pxFixed)) {
        ih = t.indexCache->decoded;
    } else {
        ih = decodeIndexHeader(pxFixed, pxName);
        if (t.indexCache) {
            t.indexCache->decoded = ih;
            t.indexCache->decodedFrom = pxFixed;
        }
    }
    // Key bytes are copied unchanged from the row into index records and compared there with the
    // same order, so the number, types and sizes of the key fields must agree on both sides.
    if (ih.keyFields.size() != h.primaryKeyFields)
        inconsistent(name,
            QStringLiteral("%1 has %2 key fields, the table %3")
                .arg(pxName)
                .arg(ih.keyFields.size())
                .arg(h.primaryKeyFields));
    for (int i = 0; i < h.primaryKeyFields; ++i) {
        if (ih.keyFields.at(i).type != h.fields.at(i).type
            || ih.keyFields.at(i).size != h.fields.at(i).size)
            inconsistent(name,
                QStringLiteral("key field %1 of %2 is not the table's field '%3'")
                    .arg(i + 1)
                    .arg(pxName, h.fields.at(i).name));
    }
    Geometry px { t.index, t.indexFile, ih.headerSize, ih.blockSize, ih.recordSize };
    px.cache = t.indexCache;
    if (t.indexCache) {
        t.indexCache->headerSize = ih.headerSize;
        t.indexCache->blockSize = ih.blockSize;
    }
    // From here on only the fixed part matters; the copy taken next is what the new header is
    // compared with at the end.
    pxFixed = pxFixed.left(FixedPartSize);
    const QByteArray pxFixedWas = pxFixed;

    char *f = fixed.data();
    const quint32 numRecords = u32At(f + NumRecords);
    int usedBlocks = u16At(f + UsedBlocks);
    int fileBlocks = u16At(f + FileBlocks);
    int firstBlock = u16At(f + FirstBlock);
    int lastBlock = u16At(f + LastBlock);
    int maxBlocks = u16At(f + MaxBlocks);
    int pxRecords = int(ih.numRecords);
    int pxUsed = ih.usedBlocks;
    int pxFileBlocks = ih.fileBlocks;
    int pxFirst = ih.firstBlock;
    int pxLast = ih.lastBlock;
    int pxMax = u16At(pxFixed, MaxBlocks);
    int root = ih.rootBlock;
    int levels = ih.levels;
    // Takes a number for a block added at the end of the file. The used, file and maximum counts
    // rise together, and the limit is tested first so that none of them moves when it is reached.
    auto newDataBlock = [&] {
        if (fileBlocks >= MaxBlockNumber || usedBlocks >= MaxBlockNumber
            || maxBlocks >= MaxBlockNumber)
            throw Error(QStringLiteral("%1: the table has the most blocks its index can name (%2)")
                            .arg(name)
                            .arg(MaxBlockNumber));
        ++usedBlocks;
        ++maxBlocks;
        return ++fileBlocks;
    };
    auto newIndexBlock = [&] {
        if (pxFileBlocks >= MaxBlockNumber || pxUsed >= MaxBlockNumber || pxMax >= MaxBlockNumber)
            throw Error(QStringLiteral("%1: the index has the most blocks it can name (%2)")
                            .arg(name)
                            .arg(MaxBlockNumber));
        ++pxUsed;
        ++pxMax;
        return ++pxFileBlocks;
    };

    QList<PlannedWrite> writes;
    // The count is stored as 32 bits and raised by one below; at its maximum it would wrap to
    // zero.
    if (numRecords == std::numeric_limits<quint32>::max())
        throw Error(QStringLiteral("%1: the table holds the most records it can").arg(name));

    // No index levels means no root to descend from, which fits only a table with no records and
    // no first block.
    if (levels == 0) {
        if (numRecords != 0 || firstBlock != 0)
            inconsistent(name,
                QStringLiteral("%1 is empty but the table holds %2 records")
                    .arg(pxName)
                    .arg(numRecords));
        // The padding is planned from the block count as it stands before newDataBlock() raises
        // it; the same order is kept wherever a block is added after padding.
        db.pad(fileBlocks, writes);
        Block b = db.fresh(newDataBlock());
        b.append(record);
        // The only block is both ends of the chain.
        firstBlock = lastBlock = b.number;
        if (inserted)
            inserted->block = b.number;
        writes << db.write(b, true);
        px.pad(pxFileBlocks, writes);
        Block r = px.fresh(newIndexBlock());
        r.append(indexRecord(name, key, b.number, 1));
        writes << px.write(r, true);
        pxFirst = pxLast = root = r.number;
        levels = 1;
        pxRecords = 1;
    } else {
        Descent down = descend(t, px, root, levels, pxFileBlocks, order, key, name, pxName);
        QList<Block> &path = down.path;
        const QList<int> &chosen = down.chosen;
        const int number = down.dataBlock;
        const QByteArray leafRecord = path.last().record(chosen.last());
        const int leafCount = flippedU16(leafRecord.constData() + keySize + 2);
        // Block 0 and numbers past the end of the file cannot be data blocks.
        if (number < 1 || number > fileBlocks)
            inconsistent(name,
                QStringLiteral("%1 names data block %2 of %3")
                    .arg(pxName)
                    .arg(number)
                    .arg(fileBlocks));
        Block target = db.read(number, name);
        // Both the row count and the first key must match. The counts and keys written further up
        // are built from these, so a mismatch let through here would spread into the index.
        if (target.count() != leafCount || target.firstKey(keySize) != leafRecord.left(keySize))
            inconsistent(name,
                QStringLiteral("%1 does not describe data block %2 as it is (%3 rows, %4 in the "
                               "index)")
                    .arg(pxName)
                    .arg(number)
                    .arg(target.count())
                    .arg(leafCount));

        const qsizetype rowCount = target.count();
        // Stands when no row has a greater key: the record then goes after the last row.
        qsizetype pos = rowCount;
        auto duplicate = [&] {
            return KeyViolationError(
                QStringLiteral("%1: Key violation: a record with key %2 is already in the table")
                    .arg(name, shownKey(t, key)));
        };
        if (order.total()) {
            // The first row whose key is not below the record's.
            qsizetype low = 0, high = rowCount;
            // Rows before `low` are below the key, rows from `high` on are not. With keys 10, 20,
            // 30 and the key 20 the search ends at 1, where the equality test finds the duplicate;
            // for 25 it ends at 2.
            while (low < high) {
                const qsizetype middle = low + (high - low) / 2;
                if (order.compare(target.at(middle), key.constData()) < 0)
                    low = middle + 1;
                else
                    high = middle;
            }
            pos = low;
            if (pos < rowCount && order.compare(target.at(pos), key.constData()) == 0)
                throw duplicate();
        } else {
            // As in descend(), an order with undecided pairs is searched one by one. The duplicate
            // test rests on each earlier row having compared lower.
            for (qsizetype i = 0; i < rowCount; ++i) {
                const int c = placing(t, order, target.at(i), key);
                if (c == 0)
                    throw duplicate();
                if (c > 0) {
                    pos = i;
                    break;
                }
            }
        }
        // Must be settled before the insert, which makes the block one row longer. A full block
        // holds one row more than its capacity until it is split below.
        const bool atEnd = pos == rowCount;
        target.insert(pos, record);

        // The data block, split when full: the last block of the chain takes a new block for a
        // key past its end, as the engine's appends do; elsewhere half the rows stay.
        QList<Block> children; // what the chosen level-1 record becomes, in key order
        if (rowCount < db.capacity()) {
            writes << db.write(target, false);
            children << target;
            if (inserted)
                inserted->block = target.number;
        } else {
            db.pad(fileBlocks, writes);
            Block added = db.fresh(newDataBlock());
            const qsizetype rows = target.count();
            // With room for 10 rows the block now has 11. A key past the end of the last block
            // keeps 10 and starts the new block with one row; any other key keeps (11 + 1) / 2 = 6
            // and moves 5.
            const qsizetype keep = target.next == 0 && atEnd ? rows - 1 : (rows + 1) / 2;
            added.rows = target.rows.mid(keep * db.recordSize);
            target.truncate(keep);
            // Tells the caller where the record landed and which older rows changed block. The new
            // record is taken out of `moved` when it lies in the new block, since it was never
            // anywhere else.
            if (inserted) {
                inserted->block = pos < keep ? target.number : added.number;
                inserted->moved = added.records();
                if (pos >= keep)
                    inserted->moved.removeAt(pos - keep);
                inserted->movedTo = added.number;
            }
            // The new block goes between `target` and its old successor, so it has to take over
            // target.next before that is overwritten.
            added.prev = target.number;
            added.next = target.next;
            // Only the two-byte back link of the following block changes, so the block need not be
            // read or written whole.
            if (target.next != 0) {
                QByteArray link(2, '\0');
                putU16(link.data(), quint32(added.number));
                writes << PlannedWrite { t.dataFile, db.offset(target.next) + BlockPrev, link };
            } else {
                lastBlock = added.number;
            }
            target.next = added.number;
            // The new block is planned ahead of the shortened one: carried out in list order, the
            // moved rows are in their new place before the old block loses them.
            writes << db.write(added, true);
            writes << db.write(target, false);
            children << target << added;
        }

        // Up the index: each level replaces the chosen record with one per child, splitting
        // a full index block and adding a root above a split root.
        QMap<int, Block> dirty;
        QList<int> fresh;
        for (int level = int(path.size()) - 1; level >= 0; --level) {
            Block &b = path[level];
            auto recordOf = [&](const Block &child) {
                // At the lowest index level the children are data blocks and their rows are
                // counted directly; above it they are index blocks, whose records' counts are
                // added up.
                const int count = level == path.size() - 1 ? int(child.count()) : rowsUnder(child);
                return indexRecord(name, child.firstKey(keySize), child.number, count);
            };
            // The whole record is rebuilt, not just its count: a key lower than every key in the
            // table becomes the first key of its data block, and so of each record on the path.
            if (children.size() == 1) {
                // Most inserts change a count in place.
                b.replace(chosen.at(level), recordOf(children.first()));
            } else {
                b.removeAt(chosen.at(level));
                for (qsizetype i = 0; i < children.size(); ++i)
                    b.insert(chosen.at(level) + i, recordOf(children.at(i)));
            }
            // Counts the records of all index levels: one child replaces one record and adds none,
            // two children add one.
            pxRecords += int(children.size()) - 1;
            children.clear();
            if (b.count() <= px.capacity()) {
                dirty.insert(b.number, b);
                children << b;
            } else {
                px.pad(pxFileBlocks, writes);
                Block added = px.fresh(newIndexBlock());
                fresh << added.number;
                // An index block is halved wherever the new record went, also at the end of the
                // chain: 6 records leave 3 and 3.
                const qsizetype keep = (b.count() + 1) / 2;
                added.rows = b.rows.mid(keep * px.recordSize);
                b.truncate(keep);
                added.prev = b.number;
                added.next = b.next;
                if (b.next != 0) {
                    // The neighbour may have been changed earlier in this plan, for a root can be
                    // chained in front of a block on the path. Reading it from the file would then
                    // lose that change.
                    Block after
                        = dirty.contains(b.next) ? dirty.value(b.next) : px.read(b.next, pxName);
                    after.prev = added.number;
                    dirty.insert(after.number, after);
                } else {
                    pxLast = added.number;
                }
                b.next = added.number;
                dirty.insert(b.number, b);
                dirty.insert(added.number, added);
                children << b << added;
            }
            // The blocks above hold copies: keep the path's copies in step with the dirty ones.
            for (Block &above : path) {
                // Only the links are copied. A block above still has to get its new records, and
                // when its turn comes its path copy replaces the entry in `dirty` whole; old links
                // would go with it.
                if (dirty.contains(above.number) && &above != &b)
                    above.prev = dirty.value(above.number).prev,
                    above.next = dirty.value(above.number).next;
            }
        }
        // Two children left after the last level are the halves of the old root.
        if (children.size() > 1) {
            // A new root, first in the chain: readers that take the first index block of a
            // two-level index for its root find it there.
            Block top = px.fresh(newIndexBlock());
            fresh << top.number;
            for (const Block &child : children)
                top.append(
                    indexRecord(name, child.firstKey(keySize), child.number, rowsUnder(child)));
            pxRecords += int(top.count());
            top.next = pxFirst;
            // The old first block is often one of those just changed, so its planned state is
            // taken before the file's.
            Block head = dirty.contains(pxFirst) ? dirty.value(pxFirst) : px.read(pxFirst, pxName);
            head.prev = top.number;
            dirty.insert(head.number, head);
            dirty.insert(top.number, top);
            pxFirst = top.number;
            root = top.number;
            ++levels;
        }
        // The flag marks blocks that were added by this plan and do not yet exist in the file.
        for (const Block &b : std::as_const(dirty))
            writes << px.write(b, fresh.contains(b.number));
    }

    putU32(f + NumRecords, numRecords + 1);
    putU16(f + UsedBlocks, quint32(usedBlocks));
    putU16(f + FileBlocks, quint32(fileBlocks));
    putU16(f + FirstBlock, quint32(firstBlock));
    putU16(f + LastBlock, quint32(lastBlock));
    putU16(f + MaxBlocks, quint32(maxBlocks));

    char *p = pxFixed.data();
    putU32(p + NumRecords, quint32(pxRecords));
    putU16(p + UsedBlocks, quint32(pxUsed));
    putU16(p + FileBlocks, quint32(pxFileBlocks));
    putU16(p + FirstBlock, quint32(pxFirst));
    putU16(p + LastBlock, quint32(pxLast));
    putU16(p + RootBlock, quint32(root));
    p[IndexLevels] = char(levels);
    putU16(p + MaxBlocks, quint32(pxMax));
    // Most inserts change only a count inside an index block, not the index's header.
    const QByteArray headerWas = pxFixedWas.mid(CommitStart, MaxBlocks + 2 - CommitStart);
    const QByteArray headerNow = pxFixed.mid(CommitStart, MaxBlocks + 2 - CommitStart);
    // The header write comes last in the list, after the blocks its new root and counters refer
    // to, and takes the former bytes along. An insert that adds no index block leaves these bytes
    // equal and plans no header write.
    if (headerNow != headerWas)
        writes << PlannedWrite { t.indexFile, CommitStart, headerNow, headerWas };
    return writes;
}

// Finds the row with `key` as the files will be once `before` is carried out, and plans the change
// of its last two bytes to `hint`. The row may itself have moved in those writes, so its place
// cannot be taken from the files alone.
QList<PlannedWrite> planHintUpdate(
    const KeyedTable &t, const QList<PlannedWrite> &before, const QByteArray &key, int hint)
{
    const TableHeader &h = *t.header;
    const QString pxName = fileNameOf(t.index.path);
    std::optional<KeyOrder> ownOrder;
    const KeyOrder &order = t.order
        ? *t.order
        : ownOrder.emplace(h.fields.mid(0, h.primaryKeyFields), Collation::of(h));
    // Header, index blocks and data block are all read through the planned writes; mixing in the
    // files' present state could lead the descent to a block the row has left.
    const QByteArray pxFixed = readThrough(t.index, t.indexFile, &before, 0, FixedPartSize);
    const IndexHeader ih = decodeIndexHeader(
        readThrough(t.index, t.indexFile, &before, 0, u16At(pxFixed, HeaderSize)), pxName);
    Geometry px { t.index, t.indexFile, ih.headerSize, ih.blockSize, ih.recordSize };
    px.overlay = &before;
    Geometry x { t.data, t.dataFile, h.headerSize, h.blockSize, h.recordSize };
    x.overlay = &before;
    const Descent down
        = descend(t, px, ih.rootBlock, ih.levels, ih.fileBlocks, order, key, t.name, pxName);
    const Block block = x.read(down.dataBlock, t.name);
    for (qsizetype i = 0; i < block.count(); ++i) {
        // The index only says which block the key belongs in; the row itself must still be found
        // by an equal key.
        if (placing(t, order, block.at(i), key) != 0)
            continue;
        QByteArray bytes(2, '\0');
        putFlippedU16(bytes.data(), hint);
        // The offset is the end of row i less two bytes. With 20-byte records, row 2 ends 60 bytes
        // after the block header, so the word starts at 58.
        return { { t.dataFile,
            x.offset(block.number) + BlockHeaderSize + (i + 1) * h.recordSize - 2, bytes } };
    }
    // Reached when the block that should hold the key has no such row, an empty block included.
    inconsistent(t.name,
        QStringLiteral("a row that moves to block %1 has no record in the index").arg(hint));
}

} // namespace engine::paradox
