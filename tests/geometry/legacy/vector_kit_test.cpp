/*
 * Pins down the small angle, vector, plane, line and matrix helpers on inputs that can be worked
 * out by hand, together with their status codes and their behaviour on degenerate input. Results
 * that must come out exact are compared exactly, and the others within a tolerance. Many checks
 * sit just either side of a limit, so a changed tolerance or comparison shows up here. Some tests
 * reuse or edit one output or matrix from call to call, so the order of their lines matters.
 */
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/geometry/legacy/numeric_tests.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

TEST(LegacyVectorKit, AnglesAndAxes)
{
    EXPECT_EQ(tarn_atan2(0.0, -1.0), pi);
    // The standard atan2 gives -pi for a negative zero; here the sign of zero must not matter.
    EXPECT_EQ(tarn_atan2(-0.0, -1.0), pi);
    EXPECT_EQ(tarn_atan2(0.0, 0.0), 0.0);
    EXPECT_EQ(tarn_atan2(-2.0, 0.0), -pi / 2);
    EXPECT_NEAR(fixangle(-0.5), 2 * pi - 0.5, 1e-15);
    EXPECT_EQ(fixangle(2 * pi), 0.0);
    // Near 1e300 neighbouring doubles are far more than a turn apart, so no meaningful angle is
    // left and 0 is returned.
    EXPECT_EQ(fixangle(1e300), 0.0);
    EXPECT_NEAR(angle(0, 0, 0, -1), 1.5 * pi, 1e-15);

    // A normal and the x axis expected for it.
    struct Case
    {
        double n[3];
        double axis[3];
    };
    // Scales (0.01, 0, 1) to unit length, since 1 + 0.01² = 1.0001.
    const double s = 1.0 / std::sqrt(1.0001);
    // The axis comes from crossing world Y with a normal close to Z, and world Z with any other.
    // The limit lies between the last two cases: 0.01 still gives an axis near X, while 0.02 jumps
    // to Y.
    for (const Case& c :
         {Case{{0, 0, 1}, {1, 0, 0}}, Case{{0.01, 0, 1}, {s, 0, -0.01 * s}}, Case{{0.02, 0, 1}, {0, 1, 0}}}) {
        double out[3];
        ASSERT_EQ(arbaxis(out, c.n), 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], c.axis[k], 1e-12) << c.n[0];
    }
    const double zero[3] = {0, 0, 0};
    double untouched[3] = {7, 7, 7};
    // A zero normal has no axis: the call fails and leaves the output as it was.
    EXPECT_EQ(arbaxis(untouched, zero), -1);
    EXPECT_EQ(untouched[0], 7.0);

    const double up[3] = {0, 0, 1}, tilted[3] = {0.001, 0, 1};
    EXPECT_TRUE(sameplane(up, up));
    EXPECT_FALSE(sameplane(up, tilted));
}

TEST(LegacyVectorKit, ToleranceRules)
{
    EXPECT_TRUE(fuzzeq(1.0, 1.0 + 1e-11));
    // The tolerance is relative, so next to zero even the smallest difference counts.
    EXPECT_FALSE(fuzzeq(0.0, 1e-300));
    EXPECT_FALSE(fuzzeq(1.0, 1.0 + 1e-9));

    const double a[2] = {0, 0}, b[2] = {1, 0};
    const double nearA[2] = {1e-4, 0}, middle[2] = {0.5, 0.1}, beyond[2] = {3, 0};
    // The result is 3 at the first end, 1 along the segment and 4 beyond it. The point is 1e-4
    // from the end and still counts as being there, although the tolerance passed is 1e-6.
    EXPECT_EQ(g_pils(nearA, a, b, 1e-6), 3);
    // The point is 0.1 off the line and still accepted: its position along the segment decides.
    EXPECT_EQ(g_pils(middle, a, b, 1e-6), 1);
    EXPECT_EQ(g_pils(beyond, a, b, 1e-6), 4);

    // The arc from 6.0 to 0.5 passes through zero, so 0.1 lies on it and 3.0 does not.
    EXPECT_TRUE(onarc(0.1, 6.0, 0.5, 0));
    EXPECT_FALSE(onarc(3.0, 6.0, 0.5, 0));
    EXPECT_TRUE(onarc(1.0, 0.5, 2.0));
    EXPECT_TRUE(onarc(2.0 + 0.5e-6, 0.5, 2.0));
    EXPECT_FALSE(onarc(2.0 + 0.5e-6, 0.5, 2.0, 4.0)); // a large radius narrows the tolerance

    const double e1[2][3] = {{0, 0, 0}, {1, 1, 0}}, e2[2][3] = {{1, 0, 5}, {2, 1, 9}},
                 e3[2][3] = {{1.1, 0, 0}, {2, 1, 0}};
    // Boxes that share only the edge x = 1 overlap, and z is ignored: it is 0 in one and 5 to 9 in
    // the other.
    EXPECT_TRUE(boundingBoxesOverlap(e1, e2));
    EXPECT_FALSE(boundingBoxesOverlap(e1, e3));

    const double p[3] = {1, 2, 3}, q[3] = {1 + 0.9e-6, 2, 3}, r[3] = {1 + 1.1e-6, 2, 3};
    // This tolerance is absolute, and lies between 0.9e-6 and 1.1e-6.
    EXPECT_TRUE(fuzzeqpt(p, q));
    EXPECT_FALSE(fuzzeqpt(p, r));
    // Relative to their size: 1e-11 apart is equal, 1e-9 apart is not.
    const double big[3] = {1e10, 0, 0}, close[3] = {1e10 + 0.1, 0, 0}, apart[3] = {1e10 + 10, 0, 0};
    EXPECT_TRUE(eqv(big, close));
    EXPECT_FALSE(eqv(big, apart));
}

TEST(LegacyVectorKit, PlanesAndLines)
{
    double plane[4];
    const double origin[3] = {0, 0, 2}, tiny[3] = {1e-11, 0, 0}, up[3] = {0, 0, 5};
    EXPECT_EQ(napln(plane, origin, tiny), -1);
    // The normal is scaled to unit length and the fourth value is minus its dot product with the
    // origin point, so points of the plane satisfy n · p + d = 0.
    ASSERT_EQ(napln(plane, origin, up), 0);
    EXPECT_EQ(plane[2], 1.0);
    EXPECT_EQ(plane[3], -2.0);
    double hit[3];
    const double start[3] = {1, 1, 0}, along[3] = {0, 0, 1}, flat[3] = {1, 0, 0};
    ASSERT_EQ(lpint(hit, start, along, plane), 0);
    EXPECT_EQ(hit[2], 2.0);
    // A line parallel to the plane never meets it, which the status reports.
    EXPECT_EQ(lpint(hit, start, flat, plane), -1);
    EXPECT_EQ(hit[0], 1.0);

    const double p1[3] = {0, 0, 0}, p2[3] = {1, 0, 0}, p3[3] = {2, 0, 0};
    double normal[3];
    // Points in a row span no plane. The status says so, but the normal is still filled in with
    // the z axis, so a caller that ignores the status has a usable vector.
    EXPECT_EQ(pcross(normal, p1, p2, p3), -1);
    EXPECT_EQ(normal[2], 1.0);
    EXPECT_EQ(hapln(plane, p1, p2, p3), -1);

    lineq l1, l2;
    const double a[2] = {0, 0}, b[2] = {2, 2}, c[2] = {0, 2}, d[2] = {2, 0};
    ASSERT_EQ(g_l2p(a, b, l1), 0);
    ASSERT_EQ(g_l2p(c, d, l2), 0);
    double x, y;
    ASSERT_TRUE(intline(l1, l2, &x, &y));
    EXPECT_NEAR(x, 1.0, 1e-15);
    EXPECT_NEAR(y, 1.0, 1e-15);
    EXPECT_FALSE(intline(l1, l1, &x, &y));
    EXPECT_EQ(g_l2p(a, a, l1), -1);
    double meet[2];
    EXPECT_EQ(g_pilsls2d(a, b, c, d, meet), 1);
    EXPECT_EQ(g_pilsls2d(a, a, c, d, meet), 0);

    const double point[2] = {3, 1};
    double near[3];
    // The foot of the perpendicular would be (3, 0), past the end, so the end (2, 0) is the
    // nearest point.
    g_npls(point, a, d, 1e-12, near);
    EXPECT_EQ(near[0], 2.0);
    EXPECT_EQ(near[1], 0.0);

    const int_ent seg{0, 0, 0, 2, 0};
    EXPECT_EQ(onseg(1.0, 5.0, &seg), 1); // only the longer coordinate is tested
    EXPECT_EQ(onseg(2.5, 0.0, &seg), 0);
    const int_3d_ent ends{0, {0, 0, 0}, {1, 2, 0}};
    double s0, s1, value;
    // The coordinate with the larger extent is chosen, 2 in y against 1 in x, so that a later
    // division by the extent is as well conditioned as it can be.
    EXPECT_TRUE(setup_intz(&ends, 10.0, 20.0, &s0, &s1, &value));
    EXPECT_EQ(s1, 2.0);
    EXPECT_EQ(value, 20.0); // y chosen
    // Equal parameters leave nothing to interpolate over; the result is 0 instead of a division by
    // zero.
    EXPECT_EQ(intz(1.0, 1.0, 5.0, 6.0, 3.0), 0.0);
    EXPECT_EQ(intz(0.0, 2.0, 5.0, 7.0, 1.0), 6.0);
}

TEST(LegacyVectorKit, NearestPointOfALine)
{
    double x, y;
    // With 0 as the flag the line is unbounded, and with 1 the result is held between its ends. A
    // null state is accepted.
    lnear(3, 1, 0, 0, 2, 0, &x, &y, 0, nullptr);
    EXPECT_EQ(x, 3.0);
    EXPECT_EQ(y, 0.0);
    lnear(3, 1, 0, 0, 2, 0, &x, &y, 1, nullptr);
    EXPECT_EQ(x, 2.0);
    lnear(-5, 1, 0, 0, 2, 0, &x, &y, 1, nullptr);
    EXPECT_EQ(x, 0.0);
    kodb::LegacyGeometryState coarse;
    coarse.lengthTolerance = 10.0;
    lnear(3, 1, 0, 0, 2, 0, &x, &y, 0, &coarse);
    EXPECT_EQ(x, 0.0); // shorter than the tolerance: the first end
    // Both ends coincide, so the result is that point and no NaN from dividing by a zero length.
    lnear(3, 1, 1, 1, 1, 1, &x, &y, 0, nullptr);
    EXPECT_EQ(x, 1.0);
    EXPECT_FALSE(std::isnan(y));
}

TEST(LegacyVectorKit, SubtendAndMatrixType)
{
    const double c[2] = {0, 0}, p1[2] = {1, 0}, p2[2] = {0, 1};
    // The last argument picks the direction from p1 to p2: counter-clockwise for 1, and the rest
    // of the turn for 0.
    EXPECT_NEAR(g_subtend(c, p1, p2, 1), pi / 2, 1e-15);
    EXPECT_NEAR(g_subtend(c, p1, p2, 0), 1.5 * pi, 1e-15);
    EXPECT_FALSE(std::isnan(g_subtend(c, c, p2, 1)));

    double m[4][4];
    g_mat_ident(m);
    EXPECT_EQ(g_mat_type(m, 7), 3);
    // The edits add up: the last check sees both this mirrored y and the entry set after it.
    m[1][1] = -1.0;
    EXPECT_EQ(g_mat_type(m, 7), 7);
    m[0][2] = 0.5;
    EXPECT_EQ(g_mat_type(m, 1), 0);

    const double n[3] = {0, 0, 3};
    g_mat_ecs_wcs(n, m);
    EXPECT_EQ(m[0][0], 1.0);
    const double zero[3] = {0, 0, 0};
    // A zero normal must still give numbers.
    g_mat_ecs_wcs(zero, m);
    EXPECT_FALSE(std::isnan(m[0][0]));
    const double down[3] = {0, 0, -2};
    g_mat_ecs_wcs(down, m);
    EXPECT_EQ(m[0][0], -1.0);
    EXPECT_EQ(m[2][2], -1.0);
    // Negating all three axes turns a right-handed system into a left-handed one.
    EXPECT_TRUE(isMirroringMatrix(KoGeMatrix3d::scaling(-1.0)));
}

TEST(LegacyVectorKit, PointBetweenRays)
{
    const KoGePoint3d apex, p1(1, 0.1, 0), p2(1, -0.3, 0);
    const KoGeVector3d normal(0, 0, 1);
    // The rays stand at about 6° and -17°. The narrow sector between them is meant, although going
    // counter-clockwise from p1 to p2 would sweep the wide one.
    EXPECT_TRUE(kodbIsPointBetweenRays(apex, p1, p2, KoGePoint3d(1, 0, 0), normal));
    EXPECT_FALSE(kodbIsPointBetweenRays(apex, p1, p2, KoGePoint3d(-1, 0, 0), normal));
    // A point on a ray counts as between.
    EXPECT_TRUE(kodbIsPointBetweenRays(apex, p1, p2, KoGePoint3d(1, 0.1, 0), normal));
    // A ray needs a direction, so a ray point equal to the apex gives false.
    EXPECT_FALSE(kodbIsPointBetweenRays(apex, apex, p2, KoGePoint3d(1, 0, 0), normal));
    // Rays that do not span zero.
    EXPECT_TRUE(
        kodbIsPointBetweenRays(apex, KoGePoint3d(1, 1, 0), KoGePoint3d(-1, 1, 0), KoGePoint3d(0, 1, 0), normal));
    EXPECT_FALSE(
        kodbIsPointBetweenRays(apex, KoGePoint3d(1, 1, 0), KoGePoint3d(-1, 1, 0), KoGePoint3d(0, -1, 0), normal));
}

TEST(LegacyNumericTests, ExactOneAndToleranceBox)
{
    const double one = 1.0, minusOne = -1.0, next = std::nextafter(1.0, 2.0), zero = 0.0, nan = std::nan("");
    EXPECT_EQ(isExactlyOne(&one), 1);
    for (const double* v : {&minusOne, &next, &zero, &nan})
        EXPECT_EQ(isExactlyOne(v), 0);
    const double small[3] = {1e-11, -1e-11, 0}, tall[3] = {0, 0, 2e-10}, odd[3] = {std::nan(""), 0, 0};
    EXPECT_TRUE(vecWithinTol(small, 1e-10));
    EXPECT_FALSE(vecWithinTol(tall, 1e-10));
    // Comparisons with NaN are false, and a component is refused only when it is found to exceed
    // the tolerance, so NaN passes.
    EXPECT_TRUE(vecWithinTol(odd, 1e-10));
    EXPECT_FALSE(vecWithinTol(small, -1.0));
}

TEST(LegacyNumericTests, RelativeEqualityAndAngleOrder)
{
    EXPECT_TRUE(kodb::isRelativelyEqual(0.0, 0.0));
    EXPECT_EQ(kodb::fuzzySignEq(1.0, 1.0 + 1e-12), 0);
    // The sign is that of the first value compared with the second, once they differ by more than
    // the tolerance.
    EXPECT_EQ(kodb::fuzzySignEq(1.0, 1.001), -1);
    EXPECT_TRUE(kodb::isPointBetween(KoGePoint3d(1, 1, 0), KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0)));
    EXPECT_FALSE(kodb::isPointBetween(KoGePoint3d(3, 1, 0), KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0)));

    const double degree = pi / 180.0;
    double angles[] = {10 * degree, 350 * degree};
    // The order is that met along the arc, not the numeric one: starting at 340°, 350° comes
    // before 10°.
    kodb::sortAnglesAlongArc(angles, 2, 340 * degree, 20 * degree);
    EXPECT_NEAR(angles[0], 350 * degree, 1e-12);
    EXPECT_NEAR(angles[1], 10 * degree, 1e-12);

    // An angle far below the start is raised at once, not a turn at a time.
    double far[] = {-1e15, 0.5};
    kodb::sortAnglesAlongArc(far, 2, 6.0, 1.0);
    EXPECT_GE(far[0], 0.0);
    EXPECT_LT(far[1], 2 * pi);
    // NaN is the one value unequal to itself, so this holds only if the call returns, and returns
    // NaN.
    EXPECT_EQ(kodb::raiseToAtLeast(std::nan(""), 1.0) != kodb::raiseToAtLeast(std::nan(""), 1.0), true);
}

} // namespace
