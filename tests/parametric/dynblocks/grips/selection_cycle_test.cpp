#include <kodb/parametric/dynblocks/block_action.h>

#include "parametric/dynblocks/door_drawing.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test;

// The door's stretch and flip actions, and a polar stretch added beside them, by their object ids.
struct DoorActions : DoorDrawing
{
    KoDbObjectId stretch;
    KoDbObjectId mirror;
    KoDbObjectId polar;

    DoorActions()
    {
        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForRead), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
        KoArray<std::uint32_t> nodes;
        EXPECT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
        for (int i = 0; i < nodes.length(); ++i) {
            KoDbObject* node = nullptr;
            if (graph->getNode(nodes[i], KoDb::kForRead, node) != Tarn::eOk)
                continue;
            if (KoDbBlockStretchAction::cast(node))
                stretch = node->objectId();
            if (KoDbBlockFlipAction::cast(node))
                mirror = node->objectId();
            (void)node->close();
        }
        auto* turn = new KoDbBlockPolarStretchAction(u"Turn", KoGePoint3d(0, 30, 0));
        std::uint32_t turnNode = 0;
        EXPECT_EQ(graph->addNode(turn, turnNode), Tarn::eOk);
        polar = turn->objectId();
        EXPECT_EQ(turn->close(), Tarn::eOk);
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
    }
};

KoDbObjectIdArray selectionOf(KoDbObjectId actionId)
{
    KoDbBlockAction* action = nullptr;
    if (kodbOpenKoDbObject(action, actionId, KoDb::kForRead) != Tarn::eOk)
        return {};
    KoDbObjectIdArray selection = action->selectionSet();
    (void)action->close();
    return selection;
}

Tarn::ErrorStatus select(KoDbObjectId actionId, KoDbObjectId other)
{
    KoDbBlockAction* action = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(action, actionId, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectIdArray selection = action->selectionSet();
    selection.append(other);
    status = action->setSelectionSet(selection);
    (void)action->close();
    return status;
}

// An action that selects another is evaluated before it; a selection that would make the two wait on each other is
// refused, and the earlier selection stays.
TEST(SelectionCycles, ASelectionThatClosesACycleIsRefusedAndTheOldOneStays)
{
    DoorActions door;
    // The flip carries the stretch, so the stretch cannot carry the flip.
    const KoDbObjectIdArray before = selectionOf(door.stretch);
    EXPECT_EQ(select(door.stretch, door.mirror), Tarn::eGraphCyclesFound);
    EXPECT_EQ(selectionOf(door.stretch), before);
    // The door still evaluates: the width stretches it.
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 14.0);

    // The same holds for what a polar stretch only turns.
    ASSERT_EQ(select(door.mirror, door.polar), Tarn::eOk);
    KoDbBlockPolarStretchAction* polar = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(polar, door.polar, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectIdArray turned;
    turned.append(door.stretch);
    ASSERT_EQ(polar->setRotateOnlySelectionSet(turned), Tarn::eOk);
    const KoDbObjectIdArray elements = polar->rotateOnlyElementSelectionIds();
    ASSERT_EQ(elements.length(), 1);
    EXPECT_EQ(elements[0], door.stretch);
    turned.append(door.mirror);
    EXPECT_EQ(polar->setRotateOnlySelectionSet(turned), Tarn::eGraphCyclesFound);
    EXPECT_EQ(polar->rotateOnlySelectionSet().length(), 1);
    EXPECT_EQ(polar->rotateOnlyElementSelectionSet().length(), 1);
    ASSERT_EQ(polar->close(), Tarn::eOk);
}

} // namespace
