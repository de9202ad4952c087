#include "paradox/append/appender_state.h"
#include "paradox/format/mb_layout.h"

#include <QCoreApplication>

namespace engine::paradox {

TableAppender::TableAppender(const QString &path, const OpenOptions &options)
    : d(std::make_unique<Impl>())
{
    d->path = path;
    d->name = tableName(path);
    d->options = options;
    if (options.readOnly)
        throw Error(
            QCoreApplication::translate("Paradox", "%1: the table is open read-only").arg(d->name));
    d->fd = fileSystem().open(path, OpenMode::ReadWrite);

    const auto lock = fileSystem().lock(d->fd, path, options.lockWaitMs);
    // Before anything reads the table or its indexes: an append of ours that died part-way may
    // have left one of them torn.
    rollBackJournal(path, d->fd);
    d->lockFiles.emplace(path);
    d->lockFiles->check();
    const QByteArray fixed = fileSystem().readAt(d->fd, 0, FixedPartSize, path);
    const int headerSize = u16At(fixed, HeaderSize);
    const QByteArray headerBytes
        = headerSize > FixedPartSize ? fileSystem().readAt(d->fd, 0, headerSize, path) : fixed;
    d->header = detail::decodeHeader(headerBytes, d->name, options.codePageOverride);
    checkAppendable(path, d->header, headerBytes);
    d->openedStructure = Impl::structure(headerBytes.left(LongLayoutSize));

    const TableHeader &h = d->header;
    if (h.recordSize <= 0 || h.blockSize < BlockHeaderSize + h.recordSize)
        throw FormatError(QCoreApplication::translate(
            "Paradox", "%1: record size %2 does not fit a block of %3 bytes")
                              .arg(d->name)
                              .arg(h.recordSize)
                              .arg(h.blockSize));
    d->capacity = (h.blockSize - BlockHeaderSize) / h.recordSize;
    for (int i = 0; i < h.fields.size(); ++i) {
        if (h.fields.at(i).type == FieldType::AutoInc)
            d->autoIncField = i;
    }
    d->codec.emplace(detail::textCodePage(h.codePage, options.codePageOverride));
    // The .VAL carries a copy of the table's structure stamp (level 4 and later only).
    const quint32 stamp = structureStamp(headerBytes);
    d->checks = readValidity(path, h, stamp, *d->codec);
    d->references.emplace(d->checks, path, h, options);

    const QString base = QFileInfo(path).completeBaseName();
    const QString blobPath = findFile(QFileInfo(path).absolutePath(), base + QStringLiteral(".MB"));
    if (!blobPath.isEmpty())
        d->blobFd = fileSystem().open(blobPath, OpenMode::ReadWrite);
    if (h.fileType == file_type::KeyedTable) {
        d->keyOrder.emplace(h.fields.mid(0, h.primaryKeyFields), Collation::of(h));
        d->indexPath = findFile(QFileInfo(path).absolutePath(), base + QStringLiteral(".PX"));
        d->indexFd = fileSystem().open(d->indexPath, OpenMode::ReadWrite);
        d->secondary = openSecondaryIndexes(path, h);
    }
}

TableAppender::~TableAppender() = default;

const TableHeader &TableAppender::header() const
{
    return d->header;
}

engine::ColumnList TableAppender::columns() const
{
    engine::ColumnList list;
    for (const FieldDesc &field : d->header.fields) {
        engine::ColumnInfo column;
        column.name = field.name;
        column.kind = columnKind(field, d->options);
        if (field.type == FieldType::Alpha || field.type == FieldType::Bytes
            || field.type == FieldType::BCD)
            column.size = field.size;
        list << column;
    }
    return list;
}

QVariantList TableAppender::newRecord() const
{
    QVariantList values;
    for (qsizetype i = 0; i < d->header.fields.size(); ++i)
        values << QVariant();
    applyDefaults(d->checks, d->header, *d->codec, d->options, values);
    return values;
}

// A blob field holds a leader and a descriptor (mb_layout.h, FORMAT.md 5.9).
// A value that fits the leader lives there entirely, with block offset 0. A larger one would
// need a block of the .MB file, which this appender does not write yet; it refuses such a
// value before anything is written.
void TableAppender::Impl::encodeBlob(const FieldDesc &field, const QVariant &value, char *out) const
{
    const int size = storedSize(field);
    std::memset(out, 0, size);
    if (!value.isValid() || value.isNull())
        return;
    QByteArray bytes;
    if (value.typeId() == QMetaType::QByteArray)
        bytes = value.toByteArray();
    else if (value.typeId() == QMetaType::QString
        && (field.type == FieldType::Memo || field.type == FieldType::FmtMemo))
        bytes = codec->encode(value.toString());
    else
        throw Error(
            QCoreApplication::translate("Paradox", "%1: Field '%2' takes text or bytes, not a %3")
                .arg(name, field.name, QString::fromLatin1(value.typeName())));
    const int leader = mb::leaderSize(size);
    if (bytes.size() > leader)
        throw Error(QCoreApplication::translate("Paradox",
            "%1: value of field '%2' is %3 bytes, more than the %4 its "
            "leader holds: values kept in the .MB file are not written")
                        .arg(name, field.name)
                        .arg(bytes.size())
                        .arg(leader));
    std::memcpy(out, bytes.constData(), bytes.size());
    putU32(out + leader + mb::DescriptorLength, quint32(bytes.size()));
}

QByteArray TableAppender::Impl::encodeRecord(const QVariantList &values) const
{
    const QList<FieldDesc> &fields = header.fields;
    if (values.size() != fields.size())
        throw Error(QCoreApplication::translate("Paradox", "%1: a record has %2 fields, not %3")
                        .arg(name)
                        .arg(fields.size())
                        .arg(values.size()));
    QByteArray record(header.recordSize, '\0');
    int offset = 0;
    for (int i = 0; i < fields.size(); ++i) {
        const FieldDesc &field = fields.at(i);
        const QVariant &value = values.at(i);
        const int size = storedSize(field);
        if (offset + size > record.size())
            throw FormatError(QCoreApplication::translate(
                "Paradox", "%1: the fields take more than the record size %2")
                                  .arg(name)
                                  .arg(header.recordSize));
        char *out = record.data() + offset;
        if (field.type == FieldType::AutoInc) {
            // The table hands out the value under the lock; a value from the caller would
            // break the counter's promise of unique, increasing numbers.
            if (value.isValid() && !value.isNull())
                throw Error(QCoreApplication::translate("Paradox",
                    "%1: Field '%2' is an autoincrement field; the table "
                    "assigns its value")
                                .arg(name, field.name));
        } else if (detail::isBlob(field.type)) {
            encodeBlob(field, value, out);
        } else {
            try {
                encodeField(field, value, out, *codec);
            } catch (const Error &error) {
                throwWithSubject(error, name);
            }
        }
        offset += size;
    }
    return record;
}

void TableAppender::append(const QVariantList &values)
{
    if (d->fd < 0)
        throw Error(QCoreApplication::translate("Paradox", "%1: the table is closed").arg(d->name));
    // Every value is encoded before the lock is taken and before anything is written.
    QByteArray record = d->encodeRecord(values);
    checkRecord(d->checks, d->header, *d->codec, d->options, d->name, record);
    // Read before our own lock is taken, so that two tables linked both ways never wait for
    // each other; masters and lookup tables are not written by an append anyway.
    if (!d->references->isEmpty())
        d->references->check(record, *d->codec);
    // The .DB's lock stands for every file of the table: whatever of ours reads or writes the
    // .MB, the .PX or a secondary index takes it first.
    const auto lock = fileSystem().lock(d->fd, d->path, d->options.lockWaitMs);
    // Again under our lock: another program may have opened the table since.
    d->directoryAlone = d->lockFiles->check() == DirectoryUse::Alone;
    d->appendLocked(std::move(record));
}

void TableAppender::close()
{
    if (d->fd < 0)
        return;
    const auto release = qScopeGuard([this] { d->release(); });
    for (const JournalFile &file : d->openFiles())
        fileSystem().sync(file.fd, file.path);
    if (d->indexFd >= 0) {
        const auto lock = fileSystem().lock(d->fd, d->path, d->options.lockWaitMs);
        // Not while held open: Windows would leave it there.
        d->journal.close();
        removeEmptyJournal(journalPath(d->path));
    }
}

} // namespace engine::paradox
