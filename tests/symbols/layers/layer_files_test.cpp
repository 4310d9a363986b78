// Layers through whole drawing files: what older formats cannot hold comes back, and a layer closed without a
// linetype takes "Continuous".

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "database/objects/object_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "symbols/layers/layer_record_imp.h"

#include <gtest/gtest.h>

namespace {

struct LayerFiles : ::testing::Test
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;

    static KoDbObjectId addLayer(KoDbDatabase& database, const char16_t* name)
    {
        KoDbLayerTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        const KoDbObjectId id = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*table, name);
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    }

    static KoDbObjectId layerIn(KoDbDatabase& database, const char16_t* name)
    {
        KoDbLayerTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->getAt(name, id), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    }
};

} // namespace

TEST_F(LayerFiles, ANewLayerTakesContinuousWhenItIsClosed)
{
    KoDbDatabase database;
    const KoDbObjectId id = addLayer(database, u"Walls");
    KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
    ASSERT_EQ(layer.status(), Tarn::eOk);
    EXPECT_FALSE(database.continuousLinetype().isNull());
    EXPECT_EQ(layer->linetypeObjectId(), database.continuousLinetype());
}

// A hidden layer is shown before a save to a format that knows none, also an exchange file; newer ones keep it.
TEST_F(LayerFiles, AHiddenLayerIsShownBeforeAnOlderSave)
{
    const struct
    {
        KoDb::KoDbZsfVersion version;
        bool exchange;
        bool staysHidden;
    } cases[] = {{KoDb::kZsf2007, false, false}, {KoDb::kZsf2004, true, false}, {KoDb::kZsfCurrent, false, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(static_cast<int>(each.version));
        KoDbDatabase drawing;
        const KoDbObjectId id = addLayer(drawing, u"Secret");
        {
            KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForWrite);
            ASSERT_EQ(layer->setIsHidden(true), Tarn::eOk);
        }
        KoDbDatabase back(false, true);
        if (each.exchange) {
            const std::u16string name = folder.file("shown.ztx");
            ASSERT_EQ(kodbZtxOutAs2004(&drawing, name.c_str(), 16), Tarn::eOk);
            ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        } else {
            ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, each.version, folder, back));
        }
        const auto holds = [](KoDbDatabase& database, const char16_t* name) {
            KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForRead);
            return table.status() == Tarn::eOk && table->has(name);
        };
        EXPECT_EQ(holds(back, u"*Secret"), each.staysHidden);
        EXPECT_EQ(holds(back, u"Secret"), !each.staysHidden);
        // The drawing itself keeps its hidden layer.
        EXPECT_TRUE(holds(drawing, u"*Secret"));
    }
}

// Version 21 files hold four flags of a layer and nothing of its plotting or line weight: those travel in the
// layer's round-trip data.
TEST_F(LayerFiles, PlottingAndLineWeightSurviveAnOlderFormat)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = addLayer(drawing, u"Hidden lines");
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForWrite);
        ASSERT_EQ(layer->setIsPlottable(false), Tarn::eOk);
        ASSERT_EQ(layer->setLineWeight(KoDb::kLnWt030), Tarn::eOk);
        KoCmColor orange;
        ASSERT_EQ(orange.setRGB(250, 120, 10), Tarn::eOk);
        layer->setColor(orange);
    }
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004}) {
        SCOPED_TRACE(static_cast<int>(version));
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, version, folder, back));
        KoDbObjectPointer<KoDbLayerTableRecord> layer(layerIn(back, u"Hidden lines"), KoDb::kForRead);
        ASSERT_EQ(layer.status(), Tarn::eOk);
        EXPECT_FALSE(layer->isPlottable());
        EXPECT_EQ(layer->lineWeight(), KoDb::kLnWt030);
        EXPECT_TRUE(layer->color().isByColor());
        EXPECT_EQ(layer->color().red(), 250);
        EXPECT_EQ(layer->color().blue(), 10);
        // What was parked for the save is taken back out.
        EXPECT_TRUE(layer->extensionDictionary().isNull());
    }
    // A layer with the defaults comes back with them.
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, KoDb::kZsfR14, folder, back));
    KoDbObjectPointer<KoDbLayerTableRecord> zero(layerIn(back, u"0"), KoDb::kForRead);
    EXPECT_TRUE(zero->isPlottable());
    EXPECT_EQ(zero->lineWeight(), KoDb::kLnWtByLwDefault);
}

// After a whole exchange file of the oldest versions, a layer plots and takes the default line weight, as such a
// file means it, whatever a binary save parked for it; what was parked is taken out.
TEST_F(LayerFiles, AnOldExchangeFileLeavesALayerPlottingWithTheDefaultWeight)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = addLayer(drawing, u"Hidden lines");
    KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForWrite);
    ASSERT_EQ(layer->setIsPlottable(false), Tarn::eOk);
    ASSERT_EQ(layer->setLineWeight(KoDb::kLnWt030), Tarn::eOk);
    ASSERT_EQ(layer->zsfOutRoundTrip(KoDb::kZsfR14), Tarn::eOk);
    ASSERT_FALSE(layer->extensionDictionary().isNull());
    ASSERT_EQ(layer->imp()->ztxInFromVersion(KoDb::kZsfR14, 0), Tarn::eOk);
    EXPECT_TRUE(layer->isPlottable());
    EXPECT_EQ(layer->lineWeight(), KoDb::kLnWtByLwDefault);
    // The sections are gone: a second look finds nothing to take back.
    ASSERT_EQ(layer->setIsPlottable(false), Tarn::eOk);
    layerState(*layer.object()).readBackRoundTrip(KoDb::kZsfR14);
    EXPECT_TRUE(layer->isPlottable());
}

// The host learns of a change to a layer of its working drawing through its per-document globals: a refused
// colour counts too, a layer of another drawing does not.
TEST_F(LayerFiles, ChangesToLayersOfTheWorkingDrawingRaiseTheHostsIndicator)
{
    KoDbDatabase working;
    KoDbDatabase other;
    KoDbGlobals globals;
    host.setWorkingGlobals(&globals);
    host.setWorkingDatabase(&working);
    const KoDbObjectId mine = addLayer(working, u"Mine");
    EXPECT_EQ(globals.changedLayerTable(), 1);
    const KoDbObjectId theirs = addLayer(other, u"Theirs");
    const struct
    {
        KoDbObjectId layer;
        std::int32_t raised;
    } cases[] = {{mine, 1}, {theirs, 0}};
    for (const auto& each : cases) {
        globals.setChangedLayerTable(0);
        KoDbObjectPointer<KoDbLayerTableRecord> layer(each.layer, KoDb::kForWrite);
        KoCmColor byBlock;
        ASSERT_EQ(byBlock.setColorMethod(KoCmEntityColor::kByBlock), Tarn::eOk);
        layer->setColor(byBlock);
        EXPECT_EQ(globals.changedLayerTable(), each.raised);
        globals.setChangedLayerTable(0);
        EXPECT_EQ(layer->setLineWeight(KoDb::kLnWt030), Tarn::eOk);
        EXPECT_EQ(globals.changedLayerTable(), each.raised);
    }
    host.setWorkingDatabase(nullptr);
    host.setWorkingGlobals(nullptr);
}

namespace {

// A document that notes what its layers told it.
struct NotingGlobals : KoDbGlobals
{
    std::vector<std::u16string> told;
    void layerThawed(KoDbObjectId) override { told.emplace_back(u"thawed"); }
    void layerFrozenInLayout(KoDbObjectId) override { told.emplace_back(u"frozen in layout"); }
    void layerRecordClosed(KoDbObjectId) override { told.emplace_back(u"closed"); }
};

} // namespace

// Thawing a layer of the working drawing marks it for regeneration; freezing one while a layout is current asks
// for the viewports to be refreshed. A changed layer record that is closed marks the layers changed, and is told
// of only when the document asked.
TEST_F(LayerFiles, FreezingAndClosingALayerTellTheDocument)
{
    NotingGlobals globals;
    host.setWorkingGlobals(&globals);
    KoDbDatabase working;
    host.setWorkingDatabase(&working);
    const KoDbObjectId id = addLayer(working, u"Walls");
    const auto change = [&](auto step) {
        globals.told.clear();
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForWrite);
        ASSERT_EQ(layer.status(), Tarn::eOk);
        step(*layer);
    };
    globals.setLayersChanged(false);
    change([](KoDbLayerTableRecord& layer) { EXPECT_EQ(layer.setIsFrozen(true), Tarn::eOk); });
    EXPECT_TRUE(globals.told.empty());
    EXPECT_TRUE(globals.layersChanged());
    change([](KoDbLayerTableRecord& layer) { EXPECT_EQ(layer.setIsFrozen(false), Tarn::eOk); });
    EXPECT_TRUE(globals.regenerationMarked());
    EXPECT_EQ(globals.told, std::vector<std::u16string>{u"thawed"});
    ASSERT_EQ(working.setTilemode(false), Tarn::eOk);
    globals.setNoticesLayerCloses(true);
    change([](KoDbLayerTableRecord& layer) {
        EXPECT_EQ(layer.setIsFrozen(true), Tarn::eOk);
        EXPECT_EQ(layer.setIsFrozen(true), Tarn::eOk);
    });
    EXPECT_EQ(globals.told, (std::vector<std::u16string>{u"frozen in layout", u"closed"}));
    host.setWorkingDatabase(nullptr);
    host.setWorkingGlobals(nullptr);
}
