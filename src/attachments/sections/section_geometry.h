#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>

class KoDbGripData;
class KoDbObjectId;
class KoGiViewportDraw;

namespace kodb::section {

/// The foot of the perpendicular from the point onto the line through the origin along the direction; false for a
/// zero direction.
bool footOnLine(const KoGePoint3d& point, const KoGePoint3d& origin, const KoGeVector3d& direction, KoGePoint3d& foot);
/// Where two lines meet; false when they are parallel or pass each other.
bool intersectLines(const KoGePoint3d& p, const KoGeVector3d& u, const KoGePoint3d& q, const KoGeVector3d& v,
                    KoGePoint3d& at);

/// Draws the glyph of a section's grip of kind 1, 3, 4, 5 or 6 in a viewport, in place of the host's square.
void drawSectionGripGlyph(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId,
                          std::int32_t drawType, const KoGePoint3d& imagePoint, std::int32_t gripSize);

} // namespace kodb::section
