// Wires and regions: made from points and bulges, from edges and curves, and regions from closed wires; the
// plane and normal of a region.

#include "regions.h"
#include "convert.h"
#include "objects.h"

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/darray.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GProp_GProps.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

namespace modeler {

namespace {

// The edge from one point to the next: straight, or the arc of a bulge (the tangent of a quarter of its angle,
// counter-clockwise about z when positive).
TopoDS_Edge segment(const gp_Pnt& from, const gp_Pnt& to, double bulge, const TopoDS_Vertex& start,
                    const TopoDS_Vertex& end)
{
    if (std::abs(bulge) <= kResnor) {
        BRepBuilderAPI_MakeEdge straight(start, end);
        return straight.IsDone() ? straight.Edge() : TopoDS_Edge();
    }
    const gp_Vec chord(from, to);
    const gp_Pnt middle = from.Translated(chord * 0.5);
    const gp_Vec side = chord.Normalized().Crossed(gp_Vec(0, 0, 1));
    const double sagitta = bulge * chord.Magnitude() / 2.0;
    const gp_Pnt onArc = middle.Translated(side * sagitta);
    const GC_MakeArcOfCircle arc(from, onArc, to);
    if (!arc.IsDone())
        return {};
    BRepBuilderAPI_MakeEdge round(arc.Value(), start, end);
    return round.IsDone() ? round.Edge() : TopoDS_Edge();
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

// The edges share their vertices as they are made, so that the wire is built in one pass whatever its length.
TopoDS_Wire wireOfPoints(std::int32_t count, const KoGePoint3d* points, const double* bulges, bool close)
{
    // The points that differ from the one before, each with the bulge of the segment it starts.
    std::vector<gp_Pnt> at;
    std::vector<double> bulge;
    for (std::int32_t i = 0; i < count; ++i) {
        const gp_Pnt point = toPnt(points[i]);
        if (!at.empty() && same(at.back(), point))
            continue;
        at.push_back(point);
        bulge.push_back(bulges ? bulges[i] : 0.0);
    }
    // A last point on the first closes the wire.
    const bool closes = close || (at.size() > 2 && same(at.front(), at.back()));
    if (closes && at.size() > 1 && same(at.front(), at.back())) {
        at.pop_back();
        bulge.pop_back();
    }
    if (at.size() < 2)
        return {};
    const std::size_t segments = closes ? at.size() : at.size() - 1;
    BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    const TopoDS_Vertex first = BRepBuilderAPI_MakeVertex(at.front());
    TopoDS_Vertex previous = first;
    for (std::size_t i = 0; i < segments; ++i) {
        const bool last = i + 1 == segments;
        const gp_Pnt& to = at[(i + 1) % at.size()];
        const TopoDS_Vertex next = closes && last ? first : TopoDS_Vertex(BRepBuilderAPI_MakeVertex(to));
        const TopoDS_Edge edge = segment(at[i], to, bulge[i], previous, next);
        if (edge.IsNull())
            return {};
        builder.Add(wire, edge);
        previous = next;
    }
    wire.Closed(closes);
    return wire;
}

namespace {

// The nearest distance between the segments from p0 to p1 and from q0 to q1.
double segmentDistance(const gp_Pnt& p0, const gp_Pnt& p1, const gp_Pnt& q0, const gp_Pnt& q1)
{
    const gp_Vec d1(p0, p1);
    const gp_Vec d2(q0, q1);
    const gp_Vec r(q0, p0);
    const double a = d1.Dot(d1);
    const double e = d2.Dot(d2);
    const double f = d2.Dot(r);
    double s = 0.0;
    double t = 0.0;
    if (a <= 0.0 && e <= 0.0)
        return p0.Distance(q0);
    if (a <= 0.0) {
        t = std::clamp(f / e, 0.0, 1.0);
    } else {
        const double c = d1.Dot(r);
        if (e <= 0.0) {
            s = std::clamp(-c / a, 0.0, 1.0);
        } else {
            const double b = d1.Dot(d2);
            const double denominator = a * e - b * b;
            s = denominator > 0.0 ? std::clamp((b * f - c * e) / denominator, 0.0, 1.0) : 0.0;
            t = (b * s + f) / e;
            if (t < 0.0) {
                t = 0.0;
                s = std::clamp(-c / a, 0.0, 1.0);
            } else if (t > 1.0) {
                t = 1.0;
                s = std::clamp((b - c) / a, 0.0, 1.0);
            }
        }
    }
    return p0.Translated(d1 * s).Distance(q0.Translated(d2 * t));
}

// Whether two edges of a wire that share no end meet. Only edges whose boxes overlap are measured, found by a sweep
// along x, and straight edges, most of any outline, are measured as segments: the kernel's analyses of wires and
// faces compare every vertex with every edge, which grows with the square of the outline.
bool meetsItself(const TopoDS_Wire& wire)
{
    struct Piece
    {
        TopoDS_Edge edge;
        Bnd_Box box;
        double low[3];
        double high[3];
        bool straight;
        gp_Pnt start;
        gp_Pnt end;
    };
    std::vector<Piece> pieces;
    for (TopoDS_Iterator it(wire); it.More(); it.Next()) {
        Piece piece;
        piece.edge = TopoDS::Edge(it.Value());
        BRepBndLib::Add(piece.edge, piece.box);
        piece.box.Enlarge(Precision::Confusion());
        piece.box.Get(piece.low[0], piece.low[1], piece.low[2], piece.high[0], piece.high[1], piece.high[2]);
        const BRepAdaptor_Curve curve(piece.edge);
        piece.straight = curve.GetType() == GeomAbs_Line;
        piece.start = curve.Value(curve.FirstParameter());
        piece.end = curve.Value(curve.LastParameter());
        pieces.push_back(piece);
    }
    if (pieces.size() < 3)
        return false;
    const auto overlap = [](const Piece& a, const Piece& b) {
        for (int k = 0; k < 3; ++k)
            if (a.high[k] < b.low[k] || b.high[k] < a.low[k])
                return false;
        return true;
    };
    std::vector<std::size_t> order(pieces.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return pieces[a].low[0] < pieces[b].low[0]; });
    std::vector<std::size_t> active;
    for (const std::size_t i : order) {
        const Piece& piece = pieces[i];
        std::erase_if(active, [&](std::size_t j) { return pieces[j].high[0] < piece.low[0]; });
        for (const std::size_t j : active) {
            const Piece& other = pieces[j];
            TopoDS_Vertex shared;
            if (!overlap(piece, other) || TopExp::CommonVertex(piece.edge, other.edge, shared))
                continue;
            if (piece.straight && other.straight) {
                if (segmentDistance(piece.start, piece.end, other.start, other.end) <= Precision::Confusion())
                    return true;
                continue;
            }
            BRepExtrema_DistShapeShape distance(piece.edge, other.edge);
            if (distance.IsDone() && distance.Value() <= Precision::Confusion())
                return true;
        }
        active.push_back(i);
    }
    return false;
}

} // namespace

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
    if (!(std::abs(props.Mass()) > kResabs * kResabs))
        return {};
    if (meetsItself(wire))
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
        // The edges join as one list: the wire maker then finds their shared ends once, not once an edge.
        TopTools_ListOfShape copies;
        for (std::int32_t i = 0; i < edges.length(); ++i) {
            const TopoDS_Shape edge = shapeOf(static_cast<ENTITY*>(edges[i]));
            if (edge.IsNull() || edge.ShapeType() != TopAbs_EDGE)
                return Tarn::eInvalidInput;
            copies.Append(BRepBuilderAPI_Copy(edge).Shape());
        }
        BRepBuilderAPI_MakeWire wire;
        wire.Add(copies);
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
                    // Lists that cannot grow would come out short and out of step: the shortage is the answer.
                    if (edges.at(edges.add(edge)) != edge ||
                        edgeSenses.append(walk.Current().Orientation() == TopAbs_REVERSED ? 1 : 0) < 0)
                        return Tarn::eOutOfMemory;
                    ++count;
                }
                if (edgesPerLoop.append(count) < 0 || faceStarts.append(i == 0 ? 1 : 0) < 0)
                    return Tarn::eOutOfMemory;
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
