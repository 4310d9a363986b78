/*
 * Exercises object ids and the stubs behind them: null ids, markers, raw numbers turned back into
 * ids, forwarding from stub to stub, and the chain of owners that decides whether an object counts
 * as erased. Most tests run on the fixture's database and get their ids from add() or, for a stub
 * without an object, from getKoDbObjectId(). Two step outside it: one lets an id outlive its own
 * database, the other runs in a separate process because the result depends on state that earlier
 * tests leave behind.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/core/database_imp.h"
#include "support/bare_database.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

class Plain : public KoDbObject
{};

class ObjectIds : public kodb::test::BareDatabaseTest
{};

} // namespace

TEST_F(ObjectIds, NullIdAnswersAsNothing)
{
    const KoDbObjectId id;
    EXPECT_TRUE(id.isErased());
    EXPECT_TRUE(id.isEffectivelyErased());
    EXPECT_FALSE(id.isResident());
    EXPECT_FALSE(id.isValid());
    EXPECT_EQ(id.database(), nullptr);
    EXPECT_TRUE(id.handle().isNull());
}

TEST_F(ObjectIds, MarkersAndNumbersAreNoObjects)
{
    // A marker id is neither valid nor accepted back from its number, although it is told apart
    // from a real id by isMarker().
    for (auto marker : {KoDbObjectId::Marker::kNone, KoDbObjectId::Marker::kDefault, KoDbObjectId::Marker::kUnknown}) {
        const KoDbObjectId id(marker);
        EXPECT_TRUE(id.isMarker());
        EXPECT_FALSE(id.isValid());
        EXPECT_TRUE(KoDbObjectId::fromCheckedValue(id.asValue()).isNull());
    }
    const KoDbObjectId real = add(new Plain);
    EXPECT_FALSE(real.isMarker());
    EXPECT_EQ(KoDbObjectId::fromCheckedValue(real.asValue()), real);
    // The offset is a multiple of 16, so the number keeps the alignment of a real id and has to be
    // refused for another reason.
    EXPECT_TRUE(KoDbObjectId::fromCheckedValue(real.asValue() + 16 * 1000).isNull());
}

TEST_F(ObjectIds, AnIdOfADestroyedDatabaseIsInvalid)
{
    // Declared outside the block so that it still holds the stub's old value after the database is
    // destroyed.
    KoDbObjectId id;
    {
        KoDbDatabase other(false, true);
        auto* object = new Plain;
        ASSERT_EQ(other.addKoDbObject(id, object), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        EXPECT_TRUE(id.isValid());
        EXPECT_EQ(id.database(), &other);
    }
    EXPECT_FALSE(id.isValid());
    EXPECT_TRUE(KoDbObjectId::fromCheckedValue(id.asValue()).isNull());
}

// Until a table is removed, the remembered owners of chunks are still empty: a number in the lowest chunk must not
// pass for one of them. The check runs in a process of its own, started afresh for this test alone, in which no
// database has come and gone.
TEST(CheckedIds, ANumberInTheLowestChunkIsNoIdBeforeAnyTableWasRemoved)
{
    // The threadsafe style runs the test binary again, whereas the fast style would fork with
    // whatever state the tests before this one had left.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failure recorded in the child process would not reach this one, so the outcome travels as
    // the exit code.
    EXPECT_EXIT(
        {
            bool none = true;
            for (const std::uint64_t value : {16u, 80u, 4096u})
                none = none && KoDbObjectId::fromCheckedValue(value).isNull();
            std::exit(none ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ObjectIds, ForwardingIsFollowedOneLevelOrToTheEndAsEachQuerySays)
{
    // Forwarding stubs hold no object of their own.
    KoDbObjectId a;
    KoDbObjectId b;
    ASSERT_EQ(database.getKoDbObjectId(a, true, KoDbHandle(0x900)), Tarn::eOk);
    ASSERT_EQ(database.getKoDbObjectId(b, true, KoDbHandle(0x901)), Tarn::eOk);
    const KoDbObjectId c = add(new Plain);
    // Builds the chain a to b to c. One level from a is b with handle 0x901, a's own handle stays
    // 0x900, and following to the end gives c.
    ASSERT_EQ(a.stub()->changeForwardingStub(b.stub()), Tarn::eOk);
    ASSERT_EQ(b.stub()->changeForwardingStub(c.stub()), Tarn::eOk);

    EXPECT_EQ(a.handle(), b.nonForwardedHandle()); // one level
    EXPECT_EQ(a.nonForwardedHandle(), KoDbHandle(a.stub()->ownHandle()));
    EXPECT_EQ(a.database(), &database); // the whole chain
    KoDbObjectId redirected = a;
    redirected.convertToRedirectedId();
    EXPECT_EQ(redirected, c);

    KoDbObjectId d;
    ASSERT_EQ(database.getKoDbObjectId(d, true, KoDbHandle(0x902)), Tarn::eOk);
    ASSERT_EQ(d.stub()->changeForwardingStub(c.stub()), Tarn::eOk);
    // a reaches c through b, and d reaches it directly. The c5 comparison follows both to c and
    // finds them equal, while the c4 one keeps them apart.
    EXPECT_TRUE(c5ObjIdIsEqualTo(a, d));
    EXPECT_FALSE(c4ObjIdIsEqualTo(a, d));
    EXPECT_TRUE(c4ObjIdIsEqualTo(a, a));

    // Unsetting a plain stub changes nothing.
    EXPECT_EQ(c.stub()->unsetForwardingStub(nullptr), Tarn::eWasNotForwarding);
}

TEST_F(ObjectIds, AStubWithAPositionButNoFileHomeIsNoObject)
{
    KoDbObjectId id;
    ASSERT_EQ(database.getKoDbObjectId(id, true, KoDbHandle(0x500)), Tarn::eOk);
    // A nonzero target word alone gives eInvalidObjectId; the untouched stub below gives
    // ePermanentlyErased instead.
    id.stub()->setTargetWord(1234); // a position, without the in-file mark
    KoDbObject* object = nullptr;
    EXPECT_EQ(id.stub()->getObject(object), Tarn::eInvalidObjectId);

    KoDbObjectId empty;
    ASSERT_EQ(database.getKoDbObjectId(empty, true, KoDbHandle(0x501)), Tarn::eOk);
    EXPECT_EQ(empty.stub()->getObject(object), Tarn::ePermanentlyErased);
    // With false as the second argument an unknown handle is not created, and a null handle is
    // refused even with true.
    EXPECT_EQ(database.getKoDbObjectId(empty, false, KoDbHandle(0x502)), Tarn::eUnknownHandle);
    EXPECT_EQ(database.getKoDbObjectId(empty, true, KoDbHandle()), Tarn::eNullHandle);
}

TEST_F(ObjectIds, AnObjectOwnedByTheRootIsNotEffectivelyErasedButAnOrphanIs)
{
    const KoDbObjectId root = add(new Plain);
    // The chain of owners has to end at a root the database knows. The child gets there through
    // its owner, the orphan has no owner at all.
    database.imp()->setNamedObjectsDictionaryId(root);
    const KoDbObjectId child = add(new Plain);
    const KoDbObjectId orphan = add(new Plain);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, child, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->setOwnerId(root), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    EXPECT_FALSE(child.isEffectivelyErased());
    EXPECT_TRUE(orphan.isEffectivelyErased());

    // A symbol table ends a chain of owners by its kind, also one the header does not name.
    const KoDbObjectId table = add(new KoDbRegAppTable);
    // The table is given no owner here, so the entry counts as alive because of what the table is,
    // not because of a path to the root.
    const KoDbObjectId entry = add(new Plain);
    ASSERT_EQ(kodbOpenKoDbObject(object, entry, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->setOwnerId(table), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_FALSE(entry.isEffectivelyErased());

    // The child itself is not touched. It becomes effectively erased because a link in its chain
    // of owners is.
    ASSERT_EQ(kodbOpenKoDbObject(object, root, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_TRUE(child.isEffectivelyErased());
}
