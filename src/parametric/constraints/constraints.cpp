/*
 * Implements the public constraint classes as thin fronts over their KoImp objects, and gives
 * those objects their dimension types, values, kit nodes and satisfaction tests. A public
 * constructor picks the implementation class, and the getters cast back to it unchecked, so that
 * pairing must hold. For the solver a constraint supplies type, value and handles; isSatisfied()
 * instead measures the connected geometry and shares kitValue() with the solver path. Both start
 * from geometriesOr(). The angle multiplier is state shared by all angle constraints.
 */
#include "parametric/constraints/group_imp.h"

#include <kodb/runtime/classes/rx_registration.h>

#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/geometry/curves/curve_curve_int3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>

#include "parametric/constraints/solver/kit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// The second argument is the parent class, and the is<>() tests below rest on these run-time
// classes: KoColinearConstraint, KoPointCoincidenceConstraint and KoPointCurveConstraint share one
// implementation class and are told apart by this alone.
KORX_NO_CONS_DEFINE_MEMBERS(KoGeomConstraint, KoConstraintGroupNode)
KORX_NO_CONS_DEFINE_MEMBERS(KoExplicitConstraint, KoGeomConstraint)
KORX_NO_CONS_DEFINE_MEMBERS(KoCompositeConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoDistanceConstraint, KoExplicitConstraint)
KORX_CONS_DEFINE_MEMBERS(KoAngleConstraint, KoExplicitConstraint)
KORX_CONS_DEFINE_MEMBERS(KoRadiusDiameterConstraint, KoExplicitConstraint)
KORX_CONS_DEFINE_MEMBERS(KoG2SmoothConstraint, KoCompositeConstraint)
KORX_CONS_DEFINE_MEMBERS(KoParallelConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoHorizontalConstraint, KoParallelConstraint)
KORX_CONS_DEFINE_MEMBERS(KoVerticalConstraint, KoParallelConstraint)
KORX_CONS_DEFINE_MEMBERS(KoPerpendicularConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoNormalConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoColinearConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoPointCoincidenceConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoPointCurveConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoConcentricConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoCenterPointConstraint, KoConcentricConstraint)
KORX_CONS_DEFINE_MEMBERS(KoTangentConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoEqualRadiusConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoEqualLengthConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoEqualCurvatureConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoSymmetricConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoMidPointConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoFixedConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoEqualHelpParameterConstraint, KoGeomConstraint)
KORX_CONS_DEFINE_MEMBERS(KoHelpParameter, KoConstraintGroupNode)

namespace {

// Thread rule: the angle multiplier is set by the host between evaluations, on the thread that evaluates.
double gAngleMultiplier = std::numbers::pi / 180.0;

// An unchecked cast: Imp must be the class that the public constructor passed to setImp, or a base
// of it. Any other class is undefined behaviour, not a null result.
template <typename Imp>
Imp* impAs(const KoConstraintGroupNode* node)
{
    return static_cast<Imp*>(node->imp());
}

// Read from the global tolerance on each call, so a change there takes effect at once. Besides
// lengths it serves here for angles in radians and for curvatures.
double pointTolerance()
{
    return KoGeContext::gTol.equalPoint();
}

/// An angle reduced into [0, 2 pi).
double reduced(double a)
{
    const double turn = 2 * std::numbers::pi;
    if (a >= 0 && a <= turn)
        return a; // a full turn is kept as given: only what lies outside is brought into it
    // fmod keeps the sign of its first argument: -pi/2 stays -pi/2 and becomes 3 pi/2 once a turn
    // is added, while 5 pi/2 becomes pi/2.
    double r = std::fmod(a, turn);
    if (r < 0)
        r += turn;
    // A tiny negative remainder plus a turn can round to a full turn; 0 is returned then.
    return r >= turn ? 0.0 : r;
}

/// Whether two angles are the same modulo a full turn.
bool sameAngle(double a, double b)
{
    // Equal angles can leave a difference just above 0 or just below a full turn, so both ends
    // count. For -pi/2 against 3 pi/2 the difference is -2 pi, which reduces to 0.
    const double d = reduced(a - b);
    return d < pointTolerance() || 2 * std::numbers::pi - d < pointTolerance();
}

// Anything that is no point gives the origin, with no sign of it, so callers check the type first.
KoGePoint3d pointOf(const KoImpConstrainedGeometry* g)
{
    const auto* p = dynamic_cast<const KoImpConstrainedPoint*>(g);
    return p != nullptr ? p->point() : KoGePoint3d::kOrigin;
}

const KoImpConstrainedLine* lineOf(const KoImpConstrainedGeometry* g)
{
    return dynamic_cast<const KoImpConstrainedLine*>(g);
}

// Keeps just a point and a direction, so a bounded line is tested as the endless line it lies on.
KoGeLine3d geLine(const KoImpConstrainedLine* l)
{
    return KoGeLine3d(l->pointOnLine(), l->direction());
}

/// The curve in the geometry library's terms, for the intersection and evaluation tests.
std::unique_ptr<KoGeCurve3d> geCurveOf(const KoImpConstrainedGeometry* g)
{
    // Circles and ellipses are built as full curves, with no end angles. A point, or any kind not
    // listed, falls through to null.
    if (const auto* l = dynamic_cast<const KoImpConstrainedLine*>(g))
        return std::make_unique<KoGeLine3d>(geLine(l));
    if (const auto* c = dynamic_cast<const KoImpConstrainedCircle*>(g))
        return std::make_unique<KoGeCircArc3d>(c->circle.center(), c->circle.normal(), c->circle.radius());
    if (const auto* e = dynamic_cast<const KoImpConstrainedEllipse*>(g))
        return std::make_unique<KoGeEllipArc3d>(e->fullEllipse());
    if (const auto* s = dynamic_cast<const KoImpConstrainedSpline*>(g))
        return std::make_unique<KoGeNurbCurve3d>(s->spline);
    return nullptr;
}

KoGePoint3d reflect(const KoGePoint3d& q, const KoGeLine3d& axis)
{
    // 2 (w.d) d - w keeps the part of w along the axis and turns round the part across it. With
    // the x axis and q = (3, 2), w is (3, 2), twice its part along the axis is (6, 0), and the
    // result is (3, -2). d must have unit length, since it enters the product twice.
    KoGeVector3d d = axis.direction();
    d.normalize();
    const KoGeVector3d w = q - axis.pointOnLine();
    const KoGeVector3d r = d * (2 * w.dotProduct(d)) - w;
    return axis.pointOnLine() + r;
}

// As reflect(), but without a base point, since a direction has no position.
KoGeVector3d reflectDirection(const KoGeVector3d& v, const KoGeLine3d& axis)
{
    KoGeVector3d d = axis.direction();
    d.normalize();
    return d * (2 * v.dotProduct(d)) - v;
}

/// Where a spline's help parameter puts the joint: the start of its range for the start value, else its end.
double splineJointParameter(const KoImpConstrainedSpline* spline, double value)
{
    // The match with the start is exact. Any other value, even one inside the range, gives the
    // end: on a range of 0 to 5, 0 gives 0 and 2 gives 5.
    KoGeInterval range;
    spline->spline.getInterval(range);
    return value == range.lowerBound() ? range.lowerBound() : range.upperBound();
}

// Gives the joint point, the first derivative there and, if asked, the signed curvature. Use the
// outputs only after true, since the point is written before the later checks can fail. The spline
// needs a help parameter on this same constraint.
bool splineJoint(const KoImpGeomConstraint& c, const KoImpConstrainedSpline* spline, KoGePoint3d& point,
                 KoGeVector3d& derivative, double* curvature = nullptr)
{
    const KoImpHelpParameter* p = c.connectedHelpParameterFor(spline);
    if (p == nullptr || !spline->spline.isValid())
        return false;
    KoGeVector3dArray d;
    point = spline->spline.evalPoint(splineJointParameter(spline, p->value), 2, d);
    if (d.length() < 2)
        return false;
    derivative = d[0];
    if (curvature != nullptr) {
        // Curvature in the xy plane is the z of the cross product of both derivatives over the
        // cube of the first one's length. With (2, 0) and (0, 4) the product is 8 and the cube 8,
        // so the curvature is 1. A zero first derivative would divide by zero.
        const double n = d[0].length();
        if (n == 0.0)
            return false;
        *curvature = d[0].crossProduct(d[1]).z / (n * n * n);
    }
    return true;
}

/// The tangent direction of a non-spline curve at a point on it.
KoGeVector3d tangentAt(const KoImpConstrainedGeometry* g, const KoGePoint3d& p)
{
    if (const auto* l = lineOf(g))
        return l->direction();
    if (const auto* c = dynamic_cast<const KoImpConstrainedCircle*>(g)) {
        // Turns the radius by a quarter turn: about the centre (0, 0), the point (2, 0) gives (0,
        // 2). The result is not a unit vector, which is enough for the parallel test it serves.
        const KoGeVector3d radial = p - c->circle.center();
        return KoGeVector3d(-radial.y, radial.x, 0);
    }
    if (const auto* e = dynamic_cast<const KoImpConstrainedEllipse*>(g)) {
        const KoGeEllipArc3d ellipse = e->fullEllipse();
        // evalPoint is called for its derivative alone, so the point it returns is dropped. The x
        // axis is the answer if no derivative comes back.
        KoGeVector3dArray d;
        (void)ellipse.evalPoint(ellipse.paramOf(p), 1, d);
        return d.length() > 0 ? d[0] : KoGeVector3d::kXAxis;
    }
    return KoGeVector3d::kXAxis;
}

// -1 covers both a geometry that is no curve and a failed intersection, so neither passes for the
// 0 of two curves that do not meet.
int intersectionCount(const KoImpConstrainedGeometry* a, const KoImpConstrainedGeometry* b)
{
    std::unique_ptr<KoGeCurve3d> ca = geCurveOf(a);
    std::unique_ptr<KoGeCurve3d> cb = geCurveOf(b);
    if (!ca || !cb)
        return -1;
    KoGeCurveCurveInt3d intersection(*ca, *cb);
    return intersection.status() == Tarn::eOk ? intersection.numIntPoints() : -1;
}

} // namespace

// Public classes

Tarn::ErrorStatus KoGeomConstraint::getConnectedGeometries(KoArray<KoConstrainedGeometry*>& geometries) const
{
    // Gathered in a local list first, so a failure leaves the caller's array as it was. On success
    // the geometries are appended to what the array already holds.
    GeometryList found;
    if (Tarn::ErrorStatus s = impAs<KoImpGeomConstraint>(this)->getConnectedGeometries(found); s != Tarn::eOk)
        return s;
    for (KoImpConstrainedGeometry* g : found)
        geometries.append(KoConstrainedGeometry::cast(g->publicObject));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGeomConstraint::getConnectedHelpParameters(KoArray<KoHelpParameter*>& parameters) const
{
    const auto* imp = impAs<KoImpGeomConstraint>(this);
    // A constraint in no group answers eNotApplicable, while one in a group but without help
    // parameters answers eOk and adds nothing.
    if (imp->owningGroupId.isNull())
        return Tarn::eNotApplicable;
    for (KoImpHelpParameter* p : imp->connectedHelpParameters())
        parameters.append(KoHelpParameter::cast(p->publicObject));
    return Tarn::eOk;
}

KoHelpParameter* KoGeomConstraint::getConnectedHelpParameterFor(const KoConstrainedGeometry* geometry) const
{
    if (geometry == nullptr)
        return nullptr;
    const KoImpHelpParameter* p =
        impAs<KoImpGeomConstraint>(this)->connectedHelpParameterFor(impAs<KoImpConstrainedGeometry>(geometry));
    return p != nullptr ? KoHelpParameter::cast(p->publicObject) : nullptr;
}

KoCompositeConstraint* KoGeomConstraint::getOwningCompositeConstraint() const
{
    const auto* imp = impAs<KoImpGeomConstraint>(this);
    // Id 0 means no composite. An id that resolves to nothing gives null as well, so null does not
    // prove that owningComposite is 0.
    if (imp->owningComposite == 0)
        return nullptr;
    KoImpConstraintGroupNode* composite = imp->lookup(imp->owningComposite);
    return composite != nullptr ? KoCompositeConstraint::cast(composite->publicObject) : nullptr;
}

KoDbObjectId KoExplicitConstraint::valueDependencyId() const
{
    return impAs<KoImpExplicitConstraint>(this)->valueDependency;
}
KoDbObjectId KoExplicitConstraint::dimDependencyId() const
{
    return impAs<KoImpExplicitConstraint>(this)->dimDependency;
}
Tarn::ErrorStatus KoExplicitConstraint::setDimDependencyId(const KoDbObjectId& id)
{
    auto* imp = impAs<KoImpExplicitConstraint>(this);
    imp->recordModification();
    imp->dimDependency = id;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoCompositeConstraint::getOwnedConstraints(KoArray<KoGeomConstraint*>& constraints) const
{
    constraints.removeAll();
    for (KoImpGeomConstraint* c : impAs<KoImpCompositeConstraint>(this)->ownedConstraints())
        constraints.append(KoGeomConstraint::cast(c->publicObject));
    return Tarn::eOk;
}

// Derived classes pass false and set an implementation of their own, so just one is made per
// object.
KoParallelConstraint::KoParallelConstraint(bool createImp)
{
    if (createImp)
        setImp(new KoImpParallelConstraint);
}
KoHorizontalConstraint::KoHorizontalConstraint() : KoParallelConstraint(false)
{
    setImp(new KoImpHorizontalVerticalConstraint);
}
KoVerticalConstraint::KoVerticalConstraint() : KoParallelConstraint(false)
{
    setImp(new KoImpHorizontalVerticalConstraint);
}
KoPerpendicularConstraint::KoPerpendicularConstraint()
{
    setImp(new KoImpPerpendicularConstraint);
}
KoNormalConstraint::KoNormalConstraint()
{
    setImp(new KoImpNormalConstraint);
}
// Shares its implementation class with the two point constraints below; isSatisfied() asks the
// public class which of the three it serves.
KoColinearConstraint::KoColinearConstraint()
{
    setImp(new KoImpCoincidentConstraint);
}
KoPointCoincidenceConstraint::KoPointCoincidenceConstraint()
{
    setImp(new KoImpCoincidentConstraint);
}
KoPointCurveConstraint::KoPointCurveConstraint()
{
    setImp(new KoImpCoincidentConstraint);
}
KoConcentricConstraint::KoConcentricConstraint()
{
    setImp(new KoImpConcentricConstraint);
}
// Keeps the KoImpConcentricConstraint set by the base constructor; isSatisfied() recognizes this
// kind by its run-time class.
KoCenterPointConstraint::KoCenterPointConstraint() = default;
KoTangentConstraint::KoTangentConstraint()
{
    setImp(new KoImpTangentConstraint);
}
KoEqualRadiusConstraint::KoEqualRadiusConstraint()
{
    setImp(new KoImpEqualRadiusConstraint);
}
KoEqualLengthConstraint::KoEqualLengthConstraint()
{
    setImp(new KoImpEqualLengthConstraint);
}
KoEqualCurvatureConstraint::KoEqualCurvatureConstraint()
{
    setImp(new KoImpEqualCurvatureConstraint);
}
KoSymmetricConstraint::KoSymmetricConstraint()
{
    setImp(new KoImpSymmetricConstraint);
}
KoMidPointConstraint::KoMidPointConstraint()
{
    setImp(new KoImpMidPointConstraint);
}
KoFixedConstraint::KoFixedConstraint()
{
    setImp(new KoImpFixedConstraint);
}
KoG2SmoothConstraint::KoG2SmoothConstraint()
{
    setImp(new KoImpG2SmoothConstraint);
}
KoEqualHelpParameterConstraint::KoEqualHelpParameterConstraint()
{
    setImp(new KoImpEqualHelpParameterConstraint);
}

Tarn::ErrorStatus KoEqualHelpParameterConstraint::getEqualHelpParameters(KoHelpParameter*& first,
                                                                         KoHelpParameter*& second) const
{
    // Nulled first, so that a refusal leaves both results null. The constraint must be connected
    // to exactly two nodes, both help parameters, which come back in the order of connection.
    first = second = nullptr;
    const auto* imp = impAs<KoImpGeomConstraint>(this);
    if (imp->connected.size() != 2)
        return Tarn::eNotApplicable;
    auto* a = dynamic_cast<KoImpHelpParameter*>(imp->lookup(imp->connected[0]));
    auto* b = dynamic_cast<KoImpHelpParameter*>(imp->lookup(imp->connected[1]));
    if (a == nullptr || b == nullptr)
        return Tarn::eNotApplicable;
    first = KoHelpParameter::cast(a->publicObject);
    second = KoHelpParameter::cast(b->publicObject);
    return Tarn::eOk;
}

KoDistanceConstraint::KoDistanceConstraint()
{
    setImp(new KoImpDistanceConstraint);
}
KoDistanceConstraint::KoDistanceConstraint(const KoGeVector3d& direction)
{
    auto* imp = new KoImpDistanceConstraint;
    imp->directionType = kAlongVector;
    imp->directionVector = direction;
    setImp(imp);
}
KoDistanceConstraint::KoDistanceConstraint(std::uint32_t constrainedLineId, DirectionType type)
{
    auto* imp = new KoImpDistanceConstraint;
    imp->directionType = type;
    imp->lineId = constrainedLineId;
    setImp(imp);
}
KoDistanceConstraint::DirectionType KoDistanceConstraint::directionType() const
{
    return static_cast<DirectionType>(impAs<KoImpDistanceConstraint>(this)->directionType);
}
KoGeVector3d KoDistanceConstraint::direction() const
{
    return impAs<KoImpDistanceConstraint>(this)->directionVector;
}
std::uint32_t KoDistanceConstraint::constrainedLineId() const
{
    return impAs<KoImpDistanceConstraint>(this)->lineId;
}

KoAngleConstraint::KoAngleConstraint()
{
    setImp(new KoImpAngleConstraint);
}
KoAngleConstraint::KoAngleConstraint(SectorType sectorType)
{
    auto* imp = new KoImpAngleConstraint;
    imp->sector = sectorType;
    setImp(imp);
}
KoAngleConstraint::SectorType KoAngleConstraint::sectorType() const
{
    return static_cast<SectorType>(impAs<KoImpAngleConstraint>(this)->sector);
}
double KoAngleConstraint::angleMultiplier()
{
    return gAngleMultiplier;
}
// kitValue() reads the multiplier afresh, so a change alters what stored values mean at once, for
// all angle constraints. The start value pi/180 takes values as degrees; 1 would take them as
// radians.
void KoAngleConstraint::setAngleMultiplier(double multiplier)
{
    gAngleMultiplier = multiplier;
}

KoRadiusDiameterConstraint::KoRadiusDiameterConstraint()
{
    setImp(new KoImpRadiusDiameterConstraint);
}
KoRadiusDiameterConstraint::KoRadiusDiameterConstraint(RadiusDiameterConstrType type)
{
    auto* imp = new KoImpRadiusDiameterConstraint;
    imp->kind = type;
    setImp(imp);
}
KoRadiusDiameterConstraint::RadiusDiameterConstrType KoRadiusDiameterConstraint::constrType() const
{
    return static_cast<RadiusDiameterConstrType>(impAs<KoImpRadiusDiameterConstraint>(this)->kind);
}

KoHelpParameter::KoHelpParameter()
{
    setImp(new KoImpHelpParameter);
}
double KoHelpParameter::getValue() const
{
    return impAs<KoImpHelpParameter>(this)->value;
}
Tarn::ErrorStatus KoHelpParameter::getConnectedGeometry(KoConstrainedGeometry*& geometry) const
{
    // eOk comes back even when no geometry is connected, so the caller must test the pointer.
    KoImpConstrainedGeometry* g = impAs<KoImpHelpParameter>(this)->geometry();
    geometry = g != nullptr ? KoConstrainedGeometry::cast(g->publicObject) : nullptr;
    return Tarn::eOk;
}
Tarn::ErrorStatus KoHelpParameter::getConnectedConstraint(KoGeomConstraint*& constraint) const
{
    KoImpGeomConstraint* c = impAs<KoImpHelpParameter>(this)->constraint();
    constraint = c != nullptr ? KoGeomConstraint::cast(c->publicObject) : nullptr;
    return Tarn::eOk;
}
Tarn::ErrorStatus
KoHelpParameter::getConnectedEqualparamConstraints(KoArray<KoEqualHelpParameterConstraint*>& constraints) const
{
    constraints.removeAll();
    for (KoImpGeomConstraint* c : impAs<KoImpHelpParameter>(this)->connectedOf<KoImpGeomConstraint>())
        if (auto* equal = KoEqualHelpParameterConstraint::cast(c->publicObject))
            constraints.append(equal);
    return Tarn::eOk;
}

KoImpConstrainedGeometry* KoImpHelpParameter::geometry() const
{
    const auto list = connectedOf<KoImpConstrainedGeometry>();
    return list.empty() ? nullptr : list.front();
}

KoImpGeomConstraint* KoImpHelpParameter::constraint() const
{
    // Equal-parameter constraints tie help parameters to one another, so they are passed over to
    // find the constraint that this parameter serves.
    for (KoImpGeomConstraint* c : connectedOf<KoImpGeomConstraint>())
        if (!c->is<KoEqualHelpParameterConstraint>())
            return c;
    return nullptr;
}

// The base of the implementations

GeometryList KoImpGeomConstraint::geometriesOr(const GeometryList& given) const
{
    // An empty list means "use what is connected", which is why the isSatisfied() tests pass {}.
    // The call below is virtual, so a kind that defines its connected geometries in its own way is
    // served too.
    if (!given.empty())
        return given;
    GeometryList connectedGeometries;
    (void)getConnectedGeometries(connectedGeometries);
    return connectedGeometries;
}

Tarn::ErrorStatus KoImpGeomConstraint::getConnectedGeometries(GeometryList& out) const
{
    for (KoImpConstrainedGeometry* g : connectedOf<KoImpConstrainedGeometry>())
        out.push_back(g);
    return Tarn::eOk;
}

std::vector<KoImpHelpParameter*> KoImpGeomConstraint::connectedHelpParameters() const
{
    return connectedOf<KoImpHelpParameter>();
}

KoImpHelpParameter* KoImpGeomConstraint::connectedHelpParameterFor(const KoImpConstrainedGeometry* geometry) const
{
    if (geometry == nullptr)
        return nullptr;
    // Matches on the geometry that the parameter itself names, so a parameter must be tied to both
    // this constraint and the curve; the first match wins.
    for (KoImpHelpParameter* p : connectedHelpParameters())
        if (p->geometry() == geometry)
            return p;
    return nullptr;
}

Tarn::ErrorStatus KoImpGeomConstraint::addHelpParameters(KoDbImpAssoc2dConstraintGroup* group,
                                                         const std::vector<double>*, const GeometryList*)
{
    // Refused without a group open for write, for a constraint that has no node id yet, and for
    // one owned by a composite.
    if (group == nullptr || !group->isWriteEnabled() || nodeId == 0 || owningComposite != 0)
        return Tarn::eNotApplicable;
    // A help parameter already connected refuses the call, so a second run does not add another
    // set.
    return connectedHelpParameters().empty() ? Tarn::eOk : Tarn::eNotApplicable;
}

int KoImpGeomConstraint::getKitGeometryNodes(DCM_g_node* nodes[4], const GeometryList& geometries) const
{
    const GeometryList list = geometriesOr(geometries);
    // nodes has room for four handles, so a longer list is refused before anything is written.
    if (list.empty() || list.size() > 4)
        return 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // One missing handle refuses the whole set. Handles before it are already in the array, so
        // callers must go by the returned count.
        if (list[i] == nullptr || list[i]->kitGeometry == nullptr)
            return 0;
        nodes[i] = list[i]->kitGeometry;
    }
    return static_cast<int>(list.size());
}

int KoImpGeomConstraint::checkWithKit(KoDbImpAssoc2dConstraintGroup*, const GeometryList&)
{
    return DCM_CHECK_POSSIBLE;
}

Tarn::ErrorStatus KoImpGeomConstraint::addOwnedConstraints(KoDbImpAssoc2dConstraintGroup*, const GeometryList&)
{
    return Tarn::eNotApplicable;
}

double KoImpExplicitConstraint::dependencyValue() const
{
    // A dependency that cannot be opened, a failed read and a value of another type all give 0,
    // which callers cannot tell from a real 0.
    KoDbObjectPointer<KoDbAssocValueDependency> dependency(valueDependency, KoDb::kForRead);
    if (dependency.status() != Tarn::eOk)
        return 0.0;
    KoDbEvalVariant value;
    if (dependency->getDependentOnObjectValue(value) != Tarn::eOk)
        return 0.0;
    // The cases are the group codes for a real, a 16-bit and a 32-bit integer. Both integer kinds
    // widen to double without loss.
    switch (value.type()) {
    case 40: return value.real();
    case 70: return value.payload().rint;
    case 90: return value.int32();
    default: return 0.0;
    }
}

double KoImpExplicitConstraint::kitValue() const
{
    return dependencyValue();
}

std::vector<KoImpGeomConstraint*> KoImpCompositeConstraint::ownedConstraints() const
{
    std::vector<KoImpGeomConstraint*> result;
    // An id that resolves to nothing, or to another kind of node, is skipped, so the result can be
    // shorter than the id list.
    for (const std::uint32_t id : owned)
        if (auto* c = dynamic_cast<KoImpGeomConstraint*>(lookup(id)))
            result.push_back(c);
    return result;
}

// Kit dimension types

int KoImpDistanceConstraint::kitDimensionType() const
{
    return DCM_DISTANCE;
}
int KoImpAngleConstraint::kitDimensionType() const
{
    return DCM_ANGLE;
}
int KoImpRadiusDiameterConstraint::kitDimensionType() const
{
    // A diameter falls to the default together with a radius, since kitValue() halves it before
    // the kit sees it.
    switch (kind) {
    case KoRadiusDiameterConstraint::kEllipseMinorRadius: return DCM_MINOR_RADIUS;
    case KoRadiusDiameterConstraint::kEllipseMajorRadius: return DCM_MAJOR_RADIUS;
    default: return DCM_RADIUS;
    }
}
// Horizontal and vertical constraints inherit this answer and pair their line with a datum line.
int KoImpParallelConstraint::kitDimensionType() const
{
    return DCM_PARALLEL;
}
int KoImpPerpendicularConstraint::kitDimensionType() const
{
    return DCM_PERPENDICULAR;
}
int KoImpNormalConstraint::kitDimensionType() const
{
    return DCM_NORMAL;
}
int KoImpCoincidentConstraint::kitDimensionType() const
{
    return DCM_COINCIDENT;
}
int KoImpConcentricConstraint::kitDimensionType() const
{
    return DCM_CONCENTRIC;
}
int KoImpTangentConstraint::kitDimensionType() const
{
    return DCM_TANGENT;
}
int KoImpEqualRadiusConstraint::kitDimensionType() const
{
    return DCM_EQUAL_RADIUS;
}
// Equal lengths go to the kit as two equal point distances, which is why getKitGeometryNodes gives
// four end points.
int KoImpEqualLengthConstraint::kitDimensionType() const
{
    return DCM_EQUAL_DISTANCE;
}
int KoImpEqualCurvatureConstraint::kitDimensionType() const
{
    return DCM_EQUAL_CURVATURE;
}
int KoImpSymmetricConstraint::kitDimensionType() const
{
    return DCM_SYMMETRIC;
}
int KoImpMidPointConstraint::kitDimensionType() const
{
    return DCM_MIDPOINT;
}
int KoImpEqualHelpParameterConstraint::kitDimensionType() const
{
    return DCM_EQUAL_PARAMETER;
}

// Kit values

double KoImpAngleConstraint::kitValue() const
{
    // A remainder, not a loop: a huge value ends at once; the result lies in [0, 2 pi].
    const double a = reduced(dependencyValue() * gAngleMultiplier);
    // With 30 degrees, a is pi/6, and the cases give 5 pi/6, 11 pi/6 and 7 pi/6 in the order
    // written. Each is reduced again, since pi - a is negative past a half turn and a + pi can
    // exceed a full one.
    switch (sector) {
    case KoAngleConstraint::kOppositeDirectionClockwise: return reduced(std::numbers::pi - a);
    case KoAngleConstraint::kSameDirectionClockwise: return reduced(2 * std::numbers::pi - a);
    case KoAngleConstraint::kOppositeDirectionCounterClockwise: return reduced(a + std::numbers::pi);
    default: return a;
    }
}

double KoImpRadiusDiameterConstraint::kitValue() const
{
    // A diameter of 10 gives 5, in line with the DCM_RADIUS type and the radius that isSatisfied()
    // measures.
    const double v = dependencyValue();
    return kind == KoRadiusDiameterConstraint::kDiameter ? v / 2 : v;
}

DCM_g_node* KoImpDistanceConstraint::lineKitGeometry() const
{
    // Null stands alike for an id without a node, a node that is no line and a line that has no
    // kit handle.
    const auto* line = dynamic_cast<const KoImpConstrainedLine*>(lookup(lineId));
    return line != nullptr ? line->kitGeometry : nullptr;
}

// Kit nodes of the kinds that join other geometry than their own

int KoImpHorizontalVerticalConstraint::getKitGeometryNodes(DCM_g_node* nodes[4], const GeometryList& geometries) const
{
    const GeometryList list = geometriesOr(geometries);
    const auto* datum = dynamic_cast<const KoImpConstrainedDatumLine*>(lookup(datumLineId));
    if (list.empty() || list.size() > 2 || datum == nullptr)
        return 0;
    // The datum line takes the first place and the constrained line the second; both must be found
    // for a count of 2. The array is written even when the answer is 0.
    nodes[0] = datum->kitGeometry;
    nodes[1] = nullptr;
    if (list.size() == 1) {
        if (lineOf(list[0]) != nullptr)
            nodes[1] = list[0]->kitGeometry;
    } else {
        auto* a = dynamic_cast<KoImpConstrainedPoint*>(list[0]);
        auto* b = dynamic_cast<KoImpConstrainedPoint*>(list[1]);
        auto* ia = dynamic_cast<KoImpConstrainedImplicitPoint*>(list[0]);
        auto* ib = dynamic_cast<KoImpConstrainedImplicitPoint*>(list[1]);
        // Two end points of one bounded line use that line itself. Equal curve ids are not enough,
        // as the curve may be of another kind, with no line to hold parallel. Other pairs ask the
        // group for a line through both points; without a group or such a line the answer is 0.
        if (ia != nullptr && ib != nullptr && ia->curveId == ib->curveId &&
            dynamic_cast<KoImpConstrainedBoundedLine*>(ia->curve()) != nullptr)
            nodes[1] = ia->curve()->kitGeometry;
        else if (a != nullptr && b != nullptr && group != nullptr)
            if (const auto* line = group->findTwoPointsLine(a, b))
                nodes[1] = line->kitGeometry;
    }
    return nodes[0] != nullptr && nodes[1] != nullptr ? 2 : 0;
}

int KoImpMidPointConstraint::getKitGeometryNodes(DCM_g_node* nodes[4], const GeometryList& geometries) const
{
    const GeometryList list = geometriesOr(geometries);
    if (list.size() != 2)
        return 0;
    // The places are start, end and point, so the kit gets this order whichever way the two
    // geometries are connected. Two points leave the first two places null and two curves leave
    // the third, so the check after the loop refuses both pairs.
    DCM_g_node* found[3] = {nullptr, nullptr, nullptr};
    for (KoImpConstrainedGeometry* g : list) {
        if (g == nullptr)
            return 0;
        if (dynamic_cast<KoImpConstrainedPoint*>(g) != nullptr) {
            found[2] = g->kitGeometry;
        } else if (dynamic_cast<KoImpConstrainedBoundedLine*>(g) != nullptr ||
                   dynamic_cast<KoImpConstrainedArc*>(g) != nullptr) {
            const auto* curve = static_cast<KoImpConstrainedCurve*>(g);
            const KoImpConstrainedImplicitPoint* s = curve->implicitPoint(KoConstrainedImplicitPoint::kStartImplicit);
            const KoImpConstrainedImplicitPoint* e = curve->implicitPoint(KoConstrainedImplicitPoint::kEndImplicit);
            found[0] = s != nullptr ? s->kitGeometry : nullptr;
            found[1] = e != nullptr ? e->kitGeometry : nullptr;
        } else {
            return 0;
        }
    }
    if (found[0] == nullptr || found[1] == nullptr || found[2] == nullptr)
        return 0;
    // Copied once all three are known, so a refusal leaves nodes untouched.
    std::copy(found, found + 3, nodes);
    return 3;
}

int KoImpEqualLengthConstraint::getKitGeometryNodes(DCM_g_node* nodes[4], const GeometryList& geometries) const
{
    const GeometryList list = geometriesOr(geometries);
    if (list.size() != 2)
        return 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto* line = dynamic_cast<const KoImpConstrainedBoundedLine*>(list[i]);
        if (line == nullptr)
            return 0;
        const KoImpConstrainedImplicitPoint* s = line->implicitPoint(KoConstrainedImplicitPoint::kStartImplicit);
        const KoImpConstrainedImplicitPoint* e = line->implicitPoint(KoConstrainedImplicitPoint::kEndImplicit);
        if (s == nullptr || e == nullptr || s->kitGeometry == nullptr || e->kitGeometry == nullptr)
            return 0;
        // The first line fills places 0 and 1, the second 2 and 3, so that each pair spans one
        // line. A refusal at the second line comes after the first pair is written.
        nodes[2 * i] = s->kitGeometry;
        nodes[2 * i + 1] = e->kitGeometry;
    }
    return 4;
}

int KoImpFixedConstraint::getKitGeometryNodes(DCM_g_node* nodes[4], const GeometryList& geometries) const
{
    const GeometryList list = geometriesOr(geometries);
    // Narrower than the default, which takes up to four geometries: this kind holds exactly one.
    if (list.size() != 1 || list[0] == nullptr || list[0]->kitGeometry == nullptr)
        return 0;
    nodes[0] = list[0]->kitGeometry;
    return 1;
}

// Satisfaction tests

bool KoImpHorizontalVerticalConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    const auto* datum = dynamic_cast<const KoImpConstrainedDatumLine*>(lookup(datumLineId));
    if (datum == nullptr)
        return false;
    if (list.size() == 1 && lineOf(list[0]) != nullptr)
        return lineOf(list[0])->direction().isParallelTo(datum->direction());
    if (list.size() == 2 && dynamic_cast<KoImpConstrainedPoint*>(list[0]) != nullptr &&
        dynamic_cast<KoImpConstrainedPoint*>(list[1]) != nullptr) {
        // Two equal points have no direction and count as satisfied, so no zero vector decides the
        // parallel test.
        const KoGeVector3d v = pointOf(list[0]) - pointOf(list[1]);
        return v.isZeroLength() || v.isParallelTo(datum->direction());
    }
    return false;
}

bool KoImpParallelConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    return list.size() == 2 && lineOf(list[0]) && lineOf(list[1]) &&
           geLine(lineOf(list[0])).isParallelTo(geLine(lineOf(list[1])));
}

bool KoImpPerpendicularConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    return list.size() == 2 && lineOf(list[0]) && lineOf(list[1]) &&
           geLine(lineOf(list[0])).isPerpendicularTo(geLine(lineOf(list[1])));
}

bool KoImpNormalConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    if (list.size() != 2)
        return false;
    // Line and circle may come in either order. A line meets a circle at a right angle when it
    // runs through the centre, so that is what is tested. Two lines or two circles leave one of
    // the pointers null and fail.
    const KoImpConstrainedLine* line = lineOf(list[0]) ? lineOf(list[0]) : lineOf(list[1]);
    const auto* circle = dynamic_cast<const KoImpConstrainedCircle*>(lineOf(list[0]) ? list[1] : list[0]);
    return line != nullptr && circle != nullptr && geLine(line).isOn(circle->centerPoint());
}

bool KoImpCoincidentConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    if (list.size() != 2)
        return false;
    // The public class picks the test, not the geometry: a point lying on a curve does not satisfy
    // a point coincidence, nor do two lines satisfy a point-curve constraint.
    if (is<KoColinearConstraint>())
        return lineOf(list[0]) && lineOf(list[1]) && geLine(lineOf(list[0])).isColinearTo(geLine(lineOf(list[1])));
    const auto* pa = dynamic_cast<const KoImpConstrainedPoint*>(list[0]);
    const auto* pb = dynamic_cast<const KoImpConstrainedPoint*>(list[1]);
    if (is<KoPointCoincidenceConstraint>())
        return pa != nullptr && pb != nullptr && pa->point().isEqualTo(pb->point());
    const auto* curve = dynamic_cast<const KoImpConstrainedCurve*>(pa != nullptr ? list[1] : list[0]);
    const KoImpConstrainedPoint* point = pa != nullptr ? pa : pb;
    return curve != nullptr && point != nullptr && curve->isPointOn(point->point());
}

bool KoImpConcentricConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    if (list.size() != 2)
        return false;
    // Answers false for anything but a circle or an ellipse, so a line or a spline ends the test.
    auto centre = [](const KoImpConstrainedGeometry* g, KoGePoint3d& c) {
        if (dynamic_cast<const KoImpConstrainedCircle*>(g) != nullptr ||
            dynamic_cast<const KoImpConstrainedEllipse*>(g) != nullptr) {
            c = static_cast<const KoImpConstrainedCurve*>(g)->centerPoint();
            return true;
        }
        return false;
    };
    KoGePoint3d a;
    KoGePoint3d b;
    if (is<KoCenterPointConstraint>()) {
        // The point may be first or second. If neither is one, list[1] is taken and then fails the
        // cast in the return.
        const KoImpConstrainedGeometry* point = dynamic_cast<const KoImpConstrainedPoint*>(list[0]) ? list[0] : list[1];
        const KoImpConstrainedGeometry* curve = point == list[0] ? list[1] : list[0];
        return dynamic_cast<const KoImpConstrainedPoint*>(point) != nullptr && centre(curve, b) &&
               pointOf(point).isEqualTo(b);
    }
    return centre(list[0], a) && centre(list[1], b) && a.isEqualTo(b);
}

bool KoImpTangentConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    // Both geometries must be curves, and a pair of lines is refused before the tests by kind.
    if (list.size() != 2 || dynamic_cast<const KoImpConstrainedCurve*>(list[0]) == nullptr ||
        dynamic_cast<const KoImpConstrainedCurve*>(list[1]) == nullptr || (lineOf(list[0]) && lineOf(list[1])))
        return false;
    const auto* sa = dynamic_cast<const KoImpConstrainedSpline*>(list[0]);
    const auto* sb = dynamic_cast<const KoImpConstrainedSpline*>(list[1]);
    if (sa != nullptr && sb != nullptr) {
        KoGePoint3d pa;
        KoGePoint3d pb;
        KoGeVector3d da;
        KoGeVector3d db;
        // Each spline needs a help parameter of its own; the two joints must be the same point,
        // with parallel derivatives there.
        return splineJoint(*this, sa, pa, da) && splineJoint(*this, sb, pb, db) && pa.isEqualTo(pb) &&
               da.isParallelTo(db);
    }
    if (sa != nullptr || sb != nullptr) {
        // Looks just at the spline end that the help parameter picks: that point must lie on the
        // other curve, and the derivative there must follow the curve's tangent.
        const KoImpConstrainedSpline* spline = sa != nullptr ? sa : sb;
        const KoImpConstrainedGeometry* other = sa != nullptr ? list[1] : list[0];
        KoGePoint3d p;
        KoGeVector3d d;
        return splineJoint(*this, spline, p, d) && static_cast<const KoImpConstrainedCurve*>(other)->isPointOn(p) &&
               d.isParallelTo(tangentAt(other, p));
    }
    const auto* ca = dynamic_cast<const KoImpConstrainedCircle*>(list[0]);
    const auto* cb = dynamic_cast<const KoImpConstrainedCircle*>(list[1]);
    if (ca != nullptr && cb != nullptr) {
        // The centres lie ra + rb apart when the circles touch from outside, and |ra - rb| when
        // one touches the other from within. For radii 3 and 2 the gap must be 5 or 1.
        const double gap = ca->centerPoint().distanceTo(cb->centerPoint());
        const double ra = ca->circle.radius();
        const double rb = cb->circle.radius();
        return std::abs(gap - (ra + rb)) <= pointTolerance() || std::abs(gap - std::abs(ra - rb)) <= pointTolerance();
    }
    if ((ca != nullptr || cb != nullptr) && (lineOf(list[0]) || lineOf(list[1]))) {
        const KoImpConstrainedCircle* circle = ca != nullptr ? ca : cb;
        const KoImpConstrainedLine* line = lineOf(list[0]) ? lineOf(list[0]) : lineOf(list[1]);
        // A line touches a circle when the centre is one radius away from it: radius 2 needs a
        // distance of 2. The line is taken without its ends.
        const double d = geLine(line).distanceTo(circle->centerPoint());
        return std::abs(d - circle->circle.radius()) <= pointTolerance();
    }
    // For the remaining pairs, such as two ellipses, a single common point is taken as touching.
    // The -1 of a failed intersection does not pass.
    return intersectionCount(list[0], list[1]) == 1;
}

bool KoImpEqualRadiusConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    // A list of another length makes both pointers null, which keeps the reads within the list.
    const auto* a = list.size() == 2 ? dynamic_cast<const KoImpConstrainedCircle*>(list[0]) : nullptr;
    const auto* b = list.size() == 2 ? dynamic_cast<const KoImpConstrainedCircle*>(list[1]) : nullptr;
    // Within the point tolerance, as equal length: a solved pair differs by rounding.
    return a != nullptr && b != nullptr && std::abs(a->circle.radius() - b->circle.radius()) < pointTolerance();
}

bool KoImpEqualLengthConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    const auto* a = list.size() == 2 ? dynamic_cast<const KoImpConstrainedBoundedLine*>(list[0]) : nullptr;
    const auto* b = list.size() == 2 ? dynamic_cast<const KoImpConstrainedBoundedLine*>(list[1]) : nullptr;
    return a != nullptr && b != nullptr &&
           std::abs(a->start.distanceTo(a->end) - b->start.distanceTo(b->end)) < pointTolerance();
}

bool KoImpEqualCurvatureConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    if (list.size() != 2)
        return false;
    // The spline may be in either place. With two splines, list[0] takes this role and list[1]
    // goes through the last branch below.
    const auto* spline = dynamic_cast<const KoImpConstrainedSpline*>(list[0]);
    const KoImpConstrainedGeometry* other = list[1];
    if (spline == nullptr) {
        spline = dynamic_cast<const KoImpConstrainedSpline*>(list[1]);
        other = list[0];
    }
    if (spline == nullptr || dynamic_cast<const KoImpConstrainedCurve*>(other) == nullptr)
        return false;
    KoGePoint3d p;
    KoGeVector3d d;
    double ks = 0;
    if (!splineJoint(*this, spline, p, d, &ks))
        return false;
    double ko = 0;
    if (lineOf(other) != nullptr) {
        ko = 0;
    } else if (const auto* c = dynamic_cast<const KoImpConstrainedCircle*>(other)) {
        // A zero radius would divide by zero; it is given curvature 0 instead.
        ko = c->circle.radius() != 0 ? 1.0 / c->circle.radius() : 0.0;
    } else if (const auto* e = dynamic_cast<const KoImpConstrainedEllipse*>(other)) {
        const KoImpHelpParameter* h = connectedHelpParameterFor(e);
        if (h == nullptr)
            return false;
        // The formula below measures the parameter from the longer axis, so when majorRadius() is
        // the smaller one the value is moved by a quarter turn.
        double t = h->value;
        const double a = e->majorRadius();
        const double b = e->minorRadius();
        if (b > a)
            t += std::numbers::pi / 2;
        const double big = std::max(a, b);
        const double small = std::min(a, b);
        const double s = std::sin(t);
        const double c = std::cos(t);
        // The curvature is big times small over q to the power 3/2. With radii 2 and 1 at t = 0, q
        // is 1 and the curvature 2, at the sharp end; at a quarter turn q is 4 and the curvature 2
        // / 8 = 0.25.
        const double q = big * big * s * s + small * small * c * c;
        ko = big * small / (q * std::sqrt(q));
    } else if (const auto* s = dynamic_cast<const KoImpConstrainedSpline*>(other)) {
        KoGePoint3d q;
        KoGeVector3d dq;
        if (!splineJoint(*this, s, q, dq, &ko))
            return false;
    }
    // Signs are dropped, because a spline's curvature changes sign with the direction it runs in,
    // while those of a circle and an ellipse are worked out from their radii.
    return std::abs(std::abs(ks) - std::abs(ko)) < pointTolerance();
}

bool KoImpSymmetricConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    // The order matters: the two mirrored geometries come first and the axis, which must be a
    // line, third.
    if (list.size() != 3 || lineOf(list[2]) == nullptr)
        return false;
    const KoGeLine3d axis = geLine(lineOf(list[2]));
    const double tol = pointTolerance();
    const auto* pa = dynamic_cast<const KoImpConstrainedPoint*>(list[0]);
    const auto* pb = dynamic_cast<const KoImpConstrainedPoint*>(list[1]);
    if (pa != nullptr && pb != nullptr)
        return reflect(pa->point(), axis).isEqualTo(pb->point()) || reflect(pb->point(), axis).isEqualTo(pa->point());
    if (lineOf(list[0]) && lineOf(list[1])) {
        const KoImpConstrainedLine* a = lineOf(list[0]);
        // Point and direction are reflected apart and compared as endless lines, so the ends of
        // bounded lines do not count.
        const KoGeLine3d mirrored(reflect(a->pointOnLine(), axis), reflectDirection(a->direction(), axis));
        return mirrored.isColinearTo(geLine(lineOf(list[1])));
    }
    const auto* ca = dynamic_cast<const KoImpConstrainedCircle*>(list[0]);
    const auto* cb = dynamic_cast<const KoImpConstrainedCircle*>(list[1]);
    // Mirroring keeps a circle's radius, so equal radii and a mirrored centre are enough.
    if (ca != nullptr && cb != nullptr)
        return std::abs(ca->circle.radius() - cb->circle.radius()) <= tol &&
               reflect(ca->centerPoint(), axis).isEqualTo(cb->centerPoint());
    const auto* ea = dynamic_cast<const KoImpConstrainedEllipse*>(list[0]);
    const auto* eb = dynamic_cast<const KoImpConstrainedEllipse*>(list[1]);
    if (ea != nullptr && eb != nullptr) {
        // Equal sizes and a mirrored centre do not settle an ellipse, since it may be turned: the
        // reflected axis must also lie along the other ellipse's axis.
        const KoGeLine3d mirrored(reflect(ea->center, axis), reflectDirection(ea->axis, axis));
        return std::abs(ea->axis.length() - eb->axis.length()) <= tol &&
               std::abs(ea->minorRadius() - eb->minorRadius()) <= tol &&
               reflect(ea->center, axis).isEqualTo(eb->center) &&
               mirrored.isColinearTo(KoGeLine3d(eb->center, eb->axis));
    }
    return false;
}

bool KoImpEqualHelpParameterConstraint::isSatisfied() const
{
    return true;
}

bool KoImpDistanceConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    if (list.size() != 2)
        return false;
    const double value = kitValue();
    const auto* pa = dynamic_cast<const KoImpConstrainedPoint*>(list[0]);
    const auto* pb = dynamic_cast<const KoImpConstrainedPoint*>(list[1]);
    const KoImpConstrainedLine* la = lineOf(list[0]);
    const KoImpConstrainedLine* lb = lineOf(list[1]);
    double measured = 0;
    if (pa != nullptr && pb != nullptr) {
        // Runs from the first point to the second, so the directed measures below carry a sign,
        // which swapping the points flips. From (0, 0) to (3, 4) the undirected measure is 5, and
        // along the x axis it is 3.
        const KoGeVector3d d = pb->point() - pa->point();
        switch (directionType) {
        case KoDistanceConstraint::kUndirected: measured = d.length(); break;
        case KoDistanceConstraint::kAlongVector: {
            // The stored direction keeps the length it was given; the distance is measured along its unit.
            if (directionVector.isZeroLength())
                return false;
            // A copy is normalized, because normalize() changes its object and this method is
            // const.
            KoGeVector3d u = directionVector;
            measured = d.dotProduct(u.normalize());
            break;
        }
        case KoDistanceConstraint::kAcrossLine:
        case KoDistanceConstraint::kAlongLine: {
            const auto* line = dynamic_cast<const KoImpConstrainedLine*>(lookup(lineId));
            if (line == nullptr)
                return false;
            // dir x Z points to the right of the line: for (1, 0, 0) it is (0, -1, 0). A step d of
            // (3, 4, 0) thus measures 3 along the line and -4 across it.
            KoGeVector3d dir = line->direction();
            dir.normalize();
            measured = directionType == KoDistanceConstraint::kAlongLine
                           ? d.dotProduct(dir)
                           : d.dotProduct(dir.crossProduct(KoGeVector3d::kZAxis));
            break;
        }
        // directionType is a plain byte, so it can hold a value outside the enum; such a value
        // fails the test.
        default: return false;
        }
    } else if ((pa != nullptr && lb != nullptr) || (pb != nullptr && la != nullptr)) {
        // A point and a line: the point's distance from the line.
        const KoImpConstrainedPoint* p = pa != nullptr ? pa : pb;
        // directionType plays no part here: the shortest distance to the endless line is taken.
        measured = geLine(pa != nullptr ? lb : la).distanceTo(p->point());
    } else if (la != nullptr && lb != nullptr) {
        // Two lines: parallel, and the distance between them.
        if (!geLine(la).isParallelTo(geLine(lb)))
            return false;
        // On parallel lines any point gives the same distance, so one point of lb is enough.
        // Without the check above, the result would depend on which point that is.
        measured = geLine(la).distanceTo(lb->pointOnLine());
    } else {
        return false;
    }
    return std::abs(measured - value) < pointTolerance();
}

bool KoImpAngleConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    if (list.size() != 2 || !lineOf(list[0]) || !lineOf(list[1]))
        return false;
    const KoGeVector3d a = lineOf(list[0])->direction();
    const KoGeVector3d b = lineOf(list[1])->direction();
    // atan2 of the cross and dot products gives the signed angle from the first line to the
    // second, between -pi and pi, and needs no unit vectors. Directions (1, 0) and (0, -1) give
    // -pi/2, which sameAngle matches with a kitValue() of 3 pi/2.
    const double angle = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    // Compared modulo a full turn, so that every sector's value can match.
    return sameAngle(angle, kitValue());
}

bool KoImpRadiusDiameterConstraint::isSatisfied() const
{
    const GeometryList list = geometriesOr({});
    if (list.size() != 1)
        return false;
    const double value = kitValue();
    // Both kinds compare with the circle's radius, as kitValue() has already halved a diameter.
    if (kind == KoRadiusDiameterConstraint::kRadius || kind == KoRadiusDiameterConstraint::kDiameter) {
        const auto* c = dynamic_cast<const KoImpConstrainedCircle*>(list[0]);
        return c != nullptr && std::abs(c->circle.radius() - value) < pointTolerance();
    }
    const auto* e = dynamic_cast<const KoImpConstrainedEllipse*>(list[0]);
    if (e == nullptr)
        return false;
    const double measured =
        kind == KoRadiusDiameterConstraint::kEllipseMinorRadius ? e->minorRadius() : e->majorRadius();
    return std::abs(measured - value) < pointTolerance();
}
