// Neighbourhoods of edges: the normals of the faces on either side, the loop of a face that holds an edge, the
// smooth chain an edge belongs to, and the ends of a wire.

#include "convert.h"
#include "lists.h"
#include "objects.h"

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/plane.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>

#include <cmath>
#include <vector>

namespace modeler {
namespace {

// The outward normal of a face at the point of it nearest to a point.
bool normalNear(const TopoDS_Face& face, const gp_Pnt& near, gp_Vec& normal)
{
    // The projection runs on the face's whole underlying surface, not on its trimmed area, so the
    // nearest point may lie outside the face's boundary.
    GeomAPI_ProjectPointOnSurf projection(near, BRep_Tool::Surface(face));
    if (projection.NbPoints() == 0)
        return false;
    double u = 0.0;
    double v = 0.0;
    projection.LowerDistanceParameters(u, v);
    // Normal() takes the face's orientation into account: on a reversed face the vector comes out
    // flipped, which is what makes it point outward.
    BRepGProp_Face local(face);
    gp_Pnt at;
    local.Normal(u, v, at, normal);
    // The vector is the cross product of the surface's two derivatives, so it shrinks to zero at
    // singular points such as a cone's apex. Normalizing it there would divide by zero.
    if (normal.Magnitude() <= kResnor)
        return false;
    normal.Normalize();
    return true;
}

} // namespace
} // namespace modeler

using namespace modeler;

// Maps every edge of the owning body to its faces, takes the point at the middle of the edge's
// parameter range and evaluates each face's normal near it. The two outputs are written only on
// success.
MODELER_EXPORT Tarn::ErrorStatus modelerGetAdjacentFaceNormal(EDGE* edge, KoGeVector3d& first, KoGeVector3d& second)
{
    SubEntity* part = asPart(reinterpret_cast<ENTITY*>(edge), Kind::edge);
    if (!part)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
        TopExp::MapShapesAndAncestors(part->owner->shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
        const std::int32_t at = edgeFaces.FindIndex(part->shape);
        // FindIndex answers 0 for a shape that the map lacks. A border edge of a sheet has one
        // face in its list, so it has no second normal to give.
        if (at == 0 || edgeFaces(at).Extent() < 2)
            return Tarn::eGeneralModelingFailure;
        const BRepAdaptor_Curve curve(TopoDS::Edge(part->shape));
        const gp_Pnt middle = curve.Value((curve.FirstParameter() + curve.LastParameter()) / 2.0);
        gp_Vec normals[2];
        int found = 0;
        // A face without a usable normal leaves `found` as it was, so the next face takes the same
        // slot. With three faces of which the second fails, the normals come from the first and
        // the third.
        for (const TopoDS_Shape& face : edgeFaces(at))
            if (found < 2 && normalNear(TopoDS::Face(face), middle, normals[found]))
                ++found;
        if (found < 2)
            return Tarn::eGeneralModelingFailure;
        first = toVector(normals[0].XYZ());
        second = toVector(normals[1].XYZ());
        return Tarn::eOk;
    });
}

// The edges of the face's loop that holds the edge, in the loop's order; the outer loop without an edge.
MODELER_EXPORT Tarn::ErrorStatus getAllFaceLoopEdges(FACE* face, EDGE* edge, Darray& edges, std::int32_t)
{
    SubEntity* base = asPart(reinterpret_cast<ENTITY*>(face), Kind::face);
    SubEntity* member = edge ? asPart(reinterpret_cast<ENTITY*>(edge), Kind::edge) : nullptr;
    // An edge is optional, but one that is given must belong to the same body as the face;
    // otherwise its shape could not be matched in the face's loops.
    if (!base || (edge && (!member || member->owner != base->owner)))
        return Tarn::eGeneralModelingFailure;
    // Every edge of the loop, or none.
    DarrayRollback listed(edges, false);
    return listed.answer(guarded([&] {
        const TopoDS_Face& shape = TopoDS::Face(base->shape);
        for (TopExp_Explorer wires(shape, TopAbs_WIRE); wires.More(); wires.Next()) {
            const TopoDS_Wire& wire = TopoDS::Wire(wires.Current());
            // Without an edge this starts as true, so the first wire that the explorer meets is
            // taken.
            bool holds = !member;
            // IsSame ignores orientation. That matters because an edge shared by two faces runs
            // opposite ways in their loops, while the body's map holds it in one orientation only.
            if (member)
                for (TopExp_Explorer inside(wire, TopAbs_EDGE); inside.More() && !holds; inside.Next())
                    holds = inside.Current().IsSame(member->shape);
            if (!holds)
                continue;
            // The wire explorer steps from edge to connected edge, where TopExp_Explorer would
            // give them in storage order. A loop that runs along a seam twice, as on a cylinder's
            // side, can yield the same sub-entity twice.
            for (BRepTools_WireExplorer walk(wire, shape); walk.More(); walk.Next())
                if (SubEntity* part = base->owner->subEntityOf(Kind::edge, walk.Current()))
                    addOrThrow(edges, part);
            return Tarn::eOk;
        }
        // Reached when the edge lies on other faces of the body only, or when the face has no wire
        // at all.
        return Tarn::eGeneralModelingFailure;
    }));
}

MODELER_EXPORT Tarn::ErrorStatus modelerGetConnectedEntsForBlend(ENTITY* entity, Darray& connected);

MODELER_EXPORT Tarn::ErrorStatus modelerGetSmoothEdgeChain(EDGE* edge, Darray& chain)
{
    return modelerGetConnectedEntsForBlend(reinterpret_cast<ENTITY*>(edge), chain);
}

// The first and last edges of a wire in its order, and the parameters on them where the wire begins and ends.
MODELER_EXPORT Tarn::ErrorStatus getWirePathEndEdges(BODY* wire, EDGE*& first, EDGE*& last, double& firstParam,
                                                     double& lastParam)
{
    // Cleared before the first check, so a pointer that is not a wire body leaves both edges null;
    // the two parameters then keep the caller's values.
    first = nullptr;
    last = nullptr;
    Body* object = asBody(wire);
    if (!object || object->form != BodyForm::wire)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        TopExp_Explorer wires(object->shape, TopAbs_WIRE);
        if (!wires.More())
            return Tarn::eGeneralModelingFailure;
        // The explorer only moves forward, so the edges are collected to reach the last one. Only
        // the first wire of the shape is read.
        std::vector<TopoDS_Edge> order;
        for (BRepTools_WireExplorer walk(TopoDS::Wire(wires.Current())); walk.More(); walk.Next())
            order.push_back(walk.Current());
        if (order.empty())
            return Tarn::eGeneralModelingFailure;
        double start = 0, end = 0;
        // Range gives the parameters along the curve whatever the edge's orientation, and a
        // reversed edge is walked from its end to its start. With a range of 0 to 10, a reversed
        // first edge gives firstParam 10, and a reversed last edge gives lastParam 0.
        BRep_Tool::Range(order.front(), start, end);
        firstParam = order.front().Orientation() == TopAbs_REVERSED ? end : start;
        BRep_Tool::Range(order.back(), start, end);
        lastParam = order.back().Orientation() == TopAbs_REVERSED ? start : end;
        first = reinterpret_cast<EDGE*>(static_cast<ENTITY*>(object->subEntityOf(Kind::edge, order.front())));
        last = reinterpret_cast<EDGE*>(static_cast<ENTITY*>(object->subEntityOf(Kind::edge, order.back())));
        return first && last ? Tarn::eOk : Tarn::eGeneralModelingFailure;
    });
}

// The edges of a body that lie in a plane: both ends and the middle within the resolution of it.
MODELER_EXPORT void modelerGetBodyEdgesOnPlane(BODY* body, const KoGePlane& plane, KoArray<EDGE*>& edges)
{
    Body* object = asBody(body);
    if (!object || object->shape.IsNull())
        return;
    (void)guarded([&] {
        const gp_Pnt origin = toPnt(plane.pointOnPlane());
        const gp_Vec normal = toVec(plane.normal());
        if (normal.Magnitude() <= kResnor)
            return Tarn::eDegenerateGeometry;
        const gp_Vec unit = normal.Normalized();
        // The dot product with the unit normal is the signed distance from the plane, and abs
        // accepts both sides. For the plane z = 0, a point at z = 5e-7 passes and one at z = 2e-6
        // does not.
        const auto onPlane = [&](const gp_Pnt& p) { return std::abs(gp_Vec(origin, p).Dot(unit)) <= kResabs; };
        const TopTools_IndexedMapOfShape& all = object->map(Kind::edge);
        for (std::int32_t i = 1; i <= all.Extent(); ++i) {
            const TopoDS_Edge& edge = TopoDS::Edge(all(i));
            // A degenerated edge is a single point of a surface and has no curve in space to
            // evaluate.
            if (BRep_Tool::Degenerated(edge))
                continue;
            const BRepAdaptor_Curve curve(edge);
            const double first = curve.FirstParameter();
            const double last = curve.LastParameter();
            // The middle excludes curves that only end on the plane: a half circle of radius 5
            // standing upright on it has both ends at distance 0 but its middle at 5.
            if (onPlane(curve.Value(first)) && onPlane(curve.Value(last)) && onPlane(curve.Value((first + last) / 2)))
                edges.append(reinterpret_cast<EDGE*>(static_cast<ENTITY*>(object->subEntity(Kind::edge, i))));
        }
        return Tarn::eOk;
    });
}
