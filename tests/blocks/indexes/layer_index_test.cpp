// The layer index: a query for some layers finds what a plain walk finds on them, its estimate, the filter's
// names, and the slots through a drawing file's filing.

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Shared ground for the index tests: a test host, one drawing, and a helper that puts a named
// layer into that drawing's layer table. The tests fill model space with lines on such layers,
// build a KoDbLayerIndex from it, then check slots, queries or refusals against what they put in.
class LayerIndexTest : public ::testing::Test
{
protected:
    // Adds a layer and returns its id, with both the record and the table closed again so that the
    // next call can open the table for write. The checks are EXPECT rather than ASSERT because a
    // fatal gtest assertion can only stand in a function returning void; a failure here is
    // reported but the test runs on.
    KoDbObjectId addLayer(const std::u16string& name)
    {
        KoDbLayerTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* layer = new KoDbLayerTableRecord;
        EXPECT_EQ(layer->setName(name.c_str()), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, layer), Tarn::eOk);
        EXPECT_EQ(layer->close(), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    }

    // Declared before the database, so it is constructed first and destroyed last, and outlives
    // the database.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// Spreads lines over ten layers, then asks the index for some of them and compares the ids with a
// list the test kept itself, so the expected answer does not depend on the index.
TEST_F(LayerIndexTest, AQueryFindsWhatAPlainWalkFindsOnTheLayers)
{
    std::vector<KoDbObjectId> layers;
    for (int i = 0; i < 10; ++i)
        layers.push_back(addLayer(u"L" + std::u16string(1, char16_t(u'0' + i))));
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* record = KoDbBlockTableRecord::cast(object);
    std::vector<std::pair<KoDbObjectId, int>> lines;
    for (int i = 0; i < 300; ++i) {
        auto* line = new KoDbLine(KoGePoint3d(i, 0, 0), KoGePoint3d(i, 1, 0));
        // 7 and 10 share no factor, so each run of ten lines touches each layer once in a
        // scattered order: i = 0, 1, 2, 3 give layers 0, 7, 4, 1. The 300 lines thus put 30 on
        // each layer.
        const int layer = (i * 7) % 10;
        ASSERT_EQ(line->setLayer(layers[static_cast<std::size_t>(layer)]), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(record->appendKoDbEntity(id, line), Tarn::eOk);
        ASSERT_EQ(line->close(), Tarn::eOk);
        lines.emplace_back(id, layer);
    }
    auto* index = new KoDbLayerIndex;
    KoDbObjectId indexId;
    ASSERT_EQ(database.addKoDbObject(indexId, index), Tarn::eOk);
    // The index is built while the block record is still open, and after the last line is
    // appended, so the counts checked below cover all 300 lines.
    ASSERT_EQ(index->rebuildFrom(*record), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    // Every layer of the table has a slot, layer "0" too, which holds nothing.
    EXPECT_EQ(index->slotCount(), 11);

    KoDbLayerFilter filter;
    // Lower case on purpose: the layer was added as "L3", and the query must find it whatever the
    // case.
    ASSERT_EQ(filter.add(u"l3"), Tarn::eOk);
    // A name with no layer behind it adds nothing to the ids found, yet it still counts as a name
    // in the estimate below.
    ASSERT_EQ(filter.add(u"NOSUCH"), Tarn::eOk);
    std::unique_ptr<KoDbFilteredBlockIterator> walk(index->newIterator(&filter));
    ASSERT_NE(walk, nullptr);
    std::set<KoDbObjectId> found;
    ASSERT_EQ(walk->start(), Tarn::eOk);
    // The walk is over when the current id is null, so the status of next() is dropped.
    for (; !walk->id().isNull(); (void)walk->next())
        found.insert(walk->id());
    std::set<KoDbObjectId> walked;
    for (const auto& [id, layer] : lines)
        if (layer == 3)
            walked.insert(id);
    // Both sides are sets, so the order of the walk does not matter, and an id met twice would not
    // show here.
    EXPECT_EQ(found, walked);
    // Two names of eleven slots.
    EXPECT_DOUBLE_EQ(walk->estimatedHitFraction(), 2.0 / 11.0);
    // The filter now holds three names of eleven slots. The estimate is then 1.0 and not 3/11, so
    // it stops being a plain ratio somewhere above 2/11.
    ASSERT_EQ(filter.add(u"L4"), Tarn::eOk);
    std::unique_ptr<KoDbFilteredBlockIterator> wide(index->newIterator(&filter));
    EXPECT_DOUBLE_EQ(wide->estimatedHitFraction(), 1.0);

    // Through a drawing file's filing the slots come back.
    KoDbMemoryZsfFiler out;
    // The version is set before anything is written, and the filer is told to do without a
    // database, since it is not tied to one and the index read back is in none.
    out.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    out.setAllowNoDatabase(true);
    ASSERT_EQ(index->KoDbLayerIndex::zsfOutFields(&out), Tarn::eOk);
    // The same filer is written and then read, so it has to go back to its start first.
    ASSERT_EQ(out.seek(0, 0), Tarn::eOk);
    KoDbLayerIndex back;
    ASSERT_EQ(back.zsfInFields(&out), Tarn::eOk);
    // Fatal on a mismatch, because the loop below uses one count to step through the slots of both
    // indexes.
    ASSERT_EQ(back.slotCount(), index->slotCount());
    for (std::int32_t i = 0; i < back.slotCount(); ++i) {
        const char16_t* a = nullptr;
        const char16_t* b = nullptr;
        KoDbObjectId bufferA, bufferB;
        std::uint32_t countA = 0, countB = 0;
        // The buffer ids are fetched because getSlot hands them out, but only names and counts are
        // compared.
        ASSERT_EQ(index->getSlot(i, a, bufferA, countA), Tarn::eOk);
        ASSERT_EQ(back.getSlot(i, b, bufferB, countB), Tarn::eOk);
        EXPECT_EQ(std::u16string(a), std::u16string(b));
        EXPECT_EQ(countA, countB);
        // Layer "0" got no line; each of the others got 300 / 10 = 30.
        EXPECT_EQ(countA, std::u16string(a) == u"0" ? 0u : 30u);
    }
    ASSERT_EQ(index->close(), Tarn::eOk);
}

// The layer is hidden after its line is placed and before the index is built, so the index meets a
// hidden layer that is in use.
TEST_F(LayerIndexTest, AHiddenLayerHasItsSlotToo)
{
    const KoDbObjectId hidden = addLayer(u"Site");
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* record = KoDbBlockTableRecord::cast(object);
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    ASSERT_EQ(line->setLayer(hidden), Tarn::eOk);
    KoDbObjectId lineId;
    ASSERT_EQ(record->appendKoDbEntity(lineId, line), Tarn::eOk);
    ASSERT_EQ(line->close(), Tarn::eOk);
    {
        KoDbLayerTableRecord* layer = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(layer, hidden, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(layer->setIsHidden(true), Tarn::eOk);
        ASSERT_EQ(layer->close(), Tarn::eOk);
    }
    auto* index = new KoDbLayerIndex;
    KoDbObjectId indexId;
    ASSERT_EQ(database.addKoDbObject(indexId, index), Tarn::eOk);
    EXPECT_EQ(index->rebuildFrom(*record), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    // Layer "0" and the hidden one: being hidden does not drop a layer from the slots.
    ASSERT_EQ(index->slotCount(), 2);
    const char16_t* name = nullptr;
    KoDbObjectId buffer;
    std::uint32_t count = 0;
    ASSERT_EQ(index->getSlot(1, name, buffer, count), Tarn::eOk);
    // The slot gives the hidden layer's name with a star in front, although it was added as
    // "Site".
    EXPECT_EQ(std::u16string(name), u"*Site");
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(index->close(), Tarn::eOk);
}

// The visible layers of a block named B: "0" always, "Defpoints" and the B| layers when not frozen, by the name
// after the bar; a layer of the drawing named after no block spoils the filter.
TEST_F(LayerIndexTest, TheVisibleLayersOfABlockAreNamedAfterTheBar)
{
    (void)addLayer(u"Defpoints");
    (void)addLayer(u"B|Walls");
    const KoDbObjectId doors = addLayer(u"B|Doors");
    KoDbLayerTableRecord* layer = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(layer, doors, KoDb::kForWrite), Tarn::eOk);
    // Freezing takes B|Doors out of the expected names, while B|Walls stays in.
    ASSERT_EQ(layer->setIsFrozen(true), Tarn::eOk);
    ASSERT_EQ(layer->close(), Tarn::eOk);
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, kodb::test::addBlock(database, u"B"), KoDb::kForRead), Tarn::eOk);
    KoDbLayerFilter* filter = kodbiVisibleLayerFilter(*block);
    ASSERT_NE(filter, nullptr);
    // The filter comes back with an object id, so it is an object of the drawing; that is why it
    // is closed below and not deleted.
    EXPECT_FALSE(filter->objectId().isNull());
    EXPECT_TRUE(filter->isValid());
    std::vector<std::u16string> names;
    for (std::int32_t at = 0; at < filter->layerCount(); ++at) {
        const char16_t* name = nullptr;
        ASSERT_EQ(filter->getAt(at, name), Tarn::eOk);
        names.emplace_back(name);
    }
    // The order counts here, as these are vectors: "0" first, then the layers in the order they
    // were added, with "B|" cut from "B|Walls".
    EXPECT_EQ(names, (std::vector<std::u16string>{u"0", u"Defpoints", u"Walls"}));
    ASSERT_EQ(filter->close(), Tarn::eOk);
    (void)addLayer(u"Other");
    // "Other" is neither "0", "Defpoints" nor a B| layer, so the same call that gave a filter
    // above now gives null, and there is nothing to close.
    EXPECT_EQ(kodbiVisibleLayerFilter(*block), nullptr);
    ASSERT_EQ(block->close(), Tarn::eOk);
}

// The filter stands alone here, on the stack and in no database; names are removed without regard
// to case.
TEST(LayerFilter, NamesComeAndGo)
{
    kodb::test::TestHost host;
    KoDbLayerFilter filter;
    ASSERT_EQ(filter.add(u"A"), Tarn::eOk);
    ASSERT_EQ(filter.add(u"B"), Tarn::eOk);
    EXPECT_EQ(filter.remove(u"a"), Tarn::eOk);
    EXPECT_EQ(filter.remove(u"C"), Tarn::eKeyNotFound);
    EXPECT_EQ(filter.layerCount(), 1);
    const char16_t* name = nullptr;
    // With "A" gone, "B" moves down from position 1 to 0, so positions do not stay fixed across a
    // removal.
    EXPECT_EQ(filter.getAt(0, name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"B");
    // Valid positions run from 0 to layerCount() - 1, so the count itself is the first one
    // refused.
    EXPECT_EQ(filter.getAt(filter.layerCount(), name), Tarn::eInvalidIndex);
    EXPECT_EQ(filter.indexClass(), KoDbLayerIndex::desc());
}

} // namespace

namespace {

// A slot count from the file that is negative is refused before anything is read or made.
TEST(LayerIndexFiling, ANegativeSlotCountIsRefused)
{
    kodb::test::TestHost host;
    // The negative number nearest zero, and one of large magnitude.
    for (const std::int32_t count : {-1, -2000000000}) {
        KoDbMemoryZsfFiler filer;
        filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
        filer.setAllowNoDatabase(true);
        KoDbLayerIndex empty;
        // The index's common fields, then the count where the slots' count stands.
        ASSERT_EQ(empty.KoDbIndex::zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.writeInt32(count), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbLayerIndex back;
        // Any error will do; the test does not fix which status is returned.
        EXPECT_NE(back.zsfInFields(&filer), Tarn::eOk);
        EXPECT_EQ(back.slotCount(), 0);
    }
}

} // namespace

// The buffers of an index belong to it: an index that could not own them (erased, of another drawing, or in none)
// refuses to compute before any buffer joins the drawing.
TEST_F(LayerIndexTest, AnIndexThatCannotOwnItsBuffersComputesNothing)
{
    (void)addLayer(u"Walls");
    KoDbDatabase other{true, true};
    enum class Where { kErased, kOtherDrawing, kNoDrawing };
    // Each round makes a fresh index in one of the three states and offers it the same layer table
    // and model space, both from the fixture's drawing.
    for (const Where where : {Where::kErased, Where::kOtherDrawing, Where::kNoDrawing}) {
        SCOPED_TRACE(static_cast<int>(where));
        auto* index = new KoDbLayerIndex;
        KoDbObjectId indexId;
        if (where != Where::kNoDrawing) {
            ASSERT_EQ((where == Where::kErased ? database : other).addKoDbObject(indexId, index), Tarn::eOk);
        }
        if (where == Where::kErased) {
            // An erased index stays open, so it can still be called, and it is closed at the end
            // of the round like the one in the other drawing.
            ASSERT_EQ(index->erase(), Tarn::eOk);
        }
        KoDbLayerTable* table = nullptr;
        ASSERT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, database.imp()->modelSpaceId(), KoDb::kForRead), Tarn::eOk);
        // Taken after the index has joined its drawing, so a difference later can only come from
        // objects made during the computing.
        const std::int32_t objects = database.approxNumObjects();
        const Tarn::ErrorStatus expected = where == Where::kErased         ? Tarn::eWasErased
                                           : where == Where::kOtherDrawing ? Tarn::eWrongDatabase
                                                                           : Tarn::eNoDatabase;
        EXPECT_EQ(index->compute(table, KoDbBlockTableRecord::cast(object)), expected);
        if (where == Where::kErased) {
            EXPECT_EQ(index->rebuildFrom(*KoDbBlockTableRecord::cast(object)), Tarn::eWasErased);
        }
        EXPECT_EQ(database.approxNumObjects(), objects);
        EXPECT_EQ(index->slotCount(), 0);
        EXPECT_EQ(object->close(), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        // A null id means the index was never added to a database, so the test still owns it and
        // deletes it; an added one belongs to its database and is only closed.
        if (indexId.isNull()) {
            delete index;
        } else {
            EXPECT_EQ(index->close(), Tarn::eOk);
        }
    }
}
