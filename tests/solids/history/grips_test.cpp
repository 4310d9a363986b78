/*
 * Drives the edit grips of box and wedge primitives and checks the sizes, placement, bodies and
 * dimensions that result. The fixture shares one box node, one viewport and one list of grips: a
 * test sets the view, asks for grips, then passes a grip's app data, not the grip itself, to the
 * move call. Later tests do the same through a history, where a move also hands out a new body,
 * and through a recorded solid in a drawing, where dimension records and undo join in. Grips have
 * to outlive the moves that use their app data, and the tests delete them.
 */
#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/solids/history/grip_app_data.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "solids/entities/solid3d_imp.h"
#include "solids/entities/solid_support.h"
#include "solids/history/history_evaluation.h"

#include <map>
#include <memory>
#include <vector>

namespace {

using namespace kodb::test;

// A box node of 2 × 2 × 2 about the origin, looked at along a direction.
class BoxGrips : public SolidTest
{
protected:
    void SetUp() override
    {
        SolidTest::SetUp();
        // With a size of 2 about the origin the faces lie at -1 and 1 on each axis, which the
        // expected points and volumes below build on.
        ASSERT_EQ(box.setLength(2), Tarn::eOk);
        ASSERT_EQ(box.setWidth(2), Tarn::eOk);
        ASSERT_EQ(box.setHeight(2), Tarn::eOk);
        // This direction is parallel to no axis and to no face of the box, so the view hides no
        // group of grips and the full 11 appear.
        look(KoGeVector3d(-1, -2, -3));
    }
    void TearDown() override
    {
        // The globals hold the address of the fixture's own view, so it is taken back before the
        // fixture is destroyed.
        kodbCurrentGlobals(&mHost)->SetCurrentViewport(nullptr);
        for (KoDbGripData* grip : grips)
            delete grip;
        SolidTest::TearDown();
    }

    void look(const KoGeVector3d& direction)
    {
        view.viewDirection = direction.normal();
        view.screenXDirection = direction.perpVector().normal();
        // The cross product has the length of the direction passed in, which need not be 1, hence
        // the last normalising. Screen x cross screen y then gives the view direction.
        view.screenYDirection = direction.crossProduct(view.screenXDirection).normal();
        kodbCurrentGlobals(&mHost)->SetCurrentViewport(&view);
    }

    // The grips by index, made anew.
    std::map<std::uint32_t, KoDbGripData*> gripsNow()
    {
        // The box is told that its grips are done while they still exist; the deletion follows.
        box.gripStatus(kGripsDone);
        for (KoDbGripData* grip : grips)
            delete grip;
        // Emptying the list drops the deleted pointers, so that neither the next request nor
        // TearDown meets them again.
        grips.setLogicalLength(0);
        // An EXPECT, since a gtest ASSERT returns without a value and cannot stand in a method
        // that returns a map.
        EXPECT_EQ(box.getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
        std::map<std::uint32_t, KoDbGripData*> byIndex;
        for (KoDbGripData* grip : grips)
            byIndex[static_cast<BoxAppData*>(grip->appData())->boxGripIndex] = grip;
        // The map only borrows the grips: the next call, also one made through drag, deletes them
        // and leaves an older map dangling.
        return byIndex;
    }

    // Moves one grip of the box as it is now. The grips are made anew first, so successive drags
    // start from the current size and place, not from those at the start of the test.
    Tarn::ErrorStatus drag(std::uint32_t index, const KoGeVector3d& offset, std::int32_t flags = 0)
    {
        std::map<std::uint32_t, KoDbGripData*> byIndex = gripsNow();
        EXPECT_TRUE(byIndex.contains(index)) << index;
        KoArray<void*> data;
        (void)data.append(byIndex[index]->appData());
        return box.moveGripPointsAt(data, offset, flags);
    }

    // The centre of the box, read from the translation of its transform.
    KoGePoint3d origin() const { return KoGePoint3d::kOrigin + box.transform().translation(); }

    KoDbShBox box;
    KoViewport view;
    // Raw pointers owned by the fixture, freed in gripsNow and TearDown.
    KoArray<KoDbGripData*> grips;
};

TEST_F(BoxGrips, GripsStandWhereTheBoxIsAndWhereTheViewLetsThemBeUsed)
{
    std::map<std::uint32_t, KoDbGripData*> byIndex = gripsNow();
    ASSERT_EQ(byIndex.size(), 11u);
    const std::pair<std::uint32_t, KoGePoint3d> where[] = {{0, {0, 0, -1}}, {1, {-1, -1, -1}}, {3, {1, 1, -1}},
                                                           {8, {1, 0, -1}}, {9, {0, -1, -1}},  {5, {0, 0, 1}}};
    for (const auto& [index, point] : where)
        EXPECT_TRUE(byIndex[index]->gripPoint().isEqualTo(point)) << index;
    EXPECT_EQ(byIndex[0]->flags(), 0x80u);
    EXPECT_EQ(byIndex[8]->flags(), 0x4u);
    // The base seen from straight above: no height grips; seen edge-on: only the whole and the height grips.
    look(KoGeVector3d(0, 0, -1));
    // 11 less the two height grips, 5 and 6.
    EXPECT_EQ(gripsNow().size(), 9u);
    EXPECT_FALSE(gripsNow().contains(5));
    look(KoGeVector3d(1, 0, 0));
    // The map has to be fetched again, as the calls above deleted the grips it pointed to.
    byIndex = gripsNow();
    EXPECT_EQ(byIndex.size(), 3u);
    EXPECT_TRUE(byIndex.contains(0) && byIndex.contains(5) && byIndex.contains(6));
}

TEST_F(BoxGrips, MovingAGripChangesWhatItsRuleSaysAndRefusesToPassTheOppositeSide)
{
    EXPECT_EQ(drag(8, KoGeVector3d(1, 0, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(box.length(), 3);
    // The face at x = 1 moves to 2 while the one at -1 stays: length 3, centre (2 - 1) / 2 = 0.5.
    EXPECT_TRUE(origin().isEqualTo(KoGePoint3d(0.5, 0, 0)));
    // A face pushed past the opposite face keeps the length.
    EXPECT_EQ(drag(8, KoGeVector3d(-4, 0, 0)), Tarn::eOk);
    // The face would go from 2 to -2, beyond the opposite one at -1. The call still answers eOk,
    // unlike the corner further down, so the length has to be checked as well.
    EXPECT_DOUBLE_EQ(box.length(), 3);

    ASSERT_EQ(box.setTransform(KoGeMatrix3d::kIdentity), Tarn::eOk);
    ASSERT_EQ(box.setLength(2), Tarn::eOk);
    // A base corner changes length and width together; the 5 along z has no effect on the height.
    EXPECT_EQ(drag(3, KoGeVector3d(1, 1, 5)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(box.length(), 3);
    EXPECT_DOUBLE_EQ(box.width(), 3);
    EXPECT_DOUBLE_EQ(box.height(), 2);
    EXPECT_TRUE(origin().isEqualTo(KoGePoint3d(0.5, 0.5, 0)));
    // Corner 1 pushed onto the far side is refused and changes nothing.
    EXPECT_EQ(drag(1, KoGeVector3d(5, 0, 0)), Tarn::eInvalidInput);
    EXPECT_DOUBLE_EQ(box.length(), 3);

    // The top dragged through the base, by the offset itself: the height turns over.
    ASSERT_EQ(box.setTransform(KoGeMatrix3d::kIdentity), Tarn::eOk);
    ASSERT_EQ(box.setLength(2), Tarn::eOk);
    // The corner drag left the width at 3, so it is reset along with the length; the height was
    // never changed.
    ASSERT_EQ(box.setWidth(2), Tarn::eOk);
    EXPECT_EQ(drag(5, KoGeVector3d(0, 0, -3), 4), Tarn::eOk);
    EXPECT_DOUBLE_EQ(box.height(), 1);
    // The top goes from 1 to -2 and the base stays at -1: height 1, centre -1.5.
    EXPECT_TRUE(origin().isEqualTo(KoGePoint3d(0, 0, -1.5)));
    KoGePoint3d o;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    box.transform().getCoordSystem(o, x, y, z);
    EXPECT_TRUE(z.isEqualTo(KoGeVector3d(0, 0, -1)));
}

// A grip of the single box of a history moves it and the history hands out the new body; the grips of a
// primitive among others are reached by its primitive index.
TEST_F(BoxGrips, AGripMoveOfAHistorysPrimitiveChangesTheBodyItEvaluatesTo)
{
    KoDbShHistory history;
    BODY* body = nullptr;
    ASSERT_EQ(history.createBox(2, 2, 2, body), Tarn::eOk);
    // This body is not needed and is deleted here; the later ones go to a solid through setBody
    // instead.
    kodb::history::deleteModelerBody(body);
    KoArray<KoDbGripData*> handed;
    ASSERT_EQ(history.getGripPoints(handed, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
    ASSERT_EQ(handed.length(), 11);
    KoArray<void*> data;
    for (KoDbGripData* grip : handed)
        if (static_cast<BoxAppData*>(grip->appData())->boxGripIndex == 8)
            (void)data.append(grip->appData());
    body = nullptr;
    ASSERT_EQ(history.moveGripPointsAt(data, KoGeVector3d(1, 0, 0), 0, body), Tarn::eOk);
    KoDb3dSolid holder;
    ASSERT_EQ(holder.setBody(body), Tarn::eOk);
    EXPECT_NEAR(volumeOf(holder), 12.0, 1e-9);

    KoArray<std::int64_t> indices;
    (void)indices.append(1);
    data.setLogicalLength(0);
    for (KoDbGripData* grip : handed)
        if (static_cast<BoxAppData*>(grip->appData())->boxGripIndex == 10)
            (void)data.append(grip->appData());
    body = nullptr;
    // Primitive indices count from 1. Grip 10 moves the face at y = 1 to 3, which makes the width
    // 4.
    ASSERT_EQ(history.moveGripPointsAtSubentPaths(indices, data, KoGeVector3d(0, 2, 0), 0, body), Tarn::eOk);
    KoDb3dSolid second;
    ASSERT_EQ(second.setBody(body), Tarn::eOk);
    // The grips were made before the first move: the width doubles, the length stays as the first move left it.
    EXPECT_NEAR(volumeOf(second), 3 * 4 * 2, 1e-9);
    history.gripStatus(kGripsDone);
    for (KoDbGripData* grip : handed)
        delete grip;
}

} // namespace

namespace {

// A dragged grip of a box shows what it changes; a value typed into that dimension sets the length exactly and
// the solid's body follows.
TEST_F(BoxGrips, ATypedDimensionValueSetsTheLengthAndTheSolidFollows)
{
    KoDbDatabase drawing;
    auto* made = new KoDb3dSolid;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), made);
    KoArray<KoDbGripData*> handed;
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        // Recording is switched on before the box is made, so that the creation becomes a node of
        // the history opened below.
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
        KoDbShHistory* history = nullptr;
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForRead, history, false), Tarn::eOk);
        ASSERT_EQ(history->getGripPoints(handed, 0.01, 5, view.viewDirection, 4), Tarn::eOk);
        EXPECT_EQ(history->close(), Tarn::eOk);
    }
    KoDbGripData* grip = nullptr;
    for (KoDbGripData* each : handed)
        if (static_cast<BoxAppData*>(each->appData())->boxGripIndex == 8)
            grip = each;
    ASSERT_NE(grip, nullptr);
    EXPECT_NE(grip->flags() & 0x2, 0u);
    ASSERT_NE(grip->hotGripDimensionFunc(), nullptr);
    KoArray<void*> records;
    // The function appends its records as untyped pointers to KoDbDimData, which the test deletes
    // at the end.
    grip->hotGripDimensionFunc()(grip, id, 1.0, records);
    ASSERT_EQ(records.length(), 2);
    auto* length = static_cast<KoDbDimData*>(records[0]);
    EXPECT_EQ(length->appData()->kind(), 17);
    EXPECT_NE(length->bitFlags() & 0x20, 0);
    EXPECT_EQ(static_cast<KoDbDimData*>(records[1])->appData()->kind(), 18);
    // The command starts after the box was created, so undoing one command takes back the typed
    // length and not the box.
    startCommand(drawing);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        (void)length->setValueFunc()(length, solid.object(), 5.0, KoGeVector3d(1, 0, 0));
        // The offset of 1 alone would give a length of 3 and a volume of 12; 20 shows that the
        // typed 5 wins.
        EXPECT_NEAR(volumeOf(*solid), 5 * 2 * 2, 1e-9);
    }
    // Undo takes the typed length back from the node too: evaluated again, the solid is the box it was.
    ASSERT_EQ(controller(drawing).undoCommand(1), Tarn::eOk);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        // Evaluating from the nodes shows that the node's length was restored, and not just the
        // solid's stored body.
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->reevaluateHistory(true, nullptr), Tarn::eOk);
        EXPECT_NEAR(volumeOf(*solid), 2 * 2 * 2, 1e-9);
    }
    for (std::int32_t i = 0; i < records.length(); ++i)
        delete static_cast<KoDbDimData*>(records[i]);
    for (KoDbGripData* each : handed)
        delete each;
}

} // namespace

namespace {

// After a drag of a wedge's top grip its height dimension runs up the high edge of the moved wedge, where the grip
// stands, not over the centre as a box's does.
TEST_F(BoxGrips, AWedgesHeightDimensionFollowsItsHighEdge)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoArray<KoDbGripData*> handed;
    // Opens the solid and its history for write, runs the work and closes both again. A failed
    // ASSERT in here leaves just the lambda, not the test.
    const auto withHistory = [&](const auto& work) {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        KoDbShHistory* history = nullptr;
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForWrite, history, false), Tarn::eOk);
        work(*history);
        EXPECT_EQ(history->close(), Tarn::eOk);
    };
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createWedge(2, 2, 2), Tarn::eOk);
    }
    withHistory([&](KoDbShHistory& history) {
        EXPECT_EQ(history.getGripPoints(handed, 0.01, 5, view.viewDirection, 4), Tarn::eOk);
    });
    KoDbGripData* top = nullptr;
    for (KoDbGripData* grip : handed)
        if (static_cast<BoxAppData*>(grip->appData())->boxGripIndex == 5)
            top = grip;
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->gripPoint().isEqualTo(KoGePoint3d(-1, 0, 1)));
    KoArray<void*> records;
    // The dimensions are made before the move, so the checks at the end show that existing ones
    // are brought up to date.
    top->hotGripDimensionFunc()(top, id, 1.0, records);
    ASSERT_EQ(records.length(), 2);
    withHistory([&](KoDbShHistory& history) {
        KoArray<void*> moved;
        (void)moved.append(top->appData());
        BODY* body = nullptr;
        EXPECT_EQ(history.moveGripPointsAt(moved, KoGeVector3d(0, 0, 1), 0, body), Tarn::eOk);
        kodb::history::deleteModelerBody(body);
    });
    auto* height = KoDbAlignedDimension::cast(static_cast<KoDbDimData*>(records[0])->dimension());
    ASSERT_NE(height, nullptr);
    // The upper end follows the grip from z = 1 to 2 and the foot stays at -1; x = -1 is the high
    // edge, where the centre would be 0.
    EXPECT_TRUE(height->xLine2Point().isEqualTo(KoGePoint3d(-1, 0, 2)));
    EXPECT_TRUE(height->xLine1Point().isEqualTo(KoGePoint3d(-1, 0, -1)));
    for (std::int32_t i = 0; i < records.length(); ++i)
        delete static_cast<KoDbDimData*>(records[i]);
    for (KoDbGripData* grip : handed)
        delete grip;
}

} // namespace
