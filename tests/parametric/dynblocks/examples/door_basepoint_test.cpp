#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/point_parameters.h>

#include "parametric/dynblocks/door_drawing.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using namespace kodb::test;

// The door with a base point that a move action carries along with the door's width: the block's origin follows
// the stretched edge.
struct DoorWithBasePoint : DoorDrawing
{
    DoorWithBasePoint()
    {
        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForRead), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
        std::uint32_t widthNode = 0;
        KoArray<std::uint32_t> nodes;
        EXPECT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
        for (int i = 0; i < nodes.length(); ++i) {
            KoDbObject* node = nullptr;
            if (graph->getNode(nodes[i], KoDb::kForRead, node) != Tarn::eOk)
                continue;
            if (KoDbBlockLinearParameter::cast(node))
                widthNode = nodes[i];
            (void)node->close();
        }
        auto* origin = new KoDbBlockBasepointParameter;
        std::uint32_t originNode = 0;
        EXPECT_EQ(graph->addNode(origin, originNode), Tarn::eOk);
        EXPECT_EQ(origin->setName(u"Origin"), Tarn::eOk);
        const KoDbObjectId originId = origin->objectId();
        EXPECT_EQ(origin->close(), Tarn::eOk);
        auto* carry = new KoDbBlockMoveAction(u"Carry", KoGePoint3d(0, 30, 0));
        std::uint32_t carryNode = 0;
        EXPECT_EQ(graph->addNode(carry, carryNode), Tarn::eOk);
        const KoDbObjectId carryId = carry->objectId();
        EXPECT_EQ(carry->close(), Tarn::eOk);
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);

        EXPECT_EQ(kodbOpenKoDbObject(carry, carryId, KoDb::kForWrite), Tarn::eOk);
        KoDbObjectIdArray selection;
        selection.append(originId);
        EXPECT_EQ(carry->setSelectionSet(selection), Tarn::eOk);
        EXPECT_EQ(carry->connectTo(u"DeltaX", widthNode, u"EndXDelta"), Tarn::eOk);
        EXPECT_EQ(carry->connectTo(u"DeltaY", widthNode, u"EndYDelta"), Tarn::eOk);
        EXPECT_EQ(carry->close(), Tarn::eOk);
    }
};

KoGePoint3d positionOf(KoDbObjectId reference)
{
    KoDbBlockReference* shown = nullptr;
    if (kodbOpenKoDbObject(shown, reference, KoDb::kForRead) != Tarn::eOk)
        return {};
    const KoGePoint3d position = shown->position();
    (void)shown->close();
    return position;
}

// The representation's origin moves to the base point and the reference moves the same way, so that on the drawing
// only the stretched edge has moved.
TEST(DoorBasePoint, TheOriginFollowsTheBasePointAndTheDoorStaysInPlace)
{
    DoorWithBasePoint door;
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
    const KoGePoint3d position = positionOf(door.reference);
    EXPECT_DOUBLE_EQ(position.x, 4.0);
    EXPECT_DOUBLE_EQ(position.y, 0.0);
    EXPECT_DOUBLE_EQ(shownWidth(door.reference, true), -4.0);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 10.0);
}

// In a turned reference the reference moves by the base point's shift turned with it, while the block's entities
// move back by the shift itself: the hinge stays where it was on the drawing.
TEST(DoorBasePoint, ATurnedReferenceMovesByTheTurnedShift)
{
    DoorWithBasePoint door;
    {
        KoDbBlockReference* turned = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(turned, door.reference, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(turned->setRotation(std::numbers::pi / 2), Tarn::eOk);
        ASSERT_EQ(turned->close(), Tarn::eOk);
    }
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
    const KoGePoint3d position = positionOf(door.reference);
    EXPECT_NEAR(position.x, 0.0, 1e-9);
    EXPECT_NEAR(position.y, 4.0, 1e-9);
    EXPECT_DOUBLE_EQ(shownWidth(door.reference, true), -4.0);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 10.0);
    // The hinge, at x -4 in the block, lies at the reference's position turned back by the block's x: the origin.
    KoDbBlockReference* shown = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(shown, door.reference, KoDb::kForRead), Tarn::eOk);
    const KoGePoint3d hinge = KoGePoint3d(-4, 0, 0).transformBy(shown->blockTransform());
    ASSERT_EQ(shown->close(), Tarn::eOk);
    EXPECT_NEAR(hinge.x, 0.0, 1e-9);
    EXPECT_NEAR(hinge.y, 0.0, 1e-9);
}

} // namespace
