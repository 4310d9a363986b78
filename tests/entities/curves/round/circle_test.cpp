/*
 * Checks the circle entity, mostly through its public calls and, where stored state matters,
 * through the implementation object behind it. The two reading tests follow data in two stages: a
 * filer is prepared, the reader fills a separate field set, and storing that set changes the
 * circle. The remaining tests cover grips, snaps, parameters, derived curves and the text listing.
 * Tests that need a host create it before the objects that use it, and curves handed out in
 * pointer arrays are taken over by the test.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/curves/round/circle_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Gives writable access to the implementation object, so tests can read the stored center or set a
// radius without going through the setter. The reference must not outlive the circle.
KoDbImpCircle& impOf(KoDbCircle& circle)
{
    return *static_cast<KoDbImpCircle*>(circle.imp());
}

void expectPoint(const KoGePoint3d& actual, double x, double y, double z)
{
    EXPECT_NEAR(actual.x, x, 1e-12);
    EXPECT_NEAR(actual.y, y, 1e-12);
    EXPECT_NEAR(actual.z, z, 1e-12);
}

TEST(Circle, SetNormalKeepsTheWorldCenter)
{
    KoDbCircle circle(KoGePoint3d(5, 0, 0), KoGeVector3d(0, 0, 1), 2.0);
    // The center is stored in coordinates that depend on the normal. When the normal turns, the
    // stored value therefore has to change for the world center to stay at (5, 0, 0).
    const KoGePoint3d before = impOf(circle).ecsCenter;
    ASSERT_EQ(circle.setNormal(KoGeVector3d(1, 0, 0)), Tarn::eOk);
    expectPoint(circle.center(), 5, 0, 0);
    EXPECT_FALSE(impOf(circle).ecsCenter.isEqualTo(before));
    // A vector of length 1e-6 has a direction but is refused as too short for a normal. The
    // refused radius of 0 likewise leaves the old 2.0 in place.
    EXPECT_EQ(circle.setNormal(KoGeVector3d(0, 0, 1e-6)), Tarn::eDegenerateGeometry);
    EXPECT_EQ(circle.setRadius(0.0), Tarn::eDegenerateGeometry);
    EXPECT_EQ(circle.radius(), 2.0);
}

TEST(Circle, BinaryReadCleansTheCenterAndIgnoresANegativeRadius)
{
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    (void)filer.writePoint3d(KoGePoint3d(1, 2, std::numeric_limits<double>::quiet_NaN()));
    (void)filer.writeDouble(-1.0);
    (void)filer.writeBool(true);
    (void)filer.writeBool(true);
    // The filer keeps one position for writing and reading, so it goes back to the start before
    // the fields are read in the order they were written.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbCircle circle;
    KoDbImpCircle::Fields read;
    ASSERT_EQ(impOf(circle).zsfInCircle(&filer, read), Tarn::eOk);
    impOf(circle).storeFields(read);
    // The NaN is replaced by 0 rather than failing the read, and the radius of -1 ends as 0.
    EXPECT_EQ(impOf(circle).ecsCenter.z, 0.0);
    EXPECT_EQ(circle.radius(), 0.0);
    EXPECT_EQ(impOf(circle).normalState(), KoDbImpEntity::kNormalPlusZ);
}

TEST(Circle, ExchangeRefusesIncompleteRecords)
{
    kodb::test::TestHost host;
    const double center[3] = {1, 2, 3};
    const struct
    {
        resbuf* chain;
        Tarn::ErrorStatus expected;
        // The radius expected after the case: 7.0 means the preset value survived a refused
        // record. A negative radius is accepted here but becomes 1.0, unlike in the binary read.
        double radius;
    } cases[] = {
        {koutBuildList(100, u"KoDbCircle", 10, center, 40, -2.5, RTNONE), Tarn::eOk, 1.0},
        {koutBuildList(100, u"KoDbCircle", 40, 2.0, RTNONE), Tarn::eMissingZtxField, 7.0},
        {koutBuildList(100, u"KoDbCircle", 10, center, RTNONE), Tarn::eMissingZtxField, 7.0},
        {koutBuildList(100, u"KoDbCircle", 10, center, 40, 2.0, 41, 1.0, RTNONE), Tarn::eInvalidZtxCode, 7.0},
    };
    for (const auto& c : cases) {
        BagInFiler in(c.chain, nullptr);
        in.haltAtClassBoundries(true);
        // Moves the filer onto the circle's own group codes; the reader starts from there.
        ASSERT_TRUE(in.atSubclassData(u"KoDbCircle"));
        KoDbCircle circle;
        // A value found in none of the chains, so an unchanged circle can be told from one that
        // took a radius from the record.
        impOf(circle).radius = 7.0;
        KoDbImpCircle::Fields read;
        const Tarn::ErrorStatus status = impOf(circle).ztxInCircle(&in, read);
        EXPECT_EQ(status, c.expected);
        if (status == Tarn::eOk)
            impOf(circle).storeFields(read);
        EXPECT_EQ(circle.radius(), c.radius);
        (void)koutRelRb(c.chain);
    }
}

TEST(Circle, GripsSnapsAndTheirRaisedCopies)
{
    KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 2.0);
    ASSERT_EQ(circle.setThickness(1.0), Tarn::eOk);
    KoGePoint3dArray points;
    // An entry already in the array shows that grips are appended: 1 + 5 grips + 5 copies raised
    // by the thickness = 11. The raised block follows the whole base block, so index 10 is the
    // last quadrant at z = 1.
    points.append(KoGePoint3d(9, 9, 9));
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(circle.getGripPoints(points, modes, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 11);
    expectPoint(points[0], 9, 9, 9);
    expectPoint(points[3], -2, 0, 0);
    expectPoint(points[10], 0, -2, 1);

    const KoGeMatrix3d view;
    const struct
    {
        std::int32_t mode;
        KoGePoint3d last;
        // Order counts, since points are compared by index. Quadrants list the base points before
        // the raised ones, while perpendicular and tangent points are each followed by their
        // raised copy. From a point on the circle both tangents touch at that point, so it appears
        // twice; from inside there is none, and the call still succeeds.
        std::vector<KoGePoint3d> expected;
    } snaps[] = {
        {KoDb::kOsModeCen, {}, {{0, 0, 0}, {0, 0, 1}}},
        {KoDb::kOsModeQuad,
         {},
         {{2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, -2, 0}, {2, 0, 1}, {-2, 0, 1}, {0, 2, 1}, {0, -2, 1}}},
        {KoDb::kOsModePerp, {5, 0, 0}, {{2, 0, 0}, {2, 0, 1}, {-2, 0, 0}, {-2, 0, 1}}},
        {KoDb::kOsModeTan, {2, 0, 0}, {{2, 0, 0}, {2, 0, 1}, {2, 0, 0}, {2, 0, 1}}},
        {KoDb::kOsModeTan, {1, 0, 0}, {}},
    };
    for (const auto& s : snaps) {
        KoGePoint3dArray found;
        ASSERT_EQ(circle.getOsnapPoints(s.mode, 0, {}, s.last, view, found, ids), Tarn::eOk);
        ASSERT_EQ(found.length(), static_cast<int>(s.expected.size())) << s.mode;
        for (int i = 0; i < found.length(); ++i)
            EXPECT_LE(found[i].distanceTo(s.expected[i]), 1e-12) << s.mode << " " << i;
    }

    KoArray<std::int32_t> quadrant;
    // Grip 1 is the quadrant at (2, 0, 0). Dragged by 1 it lies 3 from the center, which becomes
    // the radius.
    quadrant.append(1);
    ASSERT_EQ(circle.setThickness(0.0), Tarn::eOk);
    ASSERT_EQ(circle.moveGripPointsAt(quadrant, KoGeVector3d(1, 0, 0)), Tarn::eOk);
    EXPECT_NEAR(circle.radius(), 3.0, 1e-12);
    expectPoint(circle.center(), 0, 0, 0);
}

// A circle of radius 0 has only its center grip: the quadrant snap gives nothing and quadrant indices change
// nothing.
TEST(Circle, RadiusZeroHasNoQuadrants)
{
    KoDbCircle circle(KoGePoint3d(1, 1, 0), KoGeVector3d(0, 0, 1), 0.0);
    KoGePoint3dArray found;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(circle.getOsnapPoints(KoDb::kOsModeQuad, 0, {}, {}, KoGeMatrix3d(), found, ids), Tarn::eOk);
    EXPECT_TRUE(found.isEmpty());
    KoArray<std::int32_t> indices;
    indices.append(3);
    ASSERT_EQ(circle.moveGripPointsAt(indices, KoGeVector3d(1, 0, 0)), Tarn::eOk);
    EXPECT_EQ(circle.radius(), 0.0);
    expectPoint(circle.center(), 1, 1, 0);
}

TEST(Circle, ParametersWrapByWholeTurnsAndRefuseWhatIsNotFinite)
{
    KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 2.0);
    KoGePoint3d a;
    KoGePoint3d b;
    ASSERT_EQ(circle.getPointAtParam(-kPi / 2.0, a), Tarn::eOk);
    ASSERT_EQ(circle.getPointAtParam(3.0 * kPi / 2.0, b), Tarn::eOk);
    EXPECT_LE(a.distanceTo(b), 1e-12);
    ASSERT_EQ(circle.getPointAtParam(1e15 * 2.0 * kPi + 1.0, a), Tarn::eOk); // no stepping turn by turn
    EXPECT_EQ(circle.getPointAtParam(std::numeric_limits<double>::infinity(), a), Tarn::eInvalidInput);
    double value = 0.0;
    ASSERT_EQ(circle.getDistAtParam(10.0, value), Tarn::eOk);
    // The distance is not wrapped: 10 × radius 2 = 20. The way back is wrapped, so 20 gives 10 -
    // 2π, about 3.717, and not the 10 it came from.
    EXPECT_EQ(value, 20.0);
    ASSERT_EQ(circle.getParamAtDist(20.0, value), Tarn::eOk);
    EXPECT_NEAR(value, 10.0 - 2.0 * kPi, 1e-15);
    KoDbCircle dot(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 0.0);
    EXPECT_EQ(dot.getParamAtDist(1.0, value), Tarn::eInvalidInput);
}

TEST(Circle, OffsetsAndSplitsMakeNewCurvesWithItsProperties)
{
    kodb::test::TestHost host;
    KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 2.0);
    ASSERT_EQ(circle.setColorIndex(4), Tarn::eOk);
    KoDbVoidPtrArray curves;
    // An offset of -2 would leave radius 0 and is refused. The count of 1 after the next call also
    // shows that the refusal added nothing to the array.
    EXPECT_EQ(circle.getOffsetCurves(-2.0, curves), Tarn::eInvalidInput);
    ASSERT_EQ(circle.getOffsetCurves(-1.5, curves), Tarn::eOk);
    ASSERT_EQ(curves.length(), 1);
    std::unique_ptr<KoDbCircle> offset(static_cast<KoDbCircle*>(curves[0]));
    EXPECT_EQ(offset->radius(), 0.5);
    EXPECT_EQ(offset->colorIndex(), 4);

    KoGeDoubleArray params;
    params.append(1.0);
    // The repeated parameter makes no empty arc. Cuts at 1 and 4 give two arcs, 1 to 4 and 4 on
    // through 0 back to 1.
    params.append(1.0);
    params.append(4.0);
    KoDbVoidPtrArray arcs;
    ASSERT_EQ(circle.getSplitCurves(params, arcs), Tarn::eOk);
    ASSERT_EQ(arcs.length(), 2);
    std::unique_ptr<KoDbArc> first(static_cast<KoDbArc*>(arcs[0]));
    std::unique_ptr<KoDbArc> second(static_cast<KoDbArc*>(arcs[1]));
    EXPECT_EQ(first->startAngle(), 1.0);
    EXPECT_EQ(first->endAngle(), 4.0);
    EXPECT_EQ(second->startAngle(), 4.0);
    EXPECT_EQ(second->endAngle(), 1.0);
    EXPECT_EQ(circle.extend(1.0), Tarn::eNotApplicable);
    KoGeMatrix3d stretch;
    stretch.entry[0][0] = 3.0;
    EXPECT_EQ(circle.transformBy(stretch), Tarn::eCannotScaleNonUniformly);
}

// The areas of the listing take the drawing's units and precision, the square feet more places; afterwards the
// document's settings are the drawing's again.
TEST(Circle, ListsItsAreasInTheDrawingsPrecision)
{
    struct Case
    {
        std::int16_t lunits;
        std::int16_t luprec;
        // The line break pins the number of places, as "3.1" alone would also match "3.14". The
        // area in feet is π / 144 = 0.0218…, shown with two places more than the area: 3 against
        // 1, and 4 against 2.
        const char16_t* area;
        const char16_t* feet; // null: no line in square feet
    };
    const Case cases[] = {
        {2, 2, u"area 3.14\n", nullptr},
        {3, 1, u"area 3.1\n", u" 0.022 square ft"},
        {4, 4, u"area 3.14\n", u" 0.0218 square ft"},
    };
    for (const Case& c : cases) {
        kodb::test::TestHost host;
        KoDbDatabase drawing;
        host.setWorkingDatabase(&drawing);
        ASSERT_EQ(drawing.setLunits(c.lunits), Tarn::eOk);
        ASSERT_EQ(drawing.setLuprec(c.luprec), Tarn::eOk);
        KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0);
        circle.list();
        const std::u16string& out = host.output();
        const std::string shown(out.begin(), out.end());
        EXPECT_NE(out.find(c.area), std::u16string::npos) << c.lunits << "\n" << shown;
        if (c.feet)
            EXPECT_NE(out.find(c.feet), std::u16string::npos) << c.lunits << "\n" << shown;
        else
            EXPECT_EQ(out.find(u"square ft"), std::u16string::npos) << shown;
        const KoDbGlobals* globals = kodbCurrentGlobals(&host);
        EXPECT_EQ(globals->linearUnits(), c.lunits);
        EXPECT_EQ(globals->linearPrecision(), c.luprec);
        // The drawing is destroyed before the host, which must not be left pointing to it.
        host.setWorkingDatabase(nullptr);
    }
}

} // namespace
