#include <kodb/database/core/database_functions.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/undo/sys_var_undo.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "database/core/dbmod_changes.h"
#include "database/undo/messages.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_file.h"
#include "foundation/basics/message.h"
#include "runtime/host/fatal.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"
#include "undo_support.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using kodb::test::Counter;

class Undo : public kodb::test::UndoFixture
{
protected:
    void SetUp() override { ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk); }
    void command() { controller().writeControl(KoDbImpUndoController::kCommand); }
};

std::vector<std::uint16_t> controlKinds(kodb::UndoFile& file)
{
    // Walks the trailers from the end, as the playback does.
    std::vector<std::uint16_t> kinds;
    std::int64_t position = file.tell();
    const std::int64_t end = position;
    while (position >= 4) {
        EXPECT_TRUE(file.seek(position - 4));
        std::int32_t start = 0;
        EXPECT_TRUE(file.readValue(start));
        EXPECT_TRUE(file.seek(start));
        std::uint16_t code = 0;
        EXPECT_TRUE(file.readValue(code));
        if ((code & 0xE003) == 3)
            kinds.insert(kinds.begin(), static_cast<std::uint16_t>(code & 0x1FFC));
        position = start;
    }
    EXPECT_TRUE(file.seek(end));
    return kinds;
}

} // namespace

// A file that grows past the C heap's share into a block of its own keeps every byte, as it moves and as it is
// cut back and written again.
TEST(UndoFileStore, AGrowingFileKeepsItsBytes)
{
    kodb::UndoFile file;
    std::vector<std::uint32_t> written;
    for (std::uint32_t value = 0; value < 5'000'000; ++value) { // 20 MB, through several moves
        file.writeValue(value * 2654435761u);
        written.push_back(value * 2654435761u);
    }
    ASSERT_EQ(file.size(), static_cast<std::int64_t>(written.size() * sizeof(std::uint32_t)));
    ASSERT_TRUE(file.seek(0));
    std::vector<std::uint32_t> back(written.size());
    ASSERT_TRUE(file.read(back.data(), back.size() * sizeof(std::uint32_t)));
    EXPECT_EQ(back, written);
    // A write in the middle cuts off the rest; a later append goes on from there.
    ASSERT_TRUE(file.seek(4));
    file.writeValue(std::uint32_t{7});
    EXPECT_EQ(file.size(), 8);
    file.clear();
    file.writeValue(std::uint64_t{42});
    std::uint64_t again = 0;
    ASSERT_TRUE(file.seek(0));
    ASSERT_TRUE(file.readValue(again));
    EXPECT_EQ(again, 42u);
}

TEST_F(Undo, ACommandUndoRestoresTheChangeAndRedoReplaysIt)
{
    const std::int32_t objects = database.approxNumObjects();
    command();
    const KoDbObjectId id = add(1);
    command();
    set(id, 2);
    set(id, 3);
    EXPECT_EQ(database.approxNumObjects(), objects + 1);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 1);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 3);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 1);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_FALSE(isLive(id));
    // The undone addition is both taken out and erased, and no longer counts among the database's objects; redo
    // counts it once again.
    EXPECT_TRUE(id.stub()->forwarded()->hasFlag(KoDbStub::kUnappended));
    EXPECT_TRUE(id.stub()->forwarded()->isErased());
    EXPECT_EQ(database.approxNumObjects(), objects);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_TRUE(isLive(id));
    EXPECT_EQ(valueOf(id), 1);
    EXPECT_EQ(database.approxNumObjects(), objects + 1);
}

// Every change that undo records of the host's current drawing marks it modified: the marks go into the low byte
// of its modification flags, which is copied into the second, and a watch over them takes back what was marked
// meanwhile.
TEST_F(Undo, RecordedChangesOfTheCurrentDrawingMarkItModified)
{
    (void)kodbSetDbmod(&database, 0);
    const KoDbObjectId id = add(1);
    set(id, 2);
    EXPECT_EQ(kodbGetDbmod(&database), 0) << "a drawing that is not the current one";
    host.setWorkingDatabase(&database);
    set(id, 3);
    host.setWorkingDatabase(nullptr);
    EXPECT_EQ(kodbGetDbmod(&database), 0x0101);
    controller().setDbMod(4);
    EXPECT_EQ(kodbGetDbmod(&database), 0x0505);
    {
        kodb::DbmodChanges marks(&database);
        ASSERT_EQ(controller().setUndoRequiresRegen(), Tarn::eOk);
        EXPECT_EQ(kodbGetDbmod(&database), 0x0707);
        marks.takeBack();
    }
    EXPECT_EQ(kodbGetDbmod(&database), 0x0505);
    controller().setDbMod(0);
    EXPECT_EQ(kodbGetDbmod(&database), 0);
}

TEST_F(Undo, ErasingAndChangingInOneOpenAreUndoneTogether)
{
    command();
    const KoDbObjectId id = add(5);
    command();
    Counter* object = open(id);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    object->set(6);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_TRUE(isLive(id));
    EXPECT_EQ(valueOf(id), 5);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_FALSE(isLive(id));
    EXPECT_EQ(valueOf(id), 6);
}

namespace {

/// Clears its value as it is erased: the class's own step of the erase changes the object.
class ClearedOnErase : public Counter
{
public:
    Tarn::ErrorStatus subErase(bool erasing) override
    {
        if (erasing)
            set(0);
        return Counter::subErase(erasing);
    }
};

class Notices : public KoDbObjectReactor
{
public:
    void openedForModify(const KoDbObject*) override { events.push_back("openedForModify"); }
    void modified(const KoDbObject*) override { events.push_back("modified"); }
    void erased(const KoDbObject*, bool erasing) override { events.push_back(erasing ? "erased" : "unerased"); }
    std::vector<std::string> events;
};

/// Turns the database's undo recording on when it hears of an erase.
class TurnsUndoOn : public KoDbObjectReactor
{
public:
    explicit TurnsUndoOn(KoDbDatabase& database) : mDatabase(database) {}
    void erased(const KoDbObject*, bool) override { (void)kodbiForceUndo(&mDatabase); }

private:
    KoDbDatabase& mDatabase;
};

} // namespace

TEST_F(Undo, WhatTheClassChangesAsItIsErasedIsUndoneAndRedoneWithTheErase)
{
    command();
    auto* created = new ClearedOnErase;
    created->set(5);
    const KoDbObjectId id = kodb::test::addObject(database, created);
    command();
    Notices notices;
    Counter* object = open(id);
    object->addReactor(&notices);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    EXPECT_EQ(object->value(), 0);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(notices.events, (std::vector<std::string>{"openedForModify", "erased", "modified"}));

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_TRUE(isLive(id));
    EXPECT_EQ(valueOf(id), 5);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_FALSE(isLive(id));
    EXPECT_EQ(valueOf(id), 0);
    object = open(id, KoDb::kForRead);
    object->removeReactor(&notices);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

TEST_F(Undo, ANewObjectStaysNewWhenItsCloseTurnsRecordingOn)
{
    ASSERT_EQ(kodbiForceUndo(&database, false), Tarn::eOk);
    const KoDbObjectId plain = add(1);
    EXPECT_FALSE(plain.stub()->residentObject()->isNewObject());

    // The close's notices turn recording on: the creation is still to be recorded, by the next write close.
    TurnsUndoOn turner(database);
    auto* created = new Counter;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, created), Tarn::eOk);
    created->addReactor(&turner);
    ASSERT_EQ(created->erase(), Tarn::eOk);
    ASSERT_EQ(created->close(), Tarn::eOk);
    EXPECT_TRUE(created->isNewObject());
    Counter* object = open(id);
    object->removeReactor(&turner);
    ASSERT_EQ(object->erase(false), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_FALSE(object->isNewObject());
}

TEST_F(Undo, AnObjectErasedBeforeItsFirstCloseIsTakenOutByUndoAndComesBackErasedByRedo)
{
    command();
    auto* created = new ClearedOnErase;
    created->set(4);
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, created), Tarn::eOk);
    ASSERT_EQ(created->erase(), Tarn::eOk);
    ASSERT_EQ(created->close(), Tarn::eOk);
    EXPECT_FALSE(created->isNewObject());
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_FALSE(isLive(id));
    EXPECT_TRUE(id.stub()->forwarded()->hasFlag(KoDbStub::kUnappended));
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_FALSE(id.stub()->forwarded()->hasFlag(KoDbStub::kUnappended));
    EXPECT_TRUE(id.stub()->forwarded()->isErased());
    EXPECT_EQ(valueOf(id), 0);
}

TEST_F(Undo, TwoChangesOfOneOpenRecordTheStateOnce)
{
    const KoDbObjectId id = add(1);
    const std::int64_t before = controller().undoFile()->tell();
    Counter* object = open(id);
    object->set(2);
    const std::int64_t afterOne = static_cast<std::int64_t>(object->imp()->undoFiler()->size());
    object->set(3);
    EXPECT_EQ(static_cast<std::int64_t>(object->imp()->undoFiler()->size()), afterOne);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(object->imp()->undoFiler(), nullptr);
    EXPECT_GT(controller().undoFile()->tell(), before);
}

// An object without items holds the filer of its change in a working block of the pool; an item that comes while
// it is open keeps its slot when the filer goes, the close gives the block back, and the owner stays the object's.
TEST_F(Undo, AChangeHoldsItsFilerInAPooledBlockThatTheCloseGivesBack)
{
    const KoDbObjectId owner = add(0);
    const KoDbObjectId id = add(1);
    Counter* object = open(id);
    ASSERT_EQ(object->setOwnerId(owner), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    const int free = KoDbImpObject::freeWorkingBlocks();
    ASSERT_GT(free, 0);
    ASSERT_EQ(object->imp()->objectDataCount(), 1);
    command();

    object = open(id);
    object->set(2);
    EXPECT_NE(object->imp()->undoFiler(), nullptr);
    EXPECT_EQ(KoDbImpObject::freeWorkingBlocks(), free - 1);
    EXPECT_EQ(object->ownerId(), owner);
    Notices notices;
    object->addReactor(&notices);
    EXPECT_EQ(object->imp()->objectDataCount(), 3);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(KoDbImpObject::freeWorkingBlocks(), free);
    EXPECT_EQ(object->imp()->objectDataCount(), 2); // the owner and the reactors, cut to size
    EXPECT_EQ(object->ownerId(), owner);

    // A block cut to size grows by the filer's slot and shrinks again.
    object = open(id);
    object->set(3);
    EXPECT_EQ(object->imp()->objectDataCount(), 3);
    object->removeReactor(&notices); // the list stays, empty
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(object->imp()->undoFiler(), nullptr);
    EXPECT_EQ(object->imp()->objectDataCount(), 2);
    EXPECT_EQ(object->ownerId(), owner);
    EXPECT_EQ(KoDbImpObject::freeWorkingBlocks(), free);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 1);
    EXPECT_EQ(object->ownerId(), owner);
    EXPECT_EQ(KoDbImpObject::freeWorkingBlocks(), free);
}

// The record of a close: code, id, ':', the length of the items, the items as the filer collected them with the
// offset of their last item and its width, and the position where the record began.
TEST_F(Undo, AnObjectRecordHoldsTheCollectedItemsBetweenItsHeadAndTrailer)
{
    const KoDbObjectId id = add(1);
    kodb::UndoFile& file = *controller().undoFile();
    const std::int64_t start = file.tell();
    Counter* object = open(id);
    object->set(2);
    const KoDbZsfUndoFiler& filer = *object->imp()->undoFiler();
    std::vector<std::uint8_t> items(filer.data(), filer.data() + filer.size());
    items.insert(items.end(), {0, 1}); // one item, at offset 0
    ASSERT_EQ(object->close(), Tarn::eOk);

    const std::int64_t end = file.tell();
    std::vector<std::uint8_t> record(static_cast<std::size_t>(end - start));
    ASSERT_TRUE(file.seek(start));
    ASSERT_TRUE(file.read(record.data(), record.size()));
    ASSERT_EQ(record.size(), 2 + 8 + 1 + 4 + items.size() + 4);
    std::uint16_t code = 0;
    std::uint64_t idValue = 0;
    std::uint32_t length = 0;
    std::int32_t trailer = 0;
    std::memcpy(&code, record.data(), 2);
    std::memcpy(&idValue, record.data() + 2, 8);
    std::memcpy(&length, record.data() + 11, 4);
    std::memcpy(&trailer, record.data() + record.size() - 4, 4);
    EXPECT_EQ(code, KoDbImpUndoController::kObjectRecord);
    EXPECT_EQ(idValue, id.asValue());
    EXPECT_EQ(record[10], ':');
    EXPECT_EQ(length, items.size());
    EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 15, record.end() - 4), items);
    EXPECT_EQ(trailer, start);

    // Undone, the record gives the old value back, and its redo record has the same form.
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 1);
    kodb::UndoFile& redo = *controller().redoFile();
    ASSERT_GE(redo.tell(), 19);
    ASSERT_TRUE(redo.seek(redo.tell() - 4));
    ASSERT_TRUE(redo.readValue(trailer));
    ASSERT_TRUE(redo.seek(trailer));
    ASSERT_TRUE(redo.readValue(code));
    EXPECT_EQ(code, KoDbImpUndoController::kObjectRecord);
}
TEST_F(Undo, ARedoIsRefusedQuietlyOnceSomethingNewWasRecorded)
{
    command();
    const KoDbObjectId id = add(1);
    command();
    set(id, 2);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    command();
    set(id, 7);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 7);
}

TEST_F(Undo, PartialStepsOfPersistentReactorsAreUndone)
{
    command();
    const KoDbObjectId id = add(1);
    const KoDbObjectId reactor = add(2);
    command();
    Counter* object = open(id);
    object->addPersistentReactor(reactor);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    object = open(id, KoDb::kForRead);
    EXPECT_FALSE(object->imp()->hasPersistentReactor(reactor));
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    object = open(id, KoDb::kForRead);
    EXPECT_TRUE(object->imp()->hasPersistentReactor(reactor));
    ASSERT_EQ(object->close(), Tarn::eOk);

    // Removing a reactor that the object does not have records nothing: its undo adds none.
    const KoDbObjectId stranger = add(3);
    command();
    object = open(id);
    ASSERT_EQ(object->removePersistentReactor(stranger), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    object = open(id, KoDb::kForRead);
    EXPECT_FALSE(object->imp()->hasPersistentReactor(stranger));
    EXPECT_TRUE(object->imp()->hasPersistentReactor(reactor));
    ASSERT_EQ(object->close(), Tarn::eOk);
}

TEST_F(Undo, GroupsAndMarksWriteTheirControlRecords)
{
    ASSERT_EQ(controller().beginGroup(), Tarn::eOk);
    ASSERT_EQ(controller().beginGroup(), Tarn::eOk);
    ASSERT_EQ(controller().endGroup(), Tarn::eOk);
    ASSERT_EQ(controller().setMark(), Tarn::eOk);
    EXPECT_EQ(controller().markCount(), 1);
    EXPECT_EQ(controlKinds(*controller().undoFile()), (std::vector<std::uint16_t>{256, 512, 8, 256, 512, 16}));
    EXPECT_EQ(controller().writeBoundary(KoDbUndoController::kCommandBoundary, nullptr), Tarn::eNotImplementedYet);
}

TEST_F(Undo, GoingBackToAMarkStopsThereAndASubCommandStopsAtACommand)
{
    const KoDbObjectId id = add(1);
    ASSERT_EQ(controller().setMark(), Tarn::eOk);
    set(id, 2);
    command();
    set(id, 3);
    ASSERT_EQ(controller().writeBoundary(KoDbUndoController::kSubCommandBoundary, nullptr), Tarn::eOk);
    set(id, 4);
    ASSERT_EQ(controller().undoSubCommand(0), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 3);
    ASSERT_EQ(controller().undoSubCommand(5), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 2); // the command boundary stops it
    ASSERT_EQ(controller().goBackToMark(1), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 1);
    EXPECT_TRUE(isLive(id));
    EXPECT_EQ(controller().markCount(), 0);
}

// Without a mark, going back to one takes back every record down to the start of the file. A sub-command undo
// consumes the mark it meets and stops there, and stops at a hard boundary as at a command, which both stay.
TEST_F(Undo, GoingBackWithoutAMarkTakesBackAllAndSubCommandsStopAtMarksAndBoundaries)
{
    const KoDbObjectId gone = add(1);
    set(gone, 2);
    command();
    set(gone, 3);
    ASSERT_EQ(controller().goBackToMark(1), Tarn::eOk);
    EXPECT_FALSE(isLive(gone));

    const KoDbObjectId id = add(1);
    ASSERT_EQ(controller().writeBoundary(KoDbUndoController::kHardBoundary, nullptr), Tarn::eOk);
    set(id, 2);
    command();
    set(id, 3);
    ASSERT_EQ(controller().setMark(), Tarn::eOk);
    set(id, 4);
    ASSERT_EQ(controller().undoSubCommand(5), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 3);
    EXPECT_EQ(controlKinds(*controller().undoFile()).back(), KoDbUndoController::kCommandBoundary);
    ASSERT_EQ(controller().undoSubCommand(5), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 2);
    ASSERT_EQ(controller().undoSubCommand(5), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 2);
    // A command undo counts the command that stays at the end, and passes the hard boundary down to the start.
    ASSERT_EQ(controller().undoCommand(2), Tarn::eOk);
    EXPECT_FALSE(isLive(id));
}

// Switching recording back on with nothing switched off leaves the controller as it was: a later switch-off
// still holds.
TEST_F(Undo, SwitchingRecordingOnWithNothingOffChangesNothing)
{
    controller().disableUndoRecording(false);
    EXPECT_EQ(controller().controlFlag(), KoDbUndoController::kUndoFull);
    const KoDbObjectId id = add(1);
    controller().disableUndoRecording(true);
    controller().disableUndoRecording(false);
    controller().disableUndoRecording(false);
    set(id, 2);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_FALSE(isLive(id));
}

TEST_F(Undo, ControlStatesRefuseOrDiscard)
{
    command();
    const KoDbObjectId id = add(1);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    ASSERT_NE(controller().redoFile(), nullptr);
    ASSERT_EQ(controller().setControlFlag(KoDbUndoController::kUndoOneStep), Tarn::eOk);
    EXPECT_EQ(controller().undoFile(), nullptr);
    EXPECT_EQ(controller().redoFile(), nullptr);
    EXPECT_EQ(controller().setMark(), Tarn::eUndoOperationNotAvailable);
    ASSERT_EQ(controller().setControlFlag(KoDbUndoController::kUndoOff), Tarn::eOk);
    EXPECT_EQ(controller().undoCommand(1), Tarn::eNotApplicable);
    EXPECT_EQ(controller().undoSubCommand(1), Tarn::eUndoOperationNotAvailable);
    EXPECT_EQ(controller().setUndoRequiresRegen(), Tarn::eUndoOperationNotAvailable);
    EXPECT_FALSE(isLive(id));
    EXPECT_EQ(kodbiForceUndo(nullptr), Tarn::eInvalidInput);
}

TEST_F(Undo, WithItsMessagesOnAPlaybackSaysWhenThereIsNothingToUndoOrUndoIsOff)
{
    controller().setShowsMessages(true);
    const std::u16string nothing = kodb::formatMessage(kodb::msg::nothingToUndo);
    // A command undo keeps quiet for its own time.
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(host.output().find(nothing), std::u16string::npos);
    ASSERT_EQ(controller().goBackToMark(1), Tarn::eOk);
    EXPECT_NE(host.output().find(nothing), std::u16string::npos);

    host.clearOutput();
    ASSERT_EQ(controller().setControlFlag(KoDbUndoController::kUndoOff), Tarn::eOk);
    EXPECT_FALSE(controller().undoSubCommandInternal(1, 1));
    EXPECT_EQ(host.output(),
              kodb::formatMessage(kodb::msg::undoNotAvailable, kodb::messageText(kodb::msg::undoCommandName)));

    host.clearOutput();
    controller().setShowsMessages(false);
    EXPECT_FALSE(controller().undoSubCommandInternal(1, 1));
    EXPECT_TRUE(host.output().empty());
}

namespace {

class HostKeepingRedo : public kodb::test::TestHost
{
public:
    bool keepsRedoFile() override { return true; }
};

} // namespace

TEST(UndoWithTheRedoKept, CommandsAreMarkedAndEachUndoAddsToTheRedoFile)
{
    HostKeepingRedo host;
    KoDbDatabase database(false, true);
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    auto* counter = new Counter;
    counter->set(1);
    controller.writeControl(KoDbImpUndoController::kCommand);
    const KoDbObjectId id = kodb::test::addObject(database, counter);
    controller.writeControl(KoDbImpUndoController::kCommand);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    static_cast<Counter*>(object)->set(2);
    ASSERT_EQ(object->close(), Tarn::eOk);
    const std::vector<std::uint16_t> kinds = controlKinds(*controller.undoFile());
    ASSERT_EQ(kinds.size(), 4u);
    EXPECT_EQ(kinds[0], KoDbImpUndoController::kCommand);
    EXPECT_EQ(kinds[1], KoDbImpUndoController::kRedoMarker);
    EXPECT_EQ(kinds[3], KoDbImpUndoController::kRedoMarker);

    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(counter->value(), 1);
    const std::int64_t afterFirst = controller.redoFile()->tell();
    ASSERT_GT(afterFirst, 0);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_GT(controller.redoFile()->tell(), afterFirst); // the second undo comes after the first
}

namespace {

std::u16string gHeaderText;

Tarn::ErrorStatus restoreText(KoDbDatabase* database, const SysVarUndoDescriptor* descriptor, const void* bytes,
                              std::uint32_t size);

const SysVarUndoDescriptor kTextVariable{SysVarUndoDescriptor::kTag, u"TESTTEXT", 0, 5, restoreText};

void setText(KoDbDatabase* database, std::u16string text)
{
    KoDbUndoController* controller = database->undoController();
    (void)controller->writeHdrVar(&kTextVariable, database, gHeaderText.c_str(), 0);
    gHeaderText = std::move(text);
}

Tarn::ErrorStatus restoreText(KoDbDatabase* database, const SysVarUndoDescriptor*, const void* bytes,
                              std::uint32_t size)
{
    setText(database, std::u16string(static_cast<const char16_t*>(bytes), size / 2 - 1));
    return Tarn::eOk;
}

} // namespace

TEST_F(Undo, HeaderTextsOfAnyLengthComeBackWhole)
{
    const std::u16string longText(70000, u'x');
    gHeaderText = longText;
    controller().writeControl(KoDbImpUndoController::kCommand);
    setText(&database, u"short");
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(gHeaderText, longText);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(gHeaderText, u"short");
}

TEST_F(Undo, HostVariablesAndStringsAreRestoredAtTheirAddresses)
{
    static const SysVarUndoDescriptor number{SysVarUndoDescriptor::kTag, u"TESTNUMBER", 4, 2};
    std::int32_t value = 10;
    char16_t* text = new char16_t[4]{u'a', u'b', u'c', 0};
    command();
    ASSERT_TRUE(controller().writeSysVar(&number, &value, 0));
    value = 20;
    controller().writeString(&text);
    delete[] text;
    text = nullptr;
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(value, 10);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"abc");
    delete[] text;
}

TEST(UndoFiler, ItsBufferEndsWithTheLastItemAndTheWidthOfThatOffset)
{
    for (const auto& [last, tail] :
         {std::pair<std::int32_t, std::vector<std::uint8_t>>{300, {255, 0x2C, 0x01, 0, 0, 5}}, {40, {40, 1}}}) {
        KoDbZsfUndoFiler filer;
        ASSERT_EQ(filer.writeItemHead(KoDbImpObject::kUndoModify, nullptr), Tarn::eOk);
        filer.setPreviousItemOffset(last);
        std::uint8_t bytes[KoDbZsfUndoFiler::kEndBytes];
        const std::size_t count = filer.endBytes(bytes);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + count), tail);
    }
    // A link that does not lead backwards is refused.
    KoDbZsfUndoFiler filer;
    ASSERT_EQ(filer.writeItemHead(KoDbImpObject::kUndoModify, nullptr), Tarn::eOk);
    filer.setPreviousItemOffset(90);
    ASSERT_EQ(filer.writeItemHead(KoDbImpObject::kUndoModify, nullptr), Tarn::eOk);
    std::int32_t previous = 0;
    std::uint16_t code = 0;
    KoRxClass* recorded = nullptr;
    EXPECT_EQ(filer.readItemHead(static_cast<std::int32_t>(filer.previousItemOffset()), previous, code, recorded),
              Tarn::eFilerError);
}

// Item heads read back as written: the first without a link, later ones with a short or a long link, each class
// address short or long. A head that the end of the bytes cuts anywhere is refused and fails the filer.
TEST(UndoFiler, ReadsEachItemHeadAsWrittenAndRefusesOneThatTheEndCuts)
{
    auto* far = reinterpret_cast<KoRxClass*>(0x00007F12345678ABu);
    const std::vector<std::uint8_t> filler(300, 0xEE);
    KoDbZsfUndoFiler filer;
    struct Head
    {
        std::int32_t offset;
        std::int32_t previous;
        std::uint16_t code;
        KoRxClass* recorded;
    };
    std::vector<Head> heads;
    for (const auto& [code, recorded, gap] :
         {std::tuple<std::uint16_t, KoRxClass*, std::size_t>{KoDbImpObject::kUndoModify, far, 20},
          {KoDbImpObject::kUndoErased, nullptr, 300},
          {KoDbImpObject::kUndoUnerased, far, 0},
          {KoDbImpObject::kUndoModify, nullptr, 1}}) {
        const std::int32_t previous = heads.empty() ? -1 : heads.back().offset;
        heads.push_back({static_cast<std::int32_t>(filer.tell()), previous, code, recorded});
        ASSERT_EQ(filer.writeItemHead(code, recorded), Tarn::eOk);
        ASSERT_EQ(filer.writeBytes(filler.data(), static_cast<std::uint32_t>(gap)), Tarn::eOk);
    }
    const std::vector<std::uint8_t> bytes(filer.data(), filer.data() + filer.size());
    for (const Head& head : heads) {
        std::int32_t previous = 0;
        std::uint16_t code = 0;
        KoRxClass* recorded = reinterpret_cast<KoRxClass*>(1);
        EXPECT_EQ(filer.readItemHead(head.offset, previous, code, recorded), Tarn::eOk) << head.offset;
        EXPECT_EQ(previous, head.previous);
        EXPECT_EQ(code, head.code);
        EXPECT_EQ(recorded, head.recorded);
        // Cut inside the head, from its first byte to its last.
        const Head& next = &head == &heads.back() ? head : *(&head + 1);
        const std::size_t end = &head == &heads.back() ? bytes.size() : static_cast<std::size_t>(next.offset);
        for (std::size_t cut = static_cast<std::size_t>(head.offset) + 1; cut < end; ++cut) {
            KoDbZsfUndoFiler cutFiler;
            ASSERT_EQ(cutFiler.load(bytes.data(), static_cast<std::uint32_t>(cut)), Tarn::eOk);
            const std::size_t headEnd = static_cast<std::size_t>(head.offset) +
                                        (head.offset > 0 ? (head.previous < 255 ? 1 : 5) : 0) + 2 +
                                        (head.recorded ? 10 : 2);
            if (cut >= headEnd)
                break;
            EXPECT_EQ(cutFiler.readItemHead(head.offset, previous, code, recorded), Tarn::eFilerError) << cut;
            EXPECT_EQ(cutFiler.filerStatus(), Tarn::eFilerError) << cut;
        }
    }
}

// A filer that reads a record where it lies in an undo file reads it as it was written, whatever the file does
// before the filer is done with it: its bytes written over, the file grown far enough to move, emptied or gone, or
// the record lent to another filer. A write into the filer changes its own copy, never the file.
TEST(UndoFiler, ReadsARecordWhereItLiesAsWrittenWhateverTheFileDoesMeanwhile)
{
    auto* recorded = reinterpret_cast<KoRxClass*>(0x00007F12345678ABu);
    KoDbZsfUndoFiler source;
    ASSERT_EQ(source.writeItemHead(KoDbImpObject::kUndoModify, recorded), Tarn::eOk);
    for (std::int32_t value = 0; value < 40; ++value)
        ASSERT_EQ(source.writeInt32(value * 100'003), Tarn::eOk);
    std::vector<std::uint8_t> record(source.data(), source.data() + source.size());
    std::uint8_t end[KoDbZsfUndoFiler::kEndBytes];
    record.insert(record.end(), end, end + source.endBytes(end));

    const auto readsAsWritten = [&](KoDbZsfUndoFiler& filer) {
        std::int32_t last = -1;
        ASSERT_EQ(filer.readLastItemOffset(last), Tarn::eOk);
        ASSERT_EQ(last, 0);
        std::int32_t previous = 0;
        std::uint16_t code = 0;
        KoRxClass* read = nullptr;
        ASSERT_EQ(filer.readItemHead(last, previous, code, read), Tarn::eOk);
        EXPECT_EQ(code, KoDbImpObject::kUndoModify);
        EXPECT_EQ(read, recorded);
        for (std::int32_t value = 0; value < 40; ++value) {
            std::int32_t back = 0;
            ASSERT_EQ(filer.readInt32(&back), Tarn::eOk);
            EXPECT_EQ(back, value * 100'003);
        }
    };
    const std::vector<std::uint8_t> other(record.size(), 0xEE);
    enum Change { kWrittenOver, kGrown, kCleared, kGone, kLentAgain, kReadAndWritten };
    for (const Change change : {kWrittenOver, kGrown, kCleared, kGone, kLentAgain, kReadAndWritten}) {
        SCOPED_TRACE(change);
        auto file = std::make_unique<kodb::UndoFile>();
        file->write(record.data(), record.size());
        ASSERT_TRUE(file->seek(0));
        KoDbZsfUndoFiler filer;
        ASSERT_EQ(filer.borrow(*file, file->at(), static_cast<std::uint32_t>(record.size())), Tarn::eOk);
        KoDbZsfUndoFiler second;
        switch (change) {
        case kWrittenOver: file->write(other.data(), other.size()); break;
        case kGrown:
            for (int block = 0; block < 600; ++block) // 9 MB: the file moves into a block of its own
                file->write(std::vector<std::uint8_t>(16 * 1024, 0xEE).data(), 16 * 1024);
            break;
        case kCleared:
            file->clear();
            file->write(other.data(), other.size());
            break;
        case kGone: file.reset(); break;
        case kLentAgain:
            ASSERT_EQ(second.borrow(*file, file->at(), static_cast<std::uint32_t>(record.size())), Tarn::eOk);
            file->write(other.data(), other.size());
            readsAsWritten(second);
            break;
        case kReadAndWritten:
            ASSERT_EQ(filer.seek(3, 0), Tarn::eOk);
            ASSERT_EQ(filer.writeInt32(-5), Tarn::eOk);
            EXPECT_EQ(std::vector<std::uint8_t>(file->at(), file->at() + record.size()), record);
            ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
            break;
        }
        if (change != kReadAndWritten) {
            readsAsWritten(filer);
        } else {
            std::int32_t last = -1;
            EXPECT_EQ(filer.readLastItemOffset(last), Tarn::eOk);
            ASSERT_EQ(filer.seek(3, 0), Tarn::eOk);
            std::int32_t back = 0;
            ASSERT_EQ(filer.readInt32(&back), Tarn::eOk);
            EXPECT_EQ(back, -5);
        }
    }
}

// The undo filer writes an item head, points, vectors and scales in one append each: the bytes are those of the
// copy filer's value-by-value forms, wherever the buffer's room ends, and the room a write ran into reads as
// zeros once a seek takes it in.
TEST(UndoFiler, WritesValuesAtOnceInTheFormsOfTheCopyFiler)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double reals[][3] = {{0.0, -0.0, 1.0}, {2.5, -1.0, nan}, {1e-310, 1.0000000000000002, -0.0}};
    auto* cls = reinterpret_cast<KoRxClass*>(0x00007F12345678ABu);
    for (std::size_t filler = 0; filler < 150; filler += 7) {
        SCOPED_TRACE(filler);
        const std::vector<std::uint8_t> leading(filler, 0xEE);
        KoDbZsfUndoFiler undo;
        KoDbZsfCopyFiler copy;
        ASSERT_EQ(undo.writeBytes(leading.data(), static_cast<std::uint32_t>(filler)), Tarn::eOk);
        ASSERT_EQ(copy.writeBytes(leading.data(), static_cast<std::uint32_t>(filler)), Tarn::eOk);
        const std::uint16_t code = KoDbImpObject::kUndoModify;
        ASSERT_EQ(undo.writeItemHead(code, cls), Tarn::eOk);
        // The head as the copy filer writes its parts: the link (to offset 0) only when the item is not first.
        if (filler > 0) {
            ASSERT_EQ(copy.writeInt32(0), Tarn::eOk);
        }
        ASSERT_EQ(copy.writeUInt16(code), Tarn::eOk);
        ASSERT_EQ(copy.writeAddress(cls), Tarn::eOk);
        for (const auto& r : reals) {
            ASSERT_EQ(undo.writePoint3d(KoGePoint3d(r[0], r[1], r[2])), Tarn::eOk);
            ASSERT_EQ(undo.writeVector3d(KoGeVector3d(r[2], r[0], r[1])), Tarn::eOk);
            ASSERT_EQ(undo.writeScale3d(KoGeScale3d(r[1], r[2], r[0])), Tarn::eOk);
            ASSERT_EQ(undo.writePoint2d(KoGePoint2d(r[0], r[2])), Tarn::eOk);
            ASSERT_EQ(undo.writeVector2d(KoGeVector2d(r[1], r[0])), Tarn::eOk);
            for (const double value : {r[0], r[1], r[2], r[2], r[0], r[1], r[1], r[2], r[0], r[0], r[2], r[1], r[0]})
                ASSERT_EQ(copy.writeDouble(value), Tarn::eOk);
        }
        ASSERT_EQ(undo.writeInt32(-2), Tarn::eOk);
        ASSERT_EQ(copy.writeInt32(-2), Tarn::eOk);
        ASSERT_EQ(std::vector<std::uint8_t>(undo.data(), undo.data() + undo.size()),
                  std::vector<std::uint8_t>(copy.data(), copy.data() + copy.size()));

        const std::uint32_t end = undo.size();
        ASSERT_EQ(undo.seek(16, 2), Tarn::eOk);
        ASSERT_EQ(undo.seek(end, 0), Tarn::eOk);
        std::uint8_t gap[16] = {1};
        ASSERT_EQ(undo.readBytes(gap, sizeof gap), Tarn::eOk);
        EXPECT_EQ(std::vector<std::uint8_t>(gap, gap + sizeof gap), std::vector<std::uint8_t>(sizeof gap, 0));
    }
}

// A filer derived from the undo filer may write reals its own way: its points reach it coordinate by coordinate.
TEST(UndoFiler, AFilerDerivedFromItGetsTheRealsOfAPointOneByOne)
{
    class Counting : public KoDbZsfUndoFiler
    {
    public:
        Tarn::ErrorStatus writeDouble(double value) override
        {
            ++reals;
            return KoDbZsfUndoFiler::writeDouble(value);
        }
        int reals = 0;
    };
    Counting filer;
    ASSERT_EQ(filer.writePoint3d(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    ASSERT_EQ(filer.writeVector2d(KoGeVector2d(1, 2)), Tarn::eOk);
    EXPECT_EQ(filer.reals, 5);
    EXPECT_EQ(filer.size(), 2u + 3 * 9); // the ones by their tag alone
}

// A controller of another kind makes the manager of its own kind, once, on the first request.
TEST(UndoControllerKinds, MakeTheirOwnTransactionManagerOnce)
{
    kodb::test::TestHost host;
    struct CountingManager : KoDbImpTransactionManager
    {
        using KoDbImpTransactionManager::KoDbImpTransactionManager;
    };
    struct Counting : KoDbImpUndoController
    {
        using KoDbImpUndoController::KoDbImpUndoController;
        int made = 0;
        KoDbImpTransactionManager* createTransactionManager() override
        {
            ++made;
            return new CountingManager(*this);
        }
    };
    Counting controller(nullptr);
    KoDbTransactionManager* first = controller.transactionManager();
    EXPECT_NE(dynamic_cast<CountingManager*>(first), nullptr);
    EXPECT_EQ(controller.transactionManager(), first);
    EXPECT_EQ(controller.made, 1);
}

// An object that readers hold open across an undo and its redo goes back and forward all the same, and each reader
// keeps its claim: the object is closed once every reader has closed it.
TEST_F(Undo, AnObjectHeldOpenForReadIsUndoneAndRedone)
{
    for (const int readers : {1, 2}) {
        SCOPED_TRACE(readers);
        command();
        const KoDbObjectId id = add(1);
        command();
        set(id, 2);
        std::vector<Counter*> held;
        for (int i = 0; i < readers; ++i)
            held.push_back(open(id, KoDb::kForRead));
        ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
        EXPECT_EQ(valueOf(id), 1);
        ASSERT_EQ(controller().redo(), Tarn::eOk);
        EXPECT_EQ(valueOf(id), 2);
        for (Counter* reader : held) {
            EXPECT_TRUE(reader->isReadEnabled());
            EXPECT_EQ(reader->close(), Tarn::eOk);
        }
        EXPECT_FALSE(held.front()->isReadEnabled());
    }
}

// A deleted line that undo made again, held open for read across the redo that would delete it once more: the record
// that deletes it is passed over, as for any record that would take away the object its readers hold, so that the
// reader's line stays alive until it is closed.
TEST(UndoOfADeletion, ARedoKeepsTheLineThatAReaderHolds)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    const KoDbObjectId id =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    controller.writeControl(KoDbImpUndoController::kCommand);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(id.stub()->deleteObject(), Tarn::eOk);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    ASSERT_NE(id.stub()->residentObject(), nullptr);

    KoDbObject* reader = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reader, id, KoDb::kForRead, true), Tarn::eOk);
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    ASSERT_EQ(id.stub()->residentObject(), reader) << "the redo deleted the line under its reader";
    EXPECT_TRUE(reader->isErased());
    EXPECT_EQ(reader->close(), Tarn::eOk);
    EXPECT_FALSE(reader->isReadEnabled());
}

// The drawings of the documents share one controller. A drawing that goes leaves its records in the controller's
// files, and a drawing made after it takes the same addresses for its own database and objects: an undo in the later
// drawing that reaches back past its own commands passes over the records of the one that went, and changes nothing
// of the drawing that holds those addresses now.
TEST(UndoOfADrawingThatWent, LeavesTheDrawingMadeAfterItAlone)
{
    kodb::test::TestHost host;
    constexpr int kLines = 20;
    const auto addLines = [](KoDbDatabase& database) {
        std::vector<std::uint64_t> ids;
        for (int i = 0; i < kLines; ++i)
            ids.push_back(kodb::test::appendToBlock(database.currentSpaceId(),
                                                    new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)))
                              .asValue());
        return ids;
    };
    // Both drawings are made in one place, so that the later one surely has the address of the one that went; its
    // stubs take the same addresses as the allocator gives them back.
    alignas(KoDbDatabase) unsigned char place[sizeof(KoDbDatabase)];
    auto* went = new (place) KoDbDatabase;
    ASSERT_EQ(went->setLtscale(7.0), Tarn::eOk);
    ASSERT_EQ(kodbiForceUndo(went), Tarn::eOk);
    went->undoController()->writeControl(KoDbUndoController::kCommandBoundary);
    ASSERT_EQ(went->setLtscale(3.0), Tarn::eOk);
    const std::vector<std::uint64_t> wentIds = addLines(*went);
    went->~KoDbDatabase();

    auto* later = new (place) KoDbDatabase;
    const std::unique_ptr<KoDbDatabase, void (*)(KoDbDatabase*)> end(
        later, [](KoDbDatabase* database) { database->~KoDbDatabase(); });
    const std::vector<std::uint64_t> ids = addLines(*later);
    int sameStubs = 0;
    for (const std::uint64_t id : ids)
        sameStubs += std::find(wentIds.begin(), wentIds.end(), id) != wentIds.end();
    ASSERT_EQ(kodbiForceUndo(later), Tarn::eOk);
    later->undoController()->writeControl(KoDbUndoController::kCommandBoundary);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, KoDbObjectId::fromCheckedValue(ids.front()), KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbLine::cast(object)->setEndPoint(KoGePoint3d(2, 1, 0)), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);

    EXPECT_EQ(later->undoController()->undoCommand(2), Tarn::eOk);
    EXPECT_EQ(later->ltscale(), 1.0) << "the header took a value of the drawing that went";
    SCOPED_TRACE(testing::Message() << sameStubs << " stubs at the addresses of the drawing that went");
    EXPECT_EQ(kodb::test::entityCount(later->currentSpaceId()), kLines) << "the block took the state of another";
    int live = 0;
    for (const std::uint64_t value : ids) {
        const KoDbStub* stub = KoDbObjectId::fromCheckedValue(value).stub()->forwarded();
        live += stub->residentObject() && !stub->isErased() && !stub->hasFlag(KoDbStub::kUnappended);
    }
    EXPECT_EQ(live, kLines) << "lines were taken out by the creations of the drawing that went";
    ASSERT_EQ(kodbOpenKoDbObject(object, KoDbObjectId::fromCheckedValue(ids.front()), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbLine::cast(object)->endPoint(), KoGePoint3d(1, 1, 0)) << "the later drawing's own edit stayed";
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// A run of opens of one object records into one filer, which goes to the undo file as one record when the cache
// lets go of it: undo then goes back to the state before the run.
TEST_F(Undo, ARunOfOpensSharesTheCachedFiler)
{
    command();
    const KoDbObjectId id = add(1);
    const KoDbObjectId other = add(10);
    command();
    kodb::UndoFile* file = controller().currentFile();
    ASSERT_NE(file, nullptr);

    Counter* object = open(id);
    KoDbImpObject::cacheUndoFilerPtr(object);
    EXPECT_TRUE(kodb::undo::isCachedStub(id.stub()));
    Counter* second = open(other);
    KoDbImpObject::cacheUndoFilerPtr(second); // the cache is taken
    EXPECT_FALSE(kodb::undo::isCachedStub(other.stub()));
    EXPECT_EQ(second->close(), Tarn::eOk);
    object->set(2);
    KoDbImpObject::clearUndoFilerPtrCache(id.stub()); // still open for write: kept
    EXPECT_TRUE(kodb::undo::isCachedStub(id.stub()));
    const std::int64_t before = file->tell();
    EXPECT_EQ(object->close(), Tarn::eOk);
    set(id, 3);
    EXPECT_EQ(file->tell(), before) << "the closes keep the record";

    KoDbImpObject::clearUndoFilerPtrCache(other.stub()); // not the cached stub
    EXPECT_TRUE(kodb::undo::isCachedStub(id.stub()));
    KoDbImpObject::clearUndoFilerPtrCache(id.stub());
    EXPECT_FALSE(kodb::undo::isCachedStub(id.stub()));
    EXPECT_GT(controller().currentFile()->tell(), before);

    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(valueOf(id), 1);
    EXPECT_EQ(valueOf(other), 10);
}

// Two threads that record changes in two drawings share the one parked filer: a thread that holds it for its object
// keeps it until it lets go, and a thread that finds it taken records without it. Undo in each drawing then goes
// back to the state before its own changes.
TEST(UndoOnTwoThreads, ShareTheParkedFilerOfOneObject)
{
    struct Drawing : kodb::test::UndoFixture
    {
        using UndoFixture::add;
        using UndoFixture::controller;
        using UndoFixture::database;
        using UndoFixture::open;
        using UndoFixture::set;
        using UndoFixture::valueOf;
        void TestBody() override {}
    };
    Drawing drawings[2];
    KoDbObjectId ids[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(kodbiForceUndo(&drawings[i].database), Tarn::eOk);
        drawings[i].controller().writeControl(KoDbImpUndoController::kCommand);
        ids[i] = drawings[i].add(1);
        drawings[i].controller().writeControl(KoDbImpUndoController::kCommand);
    }
    int lost[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            Drawing& drawing = drawings[i];
            const KoDbObjectId id = ids[i];
            for (int round = 0; round < 2000; ++round) {
                Counter* object = drawing.open(id);
                KoDbImpObject::cacheUndoFilerPtr(object);
                const bool parked = kodb::undo::isCachedStub(id.stub());
                object->set(round + 2);
                EXPECT_EQ(object->close(), Tarn::eOk);
                drawing.set(id, round + 3);
                if (parked != kodb::undo::isCachedStub(id.stub()))
                    ++lost[i];
                KoDbImpObject::clearUndoFilerPtrCache(id.stub());
                EXPECT_FALSE(kodb::undo::isCachedStub(id.stub()));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lost[i], 0) << "another thread took the parked filer of drawing " << i;
        EXPECT_EQ(Drawing::valueOf(ids[i]), 2002);
        ASSERT_EQ(drawings[i].controller().undoCommand(1), Tarn::eOk);
        EXPECT_EQ(Drawing::valueOf(ids[i]), 1);
    }
}
