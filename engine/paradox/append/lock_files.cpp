#include "paradox/append/lock_files.h"

#include "engine/error.h"
#include "engine/paradox/table.h"
#include "paradox/files/file_system.h"
#include "paradox/format/db_layout.h"
#include "paradox/format/header.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace engine::paradox {

namespace {

// PARADOX.LCK and the start of PDOXUSRS.LCK (4.x protocol, FORMAT.md 13):
//   000  23 00 00 02
//   00C  "a newer file format." (to programs of the older protocol), zeros to 0x6E
// PDOXUSRS.LCK goes on:
//   06E  the NET DIR path, NUL-terminated
//   10C  bytes 8..11 of the PDOXUSRS.NET in use
//   400  20-byte entries: a slot number and a name of up to 8 characters, then more 1 KiB
//        pages with lock records
constexpr char Signature[] = { 0x23, 0x00, 0x00, 0x02 };
constexpr int MarkerText = 0x0C;
constexpr char MarkerWords[] = "a newer file format.";
constexpr int MarkerSize = 110;
constexpr int NetDir = 0x6E;
constexpr int NetStamp = 0x10C;
constexpr int FirstEntry = 0x400;
constexpr int EntrySize = 20;
constexpr int PageSize = 1024;

bool isNameByte(char c)
{
    return c > 0x20 && c < 0x7F;
}

// The table's own name as the engine records it: the base name, with or without an
// extension after it (DEL1, STA.SPRP). The entry's slot number sits next to the name and its
// bytes may be printable, so up to two characters before the name are allowed: a false
// "busy" costs a retry, a lock missed could cost the other program its data.
bool namesTable(const QString &entry, const QString &base)
{
    for (int skip = 0; skip <= 2 && skip < entry.size(); ++skip) {
        const QString name = entry.mid(skip);
        if (name.compare(base, Qt::CaseInsensitive) == 0)
            return true;
        if (name.size() > base.size() && name.at(base.size()) == QLatin1Char('.')
            && name.left(base.size()).compare(base, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// How much older than our clock, at the time we look, a local directory's stamp must be for
// a later change to be bound to give it another: the system stamps a change with its clock as
// of its last tick (10 ms apart at most) and cuts it to what the file system keeps. Most keep
// nanoseconds; a stamp of whole milliseconds says this one may keep 2 seconds (FAT, ext3).
// Until then each check lists the directory again.
constexpr qint64 FineStampMargin = 20;
constexpr qint64 CoarseStampMargin = 2000;
// On a share the stamps come from the server's clock, which ours cannot be compared with, and
// the client keeps a directory's attributes for a while anyway (CIFS for 1 second unless
// mounted otherwise, NFS 30 to 60), so a listing there is trusted for a second at most.
constexpr qint64 ShareListingLife = 1000;

bool wholeMilliseconds(qint64 nanoseconds)
{
    return nanoseconds % 1000000 == 0;
}

QString netFilePath(const QString &netDir)
{
    if (netDir.isEmpty())
        return QStringLiteral("PDOXUSRS.NET");
    const QChar last = netDir.back();
    const bool separated = last == QLatin1Char('\\') || last == QLatin1Char('/');
    return netDir + (separated ? QString() : QStringLiteral("\\")) + QStringLiteral("PDOXUSRS.NET");
}

} // namespace

bool isNewProtocolMarker(const QByteArray &bytes)
{
    const int textSize = int(sizeof MarkerWords) - 1;
    return bytes.size() >= MarkerText + textSize
        && bytes.startsWith(QByteArrayView(Signature, sizeof Signature))
        && bytes.mid(MarkerText, textSize) == MarkerWords;
}

LockFileInfo decodeLockFile(const QByteArray &bytes, const QString &fileName)
{
    if (bytes.size() < MarkerSize || !isNewProtocolMarker(bytes))
        throw FormatError(QCoreApplication::translate("Paradox",
            "%1: not a lock file of the 4.x protocol: the marker at offset "
            "0 is missing or cut short")
                              .arg(fileName));
    // Every file seen has its page of names; a file of one page or a part page is one cut
    // short, or caught while the engine rewrites it.
    if (bytes.size() % PageSize != 0 || bytes.size() < FirstEntry + PageSize)
        throw FormatError(QCoreApplication::translate("Paradox",
            "%1: %2 bytes is not a whole number of 1024-byte pages, "
            "two at least")
                              .arg(fileName)
                              .arg(bytes.size()));
    LockFileInfo info;
    const qsizetype nul = bytes.indexOf('\0', NetDir);
    if (nul < 0 || nul > NetStamp)
        throw FormatError(QCoreApplication::translate(
            "Paradox", "%1: the NET DIR at offset 0x6e is not terminated")
                              .arg(fileName));
    info.netDir = QString::fromLatin1(bytes.mid(NetDir, nul - NetDir));
    info.netStamp = bytes.mid(NetStamp, 4);
    // Only the first page of entries is read: names sit there in every file seen, and a
    // name found anywhere in it is enough to stay away from the table.
    const qsizetype end = qMin<qsizetype>(bytes.size(), FirstEntry + PageSize);
    for (qsizetype entry = FirstEntry; entry + EntrySize <= end; entry += EntrySize) {
        const char *p = bytes.constData() + entry;
        for (int i = 0; i < EntrySize;) {
            if (!isNameByte(p[i])) {
                ++i;
                continue;
            }
            int j = i;
            while (j < EntrySize && isNameByte(p[j]))
                ++j;
            info.names << QString::fromLatin1(p + i, j - i);
            i = j;
        }
    }
    return info;
}

NetFileInfo decodeNetFile(const QByteArray &bytes, const QString &fileName)
{
    if (bytes.size() < 12)
        throw FormatError(
            QCoreApplication::translate("Paradox", "%1: net file ends early at offset 0x%2")
                .arg(fileName)
                .arg(bytes.size(), 0, 16));
    NetFileInfo info;
    info.version = layout::u16At(bytes, 0);
    info.users = layout::u16At(bytes, 2);
    info.stamp = bytes.mid(8, 4);
    return info;
}

DirectoryUse checkNotLocked(const QString &tablePath)
{
    return LockFileWatch(tablePath).check();
}

LockFileWatch::LockFileWatch(const QString &tablePath)
{
    const QFileInfo table(tablePath);
    m_directory = table.absolutePath();
    m_name = table.fileName();
    m_base = table.completeBaseName();
    m_lockNames = QStringList { QStringLiteral("PDOXUSRS.LCK"), QStringLiteral("PARADOX.LCK") };
    // NAME.LCK, below, is looked for unless the table itself is named like a lock file.
    if (m_base.compare(QLatin1String("PARADOX"), Qt::CaseInsensitive) != 0
        && m_base.compare(QLatin1String("PDOXUSRS"), Qt::CaseInsensitive) != 0)
        m_lockNames << m_base + QStringLiteral(".LCK");
    m_local = fileSystem().onLocalDisk(m_directory);
    m_directoryFd = fileSystem().openDirectory(m_directory);
}

LockFileWatch::~LockFileWatch()
{
    fileSystem().closeDirectory(m_directoryFd);
}

// The stamp is taken before the listing and the clock before the stamp, so that an entry added
// while we list moves the stamp from the one we keep, and a stamp that could still be given
// to a later change is never trusted.
void LockFileWatch::list(const std::optional<io::DirectoryStamp> &stamp, qint64 lookedAt)
{
    m_found = QList<QStringList>(m_lockNames.size());
    const bool whole = fileSystem().forEachEntry(m_directoryFd, [&](const char *entry) {
        // A bare pass over the names, nothing examined: the names are few and all end in .LCK.
        const qsizetype length = qsizetype(std::strlen(entry));
        if (length < 4 || qstrnicmp(entry + length - 4, ".lck", 4) != 0)
            return;
        const QString name = QFile::decodeName(entry);
        for (qsizetype i = 0; i < m_lockNames.size(); ++i) {
            if (name.compare(m_lockNames.at(i), Qt::CaseInsensitive) == 0)
                m_found[i] << name;
        }
    });
    if (!whole) {
        // A directory we cannot read is looked into by the names as we spell them, as often
        // as we are asked.
        m_found = QList<QStringList>(m_lockNames.size());
        for (qsizetype i = 0; i < m_lockNames.size(); ++i) {
            if (fileSystem().isFile(QDir(m_directory).filePath(m_lockNames.at(i))))
                m_found[i] << m_lockNames.at(i);
        }
    }
    m_stamp = whole ? stamp : std::nullopt;
    m_settled = false;
    if (m_stamp && m_local) {
        const bool fine
            = !wholeMilliseconds(m_stamp->modified) && !wholeMilliseconds(m_stamp->changed);
        const qint64 before
            = (lookedAt - (fine ? FineStampMargin : CoarseStampMargin)) * qint64(1000000);
        m_settled = m_stamp->modified < before && m_stamp->changed < before;
    } else if (m_stamp) {
        m_settled = true;
    }
    m_listedAt.start();
}

DirectoryUse LockFileWatch::check()
{
    const qint64 lookedAt = QDateTime::currentMSecsSinceEpoch();
    const std::optional<io::DirectoryStamp> stamp = fileSystem().directoryStamp(m_directoryFd);
    const bool kept = stamp && m_stamp && *stamp == *m_stamp && m_settled
        && (m_local || m_listedAt.elapsed() < ShareListingLife);
    if (!kept)
        list(stamp, lookedAt);

    auto busy = [&](const QString &why) {
        return TableBusyError(
            QCoreApplication::translate("Paradox", "%1: table is busy: %2").arg(m_name, why));
    };
    auto cannotRead = [&](const QString &path, const Error &error) {
        return busy(QCoreApplication::translate("Paradox", "lock file '%1' cannot be read: %2")
                        .arg(path, error.message()));
    };
    auto pathOf = [&](const QString &entry) { return QDir(m_directory).filePath(entry); };
    for (const QString &entry : std::as_const(m_found.at(0))) {
        const QString users = pathOf(entry);
        LockFileInfo info;
        try {
            info = decodeLockFile(fileSystem().readWholeFile(users), entry);
        } catch (const Error &error) {
            throw cannotRead(users, error);
        }
        for (const QString &name : std::as_const(info.names)) {
            if (namesTable(name, m_base))
                throw busy(QCoreApplication::translate("Paradox", "locked in '%1' (net file '%2')")
                               .arg(users, netFilePath(info.netDir)));
        }
    }
    for (const QString &entry : std::as_const(m_found.at(1))) {
        const QString directoryLock = pathOf(entry);
        QByteArray bytes;
        try {
            bytes = fileSystem().readWholeFile(directoryLock);
        } catch (const Error &error) {
            throw cannotRead(directoryLock, error);
        }
        // Without the marker it is the older protocol's directory lock: a program of that
        // protocol is in the directory, and its table locks are files of its own.
        if (!isNewProtocolMarker(bytes))
            throw busy(QCoreApplication::translate("Paradox",
                "the directory is in use by a program of the older "
                "protocol (lock file '%1')")
                           .arg(directoryLock));
    }
    // NAME.LCK: the older protocol's lock on this one table. Its contents are not public;
    // that it exists is the lock.
    if (m_found.size() > 2 && !m_found.at(2).isEmpty())
        throw busy(QCoreApplication::translate(
            "Paradox", "lock file '%1' of the older protocol is present")
                       .arg(pathOf(m_found.at(2).first())));
    return m_found.at(0).isEmpty() && m_found.at(1).isEmpty() ? DirectoryUse::Alone
                                                              : DirectoryUse::Shared;
}

} // namespace engine::paradox
