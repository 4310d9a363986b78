/*
 * Cuts bodies along a section line and checks the result at three levels: the functions that work
 * on raw modeler bodies, the section entity that turns a cut into boundary, fill, background,
 * foreground and tangency entities, and the drawing of a solid while a live section is on. The
 * fixtures share a box of volume 1000 centred on the origin, so expected volumes and coordinates
 * follow by simple arithmetic. The tests erase the raw bodies they keep, but not those handed to
 * an entity with setBody. Entities that a section generates are outside a database and are deleted
 * by the test that asked for them.
 */
#include <kodb/attachments/sections/section.h>
#include <kodb/attachments/sections/section_settings.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>

#include "attachments/sections/section_cutting.h"
#include "attachments/sections/section_generation.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "support/drawing_helpers.h"
#include "support/modeler_use.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

class SectionCutting : public kodb::test::ModelerUseTest
{
protected:
    /// A 10 x 10 x 10 box centred on the origin.
    static BODY* box()
    {
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void. A failed make is therefore recorded and the pointer still returned, null
        // if the modeler wrote nothing.
        BODY* body = nullptr;
        EXPECT_EQ(kodb::modelerMakeBox(10, 10, 10, body), Tarn::eOk);
        return body;
    }
    static double volumeOf(BODY* body)
    {
        // Only the volume is used; the other variables exist because the call fills them too.
        // Starting at 0.0 gives the caller a defined number even if the call fails without
        // writing, and the EXPECT has then recorded the failure already.
        double volume = 0.0;
        KoGePoint3d centroid;
        double moments[3];
        double products[3];
        double principal[3];
        KoGeVector3d axes[3];
        KoGePoint3d extents[2];
        EXPECT_EQ(kodb::modelerBodyMassProps(body, volume, centroid, moments, products, principal, axes, extents),
                  Tarn::eOk);
        return volume;
    }
    static void erase(BODY* body)
    {
        // Null is skipped, so a test may pass a pointer that a cut left empty. The status is
        // dropped because this is clean-up and not what the tests measure.
        if (body)
            (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(body));
    }
};

// An open section line along x through the box's middle, looking along +y: the part behind is the half at y > 0.
TEST_F(SectionCutting, PlaneSectionSplitsTheBodyIntoTwoParts)
{
    // The line is only 4 long while the box runs from -5 to 5 in x. The flag for extended ends
    // makes the cut reach through the whole box; both halves come to 10 x 5 x 10 = 500 only if
    // that works.
    const std::vector<KoGePoint3d> line{{-2, 0, 0}, {2, 0, 0}};
    BODY* body = box();
    BODY* rest = nullptr;
    ASSERT_EQ(kodb::cutBodyAlongSectionLine(line, KoGeVector3d::kZAxis, KoGeVector3d::kYAxis, 0, 0,
                                            kodb::kSectionKeepRest | kodb::kSectionExtendEnds, body, rest),
              Tarn::eOk);
    ASSERT_NE(rest, nullptr);
    EXPECT_NEAR(volumeOf(body), 500.0, 1e-6);
    EXPECT_NEAR(volumeOf(rest), 500.0, 1e-6);
    KoGePoint3d corners[2];
    // Equal volumes do not tell the halves apart. The lowest y of the body being 0 and not -5
    // shows that the input pointer now holds the half behind the line and that the rest is the
    // half in front.
    kodb::modelerGetBoundingBox(body, nullptr, nullptr, nullptr, corners);
    EXPECT_NEAR(corners[0].y, 0.0, 1e-6);
    // Erased here because the next call writes to the same pointer, after which this half could no
    // longer be reached.
    erase(rest);
    // Without the rest only the part behind comes back.
    BODY* again = box();
    ASSERT_EQ(kodb::cutBodyAlongSectionLine(line, KoGeVector3d::kZAxis, KoGeVector3d::kYAxis, 0, 0,
                                            kodb::kSectionExtendEnds, again, rest),
              Tarn::eOk);
    // Before the call the pointer still held the address of the half erased above, so null here
    // shows that the cut itself resets this output when the rest is not asked for.
    EXPECT_EQ(rest, nullptr);
    EXPECT_NEAR(volumeOf(again), 500.0, 1e-6);
    erase(again);
    erase(body);
}

// A sheet splits the same way: the modeler takes a solid only out of a solid, yet the rest is the other half.
TEST_F(SectionCutting, ASheetSplitsIntoTwoHalvesToo)
{
    // The outline is closed by repeating its first corner, which makes five points for four sides.
    // Each point has a bulge, and a bulge of zero means a straight side.
    const KoGePoint3d corners[] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}, {-5, -5, 0}};
    const double bulges[5] = {};
    BODY* sheet = nullptr;
    ASSERT_EQ(kodb::makeRegion(5, corners, bulges, sheet), Tarn::eOk);
    BODY* rest = nullptr;
    const std::vector<KoGePoint3d> line{{-2, 0, 0}, {2, 0, 0}};
    ASSERT_EQ(kodb::cutBodyAlongSectionLine(line, KoGeVector3d::kZAxis, KoGeVector3d::kYAxis, 0, 0,
                                            kodb::kSectionKeepRest | kodb::kSectionExtendEnds, sheet, rest),
              Tarn::eOk);
    ASSERT_NE(rest, nullptr);
    // A sheet encloses no volume, so volumeOf could not tell the halves apart. Their bounding
    // boxes can: y from 0 to 5 for the kept half and from -5 to 0 for the rest.
    KoGePoint3d kept[2];
    KoGePoint3d other[2];
    kodb::modelerGetBoundingBox(sheet, nullptr, nullptr, nullptr, kept);
    kodb::modelerGetBoundingBox(rest, nullptr, nullptr, nullptr, other);
    EXPECT_NEAR(kept[0].y, 0.0, 1e-6);
    EXPECT_NEAR(kept[1].y, 5.0, 1e-6);
    EXPECT_NEAR(other[0].y, -5.0, 1e-6);
    EXPECT_NEAR(other[1].y, 0.0, 1e-6);
    // The full width of 10 shows that the cut went across the whole sheet, although the section
    // line covers only x from -2 to 2.
    EXPECT_NEAR(other[1].x - other[0].x, 10.0, 1e-6);
    erase(rest);
    erase(sheet);
}

TEST_F(SectionCutting, HeightsLimitTheCut)
{
    // The outline is wider than the box on both sides, so no extended ends are needed. Its last
    // two points lie at y = 20, well past the box's far face at y = 5, so the depth of the result
    // is set by the box and its thickness by the heights alone.
    const std::vector<KoGePoint3d> line{{-20, 0, 0}, {20, 0, 0}, {20, 20, 0}, {-20, 20, 0}};
    BODY* body = box();
    BODY* rest = nullptr;
    // From 1 below the line to 2 above it: a slab of 3 through the half behind the line.
    ASSERT_EQ(kodb::cutBodyAlongSectionLine(line, KoGeVector3d::kZAxis, KoGeVector3d::kYAxis, 2, 1,
                                            kodb::kSectionHeights, body, rest),
              Tarn::eOk);
    // 10 along x, 5 along y from the line to the far face, and 3 along z from -1 to 2: 10 x 5 x 3
    // = 150. Were the two heights ignored, the result would be 500.
    EXPECT_NEAR(volumeOf(body), 150.0, 1e-6);
    erase(body);
}

TEST_F(SectionCutting, MissesAndBadInput)
{
    // One box goes through the three calls that must not cut it, so any trimming by one of them
    // would show in the volume checked after the last.
    BODY* body = box();
    BODY* rest = nullptr;
    const std::vector<KoGePoint3d> one{{0, 0, 0}};
    // A single point has no segment and so gives the cut no direction.
    EXPECT_EQ(kodb::cutBodyAlongSectionLine(one, KoGeVector3d::kZAxis, KoGeVector3d::kYAxis, 0, 0, 0, body, rest),
              Tarn::eInvalidInput);
    // A line far behind the box: the box lies in front.
    const std::vector<KoGePoint3d> far{{-2, 50, 0}, {2, 50, 0}};
    EXPECT_EQ(kodb::cutBodyAlongSectionLine(far, KoGeVector3d::kZAxis, KoGeVector3d::kYAxis, 0, 0,
                                            kodb::kSectionExtendEnds, body, rest),
              Tarn::eNoIntersections);
    // A line far in front: the box lies wholly behind, and stays whole.
    const std::vector<KoGePoint3d> near{{-2, -50, 0}, {2, -50, 0}};
    // This miss has a status of its own, so a caller can tell a body to keep whole, which lies
    // behind the line, from one to drop, which lies in front of it.
    EXPECT_EQ(kodb::cutBodyAlongSectionLine(near, KoGeVector3d::kZAxis, KoGeVector3d::kYAxis, 0, 0,
                                            kodb::kSectionExtendEnds, body, rest),
              Tarn::eEmbeddedIntersections);
    // Still 1000 after three calls without a cut, so the same body can serve as the source of the
    // copying cut below.
    EXPECT_NEAR(volumeOf(body), 1000.0, 1e-6);
    BODY* copy = nullptr;
    const std::vector<KoGePoint3d> line{{-2, 0, 0}, {2, 0, 0}};
    // The copying variant puts the half into a new body and leaves its source whole, hence 500 for
    // the copy and 1000 for the source. Both then have to be erased.
    ASSERT_EQ(kodb::cutCopyOfBodyAlongSectionLine(line, KoGeVector3d::kZAxis, KoGeVector3d::kYAxis, 0, 0,
                                                  kodb::kSectionExtendEnds, body, copy, rest),
              Tarn::eOk);
    EXPECT_NEAR(volumeOf(copy), 500.0, 1e-6);
    EXPECT_NEAR(volumeOf(body), 1000.0, 1e-6);
    erase(copy);
    erase(body);
}

} // namespace

namespace {

class SectionGeometry : public SectionCutting
{};

// A plane section through the middle of a 10 x 10 x 10 box, looking along +y, with the 3D type of the settings.
TEST_F(SectionGeometry, ABoxCutThroughItsMiddle)
{
    KoDbDatabase database;
    KoGePoint3dArray points;
    (void)points.append(KoGePoint3d(-2, 0, 0));
    (void)points.append(KoGePoint3d(2, 0, 0));
    // Created with new because the block takes it over; from here on the test reaches the section
    // through its id only.
    auto* section = new KoDbSection(points, KoGeVector3d::kZAxis);
    const KoDbObjectId sectionId = kodb::test::appendToBlock(database.currentSpaceId(), section);
    {
        // The braces close the settings, which are open for write, before the section is used to
        // generate geometry. The type set here decides which group of settings that generation
        // follows.
        KoDbObjectPointer<KoDbSection> open(sectionId, KoDb::kForRead);
        KoDbObjectPointer<KoDbSectionSettings> settings(open->getSettings(), KoDb::kForWrite);
        ASSERT_EQ(settings->setCurrentSectionType(KoDbSectionSettings::kType3d), Tarn::eOk);
    }
    KoDb3dSolid solid;
    ASSERT_EQ(solid.setBody(box()), Tarn::eOk);
    KoArray<KoDbEntity*> boundary, fill, background, foreground, tangency;
    {
        KoDbObjectPointer<KoDbSection> open(sectionId, KoDb::kForRead);
        ASSERT_EQ(open->generateSectionGeometry(&solid, boundary, fill, background, foreground, tangency), Tarn::eOk);
    }
    // The cutting plane meets the box in a square, hence four lines round it and one hatch inside.
    // With the 3D type the back half comes as one solid of volume 500 and not as flattened curves.
    EXPECT_EQ(boundary.length(), 4);
    for (int i = 0; i < boundary.length(); ++i)
        EXPECT_NE(KoDbLine::cast(boundary[i]), nullptr);
    ASSERT_EQ(fill.length(), 1);
    EXPECT_NE(KoDbHatch::cast(fill[0]), nullptr);
    ASSERT_EQ(background.length(), 1);
    ASSERT_NE(KoDb3dSolid::cast(background[0]), nullptr);
    EXPECT_NEAR(volumeOf(static_cast<BODY*>(KoDb3dSolid::cast(background[0])->body())), 500.0, 1e-6);
    EXPECT_EQ(foreground.length(), 0);
    EXPECT_EQ(tangency.length(), 0);
    // The boundary takes the colour of the 3D boundary settings, by layer.
    EXPECT_TRUE(boundary[0]->color().isByLayer());
    // Three lists are enough here, because the foreground and tangency lists were just checked to
    // be empty.
    for (auto* list : {&boundary, &fill, &background})
        for (int i = 0; i < list->length(); ++i)
            delete (*list)[i];
}

TEST_F(SectionGeometry, ASolidInFrontGivesNoIntersectionsAndBadInputIsRefused)
{
    KoGePoint3dArray points;
    (void)points.append(KoGePoint3d(-2, 50, 0));
    (void)points.append(KoGePoint3d(2, 50, 0));
    // This section stays outside a database, so its settings are taken as a pointer from the
    // section and not opened through an id.
    KoDbSection section(points, KoGeVector3d::kZAxis);
    KoDbSectionSettings* settings = nullptr;
    ASSERT_EQ(section.getSettings(settings, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(settings->setCurrentSectionType(KoDbSectionSettings::kType3d), Tarn::eOk);
    KoDb3dSolid solid;
    ASSERT_EQ(solid.setBody(box()), Tarn::eOk);
    KoArray<KoDbEntity*> boundary, fill, background, foreground, tangency;
    // Looking along +y from y = 50, the box that ends at y = 5 is wholly in front. For a single
    // entity that is reported as a status, while the list call below treats the same miss as
    // success.
    EXPECT_EQ(section.generateSectionGeometry(&solid, boundary, fill, background, foreground, tangency),
              Tarn::eNoIntersections);
    EXPECT_EQ(boundary.length() + fill.length() + background.length(), 0);
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    EXPECT_EQ(section.generateSectionGeometry(&line, boundary, fill, background, foreground, tangency),
              Tarn::eInvalidInput);
    // Several entities: neither the one the section misses nor one of a kind it cannot take is a failure; the
    // second adds nothing. An empty list is refused.
    KoArray<KoDbEntity*> entities;
    EXPECT_EQ(section.generateSectionGeometry(entities, boundary, fill, background, foreground, tangency),
              Tarn::eInvalidInput);
    (void)entities.append(&solid);
    EXPECT_EQ(section.generateSectionGeometry(entities, boundary, fill, background, foreground, tangency), Tarn::eOk);
    (void)entities.append(&line);
    EXPECT_EQ(section.generateSectionGeometry(entities, boundary, fill, background, foreground, tangency), Tarn::eOk);
    // The same five arrays were passed to each call above, so one sum is enough to show that
    // neither the misses nor the refusals left an entity in them.
    EXPECT_EQ(boundary.length() + fill.length() + background.length() + foreground.length() + tangency.length(), 0);
}

// A line beside a solid that the section cuts: the solid's geometry is made as it is alone, in 3D and in 2D.
TEST_F(SectionGeometry, ASelectionWithACurveBesideASolidGivesTheSolidsGeometry)
{
    // Section, settings and solid are made afresh for each type, so nothing from the 3D pass can
    // influence the 2D one.
    for (const auto type : {KoDbSectionSettings::kType3d, KoDbSectionSettings::kType2d}) {
        SCOPED_TRACE(type);
        KoGePoint3dArray points;
        (void)points.append(KoGePoint3d(-2, 0, 0));
        (void)points.append(KoGePoint3d(2, 0, 0));
        KoDbSection section(points, KoGeVector3d::kZAxis);
        KoDbSectionSettings* settings = nullptr;
        ASSERT_EQ(section.getSettings(settings, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(settings->setCurrentSectionType(type), Tarn::eOk);
        KoDb3dSolid solid;
        ASSERT_EQ(solid.setBody(box()), Tarn::eOk);
        KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        // The first index is the flag of the loop below: 0 for the solid alone, 1 for the solid
        // with the line. The second is the list, in the order of the call's arguments.
        std::array<int, 5> counts[2];
        for (const bool withLine : {false, true}) {
            KoArray<KoDbEntity*> entities;
            // The line goes in before the solid on purpose: a generator that stopped at the first
            // entity it cannot take would then lose the solid's geometry, and the counts would
            // differ.
            if (withLine)
                (void)entities.append(&line);
            (void)entities.append(&solid);
            KoArray<KoDbEntity*> lists[5];
            EXPECT_EQ(section.generateSectionGeometry(entities, lists[0], lists[1], lists[2], lists[3], lists[4]),
                      Tarn::eOk);
            for (int k = 0; k < 5; ++k) {
                counts[withLine][k] = lists[k].length();
                for (KoDbEntity* made : lists[k])
                    delete made;
            }
        }
        // Compares the five counts at once. The check after it is needed because two runs that
        // both made nothing would be equal as well.
        EXPECT_EQ(counts[1], counts[0]);
        EXPECT_GT(counts[0][0], 0);
    }
}

} // namespace

namespace {

class LiveSection : public SectionCutting
{};

int polylineCount(const kodb::test::RecordingDraw& draw)
{
    // A record counts only if it begins with the word: searching backwards from position 0 can
    // match at position 0 alone, so a record that has it further on is passed over.
    int count = 0;
    for (const std::string& line : draw.lines())
        if (line.rfind("polyline", 0) == 0)
            ++count;
    return count;
}

TEST_F(LiveSection, SolidsDrawCutByTheLiveSection)
{
    KoDbDatabase database;
    // The host belongs to the fixture and outlives the local database, which is why the pointer is
    // set back to null at the end of the test.
    mHost.setWorkingDatabase(&database);
    auto* solid = new KoDb3dSolid;
    ASSERT_EQ(solid->setBody(box()), Tarn::eOk);
    const KoDbObjectId solidId = kodb::test::appendToBlock(database.currentSpaceId(), solid);
    // Draws the solid into a new recorder and returns the number of records. The flag is read
    // after the drawing, with the solid still open, because it tells how that drawing was made.
    auto draws = [&](bool& cut) {
        kodb::test::RecordingDraw draw;
        KoDbObjectPointer<KoDb3dSolid> open(solidId, KoDb::kForRead);
        (void)open->worldDraw(&draw);
        cut = static_cast<const KoDbImpModelerGeometry*>(open->imp())->drawnBySection();
        return draw.lines().size();
    };
    bool cut = true;
    const std::size_t plain = draws(cut);
    EXPECT_FALSE(cut);
    KoGePoint3dArray points;
    (void)points.append(KoGePoint3d(-2, 0, 0));
    (void)points.append(KoGePoint3d(2, 0, 0));
    const KoDbObjectId sectionId =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbSection(points, KoGeVector3d::kZAxis));
    {
        KoDbObjectPointer<KoDbSection> section(sectionId, KoDb::kForWrite);
        // Only the section is changed; the solid is not touched. That it draws differently
        // afterwards shows that it looks for the live section when it is drawn.
        ASSERT_EQ(section->enableLiveSection(true), Tarn::eOk);
    }
    (void)draws(cut);
    EXPECT_TRUE(cut);
    // A live section far in front of the solid leaves nothing to see without a visible foreground.
    {
        KoDbObjectPointer<KoDbSection> section(sectionId, KoDb::kForWrite);
        // The line now lies at y = 50 and still looks along +y, so the whole box is on the
        // viewer's side of it.
        ASSERT_EQ(section->transformBy(KoGeMatrix3d::translation(KoGeVector3d(0, 50, 0))), Tarn::eOk);
    }
    // A recorder of its own, because the lambda returns just the number of records, while this
    // check needs their text to count the polylines.
    kodb::test::RecordingDraw draw;
    {
        KoDbObjectPointer<KoDb3dSolid> open(solidId, KoDb::kForRead);
        (void)open->worldDraw(&draw);
        EXPECT_TRUE(static_cast<const KoDbImpModelerGeometry*>(open->imp())->drawnBySection());
    }
    EXPECT_EQ(polylineCount(draw), 0);
    // Far behind it, the solid draws as without sections.
    {
        KoDbObjectPointer<KoDbSection> section(sectionId, KoDb::kForWrite);
        // Moves add up: 50 - 100 puts the line at y = -50, so the box lies wholly behind it. There
        // is then nothing to cut, and the number of records must equal the one taken before a
        // section existed.
        ASSERT_EQ(section->transformBy(KoGeMatrix3d::translation(KoGeVector3d(0, -100, 0))), Tarn::eOk);
    }
    EXPECT_EQ(draws(cut), plain);
    EXPECT_FALSE(cut);
    mHost.setWorkingDatabase(nullptr);
}

TEST(LiveSectionFill, HatchesMoveOffTheirFaces)
{
    // The expected shifts fit 0.00025 times the smaller of elevation and diagonal: 10000 gives 2.5
    // under a diagonal of 20000, and a diagonal of 400 gives 0.1. The elevation of 0.5 shifts by
    // 0.00025, as if it were 1. The sign follows the face normal: against the viewing direction
    // the elevation grows, along it the elevation shrinks, and both move the hatch towards the
    // viewer.
    kodb::section::Nudge nudge;
    nudge.viewing = KoGeVector3d::kYAxis;
    nudge.diagonal = 20000.0;
    EXPECT_NEAR(kodb::section::nudgedElevation(10000.0, -KoGeVector3d::kYAxis, nudge), 10002.5, 1e-9);
    nudge.diagonal = 400.0;
    EXPECT_NEAR(kodb::section::nudgedElevation(10000.0, -KoGeVector3d::kYAxis, nudge), 10000.1, 1e-9);
    EXPECT_NEAR(kodb::section::nudgedElevation(0.5, KoGeVector3d::kYAxis, nudge), 0.5 - 0.00025, 1e-12);
}

} // namespace

namespace {

// The same box with the 2D type: the boundary projected onto the section plane, the background flattened with
// visible and hidden lines, the foreground with its hidden lines only.
// A 2D section with a jog across the box: with division lines off, no boundary line stands where the jog cuts.
TEST_F(SectionGeometry, A2dSectionWithoutDivisionLinesLeavesTheJogsOutOfTheBoundary)
{
    // The line runs at y = -2 up to x = 0, steps to y = 2 and goes on to x = 20. The step lies
    // inside the box, so it cuts the solid as well.
    KoGePoint3dArray points;
    for (const KoGePoint3d& point :
         {KoGePoint3d(-20, -2, 0), KoGePoint3d(0, -2, 0), KoGePoint3d(0, 2, 0), KoGePoint3d(20, 2, 0)})
        (void)points.append(point);
    KoDbSection section(points, KoGeVector3d::kZAxis);
    KoDbSectionSettings* settings = nullptr;
    ASSERT_EQ(section.getSettings(settings, KoDb::kForWrite), Tarn::eOk);
    KoDb3dSolid solid;
    ASSERT_EQ(solid.setBody(box()), Tarn::eOk);
    // The pass with division lines on is the control: it proves that the count below can find
    // lines at the jog, without which a zero in the other pass would mean little.
    for (const bool divisions : {true, false}) {
        SCOPED_TRACE(divisions);
        ASSERT_EQ(
            settings->setDivisionLines(KoDbSectionSettings::kType2d, KoDbSectionSettings::kGeomBoundary, divisions),
            Tarn::eOk);
        KoArray<KoDbEntity*> boundary, fill, background, foreground, tangency;
        ASSERT_EQ(section.generateSectionGeometry(&solid, boundary, fill, background, foreground, tangency), Tarn::eOk);
        int atJog = 0;
        for (int i = 0; i < boundary.length(); ++i) {
            KoGePoint3d start, end;
            const KoDbCurve* curve = KoDbCurve::cast(boundary[i]);
            // A curve stands at the jog if both its ends have x = 0. The box's sides are at x = -5
            // and 5, and a piece of its top or bottom edge that stops at the jog has just one end
            // there, so neither is counted. The end points are used only once both getters have
            // succeeded.
            if (curve && curve->getStartPoint(start) == Tarn::eOk && curve->getEndPoint(end) == Tarn::eOk &&
                std::fabs(start.x) < 1e-6 && std::fabs(end.x) < 1e-6)
                ++atJog;
        }
        EXPECT_EQ(atJog > 0, divisions);
        // Guards the pass without division lines: an empty boundary would have no jog lines
        // either.
        EXPECT_GT(boundary.length(), 0);
        for (auto* list : {&boundary, &fill, &background, &foreground, &tangency})
            for (int i = 0; i < list->length(); ++i)
                delete (*list)[i];
    }
}

// A 2D section in the volume state cuts a sheet along its open section line only, without top and bottom planes.
TEST_F(SectionGeometry, A2dVolumeSectionCutsASheetAlongItsSectionLine)
{
    // A square sheet in the plane x = 0, from -5 to 5 in y and z.
    const KoGePoint3d corners[] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}, {-5, -5, 0}};
    const double bulges[5] = {};
    BODY* sheet = nullptr;
    ASSERT_EQ(kodb::makeRegion(5, corners, bulges, sheet), Tarn::eOk);
    // The region is made in the plane z = 0. A quarter turn about the y axis lays its x extent
    // from -5 to 5 along z and leaves y alone, so the sheet stands across the section line.
    ASSERT_EQ(kodb::modelerTransformBody(sheet, KoGeMatrix3d::rotation(3.141592653589793 / 2, KoGeVector3d::kYAxis)),
              Tarn::eOk);
    KoDbRegion region;
    ASSERT_EQ(region.setBody(sheet), Tarn::eOk);
    KoGePoint3dArray points;
    (void)points.append(KoGePoint3d(-20, 0, 0));
    (void)points.append(KoGePoint3d(20, 0, 0));
    KoDbSection section(points, KoGeVector3d::kZAxis);
    ASSERT_EQ(section.setState(KoDbSection::kStateVolume), Tarn::eOk);
    // Measured from the line at z = 0, the heights cover z from -2 to 20. The top passes the
    // sheet's edge at 5, so only the bottom shortens the cut: 5 - (-2) = 7.
    ASSERT_EQ(section.setHeight(KoDbSection::kHeightTop, 20.0), Tarn::eOk);
    ASSERT_EQ(section.setHeight(KoDbSection::kHeightBottom, 2.0), Tarn::eOk);
    KoArray<KoDbEntity*> boundary, fill, background, foreground, tangency;
    EXPECT_EQ(section.generateSectionGeometry(&region, boundary, fill, background, foreground, tangency), Tarn::eOk);
    // The cut is the sheet's edge from z = -2 to 5 in the section plane.
    ASSERT_EQ(boundary.length(), 1);
    KoGePoint3d start, end;
    ASSERT_EQ(KoDbCurve::cast(boundary[0])->getStartPoint(start), Tarn::eOk);
    ASSERT_EQ(KoDbCurve::cast(boundary[0])->getEndPoint(end), Tarn::eOk);
    // The absolute value is taken because the curve may run up or down.
    EXPECT_NEAR(std::fabs(end.z - start.z), 7.0, 1e-6);
    for (auto* list : {&boundary, &fill, &background, &foreground, &tangency})
        for (int i = 0; i < list->length(); ++i)
            delete (*list)[i];
}

TEST_F(SectionGeometry, A2dSectionFlattensWithHiddenLines)
{
    KoGePoint3dArray points;
    (void)points.append(KoGePoint3d(-2, 0, 0));
    (void)points.append(KoGePoint3d(2, 0, 0));
    KoDbSection section(points, KoGeVector3d::kZAxis);
    KoDb3dSolid solid;
    ASSERT_EQ(solid.setBody(box()), Tarn::eOk);
    KoArray<KoDbEntity*> boundary, fill, background, foreground, tangency;
    ASSERT_EQ(section.generateSectionGeometry(&solid, boundary, fill, background, foreground, tangency), Tarn::eOk);
    EXPECT_EQ(boundary.length(), 4);
    EXPECT_EQ(fill.length(), 1);
    // Seen along +y, the back half shows the four edges of its near face and hides the four of its far face; the
    // front half gives hidden lines only.
    EXPECT_EQ(background.length(), 8);
    EXPECT_GE(foreground.length(), 1);
    // True if each entity is a curve that starts on the section plane y = 0; an entity of another
    // kind makes it false. An empty list passes too, so the counts checked above are needed beside
    // it.
    auto onPlane = [](const KoArray<KoDbEntity*>& curves) {
        for (int i = 0; i < curves.length(); ++i) {
            KoGePoint3d start;
            const KoDbCurve* curve = KoDbCurve::cast(curves[i]);
            if (!curve || curve->getStartPoint(start) != Tarn::eOk || std::fabs(start.y) > 1e-6)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(onPlane(boundary));
    EXPECT_TRUE(onPlane(background));
    for (auto* list : {&boundary, &fill, &background, &foreground, &tangency})
        for (int i = 0; i < list->length(); ++i)
            delete (*list)[i];
}

} // namespace
