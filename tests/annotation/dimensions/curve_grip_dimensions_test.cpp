// The dimensions that the grips of curves show while the host hovers or drags them.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/helix.h>

#include "annotation/dimensions/grip_dimensions/angular_dynamic_dimension.h"
#include "entities/curves/lines/line_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kTol = 1e-9;

void expectPoint(const KoGePoint3d& actual, const KoGePoint3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kTol);
    EXPECT_NEAR(actual.y, expected.y, kTol);
    EXPECT_NEAR(actual.z, expected.z, kTol);
}

class LineGripDimensionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lineId = kodb::test::appendToBlock(database.currentSpaceId(),
                                           new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0)));
        ASSERT_EQ(kodbOpenKoDbObject(line, lineId, KoDb::kForWrite), Tarn::eOk);
    }
    void TearDown() override
    {
        for (KoDbGripData* grip : grips)
            delete grip;
        if (line) {
            line->gripStatus(1);
            EXPECT_EQ(line->close(), Tarn::eOk);
        }
    }

    // The grips with dimensions asked for, and the records that one grip's callback makes, which the test owns.
    std::vector<KoDbDimData*> dimensionsOf(int grip, bool hover, double viewSize = 1.0)
    {
        KoArray<void*> data;
        const KoDbGripDimensionFunc func =
            hover ? grips[grip]->hoverDimensionFunc() : grips[grip]->hotGripDimensionFunc();
        EXPECT_NE(func, nullptr);
        // The host asks while the line is closed, as the callback opens it itself.
        EXPECT_EQ(line->close(), Tarn::eOk);
        if (func)
            func(grips[grip], lineId, viewSize, data);
        EXPECT_EQ(kodbOpenKoDbObject(line, lineId, KoDb::kForWrite), Tarn::eOk);
        std::vector<KoDbDimData*> records;
        for (int i = 0; i < data.length(); ++i) {
            records.push_back(static_cast<KoDbDimData*>(data[i]));
            owned.emplace_back(records.back());
        }
        return records;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId lineId;
    KoDbLine* line = nullptr;
    KoArray<KoDbGripData*> grips;
    std::vector<std::unique_ptr<KoDbDimData>> owned;
};

// Only the ends carry callbacks, and only when the host asks for dynamic dimensions.
TEST_F(LineGripDimensionsTest, EndGripsCarryTheCallbacksInDynamicDimensionMode)
{
    ASSERT_EQ(line->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    for (KoDbGripData* grip : grips)
        EXPECT_EQ(grip->hotGripDimensionFunc(), nullptr);
    for (KoDbGripData* grip : grips)
        delete grip;
    grips.setLogicalLength(0);
    ASSERT_EQ(line->setThickness(2.0), Tarn::eOk);
    ASSERT_EQ(line->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 4), Tarn::eOk);
    ASSERT_EQ(grips.length(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const bool end = i % 3 != 2;
        EXPECT_EQ(grips[i]->hoverDimensionFunc() != nullptr, end);
        EXPECT_EQ(grips[i]->hotGripDimensionFunc() != nullptr, end);
    }
}

// The dragged start grip of (0,0,0)-(4,0,0), view size 2: the four dimensions with their kinds, flags and points.
TEST_F(LineGripDimensionsTest, HotAndHoverDimensionsOfAnEndGrip)
{
    ASSERT_EQ(line->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 4), Tarn::eOk);
    const std::vector<KoDbDimData*> hot = dimensionsOf(0, false, 2.0);
    ASSERT_EQ(hot.size(), 4u);
    struct Expected
    {
        std::int32_t kind;
        std::int32_t flags;
    };
    const Expected expected[] = {{1, 4 | 1 | 64}, {2, 1 | 32}, {3, 1 | 128}, {4, 1 | 256}};
    for (std::size_t i = 0; i < hot.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hot[i]->appData()->kind(), expected[i].kind);
        EXPECT_EQ(hot[i]->bitFlags(), expected[i].flags);
        EXPECT_EQ(hot[i]->ownerId(), lineId);
        EXPECT_NE(hot[i]->setValueFunc(), nullptr);
        EXPECT_DOUBLE_EQ(hot[i]->appData()->value(), 2.0);
        EXPECT_EQ(hot[i]->appData()->data(), grips[0]->appData());
    }
    // The length runs from the end to the start, its line half a view size off the midpoint.
    const auto* length = KoDbAlignedDimension::cast(hot[1]->dimension());
    ASSERT_NE(length, nullptr);
    expectPoint(length->xLine1Point(), KoGePoint3d(4, 0, 0));
    expectPoint(length->xLine2Point(), KoGePoint3d(0, 0, 0));
    expectPoint(length->dimLinePoint(), KoGePoint3d(2, 1, 0));
    // The angle is measured at the end, from the X axis to the midpoint.
    const auto* angle = KoDb3PointAngularDimension::cast(hot[2]->dimension());
    ASSERT_NE(angle, nullptr);
    expectPoint(angle->centerPoint(), KoGePoint3d(4, 0, 0));
    expectPoint(angle->xLine1Point(), KoGePoint3d(4.125, 0, 0));
    expectPoint(angle->xLine2Point(), KoGePoint3d(2, 0, 0));
    const auto* appData = static_cast<KoGripAppData*>(grips[0]->appData());
    ASSERT_NE(appData->dimensionData(), nullptr);
    EXPECT_EQ(appData->dimensionData()->length(), 4);

    // Hovering makes two labelled dimensions that the grip does not keep and a typed value cannot reach.
    const std::vector<KoDbDimData*> hover = dimensionsOf(1, true, 2.0);
    ASSERT_EQ(hover.size(), 2u);
    EXPECT_EQ(hover[0]->appData()->kind(), 3);
    EXPECT_EQ(hover[1]->appData()->kind(), 4);
    EXPECT_EQ(hover[0]->bitFlags(), 4 | 1);
    EXPECT_EQ(hover[1]->setValueFunc(), nullptr);
    EXPECT_EQ(static_cast<KoGripAppData*>(grips[1]->appData())->dimensionData(), nullptr);
}

// A line that leaves the UCS plane shows none, nor does the midpoint's application data.
TEST_F(LineGripDimensionsTest, NoDimensionsOffTheUcsPlane)
{
    ASSERT_EQ(line->setEndPoint(KoGePoint3d(0, 0, 3)), Tarn::eOk);
    ASSERT_EQ(line->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 4), Tarn::eOk);
    EXPECT_TRUE(dimensionsOf(0, false).empty());
    EXPECT_TRUE(dimensionsOf(1, true).empty());
}

// One grip dragged: its dimensions follow; two dragged together: theirs are hidden; done: the grips let go.
TEST_F(LineGripDimensionsTest, DimensionsFollowOneMovedGripAndHideForSeveral)
{
    ASSERT_EQ(line->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 4), Tarn::eOk);
    const std::vector<KoDbDimData*> start = dimensionsOf(0, false);
    KoArray<void*> one;
    one.append(grips[0]->appData());
    ASSERT_EQ(line->moveGripPointsAt(one, KoGeVector3d(-1, 0, 0), 0), Tarn::eOk);
    const auto* length = KoDbAlignedDimension::cast(start[1]->dimension());
    expectPoint(length->xLine1Point(), KoGePoint3d(-1, 0, 0));
    expectPoint(length->xLine2Point(), KoGePoint3d(4, 0, 0));
    // The change of length runs from the moved start to where the old length ended.
    const auto* change = KoDbAlignedDimension::cast(start[0]->dimension());
    expectPoint(change->xLine1Point(), KoGePoint3d(-1, 0, 0));
    expectPoint(change->xLine2Point(), KoGePoint3d(0, 0, 0));
    // The angle against the UCS X axis at the end: the line runs against X, so the arc stands off the normal.
    const auto* angle = KoDb3PointAngularDimension::cast(start[2]->dimension());
    expectPoint(angle->centerPoint(), KoGePoint3d(4, 0, 0));
    expectPoint(angle->xLine1Point(), KoGePoint3d(4.0625, 0, 0));
    expectPoint(angle->xLine2Point(), KoGePoint3d(3.9375, 0, 0));
    expectPoint(angle->arcPoint(), KoGePoint3d(4, 5, 0));
    for (KoDbDimData* record : start)
        EXPECT_EQ(record->bitFlags() & 2, 0);

    KoArray<void*> both;
    both.append(grips[0]->appData());
    both.append(grips[1]->appData());
    ASSERT_EQ(line->moveGripPointsAt(both, KoGeVector3d(0, 1, 0), 0), Tarn::eOk);
    for (KoDbDimData* record : start)
        EXPECT_EQ(record->bitFlags() & 2, 2);
    expectPoint(length->xLine1Point(), KoGePoint3d(-1, 0, 0));

    line->gripStatus(2);
    EXPECT_TRUE(static_cast<KoGripAppData*>(grips[0]->appData())->dimensionData()->isEmpty());
}

// A value typed into a dimension of the dragged start moves the start and fixes what it shows.
TEST_F(LineGripDimensionsTest, TypedValuesMoveTheGrip)
{
    ASSERT_EQ(line->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 4), Tarn::eOk);
    const std::vector<KoDbDimData*> start = dimensionsOf(0, false);
    auto* data = static_cast<KoGripLineAppData*>(grips[0]->appData());
    struct Case
    {
        int dimension;
        double value;
        KoGeVector3d offset;
        KoGePoint3d startAfter;
    };
    const Case cases[] = {
        {1, 5.0, KoGeVector3d(-0.5, 0, 0), KoGePoint3d(-1, 0, 0)},              // length 5 from the end
        {0, 1.0, KoGeVector3d(-0.5, 0, 0), KoGePoint3d(-2, 0, 0)},              // one longer again, away from the end
        {2, std::numbers::pi / 2, KoGeVector3d(0, 1, 0), KoGePoint3d(4, 6, 0)}, // 90 degrees at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dimension);
        const KoGePoint3d before = line->startPoint();
        const KoGeVector3d moved = start[c.dimension]->setValueFunc()(start[c.dimension], line, c.value, c.offset);
        expectPoint(line->startPoint(), c.startAfter);
        expectPoint(before + moved, c.startAfter);
        EXPECT_EQ(start[c.dimension]->bitFlags() & 0x800, 0x800);
        if (c.dimension == 1) {
            EXPECT_TRUE(data->hasFixedLength());
        }
    }
    EXPECT_TRUE(data->hasFixedAngle());
    EXPECT_NEAR(data->fixedAngle(), std::numbers::pi / 2, kTol);
    // Dragged across the X axis through the end, the same angle is taken below it, and the grip keeps that angle.
    (void)start[2]->setValueFunc()(start[2], line, std::numbers::pi / 2, KoGeVector3d(0, -7, 0));
    expectPoint(line->startPoint(), KoGePoint3d(4, -6, 0));
    EXPECT_NEAR(data->fixedAngle(), -std::numbers::pi / 2, kTol);
    // A value marked as releasing leaves the grip free.
    start[1]->setBitFlags(start[1]->bitFlags() | 16);
    (void)start[1]->setValueFunc()(start[1], line, 3.0, KoGeVector3d(0, 1, 0));
    EXPECT_FALSE(data->hasFixedLength());
    EXPECT_EQ(start[1]->bitFlags() & 0x800, 0);
    // Without a kind record nothing moves.
    KoDbDimData bare(nullptr, lineId);
    EXPECT_TRUE(start[0]->setValueFunc()(&bare, line, 1.0, KoGeVector3d(1, 0, 0)).isZeroLength());
}

} // namespace

namespace {

// A circle of radius 2 about the origin: its quadrant grips show the radius and its change.
TEST(CircleGripDimensions, QuadrantGripsShowTheRadiusAndFollowIt)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(),
                                                      new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0));
    KoDbCircle* circle = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(circle, id, KoDb::kForWrite), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(circle->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 4), Tarn::eOk);
    ASSERT_EQ(grips.length(), 5);
    EXPECT_EQ(grips[0]->flags(), 128u);
    EXPECT_EQ(grips[0]->hotGripDimensionFunc(), nullptr);
    EXPECT_EQ(grips[1]->flags(), 130u);
    ASSERT_EQ(circle->close(), Tarn::eOk);

    std::vector<std::unique_ptr<KoDbDimData>> owned;
    const auto make = [&](KoDbGripDimensionFunc func, KoDbGripData* grip) {
        KoArray<void*> data;
        func(grip, id, 1.0, data);
        std::vector<KoDbDimData*> records;
        for (int i = 0; i < data.length(); ++i) {
            records.push_back(static_cast<KoDbDimData*>(data[i]));
            owned.emplace_back(records.back());
        }
        return records;
    };
    const std::vector<KoDbDimData*> hover = make(grips[3]->hoverDimensionFunc(), grips[3]);
    ASSERT_EQ(hover.size(), 1u);
    EXPECT_EQ(hover[0]->appData()->kind(), 5); // the quadrant at +b
    EXPECT_EQ(hover[0]->bitFlags(), 0);
    expectPoint(KoDbAlignedDimension::cast(hover[0]->dimension())->xLine1Point(), KoGePoint3d(0, 2, 0));

    const std::vector<KoDbDimData*> hot = make(grips[1]->hotGripDimensionFunc(), grips[1]);
    ASSERT_EQ(hot.size(), 2u);
    EXPECT_EQ(hot[0]->appData()->kind(), 1);
    EXPECT_EQ(hot[0]->bitFlags(), 32 | 4 | 1);
    EXPECT_EQ(hot[1]->appData()->kind(), 2);
    EXPECT_EQ(hot[1]->bitFlags(), 64 | 1);

    ASSERT_EQ(kodbOpenKoDbObject(circle, id, KoDb::kForWrite), Tarn::eOk);
    KoArray<void*> one;
    one.append(grips[1]->appData());
    ASSERT_EQ(circle->moveGripPointsAt(one, KoGeVector3d(1, 0, 0), 0), Tarn::eOk);
    EXPECT_NEAR(circle->radius(), 3.0, kTol);
    const auto* radius = KoDbAlignedDimension::cast(hot[0]->dimension());
    expectPoint(radius->xLine1Point(), KoGePoint3d(0, 0, 0));
    expectPoint(radius->xLine2Point(), KoGePoint3d(3, 0, 0));
    const auto* change = KoDbAlignedDimension::cast(hot[1]->dimension());
    expectPoint(change->xLine1Point(), KoGePoint3d(2, 0, 0));
    expectPoint(change->xLine2Point(), KoGePoint3d(3, 0, 0));

    struct Case
    {
        int dimension;
        double value;
        double offset;
        double radius;
    };
    const Case cases[] = {{0, 5.0, 3.0, 5.0}, {1, 1.0, 3.0, 4.0}, {1, 1.0, 6.0, 5.0}, {0, -1.0, 1.0, 5.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const KoGeVector3d offset(c.offset, 0, 0);
        const KoGeVector3d kept = hot[c.dimension]->setValueFunc()(hot[c.dimension], circle, c.value, offset);
        EXPECT_NEAR(circle->radius(), c.radius, kTol);
        EXPECT_TRUE(kept.isEqualTo(offset));
    }

    KoArray<void*> both;
    both.append(grips[1]->appData());
    both.append(grips[3]->appData());
    ASSERT_EQ(circle->moveGripPointsAt(both, KoGeVector3d(1, 0, 0), 0), Tarn::eOk);
    EXPECT_EQ(hot[0]->bitFlags() & 2, 2);
    circle->gripStatus(2);
    EXPECT_TRUE(static_cast<KoGripAppData*>(grips[1]->appData())->dimensionData()->isEmpty());
    circle->gripStatus(1);
    EXPECT_EQ(circle->close(), Tarn::eOk);
    for (KoDbGripData* grip : grips)
        delete grip;
}

// An ellipse about the origin with radii 3 and 1.5: a quadrant grip shows its axis's radius, which follows the grip
// and takes a typed value, and the other axis's radius.
TEST(EllipseGripDimensions, QuadrantGripsShowBothRadiiAndFollowTheGrip)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    const KoDbObjectId id = kodb::test::appendToBlock(
        database.currentSpaceId(), new KoDbEllipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(3, 0, 0),
                                                   0.5, 0.0, 2.0 * std::numbers::pi));
    KoDbEllipse* ellipse = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(ellipse, id, KoDb::kForWrite), Tarn::eOk);
    KoArray<KoDbGripData*> plain;
    ASSERT_EQ(ellipse->getGripPoints(plain, 1.0, 5, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    EXPECT_EQ(plain[1]->hotGripDimensionFunc(), nullptr);
    for (KoDbGripData* grip : plain)
        delete grip;
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(ellipse->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 4), Tarn::eOk);
    ASSERT_EQ(grips.length(), 5);
    EXPECT_EQ(grips[0]->hoverDimensionFunc(), nullptr);
    ASSERT_EQ(ellipse->close(), Tarn::eOk);

    std::vector<std::unique_ptr<KoDbDimData>> owned;
    const auto make = [&](KoDbGripDimensionFunc func, KoDbGripData* grip) {
        KoArray<void*> data;
        func(grip, id, 1.0, data);
        std::vector<KoDbDimData*> records;
        for (int i = 0; i < data.length(); ++i) {
            records.push_back(static_cast<KoDbDimData*>(data[i]));
            owned.emplace_back(records.back());
        }
        return records;
    };
    // Each grip shows its own radius and the other one, both from the centre, with the first arrow and extension line
    // left out; hovering keeps nothing in the grip.
    const std::vector<KoDbDimData*> hover = make(grips[3]->hoverDimensionFunc(), grips[3]);
    ASSERT_EQ(hover.size(), 2u);
    EXPECT_EQ(hover[0]->appData()->kind(), 3);
    EXPECT_EQ(hover[0]->bitFlags(), 32 | 4 | 1);
    EXPECT_EQ(hover[1]->appData()->kind(), 7);
    EXPECT_EQ(hover[1]->bitFlags(), 4);
    expectPoint(KoDbAlignedDimension::cast(hover[0]->dimension())->xLine2Point(), KoGePoint3d(0, 1.5, 0));
    expectPoint(KoDbAlignedDimension::cast(hover[1]->dimension())->xLine2Point(), KoGePoint3d(3, 0, 0));
    for (KoDbDimData* record : hover) {
        expectPoint(KoDbAlignedDimension::cast(record->dimension())->xLine1Point(), KoGePoint3d(0, 0, 0));
        EXPECT_TRUE(record->dimension()->dimsah());
        EXPECT_TRUE(record->dimension()->dimse1());
    }
    const KoArray<void*>* kept = static_cast<KoGripAppData*>(grips[3]->appData())->dimensionData();
    EXPECT_TRUE(!kept || kept->isEmpty());

    // Grip 2 measures its other radius to quadrant 4.
    const std::vector<KoDbDimData*> second = make(grips[2]->hoverDimensionFunc(), grips[2]);
    ASSERT_EQ(second.size(), 2u);
    expectPoint(KoDbAlignedDimension::cast(second[1]->dimension())->xLine2Point(), KoGePoint3d(0, -1.5, 0));

    const std::vector<KoDbDimData*> hot = make(grips[1]->hotGripDimensionFunc(), grips[1]);
    ASSERT_EQ(hot.size(), 2u);
    EXPECT_EQ(hot[0]->appData()->kind(), 1);
    EXPECT_EQ(hot[0]->bitFlags(), 32 | 4 | 1);
    EXPECT_EQ(hot[1]->appData()->kind(), 5);
    EXPECT_EQ(hot[1]->bitFlags(), 4);
    expectPoint(KoDbAlignedDimension::cast(hot[1]->dimension())->xLine2Point(), KoGePoint3d(0, 1.5, 0));
    EXPECT_EQ(static_cast<KoGripAppData*>(grips[1]->appData())->dimensionData()->length(), 2);

    // Without the host's grip placement the drag itself is the new major axis.
    ASSERT_EQ(kodbOpenKoDbObject(ellipse, id, KoDb::kForWrite), Tarn::eOk);
    KoArray<void*> one;
    one.append(grips[1]->appData());
    ASSERT_EQ(ellipse->moveGripPointsAt(one, KoGeVector3d(4, 0, 0), 0), Tarn::eOk);
    EXPECT_NEAR(ellipse->majorAxis().length(), 4.0, kTol);
    const auto* own = KoDbAlignedDimension::cast(hot[0]->dimension());
    expectPoint(own->xLine1Point(), KoGePoint3d(0, 0, 0));
    expectPoint(own->xLine2Point(), KoGePoint3d(4, 0, 0));
    expectPoint(KoDbAlignedDimension::cast(hot[1]->dimension())->xLine2Point(), KoGePoint3d(0, 1.5, 0));

    struct Case
    {
        KoDbDimData* record;
        double value;
        double major;
        double minor;
    };
    // A typed value is the half-length of the axis that the dimension shows.
    const Case cases[] = {{hot[0], 5.0, 5.0, 1.5}, {hot[1], 2.0, 5.0, 2.0}, {hover[1], 6.0, 6.0, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record->appData()->kind());
        const KoGeVector3d offset(1, 0, 0);
        const KoGeVector3d returned = c.record->setValueFunc()(c.record, ellipse, c.value, offset);
        EXPECT_NEAR(ellipse->majorAxis().length(), c.major, kTol);
        EXPECT_NEAR(ellipse->minorAxis().length(), c.minor, kTol);
        EXPECT_TRUE(returned.isEqualTo(offset));
    }
    // A quantity that is neither axis changes nothing, and the offset still comes back.
    for (const std::int32_t kind : {9, 0}) {
        SCOPED_TRACE(kind);
        KoDbDimData other(new KoDbAlignedDimension(), hot[0]->ownerId());
        other.setAppData(new KoDimAppData(kind, 1.0, nullptr));
        const KoGeVector3d offset(0, 2, 0);
        EXPECT_TRUE(hot[0]->setValueFunc()(&other, ellipse, 9.0, offset).isEqualTo(offset));
        EXPECT_NEAR(ellipse->majorAxis().length(), 6.0, kTol);
        EXPECT_NEAR(ellipse->minorAxis().length(), 2.0, kTol);
    }

    KoArray<void*> both;
    both.append(grips[1]->appData());
    both.append(grips[3]->appData());
    ASSERT_EQ(ellipse->moveGripPointsAt(both, KoGeVector3d(0, 0, 0), 0), Tarn::eOk);
    EXPECT_EQ(hot[0]->bitFlags() & 2, 2);
    ellipse->gripStatus(2);
    EXPECT_TRUE(static_cast<KoGripAppData*>(grips[1]->appData())->dimensionData()->isEmpty());
    ellipse->gripStatus(1);
    EXPECT_EQ(ellipse->close(), Tarn::eOk);
    for (KoDbGripData* grip : grips)
        delete grip;
    host.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

// A quarter arc of radius 1 about the origin, appended to the drawing, and the grips it hands out.
KoDbObjectId addQuarterArc(KoDbDatabase& database, KoArray<KoDbGripData*>& grips)
{
    const KoDbObjectId id = kodb::test::appendToBlock(
        database.currentSpaceId(), new KoDbArc(KoGePoint3d(0, 0, 0), 1.0, 0.0, std::numbers::pi / 2));
    KoDbArc* arc = nullptr;
    if (kodbOpenKoDbObject(arc, id, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId();
    EXPECT_EQ(arc->getGripPoints(grips, 0.01, 5, KoGeVector3d::kZAxis, 4), Tarn::eOk);
    EXPECT_EQ(arc->close(), Tarn::eOk);
    return id;
}

// Each grip of the quarter arc but the center shows its radius and angle.
TEST(ArcGripDimensions, GripsShowRadiusAndAngleAndFollowTheArc)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoArray<KoDbGripData*> grips;
    const KoDbObjectId id = addQuarterArc(database, grips);
    ASSERT_EQ(grips.length(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(grips[i]->hotGripDimensionFunc() != nullptr, i != 3) << i;
    KoDbArc* arc = nullptr;

    std::vector<std::unique_ptr<KoDbDimData>> owned;
    const auto make = [&](int grip, bool hover) {
        KoArray<void*> data;
        (hover ? grips[grip]->hoverDimensionFunc() : grips[grip]->hotGripDimensionFunc())(grips[grip], id, 1.0, data);
        std::vector<KoDbDimData*> records;
        for (int i = 0; i < data.length(); ++i) {
            records.push_back(static_cast<KoDbDimData*>(data[i]));
            owned.emplace_back(records.back());
        }
        return records;
    };
    struct Case
    {
        int grip;
        std::int32_t radiusKind, radiusFlags, angleKind, angleFlags;
    };
    const Case cases[] = {{0, 0, 512, 7, 128},          {1, 1, 512, 8, 128},      {2, 2, 512, 9, 128},
                          {4, 4, 512 | 1, 10, 128 | 5}, {5, 5, 512 | 5, 11, 128}, {6, 6, 512 | 1, 12, 128 | 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grip);
        const std::vector<KoDbDimData*> records = make(c.grip, true);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0]->appData()->kind(), c.radiusKind);
        EXPECT_EQ(records[0]->bitFlags(), c.radiusFlags);
        EXPECT_EQ(records[1]->appData()->kind(), c.angleKind);
        EXPECT_EQ(records[1]->bitFlags(), c.angleFlags);
        EXPECT_EQ(static_cast<KoGripAppData*>(grips[c.grip]->appData())->dimensionData(), nullptr);
    }

    // The dragged start grip: its radius runs from the center to the start and follows the arc.
    const std::vector<KoDbDimData*> start = make(0, false);
    ASSERT_EQ(static_cast<KoGripAppData*>(grips[0]->appData())->dimensionData()->length(), 2);
    const auto* radius = KoDbAlignedDimension::cast(start[0]->dimension());
    expectPoint(radius->xLine2Point(), KoGePoint3d(1, 0, 0));
    ASSERT_EQ(kodbOpenKoDbObject(arc, id, KoDb::kForWrite), Tarn::eOk);
    KoArray<void*> one;
    one.append(grips[0]->appData());
    ASSERT_EQ(arc->moveGripPointsAt(one, KoGeVector3d(0, -1, 0), 0), Tarn::eOk);
    KoGePoint3d moved;
    ASSERT_EQ(arc->getStartPoint(moved), Tarn::eOk);
    expectPoint(radius->xLine1Point(), arc->center());
    expectPoint(radius->xLine2Point(), moved);
    expectPoint(KoDb3PointAngularDimension::cast(start[1]->dimension())->centerPoint(), arc->center());
    // The host asks for the same after it changed the arc itself.
    ASSERT_EQ(arc->setStartAngle(0.25), Tarn::eOk);
    kodbUpdateDynamicDimensions(arc, one);
    ASSERT_EQ(arc->getStartPoint(moved), Tarn::eOk);
    expectPoint(radius->xLine2Point(), moved);

    // Several grips hide their dimensions.
    KoArray<void*> two;
    two.append(grips[0]->appData());
    two.append(grips[2]->appData());
    ASSERT_EQ(arc->moveGripPointsAt(two, KoGeVector3d(0.1, 0, 0), 0), Tarn::eOk);
    EXPECT_EQ(start[0]->bitFlags() & 2, 2);

    // The middle dragged onto the chord leaves no arc: the arc stays and its dimensions shrink to the center.
    ASSERT_EQ(arc->close(), Tarn::eOk);
    const std::vector<KoDbDimData*> middle = make(1, false);
    ASSERT_EQ(kodbOpenKoDbObject(arc, id, KoDb::kForWrite), Tarn::eOk);
    KoGePoint3d s0;
    KoGePoint3d e0;
    KoGePoint3d m0;
    double p0 = 0.0;
    double p1 = 0.0;
    ASSERT_EQ(arc->getStartPoint(s0), Tarn::eOk);
    ASSERT_EQ(arc->getEndPoint(e0), Tarn::eOk);
    ASSERT_EQ(arc->getStartParam(p0), Tarn::eOk);
    ASSERT_EQ(arc->getEndParam(p1), Tarn::eOk);
    ASSERT_EQ(arc->getPointAtParam((p0 + p1) / 2, m0), Tarn::eOk);
    const double radiusBefore = arc->radius();
    KoArray<void*> onlyMiddle;
    onlyMiddle.append(grips[1]->appData());
    EXPECT_EQ(arc->moveGripPointsAt(onlyMiddle, (s0 + (e0 - s0) * 0.5) - m0, 0), Tarn::eInvalidInput);
    EXPECT_NEAR(arc->radius(), radiusBefore, kTol);
    expectPoint(KoDbAlignedDimension::cast(middle[0]->dimension())->xLine2Point(), arc->center());
    arc->gripStatus(2);
    EXPECT_TRUE(static_cast<KoGripAppData*>(grips[0]->appData())->dimensionData()->isEmpty());
    arc->gripStatus(1);
    EXPECT_EQ(arc->close(), Tarn::eOk);
    for (KoDbGripData* grip : grips)
        delete grip;
}

// Values typed into the dimensions of a dragged end arrow: the radius, then the angle at that end, each taken by the
// move that follows.
TEST(ArcGripDimensions, TypedValuesSetTheRadiusAndTheEndsAngle)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoArray<KoDbGripData*> grips;
    const KoDbObjectId id = addQuarterArc(database, grips);
    ASSERT_EQ(grips.length(), 7);
    KoArray<void*> records;
    grips[6]->hotGripDimensionFunc()(grips[6], id, 1.0, records);
    ASSERT_EQ(records.length(), 2);
    KoDbArc* arc = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(arc, id, KoDb::kForWrite), Tarn::eOk);
    auto* radius = static_cast<KoDbDimData*>(records[0]);
    auto* angle = static_cast<KoDbDimData*>(records[1]);
    KoArray<void*> endArrow;
    endArrow.append(grips[6]->appData());

    (void)radius->setValueFunc()(radius, arc, 2.5, KoGeVector3d());
    ASSERT_EQ(arc->moveGripPointsAt(endArrow, KoGeVector3d(0.1, 0, 0), 0), Tarn::eOk);
    EXPECT_NEAR(arc->radius(), 2.5, kTol);
    (void)angle->setValueFunc()(angle, arc, std::numbers::pi, KoGeVector3d());
    ASSERT_EQ(arc->moveGripPointsAt(endArrow, KoGeVector3d(0.1, 0, 0), 0), Tarn::eOk);
    EXPECT_NEAR(arc->endAngle(), std::numbers::pi, kTol);
    EXPECT_NEAR(arc->radius(), 2.5, kTol);
    EXPECT_NEAR(arc->startAngle(), 0.0, kTol);

    arc->gripStatus(1);
    EXPECT_EQ(arc->close(), Tarn::eOk);
    for (KoDbGripData* grip : grips)
        delete grip;
    delete radius;
    delete angle;
}

} // namespace

namespace {

// The kinds of a set of records, in order.
std::vector<std::int32_t> kindsOf(const std::vector<KoDbDimData*>& records)
{
    std::vector<std::int32_t> kinds;
    for (const KoDbDimData* record : records)
        kinds.push_back(record->appData()->kind());
    return kinds;
}

// The polyline (0,0), (3,4), (6,0), open unless asked, its second segment an arc when bulge is given.
class PlineGripDimensionsTest : public ::testing::Test
{
protected:
    void make(bool closed, double bulge = 0.0)
    {
        auto* pline = new KoDbPolyline;
        EXPECT_EQ(pline->addVertexAt(0, KoGePoint2d(0, 0)), Tarn::eOk);
        EXPECT_EQ(pline->addVertexAt(1, KoGePoint2d(3, 4), bulge), Tarn::eOk);
        EXPECT_EQ(pline->addVertexAt(2, KoGePoint2d(6, 0)), Tarn::eOk);
        pline->setClosed(closed);
        id = kodb::test::appendToBlock(database.currentSpaceId(), pline);
        ASSERT_EQ(kodbOpenKoDbObject(pline, id, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(pline->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 4), Tarn::eOk);
        ASSERT_EQ(pline->close(), Tarn::eOk);
    }
    void TearDown() override
    {
        if (!id.isNull()) {
            KoDbPolyline* pline = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(pline, id, KoDb::kForWrite), Tarn::eOk);
            pline->gripStatus(2);
            pline->gripStatus(1);
            EXPECT_EQ(pline->close(), Tarn::eOk);
        }
        for (KoDbGripData* grip : grips)
            delete grip;
    }
    std::vector<KoDbDimData*> dimensionsOf(int grip, bool plain)
    {
        KoArray<void*> data;
        const KoDbGripDimensionFunc func =
            plain ? grips[grip]->hoverDimensionFunc() : grips[grip]->hotGripDimensionFunc();
        EXPECT_NE(func, nullptr);
        if (func)
            func(grips[grip], id, 1.0, data);
        std::vector<KoDbDimData*> records;
        for (int i = 0; i < data.length(); ++i) {
            records.push_back(static_cast<KoDbDimData*>(data[i]));
            owned.emplace_back(records.back());
        }
        return records;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId id;
    KoArray<KoDbGripData*> grips;
    std::vector<std::unique_ptr<KoDbDimData>> owned;
};

TEST_F(PlineGripDimensionsTest, EachVertexShowsTheSidesItHas)
{
    make(false);
    EXPECT_EQ(kindsOf(dimensionsOf(1, true)), (std::vector<std::int32_t>{1, 2}));
    const std::vector<KoDbDimData*> editable = dimensionsOf(1, false);
    EXPECT_EQ(kindsOf(editable), (std::vector<std::int32_t>{2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(editable[0]->bitFlags(), 1 | 4 | 0x20);
    EXPECT_EQ(editable[1]->bitFlags(), 1 | 0x100);
    EXPECT_EQ(editable[2]->bitFlags(), 1 | 0x40);
    EXPECT_NE(KoDb3PointAngularDimension::cast(editable[1]->dimension()), nullptr);
    const auto* before = KoDbAlignedDimension::cast(editable[0]->dimension());
    expectPoint(before->xLine1Point(), KoGePoint3d(3, 4, 0));
    expectPoint(before->xLine2Point(), KoGePoint3d(0, 0, 0));
    EXPECT_EQ(kindsOf(dimensionsOf(0, true)), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(kindsOf(dimensionsOf(0, false)), (std::vector<std::int32_t>{6, 7, 8}));
}

TEST_F(PlineGripDimensionsTest, AClosedPolylineGivesItsFirstVertexBothSides)
{
    make(true);
    EXPECT_EQ(kindsOf(dimensionsOf(0, true)), (std::vector<std::int32_t>{1, 2}));
}

// A half circle from (3,4) to (6,0): its centre is (4.5,2).
TEST_F(PlineGripDimensionsTest, AnArcSegmentShowsItsRadii)
{
    make(false, 1.0);
    ASSERT_EQ(grips.length(), 4); // vertex 0, vertex 1, the arc's middle, vertex 2
    const std::vector<KoDbDimData*> plain = dimensionsOf(1, true);
    EXPECT_EQ(kindsOf(plain), (std::vector<std::int32_t>{1, 5, 6}));
    const auto* near = KoDbAlignedDimension::cast(plain[1]->dimension());
    expectPoint(near->xLine1Point(), KoGePoint3d(4.5, 2, 0));
    expectPoint(near->xLine2Point(), KoGePoint3d(3, 4, 0));
    const std::vector<KoDbDimData*> editable = dimensionsOf(1, false);
    EXPECT_EQ(kindsOf(editable), (std::vector<std::int32_t>{2, 3, 4, 11, 12}));
    EXPECT_EQ(editable[3]->bitFlags(), 0x200);
    EXPECT_EQ(kindsOf(dimensionsOf(2, true)), (std::vector<std::int32_t>{7}));
    EXPECT_EQ(kindsOf(dimensionsOf(2, false)), (std::vector<std::int32_t>{13}));
}

TEST_F(PlineGripDimensionsTest, DimensionsFollowOneDraggedVertexAndTakeTypedValues)
{
    make(false);
    const std::vector<KoDbDimData*> editable = dimensionsOf(1, false);
    KoDbPolyline* pline = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(pline, id, KoDb::kForWrite), Tarn::eOk);
    KoArray<void*> one;
    one.append(grips[1]->appData());
    ASSERT_EQ(pline->moveGripPointsAt(one, KoGeVector3d(1, 0, 0), 0), Tarn::eOk);
    const auto* length = KoDbAlignedDimension::cast(editable[0]->dimension());
    expectPoint(length->xLine1Point(), KoGePoint3d(0, 0, 0));
    expectPoint(length->xLine2Point(), KoGePoint3d(4, 4, 0));
    // The segment before grew from 5: the change runs from the vertex back to 5 from the start.
    const auto* change = KoDbAlignedDimension::cast(editable[2]->dimension());
    expectPoint(change->xLine1Point(), KoGePoint3d(4, 4, 0));
    const double r = 5.0 / std::sqrt(32.0);
    expectPoint(change->xLine2Point(), KoGePoint3d(4 * r, 4 * r, 0));
    const auto* turn = KoDb3PointAngularDimension::cast(editable[1]->dimension());
    expectPoint(turn->centerPoint(), KoGePoint3d(0, 0, 0));
    expectPoint(turn->xLine1Point(), KoGePoint3d(4, 4, 0));

    ASSERT_EQ(pline->setPointAt(1, KoGePoint2d(3, 4)), Tarn::eOk);
    struct Case
    {
        int dimension;
        double value;
        KoGePoint3d vertex;
        KoGeVector3d moved;
    };
    const Case cases[] = {
        {0, 5.0, {3, 4, 0}, {0, 0, 0}},  // the length before is already 5
        {0, 10.0, {6, 8, 0}, {3, 4, 0}}, // twice as long
        {2, 5.0, {6, 8, 0}, {3, 4, 0}},  // with no offset the change lengthens the segment before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(pline->setPointAt(1, KoGePoint2d(c.vertex.x - c.moved.x, c.vertex.y - c.moved.y)), Tarn::eOk);
        const KoGeVector3d moved =
            editable[c.dimension]->setValueFunc()(editable[c.dimension], pline, c.value, KoGeVector3d());
        KoGePoint3d at;
        ASSERT_EQ(pline->getPointAt(1, at), Tarn::eOk);
        expectPoint(at, c.vertex);
        EXPECT_TRUE(moved.isEqualTo(c.moved));
    }
    // A quarter turn about the start, to the side the grip was dragged.
    ASSERT_EQ(pline->setPointAt(1, KoGePoint2d(3, 4)), Tarn::eOk);
    (void)editable[1]->setValueFunc()(editable[1], pline, std::numbers::pi / 2, KoGeVector3d(-1, 1, 0));
    KoGePoint3d at;
    ASSERT_EQ(pline->getPointAt(1, at), Tarn::eOk);
    expectPoint(at, KoGePoint3d(-4, 3, 0));

    KoArray<void*> both;
    both.append(grips[0]->appData());
    both.append(grips[1]->appData());
    ASSERT_EQ(pline->moveGripPointsAt(both, KoGeVector3d(0, 0, 0), 0), Tarn::eOk);
    EXPECT_EQ(editable[0]->bitFlags() & 2, 2);
    EXPECT_EQ(pline->close(), Tarn::eOk);
}

} // namespace

namespace {

// A helix about the Z axis with radius 2 and height 2 in two turns, starting at (2,0,0) and ending at (2,0,2).
TEST(HelixGripDimensions, GripsShowWhatTheyChangeAndFollowTheDrag)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* made = new KoDbHelix;
    ASSERT_EQ(made->setBaseRadius(2.0), Tarn::eOk);
    ASSERT_EQ(made->setTopRadius(2.0), Tarn::eOk);
    ASSERT_EQ(made->setTurns(2.0), Tarn::eOk);
    ASSERT_EQ(made->createHelix(), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(database.currentSpaceId(), made);
    KoDbHelix* helix = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(helix, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_NEAR(helix->height(), 2.0, kTol);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(helix->getGripPoints(grips, 1.0, 5, KoGeVector3d::kXAxis, 4), Tarn::eOk);
    ASSERT_EQ(grips.length(), 5);
    EXPECT_EQ(grips[0]->flags() & 2, 2u);
    EXPECT_NE(grips[0]->hotGripDimensionFunc(), nullptr);
    EXPECT_EQ(grips[2]->hotGripDimensionFunc(), nullptr); // the base center shows none
    ASSERT_EQ(helix->close(), Tarn::eOk);

    std::vector<std::unique_ptr<KoDbDimData>> owned;
    const auto make = [&](KoDbGripDimensionFunc func, KoDbGripData* grip) {
        KoArray<void*> data;
        func(grip, id, 1.0, data);
        std::vector<KoDbDimData*> records;
        for (int i = 0; i < data.length(); ++i) {
            records.push_back(static_cast<KoDbDimData*>(data[i]));
            owned.emplace_back(records.back());
        }
        return records;
    };
    const std::vector<KoDbDimData*> hover = make(grips[0]->hoverDimensionFunc(), grips[0]);
    ASSERT_EQ(hover.size(), 1u);
    EXPECT_EQ(hover[0]->appData()->kind(), 1);
    EXPECT_EQ(hover[0]->bitFlags(), 0);
    const std::vector<KoDbDimData*> start = make(grips[0]->hotGripDimensionFunc(), grips[0]);
    ASSERT_EQ(start.size(), 2u);
    EXPECT_EQ(start[0]->bitFlags(), 32 | 4 | 1);
    EXPECT_EQ(start[1]->appData()->kind(), 2);
    EXPECT_EQ(start[1]->bitFlags(), 128 | 1);
    EXPECT_NE(KoDb3PointAngularDimension::cast(start[1]->dimension()), nullptr);
    const std::vector<KoDbDimData*> end = make(grips[1]->hotGripDimensionFunc(), grips[1]);
    ASSERT_EQ(end.size(), 2u);
    EXPECT_EQ(end[0]->appData()->kind(), 3);
    EXPECT_EQ(end[0]->bitFlags(), 32 | 1);
    EXPECT_EQ(end[1]->appData()->kind(), 4);
    EXPECT_EQ(end[1]->bitFlags(), 64 | 4 | 1);

    // Dragging the end out by 1 makes the top radius 3; its dimension runs across the top, the change from the
    // grip to the new radius.
    ASSERT_EQ(kodbOpenKoDbObject(helix, id, KoDb::kForWrite), Tarn::eOk);
    KoArray<void*> one;
    one.append(grips[1]->appData());
    ASSERT_EQ(helix->moveGripPointsAt(one, KoGeVector3d(1, 0, 0), 0), Tarn::eOk);
    EXPECT_NEAR(helix->topRadius(), 3.0, kTol);
    const auto* top = KoDbAlignedDimension::cast(end[0]->dimension());
    expectPoint(top->xLine1Point(), KoGePoint3d(0, 0, 2));
    expectPoint(top->xLine2Point(), KoGePoint3d(3, 0, 2));
    const auto* change = KoDbAlignedDimension::cast(end[1]->dimension());
    expectPoint(change->xLine1Point(), KoGePoint3d(2, 0, 2));
    expectPoint(change->xLine2Point(), KoGePoint3d(3, 0, 2));

    // Typed values: a top radius; a base radius, which keeps the taper and is remembered; nothing for 0.
    (void)end[0]->setValueFunc()(end[0], helix, 4.0, KoGeVector3d());
    EXPECT_NEAR(helix->topRadius(), 4.0, kTol);
    const KoGeVector3d kept = start[0]->setValueFunc()(start[0], helix, 3.0, KoGeVector3d(0.5, 0, 0));
    EXPECT_TRUE(kept.isEqualTo(KoGeVector3d(0.5, 0, 0)));
    EXPECT_NEAR(helix->baseRadius(), 3.0, kTol);
    EXPECT_NEAR(helix->topRadius(), 6.0, kTol);
    EXPECT_EQ(start[0]->bitFlags() & 2048, 2048);
    (void)end[0]->setValueFunc()(end[0], helix, 0.0, KoGeVector3d());
    EXPECT_NEAR(helix->topRadius(), 6.0, kTol);

    KoArray<void*> both;
    both.append(grips[1]->appData());
    both.append(grips[3]->appData());
    ASSERT_EQ(helix->moveGripPointsAt(both, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
    EXPECT_EQ(end[0]->bitFlags() & 2, 2);
    helix->gripStatus(2);
    EXPECT_TRUE(static_cast<KoGripAppData*>(grips[1]->appData())->dimensionData()->isEmpty());
    helix->gripStatus(1);
    EXPECT_EQ(helix->close(), Tarn::eOk);
    for (KoDbGripData* grip : grips)
        delete grip;
}

} // namespace

// The angle between a direction and a point: short legs along the direction and towards the point, the arc halfway
// at the point's distance; a dimension of another kind is left alone.
TEST(AngularDynamicDimension, FromADirection)
{
    KoDb3PointAngularDimension angle;
    const KoGePoint3d o(1, 1, 0);
    ASSERT_TRUE(kodb::setupAngularDynamicDimensionFromDirection(&angle, nullptr, o, KoGePoint3d(1, 5, 0),
                                                                KoGeVector3d::kXAxis, 99.0, 16.0));
    EXPECT_TRUE(angle.centerPoint().isEqualTo(o));
    EXPECT_TRUE(angle.xLine1Point().isEqualTo(KoGePoint3d(2, 1, 0)));
    EXPECT_TRUE(angle.xLine2Point().isEqualTo(KoGePoint3d(1, 2, 0)));
    const double r = 4.0 / std::numbers::sqrt2;
    EXPECT_TRUE(angle.arcPoint().isEqualTo(KoGePoint3d(1 + r, 1 + r, 0)));
    // Opposite directions: the arc turns off the normal.
    ASSERT_TRUE(kodb::setupAngularDynamicDimensionFromDirection(&angle, nullptr, o, KoGePoint3d(-3, 1, 0),
                                                                KoGeVector3d::kXAxis, 0.0, 16.0));
    EXPECT_TRUE(angle.arcPoint().isEqualTo(KoGePoint3d(1, 5, 0)));
    KoDbAlignedDimension aligned;
    EXPECT_FALSE(kodb::setupAngularDynamicDimensionFromDirection(&aligned, nullptr, o, KoGePoint3d(1, 5, 0),
                                                                 KoGeVector3d::kXAxis, 0.0, 16.0));
}

// The angle at a centre from p2 round to p1: the first leg to p1, a stub a sixteenth of the grip size towards p2,
// the arc at the offset along the halfway direction (off the normal when the legs are opposite); with p1 on p2 the
// dimension collapses to the point. A drawing gives its angle precision and units, surveyor's units as degrees.
TEST(AngularDynamicDimension, FromTwoPoints)
{
    struct Case
    {
        const char* name;
        KoGePoint3d p1;
        KoGePoint3d p2;
        KoGePoint3d xLine2;
        KoGePoint3d arc;
    };
    const double h = 3.0 / std::numbers::sqrt2;
    const Case cases[] = {
        {"right angle", KoGePoint3d(5, 0, 0), KoGePoint3d(0, 4, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(h, h, 0)},
        {"opposite", KoGePoint3d(5, 0, 0), KoGePoint3d(-4, 0, 0), KoGePoint3d(-1, 0, 0), KoGePoint3d(0, -3, 0)},
        {"one point", KoGePoint3d(2, 2, 0), KoGePoint3d(2, 2, 0), KoGePoint3d(2, 2, 0), KoGePoint3d(2, 2, 0)},
    };
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_EQ(database.setAunits(4), Tarn::eOk);
    ASSERT_EQ(database.setAuprec(3), Tarn::eOk);
    host.setWorkingDatabase(&database);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KoDb3PointAngularDimension angle;
        ASSERT_TRUE(kodb::setupAngularDynamicDimension(&angle, &database, KoGePoint3d(0, 0, 0), c.p1, c.p2, 3.0, 16.0));
        EXPECT_TRUE(angle.centerPoint().isEqualTo(KoGePoint3d(0, 0, 0)));
        EXPECT_TRUE(angle.xLine1Point().isEqualTo(c.p1));
        EXPECT_TRUE(angle.xLine2Point().isEqualTo(c.xLine2));
        EXPECT_TRUE(angle.arcPoint().isEqualTo(c.arc));
        EXPECT_EQ(angle.dimaunit(), 0);
        EXPECT_EQ(angle.dimadec(), 3);
    }
    KoDb3PointAngularDimension plain;
    ASSERT_TRUE(kodb::setupAngularDynamicDimension(&plain, nullptr, KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0),
                                                   KoGePoint3d(0, 4, 0), 3.0, 16.0));
    EXPECT_EQ(plain.dimadec(), KoDb3PointAngularDimension().dimadec());
    KoDbAlignedDimension aligned;
    EXPECT_FALSE(kodb::setupAngularDynamicDimension(&aligned, &database, KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0),
                                                    KoGePoint3d(0, 4, 0), 3.0, 16.0));
    host.setWorkingDatabase(nullptr);
}
