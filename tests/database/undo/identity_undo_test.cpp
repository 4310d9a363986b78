/*
 * Exercises undo and redo where the object behind an id changes: a hand-over to an object of
 * another class, a swap of two ids, and the final removal of an object from its stub. The tests
 * mark commands through the controller, make the change, then play records back and look at the
 * stub's resident object, its class and its value. Two classes that add no behaviour to Counter
 * make a change of class visible. They must be registered and the class hierarchy built before a
 * test creates their objects.
 */
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/undo/messages.h"
#include "runtime/host/fatal.h"
#include "undo_support.h"

namespace {

using kodb::test::Counter;

class FirstKind : public Counter
{
    KORX_DECLARE_MEMBERS(FirstKind);
};

class SecondKind : public Counter
{
    KORX_DECLARE_MEMBERS(SecondKind);
};

} // namespace

KORX_CONS_DEFINE_MEMBERS(FirstKind, KoDbObject)
KORX_CONS_DEFINE_MEMBERS(SecondKind, KoDbObject)

namespace {

class IdentityUndo : public kodb::test::UndoFixture
{
protected:
    void SetUp() override
    {
        // Both classes are registered first, so the single hierarchy build that follows covers
        // them.
        FirstKind::rxInit();
        SecondKind::rxInit();
        korxBuildClassHierarchy();
        ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    }
    // SetUp registers the classes anew for each test, so their dictionary entries are taken out
    // here, in reverse order.
    void TearDown() override
    {
        (void)korxSysClasses()->remove(u"SecondKind");
        (void)korxSysClasses()->remove(u"FirstKind");
    }
    void command() { controller().writeControl(KoDbImpUndoController::kCommand); }

    KoDbObjectId addFirst(std::int32_t value)
    {
        auto* object = new FirstKind;
        object->set(value);
        return kodb::test::addObject(database, object);
    }
    // Asks the resident object without opening it, so it also answers for an erased object. The
    // stub must hold an object, as the pointer is not checked.
    static KoRxClass* classOf(KoDbObjectId id) { return id.stub()->residentObject()->isA(); }
};

} // namespace

TEST_F(IdentityUndo, AHandOverToAnotherClassIsUndoneAndRedone)
{
    command();
    const KoDbObjectId id = addFirst(1);
    // A second mark keeps the creation out of the undone command, so undoing one command leaves
    // the object in place.
    command();
    Counter* old = open(id);
    old->set(2);
    auto* successor = new SecondKind;
    successor->set(3);
    // The status tells the caller that the old object is now its to delete, while the successor
    // has taken the id and is still open, hence the close below.
    ASSERT_EQ(old->handOverTo(successor), Tarn::eObjectToBeDeleted);
    delete old;
    ASSERT_EQ(successor->close(), Tarn::eOk);
    ASSERT_EQ(classOf(id), SecondKind::desc());

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(classOf(id), FirstKind::desc());
    // The value is 1 and not 2, because the change made just before the hand-over belongs to the
    // same command.
    EXPECT_EQ(valueOf(id), 1);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(classOf(id), SecondKind::desc());
    EXPECT_EQ(valueOf(id), 3);
}

TEST_F(IdentityUndo, AnIdSwapIsUndoneWithTheChangesAroundIt)
{
    command();
    const KoDbObjectId a = add(1);
    const KoDbObjectId b = add(2);
    KoDbObject* const first = a.stub()->residentObject();
    command();
    Counter* object = open(a);
    object->set(10);
    ASSERT_EQ(object->swapIdWith(b), Tarn::eOk);
    // The object now answers to b, so this change lies beyond the swap: undo has to take back 11,
    // then the swap, then 10, to end with 1 under a.
    object->set(11);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(b.stub()->residentObject(), first);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(a.stub()->residentObject(), first);
    EXPECT_EQ(valueOf(a), 1);
    EXPECT_EQ(valueOf(b), 2);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(b.stub()->residentObject(), first);
    EXPECT_EQ(valueOf(b), 11);
    EXPECT_EQ(valueOf(a), 2);
}

TEST_F(IdentityUndo, AnAbortUndoesAnIdSwapWithTheUsersUndoOff)
{
    // Turns off what SetUp turned on, so the abort has to manage without the user's undo.
    ASSERT_EQ(kodbiForceUndo(&database, false), Tarn::eOk);
    const KoDbObjectId a = add(1);
    const KoDbObjectId b = add(2);
    KoDbObject* const first = a.stub()->residentObject();
    manager().startTransaction();
    KoDbObject* object = nullptr;
    ASSERT_EQ(manager().getObject(object, a, KoDb::kForWrite), Tarn::eOk);
    static_cast<Counter*>(object)->set(10);
    ASSERT_EQ(object->swapIdWith(b), Tarn::eOk);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    EXPECT_EQ(a.stub()->residentObject(), first);
    EXPECT_EQ(valueOf(a), 1);
    EXPECT_EQ(valueOf(b), 2);
    // The test never closes the object it got for write; the abort has to end that opening too.
    EXPECT_FALSE(first->isReadEnabled());
}

TEST_F(IdentityUndo, AnObjectDeletedForGoodIsMadeAgainByUndo)
{
    command();
    const KoDbObjectId id = addFirst(7);
    command();
    Counter* object = open(id);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    command();
    // Erasing left the object resident; this call empties the stub, so undo has to build a new
    // object.
    ASSERT_EQ(id.stub()->deleteObject(), Tarn::eOk);
    ASSERT_EQ(id.stub()->residentObject(), nullptr);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    ASSERT_NE(id.stub()->residentObject(), nullptr);
    EXPECT_EQ(classOf(id), FirstKind::desc());
    EXPECT_EQ(valueOf(id), 7);
    EXPECT_FALSE(isLive(id));
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(id.stub()->residentObject(), nullptr);
    // Two steps back are needed after the redo: the first makes the object again, still erased,
    // and the second takes back the erasing.
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_TRUE(isLive(id));
    EXPECT_EQ(valueOf(id), 7);
}

// A recorded change of an object whose class changed since, by a hand-over that recorded nothing, ends that
// object's playback and says so; the object keeps what it holds, and the records before it still play back.
TEST_F(IdentityUndo, AChangeRecordedForAnotherClassIsPassedOverWithAMessage)
{
    command();
    const KoDbObjectId id = addFirst(1);
    const KoDbObjectId other = add(5);
    command();
    set(other, 6);
    set(id, 2);
    // Recording is off for the database and for the old object during the hand-over, so the last
    // record of id still belongs to a FirstKind.
    database.disableUndoRecording(true);
    Counter* old = open(id);
    auto* successor = new SecondKind;
    successor->set(3);
    old->disableUndoRecording(true);
    ASSERT_EQ(old->handOverTo(successor), Tarn::eObjectToBeDeleted);
    delete old;
    ASSERT_EQ(successor->close(), Tarn::eOk);
    database.disableUndoRecording(false);
    ASSERT_EQ(classOf(id), SecondKind::desc());

    host.clearOutput();
    // Playback runs backwards: the record of id (1 to 2) comes first and is passed over, leaving
    // 3, then the earlier record of other takes 6 back to 5.
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(classOf(id), SecondKind::desc());
    EXPECT_EQ(valueOf(id), 3);
    EXPECT_EQ(valueOf(other), 5);
    EXPECT_EQ(host.output(), kodb::formatMessage(kodb::msg::undoClassChanged)) << kodb::test::narrow(host.output());
}
