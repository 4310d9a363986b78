// The list of references that a block keeps: its order through moves between blocks, undo and redo, a save and
// read and a wblock, and the cost of keeping it, which must not grow with the number of references listed.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>

#include "database/core/database_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "support/thread_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<KoDbObjectId>;

KoDbObjectId addBlock(KoDbDatabase& database, const char16_t* name)
{
    return kodb::test::addBlock(database, name);
}

Ids listOf(KoDbObjectId block)
{
    KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    EXPECT_EQ(record.status(), Tarn::eOk);
    KoArray<KoDbObjectId> ids;
    EXPECT_EQ(record->getBlockReferenceIds(ids, true, true), Tarn::eOk);
    return Ids(ids.begin(), ids.end());
}

void moveTo(KoDbObjectId reference, KoDbObjectId block)
{
    KoDbObjectPointer<KoDbBlockReference> object(reference, KoDb::kForWrite);
    ASSERT_EQ(object.status(), Tarn::eOk);
    ASSERT_EQ(object->setBlockTableRecord(block), Tarn::eOk);
}

Ids placeReferences(KoDbDatabase& database, KoDbObjectId block, int count)
{
    Ids ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(kodb::test::appendToBlock(database.imp()->modelSpaceId(),
                                                new KoDbBlockReference(KoGePoint3d(i, 0, 0), block)));
    return ids;
}

// The list as the moves leave it: a reference that leaves is taken out where it stood, one that comes is added at
// the end.
void expectMoved(Ids& model, KoDbObjectId reference)
{
    model.erase(std::find(model.begin(), model.end(), reference));
}

// Where the references of a list stand, in its order: reference i of a drawing is placed at x = i, which a file
// and a copy keep.
std::vector<double> placesOf(const Ids& ids)
{
    std::vector<double> places;
    for (const KoDbObjectId id : ids) {
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
        EXPECT_EQ(reference.status(), Tarn::eOk);
        places.push_back(reference.status() == Tarn::eOk ? reference->position().x : -1.0);
    }
    return places;
}

// A list long enough to be searched through its index, most of it moved away and back, undone and redone, saved,
// read and copied: the order is always the one the moves give, entry by entry.
TEST(BlockList, KeepsItsOrderThroughMovesUndoFilesAndCopies)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    const KoDbObjectId door = addBlock(database, u"DOOR");
    const KoDbObjectId other = addBlock(database, u"OTHER");
    const Ids placed = placeReferences(database, door, 120);
    EXPECT_EQ(listOf(door), placed);

    // Every reference at a place that is not a multiple of 5 leaves (so the gaps outnumber the entries), then
    // every third of those comes back, after the rest of the list.
    controller.writeControl(KoDbImpUndoController::kCommand);
    Ids doorModel = placed;
    Ids otherModel;
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (i % 5 != 0) {
            moveTo(placed[i], other);
            expectMoved(doorModel, placed[i]);
            otherModel.push_back(placed[i]);
        }
    EXPECT_EQ(listOf(door), doorModel);
    EXPECT_EQ(listOf(other), otherModel);
    for (std::size_t i = 1; i < placed.size(); i += 3)
        if (i % 5 != 0) {
            moveTo(placed[i], door);
            expectMoved(otherModel, placed[i]);
            doorModel.push_back(placed[i]);
        }
    const Ids doorAfter = listOf(door);
    const Ids otherAfter = listOf(other);
    EXPECT_EQ(doorAfter, doorModel);
    EXPECT_EQ(otherAfter, otherModel);

    // Undo gives every reference back to the door; redo brings the lists the command made.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        Ids doorUndone = listOf(door);
        EXPECT_TRUE(listOf(other).empty());
        EXPECT_EQ(doorUndone.size(), placed.size());
        std::sort(doorUndone.begin(), doorUndone.end());
        Ids sorted = placed;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(doorUndone, sorted);
        ASSERT_EQ(controller.redo(), Tarn::eOk);
        EXPECT_EQ(listOf(door), doorAfter);
        EXPECT_EQ(listOf(other), otherAfter);
    }

    kodb::test::TempFolder folder;
    const std::u16string name = folder.file("doors.zsf");
    ASSERT_EQ(database.saveAs(name.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbDatabase* copy = nullptr;
    ASSERT_EQ(database.wblock(copy), Tarn::eOk);
    ASSERT_NE(copy, nullptr);
    for (KoDbDatabase* drawing : {&back, copy}) {
        SCOPED_TRACE(drawing == &back ? "read" : "wblock");
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(drawing->getSymbolTable(table, KoDb::kForRead), Tarn::eOk);
        KoDbObjectId doorThere;
        KoDbObjectId otherThere;
        EXPECT_EQ(table->getAt(u"DOOR", doorThere), Tarn::eOk);
        EXPECT_EQ(table->getAt(u"OTHER", otherThere), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        EXPECT_EQ(placesOf(listOf(doorThere)), placesOf(doorAfter));
        EXPECT_EQ(placesOf(listOf(otherThere)), placesOf(otherAfter));
    }
    if (copy != &database)
        delete copy;
}

// Moving references between two blocks costs the same whether the block they leave and come back to lists a few
// hundred references or many thousands. The figure is the fastest of many short rounds of each size, taken in
// turns and timed by the thread's processor time, compared within a generous factor so that the load of the
// machine does not decide it.
TEST(BlockList, MovingAReferenceDoesNotGrowWithTheList)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    database.disableUndoRecording(true);
    struct Shared
    {
        KoDbObjectId block;
        Ids moved;
    };
    const KoDbObjectId away = addBlock(database, u"AWAY");
    const auto make = [&](const char16_t* name, int count) {
        Shared shared{addBlock(database, name), {}};
        const Ids placed = placeReferences(database, shared.block, count);
        // The references at the front of the list, where taking one out shifts all that follow.
        shared.moved.assign(placed.begin(), placed.begin() + 50);
        return shared;
    };
    const Shared small = make(u"SMALL", 400);
    const Shared large = make(u"LARGE", 16000);
    // Seconds per move in one round, which moves each reference away and back.
    const auto round = [&](const Shared& shared) {
        const double start = kodb::test::threadSeconds();
        for (const KoDbObjectId id : shared.moved) {
            moveTo(id, away);
            moveTo(id, shared.block);
        }
        return (kodb::test::threadSeconds() - start) / (2.0 * static_cast<double>(shared.moved.size()));
    };
    double fastestSmall = 1e300;
    double fastestLarge = 1e300;
    for (int i = 0; i < 40; ++i) {
        fastestSmall = std::min(fastestSmall, round(small));
        fastestLarge = std::min(fastestLarge, round(large));
    }
    ASSERT_GT(fastestSmall, 0.0);
    // A list walked at each move would take many times longer at 40 times the length.
    EXPECT_LT(fastestLarge / fastestSmall, 3.0) << "small " << fastestSmall << " s, large " << fastestLarge << " s";
    EXPECT_EQ(listOf(small.block).size(), 400u);
    EXPECT_EQ(listOf(large.block).size(), 16000u);
}

} // namespace
