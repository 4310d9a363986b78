#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/tolerance.h>

#include <cmath>

// The rules that the vectors of the plane and of space share. A vector no longer than the tolerance has no
// direction: it is neither codirectional with nor perpendicular to any other, and cannot be made a unit vector.

namespace kodb::geometry {

template <class Vector>
bool bothHaveDirections(const Vector& a, const Vector& b, const KoGeTol& tol)
{
    return !a.isZeroLength(tol) && !b.isZeroLength(tol);
}

template <class Vector>
bool areCodirectional(const Vector& a, const Vector& b, const KoGeTol& tol)
{
    return bothHaveDirections(a, b, tol) && a.normal(tol).isEqualTo(b.normal(tol), tol);
}

template <class Vector>
bool arePerpendicular(const Vector& a, const Vector& b, const KoGeTol& tol)
{
    return bothHaveDirections(a, b, tol) && std::fabs(a.normal(tol).dotProduct(b.normal(tol))) <= tol.equalVector();
}

/// Divides the vector by its length; a vector without a direction, or of no finite length, stays as it is.
template <class Vector>
Tarn::ErrorStatus normalizeOrFail(Vector& vector, const KoGeTol& tol)
{
    const double len = vector.length();
    if (len <= tol.equalVector() || !std::isfinite(len))
        return Tarn::eDegenerateGeometry;
    vector /= len;
    return Tarn::eOk;
}

} // namespace kodb::geometry
