#include "paradox/sql/record_sorter.h"

#include "paradox/files/file_system.h"

#include <QCoreApplication>
#include <QDir>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Bytes read from a run at a time while merging; with many runs each gets less, so that the
// merge stays within the budget too. Runs are written through a buffer of the same size.
constexpr qint64 RunBuffer = 64 * 1024;
constexpr qint64 MinRunBuffer = 4 * 1024;

// Keys compared as memcmp() compares them, eight bytes at a time as big-endian numbers: the
// keys of a GROUP BY are short and share long prefixes (product codes).
int compareKeys(const char *a, const char *b, int size)
{
    int i = 0;
    for (; i + 8 <= size; i += 8) {
        const quint64 x = qFromBigEndian<quint64>(a + i), y = qFromBigEndian<quint64>(b + i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return i < size ? std::memcmp(a + i, b + i, size_t(size - i)) : 0;
}

// A record in memory as the sort sees it: the first 16 bytes of its key as two numbers, which
// order as memcmp of those bytes does, and its place, which breaks ties in arrival order.
struct SortEntry
{
    quint64 high;
    quint64 low;
    quint32 index;
};

} // namespace

struct RecordSorter::Impl
{
    int recordSize = 0;
    int keySize = 0;
    qint64 capacity = 0; // records held in memory at once
    std::unique_ptr<char[]> records; // not initialised: pages are touched as records come
    qint64 count = 0;
    std::vector<SortEntry> order; // of the records in memory, once sorted
    bool finished = false;

    int fd = -1;
    QString scratchName; // for messages
    qint64 written = 0;
    struct Run
    {
        qint64 offset = 0; // of its next unread record in the scratch file
        qint64 left = 0; // records not yet read
        std::vector<char> buffer;
        qint64 buffered = 0; // records in the buffer
        qint64 position = 0; // the current one's index in the buffer
    };
    std::vector<Run> runs;
    std::vector<int> heap; // of runs, the smallest current record on top
    qint64 memoryBudget = 0;
    qint64 delivered = 0; // from memory, when nothing was spilled
    int lastRun = -1; // whose record next() gave last

    const char *record(quint32 index) const { return records.get() + qint64(index) * recordSize; }
    const char *runRecord(const Run &run) const
    {
        return run.buffer.data() + run.position * recordSize;
    }
    // Whether run a's current record comes after run b's: by key, then by run, so that equal
    // keys keep the order they came in.
    bool after(int a, int b) const
    {
        const int c = compareKeys(runRecord(runs[size_t(a)]), runRecord(runs[size_t(b)]), keySize);
        return c > 0 || (c == 0 && a > b);
    }

    void sortInMemory()
    {
        order.resize(size_t(count));
        const int prefixSize = std::min(keySize, 16);
        for (quint32 i = 0; i < quint32(count); ++i) {
            unsigned char bytes[16] = {};
            std::memcpy(bytes, record(i), size_t(prefixSize));
            order[i] = SortEntry { qFromBigEndian<quint64>(bytes),
                qFromBigEndian<quint64>(bytes + 8), i };
        }
        const int rest = std::max(keySize - 16, 0);
        std::sort(order.begin(), order.end(), [&](const SortEntry &a, const SortEntry &b) {
            if (a.high != b.high)
                return a.high < b.high;
            if (a.low != b.low)
                return a.low < b.low;
            if (rest) {
                const int c = compareKeys(record(a.index) + 16, record(b.index) + 16, rest);
                if (c != 0)
                    return c < 0;
            }
            return a.index < b.index;
        });
    }

    void spill()
    {
        if (fd < 0) {
            const QString directory = QDir::tempPath();
            fd = paradox::fileSystem().openScratch(directory);
            scratchName = QCoreApplication::translate("Paradox", "scratch file in ") + directory;
        }
        sortInMemory();
        Run run;
        run.offset = written;
        run.left = count;
        std::vector<char> staged(size_t(std::max<qint64>(1, RunBuffer / recordSize) * recordSize));
        size_t used = 0;
        for (const SortEntry &entry : order) {
            std::memcpy(staged.data() + used, record(entry.index), size_t(recordSize));
            used += size_t(recordSize);
            if (used == staged.size()) {
                paradox::fileSystem().writeAt(
                    fd, written, staged.data(), qint64(used), scratchName);
                written += qint64(used);
                used = 0;
            }
        }
        paradox::fileSystem().writeAt(fd, written, staged.data(), qint64(used), scratchName);
        written += qint64(used);
        runs.push_back(std::move(run));
        count = 0;
    }

    // Reads the run's next records into its buffer; false when it has none left.
    bool refill(Run &run)
    {
        if (run.left == 0)
            return false;
        const qint64 room = qint64(run.buffer.size()) / recordSize;
        const qint64 take = std::min(room, run.left);
        paradox::fileSystem().readAt(
            fd, run.offset, run.buffer.data(), take * recordSize, scratchName);
        run.offset += take * recordSize;
        run.left -= take;
        run.buffered = take;
        run.position = 0;
        return true;
    }

    void siftDown(size_t i)
    {
        for (;;) {
            size_t smallest = i;
            for (size_t child = 2 * i + 1; child <= 2 * i + 2 && child < heap.size(); ++child) {
                if (after(heap[smallest], heap[child]))
                    smallest = child;
            }
            if (smallest == i)
                return;
            std::swap(heap[i], heap[smallest]);
            i = smallest;
        }
    }
};

RecordSorter::RecordSorter(int recordSize, int keySize, qint64 memoryBudget)
    : d(std::make_unique<Impl>())
{
    Q_ASSERT(recordSize > 0 && keySize >= 0 && keySize <= recordSize);
    d->recordSize = recordSize;
    d->keySize = keySize;
    d->memoryBudget = memoryBudget;
    d->capacity = std::max<qint64>(1, memoryBudget / recordSize);
}

RecordSorter::~RecordSorter()
{
    if (d->fd >= 0)
        paradox::fileSystem().close(d->fd);
}

char *RecordSorter::add()
{
    Q_ASSERT(!d->finished);
    if (!d->records)
        d->records.reset(new char[size_t(d->capacity) * size_t(d->recordSize)]);
    if (d->count == d->capacity)
        d->spill();
    return d->records.get() + d->count++ * d->recordSize;
}

void RecordSorter::finish()
{
    d->finished = true;
    if (d->runs.empty()) {
        d->sortInMemory();
        return;
    }
    if (d->count > 0)
        d->spill();
    d->records.reset();
    d->order = std::vector<SortEntry>();
    const qint64 share
        = std::max(MinRunBuffer, std::min(RunBuffer, d->memoryBudget / qint64(d->runs.size())));
    const qint64 bufferRecords = std::max<qint64>(1, share / d->recordSize);
    for (size_t i = 0; i < d->runs.size(); ++i) {
        Impl::Run &run = d->runs[i];
        run.buffer.resize(size_t(bufferRecords * d->recordSize));
        if (d->refill(run))
            d->heap.push_back(int(i));
    }
    for (size_t i = d->heap.size() / 2; i-- > 0;)
        d->siftDown(i);
}

const char *RecordSorter::next()
{
    Q_ASSERT(d->finished);
    if (d->runs.empty()) {
        if (d->delivered >= qint64(d->order.size()))
            return nullptr;
        return d->record(d->order[size_t(d->delivered++)].index);
    }
    // The run whose record went out last moves on only now: until this call that record, in
    // its buffer, had to stay as it was.
    if (d->lastRun >= 0) {
        Impl::Run &run = d->runs[size_t(d->lastRun)];
        if (++run.position == run.buffered && !d->refill(run)) {
            d->heap.front() = d->heap.back();
            d->heap.pop_back();
        }
        if (!d->heap.empty())
            d->siftDown(0);
    }
    if (d->heap.empty()) {
        d->lastRun = -1;
        return nullptr;
    }
    d->lastRun = d->heap.front();
    return d->runRecord(d->runs[size_t(d->lastRun)]);
}

int RecordSorter::runs() const
{
    return int(d->runs.size());
}

} // namespace engine
