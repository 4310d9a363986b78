/*
 * Converts curves in both directions, from the geometry library to drawing entities and back, and
 * checks the class that comes out and where it starts and ends. A conversion hands back a new
 * object through a pointer argument, which each test puts into a unique_ptr at once, while an
 * assignment fills an entity that already exists. Points are compared rather than parameters,
 * because the two sides may measure the same curve from different references. Failed conversions
 * must leave that pointer null, and a failed assignment must leave the entity as it was.
 */
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/entity_kind.h>
#include <kodb/geometry/curves/helix.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/offset_curve3d.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/point2d.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// A full circle becomes a circle entity and a part of one becomes an arc, though both come from
// the same geometry class.
TEST(CurveConversion, CirclesAndArcsKeepWhatTheyCover)
{
    const KoGeVector3d z(0, 0, 1);
    KoDbCurve* made = nullptr;
    ASSERT_EQ(
        kodbConvertGelibCurveToKoDbCurve(KoGeCircArc3d(KoGePoint3d(1, 2, 0), z, 3.0), made, nullptr, KoGeContext::gTol),
        Tarn::eOk);
    // Takes over the new entity. The next conversion overwrites the raw pointer, so without this
    // the circle would be lost.
    std::unique_ptr<KoDbCurve> kept(made);
    ASSERT_NE(KoDbCircle::cast(made), nullptr);
    EXPECT_EQ(KoDbCircle::cast(made)->radius(), 3.0);

    // A half circle whose angles are measured from another reference covers the same half as an arc.
    const KoGeCircArc3d half(KoGePoint3d(0, 0, 0), z, KoGeVector3d(0, 1, 0), 1.0, 0.0, kPi);
    // The half runs from (0, 1) through (-1, 0) to (0, -1). Its angles of 0 to pi count from the y
    // axis, so an arc that copied them as angles from the x axis would cover the upper half
    // instead.
    ASSERT_EQ(kodbConvertGelibCurveToKoDbCurve(half, made, nullptr, KoGeContext::gTol), Tarn::eOk);
    // Deletes the circle, which is no longer used, and keeps the arc.
    kept.reset(made);
    KoDbArc* arc = KoDbArc::cast(made);
    ASSERT_NE(arc, nullptr);
    KoGePoint3d start;
    KoGePoint3d end;
    ASSERT_EQ(arc->getStartPoint(start), Tarn::eOk);
    ASSERT_EQ(arc->getEndPoint(end), Tarn::eOk);
    EXPECT_LE(start.distanceTo(half.startPoint()), 1e-12);
    EXPECT_LE(end.distanceTo(half.endPoint()), 1e-12);
}

TEST(CurveConversion, ARayStartsAtTheLowerEndOfItsInterval)
{
    KoGeRay3d ray(KoGePoint3d(1, 0, 0), KoGeVector3d(-1, 0, 0));
    // The ray now begins at parameter 2 and not at its own base point. From x = 1, going 2 along
    // (-1, 0, 0), the entity's base point is at 1 - 2 = -1.
    ASSERT_EQ(ray.setInterval(KoGeInterval(false, 2.0)), Tarn::eOk);
    KoDbCurve* made = nullptr;
    ASSERT_EQ(kodbConvertGelibCurveToKoDbCurve(ray, made, nullptr, KoGeContext::gTol), Tarn::eOk);
    std::unique_ptr<KoDbCurve> kept(made);
    KoDbRay* entity = KoDbRay::cast(made);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->unitDir().x, -1.0);
    EXPECT_EQ(entity->basePoint().x, -1.0);
}

TEST(CurveConversion, WrongClassesAndUnknownKindsChangeNothing)
{
    KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), 2.0);
    const KoGeLineSeg3d segment(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    // A segment cannot be stored in a circle: the call is refused, and the radius shows that
    // nothing was written before the refusal.
    EXPECT_EQ(kodbAssignGelibCurveToKoDbCurve(segment, &circle, nullptr, KoGeContext::gTol), Tarn::eWrongObjectType);
    EXPECT_EQ(circle.radius(), 2.0);
    KoDbLine line;
    // A straight segment does not determine a normal, so the one passed in is what the line takes.
    const KoGeVector3d normal(0, 1, 0);
    ASSERT_EQ(kodbAssignGelibCurveToKoDbCurve(segment, &line, &normal, KoGeContext::gTol), Tarn::eOk);
    EXPECT_EQ(line.endPoint().x, 1.0);
    EXPECT_EQ(line.normal().y, 1.0);
    // The pointer starts out non-null so that the null below is known to come from the call. It
    // points to a local object and must not be deleted.
    KoDbCurve* made = &circle;
    EXPECT_EQ(kodbConvertGelibCurveToKoDbCurve(KoGeHelix(), made, nullptr, KoGeContext::gTol),
              Tarn::eNotImplementedYet);
    EXPECT_EQ(made, nullptr);
}

// An offset becomes the entity of what it is concretely, running as the offset runs, reversed or not.
TEST(CurveConversion, OffsetsBecomeTheCurvesTheyAre)
{
    kodb::test::TestHost host;
    const KoGeVector3d z(0, 0, 1);
    const KoGeLineSeg3d segment(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    const KoGeCircArc3d arc(KoGePoint3d(0, 0, 0), z, KoGeVector3d(1, 0, 0), 2.0, 0.0, kPi / 2.0);
    const KoGeEllipArc3d ellipse(KoGePoint3d(0, 0, 0), KoGeVector3d(1, 0, 0), KoGeVector3d(0, 1, 0), 3.0, 1.0, 0.0,
                                 kPi / 2.0);
    struct Case
    {
        const KoGeCurve3d* base;
        bool reversed;
    };
    // Each base is offset as it runs and again reversed; for the reversed ones the start and end
    // of the entity have to change places as well.
    const Case cases[] = {{&segment, false}, {&segment, true},  {&arc, false},
                          {&arc, true},      {&ellipse, false}, {&ellipse, true}};
    for (const Case& c : cases) {
        // Gives each case a number of its own: the kind of curve doubled, plus one when reversed.
        SCOPED_TRACE(static_cast<int>(c.base->type()) * 2 + c.reversed);
        KoGeOffsetCurve3d offset(*c.base, z, 0.5);
        if (c.reversed)
            offset.reverseParam();
        KoGeInterval range;
        offset.getInterval(range);
        // The expected points are read from the offset after any reversal, so they already follow
        // the direction the entity has to run in.
        const KoGePoint3d first = offset.evalPoint(range.lowerBound());
        const KoGePoint3d last = offset.evalPoint(range.upperBound());
        // A point inside the range tells apart two curves with the same ends, such as an arc and
        // the rest of its circle.
        const KoGePoint3d between = offset.evalPoint(range.lowerBound() + 0.3 * range.length());
        KoDbCurve* made = nullptr;
        // The offset of an ellipse is in general not an ellipse, so it comes out as a spline. The
        // comparisons below allow 1e-6, ten times the tolerance asked for here.
        ASSERT_EQ(kodbConvertGelibCurveToKoDbCurve(offset, made, nullptr, KoGeTol(1e-7, 1e-7)), Tarn::eOk);
        std::unique_ptr<KoDbCurve> kept(made);
        if (c.base == &segment)
            EXPECT_NE(KoDbLine::cast(made), nullptr);
        else if (c.base == &arc)
            EXPECT_NE(KoDbArc::cast(made), nullptr);
        else
            EXPECT_NE(KoDbSpline::cast(made), nullptr);
        KoGePoint3d start;
        KoGePoint3d end;
        KoGePoint3d near;
        ASSERT_EQ(made->getStartPoint(start), Tarn::eOk);
        ASSERT_EQ(made->getEndPoint(end), Tarn::eOk);
        ASSERT_EQ(made->getClosestPointTo(between, near, false), Tarn::eOk);
        EXPECT_LE(start.distanceTo(first), 1e-6);
        EXPECT_LE(end.distanceTo(last), 1e-6);
        EXPECT_LE(near.distanceTo(between), 1e-6);
    }
}

// The entity runs counterclockwise about its normal, so turning the normal over reverses the run.
// The quarter goes from (3, 0, 0) to (0, 1, 0); about -z it has to start at (0, 1, 0) to cover the
// same points.
TEST(CurveConversion, AnEllipseTurnsAboutTheNormalGiven)
{
    kodb::test::TestHost host;
    const KoGeEllipArc3d arc(KoGePoint3d(0, 0, 0), KoGeVector3d(1, 0, 0), KoGeVector3d(0, 1, 0), 3.0, 1.0, 0.0,
                             kPi / 2.0);
    for (const double side : {1.0, -1.0}) {
        const KoGeVector3d normal(0, 0, side);
        KoDbCurve* made = nullptr;
        ASSERT_EQ(kodbConvertGelibCurveToKoDbCurve(arc, made, &normal, KoGeContext::gTol), Tarn::eOk);
        std::unique_ptr<KoDbCurve> kept(made);
        const KoDbEllipse* ellipse = KoDbEllipse::cast(made);
        ASSERT_NE(ellipse, nullptr);
        EXPECT_TRUE(ellipse->normal().isEqualTo(normal)) << side;
        KoGePoint3d start;
        ASSERT_EQ(ellipse->getStartPoint(start), Tarn::eOk);
        EXPECT_LE(start.distanceTo(side > 0 ? arc.startPoint() : arc.endPoint()), 1e-9) << side;
    }
}

// Each curve entity comes out as the geometry library's curve of its kind, running from its start to its end.
TEST(CurveConversion, CurveEntitiesBecomeCurvesOfTheGeometryLibrary)
{
    kodb::test::TestHost host;
    // The two vectors run in parallel: the curve at an index must convert to the kind at that
    // index, which is why they are filled only through the helper below.
    std::vector<std::unique_ptr<KoDbCurve>> curves;
    std::vector<KoGe::EntityId> kinds;
    // Takes ownership of the curve, so only entities made with new may be passed.
    auto add = [&](KoDbCurve* curve, KoGe::EntityId kind) {
        curves.emplace_back(curve);
        kinds.push_back(kind);
    };
    add(new KoDbLine({1, 2, 3}, {4, 5, 6}), KoGe::kLineSeg3d);
    add(new KoDbCircle({1, 1, 0}, KoGeVector3d::kZAxis, 2.0), KoGe::kCircArc3d);
    add(new KoDbArc({0, 0, 1}, KoGeVector3d::kXAxis, 2.0, 0.5, 2.0), KoGe::kCircArc3d);
    add(new KoDbEllipse({0, 0, 0}, KoGeVector3d::kZAxis, {3, 0, 0}, 0.5, 0.2, 2.5), KoGe::kEllipArc3d);
    KoGePoint3dArray fit;
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0), KoGePoint3d(3, 1, 1), KoGePoint3d(4, 4, 0)})
        fit.append(p);
    add(new KoDbSpline(fit), KoGe::kNurbCurve3d);
    // The repeated vertex leaves two real pieces, an arc from the first bulge and a straight line.
    // The tilted normal and the elevation put the polyline off the ground plane, so its ends match
    // only if its own coordinates are carried into space.
    auto* light = new KoDbPolyline;
    (void)light->addVertexAt(0, KoGePoint2d(0, 0), 0.5);
    (void)light->addVertexAt(1, KoGePoint2d(2, 0));
    (void)light->addVertexAt(2, KoGePoint2d(2, 0)); // a coincident segment makes no piece
    (void)light->addVertexAt(3, KoGePoint2d(2, 3));
    (void)light->setNormal(KoGeVector3d(0, 1, 1).normal());
    light->setElevation(2.0);
    add(light, KoGe::kCompositeCrv3d);
    KoArray<KoGePoint3d> points;
    points.append({0, 0, 0});
    points.append({3, 0, 0});
    points.append({3, 2, 0});
    // A bulge of 1 is a half circle, here on the segment from (3, 0) to (3, 2), so the composite
    // holds a line and an arc.
    KoArray<double> bulges;
    bulges.append(0.0);
    bulges.append(1.0);
    bulges.append(0.0);
    add(new KoDb2dPolyline(KoDb::k2dSimplePoly, points, 1.0, false, 0.0, 0.0, &bulges), KoGe::kCompositeCrv3d);
    add(new KoDb3dPolyline(KoDb::k3dSimplePoly, points, true), KoGe::kCompositeCrv3d);
    auto* fitted = new KoDb3dPolyline(KoDb::k3dSimplePoly, points, false);
    // The fit changes the kind of curve expected: the same points give a composite of segments
    // without it and a single NURBS curve with it.
    ASSERT_EQ(fitted->splineFit(KoDb::k3dCubicSplinePoly, 8), Tarn::eOk);
    add(fitted, KoGe::kNurbCurve3d);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        KoGeCurve3d* made = nullptr;
        ASSERT_EQ(kodbConvertKoDbCurveToGelibCurve(curves[i].get(), made, KoGeContext::gTol), Tarn::eOk) << i;
        const std::unique_ptr<KoGeCurve3d> curve(made);
        EXPECT_EQ(curve->type(), kinds[i]) << i;
        KoGePoint3d start;
        KoGePoint3d end;
        ASSERT_EQ(curves[i]->getStartPoint(start), Tarn::eOk);
        ASSERT_EQ(curves[i]->getEndPoint(end), Tarn::eOk);
        KoGeInterval range;
        KoGePoint3d from;
        KoGePoint3d to;
        // This form gives the points at both ends of the interval along with the interval itself.
        curve->getInterval(range, from, to);
        EXPECT_LE(from.distanceTo(start), 1e-9) << i;
        EXPECT_LE(to.distanceTo(end), 1e-9) << i;
    }

    // These two are checked for their kind only, as neither has an end point to compare. They are
    // local objects, so they stay out of the vector, whose pointers would delete them.
    KoDbRay ray;
    ASSERT_EQ(ray.setBasePoint({1, 1, 1}), Tarn::eOk);
    ASSERT_EQ(ray.setUnitDir(KoGeVector3d::kYAxis), Tarn::eOk);
    KoDbXline xline;
    for (const auto& [entity, kind] :
         {std::pair<KoDbCurve*, KoGe::EntityId>{&ray, KoGe::kRay3d}, {&xline, KoGe::kLine3d}}) {
        KoGeCurve3d* made = nullptr;
        ASSERT_EQ(kodbConvertKoDbCurveToGelibCurve(entity, made, KoGeContext::gTol), Tarn::eOk);
        const std::unique_ptr<KoGeCurve3d> curve(made);
        EXPECT_EQ(curve->type(), kind);
    }

    // Any non-null address will do, since it is never followed; it only shows that the failed call
    // sets the pointer to null.
    KoGeCurve3d* made = reinterpret_cast<KoGeCurve3d*>(&host);
    EXPECT_EQ(kodbConvertKoDbCurveToGelibCurve(nullptr, made, KoGeContext::gTol), Tarn::eInvalidInput);
    EXPECT_EQ(made, nullptr);
    // A polyline of one point has no segment to make a curve from, and is refused with the same
    // status as a null entity.
    KoArray<KoGePoint3d> one;
    one.append({1, 1, 1});
    KoDb3dPolyline single(KoDb::k3dSimplePoly, one, false);
    EXPECT_EQ(kodbConvertKoDbCurveToGelibCurve(&single, made, KoGeContext::gTol), Tarn::eInvalidInput);
}

} // namespace
