#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/parametric/dynblocks/insertion_points.h>

#include "parametric/dynblocks/door_drawing.h"
#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "parametric/dynblocks/grips/grip_display.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;

// The grips of the door's reference as the host gets them, the grip at the parameter's end last.
struct DoorGrips
{
    DoorDrawing door;
    KoArray<KoDbGripData*> grips;

    DoorGrips()
    {
        KoDbBlockReference* reference = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(reference->getGripPoints(grips, 1.0, 8, KoGeVector3d::kZAxis, 0), Tarn::eOk);
        EXPECT_EQ(reference->close(), Tarn::eOk);
    }
    ~DoorGrips()
    {
        for (int i = 0; i < grips.length(); ++i)
            delete grips[i];
        KoDbBlockReference* reference = nullptr;
        if (kodbOpenKoDbObject(reference, door.reference, KoDb::kForRead) == Tarn::eOk) {
            reference->gripStatus(1);
            (void)reference->close();
        }
    }
    // The grip of the block's graph at the point; the reference's own insertion grip is not one.
    KoDbGripData* at(double x) const
    {
        constexpr std::uint32_t kDynamicGrip = 4;
        for (int i = 0; i < grips.length(); ++i) {
            if ((grips[i]->flags() & kDynamicGrip) != 0 && grips[i]->gripPoint().isEqualTo(KoGePoint3d(x, 0, 0)))
                return grips[i];
        }
        return nullptr;
    }
};

TEST(ReferenceGripDisplay, LinearGripsDrawArrowsAlongTheirParameter)
{
    DoorGrips door;
    KoDbGripData* base = door.at(0);
    KoDbGripData* end = door.at(10);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(end, nullptr);
    ASSERT_NE(base->viewportDraw(), nullptr);
    EXPECT_NE(base->hoverDimensionFunc(), nullptr);
    EXPECT_NE(base->toolTipFunc(), nullptr);
    const auto* record = static_cast<const KoDbSBAppData*>(end->appData());
    EXPECT_EQ(record->direction, KoGeVector3d(-10, 0, 0));
    EXPECT_FALSE(record->directionDefaulted);

    // A unit square of the sink covers 4 pixels: an 8-pixel grip is 2 units, the arrow pointing away from the end.
    ViewportSink sink;
    base->viewportDraw()(base, &sink, door.door.reference, 0, base->gripPoint(), 8);
    ASSERT_EQ(sink.lines.polygons.size(), 1u);
    const std::vector<KoGePoint3d> expected{{-2, -2, 0}, {4, 0, 0}, {-2, 2, 0}};
    ASSERT_EQ(sink.lines.polygons[0].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(sink.lines.polygons[0][i].isEqualTo(expected[i])) << i;
    // A warm grip with fill mode on is outlined, closed.
    ASSERT_EQ(sink.lines.polylines.size(), 1u);
    EXPECT_EQ(sink.lines.polylines[0].size(), 4u);
    EXPECT_EQ(sink.traitsSink.subEntityTraits().color(), 251);

    // A hot grip is not outlined.
    ViewportSink hot;
    end->viewportDraw()(end, &hot, door.door.reference, 2, end->gripPoint(), 8);
    EXPECT_EQ(hot.lines.polygons.size(), 1u);
    EXPECT_TRUE(hot.lines.polylines.empty());
}

TEST(ReferenceGripDisplay, AGlyphWithoutItsReferenceDrawsNothing)
{
    DoorGrips door;
    KoDbGripData* base = door.at(0);
    ASSERT_NE(base, nullptr);
    auto* record = static_cast<KoDbSBAppData*>(base->appData());
    const KoDbObjectId reference = record->reference;
    record->reference = KoDbObjectId::kNull;
    ViewportSink sink;
    base->viewportDraw()(base, &sink, KoDbObjectId::kNull, 0, base->gripPoint(), 8);
    EXPECT_TRUE(sink.lines.polygons.empty());
    EXPECT_EQ(base->toolTipFunc()(base), nullptr);
    record->reference = reference;
    EXPECT_NE(base->toolTipFunc()(base), nullptr);
}

TEST(ReferenceGripDisplay, HotGripsRefuseTheHostsContextFlags)
{
    for (const std::int32_t flags : {0, 1, 2, 3})
        EXPECT_EQ(kodb::dynblocks::plainHotGrip(nullptr, KoDbObjectId::kNull, flags),
                  flags == 0 ? Tarn::eOk : Tarn::eInvalidInput)
            << flags;
}

TEST(ReferenceGripDimensions, TypingALengthMovesTheGripAndTheDimensionsFollow)
{
    DoorGrips door;
    KoDbGripData* end = door.at(10);
    ASSERT_NE(end, nullptr);
    KoArray<void*> made;
    end->hoverDimensionFunc()(end, door.door.reference, 1.0, made);
    ASSERT_EQ(made.length(), 1);
    std::unique_ptr<KoDbDimData> record(static_cast<KoDbDimData*>(made[0]));
    auto* dimension = KoDbAlignedDimension::cast(record->dimension());
    ASSERT_NE(dimension, nullptr);
    EXPECT_TRUE(dimension->xLine1Point().isEqualTo(KoGePoint3d(0, 0, 0)));
    EXPECT_TRUE(dimension->xLine2Point().isEqualTo(KoGePoint3d(10, 0, 0)));
    EXPECT_EQ(record->bitFlags() & (KoDbDimData::kEditable | KoDbDimData::kFocal),
              KoDbDimData::kEditable | KoDbDimData::kFocal);
    ASSERT_NE(record->setValueFunc(), nullptr);

    // Moving the grip by hand puts its dimension along the parameter as it now lies.
    KoDbBlockReference* reference = nullptr;
    KoArray<void*> moving;
    moving.append(end->appData());
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.door.reference, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(reference->moveGripPointsAt(moving, KoGeVector3d(2, 0, 0), 0), Tarn::eOk);
    EXPECT_EQ(reference->close(), Tarn::eOk);
    EXPECT_TRUE(dimension->xLine2Point().isEqualTo(KoGePoint3d(12, 0, 0))) << dimension->xLine2Point().x;
    EXPECT_DOUBLE_EQ(door.door.shownWidth(), 12.0);

    // A typed length moves the grip to it.
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.door.reference, KoDb::kForWrite), Tarn::eOk);
    const KoGeVector3d moved = record->setValueFunc()(record.get(), reference, 16.0, KoGeVector3d());
    EXPECT_TRUE(moved.isEqualTo(KoGeVector3d(4, 0, 0))) << moved.x;
    EXPECT_EQ(reference->close(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.door.shownWidth(), 16.0);
    reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.door.reference, KoDb::kForRead), Tarn::eOk);
    reference->gripStatus(2);
    EXPECT_EQ(reference->close(), Tarn::eOk);
    EXPECT_TRUE(static_cast<KoDbSBAppData*>(end->appData())->dimensionData.empty());
}

} // namespace

namespace {

// The grip of the door's visibility parameter offers its states in a menu; picking one sets it.
TEST(ReferenceGripMenus, AVisibilityGripListsTheStatesAndPickingOneSetsIt)
{
    DoorGrips door;
    KoDbGripData* list = nullptr;
    for (int i = 0; i < door.grips.length(); ++i) {
        if (door.grips[i]->gripPoint().isEqualTo(KoGePoint3d(5, -5, 0)))
            list = door.grips[i];
    }
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->rightClickFunc(), nullptr);
    EXPECT_EQ(list->flags() & 0x42u, 0x42u);

    std::vector<KoDbGripMenuItem> menu;
    KoDbGripMenuCommandFunc command = nullptr;
    EXPECT_EQ(list->rightClickFunc()(list, door.door.reference, menu, command), Tarn::eOk);
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].commandId, 37889);
    EXPECT_EQ(menu[0].text, u"Open");
    EXPECT_TRUE(menu[0].checked);
    EXPECT_EQ(menu[1].commandId, 37890);
    EXPECT_FALSE(menu[1].checked);
    ASSERT_NE(command, nullptr);

    // Dismissed, the menu changes nothing; a second menu replaces the first, and its pick sets the state.
    command(0);
    EXPECT_EQ(shownLines(door.door.reference).size(), 5u);
    command(37890);
    EXPECT_EQ(shownLines(door.door.reference).size(), 5u);
    std::vector<KoDbGripMenuItem> again;
    EXPECT_EQ(list->rightClickFunc()(list, door.door.reference, again, command), Tarn::eOk);
    command(37890);
    EXPECT_EQ(propertyValue(door.door.reference, u"Visibility state").text(), KoString(u"Closed"));
    EXPECT_EQ(shownLines(door.door.reference).size(), 4u);
}

} // namespace

namespace {

// The door's flip grip is offered at the top of its hinge; a click on it flips the door at once.
TEST(ReferenceGripDisplay, AClickOnTheFlipGripFlipsTheDoor)
{
    DoorGrips door;
    KoDbGripData* flip = nullptr;
    for (int i = 0; i < door.grips.length(); ++i)
        if ((door.grips[i]->flags() & 4) != 0 && door.grips[i]->gripPoint().isEqualTo(KoGePoint3d(0, 20, 0)))
            flip = door.grips[i];
    ASSERT_NE(flip, nullptr);
    ASSERT_NE(flip->hotGripFunc(), nullptr);
    EXPECT_DOUBLE_EQ(kodb::test::shownWidth(door.door.reference, true), 0.0);
    EXPECT_EQ(flip->hotGripFunc()(flip, door.door.reference, 0), Tarn::eAmbiguousInput);
    EXPECT_DOUBLE_EQ(kodb::test::shownWidth(door.door.reference, true), -10.0);
    EXPECT_EQ(kodb::test::propertyValue(door.door.reference, u"Flip state").int16(), 1);
}

} // namespace

namespace {

// A reference offers its cycling grips, the door's two width grips, each without a direction; the flip and
// visibility grips do not cycle.
TEST(BlockInsertionPoints, AReferenceOffersItsCyclingGripsThroughItsContext)
{
    DoorDrawing door;
    KoDbImpBlockInsertionPoints insertion;
    KoArray<KoGePoint3d> points;
    KoArray<KoGeVector3d> directions;
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(insertion.getInsertionPoints(nullptr, reference, points, directions), Tarn::eOk);
    EXPECT_EQ(reference->close(), Tarn::eOk);
    ASSERT_EQ(points.length(), 2);
    ASSERT_EQ(directions.length(), 2);
    EXPECT_EQ(points[0].x + points[1].x, 10.0);
    EXPECT_EQ(points[0].distanceTo(points[1]), 10.0);
    EXPECT_TRUE(directions[0].isZeroLength() && directions[1].isZeroLength());
}

} // namespace
