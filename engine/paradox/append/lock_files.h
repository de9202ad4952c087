#pragma once
// Reads the engine's lock files in a table's directory (FORMAT.md section 13) to tell whether
// another program holds the table: PDOXUSRS.LCK and PARADOX.LCK of the 4.x protocol, NAME.LCK
// and PARADOX.LCK of the older one. Read-only: this program never writes, creates or deletes
// them, and takes no part in the protocol. Private to engine/paradox.
#include "paradox/files/file_system.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <optional>

namespace engine::paradox {

// What a PDOXUSRS.LCK shows of itself. Only the names are relied on; their record layout is
// not public, so every name in the 20-byte entries after 0x400 counts, whatever its kind.
struct LockFileInfo
{
    QString netDir; // the NET DIR at 0x6E, as the writing machine spells it
    QByteArray netStamp; // 0x10C..0x10F, bytes 8..11 of the PDOXUSRS.NET in use
    QStringList names; // PARADOX, table names, names like STA.SPRP
};

// Throws FormatError naming fileName when the bytes are not a 4.x-protocol lock file (the
// 110-byte marker, a NUL-terminated NET DIR) or end early.
LockFileInfo decodeLockFile(const QByteArray &bytes, const QString &fileName);

// True for the 110-byte PARADOX.LCK the 4.x protocol leaves to keep older programs out
// ("a newer file format."); such a file records no lock.
bool isNewProtocolMarker(const QByteArray &bytes);

// What a PDOXUSRS.NET shows: u16 at 0 the version (4 seen), u16 at 2 the users registered,
// bytes 8..11 the stamp its lock files copy. Throws FormatError when shorter than 12 bytes.
struct NetFileInfo
{
    int version = 0;
    int users = 0;
    QByteArray stamp;
};
NetFileInfo decodeNetFile(const QByteArray &bytes, const QString &fileName);

// Throws TableBusyError, subject the table's file name, when the lock files of the table's
// directory record the table as in use by a program of the engine, or when one of them cannot
// be read (one being rewritten looks the same, and the safe reading of a lock file we cannot
// read is a lock): "Estoque.DB: table is busy: locked in 'PDOXUSRS.LCK' (net file
// 'P:\PDOXUSRS.NET')". Lock files are found without regard to letter case. Never writes.
// Otherwise says whether the directory holds no lock file at all (no program of the engine
// uses it) or holds some that leave the table free.
enum class DirectoryUse { Alone, Shared };
DirectoryUse checkNotLocked(const QString &tablePath);

// checkNotLocked() for a table that is checked again and again (before each append): what a
// listing of the directory showed of the lock files is kept while the directory's change
// stamp says no entry was added, removed or renamed since, and the lock files found are read
// by name at every check. So a check costs the same in a folder of ten files and of ten
// thousand. What that relies on: engine/README.md, "Shared access". Not for sharing between
// threads.
class LockFileWatch
{
public:
    explicit LockFileWatch(const QString &tablePath);
    ~LockFileWatch();
    LockFileWatch(const LockFileWatch &) = delete;
    LockFileWatch &operator=(const LockFileWatch &) = delete;
    // As checkNotLocked().
    DirectoryUse check();

private:
    void list(const std::optional<io::DirectoryStamp> &stamp, qint64 lookedAt);

    QString m_directory;
    int m_directoryFd = -1; // the directory watched, by its own descriptor
    QString m_name; // the table's file name, the subject of messages
    QString m_base;
    QStringList m_lockNames; // PDOXUSRS.LCK, PARADOX.LCK and, but for a table so named, NAME.LCK
    bool m_local = false;
    // What the last listing found: for each of m_lockNames the entries named so, as spelled.
    QList<QStringList> m_found;
    std::optional<io::DirectoryStamp> m_stamp; // the directory's, taken before that listing
    bool m_settled = false; // a later change is bound to move m_stamp
    QElapsedTimer m_listedAt;
};

} // namespace engine::paradox
