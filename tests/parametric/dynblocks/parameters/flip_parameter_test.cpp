#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(FlipParameter, StatesAreZeroOrOne)
{
    KoDbBlockFlipParameter parameter;
    EXPECT_EQ(parameter.setFlipState(static_cast<KoDbBlockFlipParameter::FlipState>(2)), Tarn::eInvalidInput);
    EXPECT_EQ(parameter.flipState(), KoDbBlockFlipParameter::kNotFlipped);
    ASSERT_EQ(parameter.setUpdatedFlipState(KoDbBlockFlipParameter::kFlipped), Tarn::eOk);
    parameter.graphEvalEnd(true);
    EXPECT_EQ(parameter.flipState(), KoDbBlockFlipParameter::kFlipped);
    KoDbEvalVariant value;
    ASSERT_EQ(parameter.getConnectionValue(u"flip", value), Tarn::eOk);
    EXPECT_EQ(value.type(), KoDbEvalVariant::kInt16);
    EXPECT_EQ(value.int16(), 1);
}

TEST(FlipParameter, TheStatePropertyOffersExactlyBothStates)
{
    KoDbBlockFlipParameter parameter;
    KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
    parameter.getPropertyDescription(descriptors);
    ASSERT_EQ(descriptors.length(), 1);
    ASSERT_EQ(descriptors[0].allowedValues.length(), 2);
    EXPECT_EQ(descriptors[0].allowedValues[0].int16(), 0);
    EXPECT_EQ(descriptors[0].allowedValues[1].int16(), 1);
    ASSERT_EQ(parameter.setFlipLabel(u"Mirror"), Tarn::eOk);
    EXPECT_EQ(parameter.setPropertyValue(u"MIRROR", KoDbEvalVariant(static_cast<std::int16_t>(1))), Tarn::eOk);
    EXPECT_EQ(parameter.updatedFlipState(), KoDbBlockFlipParameter::kFlipped);
    EXPECT_EQ(parameter.setPropertyValue(u"Mirror", KoDbEvalVariant(1.0)), Tarn::eInvalidInput);
    KoDbEvalVariant origin;
    EXPECT_EQ(parameter.getPropertyValue(u"Origin", KoGeMatrix3d(), origin), Tarn::eInvalidInput);
}

TEST(FlipParameter, InstanceDataCarriesTheState)
{
    KoDbBlockFlipParameter written;
    ASSERT_EQ(written.setUpdatedFlipState(KoDbBlockFlipParameter::kFlipped), Tarn::eOk);
    written.graphEvalEnd(true);
    resbuf* raw = nullptr;
    ASSERT_EQ(written.saveInstanceData(raw), Tarn::eOk);
    const std::unique_ptr<resbuf, void (*)(resbuf*)> chain(raw, [](resbuf* c) { koutRelRb(c); });
    KoDbBlockFlipParameter read;
    const resbuf* at = chain.get();
    ASSERT_EQ(read.loadInstanceData(at, true), Tarn::eOk);
    EXPECT_EQ(read.flipState(), KoDbBlockFlipParameter::kFlipped);
}

TEST(FlipParameterFiling, BothFormatsKeepTheLabelsAndTheFeedingGrip)
{
    KoDbBlockFlipParameter written;
    ASSERT_EQ(written.setFlippedStateLabel(u"Left"), Tarn::eOk);
    ASSERT_EQ(written.setDefinitionLabelPoint({2, 3, 0}), Tarn::eOk);
    KoDbDatabase database(false, true);
    KoDbMemoryZsfFiler binary(&database);
    ASSERT_EQ(written.zsfOutFields(&binary), Tarn::eOk);
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    KoDbBlockFlipParameter fromBinary;
    ASSERT_EQ(fromBinary.zsfInFields(&binary), Tarn::eOk);
    EXPECT_EQ(fromBinary.flippedStateLabel(), KoString(u"Left"));
    EXPECT_EQ(fromBinary.definitionLabelPoint(), KoGePoint3d(2, 3, 0));

    for (const bool dropNode : {false, true}) {
        BagOutFiler out;
        ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
        const std::unique_ptr<resbuf, void (*)(resbuf*)> chain(out.getResBufChain(), [](resbuf* c) { koutRelRb(c); });
        if (dropNode)
            for (resbuf* item = chain.get(); item; item = item->rbnext)
                if (item->restype == 96)
                    item->restype = 1071;
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbBlockFlipParameter fromExchange;
        EXPECT_EQ(fromExchange.ztxInFields(&in), dropNode ? Tarn::eMissingZtxField : Tarn::eOk);
        if (!dropNode) {
            EXPECT_EQ(fromExchange.flippedStateLabel(), KoString(u"Left"));
        }
    }
}

} // namespace
