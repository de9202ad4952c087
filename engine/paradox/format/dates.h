#pragma once
// The calendar of stored dates and times (FORMAT.md 5.3 and 5.4), in one place for the field
// codecs, the SQL layer's scans and pxtool's dump: a Date is a day number, 0001-01-01 being
// day 1 of the proleptic Gregorian calendar (day 0 is 0000-12-31); a Time is milliseconds into
// the day; a Timestamp is milliseconds from the start of day 0, so 0001-01-01 00:00 is one
// day. Inline and constexpr: the scans convert every value they deliver with them. Private to
// the engine.
#include <QDate>
#include <QtGlobal>

namespace engine::paradox::dates {

constexpr qint64 MSecsPerDay = 86400000;

// Qt counts Julian days; our day 0 is Julian day 1721425.
constexpr qint64 JulianDayOfDayZero = 1721425;

// The day numbers of the years 1 to 9999: those the encoder writes, SQL takes as dates and
// pxtool's dump writes itself. The reader reads the others as stored.
constexpr qint64 FirstDay = 1; // 0001-01-01
constexpr qint64 LastDay = 3652059; // 9999-12-31

// The stored timestamps of the same years: from 0001-01-01 00:00 to before 10000-01-01.
constexpr double FirstTimestamp = double(FirstDay * MSecsPerDay);
constexpr double EndOfTimestamps = double((LastDay + 1) * MSecsPerDay);

inline QDate dateOfDay(qint64 day)
{
    return QDate::fromJulianDay(day + JulianDayOfDayZero);
}

inline qint64 dayOf(const QDate &date)
{
    return date.toJulianDay() - JulianDayOfDayZero;
}

// Milliseconds since 0001-01-01 00:00 of the start of day `day`, and of a stored timestamp.
constexpr qint64 msecsSinceYearOne(qint64 day)
{
    return (day - FirstDay) * MSecsPerDay;
}

constexpr qint64 timestampSinceYearOne(qint64 msecs)
{
    return msecs - FirstDay * MSecsPerDay;
}

struct CivilDate
{
    int year = 0;
    int month = 0;
    int day = 0;
};

// Year, month and day of day number `day` (>= FirstDay) without a QDate, for a dump that
// writes dates itself: through eras of 400 years (146,097 days) as in H. Hinnant,
// "chrono-Compatible Low-Level Date Algorithms".
constexpr CivilDate civilOfDay(qint64 day)
{
    const qint64 z = day - FirstDay + 306; // from 0000-03-01, so that a leap day ends its year
    const qint64 era = z / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra
        = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 monthFromMarch = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    date.month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    date.year = int(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
    return date;
}

// FORMAT.md 5.3's own examples, kept true at compile time.
static_assert(civilOfDay(FirstDay).year == 1 && civilOfDay(FirstDay).month == 1
    && civilOfDay(FirstDay).day == 1);
static_assert(civilOfDay(728783).year == 1996 && civilOfDay(728783).month == 5
    && civilOfDay(728783).day == 4);
static_assert(civilOfDay(719163).year == 1970 && civilOfDay(719163).month == 1
    && civilOfDay(719163).day == 1);
static_assert(civilOfDay(LastDay).year == 9999 && civilOfDay(LastDay).month == 12
    && civilOfDay(LastDay).day == 31);

} // namespace engine::paradox::dates
