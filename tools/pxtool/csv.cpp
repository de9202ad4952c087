#include "tools/pxtool/csv.h"

#include "engine/error.h"
#include "paradox/format/dates.h"
#include "paradox/format/field_codec.h"
#include "paradox/format/primitives.h"

#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QLocale>
#include <QStringDecoder>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pxtool::csv {

QByteArray quote(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r')
        || bytes.contains('\n')) {
        bytes.replace("\"", "\"\"");
        bytes.prepend('"');
        bytes.append('"');
    }
    return bytes;
}

QByteArray formatValue(const QVariant &value)
{
    if (!value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return quote(value.toString());
    case QMetaType::Double:
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QByteArray::number(value.toLongLong());
    case QMetaType::Bool:
        return value.toBool() ? "T" : "F";
    case QMetaType::QDate:
        return engine::paradox::isoDate(value.toDate()).toLatin1();
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return (engine::paradox::isoDate(dateTime.date()) + QLatin1Char(' ')
            + dateTime.time().toString(QStringLiteral("HH:mm:ss.zzz")))
            .toLatin1();
    }
    case QMetaType::QByteArray:
        return value.toByteArray().toHex();
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<engine::Decimal>())
        return value.value<engine::Decimal>().text.toLatin1();
    return quote(value.toString());
}

QByteArray formatLine(const QList<QByteArray> &fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += fields.at(i);
    }
    line += "\r\n";
    return line;
}

void writeRows(const QStringList &names, const std::function<bool()> &next,
    const std::function<QVariant(int)> &value, const std::function<void(const QByteArray &)> &write)
{
    QList<QByteArray> line;
    line.reserve(names.size());
    for (const QString &name : names)
        line.append(quote(name));
    QByteArray out = formatLine(line);
    while (next()) {
        line.clear();
        for (int i = 0; i < names.size(); ++i)
            line.append(formatValue(value(i)));
        out += formatLine(line);
        if (out.size() > 1 << 16) {
            write(out);
            out.clear();
        }
    }
    write(out);
}

namespace {

using engine::paradox::FieldType;
namespace dates = engine::paradox::dates;
using dates::MSecsPerDay;

// The formatting below writes into a buffer that holds the longest line the fast path can make
// (maxLength()), so no byte is appended one call at a time.

bool needsQuotes(const char *bytes, int size)
{
    for (int i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

char *putQuoted(char *out, const char *bytes, int size)
{
    if (!needsQuotes(bytes, size)) {
        std::memcpy(out, bytes, size_t(size));
        return out + size;
    }
    *out++ = '"';
    for (int i = 0; i < size; ++i) {
        if (bytes[i] == '"')
            *out++ = '"';
        *out++ = bytes[i];
    }
    *out++ = '"';
    return out;
}

// `value` in decimal, zero-padded to `width`; 0 <= value < 10^width.
char *putFixed(char *out, unsigned value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// YYYY-MM-DD of day number `day`, as QDate::toString(Qt::ISODate) writes the years 1 to 9999;
// null for others.
char *putDate(char *out, qint64 day)
{
    if (day < dates::FirstDay || day > dates::LastDay)
        return nullptr;
    const dates::CivilDate date = dates::civilOfDay(day);
    out = putFixed(out, unsigned(date.year), 4);
    *out++ = '-';
    out = putFixed(out, unsigned(date.month), 2);
    *out++ = '-';
    return putFixed(out, unsigned(date.day), 2);
}

// HH:MM:SS.mmm of `msecs` since midnight, 0 <= msecs < a day.
char *putTime(char *out, qint64 msecs)
{
    out = putFixed(out, unsigned(msecs / 3600000), 2);
    *out++ = ':';
    out = putFixed(out, unsigned(msecs / 60000 % 60), 2);
    *out++ = ':';
    out = putFixed(out, unsigned(msecs / 1000 % 60), 2);
    *out++ = '.';
    return putFixed(out, unsigned(msecs % 1000), 3);
}

// The longest text putShortest() makes: a sign, 17 digits, "0." and 323 zeros before them
// is never shorter than the exponent form, which takes at most 1 + 17 + 1 + 5.
constexpr int MaxShortest = 24;

// Lays out the significant digits of a number whose first digit stands at 10^exponent, in
// the shorter of the two forms.
char *putDigits(char *out, const char *digits, int count, int exponent)
{
    const int magnitude = std::abs(exponent);
    const int point = exponent + 1; // digits before the decimal point in the plain form
    const int scientific = count + (count > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
    const int plain = point <= 0 ? 2 - point + count : point >= count ? point : count + 1;
    if (scientific < plain) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, size_t(count - 1));
            out += count - 1;
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        return putFixed(out, unsigned(magnitude), magnitude >= 100 ? 3 : 2);
    }
    if (point <= 0) {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', size_t(-point));
        out += -point;
        std::memcpy(out, digits, size_t(count));
        return out + count;
    }
    if (point >= count) {
        std::memcpy(out, digits, size_t(count));
        out += count;
        std::memset(out, '0', size_t(point - count));
        return out + (point - count);
    }
    std::memcpy(out, digits, size_t(point));
    out += point;
    *out++ = '.';
    std::memcpy(out, digits + point, size_t(count - point));
    return out + (count - point);
}

char *putShortest(char *out, double value)
{
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    if (value < 0)
        *out++ = '-';
    const double magnitude = std::fabs(value);
    // Stock quantities have few decimals: when n / 10^k gives the value back for some k <= 4,
    // the digits of n are the shortest that do. Below 2^33 a double's neighbours are closer
    // than 10^-4, so no other n can, and n and 10^k are exact, so the division rounds as
    // reading the text back does.
    if (magnitude < 8.0e9) {
        double scale = 1;
        for (int k = 0; k <= 4; ++k, scale *= 10) {
            const qint64 n = qint64(magnitude * scale + 0.5);
            if (double(n) / scale != magnitude)
                continue;
            char digits[24];
            int count = int(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
            const int exponent = count - 1 - k;
            while (count > 1 && digits[count - 1] == '0')
                --count;
            return putDigits(out, digits, count, exponent);
        }
    }
    char text[32];
    const char *end
        = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
    // d[.ddd]e(+|-)xx
    char digits[24];
    int count = 0;
    const char *p = text;
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    int exponent = 0;
    for (const char *q = p + 2; q < end; ++q)
        exponent = exponent * 10 + (*q - '0');
    return putDigits(out, digits, count, p[1] == '-' ? -exponent : exponent);
}

char *putInteger(char *out, qint64 value)
{
    return std::to_chars(out, out + 24, value).ptr;
}

// The most bytes the fast path writes for a field of `plan`: text every byte four bytes of
// UTF-8, each doubled by quoting, and the quotes.
int fieldMaxLength(FieldType type, int size)
{
    switch (type) {
    case FieldType::Alpha:
        return 8 * size + 2;
    case FieldType::Number:
    case FieldType::Currency:
        return MaxShortest;
    case FieldType::Timestamp:
        return 23;
    default:
        return 24;
    }
}

// Formats one record after another into a buffer that holds the longest line the fast path
// makes, so that no byte is appended by a call of its own.
class RecordFormatter
{
public:
    explicit RecordFormatter(const engine::paradox::TableReader &reader);
    int maxLength() const { return m_maxLength; }
    // Requires: the reader stands on a record, and `out` has maxLength() bytes of room. The end
    // of the record's line, or null when a field must be formatted by the reader.
    char *putLine(char *out) const;
    // Requires: the reader stands on a record. Its line, fields from the reader included.
    QByteArray line() const;

private:
    struct Plan
    {
        engine::paradox::FieldType type;
        int offset;
        int size;
    };
    char *putField(char *out, const Plan &plan, const char *bytes) const;
    char *putText(char *out, const char *bytes, int size) const;

    const engine::paradox::TableReader &m_reader;
    std::vector<Plan> m_plans;
    int m_maxLength = 0;
    // Each byte of the code page as UTF-8 when it is a character by itself; length 0 otherwise.
    struct Utf8
    {
        char bytes[4];
        quint8 length;
    };
    std::array<Utf8, 256> m_utf8 {};
    bool m_asciiItself = false; // bytes below 0x80 are their ASCII characters
};

RecordFormatter::RecordFormatter(const engine::paradox::TableReader &reader) : m_reader(reader)
{
    int offset = 0;
    for (const engine::paradox::FieldDesc &field : reader.header().fields) {
        const int size = engine::paradox::storedSize(field);
        m_plans.push_back(Plan { field.type, offset, size });
        m_maxLength += fieldMaxLength(field.type, size) + 1;
        offset += size;
    }
    m_maxLength += 2;
    // Each byte decoded alone: in a single-byte code page every character, in a multi-byte
    // one the bytes that stand alone; a lead byte fails and sends its text to the reader.
    try {
        const engine::paradox::TextCodec codec(reader.textCodePage());
        m_asciiItself = true;
        for (int byte = 1; byte < 256; ++byte) {
            const char c = char(byte);
            QByteArray utf8;
            try {
                utf8 = codec.decode(QByteArrayView(&c, 1)).toUtf8();
            } catch (const engine::Error &) { }
            if (utf8.size() <= 4) {
                std::memcpy(m_utf8[byte].bytes, utf8.constData(), size_t(utf8.size()));
                m_utf8[byte].length = quint8(utf8.size());
            }
            if (byte < 0x80 && (utf8.size() != 1 || utf8.at(0) != c))
                m_asciiItself = false;
        }
    } catch (const engine::Error &) {
        m_asciiItself = false; // every text goes to the reader, which reports the code page
    }
}

char *RecordFormatter::putText(char *out, const char *bytes, int size) const
{
    // The usual text, ASCII that needs no quotes, is copied in one pass that also finds its end.
    if (m_asciiItself) {
        int i = 0;
        for (; i < size && bytes[i]; ++i) {
            const char c = bytes[i];
            if (uchar(c) >= 0x80 || c == ',' || c == '"' || c == '\r' || c == '\n')
                break;
            out[i] = c;
        }
        if (i == size || !bytes[i])
            return out + i;
    }
    const auto *nul = static_cast<const char *>(std::memchr(bytes, 0, size_t(size)));
    const int length = nul ? int(nul - bytes) : size;
    bool ascii = m_asciiItself;
    for (int i = 0; i < length && ascii; ++i)
        ascii = uchar(bytes[i]) < 0x80;
    if (ascii)
        return putQuoted(out, bytes, length);
    char utf8[4 * 255];
    int used = 0;
    for (int i = 0; i < length; ++i) {
        const Utf8 &mapped = m_utf8[uchar(bytes[i])];
        if (mapped.length == 0)
            return nullptr;
        std::memcpy(utf8 + used, mapped.bytes, mapped.length);
        used += mapped.length;
    }
    return putQuoted(out, utf8, used);
}

// Null, with nothing of worth written, when the field is one for the reader.
char *RecordFormatter::putField(char *out, const Plan &plan, const char *bytes) const
{
    using engine::paradox::layout::flippedDouble;
    using engine::paradox::layout::flippedInteger;
    using engine::paradox::layout::isNullValue;
    switch (plan.type) {
    case FieldType::Alpha:
        return putText(out, bytes, plan.size);
    case FieldType::Number:
    case FieldType::Currency: {
        if (isNullValue(bytes, 8))
            return out;
        const double value = flippedDouble(bytes);
        return std::isfinite(value) ? putShortest(out, value) : nullptr;
    }
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        return isNullValue(bytes, plan.size) ? out
                                             : putInteger(out, flippedInteger(bytes, plan.size));
    case FieldType::Date:
        return isNullValue(bytes, 4) ? out : putDate(out, flippedInteger(bytes, 4));
    case FieldType::Time: {
        if (isNullValue(bytes, 4))
            return out;
        const qint64 msecs = flippedInteger(bytes, 4);
        return msecs >= 0 && msecs < MSecsPerDay ? putTime(out, msecs) : nullptr;
    }
    case FieldType::Timestamp: {
        if (isNullValue(bytes, 8))
            return out;
        // The reader's own bounds (year 1 to 9999 and a little either side), then its rounding.
        const double msecs = flippedDouble(bytes);
        if (!std::isfinite(msecs) || msecs < 0 || msecs > 4.0e14)
            return nullptr;
        const qint64 total = std::llround(msecs);
        out = putDate(out, total / MSecsPerDay);
        if (!out)
            return nullptr;
        *out++ = ' ';
        return putTime(out, total % MSecsPerDay);
    }
    case FieldType::Logical:
        if (bytes[0] == 0)
            return out;
        if (uchar(bytes[0]) != 0x80 && uchar(bytes[0]) != 0x81)
            return nullptr;
        *out++ = uchar(bytes[0]) == 0x81 ? 'T' : 'F';
        return out;
    default:
        return nullptr;
    }
}

char *RecordFormatter::putLine(char *out) const
{
    const char *record = m_reader.recordBytes().data();
    for (size_t i = 0; i < m_plans.size(); ++i) {
        if (i > 0)
            *out++ = ',';
        out = putField(out, m_plans[i], record + m_plans[i].offset);
        if (!out)
            return nullptr;
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

QByteArray RecordFormatter::line() const
{
    const char *record = m_reader.recordBytes().data();
    QByteArray line;
    std::vector<char> scratch(size_t(m_maxLength), 0);
    for (size_t i = 0; i < m_plans.size(); ++i) {
        if (i > 0)
            line += ',';
        if (const char *end = putField(scratch.data(), m_plans[i], record + m_plans[i].offset))
            line.append(scratch.data(), end - scratch.data());
        else
            line += formatValue(m_reader.value(int(i)));
    }
    line += "\r\n";
    return line;
}

} // namespace

void writeTable(
    engine::paradox::TableReader &reader, const std::function<void(const QByteArray &)> &write)
{
    QList<QByteArray> names;
    for (const engine::paradox::FieldDesc &field : reader.header().fields)
        names.append(quote(field.name));
    const RecordFormatter formatter(reader);
    // In the pieces writeRows() writes, so that a table that fails part-way leaves the same.
    constexpr qsizetype Piece = 1 << 16;
    QByteArray out = formatLine(names);
    out.reserve(Piece + 2 * formatter.maxLength());
    while (reader.next()) {
        const qsizetype used = out.size();
        out.resize(used + formatter.maxLength());
        if (const char *end = formatter.putLine(out.data() + used)) {
            out.resize(end - out.constData());
        } else {
            out.resize(used);
            out += formatter.line();
        }
        if (out.size() > Piece) {
            write(out);
            out.resize(0);
        }
    }
    write(out);
}

Reader::Reader(QIODevice *device) : m_device(device)
{ }

bool Reader::next(QList<Field> &fields)
{
    fields.clear();
    QByteArray raw;
    char c = 0;
    if (!m_device->getChar(&c))
        return false;
    m_recordLine = m_line;

    QList<QByteArray> texts;
    QList<bool> quoted;
    bool inQuotes = false;
    bool wasQuoted = false;
    bool afterQuote = false;
    auto finishField = [&]() {
        texts.append(raw);
        quoted.append(wasQuoted);
        raw.clear();
        wasQuoted = false;
        afterQuote = false;
    };
    for (bool more = true; more; more = m_device->getChar(&c)) {
        if (inQuotes) {
            if (c == '"') {
                char following = 0;
                if (m_device->peek(&following, 1) == 1 && following == '"') {
                    m_device->getChar(&following);
                    raw += '"';
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
            } else {
                if (c == '\n')
                    ++m_line;
                raw += c;
            }
            continue;
        }
        if (c == ',') {
            finishField();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r') {
                char following = 0;
                if (m_device->peek(&following, 1) == 1 && following == '\n')
                    m_device->getChar(&following);
            }
            ++m_line;
            break;
        } else if (c == '"' && raw.isEmpty() && !wasQuoted) {
            inQuotes = true;
            wasQuoted = true;
        } else if (afterQuote) {
            throw engine::Error(QStringLiteral("line %1: text after the closing quote of field %2")
                                    .arg(m_recordLine)
                                    .arg(texts.size() + 1));
        } else {
            raw += c;
        }
    }
    if (inQuotes)
        throw engine::Error(QStringLiteral("line %1: quoted field %2 is not closed")
                                .arg(m_recordLine)
                                .arg(texts.size() + 1));
    finishField();

    for (qsizetype i = 0; i < texts.size(); ++i) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        Field field;
        field.text = decoder(texts.at(i));
        if (decoder.hasError())
            throw engine::Error(
                QStringLiteral("line %1: field %2 is not UTF-8 text").arg(m_recordLine).arg(i + 1));
        field.quoted = quoted.at(i);
        fields.append(field);
    }
    return true;
}

QVariant parseValue(const Field &field, engine::ColumnKind kind)
{
    using engine::ColumnKind;
    if (field.isNull())
        return {};
    const QString &text = field.text;
    auto bad = [&](const char *what) {
        return engine::Error(QStringLiteral("'%1' is not %2").arg(text, QLatin1String(what)));
    };
    switch (kind) {
    case ColumnKind::String:
    case ColumnKind::Memo:
        return text;
    case ColumnKind::SmallInt:
    case ColumnKind::Integer:
    case ColumnKind::AutoInc: {
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        if (!ok)
            throw bad("a whole number");
        return number;
    }
    case ColumnKind::Float:
    case ColumnKind::Currency: {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok)
            throw bad("a number");
        return number;
    }
    case ColumnKind::BCD: {
        bool ok = false;
        text.toDouble(&ok);
        if (!ok)
            throw bad("a decimal number");
        return QVariant::fromValue(engine::Decimal { text });
    }
    case ColumnKind::Boolean:
        if (text == QLatin1String("T"))
            return true;
        if (text == QLatin1String("F"))
            return false;
        throw bad("T or F");
    case ColumnKind::Date: {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid() || text.size() != 10)
            throw bad("a date (YYYY-MM-DD)");
        return date;
    }
    case ColumnKind::Time: {
        const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss.zzz"));
        if (!time.isValid())
            throw bad("a time (HH:MM:SS.mmm)");
        return time;
    }
    case ColumnKind::DateTime: {
        // Date and time apart, so no local-time rule can move a zone-less value.
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss.zzz"));
        if (text.size() != 23 || text.at(10) != QLatin1Char(' ') || !date.isValid()
            || !time.isValid())
            throw bad("a timestamp (YYYY-MM-DD HH:MM:SS.mmm)");
        return QDateTime(date, time, Qt::UTC);
    }
    case ColumnKind::Bytes:
    case ColumnKind::FmtMemo:
    case ColumnKind::Blob:
    case ColumnKind::Graphic:
    case ColumnKind::Ole: {
        if (text.size() % 2 != 0)
            throw bad("hexadecimal bytes");
        for (QChar c : text) {
            if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                    || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                    || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
                throw bad("hexadecimal bytes");
        }
        return QByteArray::fromHex(text.toLatin1());
    }
    }
    return text;
}

} // namespace pxtool::csv
