#pragma once
// The two passwords of the program: the database password stored in the settings file
// (SenhaCriptografada, three digits per character) and the InterBase password setting of the
// machine. Both are secrets: nothing here puts one into a message, and SenhaBanco wipes its
// bytes when it goes.
#include <QByteArray>

namespace settings {

// Decodes the stored form: the groups of three characters from positions 1, 4, 7, ... while at
// least two characters are left, a final pair decoded as a group of its own and a single
// trailing character ignored, each group converted as the platform's string-to-integer rule
// does (leading spaces skipped; an optional sign and decimal digits, or a hexadecimal prefix
// $, x, X, 0x or 0X and hexadecimal digits; nothing after the digits) and giving the byte of
// its low 8 bits. So "097098099" gives "abc" and a text shorter than two characters gives "".
// Throws engine::Error for the first group that is not a number, its text the conversion's
// "'<group>' is not a valid integer value" inside words that name SenhaCriptografada and the
// settings file; no partial result is handed back.
QByteArray DescriptografarSenha(const QByteArray &stored);

// The InterBase password setting: key Senha of section [Interbase] in the file
// zerar-estoque/zerar-estoque.ini of the configuration folders (engine::findConfigFile),
// as UTF-8 bytes, kept as written (quotes included). Empty when the file, the section or the
// key is absent; throws engine::Error "cannot read '<path>': <reason>" when the file is there
// and cannot be read. The caller should wipe the bytes when done (SenhaBanco::apagar).
QByteArray LerSenhaInterbase();

// The decoded database password for the whole run of the program: empty until the start-up
// sets it, set at most once, overwritten with zeros when the holder goes. Not copyable, so the
// one copy of the bytes is the one that gets wiped.
class SenhaBanco
{
public:
    SenhaBanco() = default;
    SenhaBanco(const SenhaBanco &) = delete;
    SenhaBanco &operator=(const SenhaBanco &) = delete;
    ~SenhaBanco() { apagar(m_bytes); }

    // Requires: not set before.
    void definir(QByteArray &&senha);
    bool definida() const { return m_definida; }
    const QByteArray &bytes() const { return m_bytes; }

    // Overwrites the bytes with zeros in a way the compiler may not leave out, then empties the
    // text. A copy that shares the bytes keeps them: wipe each copy you make.
    static void apagar(QByteArray &senha);
    static void apagar(QString &senha);

private:
    QByteArray m_bytes;
    bool m_definida = false;
};

} // namespace settings
