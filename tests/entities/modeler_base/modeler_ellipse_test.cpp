// An ellipse made while the document keeps new curves in the modeler: the modeler holds its curve and answers
// its geometry.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/entities/splines/fillet.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/curves/round/ellipse_imp.h"
#include "entities/modeler_base/fixture/fixture_door.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/spline_imp.h"
#include "support/recording_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

namespace {

constexpr double kPi = std::numbers::pi;

void expectPoint(const KoGePoint3d& point, double x, double y, double z)
{
    EXPECT_TRUE(point.isEqualTo({x, y, z})) << point.x << ' ' << point.y << ' ' << point.z;
}

// The document's setting for the time of a test.
class ModelerSetting
{
public:
    explicit ModelerSetting(kodb::test::TestHost& host) : mGlobals(kodbCurrentGlobals(&host))
    {
        mGlobals->setModelerSetting(1);
    }
    ~ModelerSetting() { mGlobals->setModelerSetting(0); }

private:
    KoDbGlobals* mGlobals;
};

TEST(ModelerEllipse, TheModelerHoldsTheCurveAndAnswersItsGeometry)
{
    kodb::test::ObjectModelerHost host;
    kodb::test::ModelerFixture fixture;
    fixture.failRegistration(0);
    ASSERT_GT(kodbModelerStart(), 0u);
    ModelerSetting setting(host);
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    // The curve goes back to the modeler before the modeler goes.
    auto ellipseOwner =
        std::make_unique<KoDbEllipse>(KoGePoint3d(1, 2, 0), KoGeVector3d::kZAxis, KoGeVector3d(3, 0, 0), 0.5, 0.0, kPi);
    KoDbEllipse& ellipse = *ellipseOwner;
    const auto* imp = static_cast<const KoDbImpEllipse*>(ellipse.imp());
    ASSERT_TRUE(imp->modelerEnabled());
    ASSERT_FALSE(ellipse.isNull());
    EXPECT_EQ(imp->curve(), nullptr); // no curve of the geometry library
    const int before = fixture.calls();
    EXPECT_DOUBLE_EQ(ellipse.radiusRatio(), 0.5);
    EXPECT_TRUE(ellipse.minorAxis().isEqualTo({0, 1.5, 0}));
    EXPECT_GT(fixture.calls(), before);
    KoGePoint3d start;
    KoGePoint3d end;
    ASSERT_EQ(ellipse.getStartPoint(start), Tarn::eOk);
    ASSERT_EQ(ellipse.getEndPoint(end), Tarn::eOk);
    expectPoint(start, 4, 2, 0);
    expectPoint(end, -2, 2, 0);
    EXPECT_FALSE(ellipse.isClosed());

    // The setters go to the modeler's curve.
    ASSERT_EQ(ellipse.setEndParam(kPi / 2), Tarn::eOk);
    double param = 0.0;
    ASSERT_EQ(ellipse.getEndParam(param), Tarn::eOk);
    EXPECT_DOUBLE_EQ(param, kPi / 2);
    ASSERT_EQ(ellipse.getEndPoint(end), Tarn::eOk);
    expectPoint(end, 1, 3.5, 0);
    ASSERT_EQ(ellipse.setRadiusRatio(0.25), Tarn::eOk);
    EXPECT_DOUBLE_EQ(ellipse.radiusRatio(), 0.25);
    ASSERT_EQ(ellipse.setCenter({0, 0, 0}), Tarn::eOk);
    EXPECT_TRUE(imp->modelerEnabled());
    ASSERT_EQ(ellipse.getStartPoint(start), Tarn::eOk);
    expectPoint(start, 3, 0, 0);
    KoGePoint3d center;
    KoGeVector3d normal;
    KoGeVector3d major;
    double ratio = 0.0;
    double s = 0.0;
    double e = 0.0;
    ASSERT_EQ(ellipse.getParameters(center, normal, major, ratio, s, e), Tarn::eOk);
    EXPECT_DOUBLE_EQ(ratio, 0.25);
    EXPECT_DOUBLE_EQ(e, kPi / 2);

    // Its image on a plane is again a curve of the modeler, whatever the document's setting now.
    {
        globals->setModelerSetting(0);
        KoDbCurve* image = nullptr;
        ASSERT_EQ(ellipse.getOrthoProjectedCurve(KoGePlane(KoGePoint3d(0, 0, -1), KoGeVector3d::kZAxis), image),
                  Tarn::eOk);
        const std::unique_ptr<KoDbCurve> owned(image);
        globals->setModelerSetting(1);
        const KoDbEllipse* flat = KoDbEllipse::cast(image);
        ASSERT_NE(flat, nullptr);
        EXPECT_TRUE(static_cast<const KoDbImpEllipse*>(flat->imp())->modelerEnabled());
        expectPoint(flat->center(), 0, 0, -1);
        EXPECT_DOUBLE_EQ(flat->radiusRatio(), 0.25);
    }

    // A stretch of the curve's end point reshapes the modeler's curve, which stays the modeler's.
    KoArray<std::int32_t> endGrip;
    endGrip.append(3);
    ASSERT_EQ(ellipse.moveStretchPointsAt(endGrip, {0, 0.25, 0}), Tarn::eOk);
    EXPECT_TRUE(imp->modelerEnabled());
    EXPECT_EQ(imp->curve(), nullptr);
    ellipseOwner.reset();
    // The library's own use, which the first curve of the modeler took, and the test's.
    kodb::modelerEnd();
    (void)kodbModelerEnd();
}

// A fillet with a curve that the modeler holds is the modeler's: the other curve goes into the modeler for the
// call, and the parameters and sides come back on the curves as given.
TEST(ModelerEllipse, AFilletWithAModelerCurveIsTheModelers)
{
    kodb::test::ObjectModelerHost host;
    kodb::test::ModelerFixture fixture;
    fixture.failRegistration(0);
    ASSERT_GT(kodbModelerStart(), 0u);
    auto ellipse = std::make_unique<std::optional<KoDbEllipse>>();
    {
        ModelerSetting setting(host);
        ellipse->emplace(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 1.0, 0.0, kPi);
    }
    const KoDbEllipse& upper = **ellipse;
    ASSERT_TRUE(static_cast<const KoDbImpEllipse*>(upper.imp())->modelerEnabled());
    const KoDbLine below(KoGePoint3d(-5, -1, 0), KoGePoint3d(5, -1, 0));
    const KoDbCurve* const curves[2] = {&upper, &below};
    const KoGePoint3d picks[2] = {KoGePoint3d(0, 2, 0), KoGePoint3d(1, -1, 0)};
    std::int32_t sides[2] = {7, 7};
    double params[2] = {0.0, 0.0};
    KoGePoint3d arc[3];
    const int before = fixture.fillet().calls;
    ASSERT_EQ(filletCurves(curves, picks, 0.5, sides, params, arc), Tarn::eOk);
    const kodb::test::ModelerFixture::Fillet call = fixture.fillet();
    EXPECT_EQ(call.calls, before + 1);
    EXPECT_DOUBLE_EQ(call.seeds[0], kPi / 2);
    EXPECT_DOUBLE_EQ(call.radius, 0.5);
    EXPECT_DOUBLE_EQ(std::fabs(call.normal[2]), 1.0);
    EXPECT_GE(call.secondPoints, 2); // the line went into the modeler
    expectPoint(arc[0], 10.5, 0, 0);
    expectPoint(arc[1], 10 + 0.5 * std::cos(kPi / 4), 0.5 * std::sin(kPi / 4), 0);
    expectPoint(arc[2], 10, 0.5, 0);
    EXPECT_NEAR(params[0], kPi / 2, 1e-9);
    EXPECT_NEAR(params[1], 6.0, 1e-6); // the line's own parameter of its point of tangency
    // The fillet runs from the line to the ellipse, against the ellipse's direction and square to the line's.
    EXPECT_EQ(sides[0], 1);
    EXPECT_EQ(sides[1], 0);

    // No fillet found, and curves in no common plane, leave the sides and points as they were.
    sides[0] = sides[1] = 7;
    arc[0] = KoGePoint3d(-1, -1, -1);
    EXPECT_EQ(filletCurves(curves, picks, 200.0, sides, params, arc), Tarn::eGeneralModelingFailure);
    const KoDbLine across(KoGePoint3d(0, -1, -3), KoGePoint3d(0, -1, 3));
    const KoDbCurve* const apart[2] = {&across, &upper};
    const KoGePoint3d otherPicks[2] = {KoGePoint3d(0, -1, 0), KoGePoint3d(0, 2, 0)};
    const int calls = fixture.fillet().calls;
    EXPECT_EQ(filletCurves(apart, otherPicks, 0.5, sides, params, arc), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(fixture.fillet().calls, calls);
    EXPECT_EQ(sides[0], 7);
    EXPECT_EQ(sides[1], 7);
    expectPoint(arc[0], -1, -1, -1);
    ellipse.reset();
    kodb::modelerEnd();
    (void)kodbModelerEnd();
}

// The spline of a spline keeps the form of its curve when the document's setting has changed since.
TEST(ModelerEllipse, ASplineCopyKeepsTheFormOfItsCurve)
{
    kodb::test::ObjectModelerHost host;
    kodb::test::ModelerFixture fixture;
    fixture.failRegistration(0);
    ASSERT_GT(kodbModelerStart(), 0u);
    KoGePoint3dArray control;
    control.append({0, 0, 0});
    control.append({4, 0, 0});
    control.append({4, 4, 0});
    KoGeDoubleArray knots;
    for (const double k : {0.0, 0.0, 1.0, 2.0, 2.0})
        knots.append(k);
    auto held = std::make_unique<std::optional<KoDbSpline>>();
    {
        ModelerSetting setting(host);
        held->emplace(1, false, false, false, control, knots, KoGeDoubleArray());
    }
    auto plain = std::make_unique<KoDbSpline>(1, false, false, false, control, knots, KoGeDoubleArray());
    ASSERT_TRUE(static_cast<const KoDbImpSpline*>((*held)->imp())->modelerEnabled());
    KoDbSpline* copy = nullptr;
    ASSERT_EQ((*held)->getSpline(copy), Tarn::eOk);
    std::unique_ptr<KoDbSpline> owned(copy);
    const auto* imp = static_cast<const KoDbImpSpline*>(copy->imp());
    EXPECT_TRUE(imp->modelerEnabled());
    ASSERT_NE(imp->entity(), nullptr);
    EXPECT_EQ(fixture.points(reinterpret_cast<const BODY*>(imp->entity())).size(), 3u);
    {
        ModelerSetting setting(host);
        KoDbSpline* other = nullptr;
        ASSERT_EQ(plain->getSpline(other), Tarn::eOk);
        const std::unique_ptr<KoDbSpline> second(other);
        EXPECT_FALSE(static_cast<const KoDbImpSpline*>(other->imp())->modelerEnabled());
        KoGePoint3d end;
        ASSERT_EQ(other->getEndPoint(end), Tarn::eOk);
        expectPoint(end, 4, 4, 0);
    }
    owned.reset();
    held.reset();
    kodb::modelerEnd();
    (void)kodbModelerEnd();
}

// A tilted half ellipse that the modeler holds beside its twin of the geometry library: every answer of the
// curve protocol comes from the modeler's entries and agrees with the twin's.
class ModelerEllipseTwins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.failRegistration(0);
        ASSERT_GT(kodbModelerStart(), 0u);
        {
            ModelerSetting setting(host);
            held.emplace(kCenter, kNormal, KoGeVector3d(3, 0, 0), 0.5, 0.0, kPi);
        }
        twin.emplace(kCenter, kNormal, KoGeVector3d(3, 0, 0), 0.5, 0.0, kPi);
        ASSERT_TRUE(imp(*held)->modelerEnabled());
        ASSERT_FALSE(imp(*twin)->modelerEnabled());
        ASSERT_EQ(imp(*held)->curve(), nullptr);
    }
    void TearDown() override
    {
        held.reset();
        twin.reset();
        kodb::modelerEnd();
        (void)kodbModelerEnd();
    }
    static const KoDbImpEllipse* imp(const KoDbEllipse& e) { return static_cast<const KoDbImpEllipse*>(e.imp()); }
    // Runs the query on both and expects the modeler's entry to have been asked for the held one.
    template <typename Query>
    void expectAsked(int entry, Query query)
    {
        const int before = fixture.entryCalls(entry);
        query(*held);
        EXPECT_GT(fixture.entryCalls(entry), before) << "entry " << entry;
    }

    static inline const KoGePoint3d kCenter{1, 2, 0};
    static inline const KoGeVector3d kNormal{0, -0.6, 0.8};
    kodb::test::ObjectModelerHost host;
    kodb::test::ModelerFixture fixture;
    std::optional<KoDbEllipse> held;
    std::optional<KoDbEllipse> twin;
};

void expectNear(const KoGePoint3d& a, const KoGePoint3d& b, double tolerance = 1e-9)
{
    EXPECT_LE(a.distanceTo(b), tolerance)
        << a.x << ' ' << a.y << ' ' << a.z << " against " << b.x << ' ' << b.y << ' ' << b.z;
}

TEST_F(ModelerEllipseTwins, PointsParametersLengthsAndDerivativesComeFromTheModeler)
{
    KoGePoint3d p;
    KoGePoint3d q;
    expectAsked(192, [&](const KoDbEllipse& e) { ASSERT_EQ(e.getPointAtParam(1.0, p), Tarn::eOk); });
    ASSERT_EQ(twin->getPointAtParam(1.0, q), Tarn::eOk);
    expectNear(p, q);
    expectAsked(192, [&](const KoDbEllipse& e) { ASSERT_EQ(e.getEndPoint(p), Tarn::eOk); });
    ASSERT_EQ(twin->getEndPoint(q), Tarn::eOk);
    expectNear(p, q);

    KoGeVector3d d;
    KoGeVector3d dd;
    for (const double t : {0.3, 2.5}) {
        expectAsked(192, [&](const KoDbEllipse& e) { ASSERT_EQ(e.getSecondDeriv(t, d), Tarn::eOk); });
        ASSERT_EQ(twin->getSecondDeriv(t, dd), Tarn::eOk);
        EXPECT_TRUE(d.isEqualTo(dd));
        ASSERT_EQ(held->getFirstDeriv(t, d), Tarn::eOk);
        ASSERT_EQ(twin->getFirstDeriv(t, dd), Tarn::eOk);
        EXPECT_TRUE(d.isEqualTo(dd));
    }

    // The parameter of a point is the modeler's closest point; a point 2e-6 off the curve is refused.
    ASSERT_EQ(twin->getPointAtParam(2.0, q), Tarn::eOk);
    double param = 0.0;
    expectAsked(122, [&](const KoDbEllipse& e) { ASSERT_EQ(e.getParamAtPoint(q, param), Tarn::eOk); });
    EXPECT_NEAR(param, 2.0, 1e-9);
    EXPECT_EQ(held->getParamAtPoint(q + kNormal * 2e-6, param), Tarn::eGeneralModelingFailure);

    double length = 0.0;
    double twinLength = 0.0;
    expectAsked(205, [&](const KoDbEllipse& e) { ASSERT_EQ(e.getDistAtParam(2.0, length), Tarn::eOk); });
    ASSERT_EQ(twin->getDistAtParam(2.0, twinLength), Tarn::eOk);
    EXPECT_NEAR(length, twinLength, 1e-9);
    // A length beyond the half ellipse still finds its parameter, measured over the full turn, and the arc
    // keeps its range.
    double whole = 0.0;
    ASSERT_EQ(twin->getDistAtParam(kPi, whole), Tarn::eOk);
    for (const double dist : {twinLength, whole * 1.5}) {
        double twinParam = 0.0;
        expectAsked(204, [&](const KoDbEllipse& e) { ASSERT_EQ(e.getParamAtDist(dist, param), Tarn::eOk); });
        ASSERT_EQ(twin->getParamAtDist(dist, twinParam), Tarn::eOk);
        EXPECT_NEAR(param, twinParam, 1e-9);
    }
    EXPECT_GT(param, kPi);
    double end = 0.0;
    ASSERT_EQ(held->getEndParam(end), Tarn::eOk);
    EXPECT_DOUBLE_EQ(end, kPi);

    // Extending to a point of the rest of the ellipse finds it on the modeler's full curve.
    KoGePoint3d beyond;
    ASSERT_EQ(twin->getPointAtParam(4.0, beyond), Tarn::eOk);
    expectAsked(122, [&](KoDbEllipse& e) { ASSERT_EQ(e.extend(false, beyond), Tarn::eOk); });
    ASSERT_EQ(held->getEndParam(end), Tarn::eOk);
    EXPECT_NEAR(end, 4.0, 1e-9);
    EXPECT_EQ(held->extend(false, beyond + kNormal), Tarn::eInvalidInput);
    ASSERT_EQ(held->setEndParam(kPi), Tarn::eOk);

    double area = 0.0;
    double twinArea = 0.0;
    expectAsked(206, [&](const KoDbEllipse& e) { ASSERT_EQ(e.getArea(area), Tarn::eOk); });
    ASSERT_EQ(twin->getArea(twinArea), Tarn::eOk);
    EXPECT_NEAR(area, twinArea, 1e-9);
}

TEST_F(ModelerEllipseTwins, ExtentsClosestPointsAndSnapsComeFromTheModeler)
{
    KoDbExtents box;
    KoDbExtents twinBox;
    expectAsked(184, [&](const KoDbEllipse& e) { ASSERT_EQ(e.getGeomExtents(box), Tarn::eOk); });
    ASSERT_EQ(twin->getGeomExtents(twinBox), Tarn::eOk);
    expectNear(box.minPoint(), twinBox.minPoint());
    expectNear(box.maxPoint(), twinBox.maxPoint());

    // Beyond the arc's end the nearest point is the end; with extend it lies on the rest of the ellipse.
    const KoGePoint3d below = kCenter + KoGeVector3d(0.5, -0.8, -0.6) * 2.0;
    KoGePoint3d p;
    KoGePoint3d q;
    for (const bool extend : {false, true}) {
        expectAsked(122, [&](const KoDbEllipse& e) { ASSERT_EQ(e.getClosestPointTo(below, p, extend), Tarn::eOk); });
        ASSERT_EQ(twin->getClosestPointTo(below, q, extend), Tarn::eOk);
        expectNear(p, q, 1e-8);
    }
    double param = 0.0;
    ASSERT_EQ(held->getEndParam(param), Tarn::eOk);
    EXPECT_DOUBLE_EQ(param, kPi);

    const KoGeMatrix3d view = KoGeMatrix3d::kIdentity;
    const KoGePoint3d pick = kCenter + KoGeVector3d(1, 1.2, 0.9);
    // The middle lies at half the length, not at the middle parameter.
    const int rows[] = {KoDb::kOsModeMid,  KoDb::kOsModeEnd, KoDb::kOsModeNear,
                        KoDb::kOsModeQuad, KoDb::kOsModeCen, KoDb::kOsModePerp};
    for (const int mode : rows) {
        KoGePoint3dArray snaps;
        KoGePoint3dArray twinSnaps;
        KoArray<std::int32_t> ids;
        ASSERT_EQ(held->getOsnapPoints(mode, 0, pick, pick, view, snaps, ids), Tarn::eOk) << mode;
        ASSERT_EQ(twin->getOsnapPoints(mode, 0, pick, pick, view, twinSnaps, ids), Tarn::eOk) << mode;
        ASSERT_EQ(snaps.length(), twinSnaps.length()) << mode;
        for (int i = 0; i < snaps.length(); ++i)
            expectNear(snaps[i], twinSnaps[i], 1e-7);
    }
    // The modeler draws it as modeler geometry, from its start to its end; the library takes no samples.
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    kodb::test::RecordingDraw draw;
    const int evaluations = fixture.entryCalls(192);
    expectAsked(127, [&](KoDbEllipse& e) { EXPECT_TRUE(e.worldDraw(&draw)); });
    host.setWorkingDatabase(nullptr);
    EXPECT_EQ(fixture.entryCalls(192), evaluations);
    ASSERT_EQ(draw.lines().size(), 1u);
    KoGePoint3d start;
    KoGePoint3d end;
    ASSERT_EQ(twin->getStartPoint(start), Tarn::eOk);
    ASSERT_EQ(twin->getEndPoint(end), Tarn::eOk);
    EXPECT_EQ(draw.lines()[0].rfind("polyline", 0), 0u) << draw.lines()[0];
    EXPECT_NE(draw.lines()[0].find(kodb::test::describe(start)), std::string::npos) << draw.lines()[0];
    EXPECT_NE(draw.lines()[0].find(kodb::test::describe(end)), std::string::npos) << draw.lines()[0];

    // On an arc that is not symmetric the middle lies at half the length, not at the middle parameter.
    ASSERT_EQ(held->setEndParam(2.0), Tarn::eOk);
    KoGePoint3dArray middle;
    KoArray<std::int32_t> ids;
    expectAsked(204, [&](const KoDbEllipse& e) {
        ASSERT_EQ(e.getOsnapPoints(KoDb::kOsModeMid, 0, pick, pick, view, middle, ids), Tarn::eOk);
    });
    ASSERT_EQ(middle.length(), 1);
    KoGePoint3d atMiddleParam;
    ASSERT_EQ(held->getPointAtParam(1.0, atMiddleParam), Tarn::eOk);
    EXPECT_GT(middle[0].distanceTo(atMiddleParam), 0.1);
    double toMiddle = 0.0;
    double length = 0.0;
    ASSERT_EQ(held->getDistAtPoint(middle[0], toMiddle), Tarn::eOk);
    ASSERT_EQ(held->getDistAtParam(2.0, length), Tarn::eOk);
    EXPECT_NEAR(toMiddle, length / 2, 1e-9);
}

// The grips are the modeler's defining points (entry 187), and quadrant grips set the radii through its axis
// entries (67 and 68).
TEST_F(ModelerEllipseTwins, GripsComeFromTheModeler)
{
    const auto expectSameGrips = [&](const KoDbEllipse& a, const KoDbEllipse& b) {
        KoGePoint3dArray grips;
        KoGePoint3dArray twinGrips;
        KoArray<std::int32_t> modes;
        KoArray<std::int32_t> ids;
        expectAsked(187, [&](const KoDbEllipse&) { ASSERT_EQ(a.getGripPoints(grips, modes, ids), Tarn::eOk); });
        ASSERT_EQ(b.getGripPoints(twinGrips, modes, ids), Tarn::eOk);
        ASSERT_EQ(grips.length(), twinGrips.length());
        for (int i = 0; i < grips.length(); ++i)
            expectNear(grips[i], twinGrips[i]);
    };
    expectSameGrips(*held, *twin);

    std::optional<KoDbEllipse> full;
    {
        ModelerSetting setting(host);
        full.emplace(kCenter, kNormal, KoGeVector3d(3, 0, 0), 0.5, 0.0, 2 * kPi);
    }
    KoDbEllipse fullTwin(kCenter, kNormal, KoGeVector3d(3, 0, 0), 0.5, 0.0, 2 * kPi);
    ASSERT_TRUE(imp(*full)->modelerEnabled());
    expectSameGrips(*full, fullTwin);
    const KoGeVector3d minorDirection = kNormal.crossProduct(KoGeVector3d::kXAxis);
    struct Drag
    {
        std::int32_t grip;
        KoGeVector3d offset;
    };
    // Out along the major axis, then the minor one, then the minor past the major, which turns the axes.
    for (const Drag& drag :
         {Drag{1, KoGeVector3d(1, 0, 0)}, Drag{3, minorDirection * 0.5}, Drag{4, minorDirection * -4.0}}) {
        KoArray<std::int32_t> grip;
        grip.append(drag.grip);
        ASSERT_EQ(full->moveGripPointsAt(grip, drag.offset), Tarn::eOk);
        ASSERT_EQ(fullTwin.moveGripPointsAt(grip, drag.offset), Tarn::eOk);
        EXPECT_TRUE(full->majorAxis().isEqualTo(fullTwin.majorAxis())) << drag.grip;
        EXPECT_TRUE(full->minorAxis().isEqualTo(fullTwin.minorAxis())) << drag.grip;
        EXPECT_NEAR(full->radiusRatio(), fullTwin.radiusRatio(), 1e-12) << drag.grip;
        expectSameGrips(*full, fullTwin);
    }
    EXPECT_GT(fixture.entryCalls(68), 0);
}

// The modeler moves its curve (entry 52); under a rotation and a scaling that is not uniform it stays the image of
// the twin's.
TEST_F(ModelerEllipseTwins, TransformsGoToTheModeler)
{
    const KoGeMatrix3d transform = KoGeMatrix3d::translation(KoGeVector3d(5, -1, 2)) *
                                   KoGeMatrix3d::rotation(0.7, KoGeVector3d(1, 1, 0).normal(), KoGePoint3d::kOrigin) *
                                   KoGeMatrix3d::scaling(2.0, KoGePoint3d(1, 0, 0));
    KoGeMatrix3d stretch = KoGeMatrix3d::kIdentity;
    stretch(1, 1) = 3.0;
    for (const KoGeMatrix3d& m : {transform, stretch * transform}) {
        ASSERT_EQ(held->transformBy(m), Tarn::eOk);
        ASSERT_EQ(twin->transformBy(m), Tarn::eOk);
        ASSERT_TRUE(imp(*held)->modelerEnabled());
        KoGePoint3d p;
        KoGePoint3d q;
        ASSERT_EQ(held->getStartPoint(p), Tarn::eOk);
        ASSERT_EQ(twin->getStartPoint(q), Tarn::eOk);
        expectNear(p, q, 1e-8);
        ASSERT_EQ(held->getEndPoint(p), Tarn::eOk);
        ASSERT_EQ(twin->getEndPoint(q), Tarn::eOk);
        expectNear(p, q, 1e-8);
        double s = 0.0;
        double e = 0.0;
        ASSERT_EQ(held->getStartParam(s), Tarn::eOk);
        ASSERT_EQ(held->getEndParam(e), Tarn::eOk);
        for (const double along : {0.25, 0.5, 0.75}) {
            ASSERT_EQ(held->getPointAtParam(s + along * (e - s), p), Tarn::eOk);
            ASSERT_EQ(twin->getClosestPointTo(p, q), Tarn::eOk);
            expectNear(p, q, 1e-8);
        }
        EXPECT_NEAR(held->radiusRatio(), twin->radiusRatio(), 1e-12);
    }
}

// Intersections with a line, a circle and an ellipse of the geometry library go to the modeler's entries; an
// extended ellipse meets them on its whole turn.
TEST_F(ModelerEllipseTwins, IntersectionsComeFromTheModeler)
{
    KoGePoint3d a;
    KoGePoint3d b;
    ASSERT_EQ(twin->getPointAtParam(0.5, a), Tarn::eOk);
    ASSERT_EQ(twin->getPointAtParam(-0.7, b), Tarn::eOk);
    // The chord from a point of the arc to a point of the part beyond it, and a little longer.
    const KoDbLine chord(a + (a - b) * 0.1, b + (b - a) * 0.1);
    const std::unique_ptr<KoDbEllipse> other = std::make_unique<KoDbEllipse>(
        kCenter + KoGeVector3d(1, 0, 0), kNormal, KoGeVector3d(0, 0.8, 0.6), 0.6, 0.0, 2 * kPi);
    const KoDbCircle circle(kCenter, kNormal, 2.0);
    struct Row
    {
        const KoDbEntity* other;
        int entry;
        KoDb::Intersect type;
    };
    const Row rows[] = {{&chord, 72, KoDb::kOnBothOperands},       {&chord, 72, KoDb::kExtendThis},
                        {&circle, 180, KoDb::kOnBothOperands},     {&circle, 180, KoDb::kExtendBoth},
                        {other.get(), 186, KoDb::kOnBothOperands}, {other.get(), 186, KoDb::kExtendThis}};
    std::size_t found[2] = {};
    for (const Row& row : rows) {
        KoGePoint3dArray points;
        KoGePoint3dArray twinPoints;
        expectAsked(row.entry, [&](const KoDbEllipse& e) {
            ASSERT_EQ(e.intersectWith(row.other, row.type, points, 0, 0), Tarn::eOk);
        });
        ASSERT_EQ(twin->intersectWith(row.other, row.type, twinPoints, 0, 0), Tarn::eOk);
        ASSERT_EQ(points.length(), twinPoints.length()) << row.entry << ' ' << row.type;
        for (int i = 0; i < points.length(); ++i) {
            double nearest = 1e300;
            for (int j = 0; j < twinPoints.length(); ++j)
                nearest = std::min(nearest, points[i].distanceTo(twinPoints[j]));
            EXPECT_LE(nearest, 1e-7) << row.entry << ' ' << row.type;
        }
        found[row.type == KoDb::kOnBothOperands ? 0 : 1] += static_cast<std::size_t>(points.length());
    }
    EXPECT_GT(found[1], found[0]); // the extended ellipse meets more
    double end = 0.0;
    ASSERT_EQ(held->getEndParam(end), Tarn::eOk);
    EXPECT_DOUBLE_EQ(end, kPi);
}

// The modeler projects its curve: seen edge-on it is a line segment (entries 199 and 202), else again an ellipse
// of the modeler; the pieces of a split add up to the whole.
TEST_F(ModelerEllipseTwins, ProjectionsAndPiecesComeFromTheModeler)
{
    const KoGePlane edgeOn(KoGePoint3d(-5, 0, 0), KoGeVector3d::kXAxis);
    KoDbCurve* image = nullptr;
    KoDbCurve* twinImage = nullptr;
    expectAsked(199, [&](const KoDbEllipse& e) { ASSERT_EQ(e.getOrthoProjectedCurve(edgeOn, image), Tarn::eOk); });
    const std::unique_ptr<KoDbCurve> ownedImage(image);
    ASSERT_EQ(twin->getOrthoProjectedCurve(edgeOn, twinImage), Tarn::eOk);
    const std::unique_ptr<KoDbCurve> ownedTwin(twinImage);
    EXPECT_GT(fixture.entryCalls(202), 0);
    const KoDbLine* line = KoDbLine::cast(image);
    const KoDbLine* twinLine = KoDbLine::cast(twinImage);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(twinLine, nullptr);
    const bool same = line->startPoint().distanceTo(twinLine->startPoint()) < 1e-9;
    expectNear(line->startPoint(), same ? twinLine->startPoint() : twinLine->endPoint());
    expectNear(line->endPoint(), same ? twinLine->endPoint() : twinLine->startPoint());

    const KoGePlane floor(KoGePoint3d(0, 0, -1), KoGeVector3d::kZAxis);
    KoDbCurve* flat = nullptr;
    KoDbCurve* twinFlat = nullptr;
    expectAsked(66, [&](const KoDbEllipse& e) { ASSERT_EQ(e.getOrthoProjectedCurve(floor, flat), Tarn::eOk); });
    const std::unique_ptr<KoDbCurve> ownedFlat(flat);
    ASSERT_EQ(twin->getOrthoProjectedCurve(floor, twinFlat), Tarn::eOk);
    const std::unique_ptr<KoDbCurve> ownedTwinFlat(twinFlat);
    const KoDbEllipse* flatEllipse = KoDbEllipse::cast(flat);
    ASSERT_NE(flatEllipse, nullptr);
    EXPECT_TRUE(imp(*flatEllipse)->modelerEnabled());
    for (const double along : {0.0, 0.5, 1.0}) {
        KoGePoint3d p;
        KoGePoint3d q;
        double s = 0.0;
        double e = 0.0;
        ASSERT_EQ(flat->getStartParam(s), Tarn::eOk);
        ASSERT_EQ(flat->getEndParam(e), Tarn::eOk);
        ASSERT_EQ(flat->getPointAtParam(s + along * (e - s), p), Tarn::eOk);
        ASSERT_EQ(twinFlat->getStartParam(s), Tarn::eOk);
        ASSERT_EQ(twinFlat->getEndParam(e), Tarn::eOk);
        ASSERT_EQ(twinFlat->getPointAtParam(s + along * (e - s), q), Tarn::eOk);
        expectNear(p, q, 1e-8);
    }
    // Along a direction in the ellipse's plane there is no image.
    EXPECT_EQ(held->getProjectedCurve(floor, KoGeVector3d::kXAxis, image), Tarn::eGeneralModelingFailure);

    // Its spline is the modeler's too.
    KoDbSpline* spline = nullptr;
    ASSERT_EQ(held->getSpline(spline), Tarn::eOk);
    const std::unique_ptr<KoDbSpline> ownedSpline(spline);
    EXPECT_TRUE(static_cast<const KoDbImpSpline*>(spline->imp())->modelerEnabled());
    KoGePoint3d splineEnd;
    KoGePoint3d twinEnd;
    ASSERT_EQ(spline->getEndPoint(splineEnd), Tarn::eOk);
    ASSERT_EQ(twin->getEndPoint(twinEnd), Tarn::eOk);
    expectNear(splineEnd, twinEnd);

    // Its offset is the modeler's curve, held by a spline of the modeler, and runs where the twin's does.
    KoDbVoidPtrArray offsets;
    KoDbVoidPtrArray twinOffsets;
    expectAsked(203, [&](const KoDbEllipse& e) { ASSERT_EQ(e.getOffsetCurves(0.4, offsets), Tarn::eOk); });
    ASSERT_EQ(twin->getOffsetCurves(0.4, twinOffsets), Tarn::eOk);
    ASSERT_EQ(offsets.length(), 1);
    ASSERT_EQ(twinOffsets.length(), 1);
    const std::unique_ptr<KoDbCurve> offset(static_cast<KoDbCurve*>(offsets[0]));
    const std::unique_ptr<KoDbCurve> twinOffset(static_cast<KoDbCurve*>(twinOffsets[0]));
    const KoDbSpline* offsetSpline = KoDbSpline::cast(offset.get());
    ASSERT_NE(offsetSpline, nullptr);
    EXPECT_TRUE(static_cast<const KoDbImpSpline*>(offsetSpline->imp())->modelerEnabled());
    KoGePoint3d p;
    KoGePoint3d q;
    ASSERT_EQ(offset->getStartPoint(p), Tarn::eOk);
    ASSERT_EQ(twinOffset->getStartPoint(q), Tarn::eOk);
    expectNear(p, q, 1e-7);
    ASSERT_EQ(offset->getEndPoint(p), Tarn::eOk);
    ASSERT_EQ(twinOffset->getEndPoint(q), Tarn::eOk);
    expectNear(p, q, 1e-7);

    KoGeDoubleArray cuts;
    cuts.append(1.0);
    cuts.append(2.0);
    KoDbVoidPtrArray pieces;
    ASSERT_EQ(held->getSplitCurves(cuts, pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 3);
    double total = 0.0;
    for (int i = 0; i < pieces.length(); ++i) {
        std::unique_ptr<KoDbEllipse> piece(static_cast<KoDbEllipse*>(pieces[i]));
        double s = 0.0;
        double e = 0.0;
        ASSERT_EQ(piece->getStartParam(s), Tarn::eOk);
        ASSERT_EQ(piece->getEndParam(e), Tarn::eOk);
        EXPECT_NEAR(s, i == 0 ? 0.0 : cuts[i - 1], 1e-12);
        double length = 0.0;
        ASSERT_EQ(piece->getDistAtParam(e, length), Tarn::eOk);
        total += length;
    }
    double whole = 0.0;
    ASSERT_EQ(twin->getDistAtParam(kPi, whole), Tarn::eOk);
    EXPECT_NEAR(total, whole, 1e-9);
}

} // namespace
