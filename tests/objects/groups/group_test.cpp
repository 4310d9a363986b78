/*
 * Exercises KoDbGroup itself: its member list, the persistent reactor it puts on members, undo
 * records, filing, iterators, naming, property changes, audit and failing allocations. A removal
 * marks an entry instead of deleting it, so two countings run side by side: raw positions include
 * marked entries, while indexes follow the visible ones. The reactor on a member is what brings an
 * erasure back to the group, so many tests check list and reactor together. The Groups fixture
 * leaves its group open after SetUp and before its first close, which matters because members
 * added before the group has an id are joined at that close.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/groups/group_records.h>

#include "database/core/database_imp.h"
#include "database/filers/in_process/copy_filer.h"
#include "database/objects/object_imp.h"
#include "database/undo/undo_filer.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace {

class Shape : public KoDbEntity
{};

// An object that is not an entity: the group has to refuse it as a member, and it also serves as a
// foreign reactor.
class Plain : public KoDbObject
{};

class Groups : public testing::Test
{
protected:
    void SetUp() override
    {
        group = new KoDbGroup(u"parts");
        // Gives the group its id and leaves it open, so a test can change it at once and decides
        // itself when the first close happens.
        ASSERT_EQ(database.addKoDbObject(groupId, group), Tarn::eOk);
        for (int i = 0; i < 4; ++i) {
            auto* shape = new Shape;
            KoDbObjectId id;
            const KoDbHandle handle = database.handseed();
            ASSERT_EQ(database.imp()->addKoDbObjectAtKoDbHandle(&id, shape, handle, true), Tarn::eOk);
            ASSERT_EQ(database.setHandseed(KoDbHandle(handle.value() + 1)), Tarn::eOk);
            // The shapes are closed so that the group and watches() can open them later.
            ASSERT_EQ(shape->close(), Tarn::eOk);
            shapes.push_back(id);
        }
    }

    // Copies the visible members, in group order, into a vector, which compares and prints
    // directly in an EXPECT.
    std::vector<KoDbObjectId> members() const
    {
        KoArray<KoDbObjectId> ids;
        group->allEntityIds(ids);
        std::vector<KoDbObjectId> result;
        for (int i = 0; i < ids.length(); ++i)
            result.push_back(ids[i]);
        return result;
    }

    bool watches(KoDbObjectId id) const
    {
        KoDbObject* object = nullptr;
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot
        // stand in a function that returns bool.
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead, true), Tarn::eOk);
        const bool answer = object->hasPersistentReactor(groupId);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return answer;
    }

    void appendAll()
    {
        for (const KoDbObjectId id : shapes)
            ASSERT_EQ(group->append(id), Tarn::eOk);
    }

    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    // Owned by the database once added. A test that closes the group has to open it again before
    // it changes it.
    KoDbGroup* group = nullptr;
    KoDbObjectId groupId;
    std::vector<KoDbObjectId> shapes;
};

KoArray<KoDbObjectId> arrayOf(std::initializer_list<KoDbObjectId> ids)
{
    KoArray<KoDbObjectId> array;
    for (const KoDbObjectId id : ids)
        array.append(id);
    return array;
}

} // namespace

TEST_F(Groups, MembersAreEntitiesOnceAndCarryTheGroupAsReactor)
{
    std::uint32_t index = 0;
    // An id that is not a member is answered with a status; the index has no reserved value for
    // it.
    EXPECT_EQ(group->getIndex(shapes[0], index), Tarn::eNotInGroup);
    appendAll();
    EXPECT_EQ(group->append(shapes[1]), Tarn::eAlreadyInGroup);
    EXPECT_EQ(group->numEntities(), 4u);
    EXPECT_TRUE(watches(shapes[2]));
    ASSERT_EQ(group->getIndex(shapes[2], index), Tarn::eOk);
    EXPECT_EQ(index, 2u);

    auto* plain = new Plain;
    KoDbObjectId plainId;
    ASSERT_EQ(database.addKoDbObject(plainId, plain), Tarn::eOk);
    ASSERT_EQ(plain->close(), Tarn::eOk);
    // Entity or not is decided by the object behind the id, so a valid id of the same database is
    // still refused.
    EXPECT_EQ(group->append(plainId), Tarn::eNotAnEntity);

    // A list that fails on its last id leaves no reactor behind.
    auto* second = new KoDbGroup;
    ASSERT_EQ(database.addKoDbObject(second), Tarn::eOk);
    auto* fresh = new Shape;
    KoDbObjectId freshId;
    const KoDbHandle handle = database.handseed();
    ASSERT_EQ(database.imp()->addKoDbObjectAtKoDbHandle(&freshId, fresh, handle, true), Tarn::eOk);
    ASSERT_EQ(database.setHandseed(KoDbHandle(handle.value() + 1)), Tarn::eOk);
    ASSERT_EQ(fresh->close(), Tarn::eOk);
    // The good id stands first, so it is accepted before plainId fails; the checks below show that
    // the call takes it back instead of keeping half the list.
    EXPECT_EQ(second->append(arrayOf({freshId, plainId})), Tarn::eNotAnEntity);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, freshId, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(object->hasPersistentReactor(second->objectId()));
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(second->numEntities(), 0u);
    ASSERT_EQ(second->close(), Tarn::eOk);
}

TEST_F(Groups, RemovedEntriesStayMarkedAndErasingFollowsEveryEntryOfTheId)
{
    appendAll();
    ASSERT_EQ(group->remove(shapes[1]), Tarn::eOk);
    EXPECT_EQ(group->numEntities(), 3u);
    // Three visible members but four raw entries: entry 1 is only marked.
    EXPECT_EQ(group->rawEntryCount(), 4u);
    EXPECT_FALSE(watches(shapes[1]));
    ASSERT_EQ(group->append(shapes[1]), Tarn::eOk);
    // The second append does not revive raw entry 1 but adds raw entry 4, so the shape returns at
    // the end and not at its old place.
    EXPECT_EQ(members(), (std::vector<KoDbObjectId>{shapes[0], shapes[2], shapes[3], shapes[1]}));
    ASSERT_EQ(group->close(), Tarn::eOk);

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, shapes[1], KoDb::kForWrite), Tarn::eOk);
    // The group is closed while its member is erased; the change reaches it through the reactor
    // and shows once it is open again.
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, groupId, KoDb::kForWrite), Tarn::eOk);
    group = KoDbGroup::cast(object);
    EXPECT_EQ(members(), (std::vector<KoDbObjectId>{shapes[0], shapes[2], shapes[3]}));
    // Raw entries 1 and 4 both name shapes[1]. Entry 1 was already marked as removed and still
    // gets the erase bit, so the search must not stop at the first entry found.
    EXPECT_EQ(group->rawState(1) & 2u, 2u);
    EXPECT_EQ(group->rawState(4) & 2u, 2u);
}

// A member replaced or removed before the group's first close keeps no reactor of the group: the replacing
// member's close, which the group hears, is no close of the group, and the first close joins only the members it
// has then.
TEST_F(Groups, AMemberReplacedOrRemovedBeforeTheFirstCloseIsLeftWithoutTheGroup)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(group->append(shapes[i]), Tarn::eOk);
    ASSERT_EQ(group->replace(shapes[2], shapes[3]), Tarn::eOk);
    EXPECT_FALSE(watches(shapes[2]));
    EXPECT_TRUE(watches(shapes[3]));
    ASSERT_EQ(group->remove(shapes[1]), Tarn::eOk);
    ASSERT_EQ(group->insertAt(0, shapes[2]), Tarn::eOk);
    // By number of shape, the list went from 0 1 2 to 0 1 3 by the replace, to 0 3 by the remove
    // and to 2 0 3 by the insert; taking out 0 and 2 leaves 3.
    ASSERT_EQ(group->remove(arrayOf({shapes[0], shapes[2]})), Tarn::eOk);
    ASSERT_EQ(group->close(), Tarn::eOk);
    EXPECT_EQ(members(), (std::vector<KoDbObjectId>{shapes[3]}));
    for (const KoDbObjectId id : {shapes[0], shapes[1], shapes[2]})
        EXPECT_FALSE(watches(id));
    EXPECT_TRUE(watches(shapes[3]));
}

TEST_F(Groups, TransferMovesBlocksBothWaysAndRefusesBadRangesUnchanged)
{
    appendAll();
    // The arguments are source index, target index and count: 0 1 2 3 becomes 2 0 1 3.
    ASSERT_EQ(group->transfer(2, 0, 1), Tarn::eOk);
    EXPECT_EQ(members(), (std::vector<KoDbObjectId>{shapes[2], shapes[0], shapes[1], shapes[3]}));
    // The target is counted after the block is lifted out. Taking 2 0 from the front of 2 0 1 3
    // leaves 1 3, and index 2 of that is its end, which gives 1 3 2 0.
    ASSERT_EQ(group->transfer(0, 2, 2), Tarn::eOk);
    EXPECT_EQ(members(), (std::vector<KoDbObjectId>{shapes[1], shapes[3], shapes[2], shapes[0]}));
    const std::vector<KoDbObjectId> before = members();
    // Both refusals come from a block of two at index 3 of four members: here it would be read
    // past the end, in the next call written there.
    EXPECT_EQ(group->transfer(3, 0, 2), Tarn::eInvalidInput);
    EXPECT_EQ(group->transfer(0, 3, 2), Tarn::eInvalidInput);
    EXPECT_EQ(members(), before);
}

TEST_F(Groups, PartialUndoStepsRestoreExactPositions)
{
    appendAll();
    // Marks raw entry 0 and keeps it, so from here on an index and a raw position no longer agree.
    ASSERT_EQ(group->remove(shapes[0]), Tarn::eOk);
    ASSERT_EQ(group->append(shapes[0]), Tarn::eOk); // raw 4 now holds shapes[0] again
    // The visible list is 1 2 3 0, so index 2 is shapes[3] at raw 3, while shapes[2] sits at raw
    // 2. The order of the ids given differs from the order of the entries on purpose of the check:
    // both must be found.
    ASSERT_EQ(group->removeAt(2, arrayOf({shapes[3], shapes[2]})), Tarn::eOk);
    EXPECT_EQ(members(), (std::vector<KoDbObjectId>{shapes[1], shapes[0]}));

    // Undo records name the raw positions that were marked: 3 and 2, not 2 and 3 counted from the index.
    for (const std::uint32_t position : {3u, 2u}) {
        KoDbZsfCopyFiler step;
        // A record is a 16-bit code, the member's hard pointer and its raw position, in that
        // order. Code 7, written here as 6 + 1, takes back a removal.
        ASSERT_EQ(step.writeInt16(6 + 1), Tarn::eOk);
        ASSERT_EQ(step.writeHardPointerId(KoDbHardPointerId(shapes[position])), Tarn::eOk);
        ASSERT_EQ(step.writeUInt32(position), Tarn::eOk);
        step.rewind();
        // The class descriptor says whose record this is, since a class in the hierarchy reads its
        // own codes.
        ASSERT_EQ(group->applyPartialUndo(&step, KoDbGroup::desc()), Tarn::eOk);
    }
    EXPECT_EQ(members(), (std::vector<KoDbObjectId>{shapes[1], shapes[2], shapes[3], shapes[0]}));
    // Taking back a removal has to restore the reactor too, or a later erasure of the shape would
    // not reach the group.
    EXPECT_TRUE(watches(shapes[2]));

    // A record that names the wrong entry is refused.
    KoDbZsfCopyFiler wrong;
    ASSERT_EQ(wrong.writeInt16(7), Tarn::eOk);
    ASSERT_EQ(wrong.writeHardPointerId(KoDbHardPointerId(shapes[1])), Tarn::eOk);
    // Raw entry 0 holds shapes[0], not shapes[1]: the id in the record is checked against the
    // entry at that position before anything is changed.
    ASSERT_EQ(wrong.writeUInt32(0), Tarn::eOk);
    wrong.rewind();
    EXPECT_EQ(group->applyPartialUndo(&wrong, KoDbGroup::desc()), Tarn::eInvalidInput);

    // Undo of an insert deletes the entry and the reactor; its inverse puts both back.
    KoDbZsfCopyFiler insert;
    // Two records lie one behind the other in this filer, and each applyPartialUndo call below
    // reads one. Code 15 deletes raw entry 4, so five entries become four; code 16 inserts it
    // again.
    ASSERT_EQ(insert.writeInt16(15), Tarn::eOk);
    ASSERT_EQ(insert.writeHardPointerId(KoDbHardPointerId(shapes[0])), Tarn::eOk);
    ASSERT_EQ(insert.writeUInt32(4), Tarn::eOk);
    ASSERT_EQ(insert.writeInt16(16), Tarn::eOk);
    ASSERT_EQ(insert.writeHardPointerId(KoDbHardPointerId(shapes[0])), Tarn::eOk);
    ASSERT_EQ(insert.writeUInt32(4), Tarn::eOk);
    insert.rewind();
    ASSERT_EQ(group->applyPartialUndo(&insert, KoDbGroup::desc()), Tarn::eOk);
    EXPECT_EQ(group->rawEntryCount(), 4u);
    // Raw entry 0 still names shapes[0] but is marked, so it does not keep the reactor alive.
    EXPECT_FALSE(watches(shapes[0]));
    ASSERT_EQ(group->applyPartialUndo(&insert, KoDbGroup::desc()), Tarn::eOk);
    EXPECT_TRUE(watches(shapes[0]));
    EXPECT_EQ(members().back(), shapes[0]);
}

TEST_F(Groups, FilersCarryVisibleMembersOrEveryEntryWithItsState)
{
    appendAll();
    ASSERT_EQ(group->remove(shapes[1]), Tarn::eOk);
    ASSERT_EQ(group->setSelectable(false), Tarn::eOk);
    KoDbZsfCopyFiler copy;
    ASSERT_EQ(group->zsfOutFields(&copy), Tarn::eOk);
    copy.rewind();
    // Never added to a database: reading the fields needs no id, and the raw entries can be
    // inspected directly.
    KoDbGroup copied;
    ASSERT_EQ(copied.zsfInFields(&copy), Tarn::eOk);
    // The copy filer carries the visible members, so the marked entry is dropped and the raw
    // positions close up from four to three.
    EXPECT_EQ(copied.rawEntryCount(), 3u);
    EXPECT_FALSE(copied.isSelectable());
    EXPECT_EQ(std::u16string(copied.description()), u"parts");

    KoDbZsfUndoFiler undo;
    ASSERT_EQ(group->zsfOutFields(&undo), Tarn::eOk);
    undo.rewind();
    KoDbGroup restored;
    ASSERT_EQ(restored.zsfInFields(&undo), Tarn::eOk);
    EXPECT_EQ(restored.rawEntryCount(), 4u);
    // The undo filer keeps the marked entry with its state, because partial undo records name raw
    // positions that would shift if it were dropped.
    EXPECT_EQ(restored.rawState(1), 1u);
    EXPECT_EQ(restored.numEntities(), 3u);
}

TEST_F(Groups, IteratorsWalkVisibleMembersAndOutliveTheirGroup)
{
    appendAll();
    ASSERT_EQ(group->remove(shapes[0]), Tarn::eOk);
    std::unique_ptr<KoDbGroupIterator> iterator(group->newIterator());
    std::vector<KoDbObjectId> walked;
    for (; !iterator->done(); iterator->next())
        walked.push_back(iterator->objectId());
    EXPECT_EQ(walked, (std::vector<KoDbObjectId>{shapes[1], shapes[2], shapes[3]}));

    auto loose = std::make_unique<KoDbGroup>();
    // An empty group gives an iterator that is done from the start, not a null pointer.
    std::unique_ptr<KoDbGroupIterator> orphan(loose->newIterator());
    EXPECT_TRUE(orphan->done());
    loose.reset();
    KoDbObject* object = nullptr;
    // The iterator notices that its group was deleted and answers with a status instead of
    // following the old pointer.
    EXPECT_EQ(orphan->getObject(object, KoDb::kForRead), Tarn::eNullObjectPointer);
}

TEST(GroupNames, FollowTheGroupDictionaryAndAnonymity)
{
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    auto* groups = new KoDbDictionary;
    ASSERT_EQ(database.addKoDbObject(groups), Tarn::eOk);
    auto* first = new KoDbGroup;
    auto* second = new KoDbGroup;
    KoDbObjectId firstId;
    KoDbObjectId secondId;
    ASSERT_EQ(groups->setAt(u"Doors", first, firstId), Tarn::eOk);
    ASSERT_EQ(groups->setAt(u"Windows", second, secondId), Tarn::eOk);
    // The dictionary is closed while both groups stay open, so the naming calls below run without
    // the test holding it.
    ASSERT_EQ(groups->close(), Tarn::eOk);

    EXPECT_EQ(std::u16string(first->name()), u"Doors");
    // A star followed by text is refused; a bare star, used below, asks for a generated name.
    EXPECT_EQ(first->setName(u"*x"), Tarn::eInvalidInput);
    // Clashes with the key Windows of the other group, since keys are compared without regard to
    // case.
    EXPECT_EQ(first->setName(u"WINDOWS"), Tarn::eDuplicateKey);
    ASSERT_EQ(first->setName(u"*"), Tarn::eOk);
    EXPECT_TRUE(first->isAnonymous());
    EXPECT_EQ(std::u16string(first->name()), u"*A1");
    ASSERT_EQ(first->setName(u"Gates"), Tarn::eOk);
    EXPECT_FALSE(first->isAnonymous());
    char16_t* name = nullptr;
    ASSERT_EQ(first->getName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"Gates");
    // getName hands out a new array that the caller must delete, unlike name() above, whose result
    // is not freed.
    delete[] name;
    KoDbGroup loose;
    // The name is the key in the owning dictionary, so a group without an owner has none.
    EXPECT_EQ(loose.name(), nullptr);
    ASSERT_EQ(first->close(), Tarn::eOk);
    ASSERT_EQ(second->close(), Tarn::eOk);
}

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/symbols/layers/layer_table.h>

namespace {

// The member operations reach every visible member, one on a locked layer too, and leave removed members alone.
TEST(GroupMembers, OperationsReachTheVisibleMembersAndTheirFirstFailureIsAnswered)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId locked;
    KoDbObjectId walls;
    {
        KoDbObjectPointer<KoDbLayerTable> layers(database.layerTableId(), KoDb::kForWrite);
        for (auto [name, id] : {std::pair{u"Locked", &locked}, std::pair{u"Walls", &walls}}) {
            auto* layer = new KoDbLayerTableRecord;
            ASSERT_EQ(layer->setName(name), Tarn::eOk);
            ASSERT_EQ(layers->add(*id, layer), Tarn::eOk);
            ASSERT_EQ(layer->close(), Tarn::eOk);
        }
    }
    KoDbObjectId lines[3];
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(KoDbImpDatabase::of(&database)->modelSpaceId(), KoDb::kForWrite);
        for (int i = 0; i < 3; ++i) {
            auto* line = new KoDbLine(KoGePoint3d(0, i, 0), KoGePoint3d(1, i, 0));
            ASSERT_EQ(space->appendKoDbEntity(lines[i], line), Tarn::eOk);
            if (i == 0) {
                ASSERT_EQ(line->setLayer(locked), Tarn::eOk);
            }
            ASSERT_EQ(line->close(), Tarn::eOk);
        }
    }
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(locked, KoDb::kForWrite);
        layer->setIsLocked(true);
    }
    auto* group = new KoDbGroup(u"parts");
    KoDbObjectId groupId;
    ASSERT_EQ(database.addKoDbObject(groupId, group), Tarn::eOk);
    for (const KoDbObjectId id : lines)
        ASSERT_EQ(group->append(id), Tarn::eOk);
    ASSERT_EQ(group->remove(lines[2]), Tarn::eOk);

    ASSERT_EQ(group->setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(group->setLayer(u"Walls"), Tarn::eOk);
    ASSERT_EQ(group->setLinetypeScale(2.0), Tarn::eOk);
    for (int i = 0; i < 3; ++i) {
        KoDbObjectPointer<KoDbEntity> line(lines[i], KoDb::kForRead);
        EXPECT_EQ(line->colorIndex(), i < 2 ? 3 : 256) << i;
        EXPECT_EQ(line->layerId() == walls, i < 2) << i;
        EXPECT_EQ(line->linetypeScale(), i < 2 ? 2.0 : 1.0) << i;
    }
    // Names that no table holds are refused as a whole, before the members come into question.
    EXPECT_EQ(group->setLayer(u"Nowhere"), Tarn::eKeyNotFound);
    EXPECT_EQ(group->setMaterial(u"Nothing"), Tarn::eKeyNotFound);
    EXPECT_EQ(group->setLinetypeScale(-1.0), Tarn::eNegativeValueNotAllowed);
    // Without a host that shows graphics there is nothing to highlight in.
    EXPECT_EQ(group->setHighlight(true), Tarn::eNotSupportedInZsfApi);
    EXPECT_EQ(group->close(), Tarn::eOk);

    KoDbGroup alone;
    // A layer name is looked up in the group's database, and this group belongs to none.
    EXPECT_EQ(alone.setLayer(u"Walls"), Tarn::eNoDatabase);
}

} // namespace

namespace {

// A group filled before it joins its database gives its members its reactor at its first close there.
TEST(GroupMembers, AGroupFilledBeforeItHasAnIdJoinsItsMembersAtItsFirstClose)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId lines[2];
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(KoDbImpDatabase::of(&database)->modelSpaceId(), KoDb::kForWrite);
        for (KoDbObjectId& id : lines) {
            auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
            ASSERT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
            ASSERT_EQ(line->close(), Tarn::eOk);
        }
    }
    // Without an id the group has nothing to register on its members, so the appends below only
    // fill its list.
    auto* group = new KoDbGroup(u"early");
    for (const KoDbObjectId id : lines)
        ASSERT_EQ(group->append(id), Tarn::eOk);
    KoDbObjectId groupId;
    {
        KoDbObjectPointer<KoDbDictionary> groups(database.groupDictionaryId(), KoDb::kForWrite);
        // setAt gives the group its id and leaves it open; the check after this block shows that
        // the id alone does not join the members.
        ASSERT_EQ(groups->setAt(u"EARLY", group, groupId), Tarn::eOk);
    }
    auto watched = [&](KoDbObjectId id) {
        KoDbObjectPointer<KoDbEntity> line(id, KoDb::kForRead);
        return line->hasPersistentReactor(groupId);
    };
    EXPECT_FALSE(watched(lines[0]));
    ASSERT_EQ(group->close(), Tarn::eOk);
    EXPECT_TRUE(watched(lines[0]));
    EXPECT_TRUE(watched(lines[1]));
    // Erasing a member now reaches the group.
    {
        KoDbObjectPointer<KoDbEntity> line(lines[0], KoDb::kForWrite);
        ASSERT_EQ(line->erase(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbGroup> back(groupId, KoDb::kForRead);
    // One member of two is left, so the erasure came through the reactor added at the close.
    EXPECT_EQ(back->numEntities(), 1u);
}

TEST(GroupMembers, ADrawingThatGoesTakesItsGroupsOffTheirMembersFirst)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId lines[3];
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(KoDbImpDatabase::of(&database)->modelSpaceId(), KoDb::kForWrite);
        for (KoDbObjectId& id : lines) {
            auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
            ASSERT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
            ASSERT_EQ(line->close(), Tarn::eOk);
        }
    }
    // Line 0 is in both groups; line 2 was removed from the second, whose entry stays marked.
    KoDbObjectId first;
    KoDbObjectId second;
    {
        KoDbObjectPointer<KoDbDictionary> groups(database.groupDictionaryId(), KoDb::kForWrite);
        auto* a = new KoDbGroup(u"a");
        auto* b = new KoDbGroup(u"b");
        ASSERT_EQ(groups->setAt(u"A", a, first), Tarn::eOk);
        ASSERT_EQ(groups->setAt(u"B", b, second), Tarn::eOk);
        ASSERT_EQ(a->append(lines[0]), Tarn::eOk);
        ASSERT_EQ(b->append(arrayOf({lines[0], lines[1], lines[2]})), Tarn::eOk);
        ASSERT_EQ(b->remove(lines[2]), Tarn::eOk);
        ASSERT_EQ(a->close(), Tarn::eOk);
        ASSERT_EQ(b->close(), Tarn::eOk);
    }
    // The removed entry's member still names the group, by hand, so that its being passed over shows.
    {
        KoDbObjectPointer<KoDbEntity> line(lines[2], KoDb::kForWrite);
        // remove() leaves no reactor behind, so without this entry the last watch below would be
        // false whether or not the marked entry was visited.
        line->addPersistentReactor(second);
    }
    auto watches = [&](KoDbObjectId member, KoDbObjectId group) {
        // Looks at the resident object directly instead of opening it, so the check itself cannot
        // disturb the modified flag tested at the end.
        return member.stub()->residentObject()->imp()->hasPersistentReactor(group);
    };
    // Asserted first, because the three negative checks below would also hold if the reactors had
    // not been there at all.
    ASSERT_TRUE(watches(lines[0], first) && watches(lines[0], second) && watches(lines[1], second));

    kodb::removeGroupReactorsFromMembers(&database);
    EXPECT_FALSE(watches(lines[0], first));
    EXPECT_FALSE(watches(lines[0], second));
    EXPECT_FALSE(watches(lines[1], second));
    EXPECT_TRUE(watches(lines[2], second));
    // Nothing was opened for write on the way: no member counts as changed.
    EXPECT_FALSE(lines[1].stub()->residentObject()->isModified());
}

} // namespace

#include <kodb/operations/audit/audit_info.h>

namespace {

TEST(GroupAudit, AGroupOutsideTheGroupDictionaryIsPutThere)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* stray = new KoDbGroup(u"stray");
    KoDbObjectId strayId;
    // Added to the database directly, not through the group dictionary, which makes it the error
    // the audit has to find.
    ASSERT_EQ(database.addKoDbObject(strayId, stray), Tarn::eOk);
    KoDbAuditInfo info;
    info.setFixErrors(true);
    info.setAuditPass(KoDbAuditInfo::PASS2);
    EXPECT_EQ(stray->audit(&info), Tarn::eFixedAllErrors);
    EXPECT_GE(info.numErrors(), 1);
    // Closed before the dictionary is read and the group is opened again for the second audit.
    ASSERT_EQ(stray->close(), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbDictionary> groups(database.groupDictionaryId(), KoDb::kForRead);
        EXPECT_TRUE(groups->has(strayId));
    }
    KoDbObjectPointer<KoDbGroup> placed(strayId, KoDb::kForWrite);
    KoDbAuditInfo again;
    again.setAuditPass(KoDbAuditInfo::PASS2);
    // The second audit does not ask for fixes, and it finds nothing: the first one repaired the
    // cause and did not just report it.
    EXPECT_EQ(placed->audit(&again), Tarn::eOk);
    EXPECT_EQ(again.numErrors(), 0);
}

} // namespace

// A member whose reactor list has no room for the group refuses it: the group's insert, list insert and replace
// answer eOutOfMemory with the group and every member as they were and closed; a new group whose first close
// cannot join all its members joins none and says so. Swept over each growth of a list that is full.
TEST_F(Groups, AMemberWithoutRoomForTheGroupLeavesTheGroupAndEveryMemberAsTheyWere)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    // The group has had its first close, which joins its members.
    ASSERT_EQ(group->close(), Tarn::eOk);
    KoDbObject* opened = nullptr;
    // Opens the group for write once more; the sweeps go on using the old pointer to it, and
    // opened just receives the result.
    ASSERT_EQ(kodbOpenKoDbObject(opened, groupId, KoDb::kForWrite), Tarn::eOk);
    // Each shape's list is full: the group's entry makes it grow.
    for (const KoDbObjectId id : shapes) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
        // Two foreign reactors fill the list, so the group's own entry is the one that needs
        // memory.
        for (int i = 0; i < 2; ++i) {
            auto* other = new Plain;
            KoDbObjectId otherId;
            ASSERT_EQ(database.addKoDbObject(otherId, other), Tarn::eOk);
            ASSERT_EQ(other->close(), Tarn::eOk);
            object->addPersistentReactor(otherId);
        }
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    // Reads the resident object without opening it, since opening would hide whether the group
    // left it open.
    const auto closed = [](KoDbObjectId id) { return !id.stub()->forwarded()->residentObject()->isReadEnabled(); };
    // Runs the change with the first nothrow allocation failing, then the second, and so on, until
    // the change succeeds or the fault no longer fires. After a failure the members must equal
    // before; at the end they must equal after, with the group as reactor on them.
    const auto sweep = [&](const char* what, const std::function<Tarn::ErrorStatus()>& change,
                           const std::vector<KoDbObjectId>& before, const std::vector<KoDbObjectId>& after) {
        bool done = false;
        for (int nth = 1; !done && nth < 20; ++nth) {
            SCOPED_TRACE(testing::Message() << what << ", nth " << nth);
            Tarn::ErrorStatus status = Tarn::eOk;
            {
                // The fault lives in its own block, so the checks that follow can allocate freely.
                kodb::test::ScopedNothrowAllocationFault fault(nth);
                status = change();
                done = !fault.failed();
            }
            for (const KoDbObjectId id : shapes)
                EXPECT_TRUE(closed(id));
            // The change has taken effect, so it must not run again: a second append of the same
            // shape would answer eAlreadyInGroup.
            if (status == Tarn::eOk)
                break;
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            EXPECT_EQ(members(), before);
            for (const KoDbObjectId id : after) {
                // Members from before rightly keep their reactor; just the ids the failed change
                // was to add must be without it.
                if (std::find(before.begin(), before.end(), id) == before.end()) {
                    EXPECT_FALSE(watches(id));
                }
            }
        }
        EXPECT_EQ(members(), after);
        for (const KoDbObjectId id : after)
            EXPECT_TRUE(watches(id));
    };
    // The sweeps build on one another: the list left by one is the before of the next, from empty
    // to 0, then 0 1 2, then 0 1 3.
    sweep("append", [&] { return group->append(shapes[0]); }, {}, {shapes[0]});
    const KoArray<KoDbObjectId> pair = arrayOf({shapes[1], shapes[2]});
    // With two ids the second can fail after the first has its reactor, which then has to be taken
    // off again.
    sweep("append a list", [&] { return group->append(pair); }, {shapes[0]}, {shapes[0], shapes[1], shapes[2]});
    sweep("replace", [&] { return group->replace(shapes[2], shapes[3]); }, {shapes[0], shapes[1], shapes[2]},
          {shapes[0], shapes[1], shapes[3]});
    EXPECT_FALSE(watches(shapes[2]));
    ASSERT_EQ(group->close(), Tarn::eOk);

    // A group given members before it has an id joins them at its first close, all or none.
    KoDbObjectId lateId;
    for (int nth = 1; nth < 20; ++nth) {
        SCOPED_TRACE(testing::Message() << "first close, nth " << nth);
        // A new group for each pass, because the first close happens once per group.
        auto* late = new KoDbGroup;
        ASSERT_EQ(late->append(pair), Tarn::eOk);
        ASSERT_EQ(database.addKoDbObject(lateId, late), Tarn::eOk);
        bool refused = false;
        bool failed = false;
        {
            kodb::test::ScopedNothrowAllocationFault fault(nth);
            // A refused join leaves close() as std::bad_alloc, not as a status, so the status is
            // dropped and the exception is what counts.
            try {
                (void)late->close();
            } catch (const std::bad_alloc&) {
                refused = true;
            }
            failed = fault.failed();
        }
        // Even a refused first close has to leave the group closed.
        EXPECT_TRUE(closed(lateId));
        for (const KoDbObjectId id : {shapes[1], shapes[2]}) {
            KoDbObject* object = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
            // Both members must give the same answer: joined if the close went through, untouched
            // if it threw.
            EXPECT_EQ(object->hasPersistentReactor(lateId), !refused);
            ASSERT_EQ(object->close(), Tarn::eOk);
        }
        if (!failed)
            break;
    }
}

// The groups of an entity, asked for when the caller's list cannot grow: eOutOfMemory with the list as it was, or
// eOk with every group; before, the list came out short with eOk.
TEST_F(Groups, TheGroupsOfAnEntityAreListedWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    ASSERT_EQ(group->append(shapes[0]), Tarn::eOk);
    ASSERT_EQ(group->close(), Tarn::eOk);
    // Two more groups take the shape, so with the fixture's group three hold it.
    for (int at = 0; at < 2; ++at) {
        auto* another = new KoDbGroup;
        ASSERT_EQ(database.addKoDbObject(another), Tarn::eOk);
        ASSERT_EQ(another->append(shapes[0]), Tarn::eOk);
        ASSERT_EQ(another->close(), Tarn::eOk);
    }
    KoDbObject* entity = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(entity, shapes[0], KoDb::kForRead), Tarn::eOk);
    KoArray<KoDbObjectId> ids;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    kodb::test::sweepNothrowAllocations(
        [&] {
            ids = KoArray<KoDbObjectId>(1);
            // The list starts with one id, which is also one of the answers, so a whole result has
            // 1 + 3 = 4 ids: new ids are appended and a repeated one is kept.
            ids.append(groupId);
        },
        [&] { status = entityToGroups(entity, ids, true); },
        [&](bool fired) {
            if (status == Tarn::eOk) {
                EXPECT_EQ(ids.length(), 4);
            } else {
                ++failures;
                // A failure without an injected fault would have another cause and must not pass
                // as lack of memory.
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_EQ(ids.length(), 1);
            }
        });
    // Without at least one failure the sweep would have shown nothing about a list that cannot
    // grow.
    EXPECT_GT(failures, 0);
    ASSERT_EQ(entity->close(), Tarn::eOk);
    // The group was closed above, so the fixture's pointer is no longer one to work through.
    group = nullptr;
}
