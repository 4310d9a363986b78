/*
 * Exercises KoDbDate as a julian day paired with the milliseconds past midnight. Most tests set a
 * date through one form, such as a calendar date, a fraction or a system time, and read it back
 * through another, so that the conversions are checked against each other. Time outside one day
 * has to carry into the day number, and day numbers wrap at 32 bits. The time zone test replaces
 * the platform's clock for a while and clears it again once the dates that depend on it are made.
 */
#include <kodb/foundation/basics/date.h>
#include <kodb/platform/clock/clock.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Serves both as the expected date in a brace list and as the widened result of getDate, which
// fills 16-bit values.
struct Calendar
{
    int month, day, year;
};

Calendar calendarOf(const KoDbDate& date)
{
    std::int16_t m, d, y;
    date.getDate(m, d, y);
    return {m, d, y};
}

} // namespace

TEST(KoDbDate, GregorianDatesRoundTrip)
{
    KoDbDate date;
    // The dates sit on the edges of the leap year rules: 2000 has a 29 February, 1900 has none,
    // and 15 October 1582 is the first Gregorian day.
    for (const Calendar& c : {Calendar{1, 1, 2000}, Calendar{2, 29, 2000}, Calendar{12, 31, 1999}, Calendar{3, 1, 1900},
                              Calendar{1, 1, 1970}, Calendar{10, 15, 1582}}) {
        date.setDate(c.month, c.day, c.year);
        const Calendar back = calendarOf(date);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
        EXPECT_EQ(back.year, c.year);
    }
    date.setDate(1, 1, 2000);
    const std::int32_t january = date.julianDay();
    EXPECT_EQ(january, 2451545);
    date.setDate(3, 1, 2000);
    // January's 31 days and the 29 of February 2000 make 60.
    EXPECT_EQ(date.julianDay() - january, 60);
    // Only the day within the month changes, from 1 to 31 March, which adds 30 to the 60.
    date.setDay(31);
    EXPECT_EQ(date.julianDay() - january, 90);
    EXPECT_EQ(date.month(), 3);
}

// A day read from a damaged file can be any number: its calendar is worked out without overflow (which the
// sanitizers' build would stop at), and a day of the common era far past any file's keeps its month and day in
// their ranges.
TEST(KoDbDate, EveryDayHasACalendar)
{
    for (const std::int32_t day :
         {std::numeric_limits<std::int32_t>::min(), -719864030, 0, 1 << 30, std::numeric_limits<std::int32_t>::max()}) {
        SCOPED_TRACE(day);
        KoDbDate date;
        date.setJulianDate(day, 0);
        const Calendar c = calendarOf(date);
        // Days before this one only have to convert without overflow. The first three values stop
        // here, and the two large ones go on to the range checks.
        if (day < 1721120)
            continue;
        EXPECT_GE(c.month, 1);
        EXPECT_LE(c.month, 12);
        EXPECT_GE(c.day, 1);
        EXPECT_LE(c.day, 31);
    }
    // So can its time: what it carries into the day wraps as 32 bits do, as do sums of such dates.
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
    struct Case
    {
        std::int32_t day, msecs, wantDay, wantMsecs;
    };
    // kMost milliseconds hold 24 whole days, and kMost + 24 wraps to kLeast + 23. kLeast
    // milliseconds round down to -25 days, so kLeast - 25 wraps to kMost - 24 and the remainder is
    // raised by one day to stay positive. Exactly minus one day leaves 0 milliseconds on the day
    // before, not a full day's worth.
    for (const Case& c : {Case{kMost, kMost, kLeast + 23, kMost % KoDbDate::kMsecsPerDay},
                          Case{kLeast, -1, kMost, KoDbDate::kMsecsPerDay - 1},
                          Case{kLeast, kLeast, kMost - 24, KoDbDate::kMsecsPerDay + kLeast % KoDbDate::kMsecsPerDay},
                          Case{10, -KoDbDate::kMsecsPerDay, 9, 0}}) {
        SCOPED_TRACE(c.day);
        KoDbDate date;
        date.setJulianDate(c.day, c.msecs);
        EXPECT_EQ(date.julianDay(), c.wantDay);
        EXPECT_EQ(date.msecsPastMidnight(), c.wantMsecs);
    }
    KoDbDate late;
    late.setJulianDate(kMost, 0);
    KoDbDate day;
    day.setJulianDate(1, 0);
    // One day past the largest number is the smallest, and taking the day off again leads back.
    late += day;
    EXPECT_EQ(late.julianDay(), kLeast);
    late -= day;
    EXPECT_EQ(late.julianDay(), kMost);
}

TEST(KoDbDate, TimeCarriesIntoTheDay)
{
    KoDbDate date;
    date.setDate(1, 1, 2000);
    // 25 hours are one day and one hour, which gives 2 January at 01:00, or 3600000 milliseconds.
    date.setTime(25, 0, 0, 0);
    EXPECT_EQ(date.day(), 2);
    EXPECT_EQ(date.hour(), 1);
    EXPECT_EQ(date.msecsPastMidnight(), 3600000);

    date.setMinute(-1); // 00:59 the minute before is 00:-1, the previous hour
    EXPECT_EQ(date.hour(), 0);
    EXPECT_EQ(date.minute(), 59);

    KoDbDate halfSecond;
    halfSecond.setJulianDate(100, 500);
    KoDbDate oneSecond;
    oneSecond.setMsecsPastMidnight(1000);
    // 500 - 1000 is -500, so a day is borrowed: day 99 with 86400000 - 500 = 86399500
    // milliseconds. Adding the second back has to undo the borrow.
    halfSecond -= oneSecond;
    EXPECT_EQ(halfSecond.julianDay(), 99);
    EXPECT_EQ(halfSecond.msecsPastMidnight(), 86399500);
    halfSecond += oneSecond;
    EXPECT_EQ(halfSecond.julianDay(), 100);
    EXPECT_EQ(halfSecond.msecsPastMidnight(), 500);

    KoDbDate late;
    late.setJulianDate(5, 3 * KoDbDate::kMsecsPerDay + 7);
    EXPECT_EQ(late.julianDay(), 8);
    EXPECT_EQ(late.msecsPastMidnight(), 7);
}

TEST(KoDbDate, JulianFractions)
{
    KoDbDate date;
    // The fraction counts from midnight, so .5 is noon, half of 86400000 milliseconds.
    date.setJulianFraction(2451545.5);
    EXPECT_EQ(date.julianDay(), 2451545);
    EXPECT_EQ(date.msecsPastMidnight(), 43200000);
    EXPECT_EQ(date.julianFraction(), 2451545.5);
    date.setToZero();
    EXPECT_EQ(date.julianFraction(), 0.0);
    // What no day can hold is no date.
    for (const double beyond : {5.15219e13, -3e9, std::nan(""), std::numeric_limits<double>::infinity()}) {
        // A valid date goes in first, so that the zero read below must come from the refused value
        // and not from the round before.
        date.setJulianFraction(2451545.5);
        date.setJulianFraction(beyond);
        EXPECT_EQ(date.julianFraction(), 0.0) << beyond;
    }
}

TEST(KoDbDate, Comparisons)
{
    KoDbDate a, b;
    a.setJulianDate(10, 5);
    b.setJulianDate(10, 6);
    EXPECT_FALSE(a > b);
    EXPECT_FALSE(a >= b);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    // The day decides before the time does: the last millisecond of day 9 is still less than day
    // 10.
    b.setJulianDate(9, 86399999);
    EXPECT_TRUE(a > b);
}

TEST(KoDbDate, SystemTimesAndTimeZones)
{
    kodb::platform::SystemTime time;
    time.year = 2024;
    time.month = 7;
    time.day = 14;
    time.hour = 13;
    time.minute = 45;
    time.second = 30;
    time.milliseconds = 250;
    KoDbDate date;
    date.setTime(time);
    kodb::platform::SystemTime back;
    // getTime leaves the weekday alone, so the 3 set beforehand has to survive.
    back.dayOfWeek = 3;
    date.getTime(back);
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 7);
    EXPECT_EQ(back.day, 14);
    EXPECT_EQ(back.hour, 13);
    EXPECT_EQ(back.minute, 45);
    EXPECT_EQ(back.second, 30);
    EXPECT_EQ(back.milliseconds, 250);
    EXPECT_EQ(back.dayOfWeek, 3);

    // 1 January 2001, 00:00:00.000 universal, with local time two hours ahead.
    kodb::platform::setTestClock({126227808000000000ULL}, 120);
    KoDbDate universal(KoDbDate::kInitUniversalTime);
    KoDbDate local(KoDbDate::kInitLocalTime);
    // Both dates took the time when they were constructed, so the real clock can return before the
    // checks.
    kodb::platform::clearTestClock();
    EXPECT_EQ(universal.year(), 2001);
    EXPECT_EQ(universal.msecsPastMidnight(), 0);
    EXPECT_EQ(local.hour(), 2);
    EXPECT_EQ(local.julianDay(), universal.julianDay());

    // At 90 minutes behind universal time, 13:45:30.250 becomes 12:15:30.250. The test clock has
    // to stay in place for the way back too, since both conversions use its offset.
    kodb::platform::setTestClock({126227808000000000ULL}, -90);
    KoDbDate shifted = date;
    shifted.universalToLocal();
    EXPECT_EQ(shifted.hour(), 12);
    EXPECT_EQ(shifted.minute(), 15);
    EXPECT_EQ(shifted.millisecond(), 250);
    shifted.localToUniversal();
    kodb::platform::clearTestClock();
    EXPECT_TRUE(shifted == date);

    KoDbDate ancient;
    // File times begin in 1601, so a date in 1500 has none and is left unchanged.
    ancient.setDate(1, 1, 1500);
    const KoDbDate kept = ancient;
    ancient.localToUniversal();
    EXPECT_TRUE(ancient == kept);
    // So is a day from a file far past any that a file time can hold.
    KoDbDate far;
    far.setJulianDate(std::numeric_limits<std::int32_t>::max() - 1, 1000);
    const KoDbDate farKept = far;
    far.localToUniversal();
    EXPECT_TRUE(far == farKept);
    far.universalToLocal();
    EXPECT_TRUE(far == farKept);
    EXPECT_TRUE(KoDbDate(KoDbDate::kInitZero) == KoDbDate());
}
