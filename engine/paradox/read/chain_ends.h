#pragma once
// What the complete scans of this process found at the end of each table's chain, so that an
// appender need not walk the chain again to learn how many rows its last block holds: the
// zeroing run scans the stock table for its balances and then appends to it. A scan remembers
// the file's identity, size and time of last change and the header bytes every writer changes;
// an appender takes what was remembered only while the file it holds under its lock still
// shows all of them, so that nothing has been written since. Private to engine/paradox.
#include "paradox/files/file_system.h"
#include "paradox/format/db_layout.h"

#include <QByteArray>

#include <optional>

namespace engine::paradox {

// The header bytes every writer changes (FORMAT.md 3.1): numRecords, the block counters, first
// and last block, the word at 0x12 that the engine changes with each write, changeCount1 and 2,
// maxBlocks, autoInc and the free list. `fixed` holds the header from 0x00, 0x58 bytes at least;
// a shorter one is its own counters.
QByteArray headerCounters(const QByteArray &fixed);

// Where the header's field at `offset`, one of numRecords to lastBlock, lies in its counters.
constexpr int counterAt(int offset)
{
    return offset - layout::NumRecords;
}

struct ChainEnd
{
    io::ChangeStamp file; // identity, size and last change when the scan ended
    QByteArray counters; // headerCounters() of the header the scan walked
    int lastBlock = 0; // the block the last row came from
    quint32 rowsBeforeLast = 0; // rows of the blocks before it
};

void rememberChainEnd(const ChainEnd &end);
// What a scan found of the file `file` names by its identity, when its size, last change and
// header `counters` are still those.
std::optional<ChainEnd> chainEnd(const io::ChangeStamp &file, const QByteArray &counters);

} // namespace engine::paradox
