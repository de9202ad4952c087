#include "engine/paradox/codec.h"

#include "engine/error.h"
#include "engine/paradox/primitives.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine::paradox {

using namespace layout;

namespace {

// Day numbers count 0001-01-01 as day 1 (FORMAT.md 5.3); Qt counts Julian days.
constexpr qint64 JulianDayOfDayZero = 1721425;
constexpr qint64 MSecsPerDay = 86400000;
constexpr int BcdDigits = 32;

QString hexByte(uchar byte)
{
    return QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

QString fieldSubject(const FieldDesc &field)
{
    return QStringLiteral("Field '%1'").arg(field.name);
}

// BCD (FORMAT.md 5.6): byte 0 holds the sign (bit 7 set = positive), bit 6 always set and the
// decimals in bits 0-5; then 32 digit nibbles, complemented for negative values. Digits past
// a nibble above 9 are the leftovers of a double conversion and are dropped.
QString decodeBcdText(const FieldDesc &field, const uchar *bytes)
{
    const bool negative = !(bytes[0] & 0x80);
    const int decimals = bytes[0] & 0x3F;
    if (decimals > BcdDigits)
        throw Error(
            QStringLiteral("%1: BCD value claims %2 decimals, more than the %3 digits it has")
                .arg(fieldSubject(field))
                .arg(decimals)
                .arg(BcdDigits));
    const int fractionStart = BcdDigits - decimals;
    char digits[BcdDigits];
    int count = 0;
    for (; count < BcdDigits; ++count) {
        const uchar byte = bytes[1 + count / 2];
        int nibble = (count % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
        if (negative)
            nibble = 15 - nibble;
        if (nibble > 9)
            break;
        digits[count] = char('0' + nibble);
    }
    if (count < fractionStart)
        throw Error(QStringLiteral("%1: BCD digit %2 is not a decimal digit")
                        .arg(fieldSubject(field))
                        .arg(count + 1));

    QString text;
    text.reserve(BcdDigits + 3);
    int first = 0;
    while (first < fractionStart - 1 && digits[first] == '0')
        ++first;
    bool nonZero = false;
    for (int i = 0; i < count; ++i)
        nonZero = nonZero || digits[i] != '0';
    if (negative && nonZero)
        text += QLatin1Char('-');
    if (fractionStart == 0)
        text += QLatin1Char('0');
    else
        text += QLatin1StringView(digits + first, fractionStart - first);
    if (count > fractionStart) {
        text += QLatin1Char('.');
        text += QLatin1StringView(digits + fractionStart, count - fractionStart);
    }
    return text;
}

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
        throw Error(QStringLiteral("%1: Timestamp value %2 is out of range")
                        .arg(fieldSubject(field))
                        .arg(msecs));
    const qint64 total = qint64(std::llround(msecs));
    qint64 days = total / MSecsPerDay;
    qint64 rest = total % MSecsPerDay;
    if (rest < 0) {
        rest += MSecsPerDay;
        --days;
    }
    const QDate date = QDate::fromJulianDay(days + JulianDayOfDayZero);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(rest));
    return QDateTime(date, time, Qt::UTC);
}

// The blob descriptor in the last 10 bytes of a blob field (FORMAT.md 5.9).
struct BlobRef
{
    quint32 offsetAndIndex;
    quint32 length;
};

BlobRef blobRef(const FieldDesc &field, const uchar *bytes)
{
    const uchar *tail = bytes + field.size - 10;
    return { qFromLittleEndian<quint32>(tail), qFromLittleEndian<quint32>(tail + 4) };
}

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
    return QStringLiteral("type %1").arg(int(type));
}

} // namespace

QString isoDate(const QDate &date)
{
    if (!date.isValid())
        return QString();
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
    const StoredNumber n = storedNumber(field.type, bytes);
    if (n.kind == StoredNumber::Null)
        return {};
    switch (field.type) {
    case FieldType::Alpha: {
        const int length = storedTextLength(data, field.size);
        if (length == 0)
            return {};
        try {
            return text.decode(QByteArrayView(data, length));
        } catch (const Error &error) {
            throw Error(QStringLiteral("%1: %2").arg(fieldSubject(field), error.message()));
        }
    }
    case FieldType::Date:
        return QDate::fromJulianDay(n.integer + JulianDayOfDayZero);
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        return n.integer;
    case FieldType::Currency:
    case FieldType::Number:
        return n.real;
    case FieldType::Logical:
        if (n.kind == StoredNumber::BadLogical)
            throw Error(QStringLiteral("%1: Logical byte %2 is neither 0x80 nor 0x81")
                            .arg(fieldSubject(field), hexByte(bytes[0])));
        return n.integer == 1;
    case FieldType::Time: {
        const qint64 msecs = n.integer;
        if (msecs < 0 || msecs >= MSecsPerDay)
            throw Error(QStringLiteral("%1: Time value %2 ms is not within a day")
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
        if (options.bcdAsDecimal)
            return QVariant::fromValue(Decimal { digits });
        return textToDouble(digits);
    }
    case FieldType::Bytes:
        if (isNullValue(bytes, field.size))
            return {};
        return QByteArray(data, field.size);
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FmtMemo:
    case FieldType::Ole:
    case FieldType::Graphic: {
        const BlobRef ref = blobRef(field, bytes);
        if (ref.length == 0)
            return {};
        const quint32 leader = quint32(field.size - 10);
        if (ref.offsetAndIndex != 0 || ref.length > leader)
            throw Error(QStringLiteral("%1: the %2 value of %3 bytes is kept in the .MB file")
                            .arg(fieldSubject(field), typeName(field.type))
                            .arg(ref.length));
        if (field.type == FieldType::Memo) {
            try {
                return text.decode(QByteArrayView(data, ref.length));
            } catch (const Error &error) {
                throw Error(QStringLiteral("%1: %2").arg(fieldSubject(field), error.message()));
            }
        }
        return QByteArray(data, ref.length);
    }
    }
    throw Error(QStringLiteral("%1: field type %2 is not one the format defines")
                    .arg(fieldSubject(field), hexByte(uchar(field.type))));
}

namespace {

QString kindName(const QVariant &value)
{
    return QString::fromLatin1(value.metaType().name());
}

Error wrongKind(const FieldDesc &field, const QVariant &value)
{
    return Error(QStringLiteral("%1: a %2 value cannot be stored in a %3 field")
                     .arg(fieldSubject(field), kindName(value), typeName(field.type)));
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A double from a number or from text written in the C locale ("12.5", "-3").
double numberOf(const FieldDesc &field, const QVariant &value)
{
    if (isNumber(value))
        return value.toDouble();
    if (isText(value)) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            throw Error(QStringLiteral("%1: '%2' is not a number")
                            .arg(fieldSubject(field), value.toString()));
        return number;
    }
    throw wrongKind(field, value);
}

qint64 integerOf(const FieldDesc &field, const QVariant &value, qint64 limit)
{
    qint64 integer = 0;
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::Short || value.typeId() == QMetaType::Long) {
        integer = value.toLongLong();
    } else if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt
        || value.typeId() == QMetaType::ULong || value.typeId() == QMetaType::UShort) {
        const quint64 unsignedValue = value.toULongLong();
        if (unsignedValue > quint64(limit))
            throw Error(QStringLiteral("%1: %2 is out of range for a %3 field")
                            .arg(fieldSubject(field))
                            .arg(unsignedValue)
                            .arg(typeName(field.type)));
        integer = qint64(unsignedValue);
    } else {
        const double number = numberOf(field, value);
        if (!std::isfinite(number) || number != std::trunc(number))
            throw Error(QStringLiteral("%1: %2 is not a whole number")
                            .arg(fieldSubject(field))
                            .arg(number));
        if (std::fabs(number) > double(limit))
            throw Error(QStringLiteral("%1: %2 is out of range for a %3 field")
                            .arg(fieldSubject(field))
                            .arg(number, 0, 'f', 0)
                            .arg(typeName(field.type)));
        integer = qint64(number);
    }
    // The smallest two's-complement value would store as all zero bytes, which is NULL.
    if (integer > limit || integer < -limit)
        throw Error(QStringLiteral("%1: %2 is out of range for a %3 field")
                        .arg(fieldSubject(field))
                        .arg(integer)
                        .arg(typeName(field.type)));
    return integer;
}

QDate dateOf(const FieldDesc &field, const QVariant &value)
{
    QDate date;
    if (value.typeId() == QMetaType::QDate) {
        date = value.toDate();
    } else if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        if (dateTime.time() != QTime(0, 0))
            throw Error(QStringLiteral("%1: a date-time with a time of day cannot be stored in "
                                       "a Date field")
                            .arg(fieldSubject(field)));
        date = dateTime.date();
    } else if (isText(value)) {
        date = QDate::fromString(value.toString().trimmed(), Qt::ISODate);
        if (!date.isValid())
            throw Error(QStringLiteral("%1: '%2' is not a date (YYYY-MM-DD)")
                            .arg(fieldSubject(field), value.toString()));
    } else {
        throw wrongKind(field, value);
    }
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw Error(QStringLiteral("%1: date %2 is outside years 1 to 9999")
                        .arg(fieldSubject(field), date.toString(Qt::ISODate)));
    return date;
}

QTime timeOf(const FieldDesc &field, const QVariant &value)
{
    if (value.typeId() == QMetaType::QTime)
        return value.toTime();
    if (isText(value)) {
        const QString text = value.toString().trimmed();
        QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss.zzz"));
        if (!time.isValid())
            time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        if (!time.isValid())
            throw Error(QStringLiteral("%1: '%2' is not a time (HH:MM:SS.mmm)")
                            .arg(fieldSubject(field), value.toString()));
        return time;
    }
    throw wrongKind(field, value);
}

QDateTime dateTimeOf(const FieldDesc &field, const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    if (isText(value)) {
        // Date and time apart, so no local-time rule can move a zone-less value.
        const QString text = value.toString().trimmed();
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        QTime time(0, 0);
        if (text.size() > 10) {
            const QString rest = text.mid(11);
            time = QTime::fromString(rest, QStringLiteral("HH:mm:ss.zzz"));
            if (!time.isValid())
                time = QTime::fromString(rest, QStringLiteral("HH:mm:ss"));
            if (text.at(10) != QLatin1Char(' ') && text.at(10) != QLatin1Char('T'))
                time = QTime();
        }
        const QDateTime dateTime(date, time, Qt::UTC);
        if (!date.isValid() || !time.isValid())
            throw Error(QStringLiteral("%1: '%2' is not a date-time (YYYY-MM-DD HH:MM:SS.mmm)")
                            .arg(fieldSubject(field), value.toString()));
        return dateTime;
    }
    throw wrongKind(field, value);
}

// The digits of a decimal text ("-12.5", "3", ".25") scaled to `decimals` places. Refuses
// more fraction digits than the field keeps: the value would not be stored exactly.
void encodeBcd(const FieldDesc &field, const QString &source, char *out)
{
    const QString text = source.trimmed();
    auto notDecimal = [&]() {
        return Error(
            QStringLiteral("%1: '%2' is not a decimal number").arg(fieldSubject(field), source));
    };
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == QLatin1Char('-') || text[pos] == QLatin1Char('+'))) {
        negative = text[pos] == QLatin1Char('-');
        ++pos;
    }
    QString integer;
    QString fraction;
    bool point = false;
    for (; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c == QLatin1Char('.') && !point) {
            point = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            (point ? fraction : integer) += c;
        } else {
            throw notDecimal();
        }
    }
    if (integer.isEmpty() && fraction.isEmpty())
        throw notDecimal();
    const int decimals = field.size;
    while (fraction.size() > decimals && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > decimals)
        throw Error(QStringLiteral("%1: '%2' has more than the field's %3 decimals")
                        .arg(fieldSubject(field), source)
                        .arg(decimals));
    while (integer.size() > 1 && integer.startsWith(QLatin1Char('0')))
        integer.remove(0, 1);
    if (integer.size() > BcdDigits - decimals && integer != QLatin1String("0"))
        throw Error(QStringLiteral("%1: '%2' has more than the field's %3 integer digits")
                        .arg(fieldSubject(field), source)
                        .arg(BcdDigits - decimals));
    const QString digits = integer.rightJustified(BcdDigits - decimals, QLatin1Char('0'), true)
        + fraction.leftJustified(decimals, QLatin1Char('0'));
    if (std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == QLatin1Char('0'); }))
        negative = false;

    out[0] = char((negative ? 0x00 : 0x80) | 0x40 | decimals);
    for (int i = 0; i < BcdDigits / 2; ++i) {
        int high = digits[2 * i].unicode() - '0';
        int low = digits[2 * i + 1].unicode() - '0';
        if (negative) {
            high = 15 - high;
            low = 15 - low;
        }
        out[1 + i] = char((high << 4) | low);
    }
}

} // namespace

void encodeField(const FieldDesc &field, const QVariant &value, char *out, const TextCodec &text)
{
    const int size = storedSize(field);
    // Empty text means "no value" for every type, as it does when a program clears a field.
    if (!value.isValid() || value.isNull() || (isText(value) && value.toString().isEmpty())) {
        std::memset(out, 0, size_t(size));
        return;
    }

    switch (field.type) {
    case FieldType::Alpha: {
        QString string;
        if (isText(value))
            string = value.toString();
        else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            string = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        else if (isNumber(value))
            string = value.toString();
        else
            throw wrongKind(field, value);
        QByteArray bytes;
        try {
            bytes = text.encode(string);
        } catch (const Error &error) {
            throw Error(QStringLiteral("%1: %2").arg(fieldSubject(field), error.message()));
        }
        if (bytes.contains('\0'))
            throw Error(QStringLiteral("%1: text '%2' holds a NUL character")
                            .arg(fieldSubject(field), string));
        if (bytes.size() > field.size)
            throw Error(QStringLiteral("%1: text '%2' takes %3 bytes, the field holds %4")
                            .arg(fieldSubject(field), string)
                            .arg(bytes.size())
                            .arg(field.size));
        std::memset(out, 0, size_t(size));
        std::memcpy(out, bytes.constData(), size_t(bytes.size()));
        return;
    }
    case FieldType::Date:
        putFlippedInteger(dateOf(field, value).toJulianDay() - JulianDayOfDayZero, out, 4);
        return;
    case FieldType::Short:
        putFlippedInteger(integerOf(field, value, std::numeric_limits<qint16>::max()), out, 2);
        return;
    case FieldType::Long:
    case FieldType::AutoInc:
        putFlippedInteger(integerOf(field, value, std::numeric_limits<qint32>::max()), out, 4);
        return;
    case FieldType::Currency:
    case FieldType::Number: {
        const double number = numberOf(field, value);
        if (!std::isfinite(number))
            throw Error(QStringLiteral("%1: %2 is not a finite number")
                            .arg(fieldSubject(field))
                            .arg(number));
        putFlippedDouble(number, out);
        return;
    }
    case FieldType::Logical: {
        bool truth = false;
        if (value.typeId() == QMetaType::Bool) {
            truth = value.toBool();
        } else if (isText(value)) {
            const QString word = value.toString().trimmed();
            if (word.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0
                || word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                truth = true;
            else if (word.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0
                || word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                truth = false;
            else
                throw Error(QStringLiteral("%1: '%2' is not a logical value (T or F)")
                                .arg(fieldSubject(field), value.toString()));
        } else {
            throw wrongKind(field, value);
        }
        out[0] = char(truth ? 0x81 : 0x80);
        return;
    }
    case FieldType::Time: {
        const QTime time = timeOf(field, value);
        if (!time.isValid())
            throw Error(QStringLiteral("%1: the time is not valid").arg(fieldSubject(field)));
        putFlippedInteger(time.msecsSinceStartOfDay(), out, 4);
        return;
    }
    case FieldType::Timestamp: {
        const QDateTime dateTime = dateTimeOf(field, value);
        // Zone-less: the wall-clock fields are stored as they are.
        const QDate date = dateTime.date();
        if (!dateTime.isValid() || date.year() < 1 || date.year() > 9999)
            throw Error(QStringLiteral("%1: date-time '%2' is outside years 1 to 9999")
                            .arg(fieldSubject(field), dateTime.toString(Qt::ISODateWithMs)));
        const qint64 msecs = (date.toJulianDay() - JulianDayOfDayZero) * MSecsPerDay
            + dateTime.time().msecsSinceStartOfDay();
        putFlippedDouble(double(msecs), out);
        return;
    }
    case FieldType::BCD: {
        if (field.size < 0 || field.size > BcdDigits)
            throw Error(QStringLiteral("%1: BCD field with %2 decimals")
                            .arg(fieldSubject(field))
                            .arg(field.size));
        QString decimalText;
        if (value.metaType() == QMetaType::fromType<Decimal>()) {
            decimalText = value.value<Decimal>().text;
        } else if (isText(value)) {
            decimalText = value.toString();
        } else if (isNumber(value)) {
            const double number = value.toDouble();
            if (!std::isfinite(number))
                throw Error(QStringLiteral("%1: %2 is not a finite number")
                                .arg(fieldSubject(field))
                                .arg(number));
            decimalText = QString::number(number, 'f', field.size);
        } else {
            throw wrongKind(field, value);
        }
        encodeBcd(field, decimalText, out);
        return;
    }
    case FieldType::Bytes: {
        if (value.typeId() != QMetaType::QByteArray)
            throw wrongKind(field, value);
        const QByteArray bytes = value.toByteArray();
        if (bytes.size() > field.size)
            throw Error(QStringLiteral("%1: %2 bytes do not fit in a field of %3")
                            .arg(fieldSubject(field))
                            .arg(bytes.size())
                            .arg(field.size));
        std::memset(out, 0, size_t(size));
        std::memcpy(out, bytes.constData(), size_t(bytes.size()));
        return;
    }
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FmtMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        throw Error(QStringLiteral("%1: %2 values are written with their .MB file, not in the "
                                   "record alone")
                        .arg(fieldSubject(field), typeName(field.type)));
    }
    throw Error(QStringLiteral("%1: field type %2 is not one the format defines")
                    .arg(fieldSubject(field), hexByte(uchar(field.type))));
}

} // namespace engine::paradox
