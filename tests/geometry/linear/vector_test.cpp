/*
 * Exercises the 3D and 2D vector operations against values worked out by hand and against
 * relations that must hold for many random directions. The random tests draw from a generator with
 * a fixed seed, so a failing round comes back with the same numbers. The plane and matrix classes
 * serve as a second opinion: the axis that a vector picks as its perpendicular must be the one
 * from which they measure. The tests share no state and can run in any order.
 */
#include "random.h"

#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/vector2d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

TEST(KoGeVector3d, NormalizeLeavesAZeroVectorAlone)
{
    KoGeVector3d zero;
    // The addresses are compared because normalize returns the vector itself, not a copy. The
    // components then have to be exactly zero, where a plain division by the length would give
    // NaN.
    EXPECT_EQ(&zero.normalize(), &zero);
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
    EXPECT_EQ(zero.z, 0.0);
    EXPECT_EQ(zero.normalizeOrFail(), Tarn::eDegenerateGeometry);

    // The square of 1e-300 underflows to zero. Such a vector is refused and has to keep its old
    // value.
    KoGeVector3d tiny(1e-300, 0.0, 0.0);
    EXPECT_EQ(tiny.normalizeOrFail(), Tarn::eDegenerateGeometry);
    EXPECT_EQ(tiny.x, 1e-300);

    KoGeVector3d big(3e300, 4e300, 0.0); // the length would overflow a plain sum of squares
    ASSERT_EQ(big.normalizeOrFail(), Tarn::eOk);
    // 3e300 and 4e300 give a length of 5e300, hence 0.6 and 0.8.
    EXPECT_NEAR(big.x, 0.6, 1e-15);
    EXPECT_NEAR(big.y, 0.8, 1e-15);
}

TEST(KoGeVector3d, PerpVectorFollowsTheArbitraryAxisRule)
{
    struct Case
    {
        KoGeVector3d normal;
        KoGeVector3d axis;
    };
    // Makes (s, s, 0) a unit vector; (0, 0, 1) x (s, s, 0) is (-s, s, 0), the last row of the
    // table.
    const double s = std::sqrt(0.5);
    for (const Case& c : {
             Case{{0, 0, 1}, {1, 0, 0}},
             Case{{0, 0, -1}, {-1, 0, 0}},
             Case{{0, 0, 5}, {1, 0, 0}}, // length does not matter
             Case{{1, 0, 0}, {0, 1, 0}}, // (0, 0, 1) x n
             Case{{0, 1, 0}, {-1, 0, 0}},
             Case{{0.01, 0.01, 1}, {1, 0, -0.01}}, // near the pole: (0, 1, 0) x n
             Case{{s, s, 0}, {-s, s, 0}},
         }) {
        const KoGeVector3d axis = c.normal.perpVector();
        // The table holds raw cross products such as (1, 0, -0.01), which are not of unit length,
        // so the expected axis is normalized before the comparison.
        EXPECT_TRUE(axis.isEqualTo(c.axis.normal(), KoGeTol(1e-12, 1e-12)))
            << c.normal.x << " " << c.normal.y << " " << c.normal.z << " gave " << axis.x << " " << axis.y << " "
            << axis.z;
    }
    EXPECT_TRUE(KoGeVector3d().perpVector().isZeroLength());

    kodb::test::RandomGeometry random;
    for (int i = 0; i < 200; ++i) {
        const KoGeVector3d n = random.unitVector();
        const KoGeVector3d x = n.perpVector();
        EXPECT_NEAR(x.length(), 1.0, 1e-15);
        EXPECT_NEAR(x.dotProduct(n), 0.0, 1e-15);
        // The plane-to-world matrix of the normal has the same first axis.
        KoGePoint3d origin;
        KoGeVector3d mx, my, mz;
        KoGeMatrix3d::planeToWorld(n).getCoordSystem(origin, mx, my, mz);
        EXPECT_TRUE(mx.isEqualTo(x, KoGeTol(1e-15, 1e-15)));
        // The second axis is normal x first axis, which makes the system right-handed. The cross
        // product rounds once more, hence the wider tolerance.
        EXPECT_TRUE(my.isEqualTo(n.crossProduct(x), KoGeTol(1e-14, 1e-14)));
    }
}

TEST(KoGeVector3d, DirectionTestsRefuseZeroVectors)
{
    const KoGeVector3d x(1, 0, 0), y(0, 2, 0), zero;
    EXPECT_TRUE(x.isParallelTo(-x * 7));
    EXPECT_FALSE(x.isCodirectionalTo(-x));
    EXPECT_TRUE(x.isCodirectionalTo(x * 3));
    EXPECT_TRUE(x.isPerpendicularTo(y));
    // The list includes zero itself, so two zero vectors are not parallel, perpendicular or
    // codirectional either.
    for (const KoGeVector3d& v : {x, y, zero}) {
        EXPECT_FALSE(zero.isParallelTo(v));
        EXPECT_FALSE(zero.isPerpendicularTo(v));
        EXPECT_FALSE(v.isCodirectionalTo(zero));
    }
    EXPECT_EQ(zero.angleTo(x), 0.0);
}

TEST(KoGeVector3d, AnglesAgainstKnownRotations)
{
    kodb::test::RandomGeometry random(7);
    for (int i = 0; i < 300; ++i) {
        const KoGeVector3d axis = random.unitVector();
        // The start is perpendicular to the axis, so the rotation turns it through the whole angle
        // and not through a smaller one on a cone.
        const KoGeVector3d start = axis.perpVector();
        const double angle = std::fabs(random.number(2.0 * pi));
        const KoGeVector3d turned = KoGeVector3d(start).rotateBy(angle, axis);
        EXPECT_NEAR(start.angleTo(turned, axis), angle, 1e-9);
        // Without a reference axis the angle has no sense of rotation and stays within 0 to pi: a
        // turn of 1.5 pi reads as 0.5 pi.
        EXPECT_NEAR(start.angleTo(turned), angle <= pi ? angle : 2.0 * pi - angle, 1e-9);
        // On the plane of that normal, angles run from the plane's first axis, which is the perpendicular.
        EXPECT_NEAR(turned.angleOnPlane(KoGePlane(random.point(1e6), axis)), angle, 1e-9);
        // A component along the axis changes none of it.
        EXPECT_NEAR((turned + axis * 5.0).angleOnPlane(KoGePlane(KoGePoint3d::kOrigin, axis)), angle, 1e-9);
    }
    const KoGeVector3d x(1, 0, 0);
    // The true angle is a hair under a full turn and rounds to 2 pi as a double. The result must
    // still stay below 2 pi, so adding 2 pi to a tiny negative angle is not enough.
    const double turn = x.angleTo(KoGeVector3d(1, -1e-300, 0), KoGeVector3d::kZAxis);
    EXPECT_GE(turn, 0.0);
    EXPECT_LT(turn, 2.0 * pi);
}

TEST(KoGeVector3d, Projections)
{
    const KoGeVector3d v(1, 2, 3);
    EXPECT_TRUE(v.orthoProject(KoGeVector3d(0, 0, 10)).isEqualTo({1, 2, 0}));
    KoGeVector3d result(9, 9, 9);
    // Moving (1, 2, 3) back three times along (1, 0, 1) reaches z = 0 at (-2, 2, 0).
    ASSERT_EQ(v.project(KoGeVector3d::kZAxis, KoGeVector3d(1, 0, 1), result), Tarn::eOk);
    EXPECT_TRUE(result.isEqualTo({-2, 2, 0})) << result.x << " " << result.y << " " << result.z;
    // Along a direction that lies in the plane there is no projection.
    EXPECT_EQ(v.project(KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, result), Tarn::eInvalidInput);
    EXPECT_EQ(v.project(KoGeVector3d::kZAxis, KoGeVector3d(), result), Tarn::eInvalidInput);
    EXPECT_EQ(v.project(KoGeVector3d(), KoGeVector3d::kZAxis, result), Tarn::eInvalidInput);
    // The three refused calls above must leave the earlier result untouched.
    EXPECT_TRUE(result.isEqualTo({-2, 2, 0}));
    EXPECT_TRUE(KoGeVector3d(v).mirror(KoGeVector3d(0, 0, -4)).isEqualTo({1, 2, -3}));
    EXPECT_EQ(KoGeVector3d(1, -7, 3).largestElement(), 1u);
}

TEST(KoGeVector2d, AnglesAndDirections)
{
    EXPECT_NEAR(KoGeVector2d(0, -1).angle(), 1.5 * pi, 1e-15);
    EXPECT_EQ(KoGeVector2d().angle(), 0.0);
    // Counter-clockwise from +y to +x is three quarters of a turn, while angleTo takes the short
    // way of one quarter.
    EXPECT_NEAR(KoGeVector2d(0, 1).angleToCcw(KoGeVector2d(1, 0)), 1.5 * pi, 1e-15);
    EXPECT_NEAR(KoGeVector2d(0, 1).angleTo(KoGeVector2d(1, 0)), 0.5 * pi, 1e-15);
    EXPECT_TRUE(KoGeVector2d(2, 0).perpVector().isEqualTo({0, 2}));
    // The 2D mirror takes the direction of the mirror line, whereas the 3D one takes the normal of
    // the mirror plane.
    EXPECT_TRUE(KoGeVector2d(1, 2).mirror(KoGeVector2d(1, 0)).isEqualTo({1, -2}));
    EXPECT_TRUE(KoGeVector2d(1, 0).rotateBy(pi / 2).isEqualTo({0, 1}));
    EXPECT_FALSE(KoGeVector2d().isParallelTo({1, 0}));
    KoGeVector2d zero;
    EXPECT_EQ(zero.normalizeOrFail(), Tarn::eDegenerateGeometry);
}

} // namespace
