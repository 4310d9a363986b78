#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// Points as consecutive triples of doubles: point i at doubles 3i, 3i + 1 and 3i + 2.
using HT_PointA = double;

/// A face normal.
struct HT_VectorStruct
{
    double x;
    double y;
    double z;
};

/// Receives one triangle as three indices into the point array.
using HT_TriangleReport = void (*)(void* data, std::int32_t i, std::int32_t j, std::int32_t k);

/// Ranks one face outline, the loop at entry (its count, then its indices; the list ends at end), for
/// triangulation: 2 convex, 3 turning both ways, 6 or 7 winding round more than once, 4 when all its points
/// coincide. A loop of three points ranks 2.
KODB_API std::int32_t HI_Rank_Polygon(const HT_PointA* points, const std::int32_t* entry, const std::int32_t* end);

/// Turns a planar face into triangles and reports each. The face list, from faceList up to faceListEnd, holds one
/// or more loops, each its point count followed by that many point indices; the sign of a count is ignored, and
/// which region is inside follows from the loops alone (a loop inside another is a hole of it). The normal may be
/// null; it only chooses the plane the points are projected on.
///
/// A first loop of fewer than 3 points gives nothing; one of 3 points its triangle in list order; a single loop that
/// ranks as convex a strip of triangles; anything else the triangles of its loops and holes, which cover exactly the
/// region inside and none outside. A loop whose points lie on one line gives one degenerate triangle; triangles between
/// coinciding points are never reported. Every triangle of one face turns the same way as the face's outline.
///
/// Between steps the host is asked whether the user asked to stop (userBreak); if so, nothing more is reported.
/// Indices outside the point array are not checked: the caller gives a face list that fits its points.
KODB_API void HI_Triangulate_Face(const HT_PointA* points, const HT_VectorStruct* normal, const std::int32_t* faceList,
                                  const std::int32_t* faceListEnd, HT_TriangleReport report, void* data);
