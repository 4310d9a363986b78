// The leader's derived geometry and its curve protocol: the drawn vertices with the hook line, the arrowhead, the
// spline path, parameters and distances, closest points, the plane and transforms.

#include <kodb/annotation/leaders/leader_protocols.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/leader_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <memory>

namespace {

// Works out the shape in which a leader is drawn and answers curve queries on it from the data of
// its current scale. For a pathType of 1, the prologue macro builds a spline for the call and
// passes the query on to it; other paths are handled here as straight segments, with parameter i
// at vertex i. The straight queries read the stored vertices, while effectiveVertices adds the
// hook line for drawing. Queries by distance or point chain through the parameter, and setPlane
// works through transformBy, which moves the data of every scale.
constexpr double kParamTolerance = 1e-6;

// The upper corner, the tip, the lower corner and the base middle of the built-in arrowhead, one arrow size long.
constexpr double kArrowCorners[4][2] = {{-1.0, 1.0 / 6.0}, {0.0, 0.0}, {-1.0, -1.0 / 6.0}, {-1.0, 0.0}};

} // namespace

bool KoDbImpLeader::hasHookLine(const KoDbLeaderObjectContextData* data) const
{
    if (!data || pathType == 1 || (annoType != KoDbLeader::kMText && annoType != KoDbLeader::kFcf))
        return false;
    if (arrowSize(data) == 0.0 || data->numFurtherVertices() < 2)
        return false;
    return data->hasHookLine(KoGePoint3d::kOrigin);
}

// Returns the path as drawn. A caller that passes whole must test it before using the points,
// because a short copy or a failed append still returns what there is. Without data or vertices
// the array is empty and whole stays true.
KoGePoint3dArray KoDbImpLeader::effectiveVertices(const KoDbLeaderObjectContextData* data, bool* whole) const
{
    KoGePoint3dArray points;
    if (whole)
        *whole = true;
    if (!data || !hasVertices)
        return points;
    points = data->furtherVertices();
    bool copied = points.length() == data->numFurtherVertices();
    if (copied && hasHookLine(data)) {
        const KoGePoint3d last = points.last();
        // The hook runs from an inserted vertex back to the old end, which stays last. With the
        // end at (10, 0), a horizontal of (1, 0) and an arrow size of 2, the same direction gives
        // h = 2 and a path ending (12, 0), (10, 0); the opposite direction inserts (8, 0).
        const double h = data->hookLineDirSameAsHorizon() ? arrowSize(data) : -arrowSize(data);
        copied = points.append(last) >= 0;
        if (copied)
            points[points.length() - 2] = last + data->horizontal() * h;
    }
    if (whole)
        *whole = copied;
    return points;
}

bool KoDbImpLeader::hasArrowHead(const KoGePoint3dArray& points, const KoDbLeaderObjectContextData* data) const
{
    if (points.length() < 2 || !arrowheadOn || arrowheadKind == kNoArrow)
        return false;
    const double size = arrowSize(data);
    // The first drawn segment must be at least two arrows long: with a size of 2, a segment of 4
    // gets a head and one of 3.9 does not.
    return size != 0.0 && points[0].distanceTo(points[1]) >= 2.0 * size;
}

// direction must run towards the tip, as the base corners lie behind it. With the tip at the
// origin, direction (1, 0, 0), a plane normal of (0, 0, 1) and a size of 3, the corners are (-3,
// 0.5), (0, 0), (-3, -0.5) and (-3, 0).
void KoDbImpLeader::arrowPoints(const KoGeVector3d& direction, const KoDbLeaderObjectContextData* data,
                                KoGePoint3d corners[4]) const
{
    const KoGeVector3d x = direction.normal();
    const KoGeVector3d z = plane.normal();
    const KoGeVector3d y = z.crossProduct(x).normal();
    const double size = arrowSize(data);
    const KoGePoint3d tip = data ? data->getVertex(0) : KoGePoint3d::kOrigin;
    for (int i = 0; i < 4; ++i)
        corners[i] = tip + x * (kArrowCorners[i][0] * size) + y * (kArrowCorners[i][1] * size);
}

// Returns null for fewer than two points. Otherwise the caller owns the new spline, so the callers
// here hold it in a unique_ptr or hand it on.
KoDbSpline* KoDbImpLeader::splineThrough(const KoGePoint3dArray& points, const KoDbLeaderObjectContextData* data) const
{
    const int n = points.length();
    if (n < 2)
        return nullptr;
    KoGeVector3d start = points[1] - points[0];
    if (!start.isZeroLength())
        start = start.normal();
    KoGeVector3d end = points[n - 1] - points[n - 2];
    if (!end.isZeroLength())
        end = end.normal();
    // These annotations override the tangent of the last segment, so that the curve's end follows
    // the horizontal of the data.
    if (data && (annoType == KoDbLeader::kMText || annoType == KoDbLeader::kFcf))
        end = data->hookLineDirSameAsHorizon() ? -data->horizontal() : data->horizontal();
    auto* spline = new KoDbSpline(points, start, end, 4 - 1, 0.0);
    (void)spline->setPropertiesFrom(leader());
    return spline;
}

// A negative gap variable gives a closed frame round the text as the return value; otherwise an
// underline may be written into path itself. With a hook line the last point of path is
// overwritten, so path must already hold the drawn vertices.
KoGePoint3dArray KoDbImpLeader::extraLines(const KoDbLeaderObjectContextData* data, KoGePoint3dArray& path,
                                           bool* whole) const
{
    KoGePoint3dArray frame;
    if (whole)
        *whole = true;
    if (!data || annoType != KoDbLeader::kMText || annotationId.isNull())
        return frame;
    const double g = gap();
    if (realVariable(kDimgapCode) < 0.0) {
        KoDbObjectPointer<KoDbMText> text(annotationId, KoDb::kForRead);
        KoGePoint3dArray b;
        const Tarn::ErrorStatus bounded = text.status() == Tarn::eOk ? text->getBoundingPoints(b) : text.status();
        if (bounded == Tarn::eOutOfMemory && whole)
            *whole = false;
        if (bounded != Tarn::eOk || b.length() < 4)
            return frame;
        const KoGeVector3d x = text->direction().normal();
        const KoGeVector3d y = text->normal().crossProduct(x).normal();
        const KoGeVector3d dx = x * std::fabs(g);
        const KoGeVector3d dy = y * std::fabs(g);
        kodb::WholeAppend edges(frame);
        // The offsets show points 0 and 1 on the upper side and 2 and 3 on the lower, so the order
        // 0, 1, 3, 2 walks round the box without crossing it. Repeating the first corner closes
        // the loop.
        edges.addAll({b[0] - dx + dy, b[1] + dx + dy, b[3] + dx - dy, b[2] - dx - dy, b[0] - dx + dy});
        if (!edges.whole() && whole)
            *whole = false;
        return frame;
    }
    if (integerVariable(kDimtadCode) != 0 && data->numFurtherVertices() >= 2) {
        // The underline carries on the way the hook line arrives. With a horizontal of (1, 0), a
        // gap of 0.5 and a width of 10, the same direction gives v = (-10.5, 0).
        const double sign = data->hookLineDirSameAsHorizon() ? -1.0 : 1.0;
        const KoGeVector3d v = data->horizontal() * (sign * (g + annoWidth));
        KoGePoint3d e;
        (void)data->endPoint(e);
        if (hasHookLine(data)) {
            // The hook line already ends at the annotation, so moving its end to the far end of
            // the underline makes one segment of both.
            path.last() = e + v;
        } else {
            kodb::WholeAppend underline(path);
            if (pathType == 1)
                underline.add(e);
            underline.add(e + v);
            if (!underline.whole() && whole)
                *whole = false;
        }
    }
    return frame;
}

namespace {

// The current scale's data with at least two vertices, or the status that says why not.
Tarn::ErrorStatus usableData(const KoDbImpLeader& l, const KoDbLeaderObjectContextData*& data)
{
    data = l.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    if (data->numFurtherVertices() < 2)
        return Tarn::eDegenerateGeometry;
    return Tarn::eOk;
}

// Runs the operation on the spline of a spline leader.
template <class Operation>
Tarn::ErrorStatus onSpline(const KoDbImpLeader& l, const KoDbLeaderObjectContextData* data, Operation operation)
{
    // whole is filled in while the vertices are gathered, so it can be tested only after the
    // spline is made. The spline is deleted on return, so operation must not keep a reference to
    // it.
    bool whole = true;
    const std::unique_ptr<KoDbSpline> spline(l.splineThrough(l.effectiveVertices(data, &whole), data));
    if (!whole)
        return Tarn::eOutOfMemory;
    if (!spline)
        return Tarn::eDegenerateGeometry;
    return operation(*spline);
}

// Opens a curve method and may return from it: with the status of unusable data, or for a spline
// leader with the result of CALL on the spline. The code after it therefore handles straight paths
// only, with n at least 2, and v holds the stored vertices without the hook line.
#define KODB_LEADER_CURVE_PROLOGUE(CALL)                                                 \
    const KoDbImpLeader& l = *leaderImp();                                               \
    const KoDbLeaderObjectContextData* data = nullptr;                                   \
    if (const Tarn::ErrorStatus usable = usableData(l, data); usable != Tarn::eOk)       \
        return usable;                                                                   \
    if (l.pathType == 1)                                                                 \
        return onSpline(l, data, [&](const KoDbSpline& spline) { return spline.CALL; }); \
    const KoGePoint3dArray& v = data->furtherVertices();                                 \
    const int n = v.length()

} // namespace

Tarn::ErrorStatus KoDbLeader::getStartParam(double& param) const
{
    KODB_LEADER_CURVE_PROLOGUE(getStartParam(param));
    (void)n;
    (void)v;
    param = 0.0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeader::getEndParam(double& param) const
{
    KODB_LEADER_CURVE_PROLOGUE(getEndParam(param));
    (void)v;
    param = n - 1;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeader::getStartPoint(KoGePoint3d& point) const
{
    const KoDbLeaderObjectContextData* data = nullptr;
    if (const Tarn::ErrorStatus usable = usableData(*leaderImp(), data); usable != Tarn::eOk)
        return usable;
    point = data->getVertex(0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeader::getEndPoint(KoGePoint3d& point) const
{
    const KoDbLeaderObjectContextData* data = leaderImp()->currentData();
    if (!data)
        return Tarn::eInvalidInput;
    return data->endPoint(point);
}

Tarn::ErrorStatus KoDbLeader::getPointAtParam(double param, KoGePoint3d& point) const
{
    KODB_LEADER_CURVE_PROLOGUE(getPointAtParam(param, point));
    if (param < 0.0 || param > n - 1)
        return Tarn::eInvalidInput;
    const int i = static_cast<int>(std::floor(param));
    const double f = param - i;
    // Close to a whole parameter the stored vertex is returned exactly, without interpolation. The
    // test on i also catches param = n - 1, where v[i + 1] would lie past the end.
    if (std::fabs(f) < kParamTolerance || i >= n - 1)
        point = v[std::min(i, n - 1)];
    else if (std::fabs(f - 1.0) < kParamTolerance)
        point = v[i + 1];
    else
        point = v[i] + (v[i + 1] - v[i]) * f;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeader::getParamAtPoint(const KoGePoint3d& point, double& param) const
{
    KODB_LEADER_CURVE_PROLOGUE(getParamAtPoint(point, param));
    // The first segment that holds the point wins, so where the path crosses itself the lower
    // parameter is returned.
    for (int i = 0; i + 1 < n; ++i) {
        const double length = v[i].distanceTo(v[i + 1]);
        if (length == 0.0) {
            if (point.isEqualTo(v[i])) {
                param = i;
                return Tarn::eOk;
            }
            continue;
        }
        if (KoGeLineSeg3d(v[i], v[i + 1]).isOn(point)) {
            param = i + point.distanceTo(v[i]) / length;
            return Tarn::eOk;
        }
    }
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbLeader::getDistAtParam(double param, double& dist) const
{
    KODB_LEADER_CURVE_PROLOGUE(getDistAtParam(param, dist));
    dist = 0.0;
    // Parameters out of range are clamped here, not refused: below 0 gives 0, and beyond the end
    // gives the full length.
    if (param < 0.0)
        return Tarn::eOk;
    const double end = n - 1;
    const double stop = std::min(param, end);
    const int whole = static_cast<int>(std::floor(stop));
    for (int i = 0; i < whole; ++i)
        dist += v[i].distanceTo(v[i + 1]);
    // With segments of 3 and 4 and a param of 1.5, the loop adds 3 and this adds 0.5 * 4, giving
    // 5. At the end parameter there is no further segment to read.
    if (whole < n - 1)
        dist += (stop - whole) * v[whole].distanceTo(v[whole + 1]);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeader::getParamAtDist(double dist, double& param) const
{
    KODB_LEADER_CURVE_PROLOGUE(getParamAtDist(dist, param));
    if (dist < 0.0)
        return Tarn::eInvalidInput;
    if (std::fabs(dist) < kParamTolerance) {
        param = 0.0;
        return Tarn::eOk;
    }
    // rest is what remains of dist after the segments passed. For segments of 3 and 4, a dist of 5
    // leaves 2 for the second one and gives 1.5, while a dist of 3 lands on vertex 1.
    double rest = dist;
    for (int i = 0; i + 1 < n; ++i) {
        const double length = v[i].distanceTo(v[i + 1]);
        // Testing this before the subtraction lets a distance equal to the full length, within the
        // tolerance, give the end parameter instead of eInvalidInput.
        if (std::fabs(rest - length) < kParamTolerance) {
            param = i + 1;
            return Tarn::eOk;
        }
        if (rest < length) {
            param = i + rest / length;
            return Tarn::eOk;
        }
        rest -= length;
    }
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbLeader::getDistAtPoint(const KoGePoint3d& point, double& dist) const
{
    dist = 0.0;
    double param = 0.0;
    if (const Tarn::ErrorStatus found = getParamAtPoint(point, param); found != Tarn::eOk)
        return found;
    return getDistAtParam(param, dist);
}

Tarn::ErrorStatus KoDbLeader::getPointAtDist(double dist, KoGePoint3d& point) const
{
    point = KoGePoint3d::kOrigin;
    double param = 0.0;
    if (const Tarn::ErrorStatus found = getParamAtDist(dist, param); found != Tarn::eOk)
        return found;
    return getPointAtParam(param, point);
}

// A parameter outside the leader is refused rather than read past its vertices.
Tarn::ErrorStatus KoDbLeader::getFirstDeriv(double param, KoGeVector3d& deriv) const
{
    KODB_LEADER_CURVE_PROLOGUE(getFirstDeriv(param, deriv));
    // The negated range also refuses a NaN, which fails both comparisons.
    if (!(param >= 0.0 && param <= n - 1))
        return Tarn::eInvalidInput;
    // At an inner vertex the arriving segment is used: param 2 gives v[2] - v[1]. Parameter 0 has
    // no such segment, so max picks the first. The vector keeps its full length, as a segment
    // spans one unit of parameter.
    const int i = std::max(1, static_cast<int>(std::ceil(param)));
    deriv = v[i] - v[i - 1];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeader::getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    deriv = KoGeVector3d::kIdentity;
    double param = 0.0;
    if (const Tarn::ErrorStatus found = getParamAtPoint(point, param); found != Tarn::eOk)
        return found;
    return getFirstDeriv(param, deriv);
}

Tarn::ErrorStatus KoDbLeader::getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                                bool extend) const
{
    KODB_LEADER_CURVE_PROLOGUE(getClosestPointTo(givenPoint, pointOnCurve, extend));
    double best = -1.0;
    for (int i = 0; i + 1 < n; ++i) {
        const KoGePoint3d candidate =
            v[i].isEqualTo(v[i + 1]) ? v[i] : KoGeLineSeg3d(v[i], v[i + 1]).closestPointTo(givenPoint);
        const double distance = candidate.distanceTo(givenPoint);
        if (best < 0.0 || distance < best) {
            best = distance;
            pointOnCurve = candidate;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeader::getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                                KoGePoint3d& pointOnCurve, bool extend) const
{
    KODB_LEADER_CURVE_PROLOGUE(getClosestPointTo(givenPoint, direction, pointOnCurve, extend));
    // Nearness is measured to this line and not to givenPoint, so a candidate far from givenPoint
    // wins if it lies close to the line.
    const KoGeLine3d line(givenPoint, direction);
    double best = -1.0;
    for (int i = 0; i + 1 < n; ++i) {
        KoGePoint3d candidate = v[i];
        if (!v[i].isEqualTo(v[i + 1])) {
            KoGePoint3d onLine;
            candidate = KoGeLineSeg3d(v[i], v[i + 1]).closestPointTo(line, onLine);
        }
        const double distance = line.distanceTo(candidate);
        if (best < 0.0 || distance < best) {
            best = distance;
            pointOnCurve = candidate;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeader::getSpline(KoDbSpline*& spline) const
{
    const KoDbImpLeader& l = *leaderImp();
    if (l.pathType != 1)
        return Tarn::eNotApplicable;
    const KoDbLeaderObjectContextData* data = l.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    if (data->numFurtherVertices() < 2)
        return Tarn::eNotApplicable;
    bool whole = true;
    const KoGePoint3dArray points = l.effectiveVertices(data, &whole);
    if (!whole)
        return Tarn::eOutOfMemory;
    spline = l.splineThrough(points, data);
    // The caller owns the spline. It is null when hasVertices is false, since effectiveVertices
    // then returns an empty array that still counts as whole.
    return spline ? Tarn::eOk : Tarn::eNullEntityPointer;
}

Tarn::ErrorStatus KoDbLeader::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    plane = leaderImp()->plane;
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeader::setPlane(const KoGePlane& plane)
{
    assertWriteEnabled();
    KoGeMatrix3d toOld;
    (void)KoGeMatrix3d::planeToWorld(leaderImp()->plane).inverse(toOld);
    const KoGeMatrix3d fromNew = KoGeMatrix3d::planeToWorld(plane);
    // toOld is applied first: points go into the coordinates of the old plane and come out through
    // the axes of the new one, so the geometry keeps its place relative to its plane.
    const Tarn::ErrorStatus status = transformBy(fromNew * toOld);
    leaderImp()->plane = plane;
    return status;
}

namespace {

KoGePlane transformedPlane(const KoGePlane& plane, const KoGeMatrix3d& transform)
{
    KoGePoint3d origin;
    KoGeVector3d u;
    KoGeVector3d v;
    plane.getCoordSystem(origin, u, v);
    origin.transformBy(transform);
    // Carrying the axes through a mirroring would flip the normal. Under x to -x, u = (1, 0, 0)
    // becomes (-1, 0, 0) and v = (0, 1, 0) stays, so their cross product is (0, 0, -1), though the
    // normal (0, 0, 1) itself does not change. The plane is therefore built from the transformed
    // normal.
    if (transform.isMirroring()) {
        KoGeVector3d n = plane.normal();
        n.transformBy(transform);
        return KoGePlane(origin, n.normal());
    }
    u.transformBy(transform);
    v.transformBy(transform);
    return KoGePlane(origin, u, v);
}

} // namespace

Tarn::ErrorStatus KoDbLeader::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpLeader& l = *leaderImp();
    for (KoDbLeaderObjectContextData* data : l.everyScale())
        (void)data->transformBy(transform);
    l.plane = transformedPlane(l.plane, transform);
    // An object of another module's class moves with its leader.
    if (const KoDbObjectId attached = l.attachedThroughExtension(); !attached.isNull()) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, attached, KoDb::kForWrite) == Tarn::eOk) {
            const KoDbLeaderObjectPE* pe = KoDbLeaderObjectPE::of(object);
            const bool attachable = pe && pe->isAttachable(object);
            // Only an attachable object is moved, and only its refusal becomes an error; one that
            // cannot be opened is passed over.
            const bool moved = attachable && pe->transformBy(object, transform) == Tarn::eOk;
            (void)object->close();
            if (attachable && !moved)
                return Tarn::eNotApplicable;
        }
    }
    if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
        (void)xDataTransformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeader::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    if (!transform.isUniScaledOrtho())
        return Tarn::eExplodeBeforeTransform;
    const KoDbLeaderObjectContextData* data = nullptr;
    if (const Tarn::ErrorStatus usable = usableData(*leaderImp(), data); usable != Tarn::eOk)
        return usable;
    auto* made = KoDbLeader::cast(clone());
    if (!made)
        return Tarn::eOutOfMemory;
    // copy is written only on success, and the caller then owns the clone; a clone whose transform
    // failed is deleted here.
    const Tarn::ErrorStatus status = made->transformBy(transform);
    if (status != Tarn::eOk) {
        delete made;
        return status;
    }
    copy = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeader::getGeomExtents(KoDbExtents& extents) const
{
    const KoDbImpLeader& l = *leaderImp();
    const KoDbLeaderObjectContextData* data = l.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    // Extents passed in are discarded, not enlarged. Only the stored vertices count, without hook
    // line, arrowhead or text frame, and with hasVertices false the result stays empty.
    extents = KoDbExtents();
    if (l.hasVertices)
        for (const KoGePoint3d& vertex : data->furtherVertices())
            extents.addPoint(vertex);
    return Tarn::eOk;
}
