#include "parametric/constraints/ge_filing.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/plane.h>

#include "parametric/assoc/ztx_items.h"

#include <cstdint>
#include <vector>

using namespace kodb::assoc;

namespace {

// A NURBS curve is stored as degree, flags, counts, then its knots, control points and weights. No curve of a
// constraint group needs more than this many of any; larger counts are taken as damage.
constexpr std::int32_t kMostPoints = 1 << 16;

enum NurbFlag : std::int32_t {
    kRational = 1,
    kPeriodic = 2,
};

struct NurbData
{
    int degree = 0;
    bool rational = false;
    bool periodic = false;
    KoGeKnotVector knots;
    KoGePoint3dArray points;
    KoGeDoubleArray weights;
};

NurbData dataOf(const KoGeNurbCurve3d& curve)
{
    NurbData d;
    if (curve.isValid())
        curve.getDefinitionData(d.degree, d.rational, d.periodic, d.knots, d.points, d.weights);
    return d;
}

Tarn::ErrorStatus makeCurve(const NurbData& d, KoGeNurbCurve3d& curve)
{
    if (d.points.isEmpty()) {
        curve = KoGeNurbCurve3d();
        return Tarn::eOk;
    }
    KoGeNurbCurve3d made;
    if (made.setDefinition(d.degree, d.knots, d.points, d.rational ? d.weights : KoGeDoubleArray(), d.periodic) !=
        Tarn::eOk)
        return Tarn::eInvalidInput;
    curve = made;
    return Tarn::eOk;
}

bool countsFit(std::int32_t knots, std::int32_t points, std::int32_t weights)
{
    return knots >= 0 && points >= 0 && weights >= 0 && knots <= kMostPoints && points <= kMostPoints &&
           weights <= kMostPoints;
}

Tarn::ErrorStatus nextReal(KoDbZtxFiler* filer, double& value)
{
    resbuf item{};
    if (const Tarn::ErrorStatus status = expectZtxItem(filer, kGroupReal, item); status != Tarn::eOk)
        return status;
    value = item.resval.rreal;
    return Tarn::eOk;
}

Tarn::ErrorStatus nextPoint(KoDbZtxFiler* filer, std::int16_t code, KoGePoint3d& point)
{
    resbuf item{};
    if (const Tarn::ErrorStatus status = expectZtxItem(filer, code, item); status != Tarn::eOk)
        return status;
    point = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
    return Tarn::eOk;
}

Tarn::ErrorStatus nextVector(KoDbZtxFiler* filer, std::int16_t code, KoGeVector3d& vector)
{
    KoGePoint3d p;
    if (const Tarn::ErrorStatus status = nextPoint(filer, code, p); status != Tarn::eOk)
        return status;
    vector = KoGeVector3d(p.x, p.y, p.z);
    return Tarn::eOk;
}

} // namespace

// Binary

Tarn::ErrorStatus KoGeZsfIO::outFields(KoDbZsfFiler* filer, const KoGePlane& plane)
{
    KoGePoint3d origin;
    KoGeVector3d axis1;
    KoGeVector3d axis2;
    plane.getCoordSystem(origin, axis1, axis2);
    (void)filer->writePoint3d(origin);
    (void)filer->writeVector3d(axis1);
    (void)filer->writeVector3d(axis2);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoGeZsfIO::inFields(KoDbZsfFiler* filer, KoGePlane& plane)
{
    KoGePoint3d origin;
    KoGeVector3d axis1;
    KoGeVector3d axis2;
    if (filer->readPoint3d(&origin) != Tarn::eOk || filer->readVector3d(&axis1) != Tarn::eOk ||
        filer->readVector3d(&axis2) != Tarn::eOk)
        return filer->filerStatus();
    KoGePlane read;
    if (read.set(origin, axis1, axis2) != Tarn::eOk) {
        filer->setFilerStatus(Tarn::eInvalidInput);
        return filer->filerStatus();
    }
    plane = read;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGeZsfIO::outFields(KoDbZsfFiler* filer, const KoGeLine3d& line)
{
    (void)filer->writePoint3d(line.pointOnLine());
    (void)filer->writeVector3d(line.direction());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoGeZsfIO::inFields(KoDbZsfFiler* filer, KoGeLine3d& line)
{
    KoGePoint3d point;
    KoGeVector3d direction;
    if (filer->readPoint3d(&point) != Tarn::eOk || filer->readVector3d(&direction) != Tarn::eOk)
        return filer->filerStatus();
    line = KoGeLine3d(point, direction);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGeZsfIO::outFields(KoDbZsfFiler* filer, const KoGeCircArc3d& circle)
{
    (void)filer->writePoint3d(circle.center());
    (void)filer->writeVector3d(circle.normal());
    (void)filer->writeVector3d(circle.refVec());
    (void)filer->writeDouble(circle.radius());
    (void)filer->writeDouble(circle.startAng());
    (void)filer->writeDouble(circle.endAng());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoGeZsfIO::inFields(KoDbZsfFiler* filer, KoGeCircArc3d& circle)
{
    KoGePoint3d center;
    KoGeVector3d normal;
    KoGeVector3d ref;
    double radius = 0;
    double start = 0;
    double end = 0;
    if (filer->readPoint3d(&center) != Tarn::eOk || filer->readVector3d(&normal) != Tarn::eOk ||
        filer->readVector3d(&ref) != Tarn::eOk || filer->readDouble(&radius) != Tarn::eOk ||
        filer->readDouble(&start) != Tarn::eOk || filer->readDouble(&end) != Tarn::eOk)
        return filer->filerStatus();
    circle = KoGeCircArc3d(center, normal, ref, radius, start, end);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGeZsfIO::outFields(KoDbZsfFiler* filer, const KoGeNurbCurve3d& curve)
{
    const NurbData d = dataOf(curve);
    (void)filer->writeInt32(d.degree);
    (void)filer->writeInt32((d.rational ? kRational : 0) | (d.periodic ? kPeriodic : 0));
    (void)filer->writeInt32(d.knots.length());
    (void)filer->writeInt32(d.points.length());
    (void)filer->writeInt32(d.rational ? d.weights.length() : 0);
    for (int i = 0; i < d.knots.length(); ++i)
        (void)filer->writeDouble(d.knots[i]);
    for (int i = 0; i < d.points.length(); ++i)
        (void)filer->writePoint3d(d.points[i]);
    for (int i = 0; d.rational && i < d.weights.length(); ++i)
        (void)filer->writeDouble(d.weights[i]);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoGeZsfIO::inFields(KoDbZsfFiler* filer, KoGeNurbCurve3d& curve)
{
    NurbData d;
    std::int32_t flags = 0;
    std::int32_t knots = 0;
    std::int32_t points = 0;
    std::int32_t weights = 0;
    if (filer->readInt32(&d.degree) != Tarn::eOk || filer->readInt32(&flags) != Tarn::eOk ||
        filer->readInt32(&knots) != Tarn::eOk || filer->readInt32(&points) != Tarn::eOk ||
        filer->readInt32(&weights) != Tarn::eOk)
        return filer->filerStatus();
    if (!countsFit(knots, points, weights)) {
        filer->setFilerStatus(Tarn::eInvalidInput);
        return filer->filerStatus();
    }
    d.rational = (flags & kRational) != 0;
    d.periodic = (flags & kPeriodic) != 0;
    for (std::int32_t i = 0; i < knots; ++i) {
        double k = 0;
        if (filer->readDouble(&k) != Tarn::eOk)
            return filer->filerStatus();
        d.knots.append(k);
    }
    for (std::int32_t i = 0; i < points; ++i) {
        KoGePoint3d p;
        if (filer->readPoint3d(&p) != Tarn::eOk)
            return filer->filerStatus();
        d.points.append(p);
    }
    for (std::int32_t i = 0; i < weights; ++i) {
        double w = 0;
        if (filer->readDouble(&w) != Tarn::eOk)
            return filer->filerStatus();
        d.weights.append(w);
    }
    if (makeCurve(d, curve) != Tarn::eOk) {
        filer->setFilerStatus(Tarn::eInvalidInput);
        return filer->filerStatus();
    }
    return Tarn::eOk;
}

// Exchange format

Tarn::ErrorStatus KoGeZtxIO::outFields(KoDbZtxFiler* filer, const KoGePlane& plane)
{
    KoGePoint3d origin;
    KoGeVector3d axis1;
    KoGeVector3d axis2;
    plane.getCoordSystem(origin, axis1, axis2);
    (void)filer->writePoint3d(kGroupPoint, origin);
    (void)filer->writeVector3d(kGroupEvalPoint, axis1);
    (void)filer->writeVector3d(12, axis2);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoGeZtxIO::inFields(KoDbZtxFiler* filer, KoGePlane& plane)
{
    KoGePoint3d origin;
    KoGeVector3d axis1;
    KoGeVector3d axis2;
    if (Tarn::ErrorStatus s = nextPoint(filer, kGroupPoint, origin); s != Tarn::eOk)
        return s;
    if (Tarn::ErrorStatus s = nextVector(filer, kGroupEvalPoint, axis1); s != Tarn::eOk)
        return s;
    if (Tarn::ErrorStatus s = nextVector(filer, 12, axis2); s != Tarn::eOk)
        return s;
    KoGePlane read;
    if (read.set(origin, axis1, axis2) != Tarn::eOk)
        return Tarn::eInvalidInput;
    plane = read;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGeZtxIO::outFields(KoDbZtxFiler* filer, const KoGeLine3d& line)
{
    (void)filer->writePoint3d(kGroupPoint, line.pointOnLine());
    (void)filer->writeVector3d(kGroupEvalPoint, line.direction());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoGeZtxIO::inFields(KoDbZtxFiler* filer, KoGeLine3d& line)
{
    KoGePoint3d point;
    KoGeVector3d direction;
    if (Tarn::ErrorStatus s = nextPoint(filer, kGroupPoint, point); s != Tarn::eOk)
        return s;
    if (Tarn::ErrorStatus s = nextVector(filer, kGroupEvalPoint, direction); s != Tarn::eOk)
        return s;
    line = KoGeLine3d(point, direction);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGeZtxIO::outFields(KoDbZtxFiler* filer, const KoGeCircArc3d& circle)
{
    (void)filer->writePoint3d(kGroupPoint, circle.center());
    (void)filer->writeVector3d(kGroupEvalPoint, circle.normal());
    (void)filer->writeVector3d(12, circle.refVec());
    (void)filer->writeDouble(kGroupReal, circle.radius());
    (void)filer->writeDouble(kGroupReal, circle.startAng());
    (void)filer->writeDouble(kGroupReal, circle.endAng());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoGeZtxIO::inFields(KoDbZtxFiler* filer, KoGeCircArc3d& circle)
{
    KoGePoint3d center;
    KoGeVector3d normal;
    KoGeVector3d ref;
    double values[3] = {0, 0, 0};
    if (Tarn::ErrorStatus s = nextPoint(filer, kGroupPoint, center); s != Tarn::eOk)
        return s;
    if (Tarn::ErrorStatus s = nextVector(filer, kGroupEvalPoint, normal); s != Tarn::eOk)
        return s;
    if (Tarn::ErrorStatus s = nextVector(filer, 12, ref); s != Tarn::eOk)
        return s;
    for (double& v : values)
        if (Tarn::ErrorStatus s = nextReal(filer, v); s != Tarn::eOk)
            return s;
    circle = KoGeCircArc3d(center, normal, ref, values[0], values[1], values[2]);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGeZtxIO::outFields(KoDbZtxFiler* filer, const KoGeNurbCurve3d& curve)
{
    const NurbData d = dataOf(curve);
    (void)filer->writeInt32(kGroupInt32, d.degree);
    (void)filer->writeInt32(kGroupInt32, (d.rational ? kRational : 0) | (d.periodic ? kPeriodic : 0));
    (void)filer->writeInt32(kGroupInt32, d.knots.length());
    (void)filer->writeInt32(kGroupInt32, d.points.length());
    (void)filer->writeInt32(kGroupInt32, d.rational ? d.weights.length() : 0);
    for (int i = 0; i < d.knots.length(); ++i)
        (void)filer->writeDouble(kGroupReal, d.knots[i]);
    for (int i = 0; i < d.points.length(); ++i)
        (void)filer->writePoint3d(kGroupPoint, d.points[i]);
    for (int i = 0; d.rational && i < d.weights.length(); ++i)
        (void)filer->writeDouble(kGroupReal, d.weights[i]);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoGeZtxIO::inFields(KoDbZtxFiler* filer, KoGeNurbCurve3d& curve)
{
    NurbData d;
    std::int32_t head[5] = {0, 0, 0, 0, 0};
    for (std::int32_t& v : head)
        if (Tarn::ErrorStatus s = readZtxInt32(filer, kGroupInt32, v); s != Tarn::eOk)
            return s;
    d.degree = head[0];
    d.rational = (head[1] & kRational) != 0;
    d.periodic = (head[1] & kPeriodic) != 0;
    if (!countsFit(head[2], head[3], head[4]))
        return Tarn::eInvalidInput;
    for (std::int32_t i = 0; i < head[2]; ++i) {
        double k = 0;
        if (Tarn::ErrorStatus s = nextReal(filer, k); s != Tarn::eOk)
            return s;
        d.knots.append(k);
    }
    for (std::int32_t i = 0; i < head[3]; ++i) {
        KoGePoint3d p;
        if (Tarn::ErrorStatus s = nextPoint(filer, kGroupPoint, p); s != Tarn::eOk)
            return s;
        d.points.append(p);
    }
    for (std::int32_t i = 0; i < head[4]; ++i) {
        double w = 0;
        if (Tarn::ErrorStatus s = nextReal(filer, w); s != Tarn::eOk)
            return s;
        d.weights.append(w);
    }
    return makeCurve(d, curve);
}
