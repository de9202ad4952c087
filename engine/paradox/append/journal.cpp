#include "paradox/append/journal.h"

#include "engine/error.h"
#include "engine/paradox/table.h"
#include "paradox/files/file_system.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <vector>

namespace engine::paradox {

namespace {

// "ZEJ3", the length of the body as a 32-bit little-endian number, the body: a QDataStream of,
// per file, its name and sizes before and after, per write the file, the offset, the bytes
// that were there (as far as the file reached) and the new bytes; then the 8-byte digest() of
// all that, little-endian. Bytes past the digest are what a longer, earlier record left and
// mean nothing. A journal cut short fails the digest and counts as no journal; so does one
// whose first bytes are zeros, which is how a finished append empties it in place. Journals
// left by a crash under earlier builds are still put back: "ZEJ2" (no length, the digest at
// the end of the file) and "ZEJ1" (the same, with an MD5).
constexpr char Magic[] = "ZEJ3";
constexpr char EndDigestMagic[] = "ZEJ2";
constexpr char Md5Magic[] = "ZEJ1";
constexpr int MagicSize = 4;
constexpr int LengthSize = 4;
constexpr int DigestSize = 8;
constexpr int Md5DigestSize = 16;
constexpr char Emptied[MagicSize] = { 0, 0, 0, 0 };

// The digest only has to tell a whole journal from one cut short or half-written by a dying
// process, not resist anyone forging one; MD5 took a tenth of every keyed append. Four
// independent lanes of multiply-rotate over 64-bit words, then the tail and the length.
quint64 digest(QByteArrayView bytes)
{
    constexpr quint64 P1 = 0x9E3779B185EBCA87ULL;
    constexpr quint64 P2 = 0xC2B2AE3D27D4EB4FULL;
    constexpr quint64 P3 = 0x165667B19E3779F9ULL;
    auto rotl = [](quint64 v, int r) { return (v << r) | (v >> (64 - r)); };
    auto round = [&](quint64 acc, quint64 word) { return rotl(acc + word * P2, 31) * P1; };
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    quint64 lane[4] = { P1 + P2, P2, 0, 0 - P1 };
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32) {
        for (int k = 0; k < 4; ++k)
            lane[k] = round(lane[k], qFromLittleEndian<quint64>(p + i + 8 * k));
    }
    quint64 h = rotl(lane[0], 1) + rotl(lane[1], 7) + rotl(lane[2], 12) + rotl(lane[3], 18);
    for (int k = 0; k < 4; ++k)
        h = (h ^ round(0, lane[k])) * P1 + P3;
    for (; i + 8 <= n; i += 8)
        h = rotl(h ^ round(0, qFromLittleEndian<quint64>(p + i)), 27) * P1 + P3;
    for (; i < n; ++i)
        h = rotl(h ^ (quint8(p[i]) * P3), 11) * P1;
    h ^= quint64(n);
    h = (h ^ (h >> 33)) * P2;
    h = (h ^ (h >> 29)) * P3;
    return h ^ (h >> 32);
}

QByteArray digestBytes(QByteArrayView bytes)
{
    QByteArray out(DigestSize, '\0');
    qToLittleEndian<quint64>(digest(bytes), out.data());
    return out;
}

struct Record
{
    QList<QString> names;
    QList<qint64> oldSizes;
    QList<qint64> newSizes;
    QList<PlannedWrite> writes;
    QList<QByteArray> oldBytes;
};

// The body is what QDataStream (Qt 6.0 format, big-endian) makes of the record, which decode()
// reads back; it is written here in one buffer, without a stream, as it goes out with every
// keyed append.
class BodyWriter
{
public:
    explicit BodyWriter(QByteArray &out) : m_out(out) { }
    void i32(qint32 v) { put<quint32>(quint32(v)); }
    void i64(qint64 v) { put<quint64>(quint64(v)); }
    void bytes(const QByteArray &b)
    {
        if (b.isNull()) {
            put<quint32>(0xFFFFFFFFu);
            return;
        }
        put<quint32>(quint32(b.size()));
        m_out.append(b);
    }
    void string(const QString &s)
    {
        put<quint32>(quint32(s.size() * 2));
        for (const QChar c : s)
            put<quint16>(c.unicode());
    }

private:
    template <typename T> void put(T v)
    {
        char raw[sizeof(T)];
        qToBigEndian<T>(v, raw);
        m_out.append(raw, sizeof(T));
    }
    QByteArray &m_out;
};

QByteArray encode(const Record &r)
{
    qsizetype size = MagicSize + LengthSize + DigestSize + 8;
    for (const QString &name : r.names)
        size += 4 + 2 * name.size() + 16;
    for (qsizetype i = 0; i < r.writes.size(); ++i)
        size += 4 + 8 + 8 + r.oldBytes.at(i).size() + r.writes.at(i).bytes.size();
    QByteArray all;
    all.reserve(size);
    all.append(Magic, MagicSize);
    all.append(LengthSize, '\0');
    BodyWriter out(all);
    out.i32(qint32(r.names.size()));
    for (qsizetype i = 0; i < r.names.size(); ++i) {
        out.string(r.names.at(i));
        out.i64(r.oldSizes.at(i));
        out.i64(r.newSizes.at(i));
    }
    out.i32(qint32(r.writes.size()));
    for (qsizetype i = 0; i < r.writes.size(); ++i) {
        out.i32(qint32(r.writes.at(i).file));
        out.i64(r.writes.at(i).offset);
        out.bytes(r.oldBytes.at(i));
        out.bytes(r.writes.at(i).bytes);
    }
    qToLittleEndian<quint32>(quint32(all.size() - MagicSize - LengthSize), all.data() + MagicSize);
    all.append(digestBytes(all));
    return all;
}

// False, with what the bytes are instead in `why` when it is given, for anything but a whole
// record: a journal cut short, one whose digest does not match, bytes of no journal of ours.
bool decode(const QByteArray &bytes, Record &r, QString *why = nullptr)
{
    auto inert = [&](const QString &what) {
        if (why)
            *why = what;
        return false;
    };
    const QString wrongDigest = QStringLiteral("its checksum does not match its record");
    QByteArray all;
    qsizetype bodyStart = MagicSize;
    if (bytes.startsWith(Magic)) {
        if (bytes.size() < MagicSize + LengthSize + DigestSize)
            return inert(QStringLiteral("cut short: %1 bytes").arg(bytes.size()));
        const qint64 length = qFromLittleEndian<quint32>(bytes.constData() + MagicSize);
        const qint64 end = MagicSize + LengthSize + length;
        if (end + DigestSize > bytes.size())
            return inert(QStringLiteral("cut short: its record takes %1 bytes, the file holds %2")
                             .arg(end + DigestSize)
                             .arg(bytes.size()));
        all = bytes.left(end);
        if (digestBytes(all) != bytes.mid(end, DigestSize))
            return inert(wrongDigest);
        bodyStart = MagicSize + LengthSize;
    } else if (bytes.size() >= MagicSize + DigestSize && bytes.startsWith(EndDigestMagic)) {
        all = bytes.left(bytes.size() - DigestSize);
        if (digestBytes(all) != bytes.right(DigestSize))
            return inert(QStringLiteral("cut short, or its checksum does not match its record"));
    } else if (bytes.size() >= MagicSize + Md5DigestSize && bytes.startsWith(Md5Magic)) {
        all = bytes.left(bytes.size() - Md5DigestSize);
        if (QCryptographicHash::hash(all, QCryptographicHash::Md5) != bytes.right(Md5DigestSize))
            return inert(QStringLiteral("cut short, or its checksum does not match its record"));
    } else if (QByteArrayView(Magic).startsWith(bytes.left(MagicSize))) {
        return inert(QStringLiteral("cut short: %1 bytes").arg(bytes.size()));
    } else {
        return inert(QStringLiteral("it holds no record this program writes (it begins %1)")
                         .arg(QString::fromLatin1(bytes.left(8).toHex(' '))));
    }
    QDataStream in(all.mid(bodyStart));
    in.setVersion(QDataStream::Qt_6_0);
    qint32 files = 0;
    in >> files;
    for (qint32 i = 0; i < files && in.status() == QDataStream::Ok; ++i) {
        QString name;
        qint64 oldSize = 0, newSize = 0;
        in >> name >> oldSize >> newSize;
        r.names << name;
        r.oldSizes << oldSize;
        r.newSizes << newSize;
    }
    qint32 writes = 0;
    in >> writes;
    for (qint32 i = 0; i < writes && in.status() == QDataStream::Ok; ++i) {
        qint32 file = 0;
        PlannedWrite w;
        QByteArray old;
        in >> file >> w.offset >> old >> w.bytes;
        w.file = file;
        r.writes << w;
        r.oldBytes << old;
    }
    if (in.status() != QDataStream::Ok)
        return inert(QStringLiteral("its record cannot be decoded"));
    return true;
}

QByteArray readFile(int fd, const QString &path)
{
    const qint64 size = fileSystem().size(fd, path);
    return size > 0 ? fileSystem().readAt(fd, 0, size, path) : QByteArray();
}

// The descriptor of the journal at `journal`, opened (and created when `create`) unless the
// handle already holds that very file; -1 when there is none and `create` is false.
int journalFd(const QString &journal, JournalHandle &handle, bool create, qint64 *size = nullptr)
{
    FileSystem &files = fileSystem();
    // Journals are only ever created and removed, never renamed: the file the handle holds is
    // the one at the path for as long as it has a name.
    if (handle.fd >= 0) {
        qint64 held = 0;
        if (files.hasName(handle.fd, &held)) {
            if (size)
                *size = held;
            return handle.fd;
        }
    }
    handle.close();
    const std::optional<qint64> present = files.sizeOfPath(journal);
    if (size)
        *size = present.value_or(0);
    if (!present && !create)
        return -1;
    // The journal is read before every append and written by each.
    handle.fd = files.open(
        journal, create ? OpenMode::ReadWriteCreate : OpenMode::ReadWrite, /*noAccessTimes=*/true);
    return handle.fd;
}

// Whether the file holds a record at all: anything but nothing or the zeros that empty it.
bool holdsRecord(int fd, const QString &journal, qint64 knownSize = -1)
{
    const qint64 size = knownSize >= 0 ? knownSize : fileSystem().size(fd, journal);
    if (size == 0)
        return false;
    char head[MagicSize] = {};
    fileSystem().readAt(fd, 0, head, qMin<qint64>(size, MagicSize), journal);
    return std::memcmp(head, Emptied, MagicSize) != 0;
}

// Records write `w` over `old`, what the file holds there, in `r`. One write may carry unchanged
// bytes between the ones it changes (a block's count and a record far after it go out in one
// write); only the stretches that change are recorded, as putting back or checking the others
// would do nothing. The bytes are compared a Gap at a time, which memcmp does in a few wide
// loads where a byte loop cost a tenth of every keyed append; stretches with less than a whole
// unchanged Gap between them are recorded as one.
void journalChanges(const PlannedWrite &w, const QByteArray &old, Record &r)
{
    constexpr qsizetype Gap = 32;
    const qsizetype size = w.bytes.size();
    if (old.size() != size || size <= Gap) {
        r.writes << w;
        r.oldBytes << old;
        return;
    }
    const char *now = w.bytes.constData();
    const char *was = old.constData();
    auto same = [&](qsizetype at) {
        return std::memcmp(now + at, was + at, size_t(qMin(Gap, size - at))) == 0;
    };
    qsizetype at = 0;
    while (at < size) {
        while (at < size && same(at))
            at += Gap;
        if (at >= size)
            break;
        qsizetype from = at;
        while (now[from] == was[from])
            ++from;
        qsizetype end = at + Gap;
        while (end < size && !same(end))
            end += Gap;
        end = qMin(end, size);
        qsizetype to = end;
        while (now[to - 1] == was[to - 1])
            --to;
        r.writes << PlannedWrite { w.file, w.offset + from, w.bytes.mid(from, to - from) };
        r.oldBytes << old.mid(from, to - from);
        at = end;
    }
}

} // namespace

QByteArray journalDigest(QByteArrayView bytes)
{
    return digestBytes(bytes);
}

void JournalHandle::close() noexcept
{
    if (fd >= 0)
        fileSystem().close(fd);
    fd = -1;
    checked = false;
}

QString journalPath(const QString &tablePath)
{
    return tablePath + QStringLiteral("-journal");
}

void writeJournaled(const QString &journal, const QList<JournalFile> &files,
    const QList<PlannedWrite> &writes, JournalHandle &handle)
{
    Record r;
    for (const JournalFile &file : files) {
        r.names << file.path.mid(file.path.lastIndexOf(QLatin1Char('/')) + 1);
        r.oldSizes << (file.size >= 0 ? file.size : fileSystem().size(file.fd, file.path));
    }
    r.newSizes = r.oldSizes;
    for (const PlannedWrite &w : writes) {
        const JournalFile &file = files.at(w.file);
        const qint64 size = r.oldSizes.at(w.file);
        const qint64 kept = qBound(qint64(0), size - w.offset, qint64(w.bytes.size()));
        const QByteArray old = w.old && w.old->size() == kept
            ? *w.old
            : (kept > 0 ? fileSystem().readAt(file.fd, w.offset, kept, file.path) : QByteArray());
        r.newSizes[w.file] = qMax(r.newSizes.at(w.file), w.offset + w.bytes.size());
        journalChanges(w, old, r);
    }

    const int fd = handle.checked && handle.fd >= 0 ? handle.fd : journalFd(journal, handle, true);
    handle.checked = false;
    try {
        FileSystem &system = fileSystem();
        system.writeAt(fd, 0, encode(r), journal);
        for (const PlannedWrite &w : writes)
            system.writeAt(files.at(w.file).fd, w.offset, w.bytes, files.at(w.file).path);
        system.writeAt(fd, 0, Emptied, MagicSize, journal);
    } catch (...) {
        // Whatever the file holds now, the next writer reads it from the path.
        handle.close();
        throw;
    }
}

namespace {

using Holds = JournalInspection::Range::Holds;

// What file `file` holds now where write `i` of `r` went: its old bytes, its new ones, a mix of
// the two (the process died inside one write, or an earlier rollback died part-way), or, from
// `*otherAt` on, bytes that are neither (another program's work).
Holds rangeHolds(const Record &r, qsizetype i, const JournalFile &file, qint64 *otherAt)
{
    const PlannedWrite &w = r.writes.at(i);
    const qint64 size = fileSystem().size(file.fd, file.path);
    const qint64 present = qBound(qint64(0), size - w.offset, qint64(w.bytes.size()));
    const QByteArray now
        = present > 0 ? fileSystem().readAt(file.fd, w.offset, present, file.path) : QByteArray();
    const QByteArray &old = r.oldBytes.at(i);
    bool allOld = true, allNew = true;
    for (qint64 k = 0; k < now.size(); ++k) {
        const bool isNew = now.at(k) == w.bytes.at(k);
        const bool isOld = k < old.size() ? now.at(k) == old.at(k) : now.at(k) == 0;
        if (!isNew && !isOld) {
            *otherAt = w.offset + k;
            return Holds::Other;
        }
        allOld = allOld && isOld;
        allNew = allNew && isNew;
    }
    return allNew && now.size() == w.bytes.size() ? Holds::New
                                                  : (allOld ? Holds::Old : Holds::Mixed);
}

// The message an open refuses the table with when the files are not those `r` describes, as
// they are now (numbered as in the record); empty when its old bytes can be put back.
QString refusalOf(const Record &r, const QList<JournalFile> &files, const QString &tableName,
    const QString &journal)
{
    auto refusal = [&](const QString &what) {
        return QCoreApplication::translate("Paradox",
            "%1: an append that did not finish left '%2', and %3: this program neither reads "
            "nor writes the table while that file is there; the guide says how to look at it "
            "and set it aside (pxtool journal)")
            .arg(tableName, QFileInfo(journal).fileName(), what);
    };
    if (r.names.size() != files.size())
        return refusal(
            QCoreApplication::translate("Paradox", "it names other files than the table's"));
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (r.names.at(i).compare(QFileInfo(files.at(i).path).fileName(), Qt::CaseInsensitive) != 0)
            return refusal(
                QCoreApplication::translate("Paradox", "it names '%1' where the table has '%2'")
                    .arg(r.names.at(i), QFileInfo(files.at(i).path).fileName()));
        const qint64 size = fileSystem().size(files.at(i).fd, files.at(i).path);
        if (size > qMax(r.oldSizes.at(i), r.newSizes.at(i)))
            return refusal(
                QCoreApplication::translate("Paradox", "'%1' grew since").arg(r.names.at(i)));
    }
    // Every written range must hold its old or its new bytes (or a mix of the two); anything
    // else is another program's work.
    for (qsizetype i = 0; i < r.writes.size(); ++i) {
        const PlannedWrite &w = r.writes.at(i);
        if (w.file < 0 || w.file >= files.size())
            return refusal(
                QCoreApplication::translate("Paradox", "it names a file it does not list"));
        qint64 otherAt = -1;
        if (rangeHolds(r, i, files.at(w.file), &otherAt) == Holds::Other)
            return refusal(QCoreApplication::translate(
                "Paradox", "'%1' was changed at offset 0x%2 by someone else")
                               .arg(r.names.at(w.file))
                               .arg(otherAt, 0, 16));
    }
    return QString();
}

// Puts back what the unfinished append of `r` replaced in `files` (numbered as in the record) and
// empties the journal `fd`.
void restore(const Record &r, const QList<JournalFile> &files, const QString &tableName,
    const QString &journal, int fd)
{
    const QString refusal = refusalOf(r, files, tableName, journal);
    if (!refusal.isEmpty())
        throw FormatError(refusal);
    // What grew is cut back first and the first write, the table header's, is put back last, so
    // that a table header back as it was says the whole rollback is made but for emptying the
    // journal: an appender that finds the header it left takes the journal for empty
    // (appender_state.h). The old bytes lie within the old sizes, so no write grows a file again.
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (fileSystem().size(files.at(i).fd, files.at(i).path) > r.oldSizes.at(i))
            fileSystem().truncate(files.at(i).fd, r.oldSizes.at(i), files.at(i).path);
    }
    for (qsizetype i = r.writes.size() - 1; i >= 0; --i) {
        const PlannedWrite &w = r.writes.at(i);
        if (r.oldBytes.at(i).isEmpty())
            continue;
        fileSystem().writeAt(
            files.at(w.file).fd, w.offset, r.oldBytes.at(i), files.at(w.file).path);
    }
    for (const JournalFile &file : files)
        fileSystem().sync(file.fd, file.path);
    fileSystem().truncate(fd, 0, journal);
}

// The companions a journal may name beside the table `base`: its primary index and the files
// of its secondary indexes, as the appender journals them.
bool isJournaledCompanion(const QString &name, const QString &base)
{
    const QRegularExpression pattern(QStringLiteral("^%1\\.(PX|[XY][0-9A-F]{2}|[XY]G[0-9A-F])$")
                                         .arg(QRegularExpression::escape(base)),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

// The paths of the files `r` names beyond the table, found beside the table at `tablePath` from
// the names the record gives, not from what the table looks like now: a secondary index torn by
// the unfinished append cannot be opened the usual way. Throws the FormatError an open refuses
// the table with when the record is another table's or names a file that is not one of its.
QStringList journaledCompanions(const Record &r, const QString &tablePath, const QString &journal)
{
    const QFileInfo table(tablePath);
    const QString tableName = table.fileName();
    if (r.names.isEmpty() || r.names.first().compare(tableName, Qt::CaseInsensitive) != 0)
        throw FormatError(QCoreApplication::translate(
            "Paradox", "%1: '%2' is not this table's journal: it names '%3'")
                              .arg(tableName, QFileInfo(journal).fileName(),
                                  r.names.isEmpty() ? QString() : r.names.first()));
    QStringList paths;
    for (qsizetype i = 1; i < r.names.size(); ++i) {
        const QString &name = r.names.at(i);
        const QString path = isJournaledCompanion(name, table.completeBaseName())
            ? findFile(table.absolutePath(), name)
            : QString();
        if (path.isEmpty())
            throw FormatError(QCoreApplication::translate("Paradox",
                "%1: an append that did not finish left '%2', which names '%3', no file of the "
                "table: this program neither reads nor writes the table while that file is "
                "there; the guide says how to look at it and set it aside (pxtool journal)")
                                  .arg(tableName, QFileInfo(journal).fileName(), name));
        paths << path;
    }
    return paths;
}

// Writes `bytes`, a journal's, to a new file beside it that no other name is given, and syncs
// it; its path.
QString keepAside(const QString &journal, const QByteArray &bytes)
{
    constexpr int MostAside = 1000;
    FileSystem &files = fileSystem();
    for (int n = 1; n <= MostAside; ++n) {
        const QString aside = QStringLiteral("%1-aside-%2").arg(journal).arg(n);
        if (files.sizeOfPath(aside))
            continue;
        const int fd = files.open(aside, OpenMode::CreateNew);
        try {
            files.writeAt(fd, 0, bytes, aside);
            files.sync(fd, aside);
        } catch (...) {
            files.close(fd);
            files.remove(aside);
            throw;
        }
        files.close(fd);
        files.syncDirectory(QFileInfo(journal).absolutePath());
        return aside;
    }
    const QString name = QFileInfo(journal).fileName();
    throw Error(QCoreApplication::translate("Paradox",
        "cannot set the journal '%1' aside in '%2': the names '%1-aside-1' to '%1-aside-%3' are "
        "all taken; move the journals set aside earlier out of the folder")
                    .arg(name, QFileInfo(journal).absolutePath())
                    .arg(MostAside));
}

} // namespace

bool recoverJournal(const QString &journal, const QList<JournalFile> &files,
    const QString &tableName, JournalHandle &handle)
{
    // The usual case, before every append: nothing to put back.
    handle.checked = false;
    qint64 size = -1;
    const int fd = journalFd(journal, handle, false, &size);
    handle.checked = true;
    if (fd < 0 || !holdsRecord(fd, journal, size))
        return false;
    handle.checked = false;
    try {
        Record r;
        const QByteArray bytes = readFile(fd, journal);
        if (!decode(bytes, r)) {
            keepAside(journal, bytes);
            fileSystem().truncate(fd, 0, journal);
            return false;
        }
        restore(r, files, tableName, journal, fd);
    } catch (...) {
        handle.close();
        throw;
    }
    return true;
}

bool rollBackJournal(const QString &tablePath, int tableFd)
{
    const QString journal = journalPath(tablePath);
    const QString tableName = QFileInfo(tablePath).fileName();
    JournalHandle handle;
    qint64 size = -1;
    const int fd = journalFd(journal, handle, false, &size);
    if (fd < 0 || !holdsRecord(fd, journal, size))
        return false;
    Record r;
    const QByteArray bytes = readFile(fd, journal);
    if (!decode(bytes, r)) {
        keepAside(journal, bytes);
        fileSystem().truncate(fd, 0, journal);
        handle.close();
        removeEmptyJournal(journal);
        return false;
    }
    const QStringList companions = journaledCompanions(r, tablePath, journal);
    QList<JournalFile> files { { tableFd, tablePath } };
    auto closeFiles = qScopeGuard([&] {
        for (qsizetype i = 1; i < files.size(); ++i)
            fileSystem().close(files.at(i).fd);
    });
    std::vector<std::unique_ptr<io::FileLock>> locks;
    for (const QString &path : companions) {
        files << JournalFile { fileSystem().open(path, OpenMode::ReadWrite), path };
        locks.push_back(fileSystem().lock(files.last().fd, path));
    }
    restore(r, files, tableName, journal, fd);
    handle.close();
    removeEmptyJournal(journal);
    return true;
}

bool rollBackJournal(const QString &tablePath)
{
    return rollBackJournalWaiting(tablePath, io::DefaultLockWaitMs);
}

bool rollBackJournalWaiting(const QString &tablePath, int waitMs)
{
    const int fd = fileSystem().open(tablePath, OpenMode::ReadWrite);
    const auto closeFd = qScopeGuard([fd] { fileSystem().close(fd); });
    const auto lock = fileSystem().lock(fd, tablePath, waitMs);
    return rollBackJournal(tablePath, fd);
}

bool journalIsEmpty(const QString &journal)
{
    const int fd = fileSystem().openIfExists(journal, OpenMode::Read);
    if (fd < 0)
        return true;
    const auto closeFd = qScopeGuard([fd] { fileSystem().close(fd); });
    return !holdsRecord(fd, journal);
}

JournalState journalState(const QString &tablePath)
{
    const QString journal = journalPath(tablePath);
    const int fd = fileSystem().openIfExists(journal, OpenMode::Read);
    if (fd < 0)
        return JournalState::None;
    const auto closeFd = qScopeGuard([fd] { fileSystem().close(fd); });
    if (!holdsRecord(fd, journal))
        return JournalState::None;
    // One cut short was being written when its process died, before any table byte changed.
    Record r;
    return decode(readFile(fd, journal), r) ? JournalState::Whole : JournalState::Inert;
}

bool hasUnfinishedAppend(const QString &path)
{
    return journalState(path) == JournalState::Whole;
}

JournalInspection inspectJournal(const QString &tablePath)
{
    JournalInspection out;
    out.journal = journalPath(tablePath);
    const int fd = fileSystem().openIfExists(out.journal, OpenMode::Read);
    if (fd < 0)
        return out;
    const auto closeFd = qScopeGuard([fd] { fileSystem().close(fd); });
    out.size = fileSystem().size(fd, out.journal);
    if (!holdsRecord(fd, out.journal, out.size))
        return out;
    Record r;
    if (!decode(readFile(fd, out.journal), r, &out.inert)) {
        out.state = JournalState::Inert;
        return out;
    }
    out.state = JournalState::Whole;
    QList<JournalFile> files;
    auto closeFiles = qScopeGuard([&] {
        for (const JournalFile &file : std::as_const(files))
            fileSystem().close(file.fd);
    });
    QStringList paths;
    try {
        paths = QStringList { tablePath } + journaledCompanions(r, tablePath, out.journal);
    } catch (const FormatError &error) {
        out.refusal = error.message();
        // The table itself is still shown when the record names it first.
        if (!r.names.isEmpty()
            && r.names.first().compare(QFileInfo(tablePath).fileName(), Qt::CaseInsensitive) == 0)
            paths = QStringList { tablePath };
    }
    for (qsizetype i = 0; i < r.names.size(); ++i) {
        JournalInspection::File file;
        file.name = r.names.at(i);
        file.oldSize = r.oldSizes.value(i);
        file.newSize = r.newSizes.value(i);
        if (i < paths.size()) {
            file.path = paths.at(i);
            files << JournalFile { fileSystem().open(file.path, OpenMode::Read), file.path };
            file.size = fileSystem().size(files.last().fd, file.path);
        }
        out.files << file;
    }
    for (qsizetype i = 0; i < r.writes.size(); ++i) {
        JournalInspection::Range range;
        range.file = r.writes.at(i).file;
        range.offset = r.writes.at(i).offset;
        range.old = r.oldBytes.at(i);
        if (range.file >= 0 && range.file < files.size())
            range.holds = rangeHolds(r, i, files.at(range.file), &range.otherAt);
        out.ranges << range;
    }
    if (out.refusal.isEmpty())
        out.refusal = refusalOf(r, files, QFileInfo(tablePath).fileName(), out.journal);
    return out;
}

JournalInspection inspectJournalLocked(const QString &tablePath)
{
    const int fd = fileSystem().open(tablePath, OpenMode::Read);
    const auto closeFd = qScopeGuard([fd] { fileSystem().close(fd); });
    io::SharedLock lock;
    fileSystem().lockShared(lock, fd, tablePath);
    return inspectJournal(tablePath);
}

QString setUnusableJournalAside(const QString &tablePath, JournalInspection *found)
{
    const int fd = fileSystem().open(tablePath, OpenMode::ReadWrite);
    const auto closeFd = qScopeGuard([fd] { fileSystem().close(fd); });
    const auto lock = fileSystem().lock(fd, tablePath);
    *found = inspectJournal(tablePath);
    if (found->state == JournalState::None)
        return QString();
    if (found->state == JournalState::Whole && found->refusal.isEmpty())
        throw Error(
            QStringLiteral("%1: '%2' holds an append that did not finish and can still "
                           "be rolled back, which the table needs: open the table once "
                           "(pxtool dump) to put its old bytes back")
                .arg(QFileInfo(tablePath).fileName(), QFileInfo(found->journal).fileName()));
    return setJournalAside(tablePath);
}

QString setJournalAside(const QString &tablePath)
{
    const QString journal = journalPath(tablePath);
    const int fd = fileSystem().openIfExists(journal, OpenMode::ReadWrite);
    if (fd < 0)
        return QString();
    QString aside;
    {
        const auto closeFd = qScopeGuard([fd] { fileSystem().close(fd); });
        aside = keepAside(journal, readFile(fd, journal));
        // Emptied before it is removed: where another handle holds it open (an appender of ours
        // between its appends, on Windows) the name stays until that handle closes.
        fileSystem().truncate(fd, 0, journal);
    }
    removeEmptyJournal(journal);
    return aside;
}

void removeEmptyJournal(const QString &journal)
{
    if (journalIsEmpty(journal))
        fileSystem().remove(journal);
}

} // namespace engine::paradox
