/*
 * Builds a door block whose rotation parameter drives a rotate action, then checks that the lines
 * a reference shows turn with its Angle property. TurningDoor adds both nodes to the graph that
 * its base has made, and the tests work on the reference inherited from that base. They read the
 * angle and the leftmost and rightmost x shown after a property change, a save and read, undo and
 * redo, a reset and a grip drag.
 */
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_action.h>

#include <kodb/database/entities/grip_data.h>
#include <kodb/database/undo/undo_controller.h>

#include "database/undo/undo_controller_imp.h"
#include "parametric/dynblocks/door_drawing.h"
#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using namespace kodb::test;

// The door with a rotation about its hinge corner that turns the whole door.
struct TurningDoor : DoorDrawing
{
    // Works in two passes: both nodes are added while the graph is open, then each object is
    // opened again by id and set up after graph and record are closed. The base constructor has
    // run by now, so `block` and the graph under kDoorGraphKey must already exist.
    TurningDoor()
    {
        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForRead), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
        auto* turn =
            new KoDbBlockRotationParameter(u"Turn", KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 0, 0));
        std::uint32_t turnNode = 0;
        EXPECT_EQ(graph->addNode(turn, turnNode), Tarn::eOk);
        // The id is taken while the object is open, because the pointer is not to be used after
        // close().
        const KoDbObjectId turnId = turn->objectId();
        EXPECT_EQ(turn->close(), Tarn::eOk);
        auto* rotate = new KoDbBlockRotateAction(u"Rotate", KoGePoint3d(0, 30, 0), KoGePoint3d(0, 0, 0));
        std::uint32_t rotateNode = 0;
        EXPECT_EQ(graph->addNode(rotate, rotateNode), Tarn::eOk);
        const KoDbObjectId rotateId = rotate->objectId();
        EXPECT_EQ(rotate->close(), Tarn::eOk);
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);

        EXPECT_EQ(kodbOpenKoDbObject(turn, turnId, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(turn->setNumberOfGrips(1), Tarn::eOk);
        EXPECT_EQ(turn->close(), Tarn::eOk);
        EXPECT_EQ(kodbOpenKoDbObject(rotate, rotateId, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(rotate->setDependent(false), Tarn::eOk);
        EXPECT_EQ(rotate->setBasePoint(KoGePoint3d(0, 0, 0)), Tarn::eOk);
        KoDbObjectIdArray all;
        for (const KoDbObjectId id : kodb::test::entityIds(block))
            all.append(id);
        EXPECT_EQ(rotate->setSelectionSet(all), Tarn::eOk);
        // The action takes the change of the angle, not the angle itself. The definition's angle
        // is 0, so an Angle of pi/2 arrives as a delta of pi/2. The link goes by node number, so
        // addNode must have filled turnNode first.
        EXPECT_EQ(rotate->connectTo(u"DeltaRotation", turnNode, u"AngleDelta"), Tarn::eOk);
        EXPECT_EQ(rotate->close(), Tarn::eOk);
    }
};

// A quarter turn counter-clockwise takes the door from the right of its hinge to above it.
TEST(DoorRotation, AnAngleTurnsTheDoorAboutItsHinge)
{
    TurningDoor door;
    EXPECT_NEAR(propertyValue(door.reference, u"Angle").real(), 0.0, 1e-12);
    ASSERT_EQ(setProperty(door.reference, u"Angle", KoDbEvalVariant(std::numbers::pi / 2)), Tarn::eOk);
    EXPECT_NEAR(propertyValue(door.reference, u"Angle").real(), std::numbers::pi / 2, 1e-9);
    // A quarter turn takes (x, y) to (-y, x). The leaf's corner (10, 20) goes to (-20, 10), so the
    // leftmost x is -20. The swing's end (0, -10) goes to (10, 0), so the rightmost x is still 10,
    // now from the swing and not the leaf.
    EXPECT_NEAR(shownWidth(door.reference, true), -20.0, 1e-9);
    EXPECT_NEAR(shownWidth(door.reference), 10.0, 1e-9);
    // Turned back, it is where it was.
    ASSERT_EQ(setProperty(door.reference, u"Angle", KoDbEvalVariant(0.0)), Tarn::eOk);
    EXPECT_NEAR(shownWidth(door.reference, true), 0.0, 1e-9);
    EXPECT_NEAR(shownWidth(door.reference), 10.0, 1e-9);
}

TEST(DoorRotation, ATurnedDoorIsReadBackTurnedAndTurnsOn)
{
    kodb::test::TempFolder folder;
    for (const int version : {25, 27, 0}) {
        SCOPED_TRACE(version);
        const bool exchange = version == 0;
        const std::u16string name = folder.path(exchange ? "turned.ztx" : "turned.zsf").u16string();
        {
            TurningDoor door;
            ASSERT_EQ(setProperty(door.reference, u"Angle", KoDbEvalVariant(std::numbers::pi / 2)), Tarn::eOk);
            ASSERT_EQ(exchange ? door.database.ztxOut(name.c_str(), 16)
                               : door.database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(version)),
                      Tarn::eOk);
        }
        kodb::test::TestHost host;
        KoDbDatabase read(false, true);
        ASSERT_EQ(exchange ? read.ztxIn(name.c_str()) : read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll),
                  Tarn::eOk);
        host.setWorkingDatabase(&read);
        const KoDbObjectId reference = firstReference(read);
        ASSERT_FALSE(reference.isNull());
        EXPECT_NEAR(propertyValue(reference, u"Angle").real(), std::numbers::pi / 2, 1e-9);
        EXPECT_NEAR(shownWidth(reference, true), -20.0, 1e-9);
        // A half turn takes (x, y) to (-x, -y): the leaf now spans x from -10 to 0 and the swing
        // stays on x = 0.
        ASSERT_EQ(setProperty(reference, u"Angle", KoDbEvalVariant(std::numbers::pi)), Tarn::eOk);
        EXPECT_NEAR(shownWidth(reference, true), -10.0, 1e-9);
        // `read` was declared after `host` and is destroyed before it, so the host lets go of it
        // first.
        host.setWorkingDatabase(nullptr);
    }
}

// A turn is one command that undo takes back and redo does again; a reset turns the door back to the definition's.
TEST(DoorRotation, ATurnIsUndoneRedoneAndReset)
{
    TurningDoor door;
    ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(door.database.undoController());
    // The mark opens a command, so undoCommand(1) below takes back the whole turn, the property
    // value together with the lines.
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(setProperty(door.reference, u"Angle", KoDbEvalVariant(std::numbers::pi / 2)), Tarn::eOk);
    const auto turned = [&] {
        EXPECT_NEAR(propertyValue(door.reference, u"Angle").real(), std::numbers::pi / 2, 1e-9);
        EXPECT_NEAR(shownWidth(door.reference, true), -20.0, 1e-9);
        EXPECT_NEAR(shownWidth(door.reference), 10.0, 1e-9);
    };
    const auto upright = [&] {
        EXPECT_NEAR(propertyValue(door.reference, u"Angle").real(), 0.0, 1e-9);
        EXPECT_NEAR(shownWidth(door.reference, true), 0.0, 1e-9);
        EXPECT_NEAR(shownWidth(door.reference), 10.0, 1e-9);
    };
    turned();
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    upright();
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    turned();
    ASSERT_EQ(KoDbDynBlockReference(door.reference).resetBlock(), Tarn::eOk);
    upright();
    // After the reset the reference shows the definition itself, not a copy that looks the same.
    EXPECT_EQ(shownBlock(door.reference), door.block);
}

// The turn's grip, dragged a quarter round its hinge, turns the door as the angle property does.
TEST(DoorRotation, DraggingTheTurnsGripTurnsTheDoor)
{
    TurningDoor door;
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForWrite), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(reference->getGripPoints(grips, 1.0, 8, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    // These pointers come out of the grip data, so the grips are deleted only after the move.
    KoArray<void*> moving;
    for (int i = 0; i < grips.length(); ++i) {
        const auto* record = static_cast<const KoDbSBAppData*>(grips[i]->appData());
        // `record` is read only for a grip that passes the flag test, since && stops at the first
        // false. Together the conditions must leave exactly one grip.
        if ((grips[i]->flags() & 4) != 0 && record->hasBasePoint && grips[i]->gripPoint().isEqualTo({10, 0, 0}))
            moving.append(grips[i]->appData());
    }
    ASSERT_EQ(moving.length(), 1);
    // The grip goes from (10, 0) to (0, 10), still 10 from the hinge, and the direction to it is
    // then pi/2.
    EXPECT_EQ(reference->moveGripPointsAt(moving, KoGeVector3d(-10, 10, 0), 0), Tarn::eOk);
    reference->gripStatus(2);
    ASSERT_EQ(reference->close(), Tarn::eOk);
    for (int i = 0; i < grips.length(); ++i)
        delete grips[i];
    EXPECT_NEAR(propertyValue(door.reference, u"Angle").real(), std::numbers::pi / 2, 1e-9);
    EXPECT_NEAR(shownWidth(door.reference, true), -20.0, 1e-9);
    EXPECT_NEAR(shownWidth(door.reference), 10.0, 1e-9);
}

} // namespace
