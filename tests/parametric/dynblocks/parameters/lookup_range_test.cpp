/*
 * Checks the interval and range arithmetic behind lookup tables, along with the defaults of a
 * column. An interval has two ends, each open or closed, bounded or not; a range is a list of
 * intervals that is read from text and printed in a normal form. The small helpers build either
 * one from literals, so that a test can compare printed text or ask about membership. Where a
 * tolerance matters, the numbers are chosen to fall just inside or outside 1e-5.
 */
#include <kodb/parametric/dynblocks/lookup_table.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr double kBelow = KoDbLookupInterval::kUnboundedBelow;
constexpr double kAbove = KoDbLookupInterval::kUnboundedAbove;

KoDbLookupInterval interval(double low, double high, bool closedBelow = true, bool closedAbove = true)
{
    KoDbLookupInterval result;
    result.Set(low, high, closedBelow, closedAbove);
    return result;
}

std::u16string text(const KoDbLookupRange& range)
{
    KoString out;
    range.ToString(out, nullptr);
    return out.kwszPtr();
}

// A text that does not parse is reported with its source, but the test goes on with whatever the
// range then holds.
KoDbLookupRange range(const char16_t* source)
{
    KoDbLookupRange result;
    EXPECT_TRUE(result.FromString(source, nullptr)) << std::string(KoString(source).kszPtr());
    return result;
}

// Equal ends make a singleton only if both are closed, so [3,3) is empty. An unbounded end is held
// open even when closed is asked for, hence (,5] from the default arguments.
TEST(LookupInterval, SetKeepsSingletonsOnlyWhenClosedAndNeverClosesAnUnboundedEnd)
{
    EXPECT_TRUE(interval(3, 3, true, false).IsEmpty());
    EXPECT_TRUE(interval(3, 3).IsSingleton());
    const KoDbLookupInterval below = interval(kBelow, 5);
    EXPECT_FALSE(below.IsBoundedBelow());
    EXPECT_FALSE(below.IsClosedBelow());
    EXPECT_EQ(below.Low(), kBelow);
    KoString out;
    below.ToString(out, nullptr);
    EXPECT_EQ(out, KoString(u"(,5]"));
    // Unbounded below lies below every number, negative ones too.
    EXPECT_FALSE(interval(kBelow, 0).IsEmpty());
    EXPECT_FALSE(interval(kBelow, -5).IsEmpty());
    EXPECT_TRUE(interval(kBelow, -5).Contains(-7, 1e-5));
    EXPECT_TRUE(interval(kBelow, -5) < interval(-10, 0));
}

TEST(LookupInterval, ContainmentAndIntersectionHonourTheTolerance)
{
    EXPECT_FALSE(interval(1, 2, true, false).Contains(2, 1e-5));
    EXPECT_TRUE(interval(1, 2).Contains(2, 1e-5));
    // The excess of 0.000009 is within the tolerance of 0.00001, so a closed end still takes the
    // number in.
    EXPECT_TRUE(interval(1, 2).Contains(2.000009, 1e-5));
    EXPECT_TRUE(interval(1, 2).Intersect(interval(2, 3), 1e-5).IsEmpty());
    // Two half-lines, both closed at 2, share just that number.
    const KoDbLookupInterval touch = interval(kBelow, 2).Intersect(interval(2, kAbove), 1e-5);
    EXPECT_TRUE(touch.IsSingleton());
    EXPECT_EQ(touch.Low(), 2);
    // The overlap runs from 1.999995 to an open 2 and is only 0.000005 wide, less than the
    // tolerance, so it counts as empty.
    EXPECT_TRUE(interval(1, 2, true, false).Intersect(interval(1.999995, 3), 1e-5).IsEmpty());
}

// Printing sorts by the low end, drops spaces and joins overlaps: 5 moves behind [1,2), and [0,10)
// with [5,20] becomes [0,20].
TEST(LookupRange, TextsReadAndPrint)
{
    struct Case
    {
        const char16_t* source;
        const char16_t* printed;
    };
    const Case cases[] = {
        {u"--", u"--"},
        {u"  5 , [1,2)  ", u"[1,2),5"},
        {u"5,7,[8,9)", u"5,7,[8,9)"},
        {u"[0,10),[5,20]", u"[0,20]"},
        {u"(,0]", u"(,0]"},
        {u"(,-5],[2,)", u"(,-5],[2,)"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(range(c.source)), std::u16string(c.printed)) << std::string(KoString(c.source).kszPtr());

    // Reversed ends, a closed bracket at an unbounded end, no bound at all and a wrong opening
    // bracket are refused. The range keeps its former content after a failed read.
    for (const char16_t* bad : {u"[5,2]", u"[,)", u"(,)", u"]1,2]"}) {
        KoDbLookupRange kept = range(u"3");
        EXPECT_FALSE(kept.FromString(bad, nullptr)) << std::string(KoString(bad).kszPtr());
        EXPECT_EQ(text(kept), std::u16string(u"3"));
    }
    KoDbLookupRange tooLong;
    // A number of 257 ones is about 1.1e256 and fits a double, so overflow does not account for
    // the refusal.
    EXPECT_FALSE(tooLong.FromString(KoString(std::u16string(257, u'1').c_str()), nullptr));
}

// The wide interval must absorb both others. Comparing only original neighbours would miss [3,4],
// which does not touch [1,2].
TEST(LookupRange, MergingRunsUntilNoIntervalsOverlap)
{
    const KoDbLookupRange merged = range(u"[0,100],[1,2],[3,4]");
    EXPECT_EQ(merged.intervals().length(), 1);
    EXPECT_TRUE(merged == range(u"[0,100]"));
}

TEST(LookupRange, SubsetEqualityAndIntersection)
{
    EXPECT_TRUE(range(u"5") <= range(u"[0,10)"));
    EXPECT_FALSE(range(u"10") <= range(u"[0,10)"));
    EXPECT_FALSE((range(u"[0,10)") * range(u"0")).IsEmpty());
    EXPECT_FALSE((range(u"[0,10)") * range(u"9.99")).IsEmpty());
    EXPECT_TRUE((range(u"[0,10)") * range(u"10")).IsEmpty());
    EXPECT_FALSE((range(u"5") * range(u"5.000001")).IsEmpty());
    EXPECT_FALSE((range(u"(,0]") * range(u"-3")).IsEmpty());
    // Each pair of intervals is intersected on its own: [0,5] with [4,8.5] gives [4,5], and [8,9]
    // with it gives [8,8.5].
    EXPECT_EQ(text(range(u"[0,5],[8,9]") * range(u"[4,8.5]")), std::u16string(u"[4,5],[8,8.5]"));
    double member = 0;
    EXPECT_TRUE(range(u"[1,2]").ArbitraryMember(member));
    // For [1,2] the member handed out is the upper end, and an empty range has none to give.
    EXPECT_EQ(member, 2);
    EXPECT_FALSE(KoDbLookupRange().ArbitraryMember(member));
}

TEST(LookupColumn, ANewColumnOffersCustomAndHasNoType)
{
    KoDbLookupColumnDesc column;
    EXPECT_EQ(column.unmatchedValue(), KoString(u"Custom"));
    EXPECT_EQ(column.propertyType(), KoDbEvalVariant::kNone);
    EXPECT_EQ(column.connectableId(), 0u);
    column.setConnectionName(u"UpdatedDistance");
    const KoDbLookupColumnDesc copy(column);
    EXPECT_EQ(copy.connectionName(), KoString(u"UpdatedDistance"));
}

} // namespace
