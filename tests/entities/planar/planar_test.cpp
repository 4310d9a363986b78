#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "database/filers/memory_filer.h"
#include "database/filers/ztx_in_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

TEST(Point, NormalRotationAndTransforms)
{
    KoDbPoint point(KoGePoint3d(1, 2, 3));
    EXPECT_EQ(point.setNormal(KoGeVector3d(0, 0, 1e-6)), Tarn::eDegenerateGeometry);
    ASSERT_EQ(point.setNormal(KoGeVector3d(0, 0, 2)), Tarn::eOk);
    EXPECT_TRUE(point.normal().isEqualTo(KoGeVector3d::kZAxis));
    ASSERT_EQ(point.setThickness(1.5), Tarn::eOk);

    ASSERT_EQ(point.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 1, 1))), Tarn::eOk);
    EXPECT_TRUE(point.position().isEqualTo(KoGePoint3d(2, 3, 4)));
    EXPECT_EQ(point.ecsRotation(), 0.0);
    ASSERT_EQ(point.transformBy(KoGeMatrix3d::rotation(std::numbers::pi / 2, KoGeVector3d::kZAxis)), Tarn::eOk);
    EXPECT_NEAR(point.ecsRotation(), std::numbers::pi / 2, 1e-12);
    ASSERT_EQ(point.transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_NEAR(point.thickness(), 3.0, 1e-12);

    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(point.getGripPoints(grips, modes, ids), Tarn::eOk);
    EXPECT_EQ(grips.length(), 2);
}

TEST(Point, FilingInBothFormats)
{
    kodb::test::TestHost host;
    KoDbPoint point(KoGePoint3d(1, 2, 3));
    ASSERT_EQ(point.setEcsRotation(0.5), Tarn::eOk);
    ASSERT_EQ(point.setThickness(2.0), Tarn::eOk);
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(point.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbPoint read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_TRUE(read.position().isEqualTo(point.position()));
    EXPECT_EQ(read.ecsRotation(), 0.5);
    EXPECT_EQ(read.thickness(), 2.0);

    const double at[3] = {4, 5, 6};
    const struct
    {
        resbuf* chain;
        Tarn::ErrorStatus expected;
    } cases[] = {
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbPoint", 10, at, 50, 0.25, RTNONE), Tarn::eOk},
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbPoint", 50, 0.25, RTNONE), Tarn::eMissingZtxField},
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbPoint", 10, at, 40, 1.0, RTNONE), Tarn::eInvalidZtxCode},
    };
    for (const auto& c : cases) {
        BagInFiler in(c.chain, nullptr);
        in.haltAtClassBoundries(true);
        KoDbPoint target(KoGePoint3d(9, 9, 9));
        EXPECT_EQ(target.ztxInFields(&in), c.expected);
        EXPECT_EQ(target.position().isEqualTo(KoGePoint3d(4, 5, 6)), c.expected == Tarn::eOk);
        (void)koutRelRb(c.chain);
    }
}

TEST(Point, IntersectsPointsAndLines)
{
    KoDbPoint point(KoGePoint3d(1, 1, 0));
    KoDbPoint same(KoGePoint3d(1, 1, 0));
    KoDbPoint above(KoGePoint3d(1, 1, 5));
    KoDbLine through(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0));
    KoDbLine short_(KoGePoint3d(2, 2, 0), KoGePoint3d(3, 3, 0));
    KoGePoint3dArray met;
    ASSERT_EQ(point.intersectWith(&same, KoDb::kOnBothOperands, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 1);
    met.setLogicalLength(0);
    ASSERT_EQ(
        point.intersectWith(&above, KoDb::kOnBothOperands, KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis), met),
        Tarn::eOk);
    EXPECT_EQ(met.length(), 1);
    met.setLogicalLength(0);
    ASSERT_EQ(point.intersectWith(&through, KoDb::kOnBothOperands, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 1);
    met.setLogicalLength(0);
    // The line is extended only when the type says so, from either side.
    ASSERT_EQ(point.intersectWith(&short_, KoDb::kOnBothOperands, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 0);
    ASSERT_EQ(short_.intersectWith(&point, KoDb::kExtendThis, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 1);
}

TEST(Trace, CornersShareTheirPlaneAndTheOutlineRunsAcross)
{
    KoDbTrace trace(KoGePoint3d(0, 0, 5), KoGePoint3d(4, 0, 5), KoGePoint3d(0, 2, 5), KoGePoint3d(4, 2, 5));
    ASSERT_EQ(trace.setPointAt(2, KoGePoint3d(0, 2, 7)), Tarn::eOk);
    KoGePoint3d corner;
    ASSERT_EQ(trace.getPointAt(0, corner), Tarn::eOk);
    EXPECT_EQ(corner.z, 7.0);
    EXPECT_EQ(trace.getPointAt(4, corner), Tarn::eInvalidIndex);

    // Edge 2 runs from corner 1 to corner 3.
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(
        trace.getOsnapPoints(KoDb::kOsModeMid, 2, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eOk);
    ASSERT_EQ(snaps.length(), 1);
    EXPECT_TRUE(snaps[0].isEqualTo(KoGePoint3d(4, 1, 7)));
    EXPECT_EQ(
        trace.getOsnapPoints(KoDb::kOsModeEnd, 5, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eInvalidInput);
    ASSERT_EQ(trace.setThickness(2.0), Tarn::eOk);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    ASSERT_EQ(trace.getGripPoints(grips, modes, ids), Tarn::eOk);
    EXPECT_EQ(grips.length(), 8);

    KoArray<std::int32_t> bad;
    bad.append(0);
    bad.append(8);
    EXPECT_EQ(trace.moveGripPointsAt(bad, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    ASSERT_EQ(trace.getPointAt(0, corner), Tarn::eOk);
    EXPECT_EQ(corner.x, 0.0);

    // A line across the middle meets the two long edges.
    KoDbLine across(KoGePoint3d(2, -1, 7), KoGePoint3d(2, 3, 7));
    KoGePoint3dArray met;
    ASSERT_EQ(trace.intersectWith(&across, KoDb::kOnBothOperands, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 2);
}

TEST(Trace, TheSolidIsNoTraceAndNotPlanar)
{
    KoDbSolid solid(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0));
    EXPECT_EQ(KoDbTrace::cast(&solid), nullptr);
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    EXPECT_EQ(solid.getPlane(plane, planarity), Tarn::eNotApplicable);
    KoDbTrace trace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(0, 1, 0));
    EXPECT_EQ(trace.getPlane(plane, planarity), Tarn::eOk);
    EXPECT_EQ(planarity, KoDb::kPlanar);
}

TEST(Trace, FilingKeepsTheNormalStatesAndRefusesIncompleteRecords)
{
    kodb::test::TestHost host;
    KoDbTrace trace(KoGePoint3d(0, 0, 1), KoGePoint3d(1, 0, 1), KoGePoint3d(0, 1, 1), KoGePoint3d(1, 1, 1));
    ASSERT_EQ(trace.setNormal(KoGeVector3d(0, 1, 1)), Tarn::eOk);
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(trace.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbTrace read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    for (int i = 0; i < 4; ++i) {
        KoGePoint3d a;
        KoGePoint3d b;
        ASSERT_EQ(trace.getPointAt(i, a), Tarn::eOk);
        ASSERT_EQ(read.getPointAt(i, b), Tarn::eOk);
        EXPECT_TRUE(a.isEqualTo(b)) << i;
    }

    const double p[3] = {1, 2, 3};
    const struct
    {
        resbuf* chain;
        Tarn::ErrorStatus expected;
    } cases[] = {
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbTrace", 10, p, 11, p, 12, p, 13, p, RTNONE), Tarn::eOk},
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbTrace", 10, p, 11, p, 13, p, RTNONE),
         Tarn::eMissingZtxField},
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbTrace", 10, p, 11, p, 12, p, 13, p, 40, 1.0, RTNONE),
         Tarn::eInvalidZtxCode},
    };
    for (const auto& c : cases) {
        BagInFiler in(c.chain, nullptr);
        in.haltAtClassBoundries(true);
        KoDbSolid target;
        EXPECT_EQ(target.ztxInFields(&in), c.expected);
        KoGePoint3d corner;
        ASSERT_EQ(target.getPointAt(2, corner), Tarn::eOk);
        EXPECT_EQ(corner.isEqualTo(KoGePoint3d(1, 2, 3)), c.expected == Tarn::eOk);
        (void)koutRelRb(c.chain);
    }
}
