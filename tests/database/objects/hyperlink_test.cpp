/*
 * Checks how hyperlinks are kept on entities as extended data of the application "PE_URL", and how
 * the protocol extension reads, counts and replaces them. A test builds a collection, hands it to
 * the extension through the fixture, then looks at the raw groups or collects the links again. For
 * a block reference the links of its block definition are added to its own, one nesting level
 * deeper. Collections that are created or collected belong to the caller, so the tests hold them
 * in unique pointers.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/hyperlink.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/core/database_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The extension is looked up on the class descriptor of KoDbObject, not on that of a single
// entity. It must be registered there by the time of the call, since the result is dereferenced at
// once.
KoDbEntityHyperlinkPE& protocol()
{
    return *KoDbEntityHyperlinkPE::cast(KoDbObject::desc()->queryX(KoDbEntityHyperlinkPE::desc()));
}

// Each row needs three entries, in the order that append takes them: name, description,
// sub-location. An empty string stands for a part that is not given.
std::unique_ptr<KoDbHyperlinkCollection> linksOf(std::initializer_list<std::vector<const char16_t*>> rows)
{
    std::unique_ptr<KoDbHyperlinkCollection> links(newKoDbHyperlinkCollection());
    for (const auto& row : rows)
        links->append(row[0], row[1], row[2]);
    return links;
}

class Hyperlinks : public testing::Test
{
protected:
    static KoDbObjectId append(KoDbObjectId blockId, KoDbEntity* entity)
    {
        return kodb::test::appendToBlock(blockId, entity);
    }
    KoDbObjectId addBlock(const char16_t* name) { return kodb::test::addBlock(database, name); }
    // The entity is closed before the status is returned, so the caller can open it again at once,
    // whether or not the replacement succeeded.
    Tarn::ErrorStatus replace(KoDbObjectId id, const KoDbHyperlinkCollection* links)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
        const Tarn::ErrorStatus status = protocol().replaceHyperlinks(KoDbEntity::cast(object), links);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return status;
    }
    // The extended data of "PE_URL" as (code, text or number) pairs.
    std::vector<std::pair<int, std::u16string>> groupsOf(KoDbObjectId id)
    {
        std::vector<std::pair<int, std::u16string>> groups;
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        resbuf* chain = object->xData(u"PE_URL");
        // Code 1071 keeps its value in the union as a number, the other codes used here as a
        // string, so the code decides which member may be read. An entity without such data gives
        // a null chain and an empty result.
        for (const resbuf* item = chain; item; item = item->rbnext)
            groups.emplace_back(item->restype, item->restype == 1071
                                                   ? kodb::test::widen(std::to_string(item->resval.rlong))
                                                   : std::u16string(item->resval.rstring));
        (void)koutRelRb(chain);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return groups;
    }

    // Declared before the database, so the host is set up first and torn down last.
    kodb::test::TestHost host;
    KoDbDatabase database;
};

TEST_F(Hyperlinks, LinksAreWrittenAsTheirGroupsAndReadBack)
{
    const KoDbObjectId line =
        append(database.imp()->modelSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    auto links = linksOf({{u"a.zsf", u"", u""}, {u"b.zsf", u"", u"View1"}, {u"", u"", u""}, {u"c", u"Sea", u""}});
    // 70000 does not fit into 16 bits, so it survives only if the flags are filed as a 32-bit
    // number.
    links->item(1)->setFlags(70000);
    ASSERT_EQ(replace(line, links.get()), Tarn::eOk);
    // A link is its name, then braces around its optional texts and an inner pair of braces around
    // its flags. Empty texts at the end are left out, as for "a.zsf". The empty description of
    // "b.zsf" is kept, because "View1" would otherwise be read as the description. The third link,
    // empty in all its parts, is not written at all.
    const std::vector<std::pair<int, std::u16string>> expected = {
        {1001, u"PE_URL"}, {1000, u"a.zsf"}, {1002, u"{"}, {1002, u"{"}, {1071, u"0"},     {1002, u"}"},
        {1002, u"}"},      {1000, u"b.zsf"}, {1002, u"{"}, {1000, u""},  {1000, u"View1"}, {1002, u"{"},
        {1071, u"70000"},  {1002, u"}"},     {1002, u"}"}, {1000, u"c"}, {1002, u"{"},     {1000, u"Sea"},
        {1002, u"{"},      {1071, u"0"},     {1002, u"}"}, {1002, u"}"},
    };
    EXPECT_EQ(groupsOf(line), expected);

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, line, KoDb::kForRead), Tarn::eOk);
    KoDbHyperlinkCollection* read = nullptr;
    ASSERT_EQ(protocol().collectHyperlinks(KoDbEntity::cast(object), read), Tarn::eOk);
    std::unique_ptr<KoDbHyperlinkCollection> owned(read);
    ASSERT_EQ(read->count(), 3);
    // The display string is the description if there is one ("Sea"), otherwise the name, with the
    // sub-location after a dash if one is given.
    EXPECT_EQ(std::u16string(read->item(0)->displayString()), u"a.zsf");
    EXPECT_EQ(std::u16string(read->item(1)->displayString()), u"b.zsf - View1");
    EXPECT_EQ(read->item(1)->flags(), 70000);
    EXPECT_EQ(std::u16string(read->item(1)->description()), u"");
    EXPECT_EQ(std::u16string(read->item(2)->displayString()), u"Sea");
    EXPECT_TRUE(read->item(2)->isTopLevel());
    bool has = false;
    EXPECT_EQ(protocol().hasHyperlinks(KoDbEntity::cast(object), has), Tarn::eOk);
    EXPECT_TRUE(has);
    EXPECT_EQ(object->close(), Tarn::eOk);

    // No links leave the entity without "PE_URL" data.
    ASSERT_EQ(replace(line, nullptr), Tarn::eOk);
    EXPECT_TRUE(groupsOf(line).empty());
}

TEST_F(Hyperlinks, AReferenceShowsItsBlocksLinksOneLevelDeeper)
{
    const KoDbObjectId block = addBlock(u"DOOR");
    auto own = linksOf({{u"frame", u"", u""}, {u"leaf", u"", u""}});
    auto definition = linksOf({{u"catalogue", u"", u""}});
    // A block definition carries its links as an entity does, through the same extended data.
    const KoDbObjectId holder =
        append(database.imp()->modelSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    // The replacing call takes an entity, which a block table record is not. The line serves as a
    // carrier: the links are written to it, and its extended data are then copied to the record.
    ASSERT_EQ(replace(holder, definition.get()), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, holder, KoDb::kForRead), Tarn::eOk);
    // The chain is a copy that the caller owns. It stays usable after the line is closed and is
    // released once the record has taken its contents.
    resbuf* data = object->xData(u"PE_URL");
    EXPECT_EQ(object->close(), Tarn::eOk);
    KoDbObject* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(record->setXData(data), Tarn::eOk);
    (void)koutRelRb(data);
    EXPECT_EQ(record->close(), Tarn::eOk);
    const KoDbObjectId reference =
        append(database.imp()->modelSpaceId(), new KoDbBlockReference(KoGePoint3d(0, 0, 0), block));
    ASSERT_EQ(replace(reference, own.get()), Tarn::eOk);

    KoArray<KoDbObjectId> path;
    path.append(reference);
    std::uint32_t count = 0;
    EXPECT_EQ(protocol().countHyperlinks(path, count, false), Tarn::eOk);
    // Two links of the reference itself and one of the block DOOR. With the last argument true,
    // the block's link is not counted.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(protocol().countHyperlinks(path, count, true), Tarn::eOk);
    EXPECT_EQ(count, 2u);
    KoDbHyperlinkCollection* links = nullptr;
    ASSERT_EQ(protocol().collectHyperlinks(path, links, false, false), Tarn::eOk);
    std::unique_ptr<KoDbHyperlinkCollection> owned(links);
    ASSERT_EQ(links->count(), 3);
    // The reference's own links come first at level 0, and those of the block definition follow at
    // level 1.
    EXPECT_EQ(std::u16string(links->item(2)->name()), u"catalogue");
    EXPECT_EQ(links->item(2)->nestingLevel(), 1);
    EXPECT_EQ(links->item(0)->nestingLevel(), 0);
}

TEST(HyperlinkCollection, AddsAndRemovesInPlace)
{
    std::unique_ptr<KoDbHyperlinkCollection> links(newKoDbHyperlinkCollection());
    // Removing from an empty collection is allowed and does nothing.
    links->removeFirst();
    links->removeLast();
    links->append(u"b", nullptr, nullptr);
    links->insertFirst(u"a", nullptr, nullptr);
    // Index 1 lies between the two links present, so the order becomes a, m, b. The next append
    // puts z at the end.
    links->insertAt(1, u"m", nullptr, nullptr);
    links->append(u"z", nullptr, nullptr);
    std::u16string names;
    for (std::int32_t i = 0; i < links->count(); ++i)
        names += links->item(i)->name();
    EXPECT_EQ(names, u"amb"
                     u"z");
    // Takes out m, which leaves a, b, z. The removal at the end then leaves a, b.
    links->removeAt(1);
    links->removeLast();
    EXPECT_EQ(links->count(), 2);
    EXPECT_EQ(std::u16string(links->item(1)->name()), u"b");
    // An index equal to the count is past the end and gives null.
    EXPECT_EQ(links->item(2), nullptr);
    std::unique_ptr<KoDbHyperlink> single(newKoDbHyperlink());
    single->setAnchor(u"Layout1");
    EXPECT_EQ(std::u16string(single->displayString()), u"Layout1");
}

} // namespace
