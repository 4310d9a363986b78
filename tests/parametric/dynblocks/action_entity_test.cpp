/*
 * Checks the drawable entities that stand for block actions: how they take over an action's
 * settings, survive filing, draw themselves and answer to grips. Settings reach an entity by sync
 * from an action of the matching kind or by its own setters, and the filing tests write them to a
 * memory filer and read them into a fresh entity. Drawing goes to a recorder that keeps text
 * lines, which the tests search or count; those tests set a working database first and clear it at
 * the end. The grip tests fix the index order, with the label at 0 and frame vertices or a base
 * point after it.
 */
#include <kodb/database/core/database.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/platform/interop/guid.h>

#include "database/filers/binary/memory_filer.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ActionEntity, EntitiesTakeTheirActionsSettingsAndFileThem)
{
    KoDbDatabase database(false, true);
    KoDbBlockStretchAction action(u"Stretch", KoGePoint3d(5, 5, 0));
    ASSERT_EQ(action.setDistanceMultiplier(2.5), Tarn::eOk);
    ASSERT_EQ(action.setDistanceType(kActionX), Tarn::eOk);
    KoGePoint2dArray frame;
    frame.append(KoGePoint2d(0, 0));
    frame.append(KoGePoint2d(3, 4));
    ASSERT_EQ(action.setStretchFrame(frame), Tarn::eOk);

    KoDbBlockStretchActionEntity entity;
    // The entity reports the class of the action it stands for, not its own class.
    EXPECT_EQ(entity.getRxElement(), KoDbBlockStretchAction::desc());
    ASSERT_EQ(entity.sync(&action), Tarn::eOk);
    EXPECT_EQ(entity.displayLocation(), KoGePoint3d(5, 5, 0));
    EXPECT_EQ(entity.distanceMultiplier(), 2.5);
    EXPECT_EQ(entity.stretchFrame().length(), 2);
    // Taking over the frame does not make it visible; that is a separate switch which the entity
    // starts with off.
    EXPECT_FALSE(entity.showStretchFrame());
    // An action of another kind is refused and changes nothing.
    KoDbBlockFlipAction flip(u"Mirror", KoGePoint3d(1, 1, 0));
    KoDbBlockStretchActionEntity other;
    // The check on the kind comes before any copying, so the label is still at the origin and not
    // at the flip action's (1, 1, 0).
    EXPECT_EQ(other.sync(&flip), Tarn::eInvalidInput);
    EXPECT_EQ(other.displayLocation(), KoGePoint3d(0, 0, 0));

    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(entity.zsfOutFields(&filer), Tarn::eOk);
    // Writing leaves the filer at the end of the data; without going back to the start the read
    // would find nothing of it.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbBlockStretchActionEntity read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.displayLocation(), KoGePoint3d(5, 5, 0));
    EXPECT_EQ(read.distanceMultiplier(), 2.5);
    EXPECT_EQ(read.distanceType(), kActionX);
    // Has to stop the test on failure, since the next line indexes the second vertex.
    ASSERT_EQ(read.stretchFrame().length(), 2);
    EXPECT_EQ(read.stretchFrame()[1], KoGePoint2d(3, 4));

    ASSERT_EQ(read.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0))), Tarn::eOk);
    EXPECT_EQ(read.displayLocation(), KoGePoint3d(6, 5, 0));
}

TEST(ActionEntity, BasePointEntitiesFileTheirBaseAndTheScaleType)
{
    KoDbDatabase database(false, true);
    KoDbBlockScaleAction action(u"Scale", KoGePoint3d(1, 1, 0), KoGePoint3d(2, 3, 0));
    // Made independent so that the flag has something to show: an action about a base point starts
    // out dependent, and both the sync and the filing must carry the change.
    ASSERT_EQ(action.setDependent(false), Tarn::eOk);
    ASSERT_EQ(action.setScaleType(kActionY), Tarn::eOk);
    KoDbBlockScaleActionEntity entity;
    ASSERT_EQ(entity.sync(&action), Tarn::eOk);
    EXPECT_FALSE(entity.dependent());
    EXPECT_EQ(entity.basePoint(), KoGePoint3d(2, 3, 0));

    KoDbMemoryZsfFiler filer(&database);
    ASSERT_EQ(entity.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbBlockScaleActionEntity read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.basePoint(), KoGePoint3d(2, 3, 0));
    EXPECT_FALSE(read.dependent());
    EXPECT_EQ(read.scaleType(), kActionY);
}

} // namespace

namespace {

// A shown frame is drawn as a closed outline at the label's elevation; a hidden one is not drawn.
TEST(ActionEntity, AStretchEntityDrawsItsFrameOnlyWhenItIsShown)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // Has to be cleared again before the test ends: the host is declared first and so outlives the
    // database, and would be left with a pointer to a destroyed one.
    host.setWorkingDatabase(&database);
    KoDbBlockStretchActionEntity entity(u"Stretch", KoGePoint3d(5, 5, 2));
    KoGePoint2dArray frame;
    frame.append(KoGePoint2d(0, 0));
    frame.append(KoGePoint2d(3, 4));
    ASSERT_EQ(entity.setStretchFrame(frame), Tarn::eOk);
    // Finds the recorded line that holds the frame's outline, or the end if there is none. Two
    // vertices stand for opposite corners, so (0, 0) and (3, 4) become the rectangle 0,0 - 0,4 -
    // 3,4 - 3,0, each with the label's elevation of 2. The iterator belongs to the recorder passed
    // in and must be compared with that one's end.
    const auto outline = [](const kodb::test::RecordingDraw& draw) {
        return std::find_if(draw.lines().begin(), draw.lines().end(), [](const std::string& line) {
            return line.find("0,0,2 0,4,2 3,4,2 3,0,2") != std::string::npos;
        });
    };
    kodb::test::RecordingDraw hidden;
    (void)entity.worldDraw(&hidden);
    EXPECT_EQ(outline(hidden), hidden.lines().end());

    entity.setShowStretchFrame(true);
    kodb::test::RecordingDraw shown;
    (void)entity.worldDraw(&shown);
    EXPECT_NE(outline(shown), shown.lines().end());

    // The polar stretch entity is another class with its own frame, so it is checked for the same
    // outline.
    KoDbBlockPolarStretchActionEntity polar(u"Polar", KoGePoint3d(0, 0, 2));
    ASSERT_EQ(polar.setStretchFrame(frame), Tarn::eOk);
    polar.setShowStretchFrame(true);
    kodb::test::RecordingDraw polarDraw;
    (void)polar.worldDraw(&polarDraw);
    EXPECT_NE(outline(polarDraw), polarDraw.lines().end());
    host.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

TEST(ActionEntity, GripsMoveTheLabelTheFrameAndAnIndependentBasePoint)
{
    // A stretch entity offers its label and each frame vertex at the label's elevation.
    KoDbBlockStretchActionEntity stretch(u"Stretch", KoGePoint3d(1, 1, 4));
    KoGePoint2dArray frame;
    for (const KoGePoint2d vertex : {KoGePoint2d(0, 0), KoGePoint2d(5, 0), KoGePoint2d(5, 5)})
        frame.append(vertex);
    ASSERT_EQ(stretch.setStretchFrame(frame), Tarn::eOk);
    KoGePoint3dArray points;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(stretch.getGripPoints(points, modes, ids), Tarn::eOk);
    // One label and three vertices. The label comes first, so vertex i has grip index i + 1.
    ASSERT_EQ(points.length(), 4);
    EXPECT_EQ(points[3], KoGePoint3d(5, 5, 4));
    KoArray<std::int32_t> indices;
    indices.append(0);
    indices.append(3);
    // Beyond the last grip. The stretch entity passes over such an index and still reports
    // success, unlike the rotate and move entities below.
    indices.append(9);
    ASSERT_EQ(stretch.moveGripPointsAt(indices, KoGeVector3d(1, 2, 3)), Tarn::eOk);
    // The label takes the whole offset, height included: 4 + 3 = 7.
    EXPECT_EQ(stretch.displayLocation(), KoGePoint3d(2, 3, 7));
    // Grip 3 is vertex 2. Frame vertices are two-dimensional, so of the offset (1, 2, 3) only x
    // and y count and (5, 5) becomes (6, 7).
    EXPECT_EQ(stretch.stretchFrame()[2], KoGePoint2d(6, 7));
    EXPECT_EQ(stretch.stretchFrame()[1], KoGePoint2d(5, 0));

    // A rotate entity offers its base point only while that does not follow the parameter.
    KoDbBlockRotateActionEntity rotate(u"Turn", KoGePoint3d(0, 0, 0), KoGePoint3d(3, 3, 0));
    // Emptied so that the length checked below counts the points of this call alone.
    points.setLogicalLength(0);
    ASSERT_EQ(rotate.getGripPoints(points, modes, ids), Tarn::eOk);
    EXPECT_EQ(points.length(), 1);
    // While the base point is dependent, a direct set is refused; the order of the next two calls
    // is therefore fixed.
    EXPECT_EQ(rotate.setBasePoint(KoGePoint3d(9, 9, 0)), Tarn::eInvalidInput);
    ASSERT_EQ(rotate.setDependent(false), Tarn::eOk);
    ASSERT_EQ(rotate.setBasePoint(KoGePoint3d(3, 3, 0)), Tarn::eOk);
    points.setLogicalLength(0);
    ASSERT_EQ(rotate.getGripPoints(points, modes, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 2);
    EXPECT_EQ(points[1], KoGePoint3d(3, 3, 0));
    KoArray<std::int32_t> base;
    base.append(1);
    base.append(2);
    // Indices are handled in turn, so the valid 1 has already moved the base point from (3, 3) to
    // (4, 3) when 2 is refused. An error here does not mean that nothing changed.
    EXPECT_EQ(rotate.moveGripPointsAt(base, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    EXPECT_EQ(rotate.basePoint(), KoGePoint3d(4, 3, 0));

    // A move entity has its label alone.
    KoDbBlockMoveActionEntity move(u"Move", KoGePoint3d(0, 0, 0));
    KoArray<std::int32_t> other;
    other.append(0);
    other.append(1);
    // The same rule with the label: index 0 is applied before index 1 fails.
    EXPECT_EQ(move.moveGripPointsAt(other, KoGeVector3d(1, 2, 0)), Tarn::eInvalidInput);
    EXPECT_EQ(move.displayLocation(), KoGePoint3d(1, 2, 0));
    // Without its action an entity takes no selection.
    EXPECT_EQ(move.setSelectionSet(KoDbObjectIdArray()), Tarn::eInvalidInput);
}

TEST(ActionEntity, EachKindNamesItselfAndHasItsOwnClassId)
{
    KoDbBlockMoveActionEntity move;
    KoDbBlockStretchActionEntity stretch;
    KoDbBlockPolarStretchActionEntity polar;
    KoDbBlockRotateActionEntity rotate;
    KoDbBlockScaleActionEntity scale;
    KoDbBlockFlipActionEntity flip;
    KoDbBlockArrayActionEntity array;
    KoDbBlockLookupActionEntity lookup;
    const KoDbBlockActionEntity* entities[] = {&move, &stretch, &polar, &rotate, &scale, &flip, &array, &lookup};
    std::vector<std::u16string> names;
    std::vector<kodb::platform::Guid> classIds;
    for (const KoDbBlockActionEntity* entity : entities) {
        EXPECT_FALSE(entity->type().isEmpty());
        // Copies the text, so the list does not depend on the string object that type() returned.
        names.emplace_back(entity->type().kwszPtr());
        kodb::platform::Guid id{};
        ASSERT_EQ(entity->getClassID(&id), Tarn::eOk);
        classIds.push_back(id);
    }
    // Compares each pair once, which for eight kinds makes 28 pairs, so two kinds sharing a name
    // or an id show up wherever they stand in the list.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            EXPECT_NE(names[i], names[j]);
            EXPECT_NE(std::memcmp(&classIds[i], &classIds[j], sizeof(kodb::platform::Guid)), 0);
        }
}

} // namespace

namespace {

// Counts the recorded lines that begin with the prefix. Calling rfind with position 0 can match
// only at the very start, so a word further along a line does not count.
std::size_t countStarting(const kodb::test::RecordingDraw& draw, const char* prefix)
{
    return static_cast<std::size_t>(std::count_if(draw.lines().begin(), draw.lines().end(),
                                                  [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// Every action entity draws its zigzag marker, filled and outlined in two strokes; an independent base point adds
// its x marker.
TEST(ActionEntity, EntitiesDrawTheActionMarkerAndAnIndependentBasePoint)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    KoDbBlockMoveActionEntity move(u"Move", KoGePoint3d(0, 0, 0));
    kodb::test::RecordingDraw moved;
    (void)move.worldDraw(&moved);
    EXPECT_EQ(countStarting(moved, "polygon"), 1u);
    EXPECT_EQ(countStarting(moved, "polyline"), 2u);

    KoDbBlockScaleActionEntity scale(u"Scale", KoGePoint3d(0, 0, 0), KoGePoint3d(5, 5, 0));
    kodb::test::RecordingDraw dependent;
    (void)scale.worldDraw(&dependent);
    // A dependent base point adds nothing: these two strokes are the marker's own.
    EXPECT_EQ(countStarting(dependent, "polyline"), 2u);
    ASSERT_EQ(scale.setDependent(false), Tarn::eOk);
    // A fresh recorder for each drawing, since lines from an earlier one would add to the count.
    kodb::test::RecordingDraw independent;
    (void)scale.worldDraw(&independent);
    // Two strokes for the action marker and two more for the x at the base point.
    EXPECT_EQ(countStarting(independent, "polyline"), 4u);
    host.setWorkingDatabase(nullptr);
}

} // namespace
