/*
 * Adds constraints and help parameters to a 2D constraint group, erases them again, and works out
 * how a smooth joint lines up its curves. A node lives both in the group's graph and in the kit's
 * dimension system: it enters the graph first, because connections and owning ids need its nodeId,
 * and the kit object follows. addConstraintNode leads the way: it asks the kit, attaches the
 * constraint or the parts of a composite, adds the help values and runs a trial solution. If a
 * step fails after the node went in, it erases the constraint from the top. Erasing runs against
 * the order of adding, dependents first.
 */
#include "parametric/constraints/group_imp.h"

#include <kodb/database/objects/object_pointer.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>

#include "parametric/constraints/solver/kit.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {

// Converting to the node base class before void* gives the kit the same address whatever the
// derived class is, so the pointer can be read back as a KoImpConstraintGroupNode.
void* app(KoImpConstraintGroupNode* node)
{
    return node;
}

// The cast is unchecked: Imp must be the real class of the node's imp() or a base of it, and node
// must not be null.
template <typename Imp>
Imp* impAs(const KoConstraintGroupNode* node)
{
    return static_cast<Imp*>(node->imp());
}

} // namespace

// Adding constraints and help parameters to the group and the kit

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::attachConstraint(KoImpGeomConstraint* constraint,
                                                                  const GeometryList& geometries,
                                                                  KoGeomConstraint* owned)
{
    // One to three geometries are accepted. A failure further down leaves the node in the group;
    // addConstraintNode and addOwnedConstraints find it by its nodeId and erase it.
    if (constraint == nullptr || geometries.empty() || geometries.size() > 3)
        return Tarn::eInvalidInput;
    // The node gets its place in the group before it is connected or given to the kit. Once this
    // succeeds the group holds owned, and the caller must no longer delete it.
    if (Tarn::ErrorStatus s = addGroupNode(owned); s != Tarn::eOk)
        return s;
    for (KoImpConstrainedGeometry* g : geometries)
        if (Tarn::ErrorStatus s = constraint->connectNode(g->nodeId); s != Tarn::eOk)
            return s;
    DCM_g_node* handles[4] = {};
    const int count = constraint->getKitGeometryNodes(handles, geometries);
    (void)getDimensionSystem();
    return addDimensionToKit(count, constraint, handles);
}

// Ties a help parameter to one curve of one constraint, in the graph and in the kit. The kit
// parameter is built from the curve's kit geometry and the constraint's kit dimension, so the
// constraint must have been attached before.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::addHelpParameterNode(KoImpHelpParameter* parameter,
                                                                      KoHelpParameter* owned,
                                                                      KoImpGeomConstraint* constraint,
                                                                      KoImpConstrainedGeometry* curve)
{
    if (parameter == nullptr || constraint == nullptr || curve == nullptr)
        return Tarn::eInvalidInput;
    if (Tarn::ErrorStatus s = addGroupNode(owned); s != Tarn::eOk)
        return s;
    if (Tarn::ErrorStatus s = parameter->connectNode(curve->nodeId); s != Tarn::eOk)
        return s;
    if (Tarn::ErrorStatus s = parameter->connectNode(constraint->nodeId); s != Tarn::eOk)
        return s;
    if (system == nullptr)
        return Tarn::eNotApplicable;
    parameter->kitParameter =
        DCM_parameter_node(system, app(parameter), curve->kitGeometry, constraint->kitDimension());
    return parameter->kitParameter != nullptr ? Tarn::eOk : Tarn::eNotApplicable;
}

// Makes two help parameters share one value through a kit dimension between them. Both must have
// been through addHelpParameterNode, since a null kitParameter ends in eNotApplicable.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::addEqualHelpParameterNode(KoImpHelpParameter* first,
                                                                           KoImpHelpParameter* second)
{
    if (first == nullptr || second == nullptr)
        return Tarn::eInvalidInput;
    auto* made = new KoEqualHelpParameterConstraint;
    auto* imp = impAs<KoImpGeomConstraint>(made);
    // Until addGroupNode succeeds the new constraint belongs to this function, hence the delete
    // here and none on the later returns, where the group holds it.
    if (Tarn::ErrorStatus s = addGroupNode(made); s != Tarn::eOk) {
        delete made;
        return s;
    }
    if (Tarn::ErrorStatus s = imp->connectNode(first->nodeId); s != Tarn::eOk)
        return s;
    if (Tarn::ErrorStatus s = imp->connectNode(second->nodeId); s != Tarn::eOk)
        return s;
    if (system == nullptr || first->kitParameter == nullptr || second->kitParameter == nullptr)
        return Tarn::eNotApplicable;
    imp->setKitDimension(DCM_add_dp(system, app(imp), first->kitParameter, second->kitParameter));
    return imp->kitDimension() != nullptr ? Tarn::eOk : Tarn::eNotApplicable;
}

// Erasing

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::eraseConstraint(KoImpGeomConstraint* constraint)
{
    // Takes the constraint out of the kit and the graph, along with its value dependencies and
    // help parameters. Results of the inner removals are dropped; the answer is that of
    // removeGroupNode.
    if (constraint == nullptr)
        return Tarn::eInvalidInput;
    if (auto* composite = dynamic_cast<KoImpCompositeConstraint*>(constraint))
        return eraseCompositeConstraint(composite);
    if (auto* e = dynamic_cast<KoImpExplicitConstraint*>(constraint)) {
        (void)removeDependency(e->valueDependency, true);
        if (!e->dimDependency.isNull())
            (void)removeDependency(e->dimDependency, true);
    }
    // Help parameters go before the dimension they were built on. An equal-help-parameter
    // constraint is left out because the parameters it joins belong to other constraints: erasing
    // them from here would take them away from those and call back into this function through
    // eraseHelpParameter.
    if (!constraint->is<KoEqualHelpParameterConstraint>()) {
        const auto parameters = constraint->connectedHelpParameters();
        for (auto p = parameters.rbegin(); p != parameters.rend(); ++p)
            (void)eraseHelpParameter(*p);
    }
    if (system != nullptr) {
        if (DCM_d_node* d = constraint->kitDimension()) {
            // The kit erases a radius or diameter as a radius, which is fetched from the dimension
            // handle; other kinds are erased by the handle itself.
            if (constraint->is<KoRadiusDiameterConstraint>())
                DCM_erase_r(system, DCM_radius_of_dimension(d));
            else
                DCM_erase_d(system, d);
            constraint->setKitDimension(nullptr);
        } else if (constraint->is<KoFixedConstraint>()) {
            // Adding the constraint fixed its geometry; fixing toggles, so this releases it.
            for (KoImpConstrainedGeometry* g : constraint->connectedOf<KoImpConstrainedGeometry>())
                if (g->kitGeometry != nullptr)
                    DCM_fix(system, g->kitGeometry);
        }
    }
    // The links are cut while the node is still in the group, and the removal is the last use of
    // the pointer.
    constraint->disconnectAllNodes();
    return removeGroupNode(constraint);
}

// Erases the parts from last to first, then the composite, so a smooth joint loses its curvature
// before its tangent. A joint that received just one part is cleared up too, because
// addOwnedConstraints lists a part in owned as soon as it is attached.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::eraseCompositeConstraint(KoImpCompositeConstraint* composite)
{
    if (composite == nullptr)
        return Tarn::eInvalidInput;
    const auto owned = composite->ownedConstraints();
    for (auto c = owned.rbegin(); c != owned.rend(); ++c)
        (void)eraseConstraint(*c);
    composite->disconnectAllNodes();
    return removeGroupNode(composite);
}

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::eraseHelpParameter(KoImpHelpParameter* parameter)
{
    if (parameter == nullptr)
        return Tarn::eInvalidInput;
    // The equal constraints are gathered before the first is erased, since eraseConstraint cuts
    // connections of this very parameter. They must be gone before DCM_erase_p, as their kit
    // dimension refers to the kit parameter.
    std::vector<KoImpGeomConstraint*> equal;
    for (KoImpGeomConstraint* c : parameter->connectedOf<KoImpGeomConstraint>())
        if (c->is<KoEqualHelpParameterConstraint>())
            equal.push_back(c);
    for (auto c = equal.rbegin(); c != equal.rend(); ++c)
        (void)eraseConstraint(*c);
    if (system != nullptr && parameter->kitParameter != nullptr) {
        DCM_erase_p(system, parameter->kitParameter);
        parameter->kitParameter = nullptr;
    }
    parameter->disconnectAllNodes();
    return removeGroupNode(parameter);
}

// The help parameters of tangents and smooth joints

Tarn::ErrorStatus KoImpTangentConstraint::addHelpParameters(KoDbImpAssoc2dConstraintGroup* g,
                                                            const std::vector<double>* values,
                                                            const GeometryList* geometries)
{
    if (values == nullptr)
        return Tarn::eOk;
    if (Tarn::ErrorStatus s = KoImpGeomConstraint::addHelpParameters(g, values, geometries); s != Tarn::eOk)
        return s;
    const GeometryList list = geometriesOr(geometries != nullptr ? *geometries : GeometryList{});
    if (list.size() != 2)
        return Tarn::eNotApplicable;
    // Value i belongs to geometry i, and a negative value means there is none. With two splines
    // and {0.0, -1.0}, the first spline gets a help parameter held at 0.0 and the second gets
    // none.
    for (std::size_t i = 0; i < 2 && i < values->size(); ++i) {
        if ((*values)[i] < 0 || dynamic_cast<KoImpConstrainedSpline*>(list[i]) == nullptr)
            continue;
        auto* made = new KoHelpParameter;
        auto* p = impAs<KoImpHelpParameter>(made);
        p->value = (*values)[i];
        p->fixed = true;
        if (Tarn::ErrorStatus s = g->addHelpParameterNode(p, made, this, list[i]); s != Tarn::eOk)
            return s;
        // The value marks a set place on the spline, so the kit must not move it while solving.
        // addHelpParameterNode has to come first because it creates kitParameter.
        DCM_fix_p(g->system, p->kitParameter);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoImpG2SmoothConstraint::getConnectedGeometries(GeometryList& out) const
{
    // The composite is given no links to geometry itself. Both parts join the same geometries, so
    // the first part answers for it; before addOwnedConstraints has run there is no part to ask.
    if (owned.empty())
        return Tarn::eNotApplicable;
    auto* first = dynamic_cast<KoImpGeomConstraint*>(lookup(owned.front()));
    if (first == nullptr)
        return Tarn::eNotApplicable;
    return first->getConnectedGeometries(out);
}

bool KoImpG2SmoothConstraint::isSatisfied() const
{
    const auto parts = ownedConstraints();
    // all_of is true for an empty list, so a joint without parts is tested apart and counts as not
    // satisfied.
    return !parts.empty() &&
           std::all_of(parts.begin(), parts.end(), [](const KoImpGeomConstraint* c) { return c->isSatisfied(); });
}

// Puts the question to the kit with a tangent and a curvature constraint that live on the stack
// and never enter the group. An impossible tangent settles the matter; otherwise the curvature's
// answer is returned. The handles are filled anew because the curvature constraint chooses its
// own.
int KoImpG2SmoothConstraint::checkWithKit(KoDbImpAssoc2dConstraintGroup* g, const GeometryList& geometries)
{
    if (g == nullptr)
        return DCM_CHECK_NOT_POSSIBLE;
    DCM_dimension_system* system = g->getDimensionSystem();
    KoTangentConstraint tangent;
    DCM_g_node* handles[4] = {};
    int count = impAs<KoImpGeomConstraint>(&tangent)->getKitGeometryNodes(handles, geometries);
    int answer = DCM_check_dimension(system, app(tangent.imp()), count, handles);
    if (answer == DCM_CHECK_NOT_POSSIBLE)
        return answer;
    KoEqualCurvatureConstraint curvature;
    count = impAs<KoImpGeomConstraint>(&curvature)->getKitGeometryNodes(handles, geometries);
    return DCM_check_dimension(system, app(curvature.imp()), count, handles);
}

Tarn::ErrorStatus KoImpG2SmoothConstraint::addOwnedConstraints(KoDbImpAssoc2dConstraintGroup* g,
                                                               const GeometryList& geometries)
{
    // The composite must already be in the group: its nodeId becomes the owningComposite of both
    // parts, which is how deleteConstraint knows that a part cannot be deleted alone.
    if (nodeId == 0 || g == nullptr)
        return Tarn::eNotApplicable;
    KoGeomConstraint* parts[2] = {new KoTangentConstraint, new KoEqualCurvatureConstraint};
    for (KoGeomConstraint* part : parts) {
        auto* imp = impAs<KoImpGeomConstraint>(part);
        imp->owningComposite = nodeId;
        if (Tarn::ErrorStatus s = g->attachConstraint(imp, geometries, part); s != Tarn::eOk) {
            // A part that reached the group is erased through it; one that did not still belongs
            // here and is deleted. If the tangent fails, the curvature part was not yet offered to
            // the group and is deleted as well. If the curvature fails, the tangent stays in owned
            // and goes when the caller erases the composite.
            if (imp->nodeId != 0 && g->node(imp->nodeId) == imp)
                (void)g->eraseConstraint(imp);
            else
                delete part;
            if (part == parts[0])
                delete parts[1];
            return s;
        }
        recordModification();
        owned.push_back(imp->nodeId);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoImpG2SmoothConstraint::addHelpParameters(KoDbImpAssoc2dConstraintGroup* g,
                                                             const std::vector<double>* values,
                                                             const GeometryList* geometries)
{
    if (values == nullptr)
        return Tarn::eNotApplicable;
    if (Tarn::ErrorStatus s = KoImpGeomConstraint::addHelpParameters(g, values, geometries); s != Tarn::eOk)
        return s;
    const auto parts = ownedConstraints();
    GeometryList list = geometries != nullptr ? *geometries : GeometryList{};
    if (list.empty() && !parts.empty())
        (void)parts.front()->getConnectedGeometries(list);
    if (list.size() != 2)
        return Tarn::eNotApplicable;
    // Both parts get a help parameter for a spline or ellipse whose value is 0 or more. A spline
    // and an ellipse with {0.0, 1.5} make four parameters: two held at 0.0 on the spline, and two
    // on the ellipse that begin at 1.5 and are free to move.
    for (KoImpGeomConstraint* part : parts)
        for (std::size_t i = 0; i < 2 && i < values->size(); ++i) {
            const bool spline = dynamic_cast<KoImpConstrainedSpline*>(list[i]) != nullptr;
            const bool ellipse = dynamic_cast<KoImpConstrainedEllipse*>(list[i]) != nullptr;
            if ((*values)[i] < 0 || (!spline && !ellipse))
                continue;
            auto* made = new KoHelpParameter;
            auto* p = impAs<KoImpHelpParameter>(made);
            p->value = (*values)[i];
            p->fixed = spline;
            if (Tarn::ErrorStatus s = g->addHelpParameterNode(p, made, part, list[i]); s != Tarn::eOk)
                return s;
            if (spline)
                DCM_fix_p(g->system, p->kitParameter);
        }
    // Both relations of the joint act at one point of an ellipse.
    for (KoImpConstrainedGeometry* geometry : list) {
        if (dynamic_cast<KoImpConstrainedEllipse*>(geometry) == nullptr)
            continue;
        std::vector<KoImpHelpParameter*> onEllipse;
        for (KoImpGeomConstraint* part : parts)
            if (KoImpHelpParameter* p = part->connectedHelpParameterFor(geometry))
                onEllipse.push_back(p);
        // An ellipse in the joint therefore needs a value: with a negative one no parameter was
        // made, the count is 0 and the joint is refused.
        if (onEllipse.size() != 2)
            return Tarn::eNotApplicable;
        if (Tarn::ErrorStatus s = g->addEqualHelpParameterNode(onEllipse[0], onEllipse[1]); s != Tarn::eOk)
            return s;
    }
    return Tarn::eOk;
}

namespace kodb::constraints {

// Tells from the help values which ends of the two curves meet: start with start or end with end
// is ALIGNED, start with end is OPPOSED. A constraint that is not part of a smooth joint, or whose
// meeting ends cannot be found, gives UNKNOWN.
int tangentAlignmentOf(KoImpGeomConstraint* c)
{
    if (c->owningComposite == 0 || dynamic_cast<KoImpG2SmoothConstraint*>(c->lookup(c->owningComposite)) == nullptr)
        return DCM_ALIGNMENT_UNKNOWN;
    GeometryList list;
    (void)c->getConnectedGeometries(list);
    const auto parameters = c->connectedHelpParameters();
    if (parameters.empty() || list.size() != 2)
        return DCM_ALIGNMENT_UNKNOWN;
    // A help value names the start of a spline's own parameter range, which need not be 0, or else its end.
    auto startOf = [](const KoImpConstrainedSpline* spline) {
        KoGeInterval range;
        spline->spline.getInterval(range);
        return range.lowerBound();
    };
    auto* sa = dynamic_cast<KoImpConstrainedSpline*>(list[0]);
    auto* sb = dynamic_cast<KoImpConstrainedSpline*>(list[1]);
    if (sa != nullptr && sb != nullptr) {
        if (parameters.size() != 2)
            return DCM_ALIGNMENT_UNKNOWN;
        const KoImpHelpParameter* pa = c->connectedHelpParameterFor(sa);
        const KoImpHelpParameter* pb = c->connectedHelpParameterFor(sb);
        if (pa == nullptr || pb == nullptr)
            return DCM_ALIGNMENT_UNKNOWN;
        // For ranges [2, 5] and [0, 1], the values 2 and 0 are both starts and give ALIGNED, while
        // 2 and 1 are a start and an end and give OPPOSED. The comparison is exact, so a value
        // must equal the lower bound to the last bit to count as a start.
        return (pa->value == startOf(sa)) == (pb->value == startOf(sb)) ? DCM_ALIGNMENT_ALIGNED : DCM_ALIGNMENT_OPPOSED;
    }
    KoImpConstrainedSpline* spline = sa != nullptr ? sa : sb;
    KoImpConstrainedGeometry* other = sa != nullptr ? list[1] : list[0];
    if (spline == nullptr)
        return DCM_ALIGNMENT_UNKNOWN;
    const KoImpHelpParameter* p = c->connectedHelpParameterFor(spline);
    const double start = startOf(spline);
    if (p == nullptr || p->value < start)
        return DCM_ALIGNMENT_UNKNOWN;
    const bool atEnd = p->value != start;
    std::vector<KoImpConstrainedImplicitPoint*> points;
    spline->getConstrainedImplicitPoints(points);
    if (points.empty())
        return DCM_ALIGNMENT_UNKNOWN;
    // The first implicit point is taken for the spline's start and the last for its end, so the
    // answer rests on the order in which the spline lists them.
    KoImpConstrainedImplicitPoint* joint = atEnd ? points.back() : points.front();
    std::vector<KoImpConstrainedGeometry*> joined;
    (void)joint->connectedGeometries(joined);
    // The other curve is no spline, so its meeting end is told by the type of its implicit point
    // that is joined to the spline's joint.
    for (KoImpConstrainedGeometry* g : joined)
        if (auto* ip = dynamic_cast<KoImpConstrainedImplicitPoint*>(g); ip != nullptr && ip->curveId == other->nodeId) {
            // The spline's end meets the other curve's end, or its start meets the other's start, aligned.
            const bool otherStart = ip->type == KoConstrainedImplicitPoint::kStartImplicit;
            return atEnd != otherStart ? DCM_ALIGNMENT_ALIGNED : DCM_ALIGNMENT_OPPOSED;
        }
    return DCM_ALIGNMENT_UNKNOWN;
}

} // namespace kodb::constraints

// Adding a constraint node: checked with the kit, tried in it, and refused when the group would not solve.

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::addConstraintNode(KoGeomConstraint* constraint,
                                                                   const GeometryList& geometries, bool checkDuplicates,
                                                                   const std::vector<double>* helpValues)
{
    // The constraint belongs to this function from here on, even when it is refused, so a caller
    // must not use or delete it after an error. It must not be null, because impAs reads it at
    // once.
    std::unique_ptr<KoGeomConstraint> held(constraint);
    auto* imp = impAs<KoImpGeomConstraint>(constraint);
    if (geometries.empty() || geometries.size() > 3)
        return Tarn::eInvalidInput;
    imp->group = this; // the kinds that name other nodes find them while they are checked
    if (checkDuplicates)
        for (KoImpGeomConstraint* other : geometries[0]->connectedConstraints()) {
            // The exact class counts, not a common base. With one geometry, a constraint of the
            // same class on it is a duplicate; with more, it must also join geometries[1].
            if (other->publicObject->isA() != constraint->isA())
                continue;
            GeometryList joined;
            (void)other->getConnectedGeometries(joined);
            const bool same =
                geometries.size() == 1 ? true : std::find(joined.begin(), joined.end(), geometries[1]) != joined.end();
            if (same)
                return Tarn::eAlreadyInGroup;
        }
    (void)getDimensionSystem();
    auto* composite = dynamic_cast<KoImpCompositeConstraint*>(imp);
    // Fixing geometry makes no dimension in the kit, so there is nothing to ask about a fixed
    // constraint.
    if (!constraint->isKindOf(KoFixedConstraint::desc())) {
        int answer = DCM_CHECK_POSSIBLE;
        if (composite != nullptr) {
            answer = imp->checkWithKit(this, geometries);
        } else {
            DCM_g_node* handles[4] = {};
            const int count = imp->getKitGeometryNodes(handles, geometries);
            answer = DCM_check_dimension(system, app(imp), count, handles);
        }
        if (answer == DCM_CHECK_NOT_POSSIBLE)
            return Tarn::eNotApplicable;
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    if (composite != nullptr) {
        // The unique_ptr lets go because the group takes over; from here a failure is undone by
        // eraseConstraint.
        status = addGroupNode(held.release());
        if (status == Tarn::eOk)
            status = imp->addOwnedConstraints(this, geometries);
    } else {
        status = attachConstraint(imp, geometries, held.release());
    }
    if (status == Tarn::eOk && helpValues != nullptr)
        status = imp->addHelpParameters(this, helpValues, &geometries);
    if (status == Tarn::eOk) {
        // The check above looked at this constraint alone, while the trial solves it together with
        // the rest of the group. Over-defined and inconsistent results are refused, and other
        // outcomes are accepted.
        const KoDbAssoc2dConstraintGroup::SolutionStatus trial = trialSolutionStatus();

        if (trial == KoDbAssoc2dConstraintGroup::kSolutionOverDefined ||
            trial == KoDbAssoc2dConstraintGroup::kSolutionNotConsistent)
            status = Tarn::eNotApplicable;
    }
    if (status != Tarn::eOk) {
        // The identity test covers a constraint that did not make it into the group. Erasing takes
        // its help parameters and, for a composite, its parts with it.
        if (node(imp->nodeId) == imp)
            (void)eraseConstraint(imp);
        return status;
    }
    // The geometry's dependencies ask for a check, so that the group is evaluated again.
    std::set<KoDbObjectId> opened;
    for (KoImpConstrainedGeometry* g : geometries) {
        if (g->isReadOnly())
            continue;
        // An implicit point answers through its curve's dependency. A constraint on both ends of
        // one line therefore yields the same id twice, and the set has it opened for write just
        // once.
        KoDbObjectId id = g->geomDependency;
        if (auto* p = dynamic_cast<KoImpConstrainedImplicitPoint*>(g); p != nullptr && p->curve() != nullptr)
            id = p->curve()->geomDependency;
        if (id.isNull() || !opened.insert(id).second)
            continue;
        KoDbObjectPointer<KoDbAssocGeomDependency> dependency(id, KoDb::kForWrite);
        if (dependency.status() == Tarn::eOk)
            (void)dependency->setStatus(kAssocStatusNeedsCheck, true);
    }
    // The dependencies cannot tell the group while the caller holds it open: it asks for evaluation itself.
    (void)setStatus(kAssocStatusNeedsCheck, true, false);
    return Tarn::eOk;
}
