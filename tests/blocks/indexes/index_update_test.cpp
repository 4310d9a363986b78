// Bringing indexes up to date with what changed, and walking a block through them.

#include <kodb/blocks/indexes/filter_stack.h>
#include <kodb/blocks/indexes/index_update.h>
#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/runtime/host/lock_service.h>
#include <kodb/symbols/layers/layer_table.h>

#include "blocks/indexes/spatial_index_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/core/database_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <span>

namespace {

TEST(IndexUpdateData, AnswersForWhatWasAddedOnly)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId known = database.layerTableId();
    const KoDbObjectId unknown = database.blockTableId();
    KoDbIndexUpdateData data;
    ASSERT_EQ(data.addId(known), Tarn::eOk);
    EXPECT_EQ(data.addId(KoDbObjectId::kNull), Tarn::eNullObjectId);
    std::uint8_t flags = 9;
    std::uint64_t word = 9;
    EXPECT_EQ(data.getIdFlags(unknown, flags), Tarn::eNullObjectPointer);
    EXPECT_EQ(data.getIdData(unknown, word), Tarn::eNullObjectPointer);
    EXPECT_EQ(data.setIdFlags(unknown, 1), Tarn::eKeyNotFound);
    EXPECT_EQ(data.getFlagsAndData(unknown, flags, word), Tarn::eKeyNotFound);
    ASSERT_EQ(data.setIdFlags(known, KoDbIndexUpdateData::kErased), Tarn::eOk);
    ASSERT_EQ(data.setIdData(known, 77), Tarn::eOk);
    ASSERT_EQ(data.getFlagsAndData(known, flags, word), Tarn::eOk);
    EXPECT_EQ(flags, KoDbIndexUpdateData::kErased);
    EXPECT_EQ(word, 77u);
    // Adding again resets the entry.
    ASSERT_EQ(data.addId(known), Tarn::eOk);
    ASSERT_EQ(data.getFlagsAndData(known, flags, word), Tarn::eOk);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(word, 0u);

    KoDbIndexUpdateDataIterator walk(&data);
    KoDbObjectId id;
    ASSERT_EQ(walk.currentData(id, flags, word), Tarn::eOk);
    EXPECT_EQ(id, known);
    walk.next();
    EXPECT_TRUE(walk.done());
    EXPECT_EQ(walk.currentData(id, flags, word), Tarn::eNullObjectPointer);
    EXPECT_TRUE(id.isNull());
}

// A kind of index or filter that gives none of its own operations stops the program when one is asked for.
class BareIndex : public KoDbIndex
{};
class BareFilter : public KoDbFilter
{};

TEST(IndexBases, OperationsThatAKindMustGiveStopTheProgram)
{
    kodb::test::TestHost host;
    BareIndex index;
    BareFilter filter;
    EXPECT_THROW((void)index.newIterator(&filter), kodb::test::FatalError);
    EXPECT_THROW((void)index.rebuildFull(), kodb::test::FatalError);
    EXPECT_THROW((void)filter.indexClass(), kodb::test::FatalError);
    try {
        (void)filter.indexClass();
    } catch (const kodb::test::FatalError& error) {
        EXPECT_NE(error.message().find(u"indexClass() method invoked on KoDbFilter base class"), std::u16string::npos);
    }
}

class IndexUpdateTest : public ::testing::Test
{
protected:
    static constexpr int kLines = 1600; // a large block, which keeps its indexes

    void SetUp() override
    {
        ASSERT_EQ(database.setIndexctl(3), Tarn::eOk);
        other = makeLayer(u"Other");
        KoDbBlockTableRecord* space = openModelSpace(KoDb::kForWrite);
        for (int i = 0; i < kLines; ++i)
            lines.push_back(
                append(*space, KoGePoint3d(i % 40 * 10.0, i / 40 * 10.0, 0.0), i % 4 == 0 ? other : zero()));
        ASSERT_EQ(space->close(), Tarn::eOk);
    }

    KoDbObjectId zero() const { return database.layerZero(); }

    KoDbObjectId makeLayer(const char16_t* name)
    {
        KoDbLayerTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* layer = new KoDbLayerTableRecord;
        EXPECT_EQ(layer->setName(name), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, layer), Tarn::eOk);
        EXPECT_EQ(layer->close(), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    }

    KoDbBlockTableRecord* openModelSpace(KoDb::OpenMode mode)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, database.imp()->modelSpaceId(), mode), Tarn::eOk);
        return KoDbBlockTableRecord::cast(object);
    }

    static KoDbObjectId append(KoDbBlockTableRecord& space, const KoGePoint3d& at, KoDbObjectId layer)
    {
        auto* line = new KoDbLine(at, at + KoGeVector3d(2, 1, 0));
        KoDbObjectId id;
        EXPECT_EQ(space.appendKoDbEntity(id, line), Tarn::eOk);
        EXPECT_EQ(line->setLayer(layer), Tarn::eOk);
        EXPECT_EQ(line->close(), Tarn::eOk);
        return id;
    }

    template <class Index>
    Index* openIndex(KoDbBlockTableRecord* space)
    {
        KoDbIndex* index = nullptr;
        if (KoDbIndexFilterManager::getIndex(space, Index::desc(), KoDb::kForRead, index) != Tarn::eOk)
            return nullptr;
        return Index::cast(index);
    }

    // What a spatial filter over a window finds through the index, next to what a plain walk finds.
    void expectWindowMatchesPlainWalk(const KoDbExtents& window)
    {
        KoDbBlockTableRecord* space = openModelSpace(KoDb::kForRead);
        KoDbSpatialIndex* index = openIndex<KoDbSpatialIndex>(space);
        ASSERT_NE(index, nullptr);
        std::set<KoDbObjectId> found;
        for (auto walk = index->query(window); !walk->id().isNull(); (void)walk->next())
            found.insert(walk->id());
        std::set<KoDbObjectId> plain;
        KoDbBlockTableRecordIterator* walk = nullptr;
        ASSERT_EQ(space->newIterator(walk), Tarn::eOk);
        for (; !walk->done(); walk->step()) {
            KoDbEntity* entity = nullptr;
            ASSERT_EQ(walk->getEntity(entity, KoDb::kForRead), Tarn::eOk);
            KoDbExtents box;
            if (entity->getGeomExtents(box) == Tarn::eOk && box.minPoint().x <= window.maxPoint().x &&
                window.minPoint().x <= box.maxPoint().x && box.minPoint().y <= window.maxPoint().y &&
                window.minPoint().y <= box.maxPoint().y)
                plain.insert(entity->objectId());
            (void)entity->close();
        }
        delete walk;
        EXPECT_EQ(found, plain);
        (void)index->close();
        (void)space->close();
    }

    std::vector<KoDbObjectId> layerIndexIds(const char16_t* layer)
    {
        KoDbBlockTableRecord* space = openModelSpace(KoDb::kForRead);
        KoDbLayerIndex* index = openIndex<KoDbLayerIndex>(space);
        std::vector<KoDbObjectId> ids;
        if (index) {
            KoDbLayerFilter filter;
            (void)filter.add(layer);
            std::unique_ptr<KoDbFilteredBlockIterator> walk(index->newIterator(&filter));
            for ((void)walk->start(); !walk->id().isNull(); (void)walk->next())
                ids.push_back(walk->id());
            (void)index->close();
        }
        (void)space->close();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId other;
    std::vector<KoDbObjectId> lines;
};

// The control makes the indexes of a large block; a small one gets none, and loses one it was given.
TEST_F(IndexUpdateTest, TheIndexControlDecidesWhichBlocksAreIndexed)
{
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* small = new KoDbBlockTableRecord;
    ASSERT_EQ(small->setName(u"SMALL"), Tarn::eOk);
    KoDbObjectId smallId;
    ASSERT_EQ(table->add(smallId, small), Tarn::eOk);
    (void)append(*small, KoGePoint3d(0, 0, 0), zero());
    ASSERT_EQ(KoDbIndexFilterManager::addIndex(small, new KoDbSpatialIndex), Tarn::eOk);
    ASSERT_EQ(small->close(), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);

    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    KoDbBlockTableRecord* space = openModelSpace(KoDb::kForRead);
    EXPECT_EQ(KoDbIndexFilterManager::numIndexes(space), 2);
    (void)space->close();
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, smallId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbIndexFilterManager::numIndexes(KoDbBlockTableRecord::cast(object)), 0);
    (void)object->close();
    EXPECT_EQ(layerIndexIds(u"Other").size(), static_cast<std::size_t>(kLines / 4));
    // Every change mark is taken by the update.
    for (const KoDbObjectId id : lines)
        EXPECT_FALSE(id.stub()->hasFlag(KoDbStub::kTouched));

    // A block is counted once per update: grown large since, it gets its indexes at the next one.
    ASSERT_EQ(kodbOpenKoDbObject(object, smallId, KoDb::kForWrite), Tarn::eOk);
    for (int i = 0; i < kLines; ++i)
        (void)append(*KoDbBlockTableRecord::cast(object), KoGePoint3d(i, 0, 0), zero());
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, smallId, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbIndexFilterManager::numIndexes(KoDbBlockTableRecord::cast(object)), 2);
    (void)object->close();
}

// A reference that shows an external drawing, itself or through the blocks it holds, has no place in the tree: the
// index hands it to every query. A reference to an ordinary block keeps its place.
TEST_F(IndexUpdateTest, ReferencesThatLeadToAnExternalDrawingAreNotPlaced)
{
    const KoDbObjectId external = kodb::test::addBlock(database, u"Survey");
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, external, KoDb::kForWrite), Tarn::eOk);
    kodb::blockRecordImpOf(object)->setXrefFlags(true, false);
    ASSERT_EQ(object->close(), Tarn::eOk);
    const KoDbObjectId holder = kodb::test::addBlock(database, u"Holder");
    (void)kodb::test::appendToBlock(holder, new KoDbBlockReference(KoGePoint3d(0, 0, 0), external));
    const KoDbObjectId plain = kodb::test::addBlock(database, u"Plain");
    (void)kodb::test::appendToBlock(plain, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    const KoDbObjectId space = database.imp()->modelSpaceId();
    const KoDbObjectId nested = kodb::test::appendToBlock(space, new KoDbBlockReference(KoGePoint3d(5, 5, 0), holder));
    const KoDbObjectId ordinary = kodb::test::appendToBlock(space, new KoDbBlockReference(KoGePoint3d(5, 5, 0), plain));

    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    KoDbBlockTableRecord* model = openModelSpace(KoDb::kForRead);
    KoDbSpatialIndex* index = openIndex<KoDbSpatialIndex>(model);
    ASSERT_NE(index, nullptr);
    std::set<KoDbObjectId> far;
    for (auto walk = index->query(KoDbExtents(KoGePoint3d(1000, 1000, 0), KoGePoint3d(1001, 1001, 0)));
         !walk->id().isNull(); (void)walk->next())
        far.insert(walk->id());
    EXPECT_EQ(far.count(nested), 1u);
    EXPECT_EQ(far.count(ordinary), 0u);
    (void)index->close();
    (void)model->close();
    // The marks of the walk last only as long as the update.
    for (const KoDbObjectId id : {external, holder, plain}) {
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(kodb::blockRecordImpOf(object)->stateFlags() & 0x00C0, 0);
        (void)object->close();
    }
}

// A host that locks its documents hears of the update of each block that has indexes, and of its end.
TEST_F(IndexUpdateTest, AHostThatLocksHearsOfTheWork)
{
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    EXPECT_EQ(host.output().find(u"*Model_Space"), std::u16string::npos);
    KoDbDocumentLockService lock;
    kodbSetHostLockService(&lock);
    const Tarn::ErrorStatus updated = KoDbIndexFilterManager::updateIndexes(&database);
    kodbSetHostLockService(nullptr);
    ASSERT_EQ(updated, Tarn::eOk);
    const std::size_t named = host.output().find(u"*Model_Space");
    ASSERT_NE(named, std::u16string::npos);
    EXPECT_NE(host.output().find(u"done.", named), std::u16string::npos);
}

// The database's mark asks for a full rebuild however little changed; for a partly opened drawing, that means
// dropping the indexes. The update clears the mark.
TEST_F(IndexUpdateTest, TheFullRebuildMarkOfTheDatabaseIsHeard)
{
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    KoDbImpDatabase* imp = database.imp();
    imp->setPartiallyOpened(true);
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    KoDbBlockTableRecord* space = openModelSpace(KoDb::kForRead);
    EXPECT_EQ(KoDbIndexFilterManager::numIndexes(space), 2);
    (void)space->close();
    imp->setIndexesNeedFullRebuild(true);
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    imp->setPartiallyOpened(false);
    space = openModelSpace(KoDb::kForRead);
    EXPECT_EQ(KoDbIndexFilterManager::numIndexes(space), 0);
    (void)space->close();
    EXPECT_EQ(database.indexctl(), 0);

    ASSERT_EQ(database.setIndexctl(3), Tarn::eOk);
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    EXPECT_FALSE(imp->indexesNeedFullRebuild());
}

// The layer walk goes buffer by buffer over the filter's layers; it answers for what the index holds only.
TEST_F(IndexUpdateTest, TheLayerWalkAnswersFromItsBuffers)
{
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    KoDbBlockTableRecord* space = openModelSpace(KoDb::kForRead);
    KoDbLayerIndex* index = openIndex<KoDbLayerIndex>(space);
    ASSERT_NE(index, nullptr);
    KoDbLayerFilter filter;
    ASSERT_EQ(filter.add(u"OTHER"), Tarn::eOk);
    KoDbLayerIndexIterator walk(index, &filter);
    ASSERT_EQ(walk.start(), Tarn::eOk);
    std::size_t count = 0;
    for (; !walk.id().isNull(); (void)walk.next())
        ++count;
    EXPECT_EQ(count, static_cast<std::size_t>(kLines / 4));
    EXPECT_EQ(walk.estimatedHitFraction(), 1.0); // one layer of two
    ASSERT_EQ(walk.start(), Tarn::eOk);
    EXPECT_EQ(walk.seek(lines[8]), Tarn::eOk);
    EXPECT_EQ(walk.id(), lines[8]);
    EXPECT_EQ(walk.seek(lines[1]), Tarn::eKeyNotFound);
    EXPECT_EQ(walk.id(), lines[8]);
    bool accepted = false;
    EXPECT_EQ(walk.accepts(lines[1], accepted), Tarn::eOk);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(walk.accepts(database.layerTableId(), accepted), Tarn::eKeyNotFound);
    KoDbObject* layer = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(layer, other, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbLayerTableRecord::cast(layer)->setIsFrozen(true), Tarn::eOk);
    ASSERT_EQ(layer->close(), Tarn::eOk);
    EXPECT_EQ(walk.accepts(lines[0], accepted), Tarn::eOk);
    EXPECT_FALSE(accepted);
    (void)index->close();
    (void)space->close();
}

// A few changes are followed one by one: erased entities leave both indexes, moved ones move, new ones join.
TEST_F(IndexUpdateTest, AnIncrementalUpdateFollowsTheChanges)
{
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, lines[1], KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, lines[2], KoDb::kForWrite), Tarn::eOk);
    auto* moved = KoDbLine::cast(object);
    ASSERT_EQ(moved->setStartPoint(KoGePoint3d(100.5, 100.5, 0)), Tarn::eOk);
    ASSERT_EQ(moved->setEndPoint(KoGePoint3d(101, 101, 0)), Tarn::eOk);
    ASSERT_EQ(moved->setLayer(other), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    KoDbBlockTableRecord* space = openModelSpace(KoDb::kForWrite);
    const KoDbObjectId added = append(*space, KoGePoint3d(55.5, 55.5, 0), other);
    ASSERT_EQ(space->close(), Tarn::eOk);

    // The changes are the block's, with the erased one marked so.
    KoDbIndexUpdateData data;
    for (const KoDbObjectId id : {lines[1], lines[2], added})
        ASSERT_EQ(data.addId(id), Tarn::eOk);
    ASSERT_EQ(data.setIdFlags(lines[1], KoDbIndexUpdateData::kErased), Tarn::eOk);
    ASSERT_EQ(data.addId(database.layerTableId()), Tarn::eOk);
    KoDbBlockChangeIterator changes(&data, database.imp()->modelSpaceId());
    std::vector<KoDbObjectId> seen;
    for (changes.start(); !changes.done(); changes.next())
        seen.push_back(changes.id());
    std::sort(seen.begin(), seen.end());
    std::vector<KoDbObjectId> expected{lines[1], lines[2], added};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    KoDbBlockChangeIterator elsewhere(&data, database.imp()->paperSpaceId());
    elsewhere.start();
    EXPECT_TRUE(elsewhere.done());

    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    expectWindowMatchesPlainWalk(KoDbExtents(KoGePoint3d(0, 0, -1), KoGePoint3d(400, 400, 1)));
    expectWindowMatchesPlainWalk(KoDbExtents(KoGePoint3d(50, 50, -1), KoGePoint3d(102, 102, 1)));
    const std::vector<KoDbObjectId> onOther = layerIndexIds(u"Other");
    EXPECT_EQ(onOther.size(), static_cast<std::size_t>(kLines / 4 + 2));
    EXPECT_TRUE(std::binary_search(onOther.begin(), onOther.end(), lines[2]));
    EXPECT_TRUE(std::binary_search(onOther.begin(), onOther.end(), added));
    const std::vector<KoDbObjectId> onZero = layerIndexIds(u"0");
    EXPECT_FALSE(std::binary_search(onZero.begin(), onZero.end(), lines[1]));
    EXPECT_FALSE(std::binary_search(onZero.begin(), onZero.end(), lines[2]));
    EXPECT_EQ(onZero.size(), static_cast<std::size_t>(kLines - kLines / 4 - 2));
}

// A change that reaches far past the indexed extents builds the tree again; the index still answers right.
TEST_F(IndexUpdateTest, AChangeBeyondTheTreeRebuildsIt)
{
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    KoDbBlockTableRecord* space = openModelSpace(KoDb::kForWrite);
    (void)append(*space, KoGePoint3d(5000, 5000, 0), zero());
    ASSERT_EQ(space->close(), Tarn::eOk);
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    expectWindowMatchesPlainWalk(KoDbExtents(KoGePoint3d(4000, 4000, -1), KoGePoint3d(6000, 6000, 1)));
}

std::unique_ptr<KoDbSpatialFilter> clipTo(const KoDbExtents& window)
{
    auto filter = std::make_unique<KoDbSpatialFilter>();
    KoGePoint2dArray corners;
    corners.append(KoGePoint2d(window.minPoint().x, window.minPoint().y));
    corners.append(KoGePoint2d(window.maxPoint().x, window.maxPoint().y));
    EXPECT_EQ(filter->setDefinition(corners, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true), Tarn::eOk);
    return filter;
}

// The walk that expects to visit least leads, and the others are asked about each id: the layer walk accepts
// what is not on a frozen layer. An index that is not up to date serves nothing.
TEST_F(IndexUpdateTest, TheCompositeWalkGivesWhatEveryFilterAccepts)
{
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    const auto clip = clipTo(KoDbExtents(KoGePoint3d(0, 0, -1), KoGePoint3d(35, 35, 1)));
    KoDbLayerFilter layers;
    ASSERT_EQ(layers.add(u"Other"), Tarn::eOk);
    KoDbObject* layer = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(layer, other, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbLayerTableRecord::cast(layer)->setIsFrozen(true), Tarn::eOk);
    ASSERT_EQ(layer->close(), Tarn::eOk);
    KoDbBlockTableRecord* space = openModelSpace(KoDb::kForRead);
    std::unique_ptr<KoDbCompositeFilteredBlockIterator> walk(KoDbCompositeFilteredBlockIterator::newIterator());
    EXPECT_EQ(walk->init({}, space), Tarn::eKeyNotFound);
    EXPECT_EQ(walk->init({clip.get(), &layers, clip.get()}, space), Tarn::eKeyNotFound);
    ASSERT_EQ(walk->init({&layers, clip.get()}, space), Tarn::eOk);
    std::set<KoDbObjectId> found;
    for (; !walk->id().isNull(); (void)walk->next())
        found.insert(walk->id());
    // Lines start on a 10 grid and reach 2 to the right and 1 up: rows 0 to 3 and columns 0 to 3 meet the
    // window; a quarter of the lines lie on the frozen layer. The spatial walk hands out the entities of the
    // tree's cells that meet the window, which the caller tests one by one: all of those, and only a few more.
    std::set<KoDbObjectId> expected;
    for (int i = 0; i < kLines; ++i)
        if (i % 40 <= 3 && i / 40 <= 3 && i % 4 != 0)
            expected.insert(lines[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(std::includes(found.begin(), found.end(), expected.begin(), expected.end()));
    EXPECT_LT(found.size(), static_cast<std::size_t>(kLines / 8));
    for (int i = 0; i < kLines; i += 4)
        EXPECT_FALSE(found.contains(lines[static_cast<std::size_t>(i)]));
    (void)space->close();

    // A change since the update leaves the indexes out of date.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, lines[0], KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbEntity::cast(object)->setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    space = openModelSpace(KoDb::kForRead);
    EXPECT_EQ(walk->init({clip.get()}, space), Tarn::eKeyNotFound);
    (void)space->close();
}

// The three ways of the spatial walk: the entities without a box always come first, a flat clip gets only
// those, an inverted clip or one over most of the block every entity, and any other the tree's cells.
TEST_F(IndexUpdateTest, TheSpatialWalkChoosesItsWay)
{
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    KoDbBlockTableRecord* space = openModelSpace(KoDb::kForRead);
    KoDbSpatialIndex* index = openIndex<KoDbSpatialIndex>(space);
    ASSERT_NE(index, nullptr);
    // Two entities that the tree could not place, as a reference to an external drawing would be.
    const std::vector<KoDbObjectId> unplaced{lines[1599], lines[1598]};
    index->spatialImp()->overflow = unplaced;
    using Mode = KoDbSpatialIndexIterator::Mode;
    const auto walkOf = [&](const KoDbSpatialFilter& filter, Mode expected) {
        KoDbSpatialIndexIterator walk(index, &filter);
        EXPECT_EQ(walk.mode(), expected);
        std::vector<KoDbObjectId> ids;
        EXPECT_EQ(walk.start(), Tarn::eOk);
        for (; !walk.id().isNull(); (void)walk.next())
            ids.push_back(walk.id());
        return ids;
    };
    const struct
    {
        const char* name;
        KoDbExtents window;
        bool inverted;
        Mode mode;
        std::size_t least, most;
    } cases[] = {
        {"a corner", KoDbExtents(KoGePoint3d(0, 0, -1), KoGePoint3d(35, 35, 1)), false, Mode::kQuery, 2 + 16, 200},
        {"most of the block", KoDbExtents(KoGePoint3d(-5, -5, -1), KoGePoint3d(400, 400, 1)), false, Mode::kFullScan,
         kLines, kLines},
        {"inverted", KoDbExtents(KoGePoint3d(0, 0, -1), KoGePoint3d(35, 35, 1)), true, Mode::kFullScan, kLines, kLines},
        {"within one grid step", KoDbExtents(KoGePoint3d(100, 100, -1), KoGePoint3d(100.001, 100.001, 1)), false,
         Mode::kOverflowOnly, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KoDbSpatialFilter filter;
        KoGePoint2dArray corners;
        corners.append(KoGePoint2d(c.window.minPoint().x, c.window.minPoint().y));
        corners.append(KoGePoint2d(c.window.maxPoint().x, c.window.maxPoint().y));
        ASSERT_EQ(filter.setDefinition(corners, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true), Tarn::eOk);
        ASSERT_EQ(filter.setInverted(c.inverted), Tarn::eOk);
        const std::vector<KoDbObjectId> ids = walkOf(filter, c.mode);
        EXPECT_GE(ids.size(), c.least);
        EXPECT_LE(ids.size(), c.most);
        if (c.mode == Mode::kOverflowOnly) {
            EXPECT_EQ(ids, unplaced);
        }
        if (c.mode == Mode::kQuery) {
            ASSERT_GE(ids.size(), 2u);
            EXPECT_EQ(std::vector<KoDbObjectId>(ids.begin(), ids.begin() + 2), unplaced);
            KoDbSpatialIndexIterator walk(index, &filter);
            ASSERT_EQ(walk.start(), Tarn::eOk);
            (void)walk.next();
            EXPECT_EQ(walk.seek(lines[0]), Tarn::eKeyNotFound);
            EXPECT_LE(walk.estimatedHitFraction(), 0.25);
        }
    }
    index->spatialImp()->overflow.clear();

    // Over most of the block a seek stays in the walk of the whole block, for any id; with the switch for looking
    // into the tree on, the same clip walks the tree.
    const auto clipOver = [](double x0, double y0, double x1, double y1) {
        auto filter = std::make_unique<KoDbSpatialFilter>();
        KoGePoint2dArray corners;
        corners.append(KoGePoint2d(x0, y0));
        corners.append(KoGePoint2d(x1, y1));
        EXPECT_EQ(filter->setDefinition(corners, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true), Tarn::eOk);
        return filter;
    };
    const auto most = clipOver(-5, -5, 400, 400);
    {
        KoDbSpatialIndexIterator walk(index, most.get());
        ASSERT_EQ(walk.mode(), Mode::kFullScan);
        ASSERT_EQ(walk.start(), Tarn::eOk);
        EXPECT_EQ(walk.seek(lines[5]), Tarn::eOk);
        EXPECT_EQ(walk.id(), lines[5]);
        EXPECT_EQ(walk.seek(KoDbObjectId::kNull), Tarn::eOk);
        EXPECT_EQ(walk.id(), lines[5]);
    }
    kodb::indexes::spatialIndexSettings().neverScan = true;
    {
        KoDbSpatialIndexIterator walk(index, most.get());
        EXPECT_EQ(walk.mode(), Mode::kQuery);
    }
    kodb::indexes::spatialIndexSettings().neverScan = false;

    // A clip in no reference, while the drawing's stack holds the box that the clips around leave, stands for the
    // clip of a reference one level up: the box counts, not the filter's own bounds, and the tree is walked by it.
    const auto far = clipOver(300, 300, 335, 335);
    KoDbFilterStack* regen = regenFilterStack();
    ASSERT_EQ(regen->push({}), Tarn::eOk);
    regen->setClipBox(KoDbExtents(KoGePoint3d(0, 0, -1), KoGePoint3d(35, 35, 1)));
    {
        const std::vector<KoDbObjectId> ids = walkOf(*far, Mode::kQuery);
        EXPECT_NE(std::find(ids.begin(), ids.end(), lines[0]), ids.end());
        EXPECT_LE(ids.size(), 200u);
        KoDbSpatialIndexIterator walk(index, far.get());
        EXPECT_FALSE(walk.testsClipVolume());
    }
    regen->pop();
    EXPECT_FALSE(regen->clipBox());
    const std::vector<KoDbObjectId> ids = walkOf(*far, Mode::kQuery);
    EXPECT_EQ(std::find(ids.begin(), ids.end(), lines[0]), ids.end());
    (void)index->close();
    (void)space->close();
}

// A walk of a block's list through a filter stack visits only what the filters on its top accept, as long as
// the indexes can serve them; otherwise it visits the whole list.
TEST_F(IndexUpdateTest, AListWalkGoesThroughTheFiltersOnTheStack)
{
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    // The stack deletes the filter, which is in no database, when its level is popped.
    KoDbFilterStack stack;
    ASSERT_EQ(stack.push({clipTo(KoDbExtents(KoGePoint3d(0, 0, -1), KoGePoint3d(15, 15, 1))).release()}), Tarn::eOk);
    const auto walkAll = [&](KoDbFilterStack* filters) {
        KoDbBlockTableRecord* space = openModelSpace(KoDb::kForRead);
        KoDbSpaceIterator walk;
        walk.setFilterStack(filters);
        (void)walk.setSpace(&space->blockImp()->entities(), false, false, kodb::space::kSkipErasedMask);
        std::set<KoDbObjectId> seen;
        for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(false, true, kodb::space::kDefaultSkipMask))
            seen.insert(stub);
        (void)space->close();
        return seen;
    };
    const std::set<KoDbObjectId> filtered = walkAll(&stack);
    const std::set<KoDbObjectId> inside{lines[0], lines[1], lines[40], lines[41]};
    EXPECT_TRUE(std::includes(filtered.begin(), filtered.end(), inside.begin(), inside.end()));
    EXPECT_LT(filtered.size(), static_cast<std::size_t>(kLines / 8));
    EXPECT_EQ(walkAll(nullptr).size(), static_cast<std::size_t>(kLines));

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, lines[100], KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbEntity::cast(object)->setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(walkAll(&stack).size(), static_cast<std::size_t>(kLines));
}

// A filtered walk that is moved onto an entity it hands out goes on filtered from there; moved outside what it
// hands out it gives up the filters and goes on over the list.
TEST_F(IndexUpdateTest, MovingAFilteredWalkOutsideItsSetEndsTheFiltering)
{
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    KoDbFilterStack stack;
    ASSERT_EQ(stack.push({clipTo(KoDbExtents(KoGePoint3d(0, 0, -1), KoGePoint3d(15, 15, 1))).release()}), Tarn::eOk);
    KoDbBlockTableRecord* space = openModelSpace(KoDb::kForRead);
    const auto start = [&](KoDbSpaceIterator& walk) {
        walk.setFilterStack(&stack);
        (void)walk.setSpace(&space->blockImp()->entities(), false, false, kodb::space::kSkipErasedMask);
    };
    std::vector<KoDbObjectId> filtered;
    {
        KoDbSpaceIterator walk;
        start(walk);
        for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(false, true, kodb::space::kDefaultSkipMask))
            filtered.push_back(stub);
    }
    ASSERT_GE(filtered.size(), 3u);
    ASSERT_LT(filtered.size(), static_cast<std::size_t>(kLines / 8));

    KoDbSpaceIterator walk;
    start(walk);
    ASSERT_TRUE(walk.isFilteredWalk());
    EXPECT_EQ(walk.nextStub(false, true, kodb::space::kDefaultSkipMask), filtered[1].stub());
    EXPECT_EQ(walk.nextStub(false, true, kodb::space::kDefaultSkipMask), filtered[2].stub());
    walk.setPosition(filtered[1].stub());
    EXPECT_TRUE(walk.isFilteredWalk());
    std::vector<KoDbObjectId> rest{filtered[1]};
    for (KoDbStub* stub = walk.nextStub(false, true, kodb::space::kDefaultSkipMask); stub;
         stub = walk.nextStub(false, true, kodb::space::kDefaultSkipMask))
        rest.push_back(stub);
    EXPECT_EQ(rest, std::vector<KoDbObjectId>(filtered.begin() + 1, filtered.end()));

    // The last line lies far outside the clip: from it the walk goes on unfiltered, over what follows it.
    const std::size_t outside = lines.size() - 3;
    ASSERT_EQ(std::find(filtered.begin(), filtered.end(), lines[outside]), filtered.end());
    start(walk);
    ASSERT_TRUE(walk.isFilteredWalk());
    walk.setPosition(lines[outside].stub());
    EXPECT_FALSE(walk.isFilteredWalk());
    EXPECT_EQ(walk.getStub(), lines[outside].stub());
    EXPECT_EQ(walk.nextStub(false, true, kodb::space::kDefaultSkipMask), lines[outside + 1].stub());
    EXPECT_EQ(walk.nextStub(false, true, kodb::space::kDefaultSkipMask), lines[outside + 2].stub());
    EXPECT_EQ(walk.nextStub(false, true, kodb::space::kDefaultSkipMask), nullptr);
    (void)space->close();
}

} // namespace

namespace {

using kodb::indexes::QuantizedBox;

QuantizedBox cell(std::uint16_t x0, std::uint16_t x1)
{
    QuantizedBox b;
    b.min = {x0, 0, 0};
    b.max = {x1, 64, 64};
    return b;
}

TEST(SpatialIndexStore, ChildCellsHalveLetOverlapOrKeepAnAxis)
{
    struct Row
    {
        std::uint8_t code;
        std::uint16_t x0, x1, z0, z1;
    };
    for (const Row row :
         {Row{0, 0, 32, 0, 32}, Row{1, 32, 64, 0, 32}, Row{9, 28, 64, 0, 36}, Row{0x31, 32, 64, 0, 64}}) {
        SCOPED_TRACE(row.code);
        const QuantizedBox child = kodb::indexes::childBox(cell(0, 64), row.code);
        EXPECT_EQ(child.min[0], row.x0);
        EXPECT_EQ(child.max[0], row.x1);
        EXPECT_EQ(child.min[2], row.z0);
        EXPECT_EQ(child.max[2], row.z1);
    }
}

TEST(SpatialIndexStore, AnEmptyTreeIsARootAloneAndItemsAreCodedByHandleSteps)
{
    const std::vector<std::uint8_t> empty = kodb::indexes::encodeTree(nullptr, false);
    const std::vector<std::uint8_t> expected{1, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 2, 0};
    EXPECT_EQ(empty, expected);

    // Three entities in a database, with the handles they get: the chunk codes the steps between them.
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId ids[3];
    const std::uint64_t handles[3] = {10, 11, 300};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(database.getKoDbObjectId(ids[i], true, KoDbHandle(handles[i])), Tarn::eOk);
    kodb::indexes::TreeNode root;
    root.box.min = {0, 0, 0};
    root.box.max = {0xFFFF, 0xFFFF, 0xFFFF};
    for (const KoDbObjectId id : {ids[2], ids[0], ids[1]})
        root.items.emplace_back(root.box, id);
    const std::vector<std::uint8_t> stream = kodb::indexes::encodeTree(&root, false);
    // After the root's header: 3 items in 2 + 7 bytes, the first step from handle 0, each with the value 0.
    const std::vector<std::uint8_t> chunk(stream.begin() + 14, stream.begin() + 25);
    EXPECT_EQ(chunk, (std::vector<std::uint8_t>{3, 0, 0, 9, 10, 0, 1, 0, 0xA1, 0x02, 0}));
    kodb::indexes::TreeSurvey survey;
    ASSERT_EQ(kodb::indexes::surveyTree(stream, false, survey), Tarn::eOk);
    EXPECT_EQ(survey.items, 3);
    kodb::indexes::TreeStore store;
    store.bytes = stream;
    store.records = survey.records;
    std::vector<std::uint64_t> stored;
    std::vector<kodb::indexes::StoredChild> children;
    ASSERT_EQ(kodb::indexes::readNodeRecord(store, 0, root.box, stored, children), Tarn::eOk);
    EXPECT_EQ(stored, (std::vector<std::uint64_t>{10, 11, 300}));
    EXPECT_TRUE(children.empty());

    // A stream that breaks off anywhere, or whose marks are wrong, is refused.
    for (std::size_t length = 0; length < stream.size(); ++length)
        EXPECT_EQ(kodb::indexes::surveyTree(std::span(stream.data(), length), false, survey), Tarn::eInvalidInput);
    std::vector<std::uint8_t> wrong = stream;
    wrong[0] = 7;
    EXPECT_EQ(kodb::indexes::surveyTree(wrong, false, survey), Tarn::eInvalidInput);

    // Taken as the tree of an index, the stream is read only as walks reach its nodes; a handle that the drawing
    // lacks marks the tree as not standing for its block.
    KoDbSpatialIndex index;
    ASSERT_EQ(index.spatialImp()->adopt(stream, false, &database), Tarn::eOk);
    EXPECT_EQ(index.entityCount(), 3);
    EXPECT_FALSE(index.spatialImp()->damaged());
    kodb::indexes::TreeNode lacking;
    lacking.box = root.box;
    lacking.items = root.items;
    KoDbObjectId absent;
    ASSERT_EQ(database.getKoDbObjectId(absent, true, KoDbHandle(5000)), Tarn::eOk);
    lacking.items.emplace_back(root.box, absent);
    std::vector<std::uint8_t> named = kodb::indexes::encodeTree(&lacking, false);
    // Another drawing, which has no entity of handle 5000.
    KoDbDatabase other(true, true);
    KoDbSpatialIndex foreign;
    ASSERT_EQ(foreign.spatialImp()->adopt(named, false, &other), Tarn::eOk);
    (void)foreign.candidates(KoDbExtents(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 1)));
    EXPECT_TRUE(foreign.spatialImp()->damaged());
    for (std::size_t length = 0; length < stream.size(); ++length)
        EXPECT_EQ(index.spatialImp()->adopt(std::vector<std::uint8_t>(stream.begin(), stream.begin() + length), false,
                                            &database),
                  Tarn::eInvalidInput);
}

// A drawing file keeps the tree: read back, the index serves queries at once, and they find what a plain walk
// finds.
TEST_F(IndexUpdateTest, ADrawingFileKeepsTheTree)
{
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        ASSERT_EQ(back.closeInput(true), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, back.imp()->modelSpaceId(), KoDb::kForRead), Tarn::eOk);
        auto* space = KoDbBlockTableRecord::cast(object);
        KoDbIndex* found = nullptr;
        ASSERT_EQ(KoDbIndexFilterManager::getIndex(space, KoDbSpatialIndex::desc(), KoDb::kForRead, found), Tarn::eOk);
        auto* index = KoDbSpatialIndex::cast(found);
        // Nothing of the tree is loaded yet, and its count needs none of it.
        KoDbImpSpatialIndex* imp = index->spatialImp();
        ASSERT_NE(imp->store, nullptr);
        EXPECT_EQ(imp->root->stored, 0);
        EXPECT_EQ(index->entityCount(), kLines);
        EXPECT_FALSE(imp->store->touched);
        EXPECT_EQ(index->needsFullRebuild(), version != KoDb::kZsfCurrent);
        const KoDbExtents window(KoGePoint3d(95, 95, -1), KoGePoint3d(131, 131, 1));
        std::set<std::uint64_t> through;
        for (auto walk = index->query(window); !walk->id().isNull(); (void)walk->next())
            through.insert(walk->id().handle().value());
        std::set<std::uint64_t> expected;
        for (int i = 0; i < kLines; ++i)
            if (i % 40 >= 10 && i % 40 <= 13 && i / 40 >= 10 && i / 40 <= 13)
                expected.insert(lines[static_cast<std::size_t>(i)].handle().value());
        EXPECT_EQ(through, expected);
        // The query loaded the nodes it reached, and only those.
        std::size_t loaded = 0, stored = 0;
        const std::function<void(const kodb::indexes::TreeNode&)> tally = [&](const kodb::indexes::TreeNode& node) {
            ++(node.stored >= 0 ? stored : loaded);
            for (const auto& child : node.children)
                if (child)
                    tally(*child);
        };
        tally(*imp->root);
        EXPECT_TRUE(imp->store->touched);
        EXPECT_GT(loaded, 1u);
        EXPECT_GT(stored, 0u) << "nodes that the query did not reach stay in the stream";

        auto clip = std::make_unique<KoDbSpatialFilter>();
        KoGePoint2dArray corners;
        corners.append(KoGePoint2d(95, 95));
        corners.append(KoGePoint2d(131, 131));
        ASSERT_EQ(clip->setDefinition(corners, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true), Tarn::eOk);
        // A tree that names an entity the drawing lacks no longer stands for the block: the walk takes it all.
        imp->store->damaged = true;
        {
            KoDbSpatialIndexIterator walk(index, clip.get());
            EXPECT_EQ(walk.mode(), KoDbSpatialIndexIterator::Mode::kFullScan);
        }
        imp->store->damaged = false;
        EXPECT_EQ(imp->iteratorCount, 0);
        // A walk keeps the tree it began on while the index changes its own.
        {
            KoDbSpatialIndexIterator walk(index, clip.get());
            ASSERT_EQ(walk.mode(), KoDbSpatialIndexIterator::Mode::kQuery);
            EXPECT_EQ(imp->iteratorCount, 1);
            const kodb::indexes::TreeNode* before = imp->root.get();
            EXPECT_TRUE(imp->prepareToChange());
            EXPECT_NE(imp->root.get(), before);
            EXPECT_EQ(imp->store, nullptr);
            std::set<std::uint64_t> walked;
            ASSERT_EQ(walk.start(), Tarn::eOk);
            for (; !walk.id().isNull(); (void)walk.next())
                walked.insert(walk.id().handle().value());
            EXPECT_TRUE(std::includes(walked.begin(), walked.end(), expected.begin(), expected.end()));
        }
        EXPECT_EQ(imp->iteratorCount, 0);
        (void)index->close();
        (void)object->close();
    }
}

// A box may reach a little past the middle of the node it goes under; the tree read back from the file must
// still find it there, at either end of the entity.
TEST_F(IndexUpdateTest, ATreeReadBackFindsEveryEntityAtEitherEnd)
{
    // Across the middle of the block along x, by less than a sixteenth of its width.
    {
        KoDbBlockTableRecord* space = openModelSpace(KoDb::kForWrite);
        ASSERT_NE(space, nullptr);
        lines.push_back(append(*space, KoGePoint3d(195, 5, 0), zero()));
        ASSERT_EQ(space->close(), Tarn::eOk);
    }
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    kodb::test::TempFolder folder;
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsfCurrent, folder, back));
    ASSERT_EQ(back.closeInput(true), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, back.imp()->modelSpaceId(), KoDb::kForRead), Tarn::eOk);
    KoDbIndex* found = nullptr;
    ASSERT_EQ(KoDbIndexFilterManager::getIndex(KoDbBlockTableRecord::cast(object), KoDbSpatialIndex::desc(),
                                               KoDb::kForRead, found),
              Tarn::eOk);
    const auto* index = KoDbSpatialIndex::cast(found);
    int missed = 0;
    for (const KoDbObjectId line : lines) {
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, line.handle()), Tarn::eOk);
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
        KoDbExtents box;
        ASSERT_EQ(entity->getGeomExtents(box), Tarn::eOk);
        (void)entity->close();
        for (const KoGePoint3d& end : {box.minPoint(), box.maxPoint()}) {
            bool hit = false;
            for (auto walk = index->query(KoDbExtents(end, end)); !walk->id().isNull() && !hit; (void)walk->next())
                hit = walk->id() == id;
            missed += hit ? 0 : 1;
        }
    }
    EXPECT_EQ(missed, 0);
    (void)found->close();
    (void)object->close();
}

} // namespace

namespace {

// An inverted clip shows what lies outside it: its walk is the whole block.
TEST_F(IndexUpdateTest, AnInvertedClipWalksTheWholeBlock)
{
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    const auto clip = clipTo(KoDbExtents(KoGePoint3d(0, 0, -1), KoGePoint3d(15, 15, 1)));
    ASSERT_EQ(clip->setInverted(true), Tarn::eOk);
    KoDbBlockTableRecord* space = openModelSpace(KoDb::kForRead);
    KoDbSpatialIndex* index = openIndex<KoDbSpatialIndex>(space);
    ASSERT_NE(index, nullptr);
    std::unique_ptr<KoDbFilteredBlockIterator> walk(index->newIterator(clip.get()));
    std::size_t count = 0;
    for ((void)walk->start(); !walk->id().isNull(); (void)walk->next())
        ++count;
    EXPECT_EQ(count, static_cast<std::size_t>(kLines));
    (void)index->close();
    (void)space->close();
}

} // namespace

#include <kodb/operations/audit/audit_info.h>

namespace {

// An index whose tree no longer stands for its block (an entity moved away since the update) is one error; fixing
// empties it, and either way the next update builds it anew.
TEST_F(IndexUpdateTest, TheAuditFindsATreeThatNoLongerStandsForItsBlock)
{
    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    const auto auditIndex = [&](bool fix, std::int32_t& errors, std::int32_t& fixes) {
        KoDbBlockTableRecord* space = openModelSpace(KoDb::kForRead);
        KoDbIndex* index = nullptr;
        EXPECT_EQ(KoDbIndexFilterManager::getIndex(space, KoDbSpatialIndex::desc(), KoDb::kForWrite, index), Tarn::eOk);
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        const Tarn::ErrorStatus status = index->audit(&info);
        errors = info.numErrors();
        fixes = info.numFixes();
        if (status != Tarn::eOk) {
            EXPECT_TRUE(index->needsFullRebuild());
        }
        (void)index->close();
        (void)space->close();
        return status;
    };
    std::int32_t errors = 0, fixes = 0;
    EXPECT_EQ(auditIndex(false, errors, fixes), Tarn::eOk);
    EXPECT_EQ(errors, 0);

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, lines[5], KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbLine::cast(object)->setStartPoint(KoGePoint3d(350, 10, 0)), Tarn::eOk);
    ASSERT_EQ(KoDbLine::cast(object)->setEndPoint(KoGePoint3d(351, 11, 0)), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(auditIndex(false, errors, fixes), Tarn::eLeftErrorsUnfixed);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(fixes, 0);
    EXPECT_EQ(auditIndex(true, errors, fixes), Tarn::eFixedAllErrors);
    EXPECT_EQ(fixes, 1);
    // Emptied, it holds nothing that could be wrong.
    EXPECT_EQ(auditIndex(false, errors, fixes), Tarn::eOk);
}

} // namespace
