/*
 * Evaluates a constraint group: it finds geometry whose entities changed, takes their shape into
 * the nodes, lets the kit solve and writes moved geometry back. evaluateStep chooses between
 * accepting the entities as they are after a modifying edit, a drag of listed geometry through
 * dragGeometries, and the ordinary solve. In the ordinary solve a KoGeometryLock holds the changed
 * geometry still, in the order that queueChanged gives. Trial solves run with the apply switch off
 * and are undone in the kit before it is turned on again. The status functions turn the kit's
 * answers into those of the group, and checkGroup repairs a group that no longer agrees with its
 * entities.
 */
#include "parametric/constraints/group_imp.h"

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/entity_kind.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>
#include <kodb/parametric/assoc/assoc_manager.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>
#include <kodb/parametric/assoc/assoc_variable.h>
#include <kodb/parametric/assoc/evaluation_callback.h>
#include <kodb/parametric/evaluation/eval_context.h>

#include "parametric/constraints/solver/kit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>

using Status = KoDbAssoc2dConstraintGroup::SolutionStatus;
using namespace kodb::constraints;

namespace kodb::constraints {
void setTransformBias(const std::vector<DCM_g_node*>& nodes);
}

/// While it lives, as much of the listed geometry as the constraints allow is fixed in the kit, most important
/// first: what can be fixed without over-defining or contradicting the group.
class KoGeometryLock
{
public:
    KoGeometryLock(KoDbImpAssoc2dConstraintGroup* group, const std::vector<std::uint32_t>& nodeIds);
    virtual ~KoGeometryLock();
    // A copy would release the fixed nodes at its own end, while the other lock still counts on
    // them.
    KoGeometryLock(const KoGeometryLock&) = delete;
    KoGeometryLock& operator=(const KoGeometryLock&) = delete;

private:
    // Stays null when the constructor had nothing to do, and the destructor then does nothing
    // either.
    KoDbImpAssoc2dConstraintGroup* mGroup = nullptr;
    // Holds only what this lock has fixed itself. Geometry that was fixed before is no candidate,
    // so the destructor does not release it.
    std::set<DCM_g_node*> mFixed;
};

KoGeometryLock::KoGeometryLock(KoDbImpAssoc2dConstraintGroup* group, const std::vector<std::uint32_t>& nodeIds)
{
    // The lock does not build a system: the caller must have asked for getDimensionSystem before,
    // or nothing gets fixed.
    if (group == nullptr || nodeIds.empty() || !group->isWriteEnabled() || group->system == nullptr)
        return;
    mGroup = group;
    DCM_dimension_system* system = group->system;
    std::vector<DCM_g_node*> candidates;
    // Collects candidates from a position on and returns where it stopped. Without skipUnknown it
    // stops at the first geometry the kit has not solved yet. Well-defined and fixed geometry
    // needs no lock. Duplicates are dropped because DCM_fix toggles: the second call for the same
    // node would release it.
    auto walk = [&](std::size_t from, bool skipUnknown) {
        for (std::size_t i = from; i < nodeIds.size(); ++i) {
            auto* g = dynamic_cast<KoImpConstrainedGeometry*>(group->node(nodeIds[i]));
            if (g == nullptr || g->kitGeometry == nullptr)
                continue;
            const int status = DCM_status_g(system, g->kitGeometry);
            if (status == G_UNKNOWN && !skipUnknown)
                return i;
            if (status != G_UNKNOWN && status != G_WELL_DEFINED && status != G_FIXED &&
                std::find(candidates.begin(), candidates.end(), g->kitGeometry) == candidates.end())
                candidates.push_back(g->kitGeometry);
        }
        return nodeIds.size();
    };
    const std::size_t stop = walk(0, false);
    // From here to the end of the constructor the kit solves only for its statuses, and the nodes
    // must keep their shapes.
    setKitMayApply(false);
    // A trial solve supplies the missing statuses, and the second walk continues where the first
    // one stopped. For ids 4, 9, 12 with 9 unsolved, stop is 1: geometry 4 has been judged
    // already, and the walk from 1 looks at 9 and 12. The undo comes after the walk, which needs
    // the statuses of the trial.
    if (stop < nodeIds.size()) {
        (void)DCM_re_evaluate(system, 0, nullptr, 1, 1);
        (void)walk(stop, true);
        DCM_undo_evaluation(system, DCM_UNDO_TO_PREVIOUS);
    }
    // Each candidate is tried with the accepted ones before it still fixed, so the order of the
    // list decides who wins. Take two points joined by a distance of 10 that now lie 12 apart: the
    // first can be fixed, and the second, which would contradict the distance, is released.
    for (DCM_g_node* g : candidates) {
        DCM_fix(system, g);
        (void)DCM_re_evaluate(system, 0, nullptr, 1, 1);
        // Has to be read before the undo, which takes the trial's statuses away.
        const Status status = group->solutionStatus(true);
        DCM_undo_evaluation(system, DCM_UNDO_TO_PREVIOUS);
        if (status == KoDbAssoc2dConstraintGroup::kSolutionOverDefined ||
            status == KoDbAssoc2dConstraintGroup::kSolutionNotConsistent)
            DCM_fix(system, g); // releases it again
        else
            mFixed.insert(g);
    }
    setKitMayApply(true);
}

KoGeometryLock::~KoGeometryLock()
{
    if (mGroup == nullptr || mGroup->system == nullptr)
        return;
    // DCM_fix toggles, so the status test keeps this from fixing a node that is no longer fixed.
    for (DCM_g_node* g : mFixed)
        if (DCM_status_g(mGroup->system, g) == G_FIXED)
            DCM_fix(mGroup->system, g);
}

KoGeMatrix3d KoDbImpAssoc2dConstraintGroup::worldToPlane() const
{
    return KoGeMatrix3d::worldToPlane(plane);
}
KoGeMatrix3d KoDbImpAssoc2dConstraintGroup::planeToWorld() const
{
    return KoGeMatrix3d::planeToWorld(plane);
}

// Status queries

Status KoDbImpAssoc2dConstraintGroup::geometryStatus(const KoImpConstrainedGeometry* geometry)
{
    (void)getDimensionSystem();
    // A null handle means that the kit did not take this geometry, as with a spline that
    // addSplineToKit refused.
    if (geometry == nullptr || geometry->kitGeometry == nullptr)
        return KoDbAssoc2dConstraintGroup::kSolutionNotAvailable;
    switch (DCM_status_g(system, geometry->kitGeometry)) {
    case G_UNKNOWN: return KoDbAssoc2dConstraintGroup::kSolutionNotEvaluated;
    // Fixed geometry has no freedom left, so it counts as well defined.
    case G_FIXED:
    case G_WELL_DEFINED: return KoDbAssoc2dConstraintGroup::kSolutionWellDefined;
    case G_OVER_DEFINED: return KoDbAssoc2dConstraintGroup::kSolutionOverDefined;
    case G_NOT_CONSISTENT_DIMENSIONS:
    case G_NOT_CONSISTENT_OTHER:
    case G_NOT_CONSISTENT_UNKNOWN:
    case G_NOT_CHANGED: return KoDbAssoc2dConstraintGroup::kSolutionNotConsistent;
    case G_UNDER_DEFINED: return KoDbAssoc2dConstraintGroup::kSolutionUnderDefined;
    default: return KoDbAssoc2dConstraintGroup::kSolutionNotAvailable;
    }
}

namespace {

/// Whether a constraint ties an implicit point to its own curve.
bool tiesOwnPoint(const KoImpGeomConstraint* c)
{
    GeometryList list;
    (void)c->getConnectedGeometries(list);
    if (list.size() != 2)
        return false;
    // Tries both orders. For i = 0 the point is looked for first in the list and its curve second,
    // for i = 1 the other way round.
    for (int i = 0; i < 2; ++i)
        if (auto* p = dynamic_cast<KoImpConstrainedImplicitPoint*>(list[static_cast<std::size_t>(i)]))
            if (p->curveId == list[static_cast<std::size_t>(1 - i)]->nodeId)
                return true;
    return false;
}

} // namespace

Status KoDbImpAssoc2dConstraintGroup::constraintStatus(const KoImpGeomConstraint* constraint)
{
    (void)getDimensionSystem();
    if (constraint == nullptr || constraint->kitDimension() == nullptr)
        return KoDbAssoc2dConstraintGroup::kSolutionNotAvailable;
    // A radius or diameter is stored as a dimension handle but lives in the kit as a radius node,
    // so its status is asked there.
    const int status = constraint->is<KoRadiusDiameterConstraint>()
                           ? DCM_status_r(system, DCM_radius_of_dimension(constraint->kitDimension()))
                           : DCM_status_d(system, constraint->kitDimension());
    switch (status) {
    case D_UNKNOWN: return KoDbAssoc2dConstraintGroup::kSolutionNotEvaluated;
    case D_OVER_DEFINED: return KoDbAssoc2dConstraintGroup::kSolutionOverDefined;
    case D_BETWEEN_SET_MEMBERS:
    case D_NOT_CONSISTENT_DIMENSIONS:
    case D_NOT_CONSISTENT_OTHER:
    case D_NOT_CONSISTENT_UNKNOWN:
    case D_NOT_SOLVED: return KoDbAssoc2dConstraintGroup::kSolutionNotConsistent;
    case D_SOLVED: return KoDbAssoc2dConstraintGroup::kSolutionWellDefined;
    // Between two fixed geometries a dimension has nothing left to move, and for most constraints
    // that counts as a contradiction. Mid points, centre points and a point on its own curve are
    // exempt: they belong to the shape of the curve. If a line and its own start point are both
    // fixed, the constraint that puts the point on the line is still well defined.
    case D_BETWEEN_FIXED:
        if (constraint->is<KoMidPointConstraint>() || constraint->is<KoCenterPointConstraint>() ||
            (constraint->is<KoPointCurveConstraint>() && tiesOwnPoint(constraint)))
            return KoDbAssoc2dConstraintGroup::kSolutionWellDefined;
        return KoDbAssoc2dConstraintGroup::kSolutionNotConsistent;
    default: return KoDbAssoc2dConstraintGroup::kSolutionNotAvailable;
    }
}

// Any under-defined geometry makes the group under defined, unless something over-defined or inconsistent was met;
// the status of whichever node was looked at last says nothing. Geometry the kit has not solved, or does not hold,
// keeps the group from being reported well defined.
Status KoDbImpAssoc2dConstraintGroup::solutionStatus(bool alsoCheckConstraints)
{
    // The starting value is also the answer for a group without geometry.
    Status result = KoDbAssoc2dConstraintGroup::kSolutionWellDefined;
    // Returns true when the search can end, because nothing found later may replace an
    // over-defined or inconsistent result.
    auto take = [&result](Status s) {
        if (s == KoDbAssoc2dConstraintGroup::kSolutionOverDefined ||
            s == KoDbAssoc2dConstraintGroup::kSolutionNotConsistent) {
            result = s;
            return true;
        }
        // Under-defined replaces any milder result, and another status only replaces well defined.
        // For the sequence well defined, not evaluated, under defined, not available, the result
        // goes from well defined to not evaluated to under defined and stays there.
        if (s == KoDbAssoc2dConstraintGroup::kSolutionUnderDefined ||
            (s != KoDbAssoc2dConstraintGroup::kSolutionWellDefined &&
             result == KoDbAssoc2dConstraintGroup::kSolutionWellDefined))
            result = s;
        return false;
    };
    for (KoImpConstrainedGeometry* g : nodesOf<KoImpConstrainedGeometry>())
        if (take(geometryStatus(g)))
            return result;
    // Constraints without a dimension in the kit are passed over instead of being taken as not
    // available. A fixed constraint, for one, has none, and would otherwise keep the group from
    // being well defined.
    if (alsoCheckConstraints)
        for (KoImpGeomConstraint* c : nodesOf<KoImpGeomConstraint>())
            if (dynamic_cast<KoImpCompositeConstraint*>(c) == nullptr && c->kitDimension() != nullptr &&
                take(constraintStatus(c)))
                return result;
    return result;
}

// The trial keeps the previous solution: nothing reaches the geometry, and the kit goes back at once. Without a
// system there is nothing to try (the group's own Part says so; the kit's Part answers "not available").
Status KoDbImpAssoc2dConstraintGroup::trialSolutionStatus()
{
    if (getDimensionSystem() == nullptr)
        return KoDbAssoc2dConstraintGroup::kSolutionNotAvailable;
    setKitMayApply(false);
    (void)DCM_re_evaluate(system, 0, nullptr, 1, 1);
    // The statuses belong to the trial, so they are collected between the solve and the undo.
    const Status status = solutionStatus(true);
    DCM_undo_evaluation(system, DCM_UNDO_TO_PREVIOUS);
    // Comes last, so that a callback made during the undo does not reach the nodes either.
    setKitMayApply(true);
    return status;
}

// Comparing geometry with its entity

int KoDbImpAssoc2dConstraintGroup::checkGeometryAgainstEntity(
    KoImpConstrainedGeometry* geometry, std::vector<KoImpConstrainedImplicitPoint*>* changedFixedPoints)
{
    // Geometry without a dependency, such as a construction line or a rigid set, has no entity to
    // be compared with.
    if (geometry == nullptr || geometry->geomDependency.isNull())
        return 2;
    KoDbObjectPointer<KoDbAssocGeomDependency> dependency(geometry->geomDependency, KoDb::kForRead);
    if (dependency.status() != Tarn::eOk)
        return 2;
    const KoGeMatrix3d toPlane = worldToPlane();
    if (auto* point = dynamic_cast<KoImpConstrainedPoint*>(geometry)) {
        KoArray<KoGePoint3d> points;
        if (dependency->getVertexSubentityGeometry(points) != Tarn::eOk || points.length() != 1)
            return 2;
        // The plane is in world coordinates, so this test has to be made before the point is
        // transformed.
        if (!plane.isOn(points[0]))
            return 2;
        KoGePoint3d p = points[0];
        p.transformBy(toPlane);
        if (p.isEqualTo(point->point()))
            return 1;
        // The cast gives null for a point that is not an implicit point of a curve. The null goes
        // into the list, and a caller that passes a list has to remove it, as checkGroup does.
        if (changedFixedPoints != nullptr && point->hasFixedConstraint())
            changedFixedPoints->push_back(dynamic_cast<KoImpConstrainedImplicitPoint*>(point));
        return 0;
    }
    auto* curve = dynamic_cast<KoImpConstrainedCurve*>(geometry);
    if (curve == nullptr)
        return 2;
    KoArray<KoGeCurve3d*> curves;
    if (dependency->getEdgeSubentityGeometry(curves) != Tarn::eOk)
        return 2;
    // The curves are handed over to the caller, so they are owned from here on and freed on each
    // of the returns below.
    std::vector<std::unique_ptr<KoGeCurve3d>> owned;
    for (int i = 0; i < curves.length(); ++i)
        owned.emplace_back(curves[i]);
    if (owned.size() != 1)
        return 2;
    KoGeCurve3d& e = *owned.front();
    KoGePlane curvePlane;
    const bool linear = e.isKindOf(KoGe::kLinearEnt3d);
    // A line lies in many planes and has no normal of its own to compare, so it is tested by one
    // of its points and its direction.
    if (linear ? !(plane.isOn(static_cast<KoGeLinearEnt3d&>(e).pointOnLine()) &&
                   plane.normal().isPerpendicularTo(static_cast<KoGeLinearEnt3d&>(e).direction()))
               : !(e.isPlanar(curvePlane) && curvePlane.normal().isParallelTo(plane.normal())))
        return 2;
    bool fits = false;
    // The entity's curve must still be of the kind the node was made for; otherwise the node
    // cannot take it over.
    switch (e.type()) {
    case KoGe::kCircArc3d:
        // An arc is also a circle by class, so a closed curve has to exclude arcs explicitly. A
        // full circle that was trimmed is no longer closed, its node is not an arc, and the answer
        // becomes 2.
        fits = e.isClosed() ? dynamic_cast<KoImpConstrainedArc*>(curve) == nullptr &&
                                  dynamic_cast<KoImpConstrainedCircle*>(curve) != nullptr
                            : dynamic_cast<KoImpConstrainedArc*>(curve) != nullptr;
        break;
    case KoGe::kEllipArc3d: fits = dynamic_cast<KoImpConstrainedEllipse*>(curve) != nullptr; break;
    case KoGe::kLine3d: fits = dynamic_cast<KoImpConstrainedLine*>(curve) != nullptr; break;
    // A segment and a ray share one class, so an entity that changes from one to the other still
    // fits.
    case KoGe::kLineSeg3d:
    case KoGe::kRay3d: fits = dynamic_cast<KoImpConstrainedBoundedLine*>(curve) != nullptr; break;
    // The control points are compared by index further down, so their number has to agree. An edit
    // that adds one makes the geometry unusable.
    case KoGe::kNurbCurve3d: {
        auto* spline = dynamic_cast<KoImpConstrainedSpline*>(curve);
        fits = spline != nullptr && spline->spline.isValid() &&
               static_cast<KoGeNurbCurve3d&>(e).numControlPoints() == spline->spline.numControlPoints();
        break;
    }
    default: break;
    }
    if (!fits)
        return 2;
    (void)e.transformBy(toPlane);
    // Compare the shape through the points that stand for it.
    std::vector<KoImpConstrainedImplicitPoint*> points;
    curve->getConstrainedImplicitPoints(points);
    bool same = true;
    // Records any difference, and lists the point that moved if it is held by a fixed constraint.
    // A null point still counts as a difference, but there is nothing to list.
    auto compare = [&](const KoGePoint3d& mine, const KoGePoint3d& theirs, KoImpConstrainedImplicitPoint* p) {
        if (mine.isEqualTo(theirs))
            return;
        same = false;
        if (changedFixedPoints != nullptr && p != nullptr && p->hasFixedConstraint())
            changedFixedPoints->push_back(p);
    };
    KoGeVector3dArray none;
    KoGeInterval range;
    e.getInterval(range);
    if (curve->isBounded()) {
        const KoGePoint3d s = e.evalPoint(range.lowerBound());
        compare(curve->startPoint(), s, curve->implicitPoint(KoConstrainedImplicitPoint::kStartImplicit));
        // A ray has no second end to compare.
        if (!(e.type() == KoGe::kRay3d))
            compare(curve->endPoint(), e.evalPoint(range.upperBound()),
                    curve->implicitPoint(KoConstrainedImplicitPoint::kEndImplicit));
    }
    if (auto* spline = dynamic_cast<KoImpConstrainedSpline*>(curve)) {
        const auto& n = static_cast<KoGeNurbCurve3d&>(e);
        // The loop runs over the define points. In a closed curve the last control point repeats
        // the first and has no define point, so it is not compared separately.
        for (std::size_t i = 0; i < points.size(); ++i)
            compare(spline->spline.controlPointAt(static_cast<int>(i)), n.controlPointAt(static_cast<int>(i)),
                    points[i]);
    } else if (dynamic_cast<KoImpConstrainedCircle*>(curve) != nullptr) {
        const auto& c = static_cast<KoGeCircArc3d&>(e);
        auto* circle = static_cast<KoImpConstrainedCircle*>(curve);
        compare(circle->centerPoint(), c.center(), curve->implicitPoint(KoConstrainedImplicitPoint::kCenterImplicit));
        // The centre alone would miss a change of size, so the radius is compared too, within the
        // point tolerance.
        same = same && std::abs(circle->circle.radius() - c.radius()) <= KoGeContext::gTol.equalPoint();
    } else if (auto* ellipse = dynamic_cast<KoImpConstrainedEllipse*>(curve)) {
        const auto& el = static_cast<KoGeEllipArc3d&>(e);
        compare(ellipse->center, el.center(), curve->implicitPoint(KoConstrainedImplicitPoint::kCenterImplicit));
        same = same && std::abs(ellipse->majorRadius() - el.majorRadius()) <= KoGeContext::gTol.equalPoint();
    } else if (auto* line = dynamic_cast<KoImpConstrainedLine*>(curve)) {
        const auto& l = static_cast<KoGeLinearEnt3d&>(e);
        // Only the carrying line is compared, since the reference point may lie anywhere on it:
        // the line through (0, 0) along (1, 0) equals the one through (5, 0) along (1, 0). For
        // bounded lines the ends have been compared above.
        same =
            same &&
            KoGeLine3d(line->pointOnLine(), line->direction()).isColinearTo(KoGeLine3d(l.pointOnLine(), l.direction()));
    }
    return same ? 1 : 0;
}

bool KoDbImpAssoc2dConstraintGroup::isRelevantDependencyChange(const KoDbAssocDependency* dependency) const
{
    if (dependency == nullptr || !dependency->isKindOf(KoDbAssocGeomDependency::desc()))
        return KoDbImpAssocAction::isRelevantDependencyChange(dependency);
    KoImpConstrainedGeometry* geometry = geometryOfDependency(dependency->objectId());
    // A geometric dependency without a node in the group cannot be compared, so its change is
    // taken as relevant.
    if (geometry == nullptr)
        return true;
    // The check is not declared const, although it only compares and, without a list, records
    // nothing. Both a changed and an unusable geometry count as relevant.
    return const_cast<KoDbImpAssoc2dConstraintGroup*>(this)->checkGeometryAgainstEntity(geometry, nullptr) != 1;
}

// The consistency check: geometry that left its entity behind, fixed points whose entity moved, and constraints
// that the geometry no longer meets.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::checkGroup(KoDbAuditInfo* info)
{
    // Collects the dependencies of geometry that can no longer stand for its entity; it is deleted
    // only after the walk over the nodes.
    std::vector<KoDbObjectId> bad;
    std::vector<KoImpConstrainedImplicitPoint*> release;
    for (KoImpConstrainedGeometry* g : nodesOf<KoImpConstrainedGeometry>()) {
        if (g->geomDependency.isNull())
            continue;
        std::vector<KoImpConstrainedImplicitPoint*> changed;
        const int result = checkGeometryAgainstEntity(g, &changed);
        // Drops the nulls that a plain point leaves in the list. If nothing else remains, the
        // geometry is updated from its entity like any other that changed.
        std::erase(changed, nullptr);
        if (result == 2)
            bad.push_back(g->geomDependency);
        else if (result == 0 && !changed.empty())
            release.insert(release.end(), changed.begin(), changed.end());
        else if (result == 0)
            (void)g->updateFromDependency(worldToPlane());
    }
    // A call without audit info, as evaluateStep makes it, means repair.
    const bool fix = info == nullptr || info->fixErrors();
    if (fix) {
        // A point held by a fixed constraint cannot follow its entity. The constraint goes first,
        // and then the whole curve takes over the entity's shape, which brings the point along.
        for (KoImpConstrainedImplicitPoint* p : release) {
            for (KoImpGeomConstraint* c : p->connectedConstraints())
                if (c->is<KoFixedConstraint>()) {
                    (void)group()->deleteConstraint(KoGeomConstraint::cast(c->publicObject));
                    break;
                }
            if (KoImpConstrainedCurve* curve = p->curve())
                (void)curve->updateFromDependency(worldToPlane());
        }
        for (const KoDbObjectId id : bad)
            (void)group()->deleteConstrainedGeometry(id);
    }
    int unsatisfied = 0;
    std::vector<KoImpGeomConstraint*> erase;
    // Runs after the geometry has been brought up to date, so a constraint that the new shapes
    // meet is kept. Constraints inside a composite are judged through the composite that owns
    // them.
    for (KoImpGeomConstraint* c : nodesOf<KoImpGeomConstraint>())
        if (c->owningComposite == 0 && !c->isSatisfied()) {
            ++unsatisfied;
            erase.push_back(c);
        }
    if (fix)
        for (KoImpGeomConstraint* c : erase)
            if (node(c->nodeId) == c)
                (void)eraseConstraint(c);
    // Released points are counted one by one. With one unusable geometry, a line whose two fixed
    // ends both moved and one unmet constraint, the count is 1 + 2 + 1 = 4.
    const int count = static_cast<int>(bad.size() + release.size()) + unsatisfied;
    if (info != nullptr && count > 0) {
        info->errorsFound(count);
        if (fix)
            info->errorsFixed(count);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::audit(KoDbAuditInfo* info)
{
    // Where evaluation is not allowed the group is left alone, and this counts as success.
    if (!KoDbAssocManager::isActionEvaluationAllowed(group()))
        return Tarn::eOk;
    const Tarn::ErrorStatus status = group()->KoDbAssocAction::audit(info);
    // Errors that the base class has repaired do not stop the audit; any other failure does.
    if (status != Tarn::eOk && status != Tarn::eFixedAllErrors)
        return status;
    // The group's own check runs in the second pass only. In the first pass, and without audit
    // info, the base result stands.
    if (info != nullptr && info->auditPass() == KoDbAuditInfo::PASS2)
        return checkGroup(info);
    return status;
}

// Evaluation

namespace {

// Looks up an entry that the caller of the evaluation left in its context. Null covers three
// cases: no callback, no context and no entry under the key. The cast from an untyped pointer is
// not checked, so T must be exactly the type that was stored under that key.
template <typename T>
T* contextValue(KoDbAssocEvaluationCallback* callback, const char16_t* key)
{
    KoDbEvalContext* context = callback != nullptr ? callback->getAdditionalData() : nullptr;
    if (context == nullptr)
        return nullptr;
    KoDbEvalContextPair pair(key, nullptr);
    if (context->getAt(pair) != Tarn::eOk)
        return nullptr;
    return static_cast<T*>(pair.value());
}

} // namespace

namespace {

/// Refreshes the dimensional constraints from their dependencies: a constraint whose variable or dimension is
/// gone goes too, with the variable when nothing depends on it any more.
void refreshDimensionalConstraints(KoDbImpAssoc2dConstraintGroup& group)
{
    // Constraints are only marked during the walk and deleted in a second loop, when the
    // dependencies opened here are closed again.
    std::vector<KoImpExplicitConstraint*> doomed;
    for (KoImpExplicitConstraint* c : group.nodesOf<KoImpExplicitConstraint>()) {
        KoDbObjectPointer<KoDbAssocValueDependency> value(c->valueDependency, KoDb::kForRead);
        if (value.status() != Tarn::eOk || value->status() == kAssocStatusErased) {
            doomed.push_back(c);
            continue;
        }
        if (c->dimDependency.isNull())
            continue;
        KoDbObjectPointer<KoDbAssocDependency> dimension(c->dimDependency, KoDb::kForWrite);
        if (dimension.status() != Tarn::eOk) {
            doomed.push_back(c);
            continue;
        }
        // A dependency that still counts as up to date is asked whether its dimension has changed
        // after all. Only then is it marked as changed, so that the evaluation below has something
        // to do.
        if (dimension->status() == kAssocStatusUpToDate && dimension->isRelevantChange())
            (void)dimension->setStatus(kAssocStatusChanged, false);
        (void)group.group()->evaluateDependency(dimension.object());
        // Tested again after the evaluation, which may be what finds out that the dimension is
        // gone.
        if (dimension->status() == kAssocStatusErased)
            doomed.push_back(c);
    }
    for (KoImpExplicitConstraint* c : doomed) {
        KoDbObjectId variable;
        {
            // The variable's id has to be read before the constraint is deleted, as the way to it
            // leads through the constraint's value dependency. The inner block closes that
            // dependency before the deletion.
            KoDbObjectPointer<KoDbAssocValueDependency> value(c->valueDependency, KoDb::kForRead);
            if (value.status() == Tarn::eOk)
                variable = value->dependentOnObject();
        }
        (void)group.group()->deleteConstraint(KoGeomConstraint::cast(c->publicObject));
        KoDbObjectPointer<KoDbAssocVariable> var(variable, KoDb::kForWrite);
        if (var.status() != Tarn::eOk)
            continue;
        // A null first dependency means that nothing uses the variable any more. A variable that
        // another constraint or expression still depends on is kept.
        KoDbObjectId first;
        if (KoDbAssocDependency::getFirstDependencyOnObject(var.object(), first) == Tarn::eOk && first.isNull())
            (void)var->erase();
    }
}

/// Tells the dimensions of the changed geometry to follow it.
void updateDimensionDependencies(KoDbImpAssoc2dConstraintGroup& group,
                                 const std::set<const KoImpConstrainedGeometry*>& changed)
{
    if (changed.empty())
        return;
    for (KoImpExplicitConstraint* c : group.nodesOf<KoImpExplicitConstraint>()) {
        if (c->dimDependency.isNull())
            continue;
        GeometryList list;
        (void)c->getConnectedGeometries(list);
        bool touched = false;
        // An implicit point counts as touched when its curve changed, because the set may hold the
        // curve without the point. A dimension between the ends of a line therefore follows when
        // only the line is listed.
        for (KoImpConstrainedGeometry* g : list) {
            touched = touched || changed.count(g) != 0;
            if (auto* p = dynamic_cast<KoImpConstrainedImplicitPoint*>(g))
                touched = touched || changed.count(p->curve()) != 0;
        }
        if (!touched)
            continue;
        KoDbObjectPointer<KoDbAssocDependency> dimension(c->dimDependency, KoDb::kForWrite);
        if (dimension.status() == Tarn::eOk)
            (void)dimension->updateDependentOnObject();
    }
}

} // namespace

// Expects the set of changed geometry to grow in steps: entities that changed go in first, removed
// nodes come out, and writeBack adds what the solve moved. The dimensions are told last, when that
// set is complete. Each path ends by setting the group's status, so that it does not remain marked
// for evaluation.
void KoDbImpAssoc2dConstraintGroup::evaluateStep(KoDbAssocEvaluationCallback* callback)
{
    if (callback == nullptr)
        return;
    KoDbAssoc2dConstraintGroup* self = group();
    if (callback->evaluationMode() == kAssocEvaluationModifyingMode) {
        // After an edit that cut or joined entities the group accepts them as they are.
        (void)self->evaluateDependencies();
        (void)checkGroup(nullptr);
        (void)setStatus(kAssocStatusUpToDate, true, false);
        return;
    }
    const KoDbAssocDraggingState dragging = callback->draggingState();
    const bool notDragging = dragging == kNotDraggingAssocDraggingState;
    const bool firstSample = dragging == kFirstSampleAssocDraggingState;
    const bool lastSample = dragging == kLastSampleAssocDraggingState;
    // Within a drag this is done for the first sample only, so later samples work with the
    // constraints left by it.
    if (notDragging || firstSample)
        refreshDimensionalConstraints(*this);
    std::set<const KoImpConstrainedGeometry*> changed;
    bool failed = false;
    if (notDragging) {
        undoSuppressed = false;
    } else {
        if (firstSample) {
            assertWriteEnabled(0, 1);
            undoSuppressed = true;
        }
        auto* dragged = contextValue<KoArray<KoDbAssoc2dDraggedGeometry>>(callback, u"DraggedConsGeoms");
        // Without a list in the context, a drag sample falls through to the ordinary solve below.
        if (dragged != nullptr) {
            if (firstSample && !dragged->isEmpty())
                draggingGeometries = true;
            if (draggingGeometries || !dragged->isEmpty()) {
                failed = !dragGeometries(*dragged, firstSample, lastSample, callback, changed);
                // Both flags end with the drag, even when this last sample failed.
                if (lastSample)
                    undoSuppressed = draggingGeometries = false;
                updateDimensionDependencies(*this, changed);
                (void)setStatus(failed ? kAssocStatusFailed : kAssocStatusUpToDate, true, false);
                return;
            }
        }
    }
    draggingGeometries = false;
    (void)getDimensionSystem();
    // Ids of geometry to hold still, most important first: KoGeometryLock tries them in this
    // order.
    std::vector<std::uint32_t> lockList;
    // A list given by the caller replaces the automatic choice. Changed geometry is then no longer
    // queued, and only the listed geometry is held.
    bool automatic = true;
    if (auto* fixed = contextValue<KoArray<KoDbFullSubentPath>>(callback, u"TempFixedConsGeoms");
        fixed != nullptr && !fixed->isEmpty()) {
        for (int i = 0; i < fixed->length(); ++i) {
            KoConstrainedGeometry* g = nullptr;
            if (self->getConstrainedGeometry((*fixed)[i], g, false) == Tarn::eOk && g != nullptr)
                lockList.push_back(g->nodeId());
        }
        automatic = false;
    }
    // Nodes are gathered and removed after the loop, which still needs the pointers in its list.
    std::vector<KoImpConstrainedGeometry*> removals;
    std::vector<KoImpConstrainedRigidSet*> sets;
    // Splits the geometry by where its shape comes from. Rigid sets and construction lines have no
    // entity and are only looked at for removal; the rest is sorted by the status of its
    // dependency.
    for (KoImpConstrainedGeometry* g : nodesOf<KoImpConstrainedGeometry>()) {
        if (g->geomDependency.isNull()) {
            if (auto* set = dynamic_cast<KoImpConstrainedRigidSet*>(g))
                sets.push_back(set);
            else if (auto* line = dynamic_cast<KoImpConstrainedConstructionLine*>(g);
                     line != nullptr && line->isUnused())
                removals.push_back(g);
            continue;
        }
        // The status is copied out so that the dependency is closed again before the calls below
        // open it for themselves.
        KoDbAssocStatus status = kAssocStatusInactive;
        {
            KoDbObjectPointer<KoDbAssocGeomDependency> dependency(g->geomDependency, KoDb::kForRead);
            if (dependency.status() != Tarn::eOk)
                continue;
            status = dependency->status();
        }
        if (status == kAssocStatusChanged || status == kAssocStatusChangedUpstream) {
            changed.insert(g);
            if (checkGeometryAgainstEntity(g, nullptr) == 2) {
                removals.push_back(g);
                continue;
            }
            // Must come before the update in the next step. queueChanged compares the entity with
            // the node's old points, and after the update they would agree and no end would seem
            // to have moved.
            if (automatic)
                queueChanged(g, lockList);
            // If the node could not take the entity's shape as a whole, the two differ. The mark
            // makes writeBack put the node's shape onto the entity.
            if (g->updateFromDependency(worldToPlane()) != kTakenWhole)
                g->setModified(true);
        } else if (status == kAssocStatusNeedsCheck) {
            // The shape is not read again here; the geometry is listed only so that its dimensions
            // are told to follow.
            changed.insert(g);
        } else if (status == kAssocStatusErased) {
            removals.push_back(g);
        }
    }
    for (auto g = removals.rbegin(); g != removals.rend(); ++g) {
        if (!(*g)->geomDependency.isNull())
            (void)self->deleteConstrainedGeometry((*g)->geomDependency);
        else if (node((*g)->nodeId) == *g)
            (void)removeGeometryNode(*g);
        // The set holds raw pointers, so a removed node has to leave it before
        // updateDimensionDependencies compares against it.
        changed.erase(*g);
    }
    // Looked at only now, because the removals above may have taken the last member out of a set.
    for (auto s = sets.rbegin(); s != sets.rend(); ++s)
        if ((*s)->members.empty() && node((*s)->nodeId) == *s)
            (void)removeGeometryNode(*s);
    (void)self->evaluateDependencies();
    {
        // The lock lasts just for this block. The solution status is read while the geometry is
        // still held, and the fixing is released before anything is written back.
        KoGeometryLock lock(this, lockList);
        if (notDragging)
            (void)DCM_evaluate(getDimensionSystem(), 0, nullptr, 1);
        else
            (void)DCM_re_evaluate(getDimensionSystem(), 0, nullptr, 0, 0);
        const Status status = solutionStatus(true);
        if (status == KoDbAssoc2dConstraintGroup::kSolutionOverDefined ||
            status == KoDbAssoc2dConstraintGroup::kSolutionNotConsistent) {
            // A failed solve is reported but does not stop the step: the geometry is still written
            // back and the dimensions are still told.
            failed = true;
            // The last argument carries the solution status as a number in a pointer. It is not an
            // address, and the receiver has to cast it back to an integer.
            callback->setEvaluationErrorStatus(self, Tarn::eNotApplicable, KoDbObjectId::kNull, nullptr,
                                               reinterpret_cast<void*>(static_cast<std::intptr_t>(status)));
        }
    }
    // Also adds the geometry it writes to the changed set, so it has to run before the dimensions
    // are updated.
    writeBack(notDragging || lastSample, changed);
    if (lastSample)
        undoSuppressed = false;
    updateDimensionDependencies(*this, changed);
    (void)setStatus(failed ? kAssocStatusFailed : kAssocStatusUpToDate, true, false);
}

// Changed geometry is kept still first, the last met first; of a bounded curve its ends that moved go first.
void KoDbImpAssoc2dConstraintGroup::queueChanged(KoImpConstrainedGeometry* g, std::vector<std::uint32_t>& lockList)
{
    // Inserting at the start is what puts the geometry met last ahead of everything queued before
    // it.
    auto front = [&lockList](std::uint32_t id) { lockList.insert(lockList.begin(), id); };
    auto* curve = dynamic_cast<KoImpConstrainedCurve*>(g);
    if (curve != nullptr && dynamic_cast<KoImpConstrainedSpline*>(g) == nullptr && curve->isBounded()) {
        KoDbObjectPointer<KoDbAssocGeomDependency> dependency(g->geomDependency, KoDb::kForRead);
        KoArray<KoGeCurve3d*> curves;
        if (dependency.status() == Tarn::eOk && dependency->getEdgeSubentityGeometry(curves) == Tarn::eOk &&
            curves.length() == 1) {
            std::unique_ptr<KoGeCurve3d> e(curves[0]);
            (void)e->transformBy(worldToPlane());
            KoGeInterval range;
            e->getInterval(range);
            std::vector<KoImpConstrainedImplicitPoint*> points;
            curve->getConstrainedImplicitPoints(points);
            // Ends that moved go to the front, the others to the back. Let the list hold 7, and
            // let a line have start 3, which moved, and end 4, which did not: the list becomes 3,
            // 7, 4. So what the user moved is held before what stayed where it was.
            for (KoImpConstrainedImplicitPoint* p : points) {
                if (p->type == KoConstrainedImplicitPoint::kMidImplicit ||
                    p->type == KoConstrainedImplicitPoint::kCenterImplicit)
                    continue;
                const KoGePoint3d at = e->evalPoint(
                    p->type == KoConstrainedImplicitPoint::kStartImplicit ? range.lowerBound() : range.upperBound());
                if (!at.isEqualTo(p->point()))
                    front(p->nodeId);
                else
                    lockList.push_back(p->nodeId);
            }
            // Two ends settle a line, so the line itself is not queued. Another bounded curve can
            // still change its shape between fixed ends, so it goes in too, ahead of its ends: an
            // arc with id 2 in the example above gives 2, 3, 7, 4.
            if (dynamic_cast<KoImpConstrainedBoundedLine*>(g) == nullptr)
                front(g->nodeId);
            return;
        }
        // The curves belong to this function even if there is not exactly one of them, so they are
        // freed before falling back to the whole geometry.
        for (int i = 0; i < curves.length(); ++i)
            delete curves[i];
    }
    // Reached by points, splines and unbounded curves, and by bounded curves whose entity gave no
    // single edge.
    front(g->nodeId);
}

void KoDbImpAssoc2dConstraintGroup::writeBack(bool clearFlags, std::set<const KoImpConstrainedGeometry*>& changed)
{
    const KoGeMatrix3d toWorld = planeToWorld();
    for (KoImpConstrainedGeometry* g : nodesOf<KoImpConstrainedGeometry>()) {
        if (!g->modified)
            continue;
        // While a drag goes on the mark is kept, so geometry that moved once is written again in
        // each later sample, even if the kit left it alone that time. The last sample clears it.
        if (clearFlags)
            g->modified = false;
        // Members of a rigid set are passed over here: neither their dependency nor the changed
        // set is touched.
        if (g->owningRigidSet == 0) {
            (void)g->updateDependency(toWorld);
            changed.insert(g);
        }
    }
}

// One drag sample of listed geometry through the kit's dynamic evaluation.
bool KoDbImpAssoc2dConstraintGroup::dragGeometries(const KoArray<KoDbAssoc2dDraggedGeometry>& records, bool first,
                                                   bool last, KoDbAssocEvaluationCallback* callback,
                                                   std::set<const KoImpConstrainedGeometry*>& changed)
{
    DCM_dimension_system* kit = getDimensionSystem();
    if (first)
        DCM_reset(kit, 0);
    (void)group()->evaluateDependencies();
    // The four lists run in parallel: entry i of each describes one motion for the kit. One
    // geometry can have several entries, as an ellipse does with its two radii.
    std::vector<DCM_g_node*> nodes;
    std::vector<std::array<double, 9>> transforms;
    std::vector<double> values;
    std::vector<int> types;
    std::vector<DCM_g_node*> bias;
    const KoGeMatrix3d toPlane = worldToPlane();
    const KoGeMatrix3d toWorld = planeToWorld();
    // True when the group's plane is the world's own xy plane, so that the records' transforms can
    // be used as they are.
    const bool planar = toPlane.isEqualTo(KoGeMatrix3d::kIdentity);
    // The only place that fills the four lists, which keeps them equally long. The matrix loses
    // its z row and column: a move by (5, 2) becomes 1, 0, 5, 0, 1, 2, 0, 0, 1.
    auto add = [&](DCM_g_node* n, const KoGeMatrix3d& m, double value, int type) {
        nodes.push_back(n);
        transforms.push_back(
            {m.entry[0][0], m.entry[0][1], m.entry[0][3], m.entry[1][0], m.entry[1][1], m.entry[1][3], 0, 0, 1});
        values.push_back(value);
        types.push_back(type);
    };
    auto translationTo = [](const KoGePoint3d& from, const KoGePoint3d& to) {
        return KoGeMatrix3d::translation(to - from);
    };
    for (int r = 0; r < records.length(); ++r) {
        const KoDbAssoc2dDraggedGeometry& record = records[r];
        KoGeMatrix3d t = record.transform;
        // Read from right to left: plane to world, the motion in world coordinates, and back to
        // the plane. With the plane's origin at world (100, 0, 0) and its axes along the world's,
        // a turn about the world origin becomes a turn about (-100, 0) in the plane.
        if (!planar)
            t = toPlane * t * toWorld;
        for (int i = 0; i < record.geometry.length(); ++i) {
            KoConstrainedGeometry* found = nullptr;
            if (group()->getConstrainedGeometry(record.geometry[i], found, true) != Tarn::eOk || found == nullptr)
                continue;
            auto* g = static_cast<KoImpConstrainedGeometry*>(found->imp());
            // Done before the kit is asked, so geometry that is fixed or missing in the kit is
            // also written back. Its entity then returns to where the group holds it.
            changed.insert(g);
            g->setModified(true);
            if (g->kitGeometry == nullptr || DCM_status_g(kit, g->kitGeometry) == G_FIXED)
                continue;
            auto* curve = dynamic_cast<KoImpConstrainedCurve*>(g);
            const bool spline = dynamic_cast<KoImpConstrainedSpline*>(g) != nullptr;
            switch (record.kind) {
            case KoDbAssoc2dDraggedGeometry::kMove: {
                // The record's transform is passed on unchanged, as the motion of this one sample.
                add(g->kitGeometry, t, 0, DCM_DT_GENERAL);
                if (auto* p = dynamic_cast<KoImpConstrainedImplicitPoint*>(g);
                    p != nullptr && isDragConstrainedCirclesAsRigid())
                    if (auto* circle = dynamic_cast<KoImpConstrainedCircle*>(p->curve()); circle && circle->kitGeometry)
                        bias.push_back(circle->kitGeometry);
                // The ends are driven along with the curve by the same transform. Mid and centre
                // points are left out, as are ends that are fixed or not in the kit.
                if (curve != nullptr && !spline && isDragConstrainedCurvesIncludingEndpoints()) {
                    std::vector<KoImpConstrainedImplicitPoint*> points;
                    curve->getConstrainedImplicitPoints(points);
                    for (KoImpConstrainedImplicitPoint* p : points)
                        if (p->type != KoConstrainedImplicitPoint::kMidImplicit &&
                            p->type != KoConstrainedImplicitPoint::kCenterImplicit && p->kitGeometry != nullptr &&
                            DCM_status_g(kit, p->kitGeometry) != G_FIXED)
                            add(p->kitGeometry, t, 0, DCM_DT_GENERAL);
                }
                break;
            }
            case KoDbAssoc2dDraggedGeometry::kMoveFromStart: {
                // The kit's motion of a geometry since the drag began, undone; and the radii it changed.
                double r1 = 0;
                double r2 = 0;
                // Besides returning the inverse motion, this overwrites r1 and r2 with the values
                // for the node it was asked about. The curve's radii must therefore be used before
                // it is called for the curve's points.
                auto undoneMotion = [&](DCM_g_node* node) {
                    double since[6];
                    DCM_enquire_transform_from_initial(kit, node, since, &r1, &r2);
                    KoGeMatrix3d undo;
                    undo.entry[0][0] = since[0];
                    undo.entry[0][1] = since[1];
                    undo.entry[0][3] = since[2];
                    undo.entry[1][0] = since[3];
                    undo.entry[1][1] = since[4];
                    undo.entry[1][3] = since[5];
                    (void)undo.invert();
                    return undo;
                };
                const KoGeMatrix3d undo = undoneMotion(g->kitGeometry);
                // The root of the determinant's size is the scale of the transform, whatever its
                // rotation. A turned scaling by 3 has a determinant of 9 and gives 3. A circle
                // that began with radius 5 and now has 7 has r1 = 2; with a scale of 2 its new
                // radius is (7 - 2) * 2 = 10.
                const double s = std::sqrt(std::abs(t.entry[0][0] * t.entry[1][1] - t.entry[0][1] * t.entry[1][0]));
                // The record's transform counts from the start of the drag, while the kit wants a
                // step from the present position. A point that began at x = 2 and now stands at 5,
                // with a transform that moves by 4, goes back to 2, gets the target 6 and so needs
                // a step of +1.
                auto follow = [&](const KoGePoint3d& now, const KoGeMatrix3d& back) {
                    KoGePoint3d before = now;
                    before.transformBy(back);
                    KoGePoint3d target = before;
                    target.transformBy(t);
                    return translationTo(now, target);
                };
                if (auto* p = dynamic_cast<KoImpConstrainedPoint*>(g)) {
                    add(g->kitGeometry, follow(p->point(), undo), 0, DCM_DT_GENERAL);
                    break;
                }
                // Circles and ellipses would lose their kind under an uneven scaling, so such a
                // transform moves no curve.
                if (curve == nullptr || !t.isUniScaledOrtho())
                    break;
                if (auto* line = dynamic_cast<KoImpConstrainedLine*>(g))
                    add(g->kitGeometry, follow(line->pointOnLine(), undo), 0, DCM_DT_GENERAL);
                else if (auto* circle = dynamic_cast<KoImpConstrainedCircle*>(g))
                    add(g->kitGeometry, KoGeMatrix3d::kIdentity, (circle->circle.radius() - r1) * s, DCM_DT_RADIUS);
                else if (auto* ellipse = dynamic_cast<KoImpConstrainedEllipse*>(g)) {
                    // Both radii are taken back to the start and scaled in the same way, each as
                    // an entry of its own.
                    add(g->kitGeometry, KoGeMatrix3d::kIdentity, (ellipse->majorRadius() - r1) * s,
                        DCM_DT_MAJOR_RADIUS);
                    add(g->kitGeometry, KoGeMatrix3d::kIdentity, (ellipse->minorRadius() - r2) * s,
                        DCM_DT_MINOR_RADIUS);
                    bias.push_back(g->kitGeometry);
                }
                // Here the centre is included, unlike in a plain move: the entries of circles and
                // ellipses above only change radii, so the centre has to bring the curve to its
                // place.
                std::vector<KoImpConstrainedImplicitPoint*> points;
                curve->getConstrainedImplicitPoints(points);
                // A spline with a single fixed define point is left out as a whole, while other
                // curves only skip the points that are fixed.
                if (spline &&
                    std::any_of(points.begin(), points.end(), [](auto* p) { return p->hasFixedConstraint(); }))
                    break;
                // Each point follows by its own motion: a curve's motion does not tell where along it a point went.
                for (KoImpConstrainedImplicitPoint* p : points)
                    if (p->type != KoConstrainedImplicitPoint::kMidImplicit && p->kitGeometry != nullptr &&
                        !p->hasFixedConstraint())
                        add(p->kitGeometry, follow(p->point(), undoneMotion(p->kitGeometry)), 0, DCM_DT_GENERAL);
                break;
            }
            case KoDbAssoc2dDraggedGeometry::kRadius:
                // The value is the radius itself, not a change of it. Arcs pass this test as well.
                if (dynamic_cast<KoImpConstrainedCircle*>(g) != nullptr) {
                    add(g->kitGeometry, KoGeMatrix3d::kIdentity, record.value, DCM_DT_RADIUS);
                    if (isDragConstrainedCirclesAsRigid())
                        bias.push_back(g->kitGeometry);
                }
                break;
            case KoDbAssoc2dDraggedGeometry::kMajorRadius:
            case KoDbAssoc2dDraggedGeometry::kMinorRadius:
                // Major and minor radius share this branch, and the kind of the record decides
                // which of the two the kit is told to set.
                if (dynamic_cast<KoImpConstrainedEllipse*>(g) != nullptr)
                    add(g->kitGeometry, KoGeMatrix3d::kIdentity, record.value,
                        record.kind == KoDbAssoc2dDraggedGeometry::kMajorRadius ? DCM_DT_MAJOR_RADIUS
                                                                                : DCM_DT_MINOR_RADIUS);
                break;
            default: break;
            }
        }
    }
    bool failed = false;
    if (!nodes.empty()) {
        // The bias set is shared by all systems, so it is filled directly before the kit's call
        // and emptied directly after it, whatever the result.
        setTransformBias(bias);
        int result = DCM_DRAG_SOLVED;
        // The kit takes the matrices as one block of rows of nine numbers, so they are copied out
        // of the list of arrays.
        auto raw = std::make_unique<double[][9]>(nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i)
            std::copy(transforms[i].begin(), transforms[i].end(), raw[i]);
        DCM_dynamic_evaluateg(kit, static_cast<int>(nodes.size()), nodes.data(), raw.get(), values.data(), types.data(),
                              &result);
        setTransformBias({});
        // Only an outright failure is undone, which takes the kit back to the solution before this
        // sample. Other results are accepted as they are.
        if (result == DCM_DRAG_FAILED) {
            failed = true;
            callback->setEvaluationErrorStatus(group(), Tarn::eNotApplicable, KoDbObjectId::kNull, nullptr, nullptr);
            DCM_undo_evaluation(kit, DCM_UNDO_TO_PREVIOUS);
        }
    }
    // Runs after a failed sample too, and when nothing could be handed to the kit: the dragged
    // geometry was marked above, so its entities are set to the positions the group holds.
    writeBack(last, changed);
    return !failed;
}
