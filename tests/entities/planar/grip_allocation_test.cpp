// The grips, stretch points and snaps of points, shapes, traces, 2D solids and 3D faces, where two points meet, and a
// trace's edge paths and markers, whose caller's list cannot grow: eOk with all of them, or eOutOfMemory with the list
// as it came; before, a point that found no room was left out with eOk. This program counts every allocation.

#include <kodb/database/core/database.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/shape.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/geometry/linear/plane.h>

#include "database/core/database_imp.h"

#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test;

TEST(PlanarGripsFailedAllocation, EveryGripIsGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbPoint point(KoGePoint3d(1, 2, 3));
    ASSERT_EQ(point.setThickness(2.0), Tarn::eOk);
    KoDbTrace trace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0));
    ASSERT_EQ(trace.setThickness(1.0), Tarn::eOk);
    const KoDbSolid solid(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(0, 2, 0));
    const KoDbFace face(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 1), KoGePoint3d(0, 1, 0));
    const struct
    {
        const char* name;
        const KoDbEntity& entity;
    } entities[] = {{"point", point}, {"trace", trace}, {"solid", solid}, {"face", face}};
    for (const auto& each : entities) {
        SCOPED_TRACE(each.name);
        EXPECT_GT(sweepGripPoints(each.entity), 0);
    }
}

// Two points that meet, in space and seen along a plane's normal, into a list that cannot grow: eOk with the point,
// or eOutOfMemory with the list as it came; before, the point was left out with eOk.
TEST(PlanarIntersectionsFailedAllocation, PointsThatMeetAreGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    const KoDbPoint point(KoGePoint3d(1, 2, 3));
    const KoDbPoint same(KoGePoint3d(1, 2, 3));
    const KoDbPoint above(KoGePoint3d(1, 2, 7));
    const KoGePlane ground(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis);
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    EXPECT_GT(sweepListFill(held,
                            [&](KoGePoint3dArray& points) {
                                return point.intersectWith(&same, KoDb::kOnBothOperands, points, 0, 0);
                            }),
              0);
    EXPECT_GT(sweepListFill(held,
                            [&](KoGePoint3dArray& points) {
                                return point.intersectWith(&above, KoDb::kOnBothOperands, ground, points, 0, 0);
                            }),
              0);
}

TEST(PlanarSnapsFailedAllocation, EverySnapIsGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbPoint point(KoGePoint3d(1, 2, 3));
    EXPECT_GT(sweepSnaps(point, {KoDb::kOsModeNode, KoDb::kOsModeNear}), 0);
    const KoDbShape shape(KoGePoint3d(1, 2, 0), 1.0, 0.0, 1.0);
    EXPECT_GT(sweepSnaps(shape, {KoDb::kOsModeIns}), 0);
    KoDbTrace trace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0));
    ASSERT_EQ(trace.setThickness(1.0), Tarn::eOk);
    const KoDbSolid solid(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(0, 2, 0));
    const SnapAt atEdge{2, KoGePoint3d(1, 0.5, 0), KoGePoint3d(3, 3, 0), KoGeMatrix3d()};
    for (const KoDbEntity* each : {static_cast<const KoDbEntity*>(&trace), static_cast<const KoDbEntity*>(&solid)}) {
        SCOPED_TRACE(each == &trace ? "trace" : "solid");
        EXPECT_GT(sweepSnaps(*each, {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModePerp, KoDb::kOsModeNear}, atEdge),
                  0);
    }
    // A face snaps on all its edges at once; the working drawing's frame setting decides which.
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    const KoDbFace face(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(2, 2, 1), KoGePoint3d(0, 2, 0));
    const SnapAt inside{0, KoGePoint3d(1, 1, 0), KoGePoint3d(3, 1, 0), KoGeMatrix3d()};
    EXPECT_GT(sweepSnaps(face, {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModePerp, KoDb::kOsModeNear}, inside), 0);
    host.setWorkingDatabase(nullptr);
}

// A trace's edge as a path under inserts, and its markers at a path, while memory runs out: the path led by every
// insert and the marker, or eOutOfMemory with no path and the list as it came; before, an insert that found no room
// was left out of the path, and the marker out of the list, with eOk.
TEST(PlanarSubentsFailedAllocation, APathOrAMarkerIsWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbDatabase database(true, true);
    auto* trace = new KoDbTrace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0));
    KoDbObjectId id;
    ASSERT_EQ(database.imp()->addKoDbObject(id, trace), Tarn::eOk);
    EXPECT_GT(sweepEdgePaths(*trace, 3, {id, id, id, id, id}), 0);
    KoArray<std::int64_t> held;
    held.append(77);
    EXPECT_GT(sweepListFill(held,
                            [&](KoArray<std::int64_t>& markers) {
                                return trace->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, KoDb::kSubentEdge, 2),
                                                                       markers);
                            }),
              0);
}

} // namespace
