// The faces, edges and vertices of bodies: listing them, their neighbours, the lumps of a body, and the index map
// that numbers them for the library's sub-entity ids.

#include "convert.h"
#include "naming.h"
#include "objects.h"

#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/darray.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>

#include <memory>
#include <new>

namespace modeler {
namespace {

/// The index map of the library. A walk that is handed the body at each step keeps which body and kind it walks
/// and where it is; a map built from a body also keeps that body, for the walk that names no body, with its own
/// kind and place.
struct IndexMap
{
    static constexpr std::uint32_t kTag = 0x4B6F4978;
    std::uint32_t tag = kTag;
    Body* walked = nullptr;
    std::uint32_t type = 0;
    std::int32_t next = 1;
    /// Null for a map made empty or reset; holds null once the body it was built from is gone.
    std::shared_ptr<Body*> builtFrom;
    std::uint32_t ownType = 0;
    std::int32_t ownNext = 1;
};

IndexMap* asMap(void* map)
{
    auto* found = static_cast<IndexMap*>(map);
    return found && found->tag == IndexMap::kTag ? found : nullptr;
}

Kind kindOfSubent(std::uint32_t type)
{
    switch (type) {
    case KoDb::kSubentFace: return Kind::face;
    case KoDb::kSubentEdge: return Kind::edge;
    case KoDb::kSubentVertex: return Kind::vertex;
    default: return Kind::body;
    }
}

KoDb::SubentType subentOfKind(Kind kind)
{
    switch (kind) {
    case Kind::face: return KoDb::kSubentFace;
    case Kind::edge: return KoDb::kSubentEdge;
    case Kind::vertex: return KoDb::kSubentVertex;
    default: return KoDb::kSubentNone;
    }
}

// Appends the sub-entities of a body that lie in a shape, each once, in the body's order.
Tarn::ErrorStatus collect(Body* body, const TopoDS_Shape& within, Kind kind, Darray& out)
{
    if (!body || within.IsNull())
        return Tarn::eGeneralModelingFailure;
    TopTools_IndexedMapOfShape parts;
    TopExp::MapShapes(within,
                      kind == Kind::face   ? TopAbs_FACE
                      : kind == Kind::edge ? TopAbs_EDGE
                                           : TopAbs_VERTEX,
                      parts);
    // A part the list had no room for would read as a part the body lacks.
    for (std::int32_t i = 1; i <= parts.Extent(); ++i)
        if (SubEntity* part = body->subEntityOf(kind, parts(i)))
            if (out.at(out.add(part)) != part)
                return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

// The faces of a body that hold an edge.
Tarn::ErrorStatus facesOfEdge(SubEntity* edge, Darray& out)
{
    if (!edge || !edge->owner)
        return Tarn::eGeneralModelingFailure;
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(edge->owner->shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    const std::int32_t at = edgeFaces.FindIndex(edge->shape);
    if (at == 0)
        return Tarn::eOk;
    TopTools_IndexedMapOfShape seen;
    for (const TopoDS_Shape& face : edgeFaces(at))
        if (seen.Add(face))
            if (SubEntity* part = edge->owner->subEntityOf(Kind::face, face); part && out.at(out.add(part)) != part)
                return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

} // namespace
} // namespace modeler

using namespace modeler;

MODELER_EXPORT Tarn::ErrorStatus getAllFaces(BODY* body, Darray& faces, std::int32_t)
{
    Body* object = asBody(body);
    return guarded([&] { return collect(object, object ? object->shape : TopoDS_Shape(), Kind::face, faces); });
}

MODELER_EXPORT Tarn::ErrorStatus getAllEdges(BODY* body, Darray& edges, std::int32_t)
{
    Body* object = asBody(body);
    return guarded([&] { return collect(object, object ? object->shape : TopoDS_Shape(), Kind::edge, edges); });
}

// A free curve is its own one edge: it is listed itself, and stays the caller's.
MODELER_EXPORT Tarn::ErrorStatus modelerGetWireEdges(BODY* wire, Darray& edges, std::int32_t flag)
{
    ENTITY* curve = checked(reinterpret_cast<ENTITY*>(wire));
    if (curve && curve->kind == Kind::curve)
        return edges.at(edges.add(curve)) == curve ? Tarn::eOk : Tarn::eOutOfMemory;
    return getAllEdges(wire, edges, flag);
}

MODELER_EXPORT Tarn::ErrorStatus getAllFaceEdges(FACE* face, Darray& edges, std::int32_t)
{
    SubEntity* part = asPart(reinterpret_cast<ENTITY*>(face), Kind::face);
    return guarded(
        [&] { return part ? collect(part->owner, part->shape, Kind::edge, edges) : Tarn::eGeneralModelingFailure; });
}

MODELER_EXPORT Tarn::ErrorStatus getAllEdgeFaces(EDGE* edge, Darray& faces, std::int32_t)
{
    SubEntity* part = asPart(reinterpret_cast<ENTITY*>(edge), Kind::edge);
    return guarded([&] { return facesOfEdge(part, faces); });
}

MODELER_EXPORT std::int32_t isPlanarFace(FACE* face)
{
    SubEntity* part = asPart(reinterpret_cast<ENTITY*>(face), Kind::face);
    if (!part)
        return 0;
    std::int32_t planar = 0;
    (void)guarded([&] {
        planar = BRepAdaptor_Surface(TopoDS::Face(part->shape)).GetType() == GeomAbs_Plane ? 1 : 0;
        return Tarn::eOk;
    });
    return planar;
}

// The normal that points out of the body at the point of the face nearest to the one given.
MODELER_EXPORT Tarn::ErrorStatus modelerGetFaceNormal(FACE* face, const KoGePoint3d& point, KoGeVector3d& normal)
{
    SubEntity* part = asPart(reinterpret_cast<ENTITY*>(face), Kind::face);
    if (!part)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        const TopoDS_Face& shape = TopoDS::Face(part->shape);
        GeomAPI_ProjectPointOnSurf projection(toPnt(point), BRep_Tool::Surface(shape));
        if (projection.NbPoints() == 0)
            return Tarn::eGeneralModelingFailure;
        double u = 0.0;
        double v = 0.0;
        projection.LowerDistanceParameters(u, v);
        BRepGProp_Face local(shape);
        gp_Pnt at;
        gp_Vec out;
        local.Normal(u, v, at, out);
        if (out.Magnitude() <= kResnor)
            return Tarn::eGeneralModelingFailure;
        out.Normalize();
        normal = toVector(out.XYZ());
        return Tarn::eOk;
    });
}

// The centre of a face's area.
MODELER_EXPORT Tarn::ErrorStatus modelerGetFaceCenter(FACE* face, KoGePoint3d& center)
{
    SubEntity* part = asPart(reinterpret_cast<ENTITY*>(face), Kind::face);
    if (!part)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(part->shape, props);
        center = toPoint(props.CentreOfMass());
        return Tarn::eOk;
    });
}

// The point to grip a face, edge or vertex by. A face: a point that lies on it, the middle of its parameter box
// when that is on it, else a point of its first edge. An edge: the middle of its curve's range. A vertex: where
// it stands.
MODELER_EXPORT Tarn::ErrorStatus modelerGetPointOnFace(FACE* face, KoGePoint3d& point)
{
    ENTITY* object = checked(reinterpret_cast<ENTITY*>(face));
    if (object && object->kind == Kind::vertex) {
        point = toPoint(BRep_Tool::Pnt(TopoDS::Vertex(static_cast<SubEntity*>(object)->shape)));
        return Tarn::eOk;
    }
    if (object && object->kind == Kind::edge) {
        return guarded([&] {
            const BRepAdaptor_Curve curve(TopoDS::Edge(static_cast<SubEntity*>(object)->shape));
            point = toPoint(curve.Value((curve.FirstParameter() + curve.LastParameter()) / 2.0));
            return Tarn::eOk;
        });
    }
    SubEntity* part = asPart(object, Kind::face);
    if (!part)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        const TopoDS_Face& shape = TopoDS::Face(part->shape);
        double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
        BRepTools::UVBounds(shape, u0, u1, v0, v1);
        const gp_Pnt2d middle((u0 + u1) / 2.0, (v0 + v1) / 2.0);
        BRepAdaptor_Surface surface(shape);
        if (BRepClass_FaceClassifier(shape, middle, kResabs).State() == TopAbs_IN) {
            point = toPoint(surface.Value(middle.X(), middle.Y()));
            return Tarn::eOk;
        }
        TopExp_Explorer edges(shape, TopAbs_EDGE);
        if (!edges.More())
            return Tarn::eGeneralModelingFailure;
        double first = 0.0;
        double last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edges.Current()), first, last);
        if (curve.IsNull())
            return Tarn::eGeneralModelingFailure;
        point = toPoint(curve->Value((first + last) / 2.0));
        return Tarn::eOk;
    });
}

// Lumps are the separate solids of a body, or its separate shells when it has no solid.
MODELER_EXPORT std::int32_t modelerCountLumps(BODY* body)
{
    Body* object = asBody(body);
    if (!object || object->shape.IsNull())
        return 0;
    TopTools_IndexedMapOfShape lumps;
    TopExp::MapShapes(object->shape, object->form == BodyForm::solid ? TopAbs_SOLID : TopAbs_SHELL, lumps);
    return lumps.Extent();
}

// Each lump but the first goes into a new body appended to the list; the body keeps the first.
MODELER_EXPORT Tarn::ErrorStatus modelerSeparateBody(BODY* body, Darray& lumps)
{
    Body* object = asBody(body);
    if (!object || object->shape.IsNull())
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        TopTools_IndexedMapOfShape found;
        TopExp::MapShapes(object->shape, object->form == BodyForm::solid ? TopAbs_SOLID : TopAbs_SHELL, found);
        if (found.Extent() < 2)
            return Tarn::eOk;
        // Each lump takes the colours and materials of its own faces and edges; a copy lists them in its order.
        const HeldParts parts = partsWithAttributes(*object);
        // A lump joins the list once it is whole; one that finds no memory on the way is freed again.
        for (std::int32_t i = 2; i <= found.Extent(); ++i) {
            auto lump = std::make_unique<Body>(object->form, BRepBuilderAPI_Copy(found(i)).Shape());
            lump->attributes = object->attributes;
            lump->partAttributes = attributesAt(parts, found(i));
            const std::int32_t before = lumps.length();
            (void)lumps.add(toBody(lump.get()));
            if (lumps.length() == before)
                return Tarn::eOutOfMemory;
            (void)lump.release();
        }
        object->partAttributes = attributesAt(parts, found(1));
        object->setShape(found(1), object->form);
        return Tarn::eOk;
    });
}

MODELER_EXPORT Tarn::ErrorStatus modelerNewIndexMap(void*& map)
{
    map = new IndexMap;
    return Tarn::eOk;
}

// The map keeps its body only as long as the body lives: a walk over a map whose body was deleted ends at once.
MODELER_EXPORT Tarn::ErrorStatus modelerBuildSubentMapEntry(BODY* body, void*& map)
{
    Body* object = asBody(body);
    if (!object)
        return Tarn::eGeneralModelingFailure;
    // The body's lifeline is made on its first use and may find no memory: the map is not handed out before.
    auto built = std::make_unique<IndexMap>();
    built->builtFrom = object->lifeline();
    map = built.release();
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerDeleteIndexMap(void* map)
{
    IndexMap* held = asMap(map);
    if (!held)
        return Tarn::eGeneralModelingFailure;
    held->tag = 0;
    delete held;
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerCopyIndexMap(void* source, void* target)
{
    IndexMap* from = asMap(source);
    IndexMap* to = asMap(target);
    if (!from || !to)
        return Tarn::eGeneralModelingFailure;
    *to = *from;
    return Tarn::eOk;
}

// The numbers are the kernel's order of the body's sub-entities, which the map does not cache: there is nothing
// to forget.
MODELER_EXPORT Tarn::ErrorStatus modelerInvalidateIndexMap(void* map)
{
    IndexMap* held = asMap(map);
    if (!held)
        return Tarn::eGeneralModelingFailure;
    held->walked = nullptr;
    held->next = 1;
    held->builtFrom.reset();
    held->ownType = 0;
    held->ownNext = 1;
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerSubentIdOf(void* map, ENTITY* body, ENTITY* subent, KoDbSubentId& id)
{
    Body* object = asBody(body);
    ENTITY* part = checked(subent);
    if (!asMap(map) || !object || !part || part->kind == Kind::body || part->kind == Kind::curve)
        return Tarn::eGeneralModelingFailure;
    const auto* held = static_cast<SubEntity*>(part);
    const std::int32_t index = object->map(held->kind).FindIndex(held->shape);
    if (index == 0)
        return Tarn::eGeneralModelingFailure;
    id = KoDbSubentId(subentOfKind(held->kind), index);
    return Tarn::eOk;
}

MODELER_EXPORT ENTITY* modelerSubentOfId(void* map, ENTITY* body, const KoDbSubentId& id)
{
    const Kind kind = kindOfSubent(static_cast<std::uint32_t>(id.type()));
    // A free curve is its own one edge.
    if (ENTITY* lone = checked(body); lone && lone->kind == Kind::curve)
        return asMap(map) && kind == Kind::edge && id.index() == 1 ? lone : nullptr;
    Body* object = asBody(body);
    if (!asMap(map) || !object || kind == Kind::body || id.index() <= 0 || id.index() > INT32_MAX)
        return nullptr;
    return object->subEntity(kind, static_cast<std::int32_t>(id.index()));
}

MODELER_EXPORT Tarn::ErrorStatus modelerStartSubentIteration(void* map, ENTITY* body, std::uint32_t type)
{
    IndexMap* held = asMap(map);
    Body* object = asBody(body);
    if (!held || !object || kindOfSubent(type) == Kind::body)
        return Tarn::eGeneralModelingFailure;
    held->walked = object;
    held->type = type;
    held->next = 1;
    return Tarn::eOk;
}

// The next id of the walk; an id of no type when the walk is over.
MODELER_EXPORT Tarn::ErrorStatus modelerNextSubentId(void* map, ENTITY* body, std::uint32_t type, KoDbSubentId& id)
{
    IndexMap* held = asMap(map);
    Body* object = asBody(body);
    id = KoDbSubentId();
    if (!held || !object || held->walked != object || held->type != type)
        return Tarn::eGeneralModelingFailure;
    const Kind kind = kindOfSubent(type);
    if (held->next > object->map(kind).Extent())
        return Tarn::eOk;
    id = KoDbSubentId(subentOfKind(kind), held->next++);
    return Tarn::eOk;
}

// The walk over the body that the map was built from. The ids follow the body as it is at each step, as the
// look-ups that are handed the body do.
MODELER_EXPORT void modelerStartSubentWalk(void* map, std::uint32_t type)
{
    if (IndexMap* held = asMap(map)) {
        held->ownType = type;
        held->ownNext = 1;
    }
}

// The null id at the end of the walk, and at once for a map that holds no body, for another kind than the walk
// was started for, and for a kind that is no face, edge or vertex.
MODELER_EXPORT void modelerNextSubentEntry(void* map, std::uint32_t type, KoDbSubentId& id)
{
    id = KoDbSubentId();
    IndexMap* held = asMap(map);
    if (!held || !held->builtFrom || held->ownType != type)
        return;
    Body* body = *held->builtFrom;
    const Kind kind = kindOfSubent(type);
    if (!body || kind == Kind::body || held->ownNext > body->map(kind).Extent())
        return;
    id = KoDbSubentId(subentOfKind(kind), held->ownNext++);
}

// The pieces of a body: a free curve gives a copy of itself; a wire its edges as free curves; any other body its
// faces, each a body of its own. The pieces are new and the caller's.
MODELER_EXPORT Tarn::ErrorStatus modelerExplodeBody(ENTITY* body, Darray& pieces)
{
    ENTITY* object = checked(body);
    if (!object)
        return Tarn::eGeneralModelingFailure;
    // A piece is the list's once it holds it: one made when the list cannot grow goes with the shortage, which the
    // guard answers as such.
    const auto keep = [&pieces](ENTITY* made) {
        std::unique_ptr<ENTITY> piece(made);
        if (pieces.at(pieces.add(piece.get())) != piece.get())
            throw std::bad_alloc();
        (void)piece.release();
    };
    return guarded([&] {
        if (object->kind == Kind::curve) {
            keep(new Curve(BRepBuilderAPI_Copy(static_cast<Curve*>(object)->edge).Shape()));
            return Tarn::eOk;
        }
        Body* whole = asBody(object);
        if (!whole || whole->form == BodyForm::foreign)
            return Tarn::eGeneralModelingFailure;
        if (whole->shape.IsNull())
            return Tarn::eOk;
        // A region of one face breaks into its boundary curves, as a wire does; one of several faces into them.
        if (whole->form == BodyForm::wire ||
            (whole->form == BodyForm::region && TopExp_Explorer(whole->shape, TopAbs_FACE).More() && [&] {
                TopExp_Explorer faces(whole->shape, TopAbs_FACE);
                faces.Next();
                return !faces.More();
            }())) {
            for (TopExp_Explorer edges(whole->shape, TopAbs_EDGE); edges.More(); edges.Next())
                keep(new Curve(BRepBuilderAPI_Copy(edges.Current()).Shape()));
            return Tarn::eOk;
        }
        for (TopExp_Explorer faces(whole->shape, TopAbs_FACE); faces.More(); faces.Next())
            keep(asBody(newBody(BRepBuilderAPI_Copy(faces.Current()).Shape())));
        return Tarn::eOk;
    });
}

// The edges of the first wire of a body: of a wire body its first chain, of a body with faces the first wire of its
// first face.
MODELER_EXPORT std::int32_t modelerGetFirstWireEdgeGraphLength(const BodyGraphRep& graph)
{
    Body* whole = asBody(graph.body);
    if (!whole || whole->shape.IsNull())
        return 0;
    std::int32_t edges = 0;
    const Tarn::ErrorStatus status = guarded([&] {
        const TopExp_Explorer wires(whole->shape, TopAbs_WIRE);
        if (!wires.More())
            return Tarn::eOk;
        for (TopExp_Explorer edge(wires.Current(), TopAbs_EDGE); edge.More(); edge.Next())
            ++edges;
        return Tarn::eOk;
    });
    return status == Tarn::eOk ? edges : 0;
}

// Our bodies are stored in the form this modeler works in: a restored one needs nothing more.
namespace {

/// An edge that is a point: the apex of a cone or a pole of a sphere, kept by the kernel as a degenerated edge,
/// or an edge too short to measure.
bool isPointEdge(const TopoDS_Shape& shape)
{
    const TopoDS_Edge& edge = TopoDS::Edge(shape);
    if (BRep_Tool::Degenerated(edge))
        return true;
    GProp_GProps length;
    BRepGProp::LinearProperties(edge, length);
    return length.Mass() < Precision::Confusion();
}

TopAbs_ShapeEnum typeOf(const TopoDS_Shape& shape)
{
    return shape.IsNull() ? TopAbs_SHAPE : shape.ShapeType();
}

} // namespace

// Whether an edge or face has no entity of the library to become: an edge without a curve of its own (a point
// edge), or a face without a surface. Bodies, vertices and other edges and faces convert.
MODELER_EXPORT std::int32_t modelerIsUnconvertible(ENTITY* entity)
{
    const TopoDS_Shape shape = shapeOf(entity);
    const TopAbs_ShapeEnum type = typeOf(shape);
    if (type == TopAbs_EDGE) {
        Standard_Real first, last;
        return isPointEdge(shape) || BRep_Tool::Curve(TopoDS::Edge(shape), first, last).IsNull() ? 1 : 0;
    }
    if (type == TopAbs_FACE)
        return BRep_Tool::Surface(TopoDS::Face(shape)).IsNull() ? 1 : 0;
    return 0;
}

// Whether a face, edge or vertex of a body has a point to grip it by (the point entry 565 gives): a vertex always,
// an edge unless it is a point (its vertex is the grip), a face when it has a point on it.
MODELER_EXPORT bool modelerHasGripPoint(ENTITY* entity)
{
    ENTITY* object = checked(entity);
    if (!object)
        return false;
    switch (object->kind) {
    case Kind::vertex: return true;
    case Kind::edge: return !isPointEdge(static_cast<SubEntity*>(object)->shape);
    case Kind::face: {
        KoGePoint3d point;
        return modelerGetPointOnFace(reinterpret_cast<FACE*>(object), point) == Tarn::eOk;
    }
    default: return false;
    }
}

// Whether an edge is a point, and where that point is.
MODELER_EXPORT bool modelerIsVertexEdge(ENTITY* entity, KoGePoint3d& point)
{
    const TopoDS_Shape shape = shapeOf(entity);
    if (typeOf(shape) != TopAbs_EDGE || !isPointEdge(shape))
        return false;
    const TopoDS_Vertex vertex = TopExp::FirstVertex(TopoDS::Edge(shape));
    if (vertex.IsNull())
        return false;
    point = toPoint(BRep_Tool::Pnt(vertex));
    return true;
}

// A new body, the caller's, of the same shape with every surface and curve as a NURBS one; it keeps the body's
// form, colours, materials and the persistent names of its faces and edges.
MODELER_EXPORT Tarn::ErrorStatus modelerConvertToNurbs(BODY* body, BODY*& converted)
{
    converted = nullptr;
    Body* object = asBody(body);
    if (!object || object->form == BodyForm::foreign || object->shape.IsNull())
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        BRepBuilderAPI_NurbsConvert nurbs(object->shape, true);
        if (!nurbs.IsDone())
            return Tarn::eGeneralModelingFailure;
        auto made = std::make_unique<Body>(object->form, nurbs.Shape());
        made->names = namesInOrder(object->names, object->shape, made->shape);
        made->attributes = object->attributes;
        made->partAttributes = object->partAttributes;
        converted = toBody(made.release());
        return Tarn::eOk;
    });
}

MODELER_EXPORT Tarn::ErrorStatus modelerUpgradeOldBody(ENTITY* body)
{
    return checked(body) ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}
