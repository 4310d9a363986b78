// Offsets and splits of lines, rays and construction lines whose caller's list cannot grow: the answer is
// eOutOfMemory, or eOk with every curve.

#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "support/allocations/curve_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace kodb::test;

// A line, a ray and a construction line along the X axis, and the points and parameters to split them at.
class LinearCurveFailedAllocation : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!kCountsAllocations)
            GTEST_SKIP() << "allocations are not counted in this build";
        ASSERT_EQ(ray.setBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
        ASSERT_EQ(ray.setUnitDir(KoGeVector3d::kXAxis), Tarn::eOk);
        ASSERT_EQ(xline.setBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
        ASSERT_EQ(xline.setUnitDir(KoGeVector3d::kXAxis), Tarn::eOk);
        for (const double x : {2.0, 5.0, 7.0}) {
            points.append(KoGePoint3d(x, 0, 0));
            params.append(x);
        }
    }

    TestHost host;
    const KoDbLine line{KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)};
    KoDbRay ray;
    KoDbXline xline;
    KoGePoint3dArray points;
    KoGeDoubleArray params;
};

TEST_F(LinearCurveFailedAllocation, OffsetsAndSplitsAreWholeOrAFailure)
{
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
        int curves;
    } calls[] = {
        {"line offset", [&](KoDbVoidPtrArray& out) { return line.getOffsetCurves(1.0, out); }, 1},
        {"line offset by a normal",
         [&](KoDbVoidPtrArray& out) { return line.getOffsetCurvesGivenPlaneNormal(KoGeVector3d::kZAxis, 1.0, out); },
         1},
        {"line split at points", [&](KoDbVoidPtrArray& out) { return line.getSplitCurves(points, out); }, 4},
        {"line split at parameters", [&](KoDbVoidPtrArray& out) { return line.getSplitCurves(params, out); }, 4},
        {"ray offset", [&](KoDbVoidPtrArray& out) { return ray.getOffsetCurves(1.0, out); }, 1},
        {"ray split", [&](KoDbVoidPtrArray& out) { return ray.getSplitCurves(points, out); }, 4},
        {"ray split at parameters", [&](KoDbVoidPtrArray& out) { return ray.getSplitCurves(params, out); }, 4},
        {"construction line offset",
         [&](KoDbVoidPtrArray& out) { return xline.getOffsetCurvesGivenPlaneNormal(KoGeVector3d::kZAxis, 1.0, out); },
         1},
        {"construction line split", [&](KoDbVoidPtrArray& out) { return xline.getSplitCurves(points, out); }, 4},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        KoDbVoidPtrArray curves;
        EXPECT_GT(sweepPieceLists(curves, call.curves, call.run, deleteCurves), 0);
    }
}

// A split that fails for want of memory, by answer or by throw, hands out none of its pieces: the caller's list
// holds what it held, and no piece is left behind.
TEST_F(LinearCurveFailedAllocation, AFailedSplitHandsOutNoPiece)
{
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
    } calls[] = {
        {"line", [&](KoDbVoidPtrArray& out) { return line.getSplitCurves(points, out); }},
        {"ray", [&](KoDbVoidPtrArray& out) { return ray.getSplitCurves(points, out); }},
        {"construction line", [&](KoDbVoidPtrArray& out) { return xline.getSplitCurves(points, out); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_GT(sweepHandedCurves(call.run, OnFailure::asItCame), 0);
    }
}

} // namespace
