#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/curve.h>

#include "solids/entities/curve_evaluation.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// An arc that can refuse its own derivatives, and counts how often its parameters are asked for: only the
// carrying over of a parameter to the geometry curve asks for them.
class StubbornArc : public KoDbArc
{
public:
    StubbornArc(bool refuse) : KoDbArc(KoGePoint3d(1, 1, 0), 2.0, 0.0, kPi / 2.0), mRefuse(refuse) {}

    Tarn::ErrorStatus getFirstDeriv(double param, KoGeVector3d& deriv) const override
    {
        return mRefuse ? Tarn::eNotApplicable : KoDbArc::getFirstDeriv(param, deriv);
    }
    Tarn::ErrorStatus getSecondDeriv(double param, KoGeVector3d& deriv) const override
    {
        return mRefuse ? Tarn::eNotApplicable : KoDbArc::getSecondDeriv(param, deriv);
    }
    Tarn::ErrorStatus getStartParam(double& param) const override
    {
        ++paramsAsked;
        return KoDbArc::getStartParam(param);
    }

    mutable int paramsAsked = 0;

private:
    bool mRefuse;
};

// A curve of a class the library does not know: it answers nothing and has no geometry curve.
class BareCurve : public KoDbCurve
{};

TEST(CurveEvaluation, AnEntityThatRefusesIsAnsweredByItsGeometryCurve)
{
    kodb::test::TestHost host;
    StubbornArc arc(true);
    const KoGePoint3d center(1, 1, 0);
    for (const double param : {0.0, kPi / 6.0, kPi / 2.0}) {
        KoGePoint3d point;
        ASSERT_EQ(arc.getPointAtParam(param, point), Tarn::eOk);
        KoGeVector3d second;
        ASSERT_EQ(kodb::getSecondDerivWithFallback(&arc, param, second), Tarn::eOk) << param;
        EXPECT_TRUE(second.isEqualTo(center - point)) << param; // towards the centre, as long as the radius
        KoGeVector3d first;
        ASSERT_EQ(kodb::getFirstDerivWithFallback(&arc, param, first), Tarn::eOk) << param;
        EXPECT_TRUE(first.isEqualTo(KoGeVector3d(-2.0 * std::sin(param), 2.0 * std::cos(param), 0))) << param;
    }
    EXPECT_GT(arc.paramsAsked, 0);

    // The path's ends and tangents come the same way.
    KoGePoint3d start;
    KoGePoint3d end;
    KoGeVector3d startTangent;
    KoGeVector3d endTangent;
    ASSERT_EQ(kodb::pathEnds(&arc, start, end, startTangent, endTangent), Tarn::eOk);
    EXPECT_TRUE(start.isEqualTo(KoGePoint3d(3, 1, 0)));
    EXPECT_TRUE(end.isEqualTo(KoGePoint3d(1, 3, 0)));
    EXPECT_TRUE(startTangent.isEqualTo(KoGeVector3d(0, 1, 0)));
    EXPECT_TRUE(endTangent.isEqualTo(KoGeVector3d(-1, 0, 0)));
}

TEST(CurveEvaluation, TheEntitysOwnAnswerOrRefusalStands)
{
    kodb::test::TestHost host;
    StubbornArc willing(false);
    KoGeVector3d second;
    ASSERT_EQ(kodb::getSecondDerivWithFallback(&willing, kPi / 4.0, second), Tarn::eOk);
    EXPECT_EQ(willing.paramsAsked, 0); // no geometry curve was made
    EXPECT_NEAR(second.length(), 2.0, 1e-9);

    BareCurve bare;
    KoGePoint3d point;
    EXPECT_EQ(kodb::getSecondDerivWithFallback(&bare, 0.5, second), Tarn::eNotImplementedYet);
    EXPECT_EQ(kodb::getPointWithFallback(&bare, 0.5, point), Tarn::eNotImplementedYet);
    EXPECT_EQ(kodb::getSecondDerivWithFallback(nullptr, 0.5, second), Tarn::eInvalidInput);
    KoGePoint3d start;
    KoGeVector3d tangent;
    EXPECT_EQ(kodb::pathEnds(nullptr, start, start, tangent, tangent), Tarn::eInvalidInput);
}

} // namespace
