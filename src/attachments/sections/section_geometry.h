#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

namespace kodb::section {

/// The foot of the perpendicular from the point onto the line through the origin along the direction; false for a
/// zero direction.
bool footOnLine(const KoGePoint3d& point, const KoGePoint3d& origin, const KoGeVector3d& direction, KoGePoint3d& foot);
/// Where two lines meet; false when they are parallel or pass each other.
bool intersectLines(const KoGePoint3d& p, const KoGeVector3d& u, const KoGePoint3d& q, const KoGeVector3d& v,
                    KoGePoint3d& at);

} // namespace kodb::section
