/*
 * Tests cutting a 2D polyline into pieces, by curve parameters and by points. Each test builds a
 * polyline with make, calls getSplitCurves and checks the status together with the pieces. The
 * pieces are raw pointers owned by the caller; piecesOf turns them into text, frees them and
 * empties the array, so it has to be the last use of them.
 */
#include <kodb/database/ids/object_iterator.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/geometry/linear/point3d.h>

#include "support/old_polylines.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kodb::test::make;
using kodb::test::V;

// The pieces as text, one "x,y" per vertex, pieces apart by " | "; and then frees them.
std::string piecesOf(KoDbVoidPtrArray& curves)
{
    // Coordinates are rounded to three decimals so that rounding noise at a cut does not reach the
    // text. Each piece is also checked to be open, even when the source was closed.
    std::ostringstream text;
    for (int i = 0; i < curves.length(); ++i) {
        // Takes ownership for the length of one turn; the piece and its vertices are gone before
        // the next one is read.
        std::unique_ptr<KoDb2dPolyline> piece(static_cast<KoDb2dPolyline*>(curves[i]));
        if (i > 0)
            text << " | ";
        std::unique_ptr<KoDbObjectIterator> walk(piece->vertexIterator());
        bool first = true;
        for (; !walk->done(); walk->step()) {
            const KoGePoint3d p = KoDb2dVertex::cast(walk->entity())->position();
            text << (first ? "" : " ") << std::round(p.x * 1000) / 1000 << "," << std::round(p.y * 1000) / 1000;
            first = false;
        }
        EXPECT_FALSE(piece->isClosed());
    }
    // The pointers are dangling by now. Emptying the array also lets a caller use it again for a
    // second split, as the taper test does.
    curves.setLogicalLength(0);
    return text.str();
}

// Parameters at the start or end of the curve cut nothing off, and values equal within tolerance
// cut once. Descending input is refused, yet the piece cut before the bad value stays in the
// array: 1.5 then 0.5 leaves "0,0 10,0 10,5". On the closed triangle the last piece ends at 0,0
// again.
TEST(Polyline2dSplit, ParametersCutInOrderUpToTheEnd)
{
    kodb::test::TestHost host;
    struct Case
    {
        std::vector<double> params;
        bool closed;
        Tarn::ErrorStatus status;
        std::string pieces;
    };
    const std::vector<Case> cases = {
        {{0.5}, false, Tarn::eOk, "0,0 5,0 | 5,0 10,0 10,10"},
        {{0, 1, 2}, false, Tarn::eOk, "0,0 10,0 | 10,0 10,10"},
        {{0.5, 0.5, 0.50000000001}, false, Tarn::eOk, "0,0 5,0 | 5,0 10,0 10,10"},
        {{1.5, 0.5}, false, Tarn::eInvalidInput, "0,0 10,0 10,5"},
        {{2.5}, false, Tarn::eInvalidInput, ""},
        {{-0.5}, false, Tarn::eInvalidInput, ""},
        {{1}, true, Tarn::eOk, "0,0 10,0 | 10,0 10,10 0,0"},
        {{1, 3}, true, Tarn::eOk, "0,0 10,0 | 10,0 10,10 0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.params.front() << (c.closed ? " closed" : ""));
        auto polyline = make({{0, 0}, {10, 0}, {10, 10}}, c.closed);
        KoGeDoubleArray params;
        for (double t : c.params)
            params.append(t);
        KoDbVoidPtrArray curves;
        EXPECT_EQ(polyline->getSplitCurves(params, curves), c.status);
        EXPECT_EQ(piecesOf(curves), c.pieces);
    }
}

// A half circle cut in its middle: both halves carry a quarter turn; a taper's width is cut where the cut falls.
TEST(Polyline2dSplit, CutsCarryTheirShareOfArcsAndWidths)
{
    kodb::test::TestHost host;
    // A bulge is the tangent of a quarter of the arc's sweep: 1 means 180 degrees, and half of
    // that gives tan(pi/8). The positive bulge runs below the chord, so the cut falls at (1,-1).
    auto arc = make({{0, 0, 1.0}, {2, 0}});
    KoGeDoubleArray half;
    half.append(0.5);
    KoDbVoidPtrArray curves;
    ASSERT_EQ(arc->getSplitCurves(half, curves), Tarn::eOk);
    ASSERT_EQ(curves.length(), 2);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<KoDbObjectIterator> walk(static_cast<KoDb2dPolyline*>(curves[i])->vertexIterator());
        EXPECT_NEAR(KoDb2dVertex::cast(walk->entity())->bulge(), std::tan(M_PI / 8.0), 1e-12);
    }
    EXPECT_EQ(piecesOf(curves), "0,0 1,-1 | 1,-1 2,0");

    // The width grows from 0 to 2 along the segment, so a quarter of the way it is 0.5. The first
    // piece must end and the second begin with that width.
    auto taper = make({{0, 0, 0.0, 0.0, 2.0}, {8, 0}});
    KoGeDoubleArray quarter;
    quarter.append(0.25);
    ASSERT_EQ(taper->getSplitCurves(quarter, curves), Tarn::eOk);
    ASSERT_EQ(curves.length(), 2);
    std::unique_ptr<KoDbObjectIterator> first(static_cast<KoDb2dPolyline*>(curves[0])->vertexIterator());
    EXPECT_DOUBLE_EQ(KoDb2dVertex::cast(first->entity())->endWidth(), 0.5);
    std::unique_ptr<KoDbObjectIterator> second(static_cast<KoDb2dPolyline*>(curves[1])->vertexIterator());
    EXPECT_DOUBLE_EQ(KoDb2dVertex::cast(second->entity())->startWidth(), 0.5);
    EXPECT_DOUBLE_EQ(KoDb2dVertex::cast(second->entity())->endWidth(), 2.0);
    (void)piecesOf(curves);
}

TEST(Polyline2dSplit, PointsCutWhereTheyLie)
{
    kodb::test::TestHost host;
    struct Case
    {
        std::vector<KoGePoint3d> points;
        Tarn::ErrorStatus status;
        std::string pieces;
    };
    // Unlike parameter 0, a point at the start gives a first piece of a single vertex. A repeated
    // point cuts once, and a point off the curve is refused with no pieces.
    const std::vector<Case> cases = {
        {{KoGePoint3d(0, 0, 0)}, Tarn::eOk, "0,0 | 0,0 10,0 10,10"},
        {{KoGePoint3d(10, 0, 0)}, Tarn::eOk, "0,0 10,0 | 10,0 10,10"},
        {{KoGePoint3d(5, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(10, 5, 0)},
         Tarn::eOk,
         "0,0 5,0 | 5,0 10,0 10,5 | 10,5 10,10"},
        {{KoGePoint3d(3, 3, 0)}, Tarn::eInvalidInput, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pieces);
        auto polyline = make({{0, 0}, {10, 0}, {10, 10}});
        KoGePoint3dArray points;
        for (const KoGePoint3d& p : c.points)
            points.append(p);
        KoDbVoidPtrArray curves;
        EXPECT_EQ(polyline->getSplitCurves(points, curves), c.status);
        EXPECT_EQ(piecesOf(curves), c.pieces);
    }
}

} // namespace
