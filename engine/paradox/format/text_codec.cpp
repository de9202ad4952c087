#include "paradox/format/text_codec.h"

#include "engine/error.h"

#include <QCoreApplication>
#include <QHash>
#include <QtEndian>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>

#include <iconv.h>
#endif

namespace engine::paradox {

namespace {

QString hexByte(uchar byte)
{
    return QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

// Why a conversion stopped.
enum class Failure {
    Incomplete, // the text ends inside a character (a lead byte without its trail)
    Unmapped, // no character for these bytes, or no bytes for this character
};

#ifndef Q_OS_WIN

// One direction of iconv's conversion between the code page and UTF-16LE.
class Iconv
{
public:
    Iconv(const char *to, const char *from) : m_handle(iconv_open(to, from)) { }
    ~Iconv()
    {
        if (valid())
            iconv_close(m_handle);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; on failure returns false with `failedAt` the input offset.
    bool convert(
        const char *in, size_t inSize, QByteArray &out, qsizetype &failedAt, Failure &failure) const
    {
        iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
        out.resize(qMax<qsizetype>(16, qsizetype(inSize) * 4));
        char *inPtr = const_cast<char *>(in);
        size_t inLeft = inSize;
        char *outPtr = out.data();
        size_t outLeft = size_t(out.size());
        while (inLeft > 0) {
            if (iconv(m_handle, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
                continue;
            if (errno == E2BIG) {
                const qsizetype used = outPtr - out.data();
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = size_t(out.size() - used);
                continue;
            }
            failure = errno == EINVAL ? Failure::Incomplete : Failure::Unmapped;
            failedAt = inPtr - in;
            return false;
        }
        // Flush any shift state (stateful encodings only).
        while (
            iconv(m_handle, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1) && errno == E2BIG) {
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = size_t(out.size() - used);
        }
        out.resize(outPtr - out.data());
        return true;
    }

private:
    iconv_t m_handle;
};

// Both directions through iconv, by the code page's name there ("CP1252").
class Conversion
{
public:
    explicit Conversion(int codePage)
        : m_name(QByteArray("CP") + QByteArray::number(codePage)),
          m_toUnicode("UTF-16LE", m_name.constData()),
          m_fromUnicode(m_name.constData(), "UTF-16LE")
    { }

    bool valid() const { return m_toUnicode.valid() && m_fromUnicode.valid(); }

    bool toUnicode(
        const char *in, qsizetype size, QString &out, qsizetype &failedAt, Failure &failure) const
    {
        QByteArray units;
        if (!m_toUnicode.convert(in, size_t(size), units, failedAt, failure))
            return false;
        out = QString(reinterpret_cast<const QChar *>(units.constData()), units.size() / 2);
        return true;
    }

    // `failedAt` counts UTF-16 units.
    bool fromUnicode(const QString &text, QByteArray &out, qsizetype &failedAt) const
    {
        Failure failure;
        const auto *units = reinterpret_cast<const char *>(text.utf16());
        if (m_fromUnicode.convert(units, size_t(text.size()) * 2, out, failedAt, failure))
            return true;
        failedAt /= 2;
        return false;
    }

private:
    QByteArray m_name;
    Iconv m_toUnicode;
    Iconv m_fromUnicode;
};

#else

// Both directions through the system's code page functions. They report that a conversion
// failed but not where, so a failed one is gone through again a character at a time.
class Conversion
{
public:
    explicit Conversion(int codePage) : m_codePage(UINT(codePage)) { }

    bool valid() const { return m_codePage > 0 && IsValidCodePage(m_codePage); }

    bool toUnicode(
        const char *in, qsizetype size, QString &out, qsizetype &failedAt, Failure &failure) const
    {
        if (size == 0) {
            out.clear();
            return true;
        }
        if (decodeAll(in, size, out))
            return true;
        // Lead bytes take one trail byte in the double-byte code pages; elsewhere every byte is
        // a character of its own.
        for (qsizetype i = 0; i < size;) {
            const qsizetype length = IsDBCSLeadByteEx(m_codePage, BYTE(in[i])) ? 2 : 1;
            QString one;
            if (i + length > size || !decodeAll(in + i, length, one)) {
                failure = i + length > size ? Failure::Incomplete : Failure::Unmapped;
                failedAt = i;
                return false;
            }
            i += length;
        }
        failure = Failure::Unmapped;
        failedAt = 0;
        return false;
    }

    bool fromUnicode(const QString &text, QByteArray &out, qsizetype &failedAt) const
    {
        if (encodeAll(text.constData(), text.size(), out))
            return true;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QByteArray one;
            if (!encodeAll(text.constData() + i, length, one)) {
                failedAt = i;
                return false;
            }
            i += length;
        }
        failedAt = 0;
        return false;
    }

private:
    // The code pages that take no flags at all (MultiByteToWideChar's documentation).
    bool takesNoFlags() const
    {
        return (m_codePage >= 50220 && m_codePage <= 50229) || m_codePage == 52936
            || m_codePage == 54936 || (m_codePage >= 57002 && m_codePage <= 57011)
            || m_codePage == 65000 || m_codePage == 42;
    }

    // False when a byte has no character.
    bool decodeAll(const char *in, qsizetype size, QString &out) const
    {
        const DWORD flags = takesNoFlags() ? 0 : MB_ERR_INVALID_CHARS;
        const int needed = MultiByteToWideChar(m_codePage, flags, in, int(size), nullptr, 0);
        if (needed <= 0)
            return false;
        out.resize(needed);
        return MultiByteToWideChar(m_codePage, flags, in, int(size),
                   reinterpret_cast<wchar_t *>(out.data()), needed)
            == needed;
    }

    // False when a character has no bytes: the system's best fit ('a' for 'ā') and its
    // default character ('?') are refused, by reading the bytes back.
    bool encodeAll(const QChar *in, qsizetype size, QByteArray &out) const
    {
        if (size == 0) {
            out.clear();
            return true;
        }
        const DWORD flags = takesNoFlags() || m_codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
        const auto *units = reinterpret_cast<const wchar_t *>(in);
        const int needed = WideCharToMultiByte(
            m_codePage, flags, units, int(size), nullptr, 0, nullptr, nullptr);
        if (needed <= 0)
            return false;
        out.resize(needed);
        if (WideCharToMultiByte(
                m_codePage, flags, units, int(size), out.data(), needed, nullptr, nullptr)
            != needed)
            return false;
        QString back;
        return decodeAll(out.constData(), out.size(), back)
            && QStringView(back) == QStringView(in, size);
    }

    UINT m_codePage;
};

#endif

} // namespace

struct TextCodec::Impl
{
    explicit Impl(int codePage) : conversion(codePage) { }

    Conversion conversion;
    bool singleByte = true;
    bool asciiItself = true; // bytes below 0x80 are their ASCII characters (not in 864)
    char16_t table[256] = {};
    bool mapped[256] = {};
    QHash<char16_t, char> reverse; // non-ASCII characters of a single-byte code page
};

TextCodec::TextCodec(int codePage) : m_codePage(codePage), d(std::make_unique<Impl>(codePage))
{
    if (codePage <= 0 || !d->conversion.valid())
        throw Error(
            QCoreApplication::translate("Paradox", "Code page %1 is not supported by this system")
                .arg(codePage));

    for (int byte = 0; byte < 256; ++byte) {
        const char in = char(byte);
        QString out;
        qsizetype failedAt = 0;
        Failure failure = Failure::Unmapped;
        if (d->conversion.toUnicode(&in, 1, out, failedAt, failure)) {
            if (out.size() != 1) {
                d->singleByte = false;
                break;
            }
            const char16_t unit = out.at(0).unicode();
#ifdef Q_OS_WIN
            // The system fills the holes of its 125x tables (0x81 of 1252) with the control
            // character of the same number; iconv has no character there, and neither do we.
            if (byte >= 0x80 && byte < 0xA0 && unit == char16_t(byte))
                continue;
#endif
            d->table[byte] = unit;
            d->mapped[byte] = true;
            if (byte >= 0x80)
                d->reverse.insert(unit, in);
        } else if (failure == Failure::Incomplete) {
            // A lead byte waiting for its trail: a multi-byte code page.
            d->singleByte = false;
            break;
        }
    }
    for (int byte = 0; byte < 0x80 && d->singleByte; ++byte) {
        // The ASCII fast paths below assume the code page agrees with ASCII there.
        if (!d->mapped[byte] || d->table[byte] != char16_t(byte))
            d->singleByte = d->asciiItself = false;
    }
}

TextCodec::~TextCodec() = default;

QString TextCodec::decode(QByteArrayView bytes) const
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype ascii = 0;
    while (d->asciiItself && ascii < size && data[ascii] < 0x80)
        ++ascii;
    if (d->asciiItself && ascii == size)
        return QString::fromLatin1(bytes.data(), size);

    if (d->singleByte) {
        QString text(size, Qt::Uninitialized);
        auto *out = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < size; ++i) {
            const uchar byte = data[i];
            if (!d->mapped[byte])
                throw Error(QCoreApplication::translate(
                    "Paradox", "Code page %1 has no character for byte %2 at offset %3")
                                .arg(m_codePage)
                                .arg(hexByte(byte))
                                .arg(i));
            out[i] = d->table[byte];
        }
        return text;
    }

    QString text;
    qsizetype failedAt = 0;
    Failure failure = Failure::Unmapped;
    if (!d->conversion.toUnicode(bytes.data(), size, text, failedAt, failure)) {
        if (failure == Failure::Incomplete)
            throw Error(QCoreApplication::translate(
                "Paradox", "Code page %1 text ends inside a character at offset %2")
                            .arg(m_codePage)
                            .arg(failedAt));
        throw Error(QCoreApplication::translate(
            "Paradox", "Code page %1 has no character for byte %2 at offset %3")
                        .arg(m_codePage)
                        .arg(hexByte(data[failedAt]))
                        .arg(failedAt));
    }
    return text;
}

QByteArray TextCodec::encode(const QString &text) const
{
    auto cannotHold = [this](const QString &character) {
        return Error(
            QCoreApplication::translate("Paradox", "Code page %1 has no character '%2' (U+%3)")
                .arg(m_codePage)
                .arg(character)
                .arg(character.at(0).isSurrogate()
                        ? QString::number(character.toUcs4().value(0), 16).toUpper()
                        : QString::number(character.at(0).unicode(), 16)
                              .toUpper()
                              .rightJustified(4, QLatin1Char('0'))));
    };

    if (d->singleByte) {
        QByteArray bytes(text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text.at(i).unicode();
            if (unit < 0x80) {
                bytes[i] = char(unit);
                continue;
            }
            const auto found = d->reverse.constFind(unit);
            if (found == d->reverse.constEnd()) {
                const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
                throw cannotHold(text.mid(i, pair ? 2 : 1));
            }
            bytes[i] = found.value();
        }
        return bytes;
    }

    QByteArray out;
    qsizetype unit = 0;
    if (!d->conversion.fromUnicode(text, out, unit)) {
        const bool pair = text.at(unit).isHighSurrogate() && unit + 1 < text.size();
        throw cannotHold(text.mid(unit, pair ? 2 : 1));
    }
    return out;
}

} // namespace engine::paradox
