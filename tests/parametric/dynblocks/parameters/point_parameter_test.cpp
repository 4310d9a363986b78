/*
 * Tests the point and base point parameters through their public interface. The position name
 * supplies the names of the coordinate properties; reading such a property scales the current
 * point, and setting it changes the updated point. Filing tests write a parameter to a binary
 * filer and to an exchange chain, then read each into a fresh object. The base point test also
 * edits the chain into the shape of an older release before reading it.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/point_parameters.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "parametric/dynblocks/elements/element_imp.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PointParameter, ThePropertiesAreTheCoordinatesUnderThePositionName)
{
    KoDbBlockPointParameter parameter;
    ASSERT_EQ(parameter.setPositionName(u"Corner"), Tarn::eOk);
    ASSERT_EQ(parameter.setDefinitionPoint({1, 2, 3}), Tarn::eOk);
    // Changes the current X alone, so the point keeps the Y and Z of its definition.
    ASSERT_EQ(parameter.setX(5), Tarn::eOk);
    EXPECT_EQ(parameter.point(), KoGePoint3d(5, 2, 3));
    KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
    parameter.getPropertyDescription(descriptors);
    // There are two properties, X and Y, although the point also has a Z of 3.
    ASSERT_EQ(descriptors.length(), 2);
    EXPECT_EQ(descriptors[1].connectionName, KoString(u"UpdatedY"));
    KoDbEvalVariant value;
    ASSERT_EQ(descriptors[0].name.compareNoCase(u"CORNER X"), 0);
    // The current X of 5 is scaled by 2 to give 10. The name is matched in any case, but the bare
    // position name is not a property.
    ASSERT_EQ(parameter.getPropertyValue(u"corner x", KoGeMatrix3d::scaling(2), value), Tarn::eOk);
    EXPECT_EQ(value.real(), 10.0);
    EXPECT_EQ(parameter.getPropertyValue(u"Corner", value), Tarn::eInvalidInput);
    // Setting a property goes to the updated point, the input to the next evaluation.
    ASSERT_EQ(parameter.setPropertyValue(descriptors[1].name, KoDbEvalVariant(7.0)), Tarn::eOk);
    EXPECT_EQ(parameter.updatedPoint().y, 7.0);
    // A value given in outside coordinates has to be brought back through the inverse matrix. A
    // scale of zero has no inverse, so the call is refused.
    EXPECT_EQ(parameter.setPropertyValue(descriptors[1].name, KoGeMatrix3d::scaling(0), KoDbEvalVariant(7.0)),
              Tarn::eInvalidInput);
}

TEST(PointParameterFiling, BothFormatsKeepTheLabelPoint)
{
    KoDbBlockPointParameter written;
    ASSERT_EQ(written.setDefinitionLabelPoint({4, 4, 0}), Tarn::eOk);
    ASSERT_EQ(written.setPositionDescription(u"Hinge"), Tarn::eOk);
    KoDbDatabase database(false, true);
    KoDbMemoryZsfFiler binary(&database);
    ASSERT_EQ(written.zsfOutFields(&binary), Tarn::eOk);
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    KoDbBlockPointParameter fromBinary;
    ASSERT_EQ(fromBinary.zsfInFields(&binary), Tarn::eOk);
    EXPECT_EQ(fromBinary.definitionLabelPoint(), KoGePoint3d(4, 4, 0));
    EXPECT_EQ(fromBinary.toolTipString(), KoString(u"Hinge"));

    BagOutFiler out;
    ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
    // The lambda is the deleter that releases the chain, also when an ASSERT leaves the test
    // early.
    const std::unique_ptr<resbuf, void (*)(resbuf*)> chain(out.getResBufChain(), [](resbuf* c) { koutRelRb(c); });
    BagInFiler in(chain->rbnext, &database);
    in.haltAtClassBoundries(true);
    KoDbBlockPointParameter fromExchange;
    ASSERT_EQ(fromExchange.ztxInFields(&in), Tarn::eOk);
    EXPECT_EQ(fromExchange.definitionLabelPoint(), KoGePoint3d(4, 4, 0));
}

TEST(BasepointParameter, ItsPointsAreFiledFromTheReleaseThatAddedThem)
{
    KoDbBlockBasepointParameter written;
    ASSERT_EQ(written.setDefinitionPoint({1, 1, 0}), Tarn::eOk);
    // Differs from the definition point, so the check after reading cannot pass on a value merely
    // derived from it.
    ASSERT_EQ(written.setUpdatedPoint({3, 1, 0}), Tarn::eOk);
    KoDbDatabase database(false, true);
    KoDbMemoryZsfFiler binary(&database);
    ASSERT_EQ(written.zsfOutFields(&binary), Tarn::eOk);
    ASSERT_EQ(binary.seek(0, 0), Tarn::eOk);
    KoDbBlockBasepointParameter read;
    ASSERT_EQ(read.zsfInFields(&binary), Tarn::eOk);
    EXPECT_EQ(read.updatedPoint(), KoGePoint3d(3, 1, 0));

    // A record of an older release has no points after the definition point.
    BagOutFiler out;
    ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
    const std::unique_ptr<resbuf, void (*)(resbuf*)> chain(out.getResBufChain(), [](resbuf* c) { koutRelRb(c); });
    // Groups 98 and 99 receive the values of the older release, and the two point groups are moved
    // to another code, so the reader no longer meets them as points. The absence must then be
    // accepted instead of reported as a missing field.
    for (resbuf* item = chain.get(); item; item = item->rbnext) {
        if (item->restype == 98)
            item->resval.rlong = 25;
        else if (item->restype == 99)
            item->resval.rlong = 67;
        else if (item->restype == 1011 || item->restype == 1012)
            item->restype = 1013;
    }
    BagInFiler in(chain->rbnext, &database);
    in.haltAtClassBoundries(true);
    KoDbBlockBasepointParameter old;
    EXPECT_EQ(old.ztxInFields(&in), Tarn::eOk);

    // Auditing must not raise an alert just because the points were absent from the record.
    old.auditAlertState();
    EXPECT_EQ(old.alertState(), 0u);
}

} // namespace
