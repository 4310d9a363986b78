/*
 * Checks the legacy coordinate functions, which work on plain double arrays and, for the most
 * part, on a working state registered through a global setter instead of passed in. The fixture
 * registers its own state, and useUcs fills that state's matrices and angle, which the conversion
 * functions then read; so a UCS has to be set before points are converted through it. Many checks
 * reach one result by two routes, such as a point function and a 4x4 matrix, and compare them. The
 * tests without the fixture cover point, angle and matrix-column helpers, and register a state of
 * their own where one is needed.
 */
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/matrix_columns.h>
#include <kodb/geometry/legacy/matrix_stack.h>
#include <kodb/geometry/legacy/share_geometry.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double pi = std::numbers::pi;

// Each test gets a fresh working state, so that no coordinate system leaks from one to the next.
class LegacyCoordinates : public ::testing::Test
{
protected:
    // The state is registered by address, so the fixture must own it for as long as the
    // conversions run.
    void SetUp() override { kodb::setWorkingLegacyState(&mState); }
    // Cleared before mState is destroyed with the fixture; otherwise the global pointer would
    // dangle into the next test.
    void TearDown() override { kodb::setWorkingLegacyState(nullptr); }

    // Takes the origin and axes in world coordinates and writes the derived matrices into mState.
    // The axes are handed on as given, so callers pass unit, perpendicular ones.
    void useUcs(const double origin[3], const double x[3], const double y[3])
    {
        kodb::LegacyUcsPlane plane;
        for (int i = 0; i < 3; ++i) {
            plane.origin[i] = origin[i];
            plane.xAxis[i] = x[i];
            plane.yAxis[i] = y[i];
        }
        kodb::setLegacyCoordinateSystem(mState, plane);
    }

    kodb::LegacyGeometryState mState;
};

void expectIdentity(const flagmat& m)
{
    // The twelve entries are three rows of four, so the diagonal sits at 0, 5 and 10; a stride of
    // three would put it at 0, 4 and 8.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(m.m[i], i == 0 || i == 5 || i == 10 ? 1.0 : 0.0, 1e-15) << i;
}

TEST_F(LegacyCoordinates, TheWorldSystemGivesIdentities)
{
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    useUcs(o, x, y);
    expectIdentity(mState.worldToLocal);
    expectIdentity(mState.localToWorld);
    expectIdentity(mState.ucsToLocal);
    expectIdentity(mState.localToUcs);
    EXPECT_EQ(mState.ucsAngle, 0.0);
    EXPECT_EQ(mState.worldPairValid, 1);
    EXPECT_EQ(mState.ucsPairValid, 1);
}

TEST_F(LegacyCoordinates, AnUpsideDownSystem)
{
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, -1, 0}; // normal (0, 0, -1)
    useUcs(o, x, y);
    const double worldX[3] = {1, 0, 0};
    double local[3];
    cvwtlv(worldX, local);
    EXPECT_NEAR(local[0], -1.0, 1e-15); // the local X axis is -X
    // The UCS X axis is +X while the local one is -X, so the angle between them is half a turn.
    EXPECT_NEAR(mState.ucsAngle, pi, 1e-15);
}

TEST_F(LegacyCoordinates, ConversionsRoundTrip)
{
    // The fixed seed gives the same fifty systems on each run, so a failure can be repeated.
    std::mt19937 engine(21);
    std::uniform_real_distribution<double> any(-1, 1);
    for (int i = 0; i < 50; ++i) {
        double o[3], x[3], y[3], n[3];
        for (int k = 0; k < 3; ++k) {
            o[k] = any(engine) * 1e5;
            x[k] = any(engine);
            y[k] = any(engine);
        }
        // Makes a right-handed orthonormal pair from two random vectors: n is perpendicular to
        // both, and n cross x turns y square to x while keeping it on its original side. The last
        // univec is needed because n, and so y, is not of unit length.
        univec(x, x);
        cross(n, x, y);
        cross(y, n, x);
        univec(y, y);
        useUcs(o, x, y);
        const double p[3] = {any(engine) * 100, any(engine) * 100, any(engine) * 100};
        double world[3], back[3], local[3];
        cvutw(p, world);
        // The UCS point (1, 0, 0) is the origin plus the X axis in the world.
        const double unitX[3] = {1, 0, 0};
        double xWorld[3];
        cvutw(unitX, xWorld);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(xWorld[k], o[k] + x[k], 1e-9);
        // Two round trips from the same p: world and back, and through the local system to the
        // world. The tolerance of 1e-9 leaves room for origins up to 1e5, where neighbouring
        // doubles are already about 1.5e-11 apart.
        cvwtu(world, back);
        cvutl(p, local);
        double viaLocal[3];
        cvltw(local, viaLocal);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(back[k], p[k], 1e-9);
            EXPECT_NEAR(viaLocal[k], world[k], 1e-9);
        }
        double direction[3];
        cvltuv(local, direction);
        // Input and output are the same array, so the function must read all three components
        // before it writes. Directions ignore the origin, hence only the length is compared:
        // rotations keep it.
        cvutwv(direction, direction);
        EXPECT_NEAR(fabsv(direction), fabsv(local), 1e-9);

        // The matrices of the procedural interface say the same.
        double toWorld[4][4], toUser[4][4], m[4][4], q[3];
        getUcsToWcsMatrix(toWorld);
        g_mat_x_pt(toWorld, p, q);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(q[k], world[k], 1e-9);
        // Code 1 stands for the UCS and 0 for the world, so this matrix must agree with cvutw.
        ASSERT_EQ(g_mat_fcs_tcs(1, 0, m), 0);
        g_mat_x_pt(m, p, q);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(q[k], world[k], 1e-8);
        getWcsToUcsMatrix(toUser);
        g_mat_x_pt(toUser, world, q);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(q[k], p[k], 1e-9);

        // An entity system through g_trans and its matrix agree.
        const double normal[3] = {any(engine), any(engine), any(engine) + 2};
        // A system is named either by a code or by a normal. The normal's z is at least 1, so it
        // can never be the zero vector, and it is deliberately not of unit length.
        rbuf user{kRbufCode, {}}, entity{kRbufDirection, {}};
        user.value.code = 1;
        for (int k = 0; k < 3; ++k)
            entity.value.direction[k] = normal[k];
        double inEntity[3];
        ASSERT_EQ(g_trans(p, &user, &entity, 0, inEntity), 0);
        // The normal of g_mat_ucs_ecs is given in UCS coordinates.
        double userNormal[3], ucsToEntity[4][4];
        // g_trans took the same normal in world coordinates, so it has to be turned into the UCS
        // first for both routes to mean one entity system.
        cvwtuv(normal, userNormal);
        g_mat_ucs_ecs(ucsToEntity, userNormal);
        g_mat_x_pt(ucsToEntity, p, q);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(q[k], inEntity[k], 1e-8);
        double fromEntity[3] = {inEntity[0], inEntity[1], inEntity[2]};
        // The way back, again with one array as source and result.
        ASSERT_EQ(g_trans(fromEntity, &entity, &user, 0, fromEntity), 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(fromEntity[k], p[k], 1e-8);
    }
}

TEST_F(LegacyCoordinates, RepairAndSavedPlaces)
{
    kodb::LegacyUcsPlane plane;
    plane.xAxis[0] = 2.0;
    // The return value names the finding: 0 nothing to repair, 1 the X axis length, 2 the Y axis
    // length, 3 axes that are not perpendicular. With false the plane is left as it was, so the
    // next call still finds the same fault.
    EXPECT_EQ(kodb::validateUcsPlaneAxes(plane, false), 1);
    EXPECT_EQ(plane.xAxis[0], 2.0) << "checked only";
    EXPECT_EQ(kodb::validateUcsPlaneAxes(plane, true), 1);
    EXPECT_EQ(plane.xAxis[0], 1.0);
    EXPECT_EQ(kodb::validateUcsPlaneAxes(plane, true), 0);
    kodb::LegacyUcsPlane zeroY;
    zeroY.yAxis[1] = 0.0;
    // A zero vector cannot be normalized, so the Y axis must be replaced, here by a unit one.
    EXPECT_EQ(kodb::validateUcsPlaneAxes(zeroY, true), 2);
    EXPECT_EQ(zeroY.yAxis[1], 1.0);
    kodb::LegacyUcsPlane bothLong;
    bothLong.xAxis[0] = 3.0;
    bothLong.yAxis[1] = 3.0;
    EXPECT_EQ(kodb::validateUcsPlaneAxes(bothLong, true), 2) << "the Y axis wins over the X axis";
    // Normalized, the Y axis still leans on X: the later finding wins.
    kodb::LegacyUcsPlane slanted;
    slanted.yAxis[0] = 1.0;
    slanted.yAxis[1] = 1.0;
    EXPECT_EQ(kodb::validateUcsPlaneAxes(slanted, true), 3);
    EXPECT_NEAR(dotp(slanted.xAxis, slanted.yAxis), 0.0, 1e-15);
    // Y equal to X is the degenerate case: their cross product is zero, so the pair alone gives no
    // perpendicular, yet a unit Y square to X must come out.
    kodb::LegacyUcsPlane along;
    along.yAxis[0] = 1.0;
    along.yAxis[1] = 0.0;
    EXPECT_EQ(kodb::validateUcsPlaneAxes(along, true), 3);
    EXPECT_NEAR(dotp(along.xAxis, along.yAxis), 0.0, 1e-15);
    EXPECT_NEAR(fabsv(along.yAxis), 1.0, 1e-15);

    // The space's point stays where it is in the world when the UCS changes.
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    useUcs(o, x, y);
    // Set after the first useUcs and before the second, because it is the second call that carries
    // the point and angle over. The point is held in local coordinates: the new normal is (0, 0,
    // 1) x (0, 1, 0) = (-1, 0, 0), so the numbers must change for the world point (3, 4, 0) to
    // stay.
    mState.spacePoint[0] = 3;
    mState.spacePoint[1] = 4;
    mState.spaceAngle = 0.5;
    const double o2[3] = {10, 0, 0}, x2[3] = {0, 0, 1}, y2[3] = {0, 1, 0};
    useUcs(o2, x2, y2);
    double world[3];
    cvltw(mState.spacePoint, world);
    EXPECT_NEAR(world[0], 3.0, 1e-12);
    EXPECT_NEAR(world[1], 4.0, 1e-12);
    EXPECT_NEAR(world[2], 0.0, 1e-12);
    // The space angle follows the UCS angle, keeping the difference of 0.5 it had when ucsAngle
    // was 0.
    EXPECT_NEAR(mState.spaceAngle - mState.ucsAngle, 0.5, 1e-12);
}

TEST_F(LegacyCoordinates, ExtrusionAndEntitySystems)
{
    // A marker value: a zero thickness, even a negative zero, must leave the stored direction
    // untouched and the flag down.
    mState.extrusion[0] = 9.0;
    getextrudir(-0.0);
    EXPECT_EQ(mState.extrusionSet, 0);
    EXPECT_EQ(mState.extrusion[0], 9.0);
    initStructTransform(&mp_state());
    flagmat turn;
    gematToFlagmat(&turn, KoGeMatrix3d::rotation(pi / 2, KoGeVector3d::kXAxis));
    // The direction goes through the pushed transform: (0, 0, 2) turned a quarter about X becomes
    // (0, -2, 0).
    mp_push(&turn);
    getextrudir(2.0);
    EXPECT_EQ(mState.extrusionSet, 1);
    EXPECT_NEAR(mState.extrusion[1], -2.0, 1e-15);
    EXPECT_EQ(mp_pop(), 1);

    std::mt19937 engine(8);
    std::uniform_real_distribution<double> any(-1, 1);
    for (int i = 0; i < 50; ++i) {
        const KoGeVector3d n(any(engine), any(engine), any(engine));
        KoGeMatrix3d w2e, e2w;
        kodbW2EMatrix(n, w2e);
        kodbE2WMatrix(n, e2w);
        // The normals are not of unit length, yet the two matrices must still be inverse to each
        // other, which holds only if both derive the same axes.
        EXPECT_TRUE((w2e * e2w).isEqualTo(KoGeMatrix3d::kIdentity, KoGeTol(1e-14, 1e-14)));
        const double p[3] = {any(engine) * 1e6, any(engine), any(engine)}, normal[3] = {n.x, n.y, n.z};
        double ecs[3], back[3];
        kodbWcs2Ecs(p, ecs, normal, false);
        kodbEcs2Wcs(ecs, back, normal, false);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(back[k], p[k], 1e-9);
        KoGePoint3d q(p[0], p[1], p[2]);
        wcs2ecs(n, q);
        EXPECT_NEAR(q.x, ecs[0], 1e-8);
    }
    // For the normal +Z the entity system is the world, so the values come back exactly and no
    // tolerance is needed.
    const double up[3] = {0, 0, 1}, p[3] = {1, 2, 3};
    double same[3];
    kodbEcs2Wcs(p, same, up, false);
    EXPECT_EQ(same[0], 1.0);
    EXPECT_EQ(same[2], 3.0);
}

TEST(LegacyPointFunctions, PolarDistanceAndAngle)
{
    const double from[3] = {0, 0, 5}, left[3] = {-1, 0, 0}, down[3] = {0, -1, 0};
    // Angles are measured in the XY plane, ignoring the z of 5, and run from 0 up to a full turn:
    // straight down is 1.5 pi, not -pi / 2. A point seen from itself gives 0.
    EXPECT_EQ(koutAngle(from, left), pi);
    EXPECT_EQ(koutAngle(from, down), 1.5 * pi);
    EXPECT_EQ(koutAngle(from, from), 0.0);
    EXPECT_EQ(koutAngle(KoGePoint3d(0, 0, 0), KoGePoint3d(0, -1, 0)), 1.5 * pi);
    double out[3];
    koutPolar(from, pi / 2, 2.0, out);
    EXPECT_NEAR(out[1], 2.0, 1e-15);
    EXPECT_EQ(out[2], 5.0);
    // Unlike the angle, the distance counts z: 1 + 0 + 25 = 26.
    EXPECT_EQ(koutDistance(from, left), std::sqrt(26.0));

    rbuf world{kRbufCode, {}}, bad{kRbufCode, {}}, other{5, {}};
    world.value.code = 0;
    // Code 2 and a buffer of type 5 name no system these functions accept; both are answered with
    // -1.
    bad.value.code = 2;
    const double p[3] = {1, 2, 3};
    double q[3];
    ASSERT_EQ(g_trans(p, &world, &world, 0, q), 0);
    EXPECT_EQ(q[2], 3.0);
    EXPECT_EQ(g_trans(p, &bad, &world, 0, q), -1);
    EXPECT_EQ(g_trans(p, &world, &other, 0, q), -1);
    double m[4][4];
    EXPECT_EQ(g_mat_fcs_tcs(0, 2, m), -1);

    // With the world as the UCS, an entity point of the normal -Z lands mirrored in x and z.
    kodb::LegacyGeometryState worldUcs;
    // This test has no fixture, so it registers a local state, and must unregister it before that
    // state goes out of scope.
    kodb::setWorkingLegacyState(&worldUcs);
    double x = 1, y = 2, z = 3;
    const double downward[3] = {0, 0, -1};
    c3atu(&x, &y, &z, downward);
    kodb::setWorkingLegacyState(nullptr);
    EXPECT_NEAR(x, -1.0, 1e-15);
    EXPECT_NEAR(y, 2.0, 1e-15);
    EXPECT_NEAR(z, -3.0, 1e-15);
}

TEST(LegacyShareGeometry, ArcDimensionAngles)
{
    EXPECT_EQ(ShareDB::fuzzySignEq(1, 1 + 1e-12), 0);
    EXPECT_EQ(ShareDB::fuzzySignEq(1, 1.001), -1);
    EXPECT_FALSE(ShareDB::inAngRange(1.0, 1.0, 2.0));
    EXPECT_TRUE(ShareDB::inAngRange(1.0, 1.0, 1.0));
    EXPECT_TRUE(ShareDB::inAngRange(0.1, 6.0, 0.5));
    EXPECT_FALSE(ShareDB::inAngRange(3.0, 6.0, 0.5));

    KoGeDoubleArray breaks;
    for (double a : {0.1, 6.0, 5.5})
        breaks.append(a);
    // The order follows the arc from 5.0 through the full turn to 1.0, so 0.1 counts as about 6.38
    // and comes last, though it is still returned as 0.1.
    ShareDB::sortBreaks(breaks, 5.0, 1.0);
    ASSERT_EQ(breaks.length(), 3);
    EXPECT_NEAR(breaks[0], 5.5, 1e-12);
    EXPECT_NEAR(breaks[1], 6.0, 1e-12);
    EXPECT_NEAR(breaks[2], 0.1, 1e-12);

    EXPECT_EQ(ShareDB::includedAngle(-1, 1), 0.0);
    EXPECT_EQ(ShareDB::includedAngle(1, 1e-7), pi);
    // A chord c on a radius r spans 2 * asin(c / (2 * r)): the chord 2 on radius 1 is the
    // diameter, hence pi.
    EXPECT_NEAR(ShareDB::includedAngle(2, 1), pi, 1e-15);
    EXPECT_NEAR(ShareDB::includedAngle(5, 1), pi, 1e-15); // a chord longer than the diameter is clamped

    KoGePoint3d p1(1, 0, 0), p2(0, 1, 0), out;
    double a1, a2;
    // Counter-clockwise from p1 at 0 to p2 at pi / 2 the arc would miss (-1, -1), so the ends are
    // exchanged. The caller's points are exchanged too, as the check on p1 shows.
    ShareDB::getAngles(KoGePoint3d(), p1, p2, KoGePoint3d(-1, -1, 0), a1, a2);
    EXPECT_NEAR(a1, pi / 2, 1e-15); // the arc through (-1, -1) runs from p2 to p1
    EXPECT_TRUE(p1.isEqualTo({0, 1, 0}));

    ShareDB::bumpDimLinePnt(0, pi / 2, 1, KoGePoint3d(1, 0.1, 0), KoGePoint3d(), out);
    EXPECT_NEAR(ShareDB::angleTo(KoGePoint3d(), out), pi / 3, 1e-12);

    KoGePoint3d moved(2, 0, 7);
    // The point slides along its own direction from the centre to the radius of the third
    // argument, 5, and keeps its height of 7.
    ShareDB::computeArcPoint(moved, KoGePoint3d(), KoGePoint3d(0, 5, 0));
    EXPECT_TRUE(moved.isEqualTo({5, 0, 7}));
    KoGePoint3d centre;
    // A point on the centre has no direction to slide along and stays where it is.
    ShareDB::computeArcPoint(centre, KoGePoint3d(), KoGePoint3d(0, 5, 0));
    EXPECT_TRUE(centre.isEqualTo(KoGePoint3d::kOrigin));

    KoGePoint3dArray points;
    EXPECT_EQ(ShareDB::getMinDistanceIndex(KoGePoint3d(), points), -1);
    for (const KoGePoint3d& p : {KoGePoint3d(3, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0)})
        points.append(p);
    // The points at index 1 and 2 are both at distance 1; the first wins.
    EXPECT_EQ(ShareDB::getMinDistanceIndex(KoGePoint3d(), points), 1);
    ShareDB::minX(points[0], points[1], points[2], out);
    EXPECT_EQ(out.y, 1.0);
    // The corners come in no particular order, here the upper one first. The box spans x 0 to 2
    // and y 1 to 2, so (1, 1) lies on its edge, which counts as inside.
    EXPECT_EQ(ShareDB::inBox(KoGePoint3d(1, 1, 0), KoGePoint3d(2, 2, 0), KoGePoint3d(0, 1, 0)), 1);
    EXPECT_EQ(ShareDB::inBox(KoGePoint3d(1, 3, 0), KoGePoint3d(2, 2, 0), KoGePoint3d(0, 1, 0)), 0);
    // The same half turn as the upside-down system's ucsAngle above.
    EXPECT_NEAR(ShareDB::userToLocalAngle(KoGeVector3d(0, 0, -1), KoGeVector3d(1, 0, 0)), pi, 1e-15);
}

TEST(LegacyMatrixColumns, ColumnsAndTests)
{
    KoGeMatrix3d m = KoGeMatrix3d::translation({4, 5, 6});
    double v[3];
    getArMatrixVector(v, m, 3);
    EXPECT_EQ(v[1], 5.0);
    const double w[3] = {7, 8, 9};
    setArMatrixVector(m, 1, w);
    getArMatrixVector(v, m, 1);
    EXPECT_EQ(v[2], 9.0);
    // Setting a column writes three rows and leaves the bottom one alone.
    EXPECT_EQ(m.entry[3][1], 0.0);
    EXPECT_TRUE(kodb::isPureTranslation(KoGeMatrix3d::translation({1, 2, 3})));
    EXPECT_FALSE(kodb::isPureTranslation(m));
    KoGeMatrix3d perspective;
    // The bottom row counts too: a matrix with a perspective term is no pure translation.
    perspective.entry[3][2] = 1.0;
    EXPECT_FALSE(kodb::isPureTranslation(perspective));

    KoGeMatrix3d a = KoGeMatrix3d::translation({1, 0, 0});
    transformArMatrixByArMatrix(a, KoGeMatrix3d::scaling(2.0));
    // The second matrix is applied after the first, so the translation itself is scaled from 1 to
    // 2; in the other order it would stay 1.
    EXPECT_EQ(a.entry[0][3], 2.0);

    EXPECT_TRUE(transformedUnitVector({1, 0, 0}, KoGeMatrix3d::scaling(5.0)).isEqualTo({1, 0, 0}));
    // Scaling by zero leaves nothing to normalize, so the input comes back as it was, not even
    // brought to unit length.
    EXPECT_TRUE(transformedUnitVector({1, 2, 3}, KoGeMatrix3d::scaling(0.0)).isEqualTo({1, 2, 3}));

    KoGePoint2dArray points;
    for (int i = 0; i < 3; ++i)
        points.append(KoGePoint2d(i, 0));
    reversePoints2d(points);
    EXPECT_EQ(points[0].x, 2.0);
    KoGePoint3dArray list;
    list.append(KoGePoint3d(1, 1, 1));
    int index = -1;
    EXPECT_FALSE(findPointIndex(list, KoGePoint3d(), index));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(findPointIndex(list, KoGePoint3d(1, 1, 1), index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(halfUpTimes(3, 4), 8);
    // Half of 3 rounds up to 2, times 4 is 8. Half of -2 is exactly -1, giving -4; adding one and
    // dividing with truncation would give 0 instead.
    EXPECT_EQ(halfUpTimes(-2, 4), -4);
    EXPECT_EQ(reciprocalSquareScale(2, 4), 1.0 / 16);
}

} // namespace
