#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/geometry/curves/knot_vector.h>
#include <kodb/geometry/curves/nurb_curve3d.h>

#include "entities/splines/modeler_bridge.h"
#include "solids/modeler/entity_bodies.h"
#include "solids/modeler/modeler_support.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

using kodb::test::SolidModelerTest;

constexpr double pi = std::numbers::pi;

double lengthOf(ENTITY* body)
{
    double length = -1.0;
    EXPECT_EQ(kodb::modelerGetLength(body, length), Tarn::eOk);
    return length;
}

TEST_F(SolidModelerTest, CurvesAndPointsBecomeBodies)
{
    KoDbLine line(KoGePoint3d(1, 1, 0), KoGePoint3d(4, 5, 0));
    ENTITY* edge = convertEntityToWire(&line);
    ASSERT_NE(edge, nullptr);
    EXPECT_NEAR(lengthOf(edge), 5.0, 1e-12);
    (void)kodb::modelerDeleteEntity(edge);

    KoDbLine dot(KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 0));
    ENTITY* none = reinterpret_cast<ENTITY*>(&dot);
    EXPECT_EQ(lineToModelerBody(&dot, none), Tarn::eOk);
    EXPECT_EQ(none, nullptr);

    KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 2.0);
    ENTITY* round = convertEntityToWire(&circle);
    ASSERT_NE(round, nullptr);
    EXPECT_NEAR(lengthOf(round), 4.0 * pi, 1e-9);
    (void)kodb::modelerDeleteEntity(round);

    KoDbPoint point(KoGePoint3d(1, 2, 3));
    ENTITY* vertex = convertEntityToWire(&point);
    ASSERT_NE(vertex, nullptr);
    KoGePoint3d low;
    KoGePoint3d high;
    ASSERT_EQ(kodb::modelerGetExtents(vertex, low, high), Tarn::eOk);
    EXPECT_NEAR(low.distanceTo(KoGePoint3d(1, 2, 3)), 0.0, 1e-6);
    (void)kodb::modelerDeleteEntity(vertex);
}

// The wire of the spline made for a conversion is the modeler's own: it is still whole once that spline is gone,
// also when that spline held its curve in the modeler (the drawing's modeler setting on) and so gave its own.
TEST_F(SolidModelerTest, AWireMadeThroughASplineOutlivesTheSpline)
{
    KoDbGlobals* globals = kodbCurrentGlobals(&mHost);
    ASSERT_NE(globals, nullptr);
    for (const std::int16_t setting : {0, 1}) {
        SCOPED_TRACE(setting);
        globals->setModelerSetting(setting);
        KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 3, 4));
        ENTITY* wire = nullptr;
        const Tarn::ErrorStatus status = splineToWire(&line, false, wire);
        globals->setModelerSetting(0);
        ASSERT_EQ(status, Tarn::eOk);
        ASSERT_NE(wire, nullptr);
        EXPECT_NEAR(lengthOf(wire), 5.0, 1e-9);
        (void)kodb::modelerDeleteEntity(wire);
    }
}

// A curve with a corner, split there, becomes one wire of its two pieces: each piece, a free curve, gives itself
// as its one edge, and the copies of those edges that were joined are not left behind (the sanitizer build
// reports them as a leak).
TEST_F(SolidModelerTest, ACurveSplitAtItsCornerBecomesOneWire)
{
    const double values[] = {0, 0, 1, 2, 2};
    KoGePoint3dArray points;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(3, 0, 0), KoGePoint3d(3, 4, 0)})
        points.append(p);
    const KoGeNurbCurve3d corner(1, KoGeKnotVector(5, values), points);
    ENTITY* wire = kodb::modelerCurveFromGeCurve(corner, true);
    ASSERT_NE(wire, nullptr);
    EXPECT_NEAR(lengthOf(wire), 7.0, 1e-9);
    Darray edges;
    ASSERT_EQ(kodb::modelerGetWireEdges(reinterpret_cast<BODY*>(wire), edges, 0), Tarn::eOk);
    EXPECT_EQ(edges.length(), 2);
    (void)kodb::modelerDeleteEntity(wire);
}

// A helix of radius r, n turns and pitch p is n turns of sqrt((2 pi r)^2 + p^2) long.
TEST_F(SolidModelerTest, AHelixIsAsLongAsItsTurns)
{
    ENTITY* helix = nullptr;
    ASSERT_EQ(kodb::modelerCreateHelix(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), KoGePoint3d(2, 0, 0), 0.0, 6 * pi,
                                       1.5, 1, helix),
              Tarn::eOk);
    ASSERT_NE(helix, nullptr);
    EXPECT_NEAR(lengthOf(helix), 3.0 * std::hypot(2 * pi * 2.0, 1.5), 1e-5);
    KoGePoint3d start;
    KoGePoint3d end;
    kodb::modelerGetCurveEndPoints(helix, start, end);
    EXPECT_NEAR(start.distanceTo(KoGePoint3d(2, 0, 0)), 0.0, 1e-9);
    EXPECT_NEAR(end.distanceTo(KoGePoint3d(2, 0, 4.5)), 0.0, 1e-6);
    (void)kodb::modelerDeleteEntity(helix);
}

} // namespace
