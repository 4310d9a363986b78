// The modeler's objects: bodies and the faces, edges and vertices they hand out.

#include "objects.h"

#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <BRepAdaptor_Surface.hxx>
#include <BRep_Tool.hxx>

#include <cmath>

ENTITY::~ENTITY()
{
    tag = 0;
}

namespace modeler {

namespace {

// Every kind other than face and edge falls to vertex, body and curve included. Body::parts
// chooses its cache by the same rule, so the two must stay in step.
TopAbs_ShapeEnum shapeKind(Kind kind)
{
    switch (kind) {
    case Kind::face: return TopAbs_FACE;
    case Kind::edge: return TopAbs_EDGE;
    default: return TopAbs_VERTEX;
    }
}

} // namespace

Body::~Body()
{
    forgetPendingBlends(this);
    // Holders of the shared pointer can outlive the body; they find null in it from here on.
    if (mLifeline)
        *mLifeline = nullptr;
}

std::shared_ptr<Body*> Body::lifeline()
{
    // All callers share one cell, so the destructor has a single pointer to clear.
    if (!mLifeline)
        mLifeline = std::make_shared<Body*>(this);
    return mLifeline;
}

Body::Parts& Body::parts(Kind kind)
{
    Parts& chosen = kind == Kind::face ? mFaces : kind == Kind::edge ? mEdges : mVertices;
    // Built on first use after construction or setShape. `handed` gets one empty slot per map
    // entry, which subEntity relies on when it indexes by position.
    if (!chosen.built) {
        chosen.map.Clear();
        if (!shape.IsNull())
            TopExp::MapShapes(shape, shapeKind(kind), chosen.map);
        chosen.handed.clear();
        chosen.handed.resize(static_cast<std::size_t>(chosen.map.Extent()));
        chosen.built = true;
    }
    return chosen;
}

// Returns the caches to their unbuilt state, so the next request maps the new shape. `names` and
// `partAttributes` are not touched: they stay keyed to the old shape's parts until the caller
// replaces them.
void Body::setShape(const TopoDS_Shape& newShape, BodyForm newForm)
{
    forgetPendingBlends(this);
    for (Parts* kept : {&mFaces, &mEdges, &mVertices}) {
        // Moving the owning pointer keeps the object at its address, so pointers that the library
        // already holds stay valid.
        for (auto& handed : kept->handed)
            if (handed)
                mRetired.push_back(std::move(handed));
        kept->handed.clear();
        kept->map.Clear();
        kept->built = false;
    }
    shape = newShape;
    form = newForm;
    startCap.Nullify();
    endCap.Nullify();
}

const TopTools_IndexedMapOfShape& Body::map(Kind kind)
{
    return parts(kind).map;
}

SubEntity* Body::subEntity(Kind kind, std::int32_t index)
{
    Parts& chosen = parts(kind);
    // Index 0 is what FindIndex gives for an unknown shape, so this check is also how subEntityOf
    // comes to answer null.
    if (index < 1 || index > chosen.map.Extent())
        return nullptr;
    // Map indices start at 1 and slots at 0: with six faces, index 6 uses slot 5. Repeated
    // requests return the same pointer until the shape is replaced.
    auto& slot = chosen.handed[static_cast<std::size_t>(index - 1)];
    if (!slot)
        slot = std::make_unique<SubEntity>(kind, this, chosen.map(index), index);
    return slot.get();
}

SubEntity* Body::subEntityOf(Kind kind, const TopoDS_Shape& part)
{
    return subEntity(kind, parts(kind).map.FindIndex(part));
}

ENTITY* checked(ENTITY* entity)
{
    return entity && entity->tag == ENTITY::kTag ? entity : nullptr;
}

Body* asBody(ENTITY* entity)
{
    entity = checked(entity);
    return entity && entity->kind == Kind::body ? static_cast<Body*>(entity) : nullptr;
}

Body* asBody(BODY* body)
{
    return asBody(reinterpret_cast<ENTITY*>(body));
}

SubEntity* asPart(ENTITY* entity, Kind kind)
{
    entity = checked(entity);
    // The cast holds only for face, edge and vertex; `kind` must not be body or curve, which are
    // other classes.
    return entity && entity->kind == kind ? static_cast<SubEntity*>(entity) : nullptr;
}

TopoDS_Shape shapeOf(ENTITY* entity)
{
    entity = checked(entity);
    if (!entity)
        return {};
    switch (entity->kind) {
    case Kind::body: return static_cast<Body*>(entity)->shape;
    case Kind::curve: return static_cast<Curve*>(entity)->edge;
    default: return static_cast<SubEntity*>(entity)->shape;
    }
}

BODY* toBody(Body* body)
{
    // The step through ENTITY fixes the address that the opaque pointer carries; asBody reverses
    // it from there.
    return reinterpret_cast<BODY*>(static_cast<ENTITY*>(body));
}

ENTITY* toEntity(ENTITY* entity)
{
    return entity;
}

bool finiteShape(const TopoDS_Shape& shape)
{
    // A null shape has nothing to visit and counts as finite.
    for (TopExp_Explorer vertices(shape, TopAbs_VERTEX); vertices.More(); vertices.Next()) {
        const gp_Pnt point = BRep_Tool::Pnt(TopoDS::Vertex(vertices.Current()));
        if (!std::isfinite(point.X()) || !std::isfinite(point.Y()) || !std::isfinite(point.Z()))
            return false;
    }
    for (TopExp_Explorer edges(shape, TopAbs_EDGE); edges.More(); edges.Next()) {
        double first = 0.0;
        double last = 0.0;
        BRep_Tool::Range(TopoDS::Edge(edges.Current()), first, last);
        if (!std::isfinite(first) || !std::isfinite(last))
            return false;
    }
    return true;
}

BodyForm formOf(const TopoDS_Shape& shape)
{
    if (shape.IsNull())
        return BodyForm::empty;
    // Tested from the highest dimension down, since a solid also holds faces and edges. A compound
    // of a solid and a loose wire is a solid.
    if (TopExp_Explorer(shape, TopAbs_SOLID).More())
        return BodyForm::solid;
    TopExp_Explorer faces(shape, TopAbs_FACE);
    if (faces.More()) {
        // One curved face makes the whole a sheet. The planar faces need not share a plane: five
        // sides of an open box are a region.
        for (; faces.More(); faces.Next())
            if (BRepAdaptor_Surface(TopoDS::Face(faces.Current())).GetType() != GeomAbs_Plane)
                return BodyForm::sheet;
        return BodyForm::region;
    }
    if (TopExp_Explorer(shape, TopAbs_EDGE).More())
        return BodyForm::wire;
    // A lone vertex ends here too; BodyForm::point comes only from a caller that passes the form
    // explicitly.
    return BodyForm::empty;
}

BODY* newBody(const TopoDS_Shape& shape, BodyForm form)
{
    return toBody(new Body(form, shape));
}

BODY* newBody(const TopoDS_Shape& shape)
{
    return newBody(shape, formOf(shape));
}

} // namespace modeler
