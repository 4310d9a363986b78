// Entity lists of block records: appending in and out of a database, holes that keep iterators live, filing.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>

#include "blocks/records/block_table/block_table_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/core/database_imp.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/space_services.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/report_host.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <set>
#include <thread>
#include <vector>

namespace {

class Shape : public KoDbEntity
{};

class EntityListTest : public ::testing::Test
{
protected:
    // A forward step taken both ways, the plain step from a copy of the walk: each stands where the other does.
    static KoDbStub* stepForward(KoDbSpaceIterator& walk, std::uint32_t mask)
    {
        KoDbSpaceIterator plain(walk);
        KoDbStub* stepped = walk.stepForward(mask);
        EXPECT_EQ(plain.nextStub(false, false, mask), stepped);
        EXPECT_EQ(plain.getStub(), walk.getStub());
        EXPECT_EQ(plain.hasPosition(), walk.hasPosition());
        EXPECT_EQ(plain.complexPosition(), walk.complexPosition());
        return stepped;
    }
    KoDbBlockTableRecord* openModelSpace(KoDb::OpenMode mode = KoDb::kForWrite)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, modelSpaceId(), mode), Tarn::eOk);
        return KoDbBlockTableRecord::cast(object);
    }
    KoDbObjectId modelSpaceId()
    {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId id = table->modelSpaceId();
        EXPECT_EQ(table->close(), Tarn::eOk);
        return id;
    }
    std::vector<KoDbObjectId> appendShapes(KoDbBlockTableRecord& record, int count)
    {
        std::vector<KoDbObjectId> ids;
        for (int at = 0; at < count; ++at) {
            auto* shape = new Shape;
            KoDbObjectId id;
            EXPECT_EQ(record.appendKoDbEntity(id, shape), Tarn::eOk);
            EXPECT_EQ(shape->close(), Tarn::eOk);
            ids.push_back(id);
        }
        return ids;
    }
    static std::vector<KoDbObjectId> walk(const KoDbBlockTableRecord& record, bool skipDeleted = true)
    {
        std::vector<KoDbObjectId> ids;
        KoDbBlockTableRecordIterator* iterator = nullptr;
        EXPECT_EQ(record.newIterator(iterator, true, skipDeleted), Tarn::eOk);
        for (; !iterator->done(); iterator->step(true, skipDeleted)) {
            KoDbObjectId id;
            EXPECT_EQ(iterator->getEntityId(id), Tarn::eOk);
            ids.push_back(id);
        }
        delete iterator;
        return ids;
    }
    static void setErased(KoDbObjectId id, bool erased)
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite, true), Tarn::eOk);
        EXPECT_EQ(object->erase(erased), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

TEST_F(EntityListTest, ANewDrawingHasBothSpacesAtTheirReservedPlaces)
{
    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId model;
    KoDbObjectId paper;
    EXPECT_EQ(table->getAt(u"*MODEL_SPACE", model), Tarn::eOk);
    EXPECT_EQ(table->getAt(kodbPaperSpaceName, paper), Tarn::eOk);
    EXPECT_EQ(model, table->modelSpaceId());
    EXPECT_EQ(paper, table->paperSpaceId());
    EXPECT_EQ(model, database.imp()->modelSpaceId());
    EXPECT_EQ(paper, database.imp()->paperSpaceId());

    // A walk meets model space, then paper space, then the others (the second layout's block first); backward
    // the other way round.
    const KoDbObjectId secondLayout = table->blockTableImp()->idAt(0);
    KoDbBlockTableRecord* block = new KoDbBlockTableRecord;
    ASSERT_EQ(block->setName(u"DOOR"), Tarn::eOk);
    ASSERT_EQ(table->upgradeOpen(), Tarn::eOk);
    KoDbObjectId door;
    ASSERT_EQ(table->add(door, block), Tarn::eOk);
    EXPECT_EQ(block->close(), Tarn::eOk);
    for (const bool forward : {true, false}) {
        KoDbBlockTableIterator* iterator = nullptr;
        ASSERT_EQ(table->newIterator(iterator, forward), Tarn::eOk);
        std::vector<KoDbObjectId> order;
        for (; !iterator->done(); iterator->step(forward)) {
            KoDbObjectId id;
            ASSERT_EQ(iterator->getRecordId(id), Tarn::eOk);
            order.push_back(id);
        }
        delete iterator;
        const std::vector<KoDbObjectId> expected = forward
                                                       ? std::vector<KoDbObjectId>{model, paper, secondLayout, door}
                                                       : std::vector<KoDbObjectId>{door, secondLayout, paper, model};
        EXPECT_EQ(order, expected);
    }
    EXPECT_EQ(table->close(), Tarn::eOk);

    KoDbBlockTableRecord* space = openModelSpace(KoDb::kForRead);
    const char16_t* name = nullptr;
    EXPECT_EQ(space->getName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"*Model_Space");
    EXPECT_EQ(space->blockImp()->index(), -3);
    EXPECT_EQ(space->close(), Tarn::eOk);
}

// The blocks of lists lie on boundaries of their own size, however many a process takes (past several runs of the
// memory they are cut from) and from two threads at once; each is whole and its own, and blocks given back are
// handed out again.
TEST(EntityListBlocks, LieOnTheirSizeAndComeBackWhenGivenBack)
{
    constexpr int kEach = 1500; // per thread and size: large blocks past a 2 MiB run
    std::vector<KoDbSpaceChunk*> taken[2][2];
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 2; ++thread)
        threads.emplace_back([thread, &taken] {
            for (int at = 0; at < 2 * kEach; ++at) {
                const bool small = (at & 1) != 0;
                KoDbSpaceChunk* chunk = KoDbSpaceChunk::allocate(small);
                for (int slot = 0; slot < chunk->capacity; ++slot)
                    chunk->slot(slot) = chunk;
                taken[thread][small ? 1 : 0].push_back(chunk);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "small" : "large");
        const std::uintptr_t bytes = small ? KoDbSpaceChunk::kSmallBytes : KoDbSpaceChunk::kLargeBytes;
        std::vector<KoDbSpaceChunk*> all = taken[0][small ? 1 : 0];
        all.insert(all.end(), taken[1][small ? 1 : 0].begin(), taken[1][small ? 1 : 0].end());
        const std::set<KoDbSpaceChunk*> distinct(all.begin(), all.end());
        EXPECT_EQ(distinct.size(), all.size());
        for (KoDbSpaceChunk* chunk : all) {
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(chunk) % bytes, 0u);
            ASSERT_EQ(chunk->capacity, small ? KoDbSpaceChunk::kSmallCapacity : KoDbSpaceChunk::kLargeCapacity);
            // No block overlaps another: each still holds its own marks.
            for (int slot = 0; slot < chunk->capacity; ++slot)
                ASSERT_EQ(chunk->slot(slot), chunk);
        }
        for (KoDbSpaceChunk* chunk : all)
            KoDbSpaceChunk::release(chunk);
        KoDbSpaceChunk* again = KoDbSpaceChunk::allocate(small);
#ifndef KODB_SANITIZED
        EXPECT_TRUE(distinct.count(again));
#endif
        EXPECT_EQ(again->lastUsed, -1);
        for (int slot = 0; slot < again->capacity; ++slot)
            EXPECT_EQ(again->slot(slot), nullptr);
        KoDbSpaceChunk::release(again);
    }
}

TEST_F(EntityListTest, AppendedEntitiesArePartOfTheSpaceInOrder)
{
    KoDbBlockTableRecord* space = openModelSpace();
    const std::vector<KoDbObjectId> ids = appendShapes(*space, 7);
    EXPECT_EQ(walk(*space), ids);
    for (const KoDbObjectId id : ids) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(entity->ownerId(), space->objectId());
        EXPECT_EQ(entity->blockId(), space->objectId());
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    // Markers and entities with an id are refused.
    auto* shape = new Shape;
    EXPECT_EQ(space->appendKoDbEntity(static_cast<KoDbEntity*>(nullptr)), Tarn::eNullEntityPointer);
    KoDbEntity* present = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(present, ids[0], KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(space->appendKoDbEntity(present), Tarn::eAlreadyInDb);
    EXPECT_EQ(present->close(), Tarn::eOk);
    delete shape;
    EXPECT_EQ(space->close(), Tarn::eOk);
}

// A new entity that goes into a drawing takes its current linetype scale and line weight where it holds a scale of
// 1.0 and the weight ByLayer, which a new entity holds unset, also when they were set on purpose; other values stay.
TEST_F(EntityListTest, AnAppendedEntityTakesTheCurrentScaleAndWeightForThoseThatLookUnset)
{
    ASSERT_EQ(database.setCeltscale(2.0), Tarn::eOk);
    ASSERT_EQ(database.setCelweight(KoDb::kLnWt030), Tarn::eOk);
    struct Case
    {
        double scale;
        KoDb::LineWeight weight;
        double appendedScale;
        KoDb::LineWeight appendedWeight;
    };
    KoDbBlockTableRecord* space = openModelSpace();
    for (const Case c :
         {Case{1.0, KoDb::kLnWtByLayer, 2.0, KoDb::kLnWt030}, Case{0.5, KoDb::kLnWt050, 0.5, KoDb::kLnWt050}}) {
        SCOPED_TRACE(c.scale);
        auto* shape = new Shape;
        ASSERT_EQ(shape->setLinetypeScale(c.scale), Tarn::eOk);
        ASSERT_EQ(shape->setLineWeight(c.weight), Tarn::eOk);
        ASSERT_EQ(space->appendKoDbEntity(shape), Tarn::eOk);
        EXPECT_EQ(shape->linetypeScale(), c.appendedScale);
        EXPECT_EQ(shape->lineWeight(), c.appendedWeight);
        EXPECT_EQ(shape->close(), Tarn::eOk);
    }
    EXPECT_EQ(space->close(), Tarn::eOk);
}

TEST_F(EntityListTest, ErasedEntitiesKeepTheirPlaceAndIteratorsStayLive)
{
    KoDbBlockTableRecord* space = openModelSpace();
    const std::vector<KoDbObjectId> ids = appendShapes(*space, 6);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    ASSERT_EQ(space->newIterator(iterator), Tarn::eOk);
    iterator->step();
    iterator->step(); // on ids[2]
    setErased(ids[2], true);
    setErased(ids[3], true);
    KoDbObjectId at;
    EXPECT_EQ(iterator->getEntityId(at), Tarn::eOk);
    EXPECT_EQ(at, ids[2]);
    iterator->step(true, true);
    EXPECT_EQ(iterator->getEntityId(at), Tarn::eOk);
    EXPECT_EQ(at, ids[4]);

    EXPECT_EQ(walk(*space), (std::vector<KoDbObjectId>{ids[0], ids[1], ids[4], ids[5]}));
    EXPECT_EQ(walk(*space, false), ids);
    setErased(ids[3], false);
    EXPECT_EQ(walk(*space), (std::vector<KoDbObjectId>{ids[0], ids[1], ids[3], ids[4], ids[5]}));
    iterator->step(false, true);
    EXPECT_EQ(iterator->getEntityId(at), Tarn::eOk);
    EXPECT_EQ(at, ids[3]);
    delete iterator;
    EXPECT_EQ(space->close(), Tarn::eOk);
}

// Two threads that walk the spaces of two drawings make and delete their iterators at once.
TEST_F(EntityListTest, TwoThreadsWalkTheSpacesOfTwoDrawings)
{
    KoDbDatabase other{true, true};
    KoDbBlockTableRecord* spaces[2] = {openModelSpace(), nullptr};
    {
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(other.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, table->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        spaces[1] = KoDbBlockTableRecord::cast(object);
    }
    const std::vector<KoDbObjectId> ids[2] = {appendShapes(*spaces[0], 5), appendShapes(*spaces[1], 7)};
    int wrong[2] = {};
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 3000; ++round)
                wrong[k] += walk(*spaces[k]) == ids[k] ? 0 : 1;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    for (KoDbBlockTableRecord* space : spaces)
        EXPECT_EQ(space->close(), Tarn::eOk);
}

// A thread that moves the entries of its drawing's space looks through every live iterator, those of another
// thread's walk too: it only reads where they stand, and leaves them where they are.
TEST_F(EntityListTest, MovingEntriesOnOneThreadLeavesTheWalksOfAnotherAlone)
{
    KoDbDatabase other{true, true};
    KoDbBlockTableRecord* spaces[2] = {openModelSpace(), nullptr};
    {
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(other.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, table->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        spaces[1] = KoDbBlockTableRecord::cast(object);
    }
    const std::vector<KoDbObjectId> moved = appendShapes(*spaces[0], 20);
    const std::vector<KoDbObjectId> walked = appendShapes(*spaces[1], 7);
    std::vector<KoDbObjectId> inFront = moved;
    std::rotate(inFront.begin(), inFront.begin() + 10, inFront.begin() + 11);
    int wrongMoved = 0;
    std::thread mover([&] {
        KoDbBlockSpace& list = spaces[0]->blockImp()->entities();
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodbOpenKoDbEntity(entity, moved[10], KoDb::kForRead), Tarn::eOk);
        for (int round = 0; round < 1000; ++round) {
            // To the front, which moves every entry before it, and back after its old neighbour.
            ASSERT_EQ(list.remove(moved[10].stub(), false), Tarn::eOk);
            ASSERT_EQ(list.insertEntityAfter(nullptr, entity, false), Tarn::eOk);
            wrongMoved += walk(*spaces[0]) == inFront ? 0 : 1;
            ASSERT_EQ(list.remove(moved[10].stub(), false), Tarn::eOk);
            ASSERT_EQ(list.insertEntityAfter(moved[9].stub(), entity, false), Tarn::eOk);
            wrongMoved += walk(*spaces[0]) == moved ? 0 : 1;
        }
        EXPECT_EQ(entity->close(), Tarn::eOk);
    });
    int wrongWalked = 0;
    for (int round = 0; round < 3000; ++round)
        wrongWalked += walk(*spaces[1]) == walked ? 0 : 1;
    mover.join();
    EXPECT_EQ(wrongMoved, 0);
    EXPECT_EQ(wrongWalked, 0);
    for (KoDbBlockTableRecord* space : spaces)
        EXPECT_EQ(space->close(), Tarn::eOk);
}

// A full block of the list whose entries were all seen erased is passed whole by the walks that pass erased
// entries, and seen again once one of its entries can be live: after an unerase, or an entry put into a hole of it.
TEST_F(EntityListTest, AWalkPassesABlockOfErasedEntriesUntilOneOfThemCanBeLive)
{
    KoDbBlockTableRecord* space = openModelSpace();
    KoDbBlockSpace& list = space->blockImp()->entities();
    const std::vector<KoDbObjectId> ids = appendShapes(*space, 300);
    for (const KoDbObjectId id : ids)
        setErased(id, true);
    const KoDbObjectId extra = appendShapes(*space, 1).front();
    // The registered walk, and the unregistered one, which must answer the same entries.
    const auto liveWalk = [&] {
        std::vector<KoDbObjectId> seen;
        KoDbSpaceIterator walk;
        (void)walk.setSpace(&list, false, false, kodb::space::kSkipErasedMask);
        for (KoDbStub* stub = walk.getStub(); stub; stub = stepForward(walk, kodb::space::kSkipErasedMask))
            seen.emplace_back(stub);
        std::vector<KoDbObjectId> quickly;
        KoDbSpaceQuickWalk quick;
        for (KoDbStub* stub = quick.start(list, kodb::space::kSkipErasedMask); stub; stub = quick.step())
            quickly.emplace_back(stub);
        EXPECT_EQ(quickly, seen);
        EXPECT_TRUE(quick.holds());
        return seen;
    };
    const std::vector<KoDbObjectId> onlyExtra{extra};
    kodb::space::markErasedChunks(list);
    EXPECT_NE(kodb::space::firstUnmarkedChunk(list), list.firstChunk());
    EXPECT_EQ(liveWalk(), onlyExtra);
    EXPECT_EQ(walk(*space), onlyExtra);

    setErased(ids[5], false);
    EXPECT_EQ(kodb::space::firstUnmarkedChunk(list), list.firstChunk());
    EXPECT_EQ(liveWalk(), (std::vector<KoDbObjectId>{ids[5], extra}));
    setErased(ids[5], true);
    kodb::space::markErasedChunks(list);
    EXPECT_EQ(liveWalk(), onlyExtra);

    // The live entry moves into the hole an erased one leaves in the marked block.
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, extra, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(list.remove(extra.stub(), false), Tarn::eOk);
    ASSERT_EQ(list.remove(ids[10].stub(), false), Tarn::eOk);
    ASSERT_EQ(list.insertEntityAfter(ids[9].stub(), entity, false), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    EXPECT_EQ(liveWalk(), onlyExtra);
    EXPECT_EQ(walk(*space), onlyExtra);
    EXPECT_EQ(walk(*space, false).size(), 300u);
    EXPECT_EQ(space->close(), Tarn::eOk);
}

TEST_F(EntityListTest, RemovalLeavesAHoleAndInsertionFillsIt)
{
    KoDbBlockTableRecord* space = openModelSpace();
    const std::vector<KoDbObjectId> ids = appendShapes(*space, 300);
    KoDbBlockSpace& list = space->blockImp()->entities();
    ASSERT_EQ(list.remove(ids[10].stub(), true), Tarn::eOk);
    EXPECT_EQ(list.liveCount(), 299);
    EXPECT_FALSE(list.holds(ids[10].stub()));
    std::vector<KoDbObjectId> expected = ids;
    expected.erase(expected.begin() + 10);
    EXPECT_EQ(walk(*space), expected);

    // Back after its old neighbour, and in front of everything with no neighbour.
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, ids[10], KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(list.insertEntityAfter(ids[9].stub(), entity, true), Tarn::eOk);
    EXPECT_EQ(walk(*space), ids);
    ASSERT_EQ(list.remove(ids[10].stub(), false), Tarn::eOk);
    ASSERT_EQ(list.insertEntityAfter(nullptr, entity, false), Tarn::eOk);
    EXPECT_EQ(walk(*space).front(), ids[10]);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    EXPECT_EQ(walk(*space).size(), 300u);
    // An insertion into a full block spills what follows into a new block; the order stays.
    ASSERT_EQ(kodbOpenKoDbEntity(entity, ids[299], KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(list.remove(ids[299].stub(), false), Tarn::eOk);
    ASSERT_EQ(list.insertEntityAfter(ids[100].stub(), entity, false), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    const std::vector<KoDbObjectId> after = walk(*space);
    ASSERT_EQ(after.size(), 300u);
    // ids[10] stands first now, so ids[100] keeps its index.
    EXPECT_EQ(after[100], ids[100]);
    EXPECT_EQ(after[101], ids[299]);
    EXPECT_EQ(after[102], ids[101]);
    EXPECT_EQ(after.back(), ids[298]);
    EXPECT_EQ(space->close(), Tarn::eOk);
}

TEST_F(EntityListTest, AStepLeavesFramePositionsPendingStubsAndTheEndsAsTheirRulesSay)
{
    KoDbBlockTableRecord* space = openModelSpace();
    const std::vector<KoDbObjectId> ids = appendShapes(*space, 4);
    KoDbBlockSpace& list = space->blockImp()->entities();
    const std::uint32_t mask = kodb::space::kDefaultSkipMask;
    KoDbBlockBegin* begin = nullptr;
    ASSERT_EQ(space->openBlockBegin(begin, KoDb::kForRead), Tarn::eOk);
    KoDbStub* beginStub = begin->objectId().stub();
    EXPECT_EQ(begin->close(), Tarn::eOk);
    KoDbBlockEnd* end = nullptr;
    ASSERT_EQ(space->openBlockEnd(end, KoDb::kForRead), Tarn::eOk);
    KoDbStub* endStub = end->objectId().stub();
    EXPECT_EQ(end->close(), Tarn::eOk);

    // The block begin is left forward into the list, the block end backward; the other way there is nothing.
    KoDbSpaceIterator walk;
    walk.setPosition(beginStub);
    EXPECT_EQ(walk.complexPosition(), KoDbSpaceIterator::kOnBlockBegin);
    EXPECT_EQ(walk.getStub(), beginStub);
    EXPECT_EQ(stepForward(walk, mask), ids[0].stub());
    walk.setPosition(endStub);
    EXPECT_EQ(walk.complexPosition(), KoDbSpaceIterator::kOnBlockEnd);
    EXPECT_EQ(walk.getStub(), endStub);
    EXPECT_EQ(walk.nextStub(true, false, mask), ids[3].stub());
    walk.setPosition(beginStub);
    EXPECT_EQ(walk.nextStub(true, false, mask), nullptr);
    EXPECT_FALSE(walk.hasPosition());

    // Forward past the last there is nothing and no restart; backward past the first a forward step starts
    // over at the head.
    ASSERT_EQ(walk.setSpace(&list, true, true, mask), Tarn::eOk);
    EXPECT_EQ(walk.getStub(), ids[3].stub());
    EXPECT_EQ(stepForward(walk, mask), nullptr);
    EXPECT_EQ(stepForward(walk, mask), nullptr);
    walk.setPosition(ids[0].stub());
    EXPECT_EQ(walk.nextStub(true, false, mask), nullptr);
    EXPECT_EQ(stepForward(walk, mask), ids[0].stub());

    // Erased entries are passed over only when asked.
    setErased(ids[1], true);
    EXPECT_EQ(stepForward(walk, mask), ids[1].stub());
    walk.setPosition(ids[0].stub());
    EXPECT_EQ(walk.nextStub(false, true, mask), ids[2].stub());
    walk.setPosition(ids[0].stub());
    EXPECT_EQ(stepForward(walk, mask | KoDbStub::kErased), ids[2].stub());
    setErased(ids[1], false);

    // A stub that stands in no list is pending: a step from it gives nothing until it is put back, then the
    // entry after it.
    KoDbEntity* second = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(second, ids[1], KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(list.remove(ids[1].stub(), false), Tarn::eOk);
    walk.setPosition(ids[1].stub());
    EXPECT_EQ(walk.getStub(), ids[1].stub());
    EXPECT_EQ(stepForward(walk, mask), nullptr);
    walk.setPosition(ids[1].stub());
    ASSERT_EQ(list.insertEntityAfter(ids[0].stub(), second, false), Tarn::eOk);
    EXPECT_EQ(stepForward(walk, mask), ids[2].stub());
    EXPECT_EQ(second->close(), Tarn::eOk);

    // A list whose entries are all gone leaves a walk without a position.
    for (const KoDbObjectId id : ids)
        ASSERT_EQ(list.remove(id.stub(), false), Tarn::eOk);
    ASSERT_EQ(walk.setSpace(&list, false, false, mask), Tarn::eOk);
    EXPECT_FALSE(walk.hasPosition());
    EXPECT_EQ(stepForward(walk, mask), nullptr);
    EXPECT_EQ(space->close(), Tarn::eOk);
}

TEST_F(EntityListTest, AnEntityHoldsOneLinkRecordWhileItStandsInTheList)
{
    const KoDbHandleTable& table = KoDbImpDatabase::of(&database)->handleTable();
    const std::size_t before = table.stubRecordCount();
    KoDbBlockTableRecord* space = openModelSpace();
    const std::vector<KoDbObjectId> ids = appendShapes(*space, 300);
    EXPECT_EQ(table.stubRecordCount(), before + 300);
    KoDbBlockSpace& list = space->blockImp()->entities();
    for (int at = 0; at < 100; ++at)
        ASSERT_EQ(list.remove(ids[static_cast<std::size_t>(at)].stub(), false), Tarn::eOk);
    EXPECT_EQ(table.stubRecordCount(), before + 200);
    // Each link keeps the object word and the slot of its own entity, also after others were given back.
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, ids[0], KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(list.insertEntityAfter(ids[150].stub(), entity, false), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    EXPECT_EQ(table.stubRecordCount(), before + 201);
    const std::vector<KoDbObjectId> after = walk(*space);
    ASSERT_EQ(after.size(), 201u);
    EXPECT_EQ(after[50], ids[150]);
    EXPECT_EQ(after[51], ids[0]);
    for (const KoDbObjectId id : after) {
        ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(entity->objectId(), id);
        EXPECT_EQ(entity->close(), Tarn::eOk);
    }
    EXPECT_EQ(space->close(), Tarn::eOk);
}

TEST_F(EntityListTest, EntitiesHeldBeforeTheRecordJoinsTheDatabaseWithIt)
{
    auto* block = new KoDbBlockTableRecord;
    ASSERT_EQ(block->setName(u"WINDOW"), Tarn::eOk);
    std::vector<Shape*> shapes;
    for (int at = 0; at < 5; ++at) {
        shapes.push_back(new Shape);
        KoDbObjectId id;
        ASSERT_EQ(block->appendKoDbEntity(id, shapes.back()), Tarn::eOk);
        EXPECT_TRUE(id.isNull());
    }
    // Held entities are walked as objects.
    KoDbBlockTableRecordIterator* iterator = nullptr;
    ASSERT_EQ(block->newIterator(iterator), Tarn::eOk);
    std::vector<KoDbEntity*> held;
    for (; !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(iterator->getEntity(entity, KoDb::kForRead), Tarn::eOk);
        held.push_back(entity);
    }
    delete iterator;
    EXPECT_EQ(held, std::vector<KoDbEntity*>(shapes.begin(), shapes.end()));

    KoDbBlockTable* table = nullptr;
    ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(table->add(block), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    const std::vector<KoDbObjectId> ids = walk(*block);
    ASSERT_EQ(ids.size(), 5u);
    for (std::size_t at = 0; at < ids.size(); ++at) {
        EXPECT_EQ(shapes[at]->objectId(), ids[at]);
        EXPECT_EQ(shapes[at]->ownerId(), block->objectId());
    }
    EXPECT_EQ(block->close(), Tarn::eOk);

    // A record that never reaches a database deletes what it holds.
    auto* lonely = new KoDbBlockTableRecord;
    ASSERT_EQ(lonely->appendKoDbEntity(new Shape), Tarn::eOk);
    delete lonely;
}

// Seeking an entity stands on it, by its stub in a database and by the object itself outside one; no entity, a
// marker and an entity of another list are refused and leave the position where it was.
TEST_F(EntityListTest, SeekingAnEntityStandsOnItInAndOutOfADatabase)
{
    KoDbBlockTableRecord* space = openModelSpace();
    const std::vector<KoDbObjectId> ids = appendShapes(*space, 5);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    ASSERT_EQ(space->newIterator(iterator), Tarn::eOk);
    KoDbEntity* third = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(third, ids[3], KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(iterator->seek(third), Tarn::eOk);
    EXPECT_EQ(third->close(), Tarn::eOk);
    KoDbObjectId at;
    EXPECT_EQ(iterator->getEntityId(at), Tarn::eOk);
    EXPECT_EQ(at, ids[3]);
    iterator->step();
    EXPECT_EQ(iterator->getEntityId(at), Tarn::eOk);
    EXPECT_EQ(at, ids[4]);

    KoDbBlockBegin* begin = nullptr;
    ASSERT_EQ(space->openBlockBegin(begin, KoDb::kForRead), Tarn::eOk);
    Shape loose;
    const struct
    {
        const KoDbEntity* entity;
        Tarn::ErrorStatus status;
    } refused[] = {{nullptr, Tarn::eInvalidInput}, {begin, Tarn::eInvalidInput}, {&loose, Tarn::eNotInBlock}};
    for (const auto& row : refused) {
        EXPECT_EQ(iterator->seek(row.entity), row.status);
        EXPECT_EQ(iterator->getEntityId(at), Tarn::eOk);
        EXPECT_EQ(at, ids[4]);
    }
    EXPECT_EQ(begin->close(), Tarn::eOk);
    EXPECT_EQ(iterator->seek(ids[1]), Tarn::eOk);
    EXPECT_EQ(iterator->getEntityId(at), Tarn::eOk);
    EXPECT_EQ(at, ids[1]);
    delete iterator;
    EXPECT_EQ(space->close(), Tarn::eOk);

    // Outside a database the list holds the objects.
    KoDbBlockTableRecord block;
    std::vector<Shape*> shapes;
    for (int i = 0; i < 4; ++i) {
        shapes.push_back(new Shape);
        ASSERT_EQ(block.appendKoDbEntity(shapes.back()), Tarn::eOk);
    }
    ASSERT_EQ(block.newIterator(iterator), Tarn::eOk);
    EXPECT_EQ(iterator->seek(shapes[2]), Tarn::eOk);
    KoDbEntity* held = nullptr;
    EXPECT_EQ(iterator->getEntity(held, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(held, shapes[2]);
    iterator->step(false);
    EXPECT_EQ(iterator->getEntity(held, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(held, shapes[1]);
    KoDbBlockTableRecord elsewhere;
    auto* stranger = new Shape;
    ASSERT_EQ(elsewhere.appendKoDbEntity(stranger), Tarn::eOk);
    EXPECT_EQ(iterator->seek(stranger), Tarn::eNotInBlock);
    EXPECT_EQ(iterator->getEntity(held, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(held, shapes[1]);
    delete iterator;

    // An entity that no list holds is not found; a marker is refused before anything is looked up.
    KoDbSpaceIterator walk;
    EXPECT_EQ(walk.setPositionOnEntity(&loose), Tarn::eKeyNotFound);
    EXPECT_FALSE(walk.hasPosition());
    KoDbBlockEnd end;
    EXPECT_EQ(walk.setPositionOnEntity(&end), Tarn::eInvalidInput);
    EXPECT_EQ(walk.setPositionOnEntity(shapes[3]), Tarn::eOk);
    EXPECT_EQ(walk.getEntry(), shapes[3]);
    EXPECT_EQ(walk.nextEntry(false), nullptr);
}

TEST_F(EntityListTest, TheListTravelsThroughACopyFiler)
{
    KoDbBlockTableRecord* space = openModelSpace();
    const std::vector<KoDbObjectId> ids = appendShapes(*space, 120);
    KoDbBlockSpace& list = space->blockImp()->entities();
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(list.zsfOutFields(&filer), Tarn::eOk);
    list.wipe();
    EXPECT_TRUE(walk(*space).empty());
    filer.rewind();
    ASSERT_EQ(list.readListFields(&filer), Tarn::eOk);
    EXPECT_EQ(walk(*space), ids);
    EXPECT_FALSE(list.firstChunk()->isSmall());
    EXPECT_EQ(space->close(), Tarn::eOk);
}

TEST_F(EntityListTest, UndoTakesAppendsAndRemovalsBackAndRedoRepeatsThem)
{
    KoDbBlockTableRecord* space = openModelSpace();
    const std::vector<KoDbObjectId> before = appendShapes(*space, 2);
    EXPECT_EQ(space->close(), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    controller.writeControl(KoDbImpUndoController::kCommand);
    space = openModelSpace();
    const std::vector<KoDbObjectId> added = appendShapes(*space, 3);
    ASSERT_EQ(space->blockImp()->entities().remove(before[0].stub(), true), Tarn::eOk);
    EXPECT_EQ(space->close(), Tarn::eOk);

    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    space = openModelSpace(KoDb::kForRead);
    EXPECT_EQ(walk(*space), before);
    EXPECT_EQ(space->close(), Tarn::eOk);

    ASSERT_EQ(controller.redo(), Tarn::eOk);
    space = openModelSpace(KoDb::kForRead);
    EXPECT_EQ(walk(*space), (std::vector<KoDbObjectId>{before[1], added[0], added[1], added[2]}));
    EXPECT_EQ(space->close(), Tarn::eOk);
}

// An owner that the record of a list change opens for itself files the change into the one shared filer: its close
// keeps the filer there, and the record's end writes it out, so that undo still takes the change back.
TEST_F(EntityListTest, AnOwnerOpenedForTheRecordOfAChangeSharesTheCachedFiler)
{
    struct HeldAtClose : KoDbObjectReactor
    {
        std::vector<bool> held;
        void objectClosed(KoDbObjectId id) override { held.push_back(kodb::undo::isCachedStub(id.stub())); }
    } reactor;
    KoDbBlockTableRecord* space = openModelSpace();
    const std::vector<KoDbObjectId> ids = appendShapes(*space, 2);
    const KoDbObjectId spaceId = space->objectId();
    EXPECT_EQ(space->close(), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    controller.writeControl(KoDbImpUndoController::kCommand);
    // The record of the change comes once the owner is closed again.
    space = openModelSpace();
    space->addReactor(&reactor);
    ASSERT_EQ(space->blockImp()->entities().remove(ids[1].stub(), false), Tarn::eOk);
    EXPECT_EQ(space->close(), Tarn::eOk);
    reactor.held.clear();
    ASSERT_EQ(kodb::space::recordForUndoOfSpaceModification(spaceId, kodb::space::kUndoReinsertAfter, ids[0], ids[1]),
              Tarn::eOk);
    EXPECT_EQ(reactor.held, std::vector<bool>{true});
    EXPECT_FALSE(kodb::undo::isCachedStub(spaceId.stub()));

    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    space = openModelSpace(KoDb::kForRead);
    EXPECT_EQ(walk(*space), ids);
    space->removeReactor(&reactor);
    EXPECT_EQ(space->close(), Tarn::eOk);
}

TEST_F(EntityListTest, TheWholeStateOfASpaceComesBackWithItsList)
{
    KoDbBlockTableRecord* space = openModelSpace();
    const std::vector<KoDbObjectId> ids = appendShapes(*space, 2);
    EXPECT_EQ(space->close(), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    controller.writeControl(KoDbImpUndoController::kCommand);
    space = openModelSpace();
    ASSERT_EQ(space->setOrigin(KoGePoint3d(5, 6, 7)), Tarn::eOk);
    (void)appendShapes(*space, 1);
    EXPECT_EQ(space->close(), Tarn::eOk);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    space = openModelSpace(KoDb::kForRead);
    EXPECT_EQ(space->origin(), KoGePoint3d());
    EXPECT_EQ(walk(*space), ids);
    EXPECT_EQ(space->close(), Tarn::eOk);
}

TEST_F(EntityListTest, OldChainsBecomeListsAndAChainThatEndsEarlyKeepsWhatWasConverted)
{
    KoDbBlockTableRecord* space = openModelSpace();
    const std::vector<KoDbObjectId> ids = appendShapes(*space, 3);
    KoDbBlockSpace& list = space->blockImp()->entities();
    list.wipe();
    // The chain of an old drawing: each entity names its neighbours while the file is read.
    kodb::space::beginEntityLinks(database);
    kodb::noteEntityLinks(*ids[0].stub(), KoDbObjectId::kNull, ids[1]);
    kodb::noteEntityLinks(*ids[1].stub(), ids[0], ids[2]);
    kodb::noteEntityLinks(*ids[2].stub(), ids[1], KoDbObjectId::kNull);
    list.setOldFirst(ids[0]);
    list.setOldLast(ids[2]);
    list.setConversionState(KoDbSpace::kAwaitingConversion);
    EXPECT_EQ(walk(*space), ids);
    EXPECT_EQ(list.conversionState(), KoDbSpace::kConverted);

    // Without the links of the last entity the chain ends early: no fatal end, the failure is counted.
    list.wipe();
    kodb::space::beginEntityLinks(database);
    kodb::noteEntityLinks(*ids[0].stub(), KoDbObjectId::kNull, ids[1]);
    list.setOldFirst(ids[0]);
    list.setOldLast(ids[2]);
    list.setConversionState(KoDbSpace::kAwaitingConversion);
    const std::int32_t failures = kodb::space::conversionFailures(database);
    EXPECT_EQ(walk(*space), std::vector<KoDbObjectId>{ids[0]});
    EXPECT_EQ(kodb::space::conversionFailures(database), failures + 1);
    kodb::space::endEntityLinks(database);
    EXPECT_EQ(space->close(), Tarn::eOk);
}

// The links and the failure count die with their database: a database made later where it lay starts without them.
TEST_F(EntityListTest, ADatabaseMadeWhereADeadOneLayStartsWithoutItsLinks)
{
    bool reused = false;
    for (int attempt = 0; attempt < 8 && !reused; ++attempt) {
        auto* dead = new KoDbDatabase(false, true);
        kodb::space::beginEntityLinks(*dead);
        kodb::space::reportConversionFailure(dead);
        const void* place = dead;
        delete dead;
        auto* fresh = new KoDbDatabase(false, true);
        reused = static_cast<const void*>(fresh) == place;
        EXPECT_FALSE(kodb::space::entityLinksActive(*fresh));
        EXPECT_EQ(kodb::space::conversionFailures(*fresh), 0);
        delete fresh;
    }
    if (!reused)
        GTEST_SKIP() << "the allocator gave no database the place of a dead one";
}

TEST_F(EntityListTest, MakingAndErasingManyEntitiesIsLinear)
{
    // Processor time rather than wall time, so that a busy machine does not pass for quadratic growth.
    auto run = [&](int count) {
        const std::clock_t start = std::clock();
        KoDbBlockTableRecord* space = openModelSpace();
        const std::vector<KoDbObjectId> ids = appendShapes(*space, count);
        EXPECT_EQ(space->close(), Tarn::eOk);
        for (const KoDbObjectId id : ids)
            setErased(id, true);
        space = openModelSpace(KoDb::kForRead);
        EXPECT_TRUE(walk(*space).empty());
        EXPECT_EQ(space->close(), Tarn::eOk);
        return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    };
    std::vector<double> small{run(10000), run(10000), run(10000)};
    std::sort(small.begin(), small.end());
    const double large = run(100000);
    // Ten times the work in well under a hundred times the time: nothing grows with the square of the count.
    EXPECT_LT(large, small[1] * 30 + 0.5);
}

} // namespace

namespace {

// A copy filer that reads for a recovering audit.
class RecoveringFiler : public KoDbZsfCopyFiler
{
public:
    explicit RecoveringFiler(KoDbAuditInfo* info) : mInfo(info) {}
    KoDbAuditInfo* getAuditInfo() const override { return mInfo; }

private:
    KoDbAuditInfo* mInfo;
};

// An entity that a list refuses after taking a handle for it gives the handle back: the stub stays empty and
// uncounted, and the next object at that handle takes it.
TEST_F(EntityListTest, ARefusedAppendGivesItsHandleBack)
{
    KoDbBlockTableRecord* space = openModelSpace();
    KoDbBlockSpace& list = space->blockImp()->entities();
    KoDbHandleTable& handles = database.imp()->handleTable();
    const std::uint32_t before = handles.stubCount();
    KoDbHandle handle = database.handseed();
    auto* end = new KoDbSequenceEnd;
    KoDbStub* stub = nullptr;
    EXPECT_EQ(list.appendKoDbEntityWithKoDbHandle(stub, end, handle), Tarn::eIllegalEntityType);
    EXPECT_EQ(stub, nullptr);
    EXPECT_TRUE(end->objectId().isNull());
    EXPECT_EQ(handles.stubCount(), before);
    KoDbObjectId id;
    ASSERT_EQ(database.getKoDbObjectId(id, false, handle), Tarn::eOk);
    EXPECT_TRUE(id.stub()->hasFlag(KoDbStub::kGivenBack));
    KoDbObject* object = nullptr;
    EXPECT_NE(id.stub()->getObject(object), Tarn::eOk);
    delete end;

    auto* shape = new Shape;
    ASSERT_EQ(list.appendKoDbEntityWithKoDbHandle(stub, shape, handle), Tarn::eOk);
    EXPECT_EQ(KoDbObjectId(stub).handle(), handle);
    EXPECT_EQ(handles.stubCount(), before + 1);
    EXPECT_EQ(shape->close(), Tarn::eOk);
    EXPECT_EQ(space->close(), Tarn::eOk);
}

} // namespace

// A list whose count promises more ids than there are: a recovering read names the first one it cannot read and
// keeps those before it.
TEST(EntityListRecovery, AnIdThatCannotBeReadIsReportedAndTheListKeepsWhatCame)
{
    kodb::test::ReportHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId model = database.imp()->modelSpaceId();
    const KoDbObjectId kept = kodb::test::appendToBlock(model, new Shape);
    KoDbAuditInfo info;
    info.setFixErrors(true);
    RecoveringFiler filer(&info);
    (void)filer.writeUInt32(3);
    (void)filer.writeHardOwnershipId(kept);
    filer.rewind();
    KoDbObjectPointer<KoDbBlockTableRecord> space(model, KoDb::kForWrite);
    (void)space->blockImp()->entities().zsfInFields(&filer);
    EXPECT_TRUE(host.reported(u"Failed to read id #1 of 3."));
    EXPECT_TRUE(host.reported(u"Ignored"));
    KoDbSpaceIterator walk;
    ASSERT_EQ(walk.setSpace(&space->blockImp()->entities(), false, false, 0), Tarn::eOk);
    EXPECT_EQ(walk.getStub(), kept.stub());
}

TEST_F(EntityListTest, AskingForTheFirstEntriesReachesTheLiveOnesAndChangesNothing)
{
    KoDbBlockTableRecord* space = openModelSpace();
    ASSERT_NE(space, nullptr);
    KoDbBlockSpace& entities = space->blockImp()->entities();
    EXPECT_EQ(kodb::space::prefetchEntries(entities), 0u);

    const std::vector<KoDbObjectId> ids = appendShapes(*space, 40);
    setErased(ids[1], true);
    setErased(ids[5], true);
    std::vector<std::uint32_t> flags;
    for (const KoDbObjectId id : ids)
        flags.push_back(id.stub()->flags());
    const std::vector<KoDbObjectId> before = walk(*space);

    // The first 32 entries are taken; the erased ones among them are not followed to their objects.
    EXPECT_EQ(kodb::space::prefetchEntries(entities), 30u);
    EXPECT_EQ(walk(*space), before);
    for (std::size_t at = 0; at < ids.size(); ++at)
        EXPECT_EQ(ids[at].stub()->flags(), flags[at]) << at;
    EXPECT_EQ(space->close(), Tarn::eOk);

    // A list outside a database holds its entities, not stubs: asking for them is an error of the caller.
    KoDbBlockTableRecord block;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(block.appendKoDbEntity(new Shape), Tarn::eOk);
    EXPECT_THROW((void)kodb::space::prefetchEntries(block.blockImp()->entities()), kodb::test::FatalError);
}

// An unregistered walk holds its position while the lists only erase, unerase or leave holes, and knows that it does
// not once a list moves an entry or releases a block, its own or another drawing's.
TEST_F(EntityListTest, AnUnregisteredWalkKnowsWhenAListMovesItsEntries)
{
    KoDbBlockTableRecord* space = openModelSpace();
    KoDbBlockSpace& list = space->blockImp()->entities();
    const std::vector<KoDbObjectId> ids = appendShapes(*space, 8);
    const std::uint32_t allButErased = kodb::space::kDefaultSkipMask;
    KoDbSpaceQuickWalk quick;
    ASSERT_EQ(quick.start(list, allButErased), ids[0].stub());
    setErased(ids[1], true);
    setErased(ids[1], false);
    ASSERT_EQ(list.remove(ids[2].stub(), false), Tarn::eOk);
    EXPECT_TRUE(quick.holds());
    EXPECT_EQ(quick.step(), ids[1].stub());
    EXPECT_EQ(quick.step(), ids[3].stub());

    // Put back in front of everything: every entry before its hole moves up.
    KoDbEntity* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbEntity(entity, ids[2], KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(list.insertEntityAfter(nullptr, entity, false), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    EXPECT_FALSE(quick.holds());
    EXPECT_EQ(quick.start(list, allButErased), ids[2].stub());
    EXPECT_TRUE(quick.holds());

    // Another drawing that goes, and with it the blocks of its lists.
    {
        KoDbDatabase other{true, true};
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(other.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecord* otherSpace = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(otherSpace, table->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        (void)appendShapes(*otherSpace, 3);
        EXPECT_EQ(otherSpace->close(), Tarn::eOk);
        EXPECT_EQ(quick.start(list, allButErased), ids[2].stub());
    }
    EXPECT_FALSE(quick.holds());
    EXPECT_EQ(space->close(), Tarn::eOk);
}
