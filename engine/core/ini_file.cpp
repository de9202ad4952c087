/*
 * Parses INI text into sections and entries that keep file order, with hash indexes for lookup by
 * name without regard to ASCII case. load() reads a file and passes its bytes to parse(); lookups
 * go through find(). For repeated sections and keys the first occurrence wins. Separate functions
 * list the configuration directories of the platform and search them for a named file.
 */
#include "engine/ini_file.h"

#include "engine/error.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace engine {

namespace {

// The names' letter case is folded for ASCII letters only, so that no letter of another script
// stands in for one of a name.
QByteArray foldedName(const QByteArray &name)
{
    QByteArray folded = name;
    for (char &c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return folded;
}

// Removes one pair of matching quotes. A lone quote or a mixed pair stays, and blanks inside the
// quotes survive: the value " a " in quotes keeps both of its spaces.
QByteArray unquoted(const QByteArray &value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

IniFile IniFile::load(const QString &path, Quotes quotes)
{
    QFile file(path);
    // A missing file, or a folder of that name, counts as an empty configuration; a file that
    // exists but cannot be opened is an error.
    if (!file.exists() || QFileInfo(path).isDir())
        return IniFile();
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            QCoreApplication::translate("Engine", "cannot read '%1': %2")
                .arg(QDir::toNativeSeparators(path), fileErrorText(file, lastSystemError())));
    return parse(file.readAll(), quotes);
}

IniFile IniFile::parse(const QByteArray &bytes, Quotes quotes)
{
    IniFile ini;
    QByteArrayView text(bytes);
    // A UTF-8 byte order mark would otherwise stick to the first line and hide a section header
    // there.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);

    // Null while no section is open or while the open one repeats an earlier name.
    Section *current = nullptr;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        // Trimming also removes the carriage return of a CRLF line end.
        const QByteArray line = text.sliced(start, end - start).toByteArray().trimmed();
        // Set before the tests below, so that a skipped line still moves the loop forward. After a
        // last line without a line break it lies past the end and stops the loop.
        start = end + 1;

        // Comment signs count only at the start of a line; in "a=b;c" the value is "b;c".
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // A header without its closing bracket is ignored, and the section open before it
            // stays open.
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                continue;
            const QByteArray name = line.mid(1, close - 1).trimmed();
            const QByteArray folded = foldedName(name);
            current = nullptr;
            if (!ini.m_index.contains(folded)) {
                // The size before the append is the index of the new section.
                ini.m_index.insert(folded, ini.m_sections.size());
                ini.m_sections.append(Section { name, {}, {} });
                // Appending may move the sections in memory; the pointer is taken anew after each
                // append, so it does not go stale.
                current = &ini.m_sections.last();
            }
            continue;
        }
        // The first equals sign divides the line: "a=b=c" gives key "a" and value "b=c".
        const qsizetype equals = line.indexOf('=');
        if (!current || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        if (key.isEmpty())
            continue;
        const QByteArray folded = foldedName(key);
        if (current->keys.contains(folded))
            continue;
        QByteArray value = line.mid(equals + 1).trimmed();
        if (quotes == Quotes::Stripped)
            value = unquoted(value);
        current->keys.insert(folded, current->entries.size());
        current->entries.append({ key, value });
    }
    return ini;
}

// The pointer refers into m_sections and is null for an unknown section.
const IniFile::Section *IniFile::find(const QByteArray &section) const
{
    const auto found = m_index.constFind(foldedName(section.trimmed()));
    return found == m_index.cend() ? nullptr : &m_sections.at(*found);
}

bool IniFile::hasSection(const QByteArray &section) const
{
    return find(section) != nullptr;
}

// No value means that the section or key is missing; a line "key=" gives an empty value instead.
std::optional<QByteArray> IniFile::value(const QByteArray &section, const QByteArray &key) const
{
    const Section *found = find(section);
    if (!found)
        return std::nullopt;
    const auto entry = found->keys.constFind(foldedName(key.trimmed()));
    if (entry == found->keys.cend())
        return std::nullopt;
    return found->entries.at(*entry).second;
}

QList<QPair<QByteArray, QByteArray>> IniFile::entries(const QByteArray &section) const
{
    const Section *found = find(section);
    return found ? found->entries : QList<QPair<QByteArray, QByteArray>>();
}

QList<QByteArray> IniFile::sections() const
{
    QList<QByteArray> names;
    for (const Section &s : m_sections)
        names.append(s.name);
    return names;
}

// The order is the search order of findConfigFile(): the user's own directory comes before those
// of the whole machine.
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
    // Splitting an unset variable leaves one empty entry, which goes here too, so the default
    // below applies. "/a:b:/c" keeps "/a" and "/c".
    dirs.removeIf([&](const QString &directory) { return !absolute(directory); });
    directories.append(dirs.isEmpty() ? QStringList { QStringLiteral("/etc/xdg") } : dirs);
#endif
    return directories;
}

QString configDirectoriesText()
{
#ifdef Q_OS_WIN
    return QCoreApplication::translate("Engine", "%APPDATA% and %PROGRAMDATA%");
#else
    return QCoreApplication::translate("Engine", "the XDG configuration directories");
#endif
}

// Returns the first match in native notation, or an empty text if no directory has the file. A
// folder of that name is passed over.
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
