// Offsets and splits of lines, rays and construction lines whose caller's list cannot grow: the answer is
// eOutOfMemory, or eOk with every curve.

#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "support/allocations/nothrow_sweep.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

namespace {

using namespace kodb::test;

TEST(LinearCurveFailedAllocation, OffsetsAndSplitsAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    const KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0));
    KoDbRay ray;
    ASSERT_EQ(ray.setBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
    ASSERT_EQ(ray.setUnitDir(KoGeVector3d::kXAxis), Tarn::eOk);
    KoDbXline xline;
    ASSERT_EQ(xline.setBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
    ASSERT_EQ(xline.setUnitDir(KoGeVector3d::kXAxis), Tarn::eOk);
    KoGePoint3dArray points;
    for (const double x : {2.0, 5.0, 7.0})
        points.append(KoGePoint3d(x, 0, 0));
    KoGeDoubleArray params;
    for (const double t : {2.0, 5.0, 7.0})
        params.append(t);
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
TEST(LinearCurveFailedAllocation, AFailedSplitHandsOutNoPiece)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    const KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0));
    KoDbRay ray;
    ASSERT_EQ(ray.setBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
    ASSERT_EQ(ray.setUnitDir(KoGeVector3d::kXAxis), Tarn::eOk);
    KoDbXline xline;
    ASSERT_EQ(xline.setBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
    ASSERT_EQ(xline.setUnitDir(KoGeVector3d::kXAxis), Tarn::eOk);
    KoGePoint3dArray points;
    for (const double x : {2.0, 5.0, 7.0})
        points.append(KoGePoint3d(x, 0, 0));
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
    } calls[] = {
        {"line", [&](KoDbVoidPtrArray& out) { return line.getSplitCurves(points, out); }},
        {"ray", [&](KoDbVoidPtrArray& out) { return ray.getSplitCurves(points, out); }},
        {"construction line", [&](KoDbVoidPtrArray& out) { return xline.getSplitCurves(points, out); }},
    };
    KoDbLine held;
    for (const auto& call : calls)
        for (const bool nothrow : {true, false}) {
            SCOPED_TRACE(testing::Message() << call.name << (nothrow ? ", answered" : ", thrown"));
            KoDbVoidPtrArray curves;
            Tarn::ErrorStatus status = Tarn::eOk;
            bool threw = false;
            std::int64_t liveBefore = 0;
            int failures = 0;
            sweepAllocations(
                nothrow,
                [&] {
                    curves = KoDbVoidPtrArray();
                    curves.setGrowLength(1);
                    curves.append(&held);
                    liveBefore = threadLiveBlocks();
                },
                [&] {
                    threw = false;
                    try {
                        status = call.run(curves);
                    } catch (const std::bad_alloc&) {
                        threw = true;
                    }
                },
                [&](bool) {
                    if (!threw && status == Tarn::eOk) {
                        EXPECT_EQ(curves.length(), 5);
                        for (int i = 1; i < curves.length(); ++i)
                            delete static_cast<KoDbEntity*>(curves[i]);
                        return;
                    }
                    ++failures;
                    if (!threw) {
                        EXPECT_EQ(status, Tarn::eOutOfMemory);
                    }
                    ASSERT_EQ(curves.length(), 1);
                    EXPECT_EQ(curves[0], &held);
                    EXPECT_EQ(threadLiveBlocks(), liveBefore) << "a piece left behind";
                });
            EXPECT_GT(failures, 0);
        }
}

} // namespace
