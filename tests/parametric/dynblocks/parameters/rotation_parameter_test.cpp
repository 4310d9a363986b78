/*
 * Tests the rotation parameter, whose angle runs from a base angle line to the line through its
 * end point. A helper places the three definition points, and the tests then read angles, drag the
 * updated end against an angular value set, or file the parameter in both formats. The two formats
 * differ in what they restore: binary brings back the current base angle point, the exchange form
 * its definition.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

std::unique_ptr<KoDbBlockRotationParameter> rotation(const KoGePoint3d& end, const KoGePoint3d& baseAngle)
{
    auto parameter = std::make_unique<KoDbBlockRotationParameter>();
    EXPECT_EQ(parameter->setDefinitionBasePoint({0, 0, 0}), Tarn::eOk);
    EXPECT_EQ(parameter->setDefinitionEndPoint(end), Tarn::eOk);
    EXPECT_EQ(parameter->setDefinitionBaseAnglePoint(baseAngle), Tarn::eOk);
    return parameter;
}

TEST(RotationParameter, AnglesAreMeasuredFromTheBaseAngleLineAndNeverNegative)
{
    // The end stands at 1/2 pi and the base line at 1/4 pi, which leaves 1/4 pi.
    auto parameter = rotation({0, 1, 0}, {1, 1, 0});
    EXPECT_DOUBLE_EQ(parameter->baseAngle(), kPi / 4);
    EXPECT_DOUBLE_EQ(parameter->angle(), kPi / 4);
    auto below = rotation({1, 0, 0}, {1, 1, 0});
    // Here the difference is 0 - 1/4 pi; a full turn is added, giving 7/4 pi.
    EXPECT_DOUBLE_EQ(below->angle(), 7 * kPi / 4);
}

TEST(RotationParameter, DraggedEndsTurnOntoTheNearestLegalAngle)
{
    auto parameter = rotation({2, 0, 0}, {1, 0, 0});
    KoDbBlockParamValueSet set;
    set.setAngular(true);
    set.setIncrement(kPi / 2);
    ASSERT_EQ(parameter->setValueSet(set), Tarn::eOk);
    // The end is dragged to 0.1 short of 3/4 pi, the midpoint between two steps, so it snaps down
    // to 1/2 pi and not up to pi. Its distance of 2 from the base is kept.
    ASSERT_EQ(parameter->setUpdatedEndPoint({2 * std::cos(3 * kPi / 4 - 0.1), 2 * std::sin(3 * kPi / 4 - 0.1), 0}),
              Tarn::eOk);
    EXPECT_NEAR(parameter->updatedEndPoint().x, 0, 1e-9);
    EXPECT_NEAR(parameter->updatedEndPoint().y, 2, 1e-9);
    // An end on the base has no angle and is refused.
    EXPECT_EQ(parameter->setUpdatedEndPoint({0, 0, 0}), Tarn::eMustBePositive);

    // With the normal reversed the snapping turn runs the other way and still lands on a legal angle.
    ASSERT_EQ(parameter->transformBy(KoGeMatrix3d::mirroring(KoGePoint3d(0, 0, 0))), Tarn::eOk);
    ASSERT_EQ(parameter->setUpdatedEndPoint({std::cos(0.2), std::sin(0.2), 0}), Tarn::eOk);
    // The small addition lifts an angle that rounding left just below a step over it. Without it,
    // fmod would return almost 1/2 pi for a correct result.
    EXPECT_NEAR(std::fmod(parameter->updatedAngle() + 1e-9, kPi / 2), 0.0, 1e-6);
}

TEST(RotationParameterFiling, BothFormatsKeepTheBaseAngleLineAndAnAngularSet)
{
    auto written = rotation({2, 0, 0}, {1, 1, 0});
    ASSERT_EQ(written->setAngleName(u"Swing"), Tarn::eOk);
    KoDbDatabase database(false, true);
    KoDbMemoryZsfFiler binary(&database);
    ASSERT_EQ(written->zsfOutFields(&binary), Tarn::eOk);
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    KoDbBlockRotationParameter fromBinary;
    ASSERT_EQ(fromBinary.zsfInFields(&binary), Tarn::eOk);
    EXPECT_EQ(fromBinary.baseAnglePoint(), KoGePoint3d(1, 1, 0));
    // The test never assigns a value set, so the angular flag is the parameter's own and must
    // survive filing.
    EXPECT_TRUE(fromBinary.valueSet().angular());

    BagOutFiler out;
    ASSERT_EQ(written->ztxOutFields(&out), Tarn::eOk);
    const std::unique_ptr<resbuf, void (*)(resbuf*)> chain(out.getResBufChain(), [](resbuf* c) { koutRelRb(c); });
    BagInFiler in(chain->rbnext, &database);
    in.haltAtClassBoundries(true);
    KoDbBlockRotationParameter fromExchange;
    ASSERT_EQ(fromExchange.ztxInFields(&in), Tarn::eOk);
    EXPECT_EQ(fromExchange.definitionBaseAnglePoint(), KoGePoint3d(1, 1, 0));
    EXPECT_EQ(fromExchange.baseAnglePoint(), KoGePoint3d(0, 0, 0)); // the exchange form leaves the current one
    EXPECT_EQ(fromExchange.angleName(), KoString(u"Swing"));
}

} // namespace
