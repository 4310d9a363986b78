#include <kodb/foundation/basics/date.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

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
    EXPECT_EQ(date.julianDay() - january, 60);
    date.setDay(31);
    EXPECT_EQ(date.julianDay() - january, 90);
    EXPECT_EQ(date.month(), 3);
}

TEST(KoDbDate, TimeCarriesIntoTheDay)
{
    KoDbDate date;
    date.setDate(1, 1, 2000);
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
    date.setJulianFraction(2451545.5);
    EXPECT_EQ(date.julianDay(), 2451545);
    EXPECT_EQ(date.msecsPastMidnight(), 43200000);
    EXPECT_EQ(date.julianFraction(), 2451545.5);
    date.setToZero();
    EXPECT_EQ(date.julianFraction(), 0.0);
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
    b.setJulianDate(9, 86399999);
    EXPECT_TRUE(a > b);
}

TEST(KoDbDate, SystemTimesAndTimeZones)
{
    KoDbSystemTime time;
    time.year = 2024;
    time.month = 7;
    time.day = 14;
    time.hour = 13;
    time.minute = 45;
    time.second = 30;
    time.milliseconds = 250;
    time.dayOfWeek = 5;
    KoDbDate date;
    date.setTime(time);
    KoDbSystemTime back;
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

    const char* zone = std::getenv("TZ");
    const std::string previous = zone ? zone : "";
    setenv("TZ", "UTC-2", 1); // two hours east of Greenwich all year
    tzset();
    KoDbDate shifted = date;
    shifted.universalToLocal();
    EXPECT_EQ(shifted.hour(), 15);
    EXPECT_EQ(shifted.millisecond(), 250);
    shifted.localToUniversal();
    EXPECT_TRUE(shifted == date);
    if (zone)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    KoDbDate now(KoDbDate::kInitUniversalTime);
    EXPECT_GE(now.year(), 2024);
    EXPECT_TRUE(KoDbDate(KoDbDate::kInitZero) == KoDbDate());
}
