// Splits of 2D and 3D polylines while memory runs out, each allocation failing to null or throwing in turn. This
// program counts every allocation.

#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/geometry/linear/point3d.h>

#include "support/allocations/curve_sweep.h"
#include "support/old_polylines.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kodb::test;

// A 3D polyline's split answers eOk with every piece or a failure with none of them; a 2D polyline's keeps the pieces
// made before its failure, and both leave nothing else behind. Before, a vertex or a piece that found no room was
// dropped with eOk, the piece leaked.
TEST(PolylineSplitFailedAllocation, EveryPieceOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoArray<KoGePoint3d> corners;
    for (const KoGePoint3d& point :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 1), KoGePoint3d(4, 4, 2), KoGePoint3d(0, 4, 3), KoGePoint3d(0, 8, 4)})
        corners.append(point);
    const KoDb3dPolyline spatial(KoDb::k3dSimplePoly, corners, false);
    const std::unique_ptr<KoDb2dPolyline> flat = make({{0, 0}, {4, 0, 0.4}, {8, 2}, {8, 6}, {2, 5}});
    KoGeDoubleArray params;
    for (const double t : {0.5, 1.5, 2.0, 3.25})
        params.append(t);
    KoGePoint3dArray onSpatial;
    KoGePoint3dArray onFlat;
    for (const double t : params) {
        KoGePoint3d point;
        ASSERT_EQ(spatial.getPointAtParam(t, point), Tarn::eOk);
        onSpatial.append(point);
        ASSERT_EQ(flat->getPointAtParam(t, point), Tarn::eOk);
        onFlat.append(point);
    }
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
        OnFailure onFailure;
    } calls[] = {
        {"3D at parameters", [&](KoDbVoidPtrArray& out) { return spatial.getSplitCurves(params, out); },
         OnFailure::asItCame},
        {"3D at points", [&](KoDbVoidPtrArray& out) { return spatial.getSplitCurves(onSpatial, out); },
         OnFailure::asItCame},
        {"2D at parameters", [&](KoDbVoidPtrArray& out) { return flat->getSplitCurves(params, out); },
         OnFailure::madeKept},
        {"2D at points", [&](KoDbVoidPtrArray& out) { return flat->getSplitCurves(onFlat, out); }, OnFailure::madeKept},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_GT(sweepHandedCurves(call.run, call.onFailure), 0);
    }
}

} // namespace
