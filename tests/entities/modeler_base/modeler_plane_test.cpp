// Splines that the modeler holds: their control points, weights and knots go through the modeler, and they meet
// other entities as seen along a projection plane, in the spline's own plane when it lies in one that the plane's
// normal does not see edge-on, else in the projection plane, with the points put out on the spline.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/modeler_base/fixture/fixture_door.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/spline_imp.h"
#include "support/recording_draw.h"
#include "support/spline_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A host running the stand-in modeler, whose document keeps new curves in the modeler unless a test says not.
class HeldByModeler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFixture.failRegistration(0);
        ASSERT_GT(kodbModelerStart(), 0u);
        setModeler(true);
    }
    void TearDown() override
    {
        setModeler(false);
        kodb::modelerEnd();
        (void)kodbModelerEnd();
    }
    void setModeler(bool on) { kodbCurrentGlobals(&mHost)->setModelerSetting(on ? 1 : 0); }

    kodb::test::ObjectModelerHost mHost;
    kodb::test::ModelerFixture mFixture;
};

// Straight-sided splines, so that every crossing can be worked out by hand.
constexpr auto corner = kodb::test::degreeOneSpline;

bool inModeler(const KoDbSpline& spline)
{
    return static_cast<const KoDbImpSpline*>(spline.imp())->modelerEnabled();
}

// The points in the order of x, then y, then z, so that two answers can be compared whatever their order.
std::vector<KoGePoint3d> sorted(const KoGePoint3dArray& points)
{
    std::vector<KoGePoint3d> result(points.begin(), points.end());
    std::sort(result.begin(), result.end(), [](const KoGePoint3d& a, const KoGePoint3d& b) {
        if (std::fabs(a.x - b.x) > 1e-9)
            return a.x < b.x;
        if (std::fabs(a.y - b.y) > 1e-9)
            return a.y < b.y;
        return a.z < b.z;
    });
    return result;
}

void expectPoints(const KoGePoint3dArray& found, std::initializer_list<KoGePoint3d> want, const char* what)
{
    const std::vector<KoGePoint3d> got = sorted(found);
    KoGePoint3dArray wanted;
    for (const KoGePoint3d& p : want)
        wanted.append(p);
    const std::vector<KoGePoint3d> expected = sorted(wanted);
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_LT(got[i].distanceTo(expected[i]), 1e-7)
            << what << ": " << got[i].x << ' ' << got[i].y << ' ' << got[i].z;
}

TEST_F(HeldByModeler, TheModelerAnswersTheControlPointsAndSoThePlane)
{
    const auto flat = corner({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    const auto spatial = corner({{0, 0, 0}, {4, 0, 2}, {4, 4, 5}, {0, 4, 1}});
    ASSERT_TRUE(inModeler(*flat));
    EXPECT_EQ(spatial->numControlPoints(), 4);
    KoGePoint3d point;
    ASSERT_EQ(spatial->getControlPointAt(2, point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo({4, 4, 5}));
    EXPECT_EQ(spatial->getControlPointAt(4, point), Tarn::eGeneralModelingFailure);
    EXPECT_TRUE(flat->isPlanar());
    EXPECT_FALSE(spatial->isPlanar());
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kLinear;
    ASSERT_EQ(flat->getPlane(plane, planarity), Tarn::eOk);
    EXPECT_EQ(planarity, KoDb::kPlanar);
    EXPECT_TRUE(plane.normal().isParallelTo(KoGeVector3d::kZAxis));
    double area = 0.0;
    EXPECT_EQ(spatial->getArea(area), Tarn::eNonPlanarEntity);
}

// A spline that the modeler holds is drawn by the modeler as its geometry; the library samples only its own curves.
TEST_F(HeldByModeler, TheModelerDrawsTheSplineItHolds)
{
    KoDbDatabase drawing;
    mHost.setWorkingDatabase(&drawing);
    for (const bool held : {true, false}) {
        setModeler(held);
        const auto spline = corner({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
        ASSERT_EQ(inModeler(*spline), held);
        const int draws = mFixture.entryCalls(127);
        const int evaluations = mFixture.entryCalls(192);
        kodb::test::RecordingDraw draw;
        EXPECT_TRUE(spline->worldDraw(&draw));
        EXPECT_EQ(mFixture.entryCalls(127), draws + (held ? 1 : 0));
        EXPECT_EQ(mFixture.entryCalls(192), evaluations);
        ASSERT_EQ(draw.lines().size(), 1u) << held;
        const std::string& line = draw.lines()[0];
        EXPECT_EQ(line.rfind("polyline", 0), 0u) << line;
        for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(4, 4, 0)})
            EXPECT_NE(line.find(kodb::test::describe(p)), std::string::npos) << held << ' ' << line;
    }
    mHost.setWorkingDatabase(nullptr);
}

// A spline fitted in the modeler keeps its fit data there: every query and edit of them goes to the modeler.
TEST_F(HeldByModeler, FitDataLiveInTheModeler)
{
    KoGePoint3dArray fit;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0), KoGePoint3d(6, 0, 0)})
        fit.append(p);
    const int fits = mFixture.entryCalls(162);
    KoDbSpline spline(fit, KoGeVector3d(1, 0, 0), KoGeVector3d(), 3, 0.5);
    ASSERT_TRUE(inModeler(spline));
    EXPECT_GT(mFixture.entryCalls(162), fits);
    const auto flags = [&] { return static_cast<const KoDbImpSpline*>(spline.imp())->splineType(); };
    ASSERT_TRUE(spline.hasFitData());
    EXPECT_EQ(spline.numFitPoints(), 3);
    EXPECT_EQ(flags() & (KoDbImpSpline::kFitThrough | KoDbImpSpline::kFitNear), KoDbImpSpline::kFitNear);
    KoGePoint3d point;
    ASSERT_EQ(spline.getFitPointAt(1, point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo({3, 4, 0}));
    EXPECT_EQ(spline.getFitPointAt(3, point), Tarn::eGeneralModelingFailure);
    EXPECT_DOUBLE_EQ(spline.fitTolerance(), 0.5);
    KoGeVector3d start;
    KoGeVector3d end;
    ASSERT_EQ(spline.getFitTangents(start, end), Tarn::eOk);
    EXPECT_TRUE(start.isEqualTo({1, 0, 0}));
    EXPECT_TRUE(end.isZeroLength());
    // The curve passes through its fit points.
    double param = 0.0;
    EXPECT_EQ(spline.getParamAtPoint({3, 4, 0}, param), Tarn::eOk);

    // A new tolerance or new tangents refit the curve in the modeler.
    int refits = mFixture.entryCalls(90);
    ASSERT_EQ(spline.setFitTol(0.0), Tarn::eOk);
    EXPECT_GT(mFixture.entryCalls(90), refits);
    EXPECT_EQ(spline.fitTolerance(), 0.0);
    EXPECT_EQ(flags() & (KoDbImpSpline::kFitThrough | KoDbImpSpline::kFitNear), KoDbImpSpline::kFitThrough);
    refits = mFixture.entryCalls(90);
    ASSERT_EQ(spline.setFitTangents(KoGeVector3d(0, 2, 0), KoGeVector3d()), Tarn::eOk);
    EXPECT_GT(mFixture.entryCalls(90), refits);
    ASSERT_EQ(spline.getFitTangents(start, end), Tarn::eOk);
    EXPECT_TRUE(start.isEqualTo({0, 2, 0}));

    // The fit data move with the curve.
    ASSERT_EQ(spline.transformBy(KoGeMatrix3d::translation({1, 1, 1})), Tarn::eOk);
    KoGePoint3dArray moved;
    int degree = 0;
    double tolerance = -1.0;
    bool tangents = false;
    const int reads = mFixture.entryCalls(95);
    ASSERT_EQ(spline.getFitData(moved, degree, tolerance, tangents, start, end), Tarn::eOk);
    EXPECT_GT(mFixture.entryCalls(95), reads);
    ASSERT_EQ(moved.length(), 3);
    EXPECT_TRUE(moved[1].isEqualTo({4, 5, 1}));
    EXPECT_EQ(tolerance, 0.0);
    EXPECT_TRUE(tangents);
    EXPECT_TRUE(start.isEqualTo({0, 2, 0}));

    // An exact fit takes its fit points anew from the curve; purging drops them.
    const int updates = mFixture.entryCalls(164);
    ASSERT_EQ(spline.updateFitData(), Tarn::eOk);
    EXPECT_GT(mFixture.entryCalls(164), updates);
    ASSERT_EQ(spline.getFitPointAt(2, point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo({7, 1, 1}));
    ASSERT_EQ(spline.purgeFitData(), Tarn::eOk);
    EXPECT_FALSE(spline.hasFitData());
    EXPECT_EQ(spline.numFitPoints(), 0);
    EXPECT_EQ(spline.getFitData(moved, degree, tolerance, tangents, start, end), Tarn::eNotApplicable);
    EXPECT_EQ(spline.getFitTangents(start, end), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(spline.numControlPoints(), 3);
}

// The stand-in changes its own curve: a knot keeps the shape, a weight pulls it towards its point.
TEST_F(HeldByModeler, PointsWeightsAndKnotsChangeInTheModeler)
{
    KoGePoint3dArray control;
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0), KoGePoint3d(3, 2, 0), KoGePoint3d(4, 0, 0)})
        control.append(p);
    KoGeDoubleArray knots;
    for (const double k : {0.0, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0})
        knots.append(k);
    KoDbSpline spline(2, false, false, false, control, knots, KoGeDoubleArray(), 0.0, 0.0);
    ASSERT_TRUE(inModeler(spline));
    EXPECT_FALSE(spline.isPeriodic());
    EXPECT_FALSE(spline.isRational());
    const double at[] = {0.3, 1.0, 1.7};
    KoGePoint3d before[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(spline.getPointAtParam(at[i], before[i]), Tarn::eOk);

    ASSERT_EQ(spline.insertKnot(0.5), Tarn::eOk);
    EXPECT_EQ(spline.numControlPoints(), 5);
    for (int i = 0; i < 3; ++i) {
        KoGePoint3d after;
        ASSERT_EQ(spline.getPointAtParam(at[i], after), Tarn::eOk);
        EXPECT_LT(after.distanceTo(before[i]), 1e-12) << at[i];
    }

    KoGePoint3d pulled;
    ASSERT_EQ(spline.getControlPointAt(1, pulled), Tarn::eOk);
    const double gap = before[0].distanceTo(pulled);
    ASSERT_EQ(spline.setWeightAt(1, 3.0), Tarn::eOk);
    EXPECT_TRUE(spline.isRational());
    EXPECT_DOUBLE_EQ(spline.weightAt(0), 1.0);
    EXPECT_DOUBLE_EQ(spline.weightAt(1), 3.0);
    KoGePoint3d near;
    ASSERT_EQ(spline.getPointAtParam(at[0], near), Tarn::eOk);
    EXPECT_LT(near.distanceTo(pulled), gap);

    ASSERT_EQ(spline.setControlPointAt(4, {5, 1, 0}), Tarn::eOk);
    KoGePoint3d end;
    ASSERT_EQ(spline.getEndPoint(end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo({5, 1, 0}));
    EXPECT_EQ(spline.setControlPointAt(5, {0, 0, 0}), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(spline.setWeightAt(-1, 1.0), Tarn::eGeneralModelingFailure);
    EXPECT_DOUBLE_EQ(spline.weightAt(5), -1.0);
    // The stand-in cannot raise a degree: the missing entry is a failure, not a success.
    EXPECT_EQ(spline.elevateDegree(3), Tarn::eGeneralModelingFailure);
}

// Two splines in one plane meet at their crossings, whichever asks and whichever form holds the other, under a
// projection plane that is tilted to theirs.
TEST_F(HeldByModeler, SplinesInOnePlaneMeetAtTheirCrossingsFromEitherSide)
{
    const KoGePlane tilted(KoGePoint3d(0, 0, -3), KoGeVector3d(0.3, 0.2, 1.0));
    for (const bool otherInModeler : {true, false}) {
        const auto a = corner({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
        setModeler(otherInModeler);
        const auto b = corner({{2, -1, 0}, {4, 1, 0}, {6, 3, 0}});
        setModeler(true);
        ASSERT_EQ(inModeler(*b), otherInModeler);
        KoGePoint3dArray fromA;
        KoGePoint3dArray fromB;
        ASSERT_EQ(a->intersectWith(b.get(), KoDb::kOnBothOperands, tilted, fromA, 0, 0), Tarn::eOk);
        ASSERT_EQ(b->intersectWith(a.get(), KoDb::kOnBothOperands, tilted, fromB, 0, 0), Tarn::eOk);
        expectPoints(fromA, {{3, 0, 0}, {4, 1, 0}}, otherInModeler ? "modeler, from a" : "mixed, from a");
        expectPoints(fromB, {{3, 0, 0}, {4, 1, 0}}, otherInModeler ? "modeler, from b" : "mixed, from b");

        // An ellipse in the same plane, held in the same form.
        setModeler(otherInModeler);
        const KoDbEllipse ellipse({4, 2, 0}, KoGeVector3d::kZAxis, {1, 0, 0}, 0.5);
        setModeler(true);
        KoGePoint3dArray fromSpline;
        KoGePoint3dArray fromEllipse;
        ASSERT_EQ(a->intersectWith(&ellipse, KoDb::kOnBothOperands, tilted, fromSpline, 0, 0), Tarn::eOk);
        ASSERT_EQ(ellipse.intersectWith(a.get(), KoDb::kOnBothOperands, tilted, fromEllipse, 0, 0), Tarn::eOk);
        expectPoints(fromSpline, {{4, 1.5, 0}, {4, 2.5, 0}}, "from the spline");
        expectPoints(fromEllipse, {{4, 1.5, 0}, {4, 2.5, 0}}, "from the ellipse");
    }
}

// A spline that lies in no plane meets through its projection, and the points are its own: seen along the normal
// they are where the other's projection crosses it.
TEST_F(HeldByModeler, ACurveOutOfPlaneMeetsThroughItsProjection)
{
    const KoGePlane ground(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis);
    const auto spatial = corner({{0, 0, 0}, {4, 0, 2}, {4, 4, 5}, {0, 4, 1}});
    const auto high = corner({{2, -1, 10}, {2, 5, 10}});
    KoGePoint3dArray onSpatial;
    ASSERT_EQ(spatial->intersectWith(high.get(), KoDb::kOnBothOperands, ground, onSpatial, 0, 0), Tarn::eOk);
    expectPoints(onSpatial, {{2, 0, 1}, {2, 4, 3}}, "on the spatial spline");
    KoGePoint3dArray onHigh;
    ASSERT_EQ(high->intersectWith(spatial.get(), KoDb::kOnBothOperands, ground, onHigh, 0, 0), Tarn::eOk);
    expectPoints(onHigh, {{2, 0, 10}, {2, 4, 10}}, "on the straight spline");

    // Seen edge-on, a flat spline meets through its projection too.
    const auto upright = corner({{2, -1, 0}, {2, 1, 3}, {2, 5, 0}});
    KoGePoint3dArray crossing;
    ASSERT_EQ(upright->intersectWith(spatial.get(), KoDb::kOnBothOperands, ground, crossing, 0, 0), Tarn::eOk);
    expectPoints(crossing, {{2, 0, 1.5}, {2, 4, 0.75}}, "edge-on");
}

TEST_F(HeldByModeler, LinePiecesMeetTheSplineAlongTheNormal)
{
    const KoGePlane ground(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis);
    const auto spline = corner({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    const KoDbLine line({2, -1, 5}, {2, 1, 5});
    const KoDbLine shortLine({2, 1, 5}, {2, 2, 5});
    const KoDbPoint point({4, 2, 7});
    const KoDbPoint offCurve({3, 2, 7});
    KoDbXline across;
    ASSERT_EQ(across.setBasePoint({1, 3, 3}), Tarn::eOk);
    ASSERT_EQ(across.setUnitDir({1, 0, 0}), Tarn::eOk);
    KoDbRay towards;
    ASSERT_EQ(towards.setBasePoint({5, 1, 3}), Tarn::eOk);
    ASSERT_EQ(towards.setUnitDir({-1, 0, 0}), Tarn::eOk);
    KoDbRay away;
    ASSERT_EQ(away.setBasePoint({5, 1, 3}), Tarn::eOk);
    ASSERT_EQ(away.setUnitDir({1, 0, 0}), Tarn::eOk);
    const KoDbCircle circle({4, 0, 9}, KoGeVector3d::kZAxis, 1.0);
    const KoDbArc arc({4, 0, 9}, KoGeVector3d::kZAxis, 1.0, 0.75 * kPi, 1.25 * kPi);
    const KoDbEllipse ellipse({4, 2, 5}, KoGeVector3d::kZAxis, {1, 0, 0}, 0.5);
    // A kind that the spline does not know answers itself, and its points are brought onto the spline.
    KoDbPolyline polyline;
    ASSERT_EQ(polyline.addVertexAt(0, KoGePoint2d(1, 1)), Tarn::eOk);
    ASSERT_EQ(polyline.addVertexAt(1, KoGePoint2d(5, 1)), Tarn::eOk);
    ASSERT_EQ(polyline.addVertexAt(2, KoGePoint2d(5, 3)), Tarn::eOk);
    ASSERT_EQ(polyline.addVertexAt(3, KoGePoint2d(2, 3)), Tarn::eOk);
    polyline.setElevation(6.0);
    struct Case
    {
        const char* what;
        const KoDbEntity* other;
        KoDb::Intersect type;
        std::vector<KoGePoint3d> want;
    };
    const Case cases[] = {
        {"line", &line, KoDb::kOnBothOperands, {{2, 0, 0}}},
        {"short line", &shortLine, KoDb::kOnBothOperands, {}},
        {"short line extended", &shortLine, KoDb::kExtendArg, {{2, 0, 0}}},
        {"point", &point, KoDb::kOnBothOperands, {{4, 2, 0}}},
        {"point off the curve", &offCurve, KoDb::kOnBothOperands, {}},
        {"construction line", &across, KoDb::kOnBothOperands, {{4, 3, 0}}},
        {"ray towards", &towards, KoDb::kOnBothOperands, {{4, 1, 0}}},
        {"ray away", &away, KoDb::kOnBothOperands, {}},
        {"ray away extended", &away, KoDb::kExtendArg, {{4, 1, 0}}},
        {"circle", &circle, KoDb::kOnBothOperands, {{3, 0, 0}, {4, 1, 0}}},
        {"arc", &arc, KoDb::kOnBothOperands, {{3, 0, 0}}},
        {"ellipse", &ellipse, KoDb::kOnBothOperands, {{4, 1.5, 0}, {4, 2.5, 0}}},
        {"polyline", &polyline, KoDb::kOnBothOperands, {{4, 1, 0}, {4, 3, 0}}},
    };
    for (const Case& c : cases) {
        KoGePoint3dArray found;
        found.append(KoGePoint3d(-7, -7, -7)); // what the caller had stays
        ASSERT_EQ(spline->intersectWith(c.other, c.type, ground, found, 0, 0), Tarn::eOk) << c.what;
        ASSERT_GE(found.length(), 1) << c.what;
        EXPECT_TRUE(found[0].isEqualTo({-7, -7, -7})) << c.what;
        found.removeAt(0);
        const std::vector<KoGePoint3d> got = sorted(found);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_LT(got[i].distanceTo(c.want[i]), 1e-7) << c.what << ' ' << got[i].x << ' ' << got[i].y;
    }
}

TEST_F(HeldByModeler, NothingMeetsWhereTheCurvesDoNot)
{
    const KoGePlane ground(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis);
    const auto straight = corner({{0, 0, 0}, {4, 0, 0}});
    const auto spline = corner({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    // The spline is itself the line seen along the normal: no points, and no failure.
    const KoDbLine same({0, 0, 3}, {4, 0, 3});
    const KoDbLine reversed({4, 0, 3}, {0, 0, 3});
    // Parallel pieces and curves never meet.
    const KoDbLine parallel({0, 1, 0}, {3, 1, 0});
    const auto shifted = corner({{0, -1, 2}, {5, -1, 2}, {5, 4, 2}});
    for (const KoDbEntity* other : std::initializer_list<const KoDbEntity*>{&same, &reversed}) {
        KoGePoint3dArray found;
        EXPECT_EQ(straight->intersectWith(other, KoDb::kOnBothOperands, ground, found, 0, 0), Tarn::eOk);
        EXPECT_EQ(found.length(), 0);
    }
    for (const KoDbEntity* other : std::initializer_list<const KoDbEntity*>{&parallel, shifted.get()}) {
        KoGePoint3dArray found;
        EXPECT_EQ(spline->intersectWith(other, KoDb::kOnBothOperands, ground, found, 0, 0), Tarn::eOk);
        EXPECT_EQ(found.length(), 0);
    }
}

TEST_F(HeldByModeler, ABreakOrANullSplineFails)
{
    const KoGePlane ground(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis);
    const auto spline = corner({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    const KoDbLine line({2, -1, 5}, {2, 1, 5});
    std::uint32_t& word = *kodbCurrentGlobals(&mHost)->interruptWord();
    const std::uint32_t before = word;
    word |= KoDbGlobals::kInterruptsAllowed;
    mHost.requestBreak();
    KoGePoint3dArray found;
    EXPECT_EQ(spline->intersectWith(&line, KoDb::kOnBothOperands, ground, found, 0, 0), Tarn::eGeneralModelingFailure);
    EXPECT_NE(word & KoDbGlobals::kInterrupted, 0u);
    mHost.requestBreak(false);
    word = before;
    EXPECT_EQ(found.length(), 0);
}

} // namespace
