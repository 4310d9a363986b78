/*
 * Keeps a moment as a day number and the milliseconds past midnight, and converts it to and from
 * calendar fields, file times, system times and fractional days. julianDayOf turns a calendar date
 * into the day number and calendarOf turns it back. Setters and arithmetic that touch the
 * milliseconds end in normalize(), which carries whole days into the day number; the time getters
 * and the comparisons depend on that. Setters of a single field read the whole date or time,
 * replace one part and write it all back, so a part beyond its range rolls into its neighbours.
 */
#include <kodb/foundation/basics/date.h>

#include <kodb/platform/clock/clock.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr std::int32_t kMsecsPerHour = 3600000;
constexpr std::int32_t kMsecsPerMinute = 60000;

// Counts years from March, so that a leap day falls at the end of a year and needs no case of its
// own. January and February become months 10 and 11 of the year before.
std::int32_t julianDayOf(std::int32_t month, std::int32_t day, std::int32_t year)
{
    std::int32_t y = year;
    std::int32_t m = month;
    if (m < 3) {
        y -= 1;
        m += 9;
    } else {
        m -= 3;
    }
    const std::int32_t c = y / 100;
    const std::int32_t ya = y - 100 * c;
    // 400 years hold 146097 days and four years 1461; (153 * m + 2) / 5 is the number of days
    // before month m. For 1 January 1601, y is 1600 and m is 10: 584388 + 0 + 306 + 1 + 1721119 =
    // 2305814.
    return (146097 * c) / 4 + (1461 * ya) / 4 + (153 * m + 2) / 5 + day + 1721119;
}

// Any day, as a file may hold one: the arithmetic is wide enough for every 32-bit day.
void calendarOf(std::int32_t julianDay, std::int32_t& month, std::int32_t& day, std::int32_t& year)
{
    // Undoes julianDayOf by taking off centuries, then years, then months. Day 2305814 gives j =
    // 2338779, so y = 16 and 1227 is left; then year 0 of the century, d = 307, m = 10 and day 1.
    std::int64_t j = 4 * (static_cast<std::int64_t>(julianDay) - 1721119) - 1;
    const std::int64_t y = j / 146097;
    j -= 146097 * y;
    std::int64_t d = j / 4;
    j = (4 * d + 3) / 1461;
    d = (4 * d + 3 - 1461 * j + 4) / 4;
    const std::int64_t m = (5 * d - 3) / 153;
    day = static_cast<std::int32_t>((5 * d - 3 - 153 * m + 5) / 5);
    std::int64_t years = 100 * y + j;
    // Months 10 and 11 of the March year are January and February of the next calendar year: the
    // 1600 and m = 10 above become January 1601.
    if (m < 10) {
        month = static_cast<std::int32_t>(m + 3);
    } else {
        month = static_cast<std::int32_t>(m - 9);
        ++years;
    }
    year = static_cast<std::int32_t>(years);
}

constexpr std::int32_t kDayOfFileTimeEpoch = 2305814; // 1 January 1601
constexpr std::uint64_t kTicksPerMillisecond = 10000;
constexpr std::uint64_t kTicksPerDay = kTicksPerMillisecond * KoDbDate::kMsecsPerDay;

// Even the largest 64-bit tick count is only about 21 million days, so the narrowing to 32 bits
// loses nothing. Ticks below a millisecond are dropped.
KoDbDate dateOf(kodb::platform::FileTime time)
{
    KoDbDate date;
    date.setJulianDate(static_cast<std::int32_t>(time.ticks / kTicksPerDay) + kDayOfFileTimeEpoch,
                       static_cast<std::int32_t>(time.ticks % kTicksPerDay / kTicksPerMillisecond));
    return date;
}

// False for a date before the file times begin, which no conversion can take.
// The days past its epoch that a file time holds, with a day to spare for the offset of a time zone.
constexpr std::int64_t kFileTimeDays =
    std::numeric_limits<std::int64_t>::max() / static_cast<std::int64_t>(kTicksPerDay) - 1;

bool fileTimeOf(const KoDbDate& date, kodb::platform::FileTime& time)
{
    const std::int64_t days = std::int64_t(date.julianDay()) - kDayOfFileTimeEpoch;
    // The day count is signed, so a date before 1601 shows as negative here instead of turning
    // into a huge tick count. The upper limit keeps the product below within a signed 64-bit
    // number.
    if (days < 0 || days >= kFileTimeDays)
        return false;
    time.ticks = static_cast<std::uint64_t>(days) * kTicksPerDay +
                 static_cast<std::uint64_t>(date.msecsPastMidnight()) * kTicksPerMillisecond;
    return true;
}

// The day that a count wider than the record's gives: a day and a time read from a file can be any numbers, and
// what they carry wraps as 32 bits do instead of overflowing.
std::int32_t wrappedDay(std::int64_t day)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(day)));
}

} // namespace

KoDbDate::KoDbDate(InitialValue initial)
{
    if (initial == kInitLocalTime)
        getLocalTime();
    else if (initial == kInitUniversalTime)
        getUniversalTime();
}

// Brings mMsecs into the range from 0 to one day less a millisecond and moves the whole days into
// mDay.
void KoDbDate::normalize()
{
    std::int64_t carry = mMsecs / kMsecsPerDay;
    std::int32_t msecs = mMsecs % kMsecsPerDay;
    // Division rounds toward zero, so a negative remainder borrows a day: day 10 with -1 ms
    // becomes day 9 with 86399999 ms, which is 23:59:59.999.
    if (msecs < 0) {
        msecs += kMsecsPerDay;
        --carry;
    }
    mDay = wrappedDay(std::int64_t{mDay} + carry);
    mMsecs = msecs;
}

void KoDbDate::setDate(std::int16_t month, std::int16_t day, std::int16_t year)
{
    mDay = julianDayOf(month, day, year);
}

void KoDbDate::getDate(std::int16_t& month, std::int16_t& day, std::int16_t& year) const
{
    std::int32_t m = 0, d = 0, y = 0;
    calendarOf(mDay, m, d, y);
    month = static_cast<std::int16_t>(m);
    day = static_cast<std::int16_t>(d);
    year = static_cast<std::int16_t>(y);
}

// Parts beyond their range carry: 25:00 on day 10 is stored as 01:00 on day 11.
void KoDbDate::setTime(std::int16_t hour, std::int16_t minute, std::int16_t second, std::int16_t millisecond)
{
    mMsecs = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
    normalize();
}

void KoDbDate::getTime(std::int16_t& hour, std::int16_t& minute, std::int16_t& second, std::int16_t& millisecond) const
{
    std::int32_t rest = mMsecs;
    hour = static_cast<std::int16_t>(rest / kMsecsPerHour);
    rest %= kMsecsPerHour;
    minute = static_cast<std::int16_t>(rest / kMsecsPerMinute);
    rest %= kMsecsPerMinute;
    second = static_cast<std::int16_t>(rest / 1000);
    millisecond = static_cast<std::int16_t>(rest % 1000);
}

void KoDbDate::setTime(const kodb::platform::SystemTime& time)
{
    // The date goes first: setTime may carry into mDay, and a later setDate would overwrite that
    // carry.
    setDate(static_cast<std::int16_t>(time.month), static_cast<std::int16_t>(time.day),
            static_cast<std::int16_t>(time.year));
    setTime(static_cast<std::int16_t>(time.hour), static_cast<std::int16_t>(time.minute),
            static_cast<std::int16_t>(time.second), static_cast<std::int16_t>(time.milliseconds));
}

void KoDbDate::getTime(kodb::platform::SystemTime& time) const
{
    std::int16_t month, day, year, hour, minute, second, millisecond;
    getDate(month, day, year);
    getTime(hour, minute, second, millisecond);
    time.year = static_cast<std::uint16_t>(year);
    time.month = static_cast<std::uint16_t>(month);
    time.day = static_cast<std::uint16_t>(day);
    time.hour = static_cast<std::uint16_t>(hour);
    time.minute = static_cast<std::uint16_t>(minute);
    time.second = static_cast<std::uint16_t>(second);
    time.milliseconds = static_cast<std::uint16_t>(millisecond);
}

std::int16_t KoDbDate::year() const
{
    std::int16_t m, d, y;
    getDate(m, d, y);
    return y;
}

std::int16_t KoDbDate::month() const
{
    std::int16_t m, d, y;
    getDate(m, d, y);
    return m;
}

std::int16_t KoDbDate::day() const
{
    std::int16_t m, d, y;
    getDate(m, d, y);
    return d;
}

std::int16_t KoDbDate::hour() const
{
    return static_cast<std::int16_t>(mMsecs / kMsecsPerHour);
}

std::int16_t KoDbDate::minute() const
{
    return static_cast<std::int16_t>(mMsecs % kMsecsPerHour / kMsecsPerMinute);
}

std::int16_t KoDbDate::second() const
{
    return static_cast<std::int16_t>(mMsecs % kMsecsPerMinute / 1000);
}

std::int16_t KoDbDate::millisecond() const
{
    return static_cast<std::int16_t>(mMsecs % 1000);
}

// A day that the new year lacks rolls on: 29 February set to 2023 becomes 1 March 2023.
void KoDbDate::setYear(std::int16_t year)
{
    std::int16_t m, d, y;
    getDate(m, d, y);
    setDate(m, d, year);
}

// The day is kept as it is, so 31 January set to month 2 becomes 3 March, or 2 March in a leap
// year.
void KoDbDate::setMonth(std::int16_t month)
{
    std::int16_t m, d, y;
    getDate(m, d, y);
    setDate(month, d, y);
}

void KoDbDate::setDay(std::int16_t day)
{
    std::int16_t m, d, y;
    getDate(m, d, y);
    setDate(m, day, y);
}

// An hour of 24 moves the date to the next day at hour 0, through the carry in setTime.
void KoDbDate::setHour(std::int16_t hour)
{
    std::int16_t h, m, s, ms;
    getTime(h, m, s, ms);
    setTime(hour, m, s, ms);
}

void KoDbDate::setMinute(std::int16_t minute)
{
    std::int16_t h, m, s, ms;
    getTime(h, m, s, ms);
    setTime(h, minute, s, ms);
}

void KoDbDate::setSecond(std::int16_t second)
{
    std::int16_t h, m, s, ms;
    getTime(h, m, s, ms);
    setTime(h, m, second, ms);
}

void KoDbDate::setMillisecond(std::int16_t millisecond)
{
    std::int16_t h, m, s, ms;
    getTime(h, m, s, ms);
    setTime(h, m, s, millisecond);
}

void KoDbDate::getLocalTime()
{
    *this = dateOf(kodb::platform::localNow());
}

void KoDbDate::getUniversalTime()
{
    *this = dateOf(kodb::platform::universalNow());
}

// A date that fileTimeOf refuses is left unchanged, with no sign to the caller.
void KoDbDate::localToUniversal()
{
    kodb::platform::FileTime time;
    if (fileTimeOf(*this, time))
        *this = dateOf(kodb::platform::universalFromLocal(time));
}

void KoDbDate::universalToLocal()
{
    kodb::platform::FileTime time;
    if (fileTimeOf(*this, time))
        *this = dateOf(kodb::platform::localFromUniversal(time));
}

void KoDbDate::setJulianDate(std::int32_t day, std::int32_t msecs)
{
    mDay = day;
    mMsecs = msecs;
    normalize();
}

void KoDbDate::setMsecsPastMidnight(std::int32_t msecs)
{
    mMsecs = msecs;
    normalize();
}

// The whole part changes at midnight, not at noon: 12:00 on day 10 gives 10.5.
double KoDbDate::julianFraction() const
{
    return mDay + mMsecs / static_cast<double>(kMsecsPerDay);
}

void KoDbDate::setJulianFraction(double value)
{
    // A value read from a file may lie beyond any day that can be held, or be no number: that is no date.
    if (!(value > -2147483648.0 && value < 2147483648.0)) {
        // The test above is written as a negation because a NaN fails both comparisons and so ends
        // up here too.
        setToZero();
        return;
    }
    mDay = static_cast<std::int32_t>(value);
    // The nearest millisecond: the fraction of a written date is seldom exact, and cutting it off would take a
    // millisecond from every date that goes through a file.
    mMsecs = static_cast<std::int32_t>(std::llround((value - mDay) * kMsecsPerDay));
    // Rounding can reach a full day, which becomes midnight of the next one. A negative value was
    // cut toward zero, so -0.25 arrives as day 0 with -21600000 ms and leaves as day -1 at 18:00.
    normalize();
}

void KoDbDate::setToZero()
{
    mDay = 0;
    mMsecs = 0;
}

// Milliseconds decide only between equal days, which is right only while both sides are
// normalized.
bool KoDbDate::operator>(const KoDbDate& other) const
{
    return mDay != other.mDay ? mDay > other.mDay : mMsecs > other.mMsecs;
}

bool KoDbDate::operator>=(const KoDbDate& other) const
{
    return mDay != other.mDay ? mDay > other.mDay : mMsecs >= other.mMsecs;
}

KoDbDate& KoDbDate::operator+=(const KoDbDate& duration)
{
    mDay = wrappedDay(std::int64_t{mDay} + duration.mDay);
    // Two normalized times add up to less than two days, which fits 32 bits. 18:00 plus 12:00 is
    // 108000000 ms, so normalize() carries one day and leaves 06:00.
    mMsecs += duration.mMsecs;
    normalize();
    return *this;
}

KoDbDate& KoDbDate::operator-=(const KoDbDate& duration)
{
    mDay = wrappedDay(std::int64_t{mDay} - duration.mDay);
    // May go negative, and normalize() then borrows a day: day 10 at 06:00 less 12 hours is day 9
    // at 18:00.
    mMsecs -= duration.mMsecs;
    normalize();
    return *this;
}
