/*
 * Checks requests for new constraints and builds the matching constraint nodes in the group. A
 * geometric request goes through one switch that tests the number and kinds of the geometries,
 * adds helper lines where the constraint needs them and ends in addConstraintNode. The distance,
 * angle and radius methods make their node and pass it to addDimensional, which first gives the
 * group the dependencies behind the value and takes them back if the node is refused. Output
 * pointers are set only on success, and the node then belongs to the group.
 */
#include "parametric/constraints/group_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>

#include "parametric/constraints/solver/kit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The cast is unchecked, so the caller must already know the node's type; only null is handled.
// Use kind where the type is still in question.
template <typename Imp>
Imp* impAs(const KoConstraintGroupNode* node)
{
    return node != nullptr ? static_cast<Imp*>(node->imp()) : nullptr;
}

// Tests the real type at run time and gives null on a mismatch or for a null geometry. Classes
// derived from T match too, so the tests built on it are not exact-type tests.
template <typename T>
T* kind(KoImpConstrainedGeometry* g)
{
    return dynamic_cast<T*>(g);
}

bool isCurve(KoImpConstrainedGeometry* g)
{
    return kind<KoImpConstrainedCurve>(g) != nullptr;
}
bool isLine(KoImpConstrainedGeometry* g)
{
    return kind<KoImpConstrainedLine>(g) != nullptr;
}
bool isPoint(KoImpConstrainedGeometry* g)
{
    return kind<KoImpConstrainedPoint>(g) != nullptr;
}
bool isCircle(KoImpConstrainedGeometry* g)
{
    return kind<KoImpConstrainedCircle>(g) != nullptr;
}
bool isEllipse(KoImpConstrainedGeometry* g)
{
    return kind<KoImpConstrainedEllipse>(g) != nullptr;
}
bool isSpline(KoImpConstrainedGeometry* g)
{
    return kind<KoImpConstrainedSpline>(g) != nullptr;
}

/// Whether an implicit point is a first or last define point of its spline, or the end of any other bounded curve.
bool isEndPoint(KoImpConstrainedImplicitPoint* p)
{
    // For a spline the position among the define points decides: with 5 of them, index 0 and index
    // 4 are ends and index 2 is not. For other curves the point's own type decides. A point
    // without a curve, or on an unbounded one, is never an end.
    KoImpConstrainedCurve* curve = p->curve();
    if (curve == nullptr || !curve->isBounded())
        return false;
    if (auto* spline = kind<KoImpConstrainedSpline>(curve))
        return p->type == KoConstrainedImplicitPoint::kDefineImplicit &&
               (p->index == 0 || p->index + 1 == static_cast<int>(spline->definePoints.size()));
    return p->type == KoConstrainedImplicitPoint::kStartImplicit || p->type == KoConstrainedImplicitPoint::kEndImplicit;
}

} // namespace

// The help value of one curve at a joint: a spline's start or end parameter, an ellipse's parameter of the point.
double KoDbImpAssoc2dConstraintGroup::helpValueAt(KoImpConstrainedImplicitPoint* point, bool ellipses)
{
    // Gives -1.0 when the curve needs no help value. That cannot be mistaken for an ellipse
    // parameter, which is not negative. The caller passes ellipses as true only for a smooth
    // joint, so at a tangent joint an ellipse gives -1.0 as well.
    KoImpConstrainedCurve* curve = point->curve();
    if (auto* spline = kind<KoImpConstrainedSpline>(curve)) {
        double start = 0.0;
        double end = 0.0;
        // The limits come from the solver's copy of the spline, so the spline must already have
        // its kitGeometry in the dimension system.
        DCM_spline_parameter_limits(getDimensionSystem(), spline->kitGeometry, &start, &end);
        // Any index but 0 is taken as the end, which holds because the caller has checked the
        // point with isEndPoint.
        return point->index == 0 ? start : end;
    }
    if (auto* ellipse = kind<KoImpConstrainedEllipse>(curve); ellipse != nullptr && ellipses) {
        // An ellipse without an axis direction falls back to X, since a zero vector cannot be
        // normalized. The second axis is then Z cross u, so u = (1,0,0) gives v = (0,1,0).
        const KoGeVector3d u =
            ellipse->axis.isZeroLength() ? KoGeVector3d::kXAxis : KoGeVector3d(ellipse->axis).normalize();
        const KoGeVector3d v = KoGeVector3d::kZAxis.crossProduct(u);
        const KoGeVector3d w = point->point() - ellipse->center;
        const double a = ellipse->majorRadius();
        const double b = ellipse->minorRadius();
        // Dividing by each radius turns the ellipse into a unit circle, so the result is the
        // ellipse parameter and not the plain angle to the point. With radii 4 and 2 and the point
        // at (0,-2) from the centre, the arguments are -1 and 0 and t is -pi/2. A zero radius
        // contributes 0 instead of a division by zero.
        double t = std::atan2(b != 0 ? w.dotProduct(v) / b : 0.0, a != 0 ? w.dotProduct(u) / a : 0.0);
        // atan2 answers from -pi to pi, while the parameter counts up from 0, so -pi/2 becomes
        // 3*pi/2.
        if (t < 0)
            t += 2 * std::numbers::pi;
        return t;
    }
    return -1.0;
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::addGeometricalConstraint(KoGeomConstraint::GeomConstraintType type,
                                                                       const KoArray<KoConstrainedGeometry*>& given,
                                                                       KoGeomConstraint** constraint)
{
    // Cleared before any test, so an early return leaves the caller with null and not with an old
    // pointer.
    if (constraint != nullptr)
        *constraint = nullptr;
    KoDbImpAssoc2dConstraintGroup* g = groupImp();
    GeometryList list;
    for (int i = 0; i < given.length(); ++i) {
        // Looking up the id and comparing the object also refuses a geometry of another group that
        // happens to have the same id.
        if (given[i] == nullptr || g->node(given[i]->nodeId()) != given[i]->imp())
            return Tarn::eInvalidInput;
        list.push_back(impAs<KoImpConstrainedGeometry>(given[i]));
    }
    // The same geometry may not be given twice, even apart from itself in the list: {A, B, A} is
    // caught at i = 0, j = 2.
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = i + 1; j < list.size(); ++j)
            if (list[i] == list[j])
                return Tarn::eInvalidInput;
    auto count = [&](std::size_t n) { return list.size() == n; };
    KoGeomConstraint* made = nullptr;
    std::vector<double> helpValues;
    bool withHelp = false;
    bool checkDuplicates = true;
    // Remembers a construction line made by this very call, so that a refusal can take it back
    // without touching one that was there before.
    KoImpConstrained2PointsConstructionLine* addedLine = nullptr;
    switch (type) {
    case KoGeomConstraint::kHorizontal:
    case KoGeomConstraint::kVertical: {
        // One line or two points are accepted. The right number with wrong kinds, such as two
        // lines, gives eNotApplicable; a wrong number, such as three points, gives eInvalidInput.
        if (!(count(1) && isLine(list[0])) && !(count(2) && isPoint(list[0]) && isPoint(list[1])))
            return count(1) || count(2) ? Tarn::eNotApplicable : Tarn::eInvalidInput;
        KoDbDatabase* db = database();
        if (db == nullptr)
            return Tarn::eNotApplicable;
        // Horizontal and vertical follow the user's current coordinate system, and model space and
        // paper space each have their own.
        const bool model = db->tilemode();
        const KoGePoint3d origin = model ? db->ucsorg() : db->pucsorg();
        const KoGeVector3d xAxis = model ? db->ucsxdir() : db->pucsxdir();
        const KoGeVector3d yAxis = model ? db->ucsydir() : db->pucsydir();
        const KoGePlane ucs(origin, xAxis, yAxis);
        // The user's plane must coincide with the group's work plane, or its axes would have no
        // meaning inside the group.
        if (!g->plane.isOn(origin) || !ucs.normal().isParallelTo(g->plane.normal()))
            return Tarn::eNotApplicable;
        const bool horizontal = type == KoGeomConstraint::kHorizontal;
        KoGePoint3d planeOrigin;
        KoGeVector3d axis1;
        KoGeVector3d axis2;
        g->plane.getCoordSystem(planeOrigin, axis1, axis2);
        const KoGeVector3d ucsAxis = horizontal ? xAxis : yAxis;
        // When the group's own axis is parallel to the user's, the group's is taken, so its sense
        // and exact values win. If the user's X runs along the plane's second axis instead, the
        // user's axis is used.
        KoGeVector3d direction =
            (horizontal ? axis1 : axis2).isParallelTo(ucsAxis) ? (horizontal ? axis1 : axis2) : ucsAxis;
        // Node directions are in plane coordinates, so the world direction has to be converted
        // before it is compared with the datum lines below.
        direction.transformBy(g->worldToPlane());
        KoImpConstrainedDatumLine* datum = nullptr;
        // An existing datum line of the same direction is shared instead of adding another. The
        // loop does not stop early, so the last match is taken.
        for (KoImpConstrainedDatumLine* d : g->nodesOf<KoImpConstrainedDatumLine>())
            if (d->direction().isParallelTo(direction))
                datum = d;
        if (datum == nullptr) {
            auto* line = new KoConstrainedDatumLine(KoGePoint3d::kOrigin, direction);
            datum = impAs<KoImpConstrainedDatumLine>(line);
            if (Tarn::ErrorStatus s = g->addGeometryNode(datum, line); s != Tarn::eOk)
                return s;
        }
        made = horizontal ? static_cast<KoGeomConstraint*>(new KoHorizontalConstraint) : new KoVerticalConstraint;
        // The constraint refers to the datum line by node id, which is why the line must be in the
        // group before this point.
        impAs<KoImpHorizontalVerticalConstraint>(made)->datumLineId = datum->nodeId;
        // Two points have no direction of their own, so a construction line through them has to
        // exist. One already joining them is used as it is.
        if (count(2)) {
            auto* a = kind<KoImpConstrainedPoint>(list[0]);
            auto* b = kind<KoImpConstrainedPoint>(list[1]);
            if (g->findTwoPointsLine(a, b) == nullptr)
                addedLine = g->addTwoPointsConstructionLine(a, b);
        }
        break;
    }
    case KoGeomConstraint::kParallel:
    case KoGeomConstraint::kPerpendicular:
    case KoGeomConstraint::kColinear:
        if (!count(2))
            return Tarn::eInvalidInput;
        if (!isLine(list[0]) || !isLine(list[1]))
            return Tarn::eNotApplicable;
        // The cast gives the branches a common type; the conditional operator cannot combine
        // pointers to unrelated derived classes by itself.
        made = type == KoGeomConstraint::kParallel ? static_cast<KoGeomConstraint*>(new KoParallelConstraint)
               : type == KoGeomConstraint::kPerpendicular
                   ? static_cast<KoGeomConstraint*>(new KoPerpendicularConstraint)
                   : new KoColinearConstraint;
        break;
    case KoGeomConstraint::kNormal:
        if (!count(2))
            return Tarn::eInvalidInput;
        if (!((isLine(list[0]) && isCircle(list[1])) || (isCircle(list[0]) && isLine(list[1]))))
            return Tarn::eNotApplicable;
        made = new KoNormalConstraint;
        break;
    case KoGeomConstraint::kCoincident:
        if (!count(2))
            return Tarn::eInvalidInput;
        if (isPoint(list[0]) && isPoint(list[1])) {
            auto* a = kind<KoImpConstrainedImplicitPoint>(list[0]);
            auto* b = kind<KoImpConstrainedImplicitPoint>(list[1]);
            // Two implicit points of the same curve are refused, for instance the start and end of
            // one line, which would shrink to nothing if they met.
            if (a != nullptr && b != nullptr && a->curveId == b->curveId)
                return Tarn::eNotApplicable;
            made = new KoPointCoincidenceConstraint;
        } else if ((isPoint(list[0]) && isCurve(list[1])) || (isCurve(list[0]) && isPoint(list[1]))) {
            made = new KoPointCurveConstraint;
        } else {
            return Tarn::eNotApplicable;
        }
        break;
    case KoGeomConstraint::kConcentric:
        if (!count(2))
            return Tarn::eInvalidInput;
        if (!(isCircle(list[0]) || isEllipse(list[0])) || !(isCircle(list[1]) || isEllipse(list[1])))
            return Tarn::eNotApplicable;
        made = new KoConcentricConstraint;
        break;
    case KoGeomConstraint::kTangent:
    case KoGeomConstraint::kG2Smooth: {
        if (!count(2))
            return Tarn::eInvalidInput;
        const bool smooth = type == KoGeomConstraint::kG2Smooth;
        auto* a = kind<KoImpConstrainedImplicitPoint>(list[0]);
        auto* b = kind<KoImpConstrainedImplicitPoint>(list[1]);
        // Two implicit points mean a joint; anything else falls through to the test of two whole
        // curves, which only tangency allows.
        if (a != nullptr && b != nullptr) {
            // At a joint: two ends of different bounded curves, one of them a spline, held together.
            KoImpConstrainedCurve* ca = a->curve();
            KoImpConstrainedCurve* cb = b->curve();
            const bool centre = a->type == KoConstrainedImplicitPoint::kCenterImplicit ||
                                b->type == KoConstrainedImplicitPoint::kCenterImplicit;
            // The ends must already be held together by the group, since the constraint shapes the
            // curves at a shared point and does not bring them there. The null tests come first
            // because the later ones read the curves.
            if (ca == nullptr || cb == nullptr || ca == cb || (!isSpline(ca) && !isSpline(cb)) || !isEndPoint(a) ||
                !isEndPoint(b) || (smooth && centre) || !g->areCoincident(a, b))
                return Tarn::eNotApplicable;
            // The values stand in the order of the curves put into list below. A spline with
            // limits 0 and 1, joined by its last point to a line, gives {1, -1}.
            helpValues = {g->helpValueAt(a, smooth), g->helpValueAt(b, smooth)};
            withHelp = true;
            // From here on the constraint connects the curves, not the points that were passed in.
            list = {ca, cb};
        } else if (smooth) {
            return Tarn::eNotApplicable;
        } else if (!isCurve(list[0]) || !isCurve(list[1]) || (isLine(list[0]) && isLine(list[1])) ||
                   isSpline(list[0]) || isSpline(list[1])) {
            return Tarn::eNotApplicable;
        }
        made = smooth ? static_cast<KoGeomConstraint*>(new KoG2SmoothConstraint) : new KoTangentConstraint;
        break;
    }
    case KoGeomConstraint::kEqualRadius:
        if (!count(2))
            return Tarn::eInvalidInput;
        if (!isCircle(list[0]) || !isCircle(list[1]))
            return Tarn::eNotApplicable;
        made = new KoEqualRadiusConstraint;
        break;
    case KoGeomConstraint::kEqualLength: {
        if (!count(2))
            return Tarn::eInvalidInput;
        // Only segments with two ends have a length to compare, so rays and unbounded lines are
        // refused.
        auto* a = kind<KoImpConstrainedBoundedLine>(list[0]);
        auto* b = kind<KoImpConstrainedBoundedLine>(list[1]);
        if (a == nullptr || b == nullptr || a->ray || b->ray)
            return Tarn::eNotApplicable;
        made = new KoEqualLengthConstraint;
        break;
    }
    case KoGeomConstraint::kSymmetric: {
        if (!count(3))
            return Tarn::eInvalidInput;
        // The order of the input counts: the mirrored pair comes first and must be of one kind,
        // and the axis line is third. {line, point, point} is therefore refused.
        const bool pair = (isPoint(list[0]) && isPoint(list[1])) || (isLine(list[0]) && isLine(list[1])) ||
                          (isCircle(list[0]) && isCircle(list[1]) && !isEllipse(list[0])) ||
                          (isEllipse(list[0]) && isEllipse(list[1]));
        if (!isLine(list[2]) || !pair || isSpline(list[0]) || isSpline(list[1]))
            return Tarn::eNotApplicable;
        made = new KoSymmetricConstraint;
        checkDuplicates = false;
        break;
    }
    case KoGeomConstraint::kFixed:
        if (!count(1))
            return Tarn::eInvalidInput;
        made = new KoFixedConstraint;
        break;
    default: return Tarn::eNotHandled;
    }
    impAs<KoImpGeomConstraint>(made)->owningGroupId = objectId();
    const std::uint32_t before = g->nextNodeId;
    const Tarn::ErrorStatus status =
        g->addConstraintNode(made, list, checkDuplicates, withHelp ? &helpValues : nullptr);
    // A refused constraint must not leave its helper line behind; only a line made by this call is
    // removed.
    if (status != Tarn::eOk) {
        if (addedLine != nullptr && g->node(addedLine->nodeId) == addedLine)
            (void)g->removeGeometryNode(addedLine);
        return status;
    }
    (void)before;
    if (constraint != nullptr)
        *constraint = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::addGeometricalConstraint(KoGeomConstraint::GeomConstraintType type,
                                                                       const KoArray<KoDbFullSubentPath>& paths,
                                                                       KoGeomConstraint** constraint)
{
    if (constraint != nullptr)
        *constraint = nullptr;
    KoArray<KoConstrainedGeometry*> geometries;
    // Order is kept, so the third path is the axis of a symmetric constraint. The first path
    // without a geometry ends the call before a constraint is made.
    for (int i = 0; i < paths.length(); ++i) {
        KoConstrainedGeometry* g = nullptr;
        if (getConstrainedGeometry(paths[i], g, true) != Tarn::eOk || g == nullptr)
            return Tarn::eInvalidInput;
        geometries.append(g);
    }
    return addGeometricalConstraint(type, geometries, constraint);
}

// Dimensional constraints: the group takes the value dependency (and the dimension's) as its own.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::addDimensional(KoGeomConstraint* made, const GeometryList& list,
                                                                KoDbObjectId valueDependencyId,
                                                                KoDbObjectId dimDependencyId, bool checkDuplicates)
{
    // Owns the constraint from the start, so each early return destroys it. Callers may therefore
    // use their pointer only after eOk.
    std::unique_ptr<KoGeomConstraint> held(made);
    {
        KoDbObjectPointer<KoDbAssocValueDependency> value(valueDependencyId, KoDb::kForRead);
        if (value.status() != Tarn::eOk)
            return value.status();
        // The value dependency must be free, with neither an owning action nor an owner, because
        // the group is about to claim it.
        if (!value->owningAction().isNull() || !value->ownerId().isNull())
            return Tarn::eInvalidInput;
    }
    if (Tarn::ErrorStatus s = addOwnDependency(valueDependencyId); s != Tarn::eOk)
        return s;
    // The dimension's dependency is optional. If claiming it fails, the value dependency claimed
    // just before is released and erased, so the group is not left with half a pair.
    if (!dimDependencyId.isNull())
        if (Tarn::ErrorStatus s = addOwnDependency(dimDependencyId); s != Tarn::eOk) {
            (void)removeDependency(valueDependencyId, true);
            return s;
        }
    // The ids are filled in before the node enters the group, so it already knows its dependencies
    // there.
    auto* imp = static_cast<KoImpExplicitConstraint*>(made->imp());
    imp->valueDependency = valueDependencyId;
    imp->dimDependency = dimDependencyId;
    imp->owningGroupId = objectId();
    const Tarn::ErrorStatus status = addConstraintNode(held.release(), list, checkDuplicates, nullptr);
    // Membership is checked again because either dependency may be gone by now. What is left is
    // erased too, so after a refusal at this stage the caller cannot use its dependencies for
    // another try.
    if (status != Tarn::eOk) {
        // A refused constraint that reached the group took its dependencies with it when it was erased.
        if (std::find(ownDependencies.begin(), ownDependencies.end(), dimDependencyId) != ownDependencies.end())
            (void)removeDependency(dimDependencyId, true);
        if (std::find(ownDependencies.begin(), ownDependencies.end(), valueDependencyId) != ownDependencies.end())
            (void)removeDependency(valueDependencyId, true);
    }
    return status;
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::addDistanceConstraint(
    KoConstrainedGeometry* first, KoConstrainedGeometry* second, KoDistanceConstraint::DirectionType directionType,
    KoDbObjectId valueDependencyId, KoDbObjectId dimDependencyId, const KoGeVector3d* direction,
    const KoConstrainedLine* line, KoDistanceConstraint** constraint)
{
    if (constraint != nullptr)
        *constraint = nullptr;
    if (first == nullptr || second == nullptr)
        return Tarn::eInvalidInput;
    auto* a = impAs<KoImpConstrainedGeometry>(first);
    auto* b = impAs<KoImpConstrainedGeometry>(second);
    // Distances run between points and lines in any pairing, but a direction is allowed only
    // between two points. A circle, or a point and a line with kAlongVector, gives eInvalidInput.
    const bool points = isPoint(a) && isPoint(b);
    const bool fits = points || (isPoint(a) && isLine(b)) || (isLine(a) && isPoint(b)) || (isLine(a) && isLine(b));
    if (!fits || (!points && directionType != KoDistanceConstraint::kUndirected))
        return Tarn::eInvalidInput;
    KoDistanceConstraint* made = nullptr;
    switch (directionType) {
    case KoDistanceConstraint::kUndirected: made = new KoDistanceConstraint; break;
    case KoDistanceConstraint::kAlongVector: {
        if (direction == nullptr || direction->isZeroLength())
            return Tarn::eInvalidInput;
        // A copy is converted from world to plane coordinates; the caller's vector stays as it
        // was.
        KoGeVector3d d = *direction;
        d.transformBy(groupImp()->worldToPlane());
        made = new KoDistanceConstraint(d);
        break;
    }
    case KoDistanceConstraint::kAcrossLine:
    case KoDistanceConstraint::kAlongLine:
        // The constraint keeps the line by id, so a line with id 0, which names no node, cannot
        // serve as a reference.
        if (line == nullptr || line->nodeId() == 0)
            return Tarn::eInvalidInput;
        made = new KoDistanceConstraint(line->nodeId(), directionType);
        break;
    default: return Tarn::eInvalidInput;
    }
    // Duplicates are not checked, so the same two points can have one distance along X and another
    // along Y.
    const Tarn::ErrorStatus s = groupImp()->addDimensional(made, {a, b}, valueDependencyId, dimDependencyId, false);
    if (s == Tarn::eOk && constraint != nullptr)
        *constraint = made;
    return s;
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::addAngleConstraint(KoConstrainedLine* first, KoConstrainedLine* second,
                                                                 KoAngleConstraint::SectorType sectorType,
                                                                 KoDbObjectId valueDependencyId,
                                                                 KoDbObjectId dimDependencyId,
                                                                 KoAngleConstraint** constraint)
{
    if (constraint != nullptr)
        *constraint = nullptr;
    if (first == nullptr || second == nullptr)
        return Tarn::eInvalidInput;
    // The parameter types already guarantee two lines, so no kind test is needed; unlike
    // distances, a duplicate angle is checked for.
    auto* made = new KoAngleConstraint(sectorType);
    const Tarn::ErrorStatus s = groupImp()->addDimensional(
        made, {impAs<KoImpConstrainedGeometry>(first), impAs<KoImpConstrainedGeometry>(second)}, valueDependencyId,
        dimDependencyId, true);
    if (s == Tarn::eOk && constraint != nullptr)
        *constraint = made;
    return s;
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::addRadiusDiameterConstraint(
    KoConstrainedGeometry* geometry, KoRadiusDiameterConstraint::RadiusDiameterConstrType type,
    KoDbObjectId valueDependencyId, KoDbObjectId dimDependencyId, KoRadiusDiameterConstraint** constraint)
{
    if (constraint != nullptr)
        *constraint = nullptr;
    if (geometry == nullptr)
        return Tarn::eInvalidInput;
    auto* g = impAs<KoImpConstrainedGeometry>(geometry);
    const bool circular = type == KoRadiusDiameterConstraint::kRadius || type == KoRadiusDiameterConstraint::kDiameter;
    const bool elliptical = type == KoRadiusDiameterConstraint::kEllipseMinorRadius ||
                            type == KoRadiusDiameterConstraint::kEllipseMajorRadius;
    // Radius and diameter need a circle or arc node, the minor and major radius an ellipse. A type
    // outside both groups is refused whatever the geometry.
    if ((circular && !isCircle(g)) || (elliptical && !isEllipse(g)) || (!circular && !elliptical))
        return Tarn::eInvalidInput;
    auto* made = new KoRadiusDiameterConstraint(type);
    const Tarn::ErrorStatus s = groupImp()->addDimensional(made, {g}, valueDependencyId, dimDependencyId, true);
    if (s == Tarn::eOk && constraint != nullptr)
        *constraint = made;
    return s;
}
