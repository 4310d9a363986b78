// What a read keeps beside its records: the linetypes its entities name.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "database/core/database_imp.h"
#include "formats/ztx/ztx_in_controller.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"
#include <kodb/database/ids/handle_table.h>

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

namespace {

// A line of colour 5 on a layer, its plot style given by block.
KoDbObjectId lineOn(KoDbDatabase& database, KoDbObjectId layer)
{
    KoDbObjectPointer<KoDbBlockTableRecord> space(database.currentSpaceId(), KoDb::kForWrite);
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    line->setDatabaseDefaults(&database);
    EXPECT_EQ(line->setLayer(layer), Tarn::eOk);
    EXPECT_EQ(line->setColorIndex(5), Tarn::eOk);
    EXPECT_EQ(line->setPlotStyleName(KoDb::kPlotStyleNameByBlock), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
    EXPECT_EQ(line->close(), Tarn::eOk);
    return id;
}

KoDb::PlotStyleNameType plotStyleOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
    KoDbObjectId style;
    return entity.status() == Tarn::eOk ? entity->getPlotStyleNameId(style) : KoDb::kPlotStyleNameByBlock;
}

} // namespace

// The plot styles of the colours reach the entities that can be opened for write, for a host with a document
// listener only; a locked layer's entity keeps its own. A drawing of more than 10,000 objects shows a meter whose
// limit is the count of objects.
TEST(ZtxInController, EntitiesTakeThePlotStylesOfTheirColoursWhereTheyCanBeOpened)
{
    kodb::test::TestHost host;
    KoDbHostDocumentListener listener;
    KoDbDatabase database;
    ASSERT_EQ(database.setPlotStyleMode(false), Tarn::eOk);
    KoDbObjectId lockedLayer;
    {
        KoDbObjectPointer<KoDbLayerTable> layers(database.layerTableId(), KoDb::kForWrite);
        lockedLayer = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers, u"Locked");
    }
    const KoDbObjectId open = lineOn(database, database.layerZero());
    const KoDbObjectId locked = lineOn(database, lockedLayer);
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(lockedLayer, KoDb::kForWrite);
        layer->setIsLocked(true);
    }
    ASSERT_EQ(kodb::ztx::entityPlotStylesFromColors(database), Tarn::eOk);
    EXPECT_EQ(plotStyleOf(open), KoDb::kPlotStyleNameByBlock) << "without a document listener";
    EXPECT_TRUE(host.progress().empty());

    host.setDocumentListener(&listener);
    ASSERT_EQ(kodb::ztx::entityPlotStylesFromColors(database), Tarn::eOk);
    EXPECT_NE(plotStyleOf(open), KoDb::kPlotStyleNameByBlock);
    EXPECT_EQ(plotStyleOf(locked), KoDb::kPlotStyleNameByBlock);
    EXPECT_TRUE(host.progress().empty()) << "a small drawing";

    const auto objects = [&database]() {
        return static_cast<std::int32_t>(KoDbImpDatabase::of(&database)->handleTable().stubCount());
    };
    while (objects() <= 10000) {
        auto* xrecord = new KoDbXrecord;
        ASSERT_EQ(database.addKoDbObject(xrecord), Tarn::eOk);
        ASSERT_EQ(xrecord->close(), Tarn::eOk);
    }
    ASSERT_EQ(kodb::ztx::entityPlotStylesFromColors(database), Tarn::eOk);
    ASSERT_EQ(host.progress().size(), 1u);
    EXPECT_EQ(host.progress()[0].limit, objects());
    EXPECT_TRUE(host.progress()[0].started);
    EXPECT_TRUE(host.progress()[0].stopped);
    EXPECT_EQ(host.progress()[0].steps, 1) << "the one entity opened";
    host.setDocumentListener(nullptr);
}
