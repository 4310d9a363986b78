/*
 * Checks the values that a series hands out once it has been started from seeds. handOut puts the
 * seeds into an array, starts the series and calls next a given number of times; with two seeds
 * the first values are the seeds themselves, followed by their continuation. days shortens dates
 * to month and day so that lists can be compared. The last test works below that level, on the
 * step object and on calendar functions that change a SystemTime in place.
 */
#include <kodb/fields/values/series.h>
#include <kodb/fields/values/value.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kodb::platform::SystemTime;

// The third member, the day of the week, stays 0, so these dates give no usable weekday.
SystemTime day(int y, int m, int d, int h = 0)
{
    return SystemTime{static_cast<std::uint16_t>(y),
                      static_cast<std::uint16_t>(m),
                      0,
                      static_cast<std::uint16_t>(d),
                      static_cast<std::uint16_t>(h),
                      0,
                      0,
                      0};
}

// The down flag matters where a single seed leaves the direction open, as in the numbers test.
std::vector<KoValue> handOut(const std::vector<KoValue>& seeds, int count, bool down = false)
{
    KoArray<KoValue> array;
    for (const KoValue& s : seeds)
        array.append(s);
    KoValueSeries series;
    EXPECT_EQ(series.start(array, down), Tarn::eOk);
    std::vector<KoValue> out;
    for (int i = 0; i < count; ++i) {
        KoValue v;
        EXPECT_EQ(series.next(v), Tarn::eOk);
        out.push_back(v);
    }
    return out;
}

std::vector<std::u16string> days(const std::vector<KoValue>& values)
{
    std::vector<std::u16string> out;
    for (const KoValue& v : values) {
        SystemTime t;
        EXPECT_TRUE(v.get(t));
        // Builds two digits for the month and two for the day by adding them to u'0': month 3
        // gives 0 and 3, hence 03.
        out.push_back(std::u16string(1, static_cast<char16_t>(u'0' + t.month / 10)) +
                      static_cast<char16_t>(u'0' + t.month % 10) + u"-" + static_cast<char16_t>(u'0' + t.day / 10) +
                      static_cast<char16_t>(u'0' + t.day % 10));
    }
    return out;
}

} // namespace

TEST(Series, Numbers)
{
    const auto longs = [](const std::vector<KoValue>& values) {
        std::vector<std::int32_t> out;
        for (const KoValue& v : values)
            out.push_back(static_cast<std::int32_t>(v));
        return out;
    };
    // Two seeds fix the step, 4 - 2 = 2. A single number is continued by 1, or by -1 when down is
    // set.
    EXPECT_EQ(longs(handOut({KoValue(std::int32_t{2}), KoValue(std::int32_t{4})}, 4)),
              (std::vector<std::int32_t>{2, 4, 6, 8}));
    EXPECT_EQ(longs(handOut({KoValue(std::int32_t{5})}, 3)), (std::vector<std::int32_t>{5, 6, 7}));
    EXPECT_EQ(longs(handOut({KoValue(std::int32_t{5})}, 3, true)), (std::vector<std::int32_t>{5, 4, 3}));
    // A real and an integer seed together give reals: the step is 2 - 1.5 = 0.5, so the third
    // value is 2.5.
    const std::vector<KoValue> mixed = handOut({KoValue(1.5), KoValue(std::int32_t{2})}, 3);
    EXPECT_EQ(static_cast<double>(mixed[2]), 2.5);
}

TEST(Series, Texts)
{
    const auto texts = [](const std::vector<KoValue>& values) {
        std::vector<std::u16string> out;
        for (const KoValue& v : values)
            out.push_back(static_cast<const char16_t*>(v));
        return out;
    };
    EXPECT_EQ(texts(handOut({KoValue(u"Item 1"), KoValue(u"Item 3")}, 3)),
              (std::vector<std::u16string>{u"Item 1", u"Item 3", u"Item 5"}));
    // Without a number at the end there is nothing to step, so the seeds repeat in turn. A single
    // text repeats as well, even when it ends in a number.
    EXPECT_EQ(texts(handOut({KoValue(u"Room A"), KoValue(u"Room B")}, 3)),
              (std::vector<std::u16string>{u"Room A", u"Room B", u"Room A"}));
    EXPECT_EQ(texts(handOut({KoValue(u"Item 1")}, 2)), (std::vector<std::u16string>{u"Item 1", u"Item 1"}));
}

// The MText codes in front of a seed go to the values that continue it: in front of a text, into the format of a
// number.
TEST(Series, CarriesTheSeedsMTextCodes)
{
    const std::vector<KoValue> items = handOut({KoValue(u"{\\C1;Item 1"), KoValue(u"{\\C1;Item 2")}, 3);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(items[2])), u"{\\C1;Item 3");
    const std::vector<KoValue> numbers = handOut({KoValue(u"\\H2;1"), KoValue(u"\\H2;2")}, 3);
    // Behind the code the seeds are plain numbers, so the third value is the integer 3 and its
    // code has to be looked up in the format.
    EXPECT_EQ(static_cast<std::int32_t>(numbers[2]), 3);
    EXPECT_NE(std::u16string(numbers[2].getFormat()).find(u"%tf[\\H2;]"), std::u16string::npos);
    const std::vector<KoValue> plain = handOut({KoValue(u"Item 1"), KoValue(u"Item 2")}, 3);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(plain[2])), u"Item 3");
}

TEST(Series, Dates)
{
    // Both seeds are the last day of their month, so the series goes from month end to month end,
    // and April gives 30.
    EXPECT_EQ(days(handOut({KoValue(day(2026, 1, 31)), KoValue(day(2026, 2, 28))}, 4)),
              (std::vector<std::u16string>{u"01-31", u"02-28", u"03-31", u"04-30"}));
    EXPECT_EQ(days(handOut({KoValue(day(2026, 1, 31)), KoValue(day(2026, 3, 31))}, 4)),
              (std::vector<std::u16string>{u"01-31", u"03-31", u"05-31", u"07-31"}));
    // 30 January is not a month end, so the distance of 29 days is used: 28 February leads to 29
    // March and then to 27 April.
    EXPECT_EQ(days(handOut({KoValue(day(2026, 1, 30)), KoValue(day(2026, 2, 28))}, 4)),
              (std::vector<std::u16string>{u"01-30", u"02-28", u"03-29", u"04-27"}));
    EXPECT_EQ(days(handOut({KoValue(day(2026, 1, 15, 10)), KoValue(day(2026, 1, 16, 10))}, 3)),
              (std::vector<std::u16string>{u"01-15", u"01-16", u"01-17"}));
    // The step of one month end crosses the year and lands in February 2100, which has 28 days
    // because 2100 is divisible by 100 but not by 400.
    const std::vector<KoValue> century = handOut({KoValue(day(2099, 12, 31)), KoValue(day(2100, 1, 31))}, 3);
    SystemTime t;
    ASSERT_TRUE(century[2].get(t));
    EXPECT_EQ(t.year, 2100);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 28);
}

TEST(Series, StepsAndCalendar)
{
    KoValueSeriesStep step;
    ASSERT_EQ(step.fromLongs(KoValue(std::int32_t{7}), 7, 3), Tarn::eOk);
    // The step is the second number minus the first, 3 - 7.
    EXPECT_EQ(static_cast<std::int32_t>(step.stepValue), -4);
    ASSERT_EQ(step.fromDates(KoValue(), day(2026, 1, 15, 10), day(2026, 1, 15, 12)), Tarn::eOk);
    // A tick is 100 nanoseconds, so two hours are 7200 times 10,000,000 ticks.
    EXPECT_EQ(step.tickStep, 72000000000LL);
    ASSERT_EQ(step.fromDates(KoValue(), day(2026, 1, 31), day(2026, 2, 28)), Tarn::eOk);
    EXPECT_EQ(step.flags, KoValueSeriesStep::kMonthEnds);
    EXPECT_EQ(step.monthStep, 1);

    EXPECT_EQ(kodb::daysInMonth(2, 2000), 29);
    EXPECT_EQ(kodb::daysInMonth(2, 1900), 28);
    SystemTime d = day(2024, 1, 31);
    // February 2024 has no day 31, so the day is cut to 29, the length of the month reached.
    kodb::addMonths(d, 1, false);
    EXPECT_EQ(d.day, 29);
    d = day(2026, 1, 15);
    kodb::addMonths(d, -1, false);
    EXPECT_EQ(d.year, 2025);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 15);
    d = day(2026, 4, 3);
    // With true the day moves to the end of its month even though 3 April is a valid date.
    kodb::clampDayToMonth(d, true);
    EXPECT_EQ(d.day, 30);
    d = day(2026, 12, 31, 23);
    // 36,000,000,000 ticks are one hour, which carries 23:00 on 31 December over into the next
    // year.
    ASSERT_TRUE(kodb::addTicks(d, 36000000000LL));
    EXPECT_EQ(d.year, 2027);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.hour, 0);
    // Ticks are counted from 1 January 1601, so one tick earlier cannot be expressed; the call
    // returns false and the year stays as it was.
    SystemTime first = day(1601, 1, 1);
    EXPECT_FALSE(kodb::addTicks(first, -1));
    EXPECT_EQ(first.year, 1601);

    KoValueSeries empty;
    // Without seeds there is no value to begin with, so start refuses the empty array.
    EXPECT_EQ(empty.start(KoArray<KoValue>(), false), Tarn::eInvalidInput);
}
