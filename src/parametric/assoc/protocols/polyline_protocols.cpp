// The persistent sub-entity protocol of polylines: names that keep the ends, the second and second-to-last
// vertices and the first and last segments whatever happens in between.

#include <kodb/database/ids/object_iterator.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/legacy/bulge_arcs.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/assoc/pers_subent_protocols.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/protocols/protocol_support.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

using namespace kodb::assoc;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAssocBasePolylinePersSubentIdPE, KoDbAssocPersSubentIdPE)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocPolylinePersSubentIdPE, KoDbAssocBasePolylinePersSubentIdPE)
KORX_CONS_DEFINE_MEMBERS(KoDbAssoc2dPolylinePersSubentIdPE, KoDbAssocBasePolylinePersSubentIdPE)

namespace {

constexpr std::int64_t kMiddleOffset = 10000000;
constexpr std::int64_t kCentreOffset = 1000000;
constexpr std::int64_t kFirstMiddle = 9999000;
constexpr std::int64_t kFirstCentre = 999000;
constexpr std::int64_t kFirstSegment = -1;
constexpr std::int64_t kLastSegment = -2;

// The shape of a polyline for its names: n vertices, m segments.
struct Shape
{
    int vertices = 0;
    bool closed = false;
    int segments() const { return closed ? vertices : vertices - 1; }
};

Shape shapeOf(const KoDbAssocBasePolylinePersSubentIdPE& pe, const KoDbEntity* entity)
{
    return {pe.numVertices(entity), pe.isClosedPolyline(entity)};
}

std::int64_t vertexName(const Shape& shape, int i)
{
    if (i == 0)
        return kStartVertex;
    if (i == shape.vertices - 1)
        return kEndVertex;
    if (i == 1)
        return kSecondVertex;
    if (i == shape.vertices - 2)
        return kSecondToLastVertex;
    return i + 1;
}

std::int64_t segmentName(const Shape& shape, int i)
{
    if (i == 0)
        return kFirstSegment;
    if (i == shape.segments() - 1)
        return kLastSegment;
    return i + 1;
}

// What a vertex name stands for: a vertex, or a segment's middle or centre.
struct VertexName
{
    enum Kind { kVertex, kMiddle, kCentre } kind = kVertex;
    int position = -1; // the vertex, or the segment
};

std::optional<int> vertexPosition(const Shape& shape, std::int64_t index)
{
    std::int64_t at = index - 1;
    if (index == kStartVertex)
        at = 0;
    else if (index == kSecondVertex)
        at = 1;
    else if (index == kEndVertex)
        at = shape.vertices - 1;
    else if (index == kSecondToLastVertex)
        at = shape.vertices - 2;
    if (at < 0 || at >= shape.vertices)
        return std::nullopt;
    return static_cast<int>(at);
}

std::optional<int> segmentPosition(const Shape& shape, std::int64_t index)
{
    std::int64_t at = index - 1;
    if (index == kFirstSegment)
        at = 0;
    else if (index == kLastSegment)
        at = shape.segments() - 1;
    if (at < 0 || at >= shape.segments())
        return std::nullopt;
    return static_cast<int>(at);
}

std::optional<VertexName> readVertexName(const Shape& shape, std::int64_t index)
{
    if (index >= kFirstMiddle || (index >= kFirstCentre && index < kFirstMiddle)) {
        const bool middle = index >= kFirstMiddle;
        const std::optional<int> segment = segmentPosition(shape, index - (middle ? kMiddleOffset : kCentreOffset));
        if (!segment)
            return std::nullopt;
        return VertexName{middle ? VertexName::kMiddle : VertexName::kCentre, *segment};
    }
    const std::optional<int> vertex = vertexPosition(shape, index);
    if (!vertex)
        return std::nullopt;
    return VertexName{VertexName::kVertex, *vertex};
}

// The point of an arc halfway between its angles, the end raised past the start first.
KoGePoint3d arcMiddle(const KoGeCircArc3d& arc)
{
    const double start = arc.startAng();
    double end = arc.endAng();
    for (int turns = 0; start > end && turns < 64; ++turns)
        end += 2.0 * std::numbers::pi;
    return arc.evalPoint((start + end) / 2.0);
}

// The middle or centre of a segment from its curve: an arc gives both, a line segment only its middle.
Tarn::ErrorStatus pointOfSegment(const KoGeCurve3d& curve, VertexName::Kind kind, KoGePoint3d& point)
{
    if (curve.type() == KoGe::kCircArc3d) {
        const auto& arc = static_cast<const KoGeCircArc3d&>(curve);
        point = kind == VertexName::kCentre ? arc.center() : arcMiddle(arc);
        return Tarn::eOk;
    }
    if (curve.type() == KoGe::kLineSeg3d && kind == VertexName::kMiddle) {
        const auto& line = static_cast<const KoGeLineSeg3d&>(curve);
        point = line.startPoint() + (line.endPoint() - line.startPoint()) * 0.5;
        return Tarn::eOk;
    }
    return Tarn::eInvalidInput;
}

// A point of the world in the plane of the normal, z dropped.
KoGePoint2d inPlane(const KoGeVector3d& normal, const KoGePoint3d& point)
{
    const KoGePoint3d local = KoGeMatrix3d::worldToPlane(normal) * point;
    return {local.x, local.y};
}

// The two ends and the bulge of a line segment or circular arc in the plane of the normal.
Tarn::ErrorStatus segmentInPlane(const KoGeVector3d& normal, const KoGeCurve3d* curve, KoGePoint2d& start,
                                 KoGePoint2d& end, double& bulge)
{
    if (!curve || (curve->type() != KoGe::kLineSeg3d && curve->type() != KoGe::kCircArc3d))
        return Tarn::eInvalidInput;
    KoGePoint3d first;
    KoGePoint3d last;
    if (!curve->hasStartPoint(first) || !curve->hasEndPoint(last))
        return Tarn::eInvalidInput;
    start = inPlane(normal, first);
    end = inPlane(normal, last);
    bulge = 0.0;
    if (curve->type() == KoGe::kCircArc3d) {
        const auto* arc = static_cast<const KoGeCircArc3d*>(curve);
        const KoGePoint2d centre = inPlane(normal, arc->center());
        const double p1[3] = {start.x, start.y, 0.0};
        const double p2[3] = {end.x, end.y, 0.0};
        const double ref[3] = {centre.x, centre.y, 0.0};
        const bool ccw = arc->normal().dotProduct(normal) > 0.0;
        bulge = g_new_bulge(p1, p2, arc->radius(), ref, ccw ? 1 : 0);
    }
    return Tarn::eOk;
}

// The circular arc of a bulged segment between two points of the plane, in the world.
std::unique_ptr<KoGeCurve3d> bulgedSegment(const KoGeVector3d& normal, double elevation, KoGePoint2d a, KoGePoint2d b,
                                           double bulge)
{
    const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(normal);
    const KoGePoint3d start = toWorld * KoGePoint3d(a.x, a.y, elevation);
    const KoGePoint3d end = toWorld * KoGePoint3d(b.x, b.y, elevation);
    if (bulge == 0.0)
        return std::make_unique<KoGeLineSeg3d>(start, end);
    // The arc bulges to the right of the chord for a positive bulge, by the sagitta bulge × half the chord.
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double sagitta = bulge * 0.5;
    const KoGePoint3d middle =
        toWorld * KoGePoint3d((a.x + b.x) / 2.0 + dy * sagitta, (a.y + b.y) / 2.0 - dx * sagitta, elevation);
    return std::make_unique<KoGeCircArc3d>(start, middle, end);
}

// The shared mapping of grip indices to records: each vertex has one index (two with a thickness), and with
// arc-middle grips each arc segment's first vertex is followed by its middle grip's.
Tarn::ErrorStatus mapGrips(const KoDbAssocBasePolylinePersSubentIdPE& pe, const KoDbEntity* entity,
                           const KoArray<int>& indices, const KoGeVector3d& normal, double thickness, bool arcMiddles,
                           const KoGeVector3d& offset, KoArray<KoDbAssocSubentTransInfo>& infos)
{
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    const Shape shape = shapeOf(pe, entity);
    const int per = thickness != 0.0 ? 2 : 1;
    const KoGeVector3d planar = offset - normal * normal.dotProduct(offset);
    const KoGeMatrix3d move =
        KoGeMatrix3d::translation(KoGeVector3d(planar).transformBy(KoGeMatrix3d::worldToPlane(normal)));
    auto anyListed = [&](int first) {
        for (int k = 0; k < per; ++k)
            if (indices.contains(first + k))
                return true;
        return false;
    };
    // The first grip index of each vertex and of each arc segment's middle.
    std::vector<int> vertexGrip(static_cast<std::size_t>(shape.vertices));
    std::vector<int> middleGrip(static_cast<std::size_t>(shape.vertices), -1);
    int next = 0;
    for (int i = 0; i < shape.vertices; ++i) {
        vertexGrip[static_cast<std::size_t>(i)] = next;
        next += per;
        if (arcMiddles && i < shape.segments() && pe.isArcSegment(entity, i)) {
            middleGrip[static_cast<std::size_t>(i)] = next;
            next += per;
        }
    }
    for (int i = 0; i < shape.vertices; ++i) {
        const bool vertexListed = anyListed(vertexGrip[static_cast<std::size_t>(i)]);
        if (vertexListed)
            appendMove(infos, vertexId(vertexName(shape, i)), move);
        if (middleGrip[static_cast<std::size_t>(i)] < 0)
            continue;
        if (anyListed(middleGrip[static_cast<std::size_t>(i)]))
            appendMove(infos, vertexId(segmentName(shape, i) + kMiddleOffset), move);
        if (!vertexListed)
            appendMove(infos, vertexId(vertexName(shape, i)), KoGeMatrix3d());
        const int following = (i + 1) % shape.vertices;
        const bool nextIsArc = i + 1 < shape.segments() && pe.isArcSegment(entity, i + 1);
        if (!nextIsArc && !anyListed(vertexGrip[static_cast<std::size_t>(following)])) {
            appendMove(infos, vertexId(vertexName(shape, following)), KoGeMatrix3d());
            if (following > i)
                ++i;
        }
    }
    return Tarn::eOk;
}

// The vertex objects of a 2D polyline in order.
std::vector<KoDbObjectId> vertexIds(const KoDb2dPolyline& polyline)
{
    std::vector<KoDbObjectId> ids;
    std::unique_ptr<KoDbObjectIterator> iterator(polyline.vertexIterator());
    if (!iterator)
        return ids;
    for (iterator->start(); !iterator->done(); iterator->step())
        ids.push_back(iterator->objectId());
    return ids;
}

} // namespace

// The numbering

Tarn::ErrorStatus KoDbAssocBasePolylinePersSubentIdPE::getAllSubentities(const KoDbEntity* entity,
                                                                         KoDb::SubentType subentType,
                                                                         KoArray<KoDbSubentId>& allSubentIds)
{
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    SubentIdListing listed;
    const Shape shape = shapeOf(*this, entity);
    if (subentType == KoDb::kSubentEdge) {
        for (int i = 0; i < shape.segments(); ++i)
            listed.add(edgeId(segmentName(shape, i)));
    } else if (subentType == KoDb::kSubentVertex) {
        for (int i = 0; i < shape.vertices; ++i) {
            listed.add(vertexId(vertexName(shape, i)));
            if (i >= shape.segments())
                continue;
            if (isArcSegment(entity, i))
                listed.add(vertexId(segmentName(shape, i) + kCentreOffset));
            listed.add(vertexId(segmentName(shape, i) + kMiddleOffset));
        }
    }
    return listed.giveTo(allSubentIds);
}

Tarn::ErrorStatus KoDbAssocBasePolylinePersSubentIdPE::getEdgeVertexSubentities(
    const KoDbEntity* entity, const KoDbSubentId& edgeSubentId, KoDbSubentId& startVertexSubentId,
    KoDbSubentId& endVertexSubentId, KoArray<KoDbSubentId>& otherVertexSubentIds)
{
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    const Shape shape = shapeOf(*this, entity);
    const std::optional<int> segment =
        edgeSubentId.type() == KoDb::kSubentEdge ? segmentPosition(shape, edgeSubentId.index()) : std::nullopt;
    if (!segment)
        return Tarn::eInvalidInput;
    startVertexSubentId = vertexId(vertexName(shape, *segment));
    endVertexSubentId = vertexId(vertexName(shape, (*segment + 1) % shape.vertices));
    otherVertexSubentIds.removeAll();
    const std::int64_t edge = segmentName(shape, *segment);
    if (isArcSegment(entity, *segment))
        otherVertexSubentIds.append(vertexId(edge + kCentreOffset));
    otherVertexSubentIds.append(vertexId(edge + kMiddleOffset));
    return Tarn::eOk;
}

// Lightweight polylines

bool KoDbAssocPolylinePersSubentIdPE::isValidPolyline(const KoDbEntity* entity) const
{
    const KoDbPolyline* polyline = KoDbPolyline::cast(entity);
    return polyline && polyline->numVerts() > 0;
}

int KoDbAssocPolylinePersSubentIdPE::numVertices(const KoDbEntity* entity) const
{
    const KoDbPolyline* polyline = KoDbPolyline::cast(entity);
    return polyline ? static_cast<int>(polyline->numVerts()) : 0;
}

bool KoDbAssocPolylinePersSubentIdPE::isClosedPolyline(const KoDbEntity* entity) const
{
    const KoDbPolyline* polyline = KoDbPolyline::cast(entity);
    return polyline && polyline->isClosed();
}

bool KoDbAssocPolylinePersSubentIdPE::isArcSegment(const KoDbEntity* entity, int segment) const
{
    const KoDbPolyline* polyline = KoDbPolyline::cast(entity);
    return polyline && segment >= 0 &&
           polyline->segType(static_cast<unsigned int>(segment)) == KoDbPolyline::kArcSegment;
}

Tarn::ErrorStatus KoDbAssocPolylinePersSubentIdPE::getVertexSubentityGeometry(const KoDbEntity* entity,
                                                                              const KoDbSubentId& vertexSubentId,
                                                                              KoGePoint3d& vertexPosition)
{
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    const KoDbPolyline* polyline = KoDbPolyline::cast(entity);
    vertexPosition = KoGePoint3d::kOrigin;
    const std::optional<VertexName> name = vertexSubentId.type() == KoDb::kSubentVertex
                                               ? readVertexName(shapeOf(*this, entity), vertexSubentId.index())
                                               : std::nullopt;
    if (!name)
        return Tarn::eInvalidInput;
    const auto at = static_cast<unsigned int>(name->position);
    if (name->kind == VertexName::kVertex)
        return polyline->getPointAt(at, vertexPosition);
    if (polyline->segType(at) == KoDbPolyline::kArcSegment) {
        KoGeCircArc3d arc;
        if (const Tarn::ErrorStatus status = polyline->getArcSegAt(at, arc); status != Tarn::eOk)
            return status;
        return pointOfSegment(arc, name->kind, vertexPosition);
    }
    if (polyline->segType(at) == KoDbPolyline::kLineSegment && name->kind == VertexName::kMiddle) {
        KoGeLineSeg3d line;
        if (const Tarn::ErrorStatus status = polyline->getLineSegAt(at, line); status != Tarn::eOk)
            return status;
        return pointOfSegment(line, name->kind, vertexPosition);
    }
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbAssocPolylinePersSubentIdPE::getEdgeSubentityGeometry(const KoDbEntity* entity,
                                                                            const KoDbSubentId& edgeSubentId,
                                                                            KoGeCurve3d*& edgeCurve)
{
    edgeCurve = nullptr;
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    const KoDbPolyline* polyline = KoDbPolyline::cast(entity);
    const std::optional<int> segment = edgeSubentId.type() == KoDb::kSubentEdge
                                           ? segmentPosition(shapeOf(*this, entity), edgeSubentId.index())
                                           : std::nullopt;
    if (!segment)
        return Tarn::eInvalidInput;
    const auto at = static_cast<unsigned int>(*segment);
    if (polyline->segType(at) == KoDbPolyline::kLineSegment) {
        auto line = std::make_unique<KoGeLineSeg3d>();
        if (const Tarn::ErrorStatus status = polyline->getLineSegAt(at, *line); status != Tarn::eOk)
            return status;
        edgeCurve = line.release();
        return Tarn::eOk;
    }
    if (polyline->segType(at) == KoDbPolyline::kArcSegment) {
        auto arc = std::make_unique<KoGeCircArc3d>();
        if (const Tarn::ErrorStatus status = polyline->getArcSegAt(at, *arc); status != Tarn::eOk)
            return status;
        edgeCurve = arc.release();
        return Tarn::eOk;
    }
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbAssocPolylinePersSubentIdPE::setVertexSubentityGeometry(KoDbEntity* entity,
                                                                              const KoDbSubentId& vertexSubentId,
                                                                              const KoGePoint3d& newVertexPosition)
{
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    KoDbPolyline* polyline = KoDbPolyline::cast(entity);
    const std::optional<VertexName> name = vertexSubentId.type() == KoDb::kSubentVertex
                                               ? readVertexName(shapeOf(*this, entity), vertexSubentId.index())
                                               : std::nullopt;
    if (!name)
        return Tarn::eInvalidInput;
    if (name->kind == VertexName::kCentre)
        return Tarn::eNotImplementedYet;
    if (name->kind == VertexName::kMiddle)
        return Tarn::eOk;
    return polyline->setPointAt(static_cast<unsigned int>(name->position),
                                inPlane(polyline->normal(), newVertexPosition));
}

Tarn::ErrorStatus KoDbAssocPolylinePersSubentIdPE::setEdgeSubentityGeometry(KoDbEntity* entity,
                                                                            const KoDbSubentId& edgeSubentId,
                                                                            const KoGeCurve3d* newEdgeCurve)
{
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    KoDbPolyline* polyline = KoDbPolyline::cast(entity);
    const Shape shape = shapeOf(*this, entity);
    const std::optional<int> segment =
        edgeSubentId.type() == KoDb::kSubentEdge ? segmentPosition(shape, edgeSubentId.index()) : std::nullopt;
    if (!segment)
        return Tarn::eInvalidInput;
    KoGePoint2d start;
    KoGePoint2d end;
    double bulge = 0.0;
    if (const Tarn::ErrorStatus status = segmentInPlane(polyline->normal(), newEdgeCurve, start, end, bulge);
        status != Tarn::eOk)
        return status;
    const auto at = static_cast<unsigned int>(*segment);
    Tarn::ErrorStatus status = polyline->setPointAt(at, start);
    if (status == Tarn::eOk)
        status = polyline->setBulgeAt(at, bulge);
    if (status == Tarn::eOk)
        status = polyline->setPointAt(static_cast<unsigned int>((*segment + 1) % shape.vertices), end);
    return status;
}

Tarn::ErrorStatus
KoDbAssocPolylinePersSubentIdPE::getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                                 const KoGeVector3d& offset,
                                                                 KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    const KoDbPolyline* polyline = KoDbPolyline::cast(entity);
    return mapGrips(*this, entity, indices, polyline->normal(), polyline->thickness(), false, offset, transInfos);
}

Tarn::ErrorStatus KoDbAssocPolylinePersSubentIdPE::getSubentTransFromGripPoints(
    const KoDbEntity* entity, const KoArray<void*>& gripAppData, const KoGeVector3d& offset,
    KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    const KoDbPolyline* polyline = KoDbPolyline::cast(entity);
    return mapGrips(*this, entity, gripKinds(gripAppData), polyline->normal(), polyline->thickness(), true, offset,
                    transInfos);
}

// 2D polylines

bool KoDbAssoc2dPolylinePersSubentIdPE::isValidPolyline(const KoDbEntity* entity) const
{
    const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity);
    return polyline && polyline->polyType() == KoDb::k2dSimplePoly && !vertexIds(*polyline).empty();
}

int KoDbAssoc2dPolylinePersSubentIdPE::numVertices(const KoDbEntity* entity) const
{
    const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity);
    return polyline ? static_cast<int>(vertexIds(*polyline).size()) : 0;
}

bool KoDbAssoc2dPolylinePersSubentIdPE::isClosedPolyline(const KoDbEntity* entity) const
{
    const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity);
    return polyline && polyline->isClosed();
}

bool KoDbAssoc2dPolylinePersSubentIdPE::isArcSegment(const KoDbEntity* entity, int segment) const
{
    const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity);
    if (!polyline || segment < 0)
        return false;
    const std::vector<KoDbObjectId> ids = vertexIds(*polyline);
    if (static_cast<std::size_t>(segment) >= ids.size())
        return false;
    KoDbSmartObjectPointer<KoDb2dVertex> vertex(ids[static_cast<std::size_t>(segment)], KoDb::kForRead);
    return vertex.status() == Tarn::eOk && vertex->bulge() != 0.0;
}

Tarn::ErrorStatus KoDbAssoc2dPolylinePersSubentIdPE::getEdgeSubentityGeometry(const KoDbEntity* entity,
                                                                              const KoDbSubentId& edgeSubentId,
                                                                              KoGeCurve3d*& edgeCurve)
{
    edgeCurve = nullptr;
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity);
    const Shape shape = shapeOf(*this, entity);
    const std::optional<int> segment =
        edgeSubentId.type() == KoDb::kSubentEdge ? segmentPosition(shape, edgeSubentId.index()) : std::nullopt;
    if (!segment)
        return Tarn::eInvalidInput;
    const std::vector<KoDbObjectId> ids = vertexIds(*polyline);
    KoDbSmartObjectPointer<KoDb2dVertex> first(ids[static_cast<std::size_t>(*segment)], KoDb::kForRead);
    KoDbSmartObjectPointer<KoDb2dVertex> second(ids[static_cast<std::size_t>((*segment + 1) % shape.vertices)],
                                                KoDb::kForRead);
    if (first.status() != Tarn::eOk)
        return first.status();
    if (second.status() != Tarn::eOk)
        return second.status();
    if (first->bulge() == 0.0) {
        edgeCurve = new KoGeLineSeg3d(polyline->vertexPosition(*first), polyline->vertexPosition(*second));
        return Tarn::eOk;
    }
    const KoGePoint3d a = first->position();
    const KoGePoint3d b = second->position();
    edgeCurve =
        bulgedSegment(polyline->normal(), polyline->elevation(), {a.x, a.y}, {b.x, b.y}, first->bulge()).release();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssoc2dPolylinePersSubentIdPE::getVertexSubentityGeometry(const KoDbEntity* entity,
                                                                                const KoDbSubentId& vertexSubentId,
                                                                                KoGePoint3d& vertexPosition)
{
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity);
    vertexPosition = KoGePoint3d::kOrigin;
    const Shape shape = shapeOf(*this, entity);
    const std::optional<VertexName> name =
        vertexSubentId.type() == KoDb::kSubentVertex ? readVertexName(shape, vertexSubentId.index()) : std::nullopt;
    if (!name)
        return Tarn::eInvalidInput;
    if (name->kind == VertexName::kVertex) {
        KoDbSmartObjectPointer<KoDb2dVertex> vertex(vertexIds(*polyline)[static_cast<std::size_t>(name->position)],
                                                    KoDb::kForRead);
        if (vertex.status() != Tarn::eOk)
            return vertex.status();
        vertexPosition = polyline->vertexPosition(*vertex);
        return Tarn::eOk;
    }
    KoGeCurve3d* curve = nullptr;
    if (const Tarn::ErrorStatus status =
            getEdgeSubentityGeometry(entity, edgeId(segmentName(shape, name->position)), curve);
        status != Tarn::eOk)
        return status;
    const std::unique_ptr<KoGeCurve3d> owned(curve);
    return pointOfSegment(*owned, name->kind, vertexPosition);
}

Tarn::ErrorStatus KoDbAssoc2dPolylinePersSubentIdPE::setVertexSubentityGeometry(KoDbEntity* entity,
                                                                                const KoDbSubentId& vertexSubentId,
                                                                                const KoGePoint3d& newVertexPosition)
{
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity);
    const std::optional<VertexName> name = vertexSubentId.type() == KoDb::kSubentVertex
                                               ? readVertexName(shapeOf(*this, entity), vertexSubentId.index())
                                               : std::nullopt;
    if (!name)
        return Tarn::eInvalidInput;
    if (name->kind == VertexName::kCentre)
        return Tarn::eNotImplementedYet;
    if (name->kind == VertexName::kMiddle)
        return Tarn::eOk;
    KoDbSmartObjectPointer<KoDb2dVertex> vertex(vertexIds(*polyline)[static_cast<std::size_t>(name->position)],
                                                KoDb::kForWrite, true);
    if (vertex.status() != Tarn::eOk)
        return vertex.status();
    const KoGePoint2d local = inPlane(polyline->normal(), newVertexPosition);
    return vertex->setPosition(KoGePoint3d(local.x, local.y, 0.0));
}

Tarn::ErrorStatus KoDbAssoc2dPolylinePersSubentIdPE::setEdgeSubentityGeometry(KoDbEntity* entity,
                                                                              const KoDbSubentId& edgeSubentId,
                                                                              const KoGeCurve3d* newEdgeCurve)
{
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity);
    const Shape shape = shapeOf(*this, entity);
    const std::optional<int> segment =
        edgeSubentId.type() == KoDb::kSubentEdge ? segmentPosition(shape, edgeSubentId.index()) : std::nullopt;
    if (!segment)
        return Tarn::eInvalidInput;
    KoGePoint2d start;
    KoGePoint2d end;
    double bulge = 0.0;
    if (const Tarn::ErrorStatus status = segmentInPlane(polyline->normal(), newEdgeCurve, start, end, bulge);
        status != Tarn::eOk)
        return status;
    const std::vector<KoDbObjectId> ids = vertexIds(*polyline);
    KoDbSmartObjectPointer<KoDb2dVertex> first(ids[static_cast<std::size_t>(*segment)], KoDb::kForWrite, true);
    if (first.status() != Tarn::eOk)
        return first.status();
    Tarn::ErrorStatus status = first->setPosition(KoGePoint3d(start.x, start.y, 0.0));
    if (status == Tarn::eOk)
        status = first->setBulge(bulge);
    if (status != Tarn::eOk)
        return status;
    KoDbSmartObjectPointer<KoDb2dVertex> second(ids[static_cast<std::size_t>((*segment + 1) % shape.vertices)],
                                                KoDb::kForWrite, true);
    if (second.status() != Tarn::eOk)
        return second.status();
    return second->setPosition(KoGePoint3d(end.x, end.y, 0.0));
}

Tarn::ErrorStatus KoDbAssoc2dPolylinePersSubentIdPE::getSubentTransFromStretchPoints(
    const KoDbEntity* entity, const KoArray<int>& indices, const KoGeVector3d& offset,
    KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity);
    return mapGrips(*this, entity, indices, polyline->normal(), polyline->thickness(), false, offset, transInfos);
}

Tarn::ErrorStatus
KoDbAssoc2dPolylinePersSubentIdPE::getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                                const KoGeVector3d& offset,
                                                                KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    if (!isValidPolyline(entity))
        return Tarn::eInvalidInput;
    const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity);
    return mapGrips(*this, entity, indices, polyline->normal(), polyline->thickness(), true, offset, transInfos);
}
