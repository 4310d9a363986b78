#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/linear/interval.h>

#include <vector>

// The general numerical methods behind the queries of KoGeCurve3d. They work on any curve through its evaluate()
// and its break parameters, one smooth piece at a time, and stay within the range they are given.

namespace kodb::curves {

/// The interval's bounds, or the range [-limit, limit] on an unbounded side, so that a search always has a range.
void boundedRange(const KoGeCurve3d& curve, double& lo, double& hi);

/// lo, the break parameters strictly between lo and hi, and hi, in increasing order.
std::vector<double> pieces(const KoGeCurve3d& curve, double lo, double hi);

/// A grid of parameters over [lo, hi]: every piece divided into `perPiece` equal steps.
std::vector<double> grid(const KoGeCurve3d& curve, double lo, double hi, int perPiece);

/// Appends a parameter to a list of break or discontinuity parameters. One left out would pass for smoothness that
/// is not there: a list that cannot grow is emptied and the shortage thrown, as the library's own allocations do.
void appendBreak(KoGeDoubleArray& params, double param);

/// The unit vector, or the zero vector for one without a direction. Unlike normalize(), it does not depend on
/// the size of the tolerance, so that tiny curves keep their axes.
KoGeVector3d unitOrZero(const KoGeVector3d& vector);

/// The angle moved by whole turns into [start, start + 2 pi).
double turnFrom(double angle, double start);

/// Takes the interval as the start and end angles of an arc: eInvalidInput, changing nothing, for one that is not
/// bounded or spans more than a turn (beyond a rounding's slack); an end past one turn from the start is held there.
Tarn::ErrorStatus setAngleInterval(const KoGeInterval& range, double& start, double& end);

/// The start and end angles of an arc read the other way round, where angle a becomes 2 pi - a.
void reverseAngles(double& start, double& end);

/// The box of an arc c + u cos t + v sin t for t from start to end (within a turn past the start), whose end
/// points are given: the ends and the points where a coordinate is extreme, where tan t = v_k / u_k.
void trigonometricArcExtents(const KoGeCurve3d& arc, const KoGeVector3d& u, const KoGeVector3d& v, double start,
                             double end, const KoGePoint3d& startPoint, const KoGePoint3d& endPoint,
                             KoGePoint3d& minPoint, KoGePoint3d& maxPoint);

/// The vector with its component along the unit direction removed; unchanged without a direction.
KoGeVector3d flatten(const KoGeVector3d& vector, const KoGeVector3d* direction);

/// The parameter in [lo, hi] of the curve's point nearest to the point, the distance taken in the plane normal to
/// the unit direction when one is given.
double closestParam(const KoGeCurve3d& curve, const KoGePoint3d& point, double lo, double hi,
                    const KoGeVector3d* direction = nullptr);

/// The local minimum of the distance reached from the seed, within [lo, hi], moving at most maxStep at a time
/// (any distance when it is 0), so that the search stays in the seed's valley.
double descendToClosest(const KoGeCurve3d& curve, const KoGePoint3d& point, double seed, double lo, double hi,
                        const KoGeVector3d* direction = nullptr, double maxStep = 0.0);

/// The arc length from a to b (a <= b), to the relative tolerance.
double arcLength(const KoGeCurve3d& curve, double a, double b, double tol);

/// A representative size of the curve over [lo, hi], for scaling tolerances: the largest coordinate magnitude
/// of its sample points, and at least the extent of their box.
double modelSize(const KoGeCurve3d& curve, double lo, double hi);

} // namespace kodb::curves
