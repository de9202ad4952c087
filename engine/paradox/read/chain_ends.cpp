#include "paradox/read/chain_ends.h"

#include "paradox/format/db_layout.h"

#include <QHash>
#include <QMutex>

namespace engine::paradox {

namespace {

using namespace layout;

// numRecords through the word at 0x12 and the two bytes after it.
constexpr int FirstRangeSize = 0x10;

struct Memo
{
    QMutex mutex;
    QHash<QPair<quint64, quint64>, ChainEnd> ends; // by device and inode
};

Memo &memo()
{
    static Memo instance;
    return instance;
}

} // namespace

QByteArray headerCounters(const QByteArray &fixed)
{
    if (fixed.size() < FixedPartSize)
        return fixed;
    return fixed.mid(NumRecords, FirstRangeSize) + fixed.mid(ChangeCount1, 2)
        + fixed.mid(MaxBlocks, 2) + fixed.mid(AutoInc, 6);
}

void rememberChainEnd(const ChainEnd &end)
{
    Memo &m = memo();
    const QMutexLocker locker(&m.mutex);
    m.ends.insert({ end.file.file.device, end.file.file.inode }, end);
}

std::optional<ChainEnd> chainEnd(const io::ChangeStamp &file, const QByteArray &counters)
{
    Memo &m = memo();
    const QMutexLocker locker(&m.mutex);
    const auto found = m.ends.constFind({ file.file.device, file.file.inode });
    if (found == m.ends.constEnd() || found->file != file || found->counters != counters)
        return std::nullopt;
    return *found;
}

} // namespace engine::paradox
