#include "parametric/constraints/group_imp.h"

#include <kodb/runtime/classes/rx_registration.h>

#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/entity_kind.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>

#include "parametric/constraints/solver/kit.h"

#include <cmath>
#include <memory>
#include <numbers>

KORX_CONS_DEFINE_MEMBERS(KoConstrainedLine, KoConstrainedCurve)
KORX_CONS_DEFINE_MEMBERS(KoConstrainedBoundedLine, KoConstrainedLine)
KORX_NO_CONS_DEFINE_MEMBERS(KoConstrainedConstructionLine, KoConstrainedLine)
KORX_CONS_DEFINE_MEMBERS(KoConstrainedDatumLine, KoConstrainedConstructionLine)
KORX_CONS_DEFINE_MEMBERS(KoConstrained2PointsConstructionLine, KoConstrainedConstructionLine)
KORX_CONS_DEFINE_MEMBERS(KoConstrainedCircle, KoConstrainedCurve)
KORX_CONS_DEFINE_MEMBERS(KoConstrainedArc, KoConstrainedCircle)
KORX_CONS_DEFINE_MEMBERS(KoConstrainedEllipse, KoConstrainedCurve)
KORX_CONS_DEFINE_MEMBERS(KoConstrainedBoundedEllipse, KoConstrainedEllipse)
KORX_CONS_DEFINE_MEMBERS(KoConstrainedSpline, KoConstrainedCurve)
KORX_CONS_DEFINE_MEMBERS(KoConstrainedRigidSet, KoConstrainedGeometry)

namespace {

template <typename Imp>
Imp* impAs(const KoConstraintGroupNode* node)
{
    return static_cast<Imp*>(node->imp());
}

template <typename Imp>
Imp* withDependency(Imp* imp, KoDbObjectId id)
{
    imp->geomDependency = id;
    return imp;
}

KoGeVector3d unitOf(KoGeVector3d v)
{
    return v.normalize();
}

bool identity(const KoGeMatrix3d& m)
{
    return m.isEqualTo(KoGeMatrix3d::kIdentity);
}

/// The one curve of an edge dependency, in plane coordinates; null unless there is exactly one.
std::unique_ptr<KoGeCurve3d> edgeCurve(KoDbObjectId dependencyId, const KoGeMatrix3d& worldToPlane)
{
    KoDbObjectPointer<KoDbAssocGeomDependency> dependency(dependencyId, KoDb::kForRead);
    if (dependency.status() != Tarn::eOk)
        return nullptr;
    KoArray<KoGeCurve3d*> curves;
    if (dependency->getEdgeSubentityGeometry(curves) != Tarn::eOk)
        return nullptr;
    std::unique_ptr<KoGeCurve3d> result;
    if (curves.length() == 1)
        result.reset(curves[0]);
    else
        for (int i = 0; i < curves.length(); ++i)
            delete curves[i];
    if (result && !identity(worldToPlane))
        (void)result->transformBy(worldToPlane);
    return result;
}

bool writeEdge(KoDbObjectId dependencyId, KoGeCurve3d& curve, const KoGeMatrix3d& planeToWorld)
{
    KoDbObjectPointer<KoDbAssocGeomDependency> dependency(dependencyId, KoDb::kForWrite);
    if (dependency.status() != Tarn::eOk)
        return false;
    if (!identity(planeToWorld))
        (void)curve.transformBy(planeToWorld);
    KoArray<const KoGeCurve3d*> curves;
    curves.append(&curve);
    return dependency->setEdgeSubentityGeometry(curves) == Tarn::eOk;
}

bool samePoint(const KoGePoint3d& a, const KoGePoint3d& b)
{
    return a.isEqualTo(b);
}

std::vector<KoImpConstrainedImplicitPoint*> fixedImplicitPoints(const KoImpConstrainedCurve& curve)
{
    std::vector<KoImpConstrainedImplicitPoint*> points;
    curve.getConstrainedImplicitPoints(points);
    std::erase_if(points, [](const KoImpConstrainedImplicitPoint* p) { return !p->hasFixedConstraint(); });
    return points;
}

} // namespace

// Lines

KoConstrainedLine::KoConstrainedLine(bool createImp)
{
    if (createImp)
        setImp(new KoImpConstrainedLine);
}
KoConstrainedLine::KoConstrainedLine(KoDbObjectId id)
{
    setImp(withDependency(new KoImpConstrainedLine, id));
}
KoGePoint3d KoConstrainedLine::pointOnLine() const
{
    return impAs<KoImpConstrainedLine>(this)->pointOnLine();
}
KoGeVector3d KoConstrainedLine::direction() const
{
    return impAs<KoImpConstrainedLine>(this)->direction();
}

KoConstrainedBoundedLine::KoConstrainedBoundedLine() : KoConstrainedLine(false)
{
    setImp(new KoImpConstrainedBoundedLine);
}
KoConstrainedBoundedLine::KoConstrainedBoundedLine(KoDbObjectId id, bool isRay) : KoConstrainedLine(false)
{
    auto* imp = withDependency(new KoImpConstrainedBoundedLine, id);
    imp->ray = isRay;
    setImp(imp);
}
bool KoConstrainedBoundedLine::isRay() const
{
    return impAs<KoImpConstrainedBoundedLine>(this)->ray;
}
KoGePoint3d KoConstrainedBoundedLine::startPoint() const
{
    return impAs<KoImpConstrainedBoundedLine>(this)->start;
}
KoGePoint3d KoConstrainedBoundedLine::endPoint() const
{
    return impAs<KoImpConstrainedBoundedLine>(this)->end;
}
KoGePoint3d KoConstrainedBoundedLine::midPoint() const
{
    return impAs<KoImpConstrainedBoundedLine>(this)->midPoint();
}

KoConstrainedConstructionLine::KoConstrainedConstructionLine() : KoConstrainedLine(false) {}
KoConstrainedDatumLine::KoConstrainedDatumLine()
{
    setImp(new KoImpConstrainedDatumLine);
}
KoConstrainedDatumLine::KoConstrainedDatumLine(const KoGePoint3d& point, const KoGeVector3d& direction)
{
    auto* imp = new KoImpConstrainedDatumLine;
    imp->line = KoGeLine3d(point, direction);
    setImp(imp);
}
KoConstrained2PointsConstructionLine::KoConstrained2PointsConstructionLine()
{
    setImp(new KoImpConstrained2PointsConstructionLine);
}

int KoImpConstrainedLine::kitGeometryType() const
{
    return DCM_LINE;
}

bool KoImpConstrainedLine::transformBy(const KoGeMatrix3d& matrix)
{
    recordModification();
    (void)line.transformBy(matrix);
    return true;
}

bool KoImpConstrainedLine::isPointOn(const KoGePoint3d& point) const
{
    return line.isOn(point);
}

int KoImpConstrainedLine::updateFromDependency(const KoGeMatrix3d& worldToPlane)
{
    if (hasFixedConstraint())
        return kNothingTaken;
    std::unique_ptr<KoGeCurve3d> curve = edgeCurve(geomDependency, worldToPlane);
    if (!curve || curve->type() != KoGe::kLine3d)
        return kNothingTaken;
    recordModification();
    line = static_cast<const KoGeLine3d&>(*curve);
    return kTakenWhole;
}

bool KoImpConstrainedLine::updateDependency(const KoGeMatrix3d& planeToWorld)
{
    KoGeLine3d copy = line;
    return writeEdge(geomDependency, copy, planeToWorld);
}

KoGePoint3d KoImpConstrainedBoundedLine::midPoint() const
{
    return KoGePoint3d((start.x + end.x) / 2, (start.y + end.y) / 2, (start.z + end.z) / 2);
}

void KoImpConstrainedBoundedLine::setStartPoint(const KoGePoint3d& p)
{
    recordModification();
    start = p;
}

void KoImpConstrainedBoundedLine::setEndPoint(const KoGePoint3d& p)
{
    recordModification();
    end = p;
}

int KoImpConstrainedBoundedLine::updateFromDependency(const KoGeMatrix3d& worldToPlane)
{
    std::unique_ptr<KoGeCurve3d> curve = edgeCurve(geomDependency, worldToPlane);
    if (!curve)
        return kNothingTaken;
    const bool lineFree = !hasFixedConstraint();
    std::vector<KoImpConstrainedImplicitPoint*> points;
    getConstrainedImplicitPoints(points);
    if (curve->type() == KoGe::kLineSeg3d) {
        const auto& e = static_cast<const KoGeLineSeg3d&>(*curve);
        bool startFree = true;
        bool endFree = true;
        bool midHeld = false;
        for (const KoImpConstrainedImplicitPoint* p : points) {
            if (p->hasFixedConstraint()) {
                startFree = startFree && p->type != KoConstrainedImplicitPoint::kStartImplicit;
                endFree = endFree && p->type != KoConstrainedImplicitPoint::kEndImplicit;
                midHeld = midHeld || p->type == KoConstrainedImplicitPoint::kMidImplicit;
            } else if (!lineFree) {
                if (p->type == KoConstrainedImplicitPoint::kStartImplicit && !line.isOn(e.startPoint()))
                    startFree = false;
                if (p->type == KoConstrainedImplicitPoint::kEndImplicit && !line.isOn(e.endPoint()))
                    endFree = false;
            }
        }
        if (!lineFree && !startFree && !endFree)
            return kNothingTaken;
        if (!midHeld) {
            recordModification();
            if (lineFree)
                line = KoGeLine3d(e.startPoint(), e.endPoint() - e.startPoint());
            if (startFree)
                start = e.startPoint();
            if (endFree)
                end = e.endPoint();
            return lineFree && startFree && endFree ? kTakenWhole : kTakenInPart;
        }
        if (!startFree || !endFree)
            return kNothingTaken;
        recordModification();
        const KoGePoint3d m = midPoint();
        if (!samePoint(start, e.startPoint())) {
            start = e.startPoint();
            end = KoGePoint3d(2 * m.x - start.x, 2 * m.y - start.y, 2 * m.z - start.z);
        } else {
            end = e.endPoint();
            start = KoGePoint3d(2 * m.x - end.x, 2 * m.y - end.y, 2 * m.z - end.z);
        }
        return kTakenWhole;
    }
    if (curve->type() == KoGe::kRay3d) {
        const auto& r = static_cast<const KoGeRay3d&>(*curve);
        const KoGePoint3d p = r.pointOnLine();
        bool startFree = true;
        if (points.size() == 1) {
            if (points[0]->hasFixedConstraint())
                startFree = false;
            else if (!lineFree && !line.isOn(p))
                startFree = false;
        }
        if (!startFree && !lineFree)
            return kNothingTaken;
        recordModification();
        if (startFree)
            start = p;
        if (lineFree)
            line = KoGeLine3d(r.pointOnLine(), r.direction());
        return startFree && lineFree ? kTakenWhole : kTakenInPart;
    }
    return kNothingTaken;
}

bool KoImpConstrainedBoundedLine::updateDependency(const KoGeMatrix3d& planeToWorld)
{
    if (ray) {
        KoGeRay3d r(start, line.direction());
        return writeEdge(geomDependency, r, planeToWorld);
    }
    KoGeLineSeg3d segment(start, end);
    return writeEdge(geomDependency, segment, planeToWorld);
}

int KoImpConstrainedConstructionLine::kitDimensionCount() const
{
    if (group == nullptr || kitGeometry == nullptr || group->system == nullptr)
        return 0;
    return DCM_get_d_of_g(group->system, kitGeometry, nullptr, nullptr, nullptr);
}

// Circles and arcs

KoConstrainedCircle::KoConstrainedCircle(bool createImp)
{
    if (createImp)
        setImp(new KoImpConstrainedCircle);
}
KoConstrainedCircle::KoConstrainedCircle(KoDbObjectId id)
{
    setImp(withDependency(new KoImpConstrainedCircle, id));
}
KoGePoint3d KoConstrainedCircle::centerPoint() const
{
    return impAs<KoImpConstrainedCircle>(this)->centerPoint();
}
double KoConstrainedCircle::radius() const
{
    return impAs<KoImpConstrainedCircle>(this)->circle.radius();
}

KoConstrainedArc::KoConstrainedArc() : KoConstrainedCircle(false)
{
    setImp(new KoImpConstrainedArc);
}
KoConstrainedArc::KoConstrainedArc(KoDbObjectId id) : KoConstrainedCircle(false)
{
    setImp(withDependency(new KoImpConstrainedArc, id));
}
KoGePoint3d KoConstrainedArc::startPoint() const
{
    return impAs<KoImpConstrainedArc>(this)->start;
}
KoGePoint3d KoConstrainedArc::endPoint() const
{
    return impAs<KoImpConstrainedArc>(this)->end;
}
KoGePoint3d KoConstrainedArc::midPoint() const
{
    return impAs<KoImpConstrainedArc>(this)->midPoint();
}

int KoImpConstrainedCircle::kitGeometryType() const
{
    return DCM_CIRCLE;
}

bool KoImpConstrainedCircle::transformBy(const KoGeMatrix3d& matrix)
{
    recordModification();
    (void)circle.transformBy(matrix);
    return true;
}

bool KoImpConstrainedCircle::isPointOn(const KoGePoint3d& point) const
{
    KoGeCircArc3d full(circle.center(), circle.normal(), circle.radius());
    return full.isOn(point);
}

void KoImpConstrainedCircle::setRadius(double radius)
{
    recordModification();
    circle.setRadius(radius);
}

int KoImpConstrainedCircle::updateFromDependency(const KoGeMatrix3d& worldToPlane)
{
    if (hasFixedConstraint())
        return kNothingTaken;
    std::unique_ptr<KoGeCurve3d> curve = edgeCurve(geomDependency, worldToPlane);
    if (!curve || curve->type() != KoGe::kCircArc3d)
        return kNothingTaken;
    const auto& e = static_cast<const KoGeCircArc3d&>(*curve);
    recordModification();
    std::vector<KoImpConstrainedImplicitPoint*> points;
    getConstrainedImplicitPoints(points);
    if (points.size() == 1 && points[0]->hasFixedConstraint()) {
        circle.setRadius(e.radius()); // the centre is held
        return kTakenInPart;
    }
    circle = KoGeCircArc3d(e.center(), e.normal(), e.radius());
    return kTakenWhole;
}

bool KoImpConstrainedCircle::updateDependency(const KoGeMatrix3d& planeToWorld)
{
    KoGeCircArc3d copy(circle.center(), circle.normal(), circle.radius());
    return writeEdge(geomDependency, copy, planeToWorld);
}

namespace {

double parameterOn(const KoGeCircArc3d& circle, const KoGePoint3d& p)
{
    KoGeCircArc3d full(circle.center(), circle.normal(), circle.refVec(), circle.radius(), 0, 2 * std::numbers::pi);
    return full.paramOf(p);
}

KoGePoint3d pointAt(const KoGeCircArc3d& circle, double t)
{
    KoGeCircArc3d full(circle.center(), circle.normal(), circle.refVec(), circle.radius(), 0, 2 * std::numbers::pi);
    return full.evalPoint(t);
}

} // namespace

KoGePoint3d KoImpConstrainedArc::midPoint() const
{
    const double ps = parameterOn(circle, start);
    double pe = parameterOn(circle, end);
    while (ps > pe)
        pe += 2 * std::numbers::pi;
    return pointAt(circle, (ps + pe) / 2);
}

void KoImpConstrainedArc::setStartPoint(const KoGePoint3d& p)
{
    recordModification();
    start = p;
}

void KoImpConstrainedArc::setEndPoint(const KoGePoint3d& p)
{
    recordModification();
    end = p;
}

int KoImpConstrainedArc::updateFromDependency(const KoGeMatrix3d& worldToPlane)
{
    std::unique_ptr<KoGeCurve3d> curve = edgeCurve(geomDependency, worldToPlane);
    if (!curve || curve->type() != KoGe::kCircArc3d)
        return kNothingTaken;
    const auto& e = static_cast<const KoGeCircArc3d&>(*curve);
    bool circleFree = true;
    bool centreFree = true;
    bool startFree = true;
    bool endFree = true;
    bool midHeld = false;
    KoGeCircArc3d k(circle.center(), circle.normal(), circle.refVec(), circle.radius(), 0, 2 * std::numbers::pi);
    if (hasFixedConstraint()) {
        circleFree = centreFree = false;
    } else {
        k = KoGeCircArc3d(e.center(), e.normal(), e.refVec(), e.radius(), 0, 2 * std::numbers::pi);
    }
    for (const KoImpConstrainedImplicitPoint* p : fixedImplicitPoints(*this)) {
        switch (p->type) {
        case KoConstrainedImplicitPoint::kStartImplicit: startFree = false; break;
        case KoConstrainedImplicitPoint::kEndImplicit: endFree = false; break;
        case KoConstrainedImplicitPoint::kMidImplicit: midHeld = true; break;
        case KoConstrainedImplicitPoint::kCenterImplicit:
            if (centreFree) {
                centreFree = false;
                k = KoGeCircArc3d(circle.center(), k.normal(), k.refVec(), k.radius(), 0, 2 * std::numbers::pi);
            }
            break;
        default: break;
        }
    }
    KoGePoint3d s = startFree ? e.startPoint() : start;
    KoGePoint3d f = endFree ? e.endPoint() : end;
    if (!k.isOn(s))
        startFree = circleFree = centreFree = false;
    if (!k.isOn(f))
        endFree = circleFree = centreFree = false;
    if (!circleFree && !startFree && !endFree)
        return kNothingTaken;
    if (midHeld) {
        const KoGePoint3d m = midPoint();
        if (!k.isOn(m))
            return kNothingTaken;
        bool done = false;
        if (startFree && !samePoint(s, start)) {
            const double ps = k.paramOf(s);
            double pm = k.paramOf(m);
            while (ps > pm)
                pm += 2 * std::numbers::pi;
            const double d = pm - ps;
            if (d < std::numbers::pi) {
                f = k.evalPoint(ps + 2 * d);
                done = endFree || samePoint(f, end);
            }
        } else if (!startFree && !endFree) {
            return kNothingTaken;
        }
        if (!done && endFree && !samePoint(f, end)) {
            const double pe = k.paramOf(f);
            double pm = k.paramOf(m);
            double pe2 = pe;
            while (pm > pe2)
                pe2 += 2 * std::numbers::pi;
            const double d = pe2 - pm;
            if (d < std::numbers::pi) {
                s = k.evalPoint(pe2 - 2 * d);
                done = startFree || samePoint(s, start);
            }
        }
        if (!done) {
            startFree = endFree = false;
            if (!(samePoint(s, start) && samePoint(f, end)))
                return kNothingTaken;
        }
    }
    recordModification();
    if (circleFree)
        circle = KoGeCircArc3d(k.center(), k.normal(), k.radius());
    if (startFree)
        start = s;
    if (endFree)
        end = f;
    return circleFree && centreFree && startFree && endFree ? kTakenWhole : kTakenInPart;
}

bool KoImpConstrainedArc::updateDependency(const KoGeMatrix3d& planeToWorld)
{
    KoGeCircArc3d copy(circle.center(), circle.normal(), circle.refVec(), circle.radius(), 0, 2 * std::numbers::pi);
    const double ps = copy.paramOf(start);
    double pe = copy.paramOf(end);
    while (pe <= ps)
        pe += 2 * std::numbers::pi;
    copy.setAngles(ps, pe);
    return writeEdge(geomDependency, copy, planeToWorld);
}

// Ellipses

KoConstrainedEllipse::KoConstrainedEllipse(bool createImp)
{
    if (createImp)
        setImp(new KoImpConstrainedEllipse);
}
KoConstrainedEllipse::KoConstrainedEllipse(KoDbObjectId id)
{
    setImp(withDependency(new KoImpConstrainedEllipse, id));
}
KoGePoint3d KoConstrainedEllipse::centerPoint() const
{
    return impAs<KoImpConstrainedEllipse>(this)->center;
}
KoGeVector3d KoConstrainedEllipse::direction() const
{
    const KoGeVector3d axis = impAs<KoImpConstrainedEllipse>(this)->axis;
    return axis.isZeroLength() ? axis : unitOf(axis);
}
double KoConstrainedEllipse::majorRadius() const
{
    return impAs<KoImpConstrainedEllipse>(this)->majorRadius();
}
double KoConstrainedEllipse::minorRadius() const
{
    return impAs<KoImpConstrainedEllipse>(this)->minorRadius();
}

KoConstrainedBoundedEllipse::KoConstrainedBoundedEllipse() : KoConstrainedEllipse(false)
{
    setImp(new KoImpConstrainedBoundedEllipse);
}
KoConstrainedBoundedEllipse::KoConstrainedBoundedEllipse(KoDbObjectId id) : KoConstrainedEllipse(false)
{
    setImp(withDependency(new KoImpConstrainedBoundedEllipse, id));
}
KoGePoint3d KoConstrainedBoundedEllipse::startPoint() const
{
    return impAs<KoImpConstrainedBoundedEllipse>(this)->start;
}
KoGePoint3d KoConstrainedBoundedEllipse::endPoint() const
{
    return impAs<KoImpConstrainedBoundedEllipse>(this)->end;
}

int KoImpConstrainedEllipse::kitGeometryType() const
{
    return DCM_ELLIPSE;
}
double KoImpConstrainedEllipse::majorRadius() const
{
    return axis.length();
}
double KoImpConstrainedEllipse::minorRadius() const
{
    return axis.length() * ratio;
}

KoGeEllipArc3d KoImpConstrainedEllipse::fullEllipse() const
{
    const KoGeVector3d z = KoGeVector3d::kZAxis;
    const KoGeVector3d u = axis.isZeroLength() ? KoGeVector3d::kXAxis : unitOf(axis);
    const double length = axis.length();
    if (ratio < 1.0)
        return KoGeEllipArc3d(center, u, z.crossProduct(u), length, length * ratio, 0, 2 * std::numbers::pi);
    return KoGeEllipArc3d(center, u.crossProduct(z), u, length * ratio, length, 0, 2 * std::numbers::pi);
}

bool KoImpConstrainedEllipse::transformBy(const KoGeMatrix3d& matrix)
{
    recordModification();
    center.transformBy(matrix);
    axis.transformBy(matrix);
    return true;
}

bool KoImpConstrainedEllipse::isPointOn(const KoGePoint3d& point) const
{
    return fullEllipse().isOn(point);
}

void KoImpConstrainedEllipse::setMajorRadius(double radius)
{
    recordModification();
    const double old = axis.length();
    const KoGeVector3d u = axis.isZeroLength() ? KoGeVector3d::kXAxis : unitOf(axis);
    axis = u * radius;
    if (radius != 0.0)
        ratio *= old / radius; // the minor radius stays
}

void KoImpConstrainedEllipse::setMinorRadius(double radius)
{
    recordModification();
    const double length = axis.length();
    if (length != 0.0)
        ratio = radius / length;
}

int KoImpConstrainedEllipse::updateFromDependency(const KoGeMatrix3d& worldToPlane)
{
    if (hasFixedConstraint())
        return kNothingTaken;
    std::unique_ptr<KoGeCurve3d> curve = edgeCurve(geomDependency, worldToPlane);
    if (!curve || curve->type() != KoGe::kEllipArc3d)
        return kNothingTaken;
    const auto& e = static_cast<const KoGeEllipArc3d&>(*curve);
    std::vector<KoImpConstrainedImplicitPoint*> points;
    getConstrainedImplicitPoints(points);
    const bool centreHeld = points.size() == 1 && points[0]->hasFixedConstraint();
    recordModification();
    if (!centreHeld)
        center = e.center();
    axis = unitOf(e.majorAxis()) * e.majorRadius();
    ratio = e.majorRadius() != 0.0 ? e.minorRadius() / e.majorRadius() : 0.0;
    return centreHeld ? kTakenInPart : kTakenWhole;
}

bool KoImpConstrainedEllipse::updateDependency(const KoGeMatrix3d& planeToWorld)
{
    KoGeEllipArc3d copy = fullEllipse();
    return writeEdge(geomDependency, copy, planeToWorld);
}

void KoImpConstrainedBoundedEllipse::setStartPoint(const KoGePoint3d& p)
{
    recordModification();
    start = p;
}

void KoImpConstrainedBoundedEllipse::setEndPoint(const KoGePoint3d& p)
{
    recordModification();
    end = p;
}

int KoImpConstrainedBoundedEllipse::updateFromDependency(const KoGeMatrix3d& worldToPlane)
{
    std::unique_ptr<KoGeCurve3d> curve = edgeCurve(geomDependency, worldToPlane);
    if (!curve || curve->type() != KoGe::kEllipArc3d)
        return kNothingTaken;
    const auto& e = static_cast<const KoGeEllipArc3d&>(*curve);
    bool shapeFree = true;
    bool centreFree = true;
    bool startFree = true;
    bool endFree = true;
    KoGeEllipArc3d k(e.center(), e.majorAxis(), e.minorAxis(), e.majorRadius(), e.minorRadius(), 0,
                     2 * std::numbers::pi);
    if (hasFixedConstraint()) {
        shapeFree = centreFree = false;
        k = fullEllipse();
    }
    for (const KoImpConstrainedImplicitPoint* p : fixedImplicitPoints(*this)) {
        if (p->type == KoConstrainedImplicitPoint::kStartImplicit)
            startFree = false;
        else if (p->type == KoConstrainedImplicitPoint::kEndImplicit)
            endFree = false;
        else if (p->type == KoConstrainedImplicitPoint::kCenterImplicit) {
            centreFree = false;
            k = KoGeEllipArc3d(center, k.majorAxis(), k.minorAxis(), k.majorRadius(), k.minorRadius(), 0,
                               2 * std::numbers::pi);
        }
    }
    const KoGePoint3d s = startFree ? e.startPoint() : start;
    const KoGePoint3d f = endFree ? e.endPoint() : end;
    if (!k.isOn(s))
        startFree = shapeFree = centreFree = false;
    if (!k.isOn(f))
        endFree = shapeFree = centreFree = false;
    if (!shapeFree && !startFree && !endFree)
        return kNothingTaken;
    recordModification();
    if (shapeFree) {
        center = k.center();
        axis = unitOf(k.majorAxis()) * k.majorRadius();
        ratio = k.majorRadius() != 0.0 ? k.minorRadius() / k.majorRadius() : 0.0;
    }
    if (startFree)
        start = e.startPoint();
    if (endFree)
        end = e.endPoint();
    return shapeFree && centreFree && startFree && endFree ? kTakenWhole : kTakenInPart;
}

bool KoImpConstrainedBoundedEllipse::updateDependency(const KoGeMatrix3d& planeToWorld)
{
    KoGeEllipArc3d copy = fullEllipse();
    const double ps = copy.paramOf(start);
    double pe = copy.paramOf(end);
    while (pe <= ps)
        pe += 2 * std::numbers::pi;
    copy.set(copy.center(), copy.majorAxis(), copy.minorAxis(), copy.majorRadius(), copy.minorRadius(), ps, pe);
    return writeEdge(geomDependency, copy, planeToWorld);
}

// Splines

KoConstrainedSpline::KoConstrainedSpline()
{
    setImp(new KoImpConstrainedSpline);
}
KoConstrainedSpline::KoConstrainedSpline(KoDbObjectId id, const KoGeNurbCurve3d& spline)
{
    auto* imp = withDependency(new KoImpConstrainedSpline, id);
    imp->spline = spline;
    setImp(imp);
}
KoGeNurbCurve3d KoConstrainedSpline::nurbSpline() const
{
    return impAs<KoImpConstrainedSpline>(this)->spline;
}
int KoConstrainedSpline::numOfDefinePoints() const
{
    return static_cast<int>(impAs<KoImpConstrainedSpline>(this)->definePoints.size());
}
KoGePoint3d KoConstrainedSpline::definePointAt(int index) const
{
    return impAs<KoImpConstrainedSpline>(this)->definePointAt(index);
}

int KoImpConstrainedSpline::kitGeometryType() const
{
    return DCM_SPLINE;
}
bool KoImpConstrainedSpline::isBounded() const
{
    return !spline.isClosed();
}
bool KoImpConstrainedSpline::isPointOn(const KoGePoint3d& point) const
{
    return spline.isOn(point);
}

int KoImpConstrainedSpline::definePointCount() const
{
    const int n = spline.isValid() ? spline.numControlPoints() : 0;
    return n > 0 && spline.isClosed() ? n - 1 : n;
}

KoGePoint3d KoImpConstrainedSpline::definePointAt(int index) const
{
    if (index < 0 || !spline.isValid() || index >= spline.numControlPoints())
        return KoGePoint3d::kOrigin;
    return spline.controlPointAt(index);
}

void KoImpConstrainedSpline::setDefinePointAt(const KoGePoint3d& p, int index)
{
    if (index < 0 || !spline.isValid() || index >= spline.numControlPoints())
        return;
    recordModification();
    const bool closed = spline.isClosed();
    (void)spline.setControlPointAt(index, p);
    if (index == 0 && closed)
        (void)spline.setControlPointAt(spline.numControlPoints() - 1, p); // the curve stays closed
}

bool KoImpConstrainedSpline::transformBy(const KoGeMatrix3d& matrix)
{
    // The shape of a spline moves with its define points; the whole curve moves only with a rigid set. Undo
    // restores it from the define points' records.
    recordModification();
    (void)spline.transformBy(matrix);
    return true;
}

std::vector<std::uint32_t> kodb::constraints::constraintSplineIndices(const KoImpConstrainedSpline& spline)
{
    return spline.definePoints;
}

void KoImpConstrainedSpline::getConstrainedImplicitPoints(std::vector<KoImpConstrainedImplicitPoint*>& points) const
{
    points.clear();
    for (const std::uint32_t id : kodb::constraints::constraintSplineIndices(*this))
        if (auto* p = dynamic_cast<KoImpConstrainedImplicitPoint*>(lookup(id)))
            points.push_back(p);
}

void KoImpConstrainedSpline::setDefinePoints(const std::vector<std::uint32_t>& ids)
{
    if (definePoints.empty() && static_cast<int>(ids.size()) == definePointCount())
        definePoints = ids;
}

int KoImpConstrainedSpline::updateFromDependency(const KoGeMatrix3d& worldToPlane)
{
    if (hasFixedConstraint())
        return kNothingTaken;
    std::unique_ptr<KoGeCurve3d> curve = edgeCurve(geomDependency, KoGeMatrix3d::kIdentity);
    if (!curve || curve->type() != KoGe::kNurbCurve3d)
        return kNothingTaken;
    KoGeNurbCurve3d taken = static_cast<const KoGeNurbCurve3d&>(*curve);
    taken.purgeFitData();
    if (!identity(worldToPlane))
        (void)taken.transformBy(worldToPlane);
    std::vector<KoImpConstrainedImplicitPoint*> points;
    getConstrainedImplicitPoints(points);
    std::size_t held = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i]->hasFixedConstraint() && static_cast<int>(i) < taken.numControlPoints()) {
            (void)taken.setControlPointAt(static_cast<int>(i), points[i]->point());
            ++held;
        }
    if (held >= points.size())
        return kNothingTaken;
    recordModification();
    spline = taken;
    return held > 0 ? kTakenInPart : kTakenWhole;
}

bool KoImpConstrainedSpline::updateDependency(const KoGeMatrix3d& planeToWorld)
{
    KoGeNurbCurve3d copy = spline;
    return writeEdge(geomDependency, copy, planeToWorld);
}

// Rigid sets

KoConstrainedRigidSet::KoConstrainedRigidSet()
{
    setImp(new KoImpConstrainedRigidSet);
}
KoConstrainedRigidSet::KoConstrainedRigidSet(bool scalable)
{
    auto* imp = new KoImpConstrainedRigidSet;
    imp->scalable = scalable;
    setImp(imp);
}
int KoConstrainedRigidSet::numOfConstrainedGeoms() const
{
    return static_cast<int>(impAs<KoImpConstrainedRigidSet>(this)->members.size());
}
KoConstrainedGeometry* KoConstrainedRigidSet::getConstrainedGeomAt(int index) const
{
    const auto* imp = impAs<KoImpConstrainedRigidSet>(this);
    if (index < 0 || index >= static_cast<int>(imp->members.size()))
        return nullptr;
    KoImpConstraintGroupNode* member = imp->lookup(imp->members[static_cast<std::size_t>(index)]);
    return member != nullptr ? KoConstrainedGeometry::cast(member->publicObject) : nullptr;
}

int KoImpConstrainedRigidSet::kitGeometryType() const
{
    return scalable ? DCM_SCALABLE_SET : DCM_SET;
}

bool KoImpConstrainedRigidSet::transformBy(const KoGeMatrix3d& matrix)
{
    transform = transform * matrix;
    return true;
}

// The solver moves the set as a whole: its members take the set's accumulated motion and write themselves back.
bool KoImpConstrainedRigidSet::updateDependency(const KoGeMatrix3d& planeToWorld)
{
    if (transform.isEqualTo(KoGeMatrix3d::kIdentity))
        return true;
    recordModification();
    bool written = true;
    for (const std::uint32_t id : members)
        if (auto* member = dynamic_cast<KoImpConstrainedGeometry*>(lookup(id))) {
            (void)member->transformBy(transform);
            if (!member->geomDependency.isNull())
                written = member->updateDependency(planeToWorld) && written;
        }
    transform = KoGeMatrix3d::kIdentity;
    return written;
}
