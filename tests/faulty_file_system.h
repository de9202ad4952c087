#pragma once
// A disk that fails on purpose, put under the store's readers and writers in place of the
// platform's file system (engine/paradox/files/file_system.h). It counts the store's calls of
// each kind from the moment it is put in use, and makes call number `at` of one kind fail:
//   Write  a write at an offset or a truncation
//   Read   a read at an offset (readUpTo() and readWholeFile() read through it)
//   Sync   a sync of a file or of a folder's entries
//   Lock   an exclusive or shared lock, taken waiting or not
// The faults, as the system would give them:
//   NoSpace  nothing is done; the call raises engine::Error with the text of ENOSPC (a read
//            and a lock: as IoError)
//   IoError  nothing is done; EIO's text (a lock: ENOLCK's, "No locks available")
//   TornIo   a write: the whole 512-byte sectors of the first half of the bytes are written
//            (none of a write shorter than two sectors, nor of a truncation), as a disk that
//            fails part-way leaves them; then EIO's text. A read: the same part is read, then
//            EIO. Any other call: as IoError
//   Stop     the call is made; then it throws FaultyFileSystem::Stopped, which no code of the
//            store catches for its own: what a process that died there leaves, in-process (a
//            lock so taken goes again as the exception leaves)
//   Exit     the call is made; then the process ends at once with _exit(77), as a crash does
//   Asked    a lock: the program is asked to stop while it waits, as a signal does, and the
//            wait gives way with engine::StopError (engine::forgetStop() undoes it). Any other
//            call: as IoError
// Every other call goes to the platform. With `at` 0 it only counts.
#include "engine/error.h"
#include "engine/stop.h"
#include "paradox/files/file_system.h"

#include <QString>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace testsupport {

class FaultyFileSystem : public engine::paradox::FileSystem
{
public:
    enum class Fault { NoSpace, IoError, TornIo, Stop, Exit, Asked };
    enum class Call { Write, Read, Sync, Lock };
    struct Stopped
    {
    };

    explicit FaultyFileSystem(Fault fault = Fault::NoSpace, int at = 0, Call kind = Call::Write)
        : m_fault(fault), m_at(at), m_kind(kind)
    { }

    int writes() const { return m_counts[int(Call::Write)]; }
    int reads() const { return m_counts[int(Call::Read)]; }
    int syncs() const { return m_counts[int(Call::Sync)]; }
    int locks() const { return m_counts[int(Call::Lock)]; }
    int calls(Call kind) const { return m_counts[int(kind)]; }
    bool failed() const { return m_failed; }

    using FileSystem::readAt;
    using FileSystem::writeAt;

    void writeAt(int fd, qint64 offset, const char *data, qint64 size, const QString &path) override
    {
        if (!failsNow(Call::Write)) {
            FileSystem::writeAt(fd, offset, data, size, path);
            return;
        }
        switch (m_fault) {
        case Fault::NoSpace:
            failWrite(ENOSPC, path, offset);
        case Fault::IoError:
        case Fault::Asked:
            failWrite(EIO, path, offset);
        case Fault::TornIo: {
            const qint64 written = size / 2 / 512 * 512;
            FileSystem::writeAt(fd, offset, data, written, path);
            failWrite(EIO, path, offset + written);
        }
        case Fault::Stop:
        case Fault::Exit:
            FileSystem::writeAt(fd, offset, data, size, path);
            stop();
        }
    }

    void truncate(int fd, qint64 size, const QString &path) override
    {
        if (!failsNow(Call::Write)) {
            FileSystem::truncate(fd, size, path);
            return;
        }
        switch (m_fault) {
        case Fault::NoSpace:
            failWrite(ENOSPC, path, size);
        case Fault::IoError:
        case Fault::Asked:
        case Fault::TornIo:
            failWrite(EIO, path, size);
        case Fault::Stop:
        case Fault::Exit:
            FileSystem::truncate(fd, size, path);
            stop();
        }
    }

    void readAt(int fd, qint64 offset, char *data, qint64 size, const QString &path) override
    {
        if (!failsNow(Call::Read)) {
            FileSystem::readAt(fd, offset, data, size, path);
            return;
        }
        switch (m_fault) {
        case Fault::NoSpace:
        case Fault::IoError:
        case Fault::Asked:
            fail(QStringLiteral("cannot read '%1' at offset 0x%2: %3")
                     .arg(path, QString::number(offset, 16), text(EIO)));
        case Fault::TornIo: {
            const qint64 read = size / 2 / 512 * 512;
            FileSystem::readAt(fd, offset, data, read, path);
            fail(QStringLiteral("cannot read '%1' at offset 0x%2: %3")
                     .arg(path, QString::number(offset + read, 16), text(EIO)));
        }
        case Fault::Stop:
        case Fault::Exit:
            FileSystem::readAt(fd, offset, data, size, path);
            stop();
        }
    }

    void sync(int fd, const QString &path) override
    {
        if (!failsNow(Call::Sync)) {
            FileSystem::sync(fd, path);
            return;
        }
        failOr([&] { FileSystem::sync(fd, path); }, path);
    }

    void syncDirectory(const QString &directory) override
    {
        if (!failsNow(Call::Sync)) {
            FileSystem::syncDirectory(directory);
            return;
        }
        failOr([&] { FileSystem::syncDirectory(directory); }, directory);
    }

    std::unique_ptr<engine::paradox::io::FileLock> lock(
        int fd, const QString &path, int waitMs) override
    {
        if (!failsNow(Call::Lock))
            return FileSystem::lock(fd, path, waitMs);
        failLock(path);
        const auto held = FileSystem::lock(fd, path, waitMs);
        stop();
    }

    void lockShared(
        engine::paradox::io::SharedLock &held, int fd, const QString &path, int waitMs) override
    {
        if (!failsNow(Call::Lock)) {
            FileSystem::lockShared(held, fd, path, waitMs);
            return;
        }
        failLock(path);
        FileSystem::lockShared(held, fd, path, waitMs);
        held.unlock();
        stop();
    }

    bool tryLockShared(engine::paradox::io::SharedLock &held, int fd, const QString &path) override
    {
        if (!failsNow(Call::Lock))
            return FileSystem::tryLockShared(held, fd, path);
        failLock(path);
        if (FileSystem::tryLockShared(held, fd, path))
            held.unlock();
        stop();
    }

private:
    bool failsNow(Call kind)
    {
        if (++m_counts[int(kind)] != m_at || kind != m_kind)
            return false;
        m_failed = true;
        return true;
    }

    static QString text(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

    [[noreturn]] static void fail(const QString &message) { throw engine::Error(message); }

    [[noreturn]] static void failWrite(int error, const QString &path, qint64 offset)
    {
        fail(QStringLiteral("cannot write '%1' at offset 0x%2: %3")
                 .arg(path, QString::number(offset, 16), text(error)));
    }

    // A sync that fails, or one made before the process stops.
    template <typename Make> [[noreturn]] void failOr(Make make, const QString &path)
    {
        if (m_fault != Fault::Stop && m_fault != Fault::Exit)
            fail(QStringLiteral("cannot sync '%1' to disk: %2")
                     .arg(path, text(m_fault == Fault::NoSpace ? ENOSPC : EIO)));
        make();
        stop();
    }

    // Raises the lock's failure unless the fault stops the process once the lock is taken.
    void failLock(const QString &path) const
    {
        if (m_fault == Fault::Asked) {
            engine::requestStop();
            engine::paradox::io::throwIfStopping(path);
        }
        if (m_fault != Fault::Stop && m_fault != Fault::Exit)
            fail(QStringLiteral("cannot lock '%1': %2").arg(path, text(ENOLCK)));
    }

    [[noreturn]] void stop() const
    {
        if (m_fault == Fault::Exit)
            ::_exit(77);
        throw Stopped {};
    }

    Fault m_fault;
    int m_at;
    Call m_kind;
    int m_counts[4] = {};
    bool m_failed = false;
};

} // namespace testsupport
