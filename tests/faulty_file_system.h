#pragma once
// A disk that fails on purpose, put under the store's writers in place of the platform's file
// system (engine/paradox/file_system.h). It counts every write the store makes (a write at an
// offset or a truncation) from the moment it is put in use, and makes write number `at` fail:
//   NoSpace  nothing is written; the write raises engine::Error with the text of ENOSPC
//   TornIo   the whole 512-byte sectors of the first half of the bytes are written (none of a
//            write shorter than two sectors, nor of a truncation), as a disk that fails
//            part-way leaves them; then EIO's text
//   Stop     the write is made; then it throws FaultyFileSystem::Stopped, which no code of the
//            store catches for its own: what a process that died there leaves, in-process
//   Exit     the write is made; then the process ends at once with _exit(77), as a crash does
// Every other call goes to the platform. With `at` 0 it only counts.
#include "engine/error.h"
#include "paradox/files/file_system.h"

#include <QString>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace testsupport {

class FaultyFileSystem : public engine::paradox::FileSystem
{
public:
    enum class Fault { NoSpace, TornIo, Stop, Exit };
    struct Stopped
    {
    };

    explicit FaultyFileSystem(Fault fault = Fault::NoSpace, int at = 0) : m_fault(fault), m_at(at)
    { }

    int writes() const { return m_writes; }
    bool failed() const { return m_failed; }

    void writeAt(int fd, qint64 offset, const char *data, qint64 size, const QString &path) override
    {
        if (++m_writes != m_at) {
            FileSystem::writeAt(fd, offset, data, size, path);
            return;
        }
        m_failed = true;
        switch (m_fault) {
        case Fault::NoSpace:
            fail(ENOSPC, path, offset);
        case Fault::TornIo: {
            const qint64 written = size / 2 / 512 * 512;
            FileSystem::writeAt(fd, offset, data, written, path);
            fail(EIO, path, offset + written);
        }
        case Fault::Stop:
        case Fault::Exit:
            FileSystem::writeAt(fd, offset, data, size, path);
            stop();
        }
    }

    void truncate(int fd, qint64 size, const QString &path) override
    {
        if (++m_writes != m_at) {
            FileSystem::truncate(fd, size, path);
            return;
        }
        m_failed = true;
        switch (m_fault) {
        case Fault::NoSpace:
            fail(ENOSPC, path, size);
        case Fault::TornIo:
            fail(EIO, path, size);
        case Fault::Stop:
        case Fault::Exit:
            FileSystem::truncate(fd, size, path);
            stop();
        }
    }

private:
    [[noreturn]] static void fail(int error, const QString &path, qint64 offset)
    {
        throw engine::Error(QStringLiteral("cannot write '%1' at offset 0x%2: %3")
                                .arg(path, QString::number(offset, 16),
                                    QString::fromLocal8Bit(std::strerror(error))));
    }

    [[noreturn]] void stop() const
    {
        if (m_fault == Fault::Exit)
            ::_exit(77);
        throw Stopped {};
    }

    Fault m_fault;
    int m_at;
    int m_writes = 0;
    bool m_failed = false;
};

} // namespace testsupport
