// The copy of a definition's graph that a reference's context works on files every field as its source does.

#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/evaluation/eval_expr.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_iterator.h>
#include <kodb/runtime/classes/rx_system.h>

#include "parametric/dynblocks/door_drawing.h"
#include "support/filer_bits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;

std::u16string nameOf(const KoDbObject& object)
{
    return object.isA()->name();
}

// Every node of the door's graph, copied as a context copies it, files as its source in the definition does.
TEST(GraphCopy, EveryNodeOfADefinitionsCopyFilesAsItsSource)
{
    DoorDrawing door;
    KoDbBlockTableRecord* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, door.block, KoDb::kForRead), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    ASSERT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForRead), Tarn::eOk);
    (void)record->close();
    KoDbEvalGraph copy;
    ASSERT_EQ(copy.copyFrom(graph), Tarn::eOk);
    KoArray<std::uint32_t> nodes;
    ASSERT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
    ASSERT_GE(nodes.length(), 8);
    std::vector<std::u16string> classes;
    for (int i = 0; i < nodes.length(); ++i) {
        KoDbObject* source = nullptr;
        KoDbObject* copied = nullptr;
        ASSERT_EQ(graph->getNode(nodes[i], KoDb::kForRead, source), Tarn::eOk);
        ASSERT_EQ(copy.getNode(nodes[i], KoDb::kForRead, copied), Tarn::eOk);
        ASSERT_NE(copied, source);
        EXPECT_EQ(copied->isA(), source->isA());
        EXPECT_EQ(ownFields(*copied), ownFields(*source))
            << std::string(nameOf(*source).begin(), nameOf(*source).end());
        classes.push_back(nameOf(*source));
        (void)source->close();
    }
    (void)graph->close();
    for (const char16_t* name : {u"KoDbBlockLinearParameter", u"KoDbBlockStretchAction", u"KoDbBlockLinearGrip",
                                 u"KoDbBlockFlipParameter", u"KoDbBlockFlipAction", u"KoDbBlockVisibilityParameter"})
        EXPECT_NE(std::find(classes.begin(), classes.end(), name), classes.end()) << std::u16string(name).size();
}

// The classes of nodes of dynamic blocks and of the evaluation itself.
bool blockOrEvaluationNode(const KoRxClass* aClass)
{
    const std::u16string name = aClass->name();
    return aClass->isDerivedFrom(KoDbBlockElement::desc()) || aClass->isDerivedFrom(KoDbBlockGripExpr::desc()) ||
           name == u"KoDbEvalExpr" || name == u"KoDbEvalConnectable" || name == u"KoDbFieldGraphNode";
}

// Every class of node of dynamic blocks and of the evaluation copies into a node that files as the one it was
// copied from.
TEST(GraphCopy, EveryRegisteredNodeClassCopiesAsItFiles)
{
    kodb::test::TestHost host;
    std::unique_ptr<KoRxDictionaryIterator> it(korxSysClasses()->newIterator());
    int copied = 0;
    for (; !it->done(); it->next()) {
        KoRxClass* aClass = KoRxClass::cast(it->object());
        if (!aClass || !blockOrEvaluationNode(aClass))
            continue;
        std::unique_ptr<KoRxObject> made(aClass->create());
        KoDbEvalExpr* source = KoDbEvalExpr::cast(made.get());
        if (!source)
            continue;
        std::unique_ptr<KoRxObject> clone(source->clone());
        KoDbEvalExpr* copy = KoDbEvalExpr::cast(clone.get());
        ASSERT_NE(copy, nullptr) << std::u16string(aClass->name()).size();
        EXPECT_EQ(copy->isA(), aClass);
        const std::u16string name = aClass->name();
        EXPECT_EQ(ownFields(*copy), ownFields(*source)) << std::string(name.begin(), name.end());
        ++copied;
    }
    EXPECT_GE(copied, 25);
}

} // namespace
