/*
 * Checks that undo and redo restore a group exactly, by running a chain of edits on one group and
 * then walking back through it. The fixture makes a drawing with undo switched on, a group and
 * four entities to put into it. The test runs one edit per undo command and takes a snapshot after
 * it; going backwards, it compares the group with the snapshots on both sides of the edit. The
 * group has to be closed before a snapshot, which opens it again for read.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/objects/groups/group.h>

#include "database/core/database_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class Block : public KoDbEntity
{};

// Keeps the raw entries beside the ids that the group hands out, so a difference that the id list
// does not show still makes two snapshots unequal.
struct GroupState
{
    std::vector<std::uint64_t> members;
    std::vector<std::uint32_t> raw;
    std::u16string description;
    bool selectable = true;
    bool operator==(const GroupState&) const = default;
};

class GroupUndo : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
        auto* group = new KoDbGroup(u"start");
        ASSERT_EQ(database.addKoDbObject(groupId, group), Tarn::eOk);
        ASSERT_EQ(group->close(), Tarn::eOk);
        for (int i = 0; i < 4; ++i) {
            auto* block = new Block;
            KoDbObjectId id;
            const KoDbHandle handle = database.handseed();
            ASSERT_EQ(database.imp()->addKoDbObjectAtKoDbHandle(&id, block, handle, true), Tarn::eOk);
            // The block took the seed's handle by hand, so the seed has to move on by one;
            // otherwise the next block would ask for the same handle.
            ASSERT_EQ(database.setHandseed(KoDbHandle(handle.value() + 1)), Tarn::eOk);
            ASSERT_EQ(block->close(), Tarn::eOk);
            blocks.push_back(id);
        }
    }

    KoDbImpUndoController& controller() { return *static_cast<KoDbImpUndoController*>(database.undoController()); }

    GroupState state()
    {
        KoDbObjectPointer<KoDbGroup> group(groupId, KoDb::kForRead);
        GroupState result;
        KoArray<KoDbObjectId> ids;
        group->allEntityIds(ids);
        for (const KoDbObjectId id : ids)
            result.members.push_back(id.asValue());
        for (std::uint32_t i = 0; i < group->rawEntryCount(); ++i)
            result.raw.push_back(group->rawState(i));
        result.description = group->description();
        result.selectable = group->isSelectable();
        return result;
    }

    KoArray<KoDbObjectId> arrayOf(std::initializer_list<int> indexes)
    {
        KoArray<KoDbObjectId> array;
        for (const int index : indexes)
            array.append(blocks[static_cast<std::size_t>(index)]);
        return array;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    KoDbObjectId groupId;
    std::vector<KoDbObjectId> blocks;
};

TEST_F(GroupUndo, EveryGroupOperationIsUndoneAndRedoneExactly)
{
    // The order matters, as an edit works on what the earlier ones left: block 1 is taken out by
    // remove and comes back later through replace, which puts it in for block 3.
    const std::vector<std::function<void(KoDbGroup&)>> operations = {
        [&](KoDbGroup& g) { ASSERT_EQ(g.append(blocks[0]), Tarn::eOk); },
        [&](KoDbGroup& g) {
            ASSERT_EQ(g.append(arrayOf({1, 2})), Tarn::eOk);
        },
        [&](KoDbGroup& g) { ASSERT_EQ(g.insertAt(1, blocks[3]), Tarn::eOk); },
        [&](KoDbGroup& g) { ASSERT_EQ(g.transfer(0, 2, 2), Tarn::eOk); },
        [&](KoDbGroup& g) { ASSERT_EQ(g.reverse(), Tarn::eOk); },
        [&](KoDbGroup& g) { ASSERT_EQ(g.remove(blocks[1]), Tarn::eOk); },
        [&](KoDbGroup& g) {
            ASSERT_EQ(g.removeAt(0, arrayOf({2, 0})), Tarn::eOk);
        },
        [&](KoDbGroup& g) { ASSERT_EQ(g.replace(blocks[3], blocks[1]), Tarn::eOk); },
        [&](KoDbGroup& g) { ASSERT_EQ(g.setDescription(u"changed"), Tarn::eOk); },
        [&](KoDbGroup& g) { ASSERT_EQ(g.setSelectable(false), Tarn::eOk); },
        [&](KoDbGroup& g) { ASSERT_EQ(g.clear(), Tarn::eOk); },
    };
    // Starts with the untouched group, so states[i - 1] is the group before operation i and
    // states[i] the group after it: 11 operations give 12 snapshots.
    std::vector<GroupState> states{state()};
    for (const auto& operation : operations) {
        // Opens a new undo command, so that undoCommand(1) below takes back exactly one operation.
        controller().writeControl(KoDbImpUndoController::kCommand);
        KoDbObjectPointer<KoDbGroup> group(groupId, KoDb::kForWrite);
        ASSERT_EQ(group.status(), Tarn::eOk);
        operation(*group.object());
        ASSERT_EQ(group.close(), Tarn::eOk);
        states.push_back(state());
    }
    KoDbObjectPointer<KoDbGroup> reader(groupId, KoDb::kForRead);
    // Made on the cleared group and kept while undo and redo change the content under it.
    std::unique_ptr<KoDbGroupIterator> live(reader->newIterator());
    ASSERT_EQ(reader.close(), Tarn::eOk);
    for (std::size_t i = operations.size(); i > 0; --i) {
        ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
        EXPECT_EQ(state(), states[i - 1]) << "undo of operation " << i;
        ASSERT_EQ(controller().redo(), Tarn::eOk);
        EXPECT_EQ(state(), states[i]) << "redo of operation " << i;
        // The second undo shows that a redone operation can be undone again, and leaves the group
        // where the next pass starts.
        ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
        EXPECT_EQ(state(), states[i - 1]) << "second undo of operation " << i;
        for (; !live->done(); live->next())
            (void)live->objectId();
    }
}

} // namespace
