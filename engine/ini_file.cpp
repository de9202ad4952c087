#include "engine/ini_file.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace engine {

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile IniFile::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return IniFile();
    return parse(file.readAll());
}

IniFile IniFile::parse(const QByteArray &bytes)
{
    IniFile ini;
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);

    // Null while no section is open or while the open one repeats an earlier name.
    Section *current = nullptr;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArray line = text.sliced(start, end - start).toByteArray().trimmed();
        start = end + 1;

        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                continue;
            const QByteArray name = line.mid(1, close - 1).trimmed();
            current = nullptr;
            if (!ini.hasSection(name)) {
                ini.m_sections.append(Section { name, {} });
                current = &ini.m_sections.last();
            }
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!current || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        if (key.isEmpty())
            continue;
        const bool seen = std::any_of(current->entries.cbegin(), current->entries.cend(),
            [&](const auto &entry) { return sameName(entry.first, key); });
        if (!seen)
            current->entries.append({ key, line.mid(equals + 1).trimmed() });
    }
    return ini;
}

bool IniFile::hasSection(const QByteArray &section) const
{
    const QByteArray name = section.trimmed();
    return std::any_of(m_sections.cbegin(), m_sections.cend(),
        [&](const Section &s) { return sameName(s.name, name); });
}

std::optional<QByteArray> IniFile::value(const QByteArray &section, const QByteArray &key) const
{
    const QByteArray name = key.trimmed();
    for (const auto &[entryName, entryValue] : entries(section)) {
        if (sameName(entryName, name))
            return entryValue;
    }
    return std::nullopt;
}

QList<QPair<QByteArray, QByteArray>> IniFile::entries(const QByteArray &section) const
{
    const QByteArray name = section.trimmed();
    for (const Section &s : m_sections) {
        if (sameName(s.name, name))
            return s.entries;
    }
    return {};
}

QList<QByteArray> IniFile::sections() const
{
    QList<QByteArray> names;
    for (const Section &s : m_sections)
        names.append(s.name);
    return names;
}

QStringList configDirectories()
{
    // Relative values would resolve against the working directory, which is the installation's
    // data folder, not a place for the machine's configuration; they count as not set (the
    // XDG base directory rules ask for that).
    const auto absolute = [](const QString &directory) {
        return !directory.isEmpty() && QDir::isAbsolutePath(directory);
    };
    QStringList directories;
#ifdef Q_OS_WIN
    for (const char *name : { "APPDATA", "PROGRAMDATA" }) {
        const QString directory = qEnvironmentVariable(name);
        if (absolute(directory))
            directories.append(QDir::fromNativeSeparators(directory));
    }
#else
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    directories.append(absolute(home) ? home : QDir::homePath() + QStringLiteral("/.config"));
    QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':');
    dirs.removeIf([&](const QString &directory) { return !absolute(directory); });
    directories.append(dirs.isEmpty() ? QStringList { QStringLiteral("/etc/xdg") } : dirs);
#endif
    return directories;
}

QString configDirectoriesText()
{
#ifdef Q_OS_WIN
    return QStringLiteral("%APPDATA% and %PROGRAMDATA%");
#else
    return QStringLiteral("the XDG configuration directories");
#endif
}

QString findConfigFile(const QString &fileName)
{
    const QString relative = QStringLiteral("zerar-estoque/") + fileName;
    for (const QString &directory : configDirectories()) {
        const QString path = QDir(directory).filePath(relative);
        if (QFileInfo(path).isFile())
            return QDir::toNativeSeparators(path);
    }
    return QString();
}

} // namespace engine
