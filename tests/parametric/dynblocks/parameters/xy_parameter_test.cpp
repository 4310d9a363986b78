/*
 * Checks a block XY parameter: its offsets, the side on which a distance is laid off, the snapping
 * of updated corners, the tooltip and both filing formats. Most tests start from xy, which gives a
 * parameter its definition corners; later calls move the current or the updated corners, and the
 * checks read those points back.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Uses EXPECT_EQ because the ASSERT macros of GoogleTest need a function that returns void; a
// refused corner is reported, and the parameter is returned all the same.
std::unique_ptr<KoDbBlockXYParameter> xy(const KoGePoint3d& base, const KoGePoint3d& end)
{
    auto parameter = std::make_unique<KoDbBlockXYParameter>();
    EXPECT_EQ(parameter->setDefinitionBasePoint(base), Tarn::eOk);
    EXPECT_EQ(parameter->setDefinitionEndPoint(end), Tarn::eOk);
    return parameter;
}

TEST(XYParameter, ANewParameterStartsItsOffsetsAtZero)
{
    KoDbBlockXYParameter parameter;
    EXPECT_EQ(parameter.XOffset(), 0.0);
    EXPECT_EQ(parameter.YOffset(), 0.0);
}

TEST(XYParameter, DistancesFollowTheSideTheEndLiesOn)
{
    // The end lies left of the base, so a width of 5 puts it at x = -5, not at 5.
    auto parameter = xy({0, 0, 0}, {-3, -2, 0});
    ASSERT_EQ(parameter->setHorzDistance(5), Tarn::eOk);
    EXPECT_EQ(parameter->endPoint().x, -5);
    auto flat = xy({0, 0, 0}, {4, 2, 0});
    // With the end straight above the base the width is 0 and shows no side; the new width of 5
    // then goes to negative x, although the definition end lies at x = 4.
    ASSERT_EQ(flat->setEndPoint({0, 2, 0}), Tarn::eOk);
    ASSERT_EQ(flat->setHorzDistance(5), Tarn::eOk);
    EXPECT_EQ(flat->endPoint().x, -5);
    // A width of 1e-7 already counts as zero.
    EXPECT_EQ(flat->setDefinitionHorzDistance(1e-7), Tarn::eMustBeNonZero);
    EXPECT_EQ(flat->setDefinitionBasePoint({1, 2, 0}), Tarn::eMustBePositive); // the same y as the end
}

TEST(XYParameter, UpdatedCornersSnapEachCoordinate)
{
    auto parameter = xy({0, 0, 0}, {4, 2, 0});
    KoDbBlockParamValueSet widths;
    KoArray<double> list;
    list.append(4);
    list.append(8);
    widths.setValueList(list);
    ASSERT_EQ(parameter->setXValueSet(widths), Tarn::eOk);
    // From the base at x = 0 the width is 6.5, which is 2.5 from 4 and 1.5 from 8, so it snaps to
    // 8. The y of 3 stays, as no value set was given for that direction.
    ASSERT_EQ(parameter->setUpdatedEndPoint({6.5, 3, 0}), Tarn::eOk);
    EXPECT_EQ(parameter->updatedEndPoint(), KoGePoint3d(8, 3, 0));
    // A negative width leads against the parameter's direction: nothing changes.
    ASSERT_EQ(parameter->setPropertyValue(parameter->horzName(), KoDbEvalVariant(-5.0)), Tarn::eOk);
    EXPECT_EQ(parameter->updatedEndPoint(), KoGePoint3d(8, 3, 0));
    // The updated end is at x = 8. A base 5e-11 beyond it is still taken, while one 1e-9 beyond it
    // is ignored, though that call returns eOk too.
    ASSERT_EQ(parameter->setUpdatedBasePoint({8 + 5e-11, 0, 0}), Tarn::eOk);
    EXPECT_NE(parameter->updatedBasePoint().x, 0.0);
    const KoGePoint3d before = parameter->updatedBasePoint();
    ASSERT_EQ(parameter->setUpdatedBasePoint({8 + 1e-9, 0, 0}), Tarn::eOk);
    EXPECT_EQ(parameter->updatedBasePoint(), before);
}

TEST(XYParameter, ToolTipsPutTheHorizontalDescriptionFirst)
{
    KoDbBlockXYParameter parameter;
    // The vertical text is set first to show that the order of the calls does not matter; alone,
    // it comes without a line break.
    ASSERT_EQ(parameter.setVertDescription(u"Height"), Tarn::eOk);
    EXPECT_EQ(parameter.toolTipString(), KoString(u"Height"));
    ASSERT_EQ(parameter.setHorzDescription(u"Width"), Tarn::eOk);
    EXPECT_EQ(parameter.toolTipString(), KoString(u"Width\nHeight"));
}

TEST(XYParameterFiling, BothFormatsKeepNamesOffsetsAndSets)
{
    auto written = xy({0, 0, 0}, {4, 2, 0});
    ASSERT_EQ(written->setHorzName(u"Width"), Tarn::eOk);
    // The offsets differ, so a swap of the two would show, and 1.25, -0.5 and 0.5 are exact in
    // binary, so they can be compared with EXPECT_EQ.
    ASSERT_EQ(written->setXOffset(1.25), Tarn::eOk);
    ASSERT_EQ(written->setYOffset(-0.5), Tarn::eOk);
    KoDbBlockParamValueSet heights;
    heights.setIncrement(0.5);
    ASSERT_EQ(written->setYValueSet(heights), Tarn::eOk);
    KoDbDatabase database(false, true);
    KoDbMemoryZsfFiler binary(&database);
    ASSERT_EQ(written->zsfOutFields(&binary), Tarn::eOk);
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    KoDbBlockXYParameter fromBinary;
    ASSERT_EQ(fromBinary.zsfInFields(&binary), Tarn::eOk);
    EXPECT_EQ(fromBinary.horzName(), KoString(u"Width"));
    EXPECT_EQ(fromBinary.YOffset(), -0.5);
    EXPECT_EQ(fromBinary.yValueSet().increment(), 0.5);

    BagOutFiler out;
    ASSERT_EQ(written->ztxOutFields(&out), Tarn::eOk);
    const std::unique_ptr<resbuf, void (*)(resbuf*)> chain(out.getResBufChain(), [](resbuf* c) { koutRelRb(c); });
    // Reading starts at the second item; the head stays with chain, which releases the whole list
    // at the end of the test.
    BagInFiler in(chain->rbnext, &database);
    in.haltAtClassBoundries(true);
    KoDbBlockXYParameter fromExchange;
    ASSERT_EQ(fromExchange.ztxInFields(&in), Tarn::eOk);
    EXPECT_EQ(fromExchange.XOffset(), 1.25);
    EXPECT_EQ(fromExchange.yValueSet().increment(), 0.5);
}

} // namespace
