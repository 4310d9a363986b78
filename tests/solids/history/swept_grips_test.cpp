#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/solids/entities/grip_app_data.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/sweep_options.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/swept_nodes.h>

#include "solids/entities/solid3d_imp.h"
#include "solids/entities/solid_support.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"

#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;
using kodb::history::GraphAccess;
using kodb::history::NodeAccess;
constexpr double kPi = std::numbers::pi;

// One swept kind on a recording solid, with a grip move that changes it and one its builder refuses.
struct GripCase
{
    const char* name;
    double volume;
    Tarn::ErrorStatus (*create)(KoDb3dSolid&);
    // Which grip moves, by kind and point.
    std::uint32_t kind;
    KoGePoint3d at;
    KoGeVector3d offset;
    std::int32_t flags;
    double movedVolume;
    // The grip of a move the builder refuses, by kind and point.
    std::uint32_t refusedKind;
    KoGePoint3d refusedAt;
    KoGeVector3d refusedOffset;
};

std::vector<GripCase> cases()
{
    const auto extrude = [](KoDb3dSolid& solid) {
        const KoDbCircle profile(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
        KoDbSweepOptions options;
        return solid.createExtrudedSolid(&profile, KoGeVector3d(0, 0, 2), options);
    };
    const auto sweep = [](KoDb3dSolid& solid) {
        const KoDbCircle profile(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
        const KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 3));
        KoDbSweepOptions options;
        return solid.createSweptSolid(&profile, &path, options);
    };
    const auto revolve = [](KoDb3dSolid& solid) {
        const KoDbLine side(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
        KoDbRevolveOptions options;
        return solid.createRevolvedSolid(&side, KoGePoint3d(), KoGeVector3d::kZAxis, 2 * kPi, 0.0, options);
    };
    const auto loft = [](KoDb3dSolid& solid) {
        KoDbCircle bottom(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
        KoDbCircle top(KoGePoint3d(0, 0, 2), KoGeVector3d::kZAxis, 1.0);
        KoArray<KoDbEntity*> sections;
        sections.append(&bottom);
        sections.append(&top);
        KoDbLoftOptions options;
        return solid.createLoftedSolid(sections, KoArray<KoDbEntity*>(), nullptr, options);
    };
    return {
        // The height grip taken to an exact place, then down onto the profile.
        {"extrusion height", 2 * kPi, extrude, kExtrusionGrip, KoGePoint3d(0, 0, 2), KoGeVector3d(0, 0, 1), 1, 3 * kPi,
         kExtrusionGrip, KoGePoint3d(0, 0, 2), KoGeVector3d(0, 0, -2)},
        // A quadrant of the profile pulled out; pulled in through the centre it leaves no profile.
        {"extrusion profile", 2 * kPi, extrude, kSweepProfileGrip, KoGePoint3d(1, 0, 0), KoGeVector3d(1, 0, 0), 0,
         8 * kPi, kSweepProfileGrip, KoGePoint3d(1, 0, 0), KoGeVector3d(-1, 0, 0)},
        // The path's end lengthened; brought back onto its start it leaves no path.
        {"sweep path", 3 * kPi, sweep, kSweepPathGrip, KoGePoint3d(0, 0, 3), KoGeVector3d(0, 0, 1), 0, 4 * kPi,
         kSweepPathGrip, KoGePoint3d(0, 0, 3), KoGeVector3d(0, 0, -3)},
        // The axis (through the foot of the side's middle) moved away from the side; the side's end moved across the
        // axis is refused.
        {"revolve axis", 2 * kPi, revolve, kRevolveAxisGrip, KoGePoint3d(0, 0, 1), KoGeVector3d(-1, 0, 0), 0, 8 * kPi,
         kRevolveProfileGrip, KoGePoint3d(1, 0, 2), KoGeVector3d(-2, 0, 0)},
        // The upper circle raised; lowered onto the other, nothing is left to loft.
        {"loft section", 2 * kPi, loft, kLoftSectionGrip, KoGePoint3d(0, 0, 2), KoGeVector3d(0, 0, 1), 0, 3 * kPi,
         kLoftSectionGrip, KoGePoint3d(0, 0, 2), KoGeVector3d(0, 0, -2)},
    };
}

class SweptGrips : public SolidTest
{
protected:
    void SetUp() override
    {
        SolidTest::SetUp();
        view.viewDirection = KoGeVector3d(-1, -2, -3).normal();
        view.screenXDirection = view.viewDirection.perpVector().normal();
        view.screenYDirection = view.viewDirection.crossProduct(view.screenXDirection).normal();
        kodbCurrentGlobals(&mHost)->SetCurrentViewport(&view);
    }
    void TearDown() override
    {
        kodbCurrentGlobals(&mHost)->SetCurrentViewport(nullptr);
        SolidTest::TearDown();
    }

    // Runs the check on the history's only node, opened for write.
    static void withOnlyNode(const KoDb3dSolid& solid, const std::function<void(KoDbShPrimitive&)>& check)
    {
        KoDbShHistory* history = nullptr;
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid.imp())->openHistory(KoDb::kForWrite, history, false), Tarn::eOk);
        {
            GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
            ASSERT_EQ(graph.status(), Tarn::eOk);
            KoArray<std::uint32_t> ids;
            ASSERT_EQ(graph->getAllNodes(ids), Tarn::eOk);
            ASSERT_EQ(ids.length(), 1);
            NodeAccess<KoDbShPrimitive> node(*graph, ids[0], KoDb::kForWrite);
            ASSERT_NE(node.get(), nullptr);
            check(*node.get());
        }
        EXPECT_EQ(history->close(), Tarn::eOk);
    }

    // Asks the node for its grips and moves the one of the kind at the point.
    Tarn::ErrorStatus moveGrip(KoDbShPrimitive& node, const char* name, std::uint32_t kind, const KoGePoint3d& at,
                               const KoGeVector3d& offset, std::int32_t flags)
    {
        KoArray<KoDbGripData*> grips;
        EXPECT_EQ(node.getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
        KoArray<void*> moved;
        for (KoDbGripData* grip : grips) {
            const auto* data = static_cast<const ShPrimitiveAppData*>(grip->appData());
            EXPECT_EQ(data->nodeId, node.nodeId());
            if (data->gripTag == kind && grip->gripPoint().isEqualTo(at) && moved.isEmpty())
                (void)moved.append(grip->appData());
        }
        EXPECT_EQ(moved.length(), 1) << name;
        const Tarn::ErrorStatus status = node.moveGripPointsAt(moved, offset, flags);
        node.gripStatus(kGripsDone);
        for (KoDbGripData* grip : grips)
            delete grip;
        return status;
    }

    KoViewport view;
};

// Each swept node's grip moves what it stands for and the history evaluates to the changed solid; a move the
// builder refuses leaves the node's body and the history's solid as they were.
TEST_F(SweptGrips, AGripOfEachSweptNodeChangesTheSolidOrNothing)
{
    for (const GripCase& c : cases()) {
        KoDbDatabase drawing;
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(c.create(*solid), Tarn::eOk) << c.name;
        ASSERT_NEAR(volumeOf(*solid), c.volume, 1e-4) << c.name;
        auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());

        withOnlyNode(*solid, [&](KoDbShPrimitive& node) {
            const BODY* before = node.bodyForSharing();
            EXPECT_NE(moveGrip(node, c.name, c.refusedKind, c.refusedAt, c.refusedOffset, c.flags), Tarn::eOk)
                << c.name;
            EXPECT_EQ(node.bodyForSharing(), before) << c.name;
        });
        ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk) << c.name;
        EXPECT_NEAR(volumeOf(*solid), c.volume, 1e-4) << c.name;

        withOnlyNode(*solid, [&](KoDbShPrimitive& node) {
            EXPECT_EQ(moveGrip(node, c.name, c.kind, c.at, c.offset, c.flags), Tarn::eOk) << c.name;
        });
        ASSERT_EQ(imp->reevaluateHistory(true, nullptr), Tarn::eOk) << c.name;
        EXPECT_NEAR(volumeOf(*solid), c.movedVolume, 1e-3) << c.name;
    }
}

// The grip frames: a height grip's is the profile's plane, a path grip's runs along the path, and none is had
// from an empty list; the extrusion's height grip is missing when the view looks along it.
TEST_F(SweptGrips, TheFramesOfSweepGripsAndTheHeightGripInAnEndOnView)
{
    KoDbShExtrusion extrusion;
    const KoDbCircle profile(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
    ASSERT_EQ(extrusion.setSweepEntity(KoDbEntity::cast(profile.clone())), Tarn::eOk);
    ASSERT_EQ(extrusion.setExtrude(KoGeVector3d(0, 0, 2), KoDbSweepOptions()), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(extrusion.getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 6);
    KoArray<void*> last;
    (void)last.append(grips[5]->appData());
    EXPECT_EQ(static_cast<const ShPrimitiveAppData*>(grips[5]->appData())->gripTag, kExtrusionGrip);
    KoGeVector3d normal;
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    // The profile's frame is not known until the options have placed it.
    EXPECT_EQ(extrusion.getGripEntityUCS(&last, normal, origin, xAxis), Tarn::eInvalidInput);
    KoDbSweepOptions placed;
    ASSERT_EQ(extrusion.getSweepOptions(placed), Tarn::eOk);
    KoArray<KoDbEntity*> profiles;
    (void)profiles.append(extrusion.sweepEntity());
    ASSERT_EQ(placed.setSweepEntityTransform(profiles, false), Tarn::eOk);
    ASSERT_EQ(extrusion.setSweepOptions(placed), Tarn::eOk);
    ASSERT_EQ(extrusion.getGripEntityUCS(&last, normal, origin, xAxis), Tarn::eOk);
    EXPECT_TRUE(normal.isParallelTo(KoGeVector3d::kZAxis));
    EXPECT_TRUE(origin.isEqualTo(KoGePoint3d()));
    EXPECT_EQ(extrusion.getGripEntityUCS(nullptr, normal, origin, xAxis), Tarn::eInvalidInput);

    // Outside a database the grip edit takes the short road and still builds the taller body.
    ASSERT_EQ(extrusion.moveGripPointsAt(last, KoGeVector3d(0, 0, 2), 2), Tarn::eOk);
    EXPECT_TRUE(extrusion.direction().isEqualTo(KoGeVector3d(0, 0, 4)));
    EXPECT_FALSE(extrusion.isEmptyBody());
    extrusion.gripStatus(kGripsDone);
    for (KoDbGripData* grip : grips)
        delete grip;
    grips.setLogicalLength(0);

    view.viewDirection = KoGeVector3d(0, 0, -1);
    ASSERT_EQ(extrusion.getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
    EXPECT_EQ(grips.length(), 5);
    extrusion.gripStatus(kGripsDone);
    for (KoDbGripData* grip : grips)
        delete grip;

    // The sweep's path grip: along the path, across its plane.
    KoDbShSweep sweep;
    const KoDbLine path(KoGePoint3d(), KoGePoint3d(0, 0, 3));
    ASSERT_EQ(sweep.setSweepEntity(KoDbEntity::cast(profile.clone())), Tarn::eOk);
    ASSERT_EQ(sweep.setPathEntity(KoDbEntity::cast(path.clone())), Tarn::eOk);
    KoDbSweepOptions framed;
    KoArray<KoDbEntity*> sweptProfiles;
    (void)sweptProfiles.append(sweep.sweepEntity());
    ASSERT_EQ(framed.setSweepEntityTransform(sweptProfiles, false), Tarn::eOk);
    ASSERT_EQ(framed.setPathEntityTransform(sweep.pathEntity(), false), Tarn::eOk);
    ASSERT_EQ(framed.checkPathCurve(sweep.pathEntity(), false), Tarn::eOk);
    ASSERT_EQ(sweep.setSweepOptions(framed), Tarn::eOk);
    KoArray<KoDbGripData*> sweepGrips;
    view.viewDirection = KoGeVector3d(-1, -2, -3).normal();
    ASSERT_EQ(sweep.getGripPoints(sweepGrips, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
    KoArray<void*> pathGrip;
    for (KoDbGripData* grip : sweepGrips)
        if (static_cast<const ShPrimitiveAppData*>(grip->appData())->gripTag == kSweepPathGrip && pathGrip.isEmpty())
            (void)pathGrip.append(grip->appData());
    ASSERT_EQ(pathGrip.length(), 1);
    ASSERT_EQ(sweep.getGripEntityUCS(&pathGrip, normal, origin, xAxis), Tarn::eOk);
    EXPECT_TRUE(xAxis.isParallelTo(KoGeVector3d::kZAxis));
    EXPECT_NEAR(normal.dotProduct(xAxis), 0.0, 1e-9);
    sweep.gripStatus(kGripsDone);
    for (KoDbGripData* grip : sweepGrips)
        delete grip;
}

// Through the solid in a drawing: the grips are the swept node's, a move the builder refuses leaves the solid's
// volume and the grips where they were, and undo takes a move back while redo makes it again.
TEST_F(SweptGrips, AGripMovedThroughTheSolidIsUndoneAndRedone)
{
    for (const GripCase& c : cases()) {
        KoDbDatabase drawing;
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        {
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
            ASSERT_EQ(c.create(*solid), Tarn::eOk) << c.name;
        }
        // The solid's grip points, in order.
        const auto gripPoints = [&] {
            std::vector<KoGePoint3d> points;
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
            KoArray<KoDbGripData*> grips;
            EXPECT_EQ(solid->getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk) << c.name;
            for (KoDbGripData* grip : grips) {
                points.push_back(grip->gripPoint());
                delete grip;
            }
            solid->gripStatus(kGripsDone);
            return points;
        };
        const auto moveThroughSolid = [&](std::uint32_t kind, const KoGePoint3d& at, const KoGeVector3d& offset) {
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            KoArray<KoDbGripData*> grips;
            EXPECT_EQ(solid->getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk) << c.name;
            KoArray<void*> moved;
            for (KoDbGripData* grip : grips)
                if (static_cast<const ShPrimitiveAppData*>(grip->appData())->gripTag == kind &&
                    grip->gripPoint().isEqualTo(at) && moved.isEmpty())
                    (void)moved.append(grip->appData());
            EXPECT_EQ(moved.length(), 1) << c.name;
            const Tarn::ErrorStatus status =
                moved.isEmpty() ? Tarn::eInvalidInput : solid->moveGripPointsAt(moved, offset, c.flags);
            solid->gripStatus(kGripsDone);
            for (KoDbGripData* grip : grips)
                delete grip;
            return status;
        };
        const std::vector<KoGePoint3d> before = gripPoints();

        startCommand(drawing);
        EXPECT_NE(moveThroughSolid(c.refusedKind, c.refusedAt, c.refusedOffset), Tarn::eOk) << c.name;
        EXPECT_NEAR(volumeAt(id), c.volume, 1e-4) << c.name;
        const std::vector<KoGePoint3d> afterRefusal = gripPoints();
        ASSERT_EQ(afterRefusal.size(), before.size()) << c.name;
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(afterRefusal[i].isEqualTo(before[i])) << c.name << " grip " << i;

        startCommand(drawing);
        ASSERT_EQ(moveThroughSolid(c.kind, c.at, c.offset), Tarn::eOk) << c.name;
        EXPECT_NEAR(volumeAt(id), c.movedVolume, 1e-3) << c.name;
        ASSERT_EQ(controller(drawing).undoCommand(1), Tarn::eOk) << c.name;
        EXPECT_NEAR(volumeAt(id), c.volume, 1e-4) << c.name;
        const std::vector<KoGePoint3d> undone = gripPoints();
        ASSERT_EQ(undone.size(), before.size()) << c.name;
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(undone[i].isEqualTo(before[i])) << c.name << " grip " << i;
        ASSERT_EQ(controller(drawing).redo(), Tarn::eOk) << c.name;
        EXPECT_NEAR(volumeAt(id), c.movedVolume, 1e-3) << c.name;
    }
}

// Outside a drawing (the working drawing only says that steps are recorded) the same moves go through the solid:
// a refused one leaves volume and grips, the other changes the solid.
TEST_F(SweptGrips, AGripMovedThroughASolidOutsideADrawingChangesItOrNothing)
{
    KoDbDatabase working;
    mHost.setWorkingDatabase(&working);
    for (const GripCase& c : cases()) {
        KoDb3dSolid solid;
        ASSERT_EQ(solid.setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(c.create(solid), Tarn::eOk) << c.name;
        const auto gripPoints = [&] {
            std::vector<KoGePoint3d> points;
            KoArray<KoDbGripData*> grips;
            EXPECT_EQ(solid.getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk) << c.name;
            for (KoDbGripData* grip : grips) {
                points.push_back(grip->gripPoint());
                delete grip;
            }
            solid.gripStatus(kGripsDone);
            return points;
        };
        const auto moveThroughSolid = [&](std::uint32_t kind, const KoGePoint3d& at, const KoGeVector3d& offset) {
            KoArray<KoDbGripData*> grips;
            EXPECT_EQ(solid.getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk) << c.name;
            KoArray<void*> moved;
            for (KoDbGripData* grip : grips)
                if (static_cast<const ShPrimitiveAppData*>(grip->appData())->gripTag == kind &&
                    grip->gripPoint().isEqualTo(at) && moved.isEmpty())
                    (void)moved.append(grip->appData());
            EXPECT_EQ(moved.length(), 1) << c.name;
            const Tarn::ErrorStatus status =
                moved.isEmpty() ? Tarn::eInvalidInput : solid.moveGripPointsAt(moved, offset, c.flags);
            solid.gripStatus(kGripsDone);
            for (KoDbGripData* grip : grips)
                delete grip;
            return status;
        };
        const std::vector<KoGePoint3d> before = gripPoints();
        EXPECT_NE(moveThroughSolid(c.refusedKind, c.refusedAt, c.refusedOffset), Tarn::eOk) << c.name;
        EXPECT_NEAR(volumeOf(solid), c.volume, 1e-4) << c.name;
        const std::vector<KoGePoint3d> after = gripPoints();
        ASSERT_EQ(after.size(), before.size()) << c.name;
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(after[i].isEqualTo(before[i])) << c.name << " grip " << i;
        ASSERT_EQ(moveThroughSolid(c.kind, c.at, c.offset), Tarn::eOk) << c.name;
        EXPECT_NEAR(volumeOf(solid), c.movedVolume, 1e-3) << c.name;
    }
    mHost.setWorkingDatabase(nullptr);
}

// A box with an extruded hole: the extrusion's grips are reached through the solid by the hole's primitive
// index; a profile grip pulled out widens the hole, one pulled onto the centre is refused, and undo narrows the
// hole again.
TEST_F(SweptGrips, AnExtrudedHolesGripReachedByItsPrimitiveIndexWidensIt)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createBox(4, 4, 2), Tarn::eOk);
        const KoDbObjectId holeId = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        KoDbObjectPointer<KoDb3dSolid> hole(holeId, KoDb::kForWrite);
        ASSERT_EQ(hole->setRecordHistory(true), Tarn::eOk);
        const KoDbCircle profile(KoGePoint3d(0, 0, -2), KoGeVector3d::kZAxis, 0.5);
        KoDbSweepOptions options;
        ASSERT_EQ(hole->createExtrudedSolid(&profile, KoGeVector3d(0, 0, 4), options), Tarn::eOk);
        ASSERT_EQ(solid->booleanOper(KoDb::kBoolSubtract, hole.object()), Tarn::eOk);
        ASSERT_EQ(hole->erase(), Tarn::eOk);
    }
    const double narrow = 32.0 - kPi / 2.0;
    ASSERT_NEAR(volumeAt(id), narrow, 1e-4);

    // Moves the quadrant grip of the hole's profile at (0.5, 0, -2) through the solid.
    const auto pullQuadrant = [&](const KoGeVector3d& offset) {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        Tarn::ErrorStatus status = Tarn::eNotApplicable;
        for (std::int64_t index = 1; index <= 3 && status == Tarn::eNotApplicable; ++index) {
            const KoDbFullSubentPath node(id, KoDbSubentId(KoDb::kSubentOfClass, index));
            KoArray<KoDbGripData*> grips;
            if (solid->getGripPointsAtSubentPath(node, grips, 0.01, 5, view.viewDirection, 0) != Tarn::eOk)
                continue;
            KoArray<void*> moved;
            for (KoDbGripData* grip : grips)
                if (static_cast<const ShPrimitiveAppData*>(grip->appData())->gripTag == kSweepProfileGrip &&
                    grip->gripPoint().isEqualTo(KoGePoint3d(0.5, 0, -2)) && moved.isEmpty())
                    (void)moved.append(grip->appData());
            if (!moved.isEmpty()) {
                KoArray<KoDbFullSubentPath> paths;
                (void)paths.append(node);
                status = solid->moveGripPointsAtSubentPaths(paths, moved, offset, 0);
            }
            solid->subentGripStatus(kGripsDone, node);
            for (KoDbGripData* grip : grips)
                delete grip;
        }
        return status;
    };

    startCommand(drawing);
    const Tarn::ErrorStatus refused = pullQuadrant(KoGeVector3d(-0.5, 0, 0));
    EXPECT_NE(refused, Tarn::eOk);
    EXPECT_NE(refused, Tarn::eNotApplicable);
    EXPECT_NEAR(volumeAt(id), narrow, 1e-4);

    startCommand(drawing);
    ASSERT_EQ(pullQuadrant(KoGeVector3d(0.5, 0, 0)), Tarn::eOk);
    EXPECT_NEAR(volumeAt(id), 32.0 - 2.0 * kPi, 1e-4);
    ASSERT_EQ(controller(drawing).undoCommand(1), Tarn::eOk);
    EXPECT_NEAR(volumeAt(id), narrow, 1e-4);
    ASSERT_EQ(controller(drawing).redo(), Tarn::eOk);
    EXPECT_NEAR(volumeAt(id), 32.0 - 2.0 * kPi, 1e-4);
}

// A loft with guides moves whole under any of its grips; when it cannot be lofted there, its curves stay.
TEST_F(SweptGrips, AGuidedLoftThatFailsWhereItMovedStaysWhereItWas)
{
    KoDbShLoft loft;
    KoDbCircle bottom(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
    KoDbCircle top(KoGePoint3d(0, 0, 2), KoGeVector3d::kZAxis, 1.0);
    // A guide that touches neither section: nothing can be lofted along it.
    KoDbLine guide(KoGePoint3d(5, 5, 0), KoGePoint3d(6, 5, 2));
    KoArray<KoDbEntity*> sections;
    sections.append(&bottom);
    sections.append(&top);
    KoArray<KoDbEntity*> guides;
    guides.append(&guide);
    ASSERT_EQ(loft.setCrossSectionCurves(sections), Tarn::eOk);
    ASSERT_EQ(loft.setGuideCurves(guides), Tarn::eOk);
    ASSERT_NE(loft.evaluate(nullptr), Tarn::eOk);

    ShPrimitiveAppData section;
    section.gripTag = kLoftSectionGrip;
    KoArray<void*> moved;
    (void)moved.append(&section);
    EXPECT_NE(loft.moveGripPointsAt(moved, KoGeVector3d(1, 0, 0), 0), Tarn::eOk);
    EXPECT_TRUE(KoDbCircle::cast(loft.getCrossSection(0))->center().isEqualTo(KoGePoint3d()));
    EXPECT_TRUE(KoDbCircle::cast(loft.getCrossSection(1))->center().isEqualTo(KoGePoint3d(0, 0, 2)));
    EXPECT_TRUE(KoDbLine::cast(loft.getGuideCurve(0))->startPoint().isEqualTo(KoGePoint3d(5, 5, 0)));
}

// A plain grip carries the node's id, its index, a matrix and two points, and goes with the grips.
TEST_F(SweptGrips, AGenericGripCarriesItsRecord)
{
    KoDbShExtrusion extrusion;
    KoArray<KoDbGripData*> grips;
    const KoGeMatrix3d moved = KoGeMatrix3d::translation(KoGeVector3d(1, 2, 3));
    ASSERT_EQ(extrusion.addGenericGripPoint(grips, moved, KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), 7), Tarn::eOk);
    ASSERT_EQ(grips.length(), 1);
    const auto* record = static_cast<const ShGenericGripAppData*>(grips[0]->appData());
    EXPECT_EQ(record->gripIndex, 7u);
    EXPECT_EQ(record->nodeId, extrusion.nodeId());
    EXPECT_TRUE(record->transform.isEqualTo(moved));
    EXPECT_TRUE(record->secondPoint.isEqualTo(KoGePoint3d(0, 1, 0)));
    EXPECT_TRUE(grips[0]->gripPoint().isEqualTo(KoGePoint3d(1, 0, 0)));
    EXPECT_EQ(grips[0]->viewportDraw(), nullptr);
    EXPECT_EQ(grips[0]->flags(), 0u);
    extrusion.gripStatus(kGripsDone);
    delete grips[0];
}

} // namespace
