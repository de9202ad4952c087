#include "tests/engine/paradox_write_support.h"

#include "engine/error.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTime>

#include <cmath>

#ifdef ZE_HAVE_PXLIB
// pxlib's header declares its functions without C linkage for C++.
extern "C" {
#include <paradox.h>
}
#endif

namespace paradoxtest {

using engine::paradox::FieldType;

OurTable readOurs(const QString &path, const engine::paradox::OpenOptions &options)
{
    OurTable table;
    engine::paradox::TableReader reader(path, options);
    const int fields = int(reader.header().fields.size());
    while (reader.next()) {
        QVariantList row;
        for (int i = 0; i < fields; ++i)
            row << reader.value(i);
        table.values << row;
        table.raw << reader.rawRecord();
    }
    return table;
}

#ifdef ZE_HAVE_PXLIB
namespace {

void recordError(pxdoc_t *, int, const char *message, void *data)
{
    auto *error = static_cast<QString *>(data);
    if (error->isEmpty())
        *error = QString::fromLocal8Bit(message);
}

} // namespace

PxTable readPxlib(const QString &path)
{
    PxTable table;
    QString error;
    pxdoc_t *doc = PX_new3(recordError, nullptr, nullptr, nullptr, &error);
    if (!doc) {
        table.error = QStringLiteral("PX_new3 failed");
        return table;
    }
    if (PX_open_file(doc, QFile::encodeName(path).constData()) < 0) {
        table.error = QStringLiteral("PX_open_file: ") + error;
        PX_delete(doc);
        return table;
    }
    PX_set_targetencoding(doc, "UTF-8");
    table.numRecords = PX_get_num_records(doc);
    const int fields = PX_get_num_fields(doc);
    const int recordSize = PX_get_recordsize(doc);
    for (int r = 0; r < table.numRecords && error.isEmpty(); ++r) {
        QByteArray raw(recordSize, '\0');
        if (!PX_get_record(doc, r, raw.data())) {
            table.error = QStringLiteral("PX_get_record %1: %2").arg(r).arg(error);
            break;
        }
        table.raw << raw;
        pxval_t **values = PX_retrieve_record(doc, r);
        if (!values) {
            table.error = QStringLiteral("PX_retrieve_record %1: %2").arg(r).arg(error);
            break;
        }
        QList<PxValue> row;
        for (int f = 0; f < fields; ++f) {
            PxValue value;
            value.isNull = values[f]->isnull;
            switch (values[f]->type) {
            case pxfShort:
            case pxfLong:
            case pxfAutoInc:
            case pxfDate:
            case pxfTime:
            case pxfLogical:
                value.integer = values[f]->value.lval;
                break;
            case pxfNumber:
            case pxfCurrency:
            case pxfTimestamp:
                value.number = values[f]->value.dval;
                break;
            default:
                if (!value.isNull && values[f]->value.str.val)
                    value.bytes = QByteArray(values[f]->value.str.val, values[f]->value.str.len);
                if (values[f]->value.str.val)
                    doc->free(doc, values[f]->value.str.val);
                break;
            }
            doc->free(doc, values[f]);
            row << value;
        }
        doc->free(doc, values);
        table.values << row;
    }
    if (table.error.isEmpty() && !error.isEmpty())
        table.error = error;
    PX_close(doc);
    PX_delete(doc);
    return table;
}
#else
namespace {

// Said once per test program, where the comparisons with pxlib would have been.
void leftOutWithoutPxlib()
{
    static bool said = false;
    if (!said)
        qInfo("SKIP: pxlib is not built for Windows: its comparisons are left out, our reader "
              "and index checker stand alone");
    said = true;
}

} // namespace

PxTable readPxlib(const QString &)
{
    PxTable table;
    table.error = QStringLiteral("pxlib is not built for Windows");
    return table;
}
#endif

long dayNumber(const QDate &date)
{
    return long(date.toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1);
}

namespace {

QString valueDisagreement(
    const engine::paradox::FieldDesc &field, const QVariant &ours, const PxValue &theirs)
{
    if (!ours.isValid())
        return {}; // pxlib reports NULL numbers as 0; the raw bytes were compared already
    if (theirs.isNull)
        return QStringLiteral("pxlib reads NULL, ours %1").arg(ours.toString());
    switch (field.type) {
    case FieldType::Alpha:
        if (ours.toString().toUtf8() != theirs.bytes)
            return QStringLiteral("pxlib reads '%1', ours '%2'")
                .arg(QString::fromUtf8(theirs.bytes), ours.toString());
        return {};
    case FieldType::Date:
        if (dayNumber(ours.toDate()) != theirs.integer)
            return QStringLiteral("pxlib reads day %1, ours %2")
                .arg(theirs.integer)
                .arg(ours.toString());
        return {};
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        if (ours.toLongLong() != theirs.integer)
            return QStringLiteral("pxlib reads %1, ours %2")
                .arg(theirs.integer)
                .arg(ours.toLongLong());
        return {};
    case FieldType::Logical:
        if (long(ours.toBool()) != theirs.integer)
            return QStringLiteral("pxlib reads %1, ours %2").arg(theirs.integer).arg(ours.toBool());
        return {};
    case FieldType::Number:
    case FieldType::Currency:
        if (ours.toDouble() != theirs.number)
            return QStringLiteral("pxlib reads %1, ours %2")
                .arg(theirs.number, 0, 'g', 17)
                .arg(ours.toDouble(), 0, 'g', 17);
        return {};
    case FieldType::Time:
        if (ours.toTime().msecsSinceStartOfDay() != theirs.integer)
            return QStringLiteral("pxlib reads %1 ms, ours %2")
                .arg(theirs.integer)
                .arg(ours.toString());
        return {};
    case FieldType::Timestamp: {
        const QDateTime dt = ours.toDateTime();
        const double ms
            = double(dayNumber(dt.date())) * 86400000.0 + dt.time().msecsSinceStartOfDay();
        if (ms != theirs.number)
            return QStringLiteral("pxlib reads %1 ms, ours %2")
                .arg(theirs.number, 0, 'f', 0)
                .arg(dt.toString(Qt::ISODateWithMs));
        return {};
    }
    case FieldType::Bytes:
        if (ours.toByteArray() != theirs.bytes.left(field.size))
            return QStringLiteral("pxlib reads %1, ours %2")
                .arg(QString::fromLatin1(theirs.bytes.toHex()),
                    QString::fromLatin1(ours.toByteArray().toHex()));
        return {};
    default:
        // BCD: pxlib prints junk past the digits (engine/paradox/FORMAT.md 15); the raw bytes
        // were compared.
        return {};
    }
}

} // namespace

QString pxlibDisagreement(const QString &path)
{
#ifndef ZE_HAVE_PXLIB
    leftOutWithoutPxlib();
    Q_UNUSED(path);
    return {};
#endif
    const OurTable ours = readOurs(path);
    const PxTable theirs = readPxlib(path);
    if (!theirs.error.isEmpty())
        return QStringLiteral("pxlib: ") + theirs.error;
    if (theirs.numRecords != ours.raw.size())
        return QStringLiteral("pxlib counts %1 records, ours reads %2")
            .arg(theirs.numRecords)
            .arg(ours.raw.size());
    const engine::paradox::TableReader reader(path);
    const QList<engine::paradox::FieldDesc> fields = reader.header().fields;
    for (int r = 0; r < ours.raw.size(); ++r) {
        if (theirs.raw.at(r) != ours.raw.at(r))
            return QStringLiteral("record %1: pxlib reads bytes %2, ours %3")
                .arg(r)
                .arg(QString::fromLatin1(theirs.raw.at(r).toHex()),
                    QString::fromLatin1(ours.raw.at(r).toHex()));
        for (int f = 0; f < fields.size(); ++f) {
            const QString what = valueDisagreement(
                fields.at(f), ours.values.at(r).at(f), theirs.values.at(r).at(f));
            if (!what.isEmpty())
                return QStringLiteral("record %1 field '%2': %3")
                    .arg(r)
                    .arg(fields.at(f).name, what);
        }
    }
    return {};
}

bool copyFixture(const QString &fixtureFolder, const QString &dir)
{
    const QDir source(fixtureFolder);
    if (!source.exists())
        return false;
    const QStringList names = source.entryList(QDir::Files);
    for (const QString &name : names) {
        const QString target = QDir(dir).filePath(name);
        QFile::remove(target);
        if (!QFile::copy(source.filePath(name), target))
            return false;
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return true;
}

int Chain::sum() const
{
    int total = 0;
    for (int count : counts)
        total += count;
    return total;
}

namespace {

int u16At(const QByteArray &bytes, qint64 offset)
{
    return quint8(bytes.at(offset)) | quint8(bytes.at(offset + 1)) << 8;
}

} // namespace

Chain walkChain(const QString &path)
{
    const QByteArray bytes = fileBytes(path);
    const int recordSize = u16At(bytes, 0);
    const int headerSize = u16At(bytes, 2);
    const int blockSize = quint8(bytes.at(5)) * 1024;
    Chain chain;
    int block = u16At(bytes, 0x0E);
    while (block != 0 && chain.blocks.size() <= u16At(bytes, 0x0C) + 1) {
        const qint64 at = headerSize + qint64(block - 1) * blockSize;
        const int addDataSize = qint16(u16At(bytes, at + 4));
        chain.blocks << block;
        chain.counts << (addDataSize < 0 ? 0 : addDataSize / recordSize + 1);
        block = u16At(bytes, at);
    }
    return chain;
}

void patch(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray le16(int v)
{
    return QByteArray() + char(v & 0xFF) + char(v >> 8 & 0xFF);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The records as pxlib finds them through the primary index (PX_read_primary_index and
// PX_add_primary_index, which checks the index's counts against the table), as raw bytes.
QString pxlibThroughIndex(const QString &table, QList<QByteArray> &records)
{
#ifndef ZE_HAVE_PXLIB
    // What the callers compare it with, so that only their own checks remain.
    leftOutWithoutPxlib();
    records = readOurs(table).raw;
    return {};
#else
    pxdoc_t *doc = PX_new();
    pxdoc_t *index = PX_new();
    QString problem;
    const QString px = engine::paradox::findFile(QFileInfo(table).absolutePath(),
        QFileInfo(table).completeBaseName() + QStringLiteral(".PX"));
    if (PX_open_file(doc, QFile::encodeName(table).constData()) != 0)
        problem = QStringLiteral("pxlib cannot open the table");
    else if (PX_open_file(index, QFile::encodeName(px).constData()) != 0)
        problem = QStringLiteral("pxlib cannot open the index");
    else if (PX_read_primary_index(index) != 0)
        problem = QStringLiteral("pxlib cannot read the primary index");
    else if (PX_add_primary_index(doc, index) != 0)
        problem = QStringLiteral("pxlib refuses the primary index for the table");
    if (problem.isEmpty()) {
        index = nullptr; // the table owns it now
        const int size = PX_get_recordsize(doc);
        QByteArray buffer(size, '\0');
        for (int i = 0; i < PX_get_num_records(doc); ++i) {
            if (!PX_get_record(doc, i, buffer.data())) {
                problem = QStringLiteral("pxlib cannot read record %1 through the index").arg(i);
                break;
            }
            records << buffer;
        }
    }
    PX_close(doc);
    PX_delete(doc);
    if (index) {
        PX_close(index);
        PX_delete(index);
    }
    return problem;
#endif
}

QMap<QString, QByteArray> folderBytes(const QString &dir)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        files.insert(name, fileBytes(QDir(dir).filePath(name)));
    return files;
}

void putFolderBack(const QString &dir, const QMap<QString, QByteArray> &files)
{
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
        if (!files.contains(name))
            QVERIFY(QFile::remove(QDir(dir).filePath(name)));
    }
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile file(QDir(dir).filePath(it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(it.value()), it.value().size());
    }
}

QString appendError(const QString &path, const QVariantList &row)
{
    try {
        engine::paradox::TableAppender table(path);
        table.append(row);
        table.close();
    } catch (const engine::Error &error) {
        return error.message();
    }
    return QString();
}

QString copyTableFiles(const QString &table, const QString &dir)
{
    const QFileInfo source(table);
    const QStringList names = source.dir().entryList(QDir::Files);
    for (const QString &name : names) {
        if (QFileInfo(name).completeBaseName().compare(
                source.completeBaseName(), Qt::CaseInsensitive)
            != 0)
            continue;
        const QString target = QDir(dir).filePath(name);
        QFile::copy(source.dir().filePath(name), target);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    return QDir(dir).filePath(source.fileName());
}

} // namespace paradoxtest
