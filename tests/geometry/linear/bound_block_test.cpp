/*
 * Exercises the bounding blocks in 3D and 2D, the plane fit through a set of points, and the fast
 * form of a transform. Fixed shapes with results worked out by hand stand beside random ones,
 * drawn from a RandomGeometry with a fixed number passed to its constructor. The random cases
 * check properties instead of values, such as a point built from a block's own edges lying inside
 * that block. Where sizes run from 1e-3 to 1e6, the tolerances are scaled with them.
 */
#include "random.h"

#include <kodb/geometry/linear/bound_block2d.h>
#include <kodb/geometry/linear/bound_block3d.h>
#include <kodb/geometry/linear/fast_transform.h>
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/util.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kodb::test::RandomGeometry;

// Builds a point of the block from its base and a fraction of each edge vector. The lambda maps a
// number in -1 to 1 onto 0 to 1, so the sum stays within the parallelepiped, and a zero edge of a
// flat block simply adds nothing.
KoGePoint3d pointIn(RandomGeometry& random, const KoGeBoundBlock3d& block)
{
    KoGePoint3d base;
    KoGeVector3d d1, d2, d3;
    block.getBasePoint(base);
    block.getDirections(d1, d2, d3);
    auto unit = [&] { return (random.number(1.0) + 1.0) / 2.0; };
    return base + d1 * unit() + d2 * unit() + d3 * unit();
}

TEST(KoGeBoundBlock3d, BoxExtendsAndSwells)
{
    KoGeBoundBlock3d box;
    // The corners come in mixed order, y running from 5 down to 2, and share z = 3. The block must
    // sort them to low (1, 2, 3) and high (4, 5, 3); the extension then lowers x to 0 and raises z
    // to 7.
    box.set(KoGePoint3d(1, 5, 3), KoGePoint3d(4, 2, 3));
    EXPECT_TRUE(box.isBox());
    box.extend(KoGePoint3d(0, 3, 7));
    KoGePoint3d low, high;
    box.getMinMaxPoints(low, high);
    EXPECT_TRUE(low.isEqualTo({0, 2, 3}));
    EXPECT_TRUE(high.isEqualTo({4, 5, 7}));
    // An overshoot of 1e-11 is absorbed by the default tolerance, while 0.001 is not.
    EXPECT_TRUE(box.contains(KoGePoint3d(4, 5, 7 + 1e-11)));
    EXPECT_FALSE(box.contains(KoGePoint3d(4, 5, 7.001)));

    box.swell(1.0);
    box.getMinMaxPoints(low, high);
    EXPECT_TRUE(low.isEqualTo({-1, 1, 2}));
    // The box now spans (-1, 1, 2) to (5, 6, 8), so moving each face in by 10 would turn it inside
    // out. Both corners must land on the midpoint (2, 3.5, 5).
    box.swell(-10.0); // faces meet in the middle rather than cross
    box.getMinMaxPoints(low, high);
    EXPECT_TRUE(low.isEqualTo(high));
    EXPECT_TRUE(low.isEqualTo({2, 3.5, 5}));
}

TEST(KoGeBoundBlock3d, SkewedAndFlatBlocks)
{
    KoGeBoundBlock3d block;
    // Two parallel edges are refused.
    EXPECT_EQ(block.set(KoGePoint3d(), KoGeVector3d(1, 0, 0), KoGeVector3d(2, 0, 0), KoGeVector3d(0, 0, 1)),
              Tarn::eDegenerateGeometry);
    // No two of these edges are parallel, but the third is the sum of the others, so the three
    // span no volume. A zero edge is different: it is accepted below as a flat block.
    EXPECT_EQ(block.set(KoGePoint3d(), KoGeVector3d(1, 0, 0), KoGeVector3d(0, 1, 0), KoGeVector3d(1, 1, 0)),
              Tarn::eDegenerateGeometry);
    EXPECT_TRUE(block.isBox());

    // A flat parallelogram holds the points of its plane and nothing off it.
    ASSERT_EQ(block.set(KoGePoint3d(1, 1, 1), KoGeVector3d(2, 0, 0), KoGeVector3d(1, 1, 0), KoGeVector3d()), Tarn::eOk);
    EXPECT_FALSE(block.isBox());
    // With half of the second edge, the point needs (2.5 - 0.5) / 2 = 1 of the first, which puts
    // it exactly on the far side.
    EXPECT_TRUE(block.contains(KoGePoint3d(3.5, 1.5, 1)));
    // Here half of the second edge leaves (0.2 - 0.5) / 2 = -0.15 of the first, so the point falls
    // before the near side.
    EXPECT_FALSE(block.contains(KoGePoint3d(1.2, 1.5, 1))); // inside the box around it, outside the skew
    EXPECT_FALSE(block.contains(KoGePoint3d(2, 1.5, 1.001)));
    block.extend(KoGePoint3d(2, 1.5, 2)); // grows a thickness across the flat
    EXPECT_TRUE(block.contains(KoGePoint3d(2, 1.5, 1.5)));

    RandomGeometry random(23);
    for (double size : {1e-3, 1.0, 1e6}) {
        for (int i = 0; i < 100; ++i) {
            KoGeBoundBlock3d skew;
            // Three random vectors may be too close to dependent to form a block; such draws are
            // skipped.
            if (skew.set(random.point(size), random.vector(size), random.vector(size), random.vector(size)) !=
                Tarn::eOk)
                continue;
            const KoGeTol tol(1e-9 * size, 1e-9);
            // Every convex combination of the corners is inside, and the box around it holds it.
            const KoGePoint3d inside = pointIn(random, skew);
            EXPECT_TRUE(skew.contains(inside, tol));
            KoGePoint3d low, high;
            skew.getMinMaxPoints(low, high);
            KoGeBoundBlock3d box;
            box.set(low, high);
            EXPECT_TRUE(box.contains(inside, tol));
            // Swelling moves each face by its perpendicular distance.
            KoGeBoundBlock3d swollen = skew;
            swollen.swell(0.01 * size);
            // A positive swell moves faces outward, so the center of the block before swelling
            // must still be inside.
            EXPECT_TRUE(swollen.contains(skew.center(), tol));
            // A point anywhere is added by extend.
            const KoGePoint3d outside = random.point(2.0 * size);
            // The point is drawn from twice the size and may lie inside or outside; extend has to
            // cope with both. It must also keep what was held before, which the check on the
            // earlier inside point covers.
            swollen.extend(outside);
            EXPECT_TRUE(swollen.contains(outside, tol));
            EXPECT_TRUE(swollen.contains(inside, tol));
        }
    }
}

// Sampling works in one direction: a point found in both blocks proves that they meet, but finding
// none proves nothing. That is why isDisjoint is asserted just when a common point turned up, and
// in both argument orders, since the answer must be symmetric.
TEST(KoGeBoundBlock3d, DisjointAgreesWithSampledCommonPoints)
{
    RandomGeometry random(29);
    int overlapping = 0, apart = 0;
    for (int i = 0; i < 300; ++i) {
        KoGeBoundBlock3d a, b;
        if (a.set(random.point(1), random.vector(1), random.vector(1), random.vector(1)) != Tarn::eOk ||
            b.set(random.point(1), random.vector(1), random.vector(1), random.vector(1)) != Tarn::eOk)
            continue;
        bool common = false;
        for (int k = 0; k < 400 && !common; ++k)
            common = b.contains(pointIn(random, a)) || a.contains(pointIn(random, b));
        if (common) {
            EXPECT_FALSE(a.isDisjoint(b));
            EXPECT_FALSE(b.isDisjoint(a));
        }
        a.isDisjoint(b) ? ++apart : ++overlapping;
    }
    // These counts keep the loop from passing emptily: an isDisjoint that gave the same answer for
    // every pair would leave one of them at 0.
    EXPECT_GT(overlapping, 20);
    EXPECT_GT(apart, 20);

    // Boxes that touch along a face are not apart; a gap beyond the tolerance is.
    KoGeBoundBlock3d left, right;
    // The two boxes share the face x = 1; moving the second to x = 1.001 opens the gap.
    left.set(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 1));
    right.set(KoGePoint3d(1, 0, 0), KoGePoint3d(2, 1, 1));
    EXPECT_FALSE(left.isDisjoint(right));
    right.set(KoGePoint3d(1.001, 0, 0), KoGePoint3d(2, 1, 1));
    EXPECT_TRUE(left.isDisjoint(right));
    // A diagonal slab that passes the corner of a box without meeting it: only an edge-by-edge axis sees it.
    KoGeBoundBlock3d slab;
    ASSERT_EQ(slab.set(KoGePoint3d(1.6, 0, -5), KoGeVector3d(0, 1.6, 0), KoGeVector3d(0, 0, 10),
                       KoGeVector3d(0.5, 0.5, 0) * 0.1),
              Tarn::eOk);
    EXPECT_TRUE(left.isDisjoint(slab));
}

TEST(KoGeBoundBlock3d, Transform)
{
    KoGeBoundBlock3d block(KoGePoint3d(0, 0, 0), KoGeVector3d(1, 0, 0), KoGeVector3d(0, 1, 0), KoGeVector3d());
    block.transformBy(KoGeMatrix3d::rotation(0.5, KoGeVector3d::kXAxis, KoGePoint3d(0, 0, 1)));
    EXPECT_FALSE(block.isBox());
    KoGeVector3d d1, d2, d3;
    block.getDirections(d1, d2, d3);
    // Edges are directions, so the center of the rotation must not shift them: the Y edge turns to
    // (0, cos 0.5, sin 0.5), and the zero edge stays zero.
    EXPECT_TRUE(d2.isEqualTo({0, std::cos(0.5), std::sin(0.5)}));
    EXPECT_TRUE(d3.isZeroLength());

    // An axis-aligned box stays one under rotation by growing around the turned shape. An eighth
    // of a turn about Z takes the corner at distance sqrt(2) onto an axis, so the half-width goes
    // from 1 to sqrt(2).
    KoGeBoundBlock3d box;
    box.set(KoGePoint3d(-1, -1, -1), KoGePoint3d(1, 1, 1));
    box.transformBy(KoGeMatrix3d::rotation(std::atan(1.0), KoGeVector3d::kZAxis));
    KoGePoint3d low, high;
    box.getMinMaxPoints(low, high);
    EXPECT_TRUE(box.isBox());
    EXPECT_TRUE(high.isEqualTo({std::sqrt(2.0), std::sqrt(2.0), 1}));

    // A transform that flattens two directions onto one leaves the box around the result.
    KoGeMatrix3d squash;
    // With its y row zeroed, the matrix maps both (1, 1, 0) and (1, 2, 0) to (1, 0, 0). The edges
    // no longer span a block, and the box around the result reaches x = 1 + 1 = 2, with y flat at
    // 0.
    squash.entry[1][1] = 0.0;
    squash.entry[1][0] = 0.0;
    KoGeBoundBlock3d skew(KoGePoint3d(), KoGeVector3d(1, 1, 0), KoGeVector3d(1, 2, 0), KoGeVector3d(0, 0, 1));
    skew.transformBy(squash);
    EXPECT_TRUE(skew.isBox());
    skew.getMinMaxPoints(low, high);
    EXPECT_TRUE(high.isEqualTo({2, 0, 1}));
}

TEST(KoGeBoundBlock2d, SkewedBlocks)
{
    KoGeBoundBlock2d block;
    EXPECT_EQ(block.set(KoGePoint2d(), KoGeVector2d(1, 1), KoGeVector2d(-2, -2)), Tarn::eDegenerateGeometry);
    ASSERT_EQ(block.set(KoGePoint2d(), KoGeVector2d(2, 0), KoGeVector2d(1, 1)), Tarn::eOk);
    EXPECT_TRUE(block.contains(KoGePoint2d(2.5, 0.5)));
    EXPECT_FALSE(block.contains(KoGePoint2d(0.2, 0.5)));
    // The slanted side lies on y = x, and (0.2, 0.5) is 0.3 / sqrt(2), about 0.21, outside it.
    // Moving the side out by 0.5 takes the point in.
    block.swell(0.5);
    EXPECT_TRUE(block.contains(KoGePoint2d(-0.5, 0)));
    EXPECT_TRUE(block.contains(KoGePoint2d(0.2, 0.5)));

    KoGeBoundBlock2d segment;
    ASSERT_EQ(segment.set(KoGePoint2d(5, 5), KoGeVector2d(1, 0), KoGeVector2d()), Tarn::eOk);
    EXPECT_TRUE(segment.contains(KoGePoint2d(5.5, 5)));
    EXPECT_FALSE(segment.contains(KoGePoint2d(5.5, 5.1)));
    EXPECT_TRUE(block.isDisjoint(segment));
    // The origin is a corner of the first block, so once the segment has grown to hold it the two
    // must meet.
    segment.extend(KoGePoint2d(0, 0));
    EXPECT_FALSE(block.isDisjoint(segment));

    KoGeBoundBlock2d box;
    box.set(KoGePoint2d(0, 0), KoGePoint2d(1, 1));
    box.transformBy(KoGeMatrix2d::rotation(std::atan(1.0)));
    KoGePoint2d low, high;
    box.getMinMaxPoints(low, high);
    // The unit square turned by an eighth has corners (0, 0), (0.71, 0.71), (0, 1.41) and (-0.71,
    // 0.71).
    EXPECT_TRUE(low.isEqualTo({-std::sqrt(0.5), 0}));
    EXPECT_TRUE(high.isEqualTo({std::sqrt(0.5), std::sqrt(2.0)}));
}

TEST(KoGeUtil, PlaneDefinedByPoints)
{
    RandomGeometry random(31);
    for (double size : {1e-3, 1.0, 1e6}) {
        for (int i = 0; i < 50; ++i) {
            const KoGePlane truth(random.point(size), random.unitVector());
            KoGePoint3dArray points;
            for (int k = 0; k < 6; ++k)
                points.append(truth.evalPoint(KoGePoint2d(random.number(size), random.number(size))));
            KoGePlane found;
            ASSERT_EQ(KoGeUtil::getPlaneDefinedBy(points, found, 1e-10), KoGeUtil::kPlanar) << size;
            EXPECT_TRUE(found.isCoplanarTo(truth, KoGeTol(1e-6 * size, 1e-6)));

            // One further point, lifted off the plane by a thousandth of the size, must change the
            // verdict. The plane handed back still needs a unit normal, so a caller that reads it
            // regardless gets usable numbers.
            points.append(truth.evalPoint(KoGePoint2d(0, 0)) + truth.normal() * (1e-3 * size));
            EXPECT_EQ(KoGeUtil::getPlaneDefinedBy(points, found, 1e-10), KoGeUtil::kNonCoplanar);
            EXPECT_NEAR(found.normal().length(), 1.0, 1e-12);
        }
    }

    KoGePoint3dArray points;
    KoGePlane plane;
    // An empty array counts as coincident.
    EXPECT_EQ(KoGeUtil::getPlaneDefinedBy(points, plane, 1e-10), KoGeUtil::kCoincident);
    // Four points along (1, 1, 1) fix a line but no single plane; the plane returned must still
    // contain them all.
    for (int k = 0; k < 4; ++k)
        points.append(KoGePoint3d(1, 2, 3) + KoGeVector3d(1, 1, 1) * k);
    EXPECT_EQ(KoGeUtil::getPlaneDefinedBy(points, plane, 1e-10), KoGeUtil::kLinear);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(plane.isOn(points[k]));

    // The normal follows the turn of the points.
    KoGePoint3dArray square;
    // The first two edges run along +Y and then +X, and their cross product points to -Z.
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0), KoGePoint3d(1, 0, 0)})
        square.append(p);
    ASSERT_EQ(KoGeUtil::getPlaneDefinedBy(square, plane, 1e-10), KoGeUtil::kPlanar);
    EXPECT_TRUE(plane.normal().isEqualTo({0, 0, -1}));

    KoGePoint3dArray broken;
    // A NaN coordinate is reported as non-coplanar and must not leak into the normal.
    broken.append(KoGePoint3d(std::nan(""), 0, 0));
    broken.append(KoGePoint3d(1, 0, 0));
    EXPECT_EQ(KoGeUtil::getPlaneDefinedBy(broken, plane, 1e-10), KoGeUtil::kNonCoplanar);
    EXPECT_FALSE(std::isnan(plane.normal().x));
}

TEST(KoGeFastTransform, AgreesWithTheFullProduct)
{
    RandomGeometry random(37);
    const KoGeMatrix3d matrices[] = {
        KoGeMatrix3d(),
        KoGeMatrix3d::translation(random.vector(1e6)),
        KoGeMatrix3d::scaling(-2.5, random.point(100)),
        KoGeMatrix3d::rotation(0.3, random.unitVector(), random.point(10)),
    };
    // Entry i here is the kind expected for matrix i above, so the two arrays must be kept in
    // step. The negative factor -2.5 still counts as uniform scaling.
    const KoGeFastTransform::Kind kinds[] = {KoGeFastTransform::kIdentity, KoGeFastTransform::kTranslation,
                                             KoGeFastTransform::kUniformScaling, KoGeFastTransform::kAffine};
    for (int i = 0; i < 4; ++i) {
        const KoGeFastTransform fast(matrices[i]);
        EXPECT_EQ(fast.kind(), kinds[i]);
        for (int k = 0; k < 20; ++k) {
            const KoGePoint3d p = random.point(1e3);
            // Vectors are compared separately because a translation must leave them alone.
            const KoGeVector3d v = random.vector(1);
            EXPECT_TRUE(fast.transform(p).isEqualTo(matrices[i] * p, KoGeTol(1e-9, 1e-9)));
            EXPECT_TRUE(fast.transform(v).isEqualTo(matrices[i] * v, KoGeTol(1e-12, 1e-12)));
        }
    }
    // The scale is given as a magnitude, so -2.5 is reported as 2.5.
    EXPECT_DOUBLE_EQ(KoGeFastTransform(matrices[2]).scale(), 2.5);
}

} // namespace
