/*
 * Checks the protocol objects that name the vertices and edges of entities and turn edits into
 * moves of those parts. The helpers fetch an entity's protocol and list its sub-entity indices,
 * and the tests compare these lists and then read or set points by name. The entities stand on
 * their own, outside any drawing. The host in the fixture has to exist first, because the
 * protocols are looked up at run time.
 */
#include <kodb/database/entities/grip_data.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/parametric/assoc/pers_subent_id.h>
#include <kodb/parametric/assoc/pers_subent_protocols.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/text.h>

#include "parametric/assoc/assoc_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

namespace {

// The cast is unchecked, and a null from queryX stays null. The helpers and most tests use the
// result at once, so an entity without a protocol must not be passed to them.
KoDbAssocPersSubentIdPE* protocolOf(const KoDbEntity& entity)
{
    return static_cast<KoDbAssocPersSubentIdPE*>(entity.queryX(KoDbAssocPersSubentIdPE::desc()));
}

// Keeps the order in which the protocol lists the sub-entities, so the comparisons in the tests
// check the order as well as the names. An entity with none gives an empty list and still eOk.
std::vector<std::int64_t> indices(const KoDbEntity& entity, KoDb::SubentType type)
{
    KoArray<KoDbSubentId> ids;
    EXPECT_EQ(protocolOf(entity)->getAllSubentities(&entity, type, ids), Tarn::eOk);
    std::vector<std::int64_t> result;
    for (const KoDbSubentId& id : ids)
        result.push_back(id.index());
    return result;
}

KoDbSubentId vertex(std::int64_t index)
{
    return {KoDb::kSubentVertex, index};
}

class Protocols : public ::testing::Test
{
protected:
    kodb::test::AssocHost host;
};

// The negative indices are names by role: on a line -1 is the start, -3 the end and -6 the middle,
// and on a circle -5 is the centre. An xline has no vertex at all.
TEST_F(Protocols, CurvesNameTheirVerticesStably)
{
    KoDbLine line({0, 0, 0}, {4, 2, 0});
    KoDbCircle circle({1, 1, 0}, KoGeVector3d::kZAxis, 2);
    KoDbRay ray;
    KoDbXline xline;
    EXPECT_EQ(indices(line, KoDb::kSubentVertex), (std::vector<std::int64_t>{-1, -3, -6}));
    EXPECT_EQ(indices(circle, KoDb::kSubentVertex), (std::vector<std::int64_t>{-5}));
    EXPECT_EQ(indices(ray, KoDb::kSubentVertex), (std::vector<std::int64_t>{-1}));
    EXPECT_TRUE(indices(xline, KoDb::kSubentVertex).empty());
    EXPECT_EQ(indices(line, KoDb::kSubentEdge), (std::vector<std::int64_t>{1}));

    KoGePoint3d middle;
    ASSERT_EQ(protocolOf(line)->getVertexSubentityGeometry(&line, vertex(-6), middle), Tarn::eOk);
    EXPECT_EQ(middle, KoGePoint3d(2, 1, 0));
    // Setting the middle is accepted but does not touch the line: the end point is still (4, 2, 0)
    // afterwards.
    EXPECT_EQ(protocolOf(line)->setVertexSubentityGeometry(&line, vertex(-6), {9, 9, 9}), Tarn::eOk);
    EXPECT_EQ(line.endPoint(), KoGePoint3d(4, 2, 0));
    EXPECT_EQ(protocolOf(xline)->setVertexSubentityGeometry(&xline, vertex(-1), {1, 1, 0}), Tarn::eInvalidInput);
    // The circle lists its centre as -5, yet a set by -1 moves the centre too.
    EXPECT_EQ(protocolOf(circle)->setVertexSubentityGeometry(&circle, vertex(-1), {5, 5, 0}), Tarn::eOk);
    EXPECT_EQ(circle.center(), KoGePoint3d(5, 5, 0));
    // A line has no faces, and the refusal is a null pointer, not an error code.
    EXPECT_EQ(protocolOf(line)->createNewPersSubent(&line, KoDbSubentId(KoDb::kSubentFace, 1)), nullptr);
    // The protocol of lines is given a circle here; it checks the entity's class before using it.
    EXPECT_EQ(protocolOf(line)->getVertexSubentityGeometry(&circle, vertex(-1), middle), Tarn::eNotThatKindOfClass);
}

TEST_F(Protocols, AnArcThroughZeroHasItsMiddleAtZero)
{
    const double degree = std::numbers::pi / 180.0;
    // The arc runs 20 degrees, from 350 through 0 to 10, so its middle is at angle 0, the point
    // (2, 0, 0). A plain average of the two angles would be 180 and give (-2, 0, 0).
    KoDbArc arc({0, 0, 0}, 2, 350 * degree, 10 * degree);
    KoGePoint3d middle;
    ASSERT_EQ(protocolOf(arc)->getVertexSubentityGeometry(&arc, vertex(-6), middle), Tarn::eOk);
    // Compared with a tolerance, since the angles pass through radians and trigonometric
    // functions.
    EXPECT_TRUE(middle.isEqualTo(KoGePoint3d(2, 0, 0))) << middle.x << " " << middle.y;
    // Moving the arc's start by name is refused, while moving its centre, -5, is accepted.
    EXPECT_EQ(protocolOf(arc)->setVertexSubentityGeometry(&arc, vertex(-1), {1, 1, 0}), Tarn::eNotImplementedYet);
    EXPECT_EQ(protocolOf(arc)->setVertexSubentityGeometry(&arc, vertex(-5), {1, 1, 0}), Tarn::eOk);

    // Mirroring reverses the arc: a name of its end becomes one of its start.
    KoDbAssocSimplePersSubentId end(vertex(-3));
    ASSERT_EQ(protocolOf(arc)->mirrorPersSubent(&arc, end), Tarn::eOk);
    EXPECT_EQ(end.subentId().index(), -1);
}

TEST_F(Protocols, APolylineKeepsTheNamesOfItsEndsAndItsFirstAndLastSegments)
{
    KoDbPolyline open;
    for (unsigned int i = 0; i < 5; ++i)
        ASSERT_EQ(open.addVertexAt(i, KoGePoint2d(i, i % 2), i == 0 ? 0.5 : 0.0), Tarn::eOk);
    // Five vertices make four segments. The first is always -1 and the last -2, and those between
    // are numbered by position, here 2 and 3.
    EXPECT_EQ(indices(open, KoDb::kSubentEdge), (std::vector<std::int64_t>{-1, 2, 3, -2}));
    const std::vector<std::int64_t> vertices = indices(open, KoDb::kSubentVertex);
    // The large numbers come from the segment's name added to a base. The arc's centre is 1000000
    // - 1 = 999999. The further point of each segment is 10000000 plus -1, 2, 3 and -2, giving
    // 9999999, 10000002, 10000003 and 9999998.
    EXPECT_EQ(vertices, (std::vector<std::int64_t>{-1, 999999, 9999999, -2, 10000002, 3, 10000003, -4, 9999998, -3}));
    // Inserted in the middle, so the inner segments are renumbered to 2, 3, 4 while -1 and -2
    // still name the first and last, and -3 is still the last vertex at (4, 0, 0).
    ASSERT_EQ(open.addVertexAt(2, KoGePoint2d(1.5, 3)), Tarn::eOk);
    EXPECT_EQ(indices(open, KoDb::kSubentEdge), (std::vector<std::int64_t>{-1, 2, 3, 4, -2}));
    KoGePoint3d last;
    ASSERT_EQ(protocolOf(open)->getVertexSubentityGeometry(&open, vertex(-3), last), Tarn::eOk);
    EXPECT_EQ(last, KoGePoint3d(4, 0, 0));
    EXPECT_EQ(protocolOf(open)->setVertexSubentityGeometry(&open, vertex(999999), {0, 0, 0}), Tarn::eNotImplementedYet);
    EXPECT_EQ(protocolOf(open)->setVertexSubentityGeometry(&open, vertex(9999999), {0, 0, 0}), Tarn::eOk);

    KoDbPolyline closed;
    for (unsigned int i = 0; i < 3; ++i)
        ASSERT_EQ(closed.addVertexAt(i, KoGePoint2d(i, i * i)), Tarn::eOk);
    closed.setClosed(true);
    EXPECT_EQ(indices(closed, KoDb::kSubentEdge), (std::vector<std::int64_t>{-1, 2, -2}));
    KoDbSubentId start;
    KoDbSubentId end;
    KoArray<KoDbSubentId> others;
    ASSERT_EQ(protocolOf(closed)->getEdgeVertexSubentities(&closed, {KoDb::kSubentEdge, -2}, start, end, others),
              Tarn::eOk);
    // The closing segment runs from the last vertex, -3, back to the first, -1.
    EXPECT_EQ(start.index(), -3);
    EXPECT_EQ(end.index(), -1);
}

// Of five fit points the outer two are the edge's ends, -1 and -3, so three remain: 1000001 to
// 1000003. The part above 1000000 is the index that getFitPointAt takes, so setting 1000002
// changes fit point 2.
TEST_F(Protocols, AnOpenSplineNamesItsInnerFitPoints)
{
    KoGePoint3dArray fits;
    for (int i = 0; i < 5; ++i)
        fits.append(KoGePoint3d(i, i % 2, 0));
    KoDbSpline spline(fits);
    KoDbSubentId start;
    KoDbSubentId end;
    KoArray<KoDbSubentId> controls;
    KoArray<KoDbSubentId> fitIds;
    ASSERT_EQ(protocolOf(spline)->getSplineEdgeVertexSubentities(&spline, {KoDb::kSubentEdge, 1}, start, end, controls,
                                                                 fitIds),
              Tarn::eOk);
    EXPECT_EQ(start.index(), -1);
    EXPECT_EQ(end.index(), -3);
    ASSERT_EQ(fitIds.length(), 3);
    EXPECT_EQ(fitIds[0].index(), 1000001);
    EXPECT_EQ(fitIds[2].index(), 1000003);
    EXPECT_EQ(controls.length(), spline.numControlPoints());
    EXPECT_EQ(protocolOf(spline)->setVertexSubentityGeometry(&spline, vertex(1000002), {2, 5, 0}), Tarn::eOk);
    KoGePoint3d moved;
    ASSERT_EQ(spline.getFitPointAt(2, moved), Tarn::eOk);
    EXPECT_EQ(moved, KoGePoint3d(2, 5, 0));
}

TEST_F(Protocols, GripsAndStretchesBecomeMovesOfSubentities)
{
    KoDbLine line({0, 0, 0}, {4, 0, 0});
    ASSERT_EQ(line.setThickness(1.0), Tarn::eOk);
    // With a thickness set, stretch points 2 and 3 together become a single move of the line's
    // edge, not two moves of vertices.
    KoArray<int> ends;
    ends.append(2);
    ends.append(3);
    KoArray<KoDbAssocSubentTransInfo> infos;
    ASSERT_EQ(protocolOf(line)->getSubentTransFromStretchPoints(&line, ends, {1, 0, 0}, infos), Tarn::eOk);
    ASSERT_EQ(infos.length(), 1);
    EXPECT_EQ(infos[0].subentId.type(), KoDb::kSubentEdge);
    // An empty list of stretch points is an error, not a move of nothing.
    EXPECT_EQ(protocolOf(line)->getSubentTransFromStretchPoints(&line, KoArray<int>(), {1, 0, 0}, infos),
              Tarn::eInvalidInput);

    // A closed ellipse's quadrant grip changes a radius and moves nothing.
    KoDbEllipse ellipse({0, 0, 0}, KoGeVector3d::kZAxis, KoGeVector3d(3, 0, 0), 0.5, 0, 2 * std::numbers::pi);
    // The array holds the address of this local, so it has to live until the call is done.
    KoGripAppData quadrant(1);
    KoArray<void*> grips;
    grips.append(&quadrant);
    KoArray<KoDbAssocSubentTransInfo> radius;
    ASSERT_EQ(protocolOf(ellipse)->getSubentTransFromGripPoints(&ellipse, grips, {0, 1, 0}, radius), Tarn::eOk);
    ASSERT_EQ(radius.length(), 1);
    EXPECT_EQ(radius[0].transType, KoDbAssocSubentTransInfo::kMajorRadiusChange);
    // The value equals the length of the major axis vector (3, 0, 0), and the kind of change says
    // which radius it is.
    EXPECT_DOUBLE_EQ(radius[0].value, 3.0);
}

} // namespace

namespace {

// The same pointer for a text, an attribute and a definition means one protocol object serves them
// all. Initializing again, after the fixture's host, must neither fail nor put another object in
// its place.
TEST_F(Protocols, TextsAttributesAndDefinitionsShareOneProtocolAttachedOnce)
{
    KoDbText text;
    KoDbAttribute attribute;
    KoDbAttributeDefinition definition;
    KoDbAssocPersSubentIdPE* shared = protocolOf(text);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(protocolOf(attribute), shared);
    EXPECT_EQ(protocolOf(definition), shared);
    ASSERT_EQ(KoDbAssocManager::initialize(), Tarn::eOk);
    EXPECT_EQ(protocolOf(text), shared) << "a second initialization changes nothing";
    EXPECT_EQ(indices(text, KoDb::kSubentVertex), (std::vector<std::int64_t>{-1}));
    EXPECT_TRUE(indices(text, KoDb::kSubentEdge).empty());
}

} // namespace
