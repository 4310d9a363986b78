/*
 * Tests the 2D polyline made of separate vertex objects: curve queries, grips, stretching,
 * transforms, fits, snaps, offsets, conversion, file round trips and reactors. Most tests build a
 * polyline outside a database with make and read its vertices directly; those about ids, ownership
 * or undoing an erase add it to a database and open objects by id. Vertex values are listed as x,
 * y, bulge, start width and end width, and a bulge or width belongs to the segment that leaves the
 * vertex. In a spline-fitted polyline the control vertices stay in the list beside the fitted
 * ones, but only the fitted ones form the path. Tests that set a working database or working
 * globals on the host reset them before those objects end.
 */
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/legacy/legacy_entities.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point2d.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "support/drawing_context.h"
#include "support/drawing_helpers.h"
#include "support/old_polylines.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using kodb::test::make;
using kodb::test::V;

// Collects plain pointers in path order; the polyline keeps owning the vertices. The list goes
// stale when a fit, a straightening or an extension adds or removes vertices, so tests gather it
// again after such a call.
std::vector<KoDb2dVertex*> verticesOf(const KoDb2dPolyline& polyline)
{
    std::vector<KoDb2dVertex*> out;
    std::unique_ptr<KoDbObjectIterator> walk(polyline.vertexIterator());
    for (; !walk->done(); walk->step())
        out.push_back(KoDb2dVertex::cast(walk->entity()));
    return out;
}

// Uses EXPECT, so a refused parameter is reported and a default point is returned; the comparison
// that follows then usually fails as well.
KoGePoint3d pointAt(const KoDbCurve& curve, double param)
{
    KoGePoint3d point;
    EXPECT_EQ(curve.getPointAtParam(param, point), Tarn::eOk) << param;
    return point;
}

// A whole parameter stands for a vertex and the fraction for the way along the segment after it.
// An open path of n vertices ends at n - 1, and a closed one at n because the closing segment
// counts.
TEST(Polyline2d, TheParameterRunsOverThePathVertices)
{
    kodb::test::TestHost host;
    auto open = make({{0, 0}, {10, 0}, {10, 10}});
    double end = 0.0;
    ASSERT_EQ(open->getEndParam(end), Tarn::eOk);
    EXPECT_EQ(end, 2.0);
    EXPECT_TRUE(pointAt(*open, 1.5).isEqualTo({10, 5, 0}));
    EXPECT_TRUE(pointAt(*open, 2.0).isEqualTo({10, 10, 0}));
    double dist = 0.0;
    ASSERT_EQ(open->getDistAtParam(1.5, dist), Tarn::eOk);
    // The first segment of 10 plus half of the second, also 10 long, gives 15.
    EXPECT_DOUBLE_EQ(dist, 15.0);
    double param = 0.0;
    ASSERT_EQ(open->getParamAtDist(15.0, param), Tarn::eOk);
    EXPECT_DOUBLE_EQ(param, 1.5);
    // The whole length reaches the end.
    ASSERT_EQ(open->getParamAtDist(20.0, param), Tarn::eOk);
    EXPECT_DOUBLE_EQ(param, 2.0);
    KoGePoint3d point;
    ASSERT_EQ(open->getPointAtDist(20.0, point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo({10, 10, 0}));
    EXPECT_EQ(open->getParamAtDist(20.5, param), Tarn::eInvalidInput);
    ASSERT_EQ(open->getParamAtPoint({10, 0, 0}, param), Tarn::eOk);
    EXPECT_DOUBLE_EQ(param, 1.0);
    // The end parameter is 2 here, so 2.5 and 3.0 lie past it and -1.0 before the start. None of
    // them is clamped.
    for (const double refused : {2.5, 3.0, -1.0})
        EXPECT_EQ(open->getPointAtParam(refused, point), Tarn::eInvalidInput) << refused;

    auto closed = make({{0, 0}, {10, 0}, {10, 10}}, true);
    ASSERT_EQ(closed->getEndParam(end), Tarn::eOk);
    EXPECT_EQ(end, 3.0);
    // Halfway along the closing segment from (10,10) back to (0,0). Parameter 3 is the start point
    // again, and only beyond it is the parameter refused.
    EXPECT_TRUE(pointAt(*closed, 2.5).isEqualTo({5, 5, 0}));
    EXPECT_TRUE(pointAt(*closed, 3.0).isEqualTo({0, 0, 0}));
    EXPECT_EQ(closed->getPointAtParam(3.5, point), Tarn::eInvalidInput);

    KoDb2dPolyline empty;
    EXPECT_EQ(empty.getStartPoint(point), Tarn::eDegenerateGeometry);
    EXPECT_EQ(empty.getEndPoint(point), Tarn::eDegenerateGeometry);
    ASSERT_EQ(empty.getEndParam(end), Tarn::eOk);
    // The n - 1 rule holds for no vertices too, so the call succeeds with -1 while asking for an
    // end point fails. Callers cannot take a successful getEndParam as proof that there is a path.
    EXPECT_EQ(end, -1.0);
}

// On an arc the derivatives are taken by angle and thus have the length of the radius; on a line
// the first one is the vector of the whole segment, here (3,4,0), and the second is zero.
TEST(Polyline2d, ArcsTurnByTheirBulgeAndTakeDerivativesByAngle)
{
    kodb::test::TestHost host;
    for (const double bulge : {1.0, -1.0}) {
        auto half = make({{0, 0, bulge}, {2, 0}});
        // Chord 2 and bulge 1 give a half circle of radius 1. A positive bulge runs
        // counterclockwise and passes below this chord at (1,-1); a negative one passes above it.
        EXPECT_TRUE(pointAt(*half, 0.5).isEqualTo({1, -bulge, 0})) << bulge;
        double length = 0.0;
        ASSERT_EQ(half->getDistAtParam(1.0, length), Tarn::eOk);
        EXPECT_NEAR(length, M_PI, 1e-12);
        KoGeVector3d first;
        KoGeVector3d second;
        ASSERT_EQ(half->getFirstDeriv(0.25, first), Tarn::eOk);
        ASSERT_EQ(half->getSecondDeriv(0.25, second), Tarn::eOk);
        // The radius is 1: both derivatives have its length whatever the sweep.
        EXPECT_NEAR(first.length(), 1.0, 1e-12);
        EXPECT_NEAR(second.length(), 1.0, 1e-12);
        // Along the path, the way it runs.
        const KoGeVector3d ahead = pointAt(*half, 0.26) - pointAt(*half, 0.24);
        // The dot product must be positive for both signs of the bulge, which catches a derivative
        // that points backwards on clockwise arcs.
        EXPECT_GT(first.dotProduct(ahead), 0.0);
    }
    auto straight = make({{0, 0}, {3, 4}});
    KoGeVector3d first;
    KoGeVector3d second;
    ASSERT_EQ(straight->getFirstDeriv(0.5, first), Tarn::eOk);
    ASSERT_EQ(straight->getSecondDeriv(0.5, second), Tarn::eOk);
    EXPECT_TRUE(first.isEqualTo({3, 4, 0}));
    EXPECT_TRUE(second.isEqualTo({0, 0, 0}));
}

// The normal (1,2,3) is not of unit length and the elevation is not zero, so a result left in
// plane coordinates would miss the plane. The parameters cover both the arc and the straight
// segment.
TEST(Polyline2d, PointsAndVectorsAreInTheWorldForAnyPlane)
{
    kodb::test::TestHost host;
    auto polyline = make({{1, 1, 0.5}, {4, 2}, {3, 5}});
    ASSERT_EQ(polyline->setNormal({1, 2, 3}), Tarn::eOk);
    ASSERT_EQ(polyline->setElevation(5.0), Tarn::eOk);
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    ASSERT_EQ(polyline->getPlane(plane, planarity), Tarn::eOk);
    EXPECT_EQ(planarity, KoDb::kPlanar);
    for (const double param : {0.0, 0.3, 1.0, 1.7}) {
        const KoGePoint3d point = pointAt(*polyline, param);
        EXPECT_TRUE(plane.isOn(point)) << param;
        double back = 0.0;
        ASSERT_EQ(polyline->getParamAtPoint(point, back), Tarn::eOk) << param;
        EXPECT_NEAR(back, param, 1e-9);
    }
    EXPECT_EQ(polyline->setNormal({0, 0, 1e-6}), Tarn::eDegenerateGeometry);
    // The refused normal, too short to give a direction, must leave the earlier one in place, and
    // that one was stored at unit length.
    EXPECT_TRUE(polyline->normal().isEqualTo(KoGeVector3d(1, 2, 3).normal()));
}

TEST(Polyline2d, ARefusedPolyTypeChangesNothing)
{
    kodb::test::TestHost host;
    KoDb2dPolyline polyline;
    ASSERT_EQ(polyline.setPolyType(KoDb::k2dCubicSplinePoly), Tarn::eOk);
    // The value 4 is not an accepted type. The type set before has to survive the refusal, as the
    // next check shows.
    EXPECT_EQ(polyline.setPolyType(static_cast<KoDb::Poly2dType>(4)), Tarn::eInvalidInput);
    EXPECT_EQ(polyline.polyType(), KoDb::k2dCubicSplinePoly);
    ASSERT_EQ(polyline.setPolyType(KoDb::k2dQuadSplinePoly), Tarn::eOk);
    EXPECT_EQ(polyline.polyType(), KoDb::k2dQuadSplinePoly);
    ASSERT_EQ(polyline.setPolyType(KoDb::k2dSimplePoly), Tarn::eOk);
    EXPECT_EQ(polyline.polyType(), KoDb::k2dSimplePoly);
    EXPECT_EQ(polyline.setDefaultStartWidth(-1.0), Tarn::eInvalidInput);
}

TEST(Polyline2d, AVertexKeepsItsEndWidthAndItsTangentFlag)
{
    KoDb2dVertex vertex;
    ASSERT_EQ(vertex.setEndWidth(3.0), Tarn::eOk);
    ASSERT_EQ(vertex.setStartWidth(3.0), Tarn::eOk);
    // Changing the start width must not pull the end width along, even though the two were equal
    // just before.
    ASSERT_EQ(vertex.setStartWidth(1.0), Tarn::eOk);
    EXPECT_EQ(vertex.endWidth(), 3.0);
    EXPECT_EQ(vertex.setStartWidth(-0.5), Tarn::eInvalidInput);
    EXPECT_EQ(vertex.startWidth(), 1.0);
    ASSERT_EQ(vertex.useTangent(), Tarn::eOk);
    // Goes through the implementation object to change the type alone. Type and tangent flag share
    // one flag word, so setting one must not clear the other; the sum checked below holds both
    // bits.
    vertex.vertex2dImp()->setVertexType(KoDb::k2dSplineFitVertex);
    EXPECT_TRUE(vertex.isTangentUsed());
    EXPECT_EQ(vertex.vertexType(), KoDb::k2dSplineFitVertex);
    EXPECT_EQ(vertex.vertex2dImp()->vertexFlags(), 2 + 8);
}

// When start and end width agree, one negated value stands for both and the second is not written.
// A width of 0 cannot be told apart by sign and needs no telling, and differing widths start with
// the plain start width.
TEST(Polyline2d, EqualWidthsTravelAsOneNegativeValue)
{
    kodb::test::TestHost host;
    struct Case
    {
        double start;
        double end;
        double fourth;
    };
    for (const Case c : {Case{2.0, 2.0, -2.0}, Case{0.0, 0.0, 0.0}, Case{1.0, 2.0, 1.0}}) {
        KoDb2dVertex vertex(KoGePoint3d(1, 2, 0), 0.5, c.start, c.end);
        KoDbMemoryZsfFiler filer;
        // The vertex belongs to no database, and the filer has to be told to accept that.
        filer.setAllowNoDatabase(true);
        ASSERT_EQ(vertex.vertex2dImp()->zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        double value = 0.0;
        // Each read overwrites the value, so after four turns it holds the fourth double, the one
        // that carries the width.
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(filer.readDouble(&value), Tarn::eOk);
        EXPECT_EQ(value, c.fourth);
        // Back to the start once more, so that the vertex read next sees the whole record and not
        // what follows the fourth double.
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDb2dVertex read;
        ASSERT_EQ(read.vertex2dImp()->zsfInFields(&filer), Tarn::eOk);
        EXPECT_EQ(read.startWidth(), c.start);
        EXPECT_EQ(read.endWidth(), c.end);
        EXPECT_EQ(read.bulge(), 0.5);
    }
}

// The box must follow the arc and not just its end points. Both arcs below lie on the unit circle
// between (1,0) and (0,1).
TEST(Polyline2d, ExtentsFollowTheArcs)
{
    kodb::test::TestHost host;
    // tan(pi/8) is a 90 degree sweep, which stays inside the square from 0 to 1.
    const double quarter = std::tan(M_PI / 8.0);
    auto small = make({{1, 0, quarter}, {0, 1}});
    KoDbExtents box;
    ASSERT_EQ(small->getGeomExtents(box), Tarn::eOk);
    EXPECT_TRUE(box.minPoint().isEqualTo({0, 0, 0}));
    EXPECT_TRUE(box.maxPoint().isEqualTo({1, 1, 0}));
    // A bulge of -tan(3 pi/8) sweeps 270 degrees clockwise from (1,0) through (0,-1) and (-1,0) to
    // (0,1), so the box reaches -1 on both axes although no vertex does.
    auto large = make({{1, 0, -std::tan(3.0 * M_PI / 8.0)}, {0, 1}});
    ASSERT_EQ(large->getGeomExtents(box), Tarn::eOk);
    EXPECT_TRUE(box.minPoint().isEqualTo({-1, -1, 0}));
    EXPECT_TRUE(box.maxPoint().isEqualTo({1, 1, 0}));
    // Two half circles close to a circle around (1,0); the thickness of 3 raises only the upper z.
    auto circle = make({{0, 0, 1}, {2, 0, 1}}, true);
    ASSERT_EQ(circle->setThickness(3.0), Tarn::eOk);
    ASSERT_EQ(circle->getGeomExtents(box), Tarn::eOk);
    EXPECT_TRUE(box.minPoint().isEqualTo({0, -1, 0}));
    EXPECT_TRUE(box.maxPoint().isEqualTo({2, 1, 3}));
    KoDb2dPolyline empty;
    EXPECT_EQ(empty.getGeomExtents(box), Tarn::eInvalidExtents);
}

// An arc's midpoint grip follows the grip of the vertex where the arc starts, and straight
// segments have none. The half circle from (10,0) to (10,10) has radius 5 and bulges to (15,5).
TEST(Polyline2d, GripsRunOverVerticesAndArcMidpoints)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0}, {10, 0, 1}, {10, 10}});
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(polyline->getGripPoints(grips, modes, ids), Tarn::eOk);
    const std::vector<KoGePoint3d> expected = {{0, 0, 0}, {10, 0, 0}, {15, 5, 0}, {10, 10, 0}};
    ASSERT_EQ(grips.length(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(grips[i].isEqualTo(expected[i])) << i;
    ASSERT_EQ(polyline->setThickness(2.0), Tarn::eOk);
    grips.setLogicalLength(0);
    ASSERT_EQ(polyline->getGripPoints(grips, modes, ids), Tarn::eOk);
    ASSERT_EQ(grips.length(), 8);
    // With thickness each grip is followed directly by its raised twin, so the midpoint at index 2
    // has its twin at 2 * 2 + 1 = 5 and not after the four base grips.
    EXPECT_TRUE(grips[5].isEqualTo({15, 5, 2}));

    // The midpoint of a half circle dragged down: the arc passes through where it was dropped.
    auto half = make({{0, 0, 1}, {10, 0}});
    KoArray<std::int32_t> which;
    which.append(1);
    // The midpoint of this half circle lies at (5,-5) and is moved down by 5. The end vertices
    // stay, so the arc has to deepen until it passes through (5,-10), still at parameter 0.5.
    ASSERT_EQ(half->moveGripPointsAt(which, {0, -5, 0}), Tarn::eOk);
    KoGePoint3d middle;
    ASSERT_EQ(half->getPointAtParam(0.5, middle), Tarn::eOk);
    EXPECT_TRUE(middle.isEqualTo({5, -10, 0}));
}

// Builds the index array from a braced list so that the order of the indices is visible at the
// call.
KoArray<std::int32_t> indexList(std::initializer_list<std::int32_t> values)
{
    KoArray<std::int32_t> out;
    for (const std::int32_t v : values)
        out.append(v);
    return out;
}

// The indices are matched in one pass over the grips, so an index out of order is never reached.
// Descending {3, 0} moves both ends, while {0, 3} moves only the last vertex, as if the list were
// used up from its back.
TEST(Polyline2d, GripIndicesAreUsedUpInTheCallersOrder)
{
    kodb::test::TestHost host;
    // Grips 0 (0,0), 1 (10,0), 2 the midpoint, 3 (10,10); the caller gives them in descending order.
    struct Row
    {
        std::initializer_list<std::int32_t> indices;
        bool firstMoves;
        bool lastMoves;
    };
    for (const Row& row : {Row{{3, 0}, true, true}, Row{{0, 3}, false, true}, Row{{3}, false, true}}) {
        auto polyline = make({{0, 0}, {10, 0, 1}, {10, 10}});
        ASSERT_EQ(polyline->moveGripPointsAt(indexList(row.indices), {0, 0, 1}), Tarn::eOk);
        const std::vector<KoDb2dVertex*> v = verticesOf(*polyline);
        // The offset points along z, which leaves x and y alone and turns the z of a vertex into a
        // plain mark of whether it was moved.
        EXPECT_EQ(v[0]->position().z, row.firstMoves ? 1.0 : 0.0);
        EXPECT_EQ(v[2]->position().z, row.lastMoves ? 1.0 : 0.0);
    }
    // Stretch points come in ascending order and are used up from the first.
    auto polyline = make({{0, 0}, {10, 0}, {10, 10}});
    // Stretch points expect ascending order. With {2, 0} the 2 is waited for first, and by then
    // vertex 0 has gone by: only the last vertex moves, from x 10 to 11.
    ASSERT_EQ(polyline->moveStretchPointsAt(indexList({2, 0}), {1, 0, 0}), Tarn::eOk);
    const std::vector<KoDb2dVertex*> v = verticesOf(*polyline);
    EXPECT_EQ(v[0]->position().x, 0.0);
    EXPECT_EQ(v[2]->position().x, 11.0);
}

// While the recording flag is set, a move is stored in a pending record and the vertices stay put.
// Asking for the grips ends that mode, after which moves apply again and the record is dropped.
TEST(Polyline2d, RecordedGripMovesAreKeptNotApplied)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0}, {10, 0}});
    KoDbImp2dPolyline* imp = polyline->poly2dImp();
    // The flag is set directly on the implementation. The closed flag is added to the same word to
    // check that ending the recording clears one bit and not the other.
    imp->flags |= KoDbImp2dPolyline::kGripRecording | KoDbImp2dPolyline::kClosed;
    ASSERT_EQ(polyline->moveGripPointsAt(indexList({1}), {0, 5, 0}), Tarn::eOk);
    EXPECT_TRUE(verticesOf(*polyline)[1]->position().isEqualTo({10, 0, 0}));
    const KoDbPendingMove* record = imp->pendingMove();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, KoDbPendingMove::kGripMove);
    EXPECT_EQ(record->indices, std::vector<std::int32_t>{1});
    EXPECT_TRUE(record->offset.isEqualTo({0, 5, 0}));
    // A later stretch updates the record it finds, keeping its kind.
    ASSERT_EQ(polyline->moveStretchPointsAt(indexList({0, 1}), {2, 0, 0}), Tarn::eOk);
    // There is one record and not a queue: the second move replaces the indices, here {1} by {0,
    // 1}, but the kind stays that of the first.
    EXPECT_EQ(imp->pendingMove()->kind, KoDbPendingMove::kGripMove);
    EXPECT_EQ(imp->pendingMove()->indices, (std::vector<std::int32_t>{0, 1}));
    EXPECT_TRUE(verticesOf(*polyline)[0]->position().isEqualTo({0, 0, 0}));
    EXPECT_EQ(polyline->elevation(), 0.0);

    // Asking for the grips ends the recording and keeps the closed flag; the next move applies and drops the record.
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(polyline->getGripPoints(grips, modes, ids), Tarn::eOk);
    EXPECT_TRUE(polyline->isClosed());
    ASSERT_EQ(polyline->moveGripPointsAt(indexList({1}), {0, 5, 0}), Tarn::eOk);
    // An applied move removes the record, so nothing stale is left that could later be taken for a
    // move still to be made.
    EXPECT_EQ(imp->pendingMove(), nullptr);
    EXPECT_TRUE(verticesOf(*polyline)[1]->position().isEqualTo({10, 5, 0}));

    // A stretch recorded first is of the stretch kind.
    imp->flags |= KoDbImp2dPolyline::kGripRecording;
    ASSERT_EQ(polyline->moveStretchPointsAt(indexList({0}), {1, 0, 0}), Tarn::eOk);
    // With no earlier record to update, the stretch now creates one and thereby sets its kind.
    EXPECT_EQ(imp->pendingMove()->kind, KoDbPendingMove::kStretchMove);
}

TEST(Polyline2d, StretchingOneEndKeepsTheArcHeight)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0, 1}, {10, 0}});
    KoArray<std::int32_t> which;
    which.append(1);
    ASSERT_EQ(polyline->moveStretchPointsAt(which, {10, 0, 3}), Tarn::eOk);
    // The arc height is kept: chord 10 with bulge 1 rises 5. Stretched to a chord of 20, half of
    // it is 10, and 5 / 10 gives a bulge of 0.5.
    EXPECT_DOUBLE_EQ(verticesOf(*polyline)[0]->bulge(), 0.5);
    // The z part of the offset goes into the elevation, which belongs to the whole polyline and
    // not to the one vertex that was stretched.
    EXPECT_DOUBLE_EQ(polyline->elevation(), 3.0);
}

// Uniform scaling also has to scale widths and thickness, and a mirror turns the sense of the arcs
// by negating their bulges. Scaling that differs between axes is refused, because it would turn
// circular arcs into ellipses.
TEST(Polyline2d, TransformsKeepThePlaneAndMirrorsTurnTheArcs)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0, 0.5}, {10, 0}, {10, 10, 0.0}});
    ASSERT_EQ(polyline->setDefaultStartWidth(1.0), Tarn::eOk);
    ASSERT_EQ(polyline->setThickness(1.0), Tarn::eOk);
    const KoGePoint3d before = pointAt(*polyline, 0.5);
    ASSERT_EQ(polyline->transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_EQ(polyline->defaultStartWidth(), 2.0);
    EXPECT_EQ(polyline->thickness(), 2.0);
    EXPECT_TRUE(pointAt(*polyline, 0.5).isEqualTo({before.x * 2.0, before.y * 2.0, before.z * 2.0}));
    // Mirrors on the plane x = 0, so the normal stays as it is and the change of sense has to show
    // in the bulge: 0.5 becomes -0.5.
    KoGeMatrix3d mirror;
    mirror.setToMirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis));
    ASSERT_EQ(polyline->transformBy(mirror), Tarn::eOk);
    const std::vector<KoDb2dVertex*> vertices = verticesOf(*polyline);
    EXPECT_EQ(vertices[0]->bulge(), -0.5);
    EXPECT_EQ(vertices[1]->bulge(), 0.0);
    // Leaves y and z scaled by 2 but x by 1, which makes the matrix non-uniform.
    KoGeMatrix3d squash = KoGeMatrix3d::scaling(2.0);
    squash(0, 0) = 1.0;
    EXPECT_EQ(polyline->transformBy(squash), Tarn::eCannotScaleNonUniformly);
}

// A bulge belongs to the segment leaving its vertex, so reversing must move it to the segment's
// other end as well as negate it. Here the arc leaves (0,0), and afterwards it leaves (10,0), at
// index 1 with -0.5.
TEST(Polyline2d, ReversingKeepsWidthsAtTheirPlaces)
{
    kodb::test::TestHost host;
    auto open = make({{0, 0, 0.5, 1, 1}, {10, 0, 0, 2, 2}, {10, 10, 0, 3, 3}});
    ASSERT_EQ(open->reverseCurve(), Tarn::eOk);
    std::vector<KoDb2dVertex*> v = verticesOf(*open);
    EXPECT_TRUE(v[0]->position().isEqualTo({10, 10, 0}));
    EXPECT_EQ(v[0]->bulge(), 0.0);
    EXPECT_EQ(v[1]->bulge(), -0.5);
    EXPECT_EQ(v[2]->bulge(), 0.0);
    // The widths do not travel with the points: the first position keeps start width 1 although
    // the point there is now (10,10), which used to have 3.
    EXPECT_EQ(v[0]->startWidth(), 1.0);
    auto closed = make({{0, 0, 1}, {10, 0}, {10, 10}}, true);
    ASSERT_EQ(closed->reverseCurve(), Tarn::eOk);
    // In a closed path the last vertex has a segment of its own, the closing one. The arc from
    // (0,0) to (10,0) again ends up at index 1, and the straight closing segment stays straight.
    v = verticesOf(*closed);
    EXPECT_EQ(v[0]->bulge(), 0.0);
    EXPECT_EQ(v[1]->bulge(), -1.0);
    EXPECT_EQ(v[2]->bulge(), 0.0);
}

// The new point must lie on the prolongation of the end segment; the first argument chooses the
// start or the end. Points within the segment, off its line or out of its plane are refused.
TEST(Polyline2d, ExtendingMovesTheEndAlongItsSegment)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0, 0, 1, 2}, {10, 0}});
    ASSERT_EQ(polyline->extend(false, {15, 0, 0}), Tarn::eOk);
    std::vector<KoDb2dVertex*> v = verticesOf(*polyline);
    EXPECT_TRUE(v[1]->position().isEqualTo({15, 0, 0}));
    // The taper goes on at its old rate: from 1 to 2 over a length of 10 is 0.1 per unit, so at a
    // length of 15 the width is 1 + 1.5 = 2.5.
    EXPECT_DOUBLE_EQ(v[0]->endWidth(), 2.5);
    ASSERT_EQ(polyline->extend(true, {-5, 0, 0}), Tarn::eOk);
    EXPECT_TRUE(verticesOf(*polyline)[0]->position().isEqualTo({-5, 0, 0}));
    // In turn: back inside the segment, beside its line, and above its plane. The polyline now
    // ends at x = 15, so the last two lie beyond the end and fail only for their offset.
    for (const KoGePoint3d& refused : {KoGePoint3d(5, 0, 0), KoGePoint3d(25, 1, 0), KoGePoint3d(25, 0, 1)})
        EXPECT_EQ(polyline->extend(false, refused), Tarn::eInvalidInput);
    // A quarter of the unit circle is prolonged along that circle to (-1,0), making a half circle,
    // hence bulge 1. The point (-2,0) is not on the circle and cannot be reached.
    auto arc = make({{1, 0, std::tan(M_PI / 8.0)}, {0, 1}});
    ASSERT_EQ(arc->extend(false, {-1, 0, 0}), Tarn::eOk);
    EXPECT_NEAR(verticesOf(*arc)[0]->bulge(), 1.0, 1e-12);
    EXPECT_EQ(arc->extend(false, {-2, 0, 0}), Tarn::eInvalidInput);
    auto single = make({{0, 0}});
    // A single vertex has no segment that could give a direction, so this refusal has its own
    // status, different from that of a closed polyline, which has no end to extend.
    EXPECT_EQ(single->extend(false, {1, 0, 0}), Tarn::eAmbiguousOutput);
    auto closed = make({{0, 0}, {1, 0}, {1, 1}}, true);
    EXPECT_EQ(closed->extend(false, {2, 0, 0}), Tarn::eInvalidInput);
}

// The closed triangle gives three entities, the closing segment included, and the order must be
// that of the segments: line, arc, line. Thickness has to be passed on to the pieces.
TEST(Polyline2d, ExplodingGivesLinesAndArcsInSegmentOrder)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0}, {10, 0, 1}, {10, 10}}, true);
    ASSERT_EQ(polyline->setThickness(2.0), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(polyline->explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 3);
    EXPECT_NE(KoDbLine::cast(pieces[0]), nullptr);
    const KoDbArc* arc = KoDbArc::cast(pieces[1]);
    ASSERT_NE(arc, nullptr);
    EXPECT_TRUE(arc->center().isEqualTo({10, 5, 0}));
    EXPECT_EQ(arc->thickness(), 2.0);
    EXPECT_NE(KoDbLine::cast(pieces[2]), nullptr);
    // The exploded entities are in no database and belong to the caller, so the test must delete
    // them.
    for (KoDbEntity* piece : pieces)
        delete piece;
}

// The projection goes along the target plane's normal. For a parallel plane x and y stay, z
// becomes -2, and equal parameters still name matching points, on the arc as well.
TEST(Polyline2d, ProjectionLiesInTheTargetPlane)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0, 0.5}, {10, 0}, {10, 10}});
    ASSERT_EQ(polyline->setElevation(5.0), Tarn::eOk);
    KoDbCurve* projected = nullptr;
    const KoGePlane ground(KoGePoint3d(0, 0, -2), KoGeVector3d::kZAxis);
    ASSERT_EQ(polyline->getOrthoProjectedCurve(ground, projected), Tarn::eOk);
    // The projected curve is a new object that the caller owns; taking it here frees it even when
    // a later check fails.
    std::unique_ptr<KoDbCurve> owned(projected);
    for (const double param : {0.0, 0.5, 1.5}) {
        const KoGePoint3d point = pointAt(*projected, param);
        const KoGePoint3d source = pointAt(*polyline, param);
        EXPECT_TRUE(point.isEqualTo({source.x, source.y, -2})) << param;
    }
}

// Converts to the vertex-based form and back, then compares points, bulges and count. The tilted
// normal makes the comparison depend on converting between plane and world coordinates in both
// directions.
TEST(Polyline2d, LightweightAndBackIsTheIdentity)
{
    kodb::test::TestHost host;
    KoDbPolyline lightweight;
    for (const auto& [x, y, b] : {std::tuple{0.0, 0.0, 0.5}, {4.0, 0.0, 0.0}, {4.0, 3.0, -0.25}})
        ASSERT_EQ(lightweight.addVertexAt(lightweight.numVerts(), KoGePoint2d(x, y), b, 0.5, 0.5), Tarn::eOk);
    lightweight.setClosed(true);
    lightweight.setElevation(2.0);
    ASSERT_EQ(lightweight.setNormal({0, 1, 1}), Tarn::eOk);
    KoDb2dPolyline* converted = nullptr;
    ASSERT_EQ(lightweight.convertTo(converted, false), Tarn::eOk);
    std::unique_ptr<KoDb2dPolyline> owned(converted);
    // The vertices share the width 0.5, so the conversion can give it to the polyline as the
    // default.
    EXPECT_EQ(converted->defaultStartWidth(), 0.5);
    EXPECT_TRUE(converted->isClosed());
    KoDbPolyline back;
    // convertFrom takes the source pointer by reference as an entity pointer, so a variable of
    // that type is needed. With false as second argument the source is left as it is and the
    // unique_ptr still owns it.
    KoDbEntity* source = converted;
    ASSERT_EQ(back.convertFrom(source, false), Tarn::eOk);
    ASSERT_EQ(back.numVerts(), lightweight.numVerts());
    for (unsigned int i = 0; i < back.numVerts(); ++i) {
        KoGePoint3d a;
        KoGePoint3d b;
        ASSERT_EQ(back.getPointAt(i, a), Tarn::eOk);
        ASSERT_EQ(lightweight.getPointAt(i, b), Tarn::eOk);
        EXPECT_TRUE(a.isEqualTo(b)) << i;
        double ba = 0.0;
        double bb = 0.0;
        ASSERT_EQ(back.getBulgeAt(i, ba), Tarn::eOk);
        ASSERT_EQ(lightweight.getBulgeAt(i, bb), Tarn::eOk);
        EXPECT_EQ(ba, bb);
    }
    ASSERT_EQ(converted->setPolyType(KoDb::k2dCubicSplinePoly), Tarn::eOk);
    // A lightweight polyline has no form for a spline fit, so the conversion is refused and does
    // not flatten it silently.
    EXPECT_EQ(back.convertFrom(source, false), Tarn::eNotApplicable);
}

// A vertex's extended data have nowhere to go in a lightweight polyline, unless the conversion is told to leave
// them; the ids of the vertices walked can be remembered.
TEST(Polyline2d, AConversionMayIgnoreExtendedDataAndRememberTheVertices)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_TRUE(kodb::registerApplication(&database, u"PXAPP"));
    auto* polyline = new KoDb2dPolyline;
    KoDbObjectId id;
    ASSERT_EQ(database.imp()->addKoDbObject(id, polyline), Tarn::eOk);
    std::vector<KoDbObjectId> vertices;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(3, 0, 0), KoGePoint3d(3, 4, 0)}) {
        KoDbObjectId vertexId;
        auto* vertex = new KoDb2dVertex(p);
        ASSERT_EQ(polyline->appendVertex(vertexId, vertex), Tarn::eOk);
        // Only the first vertex gets extended data; one such vertex is enough to refuse the whole
        // conversion below.
        if (vertices.empty()) {
            resbuf* data = koutBuildList(1001, u"PXAPP", 1000, u"kept", 0);
            ASSERT_EQ(vertex->setXData(data), Tarn::eOk);
            (void)koutRelRb(data);
        }
        ASSERT_EQ(vertex->close(), Tarn::eOk);
        vertices.push_back(vertexId);
    }
    KoDbPolyline lightweight;
    KoDbEntity* source = polyline;
    EXPECT_EQ(lightweight.convertFrom(source, false), Tarn::eNotApplicable);
    KoDb2dPolyline* from = polyline;
    KoDbImpPolyline* imp = static_cast<KoDbImpPolyline*>(lightweight.imp());
    // The plain convertFrom refused the same polyline just before. Here the last two arguments ask
    // to ignore the extended data and to remember the vertex ids; the first false leaves the
    // identity where it is.
    ASSERT_EQ(imp->convertFrom(from, false, true, true), Tarn::eOk);
    EXPECT_EQ(lightweight.numVerts(), 3u);
    // The ids must come in path order, so that position i names the vertex that became vertex i of
    // the lightweight polyline.
    EXPECT_EQ(imp->sourceVertexIds, vertices);
    ASSERT_EQ(polyline->close(), Tarn::eOk);
}

// Handed over, the lightweight polyline takes the 2D polyline's id; the vertices are erased and the sequence end
// belongs to nothing any more.
TEST(Polyline2d, ALightweightPolylineTakesOverTheIdentity)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* polyline = new KoDb2dPolyline;
    KoDbObjectId id;
    ASSERT_EQ(database.imp()->addKoDbObject(id, polyline), Tarn::eOk);
    std::vector<KoDbObjectId> vertices;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(3, 0, 0), KoGePoint3d(3, 4, 0)}) {
        KoDbObjectId vertexId;
        auto* vertex = new KoDb2dVertex(p);
        ASSERT_EQ(polyline->appendVertex(vertexId, vertex), Tarn::eOk);
        ASSERT_EQ(vertex->close(), Tarn::eOk);
        vertices.push_back(vertexId);
    }
    KoDbSequenceEnd* end = nullptr;
    ASSERT_EQ(polyline->openSequenceEnd(end, KoDb::kForRead), Tarn::eOk);
    // The id is noted beforehand, because after the handover the old polyline can no longer be
    // asked for its sequence end.
    const KoDbObjectId endId = end->objectId();
    ASSERT_EQ(end->close(), Tarn::eOk);
    auto* lightweight = new KoDbPolyline;
    KoDbEntity* source = polyline;
    // With true the new polyline replaces the old one under the same id. The source pointer is set
    // to null to show that the old object is gone; the variable polyline still holds its address
    // and must not be used from here on.
    ASSERT_EQ(lightweight->convertFrom(source, true), Tarn::eOk);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(lightweight->objectId(), id);
    EXPECT_EQ(lightweight->numVerts(), 3u);
    ASSERT_EQ(lightweight->close(), Tarn::eOk);
    for (const KoDbObjectId vertexId : vertices)
        EXPECT_TRUE(vertexId.isErased());
    KoDbObject* endObject = nullptr;
    // The last argument lets the object be opened even if it has been erased, so the check of its
    // owner works in either case.
    ASSERT_EQ(kodbOpenKoDbObject(endObject, endId, KoDb::kForRead, true), Tarn::eOk);
    EXPECT_TRUE(endObject->ownerId().isNull());
    ASSERT_EQ(endObject->close(), Tarn::eOk);
}

// An exchange file keeps the vertices after their polyline and closes them with a sequence end; vertex widths that
// equal the polyline's defaults are left out and come back from the polyline.
TEST(Polyline2d, AnExchangeFileGivesThePolylineWithItsVertices)
{
    kodb::test::TestHost host;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-polyline2d";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "vertices.ztx").u16string();
    // The first two vertices have the default widths 1.5/1.5 set on the polyline below, the third
    // has 0.25/2. The list read back thus proves both ways: widths filled in from the defaults and
    // widths kept from the vertex.
    auto made = make({{0, 0, 0.5, 1.5, 1.5}, {4, 0, 0, 1.5, 1.5}, {4, 3, 0, 0.25, 2}});
    ASSERT_EQ(made->setDefaultStartWidth(1.5), Tarn::eOk);
    ASSERT_EQ(made->setDefaultEndWidth(1.5), Tarn::eOk);
    KoDbDatabase back(false, true);
    // release() gives the polyline up to the helper. The object returned lives in the other
    // database and is open, so the test has to close it but must not delete it.
    KoDbObject* object = kodb::test::throughFile(made.release(), kodb::test::FileForm::kExchange, name, back);
    auto* polyline = KoDb2dPolyline::cast(object);
    ASSERT_NE(polyline, nullptr);
    const KoDbObjectId backId = object->objectId();
    std::vector<std::pair<double, double>> widths;
    std::unique_ptr<KoDbObjectIterator> walk(polyline->vertexIterator());
    for (; !walk->done(); walk->step()) {
        KoDbObject* vertex = nullptr;
        // After the reading the vertices are objects of the database and are opened by id one at a
        // time, each closed before the walk goes on.
        ASSERT_EQ(kodbOpenKoDbObject(vertex, walk->objectId(), KoDb::kForRead), Tarn::eOk);
        const KoDb2dVertex* v = KoDb2dVertex::cast(vertex);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->ownerId(), backId);
        widths.emplace_back(v->startWidth(), v->endWidth());
        ASSERT_EQ(vertex->close(), Tarn::eOk);
    }
    EXPECT_EQ(widths, (std::vector<std::pair<double, double>>{{1.5, 1.5}, {1.5, 1.5}, {0.25, 2}}));
    // Chord 4 with bulge 0.5 gives a height of 0.5 * 2 = 1, below the chord. This shows that the
    // bulge came through the file too.
    EXPECT_TRUE(pointAt(*polyline, 0.5).isEqualTo({2, -1, 0}));
    KoDbSequenceEnd* end = nullptr;
    // The polyline is closed and opened again for write before its sequence end is asked for.
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, backId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDb2dPolyline::cast(object)->openSequenceEnd(end, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(end->ownerId(), backId);
    ASSERT_EQ(end->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    std::filesystem::remove_all(folder);
}

// A polyline draws by the settings of a drawing: the context's, its own or the host's working one; without any
// it draws nothing. The spline frame shows by that drawing's setting.
TEST(Polyline2d, DrawingTakesItsSettingsFromADrawing)
{
    kodb::test::TestHost host;
    // Draws into a recorder and counts the recorded lines that begin with "polyline"; rfind with
    // position 0 tests for a prefix. The result is the number of primitives drawn, whatever their
    // points are.
    const auto primitives = [](KoDb2dPolyline& polyline) {
        kodb::test::RecordingDraw draw;
        (void)polyline.worldDraw(&draw);
        int count = 0;
        for (const std::string& line : draw.lines())
            count += line.rfind("polyline", 0) == 0 ? 1 : 0;
        return count;
    };
    auto polyline = make({{0, 0}, {4, 0}, {4, 4}, {8, 4}});
    EXPECT_EQ(primitives(*polyline), 0);
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    // Once there is a working drawing, the three straight segments come out as three primitives.
    EXPECT_EQ(primitives(*polyline), 3);
    ASSERT_EQ(polyline->splineFit(KoDb::k2dQuadSplinePoly, 2), Tarn::eOk);
    const int fitted = primitives(*polyline);
    // Four control vertices make two quadratic spans, each sampled by 2 segments. The control
    // frame is not counted, since it is not shown yet.
    EXPECT_EQ(fitted, 2 * 2);
    ASSERT_EQ(drawing.setSplframe(true), Tarn::eOk);
    EXPECT_EQ(primitives(*polyline), fitted + 1);
    // Takes the working drawing away, so that what is drawn next can only get its settings from
    // the context.
    host.setWorkingDatabase(nullptr);
    // The context's drawing comes first.
    KoDbDatabase plain;
    kodb::test::DrawingDraw draw(&plain);
    (void)polyline->worldDraw(&draw);
    int count = 0;
    for (const std::string& line : draw.lines())
        count += line.rfind("polyline", 0) == 0 ? 1 : 0;
    // The count is back to the fit without its frame: the frame was turned on in the other drawing
    // only, and that setting must not leak in here.
    EXPECT_EQ(count, fitted);
}

// A drawing file whose polyline kept one vertex gives it a second at the same place, and the drawing is saved
// whole next time.
TEST(Polyline2d, AShortPolylineFromADrawingFileGainsAVertex)
{
    kodb::test::TestHost host;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-polyline2d-short";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "short.zsf").u16string();
    KoDbDatabase back(false, true);
    KoDbObject* object = kodb::test::throughFile(make({{3, 4}}).release(), kodb::test::FileForm::kDrawing, name, back);
    ASSERT_NE(KoDb2dPolyline::cast(object), nullptr);
    int count = 0;
    std::unique_ptr<KoDbObjectIterator> walk(KoDb2dPolyline::cast(object)->vertexIterator());
    for (; !walk->done(); walk->step())
        ++count;
    EXPECT_EQ(count, 2);
    KoGePoint3d end;
    ASSERT_EQ(KoDb2dPolyline::cast(object)->getEndPoint(end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo({3, 4, 0}));
    // The drawing no longer matches its file once the vertex was added, so it is marked to be
    // saved completely. The polyline of two vertices below needs no repair and must not set the
    // mark.
    EXPECT_TRUE(KoDbImpDatabase::of(&back)->fullSaveRequired());
    ASSERT_EQ(object->close(), Tarn::eOk);

    // Into a file of its own: the first drawing still holds its file against writers.
    KoDbDatabase whole(false, true);
    object = kodb::test::throughFile(make({{3, 4}, {5, 6}}).release(), kodb::test::FileForm::kDrawing,
                                     (folder / "whole.zsf").u16string(), whole);
    ASSERT_NE(KoDb2dPolyline::cast(object), nullptr);
    EXPECT_FALSE(KoDbImpDatabase::of(&whole)->fullSaveRequired());
    ASSERT_EQ(object->close(), Tarn::eOk);
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// Counts over the whole vertex list, control vertices included, and not just over those that form
// the path.
int countOfType(const KoDb2dPolyline& polyline, KoDb::Vertex2dType type)
{
    int count = 0;
    for (const KoDb2dVertex* v : verticesOf(polyline))
        count += v->vertexType() == type ? 1 : 0;
    return count;
}

// The count of fitted vertices is spans times segments, plus one for the last point of an open
// path. Four control vertices give 2 quadratic spans and 2 * 8 + 1 = 17; three give one cubic span
// and 9; a closed frame of four gives 4 * 8 = 32, since its end is its start.
TEST(Polyline2dFit, SplineFitsSampleTheirSpans)
{
    kodb::test::TestHost host;
    struct Case
    {
        KoDb::Poly2dType type;
        bool closed;
        std::initializer_list<V> frame;
        int fitVertices;
    };
    const Case cases[] = {
        {KoDb::k2dQuadSplinePoly, false, {{0, 0}, {4, 0}, {4, 4}, {8, 4}}, 17},
        {KoDb::k2dCubicSplinePoly, false, {{0, 0}, {4, 0}, {4, 4}}, 9},
        {KoDb::k2dCubicSplinePoly, true, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 32},
    };
    for (const Case& c : cases) {
        auto polyline = make(c.frame, c.closed);
        ASSERT_EQ(polyline->splineFit(c.type, 8), Tarn::eOk);
        EXPECT_EQ(polyline->polyType(), c.type);
        EXPECT_EQ(countOfType(*polyline, KoDb::k2dSplineFitVertex), c.fitVertices);
        EXPECT_EQ(countOfType(*polyline, KoDb::k2dSplineCtlVertex), static_cast<int>(c.frame.size()));
        // Control 0, the fit vertices, then the rest of the frame.
        const std::vector<KoDb2dVertex*> v = verticesOf(*polyline);
        EXPECT_EQ(v[0]->vertexType(), KoDb::k2dSplineCtlVertex);
        EXPECT_EQ(v[1]->vertexType(), KoDb::k2dSplineFitVertex);
        // An open fit must begin and end exactly on the outer control vertices. A closed one has
        // no such ends, so it is left out here.
        if (!c.closed) {
            KoGePoint3d start;
            KoGePoint3d end;
            ASSERT_EQ(polyline->getStartPoint(start), Tarn::eOk);
            ASSERT_EQ(polyline->getEndPoint(end), Tarn::eOk);
            EXPECT_TRUE(start.isEqualTo({0, 0, 0}));
            const V last = *(c.frame.end() - 1);
            EXPECT_TRUE(end.isEqualTo({last.x, last.y, 0}));
        }
        double param = 0.0;
        ASSERT_EQ(polyline->getEndParam(param), Tarn::eOk);
        // The parameter runs over the fitted vertices alone: 17 of them end at 16 in the open
        // case, 32 at 32 in the closed one. Control vertices counted by mistake would make it
        // larger.
        EXPECT_EQ(param, c.closed ? c.fitVertices : c.fitVertices - 1);
        // Straightening gives the frame back.
        ASSERT_EQ(polyline->straighten(), Tarn::eOk);
        EXPECT_EQ(polyline->polyType(), KoDb::k2dSimplePoly);
        // The fitted vertices have to be gone and the control vertices turned back into plain
        // ones, so that the polyline can be fitted again from the same frame.
        EXPECT_EQ(verticesOf(*polyline).size(), c.frame.size());
        EXPECT_EQ(countOfType(*polyline, KoDb::k2dVertex), static_cast<int>(c.frame.size()));
    }
}

// The start width 0 of the first vertex and the end width 2 of the last are the only widths of
// note; the fit has to spread them along the curve without falling back on the way.
TEST(Polyline2dFit, WidthsRiseAlongTheSpline)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0, 0, 0, 0}, {4, 0}, {4, 4}, {8, 4, 0, 0, 2}});
    ASSERT_EQ(polyline->splineFit(KoDb::k2dCubicSplinePoly, 8), Tarn::eOk);
    // Lower than a width can be, so that the first fitted vertex passes the comparison.
    double previous = -1.0;
    double last = 0.0;
    for (const KoDb2dVertex* v : verticesOf(*polyline)) {
        if (v->vertexType() != KoDb::k2dSplineFitVertex)
            continue;
        EXPECT_GE(v->startWidth(), previous);
        previous = v->startWidth();
        last = v->endWidth();
    }
    // Compared exactly: the last fitted vertex must end at the frame's own end width, with no
    // rounding left over from the sampling.
    EXPECT_EQ(last, 2.0);
}

// A host that records the graphics changes of fitted vertices.
class FitRecordingGlobals : public KoDbGlobals
{
public:
    // Reads the member at the time of the call, so a test can switch the recording between two
    // fits without setting the globals again.
    std::int16_t GetRecordFitGraphics() const override { return recording; }
    std::int16_t recording = 0;
};

bool graphicsMarked(const KoDbObject& object)
{
    return object.imp()->hasFlag(KoDbImpObject::kGraphicsModified);
}

// Where the host records them, the vertices that a spline fit changes carry the polyline's graphics mark of the
// start; the polyline keeps its own through spline fits and straightenings.
TEST(Polyline2dFit, FittedVerticesCarryThePolylinesGraphicsMarkForARecordingHost)
{
    kodb::test::TestHost host;
    FitRecordingGlobals document;
    // The host now holds a pointer to a local object, which is why the test sets it back to null
    // at its end; the object is destroyed before the host is.
    host.setWorkingGlobals(&document);
    for (const std::int16_t recording : {0, 1}) {
        document.recording = recording;
        for (const bool marked : {false, true}) {
            auto polyline = make({{0, 0}, {4, 0}, {4, 4}, {8, 4}});
            // The vertices get the opposite of the polyline's mark. Only then can a mark carried
            // over from the polyline be told from one that a vertex merely kept.
            for (KoDb2dVertex* v : verticesOf(*polyline))
                v->recordGraphicsModified(!marked);
            polyline->recordGraphicsModified(marked);
            ASSERT_EQ(polyline->splineFit(KoDb::k2dCubicSplinePoly, 4), Tarn::eOk);
            EXPECT_EQ(graphicsMarked(*polyline), marked);
            for (const KoDb2dVertex* v : verticesOf(*polyline)) {
                // Without recording nothing is claimed about the vertices. With it, control and
                // fitted vertices alike must show the polyline's mark.
                EXPECT_TRUE(recording == 0 || graphicsMarked(*v) == marked) << static_cast<int>(v->vertexType());
            }
            // The mark is flipped between the fit and the straightening, so that keeping it cannot
            // be confused with restoring the one from before the fit.
            polyline->recordGraphicsModified(!marked);
            ASSERT_EQ(polyline->straighten(), Tarn::eOk);
            EXPECT_EQ(graphicsMarked(*polyline), !marked);
        }
    }
    // A vertex outside a database answers that its graphics were not changed, which a recording host takes.
    for (const std::int16_t recording : {0, 1}) {
        document.recording = recording;
        auto polyline = make({{0, 0}, {4, 0}, {4, 4}, {8, 4}});
        ASSERT_EQ(polyline->curveFit(), Tarn::eOk);
        verticesOf(*polyline)[0]->recordGraphicsModified(true);
        ASSERT_EQ(polyline->straighten(), Tarn::eOk);
        const std::vector<KoDb2dVertex*> vertices = verticesOf(*polyline);
        ASSERT_EQ(vertices.size(), 4u);
        // The vertex was marked by hand before the straightening. A recording host sees the mark
        // replaced by "not changed", while otherwise the mark stays.
        EXPECT_EQ(graphicsMarked(*vertices[0]), recording == 0);
    }
    host.setWorkingGlobals(nullptr);
}

// The checks come before any change. Two vertices are too few for a cubic fit, and the arc with
// bulge 0.5 must still be there after the refusal instead of having been flattened for the fit.
TEST(Polyline2dFit, ARefusedFitKeepsTheArcs)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0, 0.5}, {4, 0}});
    EXPECT_EQ(polyline->splineFit(KoDb::k2dCubicSplinePoly, 8), Tarn::eNotApplicable);
    EXPECT_EQ(verticesOf(*polyline)[0]->bulge(), 0.5);
    // A curve fit is a valid polyline type but not a kind of spline, so splineFit does not take
    // it; zero segments per span are refused as well.
    EXPECT_EQ(polyline->splineFit(KoDb::k2dFitCurvePoly, 8), Tarn::eInvalidInput);
    EXPECT_EQ(polyline->splineFit(KoDb::k2dQuadSplinePoly, 0), Tarn::eInvalidInput);
    EXPECT_EQ(polyline->convertToPolyType(static_cast<KoDb::Poly2dType>(7)), Tarn::eInvalidInput);
}

TEST(Polyline2dFit, ACurveFitPutsTwoArcsOnEverySegment)
{
    kodb::test::TestHost host;
    // On a straight run the tangents agree with the segments and no arcs are needed, so no
    // vertices are added.
    auto straight = make({{0, 0}, {1, 0}, {2, 0}});
    ASSERT_EQ(straight->curveFit(), Tarn::eOk);
    EXPECT_EQ(verticesOf(*straight).size(), 3u);

    auto square = make({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
    ASSERT_EQ(square->curveFit(), Tarn::eOk);
    EXPECT_EQ(square->polyType(), KoDb::k2dFitCurvePoly);
    const std::vector<KoDb2dVertex*> v = verticesOf(*square);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[1]->vertexType(), KoDb::k2dCurveFitVertex);
    // The fit of the unit square is its circumscribed circle, centre (0.5,0.5) and radius 0.7071.
    // The added vertex lies below the middle of the first side, at y = 0.5 - 0.7071 = -0.2071.
    EXPECT_NEAR(v[1]->position().x, 0.5, 1e-9);
    EXPECT_NEAR(v[1]->position().y, -0.20710678118654752, 1e-9);
    // Each side covers 90 degrees split over two arcs; 45 degrees gives a bulge of tan(pi/16). The
    // absolute value leaves the direction of turning out of this check.
    EXPECT_NEAR(std::fabs(v[0]->bulge()), std::tan(M_PI / 16.0), 1e-9);
    EXPECT_NEAR(std::fabs(v[1]->bulge()), std::tan(M_PI / 16.0), 1e-9);

    // A taper over two arcs of equal length meets at its middle width.
    auto tapered = make({{0, 0, 0, 1, 3}, {1, 0}, {1, 1}, {0, 1}}, true);
    ASSERT_EQ(tapered->curveFit(), Tarn::eOk);
    const std::vector<KoDb2dVertex*> t = verticesOf(*tapered);
    ASSERT_EQ(t.size(), 8u);
    // The taper from 1 to 3 is split between the user vertex and the added one: 1 to 2, then 2 to
    // 3. The user vertex thus loses its end width for as long as the fit lasts.
    EXPECT_NEAR(t[0]->endWidth(), 2.0, 1e-9);
    EXPECT_NEAR(t[1]->startWidth(), 2.0, 1e-9);
    EXPECT_NEAR(t[1]->endWidth(), 3.0, 1e-9);

    auto open = make({{0, 0, 0, 1, 3}, {4, 0}, {8, 4}});
    ASSERT_EQ(open->curveFit(), Tarn::eOk);
    // An open path of three vertices has two segments and so gains two vertices, one on each.
    EXPECT_EQ(countOfType(*open, KoDb::k2dCurveFitVertex), 2);
    // Straightening gives every user vertex its end width back and takes every bulge away.
    ASSERT_EQ(open->straighten(), Tarn::eOk);
    const std::vector<KoDb2dVertex*> back = verticesOf(*open);
    ASSERT_EQ(back.size(), 3u);
    // During the fit this end width was cut back at the added vertex; straightening has to recover
    // 3 from there before that vertex goes.
    EXPECT_EQ(back[0]->endWidth(), 3.0);
    for (const KoDb2dVertex* vertex : back)
        EXPECT_EQ(vertex->bulge(), 0.0);
}

// In a database the fit vertices that a straightening erased come back in place at the next fit.
TEST(Polyline2dFit, ARefitReusesTheErasedVertices)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto made = make({{0, 0}, {4, 0}, {4, 4}, {8, 4}});
    KoDbObjectId id;
    // The pointer is released only after the database has taken the polyline. If the append fails,
    // the unique_ptr still frees it; afterwards the database is the owner.
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, made.get()), Tarn::eOk);
    KoDb2dPolyline* polyline = made.release();
    ASSERT_EQ(space->close(), Tarn::eOk);
    // Ids and not pointers are compared, because an id shows that the same database object is in
    // use again.
    auto idsOf = [&] {
        std::vector<KoDbObjectId> ids;
        std::unique_ptr<KoDbObjectIterator> walk(polyline->vertexIterator());
        for (; !walk->done(); walk->step())
            ids.push_back(walk->objectId());
        return ids;
    };
    ASSERT_EQ(polyline->splineFit(KoDb::k2dQuadSplinePoly, 4), Tarn::eOk);
    const std::vector<KoDbObjectId> first = idsOf();
    // Four control vertices and 2 spans * 4 segments + 1 = 9 fitted ones. The second fit with the
    // same settings must give the same ids in the same order.
    ASSERT_EQ(first.size(), 4u + 9u);
    ASSERT_EQ(polyline->splineFit(KoDb::k2dQuadSplinePoly, 4), Tarn::eOk);
    EXPECT_EQ(idsOf(), first);
    ASSERT_EQ(polyline->splineFit(KoDb::k2dQuadSplinePoly, 6), Tarn::eOk);
    const std::vector<KoDbObjectId> more = idsOf();
    ASSERT_EQ(more.size(), 4u + 13u);
    // With 6 segments there are 13 fitted vertices. The list begins with control vertex 0 and the
    // 9 old fitted ones, which must reappear in place; the last 3 ids of the old list are control
    // vertices, which now come after the 4 new ones and are left out of the comparison.
    EXPECT_TRUE(std::equal(first.begin(), first.end() - 3, more.begin()));
    ASSERT_EQ(polyline->close(), Tarn::eOk);
}

} // namespace

namespace {

// The second argument picks the segment: 0 asks for the whole path, and a positive number names
// one segment counted from 1. Marker 2 gives only the middle of (4,0) to (4,2).
TEST(PolylineSnaps, MiddlesComePerSegmentOrForTheMarkedOne)
{
    kodb::test::TestHost host;
    KoDbPolyline lightweight;
    for (const KoGePoint2d& p : {KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 2)})
        ASSERT_EQ(lightweight.addVertexAt(lightweight.numVerts(), p), Tarn::eOk);
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(lightweight.getOsnapPoints(2, 0, KoGePoint3d::kOrigin, KoGePoint3d::kOrigin, KoGeMatrix3d::kIdentity,
                                         snaps, ids),
              Tarn::eOk);
    ASSERT_EQ(snaps.length(), 2);
    EXPECT_TRUE(snaps[0].isEqualTo({2, 0, 0}));
    // The snap points are collected in an array that the test uses again, so it has to be emptied
    // before each query for the length to mean anything.
    snaps.setLogicalLength(0);
    ASSERT_EQ(lightweight.getOsnapPoints(2, 2, KoGePoint3d::kOrigin, KoGePoint3d::kOrigin, KoGeMatrix3d::kIdentity,
                                         snaps, ids),
              Tarn::eOk);
    ASSERT_EQ(snaps.length(), 1);
    EXPECT_TRUE(snaps[0].isEqualTo({4, 1, 0}));
    // The 2D polyline of the same path snaps alike; its arcs give their centres.
    auto polyline = make({{0, 0, 1}, {4, 0}, {4, 2}});
    snaps.setLogicalLength(0);
    ASSERT_EQ(
        polyline->getOsnapPoints(3, 0, KoGePoint3d::kOrigin, KoGePoint3d::kOrigin, KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eOk);
    ASSERT_EQ(snaps.length(), 1);
    // Only the arc has a centre, halfway along its chord because it is a half circle; the straight
    // segment adds nothing.
    EXPECT_TRUE(snaps[0].isEqualTo({2, 0, 0}));
}

// The 2D polyline's own snaps: a shared end point once, an arc's middle and its quadrants on the arc, tangents
// only from outside the circle, one nearest point for the whole polyline, nothing for intersections.
TEST(PolylineSnaps, TheSnapsOfA2dPolylineAlongItsPath)
{
    kodb::test::TestHost host;
    // A straight run, then a half circle below the chord from (10, 0) to (20, 0).
    auto polyline = make({{0, 0}, {10, 0, 1}, {20, 0}});
    // Captures the polyline by reference, so the later change of thickness and the replacement by
    // another polyline take effect in the same helper. The segment marker is 0, asking for the
    // whole path.
    const auto snapsOf = [&](std::int32_t mode, const KoGePoint3d& pick, const KoGePoint3d& last) {
        KoGePoint3dArray snaps;
        KoArray<std::int32_t> ids;
        EXPECT_EQ(polyline->getOsnapPoints(mode, 0, pick, last, KoGeMatrix3d::kIdentity, snaps, ids), Tarn::eOk);
        std::vector<KoGePoint3d> out;
        for (int i = 0; i < snaps.length(); ++i)
            out.push_back(snaps[i]);
        return out;
    };
    // Compares length, order and position, so the tests also fix the order in which the points are
    // given.
    const auto same = [](const std::vector<KoGePoint3d>& got, const std::vector<KoGePoint3d>& expected) {
        if (got.size() != expected.size())
            return false;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i].distanceTo(expected[i]) > 1e-7) // the nearest point comes of a search
                return false;
        return true;
    };
    const KoGePoint3d origin = KoGePoint3d::kOrigin;
    // The point (10,0) ends the line and starts the arc but appears once.
    EXPECT_TRUE(same(snapsOf(KoDb::kOsModeEnd, origin, origin), {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}));
    EXPECT_TRUE(same(snapsOf(KoDb::kOsModeMid, origin, origin), {{5, 0, 0}, {15, -5, 0}}));
    EXPECT_TRUE(same(snapsOf(KoDb::kOsModeCen, origin, origin), {{15, 0, 0}}));
    // Of the four quadrant points the two ends and the lowest lie on the arc, in the order of their angles.
    EXPECT_TRUE(same(snapsOf(KoDb::kOsModeQuad, origin, origin), {{20, 0, 0}, {10, 0, 0}, {15, -5, 0}}));
    // The point (15,-1) lies within the circle of radius 5 around (15,0), and no tangent can be
    // drawn from there.
    EXPECT_TRUE(snapsOf(KoDb::kOsModeTan, origin, {15, -1, 0}).empty());
    // From a distance of 10 to a circle of radius 5 the touching points lie 60 degrees to either
    // side of the downward direction: 5 * cos 60 = 2.5 below the centre and 5 * sin 60 to the left
    // and right.
    EXPECT_TRUE(same(snapsOf(KoDb::kOsModeTan, origin, {15, -10, 0}),
                     {{15 + 5 * std::sqrt(3.0) / 2, -2.5, 0}, {15 - 5 * std::sqrt(3.0) / 2, -2.5, 0}}));
    // Seen from the centre (15,0) the pick lies in the direction (1,-6), whose length is the root
    // of 37; going 5 along it gives the point. The pick's height of 3 has no influence, and the
    // straight segment is farther away.
    EXPECT_TRUE(
        same(snapsOf(KoDb::kOsModeNear, {16, -6, 3}, origin), {{15 + 5 / std::sqrt(37.0), -30 / std::sqrt(37.0), 0}}));
    EXPECT_TRUE(snapsOf(6, origin, origin).empty());
    // Perpendicular: the foot on the line; on the arc the foot, or where the arc lacks it the point opposite.
    const double r = std::sqrt(109.0);
    // From the centre to (5,3) is (-10,3), of length r. The foot on that side lies above the chord
    // where there is no arc, so the opposite point (15 + 50/r, -15/r) is given instead.
    EXPECT_TRUE(same(snapsOf(KoDb::kOsModePerp, origin, {5, 3, 0}), {{5, 0, 0}, {15 + 50 / r, -15 / r, 0}}));
    // The foot on the straight segment is taken on its unlimited line: (15,0) is given although
    // the segment ends at x = 10.
    EXPECT_TRUE(same(snapsOf(KoDb::kOsModePerp, origin, {15, -9, 0}), {{15, 0, 0}, {15, -5, 0}}));

    // Raised by a thickness each point has its twin, a middle also the point halfway up; a twin seen in line with
    // its point does not displace it as the nearest.
    ASSERT_EQ(polyline->setThickness(2.0), Tarn::eOk);
    // The raised twin follows its point directly, and for middles the halfway point comes third.
    EXPECT_TRUE(same(snapsOf(KoDb::kOsModeCen, origin, origin), {{15, 0, 0}, {15, 0, 2}}));
    EXPECT_TRUE(same(snapsOf(KoDb::kOsModeMid, origin, origin),
                     {{5, 0, 0}, {5, 0, 2}, {5, 0, 1}, {15, -5, 0}, {15, -5, 2}, {15, -5, 1}}));
    EXPECT_TRUE(
        same(snapsOf(KoDb::kOsModeNear, {16, -6, 3}, origin), {{15 + 5 / std::sqrt(37.0), -30 / std::sqrt(37.0), 0}}));

    // A segment of no length snaps nothing, and a point that two vertices share is given once.
    polyline = make({{0, 0}, {0, 0}, {10, 0}});
    // The two coinciding vertices at the start form a segment without length, which must not give
    // a middle at (0,0).
    EXPECT_TRUE(same(snapsOf(KoDb::kOsModeMid, origin, origin), {{5, 0, 0}}));
    EXPECT_TRUE(same(snapsOf(KoDb::kOsModeEnd, origin, origin), {{0, 0, 0}, {10, 0, 0}}));
}

} // namespace

namespace {

// The frame of a spline fit grows by a control vertex, and the fit reaches it.
TEST(Polyline2dFit, ExtendingASplineFitAddsAControlVertex)
{
    kodb::test::TestHost host;
    // The fit is made again with the settings of the working drawing.
    KoDbDatabase working;
    host.setWorkingDatabase(&working);
    auto polyline = make({{0, 0}, {4, 4}, {8, 4}});
    ASSERT_EQ(polyline->splineFit(KoDb::k2dCubicSplinePoly, 4), Tarn::eOk);
    // The new point lies on the prolongation of the last control segment, from (4,4) to (8,4); it
    // is the frame that is extended here and not the fitted curve.
    ASSERT_EQ(polyline->extend(false, {12, 4, 0}), Tarn::eOk);
    // Three control vertices plus the added one. An ordinary polyline would have had its end
    // vertex moved instead, with the count unchanged.
    EXPECT_EQ(countOfType(*polyline, KoDb::k2dSplineCtlVertex), 4);
    KoGePoint3d end;
    ASSERT_EQ(polyline->getEndPoint(end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo({12, 4, 0}));
    // At the start the rule is the same: (-2,-2) lies on the line from (4,4) through (0,0).
    ASSERT_EQ(polyline->extend(true, {-2, -2, 0}), Tarn::eOk);
    KoGePoint3d start;
    ASSERT_EQ(polyline->getStartPoint(start), Tarn::eOk);
    EXPECT_TRUE(start.isEqualTo({-2, -2, 0}));
    // The last control segment runs along y = 4, so y = 5 is off its line and refused.
    EXPECT_EQ(polyline->extend(false, {12, 5, 0}), Tarn::eInvalidInput);
    host.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

// Only extended do the end segments run on past the ends: the first before the start, the last after the end.
TEST(Polyline2d, ClosestPointsRunPastTheEndsWhenExtended)
{
    kodb::test::TestHost host;
    // A horizontal segment, a vertical one, and a half circle around (10,15) with radius 5 that
    // bulges towards larger x.
    auto polyline = make({{0, 0}, {10, 0}, {10, 10, 1}, {10, 20}});
    KoGePoint3d closest;
    ASSERT_EQ(polyline->getClosestPointTo({-5, 1, 0}, closest, false), Tarn::eOk);
    EXPECT_TRUE(closest.isEqualTo({0, 0, 0}));
    ASSERT_EQ(polyline->getClosestPointTo({-5, 1, 0}, closest, true), Tarn::eOk);
    EXPECT_TRUE(closest.isEqualTo({-5, 0, 0}));
    // The last segment is a half circle: extended it is the whole circle.
    ASSERT_EQ(polyline->getClosestPointTo({20, 15, 0}, closest, false), Tarn::eOk);
    EXPECT_TRUE(closest.isEqualTo({15, 15, 0}));
    // Inside the circle, away from the arc, an end of the arc is nearest.
    ASSERT_EQ(polyline->getClosestPointTo({4, 15, 0}, closest, false), Tarn::eOk);
    // Both ends of the arc, (10,10) and (10,20), are 6 across and 5 up or down from the point, so
    // the distance is the root of 36 + 25 = 61. Checking the distance leaves open which of the two
    // is given.
    EXPECT_NEAR(closest.distanceTo({4, 15, 0}), std::sqrt(61.0), 1e-12);
    ASSERT_EQ(polyline->getClosestPointTo({4, 15, 0}, closest, true), Tarn::eOk);
    EXPECT_TRUE(closest.isEqualTo({5, 15, 0}));
    // Seen along the normal the same holds, and the distance along it does not count.
    ASSERT_EQ(polyline->getClosestPointTo({-5, 1, 7}, KoGeVector3d::kZAxis, closest, true), Tarn::eOk);
    EXPECT_TRUE(closest.isEqualTo({-5, 0, 0}));
    // The direction need be neither of unit length nor on the normal's side; (0,0,-2) gives the
    // same as looking along z.
    ASSERT_EQ(polyline->getClosestPointTo({5, 3, 7}, KoGeVector3d(0, 0, -2), closest, false), Tarn::eOk);
    EXPECT_TRUE(closest.isEqualTo({5, 0, 0}));
    // Seen along an oblique direction the first segment, extended, runs on before the start.
    ASSERT_EQ(polyline->getClosestPointTo({-3, 0, 4}, KoGeVector3d(1, 0, 1), closest, true), Tarn::eOk);
    // From (-3,0,4) along (1,0,1) the plane z = 0 is met at x = -3 - 4 = -7, which only the
    // prolonged segment reaches. Not extended, the answer falls back to the start point.
    EXPECT_TRUE(closest.isEqualTo({-7, 0, 0}));
    ASSERT_EQ(polyline->getClosestPointTo({-3, 0, 4}, KoGeVector3d(1, 0, 1), closest, false), Tarn::eOk);
    EXPECT_TRUE(closest.isEqualTo({0, 0, 0}));
}

} // namespace

namespace {

// An entity carried through an old entity record comes back as an entity of its own class with its values.
std::unique_ptr<KoDbEntity> throughLegacyRecord(const KoDbEntity& source, std::int16_t expectedKind)
{
    // Fills a record from the entity, checks the record's kind and builds a new entity from it,
    // which the caller owns. It can return null after a failure, so callers check the cast before
    // they read anything.
    erstruc record;
    EXPECT_EQ(source.fillLegacyRecord(record), Tarn::eOk);
    EXPECT_EQ(record.kind(), expectedKind);
    KoDbEntity* made = nullptr;
    EXPECT_EQ(KoDbSystemInternals::newKoDbEntityFromErstruc(made, record), Tarn::eOk);
    std::unique_ptr<KoDbEntity> owned(made);
    EXPECT_NE(owned, nullptr);
    if (owned) {
        // Compares class descriptors and not just whether a cast works. This matters because the
        // 2D and the 3D polyline share one record kind, as do their vertices, so the kind alone
        // does not decide the class.
        EXPECT_EQ(owned->isA(), source.isA());
    }
    return owned;
}

// The values are chosen to differ from one another and from plain defaults, so that a field
// swapped with another or left unset would be noticed.
TEST(Polyline2d, OldEntityRecordsCarryThePolylinesAndTheirVertices)
{
    kodb::test::TestHost host;
    KoDb2dPolyline flat;
    ASSERT_EQ(flat.setDefaultStartWidth(0.5), Tarn::eOk);
    ASSERT_EQ(flat.setDefaultEndWidth(1.5), Tarn::eOk);
    ASSERT_EQ(flat.setElevation(2.0), Tarn::eOk);
    ASSERT_EQ(flat.setThickness(3.0), Tarn::eOk);
    ASSERT_EQ(flat.setNormal(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    ASSERT_EQ(flat.makeClosed(), Tarn::eOk);
    ASSERT_EQ(flat.setLinetypeGenerationOn(), Tarn::eOk);
    const auto flatBack = throughLegacyRecord(flat, 19);
    const auto* p2 = KoDb2dPolyline::cast(flatBack.get());
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->defaultStartWidth(), 0.5);
    EXPECT_EQ(p2->defaultEndWidth(), 1.5);
    EXPECT_EQ(p2->elevation(), 2.0);
    EXPECT_EQ(p2->thickness(), 3.0);
    EXPECT_TRUE(p2->normal().isEqualTo(KoGeVector3d(0, 1, 0)));
    EXPECT_TRUE(p2->isClosed());
    EXPECT_TRUE(p2->isLinetypeGenerationOn());

    KoDb2dVertex vertex(KoGePoint3d(1, 2, 0.25), -0.5, 0.75, 1.25, 0.3);
    ASSERT_EQ(vertex.useTangent(), Tarn::eOk);
    const auto vertexBack = throughLegacyRecord(vertex, 20);
    const auto* v2 = KoDb2dVertex::cast(vertexBack.get());
    ASSERT_NE(v2, nullptr);
    EXPECT_TRUE(v2->position().isEqualTo(KoGePoint3d(1, 2, 0.25)));
    EXPECT_EQ(v2->bulge(), -0.5);
    EXPECT_EQ(v2->startWidth(), 0.75);
    EXPECT_EQ(v2->endWidth(), 1.25);
    EXPECT_DOUBLE_EQ(v2->tangent(), 0.3);
    EXPECT_TRUE(v2->isTangentUsed());

    // A 3D polyline's spline fit lives in its flags and curve type; its vertex in its mark.
    for (const KoDb::Poly3dType type : {KoDb::k3dSimplePoly, KoDb::k3dQuadSplinePoly, KoDb::k3dCubicSplinePoly}) {
        // Each of the three types is sent through as a closed polyline, so the closed flag and the
        // type have to live side by side in the record.
        KoDb3dPolyline space;
        ASSERT_EQ(space.setPolyType(type), Tarn::eOk);
        ASSERT_EQ(space.makeClosed(), Tarn::eOk);
        const auto back = throughLegacyRecord(space, 19);
        const auto* p3 = KoDb3dPolyline::cast(back.get());
        ASSERT_NE(p3, nullptr);
        EXPECT_EQ(p3->polyType(), type);
        EXPECT_TRUE(p3->isClosed());
    }
    KoDb3dPolylineVertex point(KoGePoint3d(4, 5, 6));
    const auto pointBack = throughLegacyRecord(point, 20);
    ASSERT_NE(KoDb3dPolylineVertex::cast(pointBack.get()), nullptr);
    EXPECT_TRUE(KoDb3dPolylineVertex::cast(pointBack.get())->position().isEqualTo(KoGePoint3d(4, 5, 6)));
}

} // namespace

namespace {

// A spline fit's fitted path closes the outer corners of its offset by arcs, whatever the host prefers; a plain
// polyline's corner is closed as preferred, by prolonging its segments.
TEST(Polyline2dOffset, AFittedPathClosesItsCornersByArcs)
{
    kodb::test::TestHost host;
    // Offsets by 0.5 to the outer side of the corner and reports whether any vertex of the result
    // has a bulge. The source has no arcs, so a bulge can only come from the way a corner was
    // closed. The pieces belong to the caller and are freed as they are read.
    const auto bulgedOffset = [](KoDb2dPolyline& polyline) {
        KoDbVoidPtrArray curves;
        EXPECT_EQ(polyline.getOffsetCurves(0.5, curves), Tarn::eOk);
        EXPECT_EQ(curves.length(), 1);
        bool bulged = false;
        for (int i = 0; i < curves.length(); ++i) {
            std::unique_ptr<KoDb2dPolyline> piece(static_cast<KoDb2dPolyline*>(curves[i]));
            for (const KoDb2dVertex* vertex : verticesOf(*piece))
                bulged = bulged || vertex->bulge() != 0.0;
        }
        return bulged;
    };
    auto plain = make({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_FALSE(bulgedOffset(*plain));
    auto fitted = make({{0, 0}, {10, 0}, {10, 10}});
    ASSERT_EQ(fitted->splineFit(KoDb::k2dCubicSplinePoly, 8), Tarn::eOk);
    EXPECT_TRUE(bulgedOffset(*fitted));
}

} // namespace

namespace {

// A reactor that notes each sub-object change it hears of.
class SubObjectWatcher : public KoDbObjectReactor
{
public:
    // Stores the two addresses in the order in which the changes arrive. They serve only for
    // comparison, so it does not matter that the objects may be closed by then.
    void subObjModified(const KoDbObject* object, const KoDbObject* subObject) override
    {
        heard.emplace_back(object, subObject);
    }
    std::vector<std::pair<const KoDbObject*, const KoDbObject*>> heard;
};

} // namespace

// A vertex changed on its own tells its polyline when it closes, the polyline open for write or not, erased or
// not, and the polyline passes the change to its reactors; a vertex that closes unchanged tells nothing.
TEST(Polyline2d, AChangedVertexTellsItsPolylineAndThePolylineItsReactors)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* polyline = new KoDb2dPolyline;
    KoDbObjectId id;
    ASSERT_EQ(database.imp()->addKoDbObject(id, polyline), Tarn::eOk);
    // Lives on the stack and is destroyed before the database, which is why it is taken off the
    // polyline at the end of the test.
    SubObjectWatcher watcher;
    polyline->addReactor(&watcher);
    KoDbObjectId vertexId;
    auto* vertex = new KoDb2dVertex(KoGePoint3d(0, 0, 0));
    ASSERT_EQ(polyline->appendVertex(vertexId, vertex), Tarn::eOk);
    ASSERT_EQ(vertex->close(), Tarn::eOk);
    // Setting up may already have been reported, for instance by closing the appended vertex;
    // clearing the list here and before later steps ties each check to a single change.
    watcher.heard.clear();
    using Heard = std::vector<std::pair<const KoDbObject*, const KoDbObject*>>;

    // The polyline open for write hears of a vertex changed under it.
    ASSERT_EQ(kodbOpenKoDbObject(vertex, vertexId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(vertex->setPosition(KoGePoint3d(1, 0, 0)), Tarn::eOk);
    ASSERT_EQ(vertex->close(), Tarn::eOk);
    EXPECT_EQ(watcher.heard, (Heard{{polyline, vertex}}));
    // Passing on the notice must not close the polyline or take its write access away from the
    // caller who holds it.
    EXPECT_TRUE(polyline->isWriteEnabled());
    ASSERT_EQ(polyline->close(), Tarn::eOk);
    watcher.heard.clear();

    // Opened for write but left alone: it is the change that makes a vertex report, not the fact
    // that it was open for write.
    ASSERT_EQ(kodbOpenKoDbObject(vertex, vertexId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(vertex->close(), Tarn::eOk);
    EXPECT_TRUE(watcher.heard.empty());
    ASSERT_EQ(kodbOpenKoDbObject(vertex, vertexId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(vertex->setPosition(KoGePoint3d(2, 0, 0)), Tarn::eOk);
    ASSERT_EQ(vertex->close(), Tarn::eOk);
    // This time the polyline itself is closed, yet its reactor hears of the change all the same,
    // once and with the same pair.
    EXPECT_EQ(watcher.heard, (Heard{{polyline, vertex}}));

    KoDbObject* owner = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(owner, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(owner->erase(), Tarn::eOk);
    ASSERT_EQ(owner->close(), Tarn::eOk);
    watcher.heard.clear();
    // The vertices went with the erased polyline, so the vertex has to be opened with the argument
    // that allows erased objects. The notice must still find its way to the erased owner.
    ASSERT_EQ(kodbOpenKoDbObject(vertex, vertexId, KoDb::kForWrite, true), Tarn::eOk);
    ASSERT_EQ(vertex->setPosition(KoGePoint3d(3, 0, 0)), Tarn::eOk);
    ASSERT_EQ(vertex->close(), Tarn::eOk);
    EXPECT_EQ(watcher.heard, (Heard{{polyline, vertex}}));
    ASSERT_EQ(kodbOpenKoDbObject(owner, id, KoDb::kForWrite, true), Tarn::eOk);
    // Without this the polyline would keep a pointer to the watcher, which is gone by the time the
    // database is torn down.
    owner->removeReactor(&watcher);
    ASSERT_EQ(owner->close(), Tarn::eOk);
}
