// Encoding one value into a field of a record (FORMAT.md sections 4 and 5), built on the
// primitives.
#include "paradox/format/field_codec.h"

#include "engine/error.h"
#include "paradox/format/field_codec_detail.h"
#include "paradox/format/primitives.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine::paradox {

using namespace layout;
using namespace codec_detail;

namespace {

QString kindName(const QVariant &value)
{
    return QString::fromLatin1(value.metaType().name());
}

// Returns the error instead of throwing it, so that the `throw` stands at the caller and visibly
// ends that path.
Error wrongKind(const FieldDesc &field, const QVariant &value)
{
    return Error(
        QCoreApplication::translate("Paradox", "%1: a %2 value cannot be stored in a %3 field")
            .arg(fieldSubject(field), kindName(value), typeName(field.type)));
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// Bool and Decimal are not in the list, so a bool offered to a Long or Number field ends in
// wrongKind instead of being stored as 0 or 1.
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
            throw Error(QCoreApplication::translate("Paradox", "%1: '%2' is not a number")
                            .arg(fieldSubject(field), value.toString()));
        return number;
    }
    throw wrongKind(field, value);
}

// `limit` is the largest value of the field's type, and the accepted range is symmetric around
// zero: a Short takes -32767 to 32767. Signed, unsigned and all other values take separate paths,
// so that each is checked before a conversion could change it.
qint64 integerOf(const FieldDesc &field, const QVariant &value, qint64 limit)
{
    qint64 integer = 0;
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::Short || value.typeId() == QMetaType::Long) {
        integer = value.toLongLong();
    } else if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt
        || value.typeId() == QMetaType::ULong || value.typeId() == QMetaType::UShort) {
        // Compared while still unsigned: a value above the qint64 maximum would turn negative in
        // the cast and could then pass as a small number.
        const quint64 unsignedValue = value.toULongLong();
        if (unsignedValue > quint64(limit))
            throw Error(
                QCoreApplication::translate("Paradox", "%1: %2 is out of range for a %3 field")
                    .arg(fieldSubject(field))
                    .arg(unsignedValue)
                    .arg(typeName(field.type)));
        integer = qint64(unsignedValue);
    } else {
        // Doubles and text arrive here. "12.0" is accepted as 12, while "12.5" is refused rather
        // than rounded.
        const double number = numberOf(field, value);
        if (!std::isfinite(number) || number != std::trunc(number))
            throw Error(QCoreApplication::translate("Paradox", "%1: %2 is not a whole number")
                            .arg(fieldSubject(field))
                            .arg(number));
        // Must come before the cast below, since converting a double that qint64 cannot hold is
        // undefined behaviour.
        if (std::fabs(number) > double(limit))
            throw Error(
                QCoreApplication::translate("Paradox", "%1: %2 is out of range for a %3 field")
                    .arg(fieldSubject(field))
                    .arg(number, 0, 'f', 0)
                    .arg(typeName(field.type)));
        integer = qint64(number);
    }
    // The smallest two's-complement value would store as all zero bytes, which is NULL.
    if (integer > limit || integer < -limit)
        throw Error(QCoreApplication::translate("Paradox", "%1: %2 is out of range for a %3 field")
                        .arg(fieldSubject(field))
                        .arg(integer)
                        .arg(typeName(field.type)));
    return integer;
}

// Takes a QDate, a QDateTime at midnight or ISO text, and returns only dates whose day numbers run
// from 1 to 3652059.
QDate dateOf(const FieldDesc &field, const QVariant &value)
{
    QDate date;
    if (value.typeId() == QMetaType::QDate) {
        date = value.toDate();
    } else if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        // Storing such a value would lose its time of day without a word, so only exact midnight
        // passes.
        if (dateTime.time() != QTime(0, 0))
            throw Error(QCoreApplication::translate("Paradox",
                "%1: a date-time with a time of day cannot be stored in "
                "a Date field")
                            .arg(fieldSubject(field)));
        date = dateTime.date();
    } else if (isText(value)) {
        date = QDate::fromString(value.toString().trimmed(), Qt::ISODate);
        if (!date.isValid())
            throw Error(
                QCoreApplication::translate("Paradox", "%1: '%2' is not a date (YYYY-MM-DD)")
                    .arg(fieldSubject(field), value.toString()));
    } else {
        throw wrongKind(field, value);
    }
    // An invalid QDate handed in directly is also stopped here, as only the text branch has
    // checked validity so far.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw Error(QCoreApplication::translate("Paradox", "%1: date %2 is outside years 1 to 9999")
                        .arg(fieldSubject(field), date.toString(Qt::ISODate)));
    return date;
}

// A QTime is returned as it came, even if invalid, and encodeField checks it afterwards. Text is
// tried with milliseconds first and then without, so "12:30:00" and "12:30:00.250" both work.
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
            throw Error(
                QCoreApplication::translate("Paradox", "%1: '%2' is not a time (HH:MM:SS.mmm)")
                    .arg(fieldSubject(field), value.toString()));
        return time;
    }
    throw wrongKind(field, value);
}

QDateTime dateTimeOf(const FieldDesc &field, const QVariant &value)
{
    // Returned in its own time zone without conversion: encodeField stores the date and time it
    // shows, not the instant in UTC.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    if (isText(value)) {
        // Date and time apart, so no local-time rule can move a zone-less value.
        const QString text = value.toString().trimmed();
        // The first ten characters are the date. In "1996-05-04 12:30:00" index 10 holds the
        // separator and the time starts at index 11. A text of just ten characters means midnight.
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        QTime time(0, 0);
        if (text.size() > 10) {
            const QString rest = text.mid(11);
            time = QTime::fromString(rest, QStringLiteral("HH:mm:ss.zzz"));
            if (!time.isValid())
                time = QTime::fromString(rest, QStringLiteral("HH:mm:ss"));
            // A wrong separator makes the time invalid, so that the one check below refuses it
            // with the same message as a malformed date or time.
            if (text.at(10) != QLatin1Char(' ') && text.at(10) != QLatin1Char('T'))
                time = QTime();
        }
        const QDateTime dateTime(date, time, Qt::UTC);
        if (!date.isValid() || !time.isValid())
            throw Error(QCoreApplication::translate(
                "Paradox", "%1: '%2' is not a date-time (YYYY-MM-DD HH:MM:SS.mmm)")
                            .arg(fieldSubject(field), value.toString()));
        return dateTime;
    }
    throw wrongKind(field, value);
}

// The digits of a decimal text ("-12.5", "3", ".25") scaled to `decimals` places. Refuses
// more fraction digits than the field keeps: the value would not be stored exactly.
void encodeBcd(const FieldDesc &field, const QString &source, char *out)
{
    // Works in stages: split the text into integer and fraction digits, fit each to its width,
    // join them into one row of BcdDigits digits, then pack two digits to a byte. Nothing is
    // written to `out` until every check has passed.
    const QString text = source.trimmed();
    auto notDecimal = [&]() {
        return Error(QCoreApplication::translate("Paradox", "%1: '%2' is not a decimal number")
                         .arg(fieldSubject(field), source));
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
    // A second point falls through to the error, and so does an exponent: "1e5" is refused.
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
    // Refuses a lone sign or point, but lets "5." and ".25" through, where one side is empty.
    if (integer.isEmpty() && fraction.isEmpty())
        throw notDecimal();
    const int decimals = field.size;
    // Zeros at the end add no value, so they are dropped while the fraction is too long: "1.500"
    // fits a field of 2 decimals, "1.505" does not.
    while (fraction.size() > decimals && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > decimals)
        throw Error(
            QCoreApplication::translate("Paradox", "%1: '%2' has more than the field's %3 decimals")
                .arg(fieldSubject(field), source)
                .arg(decimals));
    // Leading zeros must not count against the width. One digit is left, so "000" becomes "0".
    while (integer.size() > 1 && integer.startsWith(QLatin1Char('0')))
        integer.remove(0, 1);
    // The exception for "0" matters when all 32 digits are decimals: no integer places are left,
    // yet "0.5" must still be accepted.
    if (integer.size() > BcdDigits - decimals && integer != QLatin1String("0"))
        throw Error(QCoreApplication::translate(
            "Paradox", "%1: '%2' has more than the field's %3 integer digits")
                        .arg(fieldSubject(field), source)
                        .arg(BcdDigits - decimals));
    // The integer part is padded on the left and the fraction on the right, always to BcdDigits
    // digits together. "-12.5" with 2 decimals becomes 28 zeros followed by "1250". The `true`
    // allows truncation, which removes the lone "0" when there are no integer places.
    const QString digits = integer.rightJustified(BcdDigits - decimals, QLatin1Char('0'), true)
        + fraction.leftJustified(decimals, QLatin1Char('0'));
    // Gives zero a single stored form: "-0.00" is written with the same bytes as "0.00".
    if (std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == QLatin1Char('0'); }))
        negative = false;

    // Gives 0xC2 for 12.5 with 2 decimals and 0x42 for -12.5. Bit 6 is set in both, so the byte is
    // never zero and decodeField cannot take the value for NULL.
    out[0] = char((negative ? 0x00 : 0x80) | 0x40 | decimals);
    for (int i = 0; i < BcdDigits / 2; ++i) {
        int high = digits[2 * i].unicode() - '0';
        int low = digits[2 * i + 1].unicode() - '0';
        // Complementing makes a larger negative amount sort lower. For -12.50 the last two bytes
        // are 0xED and 0xAF, from the digits 12 and 50, and the leading zeros become 0xFF.
        if (negative) {
            high = 15 - high;
            low = 15 - low;
        }
        out[1 + i] = char((high << 4) | low);
    }
}

} // namespace

// NULL is settled first, then each type converts and checks its value before the first write to
// `out`, so a value refused by these checks leaves the buffer as it was.
void encodeField(const FieldDesc &field, const QVariant &value, char *out, const TextCodec &text)
{
    // The width in the record, which is not always field.size: for BCD, field.size is the number
    // of decimals.
    const int size = storedSize(field);
    // Empty text means "no value" for every type, as it does when a program clears a field.
    if (!value.isValid() || value.isNull() || (isText(value) && value.toString().isEmpty())) {
        // This comes before the switch, so NULL can be written to blob fields too; only a real
        // value is refused there. Text made of spaces is not empty and goes on to its type's case.
        std::memset(out, 0, size_t(size));
        return;
    }

    switch (field.type) {
    case FieldType::Alpha: {
        QString string;
        // Numbers are accepted and stored as their text. A double uses the shortest digits that
        // read back as the same value, so 0.1 becomes "0.1". A bool is refused.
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
            throwWithSubject(error, fieldSubject(field));
        }
        // Reading stops at the first NUL, so anything after one would be lost.
        if (bytes.contains('\0'))
            throw Error(
                QCoreApplication::translate("Paradox", "%1: text '%2' holds a NUL character")
                    .arg(fieldSubject(field), string));
        // Measured after encoding, because the field's limit is in bytes of the code page and not
        // in characters.
        if (bytes.size() > field.size)
            throw Error(QCoreApplication::translate(
                "Paradox", "%1: text '%2' takes %3 bytes, the field holds %4")
                            .arg(fieldSubject(field), string)
                            .arg(bytes.size())
                            .arg(field.size));
        // The rest of the field is filled with NUL. A text of exactly field.size bytes has no
        // terminator.
        std::memset(out, 0, size_t(size));
        std::memcpy(out, bytes.constData(), size_t(bytes.size()));
        return;
    }
    case FieldType::Date:
        // 1996-05-04, for example, is stored as day 728783.
        putFlippedInteger(dates::dayOf(dateOf(field, value)), out, 4);
        return;
    case FieldType::Short:
        putFlippedInteger(integerOf(field, value, std::numeric_limits<qint16>::max()), out, 2);
        return;
    case FieldType::Long:
    case FieldType::AutoInc:
        // An autoincrement value is stored as given; the header's counter of the last value handed
        // out is not touched here.
        putFlippedInteger(integerOf(field, value, std::numeric_limits<qint32>::max()), out, 4);
        return;
    case FieldType::Currency:
    case FieldType::Number: {
        const double number = numberOf(field, value);
        // Infinity and NaN can come from a double variant, so this check belongs here and not only
        // with the text parsing.
        if (!std::isfinite(number))
            throw Error(QCoreApplication::translate("Paradox", "%1: %2 is not a finite number")
                            .arg(fieldSubject(field))
                            .arg(number));
        putFlippedDouble(number, out);
        return;
    }
    case FieldType::Logical: {
        // Only a bool or one of the words T, F, true and false is taken, in either case. The
        // number 1 and the text "1" are both refused.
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
                throw Error(QCoreApplication::translate(
                    "Paradox", "%1: '%2' is not a logical value (T or F)")
                                .arg(fieldSubject(field), value.toString()));
        } else {
            throw wrongKind(field, value);
        }
        // False is 0x80 and not zero, which keeps it apart from NULL.
        out[0] = char(truth ? 0x81 : 0x80);
        return;
    }
    case FieldType::Time: {
        const QTime time = timeOf(field, value);
        // Needed for a QTime that timeOf passed through unchecked. Midnight is valid and counts as
        // 0 ms.
        if (!time.isValid())
            throw Error(QCoreApplication::translate("Paradox", "%1: the time is not valid")
                            .arg(fieldSubject(field)));
        putFlippedInteger(time.msecsSinceStartOfDay(), out, 4);
        return;
    }
    case FieldType::Timestamp: {
        const QDateTime dateTime = dateTimeOf(field, value);
        // Zone-less: the wall-clock fields are stored as they are.
        const QDate date = dateTime.date();
        if (!dateTime.isValid() || date.year() < 1 || date.year() > 9999)
            throw Error(QCoreApplication::translate(
                "Paradox", "%1: date-time '%2' is outside years 1 to 9999")
                            .arg(fieldSubject(field), dateTime.toString(Qt::ISODateWithMs)));
        // Day number and time of day in one count: 0001-01-01 00:00 gives 86400000. At the end of
        // year 9999 it is about 3.2e14, well under 2^53, so the double below holds every
        // millisecond exactly.
        const qint64 msecs
            = dates::dayOf(date) * MSecsPerDay + dateTime.time().msecsSinceStartOfDay();
        putFlippedDouble(double(msecs), out);
        return;
    }
    case FieldType::BCD: {
        // Checked first because encodeBcd uses the decimals both as digit widths and as the low
        // bits of the first byte.
        if (field.size < 0 || field.size > BcdDigits)
            throw Error(QCoreApplication::translate("Paradox", "%1: BCD field with %2 decimals")
                            .arg(fieldSubject(field))
                            .arg(field.size));
        QString decimalText;
        // Decimal and text values must fit exactly, but a number is rounded to the field's
        // decimals first. With 2 decimals the double 0.333 is stored as 0.33, while the text
        // "0.333" is refused.
        if (value.metaType() == QMetaType::fromType<Decimal>()) {
            decimalText = value.value<Decimal>().text;
        } else if (isText(value)) {
            decimalText = value.toString();
        } else if (isNumber(value)) {
            const double number = value.toDouble();
            if (!std::isfinite(number))
                throw Error(QCoreApplication::translate("Paradox", "%1: %2 is not a finite number")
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
        // Text is not converted, since there is no rule here for which bytes it would stand for.
        if (value.typeId() != QMetaType::QByteArray)
            throw wrongKind(field, value);
        const QByteArray bytes = value.toByteArray();
        if (bytes.size() > field.size)
            throw Error(
                QCoreApplication::translate("Paradox", "%1: %2 bytes do not fit in a field of %3")
                    .arg(fieldSubject(field))
                    .arg(bytes.size())
                    .arg(field.size));
        // A shorter value is padded with zeros and its length is not stored. A value of nothing
        // but zero bytes therefore looks the same as NULL.
        std::memset(out, 0, size_t(size));
        std::memcpy(out, bytes.constData(), size_t(bytes.size()));
        return;
    }
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FmtMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        throw Error(QCoreApplication::translate("Paradox",
            "%1: %2 values are written with their .MB file, not in the "
            "record alone")
                        .arg(fieldSubject(field), typeName(field.type)));
    }
    throw Error(
        QCoreApplication::translate("Paradox", "%1: field type %2 is not one the format defines")
            .arg(fieldSubject(field), hexByte(uchar(field.type))));
}

} // namespace engine::paradox
