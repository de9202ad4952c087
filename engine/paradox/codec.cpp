#include "engine/paradox/codec.h"

#include "engine/error.h"
#include "engine/paradox/codec_detail.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <iconv.h>

namespace engine::paradox {

using codec_detail::hexByte;

namespace {

// Single-byte code pages are decoded through a table built once from iconv, so a record scan
// never calls iconv; multi-byte ones (936 and the like) go through iconv each time.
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
    void reset() const { iconv(m_handle, nullptr, nullptr, nullptr, nullptr); }

    // Converts all of `in`; on failure returns false with `failedAt` the input offset.
    bool convert(
        const char *in, size_t inSize, QByteArray &out, qsizetype &failedAt, int &failure) const
    {
        reset();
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
            failure = errno;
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

} // namespace

struct TextCodec::Impl
{
    Impl(const QByteArray &name)
        : toUnicode("UTF-16LE", name.constData()), fromUnicode(name.constData(), "UTF-16LE")
    { }

    Iconv toUnicode;
    Iconv fromUnicode;
    bool singleByte = true;
    bool asciiItself = true; // bytes below 0x80 are their ASCII characters (not in 864)
    char16_t table[256] = {};
    bool mapped[256] = {};
    QHash<char16_t, char> reverse; // non-ASCII characters of a single-byte code page
};

TextCodec::TextCodec(int codePage)
    : m_codePage(codePage),
      d(std::make_unique<Impl>(QByteArray("CP") + QByteArray::number(codePage)))
{
    if (codePage <= 0 || !d->toUnicode.valid() || !d->fromUnicode.valid())
        throw Error(QStringLiteral("Code page %1 is not supported by this system").arg(codePage));

    for (int byte = 0; byte < 256; ++byte) {
        const char in = char(byte);
        QByteArray out;
        qsizetype failedAt = 0;
        int failure = 0;
        if (d->toUnicode.convert(&in, 1, out, failedAt, failure)) {
            if (out.size() != 2) {
                d->singleByte = false;
                break;
            }
            const char16_t unit = qFromLittleEndian<quint16>(out.constData());
            d->table[byte] = unit;
            d->mapped[byte] = true;
            if (byte >= 0x80)
                d->reverse.insert(unit, in);
        } else if (failure == EINVAL) {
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
                throw Error(QStringLiteral("Code page %1 has no character for byte %2 at offset %3")
                                .arg(m_codePage)
                                .arg(hexByte(byte))
                                .arg(i));
            out[i] = d->table[byte];
        }
        return text;
    }

    QByteArray out;
    qsizetype failedAt = 0;
    int failure = 0;
    if (!d->toUnicode.convert(bytes.data(), size_t(size), out, failedAt, failure)) {
        if (failure == EINVAL)
            throw Error(QStringLiteral("Code page %1 text ends inside a character at offset %2")
                            .arg(m_codePage)
                            .arg(failedAt));
        throw Error(QStringLiteral("Code page %1 has no character for byte %2 at offset %3")
                        .arg(m_codePage)
                        .arg(hexByte(data[failedAt]))
                        .arg(failedAt));
    }
    return QString(reinterpret_cast<const QChar *>(out.constData()), out.size() / 2);
}

QByteArray TextCodec::encode(const QString &text) const
{
    auto cannotHold = [this](const QString &character) {
        return Error(QStringLiteral("Code page %1 has no character '%2' (U+%3)")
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
    qsizetype failedAt = 0;
    int failure = 0;
    const auto *units = reinterpret_cast<const char *>(text.utf16());
    if (!d->fromUnicode.convert(units, size_t(text.size()) * 2, out, failedAt, failure)) {
        const qsizetype unit = failedAt / 2;
        const bool pair = text.at(unit).isHighSurrogate() && unit + 1 < text.size();
        throw cannotHold(text.mid(unit, pair ? 2 : 1));
    }
    return out;
}

} // namespace engine::paradox
