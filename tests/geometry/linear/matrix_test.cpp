/*
 * Tests the 3D and 2D matrices together with the scales, planes and intervals that work with them.
 * Random cases check identities, such as a matrix times its inverse giving the identity or a point
 * surviving a round trip, and fixed cases compare with values that can be worked out by hand.
 * Failure is tested as closely as success: singular input must return an error status, and several
 * tests check that the object keeps its earlier value. Matrices act on column vectors, so in a
 * product the rightmost factor is applied first.
 */
#include "random.h"

#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/scale2d.h>
#include <kodb/geometry/linear/scale3d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Randomizes the nine linear entries and leaves the bottom row as in the identity, so the result
// is affine. The size governs just the translation. Nothing prevents a nearly singular result, so
// a caller that needs a well-conditioned matrix must check the determinant.
KoGeMatrix3d randomAffine(kodb::test::RandomGeometry& random, double size)
{
    KoGeMatrix3d m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.entry[r][c] = random.number(2.0);
    return m.setTranslation(random.vector(size));
}

TEST(KoGeMatrix3d, InverseUndoesTheTransformNearAndFar)
{
    kodb::test::RandomGeometry random(3);
    for (double size : {1e-6, 1.0, 1e6}) {
        for (int i = 0; i < 100; ++i) {
            const KoGeMatrix3d m = randomAffine(random, size);
            KoGeMatrix3d inv;
            ASSERT_EQ(m.inverse(inv), Tarn::eOk);
            const KoGePoint3d p = random.point(size);
            const KoGePoint3d back = inv * (m * p);
            // The error grows with the condition of the matrix; these are at most moderately conditioned.
            EXPECT_LT(back.distanceTo(p), 1e-9 * (size + 1.0)) << size;
            EXPECT_NEAR(m.det() * inv.det(), 1.0, 1e-9);
            EXPECT_TRUE((m * inv).isEqualTo(KoGeMatrix3d::kIdentity, KoGeTol(1e-9 * size, 1e-9)));
        }
    }
}

TEST(KoGeMatrix3d, SingularMatricesFailWithoutChange)
{
    KoGeMatrix3d flat;
    flat.entry[2][2] = 0.0; // projects onto XY
    KoGeMatrix3d copy = flat;
    EXPECT_EQ(copy.invert(), Tarn::eDegenerateGeometry);
    EXPECT_TRUE(copy.isEqualTo(flat, KoGeTol(0, 0)));
    // This overload returns the matrix itself and has no status to give, so a singular matrix
    // yields the identity. Callers that must notice the failure need the overload with a result
    // argument.
    EXPECT_TRUE(flat.inverse().isEqualTo(KoGeMatrix3d::kIdentity, KoGeTol(0, 0)));
    EXPECT_TRUE(flat.isSingular());
    EXPECT_EQ(flat.det(), 0.0);

    KoGeMatrix3d nearly;
    // The determinant is 1e-14: invertible by the default tolerance, but refused when 1e-10 is
    // passed. Each call works on a temporary copy, so the first inversion does not affect the
    // second.
    nearly.entry[2][2] = 1e-14;
    EXPECT_EQ(KoGeMatrix3d(nearly).invert(), Tarn::eOk);
    EXPECT_EQ(KoGeMatrix3d(nearly).invert(1e-10), Tarn::eDegenerateGeometry);

    KoGeMatrix3d bad;
    bad.entry[0][0] = std::nan("");
    EXPECT_EQ(bad.invert(), Tarn::eDegenerateGeometry);

    KoGeMatrix3d result;
    // The source frame names the X axis twice, so it spans just a plane and no matrix can carry it
    // onto a full frame.
    EXPECT_EQ(result.setToAlignCoordSys(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis, KoGeVector3d::kXAxis,
                                        KoGeVector3d::kZAxis, KoGePoint3d::kOrigin, KoGeVector3d::kXAxis,
                                        KoGeVector3d::kYAxis, KoGeVector3d::kZAxis),
              Tarn::eDegenerateGeometry);
}

TEST(KoGeMatrix3d, RotationKeepsLengthsAndTheCenter)
{
    kodb::test::RandomGeometry random(5);
    for (double size : {1e-3, 1e6}) {
        for (int i = 0; i < 100; ++i) {
            const KoGePoint3d center = random.point(size);
            const KoGeVector3d axis = random.unitVector();
            const double angle = random.number(pi);
            // The axis is passed at length 3 to show that it need not be a unit vector.
            const KoGeMatrix3d m = KoGeMatrix3d::rotation(angle, axis * 3.0, center);
            // The limit is 1e-14 of the size, or 1e-8 at 1e6, which leaves room for rounding of
            // the coordinates and little else.
            EXPECT_TRUE((m * center).isEqualTo(center, KoGeTol(1e-15 * size * 10, 0)));
            EXPECT_TRUE(m.isUniScaledOrtho());
            EXPECT_FALSE(m.isMirroring());
            EXPECT_NEAR(m.det(), 1.0, 1e-12);
            const KoGePoint3d p = random.point(size);
            const KoGePoint3d q = m * p;
            EXPECT_NEAR(q.distanceTo(center), p.distanceTo(center), 1e-9 * size);
            // The turn is seen about the axis.
            const KoGeVector3d from = (p - center).orthoProject(axis), to = (q - center).orthoProject(axis);
            // Close to the axis the arm is so short that rounding would dominate its direction, so
            // those points are left out.
            if (from.length() > 1e-3 * size) {
                const double seen = from.angleTo(to, axis);
                // The two angles may differ by whole turns: -1 and 5.283 are the same rotation.
                // The remainder takes such turns out before comparing.
                EXPECT_NEAR(std::remainder(seen - angle, 2.0 * pi), 0.0, 1e-7);
            }
        }
    }
    // With no axis to turn about, the result is the identity.
    EXPECT_TRUE(KoGeMatrix3d::rotation(1.0, KoGeVector3d()).isEqualTo(KoGeMatrix3d::kIdentity, KoGeTol(0, 0)));
}

TEST(KoGeMatrix3d, OrthogonalityTests)
{
    // Each row gives a scale and the answers expected once it has been rotated. An odd number of
    // negative factors mirrors, and a zero factor leaves a column without direction, so the matrix
    // is not orthogonal even up to scale.
    struct Case
    {
        KoGeScale3d scale;
        bool scaledOrtho;
        bool uniScaledOrtho;
        bool mirroring;
    };
    for (const Case& c : {Case{{2, 2, 2}, true, true, false}, Case{{2, 2, -2}, true, true, true},
                          Case{{1, 2, 3}, true, false, false}, Case{{1, 1, 0}, false, false, false}}) {
        KoGeMatrix3d m;
        c.scale.getMatrix(m);
        // The rotation fills the off-diagonal entries, so the tests cannot pass by looking for a
        // diagonal matrix.
        m = KoGeMatrix3d::rotation(0.7, KoGeVector3d(1, 2, 3)) * m;
        EXPECT_EQ(m.isScaledOrtho(), c.scaledOrtho) << c.scale.sx << c.scale.sy << c.scale.sz;
        EXPECT_EQ(m.isUniScaledOrtho(), c.uniScaledOrtho);
        EXPECT_EQ(m.isMirroring(), c.mirroring);
    }
    KoGeMatrix3d sheared;
    // The second column becomes (0.5, 1, 0), no longer perpendicular to the first.
    sheared.entry[0][1] = 0.5;
    EXPECT_FALSE(sheared.isScaledOrtho());
    KoGeMatrix3d perspective;
    // A nonzero entry in the bottom row makes the matrix a perspective, which fails even though
    // its linear part is the identity.
    perspective.entry[3][2] = 1.0;
    EXPECT_FALSE(perspective.isUniScaledOrtho());
    EXPECT_DOUBLE_EQ(KoGeMatrix3d::scaling(-3.0).scale(), 3.0);
}

TEST(KoGeMatrix3d, CoordinateSystemsAndPlanes)
{
    kodb::test::RandomGeometry random(11);
    for (int i = 0; i < 100; ++i) {
        const KoGeVector3d n = random.unitVector();
        // One call gets a normal of length 2.5 and the other a unit normal; they must still be
        // inverses, so planeToWorld has to normalize its input.
        const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(n * 2.5);
        const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(n);
        EXPECT_TRUE((toWorld * toPlane).isEqualTo(KoGeMatrix3d::kIdentity, KoGeTol(1e-14, 1e-14)));
        EXPECT_TRUE((toWorld * KoGeVector3d::kZAxis).isEqualTo(n, KoGeTol(1e-15, 1e-15)));

        // Aligning two random frames carries coordinates in one to the same coordinates in the other.
        const KoGePoint3d o1 = random.point(1e6), o2 = random.point(1e6);
        const KoGeVector3d x1 = random.vector(1), y1 = random.vector(1), z1 = random.vector(1);
        const KoGeVector3d x2 = random.vector(1), y2 = random.vector(1), z2 = random.vector(1);
        KoGeMatrix3d align;
        // The triple product is the volume spanned by the source axes. A frame that is nearly flat
        // is skipped, since mapping out of it would magnify rounding beyond the limit used below.
        // The target frame needs no such check, as it is never inverted.
        if (std::fabs(x1.crossProduct(y1).dotProduct(z1)) < 0.05)
            continue;
        ASSERT_EQ(align.setToAlignCoordSys(o1, x1, y1, z1, o2, x2, y2, z2), Tarn::eOk);
        const double a = random.number(5), b = random.number(5), c = random.number(5);
        // The same a, b and c are laid out along each set of axes, so the aligned first point must
        // meet the second.
        const KoGePoint3d from = o1 + x1 * a + y1 * b + z1 * c, to = o2 + x2 * a + y2 * b + z2 * c;
        EXPECT_LT((align * from).distanceTo(to), 1e-6);
    }
    EXPECT_TRUE(KoGeMatrix3d::planeToWorld(KoGeVector3d()).isEqualTo(KoGeMatrix3d::kIdentity, KoGeTol(0, 0)));
}

TEST(KoGeMatrix3d, MirrorAndProjectionMatrices)
{
    const KoGePlane plane(KoGePoint3d(0, 0, 2), KoGeVector3d(0, 0, 1));
    const KoGeMatrix3d mirror = KoGeMatrix3d::mirroring(plane);
    // Mirroring in z = 2 sends 5 to 2 * 2 - 5 = -1. Mirroring through a point p likewise gives 2p
    // - q, so the origin goes to (2, 2, 2).
    EXPECT_TRUE((mirror * KoGePoint3d(1, 2, 5)).isEqualTo({1, 2, -1}));
    EXPECT_TRUE(mirror.isMirroring());
    EXPECT_TRUE((KoGeMatrix3d::mirroring(KoGePoint3d(1, 1, 1)) * KoGePoint3d(0, 0, 0)).isEqualTo({2, 2, 2}));

    KoGeMatrix3d projection;
    ASSERT_EQ(projection.setToProjection(plane, KoGeVector3d(1, 0, 1)), Tarn::eOk);
    // From z = 5 to the plane z = 2 takes -3 steps of (1, 0, 1), giving (-3, 0, 2). The matrix and
    // the point's own project method must agree on this.
    EXPECT_TRUE((projection * KoGePoint3d(0, 0, 5)).isEqualTo({-3, 0, 2}));
    KoGePoint3d projected;
    ASSERT_EQ(KoGePoint3d(0, 0, 5).project(plane, KoGeVector3d(1, 0, 1), projected), Tarn::eOk);
    EXPECT_TRUE(projected.isEqualTo({-3, 0, 2}));
    // The direction (1, 1, 0) runs parallel to the plane and never reaches it. This is reported as
    // invalid input, not as degenerate geometry.
    EXPECT_EQ(projection.setToProjection(plane, KoGeVector3d(1, 1, 0)), Tarn::eInvalidInput);
    EXPECT_EQ(KoGePoint3d().project(plane, KoGeVector3d(1, 1, 0), projected), Tarn::eInvalidInput);

    // A perspective divides by the weight.
    KoGeMatrix3d perspective;
    // These two entries make the weight equal to z, so (2, 4, 2) is divided by 2.
    perspective.entry[3][2] = 1.0;
    perspective.entry[3][3] = 0.0;
    EXPECT_TRUE((perspective * KoGePoint3d(2, 4, 2)).isEqualTo({1, 2, 1}));
}

// A planar entity keeps 2D points together with a normal and an elevation. convertToLocal must
// find the new normal, the new elevation and a 2D matrix that together place each point where the
// full 3D transform puts it.
TEST(KoGeMatrix3d, ConvertToLocal)
{
    kodb::test::RandomGeometry random(13);
    for (int i = 0; i < 50; ++i) {
        KoGeVector3d normal = random.unitVector();
        double elevation = random.number(100);
        const KoGeMatrix3d m = randomAffine(random, 100);
        const KoGeMatrix3d oldToWorld =
            KoGeMatrix3d::planeToWorld(normal) * KoGeMatrix3d::translation({0, 0, elevation});
        const KoGePoint2d p(random.number(10), random.number(10));
        // The expected position is taken the long way, from plane to world and then through m.
        const KoGePoint3d world = m * (oldToWorld * KoGePoint3d(p.x, p.y, 0));

        KoGeMatrix2d local;
        // convertToLocal overwrites its normal and elevation, so it works on copies.
        KoGeVector3d newNormal = normal;
        double newElevation = elevation;
        // A matrix that nearly flattens space would leave the transformed plane poorly defined.
        if (std::fabs(m.det()) < 1e-3)
            continue;
        ASSERT_EQ(m.convertToLocal(newNormal, newElevation, local), Tarn::eOk);
        const KoGePoint2d q = local * p;
        // Rebuilding from the new normal, elevation and 2D point has to reach the same world
        // position. Any turn or shear within the plane must therefore be carried by the 2D matrix.
        const KoGePoint3d rebuilt = KoGeMatrix3d::planeToWorld(newNormal) * KoGePoint3d(q.x, q.y, newElevation);
        EXPECT_LT(rebuilt.distanceTo(world), 1e-9 * (1.0 + world.asVector().length()));
        EXPECT_NEAR(newNormal.length(), 1.0, 1e-12);
    }
    KoGeVector3d zero;
    double elevation = 0.0;
    KoGeMatrix2d local;
    EXPECT_EQ(KoGeMatrix3d().convertToLocal(zero, elevation, local), Tarn::eDegenerateGeometry);
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    EXPECT_EQ(KoGeMatrix3d::scaling(0.0).convertToLocal(normal, elevation, local), Tarn::eDegenerateGeometry);
    // A failed call leaves the caller's normal as it was.
    EXPECT_TRUE(normal.isEqualTo(KoGeVector3d::kZAxis));
}

// The lengths of the matrix columns give the size of each factor but not its sign. A mirror in X
// followed by a half turn about Y looks the same as a mirror in Z, so an odd number of negative
// factors is reported as a negative Z. An even number amounts to a rotation: (-2, -3, 4) comes
// back as (2, 3, 4).
TEST(KoGeScale3d, ExtractScaleKeepsTheMirrorInZ)
{
    struct Case
    {
        KoGeScale3d applied;
        KoGeScale3d extracted;
    };
    for (const Case& c : {Case{{2, 3, 4}, {2, 3, 4}}, Case{{-2, 3, 4}, {2, 3, -4}}, Case{{2, -3, 4}, {2, 3, -4}},
                          Case{{-2, -3, 4}, {2, 3, 4}}, Case{{2, 3, -4}, {2, 3, -4}}}) {
        KoGeMatrix3d m;
        c.applied.getMatrix(m);
        // The scale is applied first, so it lengthens the columns of the rotation and can be read
        // back from them. The translation must not disturb it.
        m = KoGeMatrix3d::translation({5, 6, 7}) * KoGeMatrix3d::rotation(1.1, KoGeVector3d(1, -1, 2)) * m;
        KoGeScale3d s;
        s.extractScale(m);
        EXPECT_TRUE(s.isEqualTo(c.extracted, KoGeTol(1e-12, 1e-12)))
            << c.applied.sx << " " << c.applied.sy << " " << c.applied.sz << " gave " << s.sx << " " << s.sy << " "
            << s.sz;
        KoGeMatrix3d stripped = m;
        KoGeScale3d removed;
        // removeScale reports the scale and also divides it out of the matrix it is given. What
        // remains has unit columns and the same translation.
        removed.removeScale(stripped);
        EXPECT_TRUE(removed.isEqualTo(c.extracted, KoGeTol(1e-12, 1e-12)));
        EXPECT_TRUE(stripped.isUniScaledOrtho());
        EXPECT_NEAR(std::fabs(stripped.det()), 1.0, 1e-12);
        EXPECT_TRUE(stripped.translation().isEqualTo({5, 6, 7}));
    }
    KoGeScale3d zero(0.0, 1.0, 1.0);
    // A zero factor has no reciprocal.
    EXPECT_EQ(zero.invert(), Tarn::eDegenerateGeometry);
    EXPECT_TRUE(KoGeScale3d(2.0).isProportional());
    EXPECT_FALSE(KoGeScale3d(2.0, 2.0, 2.1).isProportional());
}

TEST(KoGeMatrix2d, InverseRotationAndMirror)
{
    kodb::test::RandomGeometry random(17);
    for (int i = 0; i < 100; ++i) {
        KoGeMatrix2d m;
        // The loop covers the two upper rows including the translation column, leaving the bottom
        // row as in the identity.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                m.entry[r][c] = random.number(3);
        KoGeMatrix2d inv;
        if (std::fabs(m.det()) < 1e-2)
            continue;
        ASSERT_EQ(m.inverse(inv), Tarn::eOk);
        EXPECT_TRUE((m * inv).isEqualTo(KoGeMatrix2d::kIdentity, KoGeTol(1e-10, 1e-10)));
    }
    KoGeMatrix2d flat;
    flat.entry[1][1] = 0.0;
    EXPECT_EQ(flat.invert(), Tarn::eDegenerateGeometry);

    const KoGeMatrix2d turn = KoGeMatrix2d::rotation(pi / 2, KoGePoint2d(1, 1));
    // The point lies 1 to the right of the center (1, 1), and a quarter turn puts it 1 above, at
    // (1, 2).
    EXPECT_TRUE((turn * KoGePoint2d(2, 1)).isEqualTo({1, 2}));
    const KoGeMatrix2d mirror = KoGeMatrix2d::mirroring(KoGePoint2d(0, 1), KoGeVector2d(1, 1));
    // The mirror line is y = x + 1, which sends (x, y) to (y - 1, x + 1) and so the origin to (-1,
    // 1).
    EXPECT_TRUE((mirror * KoGePoint2d(0, 0)).isEqualTo({-1, 1}));
    EXPECT_TRUE(mirror.isMirroring());
    KoGeScale2d s;
    s.extractScale(mirror);
    EXPECT_NEAR(s.sx, 1.0, 1e-15);
    // In 2D the sign of a mirror is carried by the Y factor.
    EXPECT_NEAR(s.sy, -1.0, 1e-15);
}

TEST(KoGePlane, ConstructionAndQueries)
{
    KoGePlane plane;
    EXPECT_EQ(plane.set(KoGePoint3d(1, 2, 3), KoGeVector3d()), Tarn::eDegenerateGeometry);
    // The three points lie on one line and so fix no plane.
    EXPECT_EQ(plane.set(KoGePoint3d(), KoGePoint3d(1, 1, 1), KoGePoint3d(2, 2, 2)), Tarn::eDegenerateGeometry);
    // After both failures the plane still has its default normal.
    EXPECT_TRUE(plane.normal().isEqualTo(KoGeVector3d::kZAxis));

    ASSERT_EQ(plane.set(1, 1, 0, -2), Tarn::eOk); // x + y = 2
    EXPECT_TRUE(plane.isOn(KoGePoint3d(2, 0, 7)));
    double a, b, c, d;
    plane.getCoefficients(a, b, c, d);
    // The coefficients are scaled to a unit normal, so -2 becomes -2 / sqrt(2). In that form d is
    // also the signed distance from the plane to the origin.
    EXPECT_NEAR(d, -std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(plane.signedDistanceTo(KoGePoint3d(0, 0, 0)), -std::sqrt(2.0), 1e-15);

    kodb::test::RandomGeometry random(19);
    for (int i = 0; i < 100; ++i) {
        const KoGePlane p(random.point(1e6), random.point(1e6), random.point(1e6));
        const KoGePoint3d q = random.point(1e6);
        const KoGePoint3d foot = p.closestPointTo(q);
        EXPECT_TRUE(p.isOn(foot, KoGeTol(1e-6, 1e-6)));
        EXPECT_NEAR(foot.distanceTo(q), p.distanceTo(q), 1e-6);
        // Plane parameters are defined for points on the plane, so the foot is used and not q.
        // Going to parameters and back must return it, and the conversion through a 2D point must
        // do the same.
        EXPECT_TRUE(p.evalPoint(p.paramOf(foot)).isEqualTo(foot, KoGeTol(1e-6, 0)));
        EXPECT_TRUE(KoGePoint3d(p, foot.convert2d(p)).isEqualTo(foot, KoGeTol(1e-6, 0)));
    }

    KoGePlane moved(KoGePoint3d(), KoGeVector3d::kZAxis);
    // A quarter turn about X carries Z to -Y, so the plane now stands upright and contains the X
    // and Z axes.
    ASSERT_EQ(moved.transformBy(KoGeMatrix3d::rotation(pi / 2, KoGeVector3d::kXAxis)), Tarn::eOk);
    EXPECT_TRUE(moved.normal().isEqualTo({0, -1, 0}));
    KoGeMatrix3d flatten;
    flatten.entry[2][2] = 0.0;
    // Flattening z reduces the upright plane to a line, which has no normal. The plane must then
    // keep the normal it had.
    EXPECT_EQ(moved.transformBy(flatten), Tarn::eDegenerateGeometry);
    EXPECT_TRUE(moved.normal().isEqualTo({0, -1, 0}));
    EXPECT_TRUE(moved.reverseNormal().normal().isEqualTo({0, 1, 0}));
}

TEST(KoGeInterval, BoundsAndSets)
{
    // The bounds are given in reverse and must be sorted to 1 and 3.
    const KoGeInterval a(3.0, 1.0);
    EXPECT_EQ(a.lowerBound(), 1.0);
    EXPECT_EQ(a.length(), 2.0);
    EXPECT_TRUE(a.contains(3.0 + 1e-13));
    EXPECT_FALSE(a.contains(3.1));
    // An interval without bounds has no length, and -1 stands for that.
    EXPECT_EQ(KoGeInterval().length(), -1.0);
    EXPECT_TRUE(KoGeInterval().contains(1e300));
    // The flag true puts the single bound at the top; false, used further down, puts it at the
    // bottom.
    EXPECT_TRUE(KoGeInterval(true, 5.0).contains(-1e300));
    EXPECT_FALSE(KoGeInterval(true, 5.0).contains(6.0));

    KoGeInterval common;
    ASSERT_TRUE(a.intersectWith(KoGeInterval(2.0, 10.0), common));
    EXPECT_EQ(common, KoGeInterval(2.0, 3.0));
    EXPECT_FALSE(a.intersectWith(KoGeInterval(4.0, 5.0), common));
    ASSERT_TRUE(a.intersectWith(KoGeInterval(false, 2.5), common)); // bounded below only
    EXPECT_EQ(common, KoGeInterval(2.5, 3.0));

    KoGeInterval left, right;
    // The result counts the pieces left over: a cut inside leaves two, one that covers the
    // interval leaves none, and one that misses it leaves one.
    EXPECT_EQ(KoGeInterval(0.0, 10.0).subtract(KoGeInterval(2.0, 3.0), left, right), 2);
    EXPECT_EQ(left, KoGeInterval(0.0, 2.0));
    EXPECT_EQ(right, KoGeInterval(3.0, 10.0));
    EXPECT_EQ(KoGeInterval(0.0, 10.0).subtract(KoGeInterval(-1.0, 11.0), left, right), 0);
    EXPECT_EQ(KoGeInterval(0.0, 10.0).subtract(KoGeInterval(20.0, 30.0), left, right), 1);

    double value = 7.0 * pi;
    // Three periods of 2 pi are taken from 7 pi, and the value is replaced by pi.
    ASSERT_TRUE(KoGeInterval(0.0, 2.0 * pi).isPeriodicallyOn(2.0 * pi, value));
    EXPECT_NEAR(value, pi, 1e-12);
    value = 1.0;
    EXPECT_FALSE(KoGeInterval(0.0, 1.0).isPeriodicallyOn(0.0, value));
    value = 0.5;
    // Whole periods take 0.5 to -0.5 or 1.5, never into 0 to 0.1. The call fails and must leave
    // the value untouched.
    EXPECT_FALSE(KoGeInterval(0.0, 0.1).isPeriodicallyOn(1.0, value));
    EXPECT_EQ(value, 0.5);
}

} // namespace
