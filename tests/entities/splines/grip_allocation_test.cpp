// The grips and stretch points of splines and helices whose caller's list cannot grow: eOk with all of them, or
// eOutOfMemory with the list as it came; before, a point that found no room was left out with eOk, and a helix's
// grip data that found none leaked. This program counts every allocation.

#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>

#include "support/allocations/grip_sweep.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test;

TEST(SplineGripsFailedAllocation, EveryGripIsGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoGePoint3dArray fits;
    for (int i = 0; i < 5; ++i)
        fits.append(KoGePoint3d(i, i % 2, 0));
    const KoDbSpline spline(fits);
    KoDbHelix helix;
    ASSERT_EQ(helix.setTopRadius(2.0), Tarn::eOk);
    ASSERT_EQ(helix.createHelix(), Tarn::eOk);
    EXPECT_GT(sweepGripPoints(spline), 0);
    EXPECT_GT(sweepGripPoints(helix), 0);
    EXPECT_GT(sweepGripData(helix), 0);
}

} // namespace
