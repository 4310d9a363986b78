#pragma once

// The polygons that the loops of a solid or gradient hatch bound, for the loops its style chooses.

#include <kodb/geometry/linear/point2d.h>

#include <cstdint>
#include <vector>

class KoDbImpHatch;

namespace kodb {

/// The closed polygons of the hatch's loops for its style, each loop's curves followed within `deviation`; with
/// `circleSegments` a circular arc is cut into that many segments a full turn instead.
std::vector<std::vector<KoGePoint2d>> fillPolygons(const KoDbImpHatch& hatch, double deviation, int circleSegments = 0);

} // namespace kodb
