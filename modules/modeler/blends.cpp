// Fillets and chamfers. The library marks edges first (a round of a radius, a chamfer of two distances from a
// face) and then asks for the blends to be made; a body takes all of its marked blends in one operation.

#include "lists.h"
#include "naming.h"
#include "objects.h"
#include "solids/history/operations/blend_routines.h"

#include <kodb/foundation/basics/darray.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace modeler {
namespace {

struct Blend
{
    bool chamfer = false;
    double first = 0.0;  // the radius at the start, or the chamfer's distance on the face
    double second = 0.0; // the radius at the end, or the distance on the other face
    TopoDS_Shape face;   // the face that a chamfer measures its first distance on
};

// The blends waiting on the edges of each body, by edge index. Thread rule: the modeler works for one thread at a
// time (the library's rule), and so do its pending blends.
std::map<Body*, std::map<std::int32_t, Blend>>& pending()
{
    static std::map<Body*, std::map<std::int32_t, Blend>> marks;
    return marks;
}

std::vector<SubEntity*> edgesOf(Darray& entities)
{
    std::vector<SubEntity*> edges;
    for (std::int32_t i = 0; i < entities.length(); ++i)
        if (SubEntity* edge = asPart(static_cast<ENTITY*>(entities[i]), Kind::edge))
            edges.push_back(edge);
    return edges;
}

// An edge can be blended where two faces meet along it.
bool blendable(SubEntity* edge)
{
    if (!edge || !edge->owner || BRep_Tool::Degenerated(TopoDS::Edge(edge->shape)))
        return false;
    TopTools_IndexedDataMapOfShapeListOfShape faces;
    TopExp::MapShapesAndAncestors(edge->owner->shape, TopAbs_EDGE, TopAbs_FACE, faces);
    const std::int32_t at = faces.FindIndex(edge->shape);
    if (at == 0)
        return false;
    std::set<const void*> distinct;
    for (const TopoDS_Shape& face : faces(at))
        distinct.insert(face.TShape().get());
    return distinct.size() == 2;
}

Tarn::ErrorStatus blendBody(Body* body, const std::map<std::int32_t, Blend>& marks)
{
    const TopTools_IndexedMapOfShape& edges = body->map(Kind::edge);
    BRepFilletAPI_MakeFillet rounds(body->shape);
    BRepFilletAPI_MakeChamfer chamfers(body->shape);
    bool anyRound = false;
    bool anyChamfer = false;
    for (const auto& [index, blend] : marks) {
        if (index < 1 || index > edges.Extent())
            return Tarn::eGeneralModelingFailure;
        const TopoDS_Edge& edge = TopoDS::Edge(edges(index));
        if (blend.chamfer) {
            chamfers.Add(blend.first, blend.second, edge, TopoDS::Face(blend.face));
            anyChamfer = true;
        } else {
            rounds.Add(blend.first, blend.second, edge);
            anyRound = true;
        }
    }
    // Chamfers and rounds of one body are made in turn, chamfers first, each on what the one before left.
    TopoDS_Shape result = body->shape;
    Names names = body->names;
    // Colours and materials stay with the faces and edges they were given to, wherever those come in the result.
    HeldParts attributes = partsWithAttributes(*body);
    if (anyChamfer) {
        chamfers.Build();
        if (!chamfers.IsDone())
            return Tarn::eGeneralModelingFailure;
        result = chamfers.Shape();
        names = carriedNames(names, chamfers, result);
        attributes = carriedParts(attributes, chamfers);
    }
    if (anyRound) {
        if (anyChamfer) {
            // The edges to round are found again in the chamfered body by their own geometry.
            BRepFilletAPI_MakeFillet after(result);
            for (const auto& [index, blend] : marks)
                if (!blend.chamfer)
                    for (const TopoDS_Shape& moved : chamfers.Modified(edges(index)))
                        after.Add(blend.first, blend.second, TopoDS::Edge(moved));
            after.Build();
            if (!after.IsDone())
                return Tarn::eGeneralModelingFailure;
            result = after.Shape();
            names = carriedNames(names, after, result);
            attributes = carriedParts(attributes, after);
        } else {
            rounds.Build();
            if (!rounds.IsDone())
                return Tarn::eGeneralModelingFailure;
            result = rounds.Shape();
            names = carriedNames(names, rounds, result);
            attributes = carriedParts(attributes, rounds);
        }
    }
    body->partAttributes = attributesAt(attributes, result);
    body->setShape(result, BodyForm::solid);
    body->names = names;
    return Tarn::eOk;
}

} // namespace

void forgetPendingBlends(Body* body)
{
    pending().erase(body);
}

} // namespace modeler

using namespace modeler;

// A round of one radius along each edge, set back from the edge's start and end vertices by the two distances.
// The kernel rounds edges right up to their vertices and cannot set a round back from them, so a setback other
// than 0 is refused and nothing is marked.
MODELER_EXPORT Tarn::ErrorStatus modelerSetEntityRounds(Darray& edges, double radius, double startSetback,
                                                        double endSetback)
{
    const std::vector<SubEntity*> found = edgesOf(edges);
    if (found.empty() || found.size() != static_cast<std::size_t>(edges.length()) || !std::isfinite(radius) ||
        radius <= kResabs || !(std::abs(startSetback) <= kResabs) || !(std::abs(endSetback) <= kResabs))
        return Tarn::eGeneralModelingFailure;
    for (SubEntity* edge : found)
        pending()[edge->owner][edge->index] = Blend{false, radius, radius, {}};
    return Tarn::eOk;
}

// A chamfer of each edge: the first distance on the face given, the second on the other face.
MODELER_EXPORT Tarn::ErrorStatus modelerSetEdgeChamfer(Darray& edges, FACE* face, double first, double second)
{
    const std::vector<SubEntity*> found = edgesOf(edges);
    SubEntity* base = asPart(reinterpret_cast<ENTITY*>(face), Kind::face);
    if (found.empty() || !base || first <= kResabs || second <= kResabs)
        return Tarn::eGeneralModelingFailure;
    for (SubEntity* edge : found) {
        if (edge->owner != base->owner)
            return Tarn::eGeneralModelingFailure;
        pending()[edge->owner][edge->index] = Blend{true, first, second, base->shape};
    }
    return Tarn::eOk;
}

// A chamfer of each edge measured from the face of the list that bounds it: the base face, or the piece of it that
// lies along the edge when the face was split. An edge that no face of the list bounds marks nothing.
MODELER_EXPORT Tarn::ErrorStatus modelerSetEdgeChamfers(Darray& edges, Darray& faces, double first, double second)
{
    const std::vector<SubEntity*> found = edgesOf(edges);
    if (found.empty() || faces.length() == 0 || first <= kResabs || second <= kResabs)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        for (SubEntity* edge : found) {
            TopTools_IndexedDataMapOfShapeListOfShape bounding;
            TopExp::MapShapesAndAncestors(edge->owner->shape, TopAbs_EDGE, TopAbs_FACE, bounding);
            const std::int32_t at = bounding.FindIndex(edge->shape);
            SubEntity* base = nullptr;
            for (std::int32_t i = 0; i < faces.length() && !base && at > 0; ++i) {
                SubEntity* face = asPart(static_cast<ENTITY*>(faces[i]), Kind::face);
                if (!face || face->owner != edge->owner)
                    continue;
                for (const TopoDS_Shape& next : bounding(at))
                    if (next.IsSame(face->shape))
                        base = face;
            }
            if (!base)
                return Tarn::eGeneralModelingFailure;
            pending()[edge->owner][edge->index] = Blend{true, first, second, base->shape};
        }
        return Tarn::eOk;
    });
}

// Vertex blends come from the rounds of the edges that meet there; a separate setting is not kept.
MODELER_EXPORT Tarn::ErrorStatus modelerSetVertexBlendRounds(Darray&, double, double)
{
    return Tarn::eOk;
}

MODELER_EXPORT std::int32_t modelerValidEdgesForBlend(Darray& edges)
{
    const std::vector<SubEntity*> found = edgesOf(edges);
    if (found.empty() || found.size() != static_cast<std::size_t>(edges.length()))
        return 0;
    for (SubEntity* edge : found)
        if (!blendable(edge))
            return 0;
    return 1;
}

// Makes the blends marked on the edges given; each body that changed is appended to the second list. The list takes
// room for every body first, so that a body blended is never left out of it; one that cannot grow changes nothing.
MODELER_EXPORT Tarn::ErrorStatus modelerPerformBlend(Darray& edges, Darray& bodies)
{
    std::set<Body*> owners;
    for (SubEntity* edge : edgesOf(edges))
        owners.insert(edge->owner);
    if (owners.empty())
        return Tarn::eGeneralModelingFailure;
    const std::int32_t room = bodies.length() + static_cast<std::int32_t>(owners.size());
    if (bodies.capacity() < room)
        bodies.extendArray(room);
    if (bodies.capacity() < room)
        return Tarn::eOutOfMemory;
    for (Body* body : owners) {
        auto found = pending().find(body);
        if (found == pending().end())
            return Tarn::eGeneralModelingFailure;
        const std::map<std::int32_t, Blend> marks = std::move(found->second);
        pending().erase(found);
        const Tarn::ErrorStatus status = guarded([&] { return blendBody(body, marks); });
        if (status != Tarn::eOk)
            return status;
        (void)bodies.add(body);
    }
    return Tarn::eOk;
}

// The same, telling the library's callback of each body the blends changed (in place: before and after are one).
// The remaining edges whose marks lie on those bodies are blended with them and leave the list.
MODELER_EXPORT Tarn::ErrorStatus modelerPerformBlendNotifying(Darray& edges, Darray& remaining,
                                                              KoDbShBlendCallback* callback)
{
    Darray bodies;
    if (const Tarn::ErrorStatus status = modelerPerformBlend(edges, bodies); status != Tarn::eOk)
        return status;
    // Taken out in place, which needs no memory: an edge dropped from the list for want of room would never be blended.
    for (std::int32_t i = remaining.length() - 1; i >= 0; --i) {
        SubEntity* edge = asPart(static_cast<ENTITY*>(remaining.at(i)), Kind::edge);
        if (edge && bodies.find(edge->owner) >= 0)
            remaining.del(i);
    }
    for (std::int32_t i = 0; callback && i < bodies.length(); ++i) {
        BODY* body = toBody(static_cast<Body*>(bodies[i]));
        if (const Tarn::ErrorStatus status = callback->blended(body, body); status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

MODELER_EXPORT Tarn::ErrorStatus modelerDeleteImplicitBlends(Darray& edges)
{
    for (SubEntity* edge : edgesOf(edges)) {
        auto marks = pending().find(edge->owner);
        if (marks != pending().end()) {
            marks->second.erase(edge->index);
            if (marks->second.empty())
                pending().erase(marks);
        }
    }
    return Tarn::eOk;
}

// The edges that run on from an edge without a kink, the edge itself first.
MODELER_EXPORT Tarn::ErrorStatus modelerGetConnectedEntsForBlend(ENTITY* entity, Darray& connected)
{
    SubEntity* start = asPart(entity, Kind::edge);
    if (!start)
        return Tarn::eGeneralModelingFailure;
    // Every edge of the chain, or none: an edge left out would be blended apart from its neighbours.
    DarrayRollback listed(connected, false);
    return listed.answer(guarded([&] {
        TopTools_IndexedDataMapOfShapeListOfShape vertexEdges;
        TopExp::MapShapesAndAncestors(start->owner->shape, TopAbs_VERTEX, TopAbs_EDGE, vertexEdges);
        std::vector<TopoDS_Edge> chain{TopoDS::Edge(start->shape)};
        TopTools_IndexedMapOfShape seen;
        seen.Add(start->shape);
        for (std::size_t at = 0; at < chain.size(); ++at) {
            const TopoDS_Edge edge = chain[at];
            for (const TopoDS_Vertex& end : {TopExp::FirstVertex(edge), TopExp::LastVertex(edge)}) {
                const std::int32_t slot = vertexEdges.FindIndex(end);
                if (slot == 0)
                    continue;
                const BRepAdaptor_Curve here(edge);
                const double t = BRep_Tool::Parameter(end, edge);
                gp_Pnt p;
                gp_Vec tangent;
                here.D1(t, p, tangent);
                for (const TopoDS_Shape& next : vertexEdges(slot)) {
                    if (seen.Contains(next) || BRep_Tool::Degenerated(TopoDS::Edge(next)))
                        continue;
                    const BRepAdaptor_Curve there(TopoDS::Edge(next));
                    gp_Pnt q;
                    gp_Vec onward;
                    there.D1(BRep_Tool::Parameter(end, TopoDS::Edge(next)), q, onward);
                    if (tangent.Magnitude() > kResnor && onward.Magnitude() > kResnor &&
                        tangent.IsParallel(onward, 1e-6)) {
                        seen.Add(next);
                        chain.push_back(TopoDS::Edge(next));
                    }
                }
            }
        }
        for (const TopoDS_Edge& edge : chain)
            if (SubEntity* part = start->owner->subEntityOf(Kind::edge, edge))
                addOrThrow(connected, part);
        return Tarn::eOk;
    }));
}
