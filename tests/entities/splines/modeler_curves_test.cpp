#include <kodb/entities/splines/modeler_curves.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cmath>
#include <utility>

#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

// The geometry library's form has its own order limit and no edges of the modeler.
TEST(ModelerCurveForms, TheGeometryFormAnswersWithoutTheModeler)
{
    EXPECT_EQ(kodb::modelerGetMaxOrder(false), 26);
    EXPECT_EQ(kodb::modelerCreateLineSegment(false, KoGePoint3d(), KoGePoint3d(1, 0, 0), 1), nullptr);
    EXPECT_EQ(kodb::modelerCreateLineSegment(false, KoGePoint3d(2, 2, 2), KoGePoint3d(2, 2, 2), 0), nullptr);

    // A curve of the geometry library is deleted in its own form; the leak checker sees it go.
    KoGeCurve3d* segment = new KoGeLineSeg3d(KoGePoint3d(), KoGePoint3d(1, 1, 0));
    EXPECT_EQ(kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(segment), false), Tarn::eOk);
    EXPECT_EQ(kodb::modelerDeleteEntity(nullptr, false), Tarn::eOk);
    EXPECT_EQ(kodb::modelerDeleteEntity(nullptr, true), Tarn::eOk);

    EXPECT_EQ(kodb::modelerResabs(false), 1e-6);
}

// A geometry curve's range of parameters and its copy, which is the caller's; null copies as null.
TEST(ModelerCurveForms, GivesTheRangeAndACopyOfAGeometryCurve)
{
    KoGeCircArc3d arc(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 2.0, 0.5, 2.0);
    double start = -1.0;
    double end = -1.0;
    kodb::modelerGetCurveParams(reinterpret_cast<ENTITY*>(&arc), start, end, false);
    EXPECT_EQ(start, 0.5);
    EXPECT_EQ(end, 2.0);

    ENTITY* copy = nullptr;
    ASSERT_EQ(kodb::modelerCopyEntity(reinterpret_cast<ENTITY*>(&arc), copy, false), Tarn::eOk);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, reinterpret_cast<ENTITY*>(&arc));
    arc.setRadius(5.0);
    const auto* copied = reinterpret_cast<const KoGeCircArc3d*>(copy);
    EXPECT_EQ(copied->radius(), 2.0);
    kodb::modelerGetCurveParams(copy, start, end, false);
    EXPECT_EQ(start, 0.5);
    EXPECT_EQ(end, 2.0);
    EXPECT_EQ(kodb::modelerDeleteEntity(copy, false), Tarn::eOk);

    copy = reinterpret_cast<ENTITY*>(&arc);
    EXPECT_EQ(kodb::modelerCopyEntity(nullptr, copy, false), Tarn::eOk);
    EXPECT_EQ(copy, nullptr);
}

ENTITY* asEntity(KoGeCurve3d& curve)
{
    return reinterpret_cast<ENTITY*>(&curve);
}

// Points, derivatives, closest points and boxes of curves of the geometry library.
TEST(ModelerCurveForms, EvaluatesAndProjectsOntoAGeometryCurve)
{
    KoGeCircArc3d circle(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, 2.0);
    KoGePoint3d point;
    KoGeVector3d first, second;
    kodb::modelerEvalCurve(asEntity(circle), false, M_PI / 2, point, &first, &second);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(1, 3, 0)));
    EXPECT_TRUE(first.isEqualTo(KoGeVector3d(-2, 0, 0)));
    EXPECT_TRUE(second.isEqualTo(KoGeVector3d(0, -2, 0)));
    // A second derivative is not given without the first.
    second = KoGeVector3d(9, 9, 9);
    kodb::modelerEvalCurve(asEntity(circle), false, 0.0, point, nullptr, &second);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(3, 1, 0)));
    EXPECT_TRUE(second.isEqualTo(KoGeVector3d(9, 9, 9)));

    KoGePoint3d closest;
    double param = 0.0;
    kodb::modelerClosestPtToCurve(asEntity(circle), false, KoGePoint3d(1, -5, 4), closest, param, false);
    EXPECT_TRUE(closest.isEqualTo(KoGePoint3d(1, -1, 0)));
    EXPECT_NEAR(param, 3 * M_PI / 2, 1e-9);
    // The search from a guess.
    param = 2.0;
    kodb::modelerClosestPtToCurve(asEntity(circle), false, KoGePoint3d(1, 7, 0), closest, param, true);
    EXPECT_TRUE(closest.isEqualTo(KoGePoint3d(1, 3, 0)));
    EXPECT_NEAR(param, M_PI / 2, 1e-9);

    KoGeLineSeg3d segment(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0));
    kodb::modelerClosestPtToCurve(asEntity(segment), false, KoGePoint3d(9, 3, 0), closest, param, false);
    EXPECT_TRUE(closest.isEqualTo(KoGePoint3d(4, 0, 0)));

    // The box of the whole circle, and of its quarter from angle 0 to a right angle.
    KoGePoint3d low, high;
    kodb::getCurveBounds(asEntity(circle), false, 0.0, 2 * M_PI, low, high);
    EXPECT_TRUE(low.isEqualTo(KoGePoint3d(-1, -1, 0)));
    EXPECT_TRUE(high.isEqualTo(KoGePoint3d(3, 3, 0)));
    kodb::getCurveBounds(asEntity(circle), false, 0.0, M_PI / 2, low, high);
    EXPECT_TRUE(low.isEqualTo(KoGePoint3d(1, 1, 0)));
    EXPECT_TRUE(high.isEqualTo(KoGePoint3d(3, 3, 0)));
}

// Start tangents from three and four points, also where chords have no length.
TEST(ModelerCurveForms, GivesStartTangentsThroughPoints)
{
    const struct
    {
        KoGePoint3d p0, p1, p2;
        KoGeVector3d tangent;
    } threes[] = {
        {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(3, 0, 0), KoGeVector3d::kXAxis},
        // The circle through three points of the unit circle, at (1, 0).
        {KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(-1, 0, 0), KoGeVector3d::kYAxis},
        {KoGePoint3d(2, 2, 0), KoGePoint3d(2, 2, 0), KoGePoint3d(2, 5, 0), KoGeVector3d::kYAxis},
        {KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 3), KoGePoint3d(0, 0, 3), KoGeVector3d::kZAxis},
    };
    for (const auto& c : threes) {
        KoGeVector3d tangent;
        ASSERT_EQ(kodb::modelerCalculateEndTangent(c.p0, c.p1, c.p2, tangent, false), Tarn::eOk);
        EXPECT_TRUE(tangent.isEqualTo(c.tangent)) << tangent.x << " " << tangent.y << " " << tangent.z;
    }
    KoGeVector3d tangent;
    const KoGePoint3d line[4] = {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0), KoGePoint3d(2, 2, 0),
                                 KoGePoint3d(4, 4, 0)};
    ASSERT_EQ(kodb::modelerCalculateEndTangent(line, tangent, false), Tarn::eOk);
    EXPECT_TRUE(tangent.isEqualTo(KoGeVector3d(1, 1, 0).normal()));
    // A repeated first point leaves the circle through the other three.
    const KoGePoint3d repeated[4] = {KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0),
                                     KoGePoint3d(-1, 0, 0)};
    ASSERT_EQ(kodb::modelerCalculateEndTangent(repeated, tangent, false), Tarn::eOk);
    EXPECT_TRUE(tangent.isEqualTo(KoGeVector3d::kYAxis));
}

// The two ways of setting the major axis, and the vectors that change nothing.
TEST(ModelerCurveForms, SetsTheMajorAxisOfAGeometryEllipse)
{
    kodb::test::TestHost host;
    const auto ellipse = [] {
        return KoGeEllipArc3d(KoGePoint3d(0, 0, 0), KoGeVector3d::kXAxis, KoGeVector3d::kYAxis, 4.0, 2.0);
    };
    KoGeEllipArc3d turned = ellipse();
    kodb::modelerSetMajorAxis(asEntity(turned), KoGeVector3d(0, 6, 0), 1, false);
    EXPECT_TRUE(turned.majorAxis().isEqualTo(KoGeVector3d::kYAxis));
    EXPECT_NEAR(turned.majorRadius(), 6.0, 1e-12);
    EXPECT_NEAR(turned.minorRadius(), 3.0, 1e-12);

    KoGeEllipArc3d projected = ellipse();
    kodb::modelerSetMajorAxis(asEntity(projected), KoGeVector3d(5, 7, 0), 0, false);
    EXPECT_TRUE(projected.majorAxis().isEqualTo(KoGeVector3d::kXAxis));
    EXPECT_NEAR(projected.majorRadius(), 5.0, 1e-12);
    EXPECT_NEAR(projected.minorRadius(), 2.0, 1e-12);

    for (const auto& [axis, option] : {std::pair{KoGeVector3d(0, 0, 0), 1}, std::pair{KoGeVector3d(0, 0, 0), 0},
                                       std::pair{KoGeVector3d(0, 3, 0), 0}}) {
        KoGeEllipArc3d kept = ellipse();
        kodb::modelerSetMajorAxis(asEntity(kept), axis, option, false);
        EXPECT_NEAR(kept.majorRadius(), 4.0, 1e-12);
        EXPECT_NEAR(kept.minorRadius(), 2.0, 1e-12);
        EXPECT_TRUE(kept.majorAxis().isEqualTo(KoGeVector3d::kXAxis));
    }
}

} // namespace
