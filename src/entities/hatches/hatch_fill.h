#pragma once

// The area a solid or gradient hatch fills, as quadrilaterals: the loops chosen by the hatch style are cut into
// bands at every vertex height, and within each band the even-odd pairs of edges bound the filled pieces.

#include <kodb/geometry/linear/point2d.h>

#include <cstdint>
#include <vector>

class KoDbImpHatch;

namespace kodb {

struct FillMesh
{
    std::vector<KoGePoint2d> points;
    /// Per face its vertex count and the indexes of its points.
    std::vector<std::int32_t> faces;
    /// The box of the filled loops, over which a gradient runs.
    KoGePoint2d boxMin;
    KoGePoint2d boxMax;
    /// The loops could not be taken (no closed loop).
    bool failed = false;
    /// The filled area.
    double area = 0.0;
};

/// The fill of the hatch, its curves followed within `deviation` (a fraction of the hatch's size when 0).
FillMesh fillMesh(const KoDbImpHatch& hatch, double deviation = 0.0);
/// The closed polygons of the hatch's loops for its style, each loop's curves followed within `deviation`; with
/// `circleSegments` a circular arc is cut into that many segments a full turn instead.
std::vector<std::vector<KoGePoint2d>> fillPolygons(const KoDbImpHatch& hatch, double deviation, int circleSegments = 0);

} // namespace kodb
