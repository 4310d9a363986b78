/*
 * Follows grips through their life: an entity appends grip data to the caller's list, keeps its
 * own record of the application data behind them, moves when that data is passed back with an
 * offset, and lets go of the record on gripStatus(1) or when it is destroyed. Typed lengths,
 * angles and radii are set on the application data between the query and the move. The tests reach
 * into the implementation classes to see the kept record, which the public interface does not
 * show. Lines, circles and arcs are covered, along with the arrow glyphs of arcs.
 */
#include <kodb/database/entities/grip_data.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>

#include "entities/curves/lines/line_imp.h"
#include "entities/curves/round/arc_imp.h"
#include "entities/curves/round/circle_imp.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

/// The grip data an entity hands out, deleted with the list.
struct Grips
{
    // The list owns every entry, those a test appended itself included, so a test must not delete
    // its own. The application data is not deleted here.
    ~Grips()
    {
        for (int i = 0; i < list.length(); ++i)
            delete list[i];
    }
    // Collects the application data of the grips at the given places, in the order given. This is
    // how a move names its grips; the pointers are borrowed and hold only while the grips' data
    // does.
    KoArray<void*> appDataOf(std::initializer_list<int> at) const
    {
        KoArray<void*> data;
        for (int i : at)
            data.append(list[i]->appData());
        return data;
    }
    KoDbGripDataPtrArray list;
};

TEST(GripData, ALineHandsOutItsGripsAndLetsGoOfThemWhenToldTo)
{
    kodb::test::TestHost host;
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    ASSERT_EQ(line.setThickness(1.0), Tarn::eOk);
    Grips grips;
    // A grip of the caller's is already in the list, so the line's own start at place 1.
    grips.list.append(new KoDbGripData(KoGePoint3d(9, 9, 9), nullptr));
    ASSERT_EQ(line.getGripPoints(grips.list, 1.0, 3, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
    // One grip of the caller's, then start, end and middle, then the same three raised by the
    // thickness: 1 + 3 + 3.
    ASSERT_EQ(grips.list.length(), 7);
    EXPECT_EQ(grips.list[3]->gripPoint().x, 1.0);
    EXPECT_EQ(grips.list[6]->gripPoint().z, 1.0);
    EXPECT_EQ(grips.list[6]->flags(), 128u);
    // Place 5 is the raised end. It carries index 1 like the end below it, so dragging either one
    // means the same point of the line.
    EXPECT_EQ(static_cast<KoGripAppData*>(grips.list[5]->appData())->index(), 1);
    // Bound by reference, so the checks after each gripStatus call see the list as it is then.
    auto& kept = static_cast<KoDbImpLine*>(line.imp())->gripAppDataList;
    // Status 3 leaves the kept data alone; status 1 is the one that drops it.
    line.gripStatus(3);
    EXPECT_EQ(kept.size(), 6u);
    line.gripStatus(1);
    EXPECT_TRUE(kept.empty());
}

// A line that goes while its grips are out takes their data with it: a line made in its place, whose state takes
// the same memory, starts with none and hands out only its own.
TEST(GripData, ALineLetsGoOfItsGripsDataWhenItGoes)
{
    kodb::test::TestHost host;
    const void* place = nullptr;
    {
        // Declared before the line, so at the end of the block the line goes first, while its
        // grips are still out. That order is the case under test.
        Grips grips;
        auto line = std::make_unique<KoDbLine>(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
        ASSERT_EQ(line->getGripPoints(grips.list, 1.0, 3, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
        // Kept only to compare addresses; it is not followed once the line is gone.
        place = line->imp();
        EXPECT_EQ(static_cast<KoDbImpLine*>(line->imp())->gripAppDataList.size(), 3u);
    }
    // Nothing guarantees that the allocator hands back the same memory, so several lines are made,
    // and the trace tells whether a failing one was in the old place.
    for (int made = 0; made < 4; ++made) {
        KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 3, 0));
        const auto& kept = static_cast<KoDbImpLine*>(line.imp())->gripAppDataList;
        SCOPED_TRACE(line.imp() == place ? "in the same memory" : "elsewhere");
        // Checked before any grips are asked for: whatever is found here could only be left over
        // from an earlier line.
        EXPECT_TRUE(kept.empty());
        Grips grips;
        ASSERT_EQ(line.getGripPoints(grips.list, 1.0, 3, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
        EXPECT_EQ(kept.size(), 3u);
        EXPECT_EQ(static_cast<KoGripAppData*>(grips.list[1]->appData())->index(), 1);
    }
}

// The mark of a line's grips data lies in the bytes after the count of its optional values and beside its other
// common properties: neither may disturb the other as the optional values come and go.
TEST(GripData, ALinesGripsDataAndItsOptionalValuesLeaveEachOtherAlone)
{
    kodb::test::TestHost host;
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    const auto& kept = static_cast<KoDbImpLine*>(line.imp())->gripAppDataList;
    Grips grips;
    ASSERT_EQ(line.getGripPoints(grips.list, 1.0, 3, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
    ASSERT_EQ(kept.size(), 3u);
    // Common properties and optional values are both changed while the grips are out, so storage
    // on either side of the mark is written to.
    ASSERT_EQ(line.setLineWeight(KoDb::kLnWt211), Tarn::eOk);
    ASSERT_EQ(line.setTransparency(KoCmTransparency(std::uint8_t{77})), Tarn::eOk);
    line.setCastShadows(false);
    ASSERT_EQ(line.setThickness(2.5), Tarn::eOk);
    ASSERT_EQ(line.setNormal(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    ASSERT_EQ(line.setLinetypeScale(3.0), Tarn::eOk);
    EXPECT_EQ(kept.size(), 3u);
    // Thickness, normal and linetype scale now go back to 0, +Z and 1, which covers the optional
    // values going as well as coming.
    ASSERT_EQ(line.setThickness(0.0), Tarn::eOk);
    ASSERT_EQ(line.setNormal(KoGeVector3d(0, 0, 1)), Tarn::eOk);
    ASSERT_EQ(line.setLinetypeScale(1.0), Tarn::eOk);
    EXPECT_EQ(kept.size(), 3u);
    // One optional value is put back before the grips are dropped, so that clearing the mark is
    // also tried with a value present.
    ASSERT_EQ(line.setThickness(4.0), Tarn::eOk);
    line.gripStatus(1);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(line.thickness(), 4.0);
    EXPECT_EQ(line.normal(), KoGeVector3d(0, 0, 1));
    EXPECT_EQ(line.lineWeight(), KoDb::kLnWt211);
    EXPECT_EQ(line.transparency().alpha(), 77);
    EXPECT_FALSE(line.castShadows());
    // Never set in this test, so it shows that turning off the cast shadows did not spill into the
    // neighboring property.
    EXPECT_TRUE(line.receiveShadows());
    EXPECT_EQ(line.linetypeScale(), 1.0);
}

TEST(GripData, ALineEndKeepsATypedLengthAndAngle)
{
    kodb::test::TestHost host;
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    Grips grips;
    ASSERT_EQ(line.getGripPoints(grips.list, 1.0, 3, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
    auto* end = static_cast<KoGripLineAppData*>(grips.list[1]->appData());
    // The drag alone would take the end to (2, 3), about 3.6 from the start; the typed length
    // holds it at 5 and leaves only the direction to the drag.
    end->setFixedLength(true, 5.0);
    ASSERT_EQ(line.moveGripPointsAt(grips.appDataOf({1}), KoGeVector3d(0, 3, 0), 0), Tarn::eOk);
    EXPECT_NEAR(line.endPoint().distanceTo(line.startPoint()), 5.0, 1e-12);
    // The data still holds the end as it was when the grips were handed out, although the line
    // itself has moved.
    EXPECT_EQ(end->originalEnd.x, 2.0);
    // With the length still typed in, the angle leaves nothing to the drag: 5 units at 90 degrees
    // from the origin is (0, 5).
    end->setFixedAngle(true, std::numbers::pi / 2.0);
    ASSERT_EQ(line.moveGripPointsAt(grips.appDataOf({1}), KoGeVector3d(1, 0, 0), 0), Tarn::eOk);
    EXPECT_NEAR(line.endPoint().x, 0.0, 1e-12);
    EXPECT_NEAR(line.endPoint().y, 5.0, 1e-12);
    // The midpoint moves the whole line; each end moves once.
    ASSERT_EQ(line.moveGripPointsAt(grips.appDataOf({2, 0}), KoGeVector3d(1, 0, 0), 0), Tarn::eOk);
    // The start is named twice, through the middle grip and by its own. At x = 1 and not 2 it has
    // taken the offset once.
    EXPECT_NEAR(line.startPoint().x, 1.0, 1e-12);
    EXPECT_EQ(line.moveGripPointsAt(KoArray<void*>(), KoGeVector3d(1, 0, 0), 0), Tarn::eInvalidInput);
}

TEST(GripData, ACircleHasACenterAndFourQuadrants)
{
    kodb::test::TestHost host;
    KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 2.0);
    Grips grips;
    ASSERT_EQ(circle.getGripPoints(grips.list, 1.0, 3, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
    ASSERT_EQ(grips.list.length(), 5);
    // The center comes first in the list but carries index 4, so a place in the list must not be
    // taken for a grip's index.
    EXPECT_EQ(static_cast<KoGripAppData*>(grips.list[0]->appData())->index(), 4);
    // The first quadrant grip sits at (2, 0); dragged to (3, 0) it sets the radius to its distance
    // from the center.
    ASSERT_EQ(circle.moveGripPointsAt(grips.appDataOf({1}), KoGeVector3d(1, 0, 0), 0), Tarn::eOk);
    EXPECT_NEAR(circle.radius(), 3.0, 1e-12);
    auto* quadrant = static_cast<KoGripCircleAppData*>(grips.list[1]->appData());
    // The radius from before the drag stays with the grip's data.
    EXPECT_EQ(quadrant->previousRadius, 2.0);

    // With a radius of zero the four quadrants would all fall on the center, so only the center is
    // given, once at the base and once raised by the thickness.
    KoDbCircle dot(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 0.0);
    ASSERT_EQ(dot.setThickness(1.0), Tarn::eOk);
    Grips few;
    ASSERT_EQ(dot.getGripPoints(few.list, 1.0, 3, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
    ASSERT_EQ(few.list.length(), 2);
    EXPECT_EQ(few.list[1]->gripPoint().z, 1.0);
    circle.gripStatus(1);
    EXPECT_TRUE(static_cast<KoDbImpCircle*>(circle.imp())->gripAppDataList.empty());
}

TEST(GripData, AnArcHasPointGripsAndArrowsClearOfThem)
{
    kodb::test::TestHost host;
    const double quarter = std::numbers::pi / 2.0;
    KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 0.0, quarter);
    Grips grips;
    ASSERT_EQ(arc.getGripPoints(grips.list, 0.01, 5, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
    // Places 0 to 3 are the start, middle, end and center; 4 to 6 are the arrows of the start,
    // middle and end. The other arc tests count on this order.
    ASSERT_EQ(grips.list.length(), 7);
    EXPECT_LE(grips.list[1]->gripPoint().distanceTo(KoGePoint3d(std::sqrt(0.5), std::sqrt(0.5), 0)), 1e-12);
    EXPECT_LE(grips.list[3]->gripPoint().distanceTo(KoGePoint3d::kOrigin), 1e-12);
    // The start arrow stands back along the tangent, clear of the start grip; the middle one outward.
    EXPECT_LT(grips.list[4]->gripPoint().y, -0.05);
    // The 0.05 in both checks is the product of the 0.01 and 5 passed to getGripPoints, so each
    // arrow stands farther than that from the arc's own point.
    EXPECT_GT(grips.list[5]->gripPoint().distanceTo(KoGePoint3d::kOrigin), 1.05);

    // Dragging the middle grip makes the arc through the three points.
    ASSERT_EQ(arc.moveGripPointsAt(grips.appDataOf({1}), KoGeVector3d(0.5, 0.5, 0), 0), Tarn::eOk);
    KoGePoint3d start;
    ASSERT_EQ(arc.getStartPoint(start), Tarn::eOk);
    EXPECT_LE(start.distanceTo(KoGePoint3d(1, 0, 0)), 1e-9);
    // The middle goes from (0.707, 0.707) to (1.207, 1.207) while the ends stay at (1, 0) and (0,
    // 1). By symmetry the center lies at (c, c), and equal distances give c = 0.677 and a radius
    // of 0.75.
    EXPECT_NEAR(arc.radius(), 0.75, 1e-9);

    // An end arrow with an angle typed in turns the end there.
    Grips again;
    ASSERT_EQ(arc.getGripPoints(again.list, 0.01, 5, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
    auto* endArrow = static_cast<KoGripArcAppData*>(again.list[6]->appData());
    endArrow->setGivenEndAngle(true, 2.0);
    ASSERT_EQ(arc.moveGripPointsAt(again.appDataOf({6}), KoGeVector3d(0, 0.1, 0), 0), Tarn::eOk);
    // Compared exactly: the typed angle is taken as it stands, and the small drag that came with
    // it has no say.
    EXPECT_EQ(arc.endAngle(), 2.0);
    EXPECT_TRUE(endArrow->endMoved);
    // Two sets of grips have been handed out by now, and a single call leaves no data kept from
    // either.
    arc.gripStatus(1);
    EXPECT_TRUE(static_cast<KoDbImpArc*>(arc.imp())->gripAppDataList.empty());
}

TEST(GripData, TheArrowsOfAnArcDrawTheirGlyphInTheViewport)
{
    kodb::test::TestHost host;
    KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 0.0, std::numbers::pi / 2.0);
    Grips grips;
    ASSERT_EQ(arc.getGripPoints(grips.list, 0.01, 5, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
    for (int i = 0; i < grips.list.length(); ++i)
        EXPECT_EQ(grips.list[i]->viewportDraw() != nullptr, i >= 4) << i;

    // The glyph of the end arrow: a filled triangle of the grip size (5 pixels, 4 pixels a unit) in the frame of
    // its directions.
    KoDbGripData* arrow = grips.list[6];
    const auto* data = static_cast<const KoGripArcAppData*>(arrow->appData());
    kodb::test::ViewportSink sink;
    // The draw function is called directly with the grip it belongs to, since it reads the arrow's
    // directions from that grip's data. The last argument is the grip size in pixels.
    arrow->viewportDraw()(arrow, &sink, KoDbObjectId::kNull, 0, arrow->gripPoint(), 5);
    ASSERT_EQ(sink.lines.polygons.size(), 1u);
    const std::vector<KoGePoint3d>& triangle = sink.lines.polygons[0];
    ASSERT_EQ(triangle.size(), 3u);
    // 5 pixels at 4 pixels a unit make 1.25 units, so the tip stands 2.5 ahead of the grip along
    // the first direction and the checked corner 1.25 behind it and 1.25 to the side.
    const double scale = 5.0 / 4.0;
    EXPECT_TRUE(triangle[1].isEqualTo(arrow->gripPoint() + data->firstDirection * (2.0 * scale)));
    EXPECT_TRUE(triangle[0].isEqualTo(arrow->gripPoint() - (data->firstDirection + data->secondDirection) * scale));
    // The fill has to be the last trait set, or the triangle would not be drawn filled.
    EXPECT_EQ(sink.traitsSink.lines().back(), "fill 1");
}

TEST(GripData, AThickArcRaisesItsGripsAndLeavesTheCallersOwn)
{
    kodb::test::TestHost host;
    KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 0.0, std::numbers::pi / 2.0);
    ASSERT_EQ(arc.setThickness(2.0), Tarn::eOk);
    KoGePoint3dArray points;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(arc.getGripPoints(points, modes, ids), Tarn::eOk);
    // This form gives no arrows: start, middle, end and center, then raised copies of the first
    // three only, which makes 7.
    ASSERT_EQ(points.length(), 7);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(points[4 + i].isEqualTo(points[i] + KoGeVector3d(0, 0, 2))) << i;

    Grips grips;
    auto* mine = new KoDbGripData(KoGePoint3d(9, 9, 9), nullptr);
    grips.list.append(mine);
    ASSERT_EQ(arc.getGripPoints(grips.list, 0.01, 5, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
    // The caller's own grip, the arc's seven, and a raised copy of each, here with the center and
    // the arrows among them: 1 + 7 + 7.
    ASSERT_EQ(grips.list.length(), 15);
    EXPECT_EQ(grips.list[0], mine);
    EXPECT_TRUE(mine->gripPoint().isEqualTo(KoGePoint3d(9, 9, 9)));
    for (int i = 1; i <= 7; ++i) {
        const KoDbGripData* low = grips.list[i];
        const KoDbGripData* high = grips.list[i + 7];
        const auto* data = static_cast<const KoGripArcAppData*>(high->appData());
        // The raised copy has the index of the grip below it. Indices count from the arc's first
        // grip, so the caller's entry at place 0 shifts them by one.
        EXPECT_EQ(data->index(), i - 1);
        EXPECT_TRUE(high->gripPoint().isEqualTo(low->gripPoint() + KoGeVector3d(0, 0, 2))) << i;
        // The raised copies keep the grip flag, arrows included.
        EXPECT_EQ(high->flags(), 128u) << i;
        EXPECT_EQ(low->flags(), i >= 5 ? 0u : 128u) << i;
    }
}

TEST(GripData, AnArcsArrowsLengthenAtTheEndsAndResizeAtTheMiddle)
{
    kodb::test::TestHost host;
    KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 0.0, std::numbers::pi / 2.0);
    Grips grips;
    ASSERT_EQ(arc.getGripPoints(grips.list, 0.01, 5, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);

    // A typed start angle turns the start there and leaves the radius.
    static_cast<KoGripArcAppData*>(grips.list[4]->appData())->setGivenStartAngle(true, std::numbers::pi / 4.0);
    // The offset is there only because a move needs one; with a start angle typed in, neither it
    // nor the radius it would suggest is used.
    ASSERT_EQ(arc.moveGripPointsAt(grips.appDataOf({4}), KoGeVector3d(0.3, 0.2, 0), 0), Tarn::eOk);
    EXPECT_DOUBLE_EQ(arc.startAngle(), std::numbers::pi / 4.0);
    EXPECT_DOUBLE_EQ(arc.radius(), 1.0);

    // The middle arrow dragged onto the center leaves the radius; dragged outward it sets it.
    const double between = 3.0 * std::numbers::pi / 8.0;
    // The arc now runs from 45 to 90 degrees, so its middle is at 67.5. The drags below are worked
    // out from this point on the arc and not from where the arrow is drawn.
    const KoGePoint3d middle(std::cos(between), std::sin(between), 0);
    // The drag ends 1e-7 from the center, a radius too small to make an arc of. The move still
    // answers eOk and changes nothing.
    ASSERT_EQ(arc.moveGripPointsAt(grips.appDataOf({5}), KoGePoint3d(1e-7, 0, 0) - middle, 0), Tarn::eOk);
    EXPECT_DOUBLE_EQ(arc.radius(), 1.0);
    // An offset equal to the middle's own vector takes it to twice its distance from the center,
    // hence a radius of 2.
    ASSERT_EQ(arc.moveGripPointsAt(grips.appDataOf({5}), middle.asVector(), 0), Tarn::eOk);
    EXPECT_NEAR(arc.radius(), 2.0, 1e-12);
    EXPECT_DOUBLE_EQ(arc.startAngle(), std::numbers::pi / 4.0);

    // The end arrow without a typed angle takes the angle of where it went, seen from the center, after a typed
    // radius.
    static_cast<KoGripArcAppData*>(grips.list[6]->appData())->setGivenRadius(true, 3.0);
    // The end of the arc as it stands after the last move: radius 2 at 90 degrees.
    const KoGePoint3d end(0, 2, 0);
    ASSERT_EQ(arc.moveGripPointsAt(grips.appDataOf({6}), KoGePoint3d(-2, 2, 0) - end, 0), Tarn::eOk);
    // From the center (-2, 2) is seen at 135 degrees. Its distance of about 2.83 is passed over
    // for the typed radius of 3.
    EXPECT_NEAR(arc.endAngle(), 3.0 * std::numbers::pi / 4.0, 1e-12);
    EXPECT_DOUBLE_EQ(arc.radius(), 3.0);
    EXPECT_DOUBLE_EQ(arc.startAngle(), std::numbers::pi / 4.0);
}

TEST(GripData, AnArcRefusesGripMovesThatLeaveNoArc)
{
    kodb::test::TestHost host;
    KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 0.0, std::numbers::pi / 2.0);
    Grips grips;
    ASSERT_EQ(arc.getGripPoints(grips.list, 0.01, 5, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
    EXPECT_EQ(arc.moveGripPointsAt(KoArray<void*>(), KoGeVector3d(1, 0, 0), 0), Tarn::eInvalidInput);
    // The form that takes grip indices refuses an empty list just as the one that takes
    // application data does.
    EXPECT_EQ(arc.moveGripPointsAt(KoArray<std::int32_t>(), KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    // The middle dragged onto the chord: start, middle and end in a line.
    const KoGeVector3d ontoChord = KoGePoint3d(0.5, 0.5, 0) - grips.list[1]->gripPoint();
    KoArray<std::int32_t> middle;
    middle.append(1);
    EXPECT_EQ(arc.moveGripPointsAt(middle, ontoChord), Tarn::eInvalidInput);
    EXPECT_EQ(arc.moveGripPointsAt(grips.appDataOf({1}), ontoChord, 0), Tarn::eInvalidInput);
    // A refused move must leave the arc whole, so radius and center are checked after both forms
    // have turned the same drag down.
    EXPECT_DOUBLE_EQ(arc.radius(), 1.0);
    EXPECT_TRUE(arc.center().isEqualTo(KoGePoint3d::kOrigin));
}

TEST(GripData, AnArcsCenterGripCarriesTheWholeOffset)
{
    kodb::test::TestHost host;
    // The offset also leaves the arc's plane, so a move that kept only the part within the plane
    // would miss z = 3.
    const KoGeVector3d offset(1, 2, 3);
    // Both forms of the move are tried, each on a fresh arc, so the second does not start from
    // where the first ended.
    for (const bool byData : {false, true}) {
        KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 0.0, std::numbers::pi / 2.0);
        Grips grips;
        ASSERT_EQ(arc.getGripPoints(grips.list, 0.01, 5, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
        KoArray<std::int32_t> center;
        // The center is grip 3 in both forms: as an index here, and as a place in the list for the
        // application data.
        center.append(3);
        ASSERT_EQ(byData ? arc.moveGripPointsAt(grips.appDataOf({3}), offset, 0) : arc.moveGripPointsAt(center, offset),
                  Tarn::eOk);
        EXPECT_TRUE(arc.center().isEqualTo(KoGePoint3d(1, 2, 3))) << byData;
        EXPECT_NEAR(arc.radius(), 1.0, 1e-12) << byData;
    }
}

} // namespace
