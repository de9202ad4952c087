#pragma once
// Pointing the configuration lookup (engine::configDirectories) of a test at folders of its
// own, so that no aliases.ini or zerar-estoque.ini of the machine is read: the XDG variables on
// Linux, %APPDATA% and %PROGRAMDATA% on Windows.
#include <QByteArray>
#include <QDir>
#include <QString>

namespace testsupport {

// `user` is looked at first, then `machine`.
inline void useConfigFolders(const QString &user, const QString &machine)
{
#ifdef Q_OS_WIN
    qputenv("APPDATA", QDir::toNativeSeparators(user).toLocal8Bit());
    qputenv("PROGRAMDATA", QDir::toNativeSeparators(machine).toLocal8Bit());
#else
    qputenv("XDG_CONFIG_HOME", user.toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", machine.toLocal8Bit());
#endif
}

} // namespace testsupport
