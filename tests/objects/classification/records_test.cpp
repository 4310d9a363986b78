// The classification records kept as extended data: categories of a table, the property tree and the tag record
// of older releases.

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/classification/categories.h>
#include <kodb/objects/classification/classification_data.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A chain written as a list of (code, text or number) items, for records a test spells out.
struct Item
{
    // Decides which value a group carries: chainOf writes text or number by it, and itemsOf reads
    // the same one back.
    std::int16_t code;
    std::u16string text;
    // Stays 0 for text groups, and also for groups 1040 to 1059 that itemsOf reads back, since it
    // does not fetch real values.
    std::int32_t number = 0;
};

// Turns the items into a linked chain in the same order. The caller owns the result, and the tests
// put it straight into a resbufPointer. An empty list gives null.
resbuf* chainOf(const std::vector<Item>& items)
{
    resbuf* head = nullptr;
    // Points at the link to fill next. Starting at head lets the first node be hooked in like the
    // later ones, without a case of its own.
    resbuf** tail = &head;
    for (const Item& item : items) {
        resbuf* node = koutNewRb(item.code);
        // The order of these ranges matters: 1070 and 1071 also satisfy the last test, so they
        // must be caught before it as integers. What reaches it is 1040 to 1059, stored as a real.
        // Codes such as 70 or 1021 match no branch and get no value.
        if (item.code >= 1000 && item.code <= 1003)
            (void)koutNewString(item.text.c_str(), node->resval.rstring);
        else if (item.code >= 1060 && item.code <= 1070)
            node->resval.rint = static_cast<std::int16_t>(item.number);
        else if (item.code >= 1071)
            node->resval.rlong = item.number;
        else if (item.code >= 1040)
            node->resval.rreal = item.number;
        *tail = node;
        tail = &node->rbnext;
    }
    return head;
}

// Reads a chain into items that can be compared and leaves the chain to its owner. A real comes
// back as number 0, so {1040, 3} written by chainOf reads as {1040, 0}. A test that cares about a
// real has to look at resval.rreal itself.
std::vector<Item> itemsOf(const resbuf* chain)
{
    std::vector<Item> items;
    for (const resbuf* node = chain; node; node = node->rbnext) {
        Item item{node->restype, {}};
        if (node->restype >= 1000 && node->restype <= 1003)
            item.text = node->resval.rstring ? node->resval.rstring : u"";
        else if (node->restype >= 1060 && node->restype <= 1070)
            item.number = node->resval.rint;
        else if (node->restype >= 1071)
            item.number = node->resval.rlong;
        items.push_back(item);
    }
    return items;
}

// The vector comparisons of the expected records rest on this, so a difference in code, text or
// number alone is enough to fail them.
bool operator==(const Item& a, const Item& b)
{
    return a.code == b.code && a.text == b.text && a.number == b.number;
}

// Lets a failed comparison print readable items, for example 1070:/1 or 1000:Size/0. The cast to
// char keeps the plain ASCII texts used here legible.
std::ostream& operator<<(std::ostream& out, const Item& item)
{
    out << item.code << ":";
    for (const char16_t c : item.text)
        out << static_cast<char>(c);
    return out << "/" << item.number;
}

// Group 1002 carries the braces that open and close a nested group within a record.
const Item kOpen{1002, u"{"};
const Item kClose{1002, u"}"};

} // namespace

// A category with a sub-category and a second top-level category write and read back as they were: the group of
// the sub-category nests inside its parent's, and the category after it stays at the top.
TEST(ClassificationCategories, RecordRoundTripKeepsNesting)
{
    KoDbOcCateogries categories;
    // The category does not exist yet and is made by the call. The id is the number of a
    // property's value column, hence the even numbers.
    ASSERT_TRUE(categories.addPropertyToCategory(2, u"Size"));
    ASSERT_TRUE(categories.addPropertyToCategory(4, u"size")); // one category whatever the case
    auto* sub = new KoDbOcCategory;
    sub->setName(u"Detail");
    (void)sub->addProperty(6);
    // The pointer received here leads into categories itself, so the sub-category added through it
    // turns up in the record written below.
    KoDbOcCategory* size = nullptr;
    ASSERT_TRUE(categories.getCategory(u"SIZE", size));
    (void)size->addCategory(sub);
    ASSERT_TRUE(categories.addPropertyToCategory(8, u"Cost"));
    EXPECT_EQ(categories.categoryCount(), 2);

    const resbufPointer record(categories.getXData());
    // The head is the application name and version 0. A category then is an open brace, its name,
    // its ids as 1071 groups, its sub-categories and a close brace. Two closes in a row end Detail
    // and then Size, which puts Cost back at the top.
    const std::vector<Item> expected = {{1001, u"TARN_OCC"}, {1070, u"", 0}, kOpen,  {1000, u"Size"},
                                        {1071, u"", 2},      {1071, u"", 4}, kOpen,  {1000, u"Detail"},
                                        {1071, u"", 6},      kClose,         kClose, kOpen,
                                        {1000, u"Cost"},     {1071, u"", 8}, kClose};
    EXPECT_EQ(itemsOf(record.get()), expected);

    // Parses the record in the constructor, so what follows tests the reading side on exactly what
    // was written above.
    KoDbOcCateogries back(record.get());
    ASSERT_EQ(back.categoryCount(), 2);
    KoDbOcCategory* first = nullptr;
    KoDbOcCategory* found = nullptr;
    ASSERT_TRUE(back.getCategoryAt(0, first));
    EXPECT_EQ(std::u16string(first->getName()), u"Size");
    EXPECT_EQ(first->categoryCount(), 1);
    // The top level is searched before the sub-categories.
    ASSERT_TRUE(back.findCategoryWithProperty(6, found));
    EXPECT_EQ(std::u16string(found->getName()), u"Detail");
    ASSERT_TRUE(back.findCategoryWithProperty(8, found));
    EXPECT_EQ(std::u16string(found->getName()), u"Cost");
    // Id 3 was never filed under a category at either level, so the search runs through all of
    // them and fails.
    EXPECT_FALSE(back.findCategoryWithProperty(3, found));

    // The property of columns 2 and 3 goes: the ids above it move down by two, through every level.
    ASSERT_TRUE(back.removeProperty(2));
    // Comes after the removal. The remaining ids 4, 6 and 8 become 2, 4 and 6, in the sub-category
    // too.
    ASSERT_TRUE(back.updatePropertyIds(2, -2));
    // The pointer fetched before the changes still shows Size: it held 2 and 4, lost 2, and its 4
    // has become 2.
    EXPECT_EQ(first->propertyIdCount(), 1);
    EXPECT_EQ(first->propertyIdAt(0), 2u);
    ASSERT_TRUE(back.findCategoryWithProperty(4, found));
    EXPECT_EQ(std::u16string(found->getName()), u"Detail");
    // Id 2 is now the shifted property of Size. Once the first call has taken it no other 2 is
    // left, so the two calls cannot both succeed.
    EXPECT_FALSE(back.removeProperty(2) && back.removeProperty(2));
    // Position 1 is Cost. With it gone a single category is left at position 0, so the same call
    // is out of range the next time.
    EXPECT_TRUE(back.removeCategoryAt(1));
    EXPECT_FALSE(back.removeCategoryAt(1));
}

// Checks the result of a parse apart from what it leaves behind, because a failed parse keeps the
// categories it had read up to the fault.
TEST(ClassificationCategories, RecordsThatDoNotParse)
{
    struct Case
    {
        const char* what;
        std::vector<Item> record;
        bool parses;
        // The count expected after the call, also after a failed one: the group that never closes
        // still leaves its category A.
        int categories;
    };
    // The cases break one rule at a time: the application name has to come first, the version has
    // to be 0, an opened group has to close, and after a category nothing but another group may
    // follow. A head without categories is a valid, empty record.
    const Case cases[] = {
        {"the head alone", {{1001, u"TARN_OCC"}, {1070, u"", 0}}, true, 0},
        {"another version", {{1001, u"TARN_OCC"}, {1070, u"", 1}, kOpen, {1000, u"A"}, kClose}, false, 0},
        {"no application", {{1070, u"", 0}}, false, 0},
        {"a group that never closes", {{1001, u"TARN_OCC"}, {1070, u"", 0}, kOpen, {1000, u"A"}}, false, 1},
        {"a stray group after one",
         {{1001, u"TARN_OCC"}, {1070, u"", 0}, kOpen, {1000, u"A"}, kClose, {1000, u"B"}},
         false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const resbufPointer record(chainOf(c.record));
        // A new object for each case, so categories kept from a failed parse do not add to the
        // next count.
        KoDbOcCateogries categories;
        EXPECT_EQ(categories.parseCategories(record.get()), c.parses);
        EXPECT_EQ(categories.categoryCount(), c.categories);
    }
}

// The property record as a tree: what is written reads back the same, nodes without properties are not written,
// names compare with case, and a property group keeps its value and read-only flag.
TEST(ClassificationPropertyTree, WritesAndReadsTheRecord)
{
    KoDbOcDefaultStorageData tree;
    // chainOf stores the 3 as the real 3.0, because code 1040 falls in its last branch.
    const resbufPointer width(chainOf({{1040, u"", 3}}));
    const resbufPointer label(chainOf({{1000, u"north"}}));
    // schema and child make a node that is missing and return it, so one expression builds the
    // whole path from schema down to the property.
    tree.schema(u"Door").child(u"Fire").child(u"Size").append(
        std::make_unique<KoDbOcPropertyData>(u"Width", false, width.get()));
    tree.schema(u"door").child(u"Fire").child(u"Names").append(
        std::make_unique<KoDbOcPropertyData>(u"Label", true, label.get()));
    (void)tree.schema(u"Empty").child(u"Nothing").child(u"Here");
    // Door, door and Empty are three schemas in memory, but the third holds no property and does
    // not count towards the two below.
    EXPECT_EQ(tree.schemas().size(), 3u);
    EXPECT_EQ(tree.propertyCount(), 2);
    EXPECT_TRUE(tree.hasProperty(u"Door", u"Fire", u"Size", u"Width"));
    EXPECT_FALSE(tree.hasProperty(u"Door", u"Fire", u"size", u"Width"));

    const resbufPointer record(tree.record());
    // Every level writes its name as a 1000 group followed by its content in braces. In the
    // innermost braces stand the read-only flag as 1070 and then the value. The 1040 item shows 0
    // because itemsOf does not read reals.
    const std::vector<Item> expected = {{1001, u"TARN_OCP"},
                                        {1070, u"", 0},
                                        {1000, u"Door"},
                                        kOpen,
                                        {1000, u"Fire"},
                                        kOpen,
                                        {1000, u"Size"},
                                        kOpen,
                                        {1000, u"Width"},
                                        kOpen,
                                        {1070, u"", 0},
                                        {1040, u"", 0},
                                        kClose,
                                        kClose,
                                        kClose,
                                        kClose,
                                        {1000, u"door"},
                                        kOpen,
                                        {1000, u"Fire"},
                                        kOpen,
                                        {1000, u"Names"},
                                        kOpen,
                                        {1000, u"Label"},
                                        kOpen,
                                        {1070, u"", 1},
                                        {1000, u"north"},
                                        kClose,
                                        kClose,
                                        kClose,
                                        kClose};
    EXPECT_EQ(itemsOf(record.get()), expected);

    // Empty was not written, so two of the three schemas come back.
    const KoDbOcDefaultStorageData back(record.get());
    ASSERT_EQ(back.schemas().size(), 2u);
    EXPECT_EQ(back.propertyCount(), 2);
    const KoDbOcCategoryData* names = back.findSchema(u"door")->find(u"Fire")->find(u"Names");
    ASSERT_NE(names, nullptr);
    const KoDbOcPropertyData* property = names->find(u"Label");
    ASSERT_NE(property, nullptr);
    EXPECT_TRUE(property->readOnly());
    ASSERT_NE(property->value(), nullptr);
    EXPECT_EQ(std::u16string(property->value()->resval.rstring), u"north");
    // Checks the real directly, since the comparison of items above could not see whether 3.0 was
    // stored.
    EXPECT_EQ(back.findSchema(u"Door")->find(u"Fire")->find(u"Size")->find(u"Width")->value()->resval.rreal, 3.0);

    // A tree without a property writes nothing; another version reads as an empty tree.
    KoDbOcDefaultStorageData empty;
    (void)empty.schema(u"A").child(u"B").child(u"C");
    EXPECT_EQ(empty.record(), nullptr);
    // Differs from a readable record in its version 1, so the schema Door that follows must not
    // show up in the tree.
    const resbufPointer later(chainOf({{1001, u"TARN_OCP"}, {1070, u"", 1}, {1000, u"Door"}, kOpen, kClose}));
    EXPECT_TRUE(KoDbOcDefaultStorageData(later.get()).schemas().empty());
}

TEST(ClassificationPropertyTree, PropertyGroupsCopyExtendedDataGroupsOnly)
{
    // The text after the closing brace belongs to whatever follows in a longer record and must not
    // be taken into the property.
    const resbufPointer group(
        chainOf({{1000, u"Width"}, kOpen, {1070, u"", 1}, {1071, u"", 7}, kClose, {1000, u"next"}}));
    KoDbOcPropertyData property(group.get());
    EXPECT_EQ(property.name(), u"Width");
    EXPECT_TRUE(property.readOnly());
    // The copy runs from the name to the brace that closes its group, so five of the six items are
    // kept.
    EXPECT_EQ(itemsOf(property.valueChain()),
              (std::vector<Item>{{1000, u"Width"}, kOpen, {1070, u"", 1}, {1071, u"", 7}, kClose}));
    // The flag is changed within the kept chain as well: behind the name and the open brace it is
    // item 2, which goes from 1 to 0.
    property.setReadOnly(false);
    EXPECT_FALSE(property.readOnly());
    EXPECT_EQ(itemsOf(property.valueChain())[2], (Item{1070, u"", 0}));

    // A group of codes 1020 to 1039 fails the copy; a group outside extended data ends it.
    const resbufPointer world(chainOf({{1000, u"P"}, kOpen, {1070, u"", 0}, {1021, u"", 0}, kClose}));
    EXPECT_EQ(KoDbOcPropertyData::copyGroup(world.get()), nullptr);
    const resbufPointer cut(chainOf({{1000, u"P"}, kOpen, {1070, u"", 0}, {70, u"", 0}, kClose}));
    const resbufPointer copied(KoDbOcPropertyData::copyGroup(cut.get()));
    // The name, the open brace and the 1070 group were copied before code 70 ended the copy, so
    // there is no closing brace.
    EXPECT_EQ(itemsOf(copied.get()).size(), 3u);
    // A record that does not start with its name stays empty.
    const resbufPointer nameless(chainOf({kOpen, {1070, u"", 0}, kClose}));
    KoDbOcPropertyData empty(nameless.get());
    EXPECT_EQ(empty.valueChain(), nullptr);
}
