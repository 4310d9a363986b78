/*
 * Tests the polar parameter, whose angle is measured from a line between the base and a base angle
 * point. Each test starts from a parameter lying along X, moves its updated points, and checks
 * what value sets, transforms and setters make of them. Updated values become current when a graph
 * evaluation ends, which matters for angles and for saved instance data. The filing test reads the
 * exchange form with both markers of the angle set, then the binary form.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Builds a parameter of the given length along X. The base keeps its default, which the expected
// values treat as the origin. The identity transform moves no point; it is there for its effect on
// the base angle line, without which the angles would have no reference.
std::unique_ptr<KoDbBlockPolarParameter> polar(double length)
{
    auto parameter = std::make_unique<KoDbBlockPolarParameter>();
    EXPECT_EQ(parameter->setDefinitionEndPoint({length, 0, 0}), Tarn::eOk);
    EXPECT_EQ(parameter->transformDefinitionBy(KoGeMatrix3d()), Tarn::eOk); // places the base-angle line
    return parameter;
}

TEST(PolarParameter, AnglesAreMeasuredFromTheBaseAngleLine)
{
    auto parameter = polar(10);
    EXPECT_EQ(parameter->baseAnglePoint(), KoGePoint3d(10, 0, 0));
    EXPECT_EQ(parameter->baseAngle(), 0.0);
    EXPECT_EQ(parameter->angle(), 0.0);
    ASSERT_EQ(parameter->setUpdatedEndPoint({0, 10, 0}), Tarn::eOk);
    EXPECT_DOUBLE_EQ(parameter->updatedAngle(), kPi / 2);
    // An end on the base has no direction, so it is refused and the former end stays.
    EXPECT_EQ(parameter->setUpdatedEndPoint(parameter->updatedBasePoint()), Tarn::eMustBeNonZero);
    EXPECT_EQ(parameter->updatedEndPoint(), KoGePoint3d(0, 10, 0));
}

TEST(PolarParameter, DistanceSnapsBeforeTheAngle)
{
    auto parameter = polar(10);
    KoDbBlockParamValueSet angles;
    angles.setAngular(true);
    KoArray<double> list;
    list.append(0.0);
    list.append(kPi / 2);
    angles.setValueList(list);
    ASSERT_EQ(parameter->setAngleValueSet(angles), Tarn::eOk);
    // The end lies at radius 6 and angle 0.3. Of the listed angles 0 is nearer than 1/2 pi, so the
    // end turns to (6, 0) and keeps its distance.
    ASSERT_EQ(parameter->setUpdatedEndPoint({6 * std::cos(0.3), 6 * std::sin(0.3), 0}), Tarn::eOk);
    EXPECT_NEAR(parameter->updatedEndPoint().x, 6, 1e-9);
    EXPECT_NEAR(parameter->updatedEndPoint().y, 0, 1e-9);

    auto bounded = polar(10);
    KoDbBlockParamValueSet distances;
    distances.setMinimum(5);
    ASSERT_EQ(bounded->setDistanceValueSet(distances), Tarn::eOk);
    // The distance of 2 is below the minimum of 5, so the end moves outwards along its own
    // direction to (0, 5).
    ASSERT_EQ(bounded->setUpdatedEndPoint({0, 2, 0}), Tarn::eOk);
    EXPECT_NEAR(bounded->updatedEndPoint().y, 5, 1e-9);
}

TEST(PolarParameter, TheBaseAngleLineFollowsTheBase)
{
    auto parameter = polar(10);
    ASSERT_EQ(parameter->setUpdatedBasePoint({1, 1, 0}), Tarn::eOk);
    // The base angle point shifts with the base: (10, 0) + (1, 1) = (11, 1). A later transform
    // moves it as well, to (11, 6).
    EXPECT_EQ(parameter->baseAnglePoint(), KoGePoint3d(11, 1, 0));
    ASSERT_EQ(parameter->transformBy(KoGeMatrix3d::translation({0, 5, 0})), Tarn::eOk);
    EXPECT_EQ(parameter->baseAnglePoint(), KoGePoint3d(11, 6, 0));
}

TEST(PolarParameter, AnglesAreSetFromTheCurrentPointsAndPassTheScaleUnchanged)
{
    auto parameter = polar(10);
    ASSERT_EQ(parameter->setUpdatedAngle(1.0), Tarn::eOk);
    EXPECT_NEAR(parameter->updatedAngle(), 1.0, 1e-12);
    // The turn is the wanted angle less the current one, 1 - 0, and it is applied to the updated
    // end. No evaluation has ended in between, so the current angle is still 0 and the same call
    // turns the end by another 1, to 2.
    ASSERT_EQ(parameter->setUpdatedAngle(1.0), Tarn::eOk);
    EXPECT_NEAR(parameter->updatedAngle(), 2.0, 1e-12);
    KoDbEvalVariant value;
    ASSERT_EQ(parameter->getPropertyValue(parameter->angleName(), KoGeMatrix3d::scaling(3), value), Tarn::eOk);
    // An angle does not grow with the drawing, while the distance does: 10 * 3 = 30.
    EXPECT_EQ(value.real(), parameter->angle());
    ASSERT_EQ(parameter->getPropertyValue(parameter->distanceName(), KoGeMatrix3d::scaling(3), value), Tarn::eOk);
    EXPECT_DOUBLE_EQ(value.real(), 30.0);
    ASSERT_EQ(parameter->setAngleDescription(u"Swing"), Tarn::eOk);
    EXPECT_EQ(parameter->toolTipString(), KoString(u"Swing"));
    ASSERT_EQ(parameter->setDistanceDescription(u"Reach"), Tarn::eOk);
    // The tool tip joins the descriptions with a line break, distance first, whatever order they
    // were set in.
    EXPECT_EQ(parameter->toolTipString(), KoString(u"Reach\nSwing"));
}

TEST(PolarParameter, InstanceDataCarriesTheBaseAnglePoint)
{
    auto written = polar(10);
    ASSERT_EQ(written->setUpdatedBasePoint({2, 0, 0}), Tarn::eOk);
    // Makes the moved points current before they are saved, so the base angle point goes out as 10
    // + 2 = 12.
    written->graphEvalEnd(true);
    resbuf* raw = nullptr;
    ASSERT_EQ(written->saveInstanceData(raw), Tarn::eOk);
    KoDbBlockPolarParameter read;
    const resbuf* at = raw;
    // From here on the checks do not stop the test, so the release of the chain at the end is
    // reached even when one fails.
    EXPECT_EQ(read.loadInstanceData(at, true), Tarn::eOk);
    EXPECT_EQ(at, nullptr);
    EXPECT_EQ(read.baseAnglePoint(), KoGePoint3d(12, 0, 0));
    koutRelRb(raw);
}

TEST(PolarParameterFiling, TheOldAngleSetMarkerReadsLikeTheNewOne)
{
    auto written = polar(10);
    ASSERT_EQ(written->setAngleName(u"Swing"), Tarn::eOk);
    KoDbBlockParamValueSet angles;
    angles.setAngular(true);
    angles.setIncrement(kPi / 4);
    ASSERT_EQ(written->setAngleValueSet(angles), Tarn::eOk);
    KoDbDatabase database(false, true);
    // The first pass reads the chain as it was written; the second swaps the marker, and both must
    // give the same result.
    for (const std::int16_t marker : {410, 310}) {
        SCOPED_TRACE(marker);
        BagOutFiler out;
        ASSERT_EQ(written->ztxOutFields(&out), Tarn::eOk);
        const std::unique_ptr<resbuf, void (*)(resbuf*)> owned(out.getResBufChain(),
                                                               [](resbuf* chain) { koutRelRb(chain); });
        resbuf* chain = owned.get();
        // The older marker is a binary group, here an empty one.
        for (resbuf* item = chain; item; item = item->rbnext)
            if (item->restype == 410 && marker == 310) {
                // The old contents are freed while the item still has its old type. Once the type
                // is changed, the release of the chain would treat the value as binary data.
                kodbFreeResBufContents(item);
                item->restype = marker;
                item->resval.rbinary = kds_binary{0, nullptr};
            }
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbBlockPolarParameter read;
        EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
        EXPECT_EQ(read.angleName(), KoString(u"Swing"));
        EXPECT_TRUE(read.angleValueSet().angular());
        EXPECT_DOUBLE_EQ(read.angleValueSet().increment(), kPi / 4);
    }
    // The binary form is checked once, as the marker concerns the exchange form.
    KoDbMemoryZsfFiler binary(&database);
    ASSERT_EQ(written->zsfOutFields(&binary), Tarn::eOk);
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    KoDbBlockPolarParameter read;
    ASSERT_EQ(read.zsfInFields(&binary), Tarn::eOk);
    EXPECT_EQ(read.baseAnglePoint(), KoGePoint3d(10, 0, 0));
    EXPECT_DOUBLE_EQ(read.angleValueSet().increment(), kPi / 4);
}

} // namespace
