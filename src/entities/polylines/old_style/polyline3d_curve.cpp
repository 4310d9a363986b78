// The curve protocol of the 3D polyline: the chain of straight segments through its curve points.

#include <kodb/database/core/database.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/host/host_services.h>

#include "database/entities/exploded_pieces.h"
#include "entities/polylines/old_style/polyline3d_imp.h"
#include "entities/polylines/old_style/spline_builder.h"
#include "entities/polylines/old_style/vertex_list.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Points = std::vector<KoGePoint3d>;

// Counts the straight segments between consecutive points. A closed chain has one more, from the
// last point back to the first: four points make three segments when open and four when closed.
// Fewer than two points make none, and returning early keeps the unsigned subtraction from
// wrapping on an empty list.
std::size_t segmentsOf(const Points& p, bool closed)
{
    if (p.size() < 2)
        return 0;
    return closed ? p.size() : p.size() - 1;
}

// The modulo lets the closing segment end at the first point: with four points, segment 3 ends at
// p[0]. The list must not be empty, and for an open chain the segment has to stay below the count
// from segmentsOf, or the wrap yields a segment the curve does not have.
const KoGePoint3d& endOf(const Points& p, std::size_t segment)
{
    return p[(segment + 1) % p.size()];
}

// The integer part and fraction of a parameter within the range of the points.
Tarn::ErrorStatus split(const Points& p, bool closed, double t, std::size_t& i, double& f)
{
    // A parameter counts points, whatever the lengths of the segments: 2.25 gives i = 2 and f =
    // 0.25, a quarter of the way from p[2] to p[3].
    double whole = 0.0;
    f = std::modf(t, &whole);
    const double m = static_cast<double>(p.size());
    // Both ends of the range are accepted: with four points, 0 to 3 when open and 0 to 4 when
    // closed. The separate test of t catches a value such as -0.5, whose integer part is not below
    // zero. At the closed end i equals the number of points, so callers must deal with that before
    // they index with it.
    if (whole < 0.0 || t < 0.0 || whole > m || (!closed && t > m - 1.0) || (closed && t > m))
        return Tarn::eInvalidInput;
    i = static_cast<std::size_t>(whole);
    return Tarn::eOk;
}

KoGePoint3d along(const KoGePoint3d& a, const KoGePoint3d& b, double f)
{
    return a + (b - a) * f;
}

// The fraction of a point on a segment, when it lies on it.
bool onSegment(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& point, double& s)
{
    const KoGeVector3d d = b - a;
    const double lengthSqrd = d.lengthSqrd();
    // A segment of no length has no direction to measure along, and the division below would be by
    // zero.
    if (lengthSqrd == 0.0)
        return false;
    // Clamping before the comparison lets a point within tolerance just outside an end still
    // count, with the fraction held at exactly 0 or 1. A point truly past the end then fails the
    // comparison, as the clamped place is too far from it.
    s = std::clamp((point - a).dotProduct(d) / lengthSqrd, 0.0, 1.0);
    return along(a, b, s).isEqualTo(point);
}

// Drops a perpendicular from the point onto the line through a and b. The two flags free the
// result to run past a or past b. With a at x = 0, b at x = 10 and a point at x = 12, y = 5, the
// fraction is 1.2: it is held to 1 and gives x = 10, or with afterB set gives x = 12.
KoGePoint3d closestOn(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& point, bool beforeA, bool afterB)
{
    const KoGeVector3d d = b - a;
    const double lengthSqrd = d.lengthSqrd();
    if (lengthSqrd == 0.0)
        return a;
    double s = (point - a).dotProduct(d) / lengthSqrd;
    if (!beforeA)
        s = std::max(s, 0.0);
    if (!afterB)
        s = std::min(s, 1.0);
    return along(a, b, s);
}

} // namespace

Tarn::ErrorStatus KoDb3dPolyline::getStartParam(double& param) const
{
    param = 0.0;
    return Tarn::eOk;
}

// Counted straight from the list: every live vertex of a simple polyline, the fit vertices of a fitted one.
Tarn::ErrorStatus KoDb3dPolyline::getEndParam(double& param) const
{
    Points p;
    const Tarn::ErrorStatus status = poly3dImp()->curvePoints(p, false);
    // This status is let through so that the end can still be computed from the points in hand;
    // any other failure is passed on and leaves param unset.
    if (status != Tarn::eOk && status != Tarn::eNullExtents)
        return status;
    const double m = static_cast<double>(p.size());
    // A closed curve has one more unit of parameter for its closing segment, so four points end at
    // 3 when open and at 4 when closed. This is the upper limit that split accepts.
    param = isClosed() ? m : m - 1.0;
    return Tarn::eOk;
}

namespace {

// The curve points, brought up to date, and the segment and fraction of a parameter within their range.
Tarn::ErrorStatus placeOf(const KoDb3dPolyline& polyline, double param, Points& p, std::size_t& i, double& f)
{
    // The points are collected anew for each query, so a caller gets indices that match the very
    // list it received.
    if (const Tarn::ErrorStatus status = polyline.poly3dImp()->curvePoints(p); status != Tarn::eOk)
        return status;
    return split(p, polyline.isClosed(), param, i, f);
}

// Finds an end of the path by walking the vertices and stopping at the first that qualifies,
// without collecting the whole list. Control vertices are passed over, because they shape a fitted
// curve without lying on its path.
Tarn::ErrorStatus firstPathPoint(const KoDb3dPolyline& polyline, bool fromEnd, KoGePoint3d& point)
{
    // The class must match exactly; an object of a derived class is refused.
    if (polyline.isA() != KoDb3dPolyline::desc())
        return Tarn::eInvalidInput;
    bool found = false;
    const Tarn::ErrorStatus walked = kodb::polylines::forEachVertex(
        *polyline.poly3dImp(), KoDb::kForRead,
        [&](KoDbEntity& entity, KoDbObjectId) {
            const auto* vertex = KoDb3dPolylineVertex::cast(&entity);
            if (!vertex || vertex->vertexType() == KoDb::k3dControlVertex)
                return true;
            point = vertex->position();
            found = true;
            // Returning false ends the walk, so later vertices cannot overwrite the point.
            return false;
        },
        fromEnd);
    if (walked != Tarn::eOk)
        return walked;
    // A walk that ends normally without meeting a usable vertex has left point unset, and this
    // status tells the caller so.
    return found ? Tarn::eOk : Tarn::eWasErased;
}

} // namespace

Tarn::ErrorStatus KoDb3dPolyline::getStartPoint(KoGePoint3d& point) const
{
    return firstPathPoint(*this, false, point);
}

Tarn::ErrorStatus KoDb3dPolyline::getEndPoint(KoGePoint3d& point) const
{
    // A closed curve ends where it starts, so its end is found by the same forward walk as its
    // start; an open one is walked from the back.
    return firstPathPoint(*this, !isClosed(), point);
}

Tarn::ErrorStatus KoDb3dPolyline::getPointAtParam(double param, KoGePoint3d& point) const
{
    Points p;
    std::size_t i = 0;
    double f = 0.0;
    if (const Tarn::ErrorStatus status = placeOf(*this, param, p, i, f); status != Tarn::eOk)
        return status;
    // Reached at the end of a closed curve: with four points, parameter 4 gives i = 4, which is
    // past the list and stands for the first point again.
    if (i >= p.size()) {
        point = p[0];
        return Tarn::eOk;
    }
    // At a whole parameter the stored point is returned as it is, free of rounding. This also
    // keeps the last parameter of an open curve from interpolating towards the first point.
    point = f == 0.0 ? p[i] : along(p[i], p[(i + 1) % p.size()], f);
    return Tarn::eOk;
}

// Tries the segments in order and takes the first that holds the point. A vertex shared by two
// segments is therefore found as the end of the earlier one, which gives the same number: segment
// 1 with fraction 1 is parameter 2. The start of a closed curve gives 0 and not the end parameter,
// and where the curve crosses itself the lower parameter wins.
Tarn::ErrorStatus KoDb3dPolyline::getParamAtPoint(const KoGePoint3d& point, double& param) const
{
    Points p;
    if (const Tarn::ErrorStatus status = poly3dImp()->curvePoints(p); status != Tarn::eOk)
        return status;
    const std::size_t count = segmentsOf(p, isClosed());
    for (std::size_t i = 0; i < count; ++i) {
        const KoGePoint3d& a = p[i];
        const KoGePoint3d& b = endOf(p, i);
        // Ends that coincide within tolerance are handled here by comparing with the point itself,
        // since a fraction along so short a segment would mean little.
        if (a.isEqualTo(b)) {
            if (point.isEqualTo(a)) {
                param = static_cast<double>(i);
                return Tarn::eOk;
            }
            continue;
        }
        double s = 0.0;
        if (onSegment(a, b, point, s)) {
            param = static_cast<double>(i) + s;
            return Tarn::eOk;
        }
    }
    // A lone point makes no segments, so the loop never looks at it; it is its own curve, at
    // parameter 0.
    if (p.size() == 1 && p[0].isEqualTo(point)) {
        param = 0.0;
        return Tarn::eOk;
    }
    return Tarn::eInvalidInput;
}

// Adds up the whole segments before the parameter, then the covered share of the one it falls in.
// With segments of length 3 and 4, parameter 1.5 gives 3 + 4 * 0.5 = 5.
Tarn::ErrorStatus KoDb3dPolyline::getDistAtParam(double param, double& dist) const
{
    Points p;
    std::size_t i = 0;
    double f = 0.0;
    if (const Tarn::ErrorStatus status = placeOf(*this, param, p, i, f); status != Tarn::eOk)
        return status;
    double sum = 0.0;
    for (std::size_t k = 0; k < i; ++k)
        sum += p[k].distanceTo(endOf(p, k));
    // At the end of a closed curve i equals the number of points and the loop has already counted
    // the closing segment; the size test keeps the index within the list.
    if (i < p.size() && f != 0.0)
        sum += p[i].distanceTo(endOf(p, i)) * f;
    dist = sum;
    return Tarn::eOk;
}

// The inverse of getDistAtParam: walks until the running length reaches the distance, then turns
// the remainder into a fraction. With segments of length 3 and 4, distance 5 stops in segment 1 at
// (5 - 3) / 4, which is parameter 1.5. A distance beyond the total length is refused.
Tarn::ErrorStatus KoDb3dPolyline::getParamAtDist(double dist, double& param) const
{
    Points p;
    if (const Tarn::ErrorStatus status = poly3dImp()->curvePoints(p); status != Tarn::eOk)
        return status;
    const std::size_t count = segmentsOf(p, isClosed());
    if (count == 0)
        return Tarn::eInvalidInput;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double length = p[i].distanceTo(endOf(p, i));
        // Segments of no length are passed over, which avoids dividing by zero. Distance 0 then
        // lands at the start of the first segment that has a length.
        if (sum + length >= dist && length > 0.0) {
            param = static_cast<double>(i) + (dist - sum) / length;
            return Tarn::eOk;
        }
        sum += length;
    }
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDb3dPolyline::getDistAtPoint(const KoGePoint3d& point, double& dist) const
{
    return getDistAtParamOfPoint(point, dist);
}

Tarn::ErrorStatus KoDb3dPolyline::getPointAtDist(double dist, KoGePoint3d& point) const
{
    return getPointAtParamOfDist(dist, point);
}

Tarn::ErrorStatus KoDb3dPolyline::getFirstDeriv(double param, KoGeVector3d& deriv) const
{
    Points p;
    std::size_t i = 0;
    double f = 0.0;
    if (const Tarn::ErrorStatus status = placeOf(*this, param, p, i, f); status != Tarn::eOk)
        return status;
    const std::size_t m = p.size();
    if (m < 2)
        return Tarn::eInvalidInput;
    // The parameter grows by one over a segment, so the derivative is the full vector from its
    // start to its end, not a unit vector. At an inner vertex the segment that leaves it is used.
    // The end of an open curve has no such segment and takes the last one, while the end of a
    // closed curve wraps round to the first.
    if (!isClosed() && i + 1 >= m)
        deriv = p[m - 1] - p[m - 2];
    else
        deriv = p[(i + 1) % m] - p[i % m];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 1, deriv);
}

Tarn::ErrorStatus KoDb3dPolyline::getSecondDeriv(double param, KoGeVector3d& deriv) const
{
    Points p;
    std::size_t i = 0;
    double f = 0.0;
    // The place is looked up for its checks alone: a parameter out of range must still fail,
    // although the answer does not depend on it.
    if (const Tarn::ErrorStatus status = placeOf(*this, param, p, i, f); status != Tarn::eOk)
        return status;
    // Along a straight segment the first derivative is constant, so the second is zero; at the
    // corners it is reported as zero too.
    deriv = KoGeVector3d(0.0, 0.0, 0.0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 2, deriv);
}

Tarn::ErrorStatus KoDb3dPolyline::getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                                    bool extend) const
{
    Points p;
    if (const Tarn::ErrorStatus status = poly3dImp()->curvePoints(p); status != Tarn::eOk)
        return status;
    const bool closed = isClosed();
    const std::size_t count = segmentsOf(p, closed);
    // Without segments the single point is the nearest there is, whether or not extension was
    // asked for.
    if (count == 0) {
        pointOnCurve = p[0];
        return Tarn::eOk;
    }
    // A negative value means that nothing has been measured yet, as a real distance cannot be
    // below zero. The strict comparison in the loop keeps the earliest segment when two are
    // equally near.
    double best = -1.0;
    for (std::size_t i = 0; i < count; ++i) {
        // Extension applies to the free ends of an open curve, so inner segments stay bounded.
        // With a single segment both flags are set and it acts as an endless line.
        const bool first = extend && !closed && i == 0;
        const bool last = extend && !closed && i + 1 == count;
        const KoGePoint3d candidate = closestOn(p[i], endOf(p, i), givenPoint, first, last);
        const double distance = candidate.distanceTo(givenPoint);
        if (best < 0.0 || distance < best) {
            best = distance;
            pointOnCurve = candidate;
        }
    }
    return Tarn::eOk;
}

// Seen along the direction: the closest point of the projection onto the plane across it.
Tarn::ErrorStatus KoDb3dPolyline::getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                                    KoGePoint3d& pointOnCurve, bool extend) const
{
    if (direction.isZeroLength())
        return Tarn::eInvalidInput;
    // The plane passes through the given point, so the search on the projection measures distance
    // across the direction and ignores depth along it.
    KoGePlane across;
    if (across.set(givenPoint, direction) != Tarn::eOk)
        return Tarn::eInvalidInput;
    KoDbCurve* projected = nullptr;
    if (const Tarn::ErrorStatus status = getOrthoProjectedCurve(across, projected); status != Tarn::eOk)
        return status;
    // The projected curve belongs to this method once the call has succeeded; holding it here
    // frees it on every return below.
    std::unique_ptr<KoDbCurve> owned(projected);
    KoGePoint3d onProjection;
    if (const Tarn::ErrorStatus status = projected->getClosestPointTo(givenPoint, onProjection, extend);
        status != Tarn::eOk)
        return status;
    // The projection has one vertex for each curve point, in the same order, so the parameter
    // found on it is used on this curve to get back the real depth. Handing over the projected
    // point itself would give a point that need not lie on the curve.
    double param = 0.0;
    if (const Tarn::ErrorStatus status = projected->getParamAtPoint(onProjection, param); status != Tarn::eOk)
        return status;
    return getPointAtParam(param, pointOnCurve);
}

Tarn::ErrorStatus KoDb3dPolyline::getOrthoProjectedCurve(const KoGePlane& plane, KoDbCurve*& projectedCurve) const
{
    return getProjectedCurve(plane, plane.normal(), projectedCurve);
}

// The projected points are expressed in the target plane, which the result lies in.
Tarn::ErrorStatus KoDb3dPolyline::getProjectedCurve(const KoGePlane& plane, const KoGeVector3d& projectionDirection,
                                                    KoDbCurve*& projectedCurve) const
{
    // Cleared first, so that any refusal below leaves the caller with null and nothing to free.
    projectedCurve = nullptr;
    if (projectionDirection.isZeroLength())
        return Tarn::eInvalidInput;
    Points p;
    if (const Tarn::ErrorStatus status = poly3dImp()->curvePoints(p); status != Tarn::eOk)
        return status;
    const KoGeVector3d normal = plane.normal().normal();
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal);
    // Once turned into the plane's axes, the points of the plane share one z, which is taken from
    // this origin and given to the new polyline as its elevation. The x and y of the points are
    // stored with z = 0. For a horizontal plane at height 5, the elevation is 5.
    KoGePoint3d origin = plane.pointOnPlane();
    origin.transformBy(toPlane);
    KoArray<KoGePoint3d> points;
    for (const KoGePoint3d& point : p) {
        KoGePoint3d onPlane;
        if (point.project(plane, projectionDirection, onPlane) != Tarn::eOk)
            return Tarn::eInvalidInput;
        onPlane.transformBy(toPlane);
        // A vertex left out would give another curve.
        if (points.append(KoGePoint3d(onPlane.x, onPlane.y, 0.0)) < 0)
            return Tarn::eOutOfMemory;
    }
    auto made = std::make_unique<KoDb2dPolyline>(KoDb::k2dSimplePoly, points, origin.z, isClosed());
    (void)made->setNormal(normal);
    (void)made->setPropertiesFrom(this, true);
    // Ownership passes to the caller here, after the last step that can fail.
    projectedCurve = made.release();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::getOffsetCurves(double, KoDbVoidPtrArray&) const
{
    return Tarn::eNotApplicable;
}

namespace {

// The plane of points within 1e-10, when they have one.
bool planeOf(const Points& p, KoGePlane& plane)
{
    const std::size_t m = p.size();
    KoGeVector3d normal(0.0, 0.0, 0.0);
    // Sums the cross products of neighbouring points, wrapping from the last to the first. For a
    // flat outline the sum stands at right angles to it and is twice its area long: a unit square
    // gives length 2. No three points have to be picked, so some of them may lie in line.
    for (std::size_t i = 0; i < m; ++i)
        normal += p[i].asVector().crossProduct(p[(i + 1) % m].asVector());
    if (normal.length() < 1e-10) {
        // Collinear or a single point: any plane through them; none is defined.
        return false;
    }
    normal.normalize();
    for (const KoGePoint3d& point : p)
        if (std::fabs((point - p[0]).dotProduct(normal)) > 1e-10)
            return false;
    // The plane is written here at the very end, so a caller's plane stays as it was when the
    // points fail the tests above.
    return plane.set(p[0], normal) == Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDb3dPolyline::getArea(double& area) const
{
    Points p;
    if (const Tarn::ErrorStatus status = poly3dImp()->curvePoints(p); status != Tarn::eOk)
        return status;
    KoGePlane plane;
    if (!planeOf(p, plane))
        return Tarn::eInvalidInput;
    // The same sum as in planeOf, measured along the unit normal and halved. The wrap is made for
    // open curves too, so their area is bounded by a straight line from the last point to the
    // first. The absolute value makes the direction of travel irrelevant.
    KoGeVector3d sum(0.0, 0.0, 0.0);
    for (std::size_t i = 0; i < p.size(); ++i)
        sum += p[i].asVector().crossProduct(p[(i + 1) % p.size()].asVector());
    area = std::fabs(plane.normal().dotProduct(sum)) / 2.0;
    return Tarn::eOk;
}

bool KoDb3dPolyline::isPlanar() const
{
    Points p;
    KoGePlane plane;
    return poly3dImp()->curvePoints(p) == Tarn::eOk && planeOf(p, plane);
}

Tarn::ErrorStatus KoDb3dPolyline::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    Points p;
    if (const Tarn::ErrorStatus status = poly3dImp()->curvePoints(p); status != Tarn::eOk)
        return status;
    // A curve without a plane still answers eOk and leaves plane as it was, so the caller has to
    // read planarity before using the plane.
    planarity = planeOf(p, plane) ? KoDb::kPlanar : KoDb::kNonPlanar;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::getSpline(KoDbSpline*& spline) const
{
    spline = nullptr;
    // The spline is built from the frame and not from the curve points, so that a fitted polyline
    // hands over the points that define it instead of those computed from them.
    Points frame;
    if (const Tarn::ErrorStatus status = poly3dImp()->framePoints(frame); status != Tarn::eOk)
        return status;
    if (frame.empty())
        return Tarn::eDegenerateGeometry;
    // The first point is repeated at the end, so that the frame itself returns to its start.
    if (isClosed())
        frame.push_back(frame.front());
    const int type = polyType() == KoDb::k3dQuadSplinePoly ? 2 : polyType() == KoDb::k3dCubicSplinePoly ? 3 : 0;
    KoDbDatabase* database = this->database();
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    if (const Tarn::ErrorStatus status = kodb::polylines::buildSpline(frame, type, isClosed(), database, spline);
        status != Tarn::eOk)
        return status;
    // The spline is not handed out without its properties: it is deleted and the pointer cleared,
    // so the caller never holds a freed object.
    if (const Tarn::ErrorStatus status = spline->setPropertiesFrom(this, true); status != Tarn::eOk) {
        delete spline;
        spline = nullptr;
        return status;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const
{
    if (params.isEmpty())
        return Tarn::eInvalidInput;
    Points p;
    if (const Tarn::ErrorStatus status = poly3dImp()->curvePoints(p); status != Tarn::eOk)
        return status;
    double end = 0.0;
    (void)getEndParam(end);
    std::vector<double> cuts;
    for (int i = 0; i < params.length(); ++i)
        cuts.push_back(params[i]);
    // The end closes the list of cuts, so the stretch after the last parameter becomes a piece
    // like the others. The cuts are used in the order given, without sorting, and the loop below
    // expects them to ascend.
    cuts.push_back(end);
    // A shortage, answered or thrown, hands out none of the pieces; a refused parameter or a failing point query
    // deletes the piece under construction and leaves those made before it with the caller.
    kodb::PiecesRollback rollback(curveSegments);
    // A lambda, so that every way out of the work passes through rollback.answer at the bottom.
    // Cutting a four-point open curve at 1.5 gives one piece through 0, 1 and 1.5 and another
    // through 1.5, 2 and 3.
    const auto split = [&]() -> Tarn::ErrorStatus {
        auto piece = std::make_unique<KoDb3dPolyline>();
        (void)piece->setPropertiesFrom(this, true);
        std::size_t pieceVertices = 0;
        // The piece's list owns a vertex from the moment it takes it, also when a shortage is thrown after.
        auto add = [&](const KoGePoint3d& point) {
            auto* vertex = new KoDb3dPolylineVertex(point);
            if (piece->appendVertex(vertex) != Tarn::eOk) {
                delete vertex;
                return false;
            }
            ++pieceVertices;
            return true;
        };
        KoGePoint3d at;
        if (const Tarn::ErrorStatus status = getPointAtParam(0.0, at); status != Tarn::eOk)
            return status;
        if (!add(at))
            return Tarn::eOutOfMemory;
        double last = 0.0;
        for (const double t : cuts) {
            double whole = 0.0;
            const double f = std::modf(t, &whole);
            if (f < 0.0)
                return Tarn::eInvalidInput;
            bool added = false;
            // Adds the curve's own vertices that lie strictly between the previous cut and this
            // one. Starting at floor(last) + 1 leaves out the vertex at or before the previous
            // cut, whose point already opens the piece.
            for (double k = std::floor(last) + 1.0; k <= whole; k += 1.0) {
                // A cut that falls on a vertex is added after this loop; without the break that
                // vertex would enter the piece twice.
                if (k == whole && f < 1e-10)
                    break;
                if (const Tarn::ErrorStatus status = getPointAtParam(k, at); status != Tarn::eOk)
                    return status;
                if (!add(at))
                    return Tarn::eOutOfMemory;
                added = true;
            }
            // A cut that repeats the previous one would make a piece of no length. This drops a
            // cut at parameter 0, a duplicate, and the appended end when the caller has already
            // cut there.
            if (!added && std::fabs(t - last) < 1e-10)
                continue;
            if (const Tarn::ErrorStatus status = getPointAtParam(t, at); status != Tarn::eOk)
                return status;
            if (!add(at))
                return Tarn::eOutOfMemory;
            // The piece is released as it is passed on, so from here appendPiece and the caller's
            // list answer for it.
            if (pieceVertices >= 2 && !kodb::appendPiece(curveSegments, piece.release()))
                return Tarn::eOutOfMemory;
            piece = std::make_unique<KoDb3dPolyline>();
            (void)piece->setPropertiesFrom(this, true);
            pieceVertices = 0;
            // The next piece opens with the point that closed the last one, so neighbours meet
            // without a gap. After the final cut this leaves a piece of one vertex, which is
            // discarded when the lambda returns.
            if (!add(at))
                return Tarn::eOutOfMemory;
            last = t;
        }
        return Tarn::eOk;
    };
    return rollback.answer(split());
}

Tarn::ErrorStatus KoDb3dPolyline::getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const
{
    KoGeDoubleArray params;
    for (int i = 0; i < points.length(); ++i) {
        double param = 0.0;
        // A point that is not on the curve is left out without an error. If none is on it, the
        // list stays empty and the other overload refuses it.
        if (getParamAtPoint(points[i], param) == Tarn::eOk && params.append(param) < 0)
            return Tarn::eOutOfMemory;
    }
    return getSplitCurves(params, curveSegments);
}

Tarn::ErrorStatus KoDb3dPolyline::extend(bool extendStart, const KoGePoint3d& toPoint)
{
    assertWriteEnabled();
    KoDbImp3dPolyline* p = poly3dImp();
    auto* made = new KoDb3dPolylineVertex(toPoint);
    const bool fitted = p->polyType != KoDb::k3dSimplePoly;
    // The new point of a fitted polyline belongs to its frame; the curve itself is computed again
    // from the frame at the end.
    if (fitted)
        made->pointImp()->setVertexType(KoDb::k3dControlVertex);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!extendStart) {
        KoDbObjectId id;
        status = p->appendSubEntity(id, made);
        if (status == Tarn::eOk && !id.isNull() && made->close() != Tarn::eOk)
            KODB_FATAL(u"an added vertex could not be closed");
    } else if (objectId()) {
        KoDbObjectId id;
        // The null id puts the vertex at the front. A polyline without an id of its own takes the
        // other branch, where a null predecessor does the same for vertices held in memory.
        status = p->insertSubEntityAt(id, KoDbObjectId::kNull, made);
        if (status == Tarn::eOk && made->close() != Tarn::eOk)
            KODB_FATAL(u"an added vertex could not be closed");
    } else {
        status = p->insertSubEntityAfter(nullptr, made);
    }
    if (status != Tarn::eOk) {
        // After a refusal the list has not taken the vertex, so it is still this method's to
        // delete.
        delete made;
        return status;
    }
    if (fitted)
        return splineFit(p->polyType, [&] {
            const KoDbDatabase* database = this->database();
            // The number of segments comes from the polyline's database, and is 8 when there is
            // none or its setting is 0.
            const std::int16_t segments = database ? database->splinesegs() : 8;
            return segments == 0 ? std::int16_t(8) : segments;
        }());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::extend(double)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDb3dPolyline::reverseCurve()
{
    assertWriteEnabled();
    KoDbImp3dPolyline* p = poly3dImp();
    // Remembered before straightening, because the type is needed at the end to fit the curve
    // again.
    const KoDb::Poly3dType type = p->polyType;
    if (type != KoDb::k3dSimplePoly)
        if (const Tarn::ErrorStatus status = p->straightenVertices(false); status != Tarn::eOk)
            return status;
    std::vector<kodb::polylines::Entry> entries;
    // Erased vertices are left out, or a live position would be exchanged with one that no longer
    // shows.
    for (const kodb::polylines::Entry& entry : kodb::polylines::entriesOf(*p))
        if (!entry.erased)
            entries.push_back(entry);
    // Turns the curve round by exchanging positions from the outside in, while the vertex objects
    // and their order in the list stay put. With five vertices, 0 swaps with 4 and 1 with 3, and
    // the middle one is left alone.
    for (std::size_t i = 0, j = entries.empty() ? 0 : entries.size() - 1; i < j; ++i, --j) {
        kodb::polylines::WritableVertex<KoDb3dPolylineVertex> a(entries[i], false);
        if (!a.get())
            return a.status();
        kodb::polylines::WritableVertex<KoDb3dPolylineVertex> b(entries[j], false);
        if (!b.get())
            return b.status();
        const KoGePoint3d pa = a->position();
        a->pointImp()->setPosition(b->position());
        b->pointImp()->setPosition(pa);
    }
    if (type != KoDb::k3dSimplePoly)
        (void)convertToPolyType(type);
    return Tarn::eOk;
}
