/*
 * Exercises the multiline entity by building small paths, running one operation and comparing the
 * result with numbers worked out by hand. A shared fixture supplies a host and a working database,
 * and its helpers build multilines that belong to no database until a test adds them. Results are
 * read back in three ways: the parameter lists at each vertex, the plain lines that exploding
 * gives, and the markers a recording draw context writes down. A parameter list starts with the
 * element's offset along the miter, followed by distances along the element where drawing starts
 * and stops in turn. The tests near the end make allocations fail one after another and accept
 * either the full result or an untouched multiline.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/multilines/mline.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "entities/multilines/messages.h"
#include "entities/multilines/mline_imp.h"
#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/report_host.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A drawing with its "Standard" style (elements at 0.5 and -0.5) as the working database.
class MlineTest : public testing::Test
{
protected:
    // The database becomes the working one before a test body runs, so whatever asks the host for
    // the current drawing during a test finds this one.
    MlineTest() { kodbHostApplicationServices()->setWorkingDatabase(&database); }
    // A destructor's body runs before the members are destroyed, so the host lets go of the
    // database while both still exist.
    ~MlineTest() override { kodbHostApplicationServices()->setWorkingDatabase(nullptr); }

    KoDbObjectId standard() const { return database.cmlstyleID(); }

    // A style of the given name in the drawing's style dictionary, with two by-layer elements.
    KoDbObjectId addStyle(const char16_t* name, void (*shape)(KoDbMlineStyle&))
    {
        // The style is created with new and is neither deleted nor closed here: after posting, the
        // tests reach it only through the returned id.
        auto* style = new KoDbMlineStyle;
        style->initMlineStyle();
        (void)style->setName(name);
        KoCmColor red;
        (void)red.setColorIndex(1);
        KoCmColor blue;
        (void)blue.setColorIndex(5);
        // Required as an output argument of addElement; its value is not read here.
        int index = 0;
        (void)style->addElement(index, 0.5, red, database.byLayerLinetype(), false);
        (void)style->addElement(index, -0.5, blue, database.byLayerLinetype(), false);
        // The caller's changes go in while the style is still outside the dictionary and no
        // multiline uses it. Once a multiline refers to a style, checked additions to it are
        // refused.
        shape(*style);
        KoDbObjectId id;
        // EXPECT, not ASSERT: the ASSERT macros return without a value and so don't compile in a
        // function that returns one. The same holds for the other helpers here that give something
        // back.
        EXPECT_EQ(postMlStyleToDb(style, id), Tarn::eOk);
        return id;
    }

    // Builds an open multiline in the XY plane, with the "Standard" style when no id is given. The
    // style and the normal go in before the points, because appendSeg refuses a multiline that
    // lacks either. The result is in no database; tests that add it to one release the pointer
    // first.
    std::unique_ptr<KoDbMline> make(std::initializer_list<KoGePoint3d> points, KoDbObjectId style = {})
    {
        auto mline = std::make_unique<KoDbMline>();
        EXPECT_EQ(mline->setStyle(style.isNull() ? standard() : style), Tarn::eOk);
        EXPECT_EQ(mline->setNormal(KoGeVector3d::kZAxis), Tarn::eOk);
        for (const KoGePoint3d& p : points)
            EXPECT_EQ(mline->appendSeg(p), Tarn::eOk);
        return mline;
    }

    // Declared before the database, so it is constructed first and destroyed last: the database
    // has a host for its whole life.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// Gives one inner vector per element, in element order, for the given vertex. The entries are the
// offset along the miter, then the start of drawing, then alternating stops and starts: {0.5, 0,
// 3, 6} lies 0.5 to the left, is drawn from 0 to 3 and again from 6 to the end of the segment.
std::vector<std::vector<double>> listsAt(const KoDbMline& mline, int vertex)
{
    KoArray<KoGeDoubleArray*> lists;
    EXPECT_EQ(mline.getParametersAt(vertex, lists), Tarn::eOk);
    std::vector<std::vector<double>> result;
    // The values are copied out, so a result can be kept and compared after the multiline has
    // changed.
    for (const KoGeDoubleArray* list : lists)
        result.emplace_back(list->begin(), list->end());
    return result;
}

// Compares lists entry by entry within 1e-9, which leaves room for rounding in computed miters and
// crossings.
void expectLists(const std::vector<std::vector<double>>& actual, const std::vector<std::vector<double>>& expected)
{
    // The size checks guard the indexing below. A failed ASSERT leaves only this helper, and the
    // calling test runs on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t e = 0; e < expected.size(); ++e) {
        ASSERT_EQ(actual[e].size(), expected[e].size()) << "element " << e;
        for (std::size_t k = 0; k < expected[e].size(); ++k)
            EXPECT_NEAR(actual[e][k], expected[e][k], 1e-9) << "element " << e << " entry " << k;
    }
}

// Collects the numbers of the recorded lines of the form "marker n", in drawing order and with
// repeats kept, so "marker -48" gives -48.
std::vector<std::int64_t> markersOf(const kodb::test::RecordingDraw& draw)
{
    std::vector<std::int64_t> markers;
    for (const std::string& line : draw.lines())
        if (line.rfind("marker ", 0) == 0)
            markers.push_back(std::stoll(line.substr(7)));
    return markers;
}

bool contains(const std::vector<std::int64_t>& values, std::int64_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

TEST_F(MlineTest, OffsetsFollowScaleAndJustificationEvenAfterTheVerticesExist)
{
    // The style's offsets are 0.5 and -0.5. Zero justification leaves them centred on the path,
    // top shifts both down by 0.5 to 0 and -1, and bottom shifts both up by 0.5 to 1 and 0. A
    // scale of 2 doubles the centred pair to 1 and -1.
    const struct
    {
        char justification;
        double scale;
        double top;
        double bottom;
    } cases[] = {
        {KoDbMline::kZero, 1.0, 0.5, -0.5},
        {KoDbMline::kTop, 1.0, 0.0, -1.0},
        {KoDbMline::kBottom, 1.0, 1.0, 0.0},
        {KoDbMline::kZero, 2.0, 1.0, -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.justification * 10 + c.scale);
        // Set before the vertices, and changed afterwards: both give the same lists at once.
        auto before = std::make_unique<KoDbMline>();
        // Put together by hand because make() appends its points at once, and here the
        // justification and the scale have to be in place before the first vertex.
        ASSERT_EQ(before->setStyle(standard()), Tarn::eOk);
        ASSERT_EQ(before->setNormal(KoGeVector3d::kZAxis), Tarn::eOk);
        ASSERT_EQ(before->setJustification(c.justification), Tarn::eOk);
        ASSERT_EQ(before->setScale(c.scale), Tarn::eOk);
        ASSERT_EQ(before->appendSeg({0, 0, 0}), Tarn::eOk);
        ASSERT_EQ(before->appendSeg({10, 0, 0}), Tarn::eOk);
        // The opposite order: both vertices exist already, so the two setters below have to
        // recompute the lists stored at them.
        auto after = make({{0, 0, 0}, {10, 0, 0}});
        ASSERT_EQ(after->setJustification(c.justification), Tarn::eOk);
        ASSERT_EQ(after->setScale(c.scale), Tarn::eOk);
        // An unbroken element has just two entries, its offset and a start distance of 0, and at
        // both vertices of a straight path the miter offset equals the plain offset.
        for (const KoDbMline* mline : {before.get(), after.get()})
            for (int v = 0; v < 2; ++v)
                expectLists(listsAt(*mline, v), {{c.top, 0.0}, {c.bottom, 0.0}});
    }
    // The miter of a straight path points to the left of the direction of travel.
    auto straight = make({{0, 0, 0}, {10, 0, 0}});
    // Left of travel is the normal crossed with the direction: Z cross X is Y. Positive offsets
    // therefore lie above a path that runs towards positive x.
    EXPECT_TRUE(straight->miterAt(0).isEqualTo(KoGeVector3d::kYAxis));
    EXPECT_TRUE(straight->axisAt(1).isEqualTo(KoGeVector3d::kXAxis));
}

TEST_F(MlineTest, ACornerMiterBisectsItAndSharpCornersStayFinite)
{
    auto corner = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    // The path arrives along X and leaves along Y. The left sides are (0, 1) and (-1, 0), and
    // their sum (-1, 1), made a unit vector, is the miter.
    EXPECT_TRUE(corner->miterAt(1).isEqualTo(KoGeVector3d(-1, 1, 0).normal()));
    // The distance along the miter is longer than the offset measured square to the path: the two
    // segments meet the miter at 45 degrees, so 0.5 becomes 0.5 / sin 45 = about 0.7071.
    const double expected = 0.5 / std::sin(M_PI / 4.0);
    expectLists(listsAt(*corner, 1), {{expected, 0.0}, {-expected, 0.0}});
    // The path doubling back on itself: the sine is held at its smallest value.
    auto back = make({{0, 0, 0}, {10, 0, 0}, {0, 0, 0}});
    const double far = listsAt(*back, 1)[0][0];
    EXPECT_TRUE(std::isfinite(far));
    // With the sine held at 0.0001 the distance is 0.5 / 0.0001 = 5000. Only its size is compared,
    // so the test doesn't settle which side the miter points to.
    EXPECT_NEAR(std::fabs(far), 0.5 / 0.0001, 1.0);
    // A point equal to the last vertex keeps the direction.
    auto repeated = make({{0, 0, 0}, {10, 0, 0}, {10, 0, 0}});
    // Two equal points have no direction between them, so the last vertex takes over the X axis of
    // the segment before it.
    EXPECT_TRUE(repeated->axisAt(2).isEqualTo(KoGeVector3d::kXAxis));
}

TEST_F(MlineTest, RefusalsChangeNothing)
{
    KoDbMline noStyle;
    ASSERT_EQ(noStyle.setNormal(KoGeVector3d::kZAxis), Tarn::eOk);
    // Only the style is lacking here and only the normal in the block below, so each status names
    // the one thing that isn't there.
    EXPECT_EQ(noStyle.appendSeg({1, 1, 0}), Tarn::eInvalidStyle);
    EXPECT_EQ(noStyle.numVertices(), 0);

    KoDbMline noNormal;
    ASSERT_EQ(noNormal.setStyle(standard()), Tarn::eOk);
    EXPECT_EQ(noNormal.appendSeg({1, 1, 0}), Tarn::eInvalidNormal);
    EXPECT_EQ(noNormal.numVertices(), 0);
    EXPECT_EQ(noNormal.setNormal(KoGeVector3d(0, 0, 0)), Tarn::eAmbiguousInput);
    // A multiline whose normal was not set still reports the Z axis, yet appendSeg refuses it. The
    // value of normal() therefore doesn't tell whether one has been set.
    EXPECT_TRUE(noNormal.normal().isEqualTo(KoGeVector3d::kZAxis));

    // The style is taken once.
    const KoDbObjectId other = addStyle(u"Other", [](KoDbMlineStyle&) {});
    // Refused although no vertex exists yet: it is the earlier setStyle that counts, not the
    // length of the path.
    EXPECT_EQ(noNormal.setStyle(other), Tarn::eInvalidInput);
    EXPECT_EQ(noNormal.style(), standard());
    KoDbMline wrongKind;
    // The id is valid but leads to a layer table, so the kind of the object is checked as well as
    // the id. After the refusal the style is still null.
    EXPECT_NE(wrongKind.setStyle(database.layerTableId()), Tarn::eOk);
    EXPECT_TRUE(wrongKind.style().isNull());

    auto two = make({{0, 0, 0}, {5, 0, 0}});
    // Two vertices are too few for a closed outline; tests below close one with three.
    EXPECT_EQ(two->setClosedMline(true), Tarn::eInvalidInput);
    EXPECT_FALSE(two->closedMline());
    // The vertices are 0 and 1, so 2 is the first index out of range. The query functions that
    // return a value answer a bad index with a default, while those that return a status report
    // it.
    EXPECT_EQ(two->moveVertexAt(2, {1, 1, 0}), Tarn::eInvalidInput);
    EXPECT_TRUE(two->vertexAt(-1).isEqualTo({0, 0, 0}));
    // The path runs along X, so the Z axis can't be mistaken for a stored direction.
    EXPECT_TRUE(two->axisAt(2).isEqualTo(KoGeVector3d::kZAxis));
    KoArray<KoGeDoubleArray*> lists;
    // The parameter functions answer a bad index with eInvalidIndex, unlike moveVertexAt, which
    // gives eInvalidInput for the same index.
    EXPECT_EQ(two->getParametersAt(2, lists), Tarn::eInvalidIndex);
    EXPECT_EQ(two->setParametersAt(-1, lists), Tarn::eInvalidIndex);
}

TEST_F(MlineTest, RemovingTheLastSegmentLeavesAnUnbrokenEnd)
{
    auto mline = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    KoGePoint3d last;
    ASSERT_EQ(mline->removeLastSeg(last), Tarn::eOk);
    // The point handed back is the vertex that is now last, not the removed one at (10, 10, 0).
    EXPECT_TRUE(last.isEqualTo({10, 0, 0}));
    // The old corner becomes an end, so its miter turns square to the remaining segment and the
    // offsets return from about 0.7071 to 0.5.
    expectLists(listsAt(*mline, 1), {{0.5, 0.0}, {-0.5, 0.0}});
    EXPECT_TRUE(mline->miterAt(1).isEqualTo(KoGeVector3d::kYAxis));
    ASSERT_EQ(mline->removeLastSeg(last), Tarn::eOk);
    // The first of these two calls leaves one vertex and the second leaves none, so a single
    // vertex counts as something to remove.
    ASSERT_EQ(mline->removeLastSeg(last), Tarn::eOk);
    EXPECT_EQ(mline->numVertices(), 0);
    EXPECT_TRUE(last.isEqualTo({0, 0, 0}));
    // Removing from an empty multiline is accepted and does nothing.
    EXPECT_EQ(mline->removeLastSeg(last), Tarn::eOk);
}

TEST_F(MlineTest, DrawsCapsMitersAndElementsWithTheirMarkers)
{
    // Square caps at both ends and a line at the middle vertex give a line across the multiline at
    // each of the three vertices.
    const KoDbObjectId capped = addStyle(u"Capped", [](KoDbMlineStyle& s) {
        s.setShowMiters(true);
        s.setStartSquareCap(true);
        s.setEndSquareCap(true);
    });
    auto open = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, capped);
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(open->worldDraw(&draw));
    std::vector<std::int64_t> markers = markersOf(draw);
    // Markers 33 to 35 belong to the lines across vertices 0 to 2, that is 33 plus the vertex
    // index. Markers 1 and 2 belong to the two elements.
    for (std::int64_t marker : {33, 34, 35, 1, 2})
        EXPECT_TRUE(contains(markers, marker)) << marker;
    // Elements of two colours: each line across a vertex is drawn as two halves.
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(open->explode(pieces), Tarn::eOk);
    // Two halves for each of the three lines across vertices, and two segments for each element.
    EXPECT_EQ(pieces.length(), 3 * 2 + 2 * 2);
    // The exploded pieces are new entities that the caller owns, so each one is deleted after it
    // has been looked at.
    for (KoDbEntity* piece : pieces) {
        EXPECT_NE(KoDbLine::cast(piece), nullptr);
        delete piece;
    }

    auto closed = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, capped);
    ASSERT_EQ(closed->setClosedMline(true), Tarn::eOk);
    draw.clear();
    EXPECT_TRUE(closed->worldDraw(&draw));
    markers = markersOf(draw);
    EXPECT_TRUE(contains(markers, 33) && contains(markers, 34) && contains(markers, 35));
    // Closing joins the last vertex to the first without storing another vertex, so there is no
    // line across with marker 33 + 3.
    EXPECT_FALSE(contains(markers, 36));

    // A multiline without vertices draws nothing.
    KoDbMline empty;
    draw.clear();
    // Having nothing to draw still counts as drawn: the result is true, and only the markers show
    // that nothing came out. Extents have no such neutral answer, so they fail with
    // eInvalidExtents.
    EXPECT_TRUE(empty.worldDraw(&draw));
    EXPECT_TRUE(markersOf(draw).empty());
    KoDbExtents box;
    EXPECT_EQ(empty.getGeomExtents(box), Tarn::eInvalidExtents);
}

TEST_F(MlineTest, RoundCapsBulgeAwayAndInnerArcsPairTheInnerElements)
{
    const KoDbObjectId round = addStyle(u"Round", [](KoDbMlineStyle& s) {
        s.setStartRoundCap(true);
        s.setEndRoundCap(true);
    });
    // The elements are 1 apart, so each cap is a half circle of radius 0.5 that reaches from x = 0
    // to -0.5 and from x = 10 to 10.5. A negative scale swaps the sides of the elements, and the
    // caps still have to bulge outwards.
    for (const double scale : {1.0, -1.0}) {
        auto mline = make({{0, 0, 0}, {10, 0, 0}}, round);
        ASSERT_EQ(mline->setScale(scale), Tarn::eOk);
        KoDbExtents box;
        ASSERT_EQ(mline->getGeomExtents(box), Tarn::eOk);
        EXPECT_NEAR(box.minPoint().x, -0.5, 1e-9) << scale;
        EXPECT_NEAR(box.maxPoint().x, 10.5, 1e-9) << scale;
    }

    // Together with the two elements from addStyle this makes five, at 1, 0.5, 0, -0.5 and -1. An
    // inner arc joins the second to the fourth, and the middle element has no partner.
    const KoDbObjectId inner = addStyle(u"Inner", [](KoDbMlineStyle& s) {
        int index = 0;
        for (double offset : {1.0, 0.0, -1.0})
            (void)s.addElement(index, offset, KoCmColor(), KoDbObjectId::kNull, false);
        s.setStartInnerArcs(true);
    });
    auto five = make({{0, 0, 0}, {10, 0, 0}}, inner);
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(five->worldDraw(&draw));
    const std::vector<std::int64_t> markers = markersOf(draw);
    // Marker -2 is the arc of the second pair from the outside. A marker -3 would mean that the
    // middle element had been given an arc of its own.
    EXPECT_TRUE(contains(markers, -2));
    EXPECT_FALSE(contains(markers, -3));
    // Suppressed start caps take the inner arcs with them.
    five->setSupressStartCaps(true);
    draw.clear();
    EXPECT_TRUE(five->worldDraw(&draw));
    EXPECT_FALSE(contains(markersOf(draw), -2));
}

TEST_F(MlineTest, BrokenElementsDrawOnlyTheirPieces)
{
    auto mline = make({{0, 0, 0}, {10, 0, 0}});
    KoArray<KoGeDoubleArray*> lists;
    ASSERT_EQ(mline->getParametersAt(0, lists), Tarn::eOk);
    KoGeDoubleArray broken;
    // The top element is drawn from 0 to 2, left out from 2 to 3 and drawn again from 3 to the end
    // at 10.
    for (double value : {0.5, 0.0, 2.0, 3.0})
        broken.append(value);
    KoArray<KoGeDoubleArray*> replaced;
    replaced.append(&broken);
    replaced.append(lists[1]);
    // The second entry is turned from the list that getParametersAt returned to a local copy of
    // it, so both pointers handed to setParametersAt lead to arrays of this test.
    KoGeDoubleArray second = *lists[1];
    replaced[1] = &second;
    ASSERT_EQ(mline->setParametersAt(0, replaced), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(mline->explode(pieces), Tarn::eOk);
    std::vector<std::pair<double, double>> top;
    for (KoDbEntity* piece : pieces) {
        const KoDbLine* line = KoDbLine::cast(piece);
        ASSERT_NE(line, nullptr);
        // Selects the pieces of the broken top element at y = 0.5; the unbroken one at y = -0.5
        // plays no part in the count.
        if (std::fabs(line->startPoint().y - 0.5) < 1e-9)
            top.emplace_back(line->startPoint().x, line->endPoint().x);
        delete piece;
    }
    ASSERT_EQ(top.size(), 2u);
    EXPECT_NEAR(top[0].first, 0.0, 1e-9);
    EXPECT_NEAR(top[0].second, 2.0, 1e-9);
    EXPECT_NEAR(top[1].first, 3.0, 1e-9);
    EXPECT_NEAR(top[1].second, 10.0, 1e-9);
}

TEST_F(MlineTest, GripsTransformsAndClosestPoints)
{
    auto mline = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(mline->getGripPoints(grips, modes, ids), Tarn::eOk);
    ASSERT_EQ(ids.length(), 3);
    // Grip ids follow the numbering of the vertex markers, 33 plus the vertex index.
    EXPECT_EQ(ids[0], 33);
    EXPECT_EQ(ids[2], 35);
    KoArray<std::int32_t> moved;
    moved.append(2);
    // The function takes positions in the grip list, not ids. Position 9 lies past the three grips
    // and is passed over without spoiling the move of grip 2 from (10, 10) to (10, 15).
    moved.append(9);
    ASSERT_EQ(mline->moveGripPointsAt(moved, KoGeVector3d(0, 5, 0)), Tarn::eOk);
    EXPECT_TRUE(mline->vertexAt(2).isEqualTo({10, 15, 0}));

    KoGePoint3d closest;
    ASSERT_EQ(mline->getClosestPointTo({5, 3, 0}, closest), Tarn::eOk);
    // The distance is measured to the drawn elements, not to the path: the nearest one above the
    // path is at y = 0.5, which gives (5, 0.5) and not (5, 0).
    EXPECT_TRUE(closest.isEqualTo({5, 0.5, 0}));

    // A mirror keeps each element on its mirrored side by a negative scale.
    auto straight = make({{0, 0, 0}, {10, 0, 0}});
    ASSERT_EQ(straight->transformBy(KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis))),
              Tarn::eOk);
    // Mirrored in the plane x = 0 the path runs towards negative x, where left of travel is down.
    // An offset of 0.5 times -1 then points up again, so the element stays at y = 0.5 as in the
    // mirrored picture.
    EXPECT_EQ(straight->scale(), -1.0);
    EXPECT_TRUE(straight->vertexAt(1).isEqualTo({-10, 0, 0}));
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(straight->explode(pieces), Tarn::eOk);
    bool sawTop = false;
    for (KoDbEntity* piece : pieces) {
        const KoDbLine* line = KoDbLine::cast(piece);
        if (line && std::fabs(line->startPoint().y - 0.5) < 1e-9)
            sawTop = true;
        delete piece;
    }
    EXPECT_TRUE(sawTop);

    KoGeMatrix3d skew;
    // Adds half of y to x, a shear. Elements at fixed distances from a path can't follow it, so
    // the multiline refuses the matrix.
    skew(0, 1) = 0.5;
    EXPECT_EQ(straight->transformBy(skew), Tarn::eInvalidInput);
    KoDbEntity* copy = nullptr;
    // The same matrix gives a different status here, one that tells the caller to explode first,
    // and the output pointer stays null.
    EXPECT_EQ(straight->getTransformedCopy(skew, copy), Tarn::eExplodeBeforeTransform);
    EXPECT_EQ(copy, nullptr);
    ASSERT_EQ(straight->getTransformedCopy(KoGeMatrix3d::scaling(2.0), copy), Tarn::eOk);
    // The scale of -1 left by the mirror is multiplied by 2, so the sign survives a uniform
    // scaling. The copy belongs to the caller, who deletes it.
    EXPECT_EQ(KoDbMline::cast(copy)->scale(), -2.0);
    delete copy;

    // Returns the index of the element under the point. The path itself carries no element in this
    // style, so a point on it gives -1.
    EXPECT_EQ(mline->element({5, 0.5, 0}), 0);
    EXPECT_EQ(mline->element({5, -0.5, 0}), 1);
    EXPECT_EQ(mline->element({5, 0, 0}), -1);
}

// Compares what a multiline stores, together with the miters and lists at each vertex. The style
// is compared by object id, so both multilines have to refer to the same database.
void expectSameMline(const KoDbMline& read, const KoDbMline& source)
{
    EXPECT_EQ(read.style(), source.style());
    EXPECT_EQ(read.scale(), source.scale());
    EXPECT_EQ(read.justification(), source.justification());
    EXPECT_EQ(read.closedMline(), source.closedMline());
    // Has to hold before the loop, which indexes both multilines with the same vertex number.
    ASSERT_EQ(read.numVertices(), source.numVertices());
    for (int v = 0; v < source.numVertices(); ++v) {
        EXPECT_TRUE(read.vertexAt(v).isEqualTo(source.vertexAt(v)));
        EXPECT_TRUE(read.miterAt(v).isEqualTo(source.miterAt(v)));
        expectLists(listsAt(read, v), listsAt(source, v));
    }
}

TEST_F(MlineTest, BinaryRecordsComeBackInEveryVersionAndLyingCountsAreCaught)
{
    auto source = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    ASSERT_EQ(source->setScale(1.5), Tarn::eOk);
    ASSERT_EQ(source->setClosedMline(true), Tarn::eOk);
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004, KoDb::kZsfCurrent}) {
        KoDbMemoryZsfFiler filer(&database);
        // The version is set before writing and stays in force for reading, so both directions use
        // the same record layout.
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(source->zsfOutFields(&filer), Tarn::eOk);
        // Writing leaves the position at the end of the record, so it goes back to the start
        // before the same filer is read.
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbMline read;
        ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk) << version;
        expectSameMline(read, *source);
    }

    // A record whose vertex count promises far more than it holds: the vertices that came, and a status.
    KoDbMemoryZsfFiler full;
    full.setAllowNoDatabase(true);
    full.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    ASSERT_EQ(source->zsfOutFields(&full), Tarn::eOk);
    KoDbMemoryZsfFiler prefix;
    prefix.setAllowNoDatabase(true);
    prefix.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    KoDbMline probe;
    // The qualified call writes only the part of the record that belongs to the entity base. The
    // writes below then supply the multiline's own fields by hand: style, scale, justification,
    // start point, normal, flags, element count 2, a vertex count of one thousand million, and a
    // single point.
    ASSERT_EQ(probe.KoDbEntity::zsfOutFields(&prefix), Tarn::eOk);
    (void)prefix.writeHardPointerId(KoDbHardPointerId(standard()));
    (void)prefix.writeDouble(1.0);
    (void)prefix.writeInt8(1);
    (void)prefix.writePoint3d(KoGePoint3d::kOrigin);
    (void)prefix.writeVector3d(KoGeVector3d::kZAxis);
    (void)prefix.writeUInt16(1);
    (void)prefix.writeInt8(2);
    (void)prefix.writeInt32(1000000000);
    (void)prefix.writePoint3d(KoGePoint3d::kOrigin);
    ASSERT_EQ(prefix.seek(0, 0), Tarn::eOk);
    KoDbMline refused;
    EXPECT_NE(refused.zsfInFields(&prefix), Tarn::eOk);
    // The one vertex that begins has a point but neither directions nor parameters, so it is not
    // kept. The huge count has to be answered by the end of the data and not by reserving room for
    // it.
    EXPECT_EQ(refused.numVertices(), 0);
}

// Walks to the class marker, group 100 with the class name, and returns that node or null. The
// string is looked at only when the group code is 100, because other groups hold other kinds of
// value. The result points into the given chain and owns nothing.
resbuf* ownGroups(resbuf* chain)
{
    while (chain && !(chain->restype == 100 && std::u16string(chain->resval.rstring) == u"KoDbMline"))
        chain = chain->rbnext;
    return chain;
}

TEST_F(MlineTest, ExchangeRecordsComeBackAndTakeOnlyWhatArrived)
{
    auto source = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    ASSERT_EQ(source->setJustification(KoDbMline::kBottom), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(source->ztxOutFields(&out), Tarn::eOk);
    // The chain is released from its head at the end of the test. The three filers below read the
    // same nodes one after another, so none of them may use the chain up.
    resbuf* chain = out.getResBufChain();
    resbuf* own = ownGroups(chain);
    ASSERT_NE(own, nullptr);
    {
        BagInFiler in(own, nullptr);
        in.haltAtClassBoundries(true);
        // Steps over the class marker, so that reading starts at the multiline's own groups.
        ASSERT_TRUE(in.atSubclassData(u"KoDbMline"));
        KoDbMline read;
        // The chain starts past the groups of the base classes, so the reader of the
        // implementation object is called directly.
        ASSERT_EQ(KoDbImpMline::of(&read)->ztxInFields(&in), Tarn::eOk);
        expectSameMline(read, *source);
    }
    // Into a multiline of another style: refused, nothing stored.
    {
        BagInFiler in(own, nullptr);
        in.haltAtClassBoundries(true);
        ASSERT_TRUE(in.atSubclassData(u"KoDbMline"));
        auto other = make({{1, 1, 0}, {2, 2, 0}}, addStyle(u"Other", [](KoDbMlineStyle&) {}));
        EXPECT_EQ(KoDbImpMline::of(other.get())->ztxInFields(&in), Tarn::eInvalidZtxCode);
        // The two vertices it had before the call are still there; the count of 2 can't come from
        // the record, which holds three.
        EXPECT_EQ(other->numVertices(), 2);
    }
    // Fewer parameters than the counts promise: the vertices stop where the values end.
    for (resbuf* node = own; node; node = node->rbnext) {
        if (node->restype == 72)
            node->resval.rint = 40;
        if (node->restype == 74 && node->rbnext && node->rbnext->restype == 41)
            node->resval.rint = 2000;
    }
    {
        BagInFiler in(own, nullptr);
        in.haltAtClassBoundries(true);
        ASSERT_TRUE(in.atSubclassData(u"KoDbMline"));
        KoDbMline cut;
        // Unlike the binary reader, this one accepts the short record with eOk. The first element
        // of the first vertex already lacks values, since two are there for a claimed 2000, so no
        // vertex is complete and none is kept.
        ASSERT_EQ(KoDbImpMline::of(&cut)->ztxInFields(&in), Tarn::eOk);
        EXPECT_EQ(cut.numVertices(), 0);
    }
    (void)koutRelRb(chain);
}

TEST_F(MlineTest, DrawingFilesOfEveryVersionGiveItBack)
{
    auto source = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    ASSERT_EQ(source->setScale(2.0), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    // A clone goes into the drawing, and the source stays outside as the reference for what comes
    // back.
    KoDbMline* added = KoDbMline::cast(source->clone());
    ASSERT_NE(added, nullptr);
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(id, added), Tarn::eOk);
    // The multiline and the block are closed before the drawing is saved, so nothing in it is open
    // for write while the files are made.
    ASSERT_EQ(added->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        // A new database for each version, so that nothing read from one file can stand in for the
        // next.
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId backId;
        // Object ids belong to one database, while handles are stored in the file. The handle
        // finds the multiline again in the database that was read, and the style is compared by
        // handle for the same reason.
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObject* read = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(read, backId, KoDb::kForRead), Tarn::eOk);
        const KoDbMline* mline = KoDbMline::cast(read);
        ASSERT_NE(mline, nullptr);
        EXPECT_EQ(mline->scale(), 2.0);
        ASSERT_EQ(mline->numVertices(), 3);
        // Vertex 1 is the corner, where the offsets have been through both the scale and the
        // miter: 0.5 * 2 / sin 45 = about 1.4142.
        expectLists(listsAt(*mline, 1), listsAt(*source, 1));
        EXPECT_EQ(mline->style().handle(), standard().handle());
        EXPECT_EQ(read->close(), Tarn::eOk);
    }
    // And through an exchange file, with a style that elements of it refer to.
    const std::u16string exchange = folder.file("mline.ztx");
    ASSERT_EQ(database.ztxOut(exchange.c_str()), Tarn::eOk);
    KoDbDatabase back(false, true);
    // The reader's own message is added to a failure, since the status alone doesn't say which
    // part of the file was refused.
    ASSERT_EQ(back.ztxIn(exchange.c_str()), Tarn::eOk) << std::string(kodb::test::narrow(kodbLastZtxReadMessage()));
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
    KoDbObject* read = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(read, backId, KoDb::kForRead), Tarn::eOk);
    const KoDbMline* mline = KoDbMline::cast(read);
    ASSERT_NE(mline, nullptr);
    EXPECT_EQ(mline->scale(), 2.0);
    expectLists(listsAt(*mline, 1), listsAt(*source, 1));
    // Opens the style through the id stored in the multiline that was read, which shows that the
    // reference leads to an object in the new database and that both of its elements arrived.
    KoDbObject* style = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(style, mline->style(), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbMlineStyle::cast(style)->numElements(), 2);
    EXPECT_EQ(style->close(), Tarn::eOk);
    EXPECT_EQ(read->close(), Tarn::eOk);
}

// Vertex edits of a multiline in a drawing are undone with the command that made them.
TEST_F(MlineTest, VertexEditsInADrawingAreUndone)
{
    KoDbObjectId id;
    {
        auto* mline = make({{0, 0, 0}, {10, 0, 0}}).release();
        // The database takes over the released multiline, which stays open until the close that
        // follows.
        ASSERT_EQ(database.imp()->addKoDbObject(id, mline), Tarn::eOk);
        ASSERT_EQ(mline->close(), Tarn::eOk);
    }
    // Undo is switched on only now, with the multiline already added and closed, so its creation
    // is not among the recorded changes and undoing leaves it in place.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // Marks the start of a command. undoCommand(1) goes back to this mark, so the append and the
    // move have to come after it.
    controller.writeControl(KoDbImpUndoController::kCommand);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    auto* mline = KoDbMline::cast(object);
    ASSERT_EQ(mline->appendSeg({10, 10, 0}), Tarn::eOk);
    ASSERT_EQ(mline->moveVertexAt(0, {-5, 0, 0}), Tarn::eOk);
    // The object is closed before the undo and opened again afterwards, so the undo doesn't work
    // on an object that is still open for write.
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    mline = KoDbMline::cast(object);
    // Both edits are gone: the third vertex at (10, 10, 0) and the move of the first one to (-5,
    // 0, 0).
    EXPECT_EQ(mline->numVertices(), 2);
    EXPECT_TRUE(mline->vertexAt(0).isEqualTo({0, 0, 0}));
    ASSERT_EQ(object->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST_F(MlineTest, AStyleInUseKeepsItsElements)
{
    const KoDbObjectId used = addStyle(u"Used", [](KoDbMlineStyle&) {});
    const KoDbObjectId free = addStyle(u"Free", [](KoDbMlineStyle&) {});
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    KoDbMline* mline = make({{0, 0, 0}, {1, 0, 0}}, used).release();
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, mline), Tarn::eOk);
    ASSERT_EQ(mline->close(), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);

    // The style was added as "Used", so the name is looked up without regard to case.
    EXPECT_TRUE(database.imp()->isMlStyleReferenced(u"USED"));
    EXPECT_FALSE(database.imp()->isMlStyleReferenced(u"FREE"));
    // A name the dictionary lacks cannot be shown to be unused.
    EXPECT_TRUE(database.imp()->isMlStyleReferenced(u"NOSUCH"));
    // Runs the same edits on the style in use and on the unused one; only the expected status of
    // the checked edits differs.
    for (const auto& [styleId, expected] : {std::pair{used, Tarn::eObjectIsReferenced}, std::pair{free, Tarn::eOk}}) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, styleId, KoDb::kForWrite), Tarn::eOk);
        auto* style = KoDbMlineStyle::cast(object);
        int index = 0;
        // The last argument asks for the check whether the style is in use. Only this checked form
        // can be refused with eObjectIsReferenced.
        EXPECT_EQ(style->addElement(index, 0.0, KoCmColor(), KoDbObjectId::kNull, true), expected);
        // Neither style has an element 9. The style in use still answers eObjectIsReferenced, so
        // the reference check comes before the index check; the unused one gets as far as the
        // index.
        EXPECT_EQ(style->removeElementAt(9), expected == Tarn::eOk ? Tarn::eInvalidInput : expected);
        // Unchecked additions and changes of existing elements stay allowed.
        EXPECT_EQ(style->addElement(index, 0.25, KoCmColor(), KoDbObjectId::kNull, false), Tarn::eOk);
        // The index is the one that the unchecked addition just above has put out, so the change
        // meets an element that exists.
        EXPECT_EQ(style->setElement(index, 0.3, KoCmColor(), KoDbObjectId::kNull), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
}

} // namespace

namespace {

TEST_F(MlineTest, OlderReleasesGetABlockOfThePieces)
{
    KoDbMline* mline = make({{0, 0, 0}, {10, 0, 0}}).release();
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, mline), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
    KoDbBlockReference* reference = nullptr;
    // The multiline is still open at this point, while the block that holds it has been closed.
    ASSERT_EQ(explodeMlineToBlock(mline, reference), Tarn::eOk);
    ASSERT_EQ(mline->close(), Tarn::eOk);
    ASSERT_NE(reference, nullptr);
    EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d::kOrigin));
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, reference->blockTableRecord(), KoDb::kForRead), Tarn::eOk);
    auto* block = KoDbBlockTableRecord::cast(object);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->isAnonymous());
    // The iterator is handed out as a raw pointer that the caller has to free, so it goes straight
    // into a unique_ptr.
    KoDbBlockTableRecordIterator* raw = nullptr;
    ASSERT_EQ(block->newIterator(raw), Tarn::eOk);
    std::unique_ptr<KoDbBlockTableRecordIterator> entities(raw);
    int count = 0;
    for (; !entities->done(); entities->step())
        ++count;
    // One segment of two elements gives two lines, and the block holds nothing besides them.
    EXPECT_EQ(count, 2);
    ASSERT_EQ(object->close(), Tarn::eOk);
    // The reference was not added to a database, so the test owns it and deletes it.
    delete reference;
    KoDbMline outside;
    // The block needs a database to live in, and a multiline outside one has none to offer.
    EXPECT_EQ(explodeMlineToBlock(&outside, reference), Tarn::eNoDatabase);
}

} // namespace

namespace {

// Gives the x ranges of the exploded lines that lie flat at height y, each from start to end in
// the direction of travel. A path that runs towards negative x therefore gives pairs such as {12,
// 0}. Lines with only one end at y, such as upright ones, are left out.
std::vector<std::pair<double, double>> piecesAt(const KoDbMline& mline, double y)
{
    KoArray<KoDbEntity*> pieces;
    EXPECT_EQ(mline.explode(pieces), Tarn::eOk);
    std::vector<std::pair<double, double>> spans;
    for (KoDbEntity* piece : pieces) {
        // The ends are rounded to nine decimals, so that tests can compare whole vectors with ==
        // although the crossings are computed values.
        if (const KoDbLine* line = KoDbLine::cast(piece);
            line && std::fabs(line->startPoint().y - y) < 1e-9 && std::fabs(line->endPoint().y - y) < 1e-9)
            spans.emplace_back(std::round(line->startPoint().x * 1e9) / 1e9,
                               std::round(line->endPoint().x * 1e9) / 1e9);
        delete piece;
    }
    return spans;
}

TEST_F(MlineTest, CutsAndWeldsChangeOnlyTheBreaks)
{
    auto mline = make({{0, 0, 0}, {10, 0, 0}});
    // One element: only the top one is cut.
    ASSERT_EQ(kodbMlineCutElements(mline.get(), {3, 0.5, 0}, {6, 0.5, 0}, false), Tarn::eOk);
    expectLists(listsAt(*mline, 0), {{0.5, 0, 3, 6}, {-0.5, 0}});
    EXPECT_EQ(piecesAt(*mline, 0.5), (std::vector<std::pair<double, double>>{{0, 3}, {6, 10}}));
    EXPECT_EQ(piecesAt(*mline, -0.5).size(), 1u);
    // Every element, across a cut that is there already.
    ASSERT_EQ(kodbMlineCutElements(mline.get(), {5, -0.5, 0}, {8, -0.5, 0}, true), Tarn::eOk);
    expectLists(listsAt(*mline, 0), {{0.5, 0, 3, 8}, {-0.5, 0, 5, 8}});
    // Welding over the whole length gives unbroken elements again.
    ASSERT_EQ(kodbMlineWeldAll(mline.get(), {1, 0.5, 0}, {9, -0.5, 0}), Tarn::eOk);
    expectLists(listsAt(*mline, 0), {{0.5, 0}, {-0.5, 0}});
    // The first point is 6.5 above the nearest element, so it picks nothing.
    EXPECT_EQ(kodbMlineCutElements(mline.get(), {3, 7, 0}, {6, 0.5, 0}, false), Tarn::eInvalidInput);
    EXPECT_EQ(kodbMlineCutElements(nullptr, {3, 0.5, 0}, {6, 0.5, 0}, false), Tarn::eNullObjectPointer);
}

TEST_F(MlineTest, VerticesAreAddedOnThePathAndDeletedByTheNearestPick)
{
    auto mline = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    ASSERT_EQ(kodbMlineAddVertex(mline.get(), {4, 0.5, 0}), Tarn::eOk);
    ASSERT_EQ(mline->numVertices(), 4);
    // The pick lies on the element at y = 0.5, but the new vertex is its foot on the path, (4, 0,
    // 0).
    EXPECT_TRUE(mline->vertexAt(1).isEqualTo({4, 0, 0}));
    expectLists(listsAt(*mline, 1), {{0.5, 0}, {-0.5, 0}});
    // At a vertex nothing is added.
    ASSERT_EQ(kodbMlineAddVertex(mline.get(), {0, 0.5, 0}), Tarn::eOk);
    EXPECT_EQ(mline->numVertices(), 4);

    // A pick near the end of the first segment deletes its second vertex.
    ASSERT_EQ(kodbMlineDelVertex(mline.get(), {3, 0.5, 0}), Tarn::eOk);
    ASSERT_EQ(mline->numVertices(), 3);
    EXPECT_TRUE(mline->vertexAt(1).isEqualTo({10, 0, 0}));
    // At 0.5 along the segment from 0 to 10 the first vertex is the nearer one, so the path now
    // starts at (10, 0, 0).
    ASSERT_EQ(kodbMlineDelVertex(mline.get(), {0.5, -0.5, 0}), Tarn::eOk);
    ASSERT_EQ(mline->numVertices(), 2);
    EXPECT_TRUE(mline->vertexAt(0).isEqualTo({10, 0, 0}));
    EXPECT_EQ(kodbMlineDelVertex(mline.get(), {10, 5, 0}), Tarn::eInvalidInput);
    EXPECT_EQ(mline->numVertices(), 2);
}

TEST_F(MlineTest, EditsNeedAMultilineOpenForWrite)
{
    KoDbObjectId id;
    {
        auto* mline = make({{0, 0, 0}, {10, 0, 0}}).release();
        ASSERT_EQ(database.imp()->addKoDbObject(id, mline), Tarn::eOk);
        ASSERT_EQ(mline->close(), Tarn::eOk);
    }
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    auto* mline = KoDbMline::cast(object);
    // Open for read is not enough: the edits answer with a status and leave the path alone.
    EXPECT_EQ(kodbMlineAddVertex(mline, {4, 0.5, 0}), Tarn::eNotOpenForWrite);
    EXPECT_EQ(kodbMlineWeldAll(mline, {1, 0.5, 0}, {2, 0.5, 0}), Tarn::eNotOpenForWrite);
    EXPECT_EQ(mline->numVertices(), 2);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST_F(MlineTest, CrossJointsOpenTheElementsWhereTheMultilinesCross)
{
    // Type 1 opens only the first multiline, while type 0 opens both.
    for (const int type : {1, 0}) {
        SCOPED_TRACE(type);
        auto across = make({{0, 0, 0}, {10, 0, 0}});
        auto upward = make({{5, -5, 0}, {5, 5, 0}});
        ASSERT_EQ(kodbMlineCross(across.get(), type, {2, 0.5, 0}, upward.get(), {5.5, 3, 0}), Tarn::eOk);
        // The elements of the upright multiline are at x = 4.5 and 5.5, and the first path starts
        // at x = 0, so those are the distances of its gap. In the other multiline the gap has the
        // same numbers for another reason: it starts at y = -5, and y = -0.5 and 0.5 lie 4.5 and
        // 5.5 from there.
        expectLists(listsAt(*across, 0), {{0.5, 0, 4.5, 5.5}, {-0.5, 0, 4.5, 5.5}});
        if (type == 1)
            expectLists(listsAt(*upward, 0), {{0.5, 0}, {-0.5, 0}});
        else
            expectLists(listsAt(*upward, 0), {{0.5, 0, 4.5, 5.5}, {-0.5, 0, 4.5, 5.5}});
    }
    auto across = make({{0, 0, 0}, {10, 0, 0}});
    auto apart = make({{0, 5, 0}, {10, 5, 0}});
    // The two paths are parallel and don't cross. The next call uses the same pair with an unknown
    // type, and that is reported instead of the lacking crossing.
    EXPECT_EQ(kodbMlineCross(across.get(), 0, {2, 0.5, 0}, apart.get(), {3, 5.5, 0}), Tarn::eNotApplicable);
    EXPECT_EQ(kodbMlineCross(across.get(), 3, {2, 0.5, 0}, apart.get(), {3, 5.5, 0}), Tarn::eInvalidInput);
    // Built by hand because make() sets the Z axis as the normal, and this multiline has to lie in
    // another plane.
    auto tilted = std::make_unique<KoDbMline>();
    ASSERT_EQ(tilted->setStyle(standard()), Tarn::eOk);
    ASSERT_EQ(tilted->setNormal(KoGeVector3d::kXAxis), Tarn::eOk);
    ASSERT_EQ(tilted->appendSeg({5, -5, 0}), Tarn::eOk);
    ASSERT_EQ(tilted->appendSeg({5, 5, 0}), Tarn::eOk);
    EXPECT_EQ(kodbMlineCross(across.get(), 0, {2, 0.5, 0}, tilted.get(), {5, 3, 0.5}), Tarn::eNonCoplanarGeometry);
    // The three refused calls were made on this multiline, and its elements are still unbroken.
    expectLists(listsAt(*across, 0), {{0.5, 0}, {-0.5, 0}});
}

} // namespace

namespace {

TEST_F(MlineTest, ACornerJointEndsTheFirstMultilineAtTheSecond)
{
    // Neither path reaches the corner: the first ends at x = 8 and the second starts at y = 2.
    // Extended, they meet at (12, 0).
    auto across = make({{0, 0, 0}, {8, 0, 0}});
    auto upward = make({{12, 2, 0}, {12, 10, 0}});
    ASSERT_EQ(kodbMlineCornerJoint(across.get(), {2, 0.5, 0}, upward.get(), {12.5, 6, 0}), Tarn::eOk);
    // The end moved to where the paths meet; the inner element stops at the other's inner element.
    ASSERT_EQ(across->numVertices(), 2);
    EXPECT_TRUE(across->vertexAt(1).isEqualTo({12, 0, 0}));
    // The moved end is now part of the joint, so its caps are switched off there, while the far
    // end keeps its own.
    EXPECT_TRUE(across->supressEndCaps());
    EXPECT_FALSE(across->supressStartCaps());
    // The second path runs up along x = 12, so its element at 0.5 to the left is at x = 11.5. The
    // upper element of the first multiline is on the inside of the corner and stops there, short
    // of the vertex at 12.
    EXPECT_EQ(piecesAt(*across, 0.5), (std::vector<std::pair<double, double>>{{0, 11.5}}));
    // The other stays as it was.
    EXPECT_EQ(upward->numVertices(), 2);
    expectLists(listsAt(*upward, 0), {{0.5, 0}, {-0.5, 0}});

    // Kept after the corner, the end that moves is the start; the outer element still runs from it.
    auto backward = make({{8, 0, 0}, {0, 0, 0}});
    ASSERT_EQ(kodbMlineCornerJoint(backward.get(), {2, 0.5, 0}, upward.get(), {12.5, 6, 0}), Tarn::eOk);
    ASSERT_EQ(backward->numVertices(), 2);
    EXPECT_TRUE(backward->vertexAt(0).isEqualTo({12, 0, 0}));
    EXPECT_TRUE(backward->supressStartCaps());
    // This path runs towards negative x, so the larger x comes first in each pair.
    EXPECT_EQ(piecesAt(*backward, 0.5), (std::vector<std::pair<double, double>>{{11.5, 0}}));
    EXPECT_EQ(piecesAt(*backward, -0.5), (std::vector<std::pair<double, double>>{{12, 0}}));

    auto closed = make({{0, 0, 0}, {8, 0, 0}, {8, 8, 0}});
    ASSERT_EQ(closed->setClosedMline(true), Tarn::eOk);
    // A closed outline has no end to move. The call succeeds and leaves the outline as it is.
    EXPECT_EQ(kodbMlineCornerJoint(closed.get(), {2, 0.5, 0}, upward.get(), {12.5, 6, 0}), Tarn::eOk);
    EXPECT_EQ(closed->numVertices(), 3);
    auto parallel = make({{0, 5, 0}, {8, 5, 0}});
    // Parallel paths have no corner. In the next call the same multilines are given with a pick
    // that lies on neither element, and the pick is what gets reported.
    EXPECT_EQ(kodbMlineCornerJoint(parallel.get(), {2, 5.5, 0}, across.get(), {2, 0.5, 0}), Tarn::eNotApplicable);
    EXPECT_EQ(kodbMlineCornerJoint(parallel.get(), {2, 9, 0}, across.get(), {2, 0.5, 0}), Tarn::eInvalidInput);
}

} // namespace

namespace {

TEST_F(MlineTest, ATeeEndsTheStemAtTheBarsNearSideAndOpensTheBar)
{
    auto stem = make({{5, -8, 0}, {5, -2, 0}});
    auto bar = make({{0, 0, 0}, {10, 0, 0}});
    ASSERT_EQ(kodbMlineTee(stem.get(), 0, {5.5, -6, 0}, bar.get(), {2, 0.5, 0}), Tarn::eOk);
    // The stem's path is run on from y = -2 to the bar's path at y = 0, and the end caps there are
    // switched off because the stem opens into the bar.
    EXPECT_TRUE(stem->vertexAt(1).isEqualTo({5, 0, 0}));
    EXPECT_TRUE(stem->supressEndCaps());
    // The stem's elements stop at the bar's lower element, which opens between them.
    expectLists(listsAt(*stem, 0), {{0.5, 0, 7.5}, {-0.5, 0, 7.5}});
    // The stem's elements are at x = 4.5 and 5.5, which bounds the opening in the near element.
    // The far element at y = 0.5 stays whole, as type 0 asks.
    expectLists(listsAt(*bar, 0), {{0.5, 0}, {-0.5, 0, 4.5, 5.5}});

    auto shortBar = make({{0, 0, 0}, {3, 0, 0}});
    auto other = make({{5, -8, 0}, {5, -2, 0}});
    // The bar ends at x = 3 and the stem runs along x = 5, so the stem would miss it. The refusal
    // comes before the stem's end has been moved.
    EXPECT_EQ(kodbMlineTee(other.get(), 0, {5.5, -6, 0}, shortBar.get(), {2, 0.5, 0}), Tarn::eNotApplicable);
    EXPECT_TRUE(other->vertexAt(1).isEqualTo({5, -2, 0}));
}

} // namespace

namespace {

// Stands in for the question which joint to make when the boundary is a multiline. The answer 1
// calls the operation off with eUserBreak.
int cancelJoint()
{
    return 1;
}

// The answer 3 makes an open joint.
int openJoint()
{
    return 3;
}

TEST_F(MlineTest, ExtendingRunsTheNearerEndOnToTheNearestBoundary)
{
    // The line rises 10 while x goes from 15 to 18, so x = 16.5 + 0.3 y. It crosses the path at
    // 16.5, the upper element at 16.65 and the lower one at 16.35.
    KoDbLine slanted(KoGePoint3d(15, -5, 0), KoGePoint3d(18, 5, 0));
    KoDbLine farther(KoGePoint3d(30, -5, 0), KoGePoint3d(30, 5, 0));
    KoArray<KoDbEntity*> boundaries;
    // The farther line is put in first, so that the result depends on the distance and not on the
    // order of the list.
    boundaries.append(&farther);
    boundaries.append(&slanted);

    auto mline = make({{0, 0, 0}, {10, 0, 0}});
    ASSERT_EQ(mline->extendToBoundaries({8, 0.5, 0}, boundaries), Tarn::eOk);
    // Without caps the vertex goes as far as the element that reaches farthest, the upper one at
    // 16.65. The lower element is then cut back to its own crossing at 16.35, so both end on the
    // boundary.
    EXPECT_TRUE(mline->vertexAt(1).isEqualTo({16.65, 0, 0}));
    EXPECT_EQ(piecesAt(*mline, 0.5), (std::vector<std::pair<double, double>>{{0, 16.65}}));
    EXPECT_EQ(piecesAt(*mline, -0.5), (std::vector<std::pair<double, double>>{{0, 16.35}}));

    // With caps at that end the path decides, and the caps show there.
    const KoDbObjectId capped = addStyle(u"EndCapped", [](KoDbMlineStyle& s) { s.setEndSquareCap(true); });
    auto withCaps = make({{0, 0, 0}, {10, 0, 0}}, capped);
    // Switched off beforehand, so that the check below can tell whether extending switches the
    // caps on again.
    withCaps->setSupressEndCaps(true);
    ASSERT_EQ(withCaps->extendToBoundaries({8, 0.5, 0}, boundaries), Tarn::eOk);
    // A cap runs straight across the end, so the elements can't stop at different places, and the
    // vertex goes to the path's own crossing at 16.5.
    EXPECT_TRUE(withCaps->vertexAt(1).isEqualTo({16.5, 0, 0}));
    EXPECT_FALSE(withCaps->supressEndCaps());

    // A pick near the start extends the start.
    auto backwards = make({{20, 0, 0}, {25, 0, 0}});
    ASSERT_EQ(backwards->extendToBoundaries({21, 0.5, 0}, boundaries), Tarn::eOk);
    // Going backwards, the element that reaches farthest is the lower one at 16.35, so the vertex
    // goes there and the upper element starts later, at 16.65.
    EXPECT_TRUE(backwards->vertexAt(0).isEqualTo({16.35, 0, 0}));
    EXPECT_EQ(piecesAt(*backwards, 0.5), (std::vector<std::pair<double, double>>{{16.65, 25}}));

    KoArray<KoDbEntity*> none;
    EXPECT_EQ(mline->extendToBoundaries({8, 0.5, 0}, none), Tarn::eInvalidInput);

    // A boundary that the path meets but an element misses is refused, and the user is told.
    KoDbLine stub(KoGePoint3d(40, -0.2, 0), KoGePoint3d(40, 0.2, 0));
    KoArray<KoDbEntity*> narrow;
    narrow.append(&stub);
    auto missed = make({{0, 0, 0}, {10, 0, 0}});
    // The search for the message starts at the length the output has now, so that text written
    // earlier can't satisfy it.
    const std::size_t before = host.output().size();
    EXPECT_EQ(missed->extendToBoundaries({8, 0.5, 0}, narrow), Tarn::eInvalidInput);
    EXPECT_NE(host.output().find(kodb::messageText(kodb::msg::mlineTrimNoBoundary), before), std::u16string::npos);
    EXPECT_TRUE(missed->vertexAt(1).isEqualTo({10, 0, 0}));
}

TEST_F(MlineTest, ExtendingToAMultilineMakesATee)
{
    auto bar = make({{15, -5, 0}, {15, 5, 0}});
    KoArray<KoDbEntity*> boundaries;
    boundaries.append(bar.get());
    auto cancelled = make({{0, 0, 0}, {10, 0, 0}});
    // The joint is asked for before anything changes, so calling it off leaves the end at (10, 0,
    // 0).
    EXPECT_EQ(cancelled->extendToBoundaries({8, 0.5, 0}, boundaries, false, nullptr, cancelJoint), Tarn::eUserBreak);
    EXPECT_TRUE(cancelled->vertexAt(1).isEqualTo({10, 0, 0}));

    auto stem = make({{0, 0, 0}, {10, 0, 0}});
    ASSERT_EQ(stem->extendToBoundaries({8, 0.5, 0}, boundaries, false, nullptr, openJoint), Tarn::eOk);
    EXPECT_TRUE(stem->vertexAt(1).isEqualTo({15, 0, 0}));
    // The bar runs up along x = 15, so its near element is at 14.5 and both stem elements stop
    // there. That near element opens from y = -0.5 to 0.5, which is 4.5 to 5.5 from the bar's
    // start at y = -5.
    expectLists(listsAt(*stem, 0), {{0.5, 0, 14.5}, {-0.5, 0, 14.5}});
    expectLists(listsAt(*bar, 0), {{0.5, 0, 4.5, 5.5}, {-0.5, 0}});
}

} // namespace

namespace {

TEST_F(MlineTest, TrimmingRemovesThePickedPartBetweenBoundaries)
{
    // Both lines cross the upright range from -5 to 15, so they meet the straight paths once and
    // the square outline further down could be met on two sides.
    KoDbLine left(KoGePoint3d(5, -5, 0), KoGePoint3d(5, 15, 0));
    KoDbLine right(KoGePoint3d(12, -5, 0), KoGePoint3d(12, 15, 0));
    KoArray<KoDbEntity*> boundaries;
    boundaries.append(&left);
    boundaries.append(&right);

    auto mline = make({{0, 0, 0}, {20, 0, 0}});
    KoArray<KoDbMline*> pieces;
    // The pick at 8 lies between the cuts at 5 and 12. The multiline keeps the part before the
    // pick, and the part after it comes out as a new multiline in the list.
    ASSERT_EQ(mline->trimAtBoundaries({8, 0.5, 0}, boundaries, pieces), Tarn::eOk);
    ASSERT_EQ(mline->numVertices(), 2);
    EXPECT_TRUE(mline->vertexAt(1).isEqualTo({5, 0, 0}));
    ASSERT_EQ(pieces.length(), 1);
    // The list holds plain pointers, and the new multiline belongs to the caller.
    std::unique_ptr<KoDbMline> rest(pieces[0]);
    EXPECT_TRUE(rest->vertexAt(0).isEqualTo({12, 0, 0}));
    EXPECT_TRUE(rest->vertexAt(1).isEqualTo({20, 0, 0}));
    EXPECT_EQ(piecesAt(*rest, 0.5), (std::vector<std::pair<double, double>>{{12, 20}}));

    // A pick beyond the last boundary removes the end up to it.
    pieces.removeAll();
    auto tail = make({{0, 0, 0}, {20, 0, 0}});
    ASSERT_EQ(tail->trimAtBoundaries({18, 0.5, 0}, boundaries, pieces), Tarn::eOk);
    EXPECT_TRUE(tail->vertexAt(1).isEqualTo({12, 0, 0}));
    EXPECT_EQ(pieces.length(), 0);

    // A closed outline cut twice stays one open multiline, joined at its old first vertex.
    KoDbLine three(KoGePoint3d(3, -5, 0), KoGePoint3d(3, 15, 0));
    KoDbLine seven(KoGePoint3d(7, -5, 0), KoGePoint3d(7, 15, 0));
    KoArray<KoDbEntity*> cuts;
    cuts.append(&three);
    cuts.append(&seven);
    auto square = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    ASSERT_EQ(square->setClosedMline(true), Tarn::eOk);
    // The bottom side loses the stretch from 3 to 7. The rest runs from (7, 0) through the three
    // far corners and the old first vertex at (0, 0) to (3, 0), six vertices in all. The cuts also
    // meet the top side, but the nearest crossings on either side of the pick decide.
    ASSERT_EQ(square->trimAtBoundaries({5, 0.5, 0}, cuts, pieces), Tarn::eOk);
    EXPECT_FALSE(square->closedMline());
    ASSERT_EQ(square->numVertices(), 6);
    EXPECT_TRUE(square->vertexAt(0).isEqualTo({7, 0, 0}));
    EXPECT_TRUE(square->vertexAt(5).isEqualTo({3, 0, 0}));
    EXPECT_EQ(pieces.length(), 0);

    // A multiline that stops short of the trimmed one cannot take it as a stem; the two meet in a corner, each
    // element stopping at its partner's crossing.
    auto shortBar = make({{5, 2, 0}, {5, 8, 0}});
    KoArray<KoDbEntity*> bars;
    bars.append(shortBar.get());
    auto reaching = make({{0, 0, 0}, {10, 0, 0}});
    ASSERT_EQ(reaching->trimAtBoundaries({8, 0.5, 0}, bars, pieces, true, nullptr, openJoint), Tarn::eOk);
    EXPECT_TRUE(reaching->vertexAt(1).isEqualTo({5, 0, 0}));
    // The bar runs up along x = 5, with its elements at 4.5 and 5.5. The upper element is on the
    // inside of the corner and ends at 4.5.
    EXPECT_EQ(piecesAt(*reaching, 0.5), (std::vector<std::pair<double, double>>{{0, 4.5}}));
    // The outer element runs on past the end vertex to its partner.
    EXPECT_EQ(piecesAt(*reaching, -0.5), (std::vector<std::pair<double, double>>{{0, 5}, {5, 5.5}}));
    EXPECT_EQ(shortBar->numVertices(), 2);
    EXPECT_EQ(pieces.length(), 0);

    KoDbLine far(KoGePoint3d(50, -5, 0), KoGePoint3d(50, 5, 0));
    KoArray<KoDbEntity*> away;
    away.append(&far);
    auto untouched = make({{0, 0, 0}, {20, 0, 0}});
    std::size_t before = host.output().size();
    // No boundary meets the path, so there is nothing to trim at: the status is eNotApplicable and
    // the user is told.
    EXPECT_EQ(untouched->trimAtBoundaries({8, 0.5, 0}, away, pieces), Tarn::eNotApplicable);
    EXPECT_EQ(untouched->numVertices(), 2);
    EXPECT_NE(host.output().find(kodb::messageText(kodb::msg::mlineTrimNoBoundary), before), std::u16string::npos);

    // A boundary only through the pick leaves nothing on either side to cut at.
    KoDbLine atPick(KoGePoint3d(8, -5, 0), KoGePoint3d(8, 5, 0));
    KoArray<KoDbEntity*> through;
    through.append(&atPick);
    // Moved on past the message of the trim above, so only what the next call writes is searched.
    before = host.output().size();
    EXPECT_EQ(untouched->trimAtBoundaries({8, 0.5, 0}, through, pieces), Tarn::eInvalidInput);
    EXPECT_NE(host.output().find(kodb::messageText(kodb::msg::mlineTrimNoUsableCrossing), before),
              std::u16string::npos);
    EXPECT_EQ(untouched->numVertices(), 2);

    // A closed outline that a trim refuses stays closed, its vertices as they were.
    auto outline = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    ASSERT_EQ(outline->setClosedMline(true), Tarn::eOk);
    // A successful trim opens a closed outline, so a refusal has to leave both the closed flag and
    // the four vertices in place.
    EXPECT_EQ(outline->trimAtBoundaries({5, 0.5, 0}, away, pieces), Tarn::eNotApplicable);
    EXPECT_TRUE(outline->closedMline());
    EXPECT_EQ(outline->numVertices(), 4);
}

} // namespace

namespace {

TEST_F(MlineTest, FilledStylesDrawTheirFillAndSnapsComeFromTheNearestPiece)
{
    const KoDbObjectId filled = addStyle(u"Filled", [](KoDbMlineStyle& s) {
        s.setFilled(true);
        s.setStartRoundCap(true);
    });
    auto mline = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, filled);
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(mline->worldDraw(&draw));
    int polygons = 0;
    for (const std::string& line : draw.lines())
        polygons += line.rfind("polygon", 0) == 0 ? 1 : 0;
    // One polygon per segment, and a half disc for the round start cap.
    EXPECT_EQ(polygons, 2);
    // Marker -48 comes with the fill of the round cap and -1 with its arc, so the two can be told
    // apart when fills are switched off below.
    EXPECT_TRUE(contains(markersOf(draw), -48));
    EXPECT_TRUE(contains(markersOf(draw), -1));

    // A pick on the round cap keeps its arc as the multiline's picked piece, which is handed out once.
    KoDbFullSubentPath* paths = nullptr;
    std::int32_t count = 0;
    const KoGeMatrix3d plan;
    // The point (-0.5, 0, 0) is the top of the cap's half circle, 0.5 before the start of the
    // path, and -1 is the marker of that arc.
    ASSERT_EQ(mline->getSubentPathsAtGsMarker(KoDb::kSubentEdge, -1, {-0.5, 0, 0}, plan, count, paths), Tarn::eOk);
    ASSERT_EQ(count, 1);
    // The id doesn't name an edge of the multiline but the one piece it has kept from the pick,
    // numbered 1.
    EXPECT_EQ(paths[0].subentId(), KoDbSubentId(KoDb::kSubentMlineCache, 1));
    // Asking for the piece passes it to the caller, so a second request with the same path finds
    // nothing.
    const std::unique_ptr<KoDbEntity> cap(mline->subentPtr(paths[0]));
    EXPECT_NE(KoDbArc::cast(cap.get()), nullptr);
    EXPECT_EQ(mline->subentPtr(paths[0]), nullptr);
    // The array of paths belongs to the caller and is allocated anew by each query, so it is
    // deleted before the pointer is used again.
    delete[] paths;
    // A path of another kind lets the kept piece go.
    ASSERT_EQ(mline->getSubentPathsAtGsMarker(KoDb::kSubentEdge, 0, {5, 0.5, 0}, plan, count, paths), Tarn::eOk);
    // Asking with an edge path gives null and also drops the kept piece. The path that would have
    // fetched it gives null from then on.
    EXPECT_EQ(mline->subentPtr(KoDbFullSubentPath(KoDbObjectId(), KoDb::kSubentEdge, 1)), nullptr);
    EXPECT_EQ(mline->subentPtr(paths[0]), nullptr);
    delete[] paths;

    // With the host's fills switched off for the document, the same multiline draws no fill.
    struct NoFills final : KoDbGlobals
    {
        std::int16_t GetMlineFillOff() const override { return 1; }
    } noFills;
    // The earlier globals are kept and put back right after drawing, because the replacement is a
    // local object that the host must not hold on to.
    KoDbGlobals* before = host.workingGlobals();
    host.setWorkingGlobals(&noFills);
    kodb::test::RecordingDraw unfilled;
    EXPECT_TRUE(mline->worldDraw(&unfilled));
    host.setWorkingGlobals(before);
    EXPECT_FALSE(contains(markersOf(unfilled), -48));
    EXPECT_TRUE(contains(markersOf(unfilled), -1));

    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    const KoGeMatrix3d view;
    // The pick at (9, 0.4) is nearest to the upper element of the first segment. That element ends
    // on the miter at the corner: y = 0.5 meets the inner element of the second segment at x =
    // 9.5.
    ASSERT_EQ(mline->getOsnapPoints(KoDb::kOsModeEnd, 0, {9, 0.4, 0}, {0, 0, 0}, view, snaps, ids), Tarn::eOk);
    ASSERT_FALSE(snaps.isEmpty());
    bool corner = false;
    for (const KoGePoint3d& p : snaps)
        corner = corner || p.isEqualTo({9.5, 0.5, 0});
    EXPECT_TRUE(corner);
    // A multiline has no insertion point, so this mode is refused and not answered with an empty
    // list.
    EXPECT_EQ(mline->getOsnapPoints(KoDb::kOsModeIns, 0, {9, 0.4, 0}, {0, 0, 0}, view, snaps, ids),
              Tarn::eInvalidInput);
}

} // namespace

namespace {

TEST_F(MlineTest, ACornerOfAMultilineWithItselfCutsOutTheLoop)
{
    // The last segment comes down along x = 5 and crosses the first one at (5, 0). The vertices in
    // between form the loop.
    auto loop = make({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {5, 5, 0}, {5, -5, 0}});
    // One pick lies before the crossing on the first segment, the other after it on the last, so
    // both lie outside the loop. The loop goes, and this outcome is reported as eEndOfObject and
    // not as eOk.
    ASSERT_EQ(kodbMlineCornerJoint(loop.get(), {2, 0.5, 0}, loop.get(), {5.5, -3, 0}), Tarn::eEndOfObject);
    ASSERT_EQ(loop->numVertices(), 2);
    EXPECT_TRUE(loop->vertexAt(0).isEqualTo({0, 0, 0}));
    EXPECT_TRUE(loop->vertexAt(1).isEqualTo({5, -5, 0}));
    // Picks that both keep the loop join it as two multilines: the picked side starts at the crossing.
    auto kept = make({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {5, 5, 0}, {5, -5, 0}});
    // Here the picks at x = 7 and y = 3 lie on the loop, past the crossing on the first segment
    // and ahead of it on the last.
    ASSERT_EQ(kodbMlineCornerJoint(kept.get(), {7, 0.5, 0}, kept.get(), {5.5, 3, 0}), Tarn::eOk);
    ASSERT_EQ(kept->numVertices(), 5);
    EXPECT_TRUE(kept->vertexAt(0).isEqualTo({5, 0, 0}));
    EXPECT_TRUE(kept->supressStartCaps());
    EXPECT_FALSE(kept->supressEndCaps());
    // The last segment runs down, so its left element is at x = 5.5, and that is where the upper
    // element starts; it ends on the inner miter at 9.5. The lower element starts at the new
    // vertex, x = 5, and ends on the outer miter at 10.5.
    EXPECT_EQ(piecesAt(*kept, 0.5), (std::vector<std::pair<double, double>>{{5.5, 9.5}}));
    EXPECT_EQ(piecesAt(*kept, -0.5), (std::vector<std::pair<double, double>>{{5, 10.5}}));
    // Picks on neighbouring segments change nothing.
    auto bend = make({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}});
    // Neighbouring segments meet in a vertex already, so there is no loop to cut out; the call
    // succeeds without a change.
    EXPECT_EQ(kodbMlineCornerJoint(bend.get(), {2, 0.5, 0}, bend.get(), {9.5, 3, 0}), Tarn::eOk);
    EXPECT_EQ(bend->numVertices(), 3);
}

// A multiline without a valid style is reported in the second pass under the style handle's name, and takes
// the drawing's "Standard" style when the audit fixes it.
TEST(MlineAudit, AMissingStyleIsReportedAndFixedToTheStandardOne)
{
    // This test doesn't use the fixture because it needs a host that records audit reports. The
    // host is declared before the database, so it outlives it.
    kodb::test::ReportHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    auto* mline = new KoDbMline;
    ASSERT_EQ(mline->setStyle(database.cmlstyleID()), Tarn::eOk);
    ASSERT_EQ(mline->setNormal(KoGeVector3d::kZAxis), Tarn::eOk);
    ASSERT_EQ(mline->appendSeg({0, 0, 0}), Tarn::eOk);
    ASSERT_EQ(mline->appendSeg({5, 0, 0}), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(database.imp()->modelSpaceId(), mline);
    // Keeps the multiline open for write through the whole test, because the audits below work on
    // the open object.
    KoDbObjectPointer<KoDbMline> opened(id, KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    // Set directly in the implementation object, since setStyle takes a style only once and can't
    // take one away from a multiline that has vertices.
    KoDbImpMline::of(opened.object())->styleRef.styleId = KoDbObjectId::kNull;
    // A new audit info for each run, so that counts of errors and fixes don't carry over from one
    // audit to the next.
    const auto audited = [&](KoDbAuditInfo::AuditPass pass, bool fix) {
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        info.setAuditPass(pass);
        return opened->audit(&info);
    };
    // The first pass says nothing about the style even when it is allowed to fix. The styles are
    // looked at in the second pass.
    EXPECT_EQ(audited(KoDbAuditInfo::PASS1, true), Tarn::eOk);
    EXPECT_TRUE(host.reports.empty());
    // Without permission to fix, the error is reported and counted as left, and the style stays
    // null.
    EXPECT_EQ(audited(KoDbAuditInfo::PASS2, false), Tarn::eLeftErrorsUnfixed);
    // The object's name and the long value name take a line of their own.
    std::u16string line;
    for (const std::u16string& report : host.reports)
        line += report;
    const std::size_t name = line.find(u"Invalid MLINESTYLE Handle");
    const std::size_t value = line.find(u"NULL");
    ASSERT_NE(name, std::u16string::npos);
    ASSERT_NE(value, std::u16string::npos);
    EXPECT_LT(name, value);
    EXPECT_NE(line.find(u"STANDARD"), std::u16string::npos);
    EXPECT_TRUE(opened->style().isNull());
    EXPECT_EQ(audited(KoDbAuditInfo::PASS2, true), Tarn::eFixedAllErrors);
    KoDbObjectId standard;
    {
        // In a block of its own, so that the dictionary is closed again before the next audit
        // runs.
        KoDbObjectPointer<KoDbDictionary> styles(database.mLStyleDictionaryId(), KoDb::kForRead);
        ASSERT_EQ(styles.status(), Tarn::eOk);
        ASSERT_EQ(styles->getAt(u"Standard", standard), Tarn::eOk);
    }
    EXPECT_EQ(opened->style(), standard);
    // Another audit with fixing allowed finds nothing more to do, which shows that the repair
    // lasts.
    EXPECT_EQ(audited(KoDbAuditInfo::PASS2, true), Tarn::eOk);
    // Done by hand, as no fixture does it here: the host lets go of the database before the
    // database is destroyed.
    host.setWorkingDatabase(nullptr);
}

} // namespace

#include "support/allocations/counting_allocator.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"

namespace {

// A trim that leaves a part on either side, whose list of pieces cannot grow: eOutOfMemory with the multiline as it
// was, or eOk with both parts; before, the far part was cut off, dropped and leaked with eOk.
TEST_F(MlineTest, ATrimWithoutRoomForTheFarPartChangesNothing)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbLine left(KoGePoint3d(5, -5, 0), KoGePoint3d(5, 15, 0));
    KoDbLine right(KoGePoint3d(12, -5, 0), KoGePoint3d(12, 15, 0));
    KoArray<KoDbEntity*> boundaries;
    boundaries.append(&left);
    boundaries.append(&right);
    std::unique_ptr<KoDbMline> mline;
    KoArray<KoDbMline*> pieces;
    Tarn::ErrorStatus status = Tarn::eOk;
    int refused = 0;
    int uncloned = 0;
    // Takes three functions: one builds a new multiline, one runs the trim, and one checks the
    // outcome. The last is told whether an allocation failed in that run.
    kodb::test::sweepNothrowAllocations(
        [&] {
            mline = make({{0, 0, 0}, {20, 0, 0}});
            pieces = KoArray<KoDbMline*>();
        },
        [&] {
            status = mline->trimAtBoundaries({8, 0.5, 0}, boundaries, pieces);
        },
        [&](bool fired) {
            // Takes over a piece whatever the status, so a run that goes wrong doesn't leak one on
            // top.
            std::unique_ptr<KoDbMline> rest(pieces.isEmpty() ? nullptr : pieces[0]);
            if (status == Tarn::eOk) {
                EXPECT_TRUE(mline->vertexAt(1).isEqualTo({5, 0, 0}));
                ASSERT_EQ(pieces.length(), 1);
                EXPECT_TRUE(rest->vertexAt(0).isEqualTo({12, 0, 0}));
            } else {
                ++refused;
                // A refusal is accepted only in a run where an allocation really failed.
                EXPECT_TRUE(fired);
                // A copy that memory ran out to make is a piece that cannot be cloned.
                EXPECT_TRUE(status == Tarn::eOutOfMemory || status == Tarn::eNullObjectPointer) << status;
                uncloned += status == Tarn::eNullObjectPointer;
                // The near part must not have been cut off either: the end is still at 20, not at
                // 5.
                EXPECT_TRUE(mline->vertexAt(1).isEqualTo({20, 0, 0}));
                EXPECT_TRUE(pieces.isEmpty());
            }
        });
    // Guards against a sweep that reaches none of the trim's allocations and so would pass without
    // having tested a failure.
    EXPECT_GT(refused, 0);
    // The far part's copy is among the allocations that fail.
    EXPECT_GT(uncloned, 0);
}

// A closed outline trimmed between two cuts while each allocation in turn answers null: eOk with one open
// multiline from cut to cut and its elements' breaks as with memory, or eOutOfMemory with the outline closed and as
// it was; before, a shortage left it opened at its first vertex, and a copy of it read short moved a break.
TEST_F(MlineTest, AClosedOutlineThatATrimRefusesStaysClosed)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbLine three(KoGePoint3d(3, -5, 0), KoGePoint3d(3, 15, 0));
    KoDbLine seven(KoGePoint3d(7, -5, 0), KoGePoint3d(7, 15, 0));
    KoArray<KoDbEntity*> cuts;
    cuts.append(&three);
    cuts.append(&seven);
    // Each vertex's element parameters.
    const auto parametersOf = [](const KoDbMline& mline) {
        std::vector<std::vector<double>> all;
        for (int v = 0; v < mline.numVertices(); ++v) {
            KoArray<KoGeDoubleArray*> lists;
            EXPECT_EQ(mline.getParametersAt(v, lists), Tarn::eOk);
            for (const KoGeDoubleArray* list : lists)
                all.emplace_back(list->begin(), list->end());
        }
        return all;
    };
    std::unique_ptr<KoDbMline> outline;
    KoArray<KoDbMline*> pieces;
    // Shared by the run with memory and by the sweep, so that both start from the same outline and
    // an empty list.
    const auto setup = [&] {
        outline = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
        ASSERT_EQ(outline->setClosedMline(true), Tarn::eOk);
        pieces = KoArray<KoDbMline*>();
    };
    setup();
    const auto closedParameters = parametersOf(*outline);
    ASSERT_EQ(outline->trimAtBoundaries({5, 0.5, 0}, cuts, pieces), Tarn::eOk);
    // The expected breaks come from a run without shortage. The sweep repeats the same
    // computation, so they are compared exactly and not within a tolerance.
    const auto trimmedParameters = parametersOf(*outline);
    Tarn::ErrorStatus status = Tarn::eOk;
    int refused = 0;
    kodb::test::sweepNothrowAllocations(
        setup,
        [&] {
            status = outline->trimAtBoundaries({5, 0.5, 0}, cuts, pieces);
        },
        [&](bool fired) {
            // Holds for both outcomes: trimming a closed outline once leaves a single open path,
            // so there is no second part to hand out.
            EXPECT_TRUE(pieces.isEmpty());
            if (status == Tarn::eOk) {
                EXPECT_FALSE(outline->closedMline());
                ASSERT_EQ(outline->numVertices(), 6);
                EXPECT_TRUE(outline->vertexAt(0).isEqualTo({7, 0, 0}));
                EXPECT_TRUE(outline->vertexAt(5).isEqualTo({3, 0, 0}));
                EXPECT_EQ(parametersOf(*outline), trimmedParameters);
            } else {
                ++refused;
                EXPECT_TRUE(fired);
                // A copy that memory ran out to make is a piece that cannot be cloned.
                EXPECT_TRUE(status == Tarn::eOutOfMemory || status == Tarn::eNullObjectPointer) << status;
                EXPECT_TRUE(outline->closedMline());
                ASSERT_EQ(outline->numVertices(), 4);
                EXPECT_TRUE(outline->vertexAt(1).isEqualTo({10, 0, 0}));
                EXPECT_EQ(parametersOf(*outline), closedParameters);
            }
        });
    EXPECT_GT(refused, 0);
}

} // namespace

namespace {

// Trims of open and closed multilines, with and without caps, cut where a vertex's breaks were copied to the size
// they hold, while each allocation in turn answers null: eOk with the pieces and breaks a run with memory gives, or
// a failure with the multiline as it was and no piece.
TEST_F(MlineTest, TrimsUnderShortageKeepEveryBreak)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId capped = addStyle(u"Capped", [](KoDbMlineStyle& s) {
        s.setStartSquareCap(true);
        s.setEndSquareCap(true);
    });
    // These two cross only the closing segment, which runs down from (0, 10) to (0, 0); they end
    // at x = 5 and don't reach the side at x = 10. The next two cross only the side at y = 10,
    // because they start at y = 5.
    KoDbLine low(KoGePoint3d(-5, 3, 0), KoGePoint3d(5, 3, 0));
    KoDbLine high(KoGePoint3d(-5, 7, 0), KoGePoint3d(5, 7, 0));
    KoDbLine left(KoGePoint3d(3, 5, 0), KoGePoint3d(3, 15, 0));
    KoDbLine right(KoGePoint3d(7, 5, 0), KoGePoint3d(7, 15, 0));
    struct Row
    {
        const char* name;
        bool closed;
        bool caps;
        std::vector<KoDbEntity*> boundaries;
        KoGePoint3d pick;
    };
    // Before and after follow the direction of travel. The closing segment runs down, so from a
    // pick at y = 5 the cut at 3 comes after and the one at 7 before. The side at y = 10 runs
    // towards negative x, so from x = 5 the cut at 3 comes after and the one at 7 before.
    const std::vector<Row> rows = {
        {"closed, capped, both cuts on the closing segment", true, true, {&low, &high}, {0.5, 5, 0}},
        {"closed, plain, both cuts on the closing segment", true, false, {&low, &high}, {0.5, 5, 0}},
        {"closed, capped, one cut after the pick", true, true, {&low}, {0.5, 5, 0}},
        {"closed, plain, one cut before the pick", true, false, {&high}, {0.5, 5, 0}},
        {"closed, capped, one cut before the pick", true, true, {&high}, {0.5, 5, 0}},
        {"open, capped, both cuts on the last segment", false, true, {&left, &right}, {5, 9.5, 0}},
        {"open, plain, both cuts on the last segment", false, false, {&left, &right}, {5, 9.5, 0}},
        {"open, plain, one cut after the pick", false, false, {&left}, {5, 9.5, 0}},
        {"open, capped, one cut before the pick", false, true, {&right}, {5, 9.5, 0}},
        {"open, plain, one cut before the pick", false, false, {&right}, {5, 9.5, 0}},
    };
    const auto parametersOf = [](const KoDbMline& mline) {
        std::vector<std::vector<double>> all;
        for (int v = 0; v < mline.numVertices(); ++v)
            for (const auto& list : listsAt(mline, v))
                all.push_back(list);
        return all;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KoArray<KoDbEntity*> boundaries;
        for (KoDbEntity* b : row.boundaries)
            boundaries.append(b);
        std::unique_ptr<KoDbMline> mline;
        KoArray<KoDbMline*> pieces;
        // Deletes the pieces of the run before, which the list only points to, and then starts
        // over with a new multiline and an empty list.
        const auto setup = [&] {
            for (KoDbMline* piece : pieces)
                delete piece;
            pieces = KoArray<KoDbMline*>();
            mline = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, row.caps ? capped : KoDbObjectId());
            if (row.closed) {
                ASSERT_EQ(mline->setClosedMline(true), Tarn::eOk);
            }
        };
        setup();
        const auto before = parametersOf(*mline);
        // A run with memory sets the standard for the row: the number of vertices, the breaks, the
        // number of pieces and the breaks of the first piece.
        ASSERT_EQ(mline->trimAtBoundaries(row.pick, boundaries, pieces), Tarn::eOk);
        const auto trimmed = parametersOf(*mline);
        const int vertices = mline->numVertices();
        const int pieceCount = pieces.length();
        std::vector<std::vector<double>> pieceParameters;
        if (pieceCount > 0)
            pieceParameters = parametersOf(*pieces[0]);
        // Each row is swept twice, once with the failing allocation answering null and once with
        // it throwing, as the two take different ways out of the trim.
        for (const bool nothrow : {true, false}) {
            SCOPED_TRACE(nothrow ? "null" : "thrown");
            int refused = 0;
            // Has no upper limit of its own. It ends with the first run that asks for fewer than
            // nth allocations, so that the fault doesn't fire.
            for (std::int64_t nth = 1;; ++nth) {
                SCOPED_TRACE(testing::Message() << "failing allocation " << nth);
                setup();
                Tarn::ErrorStatus status = Tarn::eOk;
                bool fired = false;
                {
                    // Lives only in this inner block, so the building of the multiline and the
                    // checks are free to allocate.
                    kodb::test::ScopedEitherAllocationFault fault(nothrow, nth);
                    try {
                        status = mline->trimAtBoundaries(row.pick, boundaries, pieces);
                    } catch (const std::bad_alloc&) {
                        // A thrown shortage is turned into the status for it, so that one set of
                        // checks serves both sweeps.
                        status = Tarn::eOutOfMemory;
                    }
                    fired = fault.failed();
                }
                // A run may succeed although an allocation failed. It then has to give the same
                // result as with memory, with no break lost.
                if (status == Tarn::eOk) {
                    EXPECT_EQ(mline->numVertices(), vertices);
                    EXPECT_EQ(parametersOf(*mline), trimmed);
                    ASSERT_EQ(pieces.length(), pieceCount);
                    if (pieceCount > 0) {
                        EXPECT_EQ(parametersOf(*pieces[0]), pieceParameters);
                    }
                } else {
                    ++refused;
                    EXPECT_TRUE(fired);
                    EXPECT_EQ(mline->closedMline(), row.closed);
                    EXPECT_EQ(parametersOf(*mline), before);
                    EXPECT_TRUE(pieces.isEmpty());
                }
                // Stopping at the first failed check keeps a faulty run from being repeated for
                // each later allocation, and keeps the loop from running on without end.
                if (!fired || testing::Test::HasFailure())
                    break;
            }
            EXPECT_GT(refused, 0);
        }
        // Frees the pieces of the last run before the list goes out of scope.
        setup();
    }
}

// A multiline's grips into lists that cannot grow: eOk with every vertex and its id, or eOutOfMemory with both lists
// as they came; before, a vertex or an id that found no room was left out with eOk.
TEST_F(MlineTest, EveryGripIsGivenOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto mline = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    KoGePoint3dArray points;
    KoArray<std::int32_t> ids;
    KoArray<std::int32_t> modes;
    ASSERT_EQ(mline->getGripPoints(points, modes, ids), Tarn::eOk);
    // The four vertices give the full length, taken from a call that had memory.
    const int whole = points.length();
    int failures = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    kodb::test::sweepNothrowAllocations(
        [&] {
            points = KoGePoint3dArray(0, 1);
            ids = KoArray<std::int32_t>(0, 1);
        },
        [&] {
            // The modes are not checked, so each run gets a list of its own for them.
            KoArray<std::int32_t> modes;
            status = mline->getGripPoints(points, modes, ids);
        },
        [&](bool) {
            failures += status != Tarn::eOk;
            // The lists come in empty, so after a failure both have to be empty again; a partly
            // filled list would show up as a length between 0 and the whole. Points and ids also
            // have to stay equal in number.
            EXPECT_EQ(points.length(), status == Tarn::eOk ? whole : 0) << status;
            EXPECT_EQ(ids.length(), points.length());
        });
    EXPECT_GT(failures, 0);
}

// A multiline snaps through its nearest piece, a line or its round cap: eOk with every point the piece gives, or
// eOutOfMemory with the list as it came; before, the piece's shortage was dropped and the multiline answered eOk.
TEST_F(MlineTest, EverySnapIsGivenOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId rounded = addStyle(u"Rounded", [](KoDbMlineStyle& s) { s.setStartRoundCap(true); });
    auto mline = make({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, rounded);
    // The pick is 0.1 below the upper element, which makes that line the nearest piece. The last
    // point lies off the line, so a perpendicular from it exists.
    kodb::test::SnapAt onLine;
    onLine.pick = KoGePoint3d(5, 0.4, 0);
    onLine.last = KoGePoint3d(4, 3, 0);
    EXPECT_GT(kodb::test::sweepSnaps(*mline, {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModePerp}, onLine), 0);
    // The pick is the top of the start cap's half circle, so the snaps come from an arc, and the
    // modes include those for centre, quadrant and tangent.
    kodb::test::SnapAt onCap;
    onCap.pick = KoGePoint3d(-0.5, 0, 0);
    onCap.last = KoGePoint3d(-3, 0.2, 0);
    EXPECT_GT(kodb::test::sweepSnaps(
                  *mline, {KoDb::kOsModeEnd, KoDb::kOsModeCen, KoDb::kOsModeQuad, KoDb::kOsModeTan, KoDb::kOsModeNear},
                  onCap),
              0);
}

} // namespace

namespace {

// Where a multiline meets a line, another multiline (piece by piece, element by element, extended to it) or itself,
// in space and seen along a plane, into a list that cannot grow or while an allocation throws: eOk with every point,
// or a failure with the list as it came; before, an extension point that found no room was left out with eOk, and a
// piece's failure left the points of the pieces before it in the list.
TEST_F(MlineTest, TheMeetingPointsAreGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // The extra vertex at x = 4 splits the path into two segments, so meetings found piece by
    // piece have more than one piece to go through.
    auto across = make({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}});
    auto upward = make({{2, -5, 0}, {2, 5, 0}});
    auto wall = make({{-2, -5, 0}, {-2, 5, 0}, {-2, 9, 0}});
    auto looped = make({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {5, 5, 0}, {5, -5, 0}});
    const KoDbLine line(KoGePoint3d(6, -3, 0), KoGePoint3d(6, 3, 0));
    const KoGePlane ground(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis);
    // Marker -64 stands for the path, 1 for the first element, and 0 for the multiline as a whole.
    const std::int64_t path = -64;
    const std::int64_t firstElement = 1;
    // The line at x = 6 crosses two elements, which gives 2 points. Two elements against two give
    // 4, and one against one gives 1. The wall stands at x = -2, so the path has to be extended
    // backwards to meet it at (-2, 0). The looped path crosses itself once in its first element.
    const struct
    {
        const char* name;
        const KoDbMline& mline;
        const KoDbEntity& other;
        KoDb::Intersect type;
        std::int64_t thisMarker;
        std::int64_t otherMarker;
        int points;
    } meetings[] = {
        {"a line", *across, line, KoDb::kOnBothOperands, 0, 0, 2},
        {"piece by piece", *across, *upward, KoDb::kOnBothOperands, 0, 0, 4},
        {"element by element", *across, *upward, KoDb::kOnBothOperands, firstElement, firstElement, 1},
        {"extended to a wall", *across, *wall, KoDb::kExtendThis, path, path, 1},
        {"extended both ways", *wall, *across, KoDb::kExtendBoth, path, path, 1},
        {"itself", *looped, *looped, KoDb::kOnBothOperands, firstElement, firstElement, 1},
    };
    // The lists start with a point that is none of the meetings, so a failure has to leave exactly
    // this entry, and a success has to add behind it.
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    for (const auto& each : meetings) {
        // A null plane selects the meeting in space, the other entry the one seen along the plane.
        // The cast is needed because a braced list of nullptr and a pointer has no common type to
        // deduce.
        for (const KoGePlane* plane : {static_cast<const KoGePlane*>(nullptr), &ground}) {
            SCOPED_TRACE(testing::Message() << each.name << (plane ? ", seen" : ""));
            // Wraps both overloads, so that the run with memory and the two sweeps make the same
            // call.
            const auto fill = [&](KoGePoint3dArray& points) {
                return plane ? each.mline.intersectWith(&each.other, each.type, *plane, points, each.thisMarker,
                                                        each.otherMarker)
                             : each.mline.intersectWith(&each.other, each.type, points, each.thisMarker,
                                                        each.otherMarker);
            };
            KoGePoint3dArray whole;
            ASSERT_EQ(fill(whole), Tarn::eOk);
            EXPECT_EQ(whole.length(), each.points);
            // Each sweep returns a count that has to be above zero, so a sweep in which no fill
            // fails doesn't pass unnoticed. The first lets allocations answer null, the second
            // lets them throw.
            EXPECT_GT(kodb::test::sweepListFill(held, fill), 0);
            EXPECT_GT(kodb::test::sweepThrownListFill(held, fill), 0);
        }
    }
}

} // namespace
