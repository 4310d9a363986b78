#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/point2d.h>

#include "entities/modeler_base/fixture/fixture_door.h"
#include "entities/polylines/conversion/polyline_wires.h"
#include "entities/splines/modeler_bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Points = std::vector<KoGePoint3d>;

// A different size ends only this helper, before an index could run past the shorter list; the
// calling test goes on.
void expectPoints(const Points& got, const Points& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(got[i].isEqualTo(want[i])) << i << ": " << got[i].x << ' ' << got[i].y << ' ' << got[i].z;
}

// Each test takes a use of the stand-in modeler for its time.
class PolylineWire : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(kodbModelerStart(), 0u);
        // Answer 0 lets wires be made. It is set again in TearDown because a test may leave a
        // refusal in place.
        fixture.setWireAnswer(0);
    }
    void TearDown() override
    {
        fixture.setWireAnswer(0);
        (void)kodbModelerEnd();
    }

    // Declared before the fixture, so it is constructed first and destroyed last.
    kodb::test::ObjectModelerHost host;
    kodb::test::ModelerFixture fixture;
};

// The bulge list may be shorter than the points: vertices without an entry get 0.
std::unique_ptr<KoDbPolyline> lightweight(std::initializer_list<KoGePoint2d> points, std::vector<double> bulges = {})
{
    auto polyline = std::make_unique<KoDbPolyline>();
    unsigned int i = 0;
    for (const KoGePoint2d& point : points) {
        EXPECT_EQ(polyline->addVertexAt(i, point, i < bulges.size() ? bulges[i] : 0.0), Tarn::eOk);
        ++i;
    }
    return polyline;
}

std::unique_ptr<KoDb3dPolyline> threeD(std::initializer_list<KoGePoint3d> points, bool closed,
                                       KoDb::Poly3dType type = KoDb::k3dSimplePoly)
{
    KoArray<KoGePoint3d> array;
    for (const KoGePoint3d& point : points)
        array.append(point);
    // The polyline is made simple first and fitted afterwards, so the given points are the frame
    // of the curve and not points that it must pass through.
    auto polyline = std::make_unique<KoDb3dPolyline>(KoDb::k3dSimplePoly, array, closed);
    if (type != KoDb::k3dSimplePoly) {
        EXPECT_EQ(polyline->splineFit(type, 8), Tarn::eOk);
    }
    return polyline;
}

// The points go to the modeler in the polyline's plane and the wire comes back in world coordinates, with the
// bulge of each vertex (none after the last point).
TEST_F(PolylineWire, ALightweightPolylineGivesAWireInWorldCoordinates)
{
    auto open = lightweight({{0, 0}, {2, 0}, {2, 0}, {2, 2}}, {0.0, 0.5, 1.0, 0.0});
    const KoGeVector3d tilted = KoGeVector3d(1, 0, 1).normal();
    ASSERT_EQ(open->setNormal(tilted), Tarn::eOk);
    open->setElevation(3.0);
    BODY* body = nullptr;
    ASSERT_EQ(kodb::modelerWireFromPolyline(*open, body), Tarn::eOk);
    ASSERT_NE(body, nullptr);
    Points world;
    // Vertices 1 and 2 share one place, so the wire has one point for both. It carries the 1.0 of
    // vertex 2, since the 0.5 of vertex 1 belongs to a segment without length: {0, 0.5, 1, 0}
    // becomes {0, 1, 0}.
    for (unsigned int i : {0u, 2u, 3u}) {
        KoGePoint3d point;
        ASSERT_EQ(open->getPointAt(i, point), Tarn::eOk);
        world.push_back(point);
    }
    std::vector<double> bulges;
    expectPoints(fixture.points(body, &bulges), world); // the repeated vertex is dropped with its bulge
    EXPECT_EQ(bulges, (std::vector<double>{0.0, 1.0, 0.0}));

    // The bulge of the last vertex shapes the closing segment from (1, 1) back to (0, 0). The
    // start is then repeated as a fourth point, whose bulge is 0 because no segment leaves it.
    auto closed = lightweight({{0, 0}, {1, 0}, {1, 1}}, {0.0, 0.0, 0.25});
    closed->setClosed(true);
    ASSERT_EQ(kodb::modelerWireFromPolyline(*closed, body), Tarn::eOk);
    expectPoints(fixture.points(body, &bulges), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}});
    EXPECT_EQ(bulges, (std::vector<double>{0.0, 0.0, 0.25, 0.0}));
}

TEST_F(PolylineWire, EachRefusalLeavesNoBody)
{
    BODY* body = nullptr;
    // A single point, or points that all coincide, leave no segment once repeats are dropped.
    // Closing such a path does not help, as the 3D case shows.
    EXPECT_EQ(kodb::modelerWireFromPolyline(*lightweight({{1, 1}}), body), Tarn::eDegenerateGeometry);
    EXPECT_EQ(kodb::modelerWireFromPolyline(*lightweight({{1, 1}, {1, 1}}), body), Tarn::eDegenerateGeometry);
    EXPECT_EQ(kodb::modelerWireFrom3dPolyline(*threeD({{1, 1, 1}, {1, 1, 1}}, true), body), Tarn::eDegenerateGeometry);
    EXPECT_EQ(body, nullptr);

    const auto line = lightweight({{0, 0}, {1, 0}});
    const auto path = threeD({{0, 0, 0}, {1, 0, 1}}, false);
    KoArray<KoGePoint3d> points;
    points.append({0, 0, 0});
    points.append({1, 0, 0});
    const KoDb2dPolyline plane(KoDb::k2dSimplePoly, points);
    for (const auto& [answer, status] : {std::pair{1, Tarn::eGeneralModelingFailure}, {2, Tarn::eInvalidInput}}) {
        fixture.setWireAnswer(answer);
        // Any non-null address will do, as it is never followed: the first conversion of each
        // round has to overwrite it with null.
        body = reinterpret_cast<BODY*>(&host);
        EXPECT_EQ(kodb::modelerWireFromPolyline(*line, body), status) << answer;
        EXPECT_EQ(body, nullptr);
        EXPECT_EQ(kodb::modelerWireFrom3dPolyline(*path, body), status) << answer;
        EXPECT_EQ(body, nullptr);
        EXPECT_EQ(kodb::modelerWireFrom2dPolyline(plane, body), status) << answer;
        EXPECT_EQ(body, nullptr);
    }
}

// A closed polyline comes back to its first point; repeated vertices count once.
TEST_F(PolylineWire, AThreeDPolylineGivesAWireThroughItsVertices)
{
    BODY* body = nullptr;
    ASSERT_EQ(kodb::modelerWireFrom3dPolyline(*threeD({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true), body),
              Tarn::eOk);
    std::vector<double> bulges;
    expectPoints(fixture.points(body, &bulges), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}});
    // The segments of a 3D polyline are straight, so each of the four points has bulge 0.
    EXPECT_EQ(bulges, std::vector<double>(4, 0.0));
    // The last vertex already lies on the first. A closing segment would have no length, so the
    // wire keeps three points and does not get a fourth.
    ASSERT_EQ(kodb::modelerWireFrom3dPolyline(*threeD({{0, 0, 0}, {1, 0, 2}, {0, 0, 0}}, true), body), Tarn::eOk);
    expectPoints(fixture.points(body), {{0, 0, 0}, {1, 0, 2}, {0, 0, 0}}); // already back at its start
}

// A fitted polyline's wire is its spline's: the stand-in keeps the control points that it was given.
TEST_F(PolylineWire, AFittedPolylineGivesTheWireOfItsSpline)
{
    const auto fitted = threeD({{0, 0, 0}, {4, 0, 1}, {4, 4, 2}, {8, 4, 3}}, false, KoDb::k3dCubicSplinePoly);
    KoDbSpline* spline = nullptr;
    ASSERT_EQ(fitted->getSpline(spline), Tarn::eOk);
    // The caller owns the spline that getSpline hands out.
    const std::unique_ptr<KoDbSpline> own(spline);
    BODY* body = nullptr;
    ASSERT_EQ(kodb::modelerWireFrom3dPolyline(*fitted, body), Tarn::eOk);
    Points control;
    for (int i = 0; i < spline->numControlPoints(); ++i) {
        KoGePoint3d point;
        ASSERT_EQ(spline->getControlPointAt(i, point), Tarn::eOk);
        control.push_back(point);
    }
    expectPoints(fixture.points(body), control);

    KoArray<KoGePoint3d> frame;
    for (const KoGePoint3d& point : {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(4, 4, 0)})
        frame.append(point);
    KoDb2dPolyline flat(KoDb::k2dSimplePoly, frame, 2.0);
    ASSERT_EQ(flat.splineFit(KoDb::k2dQuadSplinePoly, 8), Tarn::eOk);
    // The raw pointer can be used again because the first spline is still held by its own
    // unique_ptr.
    ASSERT_EQ(flat.getSpline(spline), Tarn::eOk);
    const std::unique_ptr<KoDbSpline> flatSpline(spline);
    ASSERT_EQ(kodb::modelerWireFrom2dPolyline(flat, body), Tarn::eOk);
    control.clear();
    for (int i = 0; i < spline->numControlPoints(); ++i) {
        KoGePoint3d point;
        ASSERT_EQ(spline->getControlPointAt(i, point), Tarn::eOk);
        control.push_back(point);
    }
    // Both lists come from the same fitted polyline, so the spline and the wire have to agree on
    // its elevation of 2.0 as well.
    expectPoints(fixture.points(body), control);
}

// A simple 2D polyline passes through a lightweight one: its bulges, elevation and plane come along, and the
// 2D polyline itself stays as it was.
TEST_F(PolylineWire, ATwoDPolylineGivesTheWireOfItsLightweightForm)
{
    KoArray<KoGePoint3d> points;
    points.append({0, 0, 0});
    points.append({2, 0, 0});
    points.append({2, 2, 0});
    KoArray<double> bulges;
    bulges.append(1.0);
    bulges.append(0.0);
    bulges.append(0.0);
    KoDb2dPolyline polyline(KoDb::k2dSimplePoly, points, 1.5, true, 0.0, 0.0, &bulges);
    ASSERT_EQ(polyline.setNormal(KoGeVector3d(0, 1, 1).normal()), Tarn::eOk);
    BODY* body = nullptr;
    ASSERT_EQ(kodb::modelerWireFrom2dPolyline(polyline, body), Tarn::eOk);
    Points world;
    // Whole parameters fall on the vertices, and the second 0.0 stands for the return to the start
    // of the closed path. The points come from the polyline itself, so its plane and elevation are
    // already in them.
    for (double parameter : {0.0, 1.0, 2.0, 0.0}) {
        KoGePoint3d point;
        ASSERT_EQ(polyline.getPointAtParam(parameter, point), Tarn::eOk);
        world.push_back(point);
    }
    std::vector<double> got;
    expectPoints(fixture.points(body, &got), world);
    EXPECT_EQ(got, (std::vector<double>{1.0, 0.0, 0.0, 0.0}));
    // The conversion must not have changed its source: it is still simple, and three vertices in a
    // closed path still give three segments, hence an end parameter of 3.
    EXPECT_EQ(polyline.polyType(), KoDb::k2dSimplePoly);
    double end = 0.0;
    ASSERT_EQ(polyline.getEndParam(end), Tarn::eOk);
    EXPECT_EQ(end, 3.0);
}

// Without a modeler every wire is a modeling failure, and nothing is left in the body.
TEST(PolylineWireWithoutModeler, EveryWireFails)
{
    kodb::test::TestHost host;
    // The call returns the setting it replaces, which the last line of the test puts back for the
    // tests that follow.
    const bool before = kodbDisableModeler(true);
    BODY* body = nullptr;
    EXPECT_EQ(kodb::modelerWireFromPolyline(*lightweight({{0, 0}, {1, 0}}), body), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(kodb::modelerWireFrom3dPolyline(*threeD({{0, 0, 0}, {1, 0, 1}}, false), body),
              Tarn::eGeneralModelingFailure);
    // A fitted polyline gets its wire by way of a spline, not its vertices, so its failure is
    // checked apart from that of the simple ones.
    const auto fitted = threeD({{0, 0, 0}, {4, 0, 1}, {4, 4, 2}}, false, KoDb::k3dQuadSplinePoly);
    EXPECT_EQ(kodb::modelerWireFrom3dPolyline(*fitted, body), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(body, nullptr);
    (void)kodbDisableModeler(before);
}

} // namespace
