#include "parametric/constraints/group_imp.h"

#include <kodb/runtime/classes/rx_registration.h>

#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/linear/tolerance.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>

#include "parametric/constraints/solver/kit.h"

#include <algorithm>

KORX_NO_CONS_DEFINE_MEMBERS(KoConstrainedGeometry, KoConstraintGroupNode)
KORX_CONS_DEFINE_MEMBERS(KoConstrainedPoint, KoConstrainedGeometry)
KORX_CONS_DEFINE_MEMBERS(KoConstrainedImplicitPoint, KoConstrainedPoint)
KORX_NO_CONS_DEFINE_MEMBERS(KoConstrainedCurve, KoConstrainedGeometry)

namespace {

template <typename Imp>
Imp* impAs(const KoConstraintGroupNode* node)
{
    return static_cast<Imp*>(node->imp());
}

/// The public objects of implementation objects.
template <typename Public, typename Imp>
void publish(const std::vector<Imp*>& from, KoArray<Public*>& to)
{
    for (Imp* imp : from)
        if (Public* p = Public::cast(imp->publicObject))
            to.append(p);
}

} // namespace

// The base

bool KoConstrainedGeometry::isReadOnly() const
{
    return impAs<KoImpConstrainedGeometry>(this)->isReadOnly();
}

KoDbObjectId KoConstrainedGeometry::geomDependencyId() const
{
    return impAs<KoImpConstrainedGeometry>(this)->geomDependency;
}

KoConstrainedRigidSet* KoConstrainedGeometry::getOwningRigidSet() const
{
    const auto* imp = impAs<KoImpConstrainedGeometry>(this);
    if (imp->owningRigidSet == 0)
        return nullptr;
    KoImpConstraintGroupNode* set = imp->lookup(imp->owningRigidSet);
    return set != nullptr ? KoConstrainedRigidSet::cast(set->publicObject) : nullptr;
}

Tarn::ErrorStatus KoConstrainedGeometry::getConnectedConstraints(KoArray<KoGeomConstraint*>& constraints) const
{
    constraints.removeAll();
    publish(impAs<KoImpConstrainedGeometry>(this)->connectedConstraints(), constraints);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoConstrainedGeometry::getConnectedGeometries(KoArray<KoConstrainedGeometry*>& geometries) const
{
    geometries.removeAll();
    std::vector<KoImpConstrainedGeometry*> found;
    if (Tarn::ErrorStatus s = impAs<KoImpConstrainedGeometry>(this)->connectedGeometries(found); s != Tarn::eOk)
        return s;
    publish(found, geometries);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoConstrainedGeometry::getCommonConstraints(KoConstrainedGeometry* other,
                                                              KoArray<KoGeomConstraint*>& constraints) const
{
    constraints.removeAll();
    if (other == nullptr || other == this)
        return Tarn::eInvalidInput;
    const auto* mine = impAs<KoImpConstrainedGeometry>(this);
    const auto* theirs = impAs<KoImpConstrainedGeometry>(other);
    std::vector<KoImpGeomConstraint*> common;
    for (KoImpGeomConstraint* c : mine->connectedConstraints()) {
        GeometryList joined;
        if (c->getConnectedGeometries(joined) == Tarn::eOk &&
            std::find(joined.begin(), joined.end(), theirs) != joined.end())
            common.push_back(c);
    }
    publish(common, constraints);
    return Tarn::eOk;
}

bool KoImpConstrainedGeometry::hasFixedConstraint() const
{
    for (const KoImpGeomConstraint* c : connectedConstraints())
        if (c->is<KoFixedConstraint>())
            return true;
    return false;
}

std::vector<KoImpGeomConstraint*> KoImpConstrainedGeometry::connectedConstraints() const
{
    std::vector<KoImpGeomConstraint*> result;
    for (const std::uint32_t id : connected) {
        auto* c = dynamic_cast<KoImpGeomConstraint*>(lookup(id));
        if (c == nullptr)
            continue;
        if (c->owningComposite != 0) {
            auto* composite = dynamic_cast<KoImpGeomConstraint*>(lookup(c->owningComposite));
            if (composite != nullptr && std::find(result.begin(), result.end(), composite) == result.end())
                result.push_back(composite);
            continue;
        }
        result.push_back(c);
    }
    return result;
}

Tarn::ErrorStatus KoImpConstrainedGeometry::connectedGeometries(std::vector<KoImpConstrainedGeometry*>& out) const
{
    out.clear();
    for (KoImpGeomConstraint* c : connectedConstraints()) {
        GeometryList joined;
        if (Tarn::ErrorStatus s = c->getConnectedGeometries(joined); s != Tarn::eOk)
            return s;
        for (KoImpConstrainedGeometry* g : joined)
            if (g != this)
                out.push_back(g);
    }
    return Tarn::eOk;
}

// Points

KoConstrainedPoint::KoConstrainedPoint(bool createImp)
{
    if (createImp)
        setImp(new KoImpConstrainedPoint);
}

KoConstrainedPoint::KoConstrainedPoint(KoDbObjectId geomDependencyId)
{
    auto* imp = new KoImpConstrainedPoint;
    imp->geomDependency = geomDependencyId;
    setImp(imp);
}

KoGePoint3d KoConstrainedPoint::point() const
{
    return impAs<KoImpConstrainedPoint>(this)->point();
}

int KoImpConstrainedPoint::kitGeometryType() const
{
    return DCM_POINT;
}

void KoImpConstrainedPoint::setPoint(const KoGePoint3d& p)
{
    recordModification();
    position = p;
}

bool KoImpConstrainedPoint::transformBy(const KoGeMatrix3d& matrix)
{
    KoGePoint3d p = point();
    p.transformBy(matrix);
    setPoint(p);
    return true;
}

int KoImpConstrainedPoint::updateFromDependency(const KoGeMatrix3d& worldToPlane)
{
    if (hasFixedConstraint())
        return kNothingTaken; // a fixed point keeps its position
    KoDbObjectPointer<KoDbAssocGeomDependency> dependency(geomDependency, KoDb::kForRead);
    if (dependency.status() != Tarn::eOk)
        return kNothingTaken;
    KoArray<KoGePoint3d> points;
    if (dependency->getVertexSubentityGeometry(points) != Tarn::eOk || points.length() != 1)
        return kNothingTaken;
    recordModification();
    KoGePoint3d p = points[0];
    if (!worldToPlane.isEqualTo(KoGeMatrix3d::kIdentity))
        p.transformBy(worldToPlane);
    position = p;
    return kTakenWhole;
}

bool KoImpConstrainedPoint::updateDependency(const KoGeMatrix3d& planeToWorld)
{
    KoDbObjectPointer<KoDbAssocGeomDependency> dependency(geomDependency, KoDb::kForWrite);
    if (dependency.status() != Tarn::eOk)
        return false;
    KoGePoint3d p = position;
    if (!planeToWorld.isEqualTo(KoGeMatrix3d::kIdentity))
        p.transformBy(planeToWorld);
    KoArray<KoGePoint3d> points;
    points.append(p);
    return dependency->setVertexSubentityGeometry(points) == Tarn::eOk;
}

// Implicit points

KoConstrainedImplicitPoint::KoConstrainedImplicitPoint() : KoConstrainedPoint(false)
{
    setImp(new KoImpConstrainedImplicitPoint);
}

KoConstrainedImplicitPoint::KoConstrainedImplicitPoint(std::uint32_t constrainedCurveId, ImplicitPointType type,
                                                       int index)
    : KoConstrainedPoint(false)
{
    auto* imp = new KoImpConstrainedImplicitPoint;
    imp->curveId = constrainedCurveId;
    imp->type = type;
    imp->index = index;
    setImp(imp);
}

KoConstrainedImplicitPoint::ImplicitPointType KoConstrainedImplicitPoint::pointType() const
{
    return static_cast<ImplicitPointType>(impAs<KoImpConstrainedImplicitPoint>(this)->type);
}

int KoConstrainedImplicitPoint::pointIndex() const
{
    return impAs<KoImpConstrainedImplicitPoint>(this)->index;
}

std::uint32_t KoConstrainedImplicitPoint::constrainedCurveId() const
{
    return impAs<KoImpConstrainedImplicitPoint>(this)->curveId;
}

KoImpConstrainedCurve* KoImpConstrainedImplicitPoint::curve() const
{
    return dynamic_cast<KoImpConstrainedCurve*>(lookup(curveId));
}

KoGePoint3d KoImpConstrainedImplicitPoint::point() const
{
    const KoImpConstrainedCurve* c = curve();
    if (c == nullptr)
        return KoGePoint3d::kOrigin;
    switch (type) {
    case KoConstrainedImplicitPoint::kStartImplicit: return c->startPoint();
    case KoConstrainedImplicitPoint::kEndImplicit: return c->endPoint();
    case KoConstrainedImplicitPoint::kMidImplicit: return c->midPoint();
    case KoConstrainedImplicitPoint::kCenterImplicit: return c->centerPoint();
    case KoConstrainedImplicitPoint::kDefineImplicit: return c->definePointAt(index);
    default: return KoGePoint3d::kOrigin;
    }
}

void KoImpConstrainedImplicitPoint::setPoint(const KoGePoint3d& p)
{
    KoImpConstrainedCurve* c = curve();
    if (c == nullptr)
        return;
    switch (type) {
    case KoConstrainedImplicitPoint::kStartImplicit: c->setStartPoint(p); break;
    case KoConstrainedImplicitPoint::kEndImplicit: c->setEndPoint(p); break;
    case KoConstrainedImplicitPoint::kDefineImplicit: c->setDefinePointAt(p, index); break;
    case KoConstrainedImplicitPoint::kMidImplicit: c->setMidPoint(p); break; // the middle follows its curve
    default: break;                                                          // and so does the centre
    }
}

void KoImpConstrainedImplicitPoint::setModified(bool yesNo)
{
    if (KoImpConstrainedCurve* c = curve())
        c->setModified(yesNo);
}

// Curves

bool KoConstrainedCurve::isBounded() const
{
    return impAs<KoImpConstrainedCurve>(this)->isBounded();
}

void KoConstrainedCurve::getConstrainedImplicitPoints(KoArray<KoConstrainedImplicitPoint*>& points) const
{
    points.removeAll();
    std::vector<KoImpConstrainedImplicitPoint*> found;
    impAs<KoImpConstrainedCurve>(this)->getConstrainedImplicitPoints(found);
    publish(found, points);
}

void KoImpConstrainedCurve::getConstrainedImplicitPoints(std::vector<KoImpConstrainedImplicitPoint*>& points) const
{
    points.clear();
    const std::vector<KoImpGeomConstraint*> constraints = connectedConstraints();
    for (auto c = constraints.rbegin(); c != constraints.rend(); ++c) {
        if (!(*c)->is<KoPointCurveConstraint>() && !(*c)->is<KoConcentricConstraint>())
            continue;
        GeometryList joined;
        (void)(*c)->getConnectedGeometries(joined);
        for (auto g = joined.rbegin(); g != joined.rend(); ++g)
            if (auto* p = dynamic_cast<KoImpConstrainedImplicitPoint*>(*g); p != nullptr && p->curveId == nodeId)
                points.push_back(p);
    }
}

KoImpConstrainedImplicitPoint* KoImpConstrainedCurve::implicitPoint(std::uint8_t type, int index) const
{
    std::vector<KoImpConstrainedImplicitPoint*> points;
    getConstrainedImplicitPoints(points);
    for (KoImpConstrainedImplicitPoint* p : points)
        if (p->type == type && (type != KoConstrainedImplicitPoint::kDefineImplicit || p->index == index))
            return p;
    return nullptr;
}
