// What the curve base answers for a class of curve that provides little of the protocol itself.

#include <kodb/entities/curves/curve.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

class Bare : public KoDbCurve
{};

// Knows the parameter of a point with x of 0 or more, and the derivatives at a parameter, but not those at a point.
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

    Tarn::ErrorStatus atPoint(const KoGePoint3d& point, int order, KoGeVector3d& deriv) const
    {
        return getDerivAtParamOfPoint(point, order, deriv);
    }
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
