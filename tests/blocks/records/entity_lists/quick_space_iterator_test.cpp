// The walk for regeneration: draw order from the block's table, the host's regeneration queue, the cached drawing
// state of the entity at the position; and the stack of filtering that nested walks push aside.
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/ids/stub_records.h>
#include <kodb/database/objects/open.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/tables/record_index.h>

#include "blocks/records/entity_lists/quick_space_iterator.h"
#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/filers/in_process/copy_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Adds nothing to the base entity, so what the tests see of a shape comes from KoDbEntity and from
// the lists that hold it.
class Shape : public KoDbEntity
{};

// Each test gets its own database with four shapes in model space and an empty paper space. ids
// keeps them in the order of appending, which is the order the unsorted walks are compared with.
class QuickSpaceIteratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Scans take their drawing from the working database, and regeneration reaches its globals
        // through the host, so this must be set before a test body runs.
        host.setWorkingDatabase(&database);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, spaceId(true), KoDb::kForWrite), Tarn::eOk);
        for (int at = 0; at < 4; ++at) {
            auto* shape = new Shape;
            KoDbObjectId id;
            ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(id, shape), Tarn::eOk);
            // Only the id is kept. After close the pointer is not used again, and tests that need
            // the entity open it anew through its id.
            ASSERT_EQ(shape->close(), Tarn::eOk);
            ids.push_back(id);
        }
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    // Runs before the members are destroyed, so the host no longer names the database when that
    // goes.
    void TearDown() override { host.setWorkingDatabase(nullptr); }

    // Uses EXPECT because ASSERT returns without a value and does not compile in a function that
    // returns one. The table is closed again before the id is handed out, so callers are free to
    // open the space for write.
    KoDbObjectId spaceId(bool model)
    {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId id = model ? table->modelSpaceId() : table->paperSpaceId();
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    }
    // setSpace already stands on the first entity, so the loop takes current() first and steps
    // only afterwards. Calling walk again on the same iterator starts over.
    std::vector<KoDbObjectId> walk(KoDbQuickSpaceIterator& iterator, bool sorted)
    {
        std::vector<KoDbObjectId> seen;
        iterator.setSpace(spaceId(true), sorted);
        for (KoDbStub* stub = iterator.current(); stub; stub = iterator.nextAccepted())
            seen.push_back(stub);
        return seen;
    }
    // Gives entities sort handles as a drawing file would: a handle of another entity, or any other value.
    void setSortHandles(const std::vector<std::pair<KoDbObjectId, std::uint64_t>>& entries)
    {
        // The table is filled through its own reader: the fields are written by hand into a memory
        // filer and read back with zsfInFields. This way any handle value can be given, with no
        // entity needed behind it.
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, spaceId(true), KoDb::kForWrite), Tarn::eOk);
        KoDbSortentsTable* table = nullptr;
        ASSERT_EQ(KoDbBlockTableRecord::cast(object)->getSortentsTable(table, KoDb::kForWrite, true), Tarn::eOk);
        KoDbZsfCopyFiler filer;
        // The qualified call skips the virtual one and writes the base object's part alone. The
        // table's own part follows by hand: block id, number of entries, then an entity id and a
        // handle for each. The order must match what zsfInFields reads.
        ASSERT_EQ(table->KoDbObject::zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.writeSoftPointerId(spaceId(true)), Tarn::eOk);
        ASSERT_EQ(filer.writeUInt32(static_cast<std::uint32_t>(entries.size())), Tarn::eOk);
        for (const auto& [id, handle] : entries) {
            ASSERT_EQ(filer.writeSoftPointerId(id), Tarn::eOk);
            ASSERT_EQ(filer.writeKoDbHandle(KoDbHandle(handle)), Tarn::eOk);
        }
        // Writing left the filer at its end; reading has to begin at the first field.
        filer.rewind();
        ASSERT_EQ(table->zsfInFields(&filer), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }

    // The host is declared before the database, so it is constructed first and destroyed last.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    std::vector<KoDbObjectId> ids;
};

TEST_F(QuickSpaceIteratorTest, TheQueueFollowsTheSortHandlesAsUnsignedNumbersAndNoTableKeepsListOrder)
{
    KoDbQuickSpaceIterator iterator;
    // No sort handles exist yet, so asking for a sorted walk still gives list order and builds no
    // queue.
    EXPECT_EQ(walk(iterator, true), ids);
    EXPECT_FALSE(iterator.usesDrawOrder());

    // The first sorts with the third; the second sorts first; the last sorts after everything, also as the
    // number that would be negative when read signed.
    const std::uint64_t third = ids[2].handle().value();
    // The third shape gets no entry and is sorted by its own handle. The keys are then 1 for
    // ids[1], the third's handle for both ids[0] and ids[2], and the large value for ids[3]. Read
    // signed, that value is -16 and would come before 1.
    setSortHandles({{ids[0], third}, {ids[1], 1}, {ids[3], 0xFFFFFFFFFFFFFFF0ull}});
    iterator.setSpace(spaceId(true), true);
    ASSERT_TRUE(iterator.usesDrawOrder());
    const SortedSet& queue = iterator.drawOrder();
    ASSERT_EQ(queue.count(), 4);
    EXPECT_EQ(KoDbObjectId(queue.at(0).stub), ids[1]);
    EXPECT_EQ(queue.at(1).key, third);
    EXPECT_EQ(queue.at(2).key, third);
    // Equal keys have no promised order, so both are accepted here. The walk below must then
    // repeat whichever order the queue chose.
    const std::vector<KoDbObjectId> tied{queue.at(1).stub, queue.at(2).stub};
    EXPECT_TRUE(tied == (std::vector<KoDbObjectId>{ids[0], ids[2]}) ||
                tied == (std::vector<KoDbObjectId>{ids[2], ids[0]}));
    EXPECT_EQ(KoDbObjectId(queue.at(3).stub), ids[3]);
    EXPECT_EQ(KoDbObjectId(iterator.current()), ids[1]);

    std::vector<KoDbObjectId> seen;
    for (KoDbStub* stub = iterator.current(); stub; stub = iterator.nextEntityWithSpaceSwitch())
        seen.push_back(stub);
    EXPECT_EQ(seen, (std::vector<KoDbObjectId>{ids[1], tied[0], tied[1], ids[3]}));

    // Standing on a stub finds its entry of the queue.
    iterator.setSpace(spaceId(true), true);
    // setSpace stands on ids[1], so without the lookup the next step would give one of the tied
    // pair. From ids[3], the queue's last entry, nothing follows.
    iterator.setPosition(ids[3].stub());
    EXPECT_EQ(iterator.nextEntityWithSpaceSwitch(), nullptr);
}

TEST_F(QuickSpaceIteratorTest, TheRegenerationQueueRunsThroughTheStubRecordsBothWays)
{
    // An iterator that was never given a space or position answers null in both directions.
    KoDbQuickSpaceIterator unmoved;
    EXPECT_EQ(unmoved.prevQueueStub(), nullptr);
    EXPECT_EQ(unmoved.nextQueueStub(), nullptr);

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, spaceId(true), KoDb::kForRead), Tarn::eOk);
    kodb::space::ownedSpaceOf(object)->setIsGraphical(true);
    ASSERT_EQ(object->close(), Tarn::eOk);
    KoDbQuickSpaceIterator iterator;
    iterator.setSpace(spaceId(true), false);
    // createGraphics works on the entity at the position, so each stub is visited first. ids[3] is
    // left out on purpose and serves below as the stub without a record.
    for (const KoDbObjectId id : {ids[0], ids[1], ids[2]}) {
        iterator.setPosition(id.stub());
        iterator.createGraphics();
        ASSERT_NE(kodbStubRecord(*id.stub()), nullptr);
    }
    // The queue leaves the second out: first, third; the record keeps the object reachable.
    kodbStubRecord(*ids[0].stub())->queueNext = reinterpret_cast<std::uint64_t>(ids[2].stub());
    // The links hold stub addresses as 64-bit numbers, hence the casts. Each direction is set by
    // itself; the outer links stay as the new records have them and end the queue.
    kodbStubRecord(*ids[2].stub())->queuePrevious = reinterpret_cast<std::uint64_t>(ids[0].stub());
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, ids[2], KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);

    // The head is where the walk stands, not its first result: the first step already gives the
    // head's successor.
    iterator.setPositionAtQueueHead(ids[0].stub());
    EXPECT_EQ(KoDbObjectId(iterator.nextQueueStub()), ids[2]);
    EXPECT_EQ(iterator.nextQueueStub(), nullptr);
    iterator.setPositionAtQueueTail(ids[2].stub());
    EXPECT_EQ(KoDbObjectId(iterator.prevQueueStub()), ids[0]);
    EXPECT_EQ(iterator.prevQueueStub(), nullptr);
    // A stub without record has no neighbours in the queue.
    iterator.setPositionAtQueueHead(ids[3].stub());
    EXPECT_EQ(iterator.nextQueueStub(), nullptr);

    // A record that leaves its list goes, and the object word returns into the stub.
    ASSERT_EQ(kodbOpenKoDbObject(object, spaceId(true), KoDb::kForRead), Tarn::eOk);
    // ids[1] was given a record in the loop above, so finding none afterwards shows that the
    // removal took it away. It was never linked into the queue, so no neighbour points at it.
    ASSERT_EQ(kodb::space::ownedSpaceOf(object)->remove(ids[1].stub(), false), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(kodbStubRecord(*ids[1].stub()), nullptr);
    EXPECT_TRUE(ids[1].stub()->isResident());
}

TEST_F(QuickSpaceIteratorTest, TheEntityAtThePositionIsHeldWithItsDrawingStateAndBox)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, spaceId(true), KoDb::kForRead), Tarn::eOk);
    kodb::space::ownedSpaceOf(object)->setIsGraphical(true);
    ASSERT_EQ(object->close(), Tarn::eOk);
    KoDbEntity* erasing = nullptr;
    // The second shape is erased before the walk starts. The step from the first must therefore
    // land on the third, and the erased one is visited later by position.
    ASSERT_EQ(kodbOpenKoDbEntity(erasing, ids[1], KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(erasing->erase(), Tarn::eOk);
    ASSERT_EQ(erasing->close(), Tarn::eOk);

    KoDbQuickSpaceIterator iterator;
    iterator.setSpace(spaceId(true), false);
    // setSpace left the walk on ids[0], so that is the stub that gets the record.
    iterator.createGraphics();
    KoDbStubVecInfo* record = kodbStubRecord(*ids[0].stub());
    ASSERT_NE(record, nullptr);
    record->graphicsNode = 77;
    record->flags |= KoDbStubVecInfo::kIndexFlag32;
    iestruc box{};
    iterator.entityExtents(box);
    // Values 0 to 2 are the lower corner and 3 to 5 the upper one; a lower bound above its upper
    // bound marks a box that holds nothing.
    EXPECT_GT(box.values[0], box.values[3]) << "a new record holds an empty box";
    kodbSetStubExtents(*ids[0].stub(), iestruc{{0x10000, 0x20000, 0, 0x30000, 0x40000, 0x10000}});
    iterator.entityExtents(box);
    EXPECT_EQ(box.values[0], 0x10000u);
    // The upper bound comes back with its low 16 bits filled: 0x30000 is read as 0x3FFFF, while
    // the lower bound 0x10000 stays as it was. The box read back still covers the one that was
    // set.
    EXPECT_EQ(box.values[3], 0x3FFFFu);

    // Starts at -1 so that an index that was never written is not mistaken for layer zero's.
    std::int32_t zero = -1;
    ASSERT_EQ(objectIdToIndex(zero, database.layerZero(), kMemberLayer), Tarn::eOk);
    // The whole value is compared: the flag set in the record is the only one reported, so bit 8,
    // expected below for the erased shape, is clear here.
    EXPECT_EQ(iterator.drawFlags(), 32);
    EXPECT_EQ(iterator.graphicsNode(), 77u);
    EXPECT_EQ(iterator.layerIndex(), zero);
    ASSERT_NE(iterator.entity(), nullptr);
    EXPECT_EQ(iterator.entity()->objectId(), ids[0]);
    EXPECT_EQ(iterator.vpVis(), 0);
    // The entity is held open for read until the walk moves on.
    EXPECT_EQ(ids[0].stub()->readerCount(), 1);
    EXPECT_EQ(KoDbObjectId(iterator.nextEntityWithSpaceSwitch()), ids[2]);
    EXPECT_EQ(ids[0].stub()->readerCount(), 0);

    // A position can be set on an erased entity although steps pass over it; the drawing flags
    // then carry bit 8.
    iterator.setPosition(ids[1].stub());
    EXPECT_EQ(iterator.drawFlags() & 8, 8);

    KoDbEntity* paper = new Shape;
    ASSERT_EQ(kodbOpenKoDbObject(object, spaceId(false), KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId paperId;
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(paperId, paper), Tarn::eOk);
    ASSERT_EQ(paper->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    // Moving to paper space changes vpVis from 0 to 1; the new shape is the only entity there.
    iterator.setSpace(spaceId(false), false);
    EXPECT_EQ(KoDbObjectId(iterator.current()), paperId);
    EXPECT_EQ(iterator.vpVis(), 1);
}

// A scan walks the drawing of the thread that asks for it. Databases without a document share one set of globals,
// which another thread's working database (or one the library made working for a while) names too.
TEST_F(QuickSpaceIteratorTest, AScanWalksTheCallingThreadsWorkingDatabase)
{
    KoDbDatabase other(true, true);
    {
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(other.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId otherSpace = table->modelSpaceId();
        ASSERT_EQ(table->close(), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, otherSpace, KoDb::kForWrite), Tarn::eOk);
        auto* shape = new Shape;
        KoDbObjectId id;
        ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(id, shape), Tarn::eOk);
        ASSERT_EQ(shape->close(), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    // The other thread sets and clears its own working database. The join makes sure that both
    // calls are done before this thread looks at its own, which must be unchanged.
    std::thread([&] {
        host.setWorkingDatabase(&other);
        host.setWorkingDatabase(nullptr);
    }).join();
    ASSERT_EQ(host.workingDatabase(), &database);

    KoDbQuickSpaceIterator iterator;
    iterator.startScan(false);
    std::vector<KoDbObjectId> seen;
    for (KoDbStub* stub = iterator.current(); stub; stub = iterator.nextEntityWithSpaceSwitch())
        seen.push_back(KoDbObjectId(stub));
    // Paper space is empty here, so the scan gives the four model space shapes and nothing of the
    // other database.
    EXPECT_EQ(seen, ids);

    // Without a working database there is nothing to walk.
    std::thread([&] {
        // This thread never set a working database, and the one still set in the main thread does
        // not count for it.
        KoDbQuickSpaceIterator elsewhere;
        elsewhere.startScan(false);
        EXPECT_EQ(elsewhere.current(), nullptr);
    }).join();
}

TEST_F(QuickSpaceIteratorTest, AScanRunsThroughModelSpaceIntoPaperSpaceOnce)
{
    std::vector<KoDbObjectId> paperIds;
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, spaceId(false), KoDb::kForWrite), Tarn::eOk);
    for (int at = 0; at < 2; ++at) {
        auto* shape = new Shape;
        KoDbObjectId id;
        ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(id, shape), Tarn::eOk);
        ASSERT_EQ(shape->close(), Tarn::eOk);
        paperIds.push_back(id);
    }
    ASSERT_EQ(object->close(), Tarn::eOk);

    const auto scan = [](KoDbQuickSpaceIterator& iterator) {
        std::vector<KoDbObjectId> seen;
        for (KoDbStub* stub = iterator.current(); stub; stub = iterator.nextEntityWithSpaceSwitch())
            seen.push_back(KoDbObjectId(stub));
        return seen;
    };
    // The expected order is the four model space shapes, then the two of paper space, each in list
    // order.
    std::vector<KoDbObjectId> everything = ids;
    everything.insert(everything.end(), paperIds.begin(), paperIds.end());
    KoDbQuickSpaceIterator iterator;
    iterator.startScan(false);
    EXPECT_EQ(iterator.state() & KoDbQuickSpaceIterator::kPaperSpaceStarted, 0u);
    EXPECT_EQ(scan(iterator), everything);
    EXPECT_NE(iterator.state() & KoDbQuickSpaceIterator::kPaperSpaceStarted, 0u);
    // A finished scan stays at its end; a further step neither starts over nor enters paper space
    // a second time.
    EXPECT_EQ(iterator.nextEntityWithSpaceSwitch(), nullptr);

    // With nothing left in model space the scan starts in paper space and does not switch again.
    for (const KoDbObjectId id : ids) {
        // Erasing is enough to make model space count as empty: startScan finds nothing to stand
        // on there and sets the paper space flag at once.
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(object->erase(), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    KoDbQuickSpaceIterator paperFirst;
    paperFirst.startScan(false);
    EXPECT_NE(paperFirst.state() & KoDbQuickSpaceIterator::kPaperSpaceStarted, 0u);
    EXPECT_EQ(scan(paperFirst), paperIds);

    // A space that cannot be reached is fatal.
    KoDbObjectId empty;
    // The database gives out an id for a handle that has no object behind it, so the id is valid
    // in form but opens nothing. The test host reports a fatal error as an exception, which lets
    // the test catch it.
    ASSERT_EQ(database.getKoDbObjectId(empty, true, KoDbHandle(0xFFFF0)), Tarn::eOk);
    EXPECT_THROW(paperFirst.setSpace(empty, false), kodb::test::FatalError);
}

// Notes the host's notifications in order: true for a beginning, false for an end, each with its
// entity.
class RegenCalls : public TarnInternalServices
{
public:
    void entityRegenBegins(const KoDbEntity* entity) override { calls.push_back({true, entity}); }
    void entityRegenEnds(const KoDbEntity* entity) override { calls.push_back({false, entity}); }
    std::vector<std::pair<bool, const KoDbEntity*>> calls;
};

// Context and regenerator in one object. regenerator() is const but must return a pointer that
// allows changes, hence the cast; the test creates the object non-const. Each regeneration returns
// answer, which the test changes between calls.
class RegeneratingContext : public KoGiContext, public KoGiRegenerator
{
public:
    KoDbDatabase* database() const override { return nullptr; }
    bool isPlotGeneration() const override { return false; }
    bool isPsOut() const override { return false; }
    bool isBoundaryClipping() const override { return false; }
    KoGiRegenerator* regenerator() const override { return const_cast<RegeneratingContext*>(this); }
    std::int32_t regenerate(KoGiDrawable*) override { return answer; }
    std::int32_t answer = 1;
};

TEST_F(QuickSpaceIteratorTest, RegenerationGoesThroughTheDocumentsContextAndTellsTheHost)
{
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    ASSERT_NE(globals, nullptr);
    // Kept so that the globals can be given back their own context at the end; the one set below
    // lives on this function's stack.
    KoGiContext* before = globals->koGiContext();
    KoDbQuickSpaceIterator iterator;
    iterator.setSpace(spaceId(true), false);
    globals->SetKoGiContext(nullptr);
    bool result = true;
    // Without a context there is nobody to regenerate, and the return value says so.
    EXPECT_FALSE(iterator.regenEntity(true, &result));

    RegeneratingContext context;
    globals->SetKoGiContext(&context);
    RegenCalls calls;
    host.setInternalServices(&calls);
    // Set to the opposite of what is expected, so that the call has to write it. The return value
    // tells that regeneration took place, while result carries the regenerator's answer: 1 gives
    // true, 0 gives false.
    result = false;
    EXPECT_TRUE(iterator.regenEntity(true, &result));
    EXPECT_TRUE(result);
    context.answer = 0;
    EXPECT_TRUE(iterator.regenEntity(true, &result));
    EXPECT_FALSE(result);
    // Two regenerations with a beginning and an end each make four calls.
    ASSERT_EQ(calls.calls.size(), 4u);
    EXPECT_TRUE(calls.calls[0].first);
    EXPECT_FALSE(calls.calls[1].first);
    EXPECT_EQ(calls.calls[0].second->objectId(), ids[0]);
    // Both local objects are taken out of the host and the globals before they go out of scope.
    host.setInternalServices(nullptr);
    globals->SetKoGiContext(before);
}

TEST(SavedFilteringStack, TheFiftyFirstPushDoublesTheLevelsAndPopsGiveBackWhatWasPushed)
{
    // The saved levels are shared by all iterators, so the test relies on starting with none
    // pushed and the first capacity still in place.
    ASSERT_EQ(KoDbSpaceIterator::savedStateDepth(), 0);
    ASSERT_EQ(KoDbSpaceIterator::savedStateCapacity(), 51);
    std::vector<KoDbSpaceIterator> walks(51);
    std::vector<int> marks(51);
    for (int level = 0; level < 51; ++level) {
        // The marks only supply 51 different addresses. They are compared as pointers, and the
        // test never reads a filter stack through them.
        auto* stack = reinterpret_cast<KoDbFilterStack*>(&marks[static_cast<std::size_t>(level)]);
        walks[static_cast<std::size_t>(level)].setFilterStack(stack);
        if (level == 50) {
            // Fifty levels are in use here and the capacity is still 51. The push that fills the
            // last level is the one that doubles it to 102, before a further push would need the
            // room.
            EXPECT_EQ(KoDbSpaceIterator::savedStateCapacity(), 51);
        }
        walks[static_cast<std::size_t>(level)].stackState();
        EXPECT_EQ(walks[static_cast<std::size_t>(level)].filterStack(), nullptr);
    }
    EXPECT_EQ(KoDbSpaceIterator::savedStateDepth(), 51);
    EXPECT_EQ(KoDbSpaceIterator::savedStateCapacity(), 102);
    // Because the levels are shared, the walks must pop in reverse order: the last to push gets
    // its own stack back first.
    for (int level = 50; level >= 0; --level) {
        walks[static_cast<std::size_t>(level)].unstackState();
        EXPECT_EQ(walks[static_cast<std::size_t>(level)].filterStack(),
                  reinterpret_cast<KoDbFilterStack*>(&marks[static_cast<std::size_t>(level)]));
        // Clears the made-up pointer so that no walk still holds it when the vector is destroyed.
        walks[static_cast<std::size_t>(level)].setFilterStack(nullptr);
    }
    EXPECT_EQ(KoDbSpaceIterator::savedStateDepth(), 0);
}

TEST(SpaceOutsideDatabase, AStepPassesOverTheHoleThatARemovalLeft)
{
    KoDbBlockTableRecord block;
    std::vector<KoDbEntity*> shapes;
    for (int at = 0; at < 3; ++at) {
        shapes.push_back(new Shape);
        // The block belongs to no database, so its shapes are appended and compared as pointers,
        // without ids.
        ASSERT_EQ(block.appendKoDbEntity(shapes.back()), Tarn::eOk);
    }
    KoDbSpace* space = kodb::space::ownedSpaceOf(&block);
    ASSERT_EQ(space->removeNewEntity(shapes[1]), Tarn::eOk);
    // The removed shape is deleted before the walk, so a step must not touch what the hole used to
    // hold.
    delete shapes[1];
    KoDbSpaceIterator walk;
    (void)walk.setSpace(space, false, false, 0);
    EXPECT_EQ(walk.getEntry(), shapes[0]);
    EXPECT_EQ(walk.nextEntry(false), shapes[2]);
    EXPECT_EQ(walk.nextEntry(false), nullptr);
    // After running off the end, a step back starts at the last entry, and the next one passes
    // over the hole from the other side.
    EXPECT_EQ(walk.nextEntry(true), shapes[2]);
    EXPECT_EQ(walk.nextEntry(true), shapes[0]);
}

} // namespace
