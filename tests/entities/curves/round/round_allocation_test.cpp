// Offsets and splits of arcs, circles and ellipses under a shortage: the answer is eOutOfMemory, or eOk with every
// curve; before, a curve that found no room was dropped and leaked, and the call answered eOk. This program counts
// every allocation.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "support/allocations/curve_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace kodb::test;

TEST(RoundCurveFailedAllocation, OffsetsAndSplitsAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    const KoDbArc arc(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0, 0.0, 3.0);
    const KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0);
    KoGeDoubleArray params;
    for (int at = 0; at < 12; ++at)
        params.append(at * 0.5);
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
        int curves;
    } calls[] = {
        {"arc offset", [&](KoDbVoidPtrArray& out) { return arc.getOffsetCurves(0.5, out); }, 1},
        {"circle offset", [&](KoDbVoidPtrArray& out) { return circle.getOffsetCurves(0.5, out); }, 1},
        {"circle split", [&](KoDbVoidPtrArray& out) { return circle.getSplitCurves(params, out); }, 12},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        KoDbVoidPtrArray curves;
        EXPECT_GT(sweepPieceLists(curves, call.curves, call.run, deleteCurves), 0);
    }
}

// Splits and offsets of arcs, circles and ellipses, each allocation failing to null or throwing in turn: eOk with
// every piece, or a failure with nothing left behind and, but for the splits of arcs and ellipses, which keep the
// pieces made before a failure, none of the pieces handed out; before, an arc's or an ellipse's piece that found no
// room leaked and was left out with eOk, a piece made before a throw leaked, and an ellipse's split point that found
// none was dropped.
TEST(RoundCurveFailedAllocation, EveryPieceIsHandedOverOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    const KoDbArc arc(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0, 0.0, 3.0);
    const KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0);
    const KoDbEllipse ellipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(4, 0, 0), 0.5, 0.0, 3.0);
    KoGeDoubleArray params;
    for (int at = 1; at < 6; ++at)
        params.append(at * 0.5);
    const auto pointsOn = [&](const KoDbCurve& curve) {
        KoGePoint3dArray points;
        for (const double param : params) {
            KoGePoint3d point;
            EXPECT_EQ(curve.getPointAtParam(param, point), Tarn::eOk);
            points.append(point);
        }
        return points;
    };
    const KoGePoint3dArray onArc = pointsOn(arc);
    const KoGePoint3dArray onCircle = pointsOn(circle);
    const KoGePoint3dArray onEllipse = pointsOn(ellipse);
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
        OnFailure onFailure = OnFailure::asItCame;
    } calls[] = {
        {"arc split at parameters", [&](KoDbVoidPtrArray& out) { return arc.getSplitCurves(params, out); },
         OnFailure::madeKept},
        {"arc split at points", [&](KoDbVoidPtrArray& out) { return arc.getSplitCurves(onArc, out); },
         OnFailure::madeKept},
        {"arc offset", [&](KoDbVoidPtrArray& out) { return arc.getOffsetCurves(0.5, out); }},
        {"circle split at parameters", [&](KoDbVoidPtrArray& out) { return circle.getSplitCurves(params, out); }},
        {"circle split at points", [&](KoDbVoidPtrArray& out) { return circle.getSplitCurves(onCircle, out); }},
        {"circle offset", [&](KoDbVoidPtrArray& out) { return circle.getOffsetCurves(0.5, out); }},
        {"ellipse split at parameters", [&](KoDbVoidPtrArray& out) { return ellipse.getSplitCurves(params, out); },
         OnFailure::madeKept},
        {"ellipse split at points", [&](KoDbVoidPtrArray& out) { return ellipse.getSplitCurves(onEllipse, out); },
         OnFailure::madeKept},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_GT(sweepHandedCurves(call.run, call.onFailure), 0);
    }
}

// An ellipse's offset fits a spline through thousands of allocations, too many to fail each in turn: the list's
// growth, its last, fails alone. The answer is eOutOfMemory with no curve left over; before, eOk with none given.
TEST(RoundCurveFailedAllocation, AnEllipseOffsetTheListCannotHoldIsAShortage)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    const KoDbEllipse ellipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(4, 0, 0), 0.5, 0.0, 3.0);
    KoDbVoidPtrArray curves;
    std::int64_t nulled = 0;
    {
        const ScopedNothrowAllocationFault counting(0);
        ASSERT_EQ(ellipse.getOffsetCurves(0.25, curves), Tarn::eOk);
        nulled = ScopedNothrowAllocationFault::seen();
    }
    ASSERT_EQ(curves.length(), 1);
    deleteCurves(curves);
    curves = KoDbVoidPtrArray();
    const std::int64_t live = threadLiveBlocks();
    {
        const ScopedNothrowAllocationFault fault(nulled);
        EXPECT_EQ(ellipse.getOffsetCurves(0.25, curves), Tarn::eOutOfMemory);
        EXPECT_TRUE(fault.failed());
    }
    EXPECT_EQ(curves.length(), 0);
    EXPECT_EQ(threadLiveBlocks(), live) << "the offset left behind";
}

} // namespace
