// The classic leader: its vertices per scale, its drawn path with arrowhead and hook line, its curve protocol,
// following its annotation, and its filing in both formats.

#include <kodb/annotation/leaders/fcf.h>
#include <kodb/annotation/leaders/leader.h>
#include <kodb/annotation/leaders/leader_context_data.h>
#include <kodb/annotation/leaders/leader_protocols.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/mtext_context_data.h>

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/globals.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/runtime/host/internal_services.h>

#include "annotation/leaders/leader_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/null_traits.h"
#include "support/recording_draw.h"
#include "support/viewport_sink.h"
#include "text/entities/text_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kodb::test {
namespace {

using Lines = std::vector<std::string>;

std::unique_ptr<KoDbLeader> leaderThrough(std::initializer_list<KoGePoint3d> points)
{
    auto leader = std::make_unique<KoDbLeader>();
    for (const KoGePoint3d& point : points)
        EXPECT_TRUE(leader->appendVertex(point));
    return leader;
}

// The lines of the drawing that carry geometry or a marker.
Lines drawn(KoDbEntity& entity)
{
    RecordingDraw draw;
    (void)entity.worldDraw(&draw);
    Lines kept;
    for (const std::string& line : draw.lines())
        if (line.rfind("polyline", 0) == 0 || line.rfind("polygon", 0) == 0 || line.rfind("marker", 0) == 0)
            kept.push_back(line);
    return kept;
}

class LeaderTest : public TextTest
{
protected:
    // An MText of known size: "ABCD" at height 2 is 6 wide and 2 high.
    KoDbObjectId addText(const KoGePoint3d& at, KoDbMText::AttachmentPoint attachment)
    {
        auto* text = new KoDbMText;
        text->setDatabaseDefaults(&mDrawing);
        (void)text->setContents(u"ABCD");
        EXPECT_EQ(text->setTextHeight(2.0), Tarn::eOk);
        EXPECT_EQ(text->setAttachment(attachment), Tarn::eOk);
        EXPECT_EQ(text->setLocation(at), Tarn::eOk);
        return add(text);
    }

    KoDbObjectId addLeader(std::initializer_list<KoGePoint3d> points)
    {
        auto leader = leaderThrough(points);
        leader->setDatabaseDefaults(&mDrawing);
        return add(leader.release());
    }
};

TEST_F(LeaderTest, NewLeaderAndItsVertices)
{
    KoDbLeader leader;
    EXPECT_EQ(leader.numVertices(), 0);
    EXPECT_FALSE(leader.hasArrowHead());
    EXPECT_FALSE(leader.hasHookLine());
    EXPECT_EQ(leader.annoType(), KoDbLeader::kNoAnno);
    EXPECT_FALSE(leader.isSplined());
    EXPECT_TRUE(leader.firstVertex().isEqualTo(KoGePoint3d::kOrigin));

    EXPECT_TRUE(leader.appendVertex(KoGePoint3d(0, 0, 0)));
    EXPECT_FALSE(leader.appendVertex(KoGePoint3d(0, 0, 0)));
    // Points are projected onto the leader's plane.
    EXPECT_TRUE(leader.appendVertex(KoGePoint3d(10, 0, 3)));
    EXPECT_EQ(leader.numVertices(), 2);
    EXPECT_TRUE(leader.lastVertex().isEqualTo(KoGePoint3d(10, 0, 0)));

    // A neighbour's position and an index outside the list are refused and change nothing.
    EXPECT_FALSE(leader.setVertexAt(1, KoGePoint3d(0, 0, 0)));
    EXPECT_FALSE(leader.setVertexAt(2, KoGePoint3d(5, 5, 0)));
    EXPECT_FALSE(leader.setVertexAt(-1, KoGePoint3d(5, 5, 0)));
    EXPECT_EQ(leader.numVertices(), 2);
    EXPECT_TRUE(leader.setVertexAt(1, KoGePoint3d(10, 5, 0)));
    EXPECT_TRUE(leader.vertexAt(1).isEqualTo(KoGePoint3d(10, 5, 0)));

    leader.removeLastVertex();
    leader.removeLastVertex();
    EXPECT_EQ(leader.numVertices(), 0);
}

TEST_F(LeaderTest, CurveProtocolOfAStraightLeader)
{
    const auto leader = leaderThrough({{0, 0, 0}, {3, 4, 0}, {3, 10, 0}});
    double param = 0.0;
    ASSERT_EQ(leader->getEndParam(param), Tarn::eOk);
    EXPECT_DOUBLE_EQ(param, 2.0);
    ASSERT_EQ(leader->getParamAtDist(11.0, param), Tarn::eOk);
    EXPECT_DOUBLE_EQ(param, 2.0);
    ASSERT_EQ(leader->getParamAtDist(2.5, param), Tarn::eOk);
    EXPECT_DOUBLE_EQ(param, 0.5);
    EXPECT_EQ(leader->getParamAtDist(12.0, param), Tarn::eInvalidInput);
    ASSERT_EQ(leader->getParamAtPoint(KoGePoint3d(3, 7, 0), param), Tarn::eOk);
    EXPECT_DOUBLE_EQ(param, 1.5);
    EXPECT_EQ(leader->getParamAtPoint(KoGePoint3d(9, 9, 0), param), Tarn::eInvalidInput);

    double dist = 0.0;
    ASSERT_EQ(leader->getDistAtParam(1.5, dist), Tarn::eOk);
    EXPECT_DOUBLE_EQ(dist, 8.0);
    KoGePoint3d point;
    ASSERT_EQ(leader->getPointAtParam(0.5, point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(1.5, 2, 0)));
    EXPECT_EQ(leader->getPointAtParam(2.5, point), Tarn::eInvalidInput);

    KoGeVector3d deriv;
    ASSERT_EQ(leader->getFirstDeriv(0.0, deriv), Tarn::eOk);
    EXPECT_TRUE(deriv.isEqualTo(KoGeVector3d(3, 4, 0)));
    // A parameter past the end names no segment.
    EXPECT_EQ(leader->getFirstDeriv(3.0, deriv), Tarn::eInvalidInput);
    EXPECT_EQ(leader->getFirstDeriv(-0.5, deriv), Tarn::eInvalidInput);

    ASSERT_EQ(leader->getClosestPointTo(KoGePoint3d(5, 8, 0), point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(3, 8, 0)));

    KoDbSpline* spline = nullptr;
    EXPECT_EQ(leader->getSpline(spline), Tarn::eNotApplicable);
    KoDbLeader single;
    EXPECT_TRUE(single.appendVertex(KoGePoint3d(1, 1, 0)));
    EXPECT_EQ(single.getStartPoint(point), Tarn::eDegenerateGeometry);
}

// The built-in arrowhead is a filled triangle one arrow size long and a third of it wide, and the line starts at
// its base; a first segment shorter than two arrow sizes goes without.
TEST_F(LeaderTest, DrawsTheArrowheadAndItsSegments)
{
    auto leader = leaderThrough({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}});
    leader->setDatabaseDefaults(&mDrawing);
    ASSERT_EQ(leader->setDimasz(1.5), Tarn::eOk);
    EXPECT_TRUE(leader->hasArrowHead());
    const Lines lines = drawn(*leader);
    const Lines expected = {"marker -1",
                            "marker 3",
                            "polygon 1.5,-0.25,0 0,0,0 1.5,0.25,0",
                            "marker 4",
                            "polyline 1.5,0,0 10,0,0 normal 0,0,1",
                            "marker 5",
                            "polyline 10,0,0 10,5,0 normal 0,0,1"};
    EXPECT_EQ(lines, expected);

    auto shortFirst = leaderThrough({{0, 0, 0}, {2, 0, 0}});
    shortFirst->setDatabaseDefaults(&mDrawing);
    ASSERT_EQ(shortFirst->setDimasz(1.5), Tarn::eOk);
    EXPECT_FALSE(shortFirst->hasArrowHead());
    EXPECT_EQ(drawn(*shortFirst), (Lines{"marker -1", "marker 4", "polyline 0,0,0 2,0,0 normal 0,0,1"}));

    leader->disableArrowHead();
    EXPECT_FALSE(leader->hasArrowHead());

    // Outside a drawing, with no working drawing of the host either, there is nothing to draw for.
    mHost.setWorkingDatabase(nullptr);
    const Lines loose = drawn(*shortFirst);
    mHost.setWorkingDatabase(&mDrawing);
    EXPECT_TRUE(loose.empty());
}

// Traits that come with edge style overrides set, as another drawable may leave them, and keep what they are given.
class EdgeTraits : public NullTraits<KoGiDrawableTraits>
{
public:
    Tarn::ErrorStatus setEdgeStyleOverride(std::uint32_t given) override
    {
        overrides = given;
        return Tarn::eOk;
    }
    std::uint32_t overrides = 7;
};

// A leader draws with no edge style overrides, in world and in viewport drawing alike.
TEST_F(LeaderTest, ADrawClearsTheEdgeStyleOverridesOfItsTraits)
{
    auto leader = leaderThrough({{0, 0, 0}, {10, 0, 0}});
    leader->setDatabaseDefaults(&mDrawing);
    struct World : RecordingDraw
    {
        mutable EdgeTraits traits;
        KoGiSubEntityTraits& subEntityTraits() const override { return traits; }
    } world;
    EXPECT_TRUE(leader->worldDraw(&world));
    EXPECT_EQ(world.traits.overrides, 0u);
    EXPECT_FALSE(world.lines().empty());
    struct Viewport : ViewportSink
    {
        mutable EdgeTraits traits;
        KoGiSubEntityTraits& subEntityTraits() const override { return traits; }
    } viewport;
    leader->viewportDraw(&viewport);
    EXPECT_EQ(viewport.traits.overrides, 0u);
    EXPECT_FALSE(viewport.lines.polylines.empty());
}

// The effective path of a leader with an MText: its last segment off the text's direction ends in a hook line of one
// arrow size along the horizontal; along it, there is none.
TEST_F(LeaderTest, TheHookLineRunsOneArrowSizeAlongTheHorizontal)
{
    const struct
    {
        const char* name;
        KoGePoint3d last;
        std::vector<KoGePoint3d> path;
    } cases[] = {
        {"across", {10, 5, 0}, {{0, 0, 0}, {10, 0, 0}, {11, 5, 0}, {10, 5, 0}}},
        {"along", {20, 0, 0}, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}},
    };
    for (const auto& c : cases) {
        auto leader = leaderThrough({{0, 0, 0}, {10, 0, 0}, c.last});
        leader->setDatabaseDefaults(&mDrawing);
        ASSERT_EQ(leader->setDimasz(1.0), Tarn::eOk);
        KoDbImpLeader& l = *static_cast<KoDbImpLeader*>(leader->imp());
        l.annoType = KoDbLeader::kMText;
        KoDbLeaderObjectContextData* data = l.currentData();
        ASSERT_NE(data, nullptr) << c.name;
        ASSERT_EQ(data->setHorizontal(KoGeVector3d::kXAxis), Tarn::eOk);
        data->setHookLineDirSameAsHorizon(true);
        const KoGePoint3dArray path = l.effectiveVertices(data);
        ASSERT_EQ(path.length(), static_cast<int>(c.path.size())) << c.name;
        for (int i = 0; i < path.length(); ++i)
            EXPECT_TRUE(path[i].isEqualTo(c.path[static_cast<std::size_t>(i)])) << c.name << " " << i;
    }
}

TEST_F(LeaderTest, ExplodesIntoASolidAndAPolyline)
{
    auto leader = leaderThrough({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}});
    leader->setDatabaseDefaults(&mDrawing);
    ASSERT_EQ(leader->setDimasz(1.5), Tarn::eOk);
    KoArray<KoDbEntity*> raw;
    ASSERT_EQ(leader->explode(raw), Tarn::eOk);
    std::vector<std::unique_ptr<KoDbEntity>> pieces;
    for (KoDbEntity* piece : raw)
        pieces.emplace_back(piece);
    ASSERT_EQ(pieces.size(), 2u);
    const auto* solid = KoDbSolid::cast(pieces[0].get());
    ASSERT_NE(solid, nullptr);
    KoGePoint3d third;
    KoGePoint3d fourth;
    ASSERT_EQ(solid->getPointAt(2, third), Tarn::eOk);
    ASSERT_EQ(solid->getPointAt(3, fourth), Tarn::eOk);
    EXPECT_TRUE(third.isEqualTo(fourth));
    const auto* polyline = KoDbPolyline::cast(pieces[1].get());
    ASSERT_NE(polyline, nullptr);
    ASSERT_EQ(polyline->numVerts(), 3u);
    KoGePoint3d first;
    ASSERT_EQ(polyline->getPointAt(0, first), Tarn::eOk);
    EXPECT_TRUE(first.isEqualTo(KoGePoint3d(1.5, 0, 0)));
}

// A leader exploded when its list of pieces cannot grow: eOutOfMemory, or eOk with every piece; before, a piece that
// found no room was dropped and leaked, and the explode answered eOk.
TEST_F(LeaderTest, AnExplodeWithoutRoomForAPieceFails)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto leader = leaderThrough({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {12, 8, 0}});
    leader->setDatabaseDefaults(&mDrawing);
    EXPECT_GT(sweepExplode(*leader), 0);
    // A leader that frames its MText: the frame too, where a frame whose MText's corners found no room was left out.
    KoDbObjectPointer<KoDbLeader> framed(addLeader({{0, 0, 0}, {15, 10, 0}}), KoDb::kForWrite);
    ASSERT_EQ(framed->setDimgap(-0.5), Tarn::eOk);
    ASSERT_EQ(framed->attachAnnotation(addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft)), Tarn::eOk);
    EXPECT_GT(sweepExplode(*framed), 0);
}

// An explode that fails for want of memory leaves the leader as it was, still told of its annotation's changes;
// one that gives every piece lets the annotation go.
TEST_F(LeaderTest, AFailedExplodeKeepsTheLeaderOnItsAnnotation)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId textId = addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft);
    KoDbObjectPointer<KoDbLeader> framed(addLeader({{0, 0, 0}, {15, 10, 0}}), KoDb::kForWrite);
    ASSERT_EQ(framed->setDimgap(-0.5), Tarn::eOk);
    ASSERT_EQ(framed->attachAnnotation(textId), Tarn::eOk);
    const KoDbObjectId leaderId = framed->objectId();
    const auto followed = [&] {
        KoDbObjectPointer<KoDbMText> text(textId, KoDb::kForRead);
        return text.status() == Tarn::eOk && text->hasPersistentReactor(leaderId);
    };
    ASSERT_TRUE(followed());
    KoArray<KoDbEntity*> pieces;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations([&] { pieces = KoArray<KoDbEntity*>(); }, [&] { status = framed->explode(pieces); },
                            [&](bool) {
                                deleteEntities(pieces);
                                if (status == Tarn::eOk) {
                                    EXPECT_FALSE(followed());
                                    KoDbObjectPointer<KoDbMText> text(textId, KoDb::kForWrite);
                                    ASSERT_EQ(text.status(), Tarn::eOk);
                                    text->addPersistentReactor(leaderId);
                                    return;
                                }
                                ++failures;
                                EXPECT_TRUE(followed()) << "a failed explode let the annotation go";
                            });
    EXPECT_GT(failures, 0);
}

// A leader whose vertices cannot be copied whole for want of memory: it draws all of itself or nothing, and its
// snaps, intersections and spline answer eOutOfMemory or what they answer with memory; before, it drew and snapped to
// a leader of fewer vertices, or none, with eOk.
TEST_F(LeaderTest, VerticesThatCannotBeCopiedAreAFailureOrNothingDrawn)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto straight = leaderThrough({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {12, 8, 0}, {20, 8, 0}});
    straight->setDatabaseDefaults(&mDrawing);
    auto splined = leaderThrough({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {12, 8, 0}, {20, 8, 0}});
    splined->setDatabaseDefaults(&mDrawing);
    splined->setToSplineLeader();
    const KoDbObjectId text = addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft);
    KoDbObjectPointer<KoDbLeader> hooked(addLeader({{0, 0, 0}, {8, 6, 0}, {15, 10, 0}}), KoDb::kForWrite);
    ASSERT_EQ(hooked->attachAnnotation(text), Tarn::eOk);
    ASSERT_TRUE(hooked->hasHookLine());
    for (KoDbLeader* leader : {straight.get(), splined.get(), hooked.object()}) {
        SCOPED_TRACE(leader->isSplined() ? "splined" : leader->hasHookLine() ? "hooked" : "straight");
        const Lines whole = drawn(*leader);
        ASSERT_FALSE(whole.empty());
        Lines got;
        sweepNothrowAllocations([] {}, [&] { got = drawn(*leader); },
                                [&](bool) {
                                    const bool drewNone =
                                        std::none_of(got.begin(), got.end(), [](const std::string& line) {
                                            return line.rfind("poly", 0) == 0;
                                        });
                                    EXPECT_TRUE(got == whole || drewNone) << got.size();
                                });
        const KoDbLine crossing(KoGePoint3d(11, -5, 0), KoGePoint3d(11, 20, 0));
        const struct
        {
            const char* name;
            std::function<Tarn::ErrorStatus(int&)> run;
        } queries[] = {
            {"snaps",
             [&](int& found) {
                 KoGePoint3dArray points;
                 KoArray<std::int32_t> ids;
                 const Tarn::ErrorStatus status = leader->getOsnapPoints(1, leader->isSplined() ? 0 : 5, KoGePoint3d(),
                                                                         KoGePoint3d(), KoGeMatrix3d(), points, ids);
                 found = points.length();
                 return status;
             }},
            {"intersections",
             [&](int& found) {
                 KoGePoint3dArray points;
                 const Tarn::ErrorStatus status = leader->intersectWith(&crossing, KoDb::kOnBothOperands, points);
                 found = points.length();
                 return status;
             }},
        };
        // A spline's own snaps and intersections are its own.
        for (const auto& query : queries) {
            if (leader->isSplined())
                break;
            SCOPED_TRACE(query.name);
            int all = 0;
            const Tarn::ErrorStatus first = query.run(all);
            int found = 0;
            int failures = 0;
            Tarn::ErrorStatus status = Tarn::eOk;
            sweepNothrowAllocations([] {}, [&] { status = query.run(found); },
                                    [&](bool fired) {
                                        if (status == first) {
                                            EXPECT_EQ(found, all);
                                        } else {
                                            ++failures;
                                            EXPECT_TRUE(fired);
                                            EXPECT_EQ(status, Tarn::eOutOfMemory);
                                        }
                                    });
            EXPECT_GT(failures, 0);
        }
    }
}

TEST_F(LeaderTest, TransformsAndRefusesBadGrips)
{
    auto leader = leaderThrough({{0, 0, 0}, {10, 0, 0}});
    ASSERT_EQ(leader->transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 2, 0))), Tarn::eOk);
    EXPECT_TRUE(leader->firstVertex().isEqualTo(KoGePoint3d(1, 2, 0)));

    KoGeMatrix3d stretch;
    stretch(0, 0) = 2.0;
    KoDbEntity* copy = nullptr;
    EXPECT_EQ(leader->getTransformedCopy(stretch, copy), Tarn::eExplodeBeforeTransform);

    KoArray<std::int32_t> indices;
    indices.append(1);
    indices.append(2);
    EXPECT_EQ(leader->moveGripPointsAt(indices, KoGeVector3d(0, 1, 0)), Tarn::eInvalidInput);
    EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(11, 2, 0)));
    indices.removeLast();
    EXPECT_EQ(leader->moveGripPointsAt(indices, KoGeVector3d(0, 1, 0)), Tarn::eOk);
    EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(11, 3, 0)));
}

TEST_F(LeaderTest, SnapsToTheSegmentItsMarkerNames)
{
    auto leader = leaderThrough({{0, 0, 0}, {10, 0, 0}, {10, 6, 0}});
    KoGePoint3dArray points;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(leader->getOsnapPoints(2, 5, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), points, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    EXPECT_TRUE(points[0].isEqualTo(KoGePoint3d(10, 3, 0)));
    points.removeAll();
    EXPECT_EQ(leader->getOsnapPoints(2, 7, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), points, ids),
              Tarn::eInvalidInput);
}

// A leader attached to an MText that lies to its right ends one text gap before the text's left middle, with the
// hook line along the text's direction; moving the text and asking for the update makes it follow.
TEST_F(LeaderTest, FollowsItsMTextWhenTheUpdateIsAsked)
{
    const KoDbObjectId text = addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft);
    const KoDbObjectId id = addLeader({{0, 0, 0}, {15, 10, 0}});
    {
        KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
        ASSERT_EQ(leader.status(), Tarn::eOk);
        ASSERT_EQ(leader->setDimgap(0.5), Tarn::eOk);
        ASSERT_EQ(leader->attachAnnotation(text), Tarn::eOk);
        EXPECT_EQ(leader->annoType(), KoDbLeader::kMText);
        EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(19.5, 10, 0)));
        EXPECT_DOUBLE_EQ(leader->annoWidth(), 6.0);
    }
    {
        KoDbObjectPointer<KoDbMText> mtext(text, KoDb::kForWrite);
        ASSERT_EQ(mtext->setLocation(KoGePoint3d(20, 14, 0)), Tarn::eOk);
        ASSERT_TRUE(mtext->hasPersistentReactor(id));
    }
    KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
    // Nothing moves by itself.
    EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(19.5, 10, 0)));
    KoDbEdCommandHandler(1, leader.object());
    EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(19.5, 14, 0)));
    EXPECT_EQ(leader->evaluateLeader(), Tarn::eOk);

    ASSERT_EQ(leader->detachAnnotation(), Tarn::eOk);
    EXPECT_EQ(leader->annoType(), KoDbLeader::kNoAnno);
    EXPECT_EQ(leader->evaluateLeader(), Tarn::eNotApplicable);
    KoDbObjectPointer<KoDbMText> mtext(text, KoDb::kForRead);
    EXPECT_FALSE(mtext->hasPersistentReactor(id));
}

// With the text above its line the leader ends one gap below the text's bottom line as the current viewport sees
// it: seen from below the text, one gap above.
TEST_F(LeaderTest, UnderTextAboveTheLineTheViewDecidesTheSide)
{
    const KoDbObjectId text = addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft);
    const KoDbObjectId id = addLeader({{0, 0, 0}, {15, 10, 0}});
    KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
    ASSERT_EQ(leader->setDimgap(0.5), Tarn::eOk);
    ASSERT_EQ(leader->setDimtad(1), Tarn::eOk);
    ASSERT_EQ(leader->attachAnnotation(text), Tarn::eOk);
    EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(19.5, 8.5, 0)));

    KoViewport below;
    below.viewDirection = KoGeVector3d(0, 0, -1);
    KoDbGlobals* globals = getGlobalsOf(&mDrawing);
    ASSERT_NE(globals, nullptr);
    globals->SetCurrentViewport(&below);
    EXPECT_EQ(leader->evaluateLeader(), Tarn::eOk);
    globals->SetCurrentViewport(nullptr);
    EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(19.5, 9.5, 0)));
}

// A text moved to the other side turns the leader's hook and the text's attachment to that side; erasing the text
// detaches the leader at its next update.
TEST_F(LeaderTest, TextOnTheOtherSideTurnsItsAttachment)
{
    const KoDbObjectId text = addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft);
    const KoDbObjectId id = addLeader({{0, 0, 0}, {15, 10, 0}});
    {
        KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
        ASSERT_EQ(leader->setDimgap(0.5), Tarn::eOk);
        ASSERT_EQ(leader->attachAnnotation(text), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbMText> mtext(text, KoDb::kForWrite);
        EXPECT_EQ(mtext->attachment(), KoDbMText::kMiddleLeft);
        ASSERT_EQ(mtext->setLocation(KoGePoint3d(-30, 10, 0)), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
        KoDbEdCommandHandler(1, leader.object());
        EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(-29.5, 10, 0)));
    }
    {
        KoDbObjectPointer<KoDbMText> mtext(text, KoDb::kForWrite);
        EXPECT_EQ(mtext->attachment(), KoDbMText::kMiddleRight);
        EXPECT_TRUE(mtext->location().isEqualTo(KoGePoint3d(-30, 10, 0)));
        ASSERT_EQ(mtext->erase(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
    EXPECT_EQ(leader->annoType(), KoDbLeader::kMText);
    KoDbEdCommandHandler(1, leader.object());
    EXPECT_EQ(leader->annoType(), KoDbLeader::kNoAnno);
}

// A host that lets a leader's dragged end stay off its annotation, and says the annotation moves with a stretch.
class EditingHost : public TarnInternalServices
{
public:
    bool movesWithStretch(const KoDbObjectId&) override { return true; }
    Tarn::ErrorStatus allowsEditAgainst(const KoDbObjectId&) override { return Tarn::eOk; }
};

// A dragged end keeps its place against the annotation only where the host allows it; a stretch that takes the
// annotation along leaves the offset as it was.
TEST_F(LeaderTest, DraggedEndStaysOffTheAnnotationWhereTheHostAllows)
{
    const KoDbObjectId text = addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft);
    const KoDbObjectId id = addLeader({{0, 0, 0}, {15, 10, 0}});
    KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
    ASSERT_EQ(leader->setDimgap(0.5), Tarn::eOk);
    ASSERT_EQ(leader->attachAnnotation(text), Tarn::eOk);
    KoArray<std::int32_t> end;
    end.append(1);
    ASSERT_EQ(leader->moveGripPointsAt(end, KoGeVector3d(0, 1, 0)), Tarn::eOk);
    EXPECT_TRUE(leader->annotationOffset().isZeroLength());
    EXPECT_EQ(leader->evaluateLeader(), Tarn::eOk);
    EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(19.5, 10, 0)));

    EditingHost internal;
    mHost.setInternalServices(&internal);
    EXPECT_EQ(leader->moveStretchPointsAt(end, KoGeVector3d(0, 2, 0)), Tarn::eOk);
    EXPECT_TRUE(leader->annotationOffset().isZeroLength());
    ASSERT_EQ(leader->moveGripPointsAt(end, KoGeVector3d(0, 1, 0)), Tarn::eOk);
    EXPECT_EQ(leader->evaluateLeader(), Tarn::eOk);
    mHost.setInternalServices(nullptr);
    EXPECT_TRUE(leader->annotationOffset().isEqualTo(KoGeVector3d(0, 1, 0)));
    EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(19.5, 11, 0)));

    // A stretch refused for an index the leader lacks leaves the next drag of the end as any other.
    mHost.setInternalServices(&internal);
    KoArray<std::int32_t> missing;
    missing.append(5);
    EXPECT_EQ(leader->moveStretchPointsAt(missing, KoGeVector3d(0, 2, 0)), Tarn::eInvalidInput);
    ASSERT_EQ(leader->moveGripPointsAt(end, KoGeVector3d(0, 1, 0)), Tarn::eOk);
    mHost.setInternalServices(nullptr);
    EXPECT_TRUE(leader->annotationOffset().isEqualTo(KoGeVector3d(0, 2, 0)));
}

TEST_F(LeaderTest, AttachingNeedsTwoVerticesAndADrawing)
{
    const KoDbObjectId text = addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft);
    auto loose = leaderThrough({{0, 0, 0}, {15, 10, 0}});
    EXPECT_EQ(loose->attachAnnotation(text), Tarn::eNotInDatabase);
    const KoDbObjectId one = addLeader({{0, 0, 0}});
    KoDbObjectPointer<KoDbLeader> leader(one, KoDb::kForWrite);
    EXPECT_EQ(leader->attachAnnotation(text), Tarn::eInvalidInput);
    EXPECT_EQ(leader->attachAnnotation(KoDbObjectId::kNull), Tarn::eInvalidInput);
}

// With an MText the leader draws a hook line; both formats keep the leader, the exchange file writing the hook
// line's start as a point of its own that reading drops again.
TEST_F(LeaderTest, SurvivesEveryVersionAndBothFormats)
{
    const KoDbObjectId text = addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft);
    const KoDbObjectId id = addLeader({{0, 0, 0}, {10, 0, 0}, {18, 10, 0}});
    KoGePoint3dArray drawnPath;
    {
        KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
        ASSERT_EQ(leader->setDimasz(1.0), Tarn::eOk);
        ASSERT_EQ(leader->attachAnnotation(text), Tarn::eOk);
        EXPECT_TRUE(leader->hasHookLine());
        ASSERT_EQ(leader->setAnnotationOffset(KoGeVector3d(0, 0.25, 0)), Tarn::eOk);
        leader->disableArrowHead();
    }
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        for (const kodb::test::FileForm form : kodb::test::kFileForms) {
            SCOPED_TRACE(std::to_string(version) + " " + kodb::test::formName(form));
            TempFolder folder;
            KoDbDatabase back(false, true);
            ASSERT_TRUE(kodb::test::readBack(mDrawing, form, version, folder, back));
            KoDbObjectId backId;
            ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
            KoDbObjectPointer<KoDbLeader> read(backId, KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            ASSERT_EQ(read->numVertices(), 3);
            EXPECT_TRUE(read->vertexAt(1).isEqualTo(KoGePoint3d(10, 0, 0)));
            EXPECT_EQ(read->annoType(), KoDbLeader::kMText);
            EXPECT_FALSE(read->annotationObjId().isNull());
            EXPECT_FALSE(read->hasArrowHead());
            EXPECT_DOUBLE_EQ(read->dimasz(), 1.0);
            EXPECT_DOUBLE_EQ(read->annoWidth(), 6.0);
            EXPECT_TRUE(read->annotationOffset().isEqualTo(KoGeVector3d(0, 0.25, 0)));
        }
    }
}

// With a negative DIMGAP the leader frames its MText; the markers after the path's own segments name the frame's
// edges, the first of them its top edge.
TEST_F(LeaderTest, FrameMarkersSnapToTheFrame)
{
    const KoDbObjectId text = addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft);
    const KoDbObjectId id = addLeader({{0, 0, 0}, {15, 10, 0}});
    KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
    ASSERT_EQ(leader->setDimgap(-0.5), Tarn::eOk);
    ASSERT_EQ(leader->attachAnnotation(text), Tarn::eOk);
    ASSERT_TRUE(leader->hasHookLine());
    KoGePoint3dArray points;
    KoArray<std::int32_t> ids;
    // The path and its hook line are markers 4 and 5; marker 6 is the frame's first edge, its top.
    ASSERT_EQ(leader->getOsnapPoints(1, 6, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), points, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 2);
    EXPECT_TRUE(points[0].isEqualTo(KoGePoint3d(19.5, 11.5, 0)));
    EXPECT_TRUE(points[1].isEqualTo(KoGePoint3d(26.5, 11.5, 0)));
    points.removeAll();
    EXPECT_EQ(leader->getOsnapPoints(1, 10, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), points, ids),
              Tarn::eInvalidInput);
}

// An annotative leader takes its overall scale from its annotation scales: DIMSCALE goes to 0 and only 0 is taken.
TEST_F(LeaderTest, AnnotativeLeaderRefusesAnOverallScale)
{
    const KoDbObjectId id = addLeader({{0, 0, 0}, {15, 10, 0}});
    KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(leader.object());
    ASSERT_NE(pe, nullptr);
    ASSERT_EQ(pe->setAnnotative(leader.object(), true), Tarn::eOk);
    EXPECT_TRUE(pe->annotative(leader.object()));
    EXPECT_DOUBLE_EQ(leader->dimscale(), 0.0);
    EXPECT_EQ(leader->setDimscale(1.0), Tarn::eInvalidInput);
    EXPECT_EQ(leader->setDimscale(0.0), Tarn::eOk);
    EXPECT_EQ(leader->numVertices(), 2);
    // In model space the grips are those of the current scale, one per vertex, and they move its vertices.
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(leader->getGripPoints(grips, 1.0, 3, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 2);
    KoArray<void*> moved;
    moved.append(grips[1]->appData());
    ASSERT_EQ(leader->moveGripPointsAt(moved, KoGeVector3d(0, 1, 0), 0), Tarn::eOk);
    EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(15, 11, 0)));
    for (KoDbGripData* grip : grips)
        delete grip;
    leader->gripStatus(1);
    ASSERT_EQ(pe->setAnnotative(leader.object(), false), Tarn::eOk);
    EXPECT_DOUBLE_EQ(leader->dimscale(), 1.0);
    EXPECT_EQ(leader->setDimscale(2.0), Tarn::eOk);
}

// A circle's class answers through a leader extension that a module would attach, the leader's class keeps the
// attachment outside the leader: the leader ends at the circle's centre plus the offset it had when it attached.
class CircleCarriesLeaders : public KoDbLeaderObjectPE
{
public:
    bool isAttachable(const KoDbObject*) const override { return true; }
    Tarn::ErrorStatus attachmentOffset(const KoDbObject*, KoGeVector3d& offset) const override
    {
        offset = mOffset;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus setAttachmentOffset(KoDbObject*, const KoGeVector3d& offset) const override
    {
        mOffset = offset;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus transformBy(KoDbObject* object, const KoGeMatrix3d& transform) const override
    {
        return KoDbEntity::cast(object)->transformBy(transform);
    }
    Tarn::ErrorStatus location(const KoDbObject* object, KoGePoint3d& point) const override
    {
        point = KoDbCircle::cast(object)->center();
        return Tarn::eOk;
    }
    Tarn::ErrorStatus normal(const KoDbObject*, KoGeVector3d& normal) const override
    {
        normal = KoGeVector3d::kZAxis;
        return Tarn::eOk;
    }

private:
    mutable KoGeVector3d mOffset;
};

class AttachmentKeeper : public KoDbLeaderObjectAttachmentPE
{
public:
    Tarn::ErrorStatus attachedObject(const KoDbObject*, KoDbObjectId& object) const override
    {
        object = mObject;
        return mFails ? Tarn::eNotApplicable : Tarn::eOk;
    }
    Tarn::ErrorStatus setAttachedObject(KoDbObject*, KoDbObjectId object) const override
    {
        mObject = object;
        return Tarn::eOk;
    }
    mutable KoDbObjectId mObject;
    bool mFails = false;
};

TEST_F(LeaderTest, AttachesThroughTheLeaderExtensions)
{
    CircleCarriesLeaders carrier;
    AttachmentKeeper keeper;
    KoRxObject* carrierBefore = KoDbCircle::desc()->addX(KoDbLeaderObjectPE::desc(), &carrier);
    KoRxObject* keeperBefore = KoDbLeader::desc()->addX(KoDbLeaderObjectAttachmentPE::desc(), &keeper);
    auto* made = new KoDbCircle(KoGePoint3d(20, 10, 0), KoGeVector3d::kZAxis, 1.0);
    made->setDatabaseDefaults(&mDrawing);
    const KoDbObjectId circle = add(made);
    const KoDbObjectId id = addLeader({{0, 0, 0}, {19, 10, 0}});
    {
        KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
        ASSERT_EQ(leader->attachAnnotation(circle), Tarn::eOk);
        EXPECT_EQ(leader->annoType(), KoDbLeader::kNoAnno);
        EXPECT_TRUE(leader->annotationObjId().isNull());
        EXPECT_EQ(keeper.mObject, circle);
    }
    {
        // A copy translates the reference that the extension keeps as well.
        class TranslatingFiler : public KoDbMemoryZsfFiler
        {
        public:
            using KoDbMemoryZsfFiler::KoDbMemoryZsfFiler;
            KoDb::FilerType filerType() const override { return KoDb::kIdXlateFiler; }
        };
        KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
        TranslatingFiler filer(&mDrawing);
        ASSERT_EQ(leader->zsfOutFields(&filer), Tarn::eOk);
        keeper.mObject = KoDbObjectId::kNull;
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        ASSERT_EQ(leader->zsfInFields(&filer), Tarn::eOk);
        EXPECT_EQ(keeper.mObject, circle);
    }
    {
        KoDbObjectPointer<KoDbCircle> moved(circle, KoDb::kForWrite);
        ASSERT_TRUE(moved->hasPersistentReactor(id));
        ASSERT_EQ(moved->setCenter(KoGePoint3d(20, 14, 0)), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
        ASSERT_EQ(leader->evaluateLeader(), Tarn::eOk);
        EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(19, 14, 0)));
        // An extension that fails leaves the leader detached in every respect.
        keeper.mFails = true;
        EXPECT_EQ(leader->evaluateLeader(), Tarn::eNotApplicable);
        EXPECT_EQ(leader->detachAnnotation(), Tarn::eNotApplicable);
        keeper.mFails = false;
        ASSERT_EQ(leader->detachAnnotation(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbCircle> after(circle, KoDb::kForRead);
    EXPECT_FALSE(after->hasPersistentReactor(id));
    (void)KoDbCircle::desc()->addX(KoDbLeaderObjectPE::desc(), carrierBefore);
    (void)KoDbLeader::desc()->addX(KoDbLeaderObjectAttachmentPE::desc(), keeperBefore);
}

// An arrow block of the style is drawn at the tip, one arrow size large and turned along the first segment, and the
// line starts one arrow size back; files before version 22 keep it as the style's first arrow.
TEST_F(LeaderTest, BlockArrowheadDrawsAndSurvivesOlderFiles)
{
    const KoDbObjectId id = addLeader({{0, 0, 0}, {0, 10, 0}});
    {
        KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
        ASSERT_EQ(leader->setDimldrblk(u"_Open"), Tarn::eOk);
        ASSERT_EQ(leader->setDimasz(2.0), Tarn::eOk);
        ASSERT_TRUE(leader->dimldrblk().isValid());
        KoCmColor red;
        ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
        ASSERT_EQ(leader->setDimclrd(red), Tarn::eOk);
        RecordingDraw draw;
        (void)leader->worldDraw(&draw);
        // The block is drawn in the colour of the leader's lines.
        ASSERT_NE(leader->leaderImp()->arrowBlockRef, nullptr);
        EXPECT_EQ(leader->leaderImp()->arrowBlockRef->colorIndex(), 1);
        const Lines& lines = draw.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "draw"), lines.end());
        // The start lies one arrow size up the leader (its x is 0 but for rounding).
        ASSERT_FALSE(lines.empty());
        const std::string& path = lines.back();
        EXPECT_EQ(path.substr(path.find(',')), ",2,0 0,10,0 normal 0,0,1");
        EXPECT_LT(std::fabs(std::stod(path.substr(9))), 1e-12);
    }
    const KoDbHandle block = [&] {
        KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForRead);
        return leader->dimldrblk().handle();
    }();
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsfR14}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(saveAndReadBack(mDrawing, version, folder, back));
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbLeader> read(backId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_EQ(read->dimldrblk().handle(), block);
    }
}

// An annotation id that no longer opens as the annotation's kind is reported once, and fixing detaches the leader.
TEST_F(LeaderTest, AuditDetachesFromAGoneAnnotation)
{
    const KoDbObjectId text = addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft);
    const KoDbObjectId id = addLeader({{0, 0, 0}, {15, 10, 0}});
    {
        KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
        ASSERT_EQ(leader->attachAnnotation(text), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbMText> mtext(text, KoDb::kForWrite);
        ASSERT_EQ(mtext->erase(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
    KoDbAuditInfo passes;
    for (const KoDbAuditInfo::AuditPass pass : {KoDbAuditInfo::PASS1, KoDbAuditInfo::PASS2}) {
        passes.setAuditPass(pass);
        (void)leader->audit(&passes);
    }
    EXPECT_EQ(passes.numErrors(), 1);
    EXPECT_EQ(leader->annoType(), KoDbLeader::kMText);
    KoDbAuditInfo fixing;
    fixing.setFixErrors(true);
    EXPECT_EQ(leader->audit(&fixing), Tarn::eFixedAllErrors);
    EXPECT_EQ(fixing.numFixes(), 1);
    EXPECT_EQ(leader->annoType(), KoDbLeader::kNoAnno);
    EXPECT_TRUE(leader->annotationObjId().isNull());
}

// A spline leader answers the curve protocol through its spline, draws it as one drawable and explodes into it.
TEST_F(LeaderTest, SplineLeaderGoesThroughItsSpline)
{
    auto leader = leaderThrough({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}});
    leader->setDatabaseDefaults(&mDrawing);
    ASSERT_EQ(leader->setDimasz(1.0), Tarn::eOk);
    leader->setToSplineLeader();
    EXPECT_TRUE(leader->isSplined());
    EXPECT_FALSE(leader->hasHookLine());
    KoDbSpline* raw = nullptr;
    ASSERT_EQ(leader->getSpline(raw), Tarn::eOk);
    const std::unique_ptr<KoDbSpline> spline(raw);
    KoGePoint3d end;
    ASSERT_EQ(spline->getEndPoint(end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo(KoGePoint3d(10, 5, 0)));
    KoGePoint3d onLeader;
    ASSERT_EQ(leader->getEndPoint(onLeader), Tarn::eOk);
    EXPECT_TRUE(onLeader.isEqualTo(end));

    const Lines lines = drawn(*leader);
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("polygon", 0) == 0; }), 1);
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("polyline", 0) == 0; }), 0);

    KoArray<KoDbEntity*> raws;
    ASSERT_EQ(leader->explode(raws), Tarn::eOk);
    std::vector<std::unique_ptr<KoDbEntity>> pieces;
    for (KoDbEntity* piece : raws)
        pieces.emplace_back(piece);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NE(KoDbSolid::cast(pieces[0].get()), nullptr);
    EXPECT_NE(KoDbSpline::cast(pieces[1].get()), nullptr);

    leader->setToStraightLeader();
    EXPECT_EQ(leader->getSpline(raw), Tarn::eNotApplicable);
}

// The oldest layouts have no annotation offset: the save keeps it in the extended data and lets the annotation go
// of the leader, and reading such a record takes the offset back out and attaches the annotation's reactor again.
TEST_F(LeaderTest, OldestLayoutKeepsTheOffsetInExtendedData)
{
    const KoDbObjectId text = addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft);
    const KoDbObjectId id = addLeader({{0, 0, 0}, {15, 10, 0}});
    KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
    ASSERT_EQ(leader->attachAnnotation(text), Tarn::eOk);
    ASSERT_EQ(leader->setAnnotationOffset(KoGeVector3d(1, 2, 0)), Tarn::eOk);
    KoDbObjectId replaceId;
    bool exchange = false;
    EXPECT_EQ(leader->decomposeForSave(KoDb::kZsfR12, replaceId, exchange), nullptr);
    {
        resbufPointer kept(leader->xData(u"TARN"));
        const resbuf* item = kept.get();
        while (item && !(item->restype == 1000 && std::u16string(item->resval.rstring) == u"LEANOF"))
            item = item->rbnext;
        ASSERT_NE(item, nullptr) << "no offset in the extended data";
        ASSERT_NE(item->rbnext, nullptr);
        EXPECT_EQ(item->rbnext->restype, 1010);
        EXPECT_DOUBLE_EQ(item->rbnext->resval.rpoint[1], 2.0);
    }
    {
        KoDbObjectPointer<KoDbMText> mtext(text, KoDb::kForRead);
        EXPECT_FALSE(mtext->hasPersistentReactor(id));
    }
    KoDbMemoryZsfFiler filer(&mDrawing);
    filer.setVersion(KoDb::kZsfR12, static_cast<KoDb::MaintenanceReleaseVersion>(0));
    ASSERT_EQ(leader->zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(leader->setAnnotationOffset(KoGeVector3d::kIdentity), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    ASSERT_EQ(leader->zsfInFields(&filer), Tarn::eOk);
    EXPECT_TRUE(leader->annotationOffset().isEqualTo(KoGeVector3d(1, 2, 0)));
    resbufPointer left(leader->xData(u"TARN"));
    for (const resbuf* item = left.get(); item; item = item->rbnext)
        EXPECT_FALSE(item->restype == 1000 && std::u16string(item->resval.rstring) == u"LEANOF");
    KoDbObjectPointer<KoDbMText> mtext(text, KoDb::kForRead);
    EXPECT_TRUE(mtext->hasPersistentReactor(id));
}

TEST(LeaderContextDataTest, HookLineAngleAndHorizontal)
{
    struct Case
    {
        double degrees;
        bool hook;
    };
    for (const Case& c : {Case{15.001, true}, Case{14.9, false}, Case{90.0, true}, Case{0.0, false}}) {
        SCOPED_TRACE(c.degrees);
        KoDbLeaderObjectContextData data;
        const double a = c.degrees * 3.14159265358979323846 / 180.0;
        EXPECT_TRUE(data.addLast(KoGePoint3d(0, 0, 0)));
        EXPECT_TRUE(data.addLast(KoGePoint3d(10 * std::cos(a), 10 * std::sin(a), 0)));
        EXPECT_EQ(data.hasHookLine(KoGePoint3d()), c.hook);
    }
    KoDbLeaderObjectContextData data;
    ASSERT_EQ(data.setHorizontal(KoGeVector3d(0, 0, 5)), Tarn::eOk);
    EXPECT_TRUE(data.horizontal().isEqualTo(KoGeVector3d(0, 0, 1)));
    EXPECT_EQ(data.setVertex(0, KoGePoint3d(1, 1, 1)), Tarn::eInvalidInput);
    EXPECT_TRUE(data.getVertex(3).isEqualTo(KoGePoint3d::kOrigin));
    KoGePoint3d end;
    EXPECT_EQ(data.endPoint(end), Tarn::eDegenerateGeometry);
}

// Vertices given or copied from other data when there is no memory for them: eOutOfMemory with the vertices as they
// were, or eOk with all of them; before, the leader's context data lost its vertices and answered eOk.
TEST(LeaderContextDataTest, FurtherVerticesAreTakenWholeOrRefused)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoGePoint3dArray vertices;
    for (int at = 0; at < 20; ++at)
        vertices.append(KoGePoint3d(at, at % 3, 0));
    KoDbLeaderObjectContextData source;
    ASSERT_EQ(source.setFurtherVertices(vertices), Tarn::eOk);
    std::unique_ptr<KoDbLeaderObjectContextData> data;
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus()> run;
    } calls[] = {
        {"set", [&] { return data->setFurtherVertices(vertices); }},
        {"copied", [&] { return data->copyFrom(&source); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        Tarn::ErrorStatus status = Tarn::eOk;
        const int reached = sweepNothrowAllocations(
            [&] {
                data = std::make_unique<KoDbLeaderObjectContextData>();
                ASSERT_TRUE(data->addLast(KoGePoint3d(7, 7, 7)));
            },
            [&] { status = call.run(); },
            [&](bool fired) {
                if (status == Tarn::eOk) {
                    EXPECT_TRUE(data->furtherVertices() == vertices);
                } else {
                    EXPECT_TRUE(fired);
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                    ASSERT_EQ(data->numFurtherVertices(), 1);
                    EXPECT_TRUE(data->getVertex(0).isEqualTo(KoGePoint3d(7, 7, 7)));
                }
            });
        EXPECT_GT(reached, 0);
    }
}

// The grips of a leader and of a tolerance frame into a list that cannot grow: eOk with all of them, or eOutOfMemory
// with the list as it came; before, the vertices or the frame's points that found no room were left out with eOk.
TEST_F(LeaderTest, GripsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto leader = leaderThrough({{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {12, 8, 0}});
    leader->setDatabaseDefaults(&mDrawing);
    EXPECT_GT(sweepGripPoints(*leader), 0);
    KoDbFcf frame(u"ABCD", KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis);
    frame.setDatabaseDefaults(&mDrawing);
    frame.setDimVars();
    ASSERT_EQ(frame.setDimtxt(2.0), Tarn::eOk);
    EXPECT_GT(sweepGripPoints(frame), 0);
}

// The snaps of a leader's segment, of the frame of its MText, and of a tolerance frame, into a list that cannot grow:
// eOk with every point, or eOutOfMemory with the list as it came; before, a frame whose MText's corners found no room
// was taken for none, and a tolerance frame's point that found no room was left out with eOk.
TEST_F(LeaderTest, SnapsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const std::initializer_list<std::int32_t> modes = {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModePerp,
                                                       KoDb::kOsModeNear};
    KoDbObjectPointer<KoDbLeader> framed(addLeader({{0, 0, 0}, {15, 10, 0}}), KoDb::kForWrite);
    ASSERT_EQ(framed->setDimgap(-0.5), Tarn::eOk);
    ASSERT_EQ(framed->attachAnnotation(addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft)), Tarn::eOk);
    ASSERT_TRUE(framed->hasHookLine());
    // Marker 5 is the hook line, 7 the frame's right edge.
    for (const std::int64_t marker : {5, 7}) {
        SCOPED_TRACE(testing::Message() << "framed, marker " << marker);
        EXPECT_GT(sweepSnaps(*framed, modes, SnapAt{marker, KoGePoint3d(20, 12, 0), KoGePoint3d(30, 0, 0)}), 0);
    }
    KoDbFcf frame(u"ABCD", KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis);
    frame.setDatabaseDefaults(&mDrawing);
    frame.setDimVars();
    ASSERT_EQ(frame.setDimtxt(2.0), Tarn::eOk);
    SCOPED_TRACE("tolerance frame");
    // Its bounding points too: all four corners or none, where one left out put the others in its place.
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    EXPECT_GT(sweepListFill(held, [&](KoGePoint3dArray& points) { return frame.getBoundingPoints(points); }), 0);
    // And the outline of rows of two widths, whole or none, where a corner left out ended the process on an empty
    // list or joined corners that are not neighbours.
    KoDbFcf rows(u"ABCD\nA", KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis);
    rows.setDatabaseDefaults(&mDrawing);
    rows.setDimVars();
    EXPECT_GT(sweepListFill(held, [&](KoGePoint3dArray& points) { return rows.getBoundingPline(points); }), 0);
    EXPECT_GT(sweepSnaps(frame,
                         {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModeIns, KoDb::kOsModePerp, KoDb::kOsModeNear},
                         SnapAt{0, KoGePoint3d(1, 0.5, 0), KoGePoint3d(3, -4, 0)}),
              0);
}

// Where a tolerance frame's outline meets a line across it, another frame over it, or a line seen along a plane, into
// a list that cannot grow: eOk with every point, or eOutOfMemory with the list as it came; before, an edge's point
// that found no room was left out with eOk, and an outline that found none was taken for one met nowhere.
TEST_F(LeaderTest, AFramesMeetingPointsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbFcf rows(u"ABCD\nA", KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis);
    rows.setDatabaseDefaults(&mDrawing);
    rows.setDimVars();
    KoGePoint3dArray outline;
    ASSERT_EQ(rows.getBoundingPline(outline), Tarn::eOk);
    ASSERT_GE(outline.length(), 6);
    // Across the narrow lower row, through the top edge, the step and the bottom edge.
    const KoGePoint3d inside = outline[0] + (outline[1] - outline[0]) * 0.1;
    const KoGeVector3d down = outline[2] - outline[1];
    const KoDbLine across(inside - down * 5.0, inside + down * 5.0);
    KoDbFcf over(u"ABCD", inside, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis);
    over.setDatabaseDefaults(&mDrawing);
    over.setDimVars();
    const KoDbLine raised(across.startPoint() + KoGeVector3d(0, 0, 3), across.endPoint() + KoGeVector3d(0, 0, 3));
    const KoGePlane ground(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis);
    const struct
    {
        const char* name;
        const KoDbEntity& other;
        const KoGePlane* plane;
    } meetings[] = {
        {"line across", across, nullptr},
        {"frame over it", over, nullptr},
        {"line above, seen", raised, &ground},
    };
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    for (const auto& each : meetings) {
        SCOPED_TRACE(each.name);
        EXPECT_GT(sweepListFill(held,
                                [&](KoGePoint3dArray& points) {
                                    return each.plane
                                               ? rows.intersectWith(&each.other, KoDb::kOnBothOperands, *each.plane,
                                                                    points, 0, 0)
                                               : rows.intersectWith(&each.other, KoDb::kOnBothOperands, points, 0, 0);
                                }),
                  0);
    }
}

// Annotative leaders and frames in a layout hand out a grip per point of each scale, with a record each: into a list
// that cannot grow they answer eOutOfMemory with none handed out, where a grip was left out with eOk and its record
// leaked, and a frame whose points found no room answered eOk with no grips.
TEST_F(LeaderTest, AnnotativeGripsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    std::unique_ptr<KoDbObjectContext> half(
        mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(u"1:2"));
    ASSERT_NE(half, nullptr);
    auto* made = new KoDbFcf(u"ABCD", KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis);
    made->setDatabaseDefaults(&mDrawing);
    const std::pair<const char*, KoDbObjectId> cases[] = {{"leader", addLeader({{0, 0, 0}, {10, 0, 0}, {12, 8, 0}})},
                                                          {"frame", add(made)}};
    for (const auto& [name, id] : cases) {
        SCOPED_TRACE(name);
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        ASSERT_EQ(entity.status(), Tarn::eOk);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(entity.object())->setAnnotative(entity.object(), true), Tarn::eOk);
        ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(entity.object())->addContext(entity.object(), *half),
                  Tarn::eOk);
        ASSERT_EQ(mDrawing.setTilemode(false), Tarn::eOk);
        EXPECT_GT(sweepGripData(*entity), 0);
        entity->gripStatus(1);
        ASSERT_EQ(mDrawing.setTilemode(true), Tarn::eOk);
    }
}

// An MText given a scale from the data of a larger one moves away from the end of its leader, which stays; from
// the data of a smaller one it keeps its place.
TEST_F(LeaderTest, AnMTextAtASmallerScaleMovesAwayFromItsLeadersEnd)
{
    const KoDbObjectId text = addText(KoGePoint3d(20, 10, 0), KoDbMText::kMiddleLeft);
    const KoDbObjectId id = addLeader({{0, 0, 0}, {15, 10, 0}});
    KoGePoint3d end;
    {
        KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
        ASSERT_EQ(leader->setDimgap(0.5), Tarn::eOk);
        ASSERT_EQ(leader->attachAnnotation(text), Tarn::eOk);
        end = leader->lastVertex();
    }
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    const std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    const std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    const std::unique_ptr<KoDbObjectContext> twice(scales->getContext(u"2:1"));
    ASSERT_TRUE(whole && half && twice);
    KoDbObjectPointer<KoDbMText> mtext(text, KoDb::kForWrite);
    ASSERT_TRUE(mtext->hasPersistentReactor(id));
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(mtext.object());
    ASSERT_EQ(pe->addContext(mtext.object(), *whole), Tarn::eOk);
    auto* from = KoDbMTextObjectContextData::cast(pe->getContextData(mtext.object(), *whole));
    ASSERT_NE(from, nullptr);
    const KoGePoint3d location = from->location();
    ASSERT_EQ(pe->addContext(mtext.object(), *half, from), Tarn::eOk);
    ASSERT_EQ(pe->addContext(mtext.object(), *twice, from), Tarn::eOk);
    const auto* atHalf = KoDbMTextObjectContextData::cast(pe->getContextData(mtext.object(), *half));
    const auto* atTwice = KoDbMTextObjectContextData::cast(pe->getContextData(mtext.object(), *twice));
    ASSERT_TRUE(atHalf && atTwice);
    EXPECT_TRUE(atHalf->location().isEqualTo(end + (location - end) * 2.0));
    EXPECT_TRUE(atTwice->location().isEqualTo(location));
}

} // namespace
} // namespace kodb::test
