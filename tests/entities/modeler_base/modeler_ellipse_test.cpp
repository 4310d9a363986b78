// An ellipse made while the document keeps new curves in the modeler: the modeler holds its curve and answers
// its geometry.

#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/entities/splines/fillet.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/curves/ellipse_imp.h"
#include "entities/modeler_base/fixture/fixture_door.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/spline_imp.h"

#include <gtest/gtest.h>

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

} // namespace
