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

TEST(AlignmentParameter, ItPublishesNothingAndNeedsNoHistory)
{
    KoDbBlockAlignmentParameter parameter;
    EXPECT_TRUE(parameter.alignPerpendicular());
    KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
    parameter.getPropertyDescription(descriptors);
    EXPECT_EQ(descriptors.length(), 0);
    KoDbEvalVariant value;
    EXPECT_EQ(parameter.getPropertyValue(u"Origin", value), Tarn::eInvalidInput);
    EXPECT_EQ(parameter.setPropertyValue(u"Origin", KoGeMatrix3d(), KoDbEvalVariant(KoGePoint3d())),
              Tarn::eInvalidInput);
    EXPECT_FALSE(parameter.historyRequired());
    EXPECT_EQ(static_cast<int>(parameter.historyCompression()), 3);
    parameter.auditAlertState();
    EXPECT_EQ(parameter.alertState(), 0u);
    EXPECT_FALSE(parameter.toolTipString().isEmpty());
    EXPECT_EQ(parameter.setNumberOfGrips(2), Tarn::eInvalidInput);
}

TEST(AlignmentParameterFiling, OldRecordsAlignPerpendicular)
{
    KoDbBlockAlignmentParameter written;
    ASSERT_EQ(written.setAlignPerpendicular(false), Tarn::eOk);
    KoDbDatabase database(false, true);
    KoDbMemoryZsfFiler binary(&database);
    ASSERT_EQ(written.zsfOutFields(&binary), Tarn::eOk);
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    KoDbBlockAlignmentParameter fromBinary;
    ASSERT_EQ(fromBinary.zsfInFields(&binary), Tarn::eOk);
    EXPECT_FALSE(fromBinary.alignPerpendicular());

    struct Case
    {
        const char* what;
        std::int32_t maintenance;
        bool dropFlag;
        Tarn::ErrorStatus result;
        bool perpendicular;
    };
    const Case cases[] = {
        {"current", 104, false, Tarn::eOk, false},
        {"current without the flag", 104, true, Tarn::eMissingZtxField, true},
        {"old without the flag", 62, true, Tarn::eOk, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BagOutFiler out;
        ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
        const std::unique_ptr<resbuf, void (*)(resbuf*)> chain(out.getResBufChain(),
                                                               [](resbuf* item) { koutRelRb(item); });
        bool inAlignment = false;
        for (resbuf* item = chain.get(); item; item = item->rbnext) {
            if (item->restype == 100)
                inAlignment = KoString(item->resval.rstring) == KoString(u"KoDbBlockAlignmentParameter");
            else if (item->restype == 98)
                item->resval.rlong = 25;
            else if (item->restype == 99)
                item->resval.rlong = c.maintenance;
            else if (inAlignment && c.dropFlag && item->restype == 280)
                item->restype = 1000;
        }
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbBlockAlignmentParameter read;
        EXPECT_EQ(read.ztxInFields(&in), c.result);
        if (c.result == Tarn::eOk) {
            EXPECT_EQ(read.alignPerpendicular(), c.perpendicular);
        }
    }
}

} // namespace
