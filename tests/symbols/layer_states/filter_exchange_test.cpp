// The old records of layer filters and the layer-manager tree of an add-on: what each form can say, what it gives
// back, and how a drawing's stored forms merge into its filter tree.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/layer_states/bin_record.h>
#include <kodb/symbols/layer_states/layer_filter.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"
#include "symbols/layer_states/layer_filter_imp.h"
#include "symbols/layer_states/legacy_filters.h"
#include "symbols/layer_states/tree_exchange.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kodb::layerstates::Chain;
using kodb::tree::Node;
using kodb::tree::NodeKind;

// Imports into a fresh filter and gives back the expression made from the record. The check is
// EXPECT, since a function that returns a value cannot use ASSERT; after a failed import the
// caller compares whatever text the filter then holds.
std::u16string expressionOf(const resbuf* record)
{
    KoLyLayerFilter filter;
    EXPECT_EQ(kodb::legacy::importLegacyRecord(filter, record), Tarn::eOk);
    return filter.filterExpression();
}

// Builds the seven items of an old record in their fixed order: name, layer names, two more
// patterns, the flags under code 70, and two last patterns. Patterns that no test varies stay "*".
// The list is new on each call; callers hand it to a Chain.
resbuf* legacyRecord(const char16_t* name, const char16_t* names, std::int16_t flags)
{
    // The argument list is variadic, so RTNONE has to close it, and the 16-bit flags travel as an
    // int.
    return koutBuildList(1, name, 1, names, 1, u"*", 1, u"*", 70, static_cast<int>(flags), 1, u"*", 1, u"*", RTNONE);
}

TEST(LegacyFilters, WhatTheOldFormSaysComesBack)
{
    // Declared first and so destroyed last, after the filters and chains below.
    kodb::test::TestHost host;
    // A filter of every name has the empty old record and reads back as the same test.
    KoLyLayerFilter all;
    ASSERT_EQ(all.setName(u"Everything"), Tarn::eOk);
    ASSERT_EQ(all.setFilterExpression(u"NAME == \"*\""), Tarn::eOk);
    Chain record;
    ASSERT_EQ(kodb::legacy::exportLegacyRecord(all, record), Tarn::eOk);
    std::vector<std::u16string> texts;
    // The value of an item is a union, so rstring is read only under code 1. Any other item
    // becomes "#", which checks its place in the record but not its value.
    for (const resbuf* item = record.head; item; item = item->rbnext)
        texts.push_back(item->restype == 1 ? std::u16string(item->resval.rstring) : u"#");
    // Fixes both the number and the order of the items, the same order in which legacyRecord
    // builds them: the flags stand fifth.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Everything", u"*", u"*", u"*", u"#", u"*", u"*"}));

    // Tests that the old form lacks, or terms that test different things, have no old record.
    for (const char16_t* expression :
         {u"USED == \"TRUE\"", u"NAME == \"A\" or COLOR == \"1\"", u"NAME == \"~(A,B)\""}) {
        KoLyLayerFilter filter;
        // The expressions themselves compile. Asserting this first makes sure that the refusal
        // below comes from the export and not from the parser.
        ASSERT_EQ(filter.setFilterExpression(expression), Tarn::eOk);
        Chain none;
        EXPECT_EQ(kodb::legacy::exportLegacyRecord(filter, none), Tarn::eNotApplicable);
    }

    // Names and flags of an old record, and a record short of items.
    Chain frozen(legacyRecord(u"F", u"*", 12));
    // 12 is 4 + 8, the pair of bits that appendLayerConditionText also turns into FROZEN ==
    // "FALSE". The name pattern "*" accepts every name and adds no term.
    EXPECT_EQ(expressionOf(frozen.head), u"FROZEN == \"FALSE\"");
    Chain named(legacyRecord(u"N", u"A*,\"B*\"", 0));
    // The list is split at the comma, the quotes around B* are dropped, and the parts are joined
    // with "or". An imported record spells "NAME==" without a space before the operator; later
    // tests use that spelling to tell which stored form a filter came from.
    EXPECT_EQ(expressionOf(named.head), u"( NAME== \"A*\" or NAME== \"B*\" )");
    Chain cut(koutBuildList(1, u"Short", 1, u"*", RTNONE));
    KoLyLayerFilter refused;
    // Two items instead of seven are refused outright; the missing ones are not filled in with
    // defaults.
    EXPECT_EQ(kodb::legacy::importLegacyRecord(refused, cut.head), Tarn::eInvalidInput);

    KoLyLayerFilter locked;
    ASSERT_EQ(locked.setName(u"Locked"), Tarn::eOk);
    ASSERT_EQ(locked.setFilterExpression(u"NAME == \"W*\" and LOCKED == \"TRUE\""), Tarn::eOk);
    Chain lockedRecord;
    ASSERT_EQ(kodb::legacy::exportLegacyRecord(locked, lockedRecord), Tarn::eOk);
    KoLyLayerFilter back;
    ASSERT_EQ(kodb::legacy::importLegacyRecord(back, lockedRecord.head), Tarn::eOk);
    // Terms are compared, not text, because the import writes its own spelling of the expression.
    // Two kinds of term make the trip here: the name pattern and the locked flag.
    EXPECT_TRUE(kodb::hasTerms(back, kodb::simplifiedTerms(*locked.filterExpressionTree())));
}

TEST(LayerManagerTree, NodesAndFiltersTranslateBothWays)
{
    kodb::test::TestHost host;
    Node node(NodeKind::filter);
    node.name = u"Off layers";
    // Settings hang from the node as a separate object, which has to exist before its attributes
    // can be set. The user node further down, which lists layer names, gets none.
    node.settings = std::make_unique<kodb::tree::SortFilterSettings>();
    // With entries 10 and 0 both zero the whole expression is the one OFF term expected below; the
    // settings left at their defaults add no text.
    node.settings->attributes[10] = 0;
    node.settings->attributes[0] = 0; // OFF accepts only true
    KoLyLayerFilter filter;
    ASSERT_EQ(kodb::tree::readFromTreeNode(filter, node), Tarn::eOk);
    EXPECT_EQ(std::u16string(filter.name()), u"Off layers");
    // A tree node yields "NAME ==" or "OFF ==" with a space before the operator, unlike the import
    // of an old record.
    EXPECT_EQ(std::u16string(filter.filterExpression()), u"( OFF == \"TRUE\" )");

    // A sort order needs the standards filter: a plain one asks for a proxy.
    node.settings->noSortOrder = 0;
    KoLyLayerFilter plain;
    // The merge test further down stores a node with this same setting and finds a proxy in the
    // filter tree, which is where this status leads.
    EXPECT_EQ(kodb::tree::readFromTreeNode(plain, node), Tarn::eMakeMeProxy);

    KoLyLayerFilter names;
    ASSERT_EQ(names.setName(u"AB"), Tarn::eOk);
    ASSERT_EQ(names.setFilterExpression(u"NAME == \"A*\" or NAME == \"B*\""), Tarn::eOk);
    std::unique_ptr<Node> written = kodb::tree::nodeFor(names);
    ASSERT_NE(written, nullptr);
    // Two alternatives on the name fold into one comma-separated pattern: "A*" or "B*" becomes
    // "A*,B*".
    EXPECT_EQ(written->settings->namePattern, u"A*,B*");
    KoLyLayerFilter again;
    ASSERT_EQ(kodb::tree::readFromTreeNode(again, *written), Tarn::eOk);
    // Either kind of agreement will do, since the expression read back may be spelled differently
    // from the one that was set.
    EXPECT_TRUE(again.compareTo(&names) || kodb::hasTerms(again, kodb::simplifiedTerms(*names.filterExpressionTree())));

    // The archive gives the tree back, and refuses what is cut or inflated.
    Node root(NodeKind::all);
    // The root takes over the node, so written is null from here on; the checks on its settings
    // had to come before.
    root.children.push_back(std::move(written));
    root.children.push_back(std::make_unique<Node>(NodeKind::user));
    root.children.back()->name = u"Doors";
    root.children.back()->layerNames = {u"A", u"B"};
    // Holds one filter node with settings and one user node with layer names, so the bytes cover
    // both kinds of content for the damage tests below.
    const std::vector<std::uint8_t> bytes = kodb::tree::writeTree(root);
    std::unique_ptr<Node> read = kodb::tree::readTree(bytes);
    ASSERT_NE(read, nullptr);
    // Asserted because the next check indexes the second child.
    ASSERT_EQ(read->children.size(), 2u);
    EXPECT_EQ(read->children[1]->layerNames, (std::vector<std::u16string>{u"A", u"B"}));
    // Tries lengths 0, 7, 14 and so on, including no bytes at all. The bound is strict, so the
    // complete archive is not among them and each try has to give null.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7)
        EXPECT_EQ(kodb::tree::readTree(std::span(bytes.data(), cut)), nullptr) << cut;
    std::vector<std::uint8_t> inflated = bytes;
    // Four bytes are overwritten at offsets 8, 21, 34 and so on; the odd step shifts them against
    // any four-byte layout. With 40 bytes the last offset is 34, as 47 + 4 exceeds the size. Read
    // as a little-endian integer the bytes give 0x7FFFFFFF, the largest signed 32-bit value, so a
    // count or length hit by them becomes huge.
    for (std::size_t at = 8; at + 4 <= inflated.size(); at += 13) {
        // A new copy each time, so that a single place is damaged per read and earlier damage does
        // not hide later cases.
        std::vector<std::uint8_t> damaged = inflated;
        damaged[at] = damaged[at + 1] = damaged[at + 2] = 0xFF;
        damaged[at + 3] = 0x7F;
        (void)kodb::tree::readTree(damaged); // must end without reading outside the bytes
    }
}

// A small drawing for the stored forms: a named objects dictionary, the table of registered
// applications, and a layer table with the one layer "A". GoogleTest makes a new fixture for each
// test, so nothing stored by one test reaches the next. The host is declared before the database
// and therefore outlives it.
struct StoredFilters : ::testing::Test
{
    kodb::test::TestHost host;
    // With false as the first argument the tables and the dictionary are not counted on, and SetUp
    // puts in those the tests need.
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>(false, true);
    KoDbObjectId layerA;

    void SetUp() override
    {
        auto* root = new KoDbDictionary;
        KoDbObjectId rootId;
        ASSERT_EQ(database->addKoDbObject(rootId, root), Tarn::eOk);
        // The add alone does not make the dictionary the root of named objects; its new id has to
        // be entered here, and storeTree starts from that id.
        KoDbImpDatabase::of(database.get())->setNamedObjectsDictionaryId(rootId);
        ASSERT_EQ(root->close(), Tarn::eOk);
        auto* apps = new KoDbRegAppTable;
        KoDbObjectId appsId;
        ASSERT_EQ(database->addKoDbObject(appsId, apps), Tarn::eOk);
        // The stamps on old records are extended data, which needs this table to name its
        // application.
        KoDbImpDatabase::of(database.get())->setRegAppTableId(appsId);
        ASSERT_EQ(apps->close(), Tarn::eOk);
        auto* table = new KoDbLayerTable;
        KoDbObjectId tableId;
        // Adds the table and enters it in the header in one call. The table stays open until its
        // layer is in.
        ASSERT_EQ(kodb::headerOf(database.get()).setLayerTable(tableId, table), Tarn::eOk);
        auto* layer = new KoDbLayerTableRecord;
        ASSERT_EQ(layer->setName(u"A"), Tarn::eOk);
        // Fills layerA, which the merge test compares with the id found in a group.
        ASSERT_EQ(table->add(layerA, layer), Tarn::eOk);
        ASSERT_EQ(layer->close(), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        // The host is given a plain pointer to the database, so TearDown has to take it back
        // before the fixture's members are destroyed.
        host.setWorkingDatabase(database.get());
    }
    void TearDown() override { host.setWorkingDatabase(nullptr); }

    // Reads a new tree from the database on each call. The returned pointer owns the root and the
    // filters nested in it, while current merely points into that tree and dies with it.
    std::unique_ptr<KoLyLayerFilter> tree(KoLyLayerFilter*& current)
    {
        KoLyLayerFilter* raw = nullptr;
        EXPECT_EQ(kolyGetLayerFilterManager(database.get())->getFilterTree(raw, current), Tarn::eOk);
        return std::unique_ptr<KoLyLayerFilter>(raw);
    }

    // Makes the add-on's dictionaries and a tree record of the nodes, stamped or not.
    void storeTree(const Node& root, bool stamped)
    {
        KoDbObject* named = nullptr;
        // The dictionaries are nested from the outside in: named objects, "KoYbq",
        // "KoYbqLayerManager", and then the record "TreeState". Each is put into its open parent
        // before it takes an entry itself.
        ASSERT_EQ(kodbOpenKoDbObject(named, database->namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        auto* outer = new KoDbDictionary;
        KoDbObjectId id;
        ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"KoYbq", outer, id), Tarn::eOk);
        auto* inner = new KoDbDictionary;
        ASSERT_EQ(outer->setAt(u"KoYbqLayerManager", inner, id), Tarn::eOk);
        auto* record = new KoYbqBinRecord;
        const std::vector<std::uint8_t> bytes = kodb::tree::writeTree(root);
        ASSERT_EQ(record->setBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size())), Tarn::eOk);
        ASSERT_EQ(inner->setAt(u"TreeState", record, id), Tarn::eOk);
        if (stamped) {
            ASSERT_TRUE(registerAppID(database.get(), u"TARN"));
            resbuf* stamp = koutBuildList(1001, u"TARN", 1000, u"This space intentionally left blank.", RTNONE);
            ASSERT_EQ(record->setXData(stamp), Tarn::eOk);
            (void)koutRelRb(stamp);
        }
        // Closes from the innermost object outwards. The casts give the braced list a single
        // element type.
        for (KoDbObject* object : {static_cast<KoDbObject*>(record), static_cast<KoDbObject*>(inner),
                                   static_cast<KoDbObject*>(outer), named})
            ASSERT_EQ(object->close(), Tarn::eOk);
    }
};

TEST_F(StoredFilters, OldRecordsAreWrittenAndAChangedOneReplacesItsFilter)
{
    KoLyLayerFilter* current = nullptr;
    std::unique_ptr<KoLyLayerFilter> root = tree(current);
    auto* walls = new KoLyLayerFilter;
    ASSERT_EQ(walls->setName(u"Walls"), Tarn::eOk);
    ASSERT_EQ(walls->setFilterExpression(u"NAME == \"W*\""), Tarn::eOk);
    ASSERT_EQ(root->addNested(walls), Tarn::eOk);
    // Inner has no expression. It is here to show later that a replaced filter hands its nested
    // filters on.
    auto* inner = new KoLyLayerFilter;
    ASSERT_EQ(inner->setName(u"Inner"), Tarn::eOk);
    ASSERT_EQ(walls->addNested(inner), Tarn::eOk);
    // Storing also writes an old record for Walls, which the second half of this test looks up and
    // changes. The null argument means that no filter is current.
    ASSERT_EQ(kolyGetLayerFilterManager(database.get())->setFilterTree(root.get(), nullptr), Tarn::eOk);

    // Read back unchanged: the stamped old record gives way to the stored filter.
    std::unique_ptr<KoLyLayerFilter> again = tree(current);
    // Walls and the three built-in filters make four. Had the old record been imported as well,
    // there would be five.
    ASSERT_EQ(again->getNestedFilters().length(), 4);
    // The text has the spelling that was set and not that of an import, so it came from the stored
    // filter.
    EXPECT_EQ(std::u16string(again->getNestedFilters()[0]->filterExpression()), u"NAME == \"W*\"");

    // Another program changed the old record (and dropped the stamp): it replaces the filter, keeping the nested one.
    KoDbObject* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table,
                                 kodb::headerOf(database.get()).filedObject(KoDbHeader::FiledObject::kLayerTable),
                                 KoDb::kForRead),
              Tarn::eOk);
    KoDbObject* extension = nullptr;
    // The old records are found through the layer table: its extension dictionary holds
    // "TARN_LAYERFILTERS", which holds one record per filter name.
    ASSERT_EQ(kodbOpenKoDbObject(extension, table->extensionDictionary(), KoDb::kForRead), Tarn::eOk);
    KoDbObjectId legacyId;
    ASSERT_EQ(KoDbDictionary::cast(extension)->getAt(u"TARN_LAYERFILTERS", legacyId), Tarn::eOk);
    ASSERT_EQ(extension->close(), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    KoDbObject* legacy = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(legacy, legacyId, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId recordId;
    ASSERT_EQ(KoDbDictionary::cast(legacy)->getAt(u"Walls", recordId), Tarn::eOk);
    ASSERT_EQ(legacy->close(), Tarn::eOk);
    KoDbObject* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, recordId, KoDb::kForWrite), Tarn::eOk);
    // The name stays Walls, since it ties the old record to the filter; only the pattern changes,
    // from W* to X*.
    Chain changed(legacyRecord(u"Walls", u"X*", 0));
    ASSERT_EQ(KoDbXrecord::cast(record)->setFromRbChain(*changed.head), Tarn::eOk);
    // An application name with no data after it removes that application's extended data from the
    // object.
    resbuf* noStamp = koutBuildList(1001, u"TARN", RTNONE);
    ASSERT_EQ(record->setXData(noStamp), Tarn::eOk);
    (void)koutRelRb(noStamp);
    // The record is open for writing up to here, so it is closed before the tree is read again.
    ASSERT_EQ(record->close(), Tarn::eOk);
    std::unique_ptr<KoLyLayerFilter> third = tree(current);
    KoLyLayerFilter* replaced = third->getNestedFilters()[0];
    // The spelling without a space shows that the text was imported from the changed old record.
    // The replacement also took the first place, where the old Walls stood.
    EXPECT_EQ(std::u16string(replaced->filterExpression()), u"( NAME== \"X*\" )");
    ASSERT_EQ(replaced->getNestedFilters().length(), 1);
    EXPECT_EQ(std::u16string(replaced->getNestedFilters()[0]->name()), u"Inner");
}

TEST_F(StoredFilters, TheAddOnsTreeMergesIntoTheFilterTree)
{
    Node nodes(NodeKind::all);
    nodes.children.push_back(std::make_unique<Node>(NodeKind::user));
    nodes.children.back()->name = u"Doors";
    // The table has no layer called Missing. The group built from this node simply leaves that
    // name out, so one id is expected below.
    nodes.children.back()->layerNames = {u"A", u"Missing"};
    nodes.children.push_back(std::make_unique<Node>(NodeKind::filter));
    nodes.children.back()->name = u"Sorted";
    nodes.children.back()->settings = std::make_unique<kodb::tree::SortFilterSettings>();
    nodes.children.back()->settings->noSortOrder = 0;
    storeTree(nodes, false);

    KoLyLayerFilter* current = nullptr;
    std::unique_ptr<KoLyLayerFilter> root = tree(current);
    // The add-on's nodes come first and in their own order; filters that the root generates may
    // follow, hence the lower bound.
    ASSERT_GE(root->getNestedFilters().length(), 2);
    // The cast gives null for a filter that is not a group, so it is checked before the ids are
    // read.
    auto* doors = KoLyLayerGroup::cast(root->getNestedFilters()[0]);
    ASSERT_NE(doors, nullptr);
    ASSERT_EQ(doors->layerIds().length(), 1);
    EXPECT_EQ(doors->layerIds()[0], layerA);
    // The sorted node has no filter class here: a proxy keeps it, and it is written back.
    KoLyLayerFilter* sorted = root->getNestedFilters()[1];
    EXPECT_TRUE(sorted->isProxy());
    EXPECT_EQ(std::u16string(sorted->name()), u"Sorted");
    ASSERT_EQ(kolyGetLayerFilterManager(database.get())->setFilterTree(root.get(), nullptr), Tarn::eOk);

    // Now the tree is this program's own: the stored filters prevail and nothing comes twice.
    std::unique_ptr<KoLyLayerFilter> again = tree(current);
    // Counts groups at the top level. The only one is Doors; if the add-on's tree were merged a
    // second time over the stored filters, the count would be 2.
    int groups = 0;
    for (int i = 0; i < again->getNestedFilters().length(); ++i)
        groups += KoLyLayerGroup::cast(again->getNestedFilters()[i]) ? 1 : 0;
    EXPECT_EQ(groups, 1);
    // Storing the filters leaves the add-on's tree in the drawing and does not merely take it
    // over.
    EXPECT_TRUE(kodb::tree::treePresent(database.get()));
}

TEST_F(StoredFilters, AnAddOnsTreeUpdatesItsFiltersButNotOnesTheOldRecordsReplaced)
{
    KoLyLayerFilter* current = nullptr;
    std::unique_ptr<KoLyLayerFilter> root = tree(current);
    // Both filters start out alike. Their ways part below: only the old record of Walls is
    // changed.
    for (const auto& [name, expression] :
         {std::pair{u"Walls", u"NAME == \"W*\""}, std::pair{u"Doors", u"NAME == \"D*\""}}) {
        auto* filter = new KoLyLayerFilter;
        ASSERT_EQ(filter->setName(name), Tarn::eOk);
        ASSERT_EQ(filter->setFilterExpression(expression), Tarn::eOk);
        ASSERT_EQ(root->addNested(filter), Tarn::eOk);
    }
    ASSERT_EQ(kolyGetLayerFilterManager(database.get())->setFilterTree(root.get(), nullptr), Tarn::eOk);

    // Another program changed the old record of Walls, so the old record replaces that filter.
    KoDbObjectId legacyId;
    {
        // The pointers close their objects at the end of the block, so the ids are declared
        // outside it and outlive them.
        KoDbObjectPointer<KoDbObject> table(
            kodb::headerOf(database.get()).filedObject(KoDbHeader::FiledObject::kLayerTable), KoDb::kForRead);
        ASSERT_EQ(table.status(), Tarn::eOk);
        KoDbObjectPointer<KoDbDictionary> extension(table->extensionDictionary(), KoDb::kForRead);
        ASSERT_EQ(extension.status(), Tarn::eOk);
        ASSERT_EQ(extension->getAt(u"TARN_LAYERFILTERS", legacyId), Tarn::eOk);
    }
    KoDbObjectId recordId;
    {
        KoDbObjectPointer<KoDbDictionary> legacy(legacyId, KoDb::kForRead);
        ASSERT_EQ(legacy->getAt(u"Walls", recordId), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbXrecord> record(recordId, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        // The old record of Doors keeps its stamp, so it does not compete with the add-on's tree
        // later on.
        Chain changed(legacyRecord(u"Walls", u"X*", 0));
        ASSERT_EQ(record->setFromRbChain(*changed.head), Tarn::eOk);
        resbuf* noStamp = koutBuildList(1001, u"TARN", RTNONE);
        ASSERT_EQ(record->setXData(noStamp), Tarn::eOk);
        (void)koutRelRb(noStamp);
    }

    // The add-on's own tree (no stamp) names both filters.
    Node nodes(NodeKind::all);
    // Q* and E* occur nowhere else in this test, and neither does X*, so each expression found in
    // the merged tree tells which stored form supplied it.
    for (const auto& [name, pattern] : {std::pair{u"Walls", u"Q*"}, std::pair{u"Doors", u"E*"}}) {
        nodes.children.push_back(std::make_unique<Node>(NodeKind::filter));
        nodes.children.back()->name = name;
        nodes.children.back()->settings = std::make_unique<kodb::tree::SortFilterSettings>();
        // The pattern is meant to count, so the setting for all names is switched off along with
        // it.
        nodes.children.back()->settings->allNames = 0;
        nodes.children.back()->settings->namePattern = pattern;
    }
    storeTree(nodes, false);

    std::unique_ptr<KoLyLayerFilter> merged = tree(current);
    // Searches the top level only and gives the first filter of that name, or null. The result
    // points into merged, which must stay as it is while the pointers are in use.
    auto find = [&](std::u16string_view name) -> const KoLyLayerFilter* {
        for (int i = 0; i < merged->getNestedFilters().length(); ++i)
            if (name == merged->getNestedFilters()[i]->name())
                return merged->getNestedFilters()[i];
        return nullptr;
    };
    const KoLyLayerFilter* walls = find(u"Walls");
    const KoLyLayerFilter* doors = find(u"Doors");
    // Walls was already replaced by its old record, so the add-on's version does not overwrite it
    // but joins the tree under a prefixed name.
    const KoLyLayerFilter* second = find(u"YBQ_Walls");
    ASSERT_NE(walls, nullptr);
    ASSERT_NE(doors, nullptr);
    ASSERT_NE(second, nullptr);
    // Three origins side by side: Walls has the spelling and pattern of the old record, while
    // Doors and YBQ_Walls have those of the add-on's nodes.
    EXPECT_EQ(std::u16string(walls->filterExpression()), u"( NAME== \"X*\" )");
    EXPECT_EQ(std::u16string(doors->filterExpression()), u"( NAME == \"E*\" )");
    EXPECT_EQ(std::u16string(second->filterExpression()), u"( NAME == \"Q*\" )");
}

// The names of the stored filters down the chain that starts at the top-level record of the given name, taking the
// first record of each dictionary below it.
std::vector<std::u16string> storedChain(KoDbDatabase* database, std::u16string_view first)
{
    std::vector<std::u16string> names;
    // The object whose nested filters are looked up next: first the layer table, then the record
    // found on each level.
    KoDbObjectId owner = kodb::headerOf(database).filedObject(KoDbHeader::FiledObject::kLayerTable);
    // The loop has no condition of its own; it returns where an object has no further dictionary
    // or no matching record. It therefore needs a drawing whose nesting ends, and the looped one
    // below is not given to it.
    for (bool atTop = true;;) {
        KoDbObjectPointer<KoDbObject> object(owner, KoDb::kForRead);
        if (object.status() != Tarn::eOk || object->extensionDictionary().isNull())
            return names;
        KoDbObjectPointer<KoDbDictionary> extension(object->extensionDictionary(), KoDb::kForRead);
        KoDbObjectId filtersId;
        if (extension.status() != Tarn::eOk || extension->getAt(u"KOLYDICTIONARY", filtersId) != Tarn::eOk)
            return names;
        KoDbObjectPointer<KoDbDictionary> filters(filtersId, KoDb::kForRead);
        std::unique_ptr<KoDbDictionaryIterator> entries(filters->newIterator());
        // Cleared before the scan, so that a null id afterwards means nothing matched on this
        // level.
        owner.setNull();
        for (; entries && !entries->done(); entries->next()) {
            KoDbObjectPointer<KoDbXrecord> record(entries->objectId(), KoDb::kForRead);
            resbuf* raw = nullptr;
            if (record.status() != Tarn::eOk || record->rbChain(&raw) != Tarn::eOk) {
                (void)koutRelRb(raw);
                // A record that cannot be read is passed over; the remaining entries are still
                // looked at.
                continue;
            }
            Chain chain(raw);
            // Code 300 holds the name. At the top it must equal first, deeper down the first name
            // found is taken. Once owner is set this loop does nothing for the entries that
            // remain, so one record is taken per level.
            for (const resbuf* item = chain.head; item && owner.isNull(); item = item->rbnext)
                if (item->restype == 300 && (!atTop || first == item->resval.rstring)) {
                    names.emplace_back(item->resval.rstring);
                    owner = entries->objectId();
                }
        }
        atTop = false;
        if (owner.isNull())
            return names;
    }
}

// Stores filters as another program may, each the only one below the one before: "Level 1" to "Level <depth>".
void forgeNested(KoDbDatabase* database, int depth, std::vector<std::u16string>& names,
                 std::vector<KoDbObjectId>& records)
{
    KoDbObjectId owner = kodb::headerOf(database).filedObject(KoDbHeader::FiledObject::kLayerTable);
    for (int level = 1; level <= depth; ++level) {
        const std::string digits = std::to_string(level);
        // Decimal digits are ASCII, so widening them one by one gives valid UTF-16.
        names.push_back(u"Level " + std::u16string(digits.begin(), digits.end()));
        // Opened for writing because it is about to receive an extension dictionary.
        KoDbObjectPointer<KoDbObject> object(owner, KoDb::kForWrite);
        ASSERT_EQ(object.status(), Tarn::eOk);
        ASSERT_EQ(object->createExtensionDictionary(), Tarn::eOk);
        KoDbObjectPointer<KoDbDictionary> extension(object->extensionDictionary(), KoDb::kForWrite);
        ASSERT_EQ(extension.status(), Tarn::eOk);
        auto* filters = new KoDbDictionary;
        KoDbObjectId id;
        ASSERT_EQ(extension->setAt(u"KOLYDICTIONARY", filters, id), Tarn::eOk);
        auto* record = new KoDbXrecord;
        Chain chain(koutBuildList(1, u"KoLyLayerFilter", 90, 1, 300, names.back().c_str(), RTNONE));
        ASSERT_EQ(record->setFromRbChain(*chain.head), Tarn::eOk);
        // The key "*" asks for a name made up by the dictionary. The new id goes straight into
        // owner, so the next round hangs its filter below this record.
        ASSERT_EQ(filters->setAt(u"*", record, owner), Tarn::eOk);
        records.push_back(owner);
        ASSERT_EQ(record->close(), Tarn::eOk);
        ASSERT_EQ(filters->close(), Tarn::eOk);
    }
}

// Marking the current filter walks every stored level, also those nested deeper than a read goes (as deep as would
// exhaust the stack of a walk that recursed), and ends when a damaged drawing nests the dictionaries in a loop.
constexpr int kDeepestWalk = 30'000;
TEST_F(StoredFilters, TheCurrentMarkReachesEveryLevelAndALoopEnds)
{
    std::vector<std::u16string> names;
    std::vector<KoDbObjectId> records;
    // An ASSERT inside the helper leaves only the helper; this wrapper makes its failure end the
    // test too.
    ASSERT_NO_FATAL_FAILURE(forgeNested(database.get(), kDeepestWalk, names, records));
    {
        // The deepest record's dictionary of nested filters holds the first record again.
        KoDbObjectPointer<KoDbXrecord> last(records.back(), KoDb::kForWrite);
        ASSERT_EQ(last->createExtensionDictionary(), Tarn::eOk);
        KoDbObjectPointer<KoDbDictionary> extension(last->extensionDictionary(), KoDb::kForWrite);
        auto* loop = new KoDbDictionary;
        KoDbObjectId id;
        ASSERT_EQ(extension->setAt(u"KOLYDICTIONARY", loop, id), Tarn::eOk);
        KoDbObjectPointer<KoDbXrecord> first(records.front(), KoDb::kForWrite);
        // The first record is already in the drawing, so this adds a second dictionary entry for
        // it and not a copy, which closes the loop.
        ASSERT_EQ(loop->setAt(u"*", first.object(), id), Tarn::eOk);
        ASSERT_EQ(loop->close(), Tarn::eOk);
    }
    // This filter comes from no stored tree and has just a name, so the record can be found by
    // that name alone.
    KoLyLayerFilter deepest;
    ASSERT_EQ(deepest.setName(names.back().c_str()), Tarn::eOk);
    EXPECT_EQ(kolyGetLayerFilterManager(database.get())->setCurrentFilter(&deepest), Tarn::eOk);
    KoDbObjectPointer<KoDbXrecord> last(records.back(), KoDb::kForRead);
    resbuf* raw = nullptr;
    ASSERT_EQ(last->rbChain(&raw), Tarn::eOk);
    Chain chain(raw);
    ASSERT_NE(chain.head, nullptr);
    // The mark is put in front of the record's other items; the forged record began with code 1.
    EXPECT_EQ(chain.head->restype, 290) << "the mark went to the deepest record";
}

// Another program may nest stored filters deeper than a read goes. The levels the read left out stay in the drawing
// when the tree is stored again, below the filter they hung from.
TEST_F(StoredFilters, RecordsNestedDeeperThanTheReadGoesStayWhenTheTreeIsStored)
{
    std::vector<std::u16string> forged;
    std::vector<KoDbObjectId> records;
    // 70 levels are six more than the 64 a read returns, as counted below.
    ASSERT_NO_FATAL_FAILURE(forgeNested(database.get(), 70, forged, records));
    // Confirms that the forged records can be followed before any store touches them; otherwise
    // the later comparisons would prove little.
    ASSERT_EQ(storedChain(database.get(), u"Level 1"), forged);

    // The second round reads what the first one stored, so the six lower levels must survive being
    // left out twice.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        KoLyLayerFilter* current = nullptr;
        std::unique_ptr<KoLyLayerFilter> root = tree(current);
        int read = 0;
        // Goes down one level at a time to the stored child whose name begins with "Level".
        // Generated filters and the added one are passed over, and a level without such a child
        // ends the count.
        for (const KoLyLayerFilter* level = root.get();;) {
            const KoLyLayerFilter* next = nullptr;
            for (int i = 0; i < level->getNestedFilters().length(); ++i)
                if (!level->getNestedFilters()[i]->dynamicallyGenerated() &&
                    std::u16string_view(level->getNestedFilters()[i]->name()).starts_with(u"Level"))
                    next = level->getNestedFilters()[i];
            if (!next)
                break;
            ++read;
            level = next;
        }
        EXPECT_EQ(read, 64);
        auto* added = new KoLyLayerFilter;
        ASSERT_EQ(added->setName(round == 0 ? u"Added" : u"Added again"), Tarn::eOk);
        ASSERT_EQ(root->addNested(added), Tarn::eOk);
        ASSERT_EQ(kolyGetLayerFilterManager(database.get())->setFilterTree(root.get(), nullptr), Tarn::eOk);
        EXPECT_EQ(storedChain(database.get(), u"Level 1"), forged);
        // The added filter has nothing below it: the levels left out must not end up under another
        // filter.
        EXPECT_EQ(storedChain(database.get(), u"Added"), std::vector<std::u16string>{u"Added"});
    }

    // A host may keep the tree it read and store it again after more edits: the levels left out go on with it.
    KoLyLayerFilter* current = nullptr;
    std::unique_ptr<KoLyLayerFilter> root = tree(current);
    // The same tree is stored twice without being read again, so the first store must not use up
    // what the tree remembers of the levels it left out.
    for (int store = 0; store < 2; ++store) {
        SCOPED_TRACE(store);
        ASSERT_EQ(kolyGetLayerFilterManager(database.get())->setFilterTree(root.get(), nullptr), Tarn::eOk);
        EXPECT_EQ(storedChain(database.get(), u"Level 1"), forged);
    }
}

} // namespace
