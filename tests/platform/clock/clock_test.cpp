/*
 * Checks conversions between calendar dates, Unix seconds and ticks of 100 nanoseconds counted
 * from 1601, then the test clock, local time and the running counters. The helper at() builds the
 * expected moments for the other tests, so a fault in the calendar conversion shows up in several
 * of them. The test clock and the TZ variable are state of the whole process, so the tests that
 * change them restore them before they end.
 */
#include <kodb/platform/clock/clock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

using namespace kodb::platform;

namespace {

FileTime at(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour = 0,
            std::uint16_t minute = 0, std::uint16_t second = 0, std::uint16_t milliseconds = 0)
{
    FileTime out;
    // The weekday is passed as 0 whatever the date, so the conversion has to ignore that field.
    EXPECT_TRUE(fileTimeFromSystemTime({year, month, 0, day, hour, minute, second, milliseconds}, out));
    return out;
}

TEST(ClockTest, CalendarFormsOfKnownMoments)
{
    EXPECT_EQ(at(1601, 1, 1).ticks, 0u);
    EXPECT_EQ(at(1970, 1, 1).ticks, kFileTimeAtUnixEpoch);
    const struct
    {
        // The third field is the weekday counted from Sunday as 0. The way back must work it out,
        // because the whole struct is compared.
        SystemTime time;
        std::int64_t unixSeconds;
    } cases[] = {
        {{2000, 2, 2, 29, 12, 30, 15, 250}, 951827415}, // a leap day, a Tuesday
        {{2024, 12, 2, 31, 23, 59, 59, 999}, 1735689599},
        {{1969, 12, 3, 31, 0, 0, 0, 0}, -86400},
        {{2100, 3, 1, 1, 0, 0, 0, 0}, 4107542400}, // 2100 is no leap year
    };
    for (const auto& c : cases) {
        FileTime time;
        ASSERT_TRUE(fileTimeFromSystemTime(c.time, time));
        EXPECT_EQ(time, fileTimeFromUnix(c.unixSeconds, c.time.milliseconds * 1000000LL)) << c.time.year;
        SystemTime back;
        ASSERT_TRUE(systemTimeFromFileTime(time, back));
        EXPECT_EQ(back, c.time) << c.time.year;
    }
}

TEST(ClockTest, ImpossibleDatesAreRefused)
{
    const SystemTime bad[] = {{2023, 2, 0, 29}, {1600, 12, 0, 31},   {2024, 13, 0, 1},
                              {2024, 1, 0, 0},  {2024, 1, 0, 1, 24}, {30828, 1, 0, 1}};
    for (const SystemTime& time : bad) {
        // The 42 is a marker: a refused conversion must leave the caller's value alone.
        FileTime out{42};
        EXPECT_FALSE(fileTimeFromSystemTime(time, out)) << time.year << "-" << time.month << "-" << time.day;
        EXPECT_EQ(out.ticks, 42u);
    }
}

TEST(ClockTest, ATestClockStandsStillAndSetsTheZone)
{
    const FileTime moment = at(2021, 6, 15, 8, 0, 0);
    std::uint64_t counter = 0;
    {
        const ScopedTestClock clock(moment, -300);
        EXPECT_EQ(universalNow(), moment);
        EXPECT_EQ(localNow(), at(2021, 6, 15, 3, 0, 0));
        EXPECT_EQ(universalFromLocal(localNow()), moment);
        counter = performanceCounter();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Ten million ticks of 100 nanoseconds make one second, hence 8:00:01 below.
        advanceTestClock(10000000);
        EXPECT_EQ(universalNow(), at(2021, 6, 15, 8, 0, 1));
        // The counter stands still too, and setting the clock again does not move it back.
        EXPECT_EQ(performanceCounter(), counter);
        setTestClock(moment, 0);
        EXPECT_EQ(performanceCounter(), counter);
    }
    EXPECT_GT(universalNow().ticks, at(2025, 1, 1).ticks);
    EXPECT_GT(performanceCounter(), counter);
}

TEST(ClockTest, LocalTimeFollowsTheZone)
{
    const char* saved = std::getenv("TZ");
    // The text is copied before setenv runs, as that call may invalidate the pointer from getenv.
    const std::string previous = saved ? saved : "";
    // POSIX counts offsets westward, so -1 means one hour ahead of UTC: noon becomes 13:00 in
    // January and 14:00 in July.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_EQ(localFromUniversal(at(2021, 1, 10, 12)), at(2021, 1, 10, 13));
    EXPECT_EQ(localFromUniversal(at(2021, 7, 10, 12)), at(2021, 7, 10, 14));
    EXPECT_EQ(universalFromLocal(at(2021, 7, 10, 14)), at(2021, 7, 10, 12));
    saved ? setenv("TZ", previous.c_str(), 1) : unsetenv("TZ");
    tzset();
}

TEST(ClockTest, CountersNeverGoBack)
{
    const std::uint64_t first = performanceCounter();
    const std::uint32_t tick = tickCount();
    EXPECT_GE(performanceCounter(), first);
    // Unsigned subtraction gives the right distance even if the 32-bit count wraps between the two
    // calls.
    EXPECT_LE(static_cast<std::uint32_t>(tickCount() - tick), 1000u);
    EXPECT_EQ(performanceFrequency(), 1000000000u);
    std::uint64_t kernel = 0, user = 0;
    processTimes(kernel, user);
    EXPECT_GT(kernel + user, 0u);
}

} // namespace
