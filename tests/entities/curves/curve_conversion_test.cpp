/*
 * Checks the conversion of geometry-library curves to database curves, both the call that makes a
 * new entity and the one that fills an existing entity. The tests build curves with known numbers,
 * convert them under the global tolerance and compare status and values. An entity that a
 * conversion makes belongs to the caller, so a unique_ptr takes it before any further check can
 * leave the test.
 */
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/helix.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/interval.h>

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

TEST(CurveConversion, CirclesAndArcsKeepWhatTheyCover)
{
    const KoGeVector3d z(0, 0, 1);
    KoDbCurve* made = nullptr;
    ASSERT_EQ(
        kodbConvertGelibCurveToKoDbCurve(KoGeCircArc3d(KoGePoint3d(1, 2, 0), z, 3.0), made, nullptr, KoGeContext::gTol),
        Tarn::eOk);
    std::unique_ptr<KoDbCurve> kept(made);
    ASSERT_NE(KoDbCircle::cast(made), nullptr);
    EXPECT_EQ(KoDbCircle::cast(made)->radius(), 3.0);

    // A half circle whose angles are measured from another reference covers the same half as an arc.
    const KoGeCircArc3d half(KoGePoint3d(0, 0, 0), z, KoGeVector3d(0, 1, 0), 1.0, 0.0, kPi);
    ASSERT_EQ(kodbConvertGelibCurveToKoDbCurve(half, made, nullptr, KoGeContext::gTol), Tarn::eOk);
    // Taking the arc deletes the circle of the first conversion, so earlier pointers to it end
    // here.
    kept.reset(made);
    KoDbArc* arc = KoDbArc::cast(made);
    ASSERT_NE(arc, nullptr);
    KoGePoint3d start;
    KoGePoint3d end;
    ASSERT_EQ(arc->getStartPoint(start), Tarn::eOk);
    ASSERT_EQ(arc->getEndPoint(end), Tarn::eOk);
    // With Y as the reference, angle 0 lies at (0, 1, 0) and pi at (0, -1, 0). Copying the angles
    // without turning them to the entity's own reference would move both ends.
    EXPECT_LE(start.distanceTo(half.startPoint()), 1e-12);
    EXPECT_LE(end.distanceTo(half.endPoint()), 1e-12);
}

TEST(CurveConversion, ARayStartsAtTheLowerEndOfItsInterval)
{
    KoGeRay3d ray(KoGePoint3d(1, 0, 0), KoGeVector3d(-1, 0, 0));
    ASSERT_EQ(ray.setInterval(KoGeInterval(false, 2.0)), Tarn::eOk);
    KoDbCurve* made = nullptr;
    ASSERT_EQ(kodbConvertGelibCurveToKoDbCurve(ray, made, nullptr, KoGeContext::gTol), Tarn::eOk);
    std::unique_ptr<KoDbCurve> kept(made);
    KoDbRay* entity = KoDbRay::cast(made);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->unitDir().x, -1.0);
    // The interval's lower end is 2, so the base moves from x = 1 along -X to 1 - 2 = -1.
    EXPECT_EQ(entity->basePoint().x, -1.0);
}

TEST(CurveConversion, WrongClassesAndUnknownKindsChangeNothing)
{
    KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 2.0);
    const KoGeLineSeg3d segment(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    EXPECT_EQ(kodbAssignGelibCurveToKoDbCurve(segment, &circle, nullptr, KoGeContext::gTol), Tarn::eWrongObjectType);
    EXPECT_EQ(circle.radius(), 2.0);
    KoDbLine line;
    const KoGeVector3d normal(0, 1, 0);
    ASSERT_EQ(kodbAssignGelibCurveToKoDbCurve(segment, &line, &normal, KoGeContext::gTol), Tarn::eOk);
    EXPECT_EQ(line.endPoint().x, 1.0);
    EXPECT_EQ(line.normal().y, 1.0);
    // Starts non-null so that the check below proves the failed call cleared it. It points at a
    // local, so no unique_ptr may hold it.
    KoDbCurve* made = &circle;
    EXPECT_EQ(kodbConvertGelibCurveToKoDbCurve(KoGeHelix(), made, nullptr, KoGeContext::gTol),
              Tarn::eNotImplementedYet);
    EXPECT_EQ(made, nullptr);
}

} // namespace
