#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector2d.h>

// The arithmetic of one segment between two vertices of a plane polyline, straight or bulged. The lightweight,
// 2D and 3D polylines share it; each passes its own tolerance for what counts as a straight segment.

namespace kodb::polylines {

/// A bulge below this in magnitude is straight.
inline constexpr double kBulgeZero = 1e-6;

inline bool isZeroBulge(double bulge, double zeroTol = kBulgeZero)
{
    return bulge > -zeroTol && bulge < zeroTol;
}

/// The arc of a bulged segment: centre, radius, the angles of its start and end about the centre (each in
/// [0, 2pi)), its sense, and its sweep (positive).
struct BulgeArc
{
    KoGePoint2d centre;
    double radius = 0.0;
    double startAngle = 0.0;
    double endAngle = 0.0;
    bool ccw = true;
    double sweep = 0.0;

    /// The angle at the fraction f of the way along the arc, normalised into [0, 2pi).
    double angleAt(double f) const;
};

/// eInvalidInput for a bulge that counts as zero or for coincident ends.
Tarn::ErrorStatus arcOfBulge(const KoGePoint2d& from, const KoGePoint2d& to, double bulge, BulgeArc& arc,
                             double zeroTol = kBulgeZero);

/// The length along the segment: the chord, or the arc of the bulge.
double segmentLength(const KoGePoint2d& from, const KoGePoint2d& to, double bulge, double zeroTol = kBulgeZero);

/// The position (order 0) or a derivative (order 1 or 2) with respect to the fraction along the segment. On a
/// clockwise arc the second derivative is negated like the first, so that it points away from the centre.
KoGeVector2d evaluateSegment(const KoGePoint2d& from, const KoGePoint2d& to, double bulge, double f, int order,
                             double zeroTol = kBulgeZero);

/// The signed area between the chord and the arc of the bulge (negative for a negative bulge).
double bulgeSegmentArea(const KoGePoint2d& from, const KoGePoint2d& to, double bulge, double zeroTol = kBulgeZero);

/// Whether the point lies on the segment within onTol, and its fraction along it when it does.
bool fractionOnSegment(const KoGePoint2d& from, const KoGePoint2d& to, double bulge, const KoGePoint2d& point,
                       double& fraction, double zeroTol = kBulgeZero, double onTol = 1e-6);

/// The point of the segment closest to the given one.
KoGePoint2d closestOnSegment(const KoGePoint2d& from, const KoGePoint2d& to, double bulge, const KoGePoint2d& point,
                             double zeroTol = kBulgeZero);

} // namespace kodb::polylines
