#pragma once
// A read-only INI file in the rules of the private-profile functions as this program uses
// them: section and key names match without regard to letter case, blanks around names and
// values are trimmed, lines starting with ';' are comments, and the first occurrence of a
// section or key wins. Values are the file's bytes, not decoded.
// Finer rules: lines end in LF or CR LF; letter case is folded for ASCII letters only; a line
// whose first non-blank character is '#' is a comment too (no key we read starts with one, and
// the administrators of these files are used to it); a UTF-8 byte order mark at the start is
// skipped, so a file saved by an editor that writes one still finds its first section; a
// section header is '[' name ']' with anything after the ']' ignored; a later section of a name
// already seen is ignored with its keys, as the private-profile reader never reaches it; quotes
// around a value are kept unless Quotes::Stripped is asked for; lines before the first
// section, lines without '=' and lines with an empty name are ignored. Reading is linear in the
// size of the file, lookups take constant time.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace engine {

class IniFile
{
public:
    // Quotes::Stripped: a value that begins and ends with the same quote, ' or ", at least two
    // characters long, loses them, as the private-profile reader hands values back.
    enum class Quotes { Kept, Stripped };

    // An absent file, or a directory in its place, reads as empty (no sections). Throws
    // engine::Error "cannot read '<path>': <reason>" for a file that is there and cannot be
    // read, so that a file without read permission is not taken for one that says nothing.
    static IniFile load(const QString &path, Quotes quotes = Quotes::Kept);
    static IniFile parse(const QByteArray &bytes, Quotes quotes = Quotes::Kept);

    bool hasSection(const QByteArray &section) const;
    // The value of a key; nullopt when the section or the key is absent. A key with nothing
    // after '=' gives an empty value.
    std::optional<QByteArray> value(const QByteArray &section, const QByteArray &key) const;
    // Every key of a section in file order (first occurrence of each name).
    QList<QPair<QByteArray, QByteArray>> entries(const QByteArray &section) const;
    // Section names in file order.
    QList<QByteArray> sections() const;

private:
    struct Section
    {
        QByteArray name;
        QList<QPair<QByteArray, QByteArray>> entries;
        QHash<QByteArray, qsizetype> keys; // ASCII lower-case name to its entry
    };
    const Section *find(const QByteArray &section) const;

    QList<Section> m_sections;
    QHash<QByteArray, qsizetype> m_index; // ASCII lower-case name to its section
};

// The folders where the machine's configuration is looked up, in order: on Windows %APPDATA%
// (the user's) and then %PROGRAMDATA% (the machine's); elsewhere the XDG configuration
// directories, $XDG_CONFIG_HOME (default ~/.config) and then each of $XDG_CONFIG_DIRS (default
// /etc/xdg). Unset, empty and relative values are left out.
QStringList configDirectories();
// Those folders as a message names them: "%APPDATA% and %PROGRAMDATA%", "the XDG configuration
// directories".
QString configDirectoriesText();

// The first existing file `zerar-estoque/<fileName>` in configDirectories(), with the system's
// separators. Empty when there is none.
QString findConfigFile(const QString &fileName);

} // namespace engine
