/*
 * Checks two helpers for lightweight polylines. One makes a polyline for block geometry with a
 * given closed flag and constant width; the other moves a point onto the nearer of two segments of
 * a filed polyline and gives that segment's tangent. The alignment test runs a table of cases
 * against one L-shaped polyline and then tries a null id and unsuitable directions. Segments are
 * named by markers that begin at 1, and the second marker is both input and output, so it is set
 * afresh for each case.
 */
#include <kodb/database/core/database.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/linear/point2d.h>

#include "database/core/database_imp.h"
#include "entities/polylines/lightweight/polyline_services.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PolylineServices, BlockGeometryPolylinesAreByBlockAndFlat)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    std::unique_ptr<KoDbPolyline> polyline(kodb::polylines::makeBlockGeometryPolyline(&database, true, 0.5));
    ASSERT_NE(polyline, nullptr);
    EXPECT_TRUE(polyline->color().isByBlock());
    EXPECT_EQ(polyline->layerId(), database.layerZero());
    EXPECT_TRUE(polyline->isClosed());
    double width = 0.0;
    ASSERT_EQ(polyline->getConstantWidth(width), Tarn::eOk);
    EXPECT_EQ(width, 0.5);
    EXPECT_EQ(polyline->normal(), KoGeVector3d::kZAxis);
    EXPECT_EQ(polyline->elevation(), 0.0);
    // A negative width is refused with a null result instead of a polyline.
    EXPECT_EQ(kodb::polylines::makeBlockGeometryPolyline(&database, false, -1.0), nullptr);
}

// An L of two segments (markers 1 and 2) and a point near its corner: the nearer segment wins, the first on a tie,
// and a win of the first names its marker in the second.
TEST(PolylineServices, PointsAlignToTheNearerOfTwoSegments)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* made = new KoDbPolyline;
    ASSERT_EQ(made->addVertexAt(0, KoGePoint2d(0, 0)), Tarn::eOk);
    ASSERT_EQ(made->addVertexAt(1, KoGePoint2d(10, 0)), Tarn::eOk);
    ASSERT_EQ(made->addVertexAt(2, KoGePoint2d(10, 10)), Tarn::eOk);
    KoDbObjectId id;
    // The alignment takes an object id, so the polyline is filed in the database and closed before
    // the cases run.
    ASSERT_EQ(database.imp()->addKoDbObject(id, made), Tarn::eOk);
    ASSERT_EQ(made->close(), Tarn::eOk);

    // m2After is what the second marker holds after the call. When nothing aligns it keeps the
    // value it came in with.
    struct Case
    {
        std::int64_t m1;
        std::int64_t m2;
        KoGePoint3d point;
        bool mustLieOn;
        bool aligned;
        KoGePoint3d expected;
        std::int64_t m2After;
    };
    // Point (9.5, 3) is 3 away from segment 1 and 0.5 from segment 2, so it lands on (10, 3). A
    // first marker of 0 leaves the choice to the second, but a second marker of 0 fails even with
    // the point on segment 1. With mustLieOn a point off both segments is not moved onto either.
    const Case cases[] = {
        {1, 2, KoGePoint3d(9, 1, 0), false, true, KoGePoint3d(9, 0, 0), 1}, // a tie: the first
        {1, 2, KoGePoint3d(9.5, 3, 0), false, true, KoGePoint3d(10, 3, 0), 2},
        {0, 2, KoGePoint3d(5, 4, 0), false, true, KoGePoint3d(10, 4, 0), 2},
        {2, 2, KoGePoint3d(5, 4, 0), false, true, KoGePoint3d(10, 4, 0), 2},
        {1, 2, KoGePoint3d(5, 4, 0), true, false, KoGePoint3d(), 2},
        {1, 2, KoGePoint3d(5, 0, 0), true, true, KoGePoint3d(5, 0, 0), 1},
        {1, 0, KoGePoint3d(5, 0, 0), false, false, KoGePoint3d(), 0},
        {7, 9, KoGePoint3d(5, 0, 0), false, false, KoGePoint3d(), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m1 << " " << c.m2 << " " << c.point.x << "," << c.point.y);
        std::int64_t m2 = c.m2;
        KoGePoint3d point;
        KoGeVector3d vector;
        // The direction has length 2: it need not be a unit vector.
        EXPECT_EQ(kodb::polylines::alignToPlineSegments(id, c.m1, m2, KoGeVector3d(0, 0, 2), c.point, c.mustLieOn,
                                                        point, vector),
                  c.aligned);
        EXPECT_EQ(m2, c.m2After);
        if (c.aligned) {
            EXPECT_TRUE(point.isEqualTo(c.expected));
            EXPECT_NEAR(vector.length(), 10.0, 1e-9); // the tangent of a segment runs its length
        }
    }
    KoGePoint3d point;
    KoGeVector3d vector;
    std::int64_t m2 = 2;
    EXPECT_FALSE(kodb::polylines::alignToPlineSegments(KoDbObjectId::kNull, 1, m2, KoGeVector3d::kZAxis,
                                                       KoGePoint3d::kOrigin, false, point, vector));
    // A direction of no length gives no plane to align in.
    EXPECT_FALSE(kodb::polylines::alignToPlineSegments(id, 1, m2, KoGeVector3d(0, 0, 0), KoGePoint3d::kOrigin, false,
                                                       point, vector));
    // A segment that does not run in the plane of the direction gives no alignment.
    m2 = 1;
    EXPECT_FALSE(kodb::polylines::alignToPlineSegments(id, 1, m2, KoGeVector3d::kXAxis, KoGePoint3d(5, 1, 0), false,
                                                       point, vector));
    m2 = 2;
    // Segment 2 runs along y, square to the x direction, so the same direction that failed for
    // segment 1 works here.
    EXPECT_TRUE(kodb::polylines::alignToPlineSegments(id, 2, m2, KoGeVector3d::kXAxis, KoGePoint3d(9, 5, 0), false,
                                                      point, vector));
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(10, 5, 0)));
}

} // namespace
