/*
 * Runs the planar circle, line and conic intersections, the crossing of lines in space and the
 * conversions between bulges and arcs on inputs with known answers. Some routines write to an
 * array of the caller, while intcirc and intconic leave their points in the working legacy state,
 * where found() reads them. The arc filter works on that same state in place, so it needs a fresh
 * intersection before each use. Random cases run from fixed seeds and are checked against the
 * defining equations, not against stored results.
 */
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/legacy/bulge_arcs.h>
#include <kodb/geometry/legacy/intersections.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double pi = std::numbers::pi;

// Returns a reference to the shared result array, not a copy: row is the point, column is x or y.
// The next intersection overwrites what it shows, so read the points before calling again.
const double (&found())[2][2]
{
    return kodb::workingLegacyState().intersection;
}

TEST(LegacyIntersections, CirclesInTheirOrder)
{
    // Touching circles give one point, not the same point twice: the centres are 2 apart and the
    // radii add up to 2.
    ASSERT_EQ(intcirc(0, 0, 1, 2, 0, 1), 1);
    EXPECT_NEAR(found()[0][0], 1.0, 1e-12);
    EXPECT_NEAR(found()[0][1], 0.0, 1e-12);

    // Centres 1 apart with unit radii cross at x = 0.5, y = ±sqrt(1 - 0.25). The order is part of
    // the contract: here the point with positive y comes first.
    ASSERT_EQ(intcirc(0, 0, 1, 1, 0, 1), 2);
    EXPECT_NEAR(found()[0][0], 0.5, 1e-12);
    EXPECT_NEAR(found()[0][1], std::sqrt(3.0) / 2, 1e-12);
    EXPECT_NEAR(found()[1][1], -std::sqrt(3.0) / 2, 1e-12);

    EXPECT_EQ(intcirc(0, 0, 1, 5, 0, 1), 0);      // apart
    EXPECT_EQ(intcirc(3, 3, 1, 3, 3, 2), 0);      // concentric
    EXPECT_EQ(intcirc(3, 3, 0, 3, 3, 0), 0);      // no radius
    EXPECT_EQ(intcirc(0, 0, 0, 0, 0, 1e-300), 0); // no division by a zero offset

    // Found points lie on both circles, near the origin and far from it.
    std::mt19937 engine(5);
    for (double size : {1e-3, 1.0, 1e6}) {
        std::uniform_real_distribution<double> coordinate(-size, size), radius(0.3 * size, size);
        for (int i = 0; i < 200; ++i) {
            const double x1 = coordinate(engine), y1 = coordinate(engine), r1 = radius(engine);
            const double x2 = coordinate(engine), y2 = coordinate(engine), r2 = radius(engine);
            const int n = intcirc(x1, y1, r1, x2, y2, r2);
            const double d = std::hypot(x2 - x1, y2 - y1);
            // Only clear misses must give 0. The margins leave out nearly touching circles, where
            // rounding may decide: for radii 1 and 0.5 the count is checked below a distance of
            // 0.4995 or above 1.5015.
            if (d < std::fabs(r1 - r2) * 0.999 || d > (r1 + r2) * 1.001) {
                EXPECT_EQ(n, 0);
            }
            for (int k = 0; k < n; ++k) {
                // The tolerance grows with the size of the figure, since the rounding error of the
                // coordinates does too.
                EXPECT_NEAR(std::hypot(found()[k][0] - x1, found()[k][1] - y1), r1, 1e-9 * size);
                EXPECT_NEAR(std::hypot(found()[k][0] - x2, found()[k][1] - y2), r2, 1e-9 * size);
            }
        }
    }
}

TEST(LegacyIntersections, LinesWithCirclesAndConics)
{
    double out[2][3];
    // A line is held as a, b, c of ax + by + c = 0. The circle of g_2pilc is centred on the
    // origin, so only its radius is passed, and y = 0.5 meets the unit circle at x = ±sqrt(0.75).
    const lineq horizontal = {0, 1, -0.5}; // y = 0.5
    ASSERT_EQ(g_2pilc(horizontal, 1.0, out), 2);
    EXPECT_NEAR(std::fabs(out[0][0]), std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(out[0][0], -out[1][0], 1e-12);
    const lineq touching = {0, 1, -1};
    EXPECT_EQ(g_2pilc(touching, 1.0, out), 1);
    EXPECT_NEAR(out[0][1], 1.0, 1e-12);
    const lineq missing = {0, 1, -2};
    EXPECT_EQ(g_2pilc(missing, 1.0, out), 0);

    // An ellipse x²/4 + y² = 1 about (1, 2), shifted to its centre and back, against random lines.
    const quadeq ellipse = {0.25, 0, 1, -0.5, -4, 0.25 + 4 - 1};
    std::mt19937 engine(9);
    std::uniform_real_distribution<double> any(-3, 3);
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        lineq l;
        const double p[2] = {1 + any(engine) / 2, 2 + any(engine) / 4}, q[2] = {any(engine), any(engine)};
        // Two points that coincide define no line; such a draw is skipped.
        if (g_l2p(p, q, l) != 0)
            continue;
        const int n = g2pilc(l, ellipse, out);
        ASSERT_GE(n, 1); // p lies inside the ellipse
        for (int k = 0; k < n; ++k) {
            const double x = out[k][0], y = out[k][1];
            // The line's coefficients need not be normalised, so the allowed residue is scaled by
            // their size.
            EXPECT_NEAR(l[0] * x + l[1] * y + l[2], 0.0, 1e-9 * (std::fabs(l[0]) + std::fabs(l[1]) + 1));
            // The coefficients stand with x² first, y² at index 2, then x, y and the constant.
            // Index 1 is zero for this ellipse and is left out of the sum.
            EXPECT_NEAR(ellipse[0] * x * x + ellipse[2] * y * y + ellipse[3] * x + ellipse[4] * y + ellipse[5], 0.0,
                        1e-9);
            ++hits;
        }
        // intconic takes the same conic and line in the opposite order and must find the same
        // count and the very same first x, but leaves it in the shared state.
        ASSERT_EQ(intconic(ellipse, l), n);
        EXPECT_EQ(found()[0][0], out[0][0]);
    }
    // Guards against a loop that passes by checking too little: one point per line would give at
    // most 300, so more than 100 lines must have been cut twice.
    EXPECT_GT(hits, 400);

    // A parabola has no centre to shift to; it is used as it stands.
    const quadeq parabola = {1, 0, 0, 0, -1, 0}; // y = x²
    const lineq vertical = {1, 0, -2};           // x = 2
    ASSERT_EQ(g2pilc(vertical, parabola, out), 1);
    EXPECT_NEAR(out[0][1], 4.0, 1e-12);

    double c2[3] = {1, 0, 7};
    // The first circle is centred on the origin and only the second brings a centre. Its third
    // coordinate, 7, is carried into the z of the result.
    ASSERT_EQ(g_2picc(1.0, c2, 1.0, out), 2);
    EXPECT_EQ(out[0][2], 7.0);
    EXPECT_NEAR(out[0][0], 0.5, 1e-12);
}

TEST(LegacyIntersections, KeepsThePointsOnAnArc)
{
    ASSERT_EQ(intcirc(0, 0, 1, 1, 0, 1), 2); // (0.5, ±0.87): angles 60° and 300° about the origin
    // The arc runs counter-clockwise from the fourth argument to the fifth. From 0 to 180° it
    // holds the point at 60° and drops the one at 300°; the return value is the number kept.
    EXPECT_EQ(arcint(2, 0, 0, 0.0, pi), 1);
    EXPECT_GT(found()[0][1], 0.0);
    // Intersect again first, since the filter has already changed the stored points.
    ASSERT_EQ(intcirc(0, 0, 1, 1, 0, 1), 2);
    EXPECT_EQ(arcint(2, 0, 0, pi, 2 * pi - 0.1), 1);
    EXPECT_LT(found()[0][1], 0.0); // the second point took the first's place
    ASSERT_EQ(intcirc(0, 0, 1, 1, 0, 1), 2);
    // An end below the start means the arc passes through zero: from about 286° to 86° it holds
    // both 300° and 60°.
    EXPECT_EQ(arcint(2, 0, 0, 5.0, 1.5), 2); // across zero
    EXPECT_EQ(arcint(0, 0, 0, 0, 1), 0);
}

TEST(LegacyIntersections, LinesInSpace)
{
    double out[3];
    // Rows 0 and 1 are the ends of the first line, rows 2 and 3 those of the second. These two
    // diagonals meet at (1, 1, 1).
    const double crossing[4][3] = {{0, 0, 0}, {2, 2, 2}, {0, 2, 0}, {2, 0, 2}};
    ASSERT_EQ(int3dline(crossing, 1, out), 1);
    EXPECT_NEAR(out[0], 1.0, 1e-12);
    EXPECT_NEAR(out[2], 1.0, 1e-12);
    const double parallel[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    EXPECT_EQ(int3dline(parallel, 0, out), 0);
    // Neither parallel nor crossing: the lines pass each other at a distance of 1 along z.
    const double skew[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1}};
    EXPECT_EQ(int3dline(skew, 0, out), 0);
    // The second line cuts the x axis at 3, past the first one's end at 1. With 0 as second
    // argument the lines are extended and meet; with 1 the point must lie within both segments.
    const double extended[4][3] = {{0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}};
    ASSERT_EQ(int3dline(extended, 0, out), 1);
    EXPECT_NEAR(out[0], 3.0, 1e-12);
    EXPECT_EQ(int3dline(extended, 1, out), 0);
    // A line whose ends coincide counts as a point, and is found when it lies on the other line.
    const double point[4][3] = {{0.5, 0, 0}, {0.5, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    ASSERT_EQ(int3dline(point, 1, out), 1);
    EXPECT_EQ(out[0], 0.5);
    const double nothing[4][3] = {};
    EXPECT_EQ(int3dline(nothing, 0, out), 0);

    gcircle circle;
    const double p1[2] = {1, 0}, p2[2] = {0, 1}, p3[2] = {-1, 0}, p4[2] = {3, 0};
    ASSERT_EQ(gcs3p(p1, p2, p3, &circle), 1);
    EXPECT_NEAR(circle.x, 0.0, 1e-12);
    EXPECT_NEAR(circle.radius, 1.0, 1e-12);
    // Three points in a row, or a repeated point, have no circle through them, and the return
    // value is 0.
    EXPECT_EQ(gcs3p(p1, p3, p4, &circle), 0);
    EXPECT_EQ(gcs3p(p1, p1, p3, &circle), 0);
}

TEST(LegacyBulges, ArcsOfBulgedSegments)
{
    KoGePoint3d centre;
    double radius, start, end;
    // A bulge is the tangent of a quarter of the arc's included angle, so 1 is a half circle. The
    // first point lies at angle pi from the centre, and the arc runs counter-clockwise from there
    // to 0.
    ASSERT_TRUE(bulgeArc(1.0, KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), centre, radius, start, end));
    EXPECT_TRUE(centre.isEqualTo({1, 0, 0}));
    EXPECT_NEAR(radius, 1.0, 1e-15);
    EXPECT_NEAR(start, pi, 1e-15);
    EXPECT_NEAR(end, 0.0, 1e-15);
    // For a negative bulge the angles are exchanged, so that the arc still runs counter-clockwise
    // from start to end.
    ASSERT_TRUE(bulgeArc(-1.0, KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), centre, radius, start, end));
    EXPECT_NEAR(start, 0.0, 1e-15);
    EXPECT_NEAR(end, pi, 1e-15);
    EXPECT_FALSE(bulgeArc(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), centre, radius, start, end));

    // A bulge and its arc turn into each other, and the length is that of a fine polyline of the arc.
    std::mt19937 engine(3);
    std::uniform_real_distribution<double> any(-10, 10), bulge(-3, 3);
    for (int i = 0; i < 100; ++i) {
        const double p1[3] = {any(engine), any(engine), 2}, p2[3] = {any(engine), any(engine), 2};
        const double b = bulge(engine);
        double c[3], r, a0, a1;
        ASSERT_EQ(bulge_to_arc(p1, p2, b, c, &r, &a0, &a1), 0);
        EXPECT_NEAR(std::hypot(p1[0] - c[0], p1[1] - c[1]), r, 1e-9);
        EXPECT_EQ(c[2], 2.0);
        double s[3], e[3], again;
        arc_to_bulge(c, r, a0, a1, s, e, &again);
        // The sign is lost on the way back: the arc is held counter-clockwise, so its bulge is
        // positive and its ends are exchanged when b was negative.
        EXPECT_NEAR(again, std::fabs(b), 1e-9);
        const double* from = b > 0 ? p1 : p2;
        EXPECT_NEAR(s[0], from[0], 1e-9);
        double polyline = 0.0;
        // Adding two full turns keeps the argument of fmod positive. From pi to 0 it gives 3 pi,
        // which reduces to a sweep of pi.
        const double sweep = std::fmod(a1 - a0 + 4 * pi, 2 * pi);
        for (int k = 0; k < 2000; ++k)
            polyline += 2 * r * std::sin(sweep / 2000 / 2);
        // The chords fall short of the arc by at most about 4e-7 of its length, which the
        // tolerance covers.
        EXPECT_NEAR(arclen(p1[0], p1[1], p2[0], p2[1], b), polyline, 1e-6 * (1 + polyline));

        double tangent[3];
        tan_vector(p1, c, b, tangent);
        const double radial[2] = {p1[0] - c[0], p1[1] - c[1]};
        EXPECT_NEAR(tangent[0] * radial[0] + tangent[1] * radial[1], 0.0, 1e-9);
        // The tangent turns with the bulge: counter-clockwise about the centre for a positive one.
        EXPECT_GT((radial[0] * tangent[1] - radial[1] * tangent[0]) * b, 0.0);
    }
    const double p[2] = {0, 0}, q[2] = {2, 0};
    double c[2], r, a0, a1;
    bool ccw = true;
    // A bulge too flat to make an arc is refused with status 3.
    EXPECT_EQ(bulgeToArcWithSense(p, q, 1e-7, c, &r, &a0, &a1, &ccw), 3);
    ASSERT_EQ(bulgeToArcWithSense(p, q, -1.0, c, &r, &a0, &a1, &ccw), 0);
    EXPECT_FALSE(ccw);
    // The sense is reported separately here, so the start angle stays that of p even for a
    // clockwise arc, unlike in bulgeArc.
    EXPECT_NEAR(a0, pi, 1e-15); // not exchanged
}

TEST(LegacyBulges, MakeArcInTheEntitySystem)
{
    const KoGeVector3d normal(0, 0, -1); // entity x runs along world -x
    KoGeCircArc3d arc;
    ASSERT_EQ(kodbMakeArc(KoGePoint3d(0, 0, 3), KoGePoint3d(2, 0, 3), 1.0, normal, arc), Tarn::eOk);
    // The centre is (1, 0, 3) in the entity system; with this normal x and z change sign and y
    // stays.
    EXPECT_TRUE(arc.center().isEqualTo({-1, 0, -3}));
    EXPECT_NEAR(arc.radius(), 1.0, 1e-15);
    // The ends of the arc are the ends of the segment, carried to the world.
    const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(normal);
    EXPECT_TRUE(arc.startPoint().isEqualTo(toWorld * KoGePoint3d(0, 0, 3), KoGeTol(1e-12, 1e-12)));
    EXPECT_TRUE(arc.endPoint().isEqualTo(toWorld * KoGePoint3d(2, 0, 3), KoGeTol(1e-12, 1e-12)));
    EXPECT_EQ(kodbMakeArc(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), 0.0, normal, arc), Tarn::eDegenerateGeometry);
    EXPECT_EQ(kodbMakeArc(KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 0), 1.0, normal, arc), Tarn::eDegenerateGeometry);
}

TEST(LegacyBulges, NewBulges)
{
    // A half circle of radius 1 on a chord of 2 is a bulge of 1 either side.
    EXPECT_EQ(newbulge(0, 0, 2, 0, 1, 1, 1, 1), 1.0);
    // Radius 2 on a chord of 2 allows arcs of 60° and 300°, whose bulges are tan 15° = 0.268 and
    // tan 75° = 3.732.
    const double minor = newbulge(0, 0, 2, 0, 2, 1, -1, 0);
    const double major = newbulge(0, 0, 2, 0, 2, 1, 1, 0);
    EXPECT_NEAR(minor * major, 1.0, 1e-12); // the two arcs of one circle complete each other
    EXPECT_EQ(newbulge(1, 1, 1, 1, 2, 0, 0, 1), 0.0);

    const double p1[3] = {0, 0, 0}, p2[3] = {2, 0, 0}, mid[3] = {1, 0, 0}, above[3] = {1, 5, 0};
    // With 1 as third argument the point is the arc's centre. Halfway along the chord it makes a
    // half circle, and the last argument sets the sign.
    EXPECT_EQ(g_new_bulge(p1, p2, 1, mid, 1), 1.0);
    EXPECT_EQ(g_new_bulge(p1, p2, 1, mid, 0), -1.0);
    EXPECT_EQ(g_new_bulge(p1, p1, 1, mid, 1), 0.0);
    EXPECT_EQ(g_new_bulge(p1, p2, 0, above, 1), 0.0);
    const double b = g_new_bulge(p1, p2, 2, above, 1);
    EXPECT_GT(b, 0.0);
    EXPECT_FALSE(std::isnan(b));
}

} // namespace
