// Free curves of the modeler cut short, projected onto planes, offset and joined, as the library's curves in modeler
// mode ask.

#include "convert.h"
#include "objects.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_CompCurveToBSplineCurve.hxx>
#include <GeomProjLib.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Pln.hxx>

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

namespace modeler {
namespace {

// The carrier of a free curve and the range of it that the curve covers.
bool carrierOf(ENTITY* entity, Handle(Geom_Curve) & carrier, double& first, double& last)
{
    entity = checked(entity);
    if (!entity || entity->kind != Kind::curve)
        return false;
    const TopoDS_Shape& shape = static_cast<Curve*>(entity)->edge;
    if (shape.IsNull() || shape.ShapeType() != TopAbs_EDGE)
        return false;
    carrier = BRep_Tool::Curve(TopoDS::Edge(shape), first, last);
    return !carrier.IsNull();
}

// The part of a free curve that its edge covers, as a spline of its own; null for an entity that is no curve.
Handle(Geom_BSplineCurve) coveredSpline(ENTITY* entity)
{
    Handle(Geom_Curve) carrier;
    double first = 0.0;
    double last = 0.0;
    if (!carrierOf(entity, carrier, first, last))
        return nullptr;
    return GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(carrier, first, last));
}

ENTITY* newCurve(const Handle(Geom_Curve) & curve, double first, double last)
{
    return new Curve(BRepBuilderAPI_MakeEdge(curve, first, last).Edge());
}

} // namespace
} // namespace modeler

using namespace modeler;

// Keeps the part before the parameter (atEnd) or after it; a parameter outside the curve changes nothing.
MODELER_EXPORT void modelerHardTrimCurve(ENTITY* curve, std::int32_t atEnd, double param)
{
    Handle(Geom_Curve) carrier;
    double first = 0.0;
    double last = 0.0;
    if (!carrierOf(curve, carrier, first, last) || param <= first + kResnor || param >= last - kResnor)
        return;
    (void)guarded([&] {
        static_cast<Curve*>(checked(curve))->edge = atEnd ? BRepBuilderAPI_MakeEdge(carrier, first, param).Edge()
                                                          : BRepBuilderAPI_MakeEdge(carrier, param, last).Edge();
        return Tarn::eOk;
    });
}

// The curve projected onto the plane along the direction, or square to the plane without one; null when the
// direction lies in the plane or the projection fails.
MODELER_EXPORT ENTITY* modelerProjectCurve(ENTITY* curve, const KoGePoint3d& origin, const KoGeVector3d& normal,
                                           const KoGeVector3d* direction)
{
    Handle(Geom_Curve) carrier;
    double first = 0.0;
    double last = 0.0;
    const gp_Vec up = toVec(normal);
    if (!carrierOf(curve, carrier, first, last) || up.Magnitude() <= kResnor)
        return nullptr;
    const gp_Vec along = direction ? toVec(*direction) : up;
    if (along.Magnitude() <= kResnor || std::abs(along.Normalized().Dot(up.Normalized())) <= kResnor)
        return nullptr;
    ENTITY* made = nullptr;
    (void)guarded([&] {
        const Handle(Geom_Plane) plane = new Geom_Plane(gp_Pln(toPnt(origin), gp_Dir(up)));
        const Handle(Geom_Curve) trimmed = new Geom_TrimmedCurve(carrier, first, last);
        const Handle(Geom_Curve) projected = GeomProjLib::ProjectOnPlane(trimmed, plane, gp_Dir(along), true);
        if (projected.IsNull())
            return Tarn::eGeneralModelingFailure;
        made = newCurve(projected, projected->FirstParameter(), projected->LastParameter());
        return Tarn::eOk;
    });
    return made;
}

MODELER_EXPORT ENTITY* modelerProjectEllipseCurve(ENTITY* curve, const KoGePoint3d& origin, const KoGeVector3d& normal,
                                                  const KoGeVector3d* direction)
{
    return modelerProjectCurve(curve, origin, normal, direction);
}

// The curve offset in the plane square to the normal: a positive distance takes a curve that runs
// counter-clockwise about the normal outwards.
MODELER_EXPORT Tarn::ErrorStatus modelerOffsetCurve(ENTITY* curve, double distance, const KoGeVector3d& normal,
                                                    ENTITY*& offset)
{
    offset = nullptr;
    Handle(Geom_Curve) carrier;
    double first = 0.0;
    double last = 0.0;
    if (!carrierOf(curve, carrier, first, last) || toVec(normal).Magnitude() <= kResnor)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        const Handle(Geom_Curve) trimmed = new Geom_TrimmedCurve(carrier, first, last);
        const Handle(Geom_OffsetCurve) moved = new Geom_OffsetCurve(trimmed, distance, gp_Dir(toVec(normal)));
        offset = newCurve(moved, moved->FirstParameter(), moved->LastParameter());
        return Tarn::eOk;
    });
}

// A new curve of the two joined where their ends meet, the second turned round when it runs the other way; null
// when no end of one meets an end of the other.
MODELER_EXPORT ENTITY* modelerJoinCurves(ENTITY* first, ENTITY* second)
{
    ENTITY* joined = nullptr;
    (void)guarded([&] {
        const Handle(Geom_BSplineCurve) head = coveredSpline(first);
        const Handle(Geom_BSplineCurve) tail = coveredSpline(second);
        if (head.IsNull() || tail.IsNull())
            return Tarn::eGeneralModelingFailure;
        GeomConvert_CompCurveToBSplineCurve joiner(head);
        if (!joiner.Add(tail, kResnor, true))
            return Tarn::eGeneralModelingFailure;
        const Handle(Geom_BSplineCurve) whole = joiner.BSplineCurve();
        joined = newCurve(whole, whole->FirstParameter(), whole->LastParameter());
        return Tarn::eOk;
    });
    return joined;
}
