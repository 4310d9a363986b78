#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/event.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/ids/stub.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/classes/rx_event.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/attributes/attribute.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/proxies/class_map.h"
#include "formats/zsf/drawing_fixture.h"
#include "formats/zsf/reading/partial_open.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/object_map.h"
#include "formats/zsf/sections/object_records.h"
#include "runtime/classes/class_table.h"

#include <kodb/formats/zsf/partial_open_saved_state.h>
#include <kodb/formats/zsf/save.h>

#include <map>
#include <memory>
#include <set>

using namespace zsftest;

namespace {

KoDbBlockTableRecord* openModelSpace(KoDbDatabase& database, KoDb::OpenMode mode)
{
    KoDbObject* table = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId id = KoDbBlockTable::cast(table)->modelSpaceId();
    EXPECT_EQ(table->close(), Tarn::eOk);
    KoDbObject* space = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(space, id, mode), Tarn::eOk);
    return KoDbBlockTableRecord::cast(space);
}

/// A drawing of lines on two layers, one line at x = 0, 10, 20, ... on each, saved in the current version.
struct Lines
{
    explicit Lines(const Folder& folder, bool withIndexes = false)
    {
        kodb::test::TestHost host;
        KoDbDatabase database;
        KoDbObject* table = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForWrite), Tarn::eOk);
        KoDbObjectId layers[2];
        for (int i = 0; i < 2; ++i) {
            auto* layer = new KoDbLayerTableRecord;
            EXPECT_EQ(layer->setName(i == 0 ? u"Walls" : u"Doors"), Tarn::eOk);
            EXPECT_EQ(KoDbLayerTable::cast(table)->add(layers[i], layer), Tarn::eOk);
            EXPECT_EQ(layer->close(), Tarn::eOk);
        }
        EXPECT_EQ(table->close(), Tarn::eOk);
        KoDbBlockTableRecord* space = openModelSpace(database, KoDb::kForWrite);
        for (int i = 0; i < 6; ++i) {
            auto* line = new KoDbLine(KoGePoint3d(10.0 * i, 0, 0), KoGePoint3d(10.0 * i + 1, 1, 0));
            EXPECT_EQ(line->setLayer(layers[i % 2]), Tarn::eOk);
            KoDbObjectId id;
            EXPECT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
            handles.push_back(id.handle().value());
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
        // A model space large enough to keep its indexes through a save: lines far off on "Walls" fill it.
        for (int i = 0; withIndexes && i < 1600; ++i) {
            auto* line = new KoDbLine(KoGePoint3d(i, 100, 0), KoGePoint3d(i, 101, 0));
            EXPECT_EQ(line->setLayer(layers[0]), Tarn::eOk);
            KoDbObjectId id;
            EXPECT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
            fillers.push_back(id.handle().value());
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
        EXPECT_EQ(space->close(), Tarn::eOk);
        if (withIndexes) {
            EXPECT_EQ(database.setIndexctl(3), Tarn::eOk);
            EXPECT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
        }
        name = folder.file(withIndexes ? "indexed.zsf" : "lines.zsf");
        EXPECT_EQ(database.saveAs(name.c_str()), Tarn::eOk);
    }
    std::u16string name;
    std::vector<std::uint64_t> handles; ///< i-th line at x = 10 i, on "Walls" when i is even
    std::vector<std::uint64_t> fillers; ///< with the indexes: lines on "Walls" far above the others
};

/// The handles of the lines that an iteration of model space meets, and of those in memory.
std::pair<std::set<std::uint64_t>, std::set<std::uint64_t>> seenAndLoaded(KoDbDatabase& database,
                                                                          const std::vector<std::uint64_t>& all)
{
    std::set<std::uint64_t> loaded;
    for (const std::uint64_t handle : all) {
        KoDbObjectId id;
        if (database.getKoDbObjectId(id, false, KoDbHandle(handle)) == Tarn::eOk &&
            id.stub()->hasFlag(KoDbStub::kResident))
            loaded.insert(handle);
    }
    std::set<std::uint64_t> seen;
    KoDbBlockTableRecord* space = openModelSpace(database, KoDb::kForRead);
    KoDbBlockTableRecordIterator* raw = nullptr;
    EXPECT_EQ(space->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    for (; !walk->done(); walk->step()) {
        KoDbObjectId id;
        if (walk->getEntityId(id) == Tarn::eOk)
            seen.insert(id.handle().value());
    }
    EXPECT_EQ(space->close(), Tarn::eOk);
    return {seen, loaded};
}

class Veto : public KoRxEventReactor
{
public:
    void partialOpenNotice(KoDbDatabase* database) override { database->disablePartialOpen(); }
};

} // namespace

TEST(ZsfPartialOpen, OnlyWhatTheFiltersAskForIsLoaded)
{
    Folder folder;
    const Lines drawing(folder);
    kodb::test::TestHost host;
    const auto& h = drawing.handles;

    // By layer: the lines of "Walls".
    {
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.readZsfFile(drawing.name.c_str()), Tarn::eOk);
        KoDbLayerFilter layers;
        ASSERT_EQ(layers.add(u"Walls"), Tarn::eOk);
        ASSERT_EQ(database.applyPartialOpenFilters(nullptr, &layers), Tarn::eOk);
        EXPECT_TRUE(database.isPartiallyOpened());
        const auto [seen, loaded] = seenAndLoaded(database, h);
        const std::set<std::uint64_t> walls = {h[0], h[2], h[4]};
        EXPECT_EQ(seen, walls);
        EXPECT_EQ(loaded, walls);
        // The lines of the other layer were judged from their records: none was ever made.
        for (const std::uint64_t door : {h[1], h[3], h[5]}) {
            KoDbObjectId id;
            ASSERT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(door)), Tarn::eOk);
            EXPECT_FALSE(id.stub()->hasFlag(KoDbStub::kReadFromFile));
        }
        // Applied again with a box round the line at 10: it joins them.
        KoDbSpatialFilter box;
        KoGePoint2dArray corners;
        corners.append(KoGePoint2d(9, -1));
        corners.append(KoGePoint2d(12, 2));
        ASSERT_EQ(box.setDefinition(corners, KoGeVector3d(0, 0, 1), 0, 1e10, -1e10, false), Tarn::eOk);
        ASSERT_EQ(database.applyPartialOpenFilters(&box, nullptr), Tarn::eOk);
        const std::set<std::uint64_t> more = {h[0], h[1], h[2], h[4]};
        EXPECT_EQ(seenAndLoaded(database, h).first, more);
        // An entity left in the file still opens by its id.
        KoDbObjectId id;
        ASSERT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(h[3])), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        EXPECT_NE(KoDbLine::cast(object), nullptr);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    // By a box and a layer together.
    {
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.readZsfFile(drawing.name.c_str()), Tarn::eOk);
        KoDbSpatialFilter box;
        KoGePoint2dArray corners;
        corners.append(KoGePoint2d(-1, -1));
        corners.append(KoGePoint2d(25, 2));
        ASSERT_EQ(box.setDefinition(corners, KoGeVector3d(0, 0, 1), 0, 1e10, -1e10, false), Tarn::eOk);
        KoDbLayerFilter layers;
        ASSERT_EQ(layers.add(u"Doors"), Tarn::eOk);
        ASSERT_EQ(database.applyPartialOpenFilters(&box, &layers), Tarn::eOk);
        const auto [seen, loaded] = seenAndLoaded(database, h);
        EXPECT_EQ(seen, (std::set<std::uint64_t>{h[1]}));
        EXPECT_EQ(loaded, seen);
    }
}

// Model space's own indexes answer the filters: of the entities that they leave out, none is ever made. (The
// spatial index is coarse: an entity near a filter's edge is made to be tested, and put back.)
TEST(ZsfPartialOpen, TheIndexesOfModelSpaceAnswerTheFilters)
{
    Folder folder;
    const Lines drawing(folder, true);
    kodb::test::TestHost host;
    const auto& h = drawing.handles;
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(drawing.name.c_str()), Tarn::eOk);
    KoDbSpatialFilter box;
    KoGePoint2dArray corners;
    corners.append(KoGePoint2d(-1, -1));
    corners.append(KoGePoint2d(25, 2));
    ASSERT_EQ(box.setDefinition(corners, KoGeVector3d(0, 0, 1), 0, 1e10, -1e10, false), Tarn::eOk);
    KoDbLayerFilter layers;
    ASSERT_EQ(layers.add(u"Walls"), Tarn::eOk);
    {
        KoDbBlockTableRecord* space = openModelSpace(database, KoDb::kForRead);
        EXPECT_EQ(KoDbIndexFilterManager::numIndexes(space), 2);
        EXPECT_EQ(space->close(), Tarn::eOk);
    }
    ASSERT_EQ(database.applyPartialOpenFilters(&box, &layers), Tarn::eOk);
    const auto [seen, loaded] = seenAndLoaded(database, h);
    const std::set<std::uint64_t> wanted = {h[0], h[2]};
    EXPECT_EQ(seen, wanted);
    EXPECT_EQ(loaded, wanted);
    std::vector<std::uint64_t> leftOut = drawing.fillers;
    leftOut.insert(leftOut.end(), {h[1], h[3], h[5]});
    int made = 0;
    for (const std::uint64_t other : leftOut) {
        KoDbObjectId id;
        ASSERT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(other)), Tarn::eOk);
        made += id.stub()->hasFlag(KoDbStub::kReadFromFile) ? 1 : 0;
    }
    EXPECT_EQ(made, 0);
}

// The layer filter marks the entities of a list as wanted from their records alone; the blocks of external
// references are marked unloaded, ordinary ones are not.
TEST(ZsfPartialOpen, LayerFilterOfAListAndUnloadedReferences)
{
    Folder folder;
    const Lines drawing(folder);
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(drawing.name.c_str()), Tarn::eOk);
    std::vector<KoDbObjectId> ids;
    for (const std::uint64_t handle : drawing.handles) {
        KoDbObjectId id;
        ASSERT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(handle)), Tarn::eOk);
        ids.push_back(id);
    }
    KoDbLayerFilter layers;
    ASSERT_EQ(layers.add(u"Doors"), Tarn::eOk);
    ASSERT_EQ(kodb::zsf::applyLayerFilterToEntities(database, &layers, ids), Tarn::eOk);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i].stub()->hasFlag(KoDbStub::kWanted), i % 2 == 1) << i;
        EXPECT_FALSE(ids[i].stub()->hasFlag(KoDbStub::kReadFromFile)) << i;
    }

    KoDbObjectId reference;
    KoDbObjectId plain;
    {
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        for (const char16_t* name : {u"Site", u"Door"}) {
            auto* block = new KoDbBlockTableRecord;
            ASSERT_EQ(block->setName(name), Tarn::eOk);
            if (name[0] == u'S') {
                static_cast<KoDbImpBlockTableRecord*>(block->imp())->setXrefFlags(true, false);
                ASSERT_EQ(block->setPathName(u"site.zsf"), Tarn::eOk);
            }
            ASSERT_EQ(table->add(name[0] == u'S' ? reference : plain, block), Tarn::eOk);
            ASSERT_EQ(block->close(), Tarn::eOk);
        }
        ASSERT_EQ(table->close(), Tarn::eOk);
    }
    ASSERT_EQ(kodb::zsf::unloadXrefsForPartialLoad(database), Tarn::eOk);
    for (const auto& [id, unloaded] : {std::pair{reference, true}, std::pair{plain, false}}) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(KoDbBlockTableRecord::cast(object)->isUnloaded(), unloaded);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
}

// The peek tells an entity's class and layer from its record, in the layouts of every version, and a loaded entity
// answers the same; a record that is not where the stub says gives a status.
TEST(ZsfPartialOpen, ThePeekReadsTypeAndLayerFromTheRecord)
{
    Folder folder;
    const Lines drawing(folder);
    kodb::test::TestHost host;
    for (const int number : {27, 25, 23, 21}) {
        SCOPED_TRACE(number);
        const std::u16string name = folder.file("peek" + std::to_string(number) + ".zsf");
        {
            KoDbDatabase source(false, true);
            ASSERT_EQ(source.readZsfFile(drawing.name.c_str()), Tarn::eOk);
            ASSERT_EQ(source.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        }
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareRead), Tarn::eOk);
        kodb::zsf::ZsfFileInt* file = kodb::zsf::fileStateOf(database).input.get();
        ASSERT_NE(file, nullptr);
        KoDbObjectId walls;
        KoDbObject* table = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(KoDbLayerTable::cast(table)->getAt(u"Walls", walls), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);

        // Files before 2004 are read whole: the line goes back to its record for the peek.
        KoDbObjectId id;
        ASSERT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(drawing.handles[2])), Tarn::eOk);
        if (KoDbObject* loaded = id.stub()->residentObject()) {
            std::uint64_t position = 0;
            for (const kodb::zsf::ObjectMapBlock& block : kodb::zsf::fileStateOf(database).objectMapBlocks) {
                std::vector<kodb::zsf::ObjectLocation> decoded;
                ASSERT_TRUE(kodb::zsf::decodeObjectMapBlock(block, decoded));
                for (const kodb::zsf::ObjectLocation& location : decoded)
                    if (location.handle == drawing.handles[2])
                        position = location.position;
            }
            ASSERT_NE(position, 0u);
            loaded->imp()->detachFromStub();
            delete loaded;
            id.stub()->setTargetWord(position);
            id.stub()->setFlag(KoDbStub::kInFile, true);
        }
        ASSERT_FALSE(id.stub()->hasFlag(KoDbStub::kResident));
        std::uint16_t peekedType = 0;
        KoDbObjectId peekedLayer;
        ASSERT_EQ(kodb::zsf::peekTypeAndLayer(*id.stub(), peekedType, peekedLayer, database, file, false), Tarn::eOk);
        EXPECT_EQ(peekedLayer, walls);
        EXPECT_FALSE(id.stub()->hasFlag(KoDbStub::kResident));
        std::uint16_t typeOnly = 0;
        KoDbObjectId none;
        EXPECT_EQ(kodb::zsf::peekTypeAndLayer(*id.stub(), typeOnly, none, database, file, true), Tarn::eOk);
        EXPECT_EQ(typeOnly, peekedType);
        EXPECT_TRUE(none.isNull());

        // A stub whose position lies past the objects, or that has no file to read from, gives a status.
        const std::uint64_t position = id.stub()->targetWord();
        id.stub()->setTargetWord(file->objectsSectionSize() - 1);
        std::uint16_t ignoredType = 0;
        KoDbObjectId ignoredLayer;
        EXPECT_EQ(kodb::zsf::peekTypeAndLayer(*id.stub(), ignoredType, ignoredLayer, database, file, false),
                  Tarn::eZsfObjectImproperlyRead);
        id.stub()->setTargetWord(position);
        EXPECT_EQ(kodb::zsf::peekTypeAndLayer(*id.stub(), ignoredType, ignoredLayer, database, nullptr, false),
                  Tarn::eNoInputFiler);

        // Loaded, it answers the same without the file.
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        std::uint16_t loadedType = 0;
        KoDbObjectId loadedLayer;
        EXPECT_EQ(kodb::zsf::peekTypeAndLayer(*id.stub(), loadedType, loadedLayer, database, nullptr, false),
                  Tarn::eOk);
        if (number == 27) {
            EXPECT_EQ(loadedType, peekedType);
        }
        EXPECT_EQ(loadedLayer, walls);
    }
}

// The type that a peek reads from a record is the one that loading it gives, in each of its forms: a number below
// 256 in a byte, and the larger numbers of the drawing's own classes in a whole word. (Older files are read whole.)
TEST(ZsfPartialOpen, ThePeekOfATypeGivesTheClassThatLoadingGives)
{
    Folder folder;
    const Lines drawing(folder);
    kodb::test::TestHost host;
    for (const int number : {27, 25}) {
        SCOPED_TRACE(number);
        const std::u16string name = folder.file("types" + std::to_string(number) + ".zsf");
        {
            KoDbDatabase source(false, true);
            ASSERT_EQ(source.readZsfFile(drawing.name.c_str()), Tarn::eOk);
            ASSERT_EQ(source.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        }
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareRead), Tarn::eOk);
        kodb::zsf::ZsfFileInt* file = kodb::zsf::fileStateOf(database).input.get();
        ASSERT_NE(file, nullptr);
        std::vector<std::pair<KoDbObjectId, std::uint16_t>> peeked;
        KoDbHandleTableIterator walk(KoDbImpDatabase::of(&database)->handleTable());
        for (walk.start(); !walk.done(); walk.step()) {
            KoDbStub* stub = walk.stub();
            if (!stub || stub->isForwarding() || stub->hasFlag(KoDbStub::kResident) ||
                !stub->hasFlag(KoDbStub::kInFile))
                continue;
            std::uint16_t type = 0;
            ASSERT_EQ(kodb::zsf::peekObjectType(*file, stub->targetWord(), type), Tarn::eOk);
            peeked.emplace_back(KoDbObjectId(stub), type);
        }
        bool small = false, large = false;
        for (const auto& [id, type] : peeked) {
            KoDbObject* object = nullptr;
            if (kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk)
                continue;
            EXPECT_EQ(kodb::classMapOf(database).classOf(type), object->isA()) << type;
            (void)object->close();
            (type < 256 ? small : large) = true;
        }
        EXPECT_TRUE(small);
        EXPECT_TRUE(large);
        // A record that ends before its type does is damaged.
        std::uint16_t type = 0;
        EXPECT_EQ(kodb::zsf::peekObjectType(*file, file->objectsSectionSize() - 1, type),
                  Tarn::eZsfObjectImproperlyRead);
    }
}

TEST(ZsfPartialOpen, FiltersWithNothingToFilterByAndVetoes)
{
    Folder folder;
    const Lines drawing(folder);
    kodb::test::TestHost host;
    {
        // A layer filter without names loads no entity of model space.
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.readZsfFile(drawing.name.c_str()), Tarn::eOk);
        KoDbLayerFilter none;
        ASSERT_EQ(database.applyPartialOpenFilters(nullptr, &none), Tarn::eOk);
        EXPECT_TRUE(seenAndLoaded(database, drawing.handles).first.empty());
        // Applied again with nothing to filter by, it changes nothing.
        EXPECT_EQ(database.applyPartialOpenFilters(nullptr, &none), Tarn::eOk);
        // A layer that is not there keeps nothing either.
        KoDbLayerFilter absent;
        ASSERT_EQ(absent.add(u"Roof"), Tarn::eOk);
        EXPECT_EQ(database.applyPartialOpenFilters(nullptr, &absent), Tarn::eOk);
        EXPECT_TRUE(seenAndLoaded(database, drawing.handles).first.empty());
    }
    {
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.readZsfFile(drawing.name.c_str()), Tarn::eOk);
        EXPECT_EQ(database.applyPartialOpenFilters(nullptr, nullptr), Tarn::eOk);
        EXPECT_FALSE(database.isPartiallyOpened());
        Veto veto;
        KoDbEventImp::koDbEventObj()->addReactor(&veto);
        KoDbLayerFilter layers;
        ASSERT_EQ(layers.add(u"Walls"), Tarn::eOk);
        EXPECT_EQ(database.applyPartialOpenFilters(nullptr, &layers), Tarn::eVetoed);
        KoDbEventImp::koDbEventObj()->removeReactor(&veto);
        EXPECT_FALSE(database.isPartiallyOpened());
        EXPECT_EQ(seenAndLoaded(database, drawing.handles).first.size(), drawing.handles.size());
    }
    {
        // A list of spatial filters none of which is usable leaves nothing to filter by, whatever the layer filter
        // names; applied once the drawing is partially open, it changes nothing, and neither does a saved state.
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.readZsfFile(drawing.name.c_str()), Tarn::eOk);
        const std::vector<const KoDbSpatialFilter*> unusable{nullptr};
        KoDbLayerFilter walls;
        ASSERT_EQ(walls.add(u"Walls"), Tarn::eOk);
        ASSERT_EQ(kodb::zsf::applyPartialOpenFilters(database, unusable, &walls, nullptr), Tarn::eOk);
        EXPECT_TRUE(database.isPartiallyOpened());
        EXPECT_EQ(seenAndLoaded(database, drawing.handles).first, std::set<std::uint64_t>{});
        ASSERT_EQ(database.applyPartialOpenFilters(nullptr, &walls), Tarn::eOk);
        const auto [wallsSeen, wallsLoaded] = seenAndLoaded(database, drawing.handles);
        EXPECT_EQ(wallsSeen.size(), 3u);
        EXPECT_EQ(kodb::zsf::applyPartialOpenFilters(database, unusable, nullptr, nullptr), Tarn::eOk);
        EXPECT_EQ(seenAndLoaded(database, drawing.handles).first, wallsSeen);
        KoDbPartialOpenSavedState everything;
        KoArray<KoDbObjectId> all;
        for (const std::uint64_t handle : drawing.handles) {
            KoDbObjectId id;
            ASSERT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(handle)), Tarn::eOk);
            all.append(id);
        }
        everything.setSavedIds(all);
        EXPECT_EQ(kodb::zsf::applyPartialOpenFilters(database, {}, nullptr, &everything), Tarn::eOk);
        EXPECT_EQ(seenAndLoaded(database, drawing.handles).first, wallsSeen);
    }
    // A drawing that was not read from a file cannot be opened partially.
    KoDbDatabase made;
    KoDbLayerFilter layers;
    ASSERT_EQ(layers.add(u"0"), Tarn::eOk);
    EXPECT_EQ(made.applyPartialOpenFilters(nullptr, &layers), Tarn::eWrongDatabase);
}

// Saved into its own file or into a new one, a partially opened drawing goes on from the file written, keeping in
// memory no more than the partial open kept.
class PartialOpenSave : public testing::TestWithParam<bool>
{};

TEST_P(PartialOpenSave, LetsTheWrittenObjectsGo)
{
    const bool toNewFile = GetParam();
    Folder folder;
    const Lines drawing(folder);
    kodb::test::TestHost host;
    const auto& h = drawing.handles;
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(drawing.name.c_str()), Tarn::eOk);
    EXPECT_EQ(KoDbImpDatabase::of(&database)->partialOpenRecord(), nullptr);
    const std::uint64_t seed = database.handseed().value();
    KoDbLayerFilter layers;
    ASSERT_EQ(layers.add(u"Walls"), Tarn::eOk);
    ASSERT_EQ(database.applyPartialOpenFilters(nullptr, &layers), Tarn::eOk);
    EXPECT_FALSE(KoDbImpDatabase::of(&database)->isFilteringPartialOpen());
    const std::set<std::uint64_t> walls = {h[0], h[2], h[4]};
    ASSERT_EQ(seenAndLoaded(database, h).second, walls);
    // The first partial open makes the record of what it showed, with the handle seed of that moment.
    const KoDbImpDatabase::PartialOpenRecord* record = KoDbImpDatabase::of(&database)->partialOpenRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->handseed, seed);
    std::set<std::uint64_t> shown;
    for (const KoDbObjectId& id : record->shownEntities)
        shown.insert(id.handle().value());
    EXPECT_EQ(shown, walls);
    ASSERT_EQ(toNewFile ? database.saveAs(folder.file("new.zsf").c_str()) : database.save(), Tarn::eOk);
    const auto [seen, loaded] = seenAndLoaded(database, h);
    EXPECT_EQ(seen, walls);
    EXPECT_TRUE(loaded.empty());
    KoDbObjectId id;
    ASSERT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(h[2])), Tarn::eOk);
    // Everything is in the file as it is in memory.
    KoDbHandleTableIterator stubs(KoDbImpDatabase::of(&database)->handleTable());
    for (stubs.start(); !stubs.done(); stubs.step())
        EXPECT_FALSE(stubs.stub()->hasFlag(KoDbStub::kModified));
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const auto* line = KoDbLine::cast(object);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->startPoint(), KoGePoint3d(20, 0, 0));
    EXPECT_EQ(object->close(), Tarn::eOk);
}

INSTANTIATE_TEST_SUITE_P(OwnAndNewFile, PartialOpenSave, testing::Bool());

// What was in the drawing before its first partial open may be referenced by what the open left in the file: a
// purge never offers it and counts a reference from the file. What was made afterwards is judged as in any drawing.
TEST(ZsfPartialOpen, APurgeKeepsWhatTheFileMayReference)
{
    Folder folder;
    const Lines drawing(folder);
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(drawing.name.c_str()), Tarn::eOk);
    KoDbLayerFilter walls;
    ASSERT_EQ(walls.add(u"Walls"), Tarn::eOk);
    ASSERT_EQ(database.applyPartialOpenFilters(nullptr, &walls), Tarn::eOk);
    KoDbObject* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, database.layerTableId(), KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId doors;
    ASSERT_EQ(KoDbLayerTable::cast(table)->getAt(u"Doors", doors), Tarn::eOk);
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Fresh"), Tarn::eOk);
    KoDbObjectId fresh;
    ASSERT_EQ(KoDbLayerTable::cast(table)->add(fresh, layer), Tarn::eOk);
    EXPECT_EQ(layer->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);

    KoArray<KoDbObjectId> candidates;
    candidates.append(doors);
    candidates.append(fresh);
    std::uint32_t counts[2] = {0, 0};
    ASSERT_EQ(database.countHardReferences(candidates, counts), Tarn::eOk);
    EXPECT_GE(counts[0], 1u);
    EXPECT_EQ(counts[1], 0u);
    ASSERT_EQ(database.purge(candidates), Tarn::eOk);
    ASSERT_EQ(candidates.length(), 1);
    EXPECT_EQ(candidates[0], fresh);
}

TEST(ZsfPartialOpen, ASaveRecordsWhatWasKeptForTheNextPartialOpen)
{
    Folder folder;
    const Lines drawing(folder);
    kodb::test::TestHost host;
    const auto& h = drawing.handles;
    const std::u16string saved = folder.file("saved.zsf");
    {
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.readZsfFile(drawing.name.c_str()), Tarn::eOk);
        KoDbLayerFilter layers;
        ASSERT_EQ(layers.add(u"Doors"), Tarn::eOk);
        ASSERT_EQ(database.applyPartialOpenFilters(nullptr, &layers), Tarn::eOk);
        // The direct save refuses a partial drawing; the save by name writes all of it.
        EXPECT_EQ(kodbSaveAsCurrent(&database, saved.c_str()), Tarn::eInvalidInput);
        ASSERT_EQ(database.saveAs(saved.c_str()), Tarn::eOk);
    }
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(saved.c_str()), Tarn::eOk);
    EXPECT_EQ(seenAndLoaded(database, h).first.size(), h.size()); // every entity is in the file
    const KoDbObjectId dictionaryId = entryOf(database, kodb::zsf::kPartialOpenDictionary);
    ASSERT_FALSE(dictionaryId.isNull());
    KoDbObject* dictionary = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId recordId;
    ASSERT_EQ(KoDbDictionary::cast(dictionary)->getAt(kodb::zsf::kPartialOpenRecord, recordId), Tarn::eOk);
    EXPECT_EQ(dictionary->close(), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, recordId, KoDb::kForRead), Tarn::eOk);
    auto* state = KoDbPartialOpenSavedState::cast(object);
    ASSERT_NE(state, nullptr);
    std::set<std::uint64_t> recorded;
    for (const KoDbObjectId& id : state->savedIds())
        recorded.insert(id.handle().value());
    EXPECT_EQ(recorded, (std::set<std::uint64_t>{h[1], h[3], h[5]}));
    // The record opens the drawing partially again with the same entities.
    EXPECT_EQ(kodb::zsf::applyPartialOpenFilters(database, {}, nullptr, state), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(seenAndLoaded(database, h).first, recorded);
}

namespace {

// Appends an entity to a block record open for write; the record owns it.
KoDbObjectId appendTo(KoDbBlockTableRecord& block, KoDbEntity* entity)
{
    KoDbObjectId id;
    EXPECT_EQ(block.appendKoDbEntity(id, entity), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    return id;
}

bool leftOnDisk(KoDbDatabase& database, std::uint64_t handle)
{
    KoDbObjectId id;
    EXPECT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(handle)), Tarn::eOk);
    return id.stub()->hasFlag(KoDbStub::kLeftOnDisk);
}

} // namespace

// The blocks that no kept entity draws stay in the file: model space draws "Used" near the origin (which draws
// "Nested") and "Far" far off; paper space draws "Paper"; "Unused" nobody draws.
TEST(ZsfPartialOpen, TheBlocksThatNothingKeptDrawsStayInTheFile)
{
    Folder folder;
    std::map<std::string, std::uint64_t> lineOf;
    const std::u16string name = folder.file("blocks.zsf");
    {
        kodb::test::TestHost host;
        KoDbDatabase database;
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, database.blockTableId(), KoDb::kForWrite), Tarn::eOk);
        auto* table = KoDbBlockTable::cast(object);
        std::map<std::string, KoDbObjectId> blocks;
        for (const char* block : {"Nested", "Used", "Far", "Paper", "Unused"}) {
            auto* record = new KoDbBlockTableRecord;
            ASSERT_EQ(record->setName(kodb::test::widen(block).c_str()), Tarn::eOk);
            ASSERT_EQ(table->add(blocks[block], record), Tarn::eOk);
            lineOf[block] =
                appendTo(*record, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0))).handle().value();
            if (std::string(block) == "Used")
                (void)appendTo(*record, new KoDbBlockReference(KoGePoint3d(0, 0, 0), blocks["Nested"]));
            ASSERT_EQ(record->close(), Tarn::eOk);
        }
        const KoDbObjectId paper = table->paperSpaceId();
        ASSERT_EQ(table->close(), Tarn::eOk);
        KoDbBlockTableRecord* model = openModelSpace(database, KoDb::kForWrite);
        (void)appendTo(*model, new KoDbBlockReference(KoGePoint3d(0, 0, 0), blocks["Used"]));
        (void)appendTo(*model, new KoDbBlockReference(KoGePoint3d(1000, 1000, 0), blocks["Far"]));
        ASSERT_EQ(model->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(object, paper, KoDb::kForWrite), Tarn::eOk);
        (void)appendTo(*KoDbBlockTableRecord::cast(object),
                       new KoDbBlockReference(KoGePoint3d(5, 5, 0), blocks["Paper"]));
        ASSERT_EQ(object->close(), Tarn::eOk);
        ASSERT_EQ(database.saveAs(name.c_str()), Tarn::eOk);
    }
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(name.c_str()), Tarn::eOk);
    auto box = [](double x, double y) {
        auto filter = std::make_unique<KoDbSpatialFilter>();
        KoGePoint2dArray corners;
        corners.append(KoGePoint2d(x - 2, y - 2));
        corners.append(KoGePoint2d(x + 2, y + 2));
        EXPECT_EQ(filter->setDefinition(corners, KoGeVector3d(0, 0, 1), 0, 1e10, -1e10, false), Tarn::eOk);
        return filter;
    };
    ASSERT_EQ(database.applyPartialOpenFilters(box(0, 0).get(), nullptr), Tarn::eOk);
    EXPECT_FALSE(leftOnDisk(database, lineOf["Used"]));
    EXPECT_FALSE(leftOnDisk(database, lineOf["Nested"]));
    EXPECT_FALSE(leftOnDisk(database, lineOf["Paper"]));
    EXPECT_TRUE(leftOnDisk(database, lineOf["Far"]));
    EXPECT_TRUE(leftOnDisk(database, lineOf["Unused"]));
    // Applied again round the far reference: its block comes back.
    ASSERT_EQ(database.applyPartialOpenFilters(box(1000, 1000).get(), nullptr), Tarn::eOk);
    EXPECT_FALSE(leftOnDisk(database, lineOf["Far"]));
    EXPECT_FALSE(leftOnDisk(database, lineOf["Used"]));
    EXPECT_TRUE(leftOnDisk(database, lineOf["Unused"]));
    // No mark is left behind on the blocks.
    for (const char* block : {"Used", "Nested", "Far", "Paper", "Unused"}) {
        KoDbObjectId line;
        ASSERT_EQ(database.getKoDbObjectId(line, false, KoDbHandle(lineOf[block])), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForRead), Tarn::eOk);
        EXPECT_FALSE(object->ownerId().stub()->hasFlag(KoDbStub::kWanted)) << block;
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
}

namespace {

/// A complex entity of a drawing and what it owns: its sub-objects and its sequence end, by handle.
struct Complex
{
    std::uint64_t entity = 0;
    std::vector<std::uint64_t> owned;
};

/// The walk of the sub-objects of a polyline or a reference.
KoDbObjectIterator* subObjectsOf(const KoDbObject* object)
{
    if (const auto* polyline = KoDb2dPolyline::cast(object))
        return polyline->vertexIterator();
    if (const auto* reference = KoDbBlockReference::cast(object))
        return reference->attributeIterator();
    return nullptr;
}

Complex complexOf(KoDbObjectId id)
{
    Complex c;
    c.entity = id.handle().value();
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    std::unique_ptr<KoDbObjectIterator> walk(subObjectsOf(object));
    for (walk->start(); !walk->done(); walk->step())
        c.owned.push_back(walk->objectId().handle().value());
    const KoDbObjectId end = object->imp()->sequenceEndId();
    EXPECT_FALSE(end.isNull());
    c.owned.push_back(end.handle().value());
    EXPECT_EQ(object->close(), Tarn::eOk);
    return c;
}

/// Model space holds a polyline and a reference with two attributes near the origin, and the same far off. Files
/// before 2007 keep vertices and attributes as chains, later ones as lists.
struct ComplexEntities
{
    ComplexEntities(const Folder& folder, KoDb::KoDbZsfVersion version)
    {
        kodb::test::TestHost host;
        KoDbDatabase database;
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, database.blockTableId(), KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbBlockTableRecord;
        EXPECT_EQ(record->setName(u"Box"), Tarn::eOk);
        KoDbObjectId block;
        EXPECT_EQ(KoDbBlockTable::cast(object)->add(block, record), Tarn::eOk);
        (void)appendTo(*record, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
        EXPECT_EQ(record->close(), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        KoDbBlockTableRecord* model = openModelSpace(database, KoDb::kForWrite);
        for (const double at : {0.0, 1000.0}) {
            KoArray<KoGePoint3d> points;
            for (const KoGePoint3d& p :
                 {KoGePoint3d(at, at, 0), KoGePoint3d(at + 1, at, 0), KoGePoint3d(at + 1, at + 1, 0)})
                points.append(p);
            auto* polyline = new KoDb2dPolyline(KoDb::k2dSimplePoly, points);
            KoDbObjectId id;
            EXPECT_EQ(model->appendKoDbEntity(id, polyline), Tarn::eOk);
            EXPECT_EQ(polyline->close(), Tarn::eOk);
            polylines.push_back(complexOf(id));
            auto* reference = new KoDbBlockReference(KoGePoint3d(at, at, 0), block);
            EXPECT_EQ(model->appendKoDbEntity(id, reference), Tarn::eOk);
            for (const char16_t* tag : {u"A", u"B"}) {
                auto* attribute = new KoDbAttribute(KoGePoint3d(at, at, 0), u"v", tag);
                EXPECT_EQ(reference->appendAttribute(attribute), Tarn::eOk);
                EXPECT_EQ(attribute->close(), Tarn::eOk);
            }
            EXPECT_EQ(reference->close(), Tarn::eOk);
            references.push_back(complexOf(id));
        }
        EXPECT_EQ(model->close(), Tarn::eOk);
        name = folder.file("complex.zsf");
        EXPECT_EQ(database.saveAs(name.c_str(), false, version), Tarn::eOk);
    }
    std::u16string name;
    std::vector<Complex> polylines, references; ///< the one near the origin first
};

std::unique_ptr<KoDbSpatialFilter> boxRound(double x, double y)
{
    auto filter = std::make_unique<KoDbSpatialFilter>();
    KoGePoint2dArray corners;
    corners.append(KoGePoint2d(x - 2, y - 2));
    corners.append(KoGePoint2d(x + 2, y + 2));
    EXPECT_EQ(filter->setDefinition(corners, KoGeVector3d(0, 0, 1), 0, 1e10, -1e10, false), Tarn::eOk);
    return filter;
}

/// Whether the entity and everything it owns carry the partial open's hide mark: "all", "none" or "some".
std::string hidden(KoDbDatabase& database, const Complex& c)
{
    int marked = leftOnDisk(database, c.entity) ? 1 : 0;
    for (const std::uint64_t handle : c.owned)
        marked += leftOnDisk(database, handle) ? 1 : 0;
    return marked == 0 ? "none" : marked == static_cast<int>(c.owned.size()) + 1 ? "all" : "some";
}

/// The number of sub-objects that a walk of the entity's own list meets.
int subObjectsSeen(KoDbDatabase& database, std::uint64_t handle)
{
    KoDbObjectId id;
    EXPECT_EQ(database.getKoDbObjectId(id, false, KoDbHandle(handle)), Tarn::eOk);
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    std::unique_ptr<KoDbObjectIterator> walk(subObjectsOf(object));
    int seen = 0;
    for (walk->start(); !walk->done(); walk->step())
        ++seen;
    EXPECT_EQ(object->close(), Tarn::eOk);
    return seen;
}

int auditErrors(KoDbDatabase& database)
{
    KoDbAuditInfo info;
    EXPECT_EQ(kodbAuditDatabase(&database, &info, false), Tarn::eOk);
    return info.numErrors();
}

} // namespace

// A complex entity that a partial open leaves out is hidden whole: its vertices or attributes and its sequence
// end too, so that nothing it owns is seen without it. When a later filter takes it, all of it comes back.
class ComplexPartialOpen : public testing::TestWithParam<KoDb::KoDbZsfVersion>
{};

TEST_P(ComplexPartialOpen, AComplexEntityLeftOutIsHiddenWithWhatItOwns)
{
    Folder folder;
    const ComplexEntities drawing(folder, GetParam());
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(drawing.name.c_str()), Tarn::eOk);
    ASSERT_EQ(database.applyPartialOpenFilters(boxRound(0, 0).get(), nullptr), Tarn::eOk);
    for (const std::vector<Complex>* kind : {&drawing.polylines, &drawing.references}) {
        EXPECT_EQ(hidden(database, kind->front()), "none");
        EXPECT_EQ(hidden(database, kind->back()), "all");
        KoDbObjectId far;
        ASSERT_EQ(database.getKoDbObjectId(far, false, KoDbHandle(kind->back().entity)), Tarn::eOk);
        EXPECT_TRUE(far.stub()->hasFlag(KoDbStub::kComplex));
        // Loaded only to be tested and hidden, it went back to the file; a chain of entities is read whole to
        // become a list, and what it read stays.
        if (GetParam() >= KoDb::kZsf2007Beta) {
            EXPECT_FALSE(far.stub()->hasFlag(KoDbStub::kResident));
        }
    }
    // Applied again round the far ones: they come back whole.
    ASSERT_EQ(database.applyPartialOpenFilters(boxRound(1000, 1000).get(), nullptr), Tarn::eOk);
    for (const std::vector<Complex>* kind : {&drawing.polylines, &drawing.references})
        for (const Complex& c : *kind)
            EXPECT_EQ(hidden(database, c), "none");
    EXPECT_EQ(subObjectsSeen(database, drawing.polylines.back().entity), 3);
    EXPECT_EQ(subObjectsSeen(database, drawing.references.back().entity), 2);
}

// What a partial open hid stays whole through a full load, an audit and a save: the saved drawing holds every
// vertex and attribute, and reads back without a fault.
TEST_P(ComplexPartialOpen, ALoadSaveAndAuditKeepWhatAPartialOpenHid)
{
    Folder folder;
    const ComplexEntities drawing(folder, GetParam());
    kodb::test::TestHost host;
    const std::u16string saved = folder.file("saved.zsf");
    {
        KoDbDatabase database(false, true);
        ASSERT_EQ(database.readZsfFile(drawing.name.c_str()), Tarn::eOk);
        ASSERT_EQ(database.applyPartialOpenFilters(boxRound(0, 0).get(), nullptr), Tarn::eOk);
        ASSERT_EQ(database.closeInput(true), Tarn::eOk);
        // Read whole, the far entities stay hidden in model space (what they own may show on the first use of
        // their own lists).
        EXPECT_TRUE(leftOnDisk(database, drawing.polylines.back().entity));
        EXPECT_TRUE(leftOnDisk(database, drawing.references.back().entity));
        EXPECT_EQ(auditErrors(database), 0);
        ASSERT_EQ(database.saveAs(saved.c_str()), Tarn::eOk);
    }
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(saved.c_str()), Tarn::eOk);
    for (const std::vector<Complex>* kind : {&drawing.polylines, &drawing.references})
        for (const Complex& c : *kind)
            EXPECT_EQ(hidden(database, c), "none");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(subObjectsSeen(database, drawing.polylines[i].entity), 3) << i;
        EXPECT_EQ(subObjectsSeen(database, drawing.references[i].entity), 2) << i;
    }
    EXPECT_EQ(auditErrors(database), 0);
}

INSTANTIATE_TEST_SUITE_P(ListsAndChains, ComplexPartialOpen, testing::Values(KoDb::kZsfCurrent, KoDb::kZsf2004));

// The hiding of one entity in memory, and a list's processing that shows what it holds again: a polyline hides
// its vertices and its sequence end and leaves its vertex list waiting to show them; the first walk of model
// space, when its list waits, shows the polyline with all it owns.
TEST(ZsfPartialOpen, HidingAPolylineHidesItsVerticesUntilItsListIsProcessed)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    KoArray<KoGePoint3d> points;
    points.append(KoGePoint3d(0, 0, 0));
    points.append(KoGePoint3d(1, 0, 0));
    auto* polyline = new KoDb2dPolyline(KoDb::k2dSimplePoly, points);
    KoDbBlockTableRecord* model = openModelSpace(database, KoDb::kForWrite);
    KoDbObjectId id;
    ASSERT_EQ(model->appendKoDbEntity(id, polyline), Tarn::eOk);
    ASSERT_EQ(polyline->close(), Tarn::eOk);
    ASSERT_EQ(model->close(), Tarn::eOk);
    const Complex c = complexOf(id);
    ASSERT_EQ(c.owned.size(), 3u);

    ASSERT_EQ(kodb::space::setHidden(database, *id.stub(), kodb::objectTypeOf(KoDb2dPolyline::desc()), true),
              Tarn::eOk);
    EXPECT_EQ(hidden(database, c), "all");
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(kodb::space::ownedSpaceOf(object)->partialOpenPending());
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    // Model space's walk passes the hidden polyline over, until its list is marked as waiting.
    std::set<std::uint64_t> all = {c.entity};
    EXPECT_TRUE(seenAndLoaded(database, {c.entity}).first.empty());
    model = openModelSpace(database, KoDb::kForRead);
    kodb::space::ownedSpaceOf(model)->setPartialOpenPending(true);
    ASSERT_EQ(model->close(), Tarn::eOk);
    EXPECT_EQ(seenAndLoaded(database, {c.entity}).first, all);
    EXPECT_EQ(hidden(database, c), "none");
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(kodb::space::ownedSpaceOf(object)->partialOpenPending());
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(subObjectsSeen(database, c.entity), 2);
}
