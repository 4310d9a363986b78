// The colour a layer gives to drawing, and the true colour an entity colour shows through its layer.

#include <kodb/database/core/database.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/symbols/layers/layer_table.h>

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the colour looked up for a layer by its id, and the RGB value an entity colour resolves
// to with a layer's help. The fixture starts a host and then a new database for each test, and its
// helper adds layers whose ids the tests pass to the two lookup functions.
struct LayerColors : ::testing::Test
{
    kodb::test::TestHost host;
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(true, true);

    // Uses EXPECT throughout because GoogleTest's ASSERT macros return without a value and so
    // cannot stand in a function that returns an id.
    KoDbObjectId addLayer(const char16_t* name, std::uint16_t index, bool off, bool frozen)
    {
        KoDbLayerTable* table = nullptr;
        EXPECT_EQ(database->getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* layer = new KoDbLayerTableRecord;
        EXPECT_EQ(layer->setName(name), Tarn::eOk);
        KoCmColor color;
        EXPECT_EQ(color.setColorIndex(index), Tarn::eOk);
        layer->setColor(color);
        layer->setIsOff(off);
        EXPECT_EQ(layer->setIsFrozen(frozen), Tarn::eOk);
        const KoDbObjectId id = kodb::test::addRecord(*table, layer);
        // The table was opened for writing, so it is closed before the tests look anything up.
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    }
};

// The index is signed because an off layer is expected as a negative one.
KoCmEntityColor indexColor(std::int16_t index)
{
    KoCmEntityColor color;
    EXPECT_EQ(color.setColorIndex(index), Tarn::eOk);
    return color;
}

TEST_F(LayerColors, TheLayerGivesItsColourTurnedForOffAndFrozen)
{
    const KoDbObjectId plain = addLayer(u"Plain", 3, false, false);
    const KoDbObjectId off = addLayer(u"Off", 5, true, false);
    const KoDbObjectId frozen = addLayer(u"Frozen", 5, false, true);
    EXPECT_EQ(kocmGetLayerColorTableColor(nullptr, 0, plain), indexColor(3));
    // Off keeps the colour but turns its sign, 5 to -5; frozen drops the layer's own 5 for one
    // fixed index, which a null id gives as well.
    EXPECT_EQ(kocmGetLayerColorTableColor(nullptr, 0, off), indexColor(-5));
    EXPECT_EQ(kocmGetLayerColorTableColor(nullptr, 0, frozen), indexColor(KoCmEntityColor::kACIfrozenLayer));
    EXPECT_EQ(kocmGetLayerColorTableColor(nullptr, 0, KoDbObjectId()), indexColor(KoCmEntityColor::kACIfrozenLayer));
}

TEST_F(LayerColors, AnEntityColourShowsThroughItsLayer)
{
    const KoDbObjectId plain = addLayer(u"Plain", 1, false, false);
    const KoCmEntityColor red(255, 0, 0);
    EXPECT_EQ(kocmResolveEffectiveColorToRGB(KoCmEntityColor(KoCmEntityColor::kByLayer), plain), red);
    // An index colour needs no layer: 1 is red even with a null id, and 7 below gives white
    // although the layer itself is red.
    EXPECT_EQ(kocmResolveEffectiveColorToRGB(indexColor(1), KoDbObjectId()), red);
    EXPECT_EQ(kocmResolveEffectiveColorToRGB(indexColor(7), plain), KoCmEntityColor(255, 255, 255));
    EXPECT_EQ(kocmResolveEffectiveColorToRGB(KoCmEntityColor(KoCmEntityColor::kNone), plain), KoCmEntityColor());
    // By block takes the colour given to block insertions: by block at first, which shows black.
    EXPECT_EQ(kocmResolveEffectiveColorToRGB(KoCmEntityColor(KoCmEntityColor::kByBlock), plain), KoCmEntityColor());
}

} // namespace
