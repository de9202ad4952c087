#include "engine/paradox/codec.h"
#include "engine/paradox/format_detail.h"
#include "engine/paradox/table.h"

#include "engine/error.h"

#include <QBitArray>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace engine::paradox {

namespace {

constexpr int BlockHeaderSize = 6;
constexpr int BlobDescriptorSize = 10;
constexpr qint64 MbBlockUnit = 4096;
constexpr int SubAllocatedEntries = 64;

using detail::hexOffset;
using detail::isBlob;

} // namespace

struct TableReader::Impl
{
    QString path;
    QString fileName;
    OpenOptions options;
    QFile file;
    qint64 fileSize = 0;
    TableHeader header;
    std::unique_ptr<TextCodec> codec;
    QList<int> offsets;
    int recordsPerBlock = 0;

    // The one block in memory, and where the scan stands in the chain.
    QByteArray block;
    int blockNumber = 0;
    int nextBlock = 0;
    int recordsInBlock = 0;
    int indexInBlock = 0;
    quint32 delivered = 0;
    bool started = false;
    bool current = false;
    bool atEnd = false;
    QBitArray visited;

    // The .MB companion, opened the first time a value lives there.
    QFile blobFile;
    bool blobFileLooked = false;
    qint64 blobFileSize = 0;

    FormatError formatError(const QString &what) const
    {
        return FormatError(fileName + QStringLiteral(": ") + what);
    }
    void readAt(QFile &from, qint64 offset, char *into, qint64 size, qint64 &got) const;
    void loadBlock(int number);
    const char *record() const
    {
        return block.constData() + BlockHeaderSize + qsizetype(indexInBlock) * header.recordSize;
    }
    QVariant blobValue(const FieldDesc &field, const char *bytes);
    void openBlobFile();
};

void TableReader::Impl::readAt(
    QFile &from, qint64 offset, char *into, qint64 size, qint64 &got) const
{
    if (!from.seek(offset))
        throw Error(QStringLiteral("cannot read '%1' at offset %2: %3")
                        .arg(from.fileName(), hexOffset(offset), from.errorString()));
    got = from.read(into, size);
    if (got < 0)
        throw Error(QStringLiteral("cannot read '%1' at offset %2: %3")
                        .arg(from.fileName(), hexOffset(offset), from.errorString()));
}

// Data block k starts at headerSize + (k - 1) * blockSize: {u16 next, u16 previous,
// s16 addDataSize = (records - 1) * recordSize, -recordSize when empty}, then the records
// (FORMAT.md 6). The last block of the file may end right after its records.
void TableReader::Impl::loadBlock(int number)
{
    const qint64 start = header.headerSize + qint64(number - 1) * header.blockSize;
    if (start + BlockHeaderSize > fileSize)
        throw formatError(QStringLiteral("block %1 at offset %2 is missing: the file ends at %3")
                              .arg(number)
                              .arg(hexOffset(start), hexOffset(fileSize)));
    qint64 got = 0;
    readAt(file, start, block.data(), header.blockSize, got);
    if (got < BlockHeaderSize)
        throw formatError(
            QStringLiteral("block %1 at offset %2 ends early").arg(number).arg(hexOffset(start)));

    const auto *bytes = reinterpret_cast<const uchar *>(block.constData());
    nextBlock = qFromLittleEndian<quint16>(bytes);
    const int addDataSize = qFromLittleEndian<qint16>(bytes + 4);
    if (addDataSize < 0) {
        if (addDataSize != -header.recordSize)
            throw formatError(QStringLiteral("block %1 has record bytes %2 at offset %3, "
                                             "neither empty nor a whole number of records")
                                  .arg(number)
                                  .arg(addDataSize)
                                  .arg(hexOffset(start + 4)));
        recordsInBlock = 0;
    } else {
        if (addDataSize % header.recordSize != 0)
            throw formatError(QStringLiteral("block %1 has record bytes %2 at offset %3, not a "
                                             "whole number of %4-byte records")
                                  .arg(number)
                                  .arg(addDataSize)
                                  .arg(hexOffset(start + 4))
                                  .arg(header.recordSize));
        recordsInBlock = addDataSize / header.recordSize + 1;
        if (recordsInBlock > recordsPerBlock)
            throw formatError(QStringLiteral("block %1 claims %2 records at offset %3, more "
                                             "than the %4 a block holds")
                                  .arg(number)
                                  .arg(recordsInBlock)
                                  .arg(hexOffset(start + 4))
                                  .arg(recordsPerBlock));
        const qint64 needed = BlockHeaderSize + qint64(recordsInBlock) * header.recordSize;
        if (got < needed)
            throw formatError(QStringLiteral("block %1 ends early at offset %2: its %3 records "
                                             "need %4 bytes")
                                  .arg(number)
                                  .arg(hexOffset(start + got))
                                  .arg(recordsInBlock)
                                  .arg(needed));
    }
    blockNumber = number;
}

void TableReader::Impl::openBlobFile()
{
    if (blobFileLooked)
        return;
    blobFileLooked = true;
    const QFileInfo info(path);
    const QString mbPath
        = findFile(info.absolutePath(), info.completeBaseName() + QStringLiteral(".MB"));
    if (mbPath.isEmpty())
        return;
    blobFile.setFileName(mbPath);
    if (!blobFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("cannot open '%1': %2").arg(mbPath, blobFile.errorString()));
    blobFileSize = blobFile.size();
}

// The 10 bytes at the end of a blob field: u32 block offset with the entry index in its low
// byte, u32 length, u16 modification number (FORMAT.md 5.9). In the .MB file a type 2 block
// holds one value from offset 9; a type 3 block holds up to 64 small ones, located by the
// five-byte entry {offset / 16, 16-byte chunks, u16 modification, bytes in the last chunk}
// at 12 + 5 * index (FORMAT.md 11).
QVariant TableReader::Impl::blobValue(const FieldDesc &field, const char *bytes)
{
    const auto *tail = reinterpret_cast<const uchar *>(bytes + field.size - BlobDescriptorSize);
    const quint32 location = qFromLittleEndian<quint32>(tail);
    const quint32 length = qFromLittleEndian<quint32>(tail + 4);
    const quint32 leader = quint32(field.size - BlobDescriptorSize);
    if (length == 0 || location == 0) {
        if (length > leader)
            throw FormatError(QStringLiteral("Field '%1': value of %2 bytes has no .MB block "
                                             "and its leader holds %3")
                                  .arg(field.name)
                                  .arg(length)
                                  .arg(leader));
        return decodeField(field, bytes, *codec, options);
    }

    openBlobFile();
    if (!blobFile.isOpen())
        throw FormatError(QStringLiteral("Field '%1': value is kept in the .MB file, which is "
                                         "missing")
                              .arg(field.name));
    const QString mbName = QFileInfo(blobFile.fileName()).fileName();
    auto mbError = [&](const QString &what) {
        return FormatError(QStringLiteral("Field '%1': %2: %3").arg(field.name, mbName, what));
    };

    const int index = int(location & 0xFF);
    const qint64 blockStart = location & ~quint32(0xFF);
    uchar head[BlockHeaderSize + 3] = {};
    qint64 got = 0;
    if (blockStart + qint64(sizeof head) <= blobFileSize)
        readAt(blobFile, blockStart, reinterpret_cast<char *>(head), sizeof head, got);
    if (got < qint64(sizeof head))
        throw mbError(QStringLiteral("block at offset %1 is beyond the end of the file at %2")
                          .arg(hexOffset(blockStart), hexOffset(blobFileSize)));
    const int type = head[0];
    const qint64 blockEnd
        = qMin(blobFileSize, blockStart + qFromLittleEndian<quint16>(head + 1) * MbBlockUnit);

    qint64 dataStart = 0;
    if (index == 0xFF) {
        if (type != 2)
            throw mbError(QStringLiteral("block at offset %1 has type %2, a single value needs "
                                         "type 2")
                              .arg(hexOffset(blockStart))
                              .arg(type));
        const quint32 stored = qFromLittleEndian<quint32>(head + 3);
        if (stored != length)
            throw mbError(QStringLiteral("block at offset %1 holds %2 bytes, the record says %3")
                              .arg(hexOffset(blockStart))
                              .arg(stored)
                              .arg(length));
        dataStart = blockStart + 9;
    } else {
        if (type != 3)
            throw mbError(QStringLiteral("block at offset %1 has type %2, entry %3 needs a "
                                         "sub-allocated block (type 3)")
                              .arg(hexOffset(blockStart))
                              .arg(type)
                              .arg(index));
        if (index >= SubAllocatedEntries)
            throw mbError(QStringLiteral("entry %1 of the block at offset %2 is beyond its %3")
                              .arg(index)
                              .arg(hexOffset(blockStart))
                              .arg(SubAllocatedEntries));
        uchar entry[5] = {};
        const qint64 entryOffset = blockStart + 12 + 5 * index;
        if (entryOffset + 5 <= blockEnd)
            readAt(blobFile, entryOffset, reinterpret_cast<char *>(entry), 5, got);
        else
            got = 0;
        if (got < 5)
            throw mbError(QStringLiteral("entry %1 at offset %2 is beyond the block")
                              .arg(index)
                              .arg(hexOffset(entryOffset)));
        const int chunks = entry[1];
        const int last = entry[4];
        if (last == 0 || last > 16 || chunks == 0)
            throw mbError(QStringLiteral("entry %1 at offset %2 is deleted or damaged")
                              .arg(index)
                              .arg(hexOffset(entryOffset)));
        const quint32 stored = quint32((chunks - 1) * 16 + last);
        if (stored != length)
            throw mbError(QStringLiteral("entry %1 at offset %2 holds %3 bytes, the record says "
                                         "%4")
                              .arg(index)
                              .arg(hexOffset(entryOffset))
                              .arg(stored)
                              .arg(length));
        dataStart = blockStart + qint64(entry[0]) * 16;
    }
    if (dataStart + qint64(length) > blockEnd)
        throw mbError(QStringLiteral("value of %1 bytes at offset %2 runs past its block at %3")
                          .arg(length)
                          .arg(hexOffset(dataStart), hexOffset(blockEnd)));

    QByteArray value(qsizetype(length), Qt::Uninitialized);
    readAt(blobFile, dataStart, value.data(), length, got);
    if (got != qint64(length))
        throw mbError(QStringLiteral("value at offset %1 ends early").arg(hexOffset(dataStart)));
    if (field.type == FieldType::Memo) {
        try {
            return codec->decode(value);
        } catch (const Error &error) {
            throw Error(QStringLiteral("Field '%1': %2").arg(field.name, error.message()));
        }
    }
    return value;
}

TableReader::TableReader(const QString &path, const OpenOptions &options)
    : d(std::make_unique<Impl>())
{
    d->path = path;
    d->fileName = QFileInfo(path).fileName();
    d->options = options;
    d->file.setFileName(path);
    if (!d->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("cannot open '%1': %2").arg(path, d->file.errorString()));
    d->fileSize = d->file.size();

    // The header size sits at offset 2; read that much (at least the long fixed part).
    QByteArray head(4, '\0');
    qint64 got = 0;
    d->readAt(d->file, 0, head.data(), head.size(), got);
    const int headerSize = got == 4 ? qFromLittleEndian<quint16>(head.constData() + 2) : 0;
    QByteArray bytes(qMax(headerSize, 0x78), Qt::Uninitialized);
    d->readAt(d->file, 0, bytes.data(), bytes.size(), got);
    bytes.truncate(got);
    d->header = detail::decodeHeader(bytes, d->fileName, options.codePageOverride);

    if (d->header.encrypted)
        throw Error(QStringLiteral("%1: the table is encrypted, which this program does not read")
                        .arg(d->fileName));
    const int codePage = detail::textCodePage(d->header.codePage, options.codePageOverride);
    try {
        d->codec = std::make_unique<TextCodec>(codePage);
    } catch (const Error &error) {
        throw Error(QStringLiteral("%1: %2").arg(d->fileName, error.message()));
    }

    int offset = 0;
    d->offsets.reserve(d->header.fields.size());
    for (const FieldDesc &field : std::as_const(d->header.fields)) {
        d->offsets.append(offset);
        offset += storedSize(field);
    }
    d->recordsPerBlock = (d->header.blockSize - BlockHeaderSize) / d->header.recordSize;
    d->block.resize(d->header.blockSize);
    d->visited.resize(d->header.fileBlocks);
}

TableReader::~TableReader() = default;

const TableHeader &TableReader::header() const
{
    return d->header;
}

const QString &TableReader::path() const
{
    return d->path;
}

engine::ColumnList TableReader::columns() const
{
    engine::ColumnList columns;
    columns.reserve(d->header.fields.size());
    for (const FieldDesc &field : std::as_const(d->header.fields)) {
        ColumnInfo column;
        column.name = field.name;
        column.kind = columnKind(field, d->options);
        if (column.kind == ColumnKind::String || column.kind == ColumnKind::Bytes
            || column.kind == ColumnKind::BCD)
            column.size = field.size;
        columns.append(column);
    }
    return columns;
}

void TableReader::rewind()
{
    d->started = false;
    d->current = false;
    d->atEnd = false;
    d->delivered = 0;
    d->recordsInBlock = 0;
    d->indexInBlock = 0;
    d->blockNumber = 0;
    d->visited.fill(false);
}

// Walks the chain from firstBlock. The header's record count bounds the scan: a program
// appending while we read adds records after the count we opened with, and those stay unseen.
bool TableReader::next()
{
    if (d->atEnd)
        return false;
    if (d->current && d->indexInBlock + 1 < d->recordsInBlock
        && d->delivered < d->header.numRecords) {
        ++d->indexInBlock;
        ++d->delivered;
        return true;
    }
    d->current = false;
    for (;;) {
        if (d->delivered >= d->header.numRecords) {
            d->atEnd = true;
            return false;
        }
        const int previous = d->blockNumber;
        const int number = d->started ? d->nextBlock : d->header.firstBlock;
        d->started = true;
        if (number == 0)
            throw d->formatError(QStringLiteral("block chain ends after block %1 with %2 of the "
                                                "%3 records the header counts")
                                     .arg(previous)
                                     .arg(d->delivered)
                                     .arg(d->header.numRecords));
        if (number > d->header.fileBlocks)
            throw d->formatError(QStringLiteral("block %1 follows block %2 but the file has %3 "
                                                "blocks")
                                     .arg(number)
                                     .arg(previous)
                                     .arg(d->header.fileBlocks));
        if (d->visited.testBit(number - 1))
            throw d->formatError(QStringLiteral("block chain loops back to block %1 after "
                                                "block %2")
                                     .arg(number)
                                     .arg(previous));
        d->visited.setBit(number - 1);
        d->loadBlock(number);
        if (d->recordsInBlock > 0) {
            d->indexInBlock = 0;
            ++d->delivered;
            d->current = true;
            return true;
        }
    }
}

QVariant TableReader::value(int field) const
{
    Q_ASSERT(d->current);
    return value(field, QByteArrayView(d->record(), d->header.recordSize), d->delivered);
}

QVariant TableReader::value(int field, QByteArrayView record, quint32 number) const
{
    Q_ASSERT(field >= 0 && field < d->header.fields.size());
    Q_ASSERT(record.size() == d->header.recordSize);
    const FieldDesc &desc = d->header.fields.at(field);
    const char *bytes = record.data() + d->offsets.at(field);
    try {
        if (isBlob(desc.type))
            return d->blobValue(desc, bytes);
        return decodeField(desc, bytes, *d->codec, d->options);
    } catch (const FormatError &error) {
        throw d->formatError(QStringLiteral("record %1: %2").arg(number).arg(error.message()));
    } catch (const Error &error) {
        throw Error(
            QStringLiteral("%1: record %2: %3").arg(d->fileName).arg(number).arg(error.message()));
    }
}

QByteArray TableReader::rawRecord() const
{
    Q_ASSERT(d->current);
    return QByteArray(d->record(), d->header.recordSize);
}

quint32 TableReader::recordNumber() const
{
    Q_ASSERT(d->current);
    return d->delivered;
}

QByteArrayView TableReader::recordBytes() const
{
    Q_ASSERT(d->current);
    return QByteArrayView(d->record(), d->header.recordSize);
}

int TableReader::textCodePage() const
{
    return d->codec->codePage();
}

} // namespace engine::paradox
