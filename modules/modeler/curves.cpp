// Free curves and the edges of bodies as curves: their ends, parameters, points, lengths and kinds.

#include "convert.h"
#include "objects.h"

#include <BRepAdaptor_CompCurve.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

namespace modeler {
namespace {

/// The one edge of a free curve or an edge of a body; null otherwise.
TopoDS_Edge edgeOf(ENTITY* entity)
{
    const TopoDS_Shape shape = shapeOf(entity);
    // The null test has to come first, since a null shape has no type to ask for. A wire also
    // gives a null edge, so the functions that go through here take single edges only.
    return !shape.IsNull() && shape.ShapeType() == TopAbs_EDGE ? TopoDS::Edge(shape) : TopoDS_Edge();
}

} // namespace
} // namespace modeler

using namespace modeler;

// The ends of an edge in its own direction, or of a wire from its first edge to its last.
MODELER_EXPORT void modelerGetCurveEndPoints(ENTITY* curve, KoGePoint3d& start, KoGePoint3d& end)
{
    (void)guarded([&] {
        const TopoDS_Shape shape = shapeOf(curve);
        if (shape.IsNull())
            return Tarn::eGeneralModelingFailure;
        if (shape.ShapeType() == TopAbs_EDGE) {
            const BRepAdaptor_Curve edge(TopoDS::Edge(shape));
            // The adaptor applies the edge's location but not its orientation, so the ends come in
            // order of rising parameter.
            start = toPoint(edge.Value(edge.FirstParameter()));
            end = toPoint(edge.Value(edge.LastParameter()));
            return Tarn::eOk;
        }
        // The search also finds the shape itself when it is a wire, and only the first wire
        // counts. Without one, start and end keep the caller's values.
        TopExp_Explorer wires(shape, TopAbs_WIRE);
        if (!wires.More())
            return Tarn::eGeneralModelingFailure;
        const BRepAdaptor_CompCurve wire(TopoDS::Wire(wires.Current()));
        start = toPoint(wire.Value(wire.FirstParameter()));
        end = toPoint(wire.Value(wire.LastParameter()));
        return Tarn::eOk;
    });
}

MODELER_EXPORT ENTITY* modelerMakeLineEdge(const KoGePoint3d& start, const KoGePoint3d& end, std::int32_t)
{
    ENTITY* made = nullptr;
    (void)guarded([&] {
        if (toPnt(start).Distance(toPnt(end)) <= kResabs)
            return Tarn::eDegenerateGeometry;
        // The edge's parameter is the distance from start: (0,0,0) to (3,4,0) gives the range 0 to
        // 5.
        made = new Curve(BRepBuilderAPI_MakeEdge(toPnt(start), toPnt(end)).Edge());
        return Tarn::eOk;
    });
    return made;
}

MODELER_EXPORT ENTITY* modelerGetEdgeCurve(EDGE* edge)
{
    const TopoDS_Edge found = edgeOf(reinterpret_cast<ENTITY*>(edge));
    if (found.IsNull())
        return nullptr;
    ENTITY* made = nullptr;
    (void)guarded([&] {
        // The copy duplicates the geometry too, so the new curve shares none with the body it came
        // from.
        made = new Curve(BRepBuilderAPI_Copy(found).Shape());
        return Tarn::eOk;
    });
    return made;
}

// Both outputs stay untouched when there is no single edge, so the caller should set them
// beforehand.
MODELER_EXPORT void modelerGetCurveParams(ENTITY* curve, double& start, double& end)
{
    const TopoDS_Edge edge = edgeOf(curve);
    if (edge.IsNull())
        return;
    (void)BRep_Tool::Range(edge, start, end);
}

MODELER_EXPORT void modelerEvaluateCurve(ENTITY* curve, double param, KoGePoint3d& point, KoGeVector3d* first,
                                         KoGeVector3d* second)
{
    const TopoDS_Edge edge = edgeOf(curve);
    if (edge.IsNull())
        return;
    (void)guarded([&] {
        const BRepAdaptor_Curve adaptor(edge);
        gp_Pnt p;
        gp_Vec d1;
        gp_Vec d2;
        // Derivatives are by the parameter, so their size depends on how the curve is
        // parametrized. On the line from (0,0,0) to (3,4,0), parameter 2 gives the point
        // (1.2,1.6,0), first derivative (0.6,0.8,0) and second zero.
        adaptor.D2(param, p, d1, d2);
        point = toPoint(p);
        if (first)
            *first = toVector(d1.XYZ());
        if (second)
            *second = toVector(d2.XYZ());
        return Tarn::eOk;
    });
}

MODELER_EXPORT std::int32_t modelerIsLineCurve(ENTITY* curve)
{
    const TopoDS_Edge edge = edgeOf(curve);
    // The kind of geometry decides, not the form: a spline that happens to be straight answers 0.
    return !edge.IsNull() && BRepAdaptor_Curve(edge).GetType() == GeomAbs_Line ? 1 : 0;
}

MODELER_EXPORT Tarn::ErrorStatus modelerGetLineSegmentEndPoints(ENTITY* curve, KoGePoint3d& start, KoGePoint3d& end)
{
    if (!modelerIsLineCurve(curve))
        return Tarn::eGeneralModelingFailure;
    modelerGetCurveEndPoints(curve, start, end);
    return Tarn::eOk;
}

// The length between two parameters; -1 for what is not a curve.
MODELER_EXPORT double modelerCurveLength(ENTITY* curve, double from, double to)
{
    const TopoDS_Edge edge = edgeOf(curve);
    if (edge.IsNull())
        return -1.0;
    double length = -1.0;
    (void)guarded([&] {
        const BRepAdaptor_Curve adaptor(edge);
        // Sorting the parameters makes 5 to 2 measure the same as 2 to 5. The result is arc
        // length, not a parameter difference: on a circle of radius 2, parameters 0 to 1 give 2.
        length = GCPnts_AbscissaPoint::Length(adaptor, std::min(from, to), std::max(from, to));
        return Tarn::eOk;
    });
    return length;
}
