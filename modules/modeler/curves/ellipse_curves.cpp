// Elliptical curves of the modeler as the library's ellipses edit them: their parameters, axes and ratio, and the
// point of a curve nearest a given one.

#include "convert.h"
#include "objects.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <Extrema_ExtPC.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace modeler {
namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

// An ellipse (a circle when its radii agree) and the range of its parameters from its major axis.
struct Conic
{
    gp_Ax2 axes;
    double major = 0.0;
    double minor = 0.0;
    double first = 0.0;
    double last = 0.0;
};

Curve* curveOf(ENTITY* entity)
{
    entity = checked(entity);
    return entity && entity->kind == Kind::curve ? static_cast<Curve*>(entity) : nullptr;
}

bool conicOf(ENTITY* entity, Conic& conic)
{
    const Curve* curve = curveOf(entity);
    if (!curve || curve->edge.IsNull() || curve->edge.ShapeType() != TopAbs_EDGE)
        return false;
    const BRepAdaptor_Curve adaptor(TopoDS::Edge(curve->edge));
    conic.first = adaptor.FirstParameter();
    conic.last = adaptor.LastParameter();
    if (adaptor.GetType() == GeomAbs_Circle) {
        const gp_Circ circle = adaptor.Circle();
        conic.axes = circle.Position();
        conic.major = conic.minor = circle.Radius();
        return true;
    }
    if (adaptor.GetType() == GeomAbs_Ellipse) {
        const gp_Elips ellipse = adaptor.Ellipse();
        conic.axes = ellipse.Position();
        conic.major = ellipse.MajorRadius();
        conic.minor = ellipse.MinorRadius();
        return true;
    }
    return false;
}

TopoDS_Shape edgeOf(const Conic& conic)
{
    const bool full = conic.last - conic.first >= kTurn - kResnor;
    if (std::abs(conic.major - conic.minor) <= kResabs) {
        const gp_Circ circle(conic.axes, conic.major);
        return full ? BRepBuilderAPI_MakeEdge(circle).Edge()
                    : BRepBuilderAPI_MakeEdge(circle, conic.first, conic.last).Edge();
    }
    const gp_Elips ellipse(conic.axes, conic.major, conic.minor);
    return full ? BRepBuilderAPI_MakeEdge(ellipse).Edge()
                : BRepBuilderAPI_MakeEdge(ellipse, conic.first, conic.last).Edge();
}

Tarn::ErrorStatus replace(ENTITY* entity, const Conic& conic)
{
    Curve* curve = curveOf(entity);
    if (!curve || conic.major <= kResabs || conic.minor <= kResabs || conic.minor > conic.major + kResabs)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        curve->edge = edgeOf(conic);
        return Tarn::eOk;
    });
}

// The major radius stays the larger: when the minor one outgrows it, the axes change places and the parameters turn
// back by a quarter, as the library's own ellipses do.
void normalise(Conic& conic)
{
    if (conic.major <= 0.0 || conic.minor <= conic.major)
        return;
    const gp_Dir major = conic.axes.YDirection();
    conic.axes = gp_Ax2(conic.axes.Location(), conic.axes.Direction(), major);
    std::swap(conic.major, conic.minor);
    conic.first -= kTurn / 4.0;
    conic.last -= kTurn / 4.0;
}

// Lengths below the resolution change nothing.
constexpr double kShortAxis = 1e-10;

// A point or vector of the host's that is not finite changes nothing either: it would leave a curve of points
// that are not numbers.
bool finite(const gp_XYZ& value)
{
    return std::isfinite(value.X()) && std::isfinite(value.Y()) && std::isfinite(value.Z());
}

} // namespace
} // namespace modeler

using namespace modeler;

MODELER_EXPORT void modelerGetEllipseParams(ENTITY* curve, KoGePoint3d& center, KoGeVector3d& normal,
                                            KoGeVector3d& majorAxis, double& ratio, double& startParam,
                                            double& endParam)
{
    Conic conic;
    if (!conicOf(curve, conic) || conic.major <= 0.0)
        return;
    center = toPoint(conic.axes.Location());
    normal = toVector(conic.axes.Direction().XYZ());
    majorAxis = toVector(conic.axes.XDirection().XYZ() * conic.major);
    ratio = conic.minor / conic.major;
    startParam = conic.first;
    endParam = conic.last;
}

MODELER_EXPORT double modelerEllipseRadiusRatio(ENTITY* curve)
{
    Conic conic;
    return conicOf(curve, conic) && conic.major > 0.0 ? conic.minor / conic.major : 0.0;
}

MODELER_EXPORT void modelerSetEllipseRadiusRatio(ENTITY* curve, double ratio)
{
    Conic conic;
    if (!conicOf(curve, conic) || !(ratio > 0.0) || ratio > 1.0 + kResnor)
        return;
    conic.minor = conic.major * std::min(ratio, 1.0);
    (void)replace(curve, conic);
}

// The end past the start; a range of a full turn or more makes the closed curve.
MODELER_EXPORT Tarn::ErrorStatus modelerSetEllipseAngles(ENTITY* curve, double startParam, double endParam)
{
    Conic conic;
    if (!conicOf(curve, conic) || !std::isfinite(startParam) || !std::isfinite(endParam))
        return Tarn::eGeneralModelingFailure;
    while (endParam <= startParam)
        endParam += kTurn;
    conic.first = startParam;
    conic.last = std::min(endParam, startParam + kTurn);
    return replace(curve, conic);
}

MODELER_EXPORT void modelerSetEllipseCenter(ENTITY* curve, const KoGePoint3d& center)
{
    Conic conic;
    if (!finite(toPnt(center).XYZ()) || !conicOf(curve, conic))
        return;
    conic.axes.SetLocation(toPnt(center));
    (void)replace(curve, conic);
}

MODELER_EXPORT void modelerGetEllipseMinorAxis(ENTITY* curve, KoGeVector3d& minorAxis)
{
    Conic conic;
    if (conicOf(curve, conic))
        minorAxis = toVector(conic.axes.YDirection().XYZ() * conic.minor);
}

MODELER_EXPORT void modelerNormaliseEllipseAxes(ENTITY* curve)
{
    Conic conic;
    if (!conicOf(curve, conic))
        return;
    normalise(conic);
    (void)replace(curve, conic);
}

// Option 1 turns the axes to the vector and scales both radii to its length; otherwise the vector's share along
// the major axis becomes the major radius.
MODELER_EXPORT void modelerSetEllipseMajorAxis(ENTITY* curve, const KoGeVector3d& majorAxis, std::int32_t option)
{
    Conic conic;
    const gp_Vec axis = toVec(majorAxis);
    if (!finite(axis.XYZ()) || !conicOf(curve, conic) || axis.Magnitude() < kShortAxis)
        return;
    if (option == 1) {
        if (axis.IsParallel(gp_Vec(conic.axes.Direction()), kResnor))
            return;
        const double ratio = conic.minor / conic.major;
        conic.axes = gp_Ax2(conic.axes.Location(), conic.axes.Direction(), gp_Dir(axis));
        conic.major = axis.Magnitude();
        conic.minor = conic.major * ratio;
    } else {
        const double projected = std::abs(axis.Dot(gp_Vec(conic.axes.XDirection())));
        if (projected < kShortAxis)
            return;
        conic.major = projected;
    }
    normalise(conic);
    (void)replace(curve, conic);
}

// The vector's share along the minor axis becomes the minor radius.
MODELER_EXPORT void modelerSetEllipseMinorAxis(ENTITY* curve, const KoGeVector3d& minorAxis, std::int32_t)
{
    Conic conic;
    if (!finite(toVec(minorAxis).XYZ()) || !conicOf(curve, conic) || conic.minor < kShortAxis)
        return;
    const double projected = std::abs(toVec(minorAxis).Dot(gp_Vec(conic.axes.YDirection())));
    if (projected < kShortAxis)
        return;
    conic.minor = projected;
    normalise(conic);
    (void)replace(curve, conic);
}

// The centre, then for a closed curve its points at parameters 0, pi, pi/2 and 3 pi/2, for an open one its start,
// middle and end and the origin.
MODELER_EXPORT void modelerGetEllipseDefnPtsEntry(ENTITY* curve, std::int32_t closed, KoGePoint3d* points)
{
    Conic conic;
    if (!points || !conicOf(curve, conic))
        return;
    (void)guarded([&] {
        const Handle(Geom_Curve) carrier =
            std::abs(conic.major - conic.minor) <= kResabs
                ? Handle(Geom_Curve)(new Geom_Circle(gp_Circ(conic.axes, conic.major)))
                : Handle(Geom_Curve)(new Geom_Ellipse(gp_Elips(conic.axes, conic.major, conic.minor)));
        points[0] = toPoint(conic.axes.Location());
        if (closed) {
            const double params[4] = {0.0, kTurn / 2.0, kTurn / 4.0, 3.0 * kTurn / 4.0};
            for (int i = 0; i < 4; ++i)
                points[i + 1] = toPoint(carrier->Value(params[i]));
            return Tarn::eOk;
        }
        points[1] = toPoint(carrier->Value(conic.first));
        points[2] = toPoint(carrier->Value((conic.first + conic.last) / 2.0));
        points[3] = toPoint(carrier->Value(conic.last));
        points[4] = KoGePoint3d(0, 0, 0);
        return Tarn::eOk;
    });
}

MODELER_EXPORT ENTITY* modelerSplineFromEllipse(const KoGePoint3d& center, const KoGeVector3d& normal,
                                                const KoGeVector3d& majorAxis, double ratio, double startParam,
                                                double endParam)
{
    const gp_Vec up = toVec(normal);
    const gp_Vec major = toVec(majorAxis);
    if (up.Magnitude() <= kResnor || major.Magnitude() <= kResabs || !(ratio > 0.0) || ratio > 1.0 + kResnor ||
        up.IsParallel(major, kResnor))
        return nullptr;
    ENTITY* made = nullptr;
    (void)guarded([&] {
        const double a = major.Magnitude();
        const Handle(Geom_Ellipse) ellipse =
            new Geom_Ellipse(gp_Elips(gp_Ax2(toPnt(center), gp_Dir(up), gp_Dir(major)), a, a * std::min(ratio, 1.0)));
        double end = endParam;
        while (end <= startParam)
            end += kTurn;
        const Handle(Geom_BSplineCurve) spline =
            end - startParam >= kTurn - kResnor
                ? GeomConvert::CurveToBSplineCurve(ellipse)
                : GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(ellipse, startParam, end));
        made = new Curve(BRepBuilderAPI_MakeEdge(spline).Edge());
        return Tarn::eOk;
    });
    return made;
}

// The point of the curve nearest the given one and its parameter, left as they are when none is found.
MODELER_EXPORT void modelerClosestPointOnCurve(ENTITY* curve, const KoGePoint3d& point, KoGePoint3d& closest,
                                               double& param, std::int32_t)
{
    const TopoDS_Shape shape = shapeOf(curve);
    if (shape.IsNull() || shape.ShapeType() != TopAbs_EDGE)
        return;
    (void)guarded([&] {
        const BRepAdaptor_Curve adaptor(TopoDS::Edge(shape));
        // The ends count as well as the points where the distance turns.
        const gp_Pnt given = toPnt(point);
        double bestParam = adaptor.FirstParameter();
        double bestSquare = given.SquareDistance(adaptor.Value(bestParam));
        if (const double last = adaptor.LastParameter(); given.SquareDistance(adaptor.Value(last)) < bestSquare) {
            bestParam = last;
            bestSquare = given.SquareDistance(adaptor.Value(last));
        }
        Extrema_ExtPC extrema(given, adaptor);
        if (extrema.IsDone())
            for (int i = 1; i <= extrema.NbExt(); ++i)
                if (extrema.SquareDistance(i) < bestSquare) {
                    bestSquare = extrema.SquareDistance(i);
                    bestParam = extrema.Point(i).Parameter();
                }
        closest = toPoint(adaptor.Value(bestParam));
        param = bestParam;
        return Tarn::eOk;
    });
}
