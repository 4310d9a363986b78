#pragma once

#include <kodb/geometry/linear/arrays.h>

class KoGeMatrix3d;

/// Rows 0 to 2 of column k (0 to 2 the images of the axes, 3 the translation). Another k is the caller's fault.
KODB_API void getArMatrixVector(double v[3], const KoGeMatrix3d& m, int k);
/// Writes v into rows 0 to 2 of column k, leaving row 3 alone.
KODB_API void setArMatrixVector(KoGeMatrix3d& m, int k, const double v[3]);
/// m becomes t × m.
KODB_API void transformArMatrixByArMatrix(KoGeMatrix3d& m, const KoGeMatrix3d& t);
/// The vector transformed and made a unit vector; the vector as given when the result has no length.
KODB_API KoGeVector3d transformedUnitVector(const KoGeVector3d& vector, const KoGeMatrix3d& matrix);
/// The index of the first point equal to the point by KoGePoint3d equality (the global tolerance); false,
/// index untouched, when there is none.
KODB_API bool findPointIndex(const KoGePoint3dArray& points, const KoGePoint3d& point, int& index);
/// Reverses the order of the points in place.
KODB_API void reversePoints2d(KoGePoint2dArray& points);
/// 1 / (n · x · n).
KODB_API double reciprocalSquareScale(double n, double x);
/// ((n + 1) / 2, rounded down) × m.
KODB_API int halfUpTimes(int n, int m);

namespace kodb {

/// True exactly when the 3-by-3 part is the identity and the last row (0, 0, 0, 1), whatever the translation;
/// compared without tolerance.
KODB_API bool isPureTranslation(const KoGeMatrix3d& m);

} // namespace kodb
