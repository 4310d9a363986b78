// The persistent sub-entity protocol of curves in general, and of lines, rays and construction lines.

#include <kodb/entities/curves/curve.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/assoc/pers_subent_id.h>
#include <kodb/parametric/assoc/pers_subent_protocols.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/assoc/protocols/protocol_support.h"

using namespace kodb::assoc;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAssocCurvePersSubentIdPE, KoDbAssocPersSubentIdPE)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocLinePersSubentIdPE, KoDbAssocCurvePersSubentIdPE)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocRayPersSubentIdPE, KoDbAssocCurvePersSubentIdPE)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocXlinePersSubentIdPE, KoDbAssocCurvePersSubentIdPE)

// Curves

KoDbAssocPersSubentId* KoDbAssocCurvePersSubentIdPE::createNewPersSubent(KoDbEntity*, const KoDbSubentId& subentId)
{
    if (subentId.type() == KoDb::kSubentEdge)
        return new KoDbAssocSingleEdgePersSubentId;
    if (subentId.type() == KoDb::kSubentVertex)
        return new KoDbAssocSimplePersSubentId(subentId);
    return nullptr;
}

Tarn::ErrorStatus KoDbAssocCurvePersSubentIdPE::getAllSubentities(const KoDbEntity* entity, KoDb::SubentType subentType,
                                                                  KoArray<KoDbSubentId>& allSubentIds)
{
    const KoDbCurve* curve = KoDbCurve::cast(entity);
    if (!curve)
        return Tarn::eNotThatKindOfClass;
    SubentIdListing listed;
    KoGePoint3d point;
    if (subentType == KoDb::kSubentEdge) {
        listed.add(edgeId(kCurveEdge));
    } else if (subentType == KoDb::kSubentVertex) {
        if (curve->getStartPoint(point) == Tarn::eOk)
            listed.add(vertexId(kStartVertex));
        if (curve->getEndPoint(point) == Tarn::eOk)
            listed.add(vertexId(kEndVertex));
    }
    return listed.giveTo(allSubentIds);
}

Tarn::ErrorStatus KoDbAssocCurvePersSubentIdPE::getEdgeVertexSubentities(const KoDbEntity* entity,
                                                                         const KoDbSubentId& /*edgeSubentId*/,
                                                                         KoDbSubentId& startVertexSubentId,
                                                                         KoDbSubentId& endVertexSubentId,
                                                                         KoArray<KoDbSubentId>& otherVertexSubentIds)
{
    const KoDbCurve* curve = KoDbCurve::cast(entity);
    if (!curve)
        return Tarn::eNotThatKindOfClass;
    KoGePoint3d point;
    startVertexSubentId = curve->getStartPoint(point) == Tarn::eOk ? vertexId(kStartVertex) : KoDbSubentId();
    endVertexSubentId = curve->getEndPoint(point) == Tarn::eOk ? vertexId(kEndVertex) : KoDbSubentId();
    otherVertexSubentIds.removeAll();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocCurvePersSubentIdPE::getVertexSubentityGeometry(const KoDbEntity* entity,
                                                                           const KoDbSubentId& vertexSubentId,
                                                                           KoGePoint3d& vertexPosition)
{
    const KoDbCurve* curve = KoDbCurve::cast(entity);
    if (!curve)
        return Tarn::eNotThatKindOfClass;
    if (vertexSubentId.type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    if (vertexSubentId.index() == kStartVertex)
        return curve->getStartPoint(vertexPosition);
    if (vertexSubentId.index() == kEndVertex)
        return curve->getEndPoint(vertexPosition);
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbAssocCurvePersSubentIdPE::getEdgeSubentityGeometry(const KoDbEntity* entity,
                                                                         const KoDbSubentId& edgeSubentId,
                                                                         KoGeCurve3d*& edgeCurve)
{
    edgeCurve = nullptr;
    if (!entity)
        return Tarn::eNullEntityPointer;
    const KoDbCurve* curve = KoDbCurve::cast(entity);
    if (!curve)
        return Tarn::eNotThatKindOfClass;
    if (edgeSubentId.type() != KoDb::kSubentEdge)
        return Tarn::eInvalidInput;
    return kodbConvertKoDbCurveToGelibCurve(curve, edgeCurve, KoGeContext::gTol);
}

// Lines

Tarn::ErrorStatus KoDbAssocLinePersSubentIdPE::getAllSubentities(const KoDbEntity* entity, KoDb::SubentType subentType,
                                                                 KoArray<KoDbSubentId>& allSubentIds)
{
    if (!KoDbLine::cast(entity))
        return Tarn::eNotThatKindOfClass;
    SubentIdListing listed;
    if (subentType == KoDb::kSubentEdge)
        listed.add(edgeId(kCurveEdge));
    else if (subentType == KoDb::kSubentVertex)
        for (const std::int64_t index : {kStartVertex, kEndVertex, kMiddleVertex})
            listed.add(vertexId(index));
    return listed.giveTo(allSubentIds);
}

Tarn::ErrorStatus KoDbAssocLinePersSubentIdPE::getEdgeVertexSubentities(const KoDbEntity* entity, const KoDbSubentId&,
                                                                        KoDbSubentId& startVertexSubentId,
                                                                        KoDbSubentId& endVertexSubentId,
                                                                        KoArray<KoDbSubentId>& otherVertexSubentIds)
{
    if (!KoDbLine::cast(entity))
        return Tarn::eNotThatKindOfClass;
    startVertexSubentId = vertexId(kStartVertex);
    endVertexSubentId = vertexId(kEndVertex);
    otherVertexSubentIds.removeAll();
    otherVertexSubentIds.append(vertexId(kMiddleVertex));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocLinePersSubentIdPE::getVertexSubentityGeometry(const KoDbEntity* entity,
                                                                          const KoDbSubentId& vertexSubentId,
                                                                          KoGePoint3d& vertexPosition)
{
    const KoDbLine* line = KoDbLine::cast(entity);
    if (!line)
        return Tarn::eNotThatKindOfClass;
    if (vertexSubentId.type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    switch (vertexSubentId.index()) {
    case kMiddleVertex: vertexPosition = line->startPoint() + (line->endPoint() - line->startPoint()) * 0.5; break;
    case kEndVertex: vertexPosition = line->endPoint(); break;
    case kStartVertex: vertexPosition = line->startPoint(); break;
    default: return Tarn::eInvalidInput;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocLinePersSubentIdPE::setVertexSubentityGeometry(KoDbEntity* entity,
                                                                          const KoDbSubentId& vertexSubentId,
                                                                          const KoGePoint3d& newVertexPosition)
{
    KoDbLine* line = KoDbLine::cast(entity);
    if (!line)
        return Tarn::eNotThatKindOfClass;
    if (vertexSubentId.type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    switch (vertexSubentId.index()) {
    case kMiddleVertex: return Tarn::eOk;
    case kEndVertex: return line->setEndPoint(newVertexPosition);
    case kStartVertex: return line->setStartPoint(newVertexPosition);
    default: return Tarn::eNotApplicable;
    }
}

Tarn::ErrorStatus KoDbAssocLinePersSubentIdPE::setEdgeSubentityGeometry(KoDbEntity* entity,
                                                                        const KoDbSubentId& edgeSubentId,
                                                                        const KoGeCurve3d* newEdgeCurve)
{
    KoDbLine* line = KoDbLine::cast(entity);
    if (!line)
        return Tarn::eNotThatKindOfClass;
    if (edgeSubentId.type() != KoDb::kSubentEdge || !newEdgeCurve || newEdgeCurve->type() != KoGe::kLineSeg3d)
        return Tarn::eInvalidInput;
    const auto* segment = static_cast<const KoGeLineSeg3d*>(newEdgeCurve);
    if (const Tarn::ErrorStatus status = line->setStartPoint(segment->startPoint()); status != Tarn::eOk)
        return status;
    return line->setEndPoint(segment->endPoint());
}

namespace {

// One record for a line whose ends move: the edge when both do, else the end that does.
void lineEndsMoved(bool start, bool end, const KoGeVector3d& offset, KoArray<KoDbAssocSubentTransInfo>& infos)
{
    const KoGeMatrix3d move = KoGeMatrix3d::translation(offset);
    if (start && end)
        appendMove(infos, edgeId(kCurveEdge), move);
    else if (start)
        appendMove(infos, vertexId(kStartVertex), move);
    else if (end)
        appendMove(infos, vertexId(kEndVertex), move);
}

} // namespace

Tarn::ErrorStatus
KoDbAssocLinePersSubentIdPE::getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                             const KoGeVector3d& offset,
                                                             KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    if (!KoDbLine::cast(entity))
        return Tarn::eNotThatKindOfClass;
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    bool start = false;
    bool end = false;
    for (const int index : indices) {
        if (index < 0 || index >= 4)
            continue;
        (index % 2 == 0 ? start : end) = true;
    }
    lineEndsMoved(start, end, offset, transInfos);
    return Tarn::eOk;
}

Tarn::ErrorStatus
KoDbAssocLinePersSubentIdPE::getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<void*>& gripAppData,
                                                          const KoGeVector3d& offset,
                                                          KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    if (!KoDbLine::cast(entity))
        return Tarn::eNotThatKindOfClass;
    const KoArray<int> kinds = gripKinds(gripAppData);
    if (kinds.isEmpty())
        return Tarn::eInvalidInput;
    bool start = false;
    bool end = false;
    for (const int kind : kinds) {
        if (kind == 0 || kind == 3)
            start = true;
        else if (kind == 1 || kind == 4)
            end = true;
        else if (kind == 2 || kind == 5) {
            start = end = true;
            break;
        }
    }
    lineEndsMoved(start, end, offset, transInfos);
    return Tarn::eOk;
}

// Rays

Tarn::ErrorStatus KoDbAssocRayPersSubentIdPE::setVertexSubentityGeometry(KoDbEntity* entity,
                                                                         const KoDbSubentId& vertexSubentId,
                                                                         const KoGePoint3d& newVertexPosition)
{
    KoDbRay* ray = KoDbRay::cast(entity);
    if (!ray)
        return Tarn::eNotThatKindOfClass;
    if (vertexSubentId.type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    return ray->setBasePoint(newVertexPosition);
}

Tarn::ErrorStatus KoDbAssocRayPersSubentIdPE::setEdgeSubentityGeometry(KoDbEntity* entity,
                                                                       const KoDbSubentId& edgeSubentId,
                                                                       const KoGeCurve3d* newEdgeCurve)
{
    KoDbRay* ray = KoDbRay::cast(entity);
    if (!ray)
        return Tarn::eNotThatKindOfClass;
    if (edgeSubentId.type() != KoDb::kSubentEdge || !newEdgeCurve || newEdgeCurve->type() != KoGe::kRay3d)
        return Tarn::eInvalidInput;
    const auto* line = static_cast<const KoGeLinearEnt3d*>(newEdgeCurve);
    if (const Tarn::ErrorStatus status = ray->setBasePoint(line->pointOnLine()); status != Tarn::eOk)
        return status;
    return ray->setUnitDir(line->direction().normal());
}

namespace {

// Grips of unbounded lines: any listed one below `count` moves the whole edge.
Tarn::ErrorStatus wholeEdgeMoves(const KoArray<int>& indices, int count, const KoGeVector3d& offset,
                                 KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    for (const int index : indices) {
        if (index >= 0 && index < count) {
            appendMove(transInfos, edgeId(kCurveEdge), KoGeMatrix3d::translation(offset));
            break;
        }
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus
KoDbAssocRayPersSubentIdPE::getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                         const KoGeVector3d& offset,
                                                         KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    if (!KoDbRay::cast(entity))
        return Tarn::eNotThatKindOfClass;
    return wholeEdgeMoves(indices, 2, offset, transInfos);
}

Tarn::ErrorStatus
KoDbAssocRayPersSubentIdPE::getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                            const KoGeVector3d& offset,
                                                            KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    return getSubentTransFromGripPoints(entity, indices, offset, transInfos);
}

// Construction lines

Tarn::ErrorStatus KoDbAssocXlinePersSubentIdPE::setVertexSubentityGeometry(KoDbEntity* entity, const KoDbSubentId&,
                                                                           const KoGePoint3d&)
{
    return KoDbXline::cast(entity) ? Tarn::eInvalidInput : Tarn::eNotThatKindOfClass;
}

Tarn::ErrorStatus KoDbAssocXlinePersSubentIdPE::setEdgeSubentityGeometry(KoDbEntity* entity,
                                                                         const KoDbSubentId& edgeSubentId,
                                                                         const KoGeCurve3d* newEdgeCurve)
{
    KoDbXline* xline = KoDbXline::cast(entity);
    if (!xline)
        return Tarn::eNotThatKindOfClass;
    if (edgeSubentId.type() != KoDb::kSubentEdge || !newEdgeCurve || newEdgeCurve->type() != KoGe::kLine3d)
        return Tarn::eInvalidInput;
    const auto* line = static_cast<const KoGeLinearEnt3d*>(newEdgeCurve);
    if (const Tarn::ErrorStatus status = xline->setBasePoint(line->pointOnLine()); status != Tarn::eOk)
        return status;
    return xline->setUnitDir(line->direction().normal());
}

Tarn::ErrorStatus
KoDbAssocXlinePersSubentIdPE::getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                           const KoGeVector3d& offset,
                                                           KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    if (!KoDbXline::cast(entity))
        return Tarn::eNotThatKindOfClass;
    return wholeEdgeMoves(indices, 3, offset, transInfos);
}

Tarn::ErrorStatus
KoDbAssocXlinePersSubentIdPE::getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                              const KoGeVector3d& offset,
                                                              KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    return getSubentTransFromGripPoints(entity, indices, offset, transInfos);
}
