// The positioned reads and writes of file_io.h, the same on every system over the one-call
// transfers of platform.h: a call may move fewer bytes than asked, or be cut short by a signal,
// and is asked again for the rest.
#include "engine/error.h"
#include "paradox/files/file_io.h"
#include "paradox/files/platform.h"

#include <QCoreApplication>

namespace engine::paradox::io {

void writeAt(int fd, qint64 offset, const char *data, qint64 size, const QString &path)
{
    while (size > 0) {
        const platform::Transfer done = platform::writeOnce(fd, offset, data, size);
        if (done.interrupted)
            continue;
        if (done.error != 0)
            throw Error(
                QCoreApplication::translate("Paradox", "cannot write '%1' at offset 0x%2: %3")
                    .arg(path, QString::number(offset, 16), systemErrorText(done.error)));
        data += done.bytes;
        offset += done.bytes;
        size -= done.bytes;
    }
}

void readAt(int fd, qint64 offset, char *data, qint64 size, const QString &path)
{
    while (size > 0) {
        const platform::Transfer done = platform::readOnce(fd, offset, data, size);
        if (done.interrupted)
            continue;
        if (done.error != 0)
            throw Error(
                QCoreApplication::translate("Paradox", "cannot read '%1' at offset 0x%2: %3")
                    .arg(path, QString::number(offset, 16), systemErrorText(done.error)));
        if (done.bytes == 0)
            throw FormatError(
                QCoreApplication::translate("Paradox", "%1: file ends early at offset 0x%2")
                    .arg(path, QString::number(offset, 16)));
        data += done.bytes;
        offset += done.bytes;
        size -= done.bytes;
    }
}

QByteArray readAt(int fd, qint64 offset, qint64 size, const QString &path)
{
    QByteArray bytes(size, Qt::Uninitialized);
    readAt(fd, offset, bytes.data(), size, path);
    return bytes;
}

} // namespace engine::paradox::io
