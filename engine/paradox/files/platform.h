#pragma once
// What each operating system's file (file_io_posix.cpp, file_io_windows.cpp) gives the portable
// part of the file layer: one call of the system for a read or a write, and a lock on a whole
// file asked for once, waited for, and let go. The lock policy (locks.cpp) and the loops that
// move every byte (positioned_io.cpp) are written once over these. Included by
// engine/paradox/files alone.
#include <QString>

namespace engine::paradox::io::platform {

// What one read or write call of the system did.
struct Transfer
{
    // Bytes moved, fewer than asked being no fault; 0 from a read at the end of the file.
    qint64 bytes = 0;
    // The system's code of a failure (for systemErrorText()), which moved nothing; a write that
    // moves nothing without a failure gives the system's code for a full disk.
    int error = 0;
    // A signal cut the call short before it moved anything: it is asked again.
    bool interrupted = false;
};

// At most `size` bytes at `offset`, straight from or to the system.
Transfer readOnce(int fd, qint64 offset, char *data, qint64 size);
Transfer writeOnce(int fd, qint64 offset, const char *data, qint64 size);

enum class LockKind { Shared, Exclusive };

// Asks once for a lock on the whole file, however far it grows, waiting for nothing: false when
// another lock holds it. A descriptor's second exclusive lock is the system's matter: POSIX
// grants it at once over the first, Windows refuses it here (lockFile() joins it).
// Throws "cannot lock '<path>': <reason>" for any other failure.
bool tryLockFile(int fd, LockKind kind, const QString &path);
// The same, waiting until it is granted, for `waitMs` at most; then TableBusyError
// (throwLockBusy()), and StopError as soon as the program is ending (throwIfStopping()). A
// descriptor's second exclusive lock is granted at once, as an open file description's is on a
// POSIX system.
void lockFile(int fd, LockKind kind, const QString &path, int waitMs);
void unlockFile(int fd, LockKind kind) noexcept;

// The failure of a lock call, with the system's text for `error`.
[[noreturn]] void throwCannotLock(const QString &path, int error);

} // namespace engine::paradox::io::platform
