#pragma once

#include <kodb/geometry/linear/tolerance.h>

#include <algorithm>
#include <cstddef>
#include <limits>

namespace kodb::geometry {

/// Whether the unit direction separates two sets of corners: their projections onto it lie apart by more than
/// the tolerance's point slack. Two convex shapes are apart exactly when some such direction separates them.
template <class Vector, class Point, std::size_t Count>
bool separates(const Vector& direction, const Point (&mine)[Count], const Point (&theirs)[Count], const KoGeTol& tol)
{
    double lowMine = std::numeric_limits<double>::infinity(), highMine = -lowMine;
    double lowTheirs = lowMine, highTheirs = highMine;
    for (std::size_t k = 0; k < Count; ++k) {
        const double pm = direction.dotProduct(mine[k].asVector()), pt = direction.dotProduct(theirs[k].asVector());
        lowMine = std::min(lowMine, pm);
        highMine = std::max(highMine, pm);
        lowTheirs = std::min(lowTheirs, pt);
        highTheirs = std::max(highTheirs, pt);
    }
    return highMine < lowTheirs - tol.equalPoint() || highTheirs < lowMine - tol.equalPoint();
}

} // namespace kodb::geometry
