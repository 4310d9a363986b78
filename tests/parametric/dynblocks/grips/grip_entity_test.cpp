#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/grip_entities.h>

#include "database/filers/binary/memory_filer.h"
#include "parametric/dynblocks/grips/grip_entity_imp.h"
#include "support/recording_draw.h"

#include <gtest/gtest.h>

namespace {

using kodb::dynblocks::GripGlyph;
using kodb::dynblocks::gripGlyphOutline;

TEST(GripEntity, SyncTakesTheGripsSettingsAndRefusesAnotherKind)
{
    KoDbBlockLinearGrip grip(u"End", KoGePoint3d(4, 2, 0));
    ASSERT_EQ(grip.setInsertionCycling(true), Tarn::eOk);
    ASSERT_EQ(grip.setInsertionCyclingWeight(3), Tarn::eOk);
    ASSERT_EQ(grip.setOrientation(KoGeVector3d(0, 1, 0)), Tarn::eOk);

    KoDbBlockLinearGripEntity entity;
    EXPECT_EQ(entity.insertionCyclingWeight(), -1);
    EXPECT_EQ(entity.orientation(), KoGeVector3d(1, 0, 0));
    EXPECT_EQ(entity.getRxElement(), KoDbBlockLinearGrip::desc());
    ASSERT_EQ(entity.sync(&grip), Tarn::eOk);
    EXPECT_EQ(entity.name(), u"End");
    EXPECT_TRUE(entity.insertionCycling());
    EXPECT_EQ(entity.insertionCyclingWeight(), 3);
    EXPECT_EQ(entity.displayLocation(), KoGePoint3d(4, 2, 0));
    EXPECT_EQ(entity.orientation(), KoGeVector3d(0, 1, 0));

    KoDbBlockRotationGrip rotation;
    EXPECT_EQ(entity.sync(&rotation), Tarn::eInvalidInput);
    EXPECT_EQ(entity.sync(nullptr), Tarn::eInvalidInput);

    // The grip takes the entity's values back, and pairs with the entity class of its kind.
    EXPECT_EQ(grip.getRxEntity(), KoDbBlockLinearGripEntity::desc());
    EXPECT_EQ(rotation.getRxEntity(), KoDbBlockRotationGripEntity::desc());
    ASSERT_EQ(entity.setDisplayLocation(KoGePoint3d(7, 7, 0)), Tarn::eOk);
    ASSERT_EQ(entity.setOrientation(KoGeVector3d(-1, 0, 0)), Tarn::eOk);
    ASSERT_EQ(grip.sync(&entity), Tarn::eOk);
    EXPECT_EQ(grip.displayLocation(), KoGePoint3d(7, 7, 0));
    EXPECT_EQ(grip.orientation(), KoGeVector3d(-1, 0, 0));
    KoDbBlockXYGripEntity xy;
    EXPECT_EQ(grip.sync(&xy), Tarn::eInvalidInput);
}

TEST(GripEntity, GripsSnapsMovesAndTransformsWorkOnTheDisplayLocation)
{
    KoDbBlockXYGripEntity entity(u"Corner", KoGePoint3d(1, 2, 0));
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    for (const std::int32_t mode : {KoDb::kOsModeEnd, KoDb::kOsModeNode, KoDb::kOsModeIns, KoDb::kOsModeCen})
        ASSERT_EQ(entity.getOsnapPoints(mode, 0, {}, {}, KoGeMatrix3d(), snaps, ids), Tarn::eOk);
    ASSERT_EQ(snaps.length(), 2);
    EXPECT_EQ(snaps[0], KoGePoint3d(1, 2, 0));

    KoArray<std::int32_t> indices;
    EXPECT_EQ(entity.moveGripPointsAt(indices, KoGeVector3d(5, 0, 0)), Tarn::eOk);
    indices.append(0);
    indices.append(0);
    indices.append(1);
    indices.append(0);
    // Both moves before the bad index stay.
    EXPECT_EQ(entity.moveGripPointsAt(indices, KoGeVector3d(1, 1, 0)), Tarn::eInvalidInput);
    EXPECT_EQ(entity.displayLocation(), KoGePoint3d(3, 4, 0));
    ASSERT_EQ(entity.transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_EQ(entity.displayLocation(), KoGePoint3d(6, 8, 0));
}

// Without a grip to measure from, the offset is the display location's own, in the plane: setting one coordinate
// keeps the other and puts the location into the plane.
TEST(GripEntity, ABaseOffsetSetsOneCoordinateOfTheLocationInThePlane)
{
    KoDbBlockXYGripEntity entity;
    ASSERT_EQ(entity.setDisplayLocation(KoGePoint3d(1, 2, 5)), Tarn::eOk);
    ASSERT_EQ(entity.setBaseOffsetX(3), Tarn::eOk);
    EXPECT_TRUE(entity.displayLocation().isEqualTo(KoGePoint3d(3, 2, 0)));
    ASSERT_EQ(entity.setBaseOffsetY(-4), Tarn::eOk);
    EXPECT_TRUE(entity.displayLocation().isEqualTo(KoGePoint3d(3, -4, 0)));
    EXPECT_DOUBLE_EQ(entity.baseOffsetX(), 3.0);
}

TEST(GripEntity, FilingKeepsTheFieldsAndTheOrientationOfArrowKinds)
{
    KoDbDatabase database(false, true);
    KoDbBlockFlipGripEntity entity(u"Flip", KoGePoint3d(1, 2, 3));
    ASSERT_EQ(entity.setInsertionCycling(true), Tarn::eOk);
    ASSERT_EQ(entity.setInsertionCyclingWeight(9), Tarn::eOk);
    ASSERT_EQ(entity.setOrientation(KoGeVector3d(0, 0, 1)), Tarn::eOk);
    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(entity.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbBlockFlipGripEntity read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.name(), u"Flip");
    EXPECT_EQ(read.displayLocation(), KoGePoint3d(1, 2, 3));
    EXPECT_TRUE(read.insertionCycling());
    EXPECT_EQ(read.insertionCyclingWeight(), 9);
    EXPECT_EQ(read.orientation(), KoGeVector3d(0, 0, 1));
}

TEST(GripEntity, GlyphsHaveTheirKindsShapes)
{
    const KoGePoint3d l(10, 10, 2);
    const std::vector<KoGePoint3d> square = gripGlyphOutline(GripGlyph::kSquare, l, {}, 1);
    ASSERT_EQ(square.size(), 5u);
    EXPECT_EQ(square[0], KoGePoint3d(9, 11, 2));
    EXPECT_EQ(square[2], KoGePoint3d(11, 9, 2));

    const std::vector<KoGePoint3d> arrow = gripGlyphOutline(GripGlyph::kArrow, l, KoGeVector3d(0, 3, 0), 1);
    ASSERT_EQ(arrow.size(), 4u);
    EXPECT_EQ(arrow[0], KoGePoint3d(10, 12, 2));
    EXPECT_EQ(arrow[1], KoGePoint3d(11, 9, 2));
    EXPECT_EQ(arrow[2], KoGePoint3d(9, 9, 2));
    // A zero orientation collapses the arrow onto the location.
    for (const KoGePoint3d& point : gripGlyphOutline(GripGlyph::kArrow, l, KoGeVector3d(), 1))
        EXPECT_EQ(point, l);

    // Alignment and flip arrows without an orientation point as for the x axis: away from it, along -y.
    const std::vector<KoGePoint3d> zero = gripGlyphOutline(GripGlyph::kAlignment, l, KoGeVector3d(), 2);
    EXPECT_EQ(zero, gripGlyphOutline(GripGlyph::kAlignment, l, KoGeVector3d(1, 0, 0), 2));
    ASSERT_EQ(zero.size(), 6u);
    EXPECT_EQ(zero[2], KoGePoint3d(10, 5, 2));
    const std::vector<KoGePoint3d> flip = gripGlyphOutline(GripGlyph::kFlip, l, KoGeVector3d(1, 0, 0), 2);
    ASSERT_EQ(flip.size(), 8u);
    EXPECT_EQ(flip[3], l);
    EXPECT_EQ(flip[0], flip[7]);

    const std::vector<KoGePoint3d> triangle = gripGlyphOutline(GripGlyph::kTriangle, l, {}, 1);
    ASSERT_EQ(triangle.size(), 4u);
    EXPECT_DOUBLE_EQ(triangle[0].x, 10 - 1.25);
    EXPECT_DOUBLE_EQ(triangle[2].y, 10 - 2 * 1.25 * 0.288675 * 2);
}

TEST(GripEntity, DrawingFillsTheGlyphThenOutlinesIt)
{
    // Without a current viewport a glyph's size is its pixel count, at the nominal grip size.
    KoDbBlockRotationGripEntity entity(u"Turn", KoGePoint3d(0, 0, 0));
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(entity.worldDraw(&draw));
    std::vector<std::string> circles;
    for (const std::string& line : draw.lines()) {
        if (line.rfind("circle", 0) == 0)
            circles.push_back(line);
    }
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0], "circle 0,0,0 8 0,0,1");
    EXPECT_EQ(entity.type(), u"Rotation grip");
}

} // namespace
