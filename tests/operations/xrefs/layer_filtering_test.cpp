// Layer filtering of external references: a reference whose host asks for it shows only the entities on the
// layers of its drawing that show in the host, through the layer index of the drawing's model space.

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/open.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/symbols/tables/record_index.h>

#include "database/core/database_imp.h"
#include "operations/xrefs/xref_fixture.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

using namespace kodb::test::xrefs;
using kodb::test::TempFolder;
using kodb::test::TestHost;

// A drawing with short lines on layers "Walls" and "0" and a long one on layer "Doors", whose model space keeps a
// layer index when asked, and that places the drawing of the nested path when one is given; saved as plan.zsf.
std::u16string savePlan(const TempFolder& folder, bool indexed, const std::u16string& nested = {})
{
    auto drawing = drawingWithLine(u"Walls", 1.0);
    if (!nested.empty()) {
        KoDbObjectId block;
        EXPECT_EQ(kodbAttachXref(drawing.get(), nested.c_str(), nullptr, block), Tarn::eOk);
        place(*drawing, block);
    }
    KoDbLayerTable* layers = nullptr;
    EXPECT_EQ(drawing->getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    auto* doors = new KoDbLayerTableRecord;
    EXPECT_EQ(doors->setName(u"Doors"), Tarn::eOk);
    const KoDbObjectId doorsId = kodb::test::addRecord(*layers, doors);
    EXPECT_EQ(layers->close(), Tarn::eOk);
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(8, 8, 0));
    line->setDatabaseDefaults(drawing.get());
    EXPECT_EQ(line->setLayer(doorsId), Tarn::eOk);
    kodb::test::appendToBlock(drawing->currentSpaceId(), line);
    // A save gives a block this large a layer index when the drawing asks for one.
    for (int i = 0; i < 1500; ++i) {
        auto* wall = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        wall->setDatabaseDefaults(drawing.get());
        kodb::test::appendToBlock(drawing->currentSpaceId(), wall);
    }
    if (indexed) {
        EXPECT_EQ(drawing->setIndexctl(1), Tarn::eOk);
    }
    const std::u16string path = folder.file("plan.zsf");
    EXPECT_EQ(drawing->saveAs(path.c_str()), Tarn::eOk);
    return path;
}

void setFrozen(KoDbDatabase& drawing, const char16_t* name, bool frozen)
{
    KoDbLayerTable* table = nullptr;
    KoDbObjectId id;
    ASSERT_EQ(drawing.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(table->getAt(name, id), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    KoDbLayerTableRecord* layer = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(layer, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(layer->setIsFrozen(frozen), Tarn::eOk);
    ASSERT_EQ(layer->close(), Tarn::eOk);
}

double extentsTop(KoDbObjectId referenceId)
{
    KoDbEntity* reference = nullptr;
    EXPECT_EQ(kodbOpenKoDbEntity(reference, referenceId, KoDb::kForRead), Tarn::eOk);
    KoDbExtents extents;
    EXPECT_EQ(reference->getGeomExtents(extents), Tarn::eOk);
    (void)reference->close();
    return extents.maxPoint().y;
}

std::set<std::u16string> namesOf(const KoDbLayerFilter& filter)
{
    std::set<std::u16string> names;
    for (std::int32_t at = 0; at < filter.layerCount(); ++at) {
        const char16_t* name = nullptr;
        EXPECT_EQ(filter.getAt(at, name), Tarn::eOk);
        names.insert(name);
    }
    return names;
}

// The names of the slots of the layer index of the drawing's model space, rebuilt whole.
std::multiset<std::u16string> rebuiltSlots(KoDbDatabase* drawing)
{
    std::multiset<std::u16string> slots;
    KoDbBlockTableRecord* space = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(space, KoDbImpDatabase::of(drawing)->modelSpaceId(), KoDb::kForRead), Tarn::eOk);
    KoDbIndex* index = nullptr;
    EXPECT_EQ(KoDbIndexFilterManager::getIndex(space, KoDbLayerIndex::desc(), KoDb::kForWrite, index), Tarn::eOk);
    (void)space->close();
    auto* layerIndex = KoDbLayerIndex::cast(index);
    if (!layerIndex)
        return slots;
    EXPECT_EQ(index->rebuildFull(), Tarn::eOk);
    for (std::int32_t at = 0; at < layerIndex->slotCount(); ++at) {
        const char16_t* name = nullptr;
        KoDbObjectId buffer;
        std::uint32_t count = 0;
        EXPECT_EQ(layerIndex->getSlot(at, name, buffer, count), Tarn::eOk);
        slots.insert(name ? name : u"");
    }
    (void)index->close();
    return slots;
}

struct FilteringOn
{
    FilteringOn() : saved(getPrefsVariable()->xrefLayerFiltering) { getPrefsVariable()->xrefLayerFiltering = 1; }
    ~FilteringOn() { getPrefsVariable()->xrefLayerFiltering = saved; }
    std::int16_t saved;
};

TEST(XrefLayerFiltering, AReferenceShowsOnlyTheLayersOfItsDrawingThatShow)
{
    TestHost host;
    TempFolder folder;
    const std::u16string plan = savePlan(folder, true);
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, plan.c_str(), nullptr, block), Tarn::eOk);
    const KoDbObjectId referenceId = place(drawing, block);
    setFrozen(drawing, u"plan|Doors", true);

    // Without the host's switch the frozen layer's line still counts.
    EXPECT_DOUBLE_EQ(extentsTop(referenceId), 8.0);
    FilteringOn on;
    EXPECT_DOUBLE_EQ(extentsTop(referenceId), 0.0);

    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForRead), Tarn::eOk);
    KoDbFilter* first = acquireLayerFilter(-1, block, reference);
    ASSERT_NE(KoDbLayerFilter::cast(first), nullptr);
    EXPECT_EQ(namesOf(*KoDbLayerFilter::cast(first)), (std::set<std::u16string>{u"0", u"Walls"}));
    const KoDbObjectId firstId = first->objectId();
    ASSERT_FALSE(firstId.isNull());
    ASSERT_EQ(first->close(), Tarn::eOk);
    // While no layer changes, the reference keeps its filter.
    KoDbFilter* again = acquireLayerFilter(-1, block, reference);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->objectId(), firstId);
    ASSERT_EQ(again->close(), Tarn::eOk);
    ASSERT_EQ(reference->close(), Tarn::eOk);

    // A thawed layer shows again: the kept filter is stale and a new one takes its place.
    setFrozen(drawing, u"plan|Doors", false);
    EXPECT_DOUBLE_EQ(extentsTop(referenceId), 8.0);
    ASSERT_EQ(kodbOpenKoDbObject(reference, referenceId, KoDb::kForRead), Tarn::eOk);
    KoDbFilter* renewed = acquireLayerFilter(-1, block, reference);
    ASSERT_NE(KoDbLayerFilter::cast(renewed), nullptr);
    EXPECT_NE(renewed->objectId(), firstId);
    EXPECT_TRUE(KoDbLayerFilter::cast(renewed)->isValid());
    EXPECT_EQ(namesOf(*KoDbLayerFilter::cast(renewed)), (std::set<std::u16string>{u"0", u"Walls", u"Doors"}));
    ASSERT_EQ(renewed->close(), Tarn::eOk);
    ASSERT_EQ(reference->close(), Tarn::eOk);
    // The stale filter goes: the drawing does not keep one more object for each change of a layer.
    EXPECT_TRUE(firstId.isErased());

    // Without an id the block is the one at the place in the working drawing's block table.
    std::int32_t place = -1;
    ASSERT_EQ(objectIdToIndex(place, block, kMemberBlock), Tarn::eOk);
    host.setWorkingDatabase(&drawing);
    KoDbFilter* byPlace = acquireLayerFilter(place, KoDbObjectId::kNull, nullptr);
    ASSERT_NE(KoDbLayerFilter::cast(byPlace), nullptr);
    EXPECT_EQ(namesOf(*KoDbLayerFilter::cast(byPlace)), (std::set<std::u16string>{u"0", u"Walls", u"Doors"}));
    ASSERT_EQ(byPlace->close(), Tarn::eOk);
    host.setWorkingDatabase(nullptr);
}

TEST(XrefLayerFiltering, ADrawingWithoutALayerIndexIsNotFiltered)
{
    TestHost host;
    TempFolder folder;
    const std::u16string plan = savePlan(folder, false);
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, plan.c_str(), nullptr, block), Tarn::eOk);
    const KoDbObjectId referenceId = place(drawing, block);
    setFrozen(drawing, u"plan|Doors", true);
    FilteringOn on;
    EXPECT_EQ(acquireLayerFilter(-1, block, nullptr), nullptr);
    EXPECT_DOUBLE_EQ(extentsTop(referenceId), 8.0);
}

} // namespace

namespace {

TEST(XrefLayerFiltering, AnIndexRebuiltAfterTheDrawingWasAttachedStillServesTheFilter)
{
    TestHost host;
    TempFolder folder;
    const std::u16string plan = savePlan(folder, true);
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, plan.c_str(), nullptr, block), Tarn::eOk);
    const KoDbObjectId referenceId = place(drawing, block);
    KoDbDatabase* planDrawing = nullptr;
    {
        KoDbBlockTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForRead), Tarn::eOk);
        planDrawing = record->xrefDatabase();
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    ASSERT_NE(planDrawing, nullptr);
    KoDbBlockTableRecord* space = nullptr;
    KoDbIndex* index = nullptr;
    // Its slots name the layers as the drawing knows them, as the filter does.
    EXPECT_EQ(rebuiltSlots(planDrawing), (std::multiset<std::u16string>{u"0", u"Walls", u"Doors"}));

    // The rebuilt index still shows the layers that show: the walls, and the doors until they are frozen.
    FilteringOn on;
    EXPECT_DOUBLE_EQ(extentsTop(referenceId), 8.0);
    setFrozen(drawing, u"plan|Doors", true);
    KoDbEntity* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(reference, referenceId, KoDb::kForRead), Tarn::eOk);
    KoDbExtents extents;
    EXPECT_EQ(reference->getGeomExtents(extents), Tarn::eOk);
    ASSERT_EQ(reference->close(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(extents.maxPoint().x, 1.0);
    EXPECT_DOUBLE_EQ(extents.maxPoint().y, 0.0);

    // Asked of one entity, the index takes it while its layer shows.
    ASSERT_EQ(kodbOpenKoDbObject(space, KoDbImpDatabase::of(planDrawing)->modelSpaceId(), KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(KoDbIndexFilterManager::getIndex(space, KoDbLayerIndex::desc(), KoDb::kForRead, index), Tarn::eOk);
    KoDbLayerFilter filter;
    ASSERT_EQ(filter.add(u"Walls"), Tarn::eOk);
    const std::unique_ptr<KoDbFilteredBlockIterator> walk(index->newIterator(&filter));
    ASSERT_NE(walk, nullptr);
    std::map<double, bool> acceptedByLength;
    KoDbBlockTableRecordIterator* entities = nullptr;
    ASSERT_EQ(space->newIterator(entities), Tarn::eOk);
    for (; !entities->done(); entities->step()) {
        KoDbObjectId id;
        ASSERT_EQ(entities->getEntityId(id), Tarn::eOk);
        bool accepted = false;
        EXPECT_EQ(walk->accepts(id, accepted), Tarn::eOk);
        KoDbLine* line = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(line, id, KoDb::kForRead), Tarn::eOk);
        acceptedByLength[line->endPoint().x] = accepted;
        ASSERT_EQ(line->close(), Tarn::eOk);
    }
    delete entities;
    ASSERT_EQ(index->close(), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
    EXPECT_EQ(acceptedByLength, (std::map<double, bool>{{1.0, true}, {8.0, false}}));
}

// A drawing that places a drawing of its own: rebuilt in the host that attached it, its index names the layers that
// the nested drawing lent it as it does itself, beside its own layer of the same name.
TEST(XrefLayerFiltering, AnIndexRebuiltInTheHostKeepsTheNamesOfANestedReferencesLayers)
{
    TestHost host;
    TempFolder folder;
    const std::u16string furniture = folder.file("furn.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 2.0)->saveAs(furniture.c_str()), Tarn::eOk);
    const std::u16string plan = savePlan(folder, true, furniture);
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, plan.c_str(), nullptr, block), Tarn::eOk);
    (void)place(drawing, block);
    KoDbDatabase* planDrawing = nullptr;
    {
        KoDbBlockTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForRead), Tarn::eOk);
        planDrawing = record->xrefDatabase();
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    ASSERT_NE(planDrawing, nullptr);
    EXPECT_EQ(rebuiltSlots(planDrawing), (std::multiset<std::u16string>{u"0", u"Walls", u"Doors", u"furn|Walls"}));
}

} // namespace
