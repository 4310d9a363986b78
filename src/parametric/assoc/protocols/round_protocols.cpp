// The persistent sub-entity protocol of circles, arcs, ellipses and splines.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/assoc/pers_subent_id.h>
#include <kodb/parametric/assoc/pers_subent_protocols.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/assoc/protocols/protocol_support.h"

#include <cmath>
#include <numbers>

using namespace kodb::assoc;

// All four protocols name the curve protocol as their parent class, so a query they do not
// override falls to that base.
KORX_CONS_DEFINE_MEMBERS(KoDbAssocCirclePersSubentIdPE, KoDbAssocCurvePersSubentIdPE)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocArcPersSubentIdPE, KoDbAssocCurvePersSubentIdPE)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocEllipsePersSubentIdPE, KoDbAssocCurvePersSubentIdPE)
KORX_CONS_DEFINE_MEMBERS(KoDbAssocSplinePersSubentIdPE, KoDbAssocCurvePersSubentIdPE)

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Splits the vertex indices of a spline into ranges: negative ones are the named vertices, 0 to
// 999999 are control points, and fit point i is 1000000 + i, so fit point 2 has index 1000002.
// Encoding and decoding in the spline methods both rest on this constant.
constexpr std::int64_t kFirstFitPoint = 1000000;

// The offset expressed in the plane of the normal.
KoGeVector3d inPlaneOf(const KoGeVector3d& normal, KoGeVector3d offset)
{
    // The by-value parameter gives transformBy a copy to work on, so the caller's offset stays as
    // it was. In the result, z holds the component along the normal.
    return offset.transformBy(KoGeMatrix3d::worldToPlane(normal));
}

// The part of the offset that lies in the plane of the normal.
KoGeVector3d planarPart(const KoGeVector3d& normal, const KoGeVector3d& offset)
{
    // Relies on a normal of unit length. With normal (0, 0, 1) and offset (3, 4, 5) the dot
    // product is 5 and the result is (3, 4, 0). Unlike inPlaneOf, the result stays in world
    // coordinates.
    return offset - normal * normal.dotProduct(offset);
}

// Tells whether a number in the list falls on the given kind once reduced by the modulus.
// Duplicates make no difference, so a caller appends at most one record per test however many
// grips share a kind.
bool listed(const KoArray<int>& kinds, int modulus, int kind)
{
    // The second modulo folds negative numbers into the range 0 to modulus - 1, because % keeps
    // the sign of its left operand: -1 with modulus 5 gives -1, then 4, then 4, while 7 gives 2
    // straight away.
    for (const int k : kinds)
        if (((k % modulus) + modulus) % modulus == kind)
            return true;
    return false;
}

// The point of a circular curve at an angle of its entity coordinate system.
KoGePoint3d pointAtAngle(const KoGePoint3d& centre, const KoGeVector3d& normal, double radius, double angle)
{
    // The point is built in the plane's own axes first, so radius 2 at a quarter turn gives (0, 2,
    // 0), and only then turned into world directions and added to the centre.
    KoGeVector3d radial(radius * std::cos(angle), radius * std::sin(angle), 0.0);
    return centre + radial.transformBy(KoGeMatrix3d::planeToWorld(normal));
}

} // namespace

// Circles

Tarn::ErrorStatus KoDbAssocCirclePersSubentIdPE::getAllSubentities(const KoDbEntity* entity,
                                                                   KoDb::SubentType subentType,
                                                                   KoArray<KoDbSubentId>& allSubentIds)
{
    if (!KoDbCircle::cast(entity))
        return Tarn::eNotThatKindOfClass;
    // Inside this method the name hides the helper function listed. The results of add can be
    // ignored because giveTo reports any id that found no room. A type other than edge or vertex
    // leaves the listing empty, which replaces the caller's list with an empty one and still
    // succeeds.
    SubentIdListing listed;
    if (subentType == KoDb::kSubentEdge)
        listed.add(edgeId(kCurveEdge));
    else if (subentType == KoDb::kSubentVertex)
        listed.add(vertexId(kCentreVertex));
    return listed.giveTo(allSubentIds);
}

Tarn::ErrorStatus KoDbAssocCirclePersSubentIdPE::getEdgeVertexSubentities(const KoDbEntity* entity, const KoDbSubentId&,
                                                                          KoDbSubentId& startVertexSubentId,
                                                                          KoDbSubentId& endVertexSubentId,
                                                                          KoArray<KoDbSubentId>& otherVertexSubentIds)
{
    if (!KoDbCircle::cast(entity))
        return Tarn::eNotThatKindOfClass;
    // A circle has no ends, so both are returned as default ids. The spline listing further down
    // tests for such ids by their type, kSubentNone, before it uses them. The edge id goes unnamed
    // because a circle has a single edge.
    startVertexSubentId = KoDbSubentId();
    endVertexSubentId = KoDbSubentId();
    // The list is emptied first, so what the caller left in it does not mix with the answer.
    otherVertexSubentIds.removeAll();
    otherVertexSubentIds.append(vertexId(kCentreVertex));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocCirclePersSubentIdPE::getVertexSubentityGeometry(const KoDbEntity* entity,
                                                                            const KoDbSubentId& vertexSubentId,
                                                                            KoGePoint3d& vertexPosition)
{
    const KoDbCircle* circle = KoDbCircle::cast(entity);
    if (!circle)
        return Tarn::eNotThatKindOfClass;
    // Only the type is tested, not the index: the centre is the one vertex a circle lists, and it
    // answers for every vertex id.
    if (vertexSubentId.type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    vertexPosition = circle->center();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocCirclePersSubentIdPE::setVertexSubentityGeometry(KoDbEntity* entity,
                                                                            const KoDbSubentId& vertexSubentId,
                                                                            const KoGePoint3d& newVertexPosition)
{
    KoDbCircle* circle = KoDbCircle::cast(entity);
    if (!circle)
        return Tarn::eNotThatKindOfClass;
    if (vertexSubentId.type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    return circle->setCenter(newVertexPosition);
}

Tarn::ErrorStatus KoDbAssocCirclePersSubentIdPE::setEdgeSubentityGeometry(KoDbEntity* entity,
                                                                          const KoDbSubentId& edgeSubentId,
                                                                          const KoGeCurve3d* newEdgeCurve)
{
    KoDbCircle* circle = KoDbCircle::cast(entity);
    if (!circle)
        return Tarn::eNotThatKindOfClass;
    // The null test has to come before the type test, which dereferences the curve, and the
    // static_cast below relies on the type test having passed.
    if (edgeSubentId.type() != KoDb::kSubentEdge || !newEdgeCurve || newEdgeCurve->type() != KoGe::kCircArc3d)
        return Tarn::eInvalidInput;
    const auto* arc = static_cast<const KoGeCircArc3d*>(newEdgeCurve);
    // Each setter runs only when the one before it succeeded, and the first failure is what the
    // caller gets. Values set before that failure stay in the circle.
    Tarn::ErrorStatus status = circle->setCenter(arc->center());
    if (status == Tarn::eOk)
        status = circle->setNormal(arc->normal());
    if (status == Tarn::eOk)
        status = circle->setRadius(arc->radius());
    return status;
}

Tarn::ErrorStatus
KoDbAssocCirclePersSubentIdPE::getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                               const KoGeVector3d& offset,
                                                               KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    const KoDbCircle* circle = KoDbCircle::cast(entity);
    if (!circle)
        return Tarn::eNotThatKindOfClass;
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    // Multiplying by the normal turns the thickness into a vector, so that isZeroLength decides
    // whether it counts as zero. Only a circle with thickness answers to stretch point 1 besides
    // point 0.
    const bool thick = !(circle->normal() * circle->thickness()).isZeroLength();
    // Indices that do not concern the circle are no error: the call succeeds and appends nothing.
    if (!indices.contains(0) && !(thick && indices.contains(1)))
        return Tarn::eOk;
    const KoGeVector3d normal = circle->normal();
    // The translation is given in the plane coordinates of the circle. With a normal along z the
    // offset is taken over directly, without the change of coordinates.
    const KoGeVector3d move = normal.isEqualTo(KoGeVector3d::kZAxis) ? offset : inPlaneOf(normal, offset);
    appendMove(transInfos, vertexId(kCentreVertex), KoGeMatrix3d::translation(move));
    return Tarn::eOk;
}

Tarn::ErrorStatus
KoDbAssocCirclePersSubentIdPE::getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<void*>& gripAppData,
                                                            const KoGeVector3d& offset,
                                                            KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    const KoDbCircle* circle = KoDbCircle::cast(entity);
    if (!circle)
        return Tarn::eNotThatKindOfClass;
    // Null records are dropped here, so an array holding nothing but nulls is refused just like an
    // empty one.
    const KoArray<int> kinds = gripKinds(gripAppData);
    if (kinds.isEmpty())
        return Tarn::eInvalidInput;
    // Modulo 5, kind 4 is the centre grip and kinds 0 to 3 are the quadrant grips. A grip number
    // of 9 thus counts as the centre, since 9 modulo 5 is 4.
    const bool centre = listed(kinds, 5, 4);
    const bool quadrant = listed(kinds, 5, 0) || listed(kinds, 5, 1) || listed(kinds, 5, 2) || listed(kinds, 5, 3);
    const KoGeVector3d normal = circle->normal();
    KoGeVector3d outOfPlane(0, 0, 0);
    // Dragging a quadrant within the plane changes only the radius, but the part of the offset
    // along the normal has to carry the centre with it. With normal (0, 0, 1) and offset (3, 0, 2)
    // the dot product is 2, so what remains is (0, 0, 2).
    if (quadrant)
        outOfPlane = inPlaneOf(normal, normal * normal.dotProduct(offset));
    // A quadrant grip dragged purely within the plane gets no centre record at all, only the
    // radius record below.
    if (centre || !outOfPlane.isZeroLength()) {
        KoGeMatrix3d move = centre ? KoGeMatrix3d::translation(offset) : KoGeMatrix3d();
        move.postMultBy(KoGeMatrix3d::translation(outOfPlane));
        appendMove(transInfos, vertexId(kCentreVertex), move);
    }
    // The value recorded is the radius the circle has at the time of the call; the offset plays no
    // part in it.
    if (quadrant)
        appendRadiusChange(transInfos, KoDbAssocSubentTransInfo::kRadiusChange, circle->radius());
    return Tarn::eOk;
}

// Arcs

Tarn::ErrorStatus KoDbAssocArcPersSubentIdPE::mirrorPersSubent(const KoDbEntity* entity,
                                                               KoDbAssocPersSubentId& persSubentId)
{
    if (!KoDbArc::cast(entity))
        return Tarn::eNotThatKindOfClass;
    // The cast yields null for an id of another kind, so the condition below tests the pointer
    // before using it. Ids that are null, not simple or not of a vertex have nothing to rename and
    // pass through unchanged with eOk.
    auto* simple = KoDbAssocSimplePersSubentId::cast(&persSubentId);
    if (persSubentId.isNull() || !simple || simple->subentType(entity) != KoDb::kSubentVertex)
        return Tarn::eOk;
    KoArray<KoDbSubentId> ids;
    // The persistent id must resolve to exactly one vertex, as ids[0] is read right after; the
    // length test comes before the access for that reason. A failed lookup, no ids or several ids
    // give eInvalidInput and leave the persistent id alone.
    if (simple->getTransientSubentIds(entity, ids) != Tarn::eOk || ids.length() != 1 ||
        ids[0].type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    // Mirroring reverses the arc: its ends exchange their names.
    if (ids[0].index() == kEndVertex)
        *simple = KoDbAssocSimplePersSubentId(vertexId(kStartVertex));
    else if (ids[0].index() == kStartVertex)
        *simple = KoDbAssocSimplePersSubentId(vertexId(kEndVertex));
    // The centre (-5) and the middle (-6) reach this point unrenamed, since reversing an arc
    // leaves both where they are.
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocArcPersSubentIdPE::getAllSubentities(const KoDbEntity* entity, KoDb::SubentType subentType,
                                                                KoArray<KoDbSubentId>& allSubentIds)
{
    if (!KoDbArc::cast(entity))
        return Tarn::eNotThatKindOfClass;
    // An arc offers four vertices, in the order start, end, centre, middle, and one edge. Both
    // lists go through giveTo, so the caller's list is either replaced whole or left as it was.
    SubentIdListing listed;
    if (subentType == KoDb::kSubentEdge)
        listed.add(edgeId(kCurveEdge));
    else if (subentType == KoDb::kSubentVertex)
        for (const std::int64_t index : {kStartVertex, kEndVertex, kCentreVertex, kMiddleVertex})
            listed.add(vertexId(index));
    return listed.giveTo(allSubentIds);
}

Tarn::ErrorStatus KoDbAssocArcPersSubentIdPE::getEdgeVertexSubentities(const KoDbEntity* entity, const KoDbSubentId&,
                                                                       KoDbSubentId& startVertexSubentId,
                                                                       KoDbSubentId& endVertexSubentId,
                                                                       KoArray<KoDbSubentId>& otherVertexSubentIds)
{
    if (!KoDbArc::cast(entity))
        return Tarn::eNotThatKindOfClass;
    // An arc always has two ends, so unlike the circle and the closed ellipse it returns real ids
    // for both. Centre and middle go in the other list, since neither is an end of the edge.
    startVertexSubentId = vertexId(kStartVertex);
    endVertexSubentId = vertexId(kEndVertex);
    otherVertexSubentIds.removeAll();
    otherVertexSubentIds.append(vertexId(kCentreVertex));
    otherVertexSubentIds.append(vertexId(kMiddleVertex));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocArcPersSubentIdPE::getVertexSubentityGeometry(const KoDbEntity* entity,
                                                                         const KoDbSubentId& vertexSubentId,
                                                                         KoGePoint3d& vertexPosition)
{
    const KoDbArc* arc = KoDbArc::cast(entity);
    if (!arc)
        return Tarn::eNotThatKindOfClass;
    if (vertexSubentId.type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    switch (vertexSubentId.index()) {
    case kMiddleVertex: {
        const double start = arc->startAngle();
        // With start at 350 degrees and end at 10, one added turn makes the end 370 and the middle
        // 360, on the arc; a plain average would give 180, on the opposite side. The limit of 64
        // turns ends the loop even for an end that adding a turn cannot raise, such as negative
        // infinity.
        double end = arc->endAngle();
        // An arc through zero: the end is raised past the start before the middle is taken.
        for (int turns = 0; start > end && turns < 64; ++turns)
            end += kTwoPi;
        // The middle is not stored in the arc but computed here from centre, normal, radius and
        // the averaged angle. The angle may exceed a full turn, which cosine and sine tolerate.
        vertexPosition = pointAtAngle(arc->center(), arc->normal(), arc->radius(), (start + end) / 2.0);
        return Tarn::eOk;
    }
    case kCentreVertex: vertexPosition = arc->center(); return Tarn::eOk;
    case kEndVertex: return arc->getEndPoint(vertexPosition);
    case kStartVertex: return arc->getStartPoint(vertexPosition);
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus KoDbAssocArcPersSubentIdPE::setVertexSubentityGeometry(KoDbEntity* entity,
                                                                         const KoDbSubentId& vertexSubentId,
                                                                         const KoGePoint3d& newVertexPosition)
{
    KoDbArc* arc = KoDbArc::cast(entity);
    if (!arc)
        return Tarn::eNotThatKindOfClass;
    if (vertexSubentId.type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    switch (vertexSubentId.index()) {
    // The middle follows from the other properties of the arc, so a request to set it succeeds
    // without changing anything.
    case kMiddleVertex: return Tarn::eOk;
    case kCentreVertex: return arc->setCenter(newVertexPosition);
    // The ends answer eNotImplementedYet, which tells a caller that the vertex exists but cannot
    // be placed this way, whereas an unknown index gets eInvalidInput.
    case kEndVertex:
    case kStartVertex: return Tarn::eNotImplementedYet;
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus KoDbAssocArcPersSubentIdPE::setEdgeSubentityGeometry(KoDbEntity* entity,
                                                                       const KoDbSubentId& edgeSubentId,
                                                                       const KoGeCurve3d* newEdgeCurve)
{
    KoDbArc* arc = KoDbArc::cast(entity);
    if (!arc)
        return Tarn::eNotThatKindOfClass;
    // Only a circular arc is accepted, and the static_cast below depends on that. The null test
    // stands before the call to type for the same reason as in the circle's method.
    if (edgeSubentId.type() != KoDb::kSubentEdge || !newEdgeCurve || newEdgeCurve->type() != KoGe::kCircArc3d)
        return Tarn::eInvalidInput;
    const auto* curve = static_cast<const KoGeCircArc3d*>(newEdgeCurve);
    const KoGeVector3d normal = curve->normal();
    // The curve's angles run from its reference vector, the entity's from the x axis of its plane.
    const KoGeVector3d xAxis = KoGeVector3d(KoGeVector3d::kXAxis).transformBy(KoGeMatrix3d::planeToWorld(normal));
    // The shift is the angle from the entity's x axis to the curve's reference vector, measured
    // about the normal. If the reference vector stands a quarter turn further round, a curve from
    // 0 to 90 degrees becomes an entity arc from 90 to 180. Both angles get the same shift, so the
    // sweep is kept.
    const double shift = xAxis.isEqualTo(curve->refVec()) ? 0.0 : xAxis.angleTo(curve->refVec(), normal);
    // The normal is set first because it fixes the plane and the x axis from which the angles
    // below are counted. As with the circle, a failing step stops the sequence and keeps what was
    // set before it.
    Tarn::ErrorStatus status = arc->setNormal(normal);
    if (status == Tarn::eOk)
        status = arc->setCenter(curve->center());
    if (status == Tarn::eOk)
        status = arc->setRadius(curve->radius());
    if (status == Tarn::eOk)
        status = arc->setStartAngle(curve->startAng() + shift);
    if (status == Tarn::eOk)
        status = arc->setEndAngle(curve->endAng() + shift);
    return status;
}

Tarn::ErrorStatus
KoDbAssocArcPersSubentIdPE::getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                            const KoGeVector3d& offset,
                                                            KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    const KoDbArc* arc = KoDbArc::cast(entity);
    if (!arc)
        return Tarn::eNotThatKindOfClass;
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    const bool thick = arc->thickness() != 0.0;
    bool start = false;
    bool end = false;
    // Numbers outside 0 to 3 are passed over. Among the rest, parity picks the end: 0 and 2 stand
    // for the start, 1 and 3 for the end. Several points of the same end only set the same flag
    // again, so it yields one record.
    for (int index : indices) {
        if (index < 0 || index > 3)
            continue;
        if (!thick && index >= 2)
            index -= 2;
        (index % 2 == 0 ? start : end) = true;
    }
    const KoGeMatrix3d move = KoGeMatrix3d::translation(inPlaneOf(arc->normal(), offset));
    // When both ends are caught, the arc moves as a whole and one record of the edge says so. A
    // single end gives a record of that vertex alone, and no matching index gives none, still with
    // eOk.
    if (start && end)
        appendMove(transInfos, edgeId(kCurveEdge), move);
    else if (start || end)
        appendMove(transInfos, vertexId(start ? kStartVertex : kEndVertex), move);
    return Tarn::eOk;
}

Tarn::ErrorStatus
KoDbAssocArcPersSubentIdPE::getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<void*>& gripAppData,
                                                         const KoGeVector3d& offset,
                                                         KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    const KoDbArc* arc = KoDbArc::cast(entity);
    if (!arc)
        return Tarn::eNotThatKindOfClass;
    const KoArray<int> kinds = gripKinds(gripAppData);
    if (kinds.isEmpty())
        return Tarn::eInvalidInput;
    // The component along the normal is dropped, so arc grips act only within the arc's plane, and
    // the translation stays in world coordinates, unlike in the stretch method above.
    const KoGeMatrix3d move = KoGeMatrix3d::translation(planarPart(arc->normal(), offset));
    // Arc grips are counted modulo 7. Kinds 4, 5 and 6 are the lengthening ones, and a single one
    // of them sends the whole call down the second path, where the centre is held still.
    const bool lengthens = listed(kinds, 7, 4) || listed(kinds, 7, 5) || listed(kinds, 7, 6);
    if (!lengthens) {
        // Pairs each of the kinds 0 to 3 with the vertex it drags. The records come out in the
        // order of this table, not in that of the grips, so grips 3 and 0 give the start first and
        // then the centre.
        const std::pair<int, std::int64_t> grips[] = {
            {0, kStartVertex}, {1, kMiddleVertex}, {2, kEndVertex}, {3, kCentreVertex}};
        for (const auto& [kind, vertex] : grips)
            if (listed(kinds, 7, kind))
                appendMove(transInfos, vertexId(vertex), move);
        return Tarn::eOk;
    }
    if (listed(kinds, 7, 4))
        appendMove(transInfos, vertexId(kStartVertex), move);
    if (listed(kinds, 7, 6))
        appendMove(transInfos, vertexId(kEndVertex), move);
    // Kind 5 alone yields two records: the arc's current radius as a radius change, then the
    // centre held in place.
    if (listed(kinds, 7, 5))
        appendRadiusChange(transInfos, KoDbAssocSubentTransInfo::kRadiusChange, arc->radius());
    // The identity matrix pins the centre while an end or the radius changes; without this record
    // nothing would say that the centre stays.
    appendMove(transInfos, vertexId(kCentreVertex), KoGeMatrix3d());
    return Tarn::eOk;
}

// Ellipses

namespace {

// Decides whether the ellipse has ends. Listings, stretching and the choice between the two grip
// overloads depend on it.
bool isEllipticalArc(const KoDbEllipse& ellipse)
{
    return !ellipse.isClosed();
}

} // namespace

Tarn::ErrorStatus KoDbAssocEllipsePersSubentIdPE::getAllSubentities(const KoDbEntity* entity,
                                                                    KoDb::SubentType subentType,
                                                                    KoArray<KoDbSubentId>& allSubentIds)
{
    const KoDbEllipse* ellipse = KoDbEllipse::cast(entity);
    if (!ellipse)
        return Tarn::eNotThatKindOfClass;
    SubentIdListing listed;
    if (subentType == KoDb::kSubentEdge) {
        listed.add(edgeId(kCurveEdge));
    } else if (subentType == KoDb::kSubentVertex) {
        // A closed ellipse lists only its centre. An open one lists start, end and centre, in that
        // order.
        if (isEllipticalArc(*ellipse)) {
            listed.add(vertexId(kStartVertex));
            listed.add(vertexId(kEndVertex));
        }
        listed.add(vertexId(kCentreVertex));
    }
    return listed.giveTo(allSubentIds);
}

Tarn::ErrorStatus KoDbAssocEllipsePersSubentIdPE::getEdgeVertexSubentities(const KoDbEntity* entity,
                                                                           const KoDbSubentId&,
                                                                           KoDbSubentId& startVertexSubentId,
                                                                           KoDbSubentId& endVertexSubentId,
                                                                           KoArray<KoDbSubentId>& otherVertexSubentIds)
{
    const KoDbEllipse* ellipse = KoDbEllipse::cast(entity);
    if (!ellipse)
        return Tarn::eNotThatKindOfClass;
    // For a closed ellipse both ends come back as default ids, the same sign of a missing end that
    // the circle gives.
    const bool open = isEllipticalArc(*ellipse);
    startVertexSubentId = open ? vertexId(kStartVertex) : KoDbSubentId();
    endVertexSubentId = open ? vertexId(kEndVertex) : KoDbSubentId();
    otherVertexSubentIds.removeAll();
    otherVertexSubentIds.append(vertexId(kCentreVertex));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocEllipsePersSubentIdPE::getVertexSubentityGeometry(const KoDbEntity* entity,
                                                                             const KoDbSubentId& vertexSubentId,
                                                                             KoGePoint3d& vertexPosition)
{
    const KoDbEllipse* ellipse = KoDbEllipse::cast(entity);
    if (!ellipse)
        return Tarn::eNotThatKindOfClass;
    if (vertexSubentId.type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    // The middle vertex, which arcs know, has no case here and falls to eInvalidInput along with
    // every other index.
    switch (vertexSubentId.index()) {
    case kCentreVertex: vertexPosition = ellipse->center(); return Tarn::eOk;
    case kEndVertex: return ellipse->getEndPoint(vertexPosition);
    case kStartVertex: return ellipse->getStartPoint(vertexPosition);
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus KoDbAssocEllipsePersSubentIdPE::setVertexSubentityGeometry(KoDbEntity* entity,
                                                                             const KoDbSubentId& vertexSubentId,
                                                                             const KoGePoint3d& newVertexPosition)
{
    KoDbEllipse* ellipse = KoDbEllipse::cast(entity);
    if (!ellipse)
        return Tarn::eNotThatKindOfClass;
    if (vertexSubentId.type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    switch (vertexSubentId.index()) {
    // Moving the centre is the only vertex change carried out. The ends exist but answer
    // eNotImplementedYet, as they do for arcs.
    case kCentreVertex: return ellipse->setCenter(newVertexPosition);
    case kEndVertex:
    case kStartVertex: return Tarn::eNotImplementedYet;
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus KoDbAssocEllipsePersSubentIdPE::setEdgeSubentityGeometry(KoDbEntity* entity,
                                                                           const KoDbSubentId& edgeSubentId,
                                                                           const KoGeCurve3d* newEdgeCurve)
{
    KoDbEllipse* ellipse = KoDbEllipse::cast(entity);
    if (!ellipse)
        return Tarn::eNotThatKindOfClass;
    if (edgeSubentId.type() != KoDb::kSubentEdge || !newEdgeCurve || newEdgeCurve->type() != KoGe::kEllipArc3d)
        return Tarn::eInvalidInput;
    // The shared conversion takes over all properties of the curve in one call, in place of the
    // separate setters used for circles and arcs. It is reached only with an elliptical arc, since
    // the test above turns back other curve types.
    return kodbAssignGelibCurveToKoDbCurve(*newEdgeCurve, ellipse, nullptr, KoGeContext::gTol);
}

Tarn::ErrorStatus
KoDbAssocEllipsePersSubentIdPE::getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                                const KoGeVector3d& offset,
                                                                KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    const KoDbEllipse* ellipse = KoDbEllipse::cast(entity);
    if (!ellipse)
        return Tarn::eNotThatKindOfClass;
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    const KoGeMatrix3d move = KoGeMatrix3d::translation(inPlaneOf(ellipse->normal(), offset));
    // A closed ellipse reacts to stretch point 0 alone and then moves as a whole, recorded on its
    // edge.
    if (!isEllipticalArc(*ellipse)) {
        if (indices.contains(0))
            appendMove(transInfos, edgeId(kCurveEdge), move);
        return Tarn::eOk;
    }
    // On an elliptical arc, stretch points 1 and 3 are the start and the end, and 0 is the centre.
    const bool start = indices.contains(1);
    const bool end = indices.contains(3);
    if (start && end) {
        appendMove(transInfos, edgeId(kCurveEdge), move);
    } else if (start || end) {
        // With one end caught, the centre gets its own record only if it was caught too. Points
        // {0, 1} thus give a start record and a centre record, {1, 3} give one edge record, and
        // {0} alone gives none.
        appendMove(transInfos, vertexId(start ? kStartVertex : kEndVertex), move);
        if (indices.contains(0))
            appendMove(transInfos, vertexId(kCentreVertex), move);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocEllipsePersSubentIdPE::getSubentTransFromGripPoints(
    const KoDbEntity* entity, const KoArray<void*>& gripAppData, const KoGeVector3d& offset,
    KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    const KoDbEllipse* ellipse = KoDbEllipse::cast(entity);
    if (!ellipse)
        return Tarn::eNotThatKindOfClass;
    // The two grip overloads share the work: this one, fed with grip records, serves closed
    // ellipses, and the one taking plain indices serves elliptical arcs. Each answers
    // eNotImplementedYet for the other's case, and does so before looking at the grips, so even an
    // empty list gets that status.
    if (isEllipticalArc(*ellipse))
        return Tarn::eNotImplementedYet;
    const KoArray<int> kinds = gripKinds(gripAppData);
    if (kinds.isEmpty())
        return Tarn::eInvalidInput;
    // Modulo 5, kind 0 is the centre, 1 and 2 are the grips of the major axis, 3 and 4 those of
    // the minor axis. This numbering differs from that of the circle, where 4 is the centre.
    if (listed(kinds, 5, 0))
        appendMove(transInfos, vertexId(kCentreVertex), KoGeMatrix3d::translation(offset));
    // Either grip of the axis, or both, give a single record that carries the present length of
    // that axis. Grip 7 belongs here, as 7 modulo 5 is 2.
    if (listed(kinds, 5, 1) || listed(kinds, 5, 2))
        appendRadiusChange(transInfos, KoDbAssocSubentTransInfo::kMajorRadiusChange, ellipse->majorAxis().length());
    if (listed(kinds, 5, 3) || listed(kinds, 5, 4))
        appendRadiusChange(transInfos, KoDbAssocSubentTransInfo::kMinorRadiusChange, ellipse->minorAxis().length());
    return Tarn::eOk;
}

Tarn::ErrorStatus
KoDbAssocEllipsePersSubentIdPE::getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                             const KoGeVector3d& offset,
                                                             KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    const KoDbEllipse* ellipse = KoDbEllipse::cast(entity);
    if (!ellipse)
        return Tarn::eNotThatKindOfClass;
    // The reverse of the test in the overload above: a closed ellipse is turned away here.
    if (!isEllipticalArc(*ellipse))
        return Tarn::eNotImplementedYet;
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    const KoGeMatrix3d move = KoGeMatrix3d::translation(offset);
    // Modulo 4, index 0 is the centre, 1 the start, 2 the major radius and 3 the end. The three
    // flags are kept because the radius case below needs to know which vertices already have a
    // moving record.
    const bool centre = listed(indices, 4, 0);
    const bool start = listed(indices, 4, 1);
    const bool end = listed(indices, 4, 3);
    if (centre)
        appendMove(transInfos, vertexId(kCentreVertex), move);
    if (start)
        appendMove(transInfos, vertexId(kStartVertex), move);
    if (end)
        appendMove(transInfos, vertexId(kEndVertex), move);
    // Each vertex ends up with exactly one record when the radius changes, either moving or held.
    // Indices {0, 2} give the centre's move, the major radius, then the start and the end held by
    // identity.
    if (listed(indices, 4, 2)) {
        appendRadiusChange(transInfos, KoDbAssocSubentTransInfo::kMajorRadiusChange, ellipse->majorAxis().length());
        // What the radius change does not move holds.
        if (!centre)
            appendMove(transInfos, vertexId(kCentreVertex), KoGeMatrix3d());
        if (!start)
            appendMove(transInfos, vertexId(kStartVertex), KoGeMatrix3d());
        if (!end)
            appendMove(transInfos, vertexId(kEndVertex), KoGeMatrix3d());
    }
    return Tarn::eOk;
}

// Splines

Tarn::ErrorStatus KoDbAssocSplinePersSubentIdPE::getSplineEdgeVertexSubentities(
    const KoDbEntity* entity, const KoDbSubentId&, KoDbSubentId& startVertexSubentId, KoDbSubentId& endVertexSubentId,
    KoArray<KoDbSubentId>& controlPointSubentIds, KoArray<KoDbSubentId>& fitPointSubentIds)
{
    const KoDbSpline* spline = KoDbSpline::cast(entity);
    if (!spline)
        return Tarn::eNotThatKindOfClass;
    // Both lists are gathered apart, so an allocation failure part-way leaves the caller's arrays
    // alone. Control points are named by their plain index from 0, whether or not the spline also
    // has fit data.
    SubentIdListing controls;
    for (int i = 0; i < spline->numControlPoints(); ++i)
        controls.add(vertexId(i));
    const bool closed = spline->isClosed();
    SubentIdListing fits;
    if (spline->hasFitData()) {
        // An open spline with 5 fit points lists indices 1000001 to 1000003, leaving out the first
        // and the last; a closed one lists 1000000 to 1000004. With fewer than 3 points an open
        // spline lists none here.
        const int count = spline->numFitPoints();
        // The ends of an open spline are named as its start and end.
        for (int i = closed ? 0 : 1; i < (closed ? count : count - 1); ++i)
            fits.add(vertexId(kFirstFitPoint + i));
    }
    // Taking the lists over needs no memory once both are whole.
    KoArray<KoDbSubentId> taken;
    // The controls go to a local list first and the fits straight to the caller's. If the controls
    // fail, the second call is not made, and if the fits fail, the caller's control list has not
    // been touched yet. Giving the controls directly to the caller would change one list and not
    // the other.
    if (controls.giveTo(taken) != Tarn::eOk || fits.giveTo(fitPointSubentIds) != Tarn::eOk)
        return Tarn::eOutOfMemory;
    controlPointSubentIds = std::move(taken);
    // The end ids are assigned only after both lists have succeeded, so a failure leaves them
    // unchanged too.
    startVertexSubentId = closed ? KoDbSubentId() : vertexId(kStartVertex);
    endVertexSubentId = closed ? KoDbSubentId() : vertexId(kEndVertex);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocSplinePersSubentIdPE::getAllSubentities(const KoDbEntity* entity,
                                                                   KoDb::SubentType subentType,
                                                                   KoArray<KoDbSubentId>& allSubentIds)
{
    if (!KoDbSpline::cast(entity))
        return Tarn::eNotThatKindOfClass;
    SubentIdListing listed;
    if (subentType == KoDb::kSubentEdge) {
        listed.add(edgeId(kCurveEdge));
    } else if (subentType == KoDb::kSubentVertex) {
        KoDbSubentId start;
        KoDbSubentId end;
        KoArray<KoDbSubentId> controls;
        KoArray<KoDbSubentId> fits;
        // The vertex ids come from the same function that answers the edge query, so the two
        // queries agree on the names. The edge id passed is a formality, since that function does
        // not read it.
        if (const Tarn::ErrorStatus status =
                getSplineEdgeVertexSubentities(entity, edgeId(kCurveEdge), start, end, controls, fits);
            status != Tarn::eOk)
            return status;
        // An id of type kSubentNone marks a closed spline, which has no ends to list.
        if (start.type() != KoDb::kSubentNone)
            listed.add(start);
        if (end.type() != KoDb::kSubentNone)
            listed.add(end);
        // The final order is start, end, control points, fit points. An open spline with 4 control
        // points and 5 fit points lists 1 + 1 + 4 + 3 = 9 vertices.
        listed.addAll(controls);
        listed.addAll(fits);
    }
    return listed.giveTo(allSubentIds);
}

Tarn::ErrorStatus KoDbAssocSplinePersSubentIdPE::getEdgeVertexSubentities(const KoDbEntity* entity,
                                                                          const KoDbSubentId& edgeSubentId,
                                                                          KoDbSubentId& startVertexSubentId,
                                                                          KoDbSubentId& endVertexSubentId,
                                                                          KoArray<KoDbSubentId>& otherVertexSubentIds)
{
    // The caller's list serves directly as the control point list and is replaced by it, while the
    // fit points need a list of their own, appended behind the controls on success.
    KoArray<KoDbSubentId> fits;
    if (const Tarn::ErrorStatus status = getSplineEdgeVertexSubentities(entity, edgeSubentId, startVertexSubentId,
                                                                        endVertexSubentId, otherVertexSubentIds, fits);
        status != Tarn::eOk)
        return status;
    otherVertexSubentIds.append(fits);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocSplinePersSubentIdPE::getVertexSubentityGeometry(const KoDbEntity* entity,
                                                                            const KoDbSubentId& vertexSubentId,
                                                                            KoGePoint3d& vertexPosition)
{
    const KoDbSpline* spline = KoDbSpline::cast(entity);
    if (!spline)
        return Tarn::eNotThatKindOfClass;
    if (vertexSubentId.type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    // The index is kept in 64 bits until its range is known; the casts to int below come after the
    // bounds tests, so the value fits.
    const std::int64_t index = vertexSubentId.index();
    if (index == kEndVertex)
        return spline->getEndPoint(vertexPosition);
    if (index == kStartVertex)
        return spline->getStartPoint(vertexPosition);
    // A number in the control range is settled here, found or refused, and does not reach the fit
    // point test.
    if (index >= 0 && index < kFirstFitPoint)
        return index < spline->numControlPoints() ? spline->getControlPointAt(static_cast<int>(index), vertexPosition)
                                                  : Tarn::eInvalidInput;
    // Taking off 1000000 gives the fit point number: index 1000002 reads fit point 2, provided the
    // spline has at least 3.
    if (index >= kFirstFitPoint && index - kFirstFitPoint < spline->numFitPoints())
        return spline->getFitPointAt(static_cast<int>(index - kFirstFitPoint), vertexPosition);
    // Negative indices other than the start and the end, such as the centre's -5, arrive here, as
    // do fit point indices beyond the count.
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbAssocSplinePersSubentIdPE::setVertexSubentityGeometry(KoDbEntity* entity,
                                                                            const KoDbSubentId& vertexSubentId,
                                                                            const KoGePoint3d& newVertexPosition)
{
    KoDbSpline* spline = KoDbSpline::cast(entity);
    if (!spline)
        return Tarn::eNotThatKindOfClass;
    if (vertexSubentId.type() != KoDb::kSubentVertex)
        return Tarn::eInvalidInput;
    const std::int64_t index = vertexSubentId.index();
    const int fits = spline->numFitPoints();
    // The ends are moved through the fit points: the start is fit point 0 and the end is the last
    // one, so with 5 fit points it is number 4. A spline with none answers eNotImplementedYet,
    // because its ends are not set through control points here.
    if (index == kEndVertex || index == kStartVertex) {
        if (fits == 0)
            return Tarn::eNotImplementedYet;
        return spline->setFitPointAt(index == kStartVertex ? 0 : fits - 1, newVertexPosition);
    }
    // The same index ranges as in the reading method apply, so an index that can be read there
    // addresses the same point here. Anything outside both ranges ends in eInvalidInput.
    if (index >= 0 && index < kFirstFitPoint && index < spline->numControlPoints())
        return spline->setControlPointAt(static_cast<int>(index), newVertexPosition);
    if (index >= kFirstFitPoint && index - kFirstFitPoint < fits)
        return spline->setFitPointAt(static_cast<int>(index - kFirstFitPoint), newVertexPosition);
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbAssocSplinePersSubentIdPE::setEdgeSubentityGeometry(KoDbEntity* entity,
                                                                          const KoDbSubentId& edgeSubentId,
                                                                          const KoGeCurve3d* newEdgeCurve)
{
    KoDbSpline* spline = KoDbSpline::cast(entity);
    if (!spline)
        return Tarn::eNotThatKindOfClass;
    // Only a NURBS curve is accepted; other curve types are refused before the spline is touched.
    if (edgeSubentId.type() != KoDb::kSubentEdge || !newEdgeCurve || newEdgeCurve->type() != KoGe::kNurbCurve3d)
        return Tarn::eInvalidInput;
    return kodbAssignGelibCurveToKoDbCurve(*newEdgeCurve, spline, nullptr, KoGeContext::gTol);
}

Tarn::ErrorStatus
KoDbAssocSplinePersSubentIdPE::getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                            const KoGeVector3d& offset,
                                                            KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    const KoDbSpline* spline = KoDbSpline::cast(entity);
    if (!spline)
        return Tarn::eNotThatKindOfClass;
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    const KoGeMatrix3d move = KoGeMatrix3d::translation(offset);
    // Decides what a grip number means: with fit data it counts fit points, otherwise control
    // points. Only one of the two sets yields records in a call.
    const bool fitGrips = spline->hasFitData();
    for (const int index : indices) {
        // Negative numbers are skipped one by one instead of failing the call, and so are numbers
        // beyond the count of points. A list with nothing usable succeeds without records.
        if (index < 0)
            continue;
        // Adding 1000000 turns the grip number into the vertex index the other spline methods use,
        // so grip 3 moves vertex 1000003 on a spline with fit data and vertex 3 on one without. A
        // repeated grip number gives a repeated record, as nothing is merged here.
        if (fitGrips && index < spline->numFitPoints())
            appendMove(transInfos, vertexId(kFirstFitPoint + index), move);
        else if (!fitGrips && index < spline->numControlPoints())
            appendMove(transInfos, vertexId(index), move);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus
KoDbAssocSplinePersSubentIdPE::getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                               const KoGeVector3d& offset,
                                                               KoArray<KoDbAssocSubentTransInfo>& transInfos)
{
    // Stretch points and grips of a spline share one numbering, so both queries give the same
    // records. The integer array selects the overload above, and the handling of wrong entities
    // and empty lists comes with it.
    return getSubentTransFromGripPoints(entity, indices, offset, transInfos);
}
