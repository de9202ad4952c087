#pragma once
// A read-only INI file in the rules of the private-profile functions as this program uses
// them: section and key names match without regard to letter case, blanks around names and
// values are trimmed, lines starting with ';' are comments, and the first occurrence of a
// section or key wins. Values are the file's bytes, not decoded.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace engine {

class IniFile
{
public:
    // An absent or unreadable file reads as empty (no sections).
    static IniFile load(const QString &path);
    static IniFile parse(const QByteArray &bytes);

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
    };
    QList<Section> m_sections;
};

// The first existing file `zerar-estoque/<fileName>` in the XDG configuration directories:
// $XDG_CONFIG_HOME (default ~/.config), then each of $XDG_CONFIG_DIRS (default /etc/xdg).
// Empty when there is none.
QString findConfigFile(const QString &fileName);

} // namespace engine
