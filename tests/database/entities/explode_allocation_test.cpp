// Explodes whose list of pieces cannot grow: the answer is eOutOfMemory, or eOk with every piece; before, the
// piece that found no room was dropped (and leaked) and the explode answered eOk, so that a caller replacing the
// entity by its pieces lost part of it.

#include <kodb/database/entities/entity.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/meshes/polygon_mesh.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

#include "support/allocations/nothrow_sweep.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kodb::test;

KoArray<KoGePoint3d> zigzag(int count)
{
    KoArray<KoGePoint3d> points;
    for (int at = 0; at < count; ++at)
        points.append(KoGePoint3d(at, at % 2, 0));
    return points;
}

TEST(ExplodeFailedAllocation, PiecesAreAllThereOrTheExplodeFails)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    const struct
    {
        const char* name;
        std::function<KoDbEntity*()> make;
    } kinds[] = {
        {"3d polyline", [] { return new KoDb3dPolyline(KoDb::k3dSimplePoly, zigzag(20)); }},
        {"2d polyline", [] { return new KoDb2dPolyline(KoDb::k2dSimplePoly, zigzag(20)); }},
        {"lightweight polyline",
         [] {
             auto* polyline = new KoDbPolyline;
             for (unsigned int at = 0; at < 20; ++at)
                 (void)polyline->addVertexAt(at, KoGePoint2d(at, at % 2), at % 3 ? 0.0 : 0.5);
             return polyline;
         }},
        {"polygon mesh", [] { return new KoDbPolygonMesh(KoDb::kSimpleMesh, 4, 5, zigzag(20), true, true); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<KoDbEntity> entity(kind.make());
        EXPECT_GT(sweepExplode(*entity), 0) << "the sweep reached no growth of the list";
    }
}

// A transformed copy that the caller's list has no room for is answered, not dropped.
TEST(ExplodeFailedAllocation, ATransformedCopyWithoutRoomIsAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    KoArray<KoDbEntity*> copies;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations(
        [&] { copies = KoArray<KoDbEntity*>(); },
        [&] { status = kodbGetTransformedEntities(&line, KoGeMatrix3d::translation(KoGeVector3d(0, 1, 0)), copies); },
        [&](bool fired) {
            if (status == Tarn::eOk) {
                EXPECT_EQ(copies.length(), 1);
            } else {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_EQ(copies.length(), 0);
            }
            deleteEntities(copies);
        });
    EXPECT_GT(failures, 0);
}

} // namespace
