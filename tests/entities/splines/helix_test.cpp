/*
 * Checks a helix entity through its public setters, and through KoDbImpHelix where a test needs a
 * state or a scope that the setters do not offer. A helix holds plain values (radii, turns, turn
 * height, axis, start point) and, separately, a curve that exists once createHelix or a read has
 * generated it. The helper made fills in the values but makes no curve, so tests that look at end
 * points, pieces or drawing call createHelix first. Most expected numbers rest on one relation:
 * height = turns × turn height.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/splines/helix_imp.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace {

using kodb::test::RecordingDraw;

// Returns a helix with the given values but without a curve. The checks are EXPECT and not ASSERT
// because a fatal gtest assertion returns without a value, which a function with a result cannot
// do. A refused value, such as turns above 500, is therefore reported while the helix is still
// handed back.
std::unique_ptr<KoDbHelix> made(double baseRadius, double topRadius, double turns, double turnHeight,
                                KoDbHelix::ConstrainType constrain = KoDbHelix::kConstrainTurnHeight)
{
    auto helix = std::make_unique<KoDbHelix>();
    EXPECT_EQ(helix->setBaseRadius(baseRadius), Tarn::eOk);
    EXPECT_EQ(helix->setTopRadius(topRadius), Tarn::eOk);
    // Turns first with the turn height held, then the turn height with the turns held.
    EXPECT_EQ(helix->setTurns(turns), Tarn::eOk);
    // Without this switch the next call would hold the height and change the turns just set: with
    // kConstrainTurnHeight, 2 turns of 3 set to a turn height of 2 become 3 turns.
    EXPECT_EQ(helix->setConstrain(KoDbHelix::kConstrainTurns), Tarn::eOk);
    EXPECT_EQ(helix->setTurnHeight(turnHeight), Tarn::eOk);
    // The caller's constrain value goes in last, since it would otherwise steer the setters above.
    // Setting it leaves the other values as they are.
    EXPECT_EQ(helix->setConstrain(constrain), Tarn::eOk);
    return helix;
}

// The points of the polylines drawn, counted from the recording.
std::vector<int> polylineSizes(const RecordingDraw& draw)
{
    std::vector<int> sizes;
    for (const std::string& line : draw.lines()) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind != "polyline")
            continue;
        // Each word between the kind and "normal" counts as one point, so this relies on the
        // recording writing a point without blanks inside it.
        int count = 0;
        std::string token;
        while (in >> token && token != "normal")
            ++count;
        sizes.push_back(count);
    }
    return sizes;
}

} // namespace

TEST(Helix, TheDefaultHelixAndItsFirstCurve)
{
    KoDbHelix helix;
    EXPECT_TRUE(helix.isNull());
    EXPECT_EQ(helix.baseRadius(), 0.0);
    EXPECT_EQ(helix.topRadius(), 1.0);
    EXPECT_EQ(helix.height(), 1.0);
    EXPECT_NEAR(helix.turnSlope(), std::atan(1.0), 1e-12);
    // A setter of a helix without a curve only stores; the curve comes with createHelix.
    ASSERT_EQ(helix.setTopRadius(2.0), Tarn::eOk);
    EXPECT_TRUE(helix.isNull());
    ASSERT_EQ(helix.createHelix(), Tarn::eOk);
    EXPECT_FALSE(helix.isNull());
    EXPECT_TRUE(helix.startPoint().isEqualTo(KoGePoint3d::kOrigin));
    KoGePoint3d end;
    ASSERT_EQ(helix.getEndPoint(end), Tarn::eOk);
    EXPECT_NEAR(end.z, 1.0, 1e-9);
    // Dropping z leaves the distance from the axis, which at the end of the curve must be the top
    // radius.
    EXPECT_NEAR(KoGePoint3d(end.x, end.y, 0).distanceTo(KoGePoint3d::kOrigin), 2.0, 1e-6);

    // With the base radius at its default of 0, a top radius of 0 leaves no radius at all. The
    // setter accepts that; createHelix is what refuses it.
    KoDbHelix flat;
    ASSERT_EQ(flat.setTopRadius(0.0), Tarn::eOk);
    EXPECT_EQ(flat.createHelix(), Tarn::eInvalidInput);
    EXPECT_EQ(flat.setConstrain(static_cast<KoDbHelix::ConstrainType>(3)), Tarn::eInvalidInput);
}

TEST(Helix, TheConstrainValueSaysWhichValueFollows)
{
    const struct
    {
        KoDbHelix::ConstrainType constrain;
        // Which setter the case calls: 'n' for setTurns, 't' for setTurnHeight, and anything else
        // for setHeight.
        char change;
        double value;
        double turns;
        double turnHeight;
    } cases[] = {
        {KoDbHelix::kConstrainHeight, 'n', 4.0, 4.0, 1.5},      {KoDbHelix::kConstrainTurnHeight, 'n', 4.0, 4.0, 3.0},
        {KoDbHelix::kConstrainTurns, 't', 5.0, 2.0, 5.0},       {KoDbHelix::kConstrainTurnHeight, 't', 2.0, 3.0, 2.0},
        {KoDbHelix::kConstrainTurnHeight, 'h', 12.0, 4.0, 3.0}, {KoDbHelix::kConstrainTurns, 'h', 12.0, 2.0, 6.0},
    };
    for (const auto& c : cases) {
        // Each case starts from 2 turns of 3, height 6. Setting 4 turns with the height held gives
        // 6 / 4 = 1.5 per turn; with the turn height held it stays 3 and the height grows. Setting
        // the height to 12 gives 12 / 3 = 4 turns or 12 / 2 = 6 per turn, depending on which of
        // the two is held.
        const auto helix = made(1.0, 1.0, 2.0, 3.0, c.constrain);
        const Tarn::ErrorStatus status = c.change == 'n'   ? helix->setTurns(c.value)
                                         : c.change == 't' ? helix->setTurnHeight(c.value)
                                                           : helix->setHeight(c.value);
        ASSERT_EQ(status, Tarn::eOk) << c.change << c.value;
        EXPECT_NEAR(helix->turns(), c.turns, 1e-12) << c.change << c.value;
        EXPECT_NEAR(helix->turnHeight(), c.turnHeight, 1e-12) << c.change << c.value;
    }
    // A negative height turns the axis round.
    const auto down = made(1.0, 1.0, 2.0, 3.0, KoDbHelix::kConstrainTurns);
    // The size is shared out as usual, 6 / 2 turns = 3, and the sign goes into the axis, so the
    // turn height stays positive.
    ASSERT_EQ(down->setHeight(-6.0), Tarn::eOk);
    EXPECT_NEAR(down->turnHeight(), 3.0, 1e-12);
    EXPECT_TRUE(down->axisVector().isEqualTo(KoGeVector3d(0, 0, -1)));
}

TEST(Helix, TheLimitOfTurnsHoldsForEveryWayOfSettingThem)
{
    const auto helix = made(1.0, 1.0, 1.0, 0.001);
    EXPECT_EQ(helix->setTurns(500.0), Tarn::eOk);
    // The limit is inclusive: 500 itself passes, the slightest excess does not.
    EXPECT_EQ(helix->setTurns(500.0001), Tarn::eInvalidInput);
    EXPECT_EQ(helix->setTurns(-1.0), Tarn::eInvalidInput);
    ASSERT_EQ(helix->setTurns(1.0), Tarn::eOk);
    // The turn height is held here, so a height of 1 would need 1 / 0.001 = 1000 turns. The limit
    // applies to derived turns too, and the refused call must leave both values untouched.
    EXPECT_EQ(helix->setHeight(1.0), Tarn::eInvalidInput);
    EXPECT_EQ(helix->turns(), 1.0);
    EXPECT_EQ(helix->turnHeight(), 0.001);
}

TEST(Helix, BaseRadiusAndStartPointStayOnTheBasePlane)
{
    KoDbHelix helix;
    ASSERT_EQ(helix.setBaseRadius(2.0), Tarn::eOk);
    // A zero radius gives no direction from the axis to the start point, so growing it from 0 has
    // to pick one; the expected choice is the x axis.
    EXPECT_TRUE(helix.startPoint().isEqualTo(KoGePoint3d(2, 0, 0)));
    ASSERT_EQ(helix.setStartPoint(KoGePoint3d(0, 3, 5)), Tarn::eOk);
    // The z of 5 is dropped: the point is projected along the axis onto the base plane, leaving a
    // base radius of 3.
    EXPECT_TRUE(helix.startPoint().isEqualTo(KoGePoint3d(0, 3, 0)));
    // A vector this short gives no usable direction and is refused; a longer one, like the next,
    // is stored at unit length.
    EXPECT_EQ(helix.setAxisVector(KoGeVector3d(0, 0, 1e-9)), Tarn::eInvalidInput);
    ASSERT_EQ(helix.setAxisVector(KoGeVector3d(0, 4, 0)), Tarn::eOk);
    EXPECT_TRUE(helix.axisVector().isEqualTo(KoGeVector3d(0, 1, 0)));
    // The base plane is now y = 0, and the old start point (0, 3, 0) would lie on the new axis, so
    // turning the axis has to move the start point as well.
    EXPECT_NEAR(helix.startPoint().y, 0.0, 1e-12);
}

// A scale keeps the turns whatever the constrain value, and the axis stays a unit vector: the top center lies
// where the scaled helix ends.
TEST(Helix, AScaleKeepsTheTurnsAndAMirrorFlipsTheTwist)
{
    for (const auto constrain : {KoDbHelix::kConstrainTurnHeight, KoDbHelix::kConstrainTurns}) {
        const auto helix = made(1.0, 1.5, 3.0, 2.0, constrain);
        ASSERT_EQ(helix->createHelix(), Tarn::eOk);
        ASSERT_EQ(helix->transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
        EXPECT_NEAR(helix->turns(), 3.0, 1e-12);
        EXPECT_NEAR(helix->turnHeight(), 4.0, 1e-12);
        EXPECT_NEAR(helix->topRadius(), 3.0, 1e-12);
        EXPECT_NEAR(helix->axisVector().length(), 1.0, 1e-12);
        KoGePoint3d end;
        ASSERT_EQ(helix->getEndPoint(end), Tarn::eOk);
        // 3 turns of the scaled height 4 make 12. An axis left at length 2 would make the values
        // and the curve disagree here.
        EXPECT_NEAR(end.z, 12.0, 1e-9);
    }
    const auto helix = made(1.0, 1.0, 1.0, 1.0);
    ASSERT_EQ(helix->createHelix(), Tarn::eOk);
    const std::int32_t twist = helix->twist();
    // Mirroring across the plane x = 0 leaves the z axis alone but reverses the sense of rotation,
    // so the twist has to change for the values to match the mirrored curve.
    ASSERT_EQ(helix->transformBy(KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis))),
              Tarn::eOk);
    EXPECT_NE(helix->twist(), twist);
}

TEST(Helix, ACreationScopeRegeneratesOnce)
{
    const auto helix = made(1.0, 1.0, 1.0, 1.0);
    ASSERT_EQ(helix->createHelix(), Tarn::eOk);
    auto* imp = static_cast<KoDbImpHelix*>(helix->imp());
    KoGePoint3d before;
    ASSERT_EQ(helix->getEndPoint(before), Tarn::eOk);
    // Outside a scope, a setter on a helix that has a curve regenerates it. Inside, the values
    // change while the old curve stays, which the unchanged end point shows.
    imp->beginCreateHelixScope();
    ASSERT_EQ(helix->setTopRadius(3.0), Tarn::eOk);
    ASSERT_EQ(helix->setTurns(2.0), Tarn::eOk);
    KoGePoint3d during;
    ASSERT_EQ(helix->getEndPoint(during), Tarn::eOk);
    EXPECT_TRUE(during.isEqualTo(before));
    ASSERT_EQ(imp->endCreateHelixScope(), Tarn::eOk);
    KoGePoint3d after;
    ASSERT_EQ(helix->getEndPoint(after), Tarn::eOk);
    // One regeneration at the end of the scope picks up both changes: 2 turns of height 1.
    EXPECT_NEAR(after.z, 2.0, 1e-9);
}

TEST(Helix, TheSamplesFollowTheTurnsWithinTheLimit)
{
    const struct
    {
        double turns;
        int samples;
    } cases[] = {{10, 640}, {30, 1920}, {31, 992}, {0.5, 64}};
    for (const auto& c : cases) {
        const auto helix = made(1.0, 1.0, c.turns, 1.0);
        ASSERT_EQ(helix->createHelix(), Tarn::eOk);
        RecordingDraw draw;
        helix->worldDraw(&draw);
        const std::vector<int> sizes = polylineSizes(draw);
        ASSERT_FALSE(sizes.empty()) << c.turns;
        EXPECT_EQ(sizes.front(), c.samples) << c.turns;
    }
    // Turns stored beyond the limit draw as the limit does.
    const auto helix = made(1.0, 1.0, 2.0, 1.0);
    ASSERT_EQ(helix->createHelix(), Tarn::eOk);
    // Written straight into the implementation because setTurns would refuse it. Drawing has to
    // clamp the value itself, or the number of points would grow without bound.
    static_cast<KoDbImpHelix*>(helix->imp())->turns = 1e12;
    RecordingDraw draw;
    helix->worldDraw(&draw);
    EXPECT_EQ(polylineSizes(draw).front(), 500 * 32);
}

TEST(Helix, BinaryRecordsKeepEveryValueAndANullHelixReadsBack)
{
    kodb::test::TestHost host;
    // The first pass writes a helix that never had a curve, the second one that has; both must
    // read back the same.
    for (const bool generated : {false, true}) {
        const auto helix = made(1.5, 0.5, 2.5, 0.75, KoDbHelix::kConstrainHeight);
        ASSERT_EQ(helix->setTwist(0), Tarn::eOk);
        if (generated) {
            ASSERT_EQ(helix->createHelix(), Tarn::eOk);
        }
        KoDbMemoryZsfFiler filer;
        filer.setAllowNoDatabase(true);
        ASSERT_EQ(helix->zsfOutFields(&filer), Tarn::eOk);
        // Writing leaves the filer at the end of the record, so it goes back to the start before
        // reading.
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbHelix read;
        ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk) << generated;
        EXPECT_NEAR(read.baseRadius(), 1.5, 1e-12);
        EXPECT_EQ(read.topRadius(), 0.5);
        EXPECT_EQ(read.turns(), 2.5);
        EXPECT_EQ(read.turnHeight(), 0.75);
        EXPECT_EQ(read.twist(), 0);
        EXPECT_EQ(read.constrain(), KoDbHelix::kConstrainHeight);
        // Reading generates the curve.
        EXPECT_FALSE(read.isNull());
    }
}

TEST(Helix, PiecesSnapsAndExplosion)
{
    const auto helix = made(1.0, 1.0, 3.0, 2.0);
    ASSERT_EQ(helix->createHelix(), Tarn::eOk);
    KoGeDoubleArray params;
    double start = 0.0;
    double end = 0.0;
    ASSERT_EQ(helix->getStartParam(start), Tarn::eOk);
    ASSERT_EQ(helix->getEndParam(end), Tarn::eOk);
    // The parameters are given in descending order on purpose of the check: the split must still
    // yield three pieces of one turn each.
    params.append(start + (end - start) * 2.0 / 3.0);
    params.append(start + (end - start) / 3.0);
    KoDbVoidPtrArray pieces;
    ASSERT_EQ(helix->getSplitCurves(params, pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 3);
    for (int i = 0; i < pieces.length(); ++i) {
        // The pieces arrive as untyped pointers owned by the caller. They are helices themselves,
        // not plain splines, and each is freed at the end of its pass.
        std::unique_ptr<KoDbHelix> piece(static_cast<KoDbHelix*>(pieces[i]));
        EXPECT_NEAR(piece->turns(), 1.0, 1e-4) << i;
        EXPECT_TRUE(piece->axisVector().isEqualTo(helix->axisVector()));
        EXPECT_EQ(piece->twist(), helix->twist());
    }

    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(
        helix->getOsnapPoints(KoDb::kOsModeCen, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eOk);
    ASSERT_EQ(snaps.length(), 2);
    // The second center is that of the top, 3 turns × 2 = 6 up the axis.
    EXPECT_TRUE(snaps[1].isEqualTo(KoGePoint3d(0, 0, 6)));

    KoGePoint3dArray met(1);
    met.append(KoGePoint3d(7, 7, 7));
    // A helix intersected with itself succeeds without adding points, and the point already in the
    // array must survive.
    ASSERT_EQ(helix->intersectWith(helix.get(), KoDb::kOnBothOperands, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 1);

    ASSERT_EQ(helix->setColorIndex(3), Tarn::eOk);
    KoArray<KoDbEntity*> exploded;
    ASSERT_EQ(helix->explode(exploded), Tarn::eOk);
    ASSERT_EQ(exploded.length(), 1);
    std::unique_ptr<KoDbEntity> spline(exploded[0]);
    // isA gives the exact class, so this shows that the result is a plain spline and no longer a
    // helix. It takes over the color of its source.
    EXPECT_EQ(spline->isA(), KoDbSpline::desc());
    EXPECT_EQ(spline->colorIndex(), 3);
}

// A helix that lost its radii is rebuilt from its curve when fixing; only reporting leaves it.
TEST(Helix, TheAuditRebuildsAHelixWithoutRadius)
{
    kodb::test::TestHost host;
    for (const bool fix : {false, true}) {
        KoDbDatabase database(true, true);
        auto owned = made(1.0, 1.0, 2.0, 1.0);
        ASSERT_EQ(owned->createHelix(), Tarn::eOk);
        // The database takes the object over, so the unique_ptr must let go of it or it would be
        // deleted twice. It stays open until the close at the end of the pass.
        KoDbHelix* helix = owned.release();
        KoDbObjectId id;
        ASSERT_EQ(database.imp()->addKoDbObject(id, helix), Tarn::eOk);
        helix->setDatabaseDefaults(&database);
        auto* imp = static_cast<KoDbImpHelix*>(helix->imp());
        // Changing the fields directly leaves the curve intact, which the setters would not. That
        // curve is what the audit recovers both radii of 1 from.
        imp->start = imp->axisPoint;
        imp->topRadius = 0.0;
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        const Tarn::ErrorStatus status = helix->audit(&info);
        EXPECT_EQ(status, fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed);
        // The error is counted whether or not it gets fixed; only the status tells the two apart.
        EXPECT_EQ(info.numErrors(), 1);
        if (fix) {
            EXPECT_NEAR(helix->baseRadius(), 1.0, 1e-6);
            EXPECT_NEAR(helix->topRadius(), 1.0, 1e-6);
        } else {
            EXPECT_EQ(helix->topRadius(), 0.0);
        }
        ASSERT_EQ(helix->close(), Tarn::eOk);
    }
}

// The helix's groups end at the first group that is not one of them, which stays for the next reader.
TEST(Helix, AnExchangeRecordEndsAtTheFirstGroupNotOfTheHelix)
{
    kodb::test::TestHost host;
    const auto helix = made(1.5, 0.5, 2.5, 0.75);
    ASSERT_EQ(helix->createHelix(), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(helix->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    resbuf* last = chain;
    while (last->rbnext)
        last = last->rbnext;
    // A foreign group is hung on the tail of the helix's own groups. It belongs to the same chain
    // from here on, so the release of the head at the end covers it.
    last->rbnext = koutBuildList(43, 9.0, 0);
    ASSERT_EQ(chain->restype, 0);
    // Reading starts after the leading group 0, which is not part of the fields that ztxInFields
    // reads.
    BagInFiler in(chain->rbnext, nullptr);
    in.haltAtClassBoundries(true);
    KoDbHelix read;
    // This status is the normal end of reading here, not a failure: the values are in place, and
    // the foreign group is still unread.
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eEndOfFile);
    EXPECT_EQ(read.turns(), 2.5);
    EXPECT_EQ(read.topRadius(), 0.5);
    resbuf next{};
    ASSERT_EQ(in.readResBuf(&next), Tarn::eOk);
    EXPECT_EQ(next.restype, 43);
    EXPECT_EQ(next.resval.rreal, 9.0);
    (void)koutRelRb(chain);
}

namespace {

TEST(Helix, AllButTheStartAndBaseGripsAreArrows)
{
    kodb::test::TestHost host;
    auto helix = made(1.0, 1.0, 2.0, 1.0);
    ASSERT_EQ(helix->createHelix(), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(helix->getGripPoints(grips, 0.01, 5, KoGeVector3d(1, 0, 0), 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 5);
    const bool arrows[5] = {false, true, false, true, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(grips[i]->viewportDraw() != nullptr, arrows[i]) << i;
        // The grip data belongs to the caller, who has to delete each one.
        delete grips[i];
    }
    helix->gripStatus(1);
}

} // namespace

// Dragging the top center changes the height as the drag looks in the host's current view: across the view's
// direction only.
TEST(Helix, TheTopGripFollowsTheDragAsTheCurrentViewShowsIt)
{
    kodb::test::TestHost host;
    TarnInternalServices internal;
    host.setInternalServices(&internal);
    KoArray<std::int32_t> top;
    top.append(2);
    const KoGeVector3d offset(0, 1, 0);

    // Seen from above the axis nothing of the drag lies along it; without a current view, as it is in space.
    const auto unseen = made(1.0, 1.0, 2.0, 1.0);
    // Neither helix in this test was given a curve, so the move works from the stored values. The
    // drag along y has no part along the z axis, and the height stays 2 × 1 = 2.
    ASSERT_EQ(unseen->moveGripPointsAt(top, offset), Tarn::eOk);
    EXPECT_NEAR(unseen->height(), 2.0, 1e-9);

    // Looking down (0, 1, 1), the sideways drag pulls the top half a unit down the screen's picture of the axis.
    KoViewport view;
    view.viewDirection = KoGeVector3d(0, 1, 1);
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    globals->SetCurrentViewport(&view);
    const auto seen = made(1.0, 1.0, 2.0, 1.0);
    ASSERT_EQ(seen->moveGripPointsAt(top, offset), Tarn::eOk);
    // The view is a local object, so the globals must not keep its address beyond this test; the
    // host's services are reset below for the same reason.
    globals->SetCurrentViewport(nullptr);
    // Flattened along the view direction, the drag becomes (0, 0.5, -0.5) and the unit axis (0,
    // -0.5, 0.5). They are exact opposites, so the drag looks like one unit down the axis, and 2 -
    // 1 = 1.
    EXPECT_NEAR(seen->height(), 1.0, 1e-9);
    host.setInternalServices(nullptr);
}
