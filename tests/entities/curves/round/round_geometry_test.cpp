/*
 * Checks that arcs and circles are described as ellipses with rising angles, and that arc and
 * point records hold what was written. The record tests follow one path: a memory filer, allowed
 * to work without a database, takes the record, is wound back with seek, and is read from the
 * start. Reads must therefore follow the order of the writes. Unsuitable entities, angles that are
 * not finite and records cut short must answer an error.
 */
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>

#include "database/filers/binary/memory_filer.h"
#include "entities/curves/round/arc_imp.h"
#include "entities/curves/round/round_geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

TEST(RoundGeometry, EllipseDataRaisesTheEndsPastTheStarts)
{
    kodb::EllipseData data;
    KoDbArc arc(KoGePoint3d(0, 0, 0), 2.0, 3.0 * kPi / 2.0, kPi / 2.0);
    ASSERT_EQ(kodb::getEntityEllipseData(&arc, data), Tarn::eOk);
    // The end, pi/2, lies below the start, 3pi/2, so one turn is added: pi/2 + 2pi = 5pi/2.
    EXPECT_NEAR(data.endAngle, 5.0 * kPi / 2.0, 1e-12);
    EXPECT_EQ(data.majorAxis.x, 2.0);
    // Equal angles mean a full turn, not an empty sweep: the end becomes 1 + 2pi.
    KoDbArc closed(KoGePoint3d(0, 0, 0), 1.0, 1.0, 1.0);
    ASSERT_EQ(kodb::getEntityEllipseData(&closed, data), Tarn::eOk);
    EXPECT_NEAR(data.endAngle, 1.0 + 2.0 * kPi, 1e-12);
    KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 1.0);
    ASSERT_EQ(kodb::getEntityEllipseData(&circle, data), Tarn::eOk);
    EXPECT_EQ(data.startAngle, 0.0);
    EXPECT_NEAR(data.endParam, 2.0 * kPi, 1e-15);
    // Angles filed far apart are raised at once; what is not finite is refused.
    static_cast<KoDbImpArc*>(arc.imp())->startAngle = 1e15;
    // The end is still pi/2, some 1.6e14 turns below the start, so adding one turn at a time would
    // practically never finish.
    ASSERT_EQ(kodb::getEntityEllipseData(&arc, data), Tarn::eOk);
    EXPECT_GT(data.endAngle, 1e15);
    static_cast<KoDbImpArc*>(arc.imp())->endAngle = std::numeric_limits<double>::infinity();
    EXPECT_EQ(kodb::getEntityEllipseData(&arc, data), Tarn::eInvalidInput);
    KoDbLine line;
    EXPECT_EQ(kodb::getEntityEllipseData(&line, data), Tarn::eInvalidInput);
}

TEST(RoundGeometry, AnArcRecordReadsBackAndAShortOneChangesNothing)
{
    KoDbArc arc(KoGePoint3d(1, 2, 3), KoGeVector3d(0, 1, 0), 4.0, 0.5, 2.0);
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(kodb::writeArcGeometry(&arc, &filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbArc read;
    ASSERT_EQ(kodb::readArcGeometry(&read, &filer), Tarn::eOk);
    EXPECT_LE(read.center().distanceTo(arc.center()), 1e-12);
    EXPECT_EQ(read.radius(), 4.0);
    EXPECT_EQ(read.normal().y, 1.0);
    EXPECT_EQ(read.endAngle(), 2.0);

    KoDbMemoryZsfFiler cut;
    cut.setAllowNoDatabase(true);
    (void)cut.writePoint3d(KoGePoint3d(9, 9, 9));
    ASSERT_EQ(cut.seek(0, 0), Tarn::eOk);
    // The record holds a single point and nothing after it. Its nines differ from this centre's
    // zeros, so a centre stored before the whole record was read would show.
    KoDbArc kept(KoGePoint3d(0, 0, 0), 1.0, 0.0, 1.0);
    EXPECT_NE(kodb::readArcGeometry(&kept, &cut), Tarn::eOk);
    EXPECT_EQ(kept.center().x, 0.0);
}

// The point's record holds its position, thickness, normal and rotation, in that order.
TEST(RoundGeometry, APointRecordHoldsItsFieldsInOrder)
{
    KoDbPoint point(KoGePoint3d(1, 2, 3));
    // Thickness and rotation are both doubles; their different values reveal a swap in the record.
    ASSERT_EQ(point.setThickness(0.5), Tarn::eOk);
    ASSERT_EQ(point.setNormal(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    ASSERT_EQ(point.setEcsRotation(0.25), Tarn::eOk);
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(kodb::writePointGeometry(&point, &filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoGePoint3d position;
    double thickness = 0.0;
    KoGeVector3d normal;
    double rotation = 0.0;
    ASSERT_EQ(filer.readPoint3d(&position), Tarn::eOk);
    ASSERT_EQ(filer.readDouble(&thickness), Tarn::eOk);
    ASSERT_EQ(filer.readVector3d(&normal), Tarn::eOk);
    ASSERT_EQ(filer.readDouble(&rotation), Tarn::eOk);
    EXPECT_EQ(position, KoGePoint3d(1, 2, 3));
    EXPECT_EQ(thickness, 0.5);
    EXPECT_EQ(normal, KoGeVector3d(0, 1, 0));
    EXPECT_EQ(rotation, 0.25);
    // The four reads must use up the record, so an extra field at its end fails here.
    EXPECT_EQ(filer.data().bitPosition(), filer.data().bitEnd());
    const KoDbLine line;
    EXPECT_EQ(kodb::writePointGeometry(&line, &filer), Tarn::eInvalidInput);
}

} // namespace
