// Recording a change must not allocate per change: the undo filers are pooled and the undo file grows by doubling.
// This program counts every allocation.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/undo/object_undo.h"
#include "formats/zsf/sections/file_state.h"
#include "operations/cloning/wblock.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "undo_support.h"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

class Allocation : public kodb::test::UndoFixture
{
protected:
    void command() { controller().writeControl(KoDbImpUndoController::kCommand); }
};

} // namespace

TEST_F(Allocation, ChangesRecordedForUndoAllocateNothingPerChange)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    const KoDbObjectId id = add(1);
    for (int round = 0; round < 10; ++round)
        set(id, round);

    constexpr int kRounds = 4000;
    const std::int64_t before = kodb::test::allocationCount();
    for (int round = 0; round < kRounds; ++round)
        set(id, round);
    const std::int64_t allocations = kodb::test::allocationCount() - before;
    // Only the undo file's own growth is left: a few doublings for thousands of records.
    EXPECT_LT(allocations, 16) << allocations << " allocations";
}

namespace {

/// One kind of object changed in a drawing that records undo, with nothing recorded yet: made ready outside the
/// fault (the change whose memory is not under test), changed under it, and read back.
struct ClosedKind
{
    const char* name;
    KoDbObjectId (*target)(KoDbDatabase& database, KoDbObjectId line);
    void (*ready)(KoDbObject* object, const char16_t* name);
    void (*change)(KoDbObject* object, const char16_t* name);
    bool (*shows)(KoDbObjectId id, const char16_t* name);
    // Whether the close itself may run out of memory, for the file of its record: the change then stays unrecorded.
    bool closeMayFail = false;
};

KoDbObjectId lineOf(KoDbDatabase&, KoDbObjectId line)
{
    return line;
}
KoDbObjectId blockTableOf(KoDbDatabase& database, KoDbObjectId)
{
    return database.blockTableId();
}
KoDbObjectId dictionaryOf(KoDbDatabase& database, KoDbObjectId)
{
    return database.namedObjectsDictionaryId();
}

void nothingReady(KoDbObject*, const char16_t*) {}
void nothingChanged(KoDbObject*, const char16_t*) {}

// The line's end point is moved to x = 2 for the first change and x = 3 for any later one.
void moveLine(KoDbObject* object, const char16_t* name)
{
    (void)KoDbLine::cast(object)->setEndPoint(KoGePoint3d(name[0] == u'F' ? 2.0 : 3.0, 1.0, 0.0));
}
bool lineMoved(KoDbObjectId id, const char16_t* name)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const double x = KoDbLine::cast(object)->endPoint().x;
    EXPECT_EQ(object->close(), Tarn::eOk);
    return x == (name[0] == u'F' ? 2.0 : 3.0);
}

// A record added to the table or the dictionary, closed after them, so that the container's close writes the first
// record of undo.
KoDbObject* gAdded = nullptr;

// Recording switched off, then on again where there is no memory for its undo file: recording is on, and the first
// record makes the file.
void restartRecordingWithoutItsFile(KoDbDatabase* database)
{
    EXPECT_EQ(kodbiForceUndo(database, false), Tarn::eOk);
    kodb::test::ScopedAllocationFault fault(1);
    EXPECT_EQ(kodbiForceUndo(database), Tarn::eOk);
    EXPECT_TRUE(fault.failed());
}

// The line moved, then recording switched off and on again, as a save or a wblock does: the close makes the undo
// file anew for the record of the move.
void moveLineAndRestartRecording(KoDbObject* object, const char16_t* name)
{
    moveLine(object, name);
    restartRecordingWithoutItsFile(object->database());
}

void addBlockRecord(KoDbObject* object, const char16_t* name)
{
    auto* record = new KoDbBlockTableRecord;
    EXPECT_EQ(record->setName(name), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(KoDbBlockTable::cast(object)->add(id, record), Tarn::eOk);
    gAdded = record;
}
bool blockListed(KoDbObjectId id, const char16_t* name)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const bool has = KoDbBlockTable::cast(object)->has(name);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return has;
}

void addEntry(KoDbObject* object, const char16_t* name)
{
    auto* record = new KoDbXrecord;
    KoDbObjectId id;
    EXPECT_EQ(KoDbDictionary::cast(object)->setAt(name, record, id), Tarn::eOk);
    gAdded = record;
}
bool entryListed(KoDbObjectId id, const char16_t* name)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const bool has = KoDbDictionary::cast(object)->has(name);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return has;
}

} // namespace

// A write open whose change is the first that undo records, changed and closed while each allocation in turn fails:
// whatever failed, the close ends the open, so that the object opens for write again. The change is either kept with
// its undo record or not made at all, so that undo takes the drawing back to where it was; only a close that must
// make the undo file anew for its record can fail, and its change then stays without one. A later edit, its undo and
// a save work.
TEST(FailedAllocationOfAWriteClose, TheCloseEndsTheOpenAndUndoAgreesWithWhatWasKept)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    const ClosedKind kinds[] = {
        {"line, moved", lineOf, nothingReady, moveLine, lineMoved},
        {"line, moved before", lineOf, moveLine, nothingChanged, lineMoved},
        {"block table", blockTableOf, addBlockRecord, nothingChanged, blockListed},
        {"dictionary", dictionaryOf, addEntry, nothingChanged, entryListed},
        {"line, moved before recording restarts", lineOf, moveLineAndRestartRecording, nothingChanged, lineMoved, true},
    };
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    int faults = 0;
    for (const ClosedKind& kind : kinds) {
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << kind.name << ", allocation " << nth);
            KoDbDatabase database;
            const KoDbObjectId line = kodb::test::appendToBlock(
                database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
            const KoDbObjectId id = kind.target(database, line);
            // Recording switched off and on again without the memory for the undo file: the file is made anew by
            // the first record.
            restartRecordingWithoutItsFile(&database);

            KoDbObject* object = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
            kind.ready(object, u"First");
            bool fired = false;
            bool closeFailed = false;
            {
                kodb::test::ScopedAllocationFault fault(nth);
                try {
                    kind.change(object, u"First");
                } catch (const std::bad_alloc&) {
                }
                try {
                    EXPECT_EQ(object->close(), Tarn::eOk);
                } catch (const std::bad_alloc&) {
                    closeFailed = true;
                }
                fired = fault.failed();
            }
            EXPECT_EQ(object->imp()->openState(), 0);
            if (gAdded) {
                EXPECT_EQ(std::exchange(gAdded, nullptr)->close(), Tarn::eOk);
            }
            faults += fired;

            EXPECT_EQ(database.undoController()->undoCommand(1), Tarn::eOk);
            EXPECT_TRUE(!closeFailed || kind.closeMayFail) << "the close ran out of memory";
            EXPECT_EQ(kind.shows(id, u"First"), closeFailed) << "undo and the change disagree";

            database.undoController()->writeControl(KoDbUndoController::kCommandBoundary);
            ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
            kind.ready(object, u"Later");
            kind.change(object, u"Later");
            EXPECT_EQ(object->close(), Tarn::eOk);
            if (gAdded) {
                EXPECT_EQ(std::exchange(gAdded, nullptr)->close(), Tarn::eOk);
            }
            EXPECT_TRUE(kind.shows(id, u"Later"));
            EXPECT_EQ(database.saveAs(folder.file("closed.zsf").c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
            EXPECT_EQ(database.undoController()->undoCommand(1), Tarn::eOk);
            EXPECT_FALSE(kind.shows(id, u"Later")) << "undo left the later change";
            if (!fired || testing::Test::HasFatalFailure())
                break;
        }
    }
    EXPECT_GE(faults, 1);
}

namespace {

/// The drawing, recording undo, with one line and a command boundary after it.
KoDbObjectId oneLineCommand(KoDbDatabase& database)
{
    EXPECT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    const KoDbObjectId line =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    database.undoController()->writeControl(KoDbUndoController::kCommandBoundary);
    return line;
}

/// A later edit, a save and its undo: the drawing must hold what undo says it does.
void checkLater(KoDbDatabase& database, KoDbObjectId line, const std::u16string& path)
{
    database.undoController()->writeControl(KoDbUndoController::kCommandBoundary);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForWrite), Tarn::eOk);
    moveLine(object, u"Later");
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(database.saveAs(path.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    EXPECT_EQ(database.undoController()->undoCommand(1), Tarn::eOk);
    EXPECT_FALSE(lineMoved(line, u"Later")) << "undo left the later change";
}

} // namespace

// A new line handed to a transaction whose block was opened before recording was switched off and on, with or
// without the memory for the undo file at the switch, while each allocation in turn fails: the transaction ends with
// every object closed, and the command's undo takes out the line if it stayed.
TEST(FailedAllocationOfACreation, ATransactionEndsAndUndoAgreesWithWhatWasKept)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    int faults = 0;
    for (const bool withoutFile : {false, true})
        for (const std::int64_t again : {0, 1})
            for (std::int64_t nth = 1;; ++nth) {
                SCOPED_TRACE(testing::Message() << (withoutFile ? "no memory for the file at the switch, " : "")
                                                << (again ? "memory stays short, " : "") << "allocation " << nth);
                KoDbDatabase database;
                const KoDbObjectId line = oneLineCommand(database);
                std::vector<KoDbObject*> open;
                for (int i = 0; i < 6; ++i) {
                    KoDbObject* object = nullptr;
                    ASSERT_EQ(kodbOpenKoDbObject(
                                  object,
                                  kodb::test::appendToBlock(database.currentSpaceId(),
                                                            new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0))),
                                  KoDb::kForWrite),
                              Tarn::eOk);
                    moveLine(object, u"First");
                    open.push_back(object);
                }
                KoDbTransactionManager& manager = *database.transactionManager();
                ASSERT_NE(manager.startTransaction(), nullptr);
                KoDbObject* space = nullptr;
                ASSERT_EQ(manager.getObject(space, database.currentSpaceId(), KoDb::kForWrite), Tarn::eOk);
                if (withoutFile)
                    restartRecordingWithoutItsFile(&database);
                else {
                    ASSERT_EQ(kodbiForceUndo(&database, false), Tarn::eOk);
                    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
                }
                auto* added = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0));
                bool joined = false;
                bool fired = false;
                {
                    const std::int64_t before = kodb::test::threadAllocationCount();
                    kodb::test::ScopedAllocationFault fault(nth, again);
                    try {
                        KoDbObjectId id;
                        joined = KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, added) == Tarn::eOk;
                    } catch (const std::bad_alloc&) {
                        joined = !added->objectId().isNull();
                    }
                    // A hand-over that fails leaves the line open for its caller to close.
                    bool handedOver = false;
                    try {
                        handedOver = joined && manager.addNewlyCreatedDBRObject(added) == Tarn::eOk;
                    } catch (const std::bad_alloc&) {
                    }
                    try {
                        if (joined && !handedOver) {
                            EXPECT_EQ(added->close(), Tarn::eOk);
                        }
                    } catch (const std::bad_alloc&) {
                    }
                    try {
                        EXPECT_EQ(manager.endTransaction(), Tarn::eOk);
                    } catch (const std::bad_alloc&) {
                    }
                    fired = kodb::test::threadAllocationCount() - before >= nth;
                }
                faults += fired;
                EXPECT_EQ(manager.numActiveTransactions(), 0);
                for (KoDbObject* object : open)
                    EXPECT_EQ(object->close(), Tarn::eOk);
                const KoDbObjectId addedId = joined ? added->objectId() : KoDbObjectId();
                if (joined) {
                    EXPECT_EQ(added->imp()->openState(), 0);
                } else {
                    delete added;
                }
                EXPECT_EQ(space->imp()->openState(), 0);
                EXPECT_EQ(database.undoController()->undoCommand(1), Tarn::eOk);
                EXPECT_EQ(kodb::test::entityCount(database.currentSpaceId()), 7)
                    << "undo left the new line in its block";
                if (joined) {
                    KoDbObject* back = nullptr;
                    EXPECT_EQ(kodbOpenKoDbObject(back, addedId, KoDb::kForRead), Tarn::eWasErased)
                        << "undo left the new line in the drawing";
                    if (back) {
                        EXPECT_EQ(back->close(), Tarn::eOk);
                    }
                }
                checkLater(database, line, folder.file("transacted.zsf"));
                if (!fired || testing::Test::HasFatalFailure())
                    break;
            }
    EXPECT_GE(faults, 2);
}

// A transaction started in a drawing that records no undo, while each allocation in turn fails: a start that finds no
// memory, for the undo file its first record makes among others, starts nothing and leaves recording as it was. The
// documents share one controller, so recording left forced on would be taken back by a later transaction's end in a
// drawing that records undo, and that drawing's history with it.
TEST(FailedAllocationOfATransactionStart, LeavesRecordingAsItWas)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    kodb::test::TestHost host;
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth);
        KoDbDatabase database;
        const KoDbObjectId line = kodb::test::appendToBlock(database.currentSpaceId(),
                                                            new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
        ASSERT_EQ(kodbiForceUndo(&database, false), Tarn::eOk);
        KoDbTransactionManager& manager = *database.transactionManager();
        bool fired = false;
        {
            kodb::test::ScopedAllocationFault fault(nth);
            try {
                if (manager.startTransaction()) {
                    EXPECT_EQ(manager.endTransaction(), Tarn::eOk);
                }
            } catch (const std::bad_alloc&) {
            }
            fired = fault.failed();
        }
        faults += fired;
        EXPECT_EQ(manager.numActiveTransactions(), 0);
        EXPECT_EQ(database.undoController()->controlFlag(), KoDbUndoController::kUndoOff);

        // Recording switched on: an edit, then a transaction that ends; the edit's undo is still there.
        ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
        database.undoController()->writeControl(KoDbUndoController::kCommandBoundary);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForWrite), Tarn::eOk);
        moveLine(object, u"First");
        EXPECT_EQ(object->close(), Tarn::eOk);
        ASSERT_NE(manager.startTransaction(), nullptr);
        EXPECT_EQ(manager.endTransaction(), Tarn::eOk);
        EXPECT_EQ(database.undoController()->controlFlag(), KoDbUndoController::kUndoFull)
            << "a transaction's end switched recording off";
        EXPECT_EQ(database.undoController()->undoCommand(1), Tarn::eOk);
        EXPECT_FALSE(lineMoved(line, u"First")) << "the edit's undo was lost";
        if (!fired || testing::Test::HasFatalFailure())
            break;
    }
    EXPECT_GE(faults, 2);
}

namespace {

/// A new object joined to the database while its owner is open for write, and closed before it: a line appended to
/// model space, an xrecord set in the named-object dictionary, or one that no owner lists.
struct Creation
{
    const char* name;
    KoDbObjectId (*owner)(KoDbDatabase& database);
    KoDbObject* (*make)();
    void (*join)(KoDbObject* owner, KoDbObject* added);
    bool (*listed)(KoDbObjectId owner);
};

KoDbObjectId spaceOf(KoDbDatabase& database)
{
    return database.currentSpaceId();
}
KoDbObjectId dictionaryOwner(KoDbDatabase& database)
{
    return database.namedObjectsDictionaryId();
}
KoDbObject* newLine()
{
    return new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0));
}
void appendLine(KoDbObject* owner, KoDbObject* added)
{
    KoDbObjectId id;
    (void)KoDbBlockTableRecord::cast(owner)->appendKoDbEntity(id, KoDbLine::cast(added));
}
bool spaceHoldsMore(KoDbObjectId owner)
{
    constexpr int kBefore = 7;
    return kodb::test::entityCount(owner) > kBefore;
}

KoDbObject* newXrecord()
{
    return new KoDbXrecord;
}
void setXrecord(KoDbObject* owner, KoDbObject* added)
{
    KoDbObjectId id;
    (void)KoDbDictionary::cast(owner)->setAt(u"Added", added, id);
}
bool dictionaryHoldsIt(KoDbObjectId owner)
{
    return entryListed(owner, u"Added");
}

void addToDatabase(KoDbObject* owner, KoDbObject* added)
{
    KoDbObjectId id;
    (void)owner->database()->addKoDbObject(id, added);
}
bool listedNowhere(KoDbObjectId)
{
    return false;
}

} // namespace

// A new object joined and closed while lines, open for write with recorded changes, hold every filer that the pool
// keeps, with the undo file there or left to the first record, and each allocation in turn
// fails, once or with the next one too: either the object does not join, or it joins and the record of its creation
// is written, so that the command's undo takes it out of its owner and erases it. A later edit, save and undo work.
TEST(FailedAllocationOfACreation, AnObjectThatJoinedIsErasedByUndo)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    const Creation creations[] = {
        {"line", spaceOf, newLine, appendLine, spaceHoldsMore},
        {"xrecord", dictionaryOwner, newXrecord, setXrecord, dictionaryHoldsIt},
        {"xrecord without an owner", dictionaryOwner, newXrecord, addToDatabase, listedNowhere},
    };
    constexpr int kHeld = 6;
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    int faults = 0;
    for (const Creation& creation : creations)
        for (const bool withoutFile : {false, true})
            for (const std::int64_t again : {0, 1}) {
                for (std::int64_t nth = 1;; ++nth) {
                    SCOPED_TRACE(testing::Message() << creation.name << (withoutFile ? ", no undo file" : "")
                                                    << (again ? ", memory stays short" : "") << ", allocation " << nth);
                    KoDbDatabase database;
                    const KoDbObjectId line = oneLineCommand(database);
                    std::vector<KoDbObjectId> held;
                    for (int i = 0; i < kHeld; ++i)
                        held.push_back(kodb::test::appendToBlock(
                            database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0))));
                    database.undoController()->writeControl(KoDbUndoController::kCommandBoundary);
                    std::vector<KoDbObject*> open;
                    for (const KoDbObjectId id : held) {
                        KoDbObject* object = nullptr;
                        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
                        moveLine(object, u"First");
                        open.push_back(object);
                    }
                    if (withoutFile)
                        restartRecordingWithoutItsFile(&database);
                    const KoDbObjectId ownerId = creation.owner(database);
                    KoDbObject* owner = nullptr;
                    ASSERT_EQ(kodbOpenKoDbObject(owner, ownerId, KoDb::kForWrite), Tarn::eOk);
                    KoDbObject* added = creation.make();
                    bool joined = false;
                    bool fired = false;
                    {
                        // With memory that stays short, the allocation after the first to fail fails too.
                        const std::int64_t before = kodb::test::threadAllocationCount();
                        kodb::test::ScopedAllocationFault fault(nth, again);
                        try {
                            creation.join(owner, added);
                        } catch (const std::bad_alloc&) {
                        }
                        joined = !added->objectId().isNull();
                        try {
                            if (joined) {
                                EXPECT_EQ(added->close(), Tarn::eOk);
                            }
                        } catch (const std::bad_alloc&) {
                        }
                        try {
                            EXPECT_EQ(owner->close(), Tarn::eOk);
                        } catch (const std::bad_alloc&) {
                        }
                        fired = kodb::test::threadAllocationCount() - before >= nth;
                    }
                    faults += fired;
                    for (KoDbObject* object : open)
                        EXPECT_EQ(object->close(), Tarn::eOk);
                    const KoDbObjectId addedId = joined ? added->objectId() : KoDbObjectId();
                    if (joined) {
                        EXPECT_EQ(added->imp()->openState(), 0);
                    } else {
                        delete added;
                    }
                    EXPECT_EQ(owner->imp()->openState(), 0);
                    EXPECT_EQ(database.undoController()->undoCommand(1), Tarn::eOk);
                    EXPECT_FALSE(creation.listed(ownerId)) << "undo left the new object in its owner";
                    if (joined) {
                        KoDbObject* back = nullptr;
                        EXPECT_EQ(kodbOpenKoDbObject(back, addedId, KoDb::kForRead), Tarn::eWasErased)
                            << "undo left the new object in the drawing";
                        if (back) {
                            EXPECT_EQ(back->close(), Tarn::eOk);
                        }
                    }
                    EXPECT_EQ(kodb::test::entityCount(database.currentSpaceId()), 1 + kHeld);
                    checkLater(database, line, folder.file("created.zsf"));
                    if (!fired || testing::Test::HasFatalFailure())
                        break;
                }
            }
    EXPECT_GE(faults, 24);
}

// Two new lines joined before either closes, while lines open for write hold every filer of the pool: the first
// close takes the thread's spare filer, a line opened for write between the two closes takes the filer that the first
// gave back, and the second close runs while each allocation in turn fails with the next one too. The second line's
// creation is recorded all the same, so that the command's undo erases both.
TEST(FailedAllocationOfACreation, TwoLinesJoinedBeforeTheirClosesAreBothErasedByUndo)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    constexpr int kHeld = 8;
    kodb::test::TestHost host;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth);
        KoDbDatabase database;
        ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
        std::vector<KoDbObjectId> held;
        for (int i = 0; i < kHeld; ++i)
            held.push_back(kodb::test::appendToBlock(database.currentSpaceId(),
                                                     new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0))));
        database.undoController()->writeControl(KoDbUndoController::kCommandBoundary);
        std::vector<KoDbObject*> open;
        const auto openAndMove = [&](KoDbObjectId id) {
            KoDbObject* object = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
            moveLine(object, u"First");
            open.push_back(object);
        };
        for (int i = 0; i + 1 < kHeld; ++i)
            openAndMove(held[i]);
        KoDbObject* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, database.currentSpaceId(), KoDb::kForWrite), Tarn::eOk);
        KoDbObject* first = newLine();
        KoDbObject* second = newLine();
        appendLine(space, first);
        appendLine(space, second);
        EXPECT_EQ(first->close(), Tarn::eOk);
        openAndMove(held.back());
        bool fired = false;
        {
            const std::int64_t before = kodb::test::threadAllocationCount();
            kodb::test::ScopedAllocationFault fault(nth, 1);
            try {
                EXPECT_EQ(second->close(), Tarn::eOk);
            } catch (const std::bad_alloc&) {
            }
            fired = kodb::test::threadAllocationCount() - before >= nth;
        }
        EXPECT_EQ(second->imp()->openState(), 0);
        for (KoDbObject* object : open)
            EXPECT_EQ(object->close(), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        EXPECT_EQ(database.undoController()->undoCommand(1), Tarn::eOk);
        for (KoDbObject* made : {first, second}) {
            KoDbObject* back = nullptr;
            EXPECT_EQ(kodbOpenKoDbObject(back, made->objectId(), KoDb::kForRead), Tarn::eWasErased)
                << "undo left a new line in the drawing";
            if (back) {
                EXPECT_EQ(back->close(), Tarn::eOk);
            }
        }
        if (!fired || testing::Test::HasFatalFailure())
            break;
    }
}

// A new line appended and closed in a transaction of a drawing whose undo is off, while lines open for write hold
// every filer of the pool and each allocation in turn fails, once or with the next one too: the transaction's abort
// takes out the line that joined, as a save's abort must take out what it made in the live drawing.
TEST(FailedAllocationOfACreation, AnAbortTakesOutWhatTheTransactionMade)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    constexpr int kHeld = 6;
    kodb::test::TestHost host;
    int faults = 0;
    for (const std::int64_t again : {0, 1})
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (again ? "memory stays short, " : "") << "allocation " << nth);
            KoDbDatabase database;
            std::vector<KoDbObjectId> held;
            for (int i = 0; i < kHeld; ++i)
                held.push_back(kodb::test::appendToBlock(database.currentSpaceId(),
                                                         new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0))));
            ASSERT_EQ(kodbiForceUndo(&database, false), Tarn::eOk);
            // The thread keeps nothing from what came before: the join makes ready what the creation takes.
            kodb::undo::releaseFilerPool();
            KoDbTransactionManager& manager = *database.transactionManager();
            ASSERT_NE(manager.startTransaction(), nullptr);
            std::vector<KoDbObject*> open;
            for (const KoDbObjectId id : held) {
                KoDbObject* object = nullptr;
                ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
                moveLine(object, u"First");
                open.push_back(object);
            }
            KoDbObject* space = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(space, database.currentSpaceId(), KoDb::kForWrite), Tarn::eOk);
            auto* added = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0));
            bool joined = false;
            bool fired = false;
            {
                const std::int64_t before = kodb::test::threadAllocationCount();
                kodb::test::ScopedAllocationFault fault(nth, again);
                try {
                    KoDbObjectId id;
                    (void)KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, added);
                } catch (const std::bad_alloc&) {
                }
                joined = !added->objectId().isNull();
                try {
                    if (joined) {
                        EXPECT_EQ(added->close(), Tarn::eOk);
                    }
                } catch (const std::bad_alloc&) {
                }
                try {
                    EXPECT_EQ(space->close(), Tarn::eOk);
                } catch (const std::bad_alloc&) {
                }
                fired = kodb::test::threadAllocationCount() - before >= nth;
            }
            faults += fired;
            for (KoDbObject* object : open)
                EXPECT_EQ(object->close(), Tarn::eOk);
            const KoDbObjectId addedId = joined ? added->objectId() : KoDbObjectId();
            if (!joined)
                delete added;
            EXPECT_EQ(manager.abortTransaction(), Tarn::eOk);
            EXPECT_EQ(kodb::test::entityCount(database.currentSpaceId()), kHeld)
                << "the abort left the new line in its block";
            if (joined) {
                KoDbObject* back = nullptr;
                EXPECT_NE(kodbOpenKoDbObject(back, addedId, KoDb::kForRead), Tarn::eOk)
                    << "the abort left the new line in the drawing";
                if (back) {
                    EXPECT_EQ(back->close(), Tarn::eOk);
                }
            }
            for (const KoDbObjectId id : held)
                EXPECT_FALSE(lineMoved(id, u"First")) << "the abort left a held line moved";
            if (!fired || testing::Test::HasFatalFailure())
                break;
        }
    EXPECT_GE(faults, 4);
}

namespace {

/// Notes how many allocations the thread had made when the first transaction was about to start.
struct StartWatch : KoTransactionReactor
{
    std::int64_t at = -1;
    void transactionAboutToStart(std::int32_t&, KoDbTransactionManager*) override
    {
        if (at < 0)
            at = kodb::test::threadAllocationCount();
    }
};

} // namespace

// A save of a drawing whose undo is off, one step or full, while each allocation in turn fails around the setting up
// of its output (recording switched on, its transaction started, the objects prepared for the file): a failed save
// leaves the drawing as it found it, with no transaction open, recording as it was and the drawing no longer in
// output, so that the next save sets all of it up again and the user's undo works.
TEST(FailedAllocationOfASave, LeavesRecordingAndTransactionsAsTheyWere)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    const std::u16string path = folder.file("saved.zsf");
    enum Mode { kOff, kOneStep, kFull };
    const auto ready = [](KoDbDatabase& database, Mode mode) {
        (void)kodb::test::appendToBlock(database.currentSpaceId(),
                                        new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
        EXPECT_EQ(kodbiForceUndo(&database, mode != kOff), Tarn::eOk);
        if (mode == kOneStep) {
            EXPECT_EQ(database.undoController()->setControlFlag(KoDbUndoController::kUndoOneStep), Tarn::eOk);
        }
    };
    int faults = 0;
    for (const Mode mode : {kOff, kOneStep, kFull}) {
        // Where the save's transaction starts, counted in allocations from the save's start.
        std::int64_t start = 0;
        {
            KoDbDatabase database;
            ready(database, mode);
            StartWatch watch;
            database.transactionManager()->addReactor(&watch);
            const std::int64_t before = kodb::test::threadAllocationCount();
            EXPECT_EQ(database.saveAs(path.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
            database.transactionManager()->removeReactor(&watch);
            ASSERT_GE(watch.at, before);
            start = watch.at - before;
        }
        for (std::int64_t nth = std::max<std::int64_t>(1, start - 4); nth <= start + 40; ++nth) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", allocation " << nth);
            KoDbDatabase database;
            ready(database, mode);
            auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
            const std::int16_t state = controller.controlState();
            const bool recording = database.undoRecording();
            {
                kodb::test::ScopedAllocationFault fault(nth);
                try {
                    (void)database.saveAs(path.c_str(), true, KoDb::kZsfCurrent);
                } catch (const std::bad_alloc&) {
                }
                faults += fault.failed();
            }
            ASSERT_EQ(database.transactionManager()->numActiveTransactions(), 0)
                << "the save left its transaction open";
            EXPECT_EQ(controller.controlState(), state);
            EXPECT_EQ(database.undoRecording(), recording);
            EXPECT_FALSE(kodb::zsf::fileStateOf(database).outputInProgress) << "the drawing stayed in output";
            EXPECT_EQ(database.saveAs(path.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
            EXPECT_EQ(controller.controlState(), state);
        }
    }
    EXPECT_GE(faults, 40);
}

// A wblock of a whole drawing in place, with undo off, one step or full, while each allocation in turn fails as it
// sets up the drawing for the output (recording switched, its transaction started, the map of ids made): a wblock
// that fails leaves no transaction open, recording as it was and no output pending.
TEST(FailedAllocationOfAWblockInPlace, LeavesRecordingAndTransactionsAsTheyWere)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    kodb::test::TestHost host;
    int failures = 0;
    for (const int mode : {0, 1, 2})
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", allocation " << nth);
            KoDbDatabase database(true, true);
            EXPECT_EQ(kodbiForceUndo(&database, mode != 0), Tarn::eOk);
            if (mode == 1) {
                EXPECT_EQ(database.undoController()->setControlFlag(KoDbUndoController::kUndoOneStep), Tarn::eOk);
            }
            auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
            const std::int16_t state = controller.controlState();
            const bool recording = database.undoRecording();
            KoDbDatabase* output = nullptr;
            Tarn::ErrorStatus status = Tarn::eOutOfMemory;
            bool fired = false;
            {
                kodb::test::ScopedAllocationFault fault(nth);
                try {
                    status = KoDbImpDatabase::of(&database)->wblock(output, true);
                } catch (const std::bad_alloc&) {
                }
                fired = fault.failed();
            }
            if (status == Tarn::eOk) {
                EXPECT_EQ(output, &database);
                EXPECT_TRUE(kodb::cloning::inPlaceWblockPending(database));
                KoDbImpDatabase::of(&database)->clearWblockData();
                while (database.transactionManager()->numActiveTransactions() > 0)
                    ASSERT_EQ(database.transactionManager()->abortTransaction(), Tarn::eOk);
            } else {
                ++failures;
                EXPECT_FALSE(kodb::cloning::inPlaceWblockPending(database));
                EXPECT_EQ(database.transactionManager()->numActiveTransactions(), 0)
                    << "the wblock left its transaction open";
                EXPECT_EQ(controller.controlState(), state);
                EXPECT_EQ(database.undoRecording(), recording);
            }
            if (!fired || testing::Test::HasFatalFailure())
                break;
        }
    EXPECT_GE(failures, 3);
}

// A persistent reactor that its object's list finds no room for is refused aloud before anything changes: the
// object is not marked changed, the list is as it was (none when it had none), and nothing is recorded, so that
// the command's undo and redo leave the reactors as they stood. A record of the add that finds no room refuses
// the reactor as well. Swept over each allocation of the add, in the forms that throw and in those that answer
// null.
TEST_F(Allocation, APersistentReactorWithoutRoomIsRefusedAloudWithNothingChangedOrRecorded)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    const KoDbObjectId reactor = add(0);
    for (const int before : {0, 2}) {
        for (const bool nothrow : {true, false}) {
            bool added = false;
            for (int nth = 1; !added && nth < 40; ++nth) {
                SCOPED_TRACE(testing::Message() << before << " before, nothrow " << nothrow << ", nth " << nth);
                const KoDbObjectId id = add(1);
                kodb::test::Counter* object = open(id);
                for (int i = 0; i < before; ++i)
                    object->addPersistentReactor(add(0));
                ASSERT_EQ(object->close(), Tarn::eOk);
                command();
                object = open(id);
                bool refused = false;
                {
                    kodb::test::ScopedEitherAllocationFault fault(nothrow, nth);
                    try {
                        object->addPersistentReactor(reactor);
                    } catch (const std::bad_alloc&) {
                        refused = true;
                    }
                    added = !fault.failed();
                }
                const int entries = object->reactors() ? object->reactors()->length() : -1;
                EXPECT_EQ(object->imp()->hasPersistentReactor(reactor), !refused);
                if (refused) {
                    EXPECT_EQ(entries, before == 0 ? -1 : before) << "the list changed";
                    // A record of the add that finds no room fails after the object is write-enabled.
                    if (nothrow) {
                        EXPECT_FALSE(object->isModified());
                    }
                } else {
                    EXPECT_EQ(entries, before + 1);
                }
                ASSERT_EQ(object->close(), Tarn::eOk);
                // A refused add leaves nothing for undo to take back; an add that took place is taken back.
                ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
                object = open(id, KoDb::kForRead);
                EXPECT_FALSE(object->imp()->hasPersistentReactor(reactor));
                ASSERT_EQ(object->close(), Tarn::eOk);
                ASSERT_EQ(controller().redo(), Tarn::eOk);
                object = open(id, KoDb::kForRead);
                EXPECT_EQ(object->imp()->hasPersistentReactor(reactor), !refused);
                ASSERT_EQ(object->close(), Tarn::eOk);
            }
            EXPECT_TRUE(added) << "the add never ran without a fault";
        }
    }
}

// The objects of a transaction and of the manager's whole stack, asked for when the caller's list cannot grow:
// eOutOfMemory with the list as it was, or eOk with every object; before, the list came out short with eOk.
TEST_F(Allocation, TheObjectsOfTransactionsAreListedWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    std::vector<KoDbObjectId> ids;
    for (std::int32_t value = 0; value < 12; ++value)
        ids.push_back(add(value));
    KoTransaction* transaction = manager().startTransaction();
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(transaction->getObject(object, id, KoDb::kForRead), Tarn::eOk);
    }
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "the manager's" : "the transaction's");
        KoArray<KoDbObject*> objects;
        Tarn::ErrorStatus status = Tarn::eOk;
        int failures = 0;
        kodb::test::sweepNothrowAllocations(
            [&] {
                objects = KoArray<KoDbObject*>(1);
                objects.append(nullptr);
            },
            [&] { status = whole ? manager().getAllObjects(objects) : transaction->getAllObjects(objects); },
            [&](bool fired) {
                if (status == Tarn::eOk) {
                    EXPECT_EQ(objects.length(), 13);
                } else {
                    ++failures;
                    EXPECT_TRUE(fired);
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                    EXPECT_EQ(objects.length(), 1);
                }
            });
        EXPECT_GT(failures, 0);
    }
    ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
}
