/*
 * Tests the set of legal values of a parameter: limits, increments, an explicit list, and their
 * angular variants. Setters keep the limits consistent among themselves, and legality checks and
 * snapping take a base value from which the increments count. The last test files a set in binary
 * form and reads it back.
 */
#include <kodb/parametric/dynblocks/param_value_set.h>

#include "database/filers/binary/memory_filer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

KoArray<double> values(std::initializer_list<double> list)
{
    KoArray<double> result;
    for (const double value : list)
        result.append(value);
    return result;
}

TEST(ValueSet, ANewSetKeepsValuesFromGoingNegativeAndTheMinimumStaysOn)
{
    KoDbBlockParamValueSet set;
    EXPECT_TRUE(set.useMinimum());
    EXPECT_EQ(set.minimum(), 0.0);
    EXPECT_FALSE(set.valueIsLegal(-1, 0));
    EXPECT_TRUE(set.valueIsLegal(5, 0));
    // Without a value list the minimum cannot be switched off, and a negative one becomes 0. An
    // increment of 0 does not switch increments on.
    set.setUseMinimum(false);
    EXPECT_TRUE(set.useMinimum());
    set.setMinimum(-2);
    set.setIncrement(0);
    EXPECT_EQ(set.minimum(), 0.0);
    EXPECT_FALSE(set.useIncrement());
    set.setUseValueList(true);
    EXPECT_FALSE(set.useMinimum());
}

TEST(ValueSet, LimitsAreKeptInOrder)
{
    KoDbBlockParamValueSet set;
    set.setMinimum(5);
    set.setMaximum(3, false);
    // Switching on a maximum of 3 below the minimum of 5 resets the minimum to 0, still in use.
    set.setUseMaximum(true);
    EXPECT_EQ(set.minimum(), 0.0);
    EXPECT_TRUE(set.useMinimum());

    KoDbBlockParamValueSet close;
    close.setMaximum(3, false);
    close.setMinimum(3.0000005);
    // The limits differ by less than the tolerance, so the maximum is raised to the minimum
    // instead of the minimum being reset.
    close.setUseMaximum(true);
    EXPECT_EQ(close.maximum(), 3.0000005);

    KoDbBlockParamValueSet angle;
    angle.setAngular(true);
    // A full turn is kept as given and not reduced to 0, and 0 is not turned into a full turn.
    angle.setMaximum(2 * kPi);
    EXPECT_EQ(angle.maximum(), 2 * kPi);
    angle.setMaximum(0);
    EXPECT_EQ(angle.maximum(), 0.0);
}

TEST(ValueSet, ClosestLegalValueOfIncrementsAndLists)
{
    KoDbBlockParamValueSet odd;
    odd.setIncrement(2);
    odd.setMinimum(4);
    // Steps count from the base 1, so they are 1, 3, 5; the first one not below 4 is 5.
    EXPECT_EQ(odd.closestLegalValue(0, 1), 5);
    odd.setMinimum(5);
    EXPECT_EQ(odd.closestLegalValue(0, 1), 5);

    KoDbBlockParamValueSet tenth;
    tenth.setIncrement(0.1);
    // In doubles 3 * 0.1 is not quite 0.3. The exact comparison shows that the result is computed
    // as a number of steps times the increment.
    EXPECT_EQ(tenth.closestLegalValue(0.3, 0), 3 * 0.1);

    // A step beyond the maximum is not legal: the nearest step inside both limits is taken.
    KoDbBlockParamValueSet bounded;
    bounded.setIncrement(4);
    bounded.setMinimum(0);
    bounded.setMaximum(10.5);
    // Plain rounding of 10.4 / 4 gives step 3, which is 12 and beyond 10.5, so step 2 is taken.
    EXPECT_EQ(bounded.closestLegalValue(10.4, 0), 8);
    EXPECT_EQ(bounded.closestLegalValue(5.9, 0), 4);
    EXPECT_EQ(bounded.closestLegalValue(6.1, 0), 8);

    KoDbBlockParamValueSet list;
    list.setValueList(values({2, 4, 6}));
    EXPECT_EQ(list.closestLegalValue(4.9, 0), 4);
    EXPECT_EQ(list.closestLegalValue(5.1, 0), 6);
    // The result 0 is not in the list, yet it is returned, being nearer to 0.5 than the first
    // entry 2.
    EXPECT_EQ(list.closestLegalValue(0.5, 0), 0);
}

TEST(ValueSet, AWrappingAngularRange)
{
    KoDbBlockParamValueSet set;
    set.setAngular(true);
    // A minimum above the maximum means that the range passes through 0, from 270 to 90 degrees.
    // The value pi lies equally far from both limits, and the maximum wins.
    set.setMinimum(3 * kPi / 2);
    set.setMaximum(kPi / 2);
    EXPECT_TRUE(set.valueIsLegal(kPi / 4, 0));
    EXPECT_TRUE(set.valueIsLegal(7 * kPi / 4, 0));
    EXPECT_FALSE(set.valueIsLegal(kPi, 0));
    EXPECT_EQ(set.closestLegalValue(kPi, 0), kPi / 2);
}

TEST(ValueSet, AngularIncrementsStepFromTheBase)
{
    KoDbBlockParamValueSet set;
    set.setAngular(true);
    set.setIncrement(kPi / 2);
    EXPECT_NEAR(set.closestLegalValue(0.8, 0), kPi / 2, 1e-12);
    // The nearest step to 6.1 is the full turn, which is returned as 0.
    EXPECT_NEAR(set.closestLegalValue(6.1, 0), 0.0, 1e-12);
}

TEST(ValueSet, WideningAndTheSortedList)
{
    KoDbBlockParamValueSet set;
    set.setMaximum(5);
    // A value beyond a maximum in use widens it; a set without one does not gain it.
    set.updateValue(7);
    EXPECT_EQ(set.maximum(), 7);
    KoDbBlockParamValueSet open;
    open.updateValue(7);
    EXPECT_FALSE(open.useMaximum());

    KoDbBlockParamValueSet list;
    list.setValueList(values({6, 4, 2}));
    // The given value replaces the entry 4, which it matches within tolerance, so the length stays
    // 3. With the list switched off, the order is left as stored.
    const KoArray<double> sorted = list.sortedValueListIncluding(4.0000001);
    ASSERT_EQ(sorted.length(), 3);
    EXPECT_EQ(sorted[0], 2);
    EXPECT_EQ(sorted[1], 4.0000001);
    EXPECT_EQ(sorted[2], 6);
    list.setUseValueList(false);
    EXPECT_EQ(list.sortedValueListIncluding(4.0000001)[0], 6);
}

TEST(ValueSet, BinaryFilingKeepsFlagsLimitsAndList)
{
    KoDbBlockParamValueSet set;
    set.setAngular(true);
    set.setAngDir(true);
    set.setMinimum(0.5);
    set.setMaximum(2.5);
    // Stores the list without switching it on, so filing has to keep the entries and the cleared
    // flag separately.
    set.setValueList(values({1, 2}), false);
    KoDbMemoryZsfFiler filer;
    ASSERT_EQ(set.zsfOutFieldsHelper(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbBlockParamValueSet read;
    ASSERT_EQ(read.zsfInFieldsHelper(&filer), Tarn::eOk);
    EXPECT_TRUE(read.angDir());
    EXPECT_TRUE(read.useMinimum() && read.useMaximum());
    EXPECT_FALSE(read.useValueList());
    EXPECT_EQ(read.minimum(), 0.5);
    EXPECT_EQ(read.maximum(), 2.5);
    EXPECT_EQ(read.valueList().length(), 2);
}

} // namespace
