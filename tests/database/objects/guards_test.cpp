/*
 * Exercises the guards that tie an object's open state to a scope, and the tests that tell whether
 * the current open erased the object. The objects live in the fixture's database, and the stub's
 * open state and reader count show what a guard left behind. A last test covers the shared store
 * of interned names.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_guards.h>

#include "database/objects/object_imp.h"
#include "support/bare_database.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Plain : public KoDbObject
{};

class Guards : public kodb::test::BareDatabaseTest
{};

} // namespace

TEST_F(Guards, AnOpenerClosesWhatItOpenedAndDeletesWhatNeverReachedADatabase)
{
    const KoDbObjectId id = add(new Plain);
    {
        KoDbObjectOpener opener;
        ASSERT_EQ(opener.open(id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_TRUE(opener.object()->isWriteEnabled());
        opener.close();
        // A second close finds nothing held and does nothing.
        opener.close();
        EXPECT_EQ(opener.object(), nullptr);
    }
    EXPECT_EQ(id.stub()->objectOpenState(), 0);
    KoDbObjectOpener loose;
    loose.hold(new Plain, true); // deleted at the end, not leaked
}

TEST_F(Guards, AWriteGuardPutsReadersBack)
{
    const KoDbObjectId id = add(new Plain);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    // Opened twice for reading, so the guard has to lift two readers to get write access and
    // restore both afterwards. Hence the two closes at the end.
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    {
        KoDbObjectWriteGuard guard(object);
        ASSERT_EQ(guard.status(), Tarn::eOk);
        EXPECT_TRUE(object->isWriteEnabled());
    }
    EXPECT_FALSE(object->isWriteEnabled());
    EXPECT_EQ(id.stub()->readerCount(), 2);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    Plain loose;
    KoDbObjectWriteGuard nothing(&loose); // outside a database it only resets itself
    nothing.release();
    EXPECT_EQ(nothing.status(), Tarn::eNullObjectPointer);
}

TEST_F(Guards, EraseStateTestsTellWhatThisOpenDid)
{
    const KoDbObjectId id = add(new Plain);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(kodbForceErase(object), Tarn::eOk);
    EXPECT_TRUE(object->imp()->isUndoingErased());
    EXPECT_FALSE(object->imp()->isUndoingLive());
    ASSERT_EQ(object->close(), Tarn::eOk);
    // The last argument lets an erased object be opened. The erasure belongs to the previous open,
    // so this one reports nothing to undo.
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead, true), Tarn::eOk);
    EXPECT_FALSE(object->imp()->isUndoingErased());
    EXPECT_EQ(kodbForceErase(object), Tarn::eNotOpenForWrite);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(kodbForceErase(nullptr), Tarn::eNullObjectPointer);
    EXPECT_TRUE(object->imp()->sequenceEndId().isNull());
    EXPECT_THROW(object->imp()->setSequenceEndId(id), kodb::test::FatalError);
}

TEST(InternName, AnswersOneCopyPerName)
{
    std::u16string first = u"APP";
    const char16_t* stored = internName(first.c_str());
    // Changing the caller's buffer shows that the stored name is a copy of its own.
    first[0] = u'X';
    EXPECT_EQ(std::u16string(stored), u"APP");
    EXPECT_EQ(internName(u"APP"), stored);
    EXPECT_NE(internName(u"app"), stored);
}
