// What a read keeps beside its records: the linetypes its entities name.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "formats/ztx/ztx_in_controller.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

KoDbObjectId addLinetype(KoDbDatabase& database, const char16_t* name)
{
    KoDbObject* table = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(table, database.linetypeTableId(), KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId id = kodb::test::addNamedRecord<KoDbLinetypeTableRecord>(*KoDbLinetypeTable::cast(table), name);
    EXPECT_EQ(table->close(), Tarn::eOk);
    return id;
}

} // namespace

TEST(ZtxInController, LinetypesAreRememberedByTheirSpellingAndUnknownNamesAreAskedAgain)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId dashed = addLinetype(database, u"Dashed");
    kodb::ztx::KoDbZtxInController controller(database);

    const auto* mixed = controller.cachedLinetype(u"Dashed");
    const auto* capitals = controller.cachedLinetype(u"DASHED");
    ASSERT_NE(mixed, nullptr);
    ASSERT_NE(capitals, nullptr);
    EXPECT_NE(mixed, capitals);
    EXPECT_EQ(mixed->id, dashed);
    EXPECT_EQ(capitals->id, dashed);
    EXPECT_EQ(controller.cachedLinetype(u"Dashed"), mixed);

    EXPECT_TRUE(controller.lookupLinetype(u"Hidden").isNull());
    const KoDbObjectId hidden = addLinetype(database, u"Hidden");
    EXPECT_EQ(controller.lookupLinetype(u"Hidden"), hidden);
    EXPECT_EQ(controller.cachedLinetype(nullptr), nullptr);
}
