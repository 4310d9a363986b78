// Splines that the modeler fits through points, and the fit data that such a spline keeps: its points, tolerance
// and end tangents, which the library's splines in modeler mode read, change and fit again.

#include "convert.h"
#include "foundation/basics/whole_append.h"
#include "objects.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>

#include <kodb/geometry/linear/arrays.h>

#include <algorithm>

namespace modeler {
namespace {

// Fits B-spline curves through or near a list of points and stores the inputs of the fit on the
// curve, beside the edge that came from them. Reads and changes go through one lookup that yields
// a curve only while it still holds such data. Changing the stored tolerance or tangents leaves
// the edge alone; the shape follows only when a refit is asked for. In the other direction, an
// edited edge can have its fit points sampled anew from its knots. Geometry work runs inside
// guarded, and results are stored as its last steps.
constexpr std::int32_t kCubicOrder = 4;

// The kind is tested before the cast, since only an entity of kind curve may be treated as a
// Curve. Null also stands for a curve whose fit data was purged, so callers need one test for both
// cases.
Curve* fittedCurve(ENTITY* entity)
{
    entity = checked(entity);
    if (!entity || entity->kind != Kind::curve)
        return nullptr;
    auto* curve = static_cast<Curve*>(entity);
    return curve->fit ? curve : nullptr;
}

// Through the points when the tolerance is 0, within it otherwise; the tangents are kept where given.
Handle(Geom_BSplineCurve) fitSpline(const FitData& fit, std::int32_t order)
{
    const auto count = static_cast<std::int32_t>(fit.points.size());
    // Two points are the least that give a chord; the code below also reads the first two and the
    // last two points without further tests.
    if (count < 2)
        return nullptr;
    // Approximation is chosen only with a positive tolerance and no tangent at either end, a
    // length up to kResnor counting as no tangent. One tangent is enough to take the interpolation
    // below, which uses neither the tolerance nor the order.
    if (fit.tolerance > 0.0 && fit.startTangent.Magnitude() <= kResnor && fit.endTangent.Magnitude() <= kResnor) {
        TColgp_Array1OfPnt points(1, count);
        for (std::int32_t i = 0; i < count; ++i)
            points.SetValue(i + 1, fit.points[static_cast<std::size_t>(i)]);
        // The same degree is passed as least and greatest, which fixes the degree of the result.
        // Order 4 gives degree 3, order 1 is raised to degree 1, and order 12 is held at degree 8.
        const std::int32_t degree = std::clamp(order - 1, 1, 8);
        GeomAPI_PointsToBSpline approximation(points, degree, degree, GeomAbs_C2, fit.tolerance);
        return approximation.IsDone() ? approximation.Curve() : nullptr;
    }
    Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, count);
    for (std::int32_t i = 0; i < count; ++i)
        points->SetValue(i + 1, fit.points[static_cast<std::size_t>(i)]);
    // The constructor throws when neighbouring points lie within kResabs of each other, so
    // fitSpline has to be called inside guarded, as both callers do.
    GeomAPI_Interpolate interpolation(points, false, kResabs);
    const bool start = fit.startTangent.Magnitude() > kResnor;
    const bool end = fit.endTangent.Magnitude() > kResnor;
    if (start || end) {
        // Load wants a vector for both ends, so a missing one is replaced by the chord there. With
        // only a start tangent and points ending in (1,0,0), (1,2,0), the end vector becomes
        // (0,2,0).
        const gp_Vec first = start ? fit.startTangent : gp_Vec(fit.points[0], fit.points[1]);
        const gp_Vec last =
            end ? fit.endTangent : gp_Vec(fit.points[fit.points.size() - 2], fit.points[fit.points.size() - 1]);
        // The last argument lets the kernel scale the vectors to suit the points, so their
        // direction matters and their length does not.
        interpolation.Load(first, last, true);
    }
    interpolation.Perform();
    return interpolation.IsDone() ? interpolation.Curve() : nullptr;
}

KoGeVector3d vectorOf(const gp_Vec& v)
{
    return {v.X(), v.Y(), v.Z()};
}

} // namespace
} // namespace modeler

using namespace modeler;

MODELER_EXPORT ENTITY* modelerSplineFromFitPoints(const KoGePoint3dArray& points, std::int32_t order,
                                                  double fitTolerance, const KoGeVector3d& startTangent,
                                                  const KoGeVector3d& endTangent)
{
    if (points.length() < 2 || fitTolerance < 0.0)
        return nullptr;
    ENTITY* made = nullptr;
    (void)guarded([&] {
        FitData fit;
        for (int i = 0; i < points.length(); ++i)
            fit.points.push_back(toPnt(points[i]));
        fit.tolerance = fitTolerance;
        fit.startTangent = toVec(startTangent);
        fit.endTangent = toVec(endTangent);
        // An order of 1 or less falls back to cubic. The fit must be used here before it is moved
        // into the curve below.
        const Handle(Geom_BSplineCurve) spline = fitSpline(fit, order > 1 ? order : kCubicOrder);
        if (spline.IsNull())
            return Tarn::eGeneralModelingFailure;
        auto* curve = new Curve(BRepBuilderAPI_MakeEdge(spline).Edge());
        curve->fit = std::move(fit);
        // Assigned last, so a failure at an earlier step returns null.
        made = curve;
        return Tarn::eOk;
    });
    return made;
}

MODELER_EXPORT std::int32_t modelerHasFitData(ENTITY* curve)
{
    return fittedCurve(curve) ? 1 : 0;
}

MODELER_EXPORT std::int32_t modelerNumFitPoints(ENTITY* curve)
{
    const Curve* fitted = fittedCurve(curve);
    return fitted ? static_cast<std::int32_t>(fitted->fit->points.size()) : 0;
}

// The number of fit points; the point only for an index among them.
MODELER_EXPORT std::int32_t modelerFitPointAt(ENTITY* curve, std::int32_t index, KoGePoint3d& point)
{
    const Curve* fitted = fittedCurve(curve);
    if (!fitted)
        return 0;
    const auto count = static_cast<std::int32_t>(fitted->fit->points.size());
    // An index out of range leaves the point untouched but still returns the count: with 3 points,
    // index 3 or -1 answers 3. Success therefore has to be judged by comparing the index with the
    // answer.
    if (index >= 0 && index < count)
        point = toPoint(fitted->fit->points[static_cast<std::size_t>(index)]);
    return count;
}

MODELER_EXPORT std::int32_t modelerGetFitTolerance(ENTITY* curve, double& tolerance)
{
    const Curve* fitted = fittedCurve(curve);
    if (!fitted)
        return 0;
    tolerance = fitted->fit->tolerance;
    return 1;
}

MODELER_EXPORT std::int32_t modelerSetFitTolerance(ENTITY* curve, double tolerance)
{
    Curve* fitted = fittedCurve(curve);
    if (!fitted || tolerance < 0.0)
        return 0;
    // Only the stored value changes; the edge keeps its shape until modelerRefitCurve runs.
    fitted->fit->tolerance = tolerance;
    return 1;
}

MODELER_EXPORT std::int32_t modelerGetFitTangents(ENTITY* curve, KoGeVector3d& startTangent, KoGeVector3d& endTangent)
{
    const Curve* fitted = fittedCurve(curve);
    if (!fitted)
        return 0;
    startTangent = vectorOf(fitted->fit->startTangent);
    endTangent = vectorOf(fitted->fit->endTangent);
    return 1;
}

// Each tangent is taken only when it has a length.
MODELER_EXPORT std::int32_t modelerSetFitTangents(ENTITY* curve, const KoGeVector3d& startTangent,
                                                  const KoGeVector3d& endTangent)
{
    Curve* fitted = fittedCurve(curve);
    if (!fitted)
        return 0;
    // A vector without length leaves the stored tangent in place, so passing zero does not clear
    // it.
    if (toVec(startTangent).Magnitude() > kResnor)
        fitted->fit->startTangent = toVec(startTangent);
    if (toVec(endTangent).Magnitude() > kResnor)
        fitted->fit->endTangent = toVec(endTangent);
    return 1;
}

MODELER_EXPORT void modelerGetFitData(ENTITY* curve, KoGePoint3dArray& points, double& tolerance,
                                      std::int32_t& tangentsGiven, KoGeVector3d& startTangent, KoGeVector3d& endTangent)
{
    const Curve* fitted = fittedCurve(curve);
    if (!fitted)
        return;
    // A list that cannot take every fit point is given back empty: one with a point missing would shift the rest.
    points.setLogicalLength(0);
    kodb::WholeAppend copied(points);
    for (const gp_Pnt& point : fitted->fit->points)
        if (!copied.add(toPoint(point)))
            return;
    // Reached only once every point was added; on the early return the tolerance, tangents and
    // flag keep the caller's values.
    tolerance = fitted->fit->tolerance;
    startTangent = vectorOf(fitted->fit->startTangent);
    endTangent = vectorOf(fitted->fit->endTangent);
    // One flag covers both ends: it is set when either tangent has a length, and the other may
    // still be zero.
    tangentsGiven = fitted->fit->startTangent.Magnitude() > kResnor || fitted->fit->endTangent.Magnitude() > kResnor;
}

// The spline made again from its fit data, with the order it has.
MODELER_EXPORT std::int32_t modelerRefitCurve(ENTITY* curve)
{
    Curve* fitted = fittedCurve(curve);
    if (!fitted)
        return 0;
    std::int32_t done = 0;
    (void)guarded([&] {
        double first = 0.0;
        double last = 0.0;
        const Handle(Geom_BSplineCurve) present =
            Handle(Geom_BSplineCurve)::DownCast(BRep_Tool::Curve(TopoDS::Edge(fitted->edge), first, last));
        // Order is degree plus one, so a cubic edge passes 4 and fitSpline turns it back into
        // degree 3. An edge whose curve is no B-spline is refitted as cubic.
        const Handle(Geom_BSplineCurve) spline =
            fitSpline(*fitted->fit, present.IsNull() ? kCubicOrder : present->Degree() + 1);
        if (spline.IsNull())
            return Tarn::eGeneralModelingFailure;
        // The old edge is replaced only after a new spline exists, so a failed fit leaves the
        // curve as it was and answers 0.
        fitted->edge = BRepBuilderAPI_MakeEdge(spline).Edge();
        done = 1;
        return Tarn::eOk;
    });
    return done;
}

MODELER_EXPORT std::int32_t modelerPurgeFitData(ENTITY* curve)
{
    // fittedCurve is not used here because a curve without fit data also answers 1: purging twice
    // succeeds both times. The edge is untouched.
    ENTITY* object = checked(curve);
    if (!object || object->kind != Kind::curve)
        return 0;
    static_cast<Curve*>(object)->fit.reset();
    return 1;
}

// After the control points moved, the fit points follow them: the spline's points at its knots.
MODELER_EXPORT void modelerUpdateFitData(ENTITY* curve)
{
    Curve* fitted = fittedCurve(curve);
    if (!fitted)
        return;
    (void)guarded([&] {
        double first = 0.0;
        double last = 0.0;
        const Handle(Geom_BSplineCurve) spline =
            Handle(Geom_BSplineCurve)::DownCast(BRep_Tool::Curve(TopoDS::Edge(fitted->edge), first, last));
        if (spline.IsNull())
            return Tarn::eGeneralModelingFailure;
        std::vector<gp_Pnt> points;
        // Knots count from 1 and each distinct value comes once, whatever its multiplicity. A
        // cubic with the knot sequence 0,0,0,0,1,2,2,2,2 gives three points, at 0, 1 and 2, so the
        // number of fit points can change.
        for (std::int32_t i = 1; i <= spline->NbKnots(); ++i)
            points.push_back(spline->Value(spline->Knot(i)));
        // Points are gathered aside and moved in at the end, so a throw midway keeps the old ones.
        // The tolerance and tangents stay as stored.
        fitted->fit->points = std::move(points);
        return Tarn::eOk;
    });
}

// The unit tangent at the first of four points of the curve that passes through them at chord-length parameters;
// points that repeat the one before count once.
MODELER_EXPORT Tarn::ErrorStatus modelerTangentAtPoints(const KoGePoint3d points[4], KoGeVector3d& tangent)
{
    if (!points)
        return Tarn::eGeneralModelingFailure;
    std::vector<gp_Pnt> distinct;
    // Each point is compared with the last one kept, using the tolerance the interpolation gets,
    // which would throw on coincident neighbours. (0,0,0), (0,0,0), (1,0,0), (1,1,0) leaves three;
    // four equal points leave one and fail below.
    for (int i = 0; i < 4; ++i)
        if (distinct.empty() || distinct.back().Distance(toPnt(points[i])) > kResabs)
            distinct.push_back(toPnt(points[i]));
    if (distinct.size() < 2)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        Handle(TColgp_HArray1OfPnt) through = new TColgp_HArray1OfPnt(1, static_cast<int>(distinct.size()));
        for (std::size_t i = 0; i < distinct.size(); ++i)
            through->SetValue(static_cast<int>(i) + 1, distinct[i]);
        GeomAPI_Interpolate interpolation(through, false, kResabs);
        interpolation.Perform();
        if (!interpolation.IsDone())
            return Tarn::eGeneralModelingFailure;
        const Handle(Geom_BSplineCurve) curve = interpolation.Curve();
        gp_Pnt p;
        gp_Vec d;
        curve->D1(curve->FirstParameter(), p, d);
        // A derivative without length has no direction and cannot be normalized; the caller's
        // tangent is then left unwritten.
        if (d.Magnitude() <= kResnor)
            return Tarn::eGeneralModelingFailure;
        d.Normalize();
        tangent = KoGeVector3d(d.X(), d.Y(), d.Z());
        return Tarn::eOk;
    });
}
