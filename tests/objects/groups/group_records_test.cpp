/*
 * Checks the free functions that move groups in and out of gp_ent records and answer which groups
 * hold an entity, run against a live working database. The fixture makes its database the host's
 * working one and adds two closed entities; addItem then builds a record's member list by hand. A
 * test hands the record to putGroup and compares what comes back through an opened KoDbGroup, a
 * second record or a membership call. The filled member lists belong to the test, whether it built
 * them or a read filled them, so they are released with frelst.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/lists.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group.h>
#include <kodb/objects/groups/group_records.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Adds nothing to KoDbEntity: the tests need members that count as entities, not geometry.
class Piece : public KoDbEntity
{};

/// A working database with a group dictionary and two entities.
class GroupRecords : public testing::Test
{
protected:
    void SetUp() override
    {
        host.setWorkingDatabase(&database);
        for (KoDbObjectId* id : {&first, &second}) {
            auto* piece = new Piece;
            // The piece takes the handle the seed shows, and the seed then moves on by one, so the
            // second pass cannot ask for the first piece's handle.
            const KoDbHandle handle = database.handseed();
            ASSERT_EQ(database.imp()->addKoDbObjectAtKoDbHandle(id, piece, handle, true), Tarn::eOk);
            ASSERT_EQ(database.setHandseed(KoDbHandle(handle.value() + 1)), Tarn::eOk);
            ASSERT_EQ(piece->close(), Tarn::eOk);
        }
    }
    // Runs before the database member is destroyed, so the host is not left pointing at a database
    // that is gone.
    void TearDown() override { host.setWorkingDatabase(nullptr); }

    // Appends one 12-byte item: the handle in its old form in bytes 0 to 7, the state in bytes 8
    // to 11. The first call for a record creates the list, and the caller has to release it.
    static void addItem(gp_ent& record, KoDbObjectId id, std::int32_t state)
    {
        std::uint8_t item[12] = {};
        id.handle().copyToOldType(item);
        std::memcpy(item + 8, &state, sizeof(state));
        if (!record.members)
            newlst(&record.members, 12, 12);
        wrlst(&record.members, item, 12);
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId first, second;
};

TEST_F(GroupRecords, AGroupIsMadeFromARecordAndReadBack)
{
    gp_ent record;
    addItem(record, first, 0);
    // Marked removed and erased, so this item must not become a member: the counts below are 1
    // although two items go in.
    addItem(record, second, kGroupRecordRemoved | kGroupRecordErased);
    std::u16string text(u"front");
    std::copy(text.begin(), text.end(), record.description);
    KoDbObjectId id;
    ASSERT_EQ(putGroup(record, u"*", id, KoDb::kGroupNew), Tarn::eOk);
    frelst(&record.members);
    ASSERT_FALSE(id.isNull());
    {
        KoDbObjectPointer<KoDbGroup> group(id, KoDb::kForRead);
        ASSERT_EQ(group.status(), Tarn::eOk);
        EXPECT_EQ(group->numEntities(), 1u); // the erased item does not count
        EXPECT_EQ(std::u16string(group->description()), u"front");
        EXPECT_TRUE(group->isAnonymous() || group->name()[0] == u'*');
    }
    gp_ent back;
    ASSERT_EQ(getGroupAtObjectId(id, back), Tarn::eOk);
    EXPECT_EQ(back.memberCount, 1);
    EXPECT_EQ(back.groupId, id);
    frelst(&back.members);

    lstdsc* groups = nullptr;
    EXPECT_EQ(entityToGroups(first, groups, true), 0);
    ASSERT_NE(groups, nullptr);
    std::uint64_t listed = 0;
    // This list holds object ids as 64-bit values, unlike the 12-byte items of a record.
    ASSERT_EQ(rdlst(&groups, &listed, sizeof(listed)), 0);
    EXPECT_EQ(listed, id.asValue());
    frelst(&groups);

    KoDbObjectPointer<KoDbObject> entity(first, KoDb::kForRead);
    KoArray<KoDbObjectId> ids;
    ASSERT_EQ(entityToGroups(entity, ids, false), Tarn::eOk);
    ASSERT_EQ(ids.length(), 1);
    EXPECT_EQ(ids[0], id);
    EXPECT_TRUE(isItAGroupId(id));
    EXPECT_FALSE(isItAGroupId(first));
}

TEST_F(GroupRecords, GroupsAreFoundByNameAndOtherObjectsAreRefused)
{
    gp_ent made;
    addItem(made, first, 0);
    KoDbObjectId id;
    ASSERT_EQ(putGroup(made, u"DOORS", id, KoDb::kGroupNew), Tarn::eOk);
    frelst(&made.members);

    gp_ent byName;
    // The key was stored as DOORS, so this lookup also shows that case does not matter.
    ASSERT_EQ(getGroupAtName(u"doors", byName), Tarn::eOk);
    EXPECT_EQ(byName.groupId, id);
    EXPECT_EQ(byName.memberCount, 1);
    frelst(&byName.members);
    gp_ent none;
    EXPECT_EQ(getGroupAtName(u"WINDOWS", none), Tarn::eKeyNotFound);
    EXPECT_EQ(getGroupAtName(u"", none), Tarn::eInvalidKey);
    EXPECT_EQ(getGroupAtName(nullptr, none), Tarn::eInvalidKey);
    EXPECT_EQ(getGroupAtObjectId(first, none), Tarn::eIllegalEntityType);

    KoDbObjectPointer<KoDbGroup> group(id, KoDb::kForRead);
    EXPECT_EQ(getGroupSymbolTableId(), group->ownerId());
    // Without a working database there is no dictionary to name: the id comes back null, and even
    // the name found above fails.
    host.setWorkingDatabase(nullptr);
    EXPECT_TRUE(getGroupSymbolTableId().isNull());
    EXPECT_NE(getGroupAtName(u"DOORS", none), Tarn::eOk);
}

TEST_F(GroupRecords, ALongDescriptionSurvivesARecordThatLeftItAlone)
{
    const std::u16string longText(600, u'd');
    KoDbObjectId id;
    {
        gp_ent record;
        ASSERT_EQ(putGroup(record, u"LONG", id, KoDb::kGroupNew), Tarn::eOk);
        KoDbObjectPointer<KoDbGroup> group(id, KoDb::kForWrite);
        ASSERT_EQ(group->setDescription(longText.c_str()), Tarn::eOk);
    }
    gp_ent record;
    ASSERT_EQ(getGroupAtObjectId(id, record), Tarn::eOk);
    // A text of 600 characters comes back as an empty field, not a cut one, so the record alone
    // cannot tell it from no description.
    EXPECT_EQ(record.description[0], u'\0');
    record.selectable = 0;
    // Names the selectable flag as the change, so the empty description in the record is passed
    // over and the long text stays.
    ASSERT_EQ(putGroup(record, u"LONG", id, KoDb::kGroupSelectable), Tarn::eOk);
    frelst(&record.members);
    KoDbObjectPointer<KoDbGroup> group(id, KoDb::kForRead);
    EXPECT_EQ(std::u16string(group->description()), longText);
    EXPECT_FALSE(group->isSelectable());
}

TEST_F(GroupRecords, AnEntityOnlyInANotAccessibleGroupListsNone)
{
    gp_ent record;
    addItem(record, first, 0);
    record.flags = 2;
    KoDbObjectId id;
    ASSERT_EQ(putGroup(record, u"HIDDEN", id, KoDb::kGroupNew), Tarn::eOk);
    frelst(&record.members);
    lstdsc* groups = nullptr;
    // The answer is 0 because a group holds the entity, yet the list has nothing to read; the -1
    // below is for an entity that is in no group.
    EXPECT_EQ(entityToGroups(first, groups, false), 0);
    std::uint64_t listed = 0;
    EXPECT_NE(rdlst(&groups, &listed, sizeof(listed)), 0);
    frelst(&groups);
    EXPECT_EQ(entityToGroups(second, groups, true), -1);
    // Membership counts every group, accessible or not; the flag changes nothing.
    const auto member = [](KoDbObjectId id) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        const bool answer = entity.status() == Tarn::eOk && isGroupMember(entity.object(), false);
        EXPECT_EQ(entity.status() == Tarn::eOk && isGroupMember(entity.object(), true), answer);
        return answer;
    };
    EXPECT_TRUE(member(first));
    EXPECT_FALSE(member(second));
    EXPECT_FALSE(isGroupMember(nullptr, false));

    std::uint8_t handle[8] = {};
    // The member to take out is named by its handle in old form, where the calls around it use
    // object ids.
    first.handle().copyToOldType(handle);
    ASSERT_EQ(removeGroupReactor(id, handle), Tarn::eOk);
    EXPECT_EQ(entityToGroups(first, groups, true), -1);
    EXPECT_FALSE(member(first));
    frelst(&groups);
}

TEST_F(GroupRecords, AnEntityListsTheGroupsThatHoldIt)
{
    for (const char16_t* name : {u"FIRST", u"SECOND"}) {
        gp_ent record;
        addItem(record, first, 0);
        KoDbObjectId id;
        ASSERT_EQ(putGroup(record, name, id, KoDb::kGroupNew), Tarn::eOk);
        frelst(&record.members);
    }
    // Drops whatever the setup printed, so the text matched below comes from list().
    host.clearOutput();
    {
        KoDbObjectPointer<KoDbEntity> entity(first, KoDb::kForRead);
        entity->list();
    }
    EXPECT_NE(host.output().find(u"groups: FIRST, SECOND\n"), std::u16string::npos);
    host.clearOutput();
    KoDbObjectPointer<KoDbEntity> other(second, KoDb::kForRead);
    other->list();
    // Even the word must be absent: an entity in no group gets no line, not an empty one.
    EXPECT_EQ(host.output().find(u"group"), std::u16string::npos);
}

TEST_F(GroupRecords, AGroupIsRenamedThroughTheGroupDictionary)
{
    gp_ent record;
    KoDbObjectId id;
    ASSERT_EQ(putGroup(record, u"OLD", id, KoDb::kGroupNew), Tarn::eOk);
    EXPECT_EQ(renameGroup(u"OLD", u"*X"), Tarn::eAnonymousEntry);
    EXPECT_EQ(renameGroup(nullptr, u"NEW"), Tarn::eInvalidKey);
    // Succeeds because the two refused calls before it left OLD in place.
    ASSERT_EQ(renameGroup(u"OLD", u"NEW"), Tarn::eOk);
    KoDbObjectPointer<KoDbGroup> group(id, KoDb::kForRead);
    EXPECT_EQ(std::u16string(group->name()), u"NEW");
    ASSERT_EQ(group.close(), Tarn::eOk);
    EXPECT_EQ(renameGroup(u"OLD", u"OTHER"), Tarn::eKeyNotFound);
}

} // namespace
