#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// Receives one triangle of a fill: its three corners and, for each of its edges (1 to 2, 2 to 3, 3 to 1), 1
/// when the edge lies on a boundary segment and is to be drawn, else 0. A horizontal boundary piece comes as a
/// flat triangle whose first two corners coincide.
using KoGiFillTriangleCallback = void (*)(void* data, double x1, double y1, double x2, double y2, double x3, double y3,
                                          std::int32_t visible12, std::int32_t visible23, std::int32_t visible31);

/// Fills the regions of a set of straight segments in a plane, each segment four doubles (x1, y1, x2, y2). The
/// boundary segments are filled by the even-odd rule. The regions of the exclusion segments (even-odd, for each
/// region number by itself) are cut out of the fill; the fill is kept only inside the regions of the clip
/// segments of every clip number at once. Coordinates closer than 1e-10 count as equal. The plane is cut into
/// bands at every segment end and crossing; pieces of a band between the same two boundary segments as the band
/// above are merged, so that a plain polygon gives few triangles. Answers the number of triangles and horizontal
/// pieces handed to the callback.
KODB_API std::int32_t tessellateFill(std::int32_t boundaryCount, const double* boundary, std::int32_t exclusionCount,
                                     const double* exclusion, const std::int32_t* exclusionNumbers,
                                     std::int32_t clipCount, const double* clip, const std::int32_t* clipNumbers,
                                     KoGiFillTriangleCallback callback, void* data);
