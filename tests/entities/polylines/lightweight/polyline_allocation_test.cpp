// A polyline's split whose caller's list cannot grow: the answer is eOutOfMemory, or eOk with every piece; before, a
// piece that found no room was dropped and leaked, and the split answered eOk. This program counts every
// allocation.

#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/linear/point2d.h>

#include "support/allocations/nothrow_sweep.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace kodb::test;

TEST(PolylineFailedAllocation, SplitsAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbPolyline polyline;
    for (unsigned int at = 0; at < 14; ++at)
        ASSERT_EQ(polyline.addVertexAt(at, KoGePoint2d(at * 2.0, at % 2)), Tarn::eOk);
    KoGeDoubleArray params;
    for (int at = 1; at < 13; ++at)
        params.append(at);
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
    } calls[] = {
        {"split", [&](KoDbVoidPtrArray& out) { return polyline.getSplitCurves(params, out); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        KoDbVoidPtrArray curves;
        ASSERT_EQ(call.run(curves), Tarn::eOk);
        const int whole = curves.length();
        deleteCurves(curves);
        EXPECT_GT(sweepPieceLists(curves, whole, call.run, deleteCurves), 0);
    }
}

} // namespace
