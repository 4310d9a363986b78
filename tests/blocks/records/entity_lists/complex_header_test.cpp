// The complex header: sub-entities held before the header joins a database, insertion, the sequence end.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Point is the kind that ImpChain::isValidSubEntity accepts. Other, its sibling under KoDbEntity,
// fails that cast and so gives the tests an entity to be refused.
class Point : public KoDbEntity
{};

class Other : public KoDbEntity
{};

class Chain;

class ImpChain : public KoDbImpComplexHeader
{
public:
    explicit ImpChain(KoDbEntity* owner) : KoDbImpComplexHeader(owner), mList(owner) {}
    // The held sub-entities are deleted here and not left to the base class: mList is a member of
    // this class and is already destroyed when the base destructor runs.
    ~ImpChain() override { deleteHeldSubEntities(mList); }
    KoDbSpace& subEntities() override { return mList; }
    // The cast gives null for another kind and for a null object, so both count as invalid.
    bool isValidSubEntity(const KoDbObject* object) const override { return dynamic_cast<const Point*>(object); }

    KoDbPolylineSpace mList;
};

class Chain : public KoDbEntity
{
public:
    // The argument is evaluated before the KoDbEntity base is constructed, so the ImpChain
    // constructor can keep the owner pointer but must not use the object behind it.
    Chain() : KoDbEntity(new ImpChain(this)) {}
    // The static cast holds because the constructor above installs an ImpChain.
    ImpChain& chain() const { return *static_cast<ImpChain*>(imp()); }
};

class ComplexHeaderTest : public ::testing::Test
{
protected:
    // The entity is left open after the append, so the caller has to close it; the table and the
    // block record are closed here.
    KoDbObjectId addToModelSpace(KoDbEntity* entity)
    {
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(database.getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, table->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return id;
    }
    // Reads stubs, so it suits a header that is in a database; outside one the list holds the
    // objects themselves. An empty list gives an empty vector.
    static std::vector<KoDbObjectId> listOf(const Chain& chain)
    {
        std::vector<KoDbObjectId> ids;
        KoDbSpaceIterator walk;
        (void)walk.setSpace(&chain.chain().mList, false, false, 0);
        for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(false, false, 0))
            ids.push_back(stub);
        return ids;
    }

    // Declared before the database, so the host is constructed first and outlives it.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

TEST_F(ComplexHeaderTest, HeldSubEntitiesJoinWithTheHeaderInOrder)
{
    auto* chain = new Chain;
    std::vector<Point*> points;
    for (int at = 0; at < 3; ++at) {
        points.push_back(new Point);
        KoDbObjectId id;
        ASSERT_EQ(chain->chain().appendSubEntity(id, points.back()), Tarn::eOk);
        EXPECT_TRUE(id.isNull());
    }
    // Inserting by objects needs an index from the list.
    Point stranger;
    auto* front = new Point;
    // The refusal leaves front with the test, which is why the next line can insert the same
    // object.
    EXPECT_EQ(chain->chain().insertSubEntityAfter(&stranger, front), Tarn::eKeyNotFound);
    // With no neighbour given, the entity goes in front: the list is now front and then the three
    // appended points, four in all.
    ASSERT_EQ(chain->chain().insertSubEntityAfter(nullptr, front), Tarn::eOk);
    points.insert(points.begin(), front);

    const KoDbObjectId chainId = addToModelSpace(chain);
    const std::vector<KoDbObjectId> ids = listOf(*chain);
    ASSERT_EQ(ids.size(), 4u);
    for (std::size_t at = 0; at < ids.size(); ++at) {
        EXPECT_EQ(points[at]->objectId(), ids[at]);
        EXPECT_EQ(points[at]->ownerId(), chainId);
    }
    // Handles follow list order, not creation order: ids[0] is front, made last, yet its handle is
    // below that of the point made first.
    EXPECT_TRUE(ids[0].handle() < ids[1].handle());
    // A database-resident header takes the id form only, and refuses what is no sub-entity of its kind.
    auto* late = new Point;
    EXPECT_EQ(chain->chain().insertSubEntityAfter(points[0], late), Tarn::eNotApplicable);
    KoDbObjectId lateId;
    // A null id as the neighbour means the front, and late, refused just above, is still free to
    // be inserted.
    ASSERT_EQ(chain->chain().insertSubEntityAt(lateId, KoDbObjectId::kNull, late), Tarn::eOk);
    EXPECT_EQ(listOf(*chain).front(), lateId);
    auto* other = new Other;
    KoDbObjectId otherId;
    EXPECT_EQ(chain->chain().appendSubEntity(otherId, other), Tarn::eIllegalEntityType);
    EXPECT_TRUE(other->objectId().isNull());
    // A refused entity stays the caller's to delete.
    delete other;

    // The close makes the sequence end once.
    EXPECT_TRUE(chain->chain().sequenceEndId().isNull());
    EXPECT_EQ(chain->close(), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, chainId, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId end = chain->chain().sequenceEndId();
    ASSERT_FALSE(end.isNull());
    EXPECT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, chainId, KoDb::kForWrite), Tarn::eOk);
    // A second close finds the sequence end already there and keeps its id.
    EXPECT_EQ(chain->chain().sequenceEndId(), end);
    KoDbSequenceEnd* sequenceEnd = nullptr;
    ASSERT_EQ(chain->chain().openSequenceEnd(sequenceEnd, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(sequenceEnd->ownerId(), chainId);
    EXPECT_EQ(sequenceEnd->close(), Tarn::eOk);
    chain->chain().setNoSequenceEnd();
    EXPECT_EQ(chain->chain().openSequenceEnd(sequenceEnd, KoDb::kForRead), Tarn::eNullObjectPointer);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// An erased header could not own what it took: the sub-entity would be in its list with no owner.
TEST_F(ComplexHeaderTest, AnErasedHeaderTakesNoSubEntity)
{
    auto* chain = new Chain;
    const KoDbObjectId chainId = addToModelSpace(chain);
    KoDbObjectId first;
    ASSERT_EQ(chain->chain().appendSubEntity(first, new Point), Tarn::eOk);
    ASSERT_EQ(chain->erase(), Tarn::eOk);
    // These live on the stack, so the refusals must leave them out of the list and without an id;
    // a list that took one would outlast it.
    Point appended;
    Point inserted;
    KoDbObjectId id;
    EXPECT_EQ(chain->chain().appendSubEntity(id, &appended), Tarn::eWasErased);
    EXPECT_EQ(chain->chain().insertSubEntityAt(id, KoDbObjectId::kNull, &inserted), Tarn::eWasErased);
    EXPECT_TRUE(id.isNull());
    EXPECT_TRUE(appended.objectId().isNull());
    EXPECT_TRUE(inserted.objectId().isNull());
    EXPECT_EQ(listOf(*chain), std::vector<KoDbObjectId>{first});
    // Unerased, it takes one again, as its owner.
    ASSERT_EQ(chain->erase(false), Tarn::eOk);
    auto* late = new Point;
    ASSERT_EQ(chain->chain().appendSubEntity(id, late), Tarn::eOk);
    EXPECT_EQ(late->ownerId(), chainId);
    EXPECT_EQ(chain->close(), Tarn::eOk);
}

TEST_F(ComplexHeaderTest, AHeaderOutsideADatabaseDeletesWhatItHolds)
{
    auto* chain = new Chain;
    KoDbObjectId id;
    // The test keeps no pointer to this point; deleting the chain at the end frees it through
    // ~ImpChain.
    ASSERT_EQ(chain->chain().appendSubEntity(id, new Point), Tarn::eOk);
    KoDbSequenceEnd* end = nullptr;
    EXPECT_EQ(chain->chain().openSequenceEnd(end, KoDb::kForRead), Tarn::eNoDatabase);
    Point refused;
    EXPECT_EQ(chain->chain().insertSubEntityAt(id, KoDbObjectId::kNull, &refused), Tarn::eNoDatabase);
    EXPECT_EQ(chain->chain().removeFromSubEntityList(&refused), Tarn::eKeyNotFound);
    auto* held = new Point;
    ASSERT_EQ(chain->chain().appendSubEntity(id, held), Tarn::eOk);
    // Removal hands the object back, so the test deletes it itself. Were it still in the list,
    // deleting the chain would delete it a second time.
    ASSERT_EQ(chain->chain().removeFromSubEntityList(held), Tarn::eOk);
    EXPECT_EQ(chain->chain().removeFromSubEntityList(held), Tarn::eKeyNotFound);
    delete held;
    delete chain;
}

} // namespace
