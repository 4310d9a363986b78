// What the curve base answers for a class of curve that provides little of the protocol itself.

#include <kodb/entities/curves/curve.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

class Bare : public KoDbCurve
{};

// Knows the parameter of a point with x of 0 or more, the point of a parameter up to 10, the derivatives at a
// parameter and the distance (twice the parameter) of a parameter and back, but none of the forms of a point and of a
// distance.
class ByParameter : public KoDbCurve
{
public:
    using KoDbCurve::getFirstDeriv;
    using KoDbCurve::getSecondDeriv;

    Tarn::ErrorStatus getParamAtPoint(const KoGePoint3d& point, double& param) const override
    {
        if (point.x < 0.0)
            return Tarn::eInvalidInput;
        param = point.x;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus getFirstDeriv(double param, KoGeVector3d& deriv) const override
    {
        deriv = KoGeVector3d(1.0, param, 0.0);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus getSecondDeriv(double param, KoGeVector3d& deriv) const override
    {
        deriv = KoGeVector3d(0.0, 0.0, param);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus getPointAtParam(double param, KoGePoint3d& point) const override
    {
        if (param > 10.0)
            return Tarn::eNotApplicable;
        point = KoGePoint3d(param, 0.0, 0.0);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus getDistAtParam(double param, double& dist) const override
    {
        dist = 2.0 * param;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus getParamAtDist(double dist, double& param) const override
    {
        if (dist < 0.0)
            return Tarn::eInvalidInput;
        param = dist / 2.0;
        return Tarn::eOk;
    }

    Tarn::ErrorStatus atPoint(const KoGePoint3d& point, int order, KoGeVector3d& deriv) const
    {
        return getDerivAtParamOfPoint(point, order, deriv);
    }
    Tarn::ErrorStatus distAtPoint(const KoGePoint3d& point, double& dist) const
    {
        return getDistAtParamOfPoint(point, dist);
    }
    Tarn::ErrorStatus pointAtDist(double dist, KoGePoint3d& point) const { return getPointAtParamOfDist(dist, point); }
};

} // namespace

// The base gives no derivative of its own, also where a class could have it from its parameters; the helper that
// classes use for their point forms finds the point's parameter first, and its failure leaves the result alone.
TEST(CurveDefaults, DerivativesAtAPointComeFromTheClassNotTheBase)
{
    kodb::test::TestHost host;
    const KoGeVector3d before(7.0, 8.0, 9.0);
    const KoGePoint3d point(2.0, 0.0, 0.0);
    const Bare bare;
    const ByParameter byParameter;
    for (const KoDbCurve* curve : {static_cast<const KoDbCurve*>(&bare), static_cast<const KoDbCurve*>(&byParameter)}) {
        KoGeVector3d deriv = before;
        EXPECT_EQ(curve->getFirstDeriv(point, deriv), Tarn::eNotImplementedYet);
        EXPECT_EQ(curve->getSecondDeriv(point, deriv), Tarn::eNotImplementedYet);
        EXPECT_EQ(deriv, before);
    }
    KoGeVector3d deriv = before;
    EXPECT_EQ(bare.getFirstDeriv(2.0, deriv), Tarn::eNotImplementedYet);
    EXPECT_EQ(bare.getSecondDeriv(2.0, deriv), Tarn::eNotImplementedYet);
    EXPECT_EQ(deriv, before);

    ASSERT_EQ(byParameter.atPoint(point, 1, deriv), Tarn::eOk);
    EXPECT_EQ(deriv, KoGeVector3d(1.0, 2.0, 0.0));
    ASSERT_EQ(byParameter.atPoint(point, 2, deriv), Tarn::eOk);
    EXPECT_EQ(deriv, KoGeVector3d(0.0, 0.0, 2.0));
    deriv = before;
    EXPECT_EQ(byParameter.atPoint(KoGePoint3d(-1.0, 0.0, 0.0), 1, deriv), Tarn::eInvalidInput);
    EXPECT_EQ(byParameter.atPoint(KoGePoint3d(-1.0, 0.0, 0.0), 2, deriv), Tarn::eInvalidInput);
    EXPECT_EQ(deriv, before);
}

// Nor does it give the distance at a point or the point at a distance. The helpers that classes use for them go
// through the parameter, and the first step that fails, with its own status, leaves the result alone.
TEST(CurveDefaults, DistancesComeFromTheClassNotTheBase)
{
    kodb::test::TestHost host;
    const Bare bare;
    const ByParameter byParameter;
    const KoGePoint3d before(7.0, 8.0, 9.0);
    for (const KoDbCurve* curve : {static_cast<const KoDbCurve*>(&bare), static_cast<const KoDbCurve*>(&byParameter)}) {
        double dist = -5.0;
        EXPECT_EQ(curve->getDistAtPoint(KoGePoint3d(2.0, 0.0, 0.0), dist), Tarn::eNotImplementedYet);
        EXPECT_EQ(dist, -5.0);
        KoGePoint3d point = before;
        EXPECT_EQ(curve->getPointAtDist(4.0, point), Tarn::eNotImplementedYet);
        EXPECT_EQ(point, before);
    }

    double dist = -5.0;
    ASSERT_EQ(byParameter.distAtPoint(KoGePoint3d(3.0, 0.0, 0.0), dist), Tarn::eOk);
    EXPECT_EQ(dist, 6.0);
    dist = -5.0;
    EXPECT_EQ(byParameter.distAtPoint(KoGePoint3d(-1.0, 0.0, 0.0), dist), Tarn::eInvalidInput);
    EXPECT_EQ(dist, -5.0);

    KoGePoint3d point = before;
    ASSERT_EQ(byParameter.pointAtDist(9.0, point), Tarn::eOk);
    EXPECT_EQ(point, KoGePoint3d(4.5, 0.0, 0.0));
    point = before;
    EXPECT_EQ(byParameter.pointAtDist(-1.0, point), Tarn::eInvalidInput);
    EXPECT_EQ(point, before);
    EXPECT_EQ(byParameter.pointAtDist(30.0, point), Tarn::eNotApplicable);
    EXPECT_EQ(point, before);
}
