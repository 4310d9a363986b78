// Splits and explodes of 2D and 3D polylines while memory runs out, each allocation failing to null or throwing in
// turn. This program counts every allocation.

#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/geometry/linear/point3d.h>

#include "support/allocations/curve_sweep.h"
#include "support/old_polylines.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>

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

// A 3D polyline's explode answers eOk with a line per segment, or eOutOfMemory or the thrown shortage with the lines
// made before it kept in the caller's list, and leaves nothing else behind.
TEST(PolylineExplodeFailedAllocation, EveryLineOrAFailureLeavingNothingBehind)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoArray<KoGePoint3d> corners;
    for (const KoGePoint3d& point : {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 1), KoGePoint3d(4, 4, 2)})
        corners.append(point);
    KoDb3dPolyline spatial(KoDb::k3dSimplePoly, corners, true);
    ASSERT_EQ(spatial.setColorIndex(5), Tarn::eOk);
    // A scale of its own takes a line an array of optional values, which a sanitized build allocates apart.
    ASSERT_EQ(spatial.setLinetypeScale(2.0), Tarn::eOk);
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "failing to null" : "throwing");
        KoArray<KoDbEntity*> pieces;
        Tarn::ErrorStatus status = Tarn::eOk;
        std::int64_t live = 0;
        int failures = 0;
        sweepAllocations(
            nothrow,
            [&] {
                pieces = KoArray<KoDbEntity*>();
                live = threadLiveBlocks();
            },
            [&] {
                try {
                    status = spatial.explode(pieces);
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                }
            },
            [&](bool fired) {
                if (status == Tarn::eOk) {
                    EXPECT_EQ(pieces.length(), 3);
                } else {
                    ++failures;
                    EXPECT_TRUE(fired);
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                    EXPECT_LT(pieces.length(), 3);
                }
                for (KoDbEntity* piece : pieces) {
                    EXPECT_EQ(piece->colorIndex(), 5);
                    EXPECT_EQ(piece->linetypeScale(), 2.0);
                }
                deleteEntities(pieces);
                EXPECT_EQ(threadLiveBlocks(), live) << "left behind";
            });
        EXPECT_GT(failures, 0);
    }
}

} // namespace
