// A group of one drawing handed an entity of another: each way in refuses it, and neither drawing keeps a tie to
// the other that would outlive it.

#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group.h>

#include "database/foreign_ids/foreign_support.h"

#include <functional>

namespace {

using kodb::test::TwoDrawings;

/// A named group in the drawing's group dictionary that holds the line.
KoDbObjectId addGroup(KoDbDatabase& database, KoDbObjectId member)
{
    KoDbObjectPointer<KoDbDictionary> groups(database.groupDictionaryId(), KoDb::kForWrite);
    auto* group = new KoDbGroup(u"held");
    KoDbObjectId id;
    EXPECT_EQ(groups->setAt(u"HELD", group, id), Tarn::eOk);
    EXPECT_EQ(group->append(member), Tarn::eOk);
    EXPECT_EQ(group->close(), Tarn::eOk);
    return id;
}

struct Insertion
{
    const char* name;
    std::function<Tarn::ErrorStatus(KoDbGroup&, KoDbObjectId own, KoDbObjectId foreign)> run;
};

void PrintTo(const Insertion& insertion, std::ostream* out)
{
    *out << insertion.name;
}

KoArray<KoDbObjectId> listOf(std::initializer_list<KoDbObjectId> ids)
{
    KoArray<KoDbObjectId> list;
    for (const KoDbObjectId id : ids)
        list.append(id);
    return list;
}

class ForeignMember : public testing::TestWithParam<Insertion>
{};

TEST_P(ForeignMember, IsRefusedAndNothingNamesTheOtherDrawing)
{
    TwoDrawings drawings;
    const KoDbObjectId second = TwoDrawings::addLine(*drawings.own);
    const KoDbObjectId groupId = addGroup(*drawings.own, drawings.ownLine);
    {
        KoDbObjectPointer<KoDbGroup> group(groupId, KoDb::kForWrite);
        EXPECT_EQ(GetParam().run(*group, second, drawings.otherLine), Tarn::eWrongDatabase);
        KoArray<KoDbObjectId> members;
        (void)group->allEntityIds(members);
        EXPECT_EQ(members.length(), 1);
        EXPECT_EQ(members.first(), drawings.ownLine);
    }
    for (const KoDbObjectId line : {drawings.ownLine, second, drawings.otherLine}) {
        KoDbObjectPointer<KoDbLine> opened(line, KoDb::kForRead);
        EXPECT_EQ(opened->hasPersistentReactor(groupId), line == drawings.ownLine);
    }
    kodb::test::expectOnlyOwnLinks(*drawings.other);

    // The other drawing goes; the group is edited, and its drawing saved, read back, audited and copied.
    drawings.other.reset();
    {
        KoDbObjectPointer<KoDbGroup> group(groupId, KoDb::kForWrite);
        EXPECT_EQ(group->setColorIndex(3), Tarn::eOk);
        EXPECT_EQ(group->append(second), Tarn::eOk);
    }
    kodb::test::expectSoundAlone(*drawings.own, drawings.host);
}

const Insertion kInsertions[] = {
    {"Append", [](KoDbGroup& group, KoDbObjectId, KoDbObjectId foreign) { return group.append(foreign); }},
    {"Prepend", [](KoDbGroup& group, KoDbObjectId, KoDbObjectId foreign) { return group.prepend(foreign); }},
    {"InsertAt", [](KoDbGroup& group, KoDbObjectId, KoDbObjectId foreign) { return group.insertAt(1, foreign); }},
    // A list takes back the reactor it gave the entity of its own drawing before it met the other's.
    {"AppendList",
     [](KoDbGroup& group, KoDbObjectId own, KoDbObjectId foreign) {
         return group.append(listOf({own, foreign}));
     }},
    {"PrependList",
     [](KoDbGroup& group, KoDbObjectId own, KoDbObjectId foreign) {
         return group.prepend(listOf({own, foreign}));
     }},
    {"InsertListAt",
     [](KoDbGroup& group, KoDbObjectId own, KoDbObjectId foreign) {
         return group.insertAt(1, listOf({own, foreign}));
     }},
    {"Replace",
     [](KoDbGroup& group, KoDbObjectId, KoDbObjectId foreign) {
         KoArray<KoDbObjectId> members;
         (void)group.allEntityIds(members);
         return group.replace(members[0], foreign);
     }},
};

INSTANTIATE_TEST_SUITE_P(Group, ForeignMember, testing::ValuesIn(kInsertions),
                         [](const testing::TestParamInfo<Insertion>& info) { return std::string(info.param.name); });

} // namespace
