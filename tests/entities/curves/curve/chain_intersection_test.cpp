#include <kodb/entities/curves/line.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>

#include "entities/curves/curve/chain_intersection.h"

#include <gtest/gtest.h>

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
    const KoGeCircArc3d arc(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0), 1.0, 0.0,
                            std::numbers::pi / 2.0);
    const KoGePoint3dArray chain = chainOf({{-2, -0.5, 0}, {2, -0.5, 0}});
    KoGePoint3dArray found;
    ASSERT_EQ(kodb::intersectChainWithArc(chain, arc, 0, nullptr, found), Tarn::eOk);
    EXPECT_TRUE(found.isEmpty());
    ASSERT_EQ(kodb::intersectChainWithArc(chain, arc, 2, nullptr, found), Tarn::eOk);
    EXPECT_EQ(found.length(), 2);
    KoGePoint3dArray none;
    ASSERT_EQ(kodb::intersectChainWithArc(chainOf({{0, 0, 0}}), arc, 3, nullptr, none), Tarn::eOk);
    ASSERT_EQ(kodb::intersectChainWithArc(chainOf({{0, 5, 0}, {0, 5, 0}}), arc, 3, nullptr, none), Tarn::eOk);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ChainIntersection, ASegmentCleansTheChainUnlessItHasNoLength)
{
    KoGePoint3dArray chain = chainOf({{0, -1, 0}, {0, -1, 0}, {0, 1, 0}});
    KoGePoint3dArray found;
    ASSERT_EQ(kodb::intersectChainWithSegment(chain, KoGeLineSeg3d(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 0)), 0,
                                              nullptr, found),
              Tarn::eOk);
    EXPECT_EQ(chain.length(), 3);
    const KoDbLine line(KoGePoint3d(-1, 0, 0), KoGePoint3d(-0.5, 0, 0));
    ASSERT_EQ(kodb::intersectChainWithLineEntity(chain, &line, 0, nullptr, found), Tarn::eOk);
    EXPECT_EQ(chain.length(), 2);
    EXPECT_TRUE(found.isEmpty());
    ASSERT_EQ(kodb::intersectChainWithLineEntity(chain, &line, 3, nullptr, found), Tarn::eOk);
    ASSERT_EQ(found.length(), 1);
    EXPECT_NEAR(found[0].x, 0.0, 1e-12);
    EXPECT_EQ(kodb::intersectChainWithLineEntity(chain, nullptr, 0, nullptr, found), Tarn::eInvalidInput);
}

} // namespace
