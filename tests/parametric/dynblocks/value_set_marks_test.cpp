/*
 * Checks the distances at which increment marks are placed for a parameter's value set, and the
 * cases in which there are none.
 */
#include <kodb/parametric/dynblocks/param_value_set.h>

#include "parametric/dynblocks/parameters/value_set_marks.h"

#include <gtest/gtest.h>

namespace {

using kodb::dynblocks::incrementMarkDistances;

TEST(ValueSetMarks, IncrementMarksStartAtTheFirstStepAboveTheMinimum)
{
    KoDbBlockParamValueSet set;
    set.setIncrement(3);
    set.setMinimum(2);
    set.setMaximum(10);
    // Steps are counted from 0, not from the minimum: 3, 6 and 9 lie between 2 and 10, where
    // counting from 2 would give 2, 5 and 8.
    const std::vector<double> marks = incrementMarkDistances(set, 0, 100);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0], 3);
    EXPECT_EQ(marks[2], 9);
    set.setMinimum(3);
    EXPECT_EQ(incrementMarkDistances(set, 0, 100).front(), 3);

    // Without a maximum they run for the width beyond the first step.
    KoDbBlockParamValueSet open;
    open.setIncrement(2);
    const std::vector<double> run = incrementMarkDistances(open, 1, 5);
    ASSERT_EQ(run.size(), 3u);
    EXPECT_EQ(run[0], 1);
    EXPECT_EQ(run[2], 5);
}

TEST(ValueSetMarks, StepsTooFineToSeeOrLostInTheValuesDrawNothing)
{
    KoDbBlockParamValueSet fine;
    fine.setIncrement(1e-300);
    fine.setMaximum(10);
    EXPECT_TRUE(incrementMarkDistances(fine, 0, 10).empty());
    // Doubles near 1e17 are 16 apart, so adding 1e-3, or even the 1 in the maximum, changes
    // nothing and the steps would not advance.
    KoDbBlockParamValueSet lost;
    lost.setIncrement(1e-3);
    lost.setMinimum(1e17);
    lost.setMaximum(1e17 + 1);
    EXPECT_TRUE(incrementMarkDistances(lost, 1e17, 10).empty());
}

} // namespace
