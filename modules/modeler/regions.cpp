// Wires and regions: made from points and bulges, from edges and curves, and regions from closed wires; the
// plane and normal of a region.

#include "regions.h"
#include "convert.h"
#include "objects.h"

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/darray.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <vector>

namespace modeler {

namespace {

// The edge from one point to the next: straight, or the arc of a bulge (the tangent of a quarter of its angle,
// counter-clockwise about z when positive).
TopoDS_Edge segment(const gp_Pnt& from, const gp_Pnt& to, double bulge)
{
    if (std::abs(bulge) <= kResnor)
        return BRepBuilderAPI_MakeEdge(from, to);
    const gp_Vec chord(from, to);
    const gp_Pnt middle = from.Translated(chord * 0.5);
    const gp_Vec side = chord.Normalized().Crossed(gp_Vec(0, 0, 1));
    const double sagitta = bulge * chord.Magnitude() / 2.0;
    const gp_Pnt onArc = middle.Translated(side * sagitta);
    return BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(from, onArc, to).Value());
}

// Points and bulges that are numbers: the kernel's edges through others are not.
bool finitePoints(std::int32_t count, const KoGePoint3d* points, const double* bulges)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i].z) ||
            (bulges && !std::isfinite(bulges[i])))
            return false;
    return true;
}

bool same(const gp_Pnt& a, const gp_Pnt& b)
{
    return a.Distance(b) <= kResabs;
}

} // namespace

TopoDS_Wire wireOfPoints(std::int32_t count, const KoGePoint3d* points, const double* bulges, bool close)
{
    BRepBuilderAPI_MakeWire wire;
    const std::int32_t segments = close ? count : count - 1;
    for (std::int32_t i = 0; i < segments; ++i) {
        const gp_Pnt from = toPnt(points[i]);
        const gp_Pnt to = toPnt(points[(i + 1) % count]);
        if (same(from, to))
            continue;
        wire.Add(segment(from, to, bulges ? bulges[i] : 0.0));
        if (!wire.IsDone())
            return {};
    }
    return wire.IsDone() ? wire.Wire() : TopoDS_Wire();
}

TopoDS_Shape faceOfWire(const TopoDS_Wire& wire)
{
    if (wire.IsNull() || !wire.Closed())
        return {};
    BRepBuilderAPI_MakeFace face(wire, true);
    if (!face.IsDone())
        return {};
    // An outline that crosses itself or encloses nothing bounds no region.
    GProp_GProps props;
    BRepGProp::SurfaceProperties(face.Shape(), props);
    if (!(std::abs(props.Mass()) > kResabs * kResabs) || !BRepCheck_Analyzer(face.Shape()).IsValid())
        return {};
    return face.Shape();
}

bool regionPlane(const TopoDS_Shape& region, gp_Pnt& point, gp_Dir& normal)
{
    TopExp_Explorer faces(region, TopAbs_FACE);
    if (!faces.More())
        return false;
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    BRepAdaptor_Surface surface(face);
    if (surface.GetType() != GeomAbs_Plane)
        return false;
    const gp_Pln plane = surface.Plane();
    point = plane.Location();
    normal = plane.Axis().Direction();
    if (face.Orientation() == TopAbs_REVERSED)
        normal.Reverse();
    return true;
}

} // namespace modeler

using namespace modeler;

// A closed polygon of points and bulges in the xy plane of the caller becomes a region; the last point need not
// repeat the first.
MODELER_EXPORT Tarn::ErrorStatus makeRegion(std::int32_t count, const KoGePoint3d* points, const double* bulges,
                                            BODY*& body)
{
    body = nullptr;
    if (count < 2 || !points || !finitePoints(count, points, bulges))
        return Tarn::eInvalidInput;
    return guarded([&] {
        const std::int32_t distinct = same(toPnt(points[0]), toPnt(points[count - 1])) ? count - 1 : count;
        const TopoDS_Shape face = faceOfWire(wireOfPoints(distinct, points, bulges, true));
        if (face.IsNull())
            return Tarn::eGeneralModelingFailure;
        body = newBody(face, BodyForm::region);
        return Tarn::eOk;
    });
}

// An open wire through the points, closed when its last point is its first.
MODELER_EXPORT Tarn::ErrorStatus modelerMakeWire(std::int32_t count, const KoGePoint3d* points, const double* bulges,
                                                 BODY*& body)
{
    body = nullptr;
    if (count < 2 || !points || !finitePoints(count, points, bulges))
        return Tarn::eInvalidInput;
    return guarded([&] {
        const TopoDS_Wire wire = wireOfPoints(count, points, bulges, false);
        if (wire.IsNull())
            return Tarn::eGeneralModelingFailure;
        body = newBody(wire, BodyForm::wire);
        return Tarn::eOk;
    });
}

// The edges (of bodies, or free curves) join into one wire of copies, in the order given where they connect. The
// edges stay the caller's, who deletes those it made.
MODELER_EXPORT Tarn::ErrorStatus modelerWireFromEdges(Darray& edges, BODY*& body)
{
    body = nullptr;
    return guarded([&] {
        BRepBuilderAPI_MakeWire wire;
        for (std::int32_t i = 0; i < edges.length(); ++i) {
            const TopoDS_Shape edge = shapeOf(static_cast<ENTITY*>(edges[i]));
            if (edge.IsNull() || edge.ShapeType() != TopAbs_EDGE)
                return Tarn::eInvalidInput;
            wire.Add(TopoDS::Edge(BRepBuilderAPI_Copy(edge).Shape()));
            if (!wire.IsDone())
                return Tarn::eGeneralModelingFailure;
        }
        if (!wire.IsDone())
            return Tarn::eGeneralModelingFailure;
        body = newBody(wire.Wire(), BodyForm::wire);
        return Tarn::eOk;
    });
}

// A wire body of one edge, a copy of a free curve or of an edge of a body, for the caller to split into pieces or
// delete; the curve stays the caller's. The flag asks nothing of this modeler.
MODELER_EXPORT Tarn::ErrorStatus modelerWireFromCurve(ENTITY* curve, ENTITY*& wire, std::int32_t)
{
    wire = nullptr;
    const TopoDS_Shape edge = shapeOf(curve);
    if (edge.IsNull() || edge.ShapeType() != TopAbs_EDGE)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        BRepBuilderAPI_MakeWire made(TopoDS::Edge(BRepBuilderAPI_Copy(edge).Shape()));
        if (!made.IsDone())
            return Tarn::eGeneralModelingFailure;
        wire = reinterpret_cast<ENTITY*>(newBody(made.Wire(), BodyForm::wire));
        return Tarn::eOk;
    });
}

MODELER_EXPORT Tarn::ErrorStatus modelerMakeRegionFromWire(BODY* wire, std::int32_t)
{
    Body* object = asBody(wire);
    if (!object || object->form != BodyForm::wire)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        TopExp_Explorer wires(object->shape, TopAbs_WIRE);
        if (!wires.More())
            return Tarn::eGeneralModelingFailure;
        const TopoDS_Shape face = faceOfWire(TopoDS::Wire(wires.Current()));
        if (face.IsNull())
            return Tarn::eGeneralModelingFailure;
        object->setShape(face, BodyForm::region);
        return Tarn::eOk;
    });
}

// The loops of a region, face by face with the outer loop first: the number of edges of each loop, 1 for a
// loop that begins a face and 0 for its holes, and for each edge in the order of its loop 1 when it runs against
// the loop and 0 when with it, with the edges themselves, which stay the body's.
MODELER_EXPORT Tarn::ErrorStatus modelerGetRegionCurves(BODY* region, KoArray<std::int32_t>& edgesPerLoop,
                                                        KoArray<std::int32_t>& faceStarts,
                                                        KoArray<std::int32_t>& edgeSenses, Darray& edges)
{
    Body* object = asBody(region);
    if (!object || object->form != BodyForm::region)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        for (TopExp_Explorer faces(object->shape, TopAbs_FACE); faces.More(); faces.Next()) {
            const TopoDS_Face face = TopoDS::Face(faces.Current());
            const TopoDS_Wire outer = BRepTools::OuterWire(face);
            std::vector<TopoDS_Wire> loops{outer};
            for (TopoDS_Iterator wires(face); wires.More(); wires.Next())
                if (wires.Value().ShapeType() == TopAbs_WIRE && !wires.Value().IsSame(outer))
                    loops.push_back(TopoDS::Wire(wires.Value()));
            for (std::size_t i = 0; i < loops.size(); ++i) {
                std::int32_t count = 0;
                for (BRepTools_WireExplorer walk(loops[i], face); walk.More(); walk.Next()) {
                    SubEntity* edge = object->subEntityOf(Kind::edge, walk.Current());
                    if (!edge)
                        return Tarn::eGeneralModelingFailure;
                    (void)edges.add(edge);
                    edgeSenses.append(walk.Current().Orientation() == TopAbs_REVERSED ? 1 : 0);
                    ++count;
                }
                edgesPerLoop.append(count);
                faceStarts.append(i == 0 ? 1 : 0);
            }
        }
        return Tarn::eOk;
    });
}

MODELER_EXPORT Tarn::ErrorStatus modelerGetRegionPlane(BODY* region, KoGePoint3d& point, KoGeVector3d& normal)
{
    Body* object = asBody(region);
    if (!object || object->form != BodyForm::region)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        gp_Pnt at;
        gp_Dir up;
        if (!regionPlane(object->shape, at, up))
            return Tarn::eGeneralModelingFailure;
        point = toPoint(at);
        normal = toVector(up.XYZ());
        return Tarn::eOk;
    });
}

MODELER_EXPORT Tarn::ErrorStatus modelerReverseRegionNormal(BODY* region)
{
    Body* object = asBody(region);
    if (!object || object->form != BodyForm::region)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        object->setShape(object->shape.Reversed(), BodyForm::region);
        return Tarn::eOk;
    });
}

MODELER_EXPORT std::int32_t modelerIsCoplanar(BODY* first, BODY* second)
{
    Body* one = asBody(first);
    Body* other = asBody(second);
    if (!one || !other || one->form != BodyForm::region || other->form != BodyForm::region)
        return 0;
    std::int32_t coplanar = 0;
    (void)guarded([&] {
        gp_Pnt p1, p2;
        gp_Dir n1, n2;
        if (regionPlane(one->shape, p1, n1) && regionPlane(other->shape, p2, n2) && n1.IsParallel(n2, kResnor) &&
            std::abs(gp_Vec(p1, p2).Dot(gp_Vec(n1))) <= kResabs)
            coplanar = 1;
        return Tarn::eOk;
    });
    return coplanar;
}
