/*
 * Connects the group's nodes with the kit that solves them. makeDimensionSystem creates a system
 * and registers the callbacks through which the kit reads shapes and values from the nodes and
 * hands results back. Every object is added with its node as the application pointer, which comes
 * back to the callbacks as ag for geometry and ad for dimensions. regenDimensionSystem fills a new
 * system in order of dependence: geometry, splines, rigid set members, constraints, help
 * parameters, and last the constraints between parameters. The callbacks that transform geometry
 * or set radii heed the apply switch, so that a trial solve can run without moving anything.
 */
#include "parametric/constraints/group_imp.h"

#include "parametric/constraints/solver/kit.h"

#include <cmath>
#include <numbers>

namespace kodb::constraints {

namespace {

// Thread rule: the apply switch is turned off and on again around trial solves, on the thread that evaluates.
bool gKitMayApply = true;

} // namespace

bool kitMayApply()
{
    return gKitMayApply;
}
// This is a plain flag, not a counter, and all groups share it. Trials must not be nested: the end
// of the inner one would turn the switch on while the outer one is still running.
void setKitMayApply(bool yesNo)
{
    gKitMayApply = yesNo;
}

// The solver's radius callbacks of ellipses: nothing while trial solves keep the geometry as it is; the minor
// radius stays when the major one changes.
void setConstrainedEllipseMajorRadius(double radius, KoImpConstrainedEllipse& ellipse)
{
    if (!kitMayApply())
        return;
    ellipse.setMajorRadius(radius);
    // The mark is what writeBack looks for. Without it the new radius would stay in the node and
    // not reach the entity.
    ellipse.setModified(true);
}

void setConstrainedEllipseMinorRadius(double radius, KoImpConstrainedEllipse& ellipse)
{
    if (!kitMayApply())
        return;
    ellipse.setMinorRadius(radius);
    ellipse.setModified(true);
}

namespace {

// Reverses app(), which hands the node to the kit as a pointer to this same base class. The cast
// from void* is valid only for pointers made that way.
KoImpConstraintGroupNode* nodeOf(void* application)
{
    return static_cast<KoImpConstraintGroupNode*>(application);
}

// Gives null for a node of another class, and for a null pointer as well, so each callback can
// answer with a neutral value instead of failing.
template <typename Imp>
Imp* as(void* application)
{
    return dynamic_cast<Imp*>(nodeOf(application));
}

// Drops z, because the nodes hold their shapes in plane coordinates.
void writeXY(double out[2], const KoGePoint3d& p)
{
    out[0] = p.x;
    out[1] = p.y;
}

void writeXY(double out[2], const KoGeVector3d& v)
{
    out[0] = v.x;
    out[1] = v.y;
}

// The answer tells the kit which of the shape callbacks below apply to the node; -1 stands for a
// node that is not geometry.
int identify(void* ag)
{
    auto* g = as<KoImpConstrainedGeometry>(ag);
    return g != nullptr ? g->kitGeometryType() : -1;
}

// For another kind of node the output is left untouched, so the kit must have learned from
// identify that this is a point. The other callbacks that fill a coordinate pair behave the same
// way.
void pointPoint(double out[2], void* ag)
{
    if (auto* p = as<KoImpConstrainedPoint>(ag))
        writeXY(out, p->point());
}

void linePoint(double out[2], void* ag)
{
    if (auto* l = as<KoImpConstrainedLine>(ag))
        writeXY(out, l->pointOnLine());
}

void lineDirection(double out[2], void* ag)
{
    if (auto* l = as<KoImpConstrainedLine>(ag))
        writeXY(out, l->direction());
}

// Serves both the circle and the ellipse centre slots, since the centre is asked of the common
// curve class.
void curveCentre(double out[2], void* ag)
{
    if (auto* c = as<KoImpConstrainedCurve>(ag))
        writeXY(out, c->centerPoint());
}

// Arcs are answered here too, as their class derives from the circle's.
double circleRadius(void* ag)
{
    auto* c = as<KoImpConstrainedCircle>(ag);
    return c != nullptr ? c->circle.radius() : 0.0;
}

void ellipseDirection(double out[2], void* ag)
{
    if (auto* e = as<KoImpConstrainedEllipse>(ag))
        writeXY(out, e->axis);
}

double ellipseMajor(void* ag)
{
    auto* e = as<KoImpConstrainedEllipse>(ag);
    return e != nullptr ? e->majorRadius() : 0.0;
}

double ellipseMinor(void* ag)
{
    auto* e = as<KoImpConstrainedEllipse>(ag);
    return e != nullptr ? e->minorRadius() : 0.0;
}

// Thread rule: the transform bias set is filled for one drag sample and emptied after it, on the evaluating thread.
std::vector<DCM_g_node*> gTransformBias;

// Answers 2 for geometry in the bias set and 0 for the rest. The set is empty outside a drag
// sample, so an ordinary solve gets 0 throughout.
int transformBias(void* ag)
{
    auto* g = as<KoImpConstrainedGeometry>(ag);
    if (g == nullptr)
        return 0;
    for (DCM_g_node* n : gTransformBias)
        if (n == g->kitGeometry)
            return 2;
    return 0;
}

int dimensionType(void* ad)
{
    auto* c = as<KoImpGeomConstraint>(ad);
    return c != nullptr ? c->kitDimensionType() : -1;
}

double dimensionValue(void* ad)
{
    auto* c = as<KoImpGeomConstraint>(ad);
    return c != nullptr ? c->kitValue() : 0.0;
}

// A tangent on a bounded ellipse asks for a help point without giving one; a point on an arc that is the arc's
// mid point helps with the arc's middle.
int dimensionPoint(double out[2], void* ad, void* ag)
{
    auto* c = as<KoImpGeomConstraint>(ad);
    auto* g = as<KoImpConstrainedGeometry>(ag);
    if (c == nullptr || g == nullptr)
        return DCM_HELP_POINT_NONE;
    if (c->is<KoTangentConstraint>() && dynamic_cast<KoImpConstrainedBoundedEllipse*>(g) != nullptr)
        return DCM_HELP_POINT_WANTED;
    if (auto* arc = dynamic_cast<KoImpConstrainedArc*>(g); arc != nullptr && c->is<KoPointCurveConstraint>()) {
        GeometryList joined;
        (void)c->getConnectedGeometries(joined);
        // The point has to be the mid point of this very arc. If the arc is node 7, a joined point
        // with curveId 7 and the mid type gives the help point, while the arc's start point or the
        // mid point of arc 8 does not.
        for (KoImpConstrainedGeometry* j : joined)
            if (auto* p = dynamic_cast<KoImpConstrainedImplicitPoint*>(j);
                p != nullptr && p->curveId == arc->nodeId && p->type == KoConstrainedImplicitPoint::kMidImplicit) {
                writeXY(out, arc->midPoint());
                return DCM_HELP_POINT_GIVEN;
            }
    }
    return DCM_HELP_POINT_NONE;
}

// At most one of the two outputs is filled, and the returned code tells which: the direction for a
// fixed vector, the line for the two cases that refer to a line. For an undirected distance both
// stay untouched.
int directedDistance(double direction[2], DCM_g_node** line, void* ad)
{
    auto* d = as<KoImpDistanceConstraint>(ad);
    if (d == nullptr)
        return DCM_NOT_DIRECTED;
    switch (d->directionType) {
    case KoDistanceConstraint::kAlongVector: writeXY(direction, d->directionVector); return DCM_FIXED_DIRECTION;
    case KoDistanceConstraint::kAcrossLine: *line = d->lineKitGeometry(); return DCM_PERPENDICULAR_TO_LINE;
    case KoDistanceConstraint::kAlongLine: *line = d->lineKitGeometry(); return DCM_PARALLEL_TO_LINE;
    default: return DCM_NOT_DIRECTED;
    }
}

int equalDerivativeAlignment(void*)
{
    return DCM_ALIGNMENT_FREE;
}

int tangentAlignment(void* ad);

void transform(const double t[6], void* ag)
{
    auto* g = as<KoImpConstrainedGeometry>(ag);
    if (g == nullptr || !kitMayApply())
        return;
    g->setModified(true);
    KoGeMatrix3d m;
    m.setToIdentity();
    // The six numbers are the top two rows of a plane transform, each row ending in its
    // translation. For 0, -1, 5, 1, 0, 2, a quarter turn followed by a move of (5, 2), the point
    // (3, 1) goes to (0*3 - 1*1 + 5, 1*3 + 0*1 + 2) = (4, 5). The rest of the matrix stays
    // identity, so z is kept.
    m.entry[0][0] = t[0];
    m.entry[0][1] = t[1];
    m.entry[0][3] = t[2];
    m.entry[1][0] = t[3];
    m.entry[1][1] = t[4];
    m.entry[1][3] = t[5];
    (void)g->transformBy(m);
}

void setRadius(double r, void* ag)
{
    if (!kitMayApply())
        return;
    if (auto* c = as<KoImpConstrainedCircle>(ag)) {
        c->setRadius(r);
        c->setModified(true);
    }
}

// The apply switch is not tested here because the shared setter does it; the same holds for the
// minor radius.
void setMajorRadius(double r, void* ag)
{
    if (auto* e = as<KoImpConstrainedEllipse>(ag))
        setConstrainedEllipseMajorRadius(r, *e);
}

void setMinorRadius(double r, void* ag)
{
    if (auto* e = as<KoImpConstrainedEllipse>(ag))
        setConstrainedEllipseMinorRadius(r, *e);
}

// A help parameter is found from its constraint by the curve it belongs to. The three parameter
// callbacks below share this lookup, and null means that the constraint has no parameter on that
// curve.
KoImpHelpParameter* helpParameter(void* ad, void* ag)
{
    auto* c = as<KoImpGeomConstraint>(ad);
    auto* g = as<KoImpConstrainedGeometry>(ag);
    return c != nullptr ? c->connectedHelpParameterFor(g) : nullptr;
}

// A missing parameter reads as 0.0, which cannot be told from a real value of 0. The ellipse
// variant below reports the difference through its return code.
double dimensionParameter(void* ad, void* ag)
{
    KoImpHelpParameter* p = helpParameter(ad, ag);
    return p != nullptr ? p->value : 0.0;
}

void dimensionParameterUpdate(double value, void* ad, void* ag)
{
    if (KoImpHelpParameter* p = helpParameter(ad, ag)) {
        // Has to come before the assignment, while the node still holds its old value.
        p->recordModification();
        p->value = value;
    }
}

// Returns 0 when the value was written and 1 when there is no parameter; in that case the output
// is untouched.
int ellipseDimensionParameter(double* out, void* ad, void* ag)
{
    KoImpHelpParameter* p = helpParameter(ad, ag);
    if (p == nullptr)
        return 1;
    *out = p->value;
    return 0;
}

// Only the mark is set. The spline's control points are kit geometry of their own, the define
// points that addSplineToKit passes in, and they are moved through their own callbacks.
void splineChanged(void* ag)
{
    if (auto* s = as<KoImpConstrainedSpline>(ag))
        s->setModified(true);
}

int neverAbort()
{
    return 0;
}

// The table stores one function type for all slots, so the cast hides the real signature. The
// compiler cannot catch a mismatch: whoever changes a callback's parameters or result must compare
// them with the kit's declaration for that slot.
template <typename F>
DCM_frustum_function slot(F f)
{
    return reinterpret_cast<DCM_frustum_function>(f);
}

} // namespace

// Replaces the whole set. It stands outside the unnamed namespace because the drag code calls it,
// once before the kit's evaluation and once with an empty list after it.
void setTransformBias(const std::vector<DCM_g_node*>& nodes)
{
    gTransformBias = nodes;
}

namespace {

// The node kept as application pointer is resolved to the constraint first; a node that is no
// constraint answers unknown.
int tangentAlignment(void* ad)
{
    auto* c = as<KoImpGeomConstraint>(ad);
    return c != nullptr ? tangentAlignmentOf(c) : DCM_ALIGNMENT_UNKNOWN;
}

} // namespace

// The caller owns the result. The group keeps it in its system field and deletes it in
// dropDimensionSystem.
DCM_dimension_system* makeDimensionSystem()
{
    DCM_dimension_system* system = DCM_create_dimension_system(1e-8, 1000);
    DCM_frustum_functions table;
    // The table starts from the functions the system already has, so slots that are not assigned
    // below keep them. Registering an uninitialised table would hand the kit garbage pointers for
    // those slots.
    DCM_enquire_frustum_functions(system, &table);
    table.slot[DCM_G_IDENTIFY] = slot(&identify);
    table.slot[DCM_POINT_POINT] = slot(&pointPoint);
    table.slot[DCM_LINE_POINT] = slot(&linePoint);
    table.slot[DCM_LINE_DIRECTION] = slot(&lineDirection);
    table.slot[DCM_CIRCLE_CENTER] = slot(&curveCentre);
    table.slot[DCM_CIRCLE_RADIUS] = slot(&circleRadius);
    table.slot[DCM_ELLIPSE_CENTER] = slot(&curveCentre);
    table.slot[DCM_ELLIPSE_DIRECTION] = slot(&ellipseDirection);
    table.slot[DCM_ELLIPSE_MAJOR_RADIUS] = slot(&ellipseMajor);
    table.slot[DCM_ELLIPSE_MINOR_RADIUS] = slot(&ellipseMinor);
    table.slot[DCM_G_TRANSFORM_BIAS] = slot(&transformBias);
    table.slot[DCM_DIMENSION_TYPE] = slot(&dimensionType);
    table.slot[DCM_DIMENSION_VALUE] = slot(&dimensionValue);
    table.slot[DCM_DIMENSION_POINT] = slot(&dimensionPoint);
    table.slot[DCM_DIRECTED_DISTANCE] = slot(&directedDistance);
    table.slot[DCM_EQUAL_DERIVATIVE_ALIGNMENT] = slot(&equalDerivativeAlignment);
    table.slot[DCM_TANGENT_ALIGNMENT] = slot(&tangentAlignment);
    table.slot[DCM_TRANSFORM] = slot(&transform);
    table.slot[DCM_SET_RADIUS] = slot(&setRadius);
    table.slot[DCM_SET_MAJOR_RADIUS] = slot(&setMajorRadius);
    table.slot[DCM_SET_MINOR_RADIUS] = slot(&setMinorRadius);
    table.slot[DCM_DIMENSION_PARAMETER] = slot(&dimensionParameter);
    table.slot[DCM_DIMENSION_PARAMETER_UPDATE] = slot(&dimensionParameterUpdate);
    table.slot[DCM_ELLIPSE_DIMENSION_PARAMETER] = slot(&ellipseDimensionParameter);
    table.slot[DCM_SPLINE_CHANGED] = slot(&splineChanged);
    table.slot[DCM_ABORT] = slot(&neverAbort);
    // The callbacks are in place before the system is returned, because the kit reads the data of
    // added nodes through them.
    DCM_register_frustum_functions(system, &table);
    return system;
}

} // namespace kodb::constraints

using namespace kodb::constraints;

namespace {

// The conversion to the base class happens here, before the type is lost. A derived pointer passed
// straight as void* could hold another address than nodeOf expects when it casts back.
void* app(KoImpConstraintGroupNode* node)
{
    return node;
}

} // namespace

DCM_dimension_system* KoDbImpAssoc2dConstraintGroup::getDimensionSystem()
{
    if (system == nullptr)
        regenDimensionSystem();
    return system;
}

void KoDbImpAssoc2dConstraintGroup::dropDimensionSystem()
{
    if (system != nullptr)
        DCM_delete_dimension_system(system);
    system = nullptr;
    // The handles point into the deleted system. Clearing them also keeps the null tests elsewhere
    // meaningful, since a null handle is how the code knows that a node is not in the kit.
    for (const auto& [id, n] : nodes) {
        if (auto* g = dynamic_cast<KoImpConstrainedGeometry*>(n->imp()))
            g->kitGeometry = nullptr;
        else if (auto* c = dynamic_cast<KoImpGeomConstraint*>(n->imp()))
            c->kitDim = nullptr;
        else if (auto* p = dynamic_cast<KoImpHelpParameter*>(n->imp()))
            p->kitParameter = nullptr;
    }
}

void KoDbImpAssoc2dConstraintGroup::regenDimensionSystem()
{
    dropDimensionSystem();
    system = makeDimensionSystem();
    std::vector<KoImpConstrainedGeometry*> geometries;
    std::vector<KoImpGeomConstraint*> constraints;
    // Constraints that make two help parameters equal are kept apart. They join parameter nodes,
    // and those exist only after the ordinary constraints have been added.
    std::vector<KoImpGeomConstraint*> equalParameters;
    std::vector<KoImpHelpParameter*> parameters;
    for (const auto& [id, n] : nodes) {
        KoImpConstraintGroupNode* imp = n->imp();
        if (auto* g = dynamic_cast<KoImpConstrainedGeometry*>(imp))
            geometries.push_back(g);
        else if (auto* c = dynamic_cast<KoImpGeomConstraint*>(imp))
            (c->is<KoEqualHelpParameterConstraint>() ? equalParameters : constraints).push_back(c);
        else if (auto* p = dynamic_cast<KoImpHelpParameter*>(imp))
            parameters.push_back(p);
    }
    // Members are gathered here and moved later, because a member may have a lower id than its
    // rigid set and so be added before the set has a handle.
    std::vector<KoImpConstrainedGeometry*> inSets;
    for (KoImpConstrainedGeometry* g : geometries) {
        // A spline is described by the handles of its define points, so it has to wait until this
        // pass has added the points.
        if (dynamic_cast<KoImpConstrainedSpline*>(g) != nullptr)
            continue;
        g->kitGeometry = DCM_add_g(system, app(g));
        if (g->owningRigidSet != 0)
            inSets.push_back(g);
        if (g->kitGeometry != nullptr && dynamic_cast<KoImpConstrainedRigidSet*>(g) == nullptr && g->isReadOnly())
            DCM_fix(system, g->kitGeometry);
    }
    for (KoImpConstrainedGeometry* g : geometries)
        if (auto* s = dynamic_cast<KoImpConstrainedSpline*>(g)) {
            (void)addSplineToKit(s);
            if (s->owningRigidSet != 0)
                inSets.push_back(s);
            if (s->kitGeometry != nullptr && s->isReadOnly())
                DCM_fix(system, s->kitGeometry);
        }
    // Splines are in the kit by now, so they can join their sets as well. A member whose own
    // handle or whose set's handle is missing stays outside the set.
    for (KoImpConstrainedGeometry* g : inSets) {
        auto* set = dynamic_cast<KoImpConstrainedRigidSet*>(node(g->owningRigidSet));
        if (set != nullptr && set->kitGeometry != nullptr && g->kitGeometry != nullptr)
            DCM_move_to_set(system, g->kitGeometry, set->kitGeometry);
    }
    for (KoImpGeomConstraint* c : constraints) {
        // A composite has no dimension of its own here. The constraints it owns are nodes of the
        // group and are added by themselves.
        if (dynamic_cast<KoImpCompositeConstraint*>(c) != nullptr)
            continue;
        // Four is the largest number of geometries that addDimensionToKit can pass to the kit, and
        // the returned count picks the call.
        DCM_g_node* handles[4] = {};
        const int count = c->getKitGeometryNodes(handles, {});
        (void)addDimensionToKit(count, c, handles);
    }
    // A parameter node needs the handles of both its curve and its constraint, which is why this
    // pass follows the constraints. If either is missing, the parameter keeps a null handle.
    for (KoImpHelpParameter* p : parameters) {
        KoImpConstrainedGeometry* g = p->geometry();
        KoImpGeomConstraint* c = p->constraint();
        if (g == nullptr || c == nullptr || g->kitGeometry == nullptr || c->kitDimension() == nullptr)
            continue;
        p->kitParameter = DCM_parameter_node(system, app(p), g->kitGeometry, c->kitDimension());
        if (p->kitParameter != nullptr && p->fixed)
            DCM_fix_p(system, p->kitParameter);
    }
    for (KoImpGeomConstraint* c : equalParameters) {
        const auto list = c->connectedOf<KoImpHelpParameter>();
        // Both parameters must have made it into the kit; otherwise the constraint stays without a
        // dimension and solutionStatus passes over it.
        if (list.size() == 2 && list[0]->kitParameter != nullptr && list[1]->kitParameter != nullptr)
            c->setKitDimension(DCM_add_dp(system, app(c), list[0]->kitParameter, list[1]->kitParameter));
    }
}

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::addDimensionToKit(int count, KoImpGeomConstraint* constraint,
                                                                   DCM_g_node* const* handles)
{
    if (constraint == nullptr || system == nullptr)
        return Tarn::eNotApplicable;
    // A fixed constraint leaves no dimension behind: it only fixes its geometry. Its success
    // therefore cannot be read from kitDimension and is judged by the count at the end.
    const bool fixed = constraint->is<KoFixedConstraint>();
    switch (count) {
    case 1:
        // The kit makes a radius node here, which is turned into a dimension handle so that all
        // constraints store the same type. constraintStatus converts it back before asking for its
        // status. A single geometry with some other constraint adds nothing.
        if (constraint->is<KoRadiusDiameterConstraint>())
            constraint->setKitDimension(DCM_dimension_of_radius(DCM_add_r(system, app(constraint), handles[0])));
        else if (fixed)
            DCM_fix(system, handles[0]);
        break;
    case 2: constraint->setKitDimension(DCM_add_d(system, app(constraint), handles[0], handles[1])); break;
    case 3: constraint->setKitDimension(DCM_add_d3(system, app(constraint), handles[0], handles[1], handles[2])); break;
    case 4:
        constraint->setKitDimension(
            DCM_add_d4(system, app(constraint), handles[0], handles[1], handles[2], handles[3]));
        break;
    default: break;
    }
    if (fixed)
        return count == 1 ? Tarn::eOk : Tarn::eNotApplicable;
    return constraint->kitDimension() != nullptr ? Tarn::eOk : Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::addSplineToKit(KoImpConstrainedSpline* spline)
{
    if (spline == nullptr)
        return Tarn::eInvalidInput;
    if (system == nullptr || !spline->spline.isValid())
        return Tarn::eNotApplicable;
    std::vector<KoImpConstrainedImplicitPoint*> points;
    spline->getConstrainedImplicitPoints(points);
    int degree = 0;
    bool rational = false;
    bool periodic = false;
    KoGeKnotVector knots;
    KoGePoint3dArray controlPoints;
    KoGeDoubleArray weights;
    spline->spline.getDefinitionData(degree, rational, periodic, knots, controlPoints, weights);
    knots.setTolerance(1e-9);
    std::vector<DCM_g_node*> handles;
    for (KoImpConstrainedImplicitPoint* p : points) {
        // One point that is not in the kit is enough to give up, since the control points must be
        // complete and in order.
        if (p->kitGeometry == nullptr)
            return Tarn::eNotApplicable;
        handles.push_back(p->kitGeometry);
    }
    // A closed curve's last control point repeats its first, which its define point stands for.
    if (static_cast<int>(handles.size()) + 1 == controlPoints.length() && !handles.empty())
        handles.push_back(handles.front());
    // A closed curve with five control points has four define points a, b, c, d. The first handle
    // is appended, giving a, b, c, d, a, and the counts agree. With three define points the list
    // would reach four and the spline is refused.
    if (static_cast<int>(handles.size()) != controlPoints.length())
        return Tarn::eNotApplicable;
    std::vector<double> knotValues(knots.asArrayPtr(), knots.asArrayPtr() + knots.length());
    std::vector<double> weightValues;
    // The loop does nothing for a non-rational curve. A weight missing from the curve's data
    // counts as 1.0, which is neutral.
    for (int i = 0; rational && i < static_cast<int>(handles.size()); ++i)
        weightValues.push_back(i < weights.length() ? weights[i] : 1.0);
    DCM_bs_data data;
    data.data_mask = rational ? 3015 : 967;
    data.rigidity = DCM_BS_RIGIDITY_FLEXIBLE;
    data.periodicity = periodic ? DCM_BS_PERIODICITY_PER : DCM_BS_PERIODICITY_NON_PER;
    data.rationality = rational ? DCM_BS_RATIONALITY_RAT : DCM_BS_RATIONALITY_NON_RAT;
    data.degree = degree;
    data.cp_n = static_cast<int>(handles.size());
    // The data block only points into the local vectors. They must not be changed or resized
    // between here and the call that reads them.
    data.cp_g_nodes = handles.data();
    data.knot_vector = knotValues.data();
    data.cp_weights = rational ? weightValues.data() : nullptr;
    spline->kitGeometry = DCM_add_spline_g(system, app(spline), &data);
    return spline->kitGeometry != nullptr ? Tarn::eOk : Tarn::eNotApplicable;
}
