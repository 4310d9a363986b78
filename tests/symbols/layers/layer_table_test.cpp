// The layer table: the iterator's filters for hidden and reconciled layers, and lookups in a large table.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/core/layer_cache.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/symbols/layers/layer_legacy.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/record_index.h>

#include "database/core/database_imp.h"
#include "symbols/layers/layer_record_imp.h"

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

// Runs the layer table in two settings: a bare table that the fixture adds to a database, and
// tables inside a drawing reached by id, through its header and its globals. In the fixture the
// table stays open from SetUp to TearDown, so its tests add and walk layers through the raw
// pointer. The later tests open tables and layers in short blocks, because a table left open for
// write makes the look-ups under test refuse. State outlives a single test in the globals, whose
// layer cache and index updater are therefore reset where a test depends on them.
struct LayerTableTest : ::testing::Test
{
    // Declared before the database, so it is destroyed after it; members go in reverse order.
    kodb::test::TestHost host;
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(false, true);
    // Set by SetUp and still open while a test body runs; TearDown closes it and does not delete
    // it.
    KoDbLayerTable* table = nullptr;

    void SetUp() override
    {
        table = new KoDbLayerTable;
        ASSERT_EQ(database->addKoDbObject(table), Tarn::eOk);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp has failed, so the pointer may still be null
        // here. The close comes before the fixture's members, the database among them, are
        // destroyed.
        if (table) {
            EXPECT_EQ(table->close(), Tarn::eOk);
        }
    }

    KoDbObjectId add(const char16_t* name) { return kodb::test::addNamedRecord<KoDbLayerTableRecord>(*table, name); }

    // Joins the names in the order visited, each followed by a semicolon, so one comparison checks
    // both which layers are passed over and their order. A true flag means that such layers are
    // skipped.
    std::u16string walk(bool hidden, bool reconciled, bool forward = true)
    {
        KoDbLayerTableIterator* raw = nullptr;
        EXPECT_EQ(table->newIterator(raw, forward), Tarn::eOk);
        // The iterator belongs to the caller, and the unique_ptr deletes it on return.
        std::unique_ptr<KoDbLayerTableIterator> iterator(raw);
        iterator->setSkipHidden(hidden);
        iterator->setSkipReconciled(reconciled);
        std::u16string names;
        // The filters are set before start, so they hold for the first position too. The direction
        // goes to start and to step alike: a backward walk has to begin at the last layer as well
        // as move backward.
        for (iterator->start(forward); !iterator->done(); iterator->step(forward)) {
            KoDbLayerTableRecord* record = nullptr;
            EXPECT_EQ(iterator->getRecord(record, KoDb::kForRead), Tarn::eOk);
            const char16_t* name = nullptr;
            EXPECT_EQ(record->getName(name), Tarn::eOk);
            names += std::u16string(name) + u";";
            // Closed before the next step, since the tests open the same layers for write after a
            // walk.
            EXPECT_EQ(record->close(), Tarn::eOk);
        }
        return names;
    }
};

// Layers are added as 0, HID, A, Defpoints, B, an order that is not alphabetical, so the expected
// strings show that the walk follows the order of adding. With both filters on, 0 and Defpoints
// drop out although the test never marks them as reconciled, and A and B are left.
TEST_F(LayerTableTest, TheIteratorPassesOverHiddenAndReconciledLayersWhenAsked)
{
    (void)add(u"0");
    const KoDbObjectId hidden = add(u"HID");
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, hidden, KoDb::kForWrite), Tarn::eOk);
    // The cast gives another view of the same open object, so closing it through the base pointer
    // ends the write.
    ASSERT_EQ(KoDbLayerTableRecord::cast(object)->setIsHidden(true), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    const KoDbObjectId a = add(u"A");
    (void)add(u"Defpoints");
    const KoDbObjectId b = add(u"B");
    EXPECT_EQ(walk(true, false), u"0;A;Defpoints;B;");
    // The hidden layer was added as HID but reports its name with a leading asterisk.
    EXPECT_EQ(walk(false, false), u"0;*HID;A;Defpoints;B;");
    EXPECT_EQ(walk(true, false, false), u"B;Defpoints;A;0;");

    // Only layers that wait to be reviewed remain.
    EXPECT_EQ(walk(true, true), u"A;B;");
    ASSERT_EQ(kodbOpenKoDbObject(object, b, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbLayerTableRecord::cast(object)->setIsReconciled(true), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    KoArray<KoDbObjectId> waiting;
    // B has just been reconciled, so A alone is expected.
    ASSERT_EQ(table->getUnreconciledLayers(waiting), Tarn::eOk);
    ASSERT_EQ(waiting.length(), 1);
    EXPECT_EQ(waiting[0], a);
    EXPECT_TRUE(table->hasUnreconciledLayers());

    ASSERT_EQ(kodbOpenKoDbObject(object, a, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbLayerTableRecord::cast(object)->setIsReconciled(true), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_FALSE(table->hasUnreconciledLayers());
    // The array still holds A from the call before; a length of 0 shows that old entries are
    // dropped and not appended to.
    ASSERT_EQ(table->getUnreconciledLayers(waiting), Tarn::eOk);
    EXPECT_EQ(waiting.length(), 0);
}

TEST_F(LayerTableTest, AHundredThousandLayersAreAddedAndFoundByName)
{
    // The name index keeps both the adding and the lookups logarithmic; a quadratic table would take minutes.
    // Processor time, not wall time, so that a loaded machine does not fail the test.
    constexpr int kLayers = 100000;
    // Started before the first layer is added, so the limit covers adding and looking up together.
    const std::clock_t began = std::clock();
    (void)add(u"0");
    // Layer 0 is already there, so counting from 1 to 99999 makes exactly 100000 layers. The last
    // name is Layer-99999, which is why Layer-100000 must not be found below.
    for (int i = 1; i < kLayers; ++i) {
        auto* record = new KoDbLayerTableRecord;
        // The temporary KoString lives until the end of the full expression, long enough for its
        // characters to be copied.
        const std::u16string name = u"Layer-" + std::u16string(KoString().format(u"%d", i).kwszPtr());
        ASSERT_EQ(record->setName(name.c_str()), Tarn::eOk);
        ASSERT_EQ(table->add(record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    // Steps of 7 look up 14286 names, from 1 to 99996. The prefix is in capitals although the
    // layers were added as Layer-, so the search must ignore case.
    for (int i = 1; i < kLayers; i += 7) {
        const std::u16string name = u"LAYER-" + std::u16string(KoString().format(u"%d", i).kwszPtr());
        KoDbObjectId id;
        ASSERT_EQ(table->getAt(name.c_str(), id), Tarn::eOk);
    }
    KoDbObjectId none;
    EXPECT_EQ(table->getAt(u"Layer-100000", none), Tarn::eKeyNotFound);
    const double seconds = static_cast<double>(std::clock() - began) / CLOCKS_PER_SEC;
    // Puts the measured time into GoogleTest's report, where it can be read even when the test
    // passes.
    RecordProperty("seconds", std::to_string(seconds));
    EXPECT_LT(seconds, 60.0);
}

} // namespace

namespace {

TEST(LayerTableInDrawing, DefpointsIsMadeOnceAndLayersKeepTheirOldForm)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    ASSERT_EQ(kodb::createDefaultLinetypeTable(database), Tarn::eOk);
    ASSERT_EQ(kodb::createStandardLinetypes(database), Tarn::eOk);
    auto* table = new KoDbLayerTable;
    KoDbObjectId tableId;
    // The table stays open after it is set into the header, which lets Walls be added directly.
    ASSERT_EQ(kodb::headerOf(&database).setLayerTable(tableId, table), Tarn::eOk);
    auto* walls = new KoDbLayerTableRecord;
    ASSERT_EQ(walls->setName(u"Walls"), Tarn::eOk);
    ASSERT_EQ(table->add(walls), Tarn::eOk);
    KoCmColor blue;
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    walls->setColor(blue);
    walls->setIsOff(true);
    walls->setIsLocked(true);
    ASSERT_EQ(walls->close(), Tarn::eOk);
    // Must be closed before ensureDefpointsLayer, which refuses while the table is open for write.
    ASSERT_EQ(table->close(), Tarn::eOk);

    // A document that keeps a layer cache learns the new layer's line weight (by default: none of its own).
    getGlobalsOf(&database)->createLayerCache();
    KoDbLayerCache* cache = getGlobalsOf(&database)->layerCache();
    ASSERT_NE(cache, nullptr);
    // Walls stands at index 0, so Defpoints will take index 1. The 9 planted there beforehand
    // makes the 0 expected later proof that the entry was written, not merely left at its default.
    cache->setLineWeightIndex(1, 9);
    KoDbObjectId defpoints, again;
    ASSERT_EQ(ensureDefpointsLayer(&database, defpoints), Tarn::eOk);
    ASSERT_EQ(ensureDefpointsLayer(&database, again), Tarn::eOk);
    EXPECT_EQ(defpoints, again);
    EXPECT_FALSE(defpoints.isNull());
    std::int32_t index = -1;
    ASSERT_EQ(objectIdToIndex(index, defpoints, kMemberLayer), Tarn::eOk);
    ASSERT_EQ(index, 1);
    EXPECT_EQ(cache->record(1)->lineWeight, 0);

    s_layer legacy;
    // Entry 0 is Walls. The call fills in a name that the caller has to release with std::free, as
    // the end of this test does.
    ASSERT_EQ(getsm(&database, kSmioLayer, 0, &legacy), Tarn::eOk);
    EXPECT_EQ(std::u16string(legacy.name), u"Walls");
    // The old form folds the off state into the sign of the colour: colour 5 on a layer that is
    // off reads as -5.
    EXPECT_EQ(legacy.color, -5);
    // Masking with both flags checks two things at once: the locked bit is set and the frozen bit
    // is clear, whatever other bits are there.
    EXPECT_EQ(legacy.flags & (s_layer::kLocked | s_layer::kFrozen), s_layer::kLocked);
    // Turned on again through the old form; an index that names no linetype leaves the layer as it was.
    legacy.color = 5;
    KoDbObjectId id;
    ASSERT_EQ(putsm(&database, kSmioLayer, 0, &legacy, id), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(KoDbLayerTableRecord::cast(object)->isOff());
    // The flags were written back as they were read, so the lock survives the change of colour.
    EXPECT_TRUE(KoDbLayerTableRecord::cast(object)->isLocked());
    ASSERT_EQ(object->close(), Tarn::eOk);
    // The colour alone would turn the layer off again. Since it comes with a bad linetype index,
    // the layer must still be on afterwards, which shows that no part of a refused form is
    // applied.
    legacy.color = -5;
    legacy.linetypeIndex = 900;
    EXPECT_EQ(putsm(&database, kSmioLayer, 0, &legacy, id), Tarn::eInvalidIndex);
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(KoDbLayerTableRecord::cast(object)->isOff());
    ASSERT_EQ(object->close(), Tarn::eOk);
    std::free(legacy.name);
}

// A document that keeps an index of its layers hears of each added layer and of each closed after a change, and
// its cache knows where Defpoints stands for as long as it is there.
TEST(LayerTableInDrawing, TheDocumentFollowsItsLayersAsTheyCloseAfterAChange)
{
    // Writes down what it is told in order, '+' for an added layer and '~' for a changed one, so
    // the whole history can be compared at once.
    struct Updater : KoDbLayerIndexUpdater
    {
        std::vector<std::pair<char, KoDbObjectId>> heard;
        void layerAdded(KoDbObjectId id) override { heard.emplace_back('+', id); }
        void layerChanged(KoDbObjectId id) override { heard.emplace_back('~', id); }
    } updater;
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    ASSERT_EQ(kodb::createDefaultLinetypeTable(database), Tarn::eOk);
    ASSERT_EQ(kodb::createStandardLinetypes(database), Tarn::eOk);
    auto* table = new KoDbLayerTable;
    KoDbObjectId tableId;
    ASSERT_EQ(kodb::headerOf(&database).setLayerTable(tableId, table), Tarn::eOk);
    auto* zero = new KoDbLayerTableRecord;
    ASSERT_EQ(zero->setName(u"0"), Tarn::eOk);
    ASSERT_EQ(table->add(zero), Tarn::eOk);
    ASSERT_EQ(zero->close(), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    KoDbGlobals* globals = getGlobalsOf(&database);
    globals->createLayerCache();
    // Installed after layer 0 is in place, so the first thing heard is the adding of Defpoints.
    globals->setLayerIndexUpdater(&updater);
    KoDbLayerCache* cache = globals->layerCache();
    cache->setDefpointsIndex(-1); // the globals outlive the drawings of earlier tests

    KoDbObjectId defpoints;
    ASSERT_EQ(ensureDefpointsLayer(&database, defpoints), Tarn::eOk);
    EXPECT_EQ(cache->defpointsIndex(), 1);
    // Opens Defpoints for write, applies the step and closes it again; the close is when a change
    // is told.
    const auto change = [&](auto&& step) {
        KoDbLayerTableRecord* layer = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(layer, defpoints, KoDb::kForWrite), Tarn::eOk);
        step(*layer);
        ASSERT_EQ(layer->close(), Tarn::eOk);
    };
    change([](KoDbLayerTableRecord&) {}); // opened for write, but nothing changed
    change([](KoDbLayerTableRecord& layer) { layer.setIsLocked(true); });
    // Creating the layer gives '+' alone, the empty opening gives nothing, and the locking gives
    // one '~'.
    const std::vector<std::pair<char, KoDbObjectId>> expected = {{'+', defpoints}, {'~', defpoints}};
    EXPECT_EQ(updater.heard, expected);
    change([](KoDbLayerTableRecord& layer) { ASSERT_EQ(layer.erase(), Tarn::eOk); });
    EXPECT_EQ(cache->defpointsIndex(), -1);
    // Erasing resets the index in the cache but adds no entry to what the updater heard.
    EXPECT_EQ(updater.heard.size(), 2u);
    // The globals live on after this test while the updater is a local, so the pointer has to be
    // taken back.
    globals->setLayerIndexUpdater(nullptr);
}

// The current layer of a drawing, as long as it is on.
TEST(LayerTableInDrawing, TheCurrentLayerCountsWhileItIsOn)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    EXPECT_TRUE(ShareDB::getDbLayerId(nullptr).isNull());
    const KoDbObjectId current = database.clayer();
    ASSERT_FALSE(current.isNull());
    EXPECT_EQ(ShareDB::getDbLayerId(&database), current);
    {
        // The pointer object closes the layer at the end of the block, before the layer is asked
        // for again.
        KoDbObjectPointer<KoDbLayerTableRecord> layer(current, KoDb::kForWrite);
        ASSERT_EQ(layer.status(), Tarn::eOk);
        layer->setIsOff(true);
    }
    EXPECT_TRUE(ShareDB::getDbLayerId(&database).isNull());
}

// The layer of table-style previews is made once, on, and found by its name; a second making refuses, as does a
// table that another holds open for write.
TEST(LayerTableInDrawing, ThePreviewLayerIsMadeOnceAndFound)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId id;
    EXPECT_TRUE(ShareDB::getPreviewLayerId(nullptr).isNull());
    EXPECT_FALSE(ShareDB::createPreviewLayer(nullptr, id));
    EXPECT_TRUE(ShareDB::getPreviewLayerId(&database).isNull());
    {
        // Holds the table for write through the refused call. The block has to end before the next
        // attempt, which would otherwise be refused in the same way.
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        ASSERT_EQ(table.status(), Tarn::eOk);
        EXPECT_FALSE(ShareDB::createPreviewLayer(&database, id));
        EXPECT_TRUE(id.isNull());
    }
    ASSERT_TRUE(ShareDB::createPreviewLayer(&database, id));
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(ShareDB::getPreviewLayerId(&database), id);
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
        ASSERT_EQ(layer.status(), Tarn::eOk);
        const char16_t* name = nullptr;
        ASSERT_EQ(layer->getName(name), Tarn::eOk);
        EXPECT_EQ(std::u16string(name), u"TarnTableStyleTmpPreviewLayer");
        EXPECT_FALSE(layer->isOff());
        EXPECT_EQ(layer->linetypeObjectId(), database.continuousLinetype());
    }
    KoDbObjectId again;
    EXPECT_FALSE(ShareDB::createPreviewLayer(&database, again));
    EXPECT_TRUE(again.isNull());
    // The refused second making leaves the first layer in place, still found under the same id.
    EXPECT_EQ(ShareDB::getPreviewLayerId(&database), id);
}

// The layer found before answers again only while the table would let itself be read: a table open for write
// elsewhere refuses the look-up as its open does, and a renamed layer is looked for anew.
TEST(LayerTableInDrawing, DefpointsFoundBeforeAnswersOnlyWhileTheTableCanBeRead)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId first;
    ASSERT_EQ(ensureDefpointsLayer(&database, first), Tarn::eOk);
    ASSERT_FALSE(first.isNull());
    KoDbObjectId again;
    ASSERT_EQ(ensureDefpointsLayer(&database, again), Tarn::eOk);
    EXPECT_EQ(again, first);
    {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        ASSERT_EQ(table.status(), Tarn::eOk);
        // The id passed in still holds the layer found before, so the null expected next shows
        // that a refusal clears it.
        EXPECT_EQ(ensureDefpointsLayer(&database, again), Tarn::eWasOpenForWrite);
        EXPECT_TRUE(again.isNull());
    }
    {
        // Open for read elsewhere, it still answers.
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForRead);
        ASSERT_EQ(table.status(), Tarn::eOk);
        ASSERT_EQ(ensureDefpointsLayer(&database, again), Tarn::eOk);
        EXPECT_EQ(again, first);
    }
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(first, KoDb::kForWrite);
        ASSERT_EQ(layer.status(), Tarn::eOk);
        ASSERT_EQ(layer->setName(u"Plain"), Tarn::eOk);
    }
    ASSERT_EQ(ensureDefpointsLayer(&database, again), Tarn::eOk);
    EXPECT_FALSE(again.isNull());
    // The old layer now answers to Plain, so the name Defpoints needs another layer with an id of
    // its own.
    EXPECT_NE(again, first);
}

} // namespace

namespace {

// The usage pass: an unreferenced layer loses its mark, a hidden one keeps it.
TEST(LayerUsage, TheUsagePassLeavesHiddenLayersAlone)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId hidden;
    KoDbObjectId plain;
    {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        // Pairs each name with the address of the id that receives its layer; comparing that
        // address below tells which of the two is to be hidden.
        for (auto [name, id] : {std::pair{u"HID", &hidden}, std::pair{u"A", &plain}}) {
            auto* layer = new KoDbLayerTableRecord;
            ASSERT_EQ(layer->setName(name), Tarn::eOk);
            ASSERT_EQ(table->add(*id, layer), Tarn::eOk);
            if (id == &hidden) {
                ASSERT_EQ(layer->setIsHidden(true), Tarn::eOk);
            }
            // Both layers start with the mark set by hand, otherwise a cleared mark would prove
            // nothing.
            layerState(*layer).inUse = true;
            ASSERT_EQ(layer->close(), Tarn::eOk);
        }
    }
    {
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForRead);
        // Runs with the table open for read only, after both layers have been closed.
        table->generateUsageData();
    }
    KoDbObjectPointer<KoDbLayerTableRecord> kept(hidden, KoDb::kForRead);
    KoDbObjectPointer<KoDbLayerTableRecord> cleared(plain, KoDb::kForRead);
    EXPECT_TRUE(kept->isInUse());
    EXPECT_FALSE(cleared->isInUse());
}

} // namespace
