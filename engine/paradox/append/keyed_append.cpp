#include "paradox/append/appender_state.h"

#include <algorithm>

#include <QCoreApplication>

namespace engine::paradox {

namespace {

// Two writes of a plan, one after the other, to one file a little apart (an insert's counts up
// the levels of the .PX or the .Y) go out as one, with the bytes between them as the appender
// keeps them: a call costs more than a few kilobytes of bytes. Only where those bytes are kept,
// no other write of the plan touches them, and both writes carry the bytes they replace, so
// the journal is given the bytes the merged write replaces and reads nothing.
// `cacheOf(file)` is the FileCache the appender keeps of a file, or none.
template <typename CacheOf> void mergeNearbyWrites(QList<PlannedWrite> &writes, CacheOf cacheOf)
{
    constexpr qint64 MostBetween = 4096;
    auto whole = [](const PlannedWrite &w) { return w.old && w.old->size() == w.bytes.size(); };
    for (qsizetype i = 0; i + 1 < writes.size();) {
        PlannedWrite &a = writes[i];
        const PlannedWrite &b = writes.at(i + 1);
        const qint64 from = a.offset + a.bytes.size();
        bool merge = a.file == b.file && from <= b.offset && b.offset - from <= MostBetween
            && whole(a) && whole(b);
        for (qsizetype j = 0; merge && j < writes.size(); ++j) {
            const PlannedWrite &w = writes.at(j);
            merge = j == i || j == i + 1 || w.file != a.file || w.offset + w.bytes.size() <= from
                || w.offset >= b.offset;
        }
        const FileCache *cache = merge ? cacheOf(a.file) : nullptr;
        const std::optional<QByteArray> between
            = cache ? cache->read(from, b.offset - from) : std::nullopt;
        if (!between) {
            ++i;
            continue;
        }
        a.bytes += *between + b.bytes;
        *a.old += *between + *b.old;
        writes.removeAt(i + 1);
    }
}

} // namespace

// A keyed record goes where its key belongs, which may be between two old rows: no order of
// the writes keeps a reader that counts rows from the header (ours, pxlib) seeing the table
// with or without it at every step, and the .PX is a second file anyway. So the writes are
// journaled (write_journal.h): a process that dies part-way leaves the old bytes in the
// journal, and the next append or open of ours puts them back before anything else.
void TableAppender::Impl::appendKeyedLocked(QByteArray fixed, QByteArray record)
{
    const Counters c = Counters::from(fixed);
    const quint32 autoInc = assignAutoInc(c.autoInc, record);
    const QByteArray tableFixed = fixed;

    // Each file's size and leading header bytes under the lock, which also tell whether what
    // earlier appends kept of the files still holds.
    QList<JournalFile> files = journaledFiles();
    QList<QByteArray> heads;
    if (!directoryAlone)
        kept.clear();
    bool same = kept.size() == size_t(files.size());
    QList<io::FileStamp> stamps;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The table's header is read every time: every writer of ours changes it. While it is
        // the one we left and no program of the engine uses the directory, nobody has written
        // since, and every file still has the size and header we left (an append that died
        // part-way has just been rolled back to them); otherwise each is asked for and read
        // (the data files, .DB and .X, have the long header layout, the index files the short).
        const bool ours = same && (i != TableFile || kept.at(TableFile).head == fixed);
        const io::FileStamp stamp
            = ours ? kept.at(i).stamp : fileSystem().stamp(files.at(i).fd, files.at(i).path);
        stamps << stamp;
        files[i].size = stamp.size;
        const bool untouched = same && kept.at(i).stamp == stamp;
        if (i == TableFile)
            heads << fixed;
        else if (untouched)
            heads << kept.at(i).head;
        else
            heads << fileSystem().readAt(files.at(i).fd, 0,
                isIndexOfRecords(int(i)) ? FixedPartSize : LongLayoutSize, files.at(i).path);
        same = untouched && kept.at(i).head == heads.last();
    }
    if (!same) {
        kept.assign(files.size(), Kept());
        for (qsizetype i = 0; i < files.size(); ++i) {
            const int blockSize
                = i < 2 ? header.blockSize : secondary.at(i / 2 - 1).header.blockSize;
            kept[i].cache.limit = isIndexOfRecords(int(i))
                ? MaxIndexBlocksKept
                : int(MaxDataBytesKept / qMax(blockSize, 1024));
        }
    }
    for (qsizetype i = 0; i < files.size(); ++i)
        kept[i].head = heads.at(i);
    if (!checked || checked->fixed != tableFixed || checked->stamp != stamps.at(TableFile)) {
        checked.reset();
        checkKeyedFiles(files, heads);
        checked = Checked { tableFixed, stamps.at(TableFile) };
    }

    KeyedTable table = keyedFile(TableFile, files, heads);
    table.name = name;
    InsertedAt inserted;
    QList<PlannedWrite> writes = planKeyedInsert(table, fixed, record, &inserted);
    for (int i = 0; i < secondary.size(); ++i)
        writes << planSecondaryInsert(i, files, heads, record, inserted, writes);
    fixed[ChangeCount1] = char(quint8(c.changeCount + 1));
    putU32(fixed.data() + AutoInc, autoInc);
    // The table header goes out first, right after the journal, so that no writer of ours
    // touches a file of the table before it has changed the header (journalLeftEmpty). The
    // plan writes no other header bytes; should it ever, the header keeps its place last.
    const PlannedWrite commit { TableFile, CommitStart,
        fixed.mid(CommitStart, CommitEnd - CommitStart),
        tableFixed.mid(CommitStart, CommitEnd - CommitStart) };
    const bool commitFirst = std::none_of(writes.cbegin(), writes.cend(),
        [](const auto &w) { return w.file == TableFile && w.offset < CommitEnd; });
    if (commitFirst)
        writes.prepend(commit);
    else
        writes << commit;
    mergeNearbyWrites(writes,
        [this](int file) { return size_t(file) < kept.size() ? &kept.at(file).cache : nullptr; });
    try {
        writeJournaled(journalPath(path), files, writes, journal);
        for (qsizetype i = 0; i < files.size(); ++i)
            kept[i].stamp = stamps.at(i);
        for (const PlannedWrite &w : std::as_const(writes)) {
            Kept &k = kept[w.file];
            const qint64 end = w.offset + w.bytes.size();
            k.cache.apply(w);
            const qint64 to = qMin<qint64>(k.head.size(), end);
            if (w.offset < to)
                k.head.replace(w.offset, to - w.offset, w.bytes.constData(), to - w.offset);
            k.stamp.size = qMax(k.stamp.size, end);
        }
        if (commitFirst && directoryAlone)
            journalLeftEmpty = kept.at(TableFile).head;
        if (!directoryAlone)
            kept.clear();
        checked->fixed = fixed;
        for (const PlannedWrite &w : std::as_const(writes)) {
            if (w.file == TableFile)
                checked->stamp.size = qMax(checked->stamp.size, w.offset + w.bytes.size());
        }
    } catch (...) {
        kept.clear();
        checked.reset();
        throw;
    }
    known.reset();
    Counters::from(fixed).applyTo(header);
}

void TableAppender::Impl::checkKeyedFiles(
    const QList<JournalFile> &files, const QList<QByteArray> &heads) const
{
    auto check = [&](int dataFile, const TableHeader &h, const KeyOrder &order) {
        const JournalFile &data = files.at(dataFile);
        const JournalFile &index = files.at(indexFileOf(dataFile));
        const QString dataName = QFileInfo(data.path).fileName();
        const QList<ChainBlock> chain = readChain(data.fd, data.path, h, heads.at(dataFile),
            data.size, 0, order.keySize(), dataName, &order);
        checkKeyedFile(name, dataName, heads.at(dataFile), chain, QFileInfo(index.path).fileName(),
            fileSystem().readAt(index.fd, 0, index.size, index.path));
    };
    // An index that counts other rows than the table is out of date, which says more than the
    // damage its blocks would show.
    for (int i = 0; i < secondary.size(); ++i)
        checkInStep(secondary.at(i), heads.at(secondaryDataFile(i)), heads.at(TableFile), name);
    check(TableFile, header, *keyOrder);
    for (int i = 0; i < secondary.size(); ++i)
        check(secondaryDataFile(i), secondary.at(i).header, *secondary.at(i).order);
}

// The record's entry in secondary index `i`, which points at the data block the record went
// to, and the hints of the rows a split moved, which point at their new block (the engine's
// own files show hints left stale by its splits, so a hint that cannot be worked out, for a row
// whose text a case-insensitive index would need upper-cased outside ASCII, stays as it was).
// `before` is the plan so far, which the hints are looked up through.
QList<PlannedWrite> TableAppender::Impl::planSecondaryInsert(int i, const QList<JournalFile> &files,
    const QList<QByteArray> &heads, const QByteArray &record, const InsertedAt &inserted,
    const QList<PlannedWrite> &before)
{
    const SecondaryIndex &index = secondary.at(i);
    KeyedTable table = keyedFile(secondaryDataFile(i), files, heads);
    table.name = index.name;
    table.header = &index.header;
    table.order = &*index.order;
    QByteArray xFixed = heads.at(table.dataFile);
    checkInStep(index, xFixed, heads.at(TableFile), name);
    const QByteArray xWas = xFixed.mid(CommitStart, CommitEnd - CommitStart);
    QList<PlannedWrite> writes;
    try {
        writes = planKeyedInsert(
            table, xFixed, secondaryRecord(index, record, inserted.block, *codec));
    } catch (const KeyViolationError &) {
        // The .X key holds the primary key, which the table has just accepted as new.
        throw FormatError(QCoreApplication::translate("Paradox",
            "%1: the secondary index %2 already holds the new "
            "record's key; refusing to append")
                              .arg(name, index.name));
    }
    xFixed[ChangeCount1] = char(quint8(xFixed.at(ChangeCount1) + 1));
    writes << PlannedWrite { table.dataFile, CommitStart,
        xFixed.mid(CommitStart, CommitEnd - CommitStart), xWas };
    if (inserted.moved.isEmpty())
        return writes;
    const int keySize = index.header.recordSize - 2;
    QList<PlannedWrite> plan = before + writes;
    for (const QByteArray &row : inserted.moved) {
        QByteArray key;
        try {
            key = secondaryRecord(index, row, inserted.movedTo, *codec).left(keySize);
        } catch (const Error &) {
            continue;
        }
        // A hint goes into every write of the insert over its bytes, and is written on its own
        // unless one of them holds it whole: the journal's check of a crashed plan wants each
        // byte to be the old or the new one of every write over it.
        QList<PlannedWrite> hints;
        try {
            hints = planHintUpdate(table, plan, key, inserted.movedTo);
        } catch (const UnplacedKeyError &) {
            // Found only through comparisons the collation does not decide: the hint stays.
            continue;
        }
        for (const PlannedWrite &hint : std::as_const(hints)) {
            plan << hint;
            const qint64 hintEnd = hint.offset + hint.bytes.size();
            bool held = false;
            for (PlannedWrite &w : writes) {
                const qint64 from = qMax(w.offset, hint.offset);
                const qint64 to = qMin(w.offset + w.bytes.size(), hintEnd);
                if (w.file != hint.file || from >= to)
                    continue;
                w.bytes.replace(
                    from - w.offset, to - from, hint.bytes.mid(from - hint.offset, to - from));
                held = held || (w.offset <= hint.offset && hintEnd <= w.offset + w.bytes.size());
            }
            if (!held)
                writes << hint;
        }
    }
    return writes;
}

// The keyed file numbered `dataFile` in `files` (the .DB, or a secondary index's .X) and its
// index, which follows it, with what the appender keeps of both.
KeyedTable TableAppender::Impl::keyedFile(
    int dataFile, const QList<JournalFile> &files, const QList<QByteArray> &heads)
{
    KeyedTable table;
    table.header = &header;
    table.order = &*keyOrder;
    table.codec = &*codec;
    table.options = options;
    table.data = files.at(dataFile);
    table.index = files.at(indexFileOf(dataFile));
    table.dataFile = dataFile;
    table.indexFile = indexFileOf(dataFile);
    table.indexFixed = heads.at(indexFileOf(dataFile));
    table.dataCache = &kept[dataFile].cache;
    table.indexCache = &kept[indexFileOf(dataFile)].cache;
    return table;
}

} // namespace engine::paradox
