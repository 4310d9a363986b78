/*
 * Intersects chains of points with arcs, segments and entities, and compares the number and place
 * of the points found. The first tests call the chain functions directly, with a plain integer
 * mode that decides whether the curve may be extended. The later ones go through
 * ShareDB::intersectWith with a closed square as the outline, which takes a different path for
 * each kind of entity. Counts come from plain geometry, so they can be worked out by hand from the
 * coordinates.
 */
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/curves/curve/chain_intersection.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

KoGePoint3dArray chainOf(std::initializer_list<KoGePoint3d> points)
{
    KoGePoint3dArray chain;
    for (const KoGePoint3d& p : points)
        chain.append(p);
    return chain;
}

TEST(ChainIntersection, AnArcMeetsTheChainOutsideItselfOnlyWhenExtended)
{
    // A quarter of the unit circle, from (1, 0) to (0, 1). The chain runs along y = -0.5 and cuts
    // the full circle at x = ±0.866, both outside the quarter: mode 0 finds nothing, mode 2 finds
    // the two points.
    const KoGeCircArc3d arc(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0), 1.0, 0.0,
                            std::numbers::pi / 2.0);
    const KoGePoint3dArray chain = chainOf({{-2, -0.5, 0}, {2, -0.5, 0}});
    KoGePoint3dArray found;
    ASSERT_EQ(kodb::intersectChainWithArc(chain, arc, 0, nullptr, found), Tarn::eOk);
    EXPECT_TRUE(found.isEmpty());
    ASSERT_EQ(kodb::intersectChainWithArc(chain, arc, 2, nullptr, found), Tarn::eOk);
    EXPECT_EQ(found.length(), 2);
    KoGePoint3dArray none;
    // A chain of one point has no segment, and one of two equal points has a segment without
    // length. Neither is an error: the status is eOk and nothing is found, even in mode 3.
    ASSERT_EQ(kodb::intersectChainWithArc(chainOf({{0, 0, 0}}), arc, 3, nullptr, none), Tarn::eOk);
    ASSERT_EQ(kodb::intersectChainWithArc(chainOf({{0, 5, 0}, {0, 5, 0}}), arc, 3, nullptr, none), Tarn::eOk);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ChainIntersection, ASegmentCleansTheChainUnlessItHasNoLength)
{
    // The first point is doubled on purpose. The intersection functions may change the chain
    // passed to them, and its length shows whether they did.
    KoGePoint3dArray chain = chainOf({{0, -1, 0}, {0, -1, 0}, {0, 1, 0}});
    KoGePoint3dArray found;
    // A segment from a point to itself returns eOk before the chain is touched, so the doubled
    // point stays and the length is still 3.
    ASSERT_EQ(kodb::intersectChainWithSegment(chain, KoGeLineSeg3d(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 0)), 0,
                                              nullptr, found),
              Tarn::eOk);
    EXPECT_EQ(chain.length(), 3);
    const KoDbLine line(KoGePoint3d(-1, 0, 0), KoGePoint3d(-0.5, 0, 0));
    ASSERT_EQ(kodb::intersectChainWithLineEntity(chain, &line, 0, nullptr, found), Tarn::eOk);
    // The doubled point is dropped although this call finds no intersection; callers that keep
    // indexes into the chain must expect them to shift.
    EXPECT_EQ(chain.length(), 2);
    EXPECT_TRUE(found.isEmpty());
    // The line ends at x = -0.5, short of the chain at x = 0; mode 3 extends it to meet the chain
    // at the origin.
    ASSERT_EQ(kodb::intersectChainWithLineEntity(chain, &line, 3, nullptr, found), Tarn::eOk);
    ASSERT_EQ(found.length(), 1);
    EXPECT_NEAR(found[0].x, 0.0, 1e-12);
    EXPECT_EQ(kodb::intersectChainWithLineEntity(chain, nullptr, 0, nullptr, found), Tarn::eInvalidInput);
}

// The square from (-1, -1) to (1, 1), closed.
KoGePoint3dArray square()
{
    // The first corner is repeated at the end, so that the left side is a segment like the other
    // three.
    return chainOf({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}});
}

const KoGePlane kGround(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis);

// The ray runs along the positive x axis. A setter that fails marks the test as failed, but the
// ray is still returned.
std::unique_ptr<KoDbRay> rayFrom(const KoGePoint3d& base)
{
    auto ray = std::make_unique<KoDbRay>();
    EXPECT_EQ(ray->setBasePoint(base), Tarn::eOk);
    EXPECT_EQ(ray->setUnitDir(KoGeVector3d::kXAxis), Tarn::eOk);
    return ray;
}

TEST(OutlineIntersection, EachKindOfEntityMeetsTheOutlineItsOwnWay)
{
    kodb::test::TestHost host;
    // Each bulge belongs to the segment that starts at the vertex of the same index, so the 2
    // shapes the one from (0, -0.9) to (0, 0.9). Its arc has radius 1.125 about (0.675, 0) and
    // cuts y = -1 and y = 1 at x = 0.16. With the first segment's crossing at (-1, -0.6) that
    // makes 3 points.
    KoArray<double> bulges;
    bulges.append(0.0);
    bulges.append(2.0);
    bulges.append(0.0);
    // The 3D polyline uses the same points with straight segments; its second segment stays inside
    // the square, which leaves the single crossing at (-1, -0.6).
    KoArray<KoGePoint3d> through;
    for (const KoGePoint3d& p : {KoGePoint3d(-3, 0, 0), KoGePoint3d(0, -0.9, 0), KoGePoint3d(0, 0.9, 0)})
        through.append(p);
    struct Case
    {
        const char* what;
        std::unique_ptr<KoDbEntity> entity;
        KoDb::Intersect mode;
        int found;
    };
    // The circle's radius of 1.2 lies between the half side, 1, and the half diagonal, 1.414, so
    // it cuts each side twice, at ±0.663 from the middle. The quarter arc keeps only (1, 0.663)
    // and (0.663, 1).
    Case cases[] = {
        {"a line across", std::make_unique<KoDbLine>(KoGePoint3d(-2, 0, 0), KoGePoint3d(2, 0, 0)),
         KoDb::kOnBothOperands, 2},
        {"a line inside", std::make_unique<KoDbLine>(KoGePoint3d(-0.5, 0, 0), KoGePoint3d(0.5, 0, 0)),
         KoDb::kOnBothOperands, 0},
        {"a line inside, extended", std::make_unique<KoDbLine>(KoGePoint3d(-0.5, 0, 0), KoGePoint3d(0.5, 0, 0)),
         KoDb::kExtendArg, 2},
        {"a circle over the corners", std::make_unique<KoDbCircle>(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, 1.2),
         KoDb::kOnBothOperands, 8},
        {"a quarter arc", std::make_unique<KoDbArc>(KoGePoint3d::kOrigin, 1.2, 0.0, std::numbers::pi / 2.0),
         KoDb::kOnBothOperands, 2},
        // From outside to the inside, then an arc that bulges out through the right-hand side and back.
        {"a polyline with a bulge",
         std::make_unique<KoDb2dPolyline>(KoDb::k2dSimplePoly, through, 0.0, false, 0.0, 0.0, &bulges),
         KoDb::kOnBothOperands, 3},
        {"a 3D polyline", std::make_unique<KoDb3dPolyline>(KoDb::k3dSimplePoly, through), KoDb::kOnBothOperands, 1},
        {"a ray from the middle", rayFrom(KoGePoint3d::kOrigin), KoDb::kOnBothOperands, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        KoGePoint3dArray found;
        ASSERT_EQ(ShareDB::intersectWith(square(), kGround, c.entity.get(), c.mode, nullptr, found), Tarn::eOk);
        EXPECT_EQ(found.length(), c.found);
        // The larger of |x| and |y| is 1 exactly on the border of this square, so one comparison
        // covers all four sides.
        for (int i = 0; i < found.length(); ++i)
            EXPECT_NEAR(std::max(std::fabs(found[i].x), std::fabs(found[i].y)), 1.0, 1e-9) << i;
    }
    KoGePoint3dArray none;
    EXPECT_EQ(ShareDB::intersectWith(square(), kGround, nullptr, KoDb::kOnBothOperands, nullptr, none),
              Tarn::eInvalidInput);
}

// Seen along the projection plane's normal, a ray above the outline meets it where the outline stands.
TEST(OutlineIntersection, PointsSeenThroughAProjectionLieOnTheOutline)
{
    kodb::test::TestHost host;
    const std::unique_ptr<KoDbRay> ray = rayFrom(KoGePoint3d(0, 0, 5));
    KoGePoint3dArray found;
    // The ray at z = 5 never touches the outline in space. Looking along z it crosses at x = 1,
    // and the point returned has the outline's z of 0, not the ray's 5.
    ASSERT_EQ(ShareDB::intersectWith(square(), kGround, ray.get(), KoDb::kOnBothOperands, &kGround, found), Tarn::eOk);
    ASSERT_EQ(found.length(), 1);
    EXPECT_TRUE(found[0].isEqualTo(KoGePoint3d(1, 0, 0))) << found[0].x << " " << found[0].y << " " << found[0].z;
}

} // namespace
