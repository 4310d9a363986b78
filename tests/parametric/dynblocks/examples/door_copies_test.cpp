#include <kodb/blocks/records/block_table.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/parametric/dynblocks/block_representation.h>

#include "database/core/database_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/door_drawing.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kodb::test;

// The door with four more references of it, side by side.
struct FiveDoors : DoorDrawing
{
    std::vector<KoDbObjectId> doors;

    FiveDoors()
    {
        doors.push_back(reference);
        for (int i = 1; i < 5; ++i)
            doors.push_back(
                appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(30.0 * i, 0, 0), block)));
    }
};

// The anonymous blocks of the drawing, those that no reference shows, erased references included, and the number
// of entities that those hold.
struct Anonymous
{
    int blocks = 0;
    int unshown = 0;
    int unshownEntities = 0;
};

Anonymous anonymousBlocks(KoDbDatabase& database)
{
    Anonymous found;
    KoDbBlockTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return found;
    KoDbBlockTableIterator* walk = nullptr;
    (void)table->newIterator(walk);
    for (; walk && !walk->done(); walk->step()) {
        KoDbObjectId id;
        KoDbBlockTableRecord* block = nullptr;
        if (walk->getRecordId(id) != Tarn::eOk || kodbOpenKoDbObject(block, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (block->isAnonymous() && !block->isLayout()) {
            ++found.blocks;
            KoArray<KoDbObjectId> shown;
            KoArray<KoDbObjectId> erased;
            (void)block->getBlockReferenceIds(shown);
            (void)block->getErasedBlockReferenceIds(erased);
            if (shown.isEmpty() && erased.isEmpty()) {
                ++found.unshown;
                found.unshownEntities += static_cast<int>(entityIds(id).size());
            }
        }
        (void)block->close();
    }
    delete walk;
    (void)table->close();
    return found;
}

// The lines that the drawing holds, whether a block holds them or not, and those that its blocks hold.
std::pair<int, int> linesHeld(KoDbDatabase& database)
{
    std::pair<int, int> lines;
    KoDbHandleTableIterator walk(KoDbImpDatabase::of(&database)->handleTable());
    for (walk.start(); !walk.done(); walk.step()) {
        KoDbLine* line = nullptr;
        if (kodbOpenKoDbObject(line, KoDbObjectId(walk.stub()), KoDb::kForRead) != Tarn::eOk)
            continue;
        ++lines.first;
        (void)line->close();
    }
    KoDbBlockTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return lines;
    KoDbBlockTableIterator* blocks = nullptr;
    (void)table->newIterator(blocks);
    for (; blocks && !blocks->done(); blocks->step()) {
        KoDbObjectId id;
        if (blocks->getRecordId(id) != Tarn::eOk)
            continue;
        for (const KoDbObjectId entity : entityIds(id)) {
            KoDbLine* line = nullptr;
            if (kodbOpenKoDbObject(line, entity, KoDb::kForRead) == Tarn::eOk) {
                ++lines.second;
                (void)line->close();
            }
        }
    }
    delete blocks;
    (void)table->close();
    return lines;
}

// What the drawing holds of the doors: the blocks that are not erased, and the block that each door shows.
using DoorState = std::pair<std::vector<KoDbObjectId>, std::vector<KoDbObjectId>>;

DoorState doorState(FiveDoors& drawing)
{
    DoorState state;
    KoDbBlockTable* table = nullptr;
    if (drawing.database.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return state;
    KoDbBlockTableIterator* walk = nullptr;
    (void)table->newIterator(walk);
    for (; walk && !walk->done(); walk->step()) {
        KoDbObjectId id;
        if (walk->getRecordId(id) == Tarn::eOk)
            state.first.push_back(id);
    }
    delete walk;
    (void)table->close();
    for (const KoDbObjectId door : drawing.doors) {
        KoDbBlockReference* reference = nullptr;
        if (kodbOpenKoDbObject(reference, door, KoDb::kForRead) != Tarn::eOk)
            continue;
        state.second.push_back(reference->blockTableRecord());
        (void)reference->close();
    }
    return state;
}

// Setting doors that share a representation to values other doors already show leaves no copy behind: the
// drawing, and the files written of it, hold only the blocks that references show.
TEST(DoorCopies, EditsLeaveNoBlockThatNoReferenceShows)
{
    TempFolder folder;
    for (const int version : {27, 21, 0}) {
        SCOPED_TRACE(version);
        FiveDoors drawing;
        for (const double width : {12.0, 13.0, 14.0})
            for (const KoDbObjectId door : drawing.doors)
                ASSERT_EQ(setProperty(door, u"Distance", KoDbEvalVariant(width)), Tarn::eOk);
        for (const KoDbObjectId door : drawing.doors)
            EXPECT_DOUBLE_EQ(shownWidth(door), 14.0);
        const Anonymous inMemory = anonymousBlocks(drawing.database);
        EXPECT_EQ(inMemory.unshown, 0);
        EXPECT_EQ(inMemory.blocks, 1);

        const bool exchange = version == 0;
        const std::u16string name = folder.path(exchange ? "doors.ztx" : "doors.zsf").u16string();
        ASSERT_EQ(exchange ? drawing.database.ztxOut(name.c_str(), 16)
                           : drawing.database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(version)),
                  Tarn::eOk);
        TestHost host;
        KoDbDatabase read(false, true);
        ASSERT_EQ(exchange ? read.ztxIn(name.c_str()) : read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll),
                  Tarn::eOk);
        const Anonymous readBack = anonymousBlocks(read);
        EXPECT_EQ(readBack.unshown, 0);
        EXPECT_EQ(readBack.unshownEntities, 0);
        EXPECT_EQ(readBack.blocks, 1);
        // Nor does a file hold the entities of the blocks that went.
        const std::pair<int, int> lines = linesHeld(read);
        EXPECT_EQ(lines.first, lines.second);
        EXPECT_EQ(lines.second, 10);
        drawing.host.setWorkingDatabase(&drawing.database);
    }
}

// Undo takes each edit back to exactly what was there before it, the blocks it erased and the block each door
// showed, and a redo of it does it again.
TEST(DoorCopies, UndoAndRedoOfEachEditGiveBackTheBlocksAndWhatEachDoorShows)
{
    FiveDoors drawing;
    ASSERT_EQ(kodbiForceUndo(&drawing.database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(drawing.database.undoController());
    std::vector<DoorState> states{doorState(drawing)};
    for (const double width : {12.0, 13.0})
        for (const KoDbObjectId door : drawing.doors) {
            controller.writeControl(KoDbImpUndoController::kCommand);
            ASSERT_EQ(setProperty(door, u"Distance", KoDbEvalVariant(width)), Tarn::eOk);
            states.push_back(doorState(drawing));
        }
    // The last edit of each round moved the last door off the block it showed alone, which went.
    EXPECT_LT(states.back().first.size(), states[states.size() - 2].first.size());
    for (std::size_t undone = states.size() - 1; undone > 0; --undone) {
        SCOPED_TRACE(undone);
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        EXPECT_EQ(doorState(drawing), states[undone - 1]);
        EXPECT_EQ(anonymousBlocks(drawing.database).unshown, 0);
        ASSERT_EQ(controller.redo(), Tarn::eOk);
        EXPECT_EQ(doorState(drawing), states[undone]);
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        EXPECT_EQ(doorState(drawing), states[undone - 1]);
    }
    for (const KoDbObjectId door : drawing.doors)
        EXPECT_DOUBLE_EQ(shownWidth(door), 10.0);
}

// A refresh of every representation of the definition, and a reset of every door, leave no block behind either:
// the block that the doors left goes with them.
TEST(DoorCopies, RefreshingAndResettingTheDoorsLeaveNoBlockThatNoReferenceShows)
{
    FiveDoors drawing;
    for (std::size_t i = 0; i < drawing.doors.size(); ++i)
        ASSERT_EQ(setProperty(drawing.doors[i], u"Distance", KoDbEvalVariant(i < 3 ? 12.0 : 13.0)), Tarn::eOk);
    ASSERT_EQ(anonymousBlocks(drawing.database).blocks, 2);
    auto* representation =
        KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(KoDbBlockRepresentation::desc()));
    ASSERT_NE(representation, nullptr);
    ASSERT_EQ(representation->refreshAllRepresentations(drawing.block), Tarn::eOk);
    Anonymous refreshed = anonymousBlocks(drawing.database);
    EXPECT_EQ(refreshed.unshown, 0);
    EXPECT_EQ(refreshed.blocks, 2);
    for (std::size_t i = 0; i < drawing.doors.size(); ++i)
        EXPECT_DOUBLE_EQ(shownWidth(drawing.doors[i]), i < 3 ? 12.0 : 13.0);

    for (const KoDbObjectId door : drawing.doors) {
        KoDbDynBlockReference dynamic(door);
        ASSERT_EQ(dynamic.resetBlock(), Tarn::eOk);
    }
    EXPECT_EQ(anonymousBlocks(drawing.database).blocks, 0);
    for (const KoDbObjectId door : drawing.doors)
        EXPECT_DOUBLE_EQ(shownWidth(door), 10.0);
}

} // namespace
