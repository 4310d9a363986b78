// Per-viewport overrides of a layer: the getters' fallbacks, the refusals of the setters, the stored xrecords and
// the check that drops overrides of objects that are gone. Viewports stand in as plain objects of the database:
// the overrides only keep their ids.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "database/core/database_imp.h"
#include "support/recording_draw.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Sets up a database holding a layer named Walls and a linetype named Dashed, on which the tests
// set, read and remove overrides per viewport. A test opens the layer with layer(), changes it and
// closes it. Only then does it call stored(), which opens the layer again by itself and lists what
// reached the xrecord. newViewport() supplies the ids that the overrides are keyed by.
struct LayerOverrides : ::testing::Test
{
    // Declared before the database, so the host is built first and destroyed last.
    kodb::test::TestHost host;
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(false, true);
    KoDbObjectId layerId;
    KoDbObjectId dashedId;
    KoDbObjectId rootId;
    // Goes up with each call of newViewport(). GoogleTest builds a new fixture for each test, so
    // the count starts at 0 every time.
    int standIns = 0;

    // A failed ASSERT leaves SetUp at once, and GoogleTest then skips the body of the test, so the
    // tests may rely on all three ids being filled.
    void SetUp() override
    {
        // The stand-ins of viewports live in a root dictionary, so that they count as not erased.
        auto* root = new KoDbDictionary;
        // Adding the dictionary fills rootId, which the next line passes on as the root, so the
        // two steps cannot change places.
        ASSERT_EQ(database->addKoDbObject(rootId, root), Tarn::eOk);
        KoDbImpDatabase::of(database.get())->setNamedObjectsDictionaryId(rootId);
        ASSERT_EQ(root->close(), Tarn::eOk);
        ASSERT_EQ(kodb::createDefaultLinetypeTable(*database), Tarn::eOk);
        ASSERT_EQ(kodb::createStandardLinetypes(*database), Tarn::eOk);
        auto* layers = new KoDbLayerTable;
        ASSERT_EQ(database->addKoDbObject(layers), Tarn::eOk);
        auto* layer = new KoDbLayerTableRecord;
        ASSERT_EQ(layer->setName(u"Walls"), Tarn::eOk);
        ASSERT_EQ(layers->add(layerId, layer), Tarn::eOk);
        ASSERT_EQ(layer->close(), Tarn::eOk);
        ASSERT_EQ(layers->close(), Tarn::eOk);

        KoDbObject* object = nullptr;
        // The linetype table was made by a helper that hands back no pointer, so it is opened here
        // by its id. Dashed is an ordinary linetype, unlike the by-layer one that the setters
        // refuse.
        ASSERT_EQ(kodbOpenKoDbObject(object, kodb::linetypeTableId(database.get()), KoDb::kForWrite), Tarn::eOk);
        auto* dashed = new KoDbLinetypeTableRecord;
        ASSERT_EQ(dashed->setName(u"Dashed"), Tarn::eOk);
        ASSERT_EQ(KoDbLinetypeTable::cast(object)->add(dashedId, dashed), Tarn::eOk);
        ASSERT_EQ(dashed->close(), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }

    // Adds an empty xrecord to the root dictionary and returns its id. The checks are EXPECT
    // because ASSERT returns without a value and does not compile in a function that returns one.
    KoDbObjectId newViewport()
    {
        KoDbObject* root = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(root, rootId, KoDb::kForWrite), Tarn::eOk);
        auto* stand = new KoDbXrecord;
        KoDbObjectId id;
        const std::u16string key = u"VP" + std::u16string(1, static_cast<char16_t>(u'A' + standIns++));
        EXPECT_EQ(KoDbDictionary::cast(root)->setAt(key.c_str(), stand, id), Tarn::eOk);
        EXPECT_EQ(stand->close(), Tarn::eOk);
        EXPECT_EQ(root->close(), Tarn::eOk);
        return id;
    }

    // Returns the layer still open in the given mode; the caller has to close it.
    KoDbLayerTableRecord* layer(KoDb::OpenMode mode)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, layerId, mode), Tarn::eOk);
        return KoDbLayerTableRecord::cast(object);
    }

    // The items of an override xrecord, or an empty list when the layer has none of that kind.
    std::vector<std::pair<int, std::uint64_t>> stored(const char16_t* key)
    {
        std::vector<std::pair<int, std::uint64_t>> items;
        KoDbLayerTableRecord* record = layer(KoDb::kForRead);
        KoDbObject* object = nullptr;
        // A layer that has no extension dictionary leaves the list empty, which the tests read as
        // no override of that kind.
        if (!record->extensionDictionary().isNull() &&
            kodbOpenKoDbObject(object, record->extensionDictionary(), KoDb::kForRead) == Tarn::eOk) {
            KoDbObjectId xrecordId;
            // The answer is kept in a flag, so that the dictionary can be closed before the
            // xrecord is opened.
            const bool has = KoDbDictionary::cast(object)->getAt(key, xrecordId) == Tarn::eOk;
            (void)object->close();
            if (has && kodbOpenKoDbObject(object, xrecordId, KoDb::kForRead) == Tarn::eOk) {
                resbuf* chain = nullptr;
                // The chain handed out here belongs to this function, which releases it after the
                // loop.
                EXPECT_EQ(KoDbXrecord::cast(object)->rbChain(&chain), Tarn::eOk);
                for (const resbuf* item = chain; item; item = item->rbnext) {
                    const int code = item->restype;
                    // Items with these three codes carry an object id and are read from the name
                    // member of the union; the others are read as a 32-bit number.
                    const bool isId = code == 335 || code == 343 || code == 344;
                    // The number passes through an unsigned 32-bit type first, so that its sign is
                    // not spread over the upper half: -3 becomes 4294967293.
                    items.emplace_back(
                        code, isId ? static_cast<std::uint64_t>(item->resval.rlname[0])
                                   : static_cast<std::uint64_t>(static_cast<std::uint32_t>(item->resval.rlong)));
                }
                (void)koutRelRb(chain);
                (void)object->close();
            }
        }
        EXPECT_EQ(record->close(), Tarn::eOk);
        return items;
    }
};

// Writes through one open of the layer and reads through another, looking at the stored xrecord in
// between, so the value must survive the close.
TEST_F(LayerOverrides, AColourOverrideIsStoredAndReadBackAfterClosing)
{
    const KoDbObjectId vp = newViewport();
    const KoDbObjectId other = newViewport();
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);

    KoDbLayerTableRecord* record = layer(KoDb::kForWrite);
    // The flag starts at the opposite of the expected answer, here and further down, so a getter
    // that left it untouched would fail the test.
    bool overridden = true;
    EXPECT_EQ(record->color(vp, overridden).colorIndex(), 7);
    EXPECT_FALSE(overridden);
    EXPECT_EQ(record->setColor(red, vp), Tarn::eOk);
    // Setting the same override again must replace the entry, not add a second one; the size of
    // four below would show a duplicate.
    EXPECT_EQ(record->setColor(red, vp), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);

    const auto items = stored(u"CRVX_XREC_LAYER_COLOR_OVR");
    ASSERT_EQ(items.size(), 4u);
    // The viewport id comes second in the list and the value third, the colour in its packed form.
    EXPECT_EQ(items[1], std::make_pair(335, vp.asValue()));
    EXPECT_EQ(items[2], std::make_pair(420, static_cast<std::uint64_t>(red.color())));

    record = layer(KoDb::kForRead);
    overridden = false;
    EXPECT_EQ(record->color(vp, overridden).colorIndex(), 1);
    EXPECT_TRUE(overridden);
    // The override belongs to one viewport, so another one still gets the layer's own colour 7.
    EXPECT_EQ(record->color(other, overridden).colorIndex(), 7);
    EXPECT_FALSE(overridden);
    EXPECT_TRUE(record->hasOverrides(vp));
    EXPECT_FALSE(record->hasOverrides(other));
    EXPECT_FALSE(record->hasOverrides(KoDbObjectId::kNull));
    EXPECT_TRUE(record->hasAnyOverrides());
    // Without a viewport every getter answers the layer's own value, and says that it is no override.
    const KoDbObjectId none;
    bool flag = true;
    EXPECT_EQ(record->color(none, flag).colorIndex(), 7);
    EXPECT_FALSE(flag);
    flag = true;
    (void)record->lineWeight(none, flag);
    EXPECT_FALSE(flag);
    flag = true;
    (void)record->linetypeObjectId(none, flag);
    EXPECT_FALSE(flag);
    flag = true;
    (void)record->plotStyleNameId(none, flag);
    EXPECT_FALSE(flag);
    EXPECT_EQ(record->close(), Tarn::eOk);
}

// A layer is what by-layer values refer to, so it cannot take such a value itself, neither for one
// viewport nor as its own linetype.
TEST_F(LayerOverrides, SettersRefuseWhatTheLayerCannotTake)
{
    const KoDbObjectId vp = newViewport();
    KoCmColor byLayer;
    ASSERT_EQ(byLayer.setColorMethod(KoCmEntityColor::kByLayer), Tarn::eOk);
    KoCmColor blue;
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    KoDbLayerTableRecord* record = layer(KoDb::kForWrite);
    EXPECT_EQ(record->setColor(byLayer, vp), Tarn::eInvalidInput);
    EXPECT_EQ(record->setColor(blue, KoDbObjectId::kNull), Tarn::eNullObjectId);
    EXPECT_EQ(record->setLineWeight(KoDb::kLnWtByLwDefault, vp), Tarn::eOk);
    // For a viewport both by-layer and by-block are refused, although the layer's own lineweight
    // setter takes them. Only the default weight passes among these three.
    EXPECT_EQ(record->setLineWeight(KoDb::kLnWtByLayer, vp), Tarn::eInvalidInput);
    EXPECT_EQ(record->setLineWeight(KoDb::kLnWtByBlock, vp), Tarn::eInvalidInput);

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, kodb::linetypeTableId(database.get()), KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId byLayerLinetype = KoDbLinetypeTable::cast(object)->byLayerId();
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(record->setLinetypeObjectId(byLayerLinetype, vp), Tarn::eInvalidInput);
    EXPECT_EQ(record->setLinetypeObjectId(byLayerLinetype), Tarn::eInvalidInput);
    EXPECT_EQ(record->setLinetypeObjectId(dashedId, vp), Tarn::eOk);
    // Plot styles are named by colour in a drawing whose header says so.
    EXPECT_EQ(record->setPlotStyleName(u"Normal", vp), Tarn::ePlotStyleInColorDependentMode);
    bool overridden = false;
    // The record is still open for write, so the getter must see the new override before any
    // close.
    EXPECT_EQ(record->linetypeObjectId(vp, overridden), dashedId);
    EXPECT_TRUE(overridden);
    EXPECT_EQ(record->close(), Tarn::eOk);
}

// Two viewports override the linetype and one of them also the lineweight, so each removal can be
// seen to leave the rest alone.
TEST_F(LayerOverrides, RemovingTheLastOverrideRemovesItsRecord)
{
    const KoDbObjectId first = newViewport();
    const KoDbObjectId second = newViewport();
    KoDbLayerTableRecord* record = layer(KoDb::kForWrite);
    ASSERT_EQ(record->setLinetypeObjectId(dashedId, first), Tarn::eOk);
    ASSERT_EQ(record->setLinetypeObjectId(dashedId, second), Tarn::eOk);
    ASSERT_EQ(record->setLineWeight(KoDb::kLnWt050, second), Tarn::eOk);
    EXPECT_EQ(record->removeLinetypeOverride(first), Tarn::eOk);
    // Removing an override that is already gone, or a colour that was never set, succeeds and
    // changes nothing.
    EXPECT_EQ(record->removeLinetypeOverride(first), Tarn::eOk);
    EXPECT_EQ(record->removeColorOverride(first), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    // Four items are the size of a list with one override: the entry of the second viewport is
    // left.
    EXPECT_EQ(stored(u"CRVX_XREC_LAYER_LINETYPE_OVR").size(), 4u);

    record = layer(KoDb::kForWrite);
    // One call clears the linetype and the lineweight of this viewport. They were the last entries
    // of their kinds, so both lists come back empty.
    EXPECT_EQ(record->removeViewportOverrides(second), Tarn::eOk);
    EXPECT_FALSE(record->hasAnyOverrides());
    EXPECT_EQ(record->close(), Tarn::eOk);
    EXPECT_TRUE(stored(u"CRVX_XREC_LAYER_LINETYPE_OVR").empty());
    EXPECT_TRUE(stored(u"CRVX_XREC_LAYER_LINEWT_OVR").empty());

    record = layer(KoDb::kForWrite);
    // Set and removed within one open, so nothing of this override may be left once the layer is
    // closed.
    ASSERT_EQ(record->setLineWeight(KoDb::kLnWt050, second), Tarn::eOk);
    EXPECT_EQ(record->removeAllOverrides(), Tarn::eOk);
    EXPECT_FALSE(record->hasOverrides(second));
    EXPECT_EQ(record->close(), Tarn::eOk);
    EXPECT_TRUE(stored(u"CRVX_XREC_LAYER_LINEWT_OVR").empty());
}

// The erased viewport has the only linetype override but shares the lineweight record with a live
// one, so the check must drop one record whole and thin out the other.
TEST_F(LayerOverrides, TheCheckDropsOverridesOfErasedViewports)
{
    const KoDbObjectId gone = newViewport();
    const KoDbObjectId kept = newViewport();
    KoDbLayerTableRecord* record = layer(KoDb::kForWrite);
    ASSERT_EQ(record->setLinetypeObjectId(dashedId, gone), Tarn::eOk);
    ASSERT_EQ(record->setLineWeight(KoDb::kLnWt050, gone), Tarn::eOk);
    ASSERT_EQ(record->setLineWeight(KoDb::kLnWt030, kept), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, gone, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    // Before the check the stored form still names the erased viewport; the getters pass over it.
    EXPECT_EQ(stored(u"CRVX_XREC_LAYER_LINETYPE_OVR").size(), 4u);
    record = layer(KoDb::kForWrite);
    bool overridden = true;
    // The id is no longer that of a live object, so the getter answers the layer's own linetype
    // and clears the flag.
    EXPECT_EQ(record->linetypeObjectId(gone, overridden), record->linetypeObjectId());
    EXPECT_FALSE(overridden);
    EXPECT_EQ(record->validateStoredOverrides(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    EXPECT_TRUE(stored(u"CRVX_XREC_LAYER_LINETYPE_OVR").empty());
    const auto weights = stored(u"CRVX_XREC_LAYER_LINEWT_OVR");
    // Back to the size of a single override, and the two lines below show that it is the weight of
    // the viewport that was kept.
    ASSERT_EQ(weights.size(), 4u);
    EXPECT_EQ(weights[1].second, kept.asValue());
    EXPECT_EQ(weights[2].second, static_cast<std::uint64_t>(KoDb::kLnWt030));

    // A layer without overrides passes with nothing written.
    record = layer(KoDb::kForWrite);
    ASSERT_EQ(record->removeAllOverrides(), Tarn::eOk);
    EXPECT_EQ(record->validateStoredOverrides(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
}

// A viewport draw of one viewport.
struct OneViewport : kodb::test::ViewportSink
{
    KoDbObjectId id;
    // Tells the layer which viewport is being drawn, and so whose overrides apply.
    KoDbObjectId viewportObjectId() const override { return id; }
};

// Follows the layer through its drawing calls with no override, with a colour one and then with a
// linetype one as well, and compares the traits sent to two viewports.
TEST_F(LayerOverrides, TheGraphicsSystemAsksForViewportsOnlyWhereOverridesDrawDifferently)
{
    const KoDbObjectId viewport = newViewport();
    KoCmColor blue;
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    KoDbLayerTableRecord* walls = layer(KoDb::kForWrite);
    walls->setIsLocked(true);
    walls->setIsOff(true);
    kodb::test::RecordingDraw draw;
    auto& traits = static_cast<KoGiDrawableTraits&>(draw.subEntityTraits());
    EXPECT_EQ(walls->setAttributes(&traits), static_cast<std::uint32_t>(kKoGiDrawableIsInvisible));
    EXPECT_EQ(draw.lines()[0], "layerFlags 9");
    EXPECT_EQ(draw.lines()[1], "trueColor " + std::to_string(resolveColor(walls->color().entityColor()).color()));
    // True means that the world draw was enough. Once an override exists the call returns false,
    // which asks for a draw in each viewport.
    EXPECT_TRUE(walls->worldDraw(&draw));

    ASSERT_EQ(walls->setColor(blue, viewport), Tarn::eOk);
    EXPECT_FALSE(walls->worldDraw(&draw));
    // The colour override alone leaves the attribute flags as they were; the linetype override set
    // next adds the viewport draw flag.
    EXPECT_EQ(walls->setAttributes(&traits), static_cast<std::uint32_t>(kKoGiDrawableIsInvisible));
    ASSERT_EQ(walls->setLinetypeObjectId(dashedId, viewport), Tarn::eOk);
    EXPECT_EQ(walls->setAttributes(&traits),
              static_cast<std::uint32_t>(kKoGiDrawableIsInvisible | kKoGiDrawableViewIndependentViewportDraw));

    OneViewport inside;
    inside.id = viewport;
    walls->viewportDraw(&inside);
    OneViewport elsewhere;
    elsewhere.id = newViewport();
    walls->viewportDraw(&elsewhere);
    // Colour and linetype are overridden but the lineweight is not, so the last line carries the
    // layer's own default weight.
    const std::vector<std::string> expected = {"trueColor " + std::to_string(resolveColor(blue.entityColor()).color()),
                                               "linetype", "lineWeight -3"};
    EXPECT_EQ(inside.traitsSink.lines(), expected);
    // This viewport has no override, so its colour must differ from the overriding blue.
    EXPECT_NE(elsewhere.traitsSink.lines()[0], expected[0]);
    EXPECT_EQ(walls->close(), Tarn::eOk);
}

} // namespace
