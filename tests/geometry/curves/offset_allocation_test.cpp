// Curves while memory runs out: what an offset makes is handed out whole or freed again, stored fit data are new or
// as they were, and the parameters where a curve breaks are all given or the shortage thrown.

#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/curves/polyline3d.h>

#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <utility>

namespace {

using namespace kodb::test;

// A square offset outward with each corner kind while each allocation in turn throws: eOk with one closed curve of
// eight pieces, or the throw, and nothing left behind either way. Before, a chamfer made for a corner was lost when
// its list of straight segments could not grow.
TEST(TrimmedOffsetFailedAllocation, AnOffsetThatThrowsLeavesNothingBehind)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoGeCurve3dArray sides;
    const KoGePoint3d corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    for (int i = 0; i < 4; ++i)
        sides.append(new KoGeLineSeg3d(corners[i], corners[(i + 1) % 4]));
    const KoGeCompositeCurve3d square(sides);
    for (const KoGe::OffsetCrvExtType kind : {KoGe::kChamfer, KoGe::kFillet, KoGe::kExtend}) {
        SCOPED_TRACE(kind);
        std::int64_t liveBefore = 0;
        KoGeCurve3dArray offsets;
        Tarn::ErrorStatus status = Tarn::eOk;
        bool threw = false;
        int throws = 0;
        sweepAllocations(
            false,
            [&] {
                offsets = KoGeCurve3dArray();
                liveBefore = threadLiveBlocks();
            },
            [&] {
                threw = false;
                try {
                    status = square.getTrimmedOffset(-1.0, KoGeVector3d::kZAxis, offsets, kind);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            },
            [&](bool) {
                if (threw) {
                    ++throws;
                    EXPECT_TRUE(offsets.isEmpty());
                } else if (status == Tarn::eOk) {
                    ASSERT_EQ(offsets.length(), 1);
                    EXPECT_TRUE(offsets[0]->isClosed());
                }
                for (KoGeCurve3d* curve : offsets)
                    delete curve;
                offsets = KoGeCurve3dArray();
                EXPECT_EQ(threadLiveBlocks(), liveBefore) << "left behind";
            });
        EXPECT_GT(throws, 0);
    }
}

// Fit data stored as read, while each allocation in turn throws: the curve keeps its fit points and their parameters
// as they were, with or without fit data before, or takes the new ones whole.
TEST(CurveFitDataFailedAllocation, StoredFitDataAreNewOrAsTheyWere)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoGePoint3dArray oldPoints;
    KoGeDoubleArray oldParams;
    for (int i = 0; i < 3; ++i) {
        oldPoints.append(KoGePoint3d(i, 0, 0));
        oldParams.append(i);
    }
    KoGePoint3dArray newPoints;
    KoGeDoubleArray newParams;
    for (int i = 0; i < 5; ++i) {
        newPoints.append(KoGePoint3d(i, 1, 0));
        newParams.append(i * 0.25);
    }
    KoGePoint3dArray controls;
    for (int i = 0; i < 4; ++i)
        controls.append(KoGePoint3d(i, i % 2, 0));
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    for (const bool hadFit : {true, false}) {
        SCOPED_TRACE(hadFit ? "with fit data before" : "without fit data before");
        std::unique_ptr<KoGeNurbCurve3d> curve;
        bool threw = false;
        int throws = 0;
        sweepAllocations(
            false,
            [&] {
                curve = std::make_unique<KoGeNurbCurve3d>(3, KoGeKnotVector(8, knots), controls);
                if (hadFit)
                    curve->setFitDataOnly(oldPoints, oldParams, KoGeVector3d::kXAxis, KoGeVector3d::kXAxis, true, true,
                                          0.5);
            },
            [&] {
                threw = false;
                try {
                    curve->setFitDataOnly(newPoints, newParams, KoGeVector3d::kYAxis, KoGeVector3d::kYAxis, false,
                                          false, 0.0);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            },
            [&](bool) {
                throws += threw ? 1 : 0;
                const bool kept = threw;
                ASSERT_EQ(curve->hasFitData(), !kept || hadFit);
                if (kept && !hadFit)
                    return;
                KoGePoint3dArray points;
                KoGeDoubleArray params;
                KoGeTol tolerance;
                bool tangents = false;
                KoGeVector3d start;
                KoGeVector3d end;
                ASSERT_TRUE(curve->getFitData(points, tolerance, tangents, start, end));
                ASSERT_TRUE(curve->getFitParams(params));
                EXPECT_EQ(points, kept ? oldPoints : newPoints);
                EXPECT_EQ(params, kept ? oldParams : newParams);
                EXPECT_EQ(tangents, kept);
            });
        EXPECT_GT(throws, 0);
    }
}

// The break parameters of curves, and a spline's C1 and G1 discontinuities, while each allocation that answers null
// fails in turn: the whole list, or std::bad_alloc with the list empty. Before, a parameter that found no room was
// left out, so that a corner passed for a smooth joint.
TEST(BreakParamsFailedAllocation, TheParametersAreWholeOrTheShortageIsThrown)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // A polyline of corners joined to a spline with two corners of its own.
    KoGeNurbCurve3d joined(KoGeLineSeg3d(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    for (const auto& [from, to] :
         {std::pair{KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 0)}, std::pair{KoGePoint3d(1, 1, 0), KoGePoint3d(1, 3, 0)},
          std::pair{KoGePoint3d(1, 3, 0), KoGePoint3d(2, 3, 0)}})
        ASSERT_EQ(joined.joinWith(KoGeNurbCurve3d(KoGeLineSeg3d(from, to))), Tarn::eOk);
    KoGePoint3dArray zigzag;
    for (int i = -11; i <= 0; ++i)
        zigzag.append(KoGePoint3d(i, -i % 2, 0));
    KoGeCurve3dArray pieces;
    pieces.append(new KoGePolyline3d(zigzag));
    pieces.append(new KoGeNurbCurve3d(joined));
    const KoGeCompositeCurve3d composite(pieces);
    const struct
    {
        const char* name;
        std::function<void(KoGeDoubleArray&)> query;
    } queries[] = {
        {"spline breaks", [&](KoGeDoubleArray& params) { joined.getBreakParams(params); }},
        {"C1", [&](KoGeDoubleArray& params) { joined.getParamsOfC1Discontinuity(params); }},
        {"G1", [&](KoGeDoubleArray& params) { joined.getParamsOfG1Discontinuity(params); }},
        {"composite breaks", [&](KoGeDoubleArray& params) { composite.getBreakParams(params); }},
    };
    for (const auto& query : queries) {
        SCOPED_TRACE(query.name);
        KoGeDoubleArray whole;
        query.query(whole);
        ASSERT_GE(whole.length(), 2);
        KoGeDoubleArray params;
        bool threw = false;
        int throws = 0;
        sweepNothrowAllocations([&] { params = KoGeDoubleArray(); },
                                [&] {
                                    threw = false;
                                    try {
                                        query.query(params);
                                    } catch (const std::bad_alloc&) {
                                        threw = true;
                                    }
                                },
                                [&](bool fired) {
                                    if (!threw) {
                                        EXPECT_TRUE(params == whole);
                                        return;
                                    }
                                    ++throws;
                                    EXPECT_TRUE(fired);
                                    EXPECT_TRUE(params.isEmpty());
                                });
        EXPECT_GT(throws, 0);
    }
}

} // namespace
