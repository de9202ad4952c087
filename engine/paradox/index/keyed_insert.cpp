#include "paradox/index/keyed_insert.h"

#include "engine/error.h"
#include "paradox/files/file_system.h"
#include "paradox/format/field_codec.h"
#include "paradox/format/px_layout.h"
#include "paradox/index/keyed_blocks.h"

#include <QCoreApplication>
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

QByteArray indexRecord(const QString &name, const QByteArray &key, int block, int count)
{
    if (count > MaxCount)
        throw Error(QCoreApplication::translate("Paradox",
            "%1: an index record would count %2 rows, more than the %3 "
            "its 16-bit word is known to hold")
                        .arg(name)
                        .arg(count)
                        .arg(MaxCount));
    QByteArray r = key;
    r.resize(key.size() + px::TailSize, '\0');
    putFlippedU16(r.data() + key.size() + px::TailBlock, block);
    putFlippedU16(r.data() + key.size() + px::TailCount, count);
    putFlippedU16(r.data() + key.size() + px::TailZero, 0);
    return r;
}

[[noreturn]] void inconsistent(const QString &name, const QString &what)
{
    throw FormatError(
        QCoreApplication::translate("Paradox", "%1: %2; refusing to append").arg(name, what));
}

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
    QList<Block> path; // root first
    QList<int> chosen;
    int dataBlock = 0;
};

// The order of a stored key and the key being placed; a pair the collation does not decide
// refuses the record.
int placing(const KeyedTable &t, const KeyOrder &order, const char *stored, const QByteArray &key)
{
    const std::partial_ordering c = order.compare(stored, key.constData());
    if (c == std::partial_ordering::unordered)
        throw UnplacedKeyError(QCoreApplication::translate("Paradox",
            "%1: cannot place the record: under the sort order %2 its key %3 has "
            "to be compared with %4, and how that order sorts the characters "
            "deciding it (bytes of 0x80 and above, punctuation other than '.') is "
            "not established")
                                   .arg(t.name, order.collation().shownName(), shownKey(t, key),
                                       shownKey(t, QByteArray(stored, order.keySize()))));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Descent descend(const KeyedTable &t, const Geometry &px, int root, int levels, int pxFileBlocks,
    const KeyOrder &order, const QByteArray &key, const QString &name, const QString &pxName)
{
    Descent down;
    int number = root;
    for (int level = levels; level >= 1; --level) {
        if (number < 1 || number > pxFileBlocks || down.path.size() > 16)
            inconsistent(name,
                QCoreApplication::translate("Paradox", "%1 names index block %2 of %3")
                    .arg(pxName)
                    .arg(number)
                    .arg(pxFileBlocks));
        Block b = px.read(number, pxName);
        if (b.isEmpty())
            inconsistent(name,
                QCoreApplication::translate("Paradox", "index block %1 of %2 is empty")
                    .arg(number)
                    .arg(pxName));
        int pick = 0;
        if (order.total()) {
            // The first record past the key, by halves: a block holds hundreds.
            qsizetype low = 1, high = b.count();
            while (low < high) {
                const qsizetype middle = low + (high - low) / 2;
                if (order.compare(b.at(middle), key.constData()) <= 0)
                    low = middle + 1;
                else
                    high = middle;
            }
            pick = int(low - 1);
        } else {
            for (qsizetype i = 1; i < b.count(); ++i) {
                if (placing(t, order, b.at(i), key) <= 0)
                    pick = int(i);
                else
                    break;
            }
        }
        number = flippedU16(b.at(pick) + order.keySize() + px::TailBlock);
        down.path << b;
        down.chosen << pick;
    }
    down.dataBlock = number;
    return down;
}

} // namespace

void FileCache::apply(const PlannedWrite &w)
{
    const qint64 end = w.offset + w.bytes.size();
    // `whole`: the copy is all there is of its place (a whole block), so that bytes past it are
    // another's.
    auto patch = [&](QByteArray &bytes, qint64 at, bool whole) {
        const qint64 from = qMax(w.offset, at);
        const qint64 to = qMin(end, at + bytes.size());
        if (from < to)
            bytes.replace(from - at, to - from, w.bytes.constData() + (from - w.offset), to - from);
        // A write past what was kept (the end of a short last block) makes the copy short.
        return whole || end <= at + bytes.size() || end <= at;
    };
    if (!header.isEmpty() && w.offset < header.size() && !patch(header, 0, false))
        header.clear();
    if (blockSize <= 0 || end <= headerSize || blocks.isEmpty())
        return;
    const int first = int((qMax(w.offset, qint64(headerSize)) - headerSize) / blockSize) + 1;
    const int last = int((end - 1 - headerSize) / blockSize) + 1;
    for (int n = first; n <= last; ++n) {
        const auto it = blocks.find(n);
        if (it != blocks.end()
            && !patch(*it, headerSize + qint64(n - 1) * blockSize, it->size() >= blockSize))
            blocks.erase(it);
    }
}

std::optional<QByteArray> FileCache::read(qint64 offset, qint64 size) const
{
    if (blockSize <= 0 || offset < headerSize || size < 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(size);
    for (qint64 at = offset; at < offset + size;) {
        const int n = int((at - headerSize) / blockSize) + 1;
        const qint64 start = headerSize + qint64(n - 1) * blockSize;
        const auto it = blocks.constFind(n);
        // A block not kept, or kept short (the end of a short last block).
        if (it == blocks.constEnd() || start + it->size() <= at)
            return std::nullopt;
        const qint64 to = qMin(offset + size, start + it->size());
        bytes.append(it->constData() + (at - start), to - at);
        at = to;
    }
    return bytes;
}

namespace {

// The index's fixed part and header, through the caches when they hold the bytes just read, and
// checked against the table: an index of other key fields would place the record wrongly.
// `pxFixed` comes back as the index's bytes 0x00..0x57.
IndexHeader readIndexHeader(const KeyedTable &t, const QString &pxName, QByteArray &pxFixed)
{
    const TableHeader &h = *t.header;
    const QString &name = t.name;
    const QByteArray pxFixedPart = t.indexFixed.isEmpty()
        ? fileSystem().readAt(t.index.fd, 0, FixedPartSize, t.index.path)
        : t.indexFixed;
    const int pxHeaderSize = u16At(pxFixedPart, HeaderSize);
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
    if (!decodedFrom.isNull() && (decodedFrom.isSharedWith(pxFixed) || decodedFrom == pxFixed)) {
        ih = t.indexCache->decoded;
    } else {
        ih = decodeIndexHeader(pxFixed, pxName);
        if (t.indexCache) {
            t.indexCache->decoded = ih;
            t.indexCache->decodedFrom = pxFixed;
        }
    }
    if (ih.keyFields.size() != h.primaryKeyFields)
        inconsistent(name,
            QCoreApplication::translate("Paradox", "%1 has %2 key fields, the table %3")
                .arg(pxName)
                .arg(ih.keyFields.size())
                .arg(h.primaryKeyFields));
    for (int i = 0; i < h.primaryKeyFields; ++i) {
        if (ih.keyFields.at(i).type != h.fields.at(i).type
            || ih.keyFields.at(i).size != h.fields.at(i).size)
            inconsistent(name,
                QCoreApplication::translate(
                    "Paradox", "key field %1 of %2 is not the table's field '%3'")
                    .arg(i + 1)
                    .arg(pxName, h.fields.at(i).name));
    }
    pxFixed = pxFixed.left(FixedPartSize);
    return ih;
}

// One insert being planned: the two files, the counters both headers end with and the writes
// so far. The steps of an insert share it, so each can be read on its own.
struct InsertPlan
{
    const KeyedTable &t;
    const KeyOrder &order;
    const QString &name;
    const QString &pxName;
    const QByteArray &record;
    const QByteArray key;
    const int keySize;
    InsertedAt *inserted;
    Geometry db;
    Geometry px;
    QList<PlannedWrite> writes;

    int usedBlocks = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int lastBlock = 0;
    int maxBlocks = 0;
    int pxRecords = 0;
    int pxUsed = 0;
    int pxFileBlocks = 0;
    int pxFirst = 0;
    int pxLast = 0;
    int pxMax = 0;
    int root = 0;
    int levels = 0;

    int newDataBlock()
    {
        if (fileBlocks >= MaxBlockNumber || usedBlocks >= MaxBlockNumber
            || maxBlocks >= MaxBlockNumber)
            throw Error(QCoreApplication::translate(
                "Paradox", "%1: the table has the most blocks its index can name (%2)")
                            .arg(name)
                            .arg(MaxBlockNumber));
        ++usedBlocks;
        ++maxBlocks;
        return ++fileBlocks;
    }

    int newIndexBlock()
    {
        if (pxFileBlocks >= MaxBlockNumber || pxUsed >= MaxBlockNumber || pxMax >= MaxBlockNumber)
            throw Error(QCoreApplication::translate(
                "Paradox", "%1: the index has the most blocks it can name (%2)")
                            .arg(name)
                            .arg(MaxBlockNumber));
        ++pxUsed;
        ++pxMax;
        return ++pxFileBlocks;
    }

    // The rows under an index block: the sum of its records' counts.
    int rowsUnder(const Block &b) const
    {
        int count = 0;
        for (qsizetype i = 0; i < b.count(); ++i)
            count += flippedU16(b.at(i) + keySize + px::TailCount);
        return count;
    }
};

// The first record of an empty table: one data block and a one-level index naming it.
void planFirstRecord(InsertPlan &p, quint32 numRecords)
{
    if (numRecords != 0 || p.firstBlock != 0)
        inconsistent(p.name,
            QCoreApplication::translate("Paradox", "%1 is empty but the table holds %2 records")
                .arg(p.pxName)
                .arg(numRecords));
    p.db.pad(p.fileBlocks, p.writes);
    Block b = p.db.fresh(p.newDataBlock());
    b.append(p.record);
    p.firstBlock = p.lastBlock = b.number;
    if (p.inserted)
        p.inserted->block = b.number;
    p.writes << p.db.write(b, true);
    p.px.pad(p.pxFileBlocks, p.writes);
    Block r = p.px.fresh(p.newIndexBlock());
    r.append(indexRecord(p.name, p.key, b.number, 1));
    p.writes << p.px.write(r, true);
    p.pxFirst = p.pxLast = p.root = r.number;
    p.levels = 1;
    p.pxRecords = 1;
}

// The data block the descent ends at, refused unless the index describes it as it is: a
// stale index would have the insert overwrite rows it does not know of.
Block readDescribedBlock(InsertPlan &p, const Descent &down)
{
    const int number = down.dataBlock;
    const QByteArray leafRecord = down.path.last().record(down.chosen.last());
    const int leafCount = flippedU16(leafRecord.constData() + p.keySize + px::TailCount);
    if (number < 1 || number > p.fileBlocks)
        inconsistent(p.name,
            QCoreApplication::translate("Paradox", "%1 names data block %2 of %3")
                .arg(p.pxName)
                .arg(number)
                .arg(p.fileBlocks));
    Block target = p.db.read(number, p.name);
    if (target.count() != leafCount || target.firstKey(p.keySize) != leafRecord.left(p.keySize))
        inconsistent(p.name,
            QCoreApplication::translate("Paradox",
                "%1 does not describe data block %2 as it is (%3 rows, %4 in the "
                "index)")
                .arg(p.pxName)
                .arg(number)
                .arg(target.count())
                .arg(leafCount));
    return target;
}

// Where the record goes among the block's rows: before the first row whose key is above its
// own. Throws KeyViolationError when a row has its key.
qsizetype rowPosition(const InsertPlan &p, const Block &target)
{
    const qsizetype rowCount = target.count();
    qsizetype pos = rowCount;
    auto duplicate = [&] {
        return KeyViolationError(QCoreApplication::translate(
            "Paradox", "%1: Key violation: a record with key %2 is already in the table")
                                     .arg(p.name, shownKey(p.t, p.key)));
    };
    if (p.order.total()) {
        // The first row whose key is not below the record's.
        qsizetype low = 0, high = rowCount;
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (p.order.compare(target.at(middle), p.key.constData()) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        pos = low;
        if (pos < rowCount && p.order.compare(target.at(pos), p.key.constData()) == 0)
            throw duplicate();
    } else {
        for (qsizetype i = 0; i < rowCount; ++i) {
            const int c = placing(p.t, p.order, target.at(i), p.key);
            if (c == 0)
                throw duplicate();
            if (c > 0) {
                pos = i;
                break;
            }
        }
    }
    return pos;
}

// The data block with the record at `pos`, split when full: the last block of the chain takes
// a new block for a key past its end, as the engine's appends do; elsewhere half the rows
// stay. The result is what the chosen level-1 record becomes, in key order; the rows a split
// moves go to `inserted` for the secondary indexes' hints.
QList<Block> placeInDataBlock(InsertPlan &p, Block &target, qsizetype pos)
{
    const qsizetype rowCount = target.count();
    const bool atEnd = pos == rowCount;
    target.insert(pos, p.record);
    QList<Block> children;
    if (rowCount < p.db.capacity()) {
        p.writes << p.db.write(target, false);
        children << target;
        if (p.inserted)
            p.inserted->block = target.number;
        return children;
    }
    p.db.pad(p.fileBlocks, p.writes);
    Block added = p.db.fresh(p.newDataBlock());
    const qsizetype rows = target.count();
    const qsizetype keep = target.next == 0 && atEnd ? rows - 1 : (rows + 1) / 2;
    added.rows = target.rows.mid(keep * p.db.recordSize);
    target.truncate(keep);
    if (p.inserted) {
        p.inserted->block = pos < keep ? target.number : added.number;
        p.inserted->moved = added.records();
        if (pos >= keep)
            p.inserted->moved.removeAt(pos - keep);
        p.inserted->movedTo = added.number;
    }
    added.prev = target.number;
    added.next = target.next;
    if (target.next != 0) {
        QByteArray link(2, '\0');
        putU16(link.data(), quint32(added.number));
        p.writes << PlannedWrite { p.t.dataFile, p.db.offset(target.next) + BlockPrev, link };
    } else {
        p.lastBlock = added.number;
    }
    target.next = added.number;
    p.writes << p.db.write(added, true);
    p.writes << p.db.write(target, false);
    children << target << added;
    return children;
}

// The index blocks an insert changes, by number (so they are written in block order), and
// those it adds (written whole).
struct IndexChanges
{
    QMap<int, Block> dirty;
    QList<int> fresh;
};

// Up the index: each level replaces the chosen record with one per child, splitting a full
// index block. `children` comes back as what the root became: two blocks when it split.
void updateIndexLevels(InsertPlan &p, Descent &down, QList<Block> &children, IndexChanges &c)
{
    QList<Block> &path = down.path;
    for (int level = int(path.size()) - 1; level >= 0; --level) {
        Block &b = path[level];
        auto recordOf = [&](const Block &child) {
            const int count = level == path.size() - 1 ? int(child.count()) : p.rowsUnder(child);
            return indexRecord(p.name, child.firstKey(p.keySize), child.number, count);
        };
        if (children.size() == 1) {
            // Most inserts change a count in place.
            b.replace(down.chosen.at(level), recordOf(children.first()));
        } else {
            b.removeAt(down.chosen.at(level));
            for (qsizetype i = 0; i < children.size(); ++i)
                b.insert(down.chosen.at(level) + i, recordOf(children.at(i)));
        }
        p.pxRecords += int(children.size()) - 1;
        children.clear();
        if (b.count() <= p.px.capacity()) {
            c.dirty.insert(b.number, b);
            children << b;
        } else {
            p.px.pad(p.pxFileBlocks, p.writes);
            Block added = p.px.fresh(p.newIndexBlock());
            c.fresh << added.number;
            const qsizetype keep = (b.count() + 1) / 2;
            added.rows = b.rows.mid(keep * p.px.recordSize);
            b.truncate(keep);
            added.prev = b.number;
            added.next = b.next;
            if (b.next != 0) {
                Block after = c.dirty.contains(b.next) ? c.dirty.value(b.next)
                                                       : p.px.read(b.next, p.pxName);
                after.prev = added.number;
                c.dirty.insert(after.number, after);
            } else {
                p.pxLast = added.number;
            }
            b.next = added.number;
            c.dirty.insert(b.number, b);
            c.dirty.insert(added.number, added);
            children << b << added;
        }
        // The blocks above hold copies: keep the path's copies in step with the dirty ones.
        for (Block &above : path) {
            if (c.dirty.contains(above.number) && &above != &b)
                above.prev = c.dirty.value(above.number).prev,
                above.next = c.dirty.value(above.number).next;
        }
    }
}

// A new root above a split one, first in the chain: readers that take the first index block
// of a two-level index for its root find it there.
void addRoot(InsertPlan &p, const QList<Block> &children, IndexChanges &c)
{
    Block top = p.px.fresh(p.newIndexBlock());
    c.fresh << top.number;
    for (const Block &child : children)
        top.append(
            indexRecord(p.name, child.firstKey(p.keySize), child.number, p.rowsUnder(child)));
    p.pxRecords += int(top.count());
    top.next = p.pxFirst;
    Block head
        = c.dirty.contains(p.pxFirst) ? c.dirty.value(p.pxFirst) : p.px.read(p.pxFirst, p.pxName);
    head.prev = top.number;
    c.dirty.insert(head.number, head);
    c.dirty.insert(top.number, top);
    p.pxFirst = top.number;
    p.root = top.number;
    ++p.levels;
}

// The record into a table that has rows: down the index to its data block, into the block,
// and the index records it changes back up to the root.
void planTreeInsert(InsertPlan &p)
{
    Descent down
        = descend(p.t, p.px, p.root, p.levels, p.pxFileBlocks, p.order, p.key, p.name, p.pxName);
    Block target = readDescribedBlock(p, down);
    const qsizetype pos = rowPosition(p, target);
    QList<Block> children = placeInDataBlock(p, target, pos);
    IndexChanges changes;
    updateIndexLevels(p, down, children, changes);
    if (children.size() > 1)
        addRoot(p, children, changes);
    for (const Block &b : std::as_const(changes.dirty))
        p.writes << p.px.write(b, changes.fresh.contains(b.number));
}

} // namespace

QList<PlannedWrite> planKeyedInsert(
    const KeyedTable &t, QByteArray &fixed, const QByteArray &record, InsertedAt *inserted)
{
    const TableHeader &h = *t.header;
    const QString pxName = fileNameOf(t.index.path);
    std::optional<KeyOrder> ownOrder;
    const KeyOrder &order = t.order
        ? *t.order
        : ownOrder.emplace(h.fields.mid(0, h.primaryKeyFields), Collation::of(h));
    const int keySize = order.keySize();

    Geometry db { t.data, t.dataFile, h.headerSize, h.blockSize, h.recordSize };
    db.cache = t.dataCache;
    if (t.dataCache) {
        t.dataCache->headerSize = h.headerSize;
        t.dataCache->blockSize = h.blockSize;
    }
    QByteArray pxFixed;
    const IndexHeader ih = readIndexHeader(t, pxName, pxFixed);
    Geometry px { t.index, t.indexFile, ih.headerSize, ih.blockSize, ih.recordSize };
    px.cache = t.indexCache;
    if (t.indexCache) {
        t.indexCache->headerSize = ih.headerSize;
        t.indexCache->blockSize = ih.blockSize;
    }
    const QByteArray pxFixedWas = pxFixed;

    InsertPlan p { t, order, t.name, pxName, record, record.left(keySize), keySize, inserted,
        std::move(db), std::move(px), {} };
    char *f = fixed.data();
    const quint32 numRecords = u32At(f + NumRecords);
    p.usedBlocks = u16At(f + UsedBlocks);
    p.fileBlocks = u16At(f + FileBlocks);
    p.firstBlock = u16At(f + FirstBlock);
    p.lastBlock = u16At(f + LastBlock);
    p.maxBlocks = u16At(f + MaxBlocks);
    p.pxRecords = int(ih.numRecords);
    p.pxUsed = ih.usedBlocks;
    p.pxFileBlocks = ih.fileBlocks;
    p.pxFirst = ih.firstBlock;
    p.pxLast = ih.lastBlock;
    p.pxMax = u16At(pxFixed, MaxBlocks);
    p.root = ih.rootBlock;
    p.levels = ih.levels;

    if (numRecords == std::numeric_limits<quint32>::max())
        throw Error(
            QCoreApplication::translate("Paradox", "%1: the table holds the most records it can")
                .arg(t.name));
    if (p.levels == 0)
        planFirstRecord(p, numRecords);
    else
        planTreeInsert(p);

    putU32(f + NumRecords, numRecords + 1);
    putU16(f + UsedBlocks, quint32(p.usedBlocks));
    putU16(f + FileBlocks, quint32(p.fileBlocks));
    putU16(f + FirstBlock, quint32(p.firstBlock));
    putU16(f + LastBlock, quint32(p.lastBlock));
    putU16(f + MaxBlocks, quint32(p.maxBlocks));

    char *x = pxFixed.data();
    putU32(x + NumRecords, quint32(p.pxRecords));
    putU16(x + UsedBlocks, quint32(p.pxUsed));
    putU16(x + FileBlocks, quint32(p.pxFileBlocks));
    putU16(x + FirstBlock, quint32(p.pxFirst));
    putU16(x + LastBlock, quint32(p.pxLast));
    putU16(x + px::RootBlock, quint32(p.root));
    x[px::Levels] = char(p.levels);
    putU16(x + MaxBlocks, quint32(p.pxMax));
    // Most inserts change only a count inside an index block, not the index's header.
    const QByteArray headerWas = pxFixedWas.mid(CommitStart, MaxBlocks + 2 - CommitStart);
    const QByteArray headerNow = pxFixed.mid(CommitStart, MaxBlocks + 2 - CommitStart);
    if (headerNow != headerWas)
        p.writes << PlannedWrite { t.indexFile, CommitStart, headerNow, headerWas };
    return std::move(p.writes);
}

QList<PlannedWrite> planHintUpdate(
    const KeyedTable &t, const QList<PlannedWrite> &before, const QByteArray &key, int hint)
{
    const TableHeader &h = *t.header;
    const QString pxName = fileNameOf(t.index.path);
    std::optional<KeyOrder> ownOrder;
    const KeyOrder &order = t.order
        ? *t.order
        : ownOrder.emplace(h.fields.mid(0, h.primaryKeyFields), Collation::of(h));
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
        if (placing(t, order, block.at(i), key) != 0)
            continue;
        QByteArray bytes(2, '\0');
        putFlippedU16(bytes.data(), hint);
        return { { t.dataFile,
            x.offset(block.number) + BlockHeaderSize + (i + 1) * h.recordSize - 2, bytes } };
    }
    inconsistent(t.name,
        QCoreApplication::translate(
            "Paradox", "a row that moves to block %1 has no record in the index")
            .arg(hint));
}

} // namespace engine::paradox
