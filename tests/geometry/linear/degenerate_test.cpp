/*
 * Feeds zero, subnormal, infinite and NaN input to vectors, planes, blocks, matrices and
 * intervals, and expects an error status, a false result or finite numbers. A second test checks
 * that the global tolerance and the exact-offset switch are held per thread.
 */
#include <kodb/geometry/linear/bound_block3d.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/util.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

bool finite(const KoGeVector3d& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Input that is zero, not finite or out of range fails, or answers something finite; it never hangs.
TEST(KoGeDegenerateInput, FailsInsteadOfGivingNaN)
{
    // The value 1e-320 is not zero, but its square underflows to 0, so a length taken from squares
    // cannot be divided by.
    for (const KoGeVector3d& v :
         {KoGeVector3d(), KoGeVector3d(nan, 0, 0), KoGeVector3d(inf, 0, 0), KoGeVector3d(1e-320, 0, 0)}) {
        KoGeVector3d copy = v;
        EXPECT_EQ(copy.normalizeOrFail(), Tarn::eDegenerateGeometry) << v.x;
        KoGePlane plane;
        EXPECT_EQ(plane.set(KoGePoint3d(), v), Tarn::eDegenerateGeometry) << v.x;
        EXPECT_TRUE(finite(plane.normal()));
        KoGeBoundBlock3d block;
        // A zero edge is legal, as it makes a flat block, so failure is demanded just for the
        // infinite and NaN vectors.
        if (!std::isfinite(v.x)) {
            EXPECT_EQ(block.set(KoGePoint3d(), v, KoGeVector3d::kYAxis, KoGeVector3d::kZAxis),
                      Tarn::eDegenerateGeometry);
        }
        KoGeMatrix3d m;
        KoGeVector3d normal = v;
        double elevation = 0.0;
        KoGeMatrix2d local;
        if (!std::isfinite(v.x) || v.isZeroLength()) {
            EXPECT_EQ(m.convertToLocal(normal, elevation, local), Tarn::eDegenerateGeometry) << v.x;
        }
        const KoGeVector3d axis = v.perpVector();
        EXPECT_TRUE(finite(axis)) << v.x;
    }

    KoGeMatrix3d m;
    m.entry[2][1] = inf;
    KoGeMatrix3d result;
    EXPECT_EQ(m.inverse(result), Tarn::eDegenerateGeometry);
    KoGeMatrix2d m2;
    m2.entry[0][0] = nan;
    EXPECT_EQ(m2.invert(), Tarn::eDegenerateGeometry);

    KoGePoint3dArray points;
    points.append(KoGePoint3d(inf, 0, 0));
    points.append(KoGePoint3d(0, 0, 0));
    KoGePlane plane;
    EXPECT_EQ(KoGeUtil::getPlaneDefinedBy(points, plane, 1e-10), KoGeUtil::kNonCoplanar);
    EXPECT_TRUE(finite(plane.normal()));

    // The value is set anew for each period because it is passed to be adjusted in place. With
    // 1e-300 the number of periods to step over would be 1e600, beyond the range of a double.
    for (double period : {0.0, -1.0, nan, 1e-300}) {
        double value = 1e300;
        EXPECT_FALSE(KoGeInterval(0.0, 1.0).isPeriodicallyOn(period, value)) << period;
    }
    double value = inf;
    EXPECT_FALSE(KoGeInterval(0.0, 1.0).isPeriodicallyOn(1.0, value));
}

} // namespace

// The tolerance and the exact-offset switch are each thread's own: a change on one thread is not seen on another,
// and a new thread starts from the defaults.
TEST(GeometryContext, TheToleranceAndTheExactOffsetSwitchAreEachThreadsOwn)
{
    const KoGeTol before = KoGeContext::gTol;
    KoGeContext::gTol = KoGeTol(1e-3, 1e-4);
    KoGeUtil::exactOffset = 1;
    KoGeTol seen;
    // Starting from -1 shows that the 0 expected below was really read on the other thread.
    std::int16_t exact = -1;
    std::thread other([&] {
        seen = KoGeContext::gTol;
        exact = KoGeUtil::exactOffset;
        KoGeContext::gTol = KoGeTol(0.5, 0.5);
    });
    // The join must come before seen and exact are read, since the other thread writes both.
    other.join();
    EXPECT_EQ(seen, KoGeTol());
    EXPECT_EQ(exact, 0);
    EXPECT_EQ(KoGeContext::gTol, KoGeTol(1e-3, 1e-4)) << "the other thread's change stays there";
    // Both settings outlive the test on this thread, so they are put back for whatever runs next.
    // The checks above use EXPECT, which carries on after a failure, so these lines are still
    // reached.
    KoGeContext::gTol = before;
    KoGeUtil::exactOffset = 0;
}
