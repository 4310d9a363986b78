/*
 * Exercises the lightweight polyline through its vertices, curve queries, filing, transforms,
 * splits, intersections, explosion, drawing, grips and offsets. The tests build small outlines,
 * mostly with addVertices, and read the results back through public calls, going through impOf for
 * flags and for the field readers and writers. The bulge stored at vertex i shapes the segment
 * that starts there: 0 is straight, 1 a half circle, positive runs counter-clockwise. That segment
 * covers the parameters i to i + 1. Curves made by splitting, exploding or offsetting belong to
 * the test. Host preferences and globals are shared state, so tests that change them set them
 * back.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/record_opcodes.h>
#include <kodb/graphics/recording/recorder.h>

#include <kodb/runtime/host/host_preferences.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Gives the tests the flags and the field-level filing calls of the implementation object. The
// cast is unchecked and rests on the argument being a KoDbPolyline; the reference lives no longer
// than that polyline.
KoDbImpPolyline& impOf(KoDbPolyline& polyline)
{
    return *static_cast<KoDbImpPolyline*>(polyline.imp());
}

// Appends at the current end, so it also works on a polyline that already has vertices. A failing
// ASSERT leaves only this helper, not the test that called it, and it needs the void return type.
void addVertices(KoDbPolyline& polyline, std::initializer_list<KoGePoint2d> points)
{
    for (const KoGePoint2d& point : points)
        ASSERT_EQ(polyline.addVertexAt(polyline.numVerts(), point), Tarn::eOk);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed lookup is
// recorded and the caller still gets a number.
double bulgeOf(const KoDbPolyline& polyline, unsigned int index)
{
    double bulge = 0.0;
    EXPECT_EQ(polyline.getBulgeAt(index, bulge), Tarn::eOk);
    return bulge;
}

TEST(Polyline, SegmentKindsFollowTheVerticesAndTheClosedFlag)
{
    KoDbPolyline polyline;
    EXPECT_EQ(polyline.segType(0), KoDbPolyline::kEmptySegment);
    KoGePoint2d point;
    EXPECT_EQ(polyline.getPointAt(0, point), Tarn::eInvalidIndex);
    double start = 1.0, end = 1.0;
    // Unlike the point lookup above, asking for widths past the end succeeds and gives 0. Both
    // variables start at 1 so that the sum shows they were really written.
    EXPECT_EQ(polyline.getWidthsAt(5, start, end), Tarn::eOk);
    EXPECT_EQ(start + end, 0.0);

    // Segment 0 has two different ends, segment 1 runs from (1,0) to (1,0), and vertex 2 starts no
    // segment while the polyline is open. Equal ends make segment 1 coincident even though it has
    // a bulge.
    addVertices(polyline, {{0, 0}, {1, 0}, {1, 0}});
    ASSERT_EQ(polyline.setBulgeAt(1, 0.5), Tarn::eOk);
    EXPECT_EQ(polyline.segType(0), KoDbPolyline::kLineSegment);
    EXPECT_EQ(polyline.segType(1), KoDbPolyline::kCoincidentSegment);
    EXPECT_EQ(polyline.segType(2), KoDbPolyline::kPointSegment);
    // Closing gives vertex 2 a segment back to (0,0). The index just past the last vertex, 3,
    // still answers as a point; only 4 is empty.
    polyline.setClosed(true);
    EXPECT_EQ(polyline.segType(2), KoDbPolyline::kLineSegment);
    EXPECT_EQ(polyline.segType(3), KoDbPolyline::kPointSegment);
    EXPECT_EQ(polyline.segType(4), KoDbPolyline::kEmptySegment);
}

// An inserted vertex takes its neighbours' places along with their bulges and widths, whatever it stores itself.
TEST(Polyline, InsertedAndRemovedVerticesKeepEveryBulgeAndWidthWithItsVertex)
{
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    ASSERT_EQ(polyline.setBulgeAt(2, 0.25), Tarn::eOk);
    ASSERT_EQ(polyline.setWidthsAt(3, 1.0, 2.0), Tarn::eOk);
    // Inserted at index 1, the new vertex pushes the bulge from index 2 to 3 and the widths from
    // index 3 to 4.
    ASSERT_EQ(polyline.addVertexAt(1, KoGePoint2d(0.5, 0)), Tarn::eOk);
    EXPECT_EQ(bulgeOf(polyline, 2), 0.0);
    EXPECT_EQ(bulgeOf(polyline, 3), 0.25);
    double start = 0.0, end = 0.0;
    ASSERT_EQ(polyline.getWidthsAt(4, start, end), Tarn::eOk);
    EXPECT_EQ(start, 1.0);
    EXPECT_EQ(end, 2.0);
    // The inserted vertex itself got no widths and reads 0, although the polyline now stores
    // widths for vertices.
    ASSERT_EQ(polyline.getWidthsAt(1, start, end), Tarn::eOk);
    EXPECT_EQ(start + end, 0.0);

    // Removing the first vertex shifts everything back by one: the bulge returns to index 2 and
    // the widths to index 3.
    ASSERT_EQ(polyline.removeVertexAt(0), Tarn::eOk);
    EXPECT_EQ(bulgeOf(polyline, 2), 0.25);
    EXPECT_EQ(polyline.getWidthsAt(3, start, end), Tarn::eOk);
    EXPECT_EQ(end, 2.0);
    // Four vertices are left, so index 9 lies past the place where one could be appended.
    EXPECT_EQ(polyline.addVertexAt(9, KoGePoint2d()), Tarn::eInvalidIndex);
}

TEST(Polyline, ConstantWidthAndVertexWidthsExcludeEachOther)
{
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {1, 0}});
    ASSERT_EQ(polyline.setConstantWidth(2.0), Tarn::eOk);
    // Widths equal to the constant width keep it.
    ASSERT_EQ(polyline.addVertexAt(2, KoGePoint2d(2, 0), 0.0, 2.0, 2.0), Tarn::eOk);
    double width = 0.0;
    EXPECT_EQ(polyline.getConstantWidth(width), Tarn::eOk);
    EXPECT_EQ(width, 2.0);
    // Widths of 1 and 3 differ from the constant 2, so the polyline changes to widths per vertex.
    // The vertices already there keep 2 as their own width, and there is no constant width left to
    // ask for.
    ASSERT_EQ(polyline.addVertexAt(1, KoGePoint2d(0.5, 0), 0.0, 1.0, 3.0), Tarn::eOk);
    EXPECT_EQ(polyline.getConstantWidth(width), Tarn::eInvalidInput);
    double start = 0.0, end = 0.0;
    ASSERT_EQ(polyline.getWidthsAt(0, start, end), Tarn::eOk);
    EXPECT_EQ(start, 2.0);
    ASSERT_EQ(polyline.getWidthsAt(1, start, end), Tarn::eOk);
    EXPECT_EQ(end, 3.0);
    // The refused negative width must leave the vertex widths alone; the constant width of 0 after
    // it is what removes them.
    EXPECT_EQ(polyline.setConstantWidth(-1.0), Tarn::eInvalidInput);
    ASSERT_EQ(polyline.setConstantWidth(0.0), Tarn::eOk);
    EXPECT_FALSE(polyline.hasWidth());

    // Vertices without widths of their own count as 0: one wide segment does not make all of them wide.
    ASSERT_EQ(polyline.setWidthsAt(0, 4.0, 4.0), Tarn::eOk);
    // The vertex widths are now 4 at vertex 0 and 0 at the other three. Saving memory must not
    // turn that into a constant width of 4.
    ASSERT_EQ(polyline.minimizeMemory(), Tarn::eOk);
    EXPECT_EQ(polyline.getConstantWidth(width), Tarn::eInvalidInput);
    ASSERT_EQ(polyline.getWidthsAt(2, start, end), Tarn::eOk);
    EXPECT_EQ(start, 0.0);
}

TEST(Polyline, ResetDropsTheListsTogetherWithTheirFlags)
{
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {1, 0}});
    ASSERT_EQ(polyline.setBulgeAt(0, 1.0), Tarn::eOk);
    ASSERT_EQ(polyline.setWidthsAt(0, 1.0, 1.5), Tarn::eOk);
    ASSERT_EQ(polyline.setNormal(KoGeVector3d(0, 0, -1)), Tarn::eOk);
    polyline.setClosed(true);
    // With true, the closed flag and the normal outlive the reset, while the bulges and widths go
    // and their flags with them. A flag left standing would promise a list that is no longer
    // there.
    polyline.reset(true, 10);
    EXPECT_TRUE(polyline.isClosed());
    EXPECT_EQ(polyline.normal().z, -1.0);
    EXPECT_EQ(impOf(polyline).flags & (KoDbImpPolyline::kHasBulges | KoDbImpPolyline::kHasWidths), 0u);
    addVertices(polyline, {{0, 0}, {1, 0}});
    // A bulge set after the reset starts a new list and has to land on the right vertex of the new
    // outline.
    ASSERT_EQ(polyline.setBulgeAt(1, 0.5), Tarn::eOk);
    EXPECT_EQ(bulgeOf(polyline, 1), 0.5);
    // With false, the closed flag and the normal return to their defaults too.
    polyline.reset(false, 0);
    EXPECT_FALSE(polyline.isClosed());
    EXPECT_EQ(polyline.normal().z, 1.0);

    // A vector this short has no usable direction and is refused. The next one, (0,0,5), is
    // accepted and made a unit vector; it equals the default z axis, so no normal is flagged as
    // stored.
    EXPECT_EQ(polyline.setNormal(KoGeVector3d(0, 0, 1e-11)), Tarn::eInvalidInput);
    ASSERT_EQ(polyline.setNormal(KoGeVector3d(0, 0, 5)), Tarn::eOk);
    EXPECT_EQ(impOf(polyline).flags & KoDbImpPolyline::kHasNormal, 0u);
    // An elevation within rounding of 0 counts as the default and is not flagged.
    polyline.setElevation(1e-11);
    EXPECT_EQ(impOf(polyline).flags & KoDbImpPolyline::kHasElevation, 0u);
    // With no vertices left after the reset, removal answers with degenerate geometry and not with
    // a bad index.
    EXPECT_EQ(polyline.removeVertexAt(0), Tarn::eDegenerateGeometry);
}

TEST(Polyline, ParametersRunFromVertexToVertex)
{
    KoDbPolyline square;
    addVertices(square, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    square.setClosed(true);
    double param = 0.0;
    // Four vertices and the closing segment from 3 to 4 make the end parameter 4, which is vertex
    // 0 once more.
    ASSERT_EQ(square.getEndParam(param), Tarn::eOk);
    EXPECT_EQ(param, 4.0);
    KoGePoint3d point;
    ASSERT_EQ(square.getPointAtParam(4.0, point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d::kOrigin));
    double dist = 0.0;
    ASSERT_EQ(square.getDistAtParam(4.0, dist), Tarn::eOk);
    EXPECT_DOUBLE_EQ(dist, 8.0);
    // The origin is both parameter 0 and parameter 4; the lower one is the answer.
    ASSERT_EQ(square.getParamAtPoint(KoGePoint3d(0, 0, 0), param), Tarn::eOk);
    EXPECT_EQ(param, 0.0);
    ASSERT_EQ(square.getParamAtPoint(KoGePoint3d(2, 0, 0), param), Tarn::eOk);
    EXPECT_DOUBLE_EQ(param, 1.0);
    // The whole length reaches the end.
    ASSERT_EQ(square.getParamAtDist(8.0, param), Tarn::eOk);
    EXPECT_DOUBLE_EQ(param, 4.0);
    // Distances and parameters may pass the end by about a millionth. A parameter 5e-7 over is
    // still taken as the end, while 2e-6 over is refused, for a distance as well as for a
    // parameter.
    EXPECT_EQ(square.getParamAtDist(8.0 + 2e-6, param), Tarn::eInvalidInput);
    EXPECT_EQ(square.getPointAtParam(4.0 + 5e-7, point), Tarn::eOk);
    EXPECT_EQ(square.getPointAtParam(4.0 + 2e-6, point), Tarn::eInvalidInput);
    // The centre of the square lies on no side, so it has no parameter.
    EXPECT_EQ(square.getParamAtPoint(KoGePoint3d(1, 1, 0), param), Tarn::eInvalidInput);

    KoDbPolyline single;
    addVertices(single, {{3, 4}});
    ASSERT_EQ(single.getEndParam(param), Tarn::eOk);
    EXPECT_EQ(param, 0.0);
    ASSERT_EQ(single.getPointAtParam(0.0, point), Tarn::eOk);
    EXPECT_EQ(point.x, 3.0);
    // One vertex has the single parameter 0. It has no length, so even distance 0 gives degenerate
    // geometry.
    EXPECT_EQ(single.getPointAtParam(0.5, point), Tarn::eInvalidInput);
    EXPECT_EQ(single.getParamAtDist(0.0, param), Tarn::eDegenerateGeometry);
    // A distance that finds no parameter leaves the origin, but an empty polyline leaves the results as they were.
    point = KoGePoint3d(7, 8, 9);
    EXPECT_EQ(single.getPointAtDist(0.0, point), Tarn::eDegenerateGeometry);
    EXPECT_EQ(point, KoGePoint3d::kOrigin);

    KoDbPolyline empty;
    // With no vertices, these queries report degenerate geometry before they look at their other
    // arguments.
    EXPECT_EQ(empty.getStartPoint(point), Tarn::eDegenerateGeometry);
    EXPECT_EQ(empty.getEndParam(param), Tarn::eDegenerateGeometry);
    KoGeVector3d deriv;
    EXPECT_EQ(empty.getFirstDeriv(point, deriv), Tarn::eDegenerateGeometry);
    EXPECT_EQ(empty.getSecondDeriv(point, deriv), Tarn::eDegenerateGeometry);
    // The odd coordinates, and the distance 5 below, are markers that show whether a failing call
    // wrote to its result.
    point = KoGePoint3d(7, 8, 9);
    EXPECT_EQ(empty.getPointAtDist(0.0, point), Tarn::eDegenerateGeometry);
    EXPECT_EQ(point, KoGePoint3d(7, 8, 9));
    dist = 5.0;
    EXPECT_EQ(empty.getDistAtPoint(KoGePoint3d::kOrigin, dist), Tarn::eDegenerateGeometry);
    EXPECT_EQ(dist, 5.0);
}

// Seen along an oblique direction, distances across it count: the sides facing along it come nearer. Along the
// normal, and without a direction, the nearest point in the plane; extending never leaves the polyline.
TEST(Polyline, ClosestPointsSeenAlongADirection)
{
    KoDbPolyline square;
    addVertices(square, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    square.setClosed(true);
    struct Case
    {
        KoGePoint3d given;
        KoGeVector3d direction;
        KoGePoint3d expected;
    };
    // First row: (7.5, 4, 2) slides along (1,0,1) to (5.5, 4, 0). The right side is 4.5 away, but
    // seen along the direction only 4.5 times 0.707, about 3.2, which beats the bottom side at 4.
    // In the second row both upright sides are at distance 0 across the direction, and the result
    // lies on the one 4 away, not on the one 6 away.
    const Case cases[] = {
        {KoGePoint3d(7.5, 4, 2), KoGeVector3d(1, 0, 1), KoGePoint3d(10, 4, 0)},
        {KoGePoint3d(6, 8, 0), KoGeVector3d(1, 0, 0), KoGePoint3d(10, 8, 0)},
        {KoGePoint3d(4, 7, 3), KoGeVector3d(0, 0, 1), KoGePoint3d(4, 10, 0)},
        {KoGePoint3d(-3, -4, 1), KoGeVector3d(0, 0, -2), KoGePoint3d(0, 0, 0)},
    };
    for (const Case& c : cases) {
        KoGePoint3d closest;
        ASSERT_EQ(square.getClosestPointTo(c.given, c.direction, closest, true), Tarn::eOk);
        EXPECT_TRUE(closest.isEqualTo(c.expected)) << closest.x << "," << closest.y << "," << closest.z;
    }
    // Extension is asked for, yet a point past the end gets the end vertex (10,0) and not (15,0).
    KoDbPolyline open;
    addVertices(open, {{0, 0}, {10, 0}});
    KoGePoint3d closest;
    ASSERT_EQ(open.getClosestPointTo(KoGePoint3d(15, 2, 0), closest, true), Tarn::eOk);
    EXPECT_TRUE(closest.isEqualTo(KoGePoint3d(10, 0, 0)));
}

TEST(Polyline, HalfCircleSegmentsHaveTheirArcLengthAndTangent)
{
    KoDbPolyline polyline;
    addVertices(polyline, {{-1, 0}, {1, 0}});
    // Bulge 1 over the chord from (-1,0) to (1,0) is a half circle of radius 1 around the origin,
    // so its length is pi.
    ASSERT_EQ(polyline.setBulgeAt(0, 1.0), Tarn::eOk);
    double dist = 0.0;
    ASSERT_EQ(polyline.getDistAtParam(1.0, dist), Tarn::eOk);
    EXPECT_NEAR(dist, M_PI, 1e-12);
    KoGePoint3d middle;
    ASSERT_EQ(polyline.getPointAtParam(0.5, middle), Tarn::eOk);
    // Counter-clockwise from (-1, 0) to (1, 0) passes below the chord.
    EXPECT_NEAR(middle.x, 0.0, 1e-12);
    EXPECT_NEAR(middle.y, -1.0, 1e-12);
    KoGeVector3d first;
    // The segment spans one unit of parameter, so the length of its derivative equals the arc
    // length. At the bottom of the arc it points towards positive x.
    ASSERT_EQ(polyline.getFirstDeriv(0.5, first), Tarn::eOk);
    EXPECT_NEAR(first.length(), M_PI, 1e-12);
    EXPECT_GT(first.x, 0.0);

    // Clockwise the second derivative points away from the centre, like the negated first derivative.
    ASSERT_EQ(polyline.setBulgeAt(0, -1.0), Tarn::eOk);
    KoGeVector3d second;
    ASSERT_EQ(polyline.getSecondDeriv(0.5, second), Tarn::eOk);
    ASSERT_EQ(polyline.getPointAtParam(0.5, middle), Tarn::eOk);
    // The centre is the origin, so the vector to the middle of the arc is the outward direction,
    // and a positive product means the derivative points outwards.
    EXPECT_GT(second.dotProduct(middle.asVector()), 0.0);
}

TEST(Polyline, AreaCountsArcsAndOpenOutlines)
{
    KoDbPolyline triangle;
    addVertices(triangle, {{0, 0}, {4, 0}, {0, 3}});
    double open = 0.0;
    // An open outline is measured as if a straight line joined its ends, so closing the triangle
    // changes nothing: 4 times 3 over 2 is 6 both times.
    ASSERT_EQ(triangle.getArea(open), Tarn::eOk);
    triangle.setClosed(true);
    double closed = 0.0;
    ASSERT_EQ(triangle.getArea(closed), Tarn::eOk);
    EXPECT_DOUBLE_EQ(open, 6.0);
    EXPECT_DOUBLE_EQ(closed, 6.0);

    KoDbPolyline square;
    addVertices(square, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    square.setClosed(true);
    // On this counter-clockwise outline a positive bulge of the first side bows outwards (below), a negative one
    // into the square.
    ASSERT_EQ(square.setBulgeAt(0, 1.0), Tarn::eOk);
    double area = 0.0;
    ASSERT_EQ(square.getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, 4.0 + M_PI / 2.0, 1e-12);
    ASSERT_EQ(square.setBulgeAt(0, -1.0), Tarn::eOk);
    ASSERT_EQ(square.getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, 4.0 - M_PI / 2.0, 1e-12);

    KoDbPolyline eight;
    addVertices(eight, {{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    eight.setClosed(true);
    // The two lobes of the crossed outline run in opposite senses, and a signed sum over its
    // corners cancels: -4 + 4 = 0. The area must not come out as that 0.
    ASSERT_EQ(eight.getArea(area), Tarn::eOk);
    EXPECT_GT(area, 0.0);
}

TEST(Polyline, ReversalNegatesBulgesAndLeavesWidthsAtTheirIndices)
{
    KoDbPolyline open;
    addVertices(open, {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    ASSERT_EQ(open.setBulgeAt(0, 0.1), Tarn::eOk);
    ASSERT_EQ(open.setBulgeAt(1, 0.2), Tarn::eOk);
    ASSERT_EQ(open.setBulgeAt(2, 0.3), Tarn::eOk);
    ASSERT_EQ(open.setBulgeAt(3, 0.4), Tarn::eOk); // unused: no segment starts at the last vertex
    ASSERT_EQ(open.setWidthsAt(0, 1.0, 2.0), Tarn::eOk);
    // Segments with bulges 0.1, 0.2, 0.3 are now run the other way round, which gives -0.3, -0.2,
    // -0.1. The 0.4 at the last vertex belongs to no segment and stays as it was.
    ASSERT_EQ(open.reverseCurve(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(bulgeOf(open, 0), -0.3);
    EXPECT_DOUBLE_EQ(bulgeOf(open, 2), -0.1);
    EXPECT_EQ(bulgeOf(open, 3), 0.4);
    double start = 0.0, end = 0.0;
    // Widths are not turned with the curve: index 0 still starts at 1.
    ASSERT_EQ(open.getWidthsAt(0, start, end), Tarn::eOk);
    EXPECT_EQ(start, 1.0);

    KoDbPolyline closed;
    addVertices(closed, {{0, 0}, {1, 0}, {0, 1}});
    closed.setClosed(true);
    for (unsigned int i = 0; i < 3; ++i)
        ASSERT_EQ(closed.setBulgeAt(i, 0.1 * (i + 1)), Tarn::eOk);
    // Reversed, the vertices are the old 2, 1, 0. Segment 0 is the old segment 1, segment 1 the
    // old segment 0, and the closing segment stays last; all three change sign.
    ASSERT_EQ(closed.reverseCurve(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(bulgeOf(closed, 0), -0.2);
    EXPECT_DOUBLE_EQ(bulgeOf(closed, 1), -0.1);
    EXPECT_DOUBLE_EQ(bulgeOf(closed, 2), -0.3);
}

TEST(Polyline, ExtentsHoldArcsAndThickness)
{
    KoDbPolyline polyline;
    addVertices(polyline, {{-1, 0}, {1, 0}});
    ASSERT_EQ(polyline.setBulgeAt(0, 1.0), Tarn::eOk);
    // The second half circle closes the outline to a full unit circle. Its vertices both have y =
    // 0, so a box taken from the vertices alone would be flat in y.
    ASSERT_EQ(polyline.setBulgeAt(1, 1.0), Tarn::eOk);
    polyline.setClosed(true);
    polyline.setElevation(5.0);
    ASSERT_EQ(polyline.setThickness(2.0), Tarn::eOk);
    KoDbExtents box;
    ASSERT_EQ(polyline.getGeomExtents(box), Tarn::eOk);
    EXPECT_NEAR(box.minPoint().y, -1.0, 1e-9);
    EXPECT_NEAR(box.maxPoint().y, 1.0, 1e-9);
    // The top is the elevation 5 plus the thickness 2.
    EXPECT_NEAR(box.maxPoint().z, 7.0, 1e-9);
    KoDbPolyline empty;
    // No vertices means no box; the call reports that instead of giving an empty one.
    EXPECT_EQ(empty.getGeomExtents(box), Tarn::eInvalidExtents);
}

// Readies a memory filer for use without a database and fixes the version that decides how the
// fields are coded. It returns the same filer so that the setup can stand inside the first write;
// reading then goes on with the same settings.
KoDbMemoryZsfFiler& currentFiler(KoDbMemoryZsfFiler& filer)
{
    filer.setAllowNoDatabase(true);
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    return filer;
}

TEST(Polyline, BinaryRecordsComeBackAndShortOnesAreRepaired)
{
    kodb::test::TestHost host;
    KoDbPolyline source;
    // The first two vertices are equal on purpose: a record must bring both back and not merge
    // them.
    addVertices(source, {{1, 2}, {1, 2}, {5, 2}});
    ASSERT_EQ(source.setBulgeAt(1, 0.5), Tarn::eOk);
    ASSERT_EQ(source.setWidthsAt(2, 1.0, 0.5), Tarn::eOk);
    source.setElevation(3.0);
    KoDbMemoryZsfFiler filer;
    // Only the polyline's own fields are written, without the data of a whole entity around them,
    // so the reading side must use the matching field call.
    ASSERT_EQ(impOf(source).zsfOutPlineFields(&currentFiler(filer)), Tarn::eOk);
    // Reading begins where the filer stands, so it is wound back to the start after writing.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbPolyline read;
    ASSERT_EQ(impOf(read).zsfInPlineFields(&filer), Tarn::eOk);
    ASSERT_EQ(read.numVerts(), 3u);
    EXPECT_EQ(bulgeOf(read, 1), 0.5);
    EXPECT_EQ(read.elevation(), 3.0);
    double start = 0.0, end = 0.0;
    ASSERT_EQ(read.getWidthsAt(2, start, end), Tarn::eOk);
    EXPECT_EQ(end, 0.5);

    // One vertex becomes two at the same place.
    KoDbMemoryZsfFiler one;
    (void)currentFiler(one).writeUInt16(0);
    (void)one.writeUInt32(1);
    (void)one.writePoint2d(KoGePoint2d(7, 8));
    ASSERT_EQ(one.seek(0, 0), Tarn::eOk);
    KoDbPolyline repaired;
    ASSERT_EQ(impOf(repaired).zsfInPlineFields(&one), Tarn::eOk);
    ASSERT_EQ(repaired.numVerts(), 2u);
    KoGePoint2d second;
    ASSERT_EQ(repaired.getPointAt(1, second), Tarn::eOk);
    EXPECT_EQ(second.x, 7.0);
}

// Counts that promise more than the record holds give a status; a short bulge list covers every vertex anyway.
TEST(Polyline, BinaryCountsThatLieAreCaught)
{
    kodb::test::TestHost host;
    // The count promises a million vertices but one point follows. The reader must refuse the
    // count, and the polyline stays without vertices.
    KoDbMemoryZsfFiler huge;
    (void)currentFiler(huge).writeUInt16(0);
    (void)huge.writeUInt32(1000000);
    (void)huge.writePoint2d(KoGePoint2d(1, 1));
    ASSERT_EQ(huge.seek(0, 0), Tarn::eOk);
    KoDbPolyline refused;
    EXPECT_EQ(impOf(refused).zsfInPlineFields(&huge), Tarn::eTooManyVertices);
    EXPECT_EQ(refused.numVerts(), 0u);
    // Lists that promise more than the record holds are refused the same way.
    KoDbMemoryZsfFiler manyBulges;
    (void)currentFiler(manyBulges).writeUInt16(KoDbImpPolyline::kHasBulges);
    (void)manyBulges.writeUInt32(2);
    (void)manyBulges.writeUInt32(400);
    (void)kodb::writeRawDouble(&manyBulges, 0.0);
    (void)kodb::writeRawDouble(&manyBulges, 0.0);
    (void)kodb::writeDoubleWithDefault(&manyBulges, 1.0, 0.0);
    (void)kodb::writeDoubleWithDefault(&manyBulges, 0.0, 0.0);
    ASSERT_EQ(manyBulges.seek(0, 0), Tarn::eOk);
    EXPECT_EQ(impOf(refused).zsfInPlineFields(&manyBulges), Tarn::eTooManyVertices);

    // Three vertices but a single bulge, with the flag that marks a short list. The bulge belongs
    // to vertex 0, and the vertices without one read as 0.
    KoDbMemoryZsfFiler fewBulges;
    (void)currentFiler(fewBulges).writeUInt16(KoDbImpPolyline::kHasBulges | KoDbImpPolyline::kSparseBulges);
    (void)fewBulges.writeUInt32(3);
    (void)fewBulges.writeUInt32(1);
    // Drawing files code each vertex against the one before.
    (void)kodb::writeRawDouble(&fewBulges, 0.0);
    (void)kodb::writeRawDouble(&fewBulges, 0.0);
    // The first vertex is written in full and the others against their predecessor: x = 1 with
    // default 0, x = 2 with default 1, and y with default 0 each time.
    for (double x : {1.0, 2.0}) {
        (void)kodb::writeDoubleWithDefault(&fewBulges, x, x - 1.0);
        (void)kodb::writeDoubleWithDefault(&fewBulges, 0.0, 0.0);
    }
    (void)fewBulges.writeDouble(0.5);
    ASSERT_EQ(fewBulges.seek(0, 0), Tarn::eOk);
    KoDbPolyline padded;
    ASSERT_EQ(impOf(padded).zsfInPlineFields(&fewBulges), Tarn::eOk);
    EXPECT_EQ(padded.numVerts(), 3u);
    EXPECT_EQ(bulgeOf(padded, 0), 0.5);
    EXPECT_EQ(bulgeOf(padded, 2), 0.0);
    // Setting a bulge past the end of the short list completes it, so the flag for a short list
    // has to go.
    ASSERT_EQ(padded.setBulgeAt(2, 0.25), Tarn::eOk);
    EXPECT_EQ(bulgeOf(padded, 2), 0.25);
    EXPECT_EQ(impOf(padded).flags & KoDbImpPolyline::kSparseBulges, 0u);
}

// Builds the tagged chain an exchange reader would get: a subclass marker (code 100) followed by
// one node for each pair. The head is returned and the caller releases the whole chain.
resbuf* polylineGroups(std::initializer_list<std::pair<std::int16_t, double>> groups)
{
    resbuf* head = koutNewRb(100);
    (void)koutNewString(u"KoDbPolyline", head->resval.rstring);
    resbuf* tail = head;
    for (const auto& [code, value] : groups) {
        tail = tail->rbnext = koutNewRb(code);
        // The group code decides which member of the value union the reader looks at, so each
        // value has to be stored in the matching one: 90 as a 32-bit integer, 70 as a 16-bit one,
        // 10 and 210 as points, the rest as a real number.
        if (code == 90)
            tail->resval.rlong = static_cast<std::int32_t>(value);
        else if (code == 70)
            tail->resval.rint = static_cast<std::int16_t>(value);
        else if (code == 10 || code == 210) {
            // One number stands for x and y, so {10, 4} is the vertex (4, 4). Code 210 is a vector
            // and gets z = 1.
            tail->resval.rpoint[0] = value;
            tail->resval.rpoint[1] = value;
            tail->resval.rpoint[2] = code == 210 ? 1.0 : 0.0;
        } else
            tail->resval.rreal = value;
    }
    return head;
}

TEST(Polyline, ExchangeRecordsTakeOnlyTheVerticesThatCame)
{
    kodb::test::TestHost host;
    // The first row announces two vertices and brings three: the third is ignored. Its flags 129
    // are 128 + 1, and the 1 is what closes it. A single vertex, or none, is filled up to two. A
    // negative count is an error and leaves the polyline empty.
    const struct
    {
        std::initializer_list<std::pair<std::int16_t, double>> groups;
        Tarn::ErrorStatus expected;
        unsigned int vertices;
        bool closed;
    } cases[] = {
        {{{90, 2}, {70, 129}, {10, 1}, {42, 0.5}, {10, 2}, {10, 3}}, Tarn::eOk, 2, true},
        {{{90, 1}, {70, 128}, {10, 4}}, Tarn::eOk, 2, false},
        // Announced but never given: repaired by what really came.
        {{{90, 5}, {10, 4}}, Tarn::eOk, 2, false},
        {{{90, 3}}, Tarn::eOk, 2, false},
        {{{90, -4}, {10, 1}}, Tarn::eInvalidInput, 0, false},
    };
    for (const auto& c : cases) {
        resbuf* chain = polylineGroups(c.groups);
        // The filer reads from the chain, so the chain is released only after the last look at the
        // result.
        BagInFiler in(chain, nullptr);
        in.haltAtClassBoundries(true);
        // The marker at the head has to be consumed first; the field reader begins with the groups
        // behind it.
        ASSERT_TRUE(in.atSubclassData(u"KoDbPolyline"));
        KoDbPolyline polyline;
        EXPECT_EQ(impOf(polyline).ztxInPlineFields(&in), c.expected);
        EXPECT_EQ(polyline.numVerts(), c.vertices);
        EXPECT_EQ(polyline.isClosed(), c.closed);
        (void)koutRelRb(chain);
    }
}

TEST(Polyline, ExchangeWritesAConstantWidthForUniformWidths)
{
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {1, 0}});
    // The width is set on each vertex in turn and never as a constant. Since all of them are
    // equal, the writer is to give one group 43.
    ASSERT_EQ(polyline.setWidthsAt(0, 2.0, 2.0), Tarn::eOk);
    ASSERT_EQ(polyline.setWidthsAt(1, 2.0, 2.0), Tarn::eOk);
    polyline.setClosed(true);
    polyline.setPlinegen(true);
    BagOutFiler out;
    ASSERT_EQ(impOf(polyline).ztxOutPlineFields(&out), Tarn::eOk);
    // The chain passes to the test, which releases it at the end.
    resbuf* chain = out.getResBufChain();
    bool sawWidth = false;
    for (const resbuf* node = chain; node; node = node->rbnext) {
        // 129 is the closed bit 1 and the bit 128 for setPlinegen.
        if (node->restype == 70) {
            EXPECT_EQ(node->resval.rint, 129);
        }
        if (node->restype == 43) {
            sawWidth = true;
            EXPECT_EQ(node->resval.rreal, 2.0);
        }
    }
    EXPECT_TRUE(sawWidth);
    (void)koutRelRb(chain);
}

TEST(Polyline, TransformsMoveThePlaneAndRefuseSkew)
{
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {1, 0}, {1, 1}});
    ASSERT_EQ(polyline.setBulgeAt(0, 0.5), Tarn::eOk);
    KoGePoint3d before;
    ASSERT_EQ(polyline.getPointAtParam(0.5, before), Tarn::eOk);
    // The axis lies slanting in the xy plane and passes through a point off the origin, so the
    // turn changes both the normal and the elevation of the polyline's plane. The middle of the
    // arc is followed because it depends on plane, vertices and bulge together.
    const KoGeMatrix3d turn = KoGeMatrix3d::rotation(0.7, KoGeVector3d(1, 1, 0).normal(), KoGePoint3d(1, 2, 3));
    ASSERT_EQ(polyline.transformBy(turn), Tarn::eOk);
    KoGePoint3d after;
    ASSERT_EQ(polyline.getPointAtParam(0.5, after), Tarn::eOk);
    before.transformBy(turn);
    EXPECT_LE(after.distanceTo(before), 1e-9);
    // A mirror keeps the arc on its side.
    const KoGeMatrix3d mirror = KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis));
    // A mirror turns the sense of rotation around, so the arc keeps its place only if bulge and
    // normal still fit each other afterwards.
    ASSERT_EQ(polyline.transformBy(mirror), Tarn::eOk);
    ASSERT_EQ(polyline.getPointAtParam(0.5, after), Tarn::eOk);
    before.transformBy(mirror);
    EXPECT_LE(after.distanceTo(before), 1e-9);
    // A transformed copy gives the same curve; a skew is refused as needing an explosion first.
    KoDbEntity* copy = nullptr;
    ASSERT_EQ(polyline.getTransformedCopy(mirror, copy), Tarn::eOk);
    // The owner takes the copy at once, since the same variable is used again for the refused
    // call, which must set it to null.
    std::unique_ptr<KoDbEntity> copyOwner(copy);
    ASSERT_EQ(static_cast<KoDbPolyline*>(copy)->getPointAtParam(0.5, after), Tarn::eOk);
    // The copy has been mirrored a second time, so the reference point is mirrored back as well.
    before.transformBy(mirror);
    EXPECT_LE(after.distanceTo(before), 1e-9);
    KoGeMatrix3d skew;
    // This matrix adds half of y to x, which would turn arcs into parts of ellipses. The two calls
    // refuse it with different statuses, and callers may depend on which one they get.
    skew(0, 1) = 0.5;
    EXPECT_EQ(polyline.transformBy(skew), Tarn::eCannotScaleNonUniformly);
    EXPECT_EQ(polyline.getTransformedCopy(skew, copy), Tarn::eExplodeBeforeTransform);
    EXPECT_EQ(copy, nullptr);
}

TEST(Polyline, IsHandedWholeToTheGraphicsSide)
{
    kodb::test::RecordingDraw draw;
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {1, 0}, {2, 1}});
    ASSERT_EQ(polyline.setBulgeAt(1, 0.5), Tarn::eOk);
    polyline.worldDraw(&draw);
    ASSERT_FALSE(draw.lines().empty());
    // Searching backwards from position 0 tests whether the line begins with this text. The
    // numbers are the first segment and the segment count, and 0 0 stands for the whole polyline.
    EXPECT_EQ(draw.lines().front().rfind("pline 0 0", 0), 0u);
    // A single line means that no segment was drawn by itself next to the whole.
    EXPECT_EQ(draw.lines().size(), 1u);
}

} // namespace

namespace {

// Gives the untyped pointers of the array their type back. The cast is unchecked and holds for
// results of getSplitCurves on a polyline. The vector owns nothing, so each test deletes the
// pieces.
std::vector<KoDbPolyline*> piecesOf(KoDbVoidPtrArray& curves)
{
    std::vector<KoDbPolyline*> pieces;
    for (int i = 0; i < curves.length(); ++i)
        pieces.push_back(static_cast<KoDbPolyline*>(curves[i]));
    return pieces;
}

TEST(Polyline, SplitsKeepArcsAndJoinAClosedOutlineThroughItsFirstVertex)
{
    KoDbPolyline square;
    addVertices(square, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    square.setClosed(true);
    KoGeDoubleArray params;
    params.append(1.0);
    params.append(3.0);
    KoDbVoidPtrArray curves;
    // Cuts at 1 and 3 leave (2,0), (2,2), (0,2) as one piece and (0,2), (0,0), (2,0) as the other.
    // The second runs on through the old start, which is why its middle vertex is (0,0).
    ASSERT_EQ(square.getSplitCurves(params, curves), Tarn::eOk);
    std::vector<KoDbPolyline*> pieces = piecesOf(curves);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->numVerts(), 3u);
    EXPECT_EQ(pieces[1]->numVerts(), 3u);
    KoGePoint2d middle;
    ASSERT_EQ(pieces[1]->getPointAt(1, middle), Tarn::eOk);
    EXPECT_TRUE(middle.isEqualTo(KoGePoint2d(0, 0)));
    for (KoDbPolyline* piece : pieces)
        delete piece;
    // Cut once, it parts at vertex 0 as well.
    KoGeDoubleArray once;
    once.append(2.0);
    // The array still holds pointers to the deleted pieces, so it is emptied before it is used
    // again.
    curves.setLogicalLength(0);
    // The pieces cover the parameters 0 to 2 and 2 to 4, with three vertices each; the second ends
    // at the first vertex of the square.
    ASSERT_EQ(square.getSplitCurves(once, curves), Tarn::eOk);
    pieces = piecesOf(curves);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->numVerts(), 3u);
    EXPECT_EQ(pieces[1]->numVerts(), 3u);
    KoGePoint2d end;
    ASSERT_EQ(pieces[1]->getPointAt(2, end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo(KoGePoint2d(0, 0)));
    for (KoDbPolyline* piece : pieces)
        delete piece;

    // Half an arc on each side of its middle: the two bulges make the whole sweep.
    KoDbPolyline arc;
    addVertices(arc, {{-1, 0}, {1, 0}});
    ASSERT_EQ(arc.setBulgeAt(0, 1.0), Tarn::eOk);
    KoGeDoubleArray half;
    half.append(0.5);
    KoDbVoidPtrArray halves;
    ASSERT_EQ(arc.getSplitCurves(half, halves), Tarn::eOk);
    pieces = piecesOf(halves);
    ASSERT_EQ(pieces.size(), 2u);
    // A bulge is the tangent of a quarter of the arc's angle. The half circle has tan(pi / 4) = 1,
    // so each quarter circle has tan(pi / 8), about 0.414, and not half of the original bulge.
    EXPECT_NEAR(bulgeOf(*pieces[0], 0), std::tan(M_PI / 8.0), 1e-12);
    EXPECT_NEAR(bulgeOf(*pieces[1], 0), std::tan(M_PI / 8.0), 1e-12);
    for (KoDbPolyline* piece : pieces)
        delete piece;
    KoGeDoubleArray none;
    // Without a cut there is nothing to split, and that is an error, not a copy of the whole
    // curve.
    EXPECT_EQ(arc.getSplitCurves(none, halves), Tarn::eInvalidInput);
}

// Cuts are taken in the order given, so a piece that would run backwards is left out; a point that the polyline
// passes twice cuts it at both passes.
TEST(Polyline, SplitsFollowTheGivenOrderAndCutAtEveryPassOfAPoint)
{
    KoDbPolyline line;
    addVertices(line, {{0, 0}, {4, 0}});
    KoGeDoubleArray backwards;
    backwards.append(0.75);
    backwards.append(0.25);
    KoDbVoidPtrArray curves;
    // The runs between the cuts are 0 to 0.75, 0.75 to 0.25 and 0.25 to 1. The middle one goes
    // backwards and is dropped, so the two that remain overlap between x = 1 and x = 3.
    ASSERT_EQ(line.getSplitCurves(backwards, curves), Tarn::eOk);
    std::vector<KoDbPolyline*> pieces = piecesOf(curves);
    ASSERT_EQ(pieces.size(), 2u); // [0, 0.75] and [0.25, 1]
    KoGePoint2d end;
    ASSERT_EQ(pieces[0]->getPointAt(1, end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo(KoGePoint2d(3, 0)));
    ASSERT_EQ(pieces[1]->getPointAt(0, end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo(KoGePoint2d(1, 0)));
    for (KoDbPolyline* piece : pieces)
        delete piece;

    // A loop that comes back through (2, 0): cut there, it gives the run in, the loop (closed) and the run out.
    KoDbPolyline loop;
    addVertices(loop, {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, -2}});
    KoGePoint3dArray at;
    at.append(KoGePoint3d(2, 0, 0));
    KoDbVoidPtrArray parts;
    // The path passes (2,0) halfway along segment 0 and again halfway along segment 3, at the
    // parameters 0.5 and 3.5. The part in between has the vertices (2,0), (4,0), (4,2), (2,2) and
    // returns to its start, so it is closed and does not repeat the first vertex.
    ASSERT_EQ(loop.getSplitCurves(at, parts), Tarn::eOk);
    pieces = piecesOf(parts);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0]->numVerts(), 2u);
    EXPECT_EQ(pieces[1]->numVerts(), 4u);
    EXPECT_TRUE(pieces[1]->isClosed());
    EXPECT_EQ(pieces[2]->numVerts(), 2u);
    for (KoDbPolyline* piece : pieces)
        delete piece;
}

TEST(Polyline, EndsExtendAlongTheirSegments)
{
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {2, 0}, {2, 2}});
    ASSERT_EQ(polyline.setWidthsAt(0, 1.0, 2.0), Tarn::eOk);
    // Parameter -1 lies one whole segment before the start, and the first segment is 2 long, so
    // the start moves from (0,0) to (-2,0).
    ASSERT_EQ(polyline.extend(-1.0), Tarn::eOk);
    KoGePoint2d first;
    ASSERT_EQ(polyline.getPointAt(0, first), Tarn::eOk);
    EXPECT_TRUE(first.isEqualTo(KoGePoint2d(-2, 0)));
    double start = 0.0, end = 0.0;
    ASSERT_EQ(polyline.getWidthsAt(0, start, end), Tarn::eOk);
    // The taper is continued as well: the width grew by 1 over the segment, so one segment earlier
    // it is 1 - 1 = 0.
    EXPECT_EQ(start, 0.0);
    // False picks the far end. The point (2,1) lies on the last segment and not beyond it, so
    // there is nothing to extend to; (2,5) lies beyond (2,2) and becomes the new end.
    EXPECT_EQ(polyline.extend(false, KoGePoint3d(2, 1, 0)), Tarn::eInvalidInput);
    ASSERT_EQ(polyline.extend(false, KoGePoint3d(2, 5, 0)), Tarn::eOk);
    KoGePoint3d last;
    ASSERT_EQ(polyline.getEndPoint(last), Tarn::eOk);
    EXPECT_TRUE(last.isEqualTo(KoGePoint3d(2, 5, 0)));
    polyline.setClosed(true);
    // A closed outline has no ends to extend.
    EXPECT_EQ(polyline.extend(1.0), Tarn::eInvalidInput);
}

TEST(Polyline, IntersectionsExtendOnlyTheOpenEnds)
{
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {2, 0}, {2, 2}, {4, 2}});
    const KoDbLine across(KoGePoint3d(3, -1, 0), KoGePoint3d(3, 5, 0));
    KoGePoint3dArray points;
    // Without extension the upright line at x = 3 meets only the last segment, which runs at y = 2
    // from x = 2 to 4.
    ASSERT_EQ(polyline.intersectWith(&across, KoDb::kOnBothOperands, points), Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    EXPECT_TRUE(points[0].isEqualTo(KoGePoint3d(3, 2, 0)));
    // Extended, the last segment reaches a line beyond its end; the middle one never does.
    const KoDbLine beyond(KoGePoint3d(6, -1, 0), KoGePoint3d(6, 5, 0));
    points.setLogicalLength(0);
    // The first segment is extended backwards only, so there is no second hit at (6,0), where its
    // line would cross as well.
    ASSERT_EQ(polyline.intersectWith(&beyond, KoDb::kExtendThis, points), Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    EXPECT_TRUE(points[0].isEqualTo(KoGePoint3d(6, 2, 0)));
    const KoDbLine level(KoGePoint3d(1, 5, 0), KoGePoint3d(1, 6, 0));
    points.setLogicalLength(0);
    // Only the polyline is extended, the other curve is not. That line covers y from 5 to 6 at x =
    // 1, and no extended end comes there.
    ASSERT_EQ(polyline.intersectWith(&level, KoDb::kExtendThis, points), Tarn::eOk);
    EXPECT_EQ(points.length(), 0);
    // A point where two segments meet is answered once.
    const KoDbLine corner(KoGePoint3d(1, -1, 0), KoGePoint3d(3, 1, 0));
    points.setLogicalLength(0);
    ASSERT_EQ(polyline.intersectWith(&corner, KoDb::kOnBothOperands, points), Tarn::eOk);
    EXPECT_EQ(points.length(), 1);
}

// Picked by their markers (a segment's number plus one), two polylines meet only where the picked segments do.
TEST(Polyline, PickedSegmentsMeetOnlyEachOther)
{
    KoDbPolyline zigzag;
    addVertices(zigzag, {{0, 0}, {4, 4}, {8, 0}});
    KoDbPolyline level;
    addVertices(level, {{-1, 1}, {9, 1}, {9, 3}, {-1, 3}});
    // Marker 0 picks the whole curve, which gives all four crossings. In the row {2, 2} the picked
    // side stands at x = 9, while the picked zigzag segment ends at x = 8, so they do not meet.
    const struct
    {
        std::int64_t thisMarker;
        std::int64_t otherMarker;
        std::vector<KoGePoint3d> expected;
    } rows[] = {
        {1, 1, {KoGePoint3d(1, 1, 0)}},
        {2, 3, {KoGePoint3d(5, 3, 0)}},
        {2, 2, {}},
        {0, 0, {KoGePoint3d(1, 1, 0), KoGePoint3d(3, 3, 0), KoGePoint3d(7, 1, 0), KoGePoint3d(5, 3, 0)}},
    };
    for (const auto& row : rows) {
        KoGePoint3dArray points;
        ASSERT_EQ(zigzag.intersectWith(&level, KoDb::kOnBothOperands, points, row.thisMarker, row.otherMarker),
                  Tarn::eOk);
        // The count rules out extra points. The search below then finds each expected point at
        // whatever position it was returned.
        ASSERT_EQ(points.length(), static_cast<int>(row.expected.size())) << row.thisMarker << " " << row.otherMarker;
        for (const KoGePoint3d& point : row.expected) {
            bool found = false;
            for (int i = 0; i < points.length(); ++i)
                found = found || points[i].isEqualTo(point);
            EXPECT_TRUE(found) << point.x << " " << point.y;
        }
    }
}

} // namespace

namespace {

// Drawn into recorded graphics, a polyline is kept whole and comes back whole.
TEST(Polyline, RecordedGraphicsKeepItWhole)
{
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {2, 0}, {2, 3}});
    ASSERT_EQ(polyline.setBulgeAt(1, 0.3), Tarn::eOk);
    ASSERT_EQ(polyline.setWidthsAt(2, 0.5, 1.0), Tarn::eOk);
    polyline.setElevation(2.0);
    // Drawn without a recording in between, as the pattern for the replayed drawing.
    kodb::test::RecordingDraw direct;
    polyline.worldDraw(&direct);

    // One version on each side of 25, the first that can hold a whole polyline.
    for (const std::int32_t version : {27, 24}) {
        KoGiCommandBuffer buffer;
        ProxyContextImp context;
        ASSERT_EQ(context.record(&polyline, &buffer, &database, version), Tarn::eOk);
        bool whole = false;
        for (std::uint32_t i = 0; i < buffer.recordCount(); ++i) {
            std::uint32_t size = 0;
            std::uint32_t opcode = 0;
            // The opcode stands 4 bytes into the record. Copying it out avoids reading an integer
            // from an address that may not be aligned.
            std::memcpy(&opcode, buffer.record(i, &size) + 4, 4);
            whole = whole || opcode == std::uint32_t{kKoGiRecordLightweightPolyline};
        }
        kodb::test::RecordingDraw replayed;
        ASSERT_TRUE(buffer.drawIt(&replayed, &database));
        ASSERT_FALSE(replayed.lines().empty());
        // Older formats have no record for it: the segments are kept instead.
        EXPECT_EQ(whole, version >= 25);
        // The direct drawing is a single line, so a replay that kept the polyline whole ends with
        // exactly that line; one made of separate segments does not.
        EXPECT_EQ(replayed.lines().back() == direct.lines().front(), version >= 25);
    }
}

} // namespace

namespace {

TEST(Polyline, CompositeCurvesOfSegmentsAndArcsBecomePolylines)
{
    // A half circle on top of a segment: a closed outline of two vertices at elevation 5. The composite owns its
    // pieces.
    KoGeCurve3dArray pieces;
    // The segment runs from (1,0) to (-1,0), and the arc leads back through (0,-1) to the start.
    // Because the chain closes, the result needs two vertices and not three.
    pieces.append(new KoGeLineSeg3d(KoGePoint3d(1, 0, 5), KoGePoint3d(-1, 0, 5)));
    pieces.append(new KoGeCircArc3d(KoGePoint3d(-1, 0, 5), KoGePoint3d(0, -1, 5), KoGePoint3d(1, 0, 5)));
    const KoGeCompositeCurve3d outline(pieces);
    KoDbCurve* made = nullptr;
    ASSERT_EQ(kodbConvertGelibCurveToKoDbCurve(outline, made, nullptr, KoGeContext::gTol), Tarn::eOk);
    // The conversion returns a new curve, and the test owns it from here on; the cast below is
    // only a view of the same object.
    std::unique_ptr<KoDbCurve> owner(made);
    auto* polyline = KoDbPolyline::cast(made);
    ASSERT_NE(polyline, nullptr);
    EXPECT_TRUE(polyline->isClosed());
    EXPECT_EQ(polyline->numVerts(), 2u);
    EXPECT_NEAR(polyline->elevation(), 5.0, 1e-12);
    EXPECT_EQ(bulgeOf(*polyline, 0), 0.0);
    // The sign of the bulge depends on which way the normal of the new polyline points, so only
    // its size is checked.
    EXPECT_NEAR(std::fabs(bulgeOf(*polyline, 1)), 1.0, 1e-12);
    double area = 0.0;
    ASSERT_EQ(polyline->getArea(area), Tarn::eOk);
    // A half disc of radius 1 has the area pi / 2.
    EXPECT_NEAR(area, M_PI / 2.0, 1e-9);
    // A new polyline has no colour yet: it takes the layer's.
    EXPECT_EQ(polyline->colorIndex(), 256);

    // An open arc gives both its vertices its bulge.
    KoGeCurve3dArray arc;
    arc.append(new KoGeCircArc3d(KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(-1, 0, 0)));
    KoDbCurve* open = nullptr;
    ASSERT_EQ(kodbConvertGelibCurveToKoDbCurve(KoGeCompositeCurve3d(arc), open, nullptr, KoGeContext::gTol), Tarn::eOk);
    std::unique_ptr<KoDbCurve> openOwner(open);
    auto* bent = KoDbPolyline::cast(open);
    ASSERT_NE(bent, nullptr);
    ASSERT_EQ(bent->numVerts(), 2u);
    EXPECT_NEAR(std::fabs(bulgeOf(*bent, 0)), 1.0, 1e-12);
    EXPECT_EQ(bulgeOf(*bent, 1), bulgeOf(*bent, 0));

    // A chain out of any plane is refused.
    KoGeCurve3dArray chain;
    // The four corners of this chain share no plane, so no elevation and normal could hold them
    // all.
    chain.append(new KoGeLineSeg3d(KoGePoint3d(1, 0, 5), KoGePoint3d(1, 1, 9)));
    chain.append(new KoGeLineSeg3d(KoGePoint3d(1, 1, 9), KoGePoint3d(4, -2, 0)));
    chain.append(new KoGeLineSeg3d(KoGePoint3d(4, -2, 0), KoGePoint3d(0, 0, 0)));
    KoDbCurve* refused = nullptr;
    EXPECT_EQ(kodbConvertGelibCurveToKoDbCurve(KoGeCompositeCurve3d(chain), refused, nullptr, KoGeContext::gTol),
              Tarn::eNonPlanarEntity);
    // A refusal leaves no curve behind, so there is nothing to delete.
    EXPECT_EQ(refused, nullptr);
}

} // namespace

namespace {

TEST(Polyline, ExplodesIntoLinesAndArcsOnItsOwnPath)
{
    KoDbPolyline polyline;
    // The last two vertices are equal, so the third segment has no length.
    addVertices(polyline, {{0, 0}, {2, 0}, {2, 2}, {2, 2}});
    ASSERT_EQ(polyline.setBulgeAt(1, -0.6), Tarn::eOk);
    // The elevation and the slanting normal take the outline out of the xy plane. The pieces must
    // then lie in space where the segments do, not where the bare 2D vertices are.
    polyline.setElevation(1.0);
    ASSERT_EQ(polyline.setNormal(KoGeVector3d(1, 2, 3)), Tarn::eOk);
    ASSERT_EQ(polyline.setColorIndex(6), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(polyline.explode(pieces), Tarn::eOk);
    // The coincident last segment gives a line of no length.
    ASSERT_EQ(pieces.length(), 3);
    // The piece without length gets its own owner and leaves the list, so the loop below sees only
    // the two pieces that have a middle.
    const std::unique_ptr<KoDbEntity> last(pieces[2]);
    pieces.removeLast();
    ASSERT_NE(KoDbLine::cast(last.get()), nullptr);
    EXPECT_TRUE(KoDbLine::cast(last.get())->startPoint().isEqualTo(KoDbLine::cast(last.get())->endPoint()));
    for (int i = 0; i < pieces.length(); ++i) {
        auto* piece = KoDbCurve::cast(pieces[i]);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->colorIndex(), 6);
        KoGePoint3d start;
        KoGePoint3d end;
        KoGePoint3d middle;
        ASSERT_EQ(piece->getStartPoint(start), Tarn::eOk);
        ASSERT_EQ(piece->getEndPoint(end), Tarn::eOk);
        double endParam = 0.0;
        double startParam = 0.0;
        ASSERT_EQ(piece->getStartParam(startParam), Tarn::eOk);
        ASSERT_EQ(piece->getEndParam(endParam), Tarn::eOk);
        // Lines and arcs count their parameters differently, so the middle is taken from each
        // piece's own range.
        ASSERT_EQ(piece->getPointAtParam((startParam + endParam) / 2.0, middle), Tarn::eOk);
        double param = 0.0;
        EXPECT_EQ(polyline.getParamAtPoint(start, param), Tarn::eOk) << i;
        EXPECT_EQ(polyline.getParamAtPoint(end, param), Tarn::eOk) << i;
        ASSERT_EQ(polyline.getParamAtPoint(middle, param), Tarn::eOk) << i;
        // Piece i comes from segment i, so its middle lies at i + 0.5 on the polyline. An arc bent
        // to the wrong side would fail the lookup just above.
        EXPECT_NEAR(param, i + 0.5, 1e-9);
        delete pieces[i];
    }

    KoGeCircArc3d arc;
    // Segment 1 is the arc and ends at vertex 2. The lookup with a 3D point gives the vertex in
    // space, so both can be compared.
    ASSERT_EQ(polyline.getArcSegAt(1, arc), Tarn::eOk);
    KoGePoint3d vertex;
    ASSERT_EQ(polyline.getPointAt(2, vertex), Tarn::eOk);
    EXPECT_LE(arc.endPoint().distanceTo(vertex), 1e-9);
    // A straight segment exists but is no arc, hence invalid input. Index 3 is the last vertex of
    // an open polyline, where no segment starts, hence an invalid index.
    EXPECT_EQ(polyline.getArcSegAt(0, arc), Tarn::eInvalidInput);
    EXPECT_EQ(polyline.getArcSegAt(3, arc), Tarn::eInvalidIndex);
    // Where two segments meet, their common parameter is given once.
    KoGeDoubleArray params;
    ASSERT_EQ(polyline.getPointAt(1, vertex), Tarn::eOk);
    // Vertex 1 is the end of segment 0 and the start of segment 1; both give the parameter 1.
    ASSERT_EQ(polyline.getParamsAtPoint(vertex, params), Tarn::eOk);
    ASSERT_EQ(params.length(), 1);
    EXPECT_NEAR(params[0], 1.0, 1e-12);

    // A single vertex explodes into a point; widths, which the pieces lose, are noted for the host.
    KoDbPolyline single;
    addVertices(single, {{3, 4}});
    KoArray<KoDbEntity*> alone;
    ASSERT_EQ(single.explode(alone), Tarn::eOk);
    ASSERT_EQ(alone.length(), 1);
    const std::unique_ptr<KoDbEntity> point(alone[0]);
    ASSERT_NE(KoDbPoint::cast(point.get()), nullptr);
    EXPECT_TRUE(KoDbPoint::cast(point.get())->position().isEqualTo(KoGePoint3d(3, 4, 0)));
    KoDbGlobals* globals = getGlobalsOf(nullptr);
    // Cleared first, so that a flag found set later can only come from the explosions here.
    globals->setExplodedWidths(false);
    KoArray<KoDbEntity*> thin;
    ASSERT_EQ(polyline.explode(thin), Tarn::eOk);
    EXPECT_FALSE(globals->explodedWidths());
    // This one width is enough for the next explosion to set the flag.
    ASSERT_EQ(polyline.setWidthsAt(1, 0.0, 0.5), Tarn::eOk);
    KoArray<KoDbEntity*> wide;
    ASSERT_EQ(polyline.explode(wide), Tarn::eOk);
    EXPECT_TRUE(globals->explodedWidths());
    // The flag is kept in the globals and not in the polyline, so it is cleared again for whatever
    // uses them next.
    globals->setExplodedWidths(false);
    for (KoArray<KoDbEntity*>* list : {&thin, &wide})
        for (int i = 0; i < list->length(); ++i)
            delete (*list)[i];
}

TEST(Polyline, ASegmentIsTheSubEntityOfItsMarker)
{
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {2, 0}, {2, 2}});
    ASSERT_EQ(polyline.setBulgeAt(1, 1.0), Tarn::eOk);
    ASSERT_EQ(polyline.setColorIndex(3), Tarn::eOk);
    const KoGeMatrix3d view;
    KoDbFullSubentPath* paths = nullptr;
    std::int32_t count = -1;
    // Two segments have the markers 1 and 2, so 0 and 3 lie just outside. A failing call still
    // sets the count to 0 and the array to null, which matters because the count starts at -1
    // here.
    for (const std::int64_t outside : {0, 3}) {
        EXPECT_EQ(polyline.getSubentPathsAtGsMarker(KoDb::kSubentFace, outside, KoGePoint3d(), view, count, paths),
                  Tarn::eInvalidInput);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(paths, nullptr);
    }
    // Whatever kind is asked for, the marker names an edge: segment 1, the half circle.
    ASSERT_EQ(polyline.getSubentPathsAtGsMarker(KoDb::kSubentFace, 2, KoGePoint3d(), view, count, paths), Tarn::eOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(paths[0].subentId(), KoDbSubentId(KoDb::kSubentEdge, 2));
    // The entity is made for the caller, who owns it. It does not need the path any more, so the
    // array can go right after the call.
    const std::unique_ptr<KoDbEntity> arc(polyline.subentPtr(paths[0]));
    delete[] paths;
    ASSERT_NE(KoDbArc::cast(arc.get()), nullptr);
    // The chord from (2,0) to (2,2) with bulge 1 is a half circle around its own middle, (2,1).
    EXPECT_TRUE(KoDbArc::cast(arc.get())->center().isEqualTo(KoGePoint3d(2, 1, 0)));
    EXPECT_NEAR(KoDbArc::cast(arc.get())->radius(), 1.0, 1e-12);
    // The sub-entity takes the colour of the polyline it came from.
    EXPECT_EQ(arc->colorIndex(), 3);
    const std::unique_ptr<KoDbEntity> line(
        polyline.subentPtr(KoDbFullSubentPath(KoDbObjectId(), KoDb::kSubentEdge, 1)));
    ASSERT_NE(KoDbLine::cast(line.get()), nullptr);
    EXPECT_TRUE(KoDbLine::cast(line.get())->endPoint().isEqualTo(KoGePoint3d(2, 0, 0)));
    // Null is the answer both for a marker past the last segment and for a vertex, since only
    // edges can be asked for.
    EXPECT_EQ(polyline.subentPtr(KoDbFullSubentPath(KoDbObjectId(), KoDb::kSubentEdge, 3)), nullptr);
    EXPECT_EQ(polyline.subentPtr(KoDbFullSubentPath(KoDbObjectId(), KoDb::kSubentVertex, 1)), nullptr);
    KoArray<std::int64_t> markers;
    // The way back, from a path to its markers, is not offered.
    EXPECT_EQ(polyline.getGsMarkersAtSubentPath(KoDbFullSubentPath(KoDbObjectId(), KoDb::kSubentEdge, 1), markers),
              Tarn::eNotApplicable);
}

// Building, drawing and filing stay in step with the number of vertices.
TEST(Polyline, AHundredThousandVerticesBuildDrawAndFile)
{
    kodb::test::TestHost host;
    constexpr unsigned int kCount = 100000;
    KoDbPolyline polyline;
    // The vertices go up and down in steps of 0.5 with a period of 7, and every third segment is
    // an arc, so straight and bent segments are mixed all along the run. No time is checked; work
    // that grows faster than the number of vertices would show as a very long run.
    for (unsigned int i = 0; i < kCount; ++i)
        ASSERT_EQ(polyline.addVertexAt(i, KoGePoint2d(i, (i % 7) * 0.5), i % 3 == 0 ? 0.25 : 0.0), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    polyline.worldDraw(&draw);
    KoDbExtents box;
    ASSERT_EQ(polyline.getGeomExtents(box), Tarn::eOk);
    double length = 0.0;
    // The open polyline ends at the parameter kCount - 1, so this asks for the full length.
    ASSERT_EQ(polyline.getDistAtParam(kCount - 1, length), Tarn::eOk);
    KoDbMemoryZsfFiler filer;
    ASSERT_EQ(impOf(polyline).zsfOutPlineFields(&currentFiler(filer)), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbPolyline read;
    ASSERT_EQ(impOf(read).zsfInPlineFields(&filer), Tarn::eOk);
    ASSERT_EQ(read.numVerts(), kCount);
    // The last index, 99999, is divisible by 3, so the very last bulge must come back as 0.25. A
    // bulge list cut short or shifted would show here.
    EXPECT_EQ(bulgeOf(read, kCount - 1), (kCount - 1) % 3 == 0 ? 0.25 : 0.0);
}

} // namespace

namespace {

TEST(Polyline, ListsItsVerticesWidthsAndArcs)
{
    kodb::test::TestHost host;
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {2, 0}, {2, 2}});
    ASSERT_EQ(polyline.setBulgeAt(0, 1.0), Tarn::eOk);
    ASSERT_EQ(polyline.setWidthsAt(1, 0.5, 1.5), Tarn::eOk);
    // The listing goes to the host, which collects the text that is searched below.
    polyline.list();
    const std::u16string& out = host.output();
    EXPECT_NE(out.find(u"Open"), std::u16string::npos);
    // Vertex 1 has widths of its own, so the listing must give widths by vertex and no constant
    // one.
    EXPECT_EQ(out.find(u"Constant width"), std::u16string::npos);
    EXPECT_NE(out.find(u"Ending width"), std::u16string::npos);
    EXPECT_NE(out.find(u"bulge"), std::u16string::npos);
    EXPECT_NE(out.find(u"radius"), std::u16string::npos);
    EXPECT_NE(out.find(u"length"), std::u16string::npos);
    // Three vertices, the last without widths.
    std::size_t points = 0;
    // Each search starts one character after the last hit, so every vertex is counted once.
    for (std::size_t at = out.find(u"at point"); at != std::u16string::npos; at = out.find(u"at point", at + 1))
        ++points;
    EXPECT_EQ(points, 3u);
}

} // namespace

namespace {

// Puts the numbers of grips or stretch points into the array type that the move calls take.
KoArray<std::int32_t> indexList(std::initializer_list<std::int32_t> values)
{
    KoArray<std::int32_t> list;
    for (std::int32_t value : values)
        list.append(value);
    return list;
}

TEST(Polyline, StretchingKeepsAnArcsHeightAndGripsKeepItThroughItsPoints)
{
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {4, 0}});
    ASSERT_EQ(polyline.setBulgeAt(0, 0.5), Tarn::eOk);
    // Stretch points: vertex 0 is 0, vertex 1 is 1. Both moved: the arc moves whole.
    ASSERT_EQ(polyline.moveStretchPointsAt(indexList({0, 1}), KoGeVector3d(1, 1, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(bulgeOf(polyline, 0), 0.5);
    // One end halving the chord doubles the bulge.
    ASSERT_EQ(polyline.moveStretchPointsAt(indexList({1}), KoGeVector3d(-2, 0, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(bulgeOf(polyline, 0), 1.0);
    // An empty list is refused instead of being taken as a move of nothing.
    EXPECT_EQ(polyline.moveStretchPointsAt(indexList({}), KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    // Along the normal, all vertices together raise the elevation.
    ASSERT_EQ(polyline.moveStretchPointsAt(indexList({0, 1}), KoGeVector3d(0, 0, 3)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(polyline.elevation(), 3.0);

    // Grips: vertex 0 is 0, the arc's midpoint 1, vertex 1 is 2.
    KoDbPolyline arc;
    addVertices(arc, {{-1, 0}, {1, 0}});
    ASSERT_EQ(arc.setBulgeAt(0, 0.5), Tarn::eOk);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(arc.getGripPoints(grips, modes, ids), Tarn::eOk);
    ASSERT_EQ(grips.length(), 3);
    // The midpoint dragged to make a half circle below the chord.
    const KoGeVector3d down = KoGePoint3d(0, -1, 0) - grips[1];
    ASSERT_EQ(arc.moveGripPointsAt(indexList({1}), down), Tarn::eOk);
    EXPECT_NEAR(bulgeOf(arc, 0), 1.0, 1e-12);
    // Onto the chord the arc stays as it was.
    ASSERT_EQ(arc.moveGripPointsAt(indexList({1}), KoGeVector3d(0, 1, 0)), Tarn::eOk);
    EXPECT_NEAR(bulgeOf(arc, 0), 1.0, 1e-12);
}

TEST(Polyline, StretchingAnArcFlatRaisedCopiesAndTheElevationComingBack)
{
    // Stretching one end onto the other leaves no chord to keep a height over: the segment turns straight.
    KoDbPolyline flat;
    addVertices(flat, {{0, 0}, {4, 0}});
    ASSERT_EQ(flat.setBulgeAt(0, 0.5), Tarn::eOk);
    ASSERT_EQ(flat.moveStretchPointsAt(indexList({1}), KoGeVector3d(-4, 0, 0)), Tarn::eOk);
    EXPECT_EQ(bulgeOf(flat, 0), 0.0);

    // With a thickness, stretch points are vertex 0 (0), its top (1), vertex 1 (2), its top (3): listing only a
    // top moves its vertex.
    KoDbPolyline tall;
    addVertices(tall, {{0, 0}, {4, 0}});
    ASSERT_EQ(tall.setThickness(2.0), Tarn::eOk);
    // Only the top of vertex 1 is listed. The vertex has a single position for bottom and top, so
    // the whole vertex moves to (4,1), and vertex 0 stays.
    ASSERT_EQ(tall.moveStretchPointsAt(indexList({3}), KoGeVector3d(0, 1, 0)), Tarn::eOk);
    KoGePoint2d moved;
    ASSERT_EQ(tall.getPointAt(1, moved), Tarn::eOk);
    EXPECT_TRUE(moved.isEqualTo(KoGePoint2d(4, 1)));
    ASSERT_EQ(tall.getPointAt(0, moved), Tarn::eOk);
    EXPECT_TRUE(moved.isEqualTo(KoGePoint2d(0, 0)));

    // Along the normal, grips move nothing; stretching every vertex there and back drops the elevation.
    KoDbPolyline raised;
    addVertices(raised, {{0, 0}, {4, 0}});
    // Both vertices are listed, and still a grip move along the normal leaves the elevation alone.
    ASSERT_EQ(raised.moveGripPointsAt(indexList({0, 1}), KoGeVector3d(0, 0, 3)), Tarn::eOk);
    EXPECT_EQ(raised.elevation(), 0.0);
    // One of two vertices cannot leave the common plane alone, so this move has no effect either.
    ASSERT_EQ(raised.moveStretchPointsAt(indexList({0}), KoGeVector3d(0, 0, 3)), Tarn::eOk);
    EXPECT_EQ(raised.elevation(), 0.0);
    ASSERT_EQ(raised.moveStretchPointsAt(indexList({0, 1}), KoGeVector3d(0, 0, 0.1)), Tarn::eOk);
    // There and back leaves about 1e-12. The elevation must then be exactly 0, not that remainder.
    ASSERT_EQ(raised.moveStretchPointsAt(indexList({0, 1}), KoGeVector3d(0, 0, -0.1 + 1e-12)), Tarn::eOk);
    EXPECT_EQ(raised.elevation(), 0.0);
}

// The host restricts the drawing of polylines to a run of segments through the document's globals.
class SegmentRunGlobals : public KoDbGlobals
{
public:
    // Both overrides read public fields, so a test can change the run between two drawings. A
    // count of 0 means no restriction.
    std::uint32_t GetPlineSegmentCount() const override { return count; }
    std::uint32_t GetPlineFirstSegment() const override { return first; }
    std::uint32_t count = 0;
    std::uint32_t first = 0;
};

TEST(Polyline, DrawingHonoursTheHostsSegmentRunAndSavesOnlyLightweight)
{
    kodb::test::TestHost host;
    SegmentRunGlobals document;
    // The host is given the address of a local object. That object is destroyed before the host,
    // so the host has to be set back to null at the end of the test.
    host.setWorkingGlobals(&document);
    KoDbPolyline polyline;
    addVertices(polyline, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    const struct
    {
        std::uint32_t count;
        std::uint32_t first;
        const char* asked;
    } rows[] = {{3, 2, "pline 2 3"}, {0, 2, "pline 0 0"}};
    // The recorded text names the first segment and then the count, so count 3 from segment 2
    // reads "pline 2 3". With count 0 the first segment is ignored as well.
    for (const auto& row : rows) {
        document.count = row.count;
        document.first = row.first;
        kodb::test::RecordingDraw draw;
        polyline.worldDraw(&draw);
        ASSERT_FALSE(draw.lines().empty());
        EXPECT_EQ(draw.lines().front().rfind(row.asked, 0), 0U) << draw.lines().front();
    }
    // Without a run set, the two kinds of saving can be compared on the whole polyline: the flat
    // one draws nothing, the lightweight one draws it in one piece.
    document.count = 0;
    kodb::test::RecordingDraw flat;
    polyline.saveAs(&flat, KoDb::kSaveFlat);
    EXPECT_TRUE(flat.lines().empty());
    kodb::test::RecordingDraw light;
    polyline.saveAs(&light, KoDb::kSaveLightweight);
    ASSERT_FALSE(light.lines().empty());
    EXPECT_EQ(light.lines().front().rfind("pline 0 0", 0), 0U);
    host.setWorkingGlobals(nullptr);
}

TEST(Polyline, GripDataKnowTheirVerticesAndMoveAsTheirNumbersDo)
{
    // A closed square with one half-circle side and a thickness: vertex, raised vertex, then the arc's midpoint
    // and its raised copy.
    KoDbPolyline square;
    addVertices(square, {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    square.setClosed(true);
    ASSERT_EQ(square.setBulgeAt(1, 1.0), Tarn::eOk);
    ASSERT_EQ(square.setThickness(2.0), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(square.getGripPoints(grips, 1.0, 4, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    // Four vertices and one arc midpoint, each with a raised copy: 2 times 5 is 10. In order they
    // are vertex 0 (0, 1), vertex 1 (2, 3), the arc's middle (4, 5), vertex 2 (6, 7) and vertex 3
    // (8, 9).
    ASSERT_EQ(grips.length(), 10);
    KoGePoint3dArray points;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(square.getGripPoints(points, modes, ids), Tarn::eOk);
    // Grip objects and plain points must follow the same order, since a move names grips by data
    // in one form and by number in the other.
    ASSERT_EQ(points.length(), grips.length());
    const struct
    {
        int grip;
        unsigned int vertex;
        int top;
        bool middle;
    } rows[] = {{0, 0, 0, false}, {1, 0, 1, false}, {4, 1, 0, true},
                {5, 1, 1, true},  {6, 2, 0, false}, {9, 3, 1, false}};
    for (const auto& row : rows) {
        const auto* data = static_cast<const KoGripPlineAppData*>(grips[row.grip]->appData());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->index(), row.grip);
        EXPECT_EQ(data->vertexIndex, row.vertex) << row.grip;
        EXPECT_EQ(data->second(), row.top) << row.grip;
        EXPECT_EQ(data->middle, row.middle) << row.grip;
        EXPECT_TRUE(grips[row.grip]->gripPoint().isEqualTo(points[row.grip])) << row.grip;
    }
    // The half circle from (2,0) to (2,2) bows away from the square, so its middle is one radius
    // to the right of (2,1).
    EXPECT_TRUE(grips[4]->gripPoint().isEqualTo(KoGePoint3d(3, 1, 0)));

    // The raised midpoint dragged onto the chord's side halves the arc's height, as the
    // same move by number does; the offset stays with the grip moved alone.
    KoDbPolyline byNumber;
    // The copy is taken before anything moves, so both polylines start from the same arc.
    ASSERT_EQ(byNumber.copyFrom(&square), Tarn::eOk);
    KoArray<void*> moved;
    moved.append(grips[5]->appData());
    const KoGeVector3d offset(-0.5, 0, 0);
    ASSERT_EQ(square.moveGripPointsAt(moved, offset, 0), Tarn::eOk);
    ASSERT_EQ(byNumber.moveGripPointsAt(indexList({5}), offset), Tarn::eOk);
    EXPECT_NEAR(bulgeOf(square, 1), bulgeOf(byNumber, 1), 1e-12);
    // The arc was 1 high over a chord of 2. Moved in by 0.5 it is 0.5 high, and 2 times 0.5 over 2
    // gives the bulge 0.5.
    EXPECT_NEAR(bulgeOf(square, 1), 0.5, 1e-12);
    EXPECT_TRUE(static_cast<const KoGripPlineAppData*>(moved[0])->offset.isEqualTo(offset));
    EXPECT_EQ(square.moveGripPointsAt(KoArray<void*>(), offset, 0), Tarn::eInvalidInput);

    for (KoDbGripData* grip : grips)
        delete grip;
    // Comes after the last use of the app data pointers held in moved; afterwards the polyline's
    // own list of them must be empty.
    square.gripStatus(1);
    EXPECT_TRUE(static_cast<const KoDbImpPolyline*>(square.imp())->gripAppDataList.empty());
}

} // namespace

namespace {

// Two squares joined by a neck one unit wide, the outer side of the right one bowed out.
KoDbPolyline* dumbbell()
{
    auto* outline = new KoDbPolyline;
    for (const KoGePoint2d& point : {KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 1.5), KoGePoint2d(6, 1.5),
                                     KoGePoint2d(6, 0), KoGePoint2d(10, 0), KoGePoint2d(10, 4), KoGePoint2d(6, 4),
                                     KoGePoint2d(6, 2.5), KoGePoint2d(4, 2.5), KoGePoint2d(4, 4), KoGePoint2d(0, 4)})
        (void)outline->addVertexAt(outline->numVerts(), point);
    (void)outline->setBulgeAt(5, 0.5);
    outline->setClosed(true);
    return outline;
}

TEST(Polyline, AnInwardOffsetOfAConcaveOutlineSplitsWithoutLoops)
{
    const std::unique_ptr<KoDbPolyline> outline(dumbbell());
    double whole = 0.0;
    ASSERT_EQ(outline->getArea(whole), Tarn::eOk);
    // Both signs are tried and the areas below tell which one went inwards. The distance 0.8 is
    // more than half of the neck's width of 1, so going inwards the neck cannot survive.
    for (const double distance : {0.8, -0.8}) {
        KoDbVoidPtrArray curves;
        ASSERT_EQ(outline->getOffsetCurves(distance, curves), Tarn::eOk) << distance;
        // Owned at once, so the results are freed even when an ASSERT below leaves the test.
        std::vector<std::unique_ptr<KoDbPolyline>> results;
        for (int i = 0; i < curves.length(); ++i)
            results.emplace_back(static_cast<KoDbPolyline*>(curves[i]));
        double total = 0.0;
        for (const auto& result : results) {
            ASSERT_NE(result, nullptr);
            EXPECT_TRUE(result->isClosed());
            double area = 0.0;
            ASSERT_EQ(result->getArea(area), Tarn::eOk);
            total += area;
        }
        // A smaller total area than the source means that this was the inward side.
        if (total < whole) {
            // Inward the neck closes: two lobes, the left one a square shrunk by the distance on every side.
            ASSERT_EQ(results.size(), 2u) << distance;
            bool square = false;
            for (const auto& result : results) {
                double area = 0.0;
                (void)result->getArea(area);
                // The left square has sides of 4 and loses 0.8 on each side: 4 - 1.6 = 2.4. The
                // other lobe has the bowed side, so only one of the two can match.
                square = square || std::fabs(area - 2.4 * 2.4) < 1e-6;
            }
            EXPECT_TRUE(square);
        } else {
            // Outwards the notches beside the neck narrow from 2 to 0.4 but do not close, and one
            // outline remains.
            ASSERT_EQ(results.size(), 1u) << distance;
        }
    }
}

// Far from the origin an offset keeps the shape it has near it; per-vertex widths go with their segments; the
// host's gap preference chooses how an outer corner closes.
TEST(Polyline, OffsetsKeepTheirShapeFarAwayAndTheWidthsOfTheirSegments)
{
    kodb::test::TestHost host;
    // Returns null when no curve came, so callers check the pointer before they use it. The result
    // belongs to the caller.
    const auto offsetOf = [](const KoDbPolyline& source, double distance) {
        KoDbVoidPtrArray curves;
        EXPECT_EQ(source.getOffsetCurves(distance, curves), Tarn::eOk);
        EXPECT_EQ(curves.length(), 1);
        return std::unique_ptr<KoDbPolyline>(curves.isEmpty() ? nullptr : static_cast<KoDbPolyline*>(curves[0]));
    };
    // At 1e6 neighbouring doubles are about 1e-10 apart, so the tolerance of 1e-9 below leaves
    // room for only a few rounding errors.
    for (const double at : {0.0, 1e6}) {
        KoDbPolyline corner;
        addVertices(corner, {{at, at}, {at + 4, at}, {at + 4, at + 3}});
        ASSERT_EQ(corner.setWidthsAt(0, 1.0, 2.0), Tarn::eOk);
        ASSERT_EQ(corner.setWidthsAt(1, 3.0, 3.5), Tarn::eOk);
        const std::unique_ptr<KoDbPolyline> offset = offsetOf(corner, 1.0);
        ASSERT_NE(offset, nullptr);
        ASSERT_EQ(offset->numVerts(), 3u) << at;
        // A positive distance lies to the right: below the first segment and outside the corner.
        KoGePoint2d point;
        ASSERT_EQ(offset->getPointAt(1, point), Tarn::eOk);
        // The corner at (4,0) moves to (5,-1), where the two shifted segments meet when prolonged.
        EXPECT_NEAR(point.x - at, 5.0, 1e-9);
        EXPECT_NEAR(point.y - at, -1.0, 1e-9);
        double start = 0.0;
        double end = 0.0;
        ASSERT_EQ(offset->getWidthsAt(0, start, end), Tarn::eOk);
        EXPECT_EQ(start, 1.0);
        EXPECT_EQ(end, 2.0);
        ASSERT_EQ(offset->getWidthsAt(1, start, end), Tarn::eOk);
        EXPECT_EQ(start, 3.0);
        EXPECT_EQ(end, 3.5);
    }

    // A closed offset begins with the offset of the first segment, as the source does.
    KoDbPolyline square;
    addVertices(square, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    square.setClosed(true);
    for (const double distance : {1.0, -1.0}) {
        const std::unique_ptr<KoDbPolyline> around = offsetOf(square, distance);
        ASSERT_NE(around, nullptr);
        KoGePoint2d first;
        ASSERT_EQ(around->getPointAt(0, first), Tarn::eOk);
        // Around this counter-clockwise square the distance 1 goes outwards and -1 inwards, so
        // vertex 0 moves to (-1,-1) or to (1,1).
        EXPECT_TRUE(first.isEqualTo(KoGePoint2d(-distance, -distance))) << first.x << "," << first.y;
    }

    KoDbPolyline corner;
    addVertices(corner, {{0, 0}, {4, 0}, {4, 3}});
    KoDbHostPreferences& preferences = *getPrefsVariable();
    preferences.offsetGapType = 1;
    const std::unique_ptr<KoDbPolyline> rounded = offsetOf(corner, 1.0);
    // Set back before the checks, because the ASSERT below could leave the test and pass the
    // changed preference on to others.
    preferences.offsetGapType = 0;
    ASSERT_NE(rounded, nullptr);
    EXPECT_TRUE(rounded->hasBulges()); // the corner closes with an arc
}

// A preference of 10 or more offsets the curve run backwards to the same side: the result is that of the
// preference below 10, running and starting as the source does. Arcs and lines meet where the arcs' computed
// ends fall a rounding error off the vertices; no link is put between them.
TEST(Polyline, OffsetsOfTheBackwardGapPreferencesMatchTheForwardOnes)
{
    kodb::test::TestHost host;
    // Flattens all resulting curves into one list of x, y and bulge, in the order they come, and
    // frees each curve as soon as it is read.
    const auto verticesOf = [](const KoDbPolyline& source, double distance) {
        KoDbVoidPtrArray curves;
        EXPECT_EQ(source.getOffsetCurves(distance, curves), Tarn::eOk);
        std::vector<std::array<double, 3>> vertices;
        for (int i = 0; i < curves.length(); ++i) {
            const std::unique_ptr<KoDbPolyline> curve(static_cast<KoDbPolyline*>(curves[i]));
            for (unsigned int v = 0; v < curve->numVerts(); ++v) {
                KoGePoint2d point;
                double bulge = 0.0;
                EXPECT_EQ(curve->getPointAt(v, point), Tarn::eOk);
                EXPECT_EQ(curve->getBulgeAt(v, bulge), Tarn::eOk);
                vertices.push_back({point.x, point.y, bulge});
            }
        }
        return vertices;
    };
    KoDbPolyline square;
    addVertices(square, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    square.setClosed(true);
    KoDbPolyline corner;
    addVertices(corner, {{0, 0}, {4, 0}, {4, 3}, {8, 3}});
    KoDbPolyline bowed;
    addVertices(bowed, {{0, 0}, {4, 0}, {8, 0}, {8, 3}});
    // The arc from (4,0) to (8,0) hangs 0.4 times half of 4, that is 0.8, below the line and meets
    // a straight segment at each end.
    ASSERT_EQ(bowed.setBulgeAt(1, 0.4), Tarn::eOk);
    KoDbHostPreferences& preferences = *getPrefsVariable();
    for (const std::int16_t gap : {0, 1, 2}) {
        for (const KoDbPolyline* source : {&square, &corner, &bowed}) {

            for (const double distance : {1.0, -0.5}) {
                preferences.offsetGapType = gap;
                const auto forward = verticesOf(*source, distance);
                preferences.offsetGapType = static_cast<std::int16_t>(gap + 10);
                const auto backward = verticesOf(*source, distance);
                preferences.offsetGapType = 0;
                ASSERT_EQ(forward.size(), backward.size()) << gap << " " << distance;
                // Vertices are compared index by index, so a backward result that started
                // elsewhere or ran the other way round would fail even with the same shape.
                for (std::size_t v = 0; v < forward.size(); ++v)
                    for (std::size_t c = 0; c < 3; ++c)
                        EXPECT_NEAR(forward[v][c], backward[v][c], 1e-9) << gap << " " << distance << " " << v;
            }
        }
    }
    // Where a straight segment meets an arc the offset keeps near the source: no corner runs off.
    for (const double distance : {0.5, -0.5, 1.0, -1.0})
        for (const auto& vertex : verticesOf(bowed, distance)) {
            // The source covers x from 0 to 8 and y from -0.8 to 3. Twice the distance is allowed
            // around that; a corner prolonged too far would land outside.
            EXPECT_GE(vertex[0], -2.0 * std::fabs(distance)) << distance;
            EXPECT_LE(vertex[0], 8.0 + 2.0 * std::fabs(distance)) << distance;
            EXPECT_GE(vertex[1], -0.8 - 2.0 * std::fabs(distance)) << distance;
            EXPECT_LE(vertex[1], 3.0 + 2.0 * std::fabs(distance)) << distance;
        }
    // 12 is the preference 2 run backwards. Corners are cut here, so the first segment's offset
    // starts straight below (0,0), at (0,-1), and not at the sharp corner (-1,-1).
    preferences.offsetGapType = 12;
    const auto around = verticesOf(square, 1.0);
    preferences.offsetGapType = 0;
    ASSERT_FALSE(around.empty());
    EXPECT_NEAR(around[0][0], 0.0, 1e-9); // the chamfered square starts with its first segment's offset
    EXPECT_NEAR(around[0][1], -1.0, 1e-9);
}

// A segment shorter than a millionth is left out of the offset: a tiny half circle on a straight run would
// otherwise bulge the offset out by its whole distance.
TEST(Polyline, AnOffsetLeavesOutSegmentsShorterThanAMillionth)
{
    kodb::test::TestHost host;
    KoDbPolyline run;
    addVertices(run, {{0, 0}, {4, 0}, {4 + 5e-7, 0}, {8, 0}});
    // The half circle has a chord of only 5e-7 between two long straight segments on the same
    // line.
    ASSERT_EQ(run.setBulgeAt(1, 1.0), Tarn::eOk);
    for (const double distance : {1.0, -1.0}) {
        KoDbVoidPtrArray curves;
        ASSERT_EQ(run.getOffsetCurves(distance, curves), Tarn::eOk);
        ASSERT_EQ(curves.length(), 1);
        const std::unique_ptr<KoDbPolyline> offset(static_cast<KoDbPolyline*>(curves[0]));
        EXPECT_FALSE(offset->hasBulges()) << distance;
        // With the tiny segment gone the two long ones continue each other, so one straight
        // segment of two vertices is left.
        ASSERT_EQ(offset->numVerts(), 2u) << distance;
        KoGePoint2d end;
        ASSERT_EQ(offset->getPointAt(1, end), Tarn::eOk);
        EXPECT_TRUE(end.isEqualTo(KoGePoint2d(8, -distance))) << end.x << "," << end.y;
    }
}

} // namespace
