#include "engine/paradox/lock_files.h"

#include "engine/error.h"
#include "engine/paradox/format_detail.h"
#include "engine/paradox/table.h"
#include "engine/paradox/write_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <dirent.h>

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
constexpr char Signature[] = {0x23, 0x00, 0x00, 0x02};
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

// findFile() for the few lock-file names of one check: the same answer for each name, from at
// most one listing of the directory, which the check runs before every append.
class DirectoryNames
{
public:
    explicit DirectoryNames(const QString &directory) : m_dir(directory) { }

    QString find(const QString &name)
    {
        const QString exact = m_dir.filePath(name);
        if (QFileInfo(exact).isFile())
            return exact;
        if (!m_listed) {
            m_entries = m_dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
            m_listed = true;
        }
        for (const QString &entry : std::as_const(m_entries)) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return m_dir.filePath(entry);
        }
        return {};
    }

private:
    QDir m_dir;
    QStringList m_entries;
    bool m_listed = false;
};

// False when no entry of the directory is named like any of `names` (without regard to case),
// so that no lookup could find one; true otherwise, and when the directory cannot be read.
// One bare pass over the names, with nothing stat()ed or sorted: the check before every append
// finds no lock file in the usual case, and QDir's listing was a fifth of a keyed append.
bool mayHoldAny(const QString &directory, const QStringList &names)
{
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return true;
    bool found = false;
    while (!found) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            found = errno != 0;
            break;
        }
        const QString entryName = QFile::decodeName(entry->d_name);
        for (const QString &name : names) {
            if (entryName.compare(name, Qt::CaseInsensitive) == 0)
                found = true;
        }
    }
    ::closedir(dir);
    return found;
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
        throw FormatError(
                QStringLiteral("%1: not a lock file of the 4.x protocol: the marker at offset "
                               "0 is missing or cut short")
                        .arg(fileName));
    // Every file seen has its page of names; a file of one page or a part page is one cut
    // short, or caught while the engine rewrites it.
    if (bytes.size() % PageSize != 0 || bytes.size() < FirstEntry + PageSize)
        throw FormatError(QStringLiteral("%1: %2 bytes is not a whole number of 1024-byte pages, "
                                         "two at least")
                                  .arg(fileName)
                                  .arg(bytes.size()));
    LockFileInfo info;
    const qsizetype nul = bytes.indexOf('\0', NetDir);
    if (nul < 0 || nul > NetStamp)
        throw FormatError(
                QStringLiteral("%1: the NET DIR at offset 0x6e is not terminated").arg(fileName));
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
        throw FormatError(QStringLiteral("%1: net file ends early at offset 0x%2")
                                  .arg(fileName)
                                  .arg(bytes.size(), 0, 16));
    NetFileInfo info;
    info.version = layout::u16At(bytes, 0);
    info.users = layout::u16At(bytes, 2);
    info.stamp = bytes.mid(8, 4);
    return info;
}

bool checkNotLocked(const QString &tablePath)
{
    const QFileInfo table(tablePath);
    const QString directory = table.absolutePath();
    const QString name = table.fileName();
    const QString base = table.completeBaseName();
    auto busy = [&](const QString &why) {
        return TableBusyError(QStringLiteral("%1: table is busy: %2").arg(name, why));
    };

    // NAME.LCK, below, is looked for unless the table itself is named like a lock file.
    const bool tableLockFile = base.compare(QLatin1String("PARADOX"), Qt::CaseInsensitive) != 0
        && base.compare(QLatin1String("PDOXUSRS"), Qt::CaseInsensitive) != 0;
    QStringList lockNames { QStringLiteral("PDOXUSRS.LCK"), QStringLiteral("PARADOX.LCK") };
    if (tableLockFile)
        lockNames << base + QStringLiteral(".LCK");
    if (!mayHoldAny(directory, lockNames))
        return true;

    DirectoryNames names(directory);
    const QString users = names.find(QStringLiteral("PDOXUSRS.LCK"));
    if (!users.isEmpty()) {
        const QString shownName = QFileInfo(users).fileName();
        LockFileInfo info;
        try {
            info = decodeLockFile(detail::readWholeFile(users), shownName);
        } catch (const Error &error) {
            throw busy(QStringLiteral("lock file '%1' cannot be read: %2")
                               .arg(users, error.message()));
        }
        for (const QString &entry : std::as_const(info.names)) {
            if (namesTable(entry, base))
                throw busy(QStringLiteral("locked in '%1' (net file '%2')")
                                   .arg(users, netFilePath(info.netDir)));
        }
    }

    const QString directoryLock = names.find(QStringLiteral("PARADOX.LCK"));
    if (!directoryLock.isEmpty()) {
        QByteArray bytes;
        try {
            bytes = detail::readWholeFile(directoryLock);
        } catch (const Error &error) {
            throw busy(QStringLiteral("lock file '%1' cannot be read: %2")
                               .arg(directoryLock, error.message()));
        }
        // Without the marker it is the older protocol's directory lock: a program of that
        // protocol is in the directory, and its table locks are files of its own.
        if (!isNewProtocolMarker(bytes))
            throw busy(QStringLiteral("the directory is in use by a program of the older "
                                      "protocol (lock file '%1')")
                               .arg(directoryLock));
    }

    // NAME.LCK: the older protocol's lock on this one table. Its contents are not public;
    // that it exists is the lock.
    if (tableLockFile) {
        const QString tableLock = names.find(base + QStringLiteral(".LCK"));
        if (!tableLock.isEmpty())
            throw busy(QStringLiteral("lock file '%1' of the older protocol is present")
                               .arg(tableLock));
    }
    return false;
}

} // namespace engine::paradox
