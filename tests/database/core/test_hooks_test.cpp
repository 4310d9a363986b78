/*
 * The hooks let a test look beneath the normal interface: they walk the handle table, get the
 * object and raw state behind an id, iterate over a block and find an entity's neighbours in it.
 * Most tests build their scene with appendLine and erase, because the main question is how each
 * hook treats erased entries. Some pass them over, some show them, and for the neighbours a flag
 * decides. A null argument or the end of a walk gives 0, a null pointer or id, or an error status,
 * depending on the call.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/test_hooks.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/legacy/legacy_entities.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// Appends a unit line to model space and returns its id. Both the line and the block are closed
// again, since later steps open them anew, and an object left open for write could not be opened
// again. The checks are the non-fatal kind because the function returns a value.
KoDbObjectId appendLine(KoDbDatabase& database)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    KoDbObjectId id;
    EXPECT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(id, line), Tarn::eOk);
    EXPECT_EQ(line->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

// Erases the object but leaves its id usable: the tests go on to compare erased ids with what the
// hooks return.
void erase(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

// Runs the current walk to its end, so startHandleTableIterator has to come first. The position is
// kept by DebugUtility and not by the caller, which means that a second call without a new start
// finds nothing.
std::set<KoDbStub*> walkedStubs()
{
    std::set<KoDbStub*> stubs;
    KoDbStub* stub = nullptr;
    while (DebugUtility::nextHandle(stub) == 1)
        stubs.insert(stub);
    return stubs;
}

} // namespace

TEST(TestHooks, TheDebugWalkVisitsEveryStubThatIsNotErasedOnce)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, false};
    KoDbStub* stub = nullptr;
    EXPECT_EQ(DebugUtility::nextHandle(stub), 0) << "no walk started";
    EXPECT_EQ(DebugUtility::startHandleTableIterator(nullptr), Tarn::eNoDatabase);

    const KoDbObjectId kept = appendLine(database);
    const KoDbObjectId gone = appendLine(database);
    erase(gone);
    ASSERT_EQ(DebugUtility::startHandleTableIterator(&database), Tarn::eOk);
    // The walk must begin afresh and not continue or double the first one.
    ASSERT_EQ(DebugUtility::startHandleTableIterator(&database), Tarn::eOk) << "a second start replaces the walk";
    const std::set<KoDbStub*> stubs = walkedStubs();
    EXPECT_EQ(stubs.count(kept.stub()), 1u);
    EXPECT_EQ(stubs.count(gone.stub()), 0u);
    EXPECT_EQ(stubs.count(database.imp()->modelSpaceId().stub()), 1u);
    EXPECT_EQ(DebugUtility::nextHandle(stub), 0) << "the walk ended";

    KoDbTestHooks* hooks = kodbKdsVerNo();
    std::unique_ptr<KoDbHandleTableIterator> walk(hooks->newHandleTableIterator(&database));
    // This counts steps, not distinct stubs. A stub visited twice would make the count larger than
    // the set gathered above, and so would an erased one.
    std::size_t count = 0;
    for (; !hooks->iteratorDone(walk.get()); hooks->iteratorStep(walk.get()))
        ++count;
    EXPECT_EQ(count, stubs.size());
    EXPECT_EQ(hooks->newHandleTableIterator(nullptr), nullptr);
}

TEST(TestHooks, ObjectsAndHandlesOfIds)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, false};
    KoDbTestHooks* hooks = kodbKdsVerNo();
    const KoDbObjectId line = appendLine(database);

    EXPECT_EQ(hooks->handleOf(line), line.handle());
    EXPECT_TRUE(hooks->handleOf(KoDbObjectId::kNull).isNull());
    // The object is reached straight from its id, without an open, so no close follows.
    KoDbObject* object = hooks->objectOf(line);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->objectId(), line);
    EXPECT_EQ(hooks->objectOf(KoDbObjectId::kNull), nullptr);

    std::uint32_t flags = 0;
    std::uint64_t handle = 0, owner = 0;
    ASSERT_EQ(hooks->objectState(line, flags, handle, owner), Tarn::eOk);
    EXPECT_EQ(handle, line.handle().value());
    // The owner is given as a handle value, and for a line appended to model space it is that of
    // the block.
    EXPECT_EQ(owner, database.imp()->modelSpaceId().handle().value());
    EXPECT_EQ(hooks->objectState(KoDbObjectId::kNull, flags, handle, owner), Tarn::eNullObjectId);

    std::int32_t fullSave, index, quiet, undo, partial, noDocument;
    std::uint64_t seed = 0;
    // Only two of the results are checked: the seed must agree with handseed(), and noDocument
    // must be 0 for a database made with false as its second argument.
    hooks->databaseState(&database, fullSave, index, quiet, undo, partial, noDocument, seed);
    EXPECT_EQ(seed, database.handseed().value());
    EXPECT_EQ(noDocument, 0);
}

TEST(TestHooks, ObjectIteratorsOverABlock)
{
    kodb::test::TestHost host;
    std::unique_ptr<KoDbDatabase> database(KoDbSystemInternals::newKoDbDatabase());
    ASSERT_NE(database, nullptr);
    KoDbObject* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, database->imp()->modelSpaceId(), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbSystemInternals::newKoDbObjectIteratorIfNonEmpty(block), nullptr) << "an empty model space";
    ASSERT_EQ(block->close(), Tarn::eOk);

    const KoDbObjectId line = appendLine(*database);
    erase(line);
    ASSERT_EQ(kodbOpenKoDbObject(block, database->imp()->modelSpaceId(), KoDb::kForRead), Tarn::eOk);
    // The block now has an entry, but an erased one, and for this function that still counts as
    // empty.
    EXPECT_EQ(KoDbSystemInternals::newKoDbObjectIteratorIfNonEmpty(block), nullptr) << "only an erased line";
    std::unique_ptr<KoDbObjectIterator> all(KoDbSystemInternals::newKoDbObjectIterator(block));
    ASSERT_NE(all, nullptr);
    ASSERT_FALSE(all->done()) << "the plain walk passes no entry over";
    EXPECT_EQ(all->objectId(), line);
    ASSERT_EQ(block->close(), Tarn::eOk);

    // A database made by newKoDbDatabase is given back through delKoDbDatabase. The release()
    // keeps the unique_ptr from deleting it a second time.
    KoDbSystemInternals::delKoDbDatabase(database.release());
}

TEST(TestHooks, NeighboursOfAnEntityInItsBlock)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, false};
    const KoDbObjectId first = appendLine(database);
    const KoDbObjectId middle = appendLine(database);
    const KoDbObjectId last = appendLine(database);
    // The block now reads first, middle (erased), last, so an erased entry lies between two live
    // ones.
    erase(middle);

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, first, KoDb::kForRead, true), Tarn::eOk);
    const KoDbEntity* entity = KoDbEntity::cast(object);
    KoDbObjectId id;
    // The last argument chooses whether erased entries are passed over: true steps from first to
    // last, false stops at middle.
    EXPECT_EQ(DebugUtility::getNextEntityId(entity, id, true), Tarn::eOk);
    EXPECT_EQ(id, last) << "the erased one is passed over";
    EXPECT_EQ(DebugUtility::getNextEntityId(entity, id, false), Tarn::eOk);
    EXPECT_EQ(id, middle);
    // Having no neighbour is not an error. The status is eOk and the id comes back null, replacing
    // the one left by the call before, so callers have to test the id.
    EXPECT_EQ(DebugUtility::getPrevEntityId(entity, id, true), Tarn::eOk);
    EXPECT_TRUE(id.isNull()) << "nothing before the first";
    ASSERT_EQ(object->close(), Tarn::eOk);

    ASSERT_EQ(kodbOpenKoDbObject(object, last, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(DebugUtility::getPrevEntityId(KoDbEntity::cast(object), id, true), Tarn::eOk);
    EXPECT_EQ(id, first);
    EXPECT_EQ(DebugUtility::getNextEntityId(KoDbEntity::cast(object), id, true), Tarn::eOk);
    EXPECT_TRUE(id.isNull());
    ASSERT_EQ(object->close(), Tarn::eOk);

    KoDbLine loose;
    // An entity outside any block is treated like one at the end of its block, while a null entity
    // pointer is an error.
    EXPECT_EQ(DebugUtility::getNextEntityId(&loose, id, true), Tarn::eOk);
    EXPECT_TRUE(id.isNull()) << "an entity in no block has no neighbours";
    EXPECT_EQ(DebugUtility::getNextEntityId(nullptr, id, true), Tarn::eNullEntityPointer);
}
