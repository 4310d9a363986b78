// The grips, stretch points and snaps of the three kinds of polyline whose caller's list cannot grow: eOk with all of
// them, or eOutOfMemory with the list as it came; before, a point that found no room was left out with eOk, and a
// lightweight polyline's grip data that found none leaked. This program counts every allocation.

#include <kodb/entities/meshes/mesh_vertices.h>
#include <kodb/entities/meshes/polyface_mesh.h>
#include <kodb/entities/meshes/polygon_mesh.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/geometry/linear/point2d.h>

#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <new>

namespace {

using namespace kodb::test;

TEST(PolylineGripsFailedAllocation, EveryGripIsGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbPolyline light;
    for (unsigned int i = 0; i < 4; ++i)
        ASSERT_EQ(light.addVertexAt(i, KoGePoint2d(i, i % 2), i == 1 ? 0.5 : 0.0), Tarn::eOk);
    ASSERT_EQ(light.setThickness(1.0), Tarn::eOk);
    KoArray<KoGePoint3d> corners;
    for (const KoGePoint3d& at :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(2, 2, 0), KoGePoint3d(0, 3, 0)})
        corners.append(at);
    KoDb2dPolyline old(KoDb::k2dSimplePoly, corners);
    ASSERT_EQ(old.setThickness(1.0), Tarn::eOk);
    const KoDb3dPolyline spatial(KoDb::k3dSimplePoly, corners, true);
    const struct
    {
        const char* name;
        const KoDbEntity& entity;
    } entities[] = {{"lightweight", light}, {"2D", old}, {"3D", spatial}};
    for (const auto& each : entities) {
        SCOPED_TRACE(each.name);
        EXPECT_GT(sweepGripPoints(each.entity), 0);
    }
    EXPECT_GT(sweepGripData(light), 0);
}

// Every snap mode of a path with a straight and a round segment, raised by a thickness where it has one.
TEST(PolylineSnapsFailedAllocation, EverySnapIsGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbPolyline light;
    ASSERT_EQ(light.addVertexAt(0, KoGePoint2d(0, 0), 0.0), Tarn::eOk);
    ASSERT_EQ(light.addVertexAt(1, KoGePoint2d(4, 0), 1.0), Tarn::eOk);
    ASSERT_EQ(light.addVertexAt(2, KoGePoint2d(4, 4), 0.0), Tarn::eOk);
    ASSERT_EQ(light.setThickness(1.0), Tarn::eOk);
    KoArray<KoGePoint3d> path;
    KoArray<double> bulges;
    for (const KoGePoint3d& at : {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(4, 4, 0)})
        path.append(at);
    for (const double bulge : {0.0, 1.0, 0.0})
        bulges.append(bulge);
    KoDb2dPolyline old(KoDb::k2dSimplePoly, path, 0.0, false, 0.0, 0.0, &bulges);
    ASSERT_EQ(old.setThickness(1.0), Tarn::eOk);
    KoArray<KoGePoint3d> corners;
    for (const KoGePoint3d& at : {KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 1), KoGePoint3d(2, 2, 0)})
        corners.append(at);
    const KoDb3dPolyline spatial(KoDb::k3dSimplePoly, corners, true);
    SnapAt at;
    at.pick = KoGePoint3d(6.2, 1.5, 0);
    at.last = KoGePoint3d(9, 1, 0);
    const std::initializer_list<std::int32_t> planar = {KoDb::kOsModeEnd,  KoDb::kOsModeMid,  KoDb::kOsModeCen,
                                                        KoDb::kOsModeQuad, KoDb::kOsModePerp, KoDb::kOsModeTan,
                                                        KoDb::kOsModeNear};
    const struct
    {
        const char* name;
        const KoDbEntity& entity;
        std::initializer_list<std::int32_t> modes;
    } entities[] = {
        {"lightweight", light, planar},
        {"2D", old, planar},
        {"3D", spatial, {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModePerp, KoDb::kOsModeNear}},
    };
    for (const auto& each : entities) {
        SCOPED_TRACE(each.name);
        EXPECT_GT(sweepSnaps(each.entity, each.modes, at), 0);
    }
    // A segment asked by its marker answers alone.
    SnapAt second = at;
    second.marker = 2;
    EXPECT_GT(sweepSnaps(light, {KoDb::kOsModeCen, KoDb::kOsModeQuad}, second), 0);
}

// The entities that a header outside a drawing holds die with it, also when memory has run out: a destructor that
// asked for memory to walk them would end the process.
TEST(HeldListsFailedAllocation, AHeaderOutsideADrawingIsDeletedWithNoMemoryLeft)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoArray<KoGePoint3d> corners;
    for (const KoGePoint3d& at :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 1), KoGePoint3d(2, 2, 0), KoGePoint3d(0, 2, 1)})
        corners.append(at);
    auto* faces = new KoDbPolyFaceMesh;
    for (const KoGePoint3d& at : corners)
        ASSERT_EQ(faces->appendVertex(new KoDbPolyFaceMeshVertex(at)), Tarn::eOk);
    ASSERT_EQ(faces->appendFaceRecord(new KoDbFaceRecord(1, 2, 3, 4)), Tarn::eOk);
    KoDbEntity* const held[] = {new KoDb2dPolyline(KoDb::k2dSimplePoly, corners),
                                new KoDb3dPolyline(KoDb::k3dSimplePoly, corners, true),
                                new KoDbPolygonMesh(KoDb::kSimpleMesh, 2, 2, corners), faces};
    ScopedLastingAllocationFault fault(1);
    for (KoDbEntity* entity : held)
        delete entity;
    EXPECT_FALSE(fault.failed());
}

// A 3D polyline finds its nearest point on a projection that it holds for the search, which goes when a throw
// leaves the search: every run gives the point, or a failure.
TEST(HeldListsFailedAllocation, ANearestSnapThatThrowsDeletesItsProjection)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoArray<KoGePoint3d> corners;
    for (const KoGePoint3d& at : {KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 1), KoGePoint3d(2, 2, 0)})
        corners.append(at);
    const KoDb3dPolyline spatial(KoDb::k3dSimplePoly, corners, true);
    const auto snap = [&](KoGePoint3dArray& points) {
        KoArray<std::int32_t> ids;
        return spatial.getOsnapPoints(KoDb::kOsModeNear, 0, KoGePoint3d(2.2, 1, 0), KoGePoint3d(9, 1, 0),
                                      KoGeMatrix3d::kIdentity, points, ids);
    };
    KoGePoint3dArray whole;
    ASSERT_EQ(snap(whole), Tarn::eOk);
    ASSERT_EQ(whole.length(), 1);
    KoGePoint3dArray points;
    Tarn::ErrorStatus status = Tarn::eOk;
    bool threw = false;
    const int runs = sweepAllocations(
        false, [&] { points.setLogicalLength(0); },
        [&] {
            threw = false;
            try {
                status = snap(points);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        },
        [&](bool fired) {
            if (!threw && status == Tarn::eOk) {
                EXPECT_EQ(points, whole);
                return;
            }
            EXPECT_TRUE(fired);
            if (!threw) {
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            }
        });
    EXPECT_GT(runs, 0);
}

} // namespace
