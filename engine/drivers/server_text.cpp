#include "drivers/server_text.h"

#include "core/sql_parameters.h"
#include "engine/connection.h"
#include "engine/error.h"

#include <array>

#include <QCoreApplication>

namespace engine::servers {

namespace {

// Windows-1252 bytes 0x80 to 0x9F (Microsoft's published table for code page 1252). The five
// bytes without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same
// value, as Windows itself converts them, so that every byte reads and writes back unchanged.
constexpr std::array<char16_t, 32> HighBlock = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

int win1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < int(HighBlock.size()); ++i) {
        if (HighBlock[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

ServerCharset::ServerCharset(const QString &charsetName) : m_name(charsetName.trimmed().toUpper())
{
    if (m_name == QLatin1String("UTF8") || m_name == QLatin1String("UTF-8")) {
        m_name = QStringLiteral("UTF8");
        m_utf8 = true;
    } else if (m_name == QLatin1String("ISO8859_1")) {
        m_latin1 = true;
    } else if (m_name != QLatin1String("WIN1252") && m_name != QLatin1String("NONE")) {
        throw Error(QCoreApplication::translate("Server",
            "character set '%1' is not supported (WIN1252, NONE, "
            "ISO8859_1 or UTF8)")
                        .arg(charsetName));
    }
}

QString ServerCharset::decode(const QByteArray &bytes) const
{
    if (m_utf8)
        return QString::fromUtf8(bytes);
    if (m_latin1)
        return QString::fromLatin1(bytes);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? HighBlock[b - 0x80] : char16_t(b));
    }
    return text;
}

QByteArray ServerCharset::encode(const QString &text) const
{
    if (m_utf8)
        return text.toUtf8();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const int b = m_latin1 ? (c <= 0xFF ? int(c) : -1) : win1252Byte(c);
        if (b < 0) {
            throw Error(QCoreApplication::translate("Server",
                "text '%1' cannot be written in character set %2: "
                "character U+%3 at position %4 has no code there")
                            .arg(text, m_name)
                            .arg(uint(c), 4, 16, QLatin1Char('0'))
                            .arg(i + 1));
        }
        bytes[i] = char(b);
    }
    return bytes;
}

PositionalSql toPositional(const QString &sql, const QStringList &parameterNames)
{
    PositionalSql result;
    result.text.reserve(sql.size());
    qsizetype copied = 0;
    for (const SqlParameter &mark : sqlParameters(sql)) {
        if (!parameterNames.contains(mark.name, Qt::CaseInsensitive))
            continue;
        result.text += QStringView(sql).sliced(copied, mark.start - copied);
        result.text += QLatin1Char('?');
        result.names.append(mark.name);
        copied = mark.start + mark.length;
    }
    result.text += QStringView(sql).sliced(copied);
    return result;
}

int seconds(const ParamLines &params, const QString &name, int byDefault, const QString &driver)
{
    const QString text = params.value(name).trimmed();
    if (text.isEmpty())
        return byDefault;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        throw Error(QCoreApplication::translate("Server", "%1: %2 '%3' is not a number of seconds")
                        .arg(driver, name, text));
    return value;
}

} // namespace engine::servers
