#include "paradox/read/chain_ends.h"

#include <QHash>
#include <QMutex>

namespace engine::paradox {

namespace {

constexpr int FixedPartSize = 0x58;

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
    return fixed.mid(0x06, 0x10) + fixed.mid(0x2D, 2) + fixed.mid(0x3A, 2) + fixed.mid(0x49, 6);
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
