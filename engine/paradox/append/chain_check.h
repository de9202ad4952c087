#pragma once
// What an append checks of a table before it writes: the block chain of each keyed file (the
// .DB, each .X) walked the way TableReader walks it and refused with its messages, the rows
// against the header's count, and each index (.PX, .Y) against the blocks it describes. Each
// file is read in large sequential reads, not a block at a time; the appender checks once and
// again only after another writer has written. Private to engine/paradox.
#include "engine/paradox/table.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace engine::paradox {

class KeyOrder;

// A block of a chain, in chain order: its number, its rows, and the key of its first row.
struct ChainBlock
{
    int number = 0;
    int records = 0;
    QByteArray firstKey;
};

// The chain of the table or keyed file open as `fd`, whose geometry is `header`'s and whose
// counters are those of `fixed` (its bytes from 0x00, at least 0x58 of them, read under the
// lock) and size `size`: from its first block up to `last` included, or to its end when `last`
// is 0, each with the first `keySize` bytes of its first row. Throws FormatError naming `name`
// with the reader's message for a block the reader would refuse, a chain that ends before the
// rows the header counts (or before `last`), leaves the file's blocks or comes back on itself.
// With `order` (a keyed file, whose keys are its first order->keySize() == keySize bytes), also
// when a row's key does not follow the one before it in the chain, inside a block or across two
// (the index checker's message): a search by halves over rows out of order misses a key that is
// there, and the append would store it twice. Pairs the order does not decide pass.
QList<ChainBlock> readChain(int fd, const QString &path, const TableHeader &header,
    const QByteArray &fixed, qint64 size, int last, int keySize, const QString &name,
    const KeyOrder *order = nullptr);

// Throws FormatError, subject `name` and ending in "; refusing to append", when the keyed file
// `file` (its header counters in `fixed`, `chain` as readChain() gives it to its end) does
// not hold the rows its header counts or ends elsewhere than its last block, or when its index,
// whose whole bytes are `index` (the .PX, or the .Y of a secondary index), does not describe its
// blocks: one level-1 record per block in chain order with its number, count and first key;
// above, the first key and the sum of the rows of each block below; the header's record count.
void checkKeyedFile(const QString &name, const QString &file, const QByteArray &fixed,
    const QList<ChainBlock> &chain, const QString &indexName, const QByteArray &index);

} // namespace engine::paradox
