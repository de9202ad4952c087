// Decoding one field of a record (FORMAT.md sections 4 and 5), built on the primitives.
#include "paradox/format/field_codec.h"

#include "engine/error.h"
#include "paradox/format/field_codec_detail.h"
#include "paradox/format/mb_layout.h"
#include "paradox/format/primitives.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstring>

namespace engine::paradox {

using namespace layout;
using namespace codec_detail;

namespace {

// BCD (FORMAT.md 5.6): byte 0 holds the sign (bit 7 set = positive), bit 6 always set and the
// decimals in bits 0-5; then 32 digit nibbles, complemented for negative values. Digits past
// a nibble above 9 are the leftovers of a double conversion and are dropped.
QString decodeBcdText(const FieldDesc &field, const uchar *bytes)
{
    // Read as unsigned bytes, a first byte of 0xC2 means positive with 2 decimals, and 0x42 means
    // negative with 2 decimals.
    const bool negative = !(bytes[0] & 0x80);
    const int decimals = bytes[0] & 0x3F;
    if (decimals > BcdDigits)
        throw Error(QCoreApplication::translate(
            "Paradox", "%1: BCD value claims %2 decimals, more than the %3 digits it has")
                        .arg(fieldSubject(field))
                        .arg(decimals)
                        .arg(BcdDigits));
    // Index of the first fraction digit: with 2 decimals the digits 0 to 29 are the integer part,
    // and 30 and 31 the fraction.
    const int fractionStart = BcdDigits - decimals;
    char digits[BcdDigits];
    int count = 0;
    // Afterwards `count` is the number of usable digits. It stays below BcdDigits when a nibble
    // above 9 cut the row short.
    for (; count < BcdDigits; ++count) {
        const uchar byte = bytes[1 + count / 2];
        int nibble = (count % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
        // Complementing comes before the test against 9: a stored 0xA is the digit 5 in a negative
        // value, but no digit at all in a positive one.
        if (negative)
            nibble = 15 - nibble;
        if (nibble > 9)
            break;
        digits[count] = char('0' + nibble);
    }
    // A cut inside the fraction only shortens it. A cut inside the integer part would change the
    // place value of the remaining digits, so it is refused. The message counts digits from 1.
    if (count < fractionStart)
        throw Error(
            QCoreApplication::translate("Paradox", "%1: BCD digit %2 is not a decimal digit")
                .arg(fieldSubject(field))
                .arg(count + 1));

    QString text;
    text.reserve(BcdDigits + 3);
    int first = 0;
    // Stops one digit before the fraction, so that a value below one keeps its leading zero, as in
    // "0.50".
    while (first < fractionStart - 1 && digits[first] == '0')
        ++first;
    // Looks only at the digits that were kept, so a negative value whose usable digits are all
    // zero is shown without a sign.
    bool nonZero = false;
    for (int i = 0; i < count; ++i)
        nonZero = nonZero || digits[i] != '0';
    if (negative && nonZero)
        text += QLatin1Char('-');
    // With 32 decimals there are no integer digits to copy, and the zero before the point has to
    // be supplied.
    if (fractionStart == 0)
        text += QLatin1Char('0');
    else
        text += QLatin1StringView(digits + first, fractionStart - first);
    // Trailing zeros are kept: 12.5 in a field of 2 decimals gives "12.50". If the digits end
    // exactly where the fraction starts, no point is written.
    if (count > fractionStart) {
        text += QLatin1Char('.');
        text += QLatin1StringView(digits + fractionStart, count - fractionStart);
    }
    return text;
}

// Expects the plain form decodeBcdText builds: an optional minus, digits and a point.
// std::from_chars ignores the locale, so the point is understood everywhere.
double textToDouble(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    double value = 0;
    std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    return value;
}

QDateTime timestampFromMSecs(const FieldDesc &field, double msecs)
{
    // Whatever instant the engine stored, years before 1 among them (some real tables hold
    // day numbers below 1); only what is no number, or more milliseconds than a count holds,
    // is damage.
    if (!std::isfinite(msecs) || std::fabs(msecs) >= 9.0e18)
        throw Error(QCoreApplication::translate("Paradox", "%1: Timestamp value %2 is out of range")
                        .arg(fieldSubject(field))
                        .arg(msecs));
    // The bound of 9.0e18 above lies under the qint64 maximum of about 9.22e18, so the rounding
    // cannot overflow.
    const qint64 total = qint64(std::llround(msecs));
    qint64 days = total / MSecsPerDay;
    qint64 rest = total % MSecsPerDay;
    // C++ division truncates toward zero, but a time of day must not be negative. For -1 ms it
    // gives day 0 and rest -1, which becomes day -1 and 86399999 ms, the last millisecond of the
    // day before.
    if (rest < 0) {
        rest += MSecsPerDay;
        --days;
    }
    // UTC has no daylight-saving gaps, so each stored wall-clock time comes out unchanged.
    const QDate date = dates::dateOfDay(days);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(rest));
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

namespace codec_detail {

// A value outside the enumeration leaves the switch and is named by its number, so an error
// message can be built for an unknown type too.
QString typeName(FieldType type)
{
    switch (type) {
    case FieldType::Alpha:
        return QStringLiteral("Alpha");
    case FieldType::Date:
        return QStringLiteral("Date");
    case FieldType::Short:
        return QStringLiteral("Short");
    case FieldType::Long:
        return QStringLiteral("Long");
    case FieldType::Currency:
        return QStringLiteral("Currency");
    case FieldType::Number:
        return QStringLiteral("Number");
    case FieldType::Logical:
        return QStringLiteral("Logical");
    case FieldType::Memo:
        return QStringLiteral("Memo");
    case FieldType::Blob:
        return QStringLiteral("BLOB");
    case FieldType::FmtMemo:
        return QStringLiteral("Formatted memo");
    case FieldType::Ole:
        return QStringLiteral("OLE");
    case FieldType::Graphic:
        return QStringLiteral("Graphic");
    case FieldType::Time:
        return QStringLiteral("Time");
    case FieldType::Timestamp:
        return QStringLiteral("Timestamp");
    case FieldType::AutoInc:
        return QStringLiteral("Autoincrement");
    case FieldType::BCD:
        return QStringLiteral("BCD");
    case FieldType::Bytes:
        return QStringLiteral("Bytes");
    }
    return QCoreApplication::translate("Paradox", "type %1").arg(int(type));
}

} // namespace codec_detail

QString isoDate(const QDate &date)
{
    if (!date.isValid())
        return QString();
    // Qt has no year 0, so the years before 1 move up by one: -1 becomes 0000 and -44 becomes
    // -0043.
    const int year = date.year() < 0 ? date.year() + 1 : date.year();
    const QString digits = QStringLiteral("%1").arg(qAbs(year), 4, 10, QLatin1Char('0'));
    const QString sign
        = year < 0 ? QStringLiteral("-") : (year > 9999 ? QStringLiteral("+") : QString());
    return QStringLiteral("%1%2-%3-%4")
        .arg(sign, digits)
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QVariant decodeField(
    const FieldDesc &field, const char *data, const TextCodec &text, const OpenOptions &options)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    // The cases for numbers, dates and times take their value from `n`. Text, Bytes and the blob
    // types look at the raw bytes again and decide on NULL themselves.
    const StoredNumber n = storedNumber(field.type, bytes);
    if (n.kind == StoredNumber::Null)
        return {};
    switch (field.type) {
    case FieldType::Alpha: {
        const int length = storedTextLength(data, field.size);
        // An empty text and NULL are the same in storage; encodeField likewise writes zero bytes
        // for an empty string.
        if (length == 0)
            return {};
        try {
            return text.decode(QByteArrayView(data, length));
        } catch (const Error &error) {
            throwWithSubject(error, fieldSubject(field));
        }
    }
    case FieldType::Date:
        // No range check here: a day number outside the years 1 to 9999 is passed on, though
        // encodeField would refuse to write it.
        return dates::dateOfDay(n.integer);
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        return n.integer;
    case FieldType::Currency:
    case FieldType::Number:
        return n.real;
    case FieldType::Logical:
        if (n.kind == StoredNumber::BadLogical)
            throw Error(QCoreApplication::translate(
                "Paradox", "%1: Logical byte %2 is neither 0x80 nor 0x81")
                            .arg(fieldSubject(field), hexByte(bytes[0])));
        return n.integer == 1;
    case FieldType::Time: {
        const qint64 msecs = n.integer;
        // Tested before the narrowing to int. 86400000 itself is refused, as the last valid time
        // is 86399999 ms.
        if (msecs < 0 || msecs >= MSecsPerDay)
            throw Error(
                QCoreApplication::translate("Paradox", "%1: Time value %2 ms is not within a day")
                    .arg(fieldSubject(field))
                    .arg(msecs));
        return QTime::fromMSecsSinceStartOfDay(int(msecs));
    }
    case FieldType::Timestamp:
        return timestampFromMSecs(field, n.real);
    case FieldType::BCD: {
        // Bits 6 and 7 clear: all-zero NULL, and the 06 00... kind one table holds.
        if ((bytes[0] & 0xC0) == 0)
            return {};
        const QString digits = decodeBcdText(field, bytes);
        // Decimal keeps the digits as stored, trailing zeros included. A double is only the
        // nearest binary value.
        if (options.bcdAsDecimal)
            return QVariant::fromValue(Decimal { digits });
        return textToDouble(digits);
    }
    case FieldType::Bytes:
        if (isNullValue(bytes, field.size))
            return {};
        // The whole field is returned, padding included: 3 bytes written to a field of 5 read back
        // as 5 bytes, the last two zero.
        return QByteArray(data, field.size);
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FmtMemo:
    case FieldType::Ole:
    case FieldType::Graphic: {
        // The value is in the leader when the descriptor points at no block (FORMAT.md 5.9).
        const quint32 length = mb::storedLength(data, field.size);
        if (length == 0)
            return {};
        const quint32 leader = quint32(mb::leaderSize(field.size));
        // Comparing the length with the leader also keeps the reads below inside the field's own
        // bytes when the length is damaged.
        if (mb::storedLocation(data, field.size) != 0 || length > leader)
            throw Error(QCoreApplication::translate(
                "Paradox", "%1: the %2 value of %3 bytes is kept in the .MB file")
                            .arg(fieldSubject(field), typeName(field.type))
                            .arg(length));
        // Only a plain Memo goes through the code page; the other four types, formatted memos
        // among them, are returned as raw bytes.
        if (field.type == FieldType::Memo) {
            try {
                return text.decode(QByteArrayView(data, length));
            } catch (const Error &error) {
                throwWithSubject(error, fieldSubject(field));
            }
        }
        return QByteArray(data, length);
    }
    }
    throw Error(
        QCoreApplication::translate("Paradox", "%1: field type %2 is not one the format defines")
            .arg(fieldSubject(field), hexByte(uchar(field.type))));
}

} // namespace engine::paradox
