// A definition's graph that holds a node of every kind of parameter, action and grip keeps each node, of its class
// and with the fields it files, through a drawing file of every version, an insert, a block inserted under another
// name, a written-out copy and the exchange file.

#include <kodb/blocks/records/block_table.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_iterator.h>
#include <kodb/runtime/classes/rx_system.h>

#include "parametric/dynblocks/door_drawing.h"
#include "support/filer_bits.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;

struct Node
{
    std::u16string className;
    std::vector<std::uint8_t> fields;
    std::uint32_t alertState = 0;
};

using Nodes = std::map<std::uint32_t, Node>;

constexpr const char16_t* kKindsBlock = u"Kinds";

// The nodes of the graph of the named block of the drawing, by node id; empty when there is none.
Nodes nodesOf(KoDbDatabase& database, const char16_t* blockName)
{
    Nodes nodes;
    KoDbBlockTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return nodes;
    KoDbObjectId id;
    const Tarn::ErrorStatus found = table->getAt(blockName, id);
    EXPECT_EQ(table->close(), Tarn::eOk);
    EXPECT_EQ(found, Tarn::eOk);
    KoDbBlockTableRecord* record = nullptr;
    if (found != Tarn::eOk || kodbOpenKoDbObject(record, id, KoDb::kForRead) != Tarn::eOk)
        return nodes;
    KoDbEvalGraph* graph = nullptr;
    const Tarn::ErrorStatus got = KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForRead);
    EXPECT_EQ(record->close(), Tarn::eOk);
    EXPECT_EQ(got, Tarn::eOk);
    if (got != Tarn::eOk)
        return nodes;
    KoArray<std::uint32_t> all;
    EXPECT_EQ(graph->getAllNodes(all), Tarn::eOk);
    for (int i = 0; i < all.length(); ++i) {
        KoDbObject* node = nullptr;
        if (graph->getNode(all[i], KoDb::kForRead, node) != Tarn::eOk) {
            ADD_FAILURE() << "node " << all[i] << " does not open";
            continue;
        }
        const auto* element = KoDbBlockElement::cast(node);
        nodes[all[i]] = Node{node->isA()->name(), ownFields(*node), element ? element->alertState() : 0};
        EXPECT_EQ(node->close(), Tarn::eOk);
    }
    EXPECT_EQ(graph->close(), Tarn::eOk);
    return nodes;
}

// The door's drawing with a block "Kinds" whose graph holds one node of every class of block element that can be
// made: each parameter, action and grip.
struct KindsDrawing : DoorDrawing
{
    std::vector<std::u16string> classes;

    KindsDrawing()
    {
        const KoDbObjectId kinds = addBlock(database, kKindsBlock);
        appendToBlock(kinds, new KoDbLine({0, 0, 0}, {10, 0, 0}));
        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, kinds, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbEvalGraph::createGraph(record, kDoorGraphKey), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
        std::unique_ptr<KoRxDictionaryIterator> it(korxSysClasses()->newIterator());
        for (; !it->done(); it->next()) {
            KoRxClass* aClass = KoRxClass::cast(it->object());
            if (!aClass || !aClass->isDerivedFrom(KoDbBlockElement::desc()))
                continue;
            KoRxObject* made = aClass->create();
            auto* element = KoDbBlockElement::cast(made);
            if (!element) {
                delete made;
                continue;
            }
            // A drawing file keeps only whether the current visibility state's index is other than 0: a
            // state of its own, current, is one that it keeps.
            if (auto* visibility = KoDbBlockVisibilityParameter::cast(element)) {
                KoDbObjectIdArray none;
                EXPECT_EQ(visibility->setVisibilityState(0, u"Only", none, none), Tarn::eOk);
                EXPECT_EQ(visibility->setCurrentVisibilityState(0), Tarn::eOk);
            }
            std::uint32_t node = 0;
            EXPECT_EQ(graph->addNode(element, node), Tarn::eOk) << classes.size();
            EXPECT_EQ(element->close(), Tarn::eOk);
            classes.emplace_back(aClass->name());
        }
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        // A reference keeps the block in a written-out copy of the drawing.
        appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(30, 0, 0), kinds));
    }
};

// Each difference of two graphs' nodes, as a failure that names the node and its class.
void expectSameNodes(const Nodes& got, const Nodes& expected)
{
    EXPECT_EQ(got.size(), expected.size());
    for (const auto& [id, node] : expected) {
        const std::string name(node.className.begin(), node.className.end());
        const auto found = got.find(id);
        if (found == got.end()) {
            ADD_FAILURE() << "node " << id << " (" << name << ") is missing";
            continue;
        }
        EXPECT_EQ(found->second.className, node.className) << id;
        const auto& a = found->second.fields;
        const auto& b = node.fields;
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        EXPECT_EQ(a, b) << "node " << id << " (" << name << ") sizes " << a.size() << " " << b.size()
                        << " first difference at " << at;
    }
}

bool has(const std::vector<std::u16string>& classes, const char16_t* name)
{
    return std::find(classes.begin(), classes.end(), std::u16string(name)) != classes.end();
}

TEST(EveryKindTravels, EveryNodeKeepsItsClassAndFieldsThroughFilesInsertsAndWblocks)
{
    KindsDrawing drawing;
    // Parameters, actions and grips of each family are among them.
    for (const char16_t* name : {u"KoDbBlockLinearParameter",
                                 u"KoDbBlockPolarParameter",
                                 u"KoDbBlockXYParameter",
                                 u"KoDbBlockPointParameter",
                                 u"KoDbBlockRotationParameter",
                                 u"KoDbBlockFlipParameter",
                                 u"KoDbBlockAlignmentParameter",
                                 u"KoDbBlockVisibilityParameter",
                                 u"KoDbBlockLookupParameter",
                                 u"KoDbBlockBasepointParameter",
                                 u"KoDbBlockMoveAction",
                                 u"KoDbBlockStretchAction",
                                 u"KoDbBlockPolarStretchAction",
                                 u"KoDbBlockRotateAction",
                                 u"KoDbBlockScaleAction",
                                 u"KoDbBlockFlipAction",
                                 u"KoDbBlockArrayAction",
                                 u"KoDbBlockLookupAction",
                                 u"KoDbBlockLinearGrip",
                                 u"KoDbBlockPolarGrip",
                                 u"KoDbBlockXYGrip",
                                 u"KoDbBlockRotationGrip",
                                 u"KoDbBlockFlipGrip",
                                 u"KoDbBlockAlignmentGrip",
                                 u"KoDbBlockVisibilityGrip",
                                 u"KoDbBlockLookupGrip"})
        EXPECT_TRUE(has(drawing.classes, name)) << std::string(name, name + std::char_traits<char16_t>::length(name));
    const Nodes written = nodesOf(drawing.database, kKindsBlock);
    // Parameters bring grips of their own beside those added.
    std::vector<std::u16string> filed;
    for (const auto& [id, node] : written)
        filed.push_back(node.className);
    for (const std::u16string& name : drawing.classes)
        EXPECT_TRUE(has(filed, name.c_str())) << std::string(name.begin(), name.end());

    TempFolder folder;
    for (const int version : {21, 23, 25, 27}) {
        SCOPED_TRACE(version);
        const std::u16string name = folder.path("kinds" + std::to_string(version) + ".zsf").u16string();
        ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(version)), Tarn::eOk);
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
        expectSameNodes(nodesOf(read, kKindsBlock), written);
    }
    {
        // The exchange form keeps of an alert state only whether it is set: the nodes whose state is 0 or 1 come
        // back with their fields, among them the definition points that are still unset, which the smallest and
        // the largest doubles mark. Every node comes back of its class, and what comes back is kept by the next
        // exchange file.
        SCOPED_TRACE("exchange");
        const std::u16string first = folder.path("kinds.ztx").u16string();
        const std::u16string second = folder.path("again.ztx").u16string();
        ASSERT_EQ(drawing.database.ztxOut(first.c_str(), 16), Tarn::eOk);
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.ztxIn(first.c_str()), Tarn::eOk);
        const Nodes once = nodesOf(read, kKindsBlock);
        ASSERT_EQ(once.size(), written.size());
        Nodes kept, keptBack;
        for (const auto& [id, node] : written) {
            const auto found = once.find(id);
            ASSERT_NE(found, once.end()) << id;
            EXPECT_EQ(found->second.className, node.className) << id;
            if (node.alertState <= 1) {
                kept[id] = node;
                keptBack[id] = found->second;
            }
        }
        EXPECT_GE(kept.size(), 10u);
        expectSameNodes(keptBack, kept);
        ASSERT_EQ(read.ztxOut(second.c_str(), 16), Tarn::eOk);
        KoDbDatabase again(false, true);
        ASSERT_EQ(again.ztxIn(second.c_str()), Tarn::eOk);
        expectSameNodes(nodesOf(again, kKindsBlock), once);
    }
    {
        SCOPED_TRACE("inserted");
        KoDbDatabase inserted{true, true};
        ASSERT_EQ(inserted.insert(KoGeMatrix3d(), &drawing.database), Tarn::eOk);
        expectSameNodes(nodesOf(inserted, kKindsBlock), written);
    }
    {
        SCOPED_TRACE("inserted under another name");
        KoDbDatabase copy{true, true};
        KoDbObjectId block;
        ASSERT_EQ(copy.insert(block, kKindsBlock, u"Kinds copy", &drawing.database), Tarn::eOk);
        expectSameNodes(nodesOf(copy, u"Kinds copy"), written);
    }
    {
        SCOPED_TRACE("written out");
        KoDbDatabase* out = nullptr;
        ASSERT_EQ(drawing.database.wblock(out), Tarn::eOk);
        std::unique_ptr<KoDbDatabase> owned(out);
        expectSameNodes(nodesOf(*out, kKindsBlock), written);
    }
}

} // namespace
