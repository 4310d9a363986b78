#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/splines/modeler_curve_imp.h"
#include "entities/splines/tangent_lines.h"
#include "solids/modeler/modeler_support.h"

#include <cmath>
#include <numbers>

namespace {

using kodb::test::SolidModelerTest;

constexpr double pi = std::numbers::pi;

const KoDbImpModelerCurve* curveOf(const KoDbEllipse& ellipse)
{
    return static_cast<const KoDbImpModelerCurve*>(ellipse.imp());
}

void expectPoint(const KoGePoint3d& actual, const KoGePoint3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-7);
    EXPECT_NEAR(actual.y, expected.y, 1e-7);
    EXPECT_NEAR(actual.z, expected.z, 1e-7);
}

// Circles of the geometry library: the common tangent above two equal circles, and the tangent from a point.
TEST_F(SolidModelerTest, TangentLinesToCurvesOfTheGeometryLibrary)
{
    const KoDbEllipse left(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0), 1.0, 0.0, 2 * pi);
    const KoDbEllipse right(KoGePoint3d(5, 0, 0), KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0), 1.0, 0.0, 2 * pi);
    ASSERT_FALSE(curveOf(left)->modeler());
    KoGePoint3d start;
    KoGePoint3d end;
    ASSERT_EQ(
        kodb::lineTangentTo2Curves(curveOf(left), curveOf(right), {0.1, 1.2, 0}, {4.9, 1.1, 0}, 0, start, end, false),
        Tarn::eOk);
    expectPoint(start, KoGePoint3d(0, 1, 0));
    expectPoint(end, KoGePoint3d(5, 1, 0));

    // From (2, 0) the tangent touches the unit circle where x = 1/2.
    ASSERT_EQ(kodb::lineTangentTo2Curves(curveOf(left), nullptr, {0.4, 0.9, 0}, {2, 0, 0}, 0, start, end, false),
              Tarn::eOk);
    expectPoint(start, KoGePoint3d(0.5, std::sqrt(0.75), 0));
    expectPoint(end, KoGePoint3d(2, 0, 0));
    ASSERT_EQ(kodb::lineTangentTo2Curves(nullptr, curveOf(left), {2, 0, 0}, {0.4, -0.9, 0}, 0, start, end, false),
              Tarn::eOk);
    expectPoint(start, KoGePoint3d(2, 0, 0));
    expectPoint(end, KoGePoint3d(0.5, -std::sqrt(0.75), 0));

    KoGePoint3d kept(7, 7, 7);
    KoGePoint3d alsoKept(8, 8, 8);
    EXPECT_EQ(kodb::lineTangentTo2Curves(nullptr, nullptr, {0, 0, 0}, {1, 1, 0}, 0, kept, alsoKept, true), Tarn::eOk);
    expectPoint(kept, KoGePoint3d(7, 7, 7));
    expectPoint(alsoKept, KoGePoint3d(8, 8, 8));
}

// The tangent snap of a spline: the point is brought into the curve's plane and the tangent searched from the
// pick; a straight spline answers its start only for a point on its line.
TEST_F(SolidModelerTest, TheTangentSnapOfSplinesTouchesFromThePointInTheirPlane)
{
    const KoDbSpline circle(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0), 1.0, 0.0, 2 * pi);
    const KoGeMatrix3d view;
    KoArray<std::int32_t> ids;
    for (const double height : {0.0, 3.0}) {
        KoGePoint3dArray found;
        ASSERT_EQ(circle.getOsnapPoints(KoDb::kOsModeTan, 0, {0.4, 0.9, 0}, {2, 0, height}, view, found, ids),
                  Tarn::eOk);
        ASSERT_EQ(found.length(), 1);
        expectPoint(found[0], KoGePoint3d(0.5, std::sqrt(0.75), 0));
    }

    KoGePoint3dArray fit;
    for (const double x : {0.0, 1.0, 3.0})
        fit.append(KoGePoint3d(x, 0, 0));
    const KoDbSpline straight(fit, 3, 0.0);
    KoGePoint3dArray found;
    ASSERT_EQ(straight.getOsnapPoints(KoDb::kOsModeTan, 0, {2, 0, 0}, {5, 0, 0}, view, found, ids), Tarn::eOk);
    ASSERT_EQ(found.length(), 1);
    expectPoint(found[0], KoGePoint3d(0, 0, 0));
    found.setLogicalLength(0);
    EXPECT_EQ(straight.getOsnapPoints(KoDb::kOsModeTan, 0, {2, 0, 0}, {5, 1, 0}, view, found, ids),
              Tarn::eGeneralModelingFailure);
    EXPECT_EQ(found.length(), 0);
}

// The modeler's entry finds the same tangents on its own curves.
TEST_F(SolidModelerTest, TangentLinesToCurvesOfTheModeler)
{
    ENTITY* left = kodb::modelerCreateEllipseEntry({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0, 0.0, 2 * pi, 1);
    ENTITY* right = kodb::modelerCreateEllipseEntry({5, 0, 0}, {0, 0, 1}, {2, 0, 0}, 1.0, 0.0, 2 * pi, 1);
    KoGePoint3d start;
    KoGePoint3d end;
    // Circles of radii 1 and 2 five apart: the outer tangent touches where the angle from the axis is
    // acos(-1/5) for both.
    ASSERT_EQ(kodb::modelerLineTangentToCurves(left, 1.7, {}, right, 1.7, {}, 0, start, end), Tarn::eOk);
    const double angle = std::acos(-1.0 / 5.0);
    expectPoint(start, KoGePoint3d(std::cos(angle), std::sin(angle), 0));
    expectPoint(end, KoGePoint3d(5 + 2 * std::cos(angle), 2 * std::sin(angle), 0));
    ASSERT_EQ(kodb::modelerLineTangentToCurves(left, 1.0, {}, nullptr, 0.0, {2, 0, 0}, 0, start, end), Tarn::eOk);
    expectPoint(start, KoGePoint3d(0.5, std::sqrt(0.75), 0));
    EXPECT_EQ(kodb::modelerLineTangentToCurves(nullptr, 0.0, {}, nullptr, 0.0, {}, 0, start, end),
              Tarn::eGeneralModelingFailure);
    (void)kodb::modelerDeleteEntity(left);
    (void)kodb::modelerDeleteEntity(right);
}

} // namespace

namespace {

// An ellipse that the modeler holds is made, read and edited through the modeler's entries, and its tangent
// lines go through the spline copies of it.
TEST_F(SolidModelerTest, EllipsesHeldByTheModeler)
{
    KoDbGlobals* globals = kodbCurrentGlobals(&mHost);
    ASSERT_NE(globals, nullptr);
    globals->setModelerSetting(1);
    const KoDbEllipse left(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), KoGeVector3d(2, 0, 0), 0.5, 0.0, 2 * pi);
    const KoDbEllipse right(KoGePoint3d(6, 0, 0), KoGeVector3d(0, 0, 1), KoGeVector3d(2, 0, 0), 0.5, 0.0, 2 * pi);
    globals->setModelerSetting(0);
    ASSERT_TRUE(curveOf(left)->modeler());
    EXPECT_NEAR(left.radiusRatio(), 0.5, 1e-12);
    EXPECT_TRUE(left.minorAxis().isEqualTo(KoGeVector3d(0, 1, 0)));
    KoGePoint3d closest;
    ASSERT_EQ(left.getClosestPointTo(KoGePoint3d(0, 3, 0), closest), Tarn::eOk);
    expectPoint(closest, KoGePoint3d(0, 1, 0));

    KoGePoint3d start;
    KoGePoint3d end;
    ASSERT_EQ(
        kodb::lineTangentTo2Curves(curveOf(left), curveOf(right), {0.2, 1.1, 0}, {5.8, 1.1, 0}, 0, start, end, false),
        Tarn::eOk);
    expectPoint(start, KoGePoint3d(0, 1, 0));
    expectPoint(end, KoGePoint3d(6, 1, 0));
}

} // namespace

namespace {

struct Ellipse
{
    KoGePoint3d center;
    KoGeVector3d normal;
    KoGeVector3d major;
    double ratio = 0.0;
    double start = 0.0;
    double end = 0.0;
};

Ellipse read(ENTITY* curve)
{
    Ellipse e;
    kodb::modelerGetEllipseParams(curve, e.center, e.normal, e.major, e.ratio, e.start, e.end);
    return e;
}

// The axis edits of the library's ellipses, done by the modeler on its own curves: a minor radius that outgrows
// the major one swaps the axes and turns the parameters back by a quarter.
TEST_F(SolidModelerTest, TheModelerEditsTheAxesOfItsEllipses)
{
    ENTITY* curve = kodb::modelerCreateEllipseEntry({1, 0, 0}, {0, 0, 1}, {4, 0, 0}, 0.5, 0.0, pi, 1);
    ASSERT_NE(curve, nullptr);
    kodb::modelerSetEllipseMajorAxis(curve, {3, 5, 0}, 0); // only its share along X counts
    Ellipse e = read(curve);
    EXPECT_TRUE(e.major.isEqualTo(KoGeVector3d(3, 0, 0)));
    EXPECT_NEAR(e.ratio, 2.0 / 3.0, 1e-12);

    kodb::modelerSetEllipseMajorAxis(curve, {0, 6, 0}, 1); // turned and scaled, keeping the ratio
    e = read(curve);
    EXPECT_TRUE(e.major.isEqualTo(KoGeVector3d(0, 6, 0)));
    EXPECT_NEAR(e.ratio, 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(e.start, 0.0, 1e-12);

    kodb::modelerSetEllipseMinorAxis(curve, {-8, 0, 0}, 0); // minor 8 over major 6: the axes change places
    e = read(curve);
    EXPECT_NEAR(e.major.length(), 8.0, 1e-12);
    EXPECT_NEAR(std::abs(e.major.x), 8.0, 1e-12);
    EXPECT_NEAR(e.ratio, 0.75, 1e-12);
    EXPECT_NEAR(std::fmod(e.start + 2 * pi, 2 * pi), 3 * pi / 2, 1e-12); // the kernel keeps it in [0, 2 pi)
    EXPECT_NEAR(e.end - e.start, pi, 1e-12);

    KoGePoint3d points[5];
    kodb::modelerGetEllipseDefnPtsEntry(curve, 0, points);
    expectPoint(points[0], KoGePoint3d(1, 0, 0));
    KoGePoint3d start;
    KoGePoint3d end;
    kodb::modelerGetCurveEndPoints(curve, start, end);
    expectPoint(points[1], start);
    expectPoint(points[3], end);
    (void)kodb::modelerDeleteEntity(curve);
}

} // namespace
