/*
 * Drives the transaction manager of a database through starts, ends and aborts, nested or not, and
 * checks the values, the open state of the objects and what is left for undo. Most tests change
 * counters that they get through the manager, which holds them open until the transaction ends or
 * aborts, so the tests do not close them. An abort plays the undo records of its transaction back,
 * which works with the user's undo off as well; with undo on, an ended transaction can be undone
 * and redone as a command. The final test uses lines and a host that collects ids, as it is about
 * queuing changed entities for display.
 */
#include <kodb/database/undo/sys_var_undo.h>
#include <kodb/entities/curves/line.h>
#include <kodb/runtime/host/internal_services.h>

#include "support/drawing_helpers.h"
#include "support/test_host.h"
#include "undo_support.h"

#include <cstring>
#include <vector>

namespace {

using kodb::test::Counter;

class Transactions : public kodb::test::UndoFixture
{
protected:
    // A member, because it uses the fixture's database and manager. It returns void so that the
    // ASSERT macros, which return from the function, can be used in it.
    void abortPlaysBackAReopenedObject(bool upgrade);
};

// Keeps the count from the latest start or abort; an end does not touch it. The pointer begins as
// a value that is not null, so a null found later proves that the callback ran and that its start
// was refused.
class CountingReactor : public KoTransactionReactor
{
public:
    void transactionStarted(std::int32_t& count, KoDbTransactionManager*) override { last = count; }
    void transactionAborted(std::int32_t& count, KoDbTransactionManager*) override { last = count; }
    void endCalledOnOutermostTransaction(std::int32_t&, KoDbTransactionManager* manager) override
    {
        // Tries to start a transaction while the outermost one is ending, which the manager is
        // expected to answer with null.
        startedDuringCommit = manager->startTransaction();
    }
    std::int32_t last = -1;
    KoTransaction* startedDuringCommit = reinterpret_cast<KoTransaction*>(1);
};

// The caller must not close the result, as the transaction holds it, and must pass the id of a
// Counter, since the cast is not checked. A failed get is recorded but does not stop the test.
Counter* get(KoDbTransactionManager& manager, KoDbObjectId id, KoDb::OpenMode mode = KoDb::kForWrite)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(manager.getObject(object, id, mode), Tarn::eOk);
    return static_cast<Counter*>(object);
}

} // namespace

TEST_F(Transactions, WithoutATransactionTheOperationsRefuse)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(manager().endTransaction(), Tarn::eNoActiveTransactions);
    EXPECT_EQ(manager().abortTransaction(), Tarn::eNoActiveTransactions);
    EXPECT_EQ(manager().getObject(object, add(1), KoDb::kForRead), Tarn::eNoActiveTransactions);

    auto* fresh = new Counter;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, fresh), Tarn::eOk);
    EXPECT_EQ(manager().addNewlyCreatedDBRObject(fresh), Tarn::eNoActiveTransactions);
    // The refused hand-over leaves the new counter with the caller, who still has to close it.
    EXPECT_EQ(fresh->close(), Tarn::eOk);
    // This counter never entered a database. It gets its own error although no transaction is
    // active either, so that check comes before the one for a transaction.
    Counter loose;
    EXPECT_EQ(manager().addNewlyCreatedDBRObject(&loose), Tarn::eNotInDatabase);
}

TEST_F(Transactions, OnlyTheTopTransactionGetsObjects)
{
    const KoDbObjectId id = add(1);
    KoTransaction* outer = manager().startTransaction();
    KoTransaction* inner = manager().startTransaction();
    KoDbObject* object = nullptr;
    // While the inner transaction is active the outer one refuses even a read; the same request to
    // the inner one succeeds.
    EXPECT_EQ(outer->getObject(object, id, KoDb::kForRead), Tarn::eNotTopTransaction);
    EXPECT_EQ(inner->getObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(inner->getObject(object, KoDbObjectId::kNull, KoDb::kForRead), Tarn::eNullObjectId);
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    // The object was got through the inner transaction and never closed here. After the outermost
    // end it is no longer open.
    EXPECT_FALSE(object->isReadEnabled());
}

TEST_F(Transactions, ReactorsSeeTheStartCounter)
{
    CountingReactor reactor;
    manager().addReactor(&reactor);
    manager().startTransaction();
    manager().startTransaction();
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    manager().startTransaction();
    // The counter counts starts and not the depth. Two starts give 1 and 2, the end leaves it at
    // 2, and the next start gives 3 although two transactions are active. The abort then takes it
    // back to 2.
    EXPECT_EQ(reactor.last, 3);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    EXPECT_EQ(reactor.last, 2);
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    EXPECT_EQ(reactor.startedDuringCommit, nullptr);
    // The reactor is a local of this test, while the manager belongs to the fixture's database and
    // lives longer.
    manager().removeReactor(&reactor);
}

TEST_F(Transactions, AnObjectOpenForReadIsTakenOverAndGivenBack)
{
    const KoDbObjectId id = add(1);
    Counter* reader = open(id, KoDb::kForRead);
    manager().startTransaction();
    Counter* object = get(manager(), id);
    // The transaction hands out the very object that the reader has open, for write, without the
    // reader closing it first.
    ASSERT_EQ(object, reader);
    object->set(2);
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    // The end takes away the write but gives the earlier read back: one reader, who sees the new
    // value 2 and still has to close the object.
    EXPECT_TRUE(reader->isReadEnabled());
    EXPECT_FALSE(reader->isWriteEnabled());
    EXPECT_EQ(id.stub()->forwarded()->readerCount(), 1);
    EXPECT_EQ(reader->value(), 2);
    ASSERT_EQ(reader->close(), Tarn::eOk);
    EXPECT_FALSE(reader->isReadEnabled());
}

TEST_F(Transactions, AnAbortUndoesEverythingAlsoWithTheUsersUndoOff)
{
    // The rest of the test depends on this: the abort must work from records made for the
    // transaction alone.
    ASSERT_FALSE(database.undoRecording());
    const KoDbObjectId kept = add(1);
    const KoDbObjectId erased = add(2);
    manager().startTransaction();
    get(manager(), kept)->set(10);
    ASSERT_EQ(get(manager(), erased)->erase(), Tarn::eOk);
    const KoDbObjectId added = add(3);
    // Unlike the counter added through the fixture, this one is still open when it is handed to
    // the transaction. From then on the transaction holds it, so it can be changed without a close
    // here.
    auto* handed = new Counter;
    KoDbObjectId handedId;
    ASSERT_EQ(database.addKoDbObject(handedId, handed), Tarn::eOk);
    ASSERT_EQ(manager().addNewlyCreatedDBRObject(handed), Tarn::eOk);
    handed->set(4);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);

    EXPECT_EQ(valueOf(kept), 1);
    EXPECT_TRUE(isLive(erased));
    EXPECT_FALSE(isLive(added));
    // The abort also ends the open that the transaction held on the object.
    EXPECT_FALSE(kept.stub()->forwarded()->residentObject()->isReadEnabled());
    // Nothing of it stays for the user's undo.
    EXPECT_EQ(controller().undoFile(), nullptr);
    EXPECT_EQ(controller().controlFlag(), KoDbUndoController::kUndoOff);
}

TEST_F(Transactions, AnInnerAbortCancelsOnlyWhatChangedInsideIt)
{
    const KoDbObjectId a = add(1);
    const KoDbObjectId b = add(2);
    manager().startTransaction();
    get(manager(), a)->set(10);
    manager().startTransaction();
    get(manager(), a)->set(11);
    get(manager(), b)->set(20);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    // The inner abort goes back to the value at its own start, so a returns from 11 to 10 and not
    // to 1. The counter b was touched inside alone and returns from 20 to 2.
    EXPECT_EQ(valueOf(a), 10);
    EXPECT_EQ(valueOf(b), 2);
    get(manager(), b)->set(21);
    // The outer transaction goes on after the inner abort, and what it changed before (a = 10) and
    // after (b = 21) both stay.
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    EXPECT_EQ(valueOf(a), 10);
    EXPECT_EQ(valueOf(b), 21);
}

TEST_F(Transactions, AnOuterAbortAfterAnInnerEndUndoesBoth)
{
    const KoDbObjectId a = add(1);
    manager().startTransaction();
    get(manager(), a)->set(10);
    manager().startTransaction();
    get(manager(), a)->set(11);
    const KoDbObjectId added = add(5);
    // Ending the inner transaction makes nothing final. Its change to 11 and its new object pass
    // to the outer one, whose abort takes a past 10 back to 1.
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    EXPECT_EQ(valueOf(a), 1);
    EXPECT_FALSE(isLive(added));
    EXPECT_EQ(manager().numActiveTransactions(), 0);
}

TEST_F(Transactions, ACommittedTransactionIsOneUndoableCommand)
{
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    controller().writeControl(KoDbImpUndoController::kCommand);
    const KoDbObjectId a = add(1);
    // A second boundary keeps the creation of the counter out of the command that the transaction
    // writes. Undoing one command therefore leaves the counter alive with its value 1.
    controller().writeControl(KoDbImpUndoController::kCommand);
    manager().startTransaction();
    get(manager(), a)->set(10);
    auto* handed = new Counter;
    KoDbObjectId handedId;
    ASSERT_EQ(database.addKoDbObject(handedId, handed), Tarn::eOk);
    ASSERT_EQ(manager().addNewlyCreatedDBRObject(handed), Tarn::eOk);
    handed->set(4);
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    EXPECT_TRUE(isLive(handedId));
    // The end of the transaction leaves the user's undo switched on, as it was before.
    EXPECT_EQ(controller().controlFlag(), KoDbUndoController::kUndoFull);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(valueOf(a), 1);
    EXPECT_FALSE(isLive(handedId));
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(valueOf(a), 10);
    EXPECT_TRUE(isLive(handedId));
    // The value was set after the object was handed over, so the redo has to bring back the change
    // as well as the object.
    EXPECT_EQ(valueOf(handedId), 4);
}

namespace {

// Plays the part of a header variable. It is global because the restore function is a plain
// function pointer and has no other way to reach it.
std::int32_t gHeaderNumber = 0;

// Called by the playback to put a recorded value back. It first records the current value, so that
// the playback can itself be reversed; after the copy the old value would be lost. The length
// passed in is ignored and four bytes are read, so a record must hold at least that many.
Tarn::ErrorStatus restoreNumber(KoDbDatabase* database, const SysVarUndoDescriptor* descriptor, const void* bytes,
                                std::uint32_t)
{
    (void)database->undoController()->writeHdrVar(descriptor, database, &gHeaderNumber, 0);
    std::memcpy(&gHeaderNumber, bytes, sizeof gHeaderNumber);
    return Tarn::eOk;
}

const SysVarUndoDescriptor kNumberVariable{SysVarUndoDescriptor::kTag, u"TESTNUMBER", 4, 2, restoreNumber};

} // namespace

TEST_F(Transactions, AnAbortGivesHeaderVariablesBackWithTheUsersUndoOff)
{
    gHeaderNumber = 5;
    manager().startTransaction();
    // The old value has to be recorded before the variable changes: the record takes 5, the
    // variable becomes 6 and the abort brings back 5. The answer is true because a transaction is
    // active, although undo is off.
    ASSERT_TRUE(database.undoController()->writeHdrVar(&kNumberVariable, &database, &gHeaderNumber, 0));
    gHeaderNumber = 6;
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
    EXPECT_EQ(gHeaderNumber, 5);
    // Outside a transaction, with undo off, nothing is recorded.
    EXPECT_FALSE(database.undoController()->writeHdrVar(&kNumberVariable, &database, &gHeaderNumber, 0));
}

TEST_F(Transactions, AStubThatForwardsTakesItsObjectOutOfTheTransactionFirst)
{
    const KoDbObjectId held = add(1);
    const KoDbObjectId taken = add(2);
    const KoDbObjectId target = add(3);
    // The two objects differ in how they came into the transaction. The first is held by it alone,
    // the second was already open for read and was taken over, so an earlier reader has to be let
    // go as well.
    Counter* reader = open(taken, KoDb::kForRead);
    manager().startTransaction();
    Counter* own = get(manager(), held);
    ASSERT_EQ(get(manager(), taken), reader);

    // The objects are kept, so that what the transaction and the earlier reader held can be seen to be gone.
    ASSERT_EQ(held.stub()->setForwardingStub(target.stub(), true, false), Tarn::eOk);
    ASSERT_EQ(taken.stub()->setForwardingStub(target.stub(), true, false), Tarn::eOk);
    for (const KoDbObjectId id : {held, taken})
        EXPECT_EQ(id.stub()->readerCount(), 0);
    for (Counter* object : {own, reader}) {
        // Both marks must be gone from both objects, or the end of the transaction would still
        // treat them as its own.
        EXPECT_FALSE(object->imp()->isTransactionResident());
        EXPECT_FALSE(object->imp()->hasFurtherMark(KoDbImpObject::kTakenOverByTransaction));
    }
    KoArray<KoDbObject*> objects;
    ASSERT_EQ(manager().getAllObjects(objects), Tarn::eOk);
    EXPECT_EQ(objects.length(), 0);
    // The transaction has no objects left and still ends normally.
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    // The objects were kept when their stubs were forwarded, so the test has to delete them.
    delete own;
    delete reader;
}

namespace {

/// A counter that opens itself for write again (or for read, then upgraded) while an abort reads its state back,
/// as a class whose filing reaches its own object through its id does.
class ReopeningCounter : public Counter
{
public:
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override
    {
        // Other filings, such as the one that records the state, pass straight through. The
        // reopening happens just while the object is being undone.
        if (filer->filerType() == KoDb::kUndoFiler && imp()->isUndoing()) {
            KoDbObject* again = nullptr;
            if (upgrade) {
                reopened = kodbOpenKoDbObject(again, objectId(), KoDb::kForRead, true);
                if (reopened == Tarn::eOk)
                    reopened = again->upgradeOpen();
            } else {
                reopened = kodbOpenKoDbObject(again, objectId(), KoDb::kForWrite, true);
            }
            // The states are noted here and compared after the abort, because they exist only in
            // the middle of the playback.
            stateWhileOpen = imp()->openState();
            if (reopened == Tarn::eOk)
                closed = again->close();
            stateAfterClose = imp()->openState();
        }
        // The recorded state is read after the extra open was closed, so the value comes back
        // through the usual path.
        return Counter::zsfInFields(filer);
    }
    bool upgrade = false; // opened for read and upgraded, instead of opened for write
    // The start value differs from eOk, so the test also fails if the reopening never ran.
    Tarn::ErrorStatus reopened = Tarn::eNotApplicable;
    Tarn::ErrorStatus closed = Tarn::eNotApplicable;
    std::uint8_t stateWhileOpen = 0;
    std::uint8_t stateAfterClose = 0;
};

// An object that the abort of a nested transaction plays back stays in the outer transaction, open for undo, when
// it is opened for write or upgraded to write meanwhile: the write adds nothing to the state it already had.
TEST_F(Transactions, AnObjectOpenedForWriteWhileAnAbortPlaysItBackStaysInItsTransaction)
{
    for (const bool upgrade : {false, true}) {
        SCOPED_TRACE(upgrade ? "read and upgraded" : "opened for write");
        abortPlaysBackAReopenedObject(upgrade);
    }
}

void Transactions::abortPlaysBackAReopenedObject(bool upgrade)
{
    auto* object = new ReopeningCounter;
    object->upgrade = upgrade;
    object->set(1);
    const KoDbObjectId id = kodb::test::addObject(database, object);
    manager().startTransaction();
    get(manager(), id)->set(10);
    // The nested transaction changes the counter from 10 to 11. Its abort plays that one step
    // back, which is when the counter reopens itself, and 10 must be there afterwards.
    manager().startTransaction();
    get(manager(), id)->set(11);
    ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);

    ASSERT_EQ(object->reopened, Tarn::eOk);
    EXPECT_EQ(object->closed, Tarn::eOk);
    const std::uint8_t kept =
        KoDbImpObject::kTransactionResident | KoDbImpObject::kOpenForUndo | KoDbImpObject::kOpenForWrite;
    EXPECT_EQ(object->stateWhileOpen, kept);
    // Its close ends the undo layer alone; the abort's playback puts it back as it was.
    EXPECT_EQ(object->stateAfterClose, KoDbImpObject::kTransactionResident | KoDbImpObject::kOpenForWrite);
    EXPECT_TRUE(object->imp()->isTransactionResident());
    EXPECT_TRUE(object->imp()->hasOpenState(KoDbImpObject::kOpenForWrite));
    EXPECT_EQ(valueOf(id), 10);

    // The outer transaction still holds the object and ends with the value from before the inner one.
    get(manager(), id)->set(12);
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 12);
    // No flag may be left once the outermost transaction has ended; one that the reopening left
    // behind would show here.
    EXPECT_EQ(object->imp()->openState(), 0);
}

} // namespace

namespace {

// Takes the place of the host's services and gathers the ids given to it. Calls add to the same
// list, so its size also tells whether a later flush handed anything over.
class Regens : public TarnInternalServices
{
public:
    std::int32_t queueForRegen(const KoDbObjectId* ids, std::int32_t count) override
    {
        queued.insert(queued.end(), ids, ids + count);
        return 0;
    }
    std::vector<KoDbObjectId> queued;
};

// The flush queues every entity that a transaction changed with the host of the working drawing; a drawing that
// is not the working one and has no graphics model cannot be queued, which the flush answers.
TEST(TransactionFlush, ChangedEntitiesAreQueuedWithTheHost)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    Regens services;
    host.setInternalServices(&services);
    host.setWorkingDatabase(&database);
    const KoDbObjectId changed =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    const KoDbObjectId untouched =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0)));
    KoDbTransactionManager* transactions = database.transactionManager();
    ASSERT_NE(transactions->startTransaction(), nullptr);
    KoDbObject* object = nullptr;
    ASSERT_EQ(transactions->getObject(object, changed, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbLine::cast(object)->setEndPoint(KoGePoint3d(3, 0, 0)), Tarn::eOk);
    // Got for read and not changed, so the flush must leave this line out although the transaction
    // holds it.
    ASSERT_EQ(transactions->getObject(object, untouched, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(transactions->queueForGraphicsFlush(), Tarn::eOk);
    EXPECT_EQ(services.queued, std::vector<KoDbObjectId>{changed});

    // A new change gives the second flush something to queue. Its refusal then comes from the
    // missing working drawing and not from an empty list.
    ASSERT_EQ(transactions->getObject(object, changed, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbLine::cast(object)->setEndPoint(KoGePoint3d(4, 0, 0)), Tarn::eOk);
    host.setWorkingDatabase(nullptr);
    EXPECT_EQ(transactions->queueForGraphicsFlush(), Tarn::eNotCurrentDatabase);
    // Still the one id of the first flush: the refused one handed nothing to the host.
    EXPECT_EQ(services.queued.size(), 1u);
    // The refused flush does no harm to the transaction, which still ends with eOk.
    ASSERT_EQ(transactions->endTransaction(), Tarn::eOk);
    // The services are declared after the host and destroyed before it, so the host has to let go
    // of them first.
    host.setInternalServices(nullptr);
}

} // namespace
