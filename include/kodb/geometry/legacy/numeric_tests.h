#pragma once

#include <kodb/platform/export.h>

class KoGePoint3d;

/// 1 when all 64 bits of the double equal those of 1.0, else 0 (also for -1.0, the next double and NaN).
KODB_API int isExactlyOne(const double* value);
/// False when a component lies above tol or below -tol, in the order x, y, z; true otherwise. A NaN component
/// fails neither comparison, so it passes.
KODB_API bool vecWithinTol(const double v[3], double tol);

namespace kodb {

/// The angle raised by whole turns until it is not below the floor; unchanged when it is not below it already
/// or either is not finite.
KODB_API double raiseToAtLeast(double angle, double floor);
/// Equal, or |(a + b) / (a - b)| above 2 divided by the global tolerance's equal-point value: the difference is
/// below that tolerance relative to the mean of their magnitudes.
KODB_API bool isRelativelyEqual(double a, double b);
/// 0 when the two are relatively equal, else 1 when a > b and -1 otherwise.
KODB_API int fuzzySignEq(double a, double b);
/// False when, in x or in y, b compared with a and a compared with c (each by fuzzySignEq) are both non-zero
/// and differ; true otherwise.
KODB_API bool isPointBetween(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c);
/// Orders angles along an arc from start to end: when the arc crosses zero (start above end) the angles below
/// start are raised by whole turns first and reduced into [0, 2π) afterwards. The sort is stable.
KODB_API void sortAnglesAlongArc(double* angles, int count, double start, double end);

} // namespace kodb
