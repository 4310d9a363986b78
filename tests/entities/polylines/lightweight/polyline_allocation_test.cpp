// A polyline's split and offset while memory runs out: the answer is eOutOfMemory, or eOk with every piece whole;
// before, a piece that found no room was dropped and leaked, and an offset whose geometry ran short answered eOk
// with no curve or fewer segments. This program counts every allocation.

#include <kodb/database/core/database.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/knot_vector.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

#include "database/core/database_imp.h"

#include "support/allocations/curve_sweep.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/old_polylines.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>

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

// A split answers eOk with every piece or a failure with none of them, each allocation failing to null or throwing in
// turn; before, a piece whose copy or vertex found no memory was left out with eOk, the pieces made before a throw
// leaked, and those handed out before a list that could not grow stayed in it.
TEST(PolylineFailedAllocation, AFailedSplitHandsOutNoPiece)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbPolyline open;
    KoDbPolyline square;
    for (unsigned int at = 0; at < 6; ++at)
        ASSERT_EQ(open.addVertexAt(at, KoGePoint2d(at * 2.0, at % 2), at == 2 ? 0.4 : 0.0), Tarn::eOk);
    for (const KoGePoint2d& corner : {KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 4), KoGePoint2d(0, 4)})
        ASSERT_EQ(square.addVertexAt(square.numVerts(), corner), Tarn::eOk);
    square.setClosed(true);
    KoGeDoubleArray alongOpen;
    KoGeDoubleArray alongSquare;
    for (const double t : {0.5, 2.5, 4.0})
        alongOpen.append(t);
    for (const double t : {1.0, 2.5, 3.0})
        alongSquare.append(t);
    const auto pointsAt = [](const KoDbPolyline& polyline, const KoGeDoubleArray& params) {
        KoGePoint3dArray points;
        for (const double t : params) {
            KoGePoint3d point;
            EXPECT_EQ(polyline.getPointAtParam(t, point), Tarn::eOk);
            points.append(point);
        }
        return points;
    };
    const KoGePoint3dArray onOpen = pointsAt(open, alongOpen);
    const KoGePoint3dArray onSquare = pointsAt(square, alongSquare);
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
    } calls[] = {
        {"open at parameters", [&](KoDbVoidPtrArray& out) { return open.getSplitCurves(alongOpen, out); }},
        {"open at points", [&](KoDbVoidPtrArray& out) { return open.getSplitCurves(onOpen, out); }},
        {"closed at parameters", [&](KoDbVoidPtrArray& out) { return square.getSplitCurves(alongSquare, out); }},
        {"closed at points", [&](KoDbVoidPtrArray& out) { return square.getSplitCurves(onSquare, out); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_GT(sweepHandedCurves(call.run, OnFailure::asItCame), 0);
    }
}

// Two squares joined by a neck, one side bowed out: inwards the offset crosses itself and falls into two lobes.
void addDumbbell(KoDbPolyline& outline)
{
    for (const KoGePoint2d& point : {KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 1.5), KoGePoint2d(6, 1.5),
                                     KoGePoint2d(6, 0), KoGePoint2d(10, 0), KoGePoint2d(10, 4), KoGePoint2d(6, 4),
                                     KoGePoint2d(6, 2.5), KoGePoint2d(4, 2.5), KoGePoint2d(4, 4), KoGePoint2d(0, 4)})
        ASSERT_EQ(outline.addVertexAt(outline.numVerts(), point), Tarn::eOk);
    ASSERT_EQ(outline.setBulgeAt(5, 0.5), Tarn::eOk);
    outline.setClosed(true);
}

TEST(PolylineFailedAllocation, OffsetsAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbPolyline outline;
    addDumbbell(outline);
    KoDbPolyline zigzag;
    for (unsigned int at = 0; at < 8; ++at)
        ASSERT_EQ(zigzag.addVertexAt(at, KoGePoint2d(at * 2.0, at % 2), at % 3 == 0 ? 0.3 : 0.0), Tarn::eOk);
    ASSERT_EQ(zigzag.setWidthsAt(2, 0.2, 0.4), Tarn::eOk);
    const std::unique_ptr<KoDb2dPolyline> old = make({{0, 0}, {4, 0, 0.4}, {8, 2}, {8, 6}, {2, 5}}, true);
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
    } calls[] = {
        {"outline inwards", [&](KoDbVoidPtrArray& out) { return outline.getOffsetCurves(0.8, out); }},
        {"outline outwards", [&](KoDbVoidPtrArray& out) { return outline.getOffsetCurves(-0.8, out); }},
        {"open zigzag", [&](KoDbVoidPtrArray& out) { return zigzag.getOffsetCurves(0.25, out); }},
        {"2D polyline", [&](KoDbVoidPtrArray& out) { return old->getOffsetCurves(0.5, out); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_GT(sweepCurves(call.run), 0);
    }
}

// The composite curve that an offset gathers its segments into, made from pieces, copied or appended to while each
// allocation in turn throws: whole, or the shortage out with nothing of the composite left behind and the pieces
// given to its making still the caller's; before, the composite's own lists were left behind, a copy's pieces with
// them, and a piece appended when the list could not grow.
TEST(PolylineFailedAllocation, ACompositeCurveMadeWhileMemoryRunsOutLeavesNothingBehind)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const auto segments = [] {
        KoGeCurve3dArray pieces;
        for (int at = 0; at < 6; ++at)
            EXPECT_GE(pieces.append(new KoGeLineSeg3d(KoGePoint3d(at, 0, 0), KoGePoint3d(at + 1, 0, 0))), 0);
        return pieces;
    };
    const KoGeCompositeCurve3d original(segments());
    enum class Way { fromPieces, copied, appended };
    for (const Way way : {Way::fromPieces, Way::copied, Way::appended}) {
        SCOPED_TRACE(way == Way::fromPieces ? "made from pieces" : way == Way::copied ? "copied" : "appended to");
        const bool copying = way != Way::fromPieces;
        int thrown = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            const std::int64_t before = threadLiveBlocks();
            bool fired = false;
            {
                KoGeCurve3dArray pieces = copying ? KoGeCurve3dArray() : segments();
                std::unique_ptr<KoGeCompositeCurve3d> made;
                {
                    ScopedAllocationFault fault(nth);
                    try {
                        made = copying ? std::make_unique<KoGeCompositeCurve3d>(original)
                                       : std::make_unique<KoGeCompositeCurve3d>(pieces);
                        // The appended piece is the composite's from the call on, also when it throws.
                        if (way == Way::appended) {
                            EXPECT_EQ(made->append(new KoGeLineSeg3d(KoGePoint3d(6, 0, 0), KoGePoint3d(7, 0, 0))),
                                      Tarn::eOk);
                        }
                    } catch (const std::bad_alloc&) {
                        ++thrown;
                        made.reset();
                    }
                    fired = fault.failed();
                }
                if (made) {
                    EXPECT_EQ(made->numCurves(), way == Way::appended ? 7 : 6);
                } else {
                    for (KoGeCurve3d* piece : pieces)
                        delete piece;
                }
            }
            EXPECT_EQ(threadLiveBlocks(), before) << "left behind";
            if (!fired || HasFailure())
                break;
        }
        EXPECT_GT(thrown, 0);
    }
}

// A composite assigned a copy of another while each allocation in turn throws: the copy whole, or the shortage out
// with the composite as it was.
TEST(PolylineFailedAllocation, ACompositeCurveAssignedWhileMemoryRunsOutStaysAsItWas)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoGeCurve3dArray six;
    for (int at = 0; at < 6; ++at)
        ASSERT_GE(six.append(new KoGeLineSeg3d(KoGePoint3d(at, 0, 0), KoGePoint3d(at + 1, 0, 0))), 0);
    const KoGeCompositeCurve3d original(six);
    int thrown = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        KoGeCurve3dArray two;
        ASSERT_GE(two.append(new KoGeLineSeg3d(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 1, 0))), 0);
        ASSERT_GE(two.append(new KoGeLineSeg3d(KoGePoint3d(0, 1, 0), KoGePoint3d(0, 3, 0))), 0);
        KoGeCompositeCurve3d target(two);
        bool fired = false;
        bool threw = false;
        {
            ScopedAllocationFault fault(nth);
            try {
                target = original;
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            fired = fault.failed();
        }
        if (threw) {
            ++thrown;
            ASSERT_EQ(target.numCurves(), 2);
            KoGePoint3d end;
            EXPECT_TRUE(target.hasEndPoint(end) && end.isEqualTo(KoGePoint3d(0, 3, 0)));
            KoGeInterval range;
            target.getInterval(range);
            EXPECT_NEAR(range.length(), 2.0, 1e-9);
        } else {
            ASSERT_EQ(target.numCurves(), 6);
            KoGeInterval range;
            target.getInterval(range);
            EXPECT_NEAR(range.length(), 6.0, 1e-9);
        }
        if (!fired || HasFailure())
            break;
    }
    EXPECT_GT(thrown, 0);
}

// A composite's transformed copy made while each allocation in turn throws: the image whole, or the shortage out with
// nothing of it left behind.
TEST(PolylineFailedAllocation, ACompositeCurvesTransformedCopyLeavesNothingBehind)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoGeCurve3dArray three;
    for (int at = 0; at < 3; ++at)
        ASSERT_GE(three.append(new KoGeLineSeg3d(KoGePoint3d(at, 0, 0), KoGePoint3d(at + 1, 0, 0))), 0);
    const KoGeCompositeCurve3d original(three);
    const KoGeMatrix3d move = KoGeMatrix3d::translation(KoGeVector3d(0, 5, 0));
    int thrown = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        const std::int64_t before = threadLiveBlocks();
        bool fired = false;
        std::unique_ptr<KoGeCurve3d> image;
        {
            ScopedAllocationFault fault(nth);
            try {
                image.reset(original.transformedCopy(move));
            } catch (const std::bad_alloc&) {
                ++thrown;
            }
            fired = fault.failed();
        }
        if (image) {
            EXPECT_TRUE(image->evalPoint(0.0).isEqualTo(KoGePoint3d(0, 5, 0)));
            image.reset();
        }
        EXPECT_EQ(threadLiveBlocks(), before) << "left behind";
        if (!fired || HasFailure())
            break;
    }
    EXPECT_GT(thrown, 0);
}

// A spline curve of the geometry library made in each of its ways while each allocation in turn throws: made, or the
// shortage out with nothing of the curve left behind.
TEST(PolylineFailedAllocation, ASplineCurveMadeWhileMemoryRunsOutLeavesNothingBehind)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoGePoint3dArray points;
    for (const KoGePoint3d& point :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0), KoGePoint3d(3, 2, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(6, 1, 0)})
        ASSERT_GE(points.append(point), 0);
    const double values[] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    const KoGeKnotVector knots(9, values);
    KoGeDoubleArray weights;
    for (int i = 0; i < 5; ++i)
        ASSERT_GE(weights.append(1.0 + 0.25 * i), 0);
    const KoGeCircArc3d arc(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0);
    const KoGeNurbCurve3d held(3, knots, points);
    const KoGeLineSeg3d segment(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 1, 0));
    const std::vector<std::pair<const char*, std::function<KoGeNurbCurve3d*()>>> ways = {
        {"definition", [&] { return new KoGeNurbCurve3d(3, knots, points); }},
        {"weighted definition", [&] { return new KoGeNurbCurve3d(3, knots, points, weights, false); }},
        {"fit points", [&] { return new KoGeNurbCurve3d(points); }},
        {"fit points and tangents",
         [&] { return new KoGeNurbCurve3d(points, KoGeVector3d::kXAxis, KoGeVector3d::kYAxis, true, true); }},
        {"an arc", [&] { return new KoGeNurbCurve3d(static_cast<const KoGeCurve3d&>(arc)); }},
        {"another spline", [&] { return new KoGeNurbCurve3d(static_cast<const KoGeCurve3d&>(held)); }},
        {"a line", [&] { return new KoGeNurbCurve3d(static_cast<const KoGeCurve3d&>(segment)); }},
    };
    for (const auto& [name, make] : ways) {
        SCOPED_TRACE(name);
        int thrown = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            const std::int64_t before = threadLiveBlocks();
            bool fired = false;
            std::unique_ptr<KoGeNurbCurve3d> made;
            {
                ScopedAllocationFault fault(nth);
                try {
                    made.reset(make());
                } catch (const std::bad_alloc&) {
                    ++thrown;
                }
                fired = fault.failed();
            }
            if (made) {
                EXPECT_GT(made->numControlPoints(), 0);
                made.reset();
            }
            EXPECT_EQ(threadLiveBlocks(), before) << "left behind";
            if (!fired || HasFailure())
                break;
        }
        EXPECT_GT(thrown, 0);
    }
}

// The parameters at a point given to a list that cannot grow: eOutOfMemory with the list as it was, or eOk with every
// parameter; before, parameters were left out with eOk.
TEST(PolylineFailedAllocation, ParamsAtAPointAreAllGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbPolyline loop;
    for (const KoGePoint2d& point : {KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 4), KoGePoint2d(0, 0)})
        ASSERT_EQ(loop.addVertexAt(loop.numVerts(), point), Tarn::eOk);
    KoGeDoubleArray held;
    held.append(-1.0);
    EXPECT_GT(
        sweepListFill(held, [&](KoGeDoubleArray& list) { return loop.getParamsAtPoint(KoGePoint3d(0, 0, 0), list); }),
        0);
}

// The same offsets while each allocation in turn throws: the shortage goes on with nothing left behind, or eOk with
// the offset whole; before, a curve the geometry had made was left behind when the list that takes it over could
// not grow.
TEST(PolylineFailedAllocation, AnOffsetThatThrowsLeavesNothingBehind)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbPolyline outline;
    addDumbbell(outline);
    int thrown = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        const std::int64_t before = threadLiveBlocks();
        bool fired = false;
        {
            KoDbVoidPtrArray curves;
            {
                ScopedAllocationFault fault(nth);
                try {
                    (void)outline.getOffsetCurves(0.8, curves);
                } catch (const std::bad_alloc&) {
                    ++thrown;
                }
                fired = fault.failed();
            }
            deleteCurves(curves);
        }
        EXPECT_EQ(threadLiveBlocks(), before) << "left behind";
        if (!fired || HasFailure())
            break;
    }
    EXPECT_GT(thrown, 0);
}

// A segment as a path while memory runs out, under inserts and under the polyline alone: the path led by every
// insert, or by the polyline, or eOutOfMemory with no path; before, an insert that found no room was left out of the
// path with eOk.
TEST(PolylineFailedAllocation, ASegmentsPathIsWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbDatabase database(true, true);
    auto* polyline = new KoDbPolyline;
    for (unsigned int i = 0; i < 4; ++i)
        ASSERT_EQ(polyline->addVertexAt(i, KoGePoint2d(i, i % 2)), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(database.imp()->addKoDbObject(id, polyline), Tarn::eOk);
    EXPECT_GT(sweepEdgePaths(*polyline, 2, {id, id, id, id, id}), 0);
    EXPECT_GT(sweepEdgePaths(*polyline, 2, {}, {id}), 0);
}

} // namespace
