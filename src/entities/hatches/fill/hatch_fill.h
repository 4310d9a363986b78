#pragma once

// The faces that the loops of a solid or gradient hatch bound, and the box a gradient is laid over.

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point2d.h>

#include <cstdint>
#include <vector>

class KoDbGlobals;

namespace kodb {

struct LoopView;

/// One face per usable loop, in order: its vertex count, then the indexes of its points. A loop is passed over
/// when a boundary object lacks the scale (unless all annotative objects show or the loop forces them), when it is
/// a text box that is an island, not closed (unless traced or a text box), or a duplicate. A line edge gives its
/// start, arcs, ellipses, splines and bulges their samples within `deviation` (a circular arc in `circleSegments`
/// pieces a full turn when asked); the last closed curve of an edge loop of two or more edges follows as a hole
/// face of negative count. A text box of four edges starting with a line is a rectangle face, its number in
/// `rectangles`. Points that repeat their predecessor go (for a loop of more than 7500 points, those within 1/3000
/// of its size). eOk with faces, eAmbiguousOutput with none, eInvalidInput without loops, eOutOfMemory when a point
/// or an index finds no room (what the arrays hold then is not to be drawn). After each edge or segment, and before
/// each face, the host may break in through the globals given: eOk then with what was made.
Tarn::ErrorStatus makeHatchFaces(const std::vector<LoopView>& loops, double deviation, int circleSegments,
                                 bool annoAllVisible, KoGePoint2dArray& points, KoArray<std::int32_t>& faces,
                                 KoArray<std::int32_t>& rectangles, KoDbGlobals* globals = nullptr);
/// The box a gradient is laid over, from the box of its faces: turned back by the gradient's angle; a linear
/// gradient turned near the vertical swaps its sides back, a radial one becomes a square of the given width or
/// height.
void gradientBox(float cosine, float sine, bool radial, KoGePoint2d& min, KoGePoint2d& max);

} // namespace kodb
