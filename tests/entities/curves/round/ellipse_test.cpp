#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/filers/filer_types.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/filers/binary/memory_filer.h"
#include "entities/curves/round/ellipse_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTurn = 2.0 * kPi;

void expectPoint(const KoGePoint3d& actual, double x, double y, double z)
{
    EXPECT_NEAR(actual.x, x, 1e-12);
    EXPECT_NEAR(actual.y, y, 1e-12);
    EXPECT_NEAR(actual.z, z, 1e-12);
}

std::unique_ptr<KoDbEllipse> flat(double ratio, double start, double end)
{
    auto made = std::make_unique<KoDbEllipse>();
    EXPECT_EQ(made->setParameters(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, {2, 0, 0}, ratio, start, end), Tarn::eOk);
    return made;
}

} // namespace

TEST(Ellipse, SetKeepsSpansWithinATurnAndEqualAnglesMakeItFull)
{
    KoDbEllipse equal(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, {2, 0, 0}, 0.5, 0.0, 0.0);
    double start = 0.0;
    double end = 0.0;
    ASSERT_EQ(equal.getStartParam(start), Tarn::eOk);
    ASSERT_EQ(equal.getEndParam(end), Tarn::eOk);
    EXPECT_EQ(start, 0.0);
    EXPECT_NEAR(end, kTurn, 1e-12);
    EXPECT_TRUE(equal.isClosed());

    // An end below the start comes a turn later; a span of more than a turn is cut to one.
    const auto below = flat(0.5, 2.0, 1.0);
    ASSERT_EQ(below->getEndParam(end), Tarn::eOk);
    EXPECT_NEAR(end, 1.0 + kTurn, 1e-12);
    const auto wide = flat(0.5, 0.0, 3.0 * kPi);
    ASSERT_EQ(wide->getEndParam(end), Tarn::eOk);
    EXPECT_NEAR(end, kTurn, 1e-12);
}

TEST(Ellipse, SetParametersRefusesWhatIsNoEllipseAndEndsForHugeValues)
{
    struct Case
    {
        const char* name;
        KoGeVector3d normal;
        KoGeVector3d major;
        double ratio;
        double start;
        double end;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"ratio too small", KoGeVector3d::kZAxis, {1, 0, 0}, 5e-7, 0, 1},
        {"ratio above one", KoGeVector3d::kZAxis, {1, 0, 0}, 1.0000002, 0, 1},
        {"axis off the plane", KoGeVector3d::kZAxis, {1, 0, 0.1}, 0.5, 0, 1},
        {"no normal", KoGeVector3d(), {1, 0, 0}, 0.5, 0, 1},
        {"equal ends", KoGeVector3d::kZAxis, {1, 0, 0}, 0.5, 1, 1 + 5e-8},
        {"infinite end", KoGeVector3d::kZAxis, {1, 0, 0}, 0.5, 0, inf},
        {"absurd end", KoGeVector3d::kZAxis, {1, 0, 0}, 0.5, 0, 1e200},
    };
    for (const Case& c : cases) {
        auto e = std::make_unique<KoDbEllipse>();
        EXPECT_EQ(e->setParameters(KoGePoint3d::kOrigin, c.normal, c.major, c.ratio, c.start, c.end),
                  Tarn::eGeneralModelingFailure)
            << c.name;
        EXPECT_TRUE(e->isNull()) << c.name;
    }
    // An end far below the start is reduced arithmetically and lands within a turn.
    KoDbEllipse far;
    ASSERT_EQ(far.setParameters(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, {1, 0, 0}, 0.5, 1e15, 1.0), Tarn::eOk);
    double start = 0.0;
    double end = 0.0;
    ASSERT_EQ(far.getStartParam(start), Tarn::eOk);
    ASSERT_EQ(far.getEndParam(end), Tarn::eOk);
    EXPECT_GT(end, start);
    EXPECT_LE(end - start, kTurn);
    // Where a turn is below what the values can still tell apart, they are taken within a turn first: the ends
    // then still land within a turn of each other, and the setter ends.
    for (const auto& [from, to] : {std::pair{1e20, 1.0}, {1e60, -1e60}, {-3e99, 9e99}, {5.0, 4e40}}) {
        KoDbEllipse huge;
        ASSERT_EQ(huge.setParameters(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, {1, 0, 0}, 0.5, from, to), Tarn::eOk)
            << from << " " << to;
        ASSERT_EQ(huge.getStartParam(start), Tarn::eOk);
        ASSERT_EQ(huge.getEndParam(end), Tarn::eOk);
        EXPECT_GT(end, start) << from << " " << to;
        EXPECT_LE(end - start, kTurn) << from << " " << to;
    }
    // An end far above a start that still tells turns apart is only cut to a turn past the start.
    KoDbEllipse beyond;
    ASSERT_EQ(beyond.setParameters(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, {1, 0, 0}, 0.5, 5.0, 4e40), Tarn::eOk);
    ASSERT_EQ(beyond.getStartParam(start), Tarn::eOk);
    ASSERT_EQ(beyond.getEndParam(end), Tarn::eOk);
    EXPECT_EQ(start, 5.0);
    EXPECT_EQ(end, 5.0 + kTurn);
}

TEST(Ellipse, RadiusRatioLimits)
{
    auto e = flat(0.5, 0.0, kTurn);
    EXPECT_EQ(e->setRadiusRatio(1.00000005), Tarn::eOk);
    EXPECT_EQ(e->radiusRatio(), 1.0);
    EXPECT_EQ(e->setRadiusRatio(1.0000002), Tarn::eInvalidInput);
    EXPECT_EQ(e->setRadiusRatio(5e-8), Tarn::eDegenerateGeometry);
    EXPECT_EQ(e->setRadiusRatio(-5e-8), Tarn::eDegenerateGeometry);
    EXPECT_EQ(e->setRadiusRatio(-0.5), Tarn::eInvalidInput);
    EXPECT_EQ(e->radiusRatio(), 1.0);
}

// A length past the end of an arc still finds its parameter, measured on the whole ellipse, and the arc keeps
// its range; a projection along the plane makes nothing; the offset in another plane is not provided.
TEST(Ellipse, LengthsPastTheEndProjectionsAlongThePlaneAndOffsetsElsewhere)
{
    kodb::test::TestHost host;
    const auto quarter = flat(1.0, 0.0, kPi / 2.0);
    double param = 0.0;
    ASSERT_EQ(quarter->getParamAtDist(2.0 * kPi, param), Tarn::eOk);
    EXPECT_NEAR(param, kPi, 1e-9);
    double start = 0.0;
    double end = 0.0;
    ASSERT_EQ(quarter->getStartParam(start), Tarn::eOk);
    ASSERT_EQ(quarter->getEndParam(end), Tarn::eOk);
    EXPECT_EQ(start, 0.0);
    EXPECT_DOUBLE_EQ(end, kPi / 2.0);

    KoDbCurve* projected = nullptr;
    EXPECT_EQ(quarter->getProjectedCurve(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis), KoGeVector3d::kXAxis,
                                         projected),
              Tarn::eGeneralModelingFailure);
    EXPECT_EQ(projected, nullptr);
    KoDbVoidPtrArray offsets;
    EXPECT_EQ(quarter->getOffsetCurvesGivenPlaneNormal(KoGeVector3d::kXAxis, 1.0, offsets), Tarn::eNotImplementedYet);
}

TEST(Ellipse, AnglesAndParameters)
{
    const auto circle = flat(1.0, 0.0, kTurn);
    EXPECT_NEAR(circle->angleAtParam(1.2), 1.2, 1e-12);
    EXPECT_NEAR(circle->paramAtAngle(1.2), 1.2, 1e-12);
    const auto e = flat(0.5, 1.0, 4.0);
    // The point at the angle lies on the ray of that angle.
    const double t = e->paramAtAngle(2.0);
    KoGePoint3d p;
    ASSERT_EQ(e->getPointAtParam(t, p), Tarn::eOk);
    EXPECT_NEAR(std::atan2(p.y, p.x), 2.0, 1e-12);
    EXPECT_NEAR(e->angleAtParam(t), 2.0, 1e-12);
    // Just below the start, the parameter comes within a turn after it.
    const double near = e->paramAtAngle(e->angleAtParam(1.0) - 1e-3);
    EXPECT_GE(near, 1.0 - 1e-7);
    EXPECT_LE(near, 1.0 + kTurn + 1e-7);
}

TEST(Ellipse, ANullEllipseAnswersDefaultsAndFilesTheImpossibleRatio)
{
    auto e = std::make_unique<KoDbEllipse>();
    EXPECT_TRUE(e->isNull());
    EXPECT_TRUE(e->normal().isZeroLength());
    expectPoint(e->center(), 0, 0, 0);
    EXPECT_EQ(e->radiusRatio(), 1.0);
    double param = 0.0;
    EXPECT_EQ(e->getStartParam(param), Tarn::eDegenerateGeometry);

    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(e->zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbEllipse read;
    EXPECT_EQ(read.zsfInFields(&filer), Tarn::eDegenerateGeometry);
    EXPECT_TRUE(read.isNull());
}

TEST(Ellipse, ExtendBreaksNoFullEllipseAndRunsEitherWay)
{
    auto full = flat(0.5, 0.0, kTurn);
    EXPECT_EQ(full->extend(1.0), Tarn::eGeneralModelingFailure);

    auto forward = flat(0.5, 0.0, kPi);
    ASSERT_EQ(forward->extend(3.0 * kPi / 2.0), Tarn::eOk);
    double start = 0.0;
    double end = 0.0;
    ASSERT_EQ(forward->getStartParam(start), Tarn::eOk);
    ASSERT_EQ(forward->getEndParam(end), Tarn::eOk);
    EXPECT_NEAR(start, 0.0, 1e-12);
    EXPECT_NEAR(end, 3.0 * kPi / 2.0, 1e-12);

    auto backward = flat(0.5, 0.0, kPi);
    ASSERT_EQ(backward->extend(-kPi / 2.0), Tarn::eOk);
    ASSERT_EQ(backward->getStartParam(start), Tarn::eOk);
    ASSERT_EQ(backward->getEndParam(end), Tarn::eOk);
    EXPECT_NEAR(start, -kPi / 2.0, 1e-12);
    EXPECT_NEAR(end, kPi, 1e-12);
    EXPECT_EQ(backward->extend(std::numeric_limits<double>::quiet_NaN()), Tarn::eInvalidInput);
}

// A break takes the part between the two parameters away: a full ellipse becomes the arc round the other way,
// an arc is cut back and hands out the part after the second parameter as an ellipse of its own.
TEST(Ellipse, BreaksTakeAwayThePartBetweenTheParameters)
{
    const struct
    {
        double start, end, from, to;
        double keptStart, keptEnd;
        bool handsOut;
    } cases[] = {
        {0.0, kTurn, 1.0, 2.0, 2.0, 1.0 + kTurn, false}, // full: round the other way
        {0.0, kTurn, 2.0, 1.0, 1.0, 2.0, false},         // full: what lies between
        {0.0, kTurn, -1e10, 2.0, 0.0, kTurn, false},     // full from its start: unchanged
        {0.0, 3.0, 1.0, 2.0, 0.0, 1.0, true},            // arc: cut back, the rest handed out
        {0.0, 3.0, -1e10, 2.0, 2.0, 3.0, false},         // arc from its start
        {0.0, 3.0, 5e-8, 1e10, 0.0, 3.0, false},         // arc from near its start to its end: unchanged
        {0.0, 3.0, 1.0, 3.0 - 5e-8, 0.0, 1.0, false},    // arc to near its end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << ".." << c.end << " at " << c.from << ", " << c.to);
        auto ellipse = flat(0.5, c.start, c.end);
        KoDbEntity* piece = reinterpret_cast<KoDbEntity*>(ellipse.get());
        ASSERT_EQ(static_cast<KoDbImpEllipse*>(ellipse->imp())->breakAtParams(c.from, c.to, piece), Tarn::eOk);
        std::unique_ptr<KoDbEntity> owned(piece);
        double start = 0.0;
        double end = 0.0;
        ASSERT_EQ(ellipse->getStartParam(start), Tarn::eOk);
        ASSERT_EQ(ellipse->getEndParam(end), Tarn::eOk);
        EXPECT_NEAR(start, c.keptStart, 1e-9);
        EXPECT_NEAR(end, c.keptEnd, 1e-9);
        ASSERT_EQ(piece != nullptr, c.handsOut);
        if (piece) {
            const KoDbEllipse* rest = KoDbEllipse::cast(piece);
            ASSERT_NE(rest, nullptr);
            ASSERT_EQ(rest->getStartParam(start), Tarn::eOk);
            ASSERT_EQ(rest->getEndParam(end), Tarn::eOk);
            EXPECT_NEAR(start, c.to, 1e-9);
            EXPECT_NEAR(end, c.end, 1e-9);
            EXPECT_DOUBLE_EQ(rest->radiusRatio(), 0.5);
        }
    }
}

TEST(Ellipse, QuadrantGripsSetTheRadiiAndAGripOnTheCenterChangesNothing)
{
    auto e = std::make_unique<KoDbEllipse>(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d(1, 0, 0), 1.0);
    KoArray<std::int32_t> one;
    one.append(1);
    ASSERT_EQ(e->moveGripPointsAt(one, {1, 0, 0}), Tarn::eOk);
    EXPECT_NEAR(e->majorAxis().length(), 2.0, 1e-12);
    EXPECT_NEAR(e->radiusRatio(), 0.5, 1e-12);

    KoArray<std::int32_t> minor;
    minor.append(3);
    ASSERT_EQ(e->moveGripPointsAt(minor, {0, -1, 0}), Tarn::eOk);
    EXPECT_NEAR(e->radiusRatio(), 0.5, 1e-12);

    KoArray<std::int32_t> two;
    two.append(0);
    two.append(2);
    ASSERT_EQ(e->moveGripPointsAt(two, {1, 1, 0}), Tarn::eOk);
    expectPoint(e->center(), 1, 1, 0);
}

// A quadrant drag that leaves no axis to set changes nothing and tells the user why.
TEST(Ellipse, DegenerateQuadrantDragsChangeNothingAndSaySo)
{
    struct Row
    {
        std::int32_t grip;
        KoGeVector3d axis; // the axis vector that the drag gives
        const char16_t* said;
    };
    const Row rows[] = {
        {1, {0, 0, 0}, u"The major axis is too short."},
        {2, {0, 3, 0}, u"The major axis is too short."},
        {3, {0, 0, 0}, u"The minor axis is too short."},
        {4, {5, 0, 0}, u"The minor axis is too short."},
    };
    for (const Row& row : rows) {
        kodb::test::TestHost host;
        KoDbEllipse e(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5);
        KoGePoint3dArray points;
        KoArray<std::int32_t> modes;
        KoArray<std::int32_t> ids;
        ASSERT_EQ(e.getGripPoints(points, modes, ids), Tarn::eOk);
        const KoGePoint3d c = e.center();
        const KoGePoint3d p = points[row.grip];
        const KoGeVector3d offset = row.grip % 2 ? (c + row.axis) - p : (c - row.axis) - p;
        KoArray<std::int32_t> which;
        which.append(row.grip);
        ASSERT_EQ(e.moveGripPointsAt(which, offset), Tarn::eOk);
        EXPECT_NEAR(e.majorAxis().length(), 2.0, 1e-12) << row.grip;
        EXPECT_NEAR(e.radiusRatio(), 0.5, 1e-12) << row.grip;
        EXPECT_NE(host.output().find(row.said), std::u16string::npos) << row.grip;
    }
}

TEST(Ellipse, SnapsOfAnArcAndOfTheFullEllipse)
{
    const auto arc = flat(0.5, 0.0, kPi / 2.0);
    KoGePoint3dArray points;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(arc->getOsnapPoints(KoDb::kOsModeQuad, 0, {}, {}, KoGeMatrix3d::kIdentity, points, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 2);
    expectPoint(points[0], 2, 0, 0);
    expectPoint(points[1], 0, 1, 0);
    // The middle lies at half the length, not at the middle parameter.
    points.setLogicalLength(0);
    ASSERT_EQ(arc->getOsnapPoints(KoDb::kOsModeMid, 0, {}, {}, KoGeMatrix3d::kIdentity, points, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    double param = 0.0;
    double along = 0.0;
    double length = 0.0;
    ASSERT_EQ(arc->getParamAtPoint(points[0], param), Tarn::eOk);
    ASSERT_EQ(arc->getDistAtParam(param, along), Tarn::eOk);
    ASSERT_EQ(arc->getDistAtParam(kPi / 2.0, length), Tarn::eOk);
    EXPECT_NEAR(along, length / 2.0, 1e-9);
    EXPECT_GT(std::fabs(param - kPi / 4.0), 1e-3);
    const auto full = flat(0.5, 0.0, kTurn);
    EXPECT_EQ(full->getOsnapPoints(KoDb::kOsModeEnd, 0, {}, {}, KoGeMatrix3d::kIdentity, points, ids),
              Tarn::eInvalidInput);
    // From (4, 0, 0) the tangents of x²/4 + y² = 1 touch it at x = 1; the pick chooses the upper one.
    points.setLogicalLength(0);
    ASSERT_EQ(full->getOsnapPoints(KoDb::kOsModeTan, 0, {1, 1, 0}, {4, 0, 0}, KoGeMatrix3d::kIdentity, points, ids),
              Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    EXPECT_NEAR(points[0].x, 1.0, 1e-7);
    EXPECT_NEAR(points[0].y, std::sqrt(0.75), 1e-7);
}

TEST(Ellipse, ANonUniformScaleKeepsTheEndsOnTheImage)
{
    const auto arc = flat(0.5, 0.3, 2.5);
    KoGeMatrix3d stretch;
    stretch.entry[0][0] = 1.0;
    stretch.entry[1][1] = 3.0;
    KoDbEntity* copy = nullptr;
    ASSERT_EQ(arc->getTransformedCopy(stretch, copy), Tarn::eOk);
    std::unique_ptr<KoDbEllipse> image(KoDbEllipse::cast(copy));
    ASSERT_TRUE(image);
    KoGePoint3d start;
    KoGePoint3d end;
    KoGePoint3d before;
    ASSERT_EQ(image->getStartPoint(start), Tarn::eOk);
    ASSERT_EQ(image->getEndPoint(end), Tarn::eOk);
    ASSERT_EQ(arc->getStartPoint(before), Tarn::eOk);
    EXPECT_LE(start.distanceTo(stretch * before), 1e-9);
    ASSERT_EQ(arc->getEndPoint(before), Tarn::eOk);
    EXPECT_LE(end.distanceTo(stretch * before), 1e-9);
    EXPECT_LE(image->radiusRatio(), 1.0);
}

TEST(Ellipse, ExtentsOfAnArcPastAFullTurn)
{
    auto e = std::make_unique<KoDbEllipse>();
    ASSERT_EQ(e->setParameters({3, 4, 0}, KoGeVector3d::kZAxis, {0, 1.2, 0}, 0.3, 5.0, 7.0), Tarn::eOk);
    KoDbExtents box;
    ASSERT_EQ(e->getGeomExtents(box), Tarn::eOk);
    KoGePoint3d start;
    ASSERT_EQ(e->getStartPoint(start), Tarn::eOk);
    expectPoint(box.maxPoint(), start.x, 5.2, 0);
}

TEST(Ellipse, CirclesAndArcsBecomeEllipsesUnderProjectionAndStretching)
{
    KoDbCircle circle(KoGePoint3d(1, 2, 0), KoGeVector3d::kZAxis, 2.0);
    KoGePlane tilted(KoGePoint3d::kOrigin, KoGeVector3d(1, 0, 1));
    KoDbCurve* projected = nullptr;
    ASSERT_EQ(circle.getOrthoProjectedCurve(tilted, projected), Tarn::eOk);
    std::unique_ptr<KoDbEllipse> image(KoDbEllipse::cast(projected));
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->majorAxis().length(), 2.0, 1e-9);
    EXPECT_NEAR(image->radiusRatio(), std::sqrt(0.5), 1e-9);
    // Seen edge-on the circle is a line.
    KoGePlane edgeOn(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis);
    ASSERT_EQ(circle.getOrthoProjectedCurve(edgeOn, projected), Tarn::eOk);
    std::unique_ptr<KoDbCurve> line(projected);
    EXPECT_TRUE(KoDbLine::cast(line.get()));

    KoDbArc arc(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, 1.0, 0.2, 2.0);
    KoGeMatrix3d stretch;
    stretch.entry[0][0] = 2.0;
    KoDbEntity* copy = nullptr;
    ASSERT_EQ(arc.getTransformedCopy(stretch, copy), Tarn::eOk);
    std::unique_ptr<KoDbEllipse> stretched(KoDbEllipse::cast(copy));
    ASSERT_TRUE(stretched);
    KoGePoint3d end;
    KoGePoint3d before;
    ASSERT_EQ(stretched->getEndPoint(end), Tarn::eOk);
    ASSERT_EQ(arc.getEndPoint(before), Tarn::eOk);
    EXPECT_LE(end.distanceTo(stretch * before), 1e-9);
}

TEST(Ellipse, AnEllipticalArcOfTheGeometryLibraryFillsAnEllipse)
{
    const KoGeEllipArc3d arc(KoGePoint3d(1, 0, 0), KoGeVector3d::kYAxis, -KoGeVector3d::kXAxis, 3.0, 1.0, 0.5, 2.5);
    KoDbEllipse target;
    ASSERT_EQ(kodbAssignGelibCurveToKoDbCurve(arc, &target, nullptr, KoGeContext::gTol), Tarn::eOk);
    KoGePoint3d start;
    ASSERT_EQ(target.getStartPoint(start), Tarn::eOk);
    EXPECT_LE(start.distanceTo(arc.startPoint()), 1e-12);
    EXPECT_NEAR(target.radiusRatio(), 1.0 / 3.0, 1e-12);
    // Against a normal of the other side it runs the other way.
    const KoGeVector3d down = -KoGeVector3d::kZAxis;
    ASSERT_EQ(kodbAssignGelibCurveToKoDbCurve(arc, &target, &down, KoGeContext::gTol), Tarn::eOk);
    EXPECT_LE((target.normal() - down).length(), 1e-12);
    ASSERT_EQ(target.getStartPoint(start), Tarn::eOk);
    EXPECT_LE(start.distanceTo(arc.endPoint()), 1e-12);
}

// A curve grip of an arc refits the arc about its center through the moved point and the two that stayed.
// The spline of an elliptical arc runs through the same points from the same start to the same end.
TEST(Ellipse, ItsSplineIsTheSameCurve)
{
    kodb::test::TestHost host;
    const KoDbEllipse ellipse(KoGePoint3d(1, 2, 3), KoGeVector3d(0, -0.6, 0.8), KoGeVector3d(2, 0, 0), 0.4, 0.5, 4.0);
    KoDbSpline* made = nullptr;
    ASSERT_EQ(ellipse.getSpline(made), Tarn::eOk);
    const std::unique_ptr<KoDbSpline> spline(made);
    KoGePoint3d p;
    KoGePoint3d q;
    ASSERT_EQ(ellipse.getStartPoint(p), Tarn::eOk);
    ASSERT_EQ(spline->getStartPoint(q), Tarn::eOk);
    EXPECT_TRUE(p.isEqualTo(q));
    ASSERT_EQ(ellipse.getEndPoint(p), Tarn::eOk);
    ASSERT_EQ(spline->getEndPoint(q), Tarn::eOk);
    EXPECT_TRUE(p.isEqualTo(q));
    for (const double param : {1.0, 2.5, 3.7}) {
        ASSERT_EQ(ellipse.getPointAtParam(param, p), Tarn::eOk);
        ASSERT_EQ(spline->getClosestPointTo(p, q), Tarn::eOk);
        EXPECT_LE(p.distanceTo(q), 1e-9);
    }
    EXPECT_EQ(KoDbEllipse().getSpline(made), Tarn::eDegenerateGeometry);
}

// The offsets lie at the distance from the ellipse in its plane, outside it for a positive distance.
TEST(Ellipse, OffsetsKeepTheirDistanceInThePlane)
{
    kodb::test::TestHost host;
    const KoGeVector3d normal(0, -0.6, 0.8);
    const KoGePoint3d center(1, 2, 3);
    const KoDbEllipse ellipse(center, normal, KoGeVector3d(3, 0, 0), 0.5, 0.0, 2.0);
    for (const double distance : {0.4, -0.3}) {
        KoDbVoidPtrArray offsets;
        ASSERT_EQ(ellipse.getOffsetCurves(distance, offsets), Tarn::eOk) << distance;
        ASSERT_FALSE(offsets.isEmpty());
        for (int i = 0; i < offsets.length(); ++i) {
            const std::unique_ptr<KoDbCurve> offset(static_cast<KoDbCurve*>(offsets[i]));
            double s = 0.0;
            double e = 0.0;
            ASSERT_EQ(offset->getStartParam(s), Tarn::eOk);
            ASSERT_EQ(offset->getEndParam(e), Tarn::eOk);
            for (const double along : {0.0, 0.3, 0.7, 1.0}) {
                KoGePoint3d p;
                ASSERT_EQ(offset->getPointAtParam(s + along * (e - s), p), Tarn::eOk);
                EXPECT_NEAR(normal.dotProduct(p - center), 0.0, 1e-9);
                KoGePoint3d q;
                ASSERT_EQ(ellipse.getClosestPointTo(p, q), Tarn::eOk);
                EXPECT_NEAR(p.distanceTo(q), std::fabs(distance), 1e-6);
                EXPECT_EQ(p.distanceTo(center) > q.distanceTo(center), distance > 0.0);
            }
        }
    }
    KoDbVoidPtrArray none;
    EXPECT_EQ(KoDbEllipse().getOffsetCurves(1.0, none), Tarn::eDegenerateGeometry);
    // No distance makes no offset.
    EXPECT_EQ(ellipse.getOffsetCurves(0.0, none), Tarn::eInvalidInput);
    EXPECT_TRUE(none.isEmpty());
}

TEST(Ellipse, ACurveGripOfAnArcRefitsItThroughThePointsThatStayed)
{
    auto arc = std::make_unique<KoDbEllipse>(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5,
                                             0.0, std::numbers::pi / 2);
    KoGePoint3dArray before;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(arc->getGripPoints(before, modes, ids), Tarn::eOk);
    ASSERT_EQ(before.length(), 4);
    KoArray<std::int32_t> start;
    start.append(1);
    ASSERT_EQ(arc->moveGripPointsAt(start, {1, 0, 0}), Tarn::eOk);
    KoGePoint3d p;
    ASSERT_EQ(arc->getStartPoint(p), Tarn::eOk);
    expectPoint(p, 3, 0, 0);
    ASSERT_EQ(arc->getEndPoint(p), Tarn::eOk);
    expectPoint(p, 0, 1, 0);
    KoGePoint3d onCurve;
    ASSERT_EQ(arc->getClosestPointTo(before[2], onCurve), Tarn::eOk);
    EXPECT_LT(onCurve.distanceTo(before[2]), 1e-9);
    expectPoint(arc->center(), 0, 0, 0);

    // Moved by nothing, the middle grip gives the arc back as it was.
    auto same = std::make_unique<KoDbEllipse>(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5,
                                              0.0, std::numbers::pi / 2);
    KoArray<std::int32_t> middle;
    middle.append(2);
    ASSERT_EQ(same->moveGripPointsAt(middle, {0, 0, 0}), Tarn::eOk);
    EXPECT_NEAR(same->majorAxis().length(), 2.0, 1e-9);
    EXPECT_NEAR(same->radiusRatio(), 0.5, 1e-9);
    ASSERT_EQ(same->getEndPoint(p), Tarn::eOk);
    expectPoint(p, 0, 1, 0);

    // Three points on a line make no arc, and the arc stays.
    KoArray<std::int32_t> end;
    end.append(3);
    const KoGePoint3d inLine(2.0 * std::sqrt(2.0) - 2.0, std::sqrt(2.0), 0);
    EXPECT_EQ(same->moveGripPointsAt(end, inLine - KoGePoint3d(0, 1, 0)), Tarn::eGeneralModelingFailure);
    ASSERT_EQ(same->getEndPoint(p), Tarn::eOk);
    expectPoint(p, 0, 1, 0);
}

// Stretching one end of an arc scales its chord; the middle and the center keep their offsets across it.
TEST(Ellipse, StretchingOneEndOfAnArcScalesItsChord)
{
    auto arc = std::make_unique<KoDbEllipse>(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5,
                                             0.0, std::numbers::pi / 2);
    KoArray<std::int32_t> end;
    end.append(3);
    // The end carried on along the chord to twice its length.
    ASSERT_EQ(arc->moveStretchPointsAt(end, KoGeVector3d(-2, 1, 0)), Tarn::eOk);
    KoGePoint3d p;
    ASSERT_EQ(arc->getStartPoint(p), Tarn::eOk);
    expectPoint(p, 2, 0, 0);
    ASSERT_EQ(arc->getEndPoint(p), Tarn::eOk);
    expectPoint(p, -2, 2, 0);
    // The center lay 4/√5 along the chord from the start and 2/√5 across it: now twice as far along, as far across.
    expectPoint(arc->center(), -1.6, 0.8, 0);
    // A chord shorter than the tolerance leaves the arc as it is.
    ASSERT_EQ(arc->moveStretchPointsAt(end, KoGeVector3d(4, -2, 0)), Tarn::eOk);
    ASSERT_EQ(arc->getEndPoint(p), Tarn::eOk);
    expectPoint(p, -2, 2, 0);
}

// A full ellipse hands out its five grips as grip data; an arc leaves its caller to the grip points.
TEST(Ellipse, GripDataOfAFullEllipseAndTheirMoves)
{
    kodb::test::TestHost host;
    KoDbEllipse e(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(e.getGripPoints(grips, 1.0, 4, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 5);
    expectPoint(grips[1]->gripPoint(), 2, 0, 0);
    expectPoint(grips[3]->gripPoint(), 0, 1, 0);

    // Without the host's editor service a quadrant grip takes the drag itself as its axis vector.
    KoArray<void*> quadrant;
    quadrant.append(grips[1]->appData());
    ASSERT_EQ(e.moveGripPointsAt(quadrant, KoGeVector3d(3, 0, 0), 0), Tarn::eOk);
    EXPECT_NEAR(e.majorAxis().length(), 3.0, 1e-12);
    // The host's editor service places the grip: the quadrant's direction at the dragged distance.
    struct Placing final : TarnInternalServices
    {
        static void place() {}
        TarnHostFunction hostFunction(std::int32_t number) override { return number == 18 ? &place : nullptr; }
    } internal;
    host.setInternalServices(&internal);
    KoArray<void*> minor;
    minor.append(grips[3]->appData());
    ASSERT_EQ(e.moveGripPointsAt(minor, KoGeVector3d(0, 1, 0), 0), Tarn::eOk);
    host.setInternalServices(nullptr);
    EXPECT_NEAR(e.radiusRatio(), 2.0 / 3.0, 1e-12);
    EXPECT_TRUE(static_cast<const KoGripEllipseAppData*>(grips[3]->appData())->axis.isEqualTo(KoGeVector3d(0, 2, 0)));
    KoArray<void*> center;
    center.append(grips[0]->appData());
    ASSERT_EQ(e.moveGripPointsAt(center, KoGeVector3d(1, 1, 0), 0), Tarn::eOk);
    expectPoint(e.center(), 1, 1, 0);
    EXPECT_EQ(e.moveGripPointsAt(KoArray<void*>(), KoGeVector3d(1, 1, 0), 0), Tarn::eInvalidInput);
    for (KoDbGripData* grip : grips)
        delete grip;
    e.gripStatus(1);

    KoDbEllipse arc(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5, 0.0, 1.0);
    KoArray<KoDbGripData*> none;
    EXPECT_EQ(arc.getGripPoints(none, 1.0, 4, KoGeVector3d::kZAxis, 0), Tarn::eNotImplementedYet);
    EXPECT_EQ(none.length(), 0);
}
