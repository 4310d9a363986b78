/*
 * Implements a polyline whose parameter counts segments: the integer part picks the segment and
 * the fraction runs along it, so n points span 0 to n - 1. The augmented form adds one vector per
 * point, kept in the same storage that the base class owns. Base methods that cut or reverse the
 * points carry the vectors along, and the augmented overrides prepare or finish that work.
 * Evaluation reads the points alone; the vectors never bend the curve.
 */
#include <kodb/geometry/curves/polyline3d.h>

#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kodb {

struct PolylinePoints
{
    std::vector<KoGePoint3d> points;
    std::vector<KoGeVector3d> vectors; // one per point on an augmented polyline, else empty
};

} // namespace kodb

KoGePolyline3d::KoGePolyline3d() : mPoints(new kodb::PolylinePoints) {}

KoGePolyline3d::KoGePolyline3d(const KoGePoint3dArray& points) : mPoints(new kodb::PolylinePoints)
{
    mPoints->points.assign(points.begin(), points.end());
}

// Copies the stored points and vectors into storage of its own, since each polyline deletes its
// mPoints.
KoGePolyline3d::KoGePolyline3d(const KoGePolyline3d& other)
    : KoGeSplineEnt3d(other), mPoints(new kodb::PolylinePoints(*other.mPoints))
{}

KoGePolyline3d& KoGePolyline3d::operator=(const KoGePolyline3d& other)
{
    if (this != &other)
        *mPoints = *other.mPoints;
    return *this;
}

KoGePolyline3d::~KoGePolyline3d()
{
    delete mPoints;
}

int KoGePolyline3d::numFitPoints() const
{
    return static_cast<int>(mPoints->points.size());
}

KoGePoint3d KoGePolyline3d::fitPointAt(int index) const
{
    return index >= 0 && index < numFitPoints() ? mPoints->points[index] : KoGePoint3d::kOrigin;
}

Tarn::ErrorStatus KoGePolyline3d::setFitPointAt(int index, const KoGePoint3d& point)
{
    if (index < 0 || index >= numFitPoints())
        return Tarn::eInvalidIndex;
    mPoints->points[index] = point;
    return Tarn::eOk;
}

bool KoGePolyline3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kPolyline3d || KoGeSplineEnt3d::isKindOf(kind);
}

// The type test comes first because the cast relies on it, and KoGeAugPolyline3d::isEqualTo relies
// on it for its own cast.
bool KoGePolyline3d::isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol) const
{
    if (other.type() != type())
        return false;
    const auto& polyline = static_cast<const KoGePolyline3d&>(other);
    if (polyline.numFitPoints() != numFitPoints())
        return false;
    for (int i = 0; i < numFitPoints(); ++i)
        if (!mPoints->points[i].isEqualTo(polyline.mPoints->points[i], tol))
            return false;
    return true;
}

Tarn::ErrorStatus KoGePolyline3d::transformBy(const KoGeMatrix3d& xform)
{
    for (KoGePoint3d& p : mPoints->points)
        p = xform * p;
    return Tarn::eOk;
}

void KoGePolyline3d::getInterval(KoGeInterval& range) const
{
    // Four points give 0 to 3; an empty polyline gives 0 to 0 rather than an upper bound of -1.
    range.set(0.0, std::max(0, numFitPoints() - 1));
}

// Cuts the polyline down to the range and renumbers it from 0. On four points the range 0.5 to
// 2.25 keeps the point at 0.5, vertices 1 and 2, and the point at 2.25, so the new interval is 0
// to 3. A refused range leaves the points as they were.
Tarn::ErrorStatus KoGePolyline3d::setInterval(const KoGeInterval& range)
{
    const double last = std::max(0, numFitPoints() - 1);
    // Written as a negated >= so that a NaN bound is refused too.
    if (!range.isBounded() || range.lowerBound() < 0.0 || range.upperBound() > last ||
        !(range.upperBound() >= range.lowerBound()) || numFitPoints() < 2)
        return Tarn::eInvalidInput;
    std::vector<KoGePoint3d> kept{evalPoint(range.lowerBound())};
    std::vector<KoGeVector3d> vectors{KoGeVector3d()};
    // Starts at the first vertex strictly after the lower bound and stops before the upper one, so
    // a bound that falls on a vertex does not store that vertex twice.
    for (int i = static_cast<int>(std::floor(range.lowerBound())) + 1; i < range.upperBound(); ++i) {
        kept.push_back(mPoints->points[i]);
        vectors.push_back(mPoints->vectors.empty() ? KoGeVector3d() : mPoints->vectors[i]);
    }
    kept.push_back(evalPoint(range.upperBound()));
    vectors.push_back(KoGeVector3d());
    // The old points are replaced only now, because both end points above are evaluated on them.
    mPoints->points = std::move(kept);
    if (!mPoints->vectors.empty())
        mPoints->vectors = std::move(vectors);
    return Tarn::eOk;
}

void KoGePolyline3d::reverseParam()
{
    std::reverse(mPoints->points.begin(), mPoints->points.end());
    std::reverse(mPoints->vectors.begin(), mPoints->vectors.end());
}

// Inside the curve each segment is linear: the first derivative is the whole segment vector, not a
// unit one, and the second is the identity vector. At an inner vertex the segment that follows
// supplies the derivative.
void KoGePolyline3d::evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const
{
    const int n = numFitPoints();
    if (n == 0) {
        point = KoGePoint3d::kOrigin;
        for (int k = 0; k < order; ++k)
            derivatives[k] = KoGeVector3d::kIdentity;
        return;
    }
    if (n == 1) {
        point = mPoints->points[0];
        for (int k = 0; k < order; ++k)
            derivatives[k] = KoGeVector3d::kIdentity;
        return;
    }
    // Only the index is clamped, not the parameter, so values outside the interval extend the
    // first or last segment. With four points, 3.0 gives i = 2 and a fraction of 1, the last
    // vertex; 3.5 lies half a segment beyond it.
    const int i = std::clamp(static_cast<int>(std::floor(param)), 0, n - 2);
    const KoGeVector3d along = mPoints->points[i + 1] - mPoints->points[i];
    point = mPoints->points[i] + along * (param - i);
    if (order >= 1)
        derivatives[0] = along;
    if (order >= 2)
        derivatives[1] = KoGeVector3d::kIdentity;
}

// Adds the inner vertices, where the direction may jump: 1 and 2 for four points. Entries already
// in the list stay.
void KoGePolyline3d::appendBreakParams(std::vector<double>& params) const
{
    for (int i = 1; i + 1 < numFitPoints(); ++i)
        params.push_back(i);
}

// Tries every segment and keeps the nearest candidate. A hit at t = 0.25 on segment 2 answers
// parameter 2.25.
KoGePoint3d KoGePolyline3d::closestPointTo(const KoGePoint3d& point, double& param, const KoGeTol& tol) const
{
    if (numFitPoints() < 2) {
        param = 0.0;
        return evalPoint(0.0);
    }
    double best = 1e300;
    KoGePoint3d result;
    for (int i = 0; i + 1 < numFitPoints(); ++i) {
        const KoGeLineSeg3d segment(mPoints->points[i], mPoints->points[i + 1]);
        double t = 0.0;
        const KoGePoint3d candidate = segment.closestPointTo(point, t, tol);
        // The strict comparison lets the earlier segment win a tie, as at a vertex shared by two
        // segments.
        if (candidate.distanceTo(point) < best) {
            best = candidate.distanceTo(point);
            result = candidate;
            param = i + t;
        }
    }
    return result;
}

double KoGePolyline3d::length(double fromParam, double toParam, double) const
{
    if (!std::isfinite(fromParam) || !std::isfinite(toParam) || numFitPoints() < 2)
        return 0.0;
    if (toParam < fromParam)
        return -length(toParam, fromParam);
    double sum = 0.0;
    double t = fromParam;
    while (t < toParam) {
        const double next = std::min(toParam, std::floor(t) + 1.0);
        sum += evalPoint(t).distanceTo(evalPoint(next));
        // For very large parameters adding 1 is lost to rounding and t would stop advancing; this
        // ends the loop.
        if (next <= t)
            break;
        t = next;
    }
    return sum;
}

// --- Augmented polyline -------------------------------------------------------------------------------------------

KoGeAugPolyline3d::KoGeAugPolyline3d(const KoGePoint3dArray& points, const KoGeVector3dArray& vectors)
    : KoGePolyline3d(points)
{
    // Gives every point a vector first, so a shorter list leaves defaults at the end and surplus
    // vectors are ignored.
    mPoints->vectors.assign(mPoints->points.size(), KoGeVector3d());
    for (int i = 0; i < vectors.length() && i < static_cast<int>(mPoints->points.size()); ++i)
        mPoints->vectors[i] = vectors[i];
}

// Samples the curve into points and evaluates it again at each sample parameter, storing the first
// derivative there as that point's vector.
KoGeAugPolyline3d::KoGeAugPolyline3d(const KoGeCurve3d& curve, double fromParam, double toParam, double approxEps)
{
    KoGePoint3dArray points;
    KoGeDoubleArray params;
    curve.getSamplePoints(fromParam, toParam, approxEps, points, params);
    mPoints->points.assign(points.begin(), points.end());
    for (double t : params) {
        KoGePoint3d p;
        KoGeVector3d d[1];
        curve.evaluate(t, 1, p, d);
        mPoints->vectors.push_back(d[0]);
    }
}

KoGeVector3d KoGeAugPolyline3d::getD1Vector(int index) const
{
    return index >= 0 && index < static_cast<int>(mPoints->vectors.size()) ? mPoints->vectors[index]
                                                                           : KoGeVector3d::kIdentity;
}

Tarn::ErrorStatus KoGeAugPolyline3d::setD1Vector(int index, const KoGeVector3d& vector)
{
    if (index < 0 || index >= numFitPoints())
        return Tarn::eInvalidIndex;
    // The storage may hold fewer vectors than points, so it is brought to one per point before the
    // write.
    mPoints->vectors.resize(mPoints->points.size());
    mPoints->vectors[index] = vector;
    return Tarn::eOk;
}

bool KoGeAugPolyline3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kAugPolyline3d || KoGePolyline3d::isKindOf(kind);
}

bool KoGeAugPolyline3d::isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol) const
{
    if (!KoGePolyline3d::isEqualTo(other, tol))
        return false;
    const auto& polyline = static_cast<const KoGeAugPolyline3d&>(other);
    for (int i = 0; i < numFitPoints(); ++i)
        if (!getD1Vector(i).isEqualTo(polyline.getD1Vector(i), tol))
            return false;
    return true;
}

Tarn::ErrorStatus KoGeAugPolyline3d::transformBy(const KoGeMatrix3d& xform)
{
    (void)KoGePolyline3d::transformBy(xform);
    for (KoGeVector3d& v : mPoints->vectors)
        v = xform * v;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGeAugPolyline3d::setInterval(const KoGeInterval& range)
{
    // The base cut indexes the vectors by point number whenever there are any, so the two lists
    // must match in length beforehand.
    mPoints->vectors.resize(mPoints->points.size());
    return KoGePolyline3d::setInterval(range);
}

void KoGeAugPolyline3d::reverseParam()
{
    KoGePolyline3d::reverseParam();
    // The base call has reversed the order of the vectors; travelling the other way also flips the
    // sign of each.
    for (KoGeVector3d& v : mPoints->vectors)
        v = -v;
}
