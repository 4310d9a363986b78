/*
 * Holds an elliptical arc as a centre, two perpendicular unit axes, a radius for each and a range
 * of angles, with point(t) = centre + a cos t + b sin t. One setter squares up the axes it is
 * given; the other finds the axes of an ellipse from two conjugate radius vectors, which is how a
 * transformed arc gets back to this form. The angles are parameters of that formula, not angles
 * measured at the centre, so they must be shifted whenever the axes turn. The interval, reversal
 * and box go through the helpers shared by arcs.
 */
#include <kodb/geometry/curves/ellip_arc3d.h>

#include "geometry/curves/curve_numerics.h"

#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

} // namespace

KoGeEllipArc3d::KoGeEllipArc3d() = default;

KoGeEllipArc3d::KoGeEllipArc3d(const KoGeCircArc3d& arc)
{
    set(arc.center(), arc.refVec(), arc.normal().crossProduct(arc.refVec()), arc.radius(), arc.radius(), arc.startAng(),
        arc.endAng());
}

KoGeEllipArc3d::KoGeEllipArc3d(const KoGePoint3d& center, const KoGeVector3d& majorAxis, const KoGeVector3d& minorAxis,
                               double majorRadius, double minorRadius, double startAngle, double endAngle)
{
    set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAngle, endAngle);
}

bool KoGeEllipArc3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kEllipArc3d || kind == KoGe::kConic3d || KoGeCurve3d::isKindOf(kind);
}

KoGeEllipArc3d& KoGeEllipArc3d::set(const KoGePoint3d& center, const KoGeVector3d& majorAxis,
                                    const KoGeVector3d& minorAxis, double majorRadius, double minorRadius,
                                    double startAngle, double endAngle)
{
    mCenter = center;
    mMajor = kodb::curves::unitOrZero(majorAxis);
    if (mMajor.lengthSqrd() == 0.0)
        mMajor = KoGeVector3d::kXAxis;
    // The major axis keeps its direction and the minor gives way: (1, 0, 0) with (1, 1, 0) yields
    // (0, 1, 0). A minor axis that is zero or parallel to the major leaves nothing here and is
    // replaced below by a perpendicular.
    mMinor = kodb::curves::unitOrZero(minorAxis - mMajor * minorAxis.dotProduct(mMajor));
    if (mMinor.lengthSqrd() == 0.0)
        mMinor = kodb::curves::unitOrZero(mMajor.perpVector());
    mMajorRadius = std::abs(majorRadius);
    mMinorRadius = std::abs(minorRadius);
    mStart = startAngle;
    mEnd = endAngle;
    // fmod of a negative difference lies in (-2 pi, 0], so the end lands past the start by at most
    // one turn: 3 to 1 becomes 3 to 7.283.
    if (mEnd < mStart)
        mEnd = mStart + std::fmod(mEnd - mStart, kTwoPi) + kTwoPi;
    if (mEnd - mStart > kTwoPi)
        mEnd = mStart + kTwoPi;
    return *this;
}

Tarn::ErrorStatus KoGeEllipArc3d::setFromConjugate(const KoGePoint3d& center, const KoGeVector3d& u,
                                                   const KoGeVector3d& v, double from, double to)
{
    // Rotating the pair by phi, u' = cos phi u + sin phi v and v' = -sin phi u + cos phi v, keeps the ellipse;
    // tan 2 phi = 2 u.v / (u.u - v.v) makes them perpendicular, and then point(t) = point'(t - phi).
    const double scale = std::max(u.lengthSqrd(), v.lengthSqrd());
    // Refuses pairs that are parallel or too thin for their size, such as perpendicular lengths 1
    // and 1e-13; the negation refuses NaN too. No member has been written yet, so a refused arc
    // stays as it was.
    if (!(u.crossProduct(v).length() > 1e-12 * scale) || !std::isfinite(scale))
        return Tarn::eDegenerateGeometry;
    // atan2 also copes with equal lengths, where the quotient would divide by zero; for a circle
    // both arguments are 0, and phi is 0. With u = (1, 0, 0) and v = (0, 2, 0), phi is pi/2 and
    // the major axis becomes (0, 2, 0).
    double phi = 0.5 * std::atan2(2.0 * u.dotProduct(v), u.lengthSqrd() - v.lengthSqrd());
    KoGeVector3d major = u * std::cos(phi) + v * std::sin(phi);
    KoGeVector3d minor = v * std::cos(phi) - u * std::sin(phi);
    if (major.lengthSqrd() < minor.lengthSqrd()) {
        // A quarter turn more puts the longer diameter first.
        const KoGeVector3d previous = major;
        // The sign on the new minor keeps major x minor, and so the sense of the sweep, as it was.
        major = minor;
        minor = -previous;
        phi += kTwoPi / 4.0;
    }
    const double a = major.length(), b = minor.length();
    mCenter = center;
    mMajor = major / a;
    mMinor = minor / b;
    mMajorRadius = a;
    mMinorRadius = b;
    // Both angles move by the same phi, so the sweep is unchanged and the arc starts and ends at
    // the same points. They may become negative.
    mStart = from - phi;
    mEnd = to - phi;
    return Tarn::eOk;
}

bool KoGeEllipArc3d::isCircular(const KoGeTol& tol) const
{
    return std::abs(mMajorRadius - mMinorRadius) <= tol.equalPoint();
}

void KoGeEllipArc3d::getPlane(KoGePlane& plane) const
{
    (void)plane.set(mCenter, normal());
}

bool KoGeEllipArc3d::isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol) const
{
    if (other.type() != type())
        return false;
    const auto& arc = static_cast<const KoGeEllipArc3d&>(other);
    // Compares the stored form and not the set of points: the same arc with its angles a turn
    // further on, or with both axes negated, is not equal.
    return mCenter.isEqualTo(arc.mCenter, tol) && mMajor.isEqualTo(arc.mMajor, tol) &&
           mMinor.isEqualTo(arc.mMinor, tol) && std::abs(mMajorRadius - arc.mMajorRadius) <= tol.equalPoint() &&
           std::abs(mMinorRadius - arc.mMinorRadius) <= tol.equalPoint() &&
           std::abs(mStart - arc.mStart) <= tol.equalVector() && std::abs(mEnd - arc.mEnd) <= tol.equalVector();
}

Tarn::ErrorStatus KoGeEllipArc3d::transformBy(const KoGeMatrix3d& xform)
{
    // Shear or uneven scaling leaves the images of the two radius vectors no longer perpendicular,
    // but they remain a conjugate pair of the image ellipse.
    const KoGeVector3d u = xform * (mMajor * mMajorRadius), v = xform * (mMinor * mMinorRadius);
    return setFromConjugate(xform * mCenter, u, v, mStart, mEnd);
}

KoGeCurve3d* KoGeEllipArc3d::transformedCopy(const KoGeMatrix3d& xform) const
{
    KoGeEllipArc3d image(*this);
    if (image.transformBy(xform) == Tarn::eOk) {
        // The tolerance grows with the radius, so whether the image becomes a circular arc depends
        // on its shape and not on its size.
        if (!image.isCircular(KoGeTol(1e-12 * image.mMajorRadius, 1e-12)))
            return image.copy();
        return new KoGeCircArc3d(image.mCenter, image.normal(), image.mMajor, image.mMajorRadius, image.mStart,
                                 image.mEnd);
    }
    // Flattened: every point lies on one line, c + x(t) e with x(t) = cos t (u.e) + sin t (v.e). Its extremes
    // over the sweep are the ends of the segment.
    const KoGePoint3d c = xform * mCenter;
    const KoGeVector3d u = xform * (mMajor * mMajorRadius), v = xform * (mMinor * mMinorRadius);
    // The longer image gives the direction, as the shorter may be zero. If both are zero the arc
    // has shrunk to a point and there is no curve to return.
    const KoGeVector3d e = kodb::curves::unitOrZero(u.lengthSqrd() >= v.lengthSqrd() ? u : v);
    if (e.lengthSqrd() == 0.0)
        return nullptr;
    const double pu = u.dotProduct(e), pv = v.dotProduct(e);
    auto along = [&](double t) { return std::cos(t) * pu + std::sin(t) * pv; };
    double low = std::min(along(mStart), along(mEnd)), high = std::max(along(mStart), along(mEnd));
    // With pu = 2, pv = 0 and a sweep from -1 to 1, both ends give 1.08, while the critical angle
    // 0 lies inside and raises the high end to 2.
    const double critical = std::atan2(pv, pu);
    for (double candidate : {critical, critical + kTwoPi / 2.0}) {
        const double t = kodb::curves::turnFrom(candidate, mStart);
        if (t <= mEnd) {
            low = std::min(low, along(t));
            high = std::max(high, along(t));
        }
    }
    if (!(high > low))
        return nullptr;
    return new KoGeLineSeg3d(c + e * low, c + e * high);
}

void KoGeEllipArc3d::getInterval(KoGeInterval& range) const
{
    range.set(mStart, mEnd);
}

Tarn::ErrorStatus KoGeEllipArc3d::setInterval(const KoGeInterval& range)
{
    return kodb::curves::setAngleInterval(range, mStart, mEnd);
}

void KoGeEllipArc3d::reverseParam()
{
    // cos(2 pi - a) = cos a and sin(2 pi - a) = -sin a, so negating the minor axis along with the
    // angles keeps every point in place.
    mMinor = -mMinor;
    kodb::curves::reverseAngles(mStart, mEnd);
}

bool KoGeEllipArc3d::isPeriodic(double& period) const
{
    // The period belongs to the formula and is reported for a partial arc as well.
    period = kTwoPi;
    return true;
}

// The derivative array is touched only from order 1 on.
void KoGeEllipArc3d::evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const
{
    const double c = std::cos(param), s = std::sin(param);
    const KoGeVector3d a = mMajor * mMajorRadius, b = mMinor * mMinorRadius;
    const KoGeVector3d radial = a * c + b * s;
    point = mCenter + radial;
    if (order >= 1)
        derivatives[0] = b * c - a * s;
    // Differentiating cos and sin twice negates them, so the second derivative points back at the
    // centre.
    if (order >= 2)
        derivatives[1] = -radial;
}

Tarn::ErrorStatus KoGeEllipArc3d::getGeomExtents(KoGePoint3d& minPoint, KoGePoint3d& maxPoint) const
{
    kodb::curves::trigonometricArcExtents(*this, mMajor * mMajorRadius, mMinor * mMinorRadius, mStart, mEnd,
                                          startPoint(), endPoint(), minPoint, maxPoint);
    return Tarn::eOk;
}

bool KoGeEllipArc3d::isLinear(KoGeLine3d&, const KoGeTol&) const
{
    return false;
}

bool KoGeEllipArc3d::isPlanar(KoGePlane& plane, const KoGeTol&) const
{
    // The arc lies in this plane by construction, so no tolerance is consulted.
    getPlane(plane);
    return true;
}
