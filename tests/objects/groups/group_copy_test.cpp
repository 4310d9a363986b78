// Groups carried along when their members are copied.
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/groups/group_records.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "database/objects/xdata.h"
#include "database/undo/undo_controller_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Appends a line from the origin along the x axis to model space. The checks are EXPECT ones
// because a fatal googletest assertion needs a function that returns void.
KoDbObjectId addLine(KoDbDatabase& database, double length)
{
    KoDbObjectPointer<KoDbBlockTableRecord> space(KoDbImpDatabase::of(&database)->modelSpaceId(), KoDb::kForWrite);
    auto* line = new KoDbLine({0, 0, 0}, {length, 0, 0});
    KoDbObjectId id;
    EXPECT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
    // The appended line is closed, not deleted: its id goes on being used, and SetUp opens it for
    // write again to set its extended data.
    EXPECT_EQ(line->close(), Tarn::eOk);
    return id;
}

std::u16string handleText(KoDbObjectId id)
{
    char16_t text[24] = {};
    id.handle().getIntoAsciiBuffer(text);
    return text;
}

// Returns the first 1005 string of the object's GRP data. A null chain skips the loop, so an
// object without such data gives an empty string. The string is copied into the result before the
// chain pointer goes out of scope.
std::u16string xdataHandleOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
    resbufPointer chain(object->xData(u"GRP"));
    for (const resbuf* item = chain.get(); item; item = item->rbnext)
        if (item->restype == 1005)
            return item->resval.rstring;
    return {};
}

std::vector<KoDbObjectId> groupsIn(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> ids;
    KoDbObjectPointer<KoDbDictionary> groups(database.groupDictionaryId(), KoDb::kForRead);
    // Declared after the dictionary pointer, so the iterator is destroyed before the dictionary it
    // walks is let go.
    std::unique_ptr<KoDbDictionaryIterator> entries(groups->newIterator());
    for (; !entries->done(); entries->next())
        ids.push_back(entries->objectId());
    return ids;
}

// Gives each test a source drawing with three lines of length 1, 2 and 3, all in one group filed
// as PARTS, and each line pointing back to the group by handle.
class GroupCopy : public testing::Test
{
protected:
    void SetUp() override
    {
        host.setWorkingDatabase(&source);
        // The application name is registered before the members' extended data refers to it.
        ASSERT_TRUE(kodb::registerApplication(&source, u"GRP"));
        for (int at = 0; at < 3; ++at)
            members.push_back(addLine(source, at + 1.0));
        KoDbObjectPointer<KoDbDictionary> groups(source.groupDictionaryId(), KoDb::kForWrite);
        auto* group = new KoDbGroup(u"front", true);
        // Filing the group fills groupId, from which the handle text below is made. Members are
        // appended in the order of the vector, and the tests compare the copies in that same
        // order.
        ASSERT_EQ(groups->setAt(u"PARTS", group, groupId), Tarn::eOk);
        for (const KoDbObjectId member : members)
            ASSERT_EQ(group->append(member), Tarn::eOk);
        ASSERT_EQ(group->close(), Tarn::eOk);
        // Each member names its group in its extended data.
        const std::u16string handle = handleText(groupId);
        for (const KoDbObjectId member : members) {
            KoDbObjectPointer<KoDbObject> object(member, KoDb::kForWrite);
            // The 1001 item names the application and the 1005 item carries the group's handle as
            // text; RTNONE ends the variable argument list.
            resbufPointer chain(koutBuildList(1001, u"GRP", 1005, handle.c_str(), RTNONE));
            ASSERT_EQ(object->setXData(chain.get()), Tarn::eOk);
        }
    }
    // Runs before the fixture's members are destroyed, so the host lets go of the source database
    // while it still exists.
    void TearDown() override { host.setWorkingDatabase(nullptr); }

    // Takes the first members in order; count must not exceed the number of members, since the
    // index is unchecked. A count of 2 leaves the third line out, which makes an incomplete group.
    KoArray<KoDbObjectId> ids(std::size_t count) const
    {
        KoArray<KoDbObjectId> result;
        for (std::size_t at = 0; at < count; ++at)
            result.append(members[at]);
        return result;
    }

    // Looks up the copy by a pair that holds only the key; compute fills in the value. An id that
    // was not mapped gives the null id.
    static KoDbObjectId cloneOf(const KoDbIdMapping& map, KoDbObjectId id)
    {
        KoDbIdPair pair(id, KoDbObjectId::kNull, false, false, false);
        return map.compute(pair) ? pair.value() : KoDbObjectId::kNull;
    }

    kodb::test::TestHost host;
    KoDbDatabase source{true, true};
    std::vector<KoDbObjectId> members;
    KoDbObjectId groupId;
};

TEST_F(GroupCopy, AGroupIsCopiedOnlyWhenEveryMemberWasAndTheClonesNameTheCopy)
{
    const KoDbObjectId space = KoDbImpDatabase::of(&source)->modelSpaceId();
    KoDbIdMapping some;
    ASSERT_EQ(source.deepCloneObjects(ids(2), space, some), Tarn::eOk);
    group_copy(some, true);
    EXPECT_EQ(groupsIn(source).size(), 1u);

    // A fresh map keeps the pairs of the partial clone above out of this one, so the group is
    // judged by the three new clones alone.
    KoDbIdMapping all;
    ASSERT_EQ(source.deepCloneObjects(ids(3), space, all), Tarn::eOk);
    group_copy(all, true);
    const std::vector<KoDbObjectId> groups = groupsIn(source);
    ASSERT_EQ(groups.size(), 2u) << "one copy, although the group is reached through each member";
    // The order in which the dictionary lists its entries is not relied on: of the two ids, the
    // copy is the one that is not the original.
    const KoDbObjectId copyId = groups[0] == groupId ? groups[1] : groups[0];
    KoDbObjectPointer<KoDbGroup> copy(copyId, KoDb::kForRead);
    ASSERT_EQ(copy.status(), Tarn::eOk);
    EXPECT_TRUE(copy->isAnonymous());
    EXPECT_TRUE(copy->isSelectable());
    KoArray<KoDbObjectId> held;
    copy->allEntityIds(held);
    ASSERT_EQ(held.length(), 3);
    for (int at = 0; at < 3; ++at) {
        const KoDbObjectId clone = cloneOf(all, members[at]);
        EXPECT_EQ(held[at], clone);
        EXPECT_EQ(xdataHandleOf(clone), handleText(copyId));
        EXPECT_EQ(xdataHandleOf(members[at]), handleText(groupId)) << "the original keeps its group";
    }
}

TEST_F(GroupCopy, TheCopyJoinsTheDatabaseOfTheClones)
{
    KoDbDatabase target{true, true};
    KoDbIdMapping map;
    ASSERT_EQ(source.wblockCloneObjects(ids(3), KoDbImpDatabase::of(&target)->modelSpaceId(), map, KoDb::kDupIgnore),
              Tarn::eOk);
    // Counted after the lines are cloned and before the group is copied, so the difference of one
    // comes from group_copy alone.
    const std::size_t before = groupsIn(target).size();
    group_copy(map, false);
    EXPECT_EQ(groupsIn(source).size(), 1u) << "the working database is not the destination";
    const std::vector<KoDbObjectId> groups = groupsIn(target);
    ASSERT_EQ(groups.size(), before + 1);
    KoDbObjectPointer<KoDbGroup> copy(groups.back(), KoDb::kForRead);
    ASSERT_EQ(copy.status(), Tarn::eOk);
    EXPECT_EQ(copy->numEntities(), 3u);
    KoArray<KoDbObjectId> held;
    copy->allEntityIds(held);
    EXPECT_EQ(held[0], cloneOf(map, members[0]));
    EXPECT_EQ(held[0].database(), &target);
}

// An insert brings the group in with the drawing; undone and redone, the copy of the group is attached to the
// copies of its members again, never to the members of the drawing it came from.
TEST_F(GroupCopy, RedoOfAnInsertLeavesTheSourceMembersAlone)
{
    KoDbDatabase target{true, true};
    ASSERT_EQ(kodbiForceUndo(&target), Tarn::eOk);
    auto* controller = static_cast<KoDbImpUndoController*>(target.undoController());
    // The command mark is written before the insert, so undoing one command takes back the insert
    // and redo brings it back.
    controller->writeControl(KoDbImpUndoController::kCommand);
    KoDbObjectId block;
    ASSERT_EQ(target.insert(block, u"Inserted", &source, true), Tarn::eOk);
    ASSERT_EQ(controller->undoCommand(1), Tarn::eOk);
    ASSERT_EQ(controller->redo(), Tarn::eOk);
    for (const KoDbObjectId member : members) {
        KoDbObjectPointer<KoDbObject> object(member, KoDb::kForRead);
        ASSERT_EQ(object.status(), Tarn::eOk);
        const KoDbReactorList* reactors = object->imp()->reactorList();
        // A missing list stops the test here, as the loop below would otherwise dereference null.
        ASSERT_NE(reactors, nullptr);
        for (void* entry : reactors->entries()) {
            // The entries are untyped pointers, and only persistent ones can be read as object
            // ids. An id from the target here would mean that redo had attached the copied group
            // to an original line.
            if (KoDbReactorList::isPersistent(entry)) {
                EXPECT_EQ(KoDbReactorList::persistentId(entry).database(), &source);
            }
        }
    }
}

// Binding an external reference takes a group only once every member is mapped, and files its copy in the
// destination's group dictionary under a key of its own; the end of the clone lets it name the members' copies.
TEST_F(GroupCopy, ABoundReferenceTakesAGroupWhoseMembersAreAllMapped)
{
    for (const KoDb::DeepCloneType context : {KoDb::kCloneXrefBind, KoDb::kCloneXrefInsert}) {
        SCOPED_TRACE(context);
        // Each context gets a new target, so the second pass does not count the group left by the
        // first.
        KoDbDatabase target(true, true);
        const std::size_t before = groupsIn(target).size();
        KoDbIdMapping map;
        ASSERT_EQ(KoDbImpDatabase::of(&source)->beginDeepClone(map, context, &source, &target), Tarn::eOk);
        std::vector<KoDbObjectId> copies;
        // The members are not really cloned: lines of length 9 are added to the target and paired
        // with the originals by hand, which lets the test decide when each member becomes mapped.
        for (std::size_t at = 0; at < members.size(); ++at)
            copies.push_back(addLine(target, 9));
        KoDbObjectPointer<KoDbGroup> group(groupId, KoDb::kForRead);
        ASSERT_EQ(group.status(), Tarn::eOk);
        KoDbObject* clone = nullptr;
        // The group is tried before each pair is added, so with 0, 1 and 2 of the 3 members
        // mapped. Each try succeeds without giving a clone or mapping the group. The third pair is
        // added after the last try, so the call below the loop is the first to see a full map.
        for (std::size_t at = 0; at < members.size(); ++at) {
            // A member that the map lacks leaves the group out.
            ASSERT_EQ(group->wblockClone(&target, clone, map, false), Tarn::eOk);
            EXPECT_EQ(clone, nullptr);
            EXPECT_TRUE(cloneOf(map, groupId).isNull());
            ASSERT_EQ(map.assign(KoDbIdPair(members[at], copies[at], false, false, true)), Tarn::eOk);
        }
        ASSERT_EQ(group->wblockClone(&target, clone, map, false), Tarn::eOk);
        ASSERT_NE(clone, nullptr);
        // The id is kept because the clone is closed soon and the pointer is passed to wblockClone
        // again.
        const KoDbObjectId copyId = clone->objectId();
        EXPECT_EQ(cloneOf(map, groupId), copyId);
        EXPECT_EQ(cloneOf(map, source.groupDictionaryId()), target.groupDictionaryId());
        EXPECT_EQ(clone->ownerId(), target.groupDictionaryId());
        ASSERT_EQ(clone->close(), Tarn::eOk);
        // Once mapped, the group is not taken again.
        ASSERT_EQ(group->wblockClone(&target, clone, map, false), Tarn::eOk);
        // The pointer still held the first clone before the call, so null shows that the call
        // resets it as well as making no second copy.
        EXPECT_EQ(clone, nullptr);
        ASSERT_EQ(group.close(), Tarn::eOk);
        // Ending the clone comes before the copy's members are read, and after both the group and
        // its clone are closed.
        ASSERT_EQ(KoDbImpDatabase::of(&source)->endDeepClone(map), Tarn::eOk);

        ASSERT_EQ(groupsIn(target).size(), before + 1);
        {
            KoDbObjectPointer<KoDbDictionary> groups(target.groupDictionaryId(), KoDb::kForRead);
            KoString key;
            ASSERT_EQ(groups->nameAt(copyId, key), Tarn::eOk);
            // The copy does not take over the key PARTS from the source; its key starts with an
            // asterisk.
            EXPECT_EQ(key.kwszPtr()[0], u'*');
        }
        KoDbObjectPointer<KoDbGroup> copy(copyId, KoDb::kForRead);
        ASSERT_EQ(copy.status(), Tarn::eOk);
        KoArray<KoDbObjectId> held;
        copy->allEntityIds(held);
        // Compares the whole list, so a missing, extra or reordered member fails, as does an id
        // still pointing into the source.
        EXPECT_EQ(std::vector<KoDbObjectId>(held.begin(), held.end()), copies);
    }
}

// The eight bytes are read with the most significant first. Leading zeros are dropped digit by
// digit while inner ones stay, so 0A 05 gives A05, and a value of zero still gives one digit.
TEST(GroupHandles, AreWrittenInShortUpperCaseHex)
{
    struct Row
    {
        std::uint8_t bytes[8];
        const char16_t* text;
    };
    const Row rows[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, u"0"},
        {{0, 0, 0, 0, 0, 0, 0x0A, 0x05}, u"A05"},
        {{0, 0, 0, 0, 0, 0, 0, 0x2F}, u"2F"},
        {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, u"123456789ABCDEF0"},
    };
    for (const Row& row : rows) {
        // Eight bytes make at most 16 digits, as in the last row, and one more place holds the
        // terminator.
        char16_t text[17];
        handasc(row.bytes, text);
        EXPECT_EQ(std::u16string(text), row.text);
    }
}

} // namespace
