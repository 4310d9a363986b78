// Offsets and splits of arcs and circles whose caller's list cannot grow: the answer is eOutOfMemory, or eOk with
// every curve; before, a curve that found no room was dropped and leaked, and the call answered eOk. This program
// counts every allocation.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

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

} // namespace
