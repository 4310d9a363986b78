#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/arrays.h>

#include <cstdint>

class KoDb3dPolyline;
class KoDbEntity;
class KoDbLine;
class KoDbVisualStyle;
class KoRxObject;
class KoGeCircArc3d;
class KoGeLine3d;
class KoGeLineSeg3d;
class KoGePlane;

namespace kodb {

// The points where a chain of vertices (segment i from point i to point i + 1; segments of two equal points are
// skipped) meets a curve, appended in segment order. Modes 2 and 3 extend the other curve (an arc to its circle,
// a segment to its line); the chain itself is never extended. With a plane, both are seen projected along its
// normal and the points found lie in the plane.

Tarn::ErrorStatus intersectChainWithArc(const KoGePoint3dArray& chain, const KoGeCircArc3d& arc, std::int32_t mode,
                                        const KoGePlane* plane, KoGePoint3dArray& result);
Tarn::ErrorStatus intersectChainWithArcOnPlane(const KoGePoint3dArray& chain, const KoGeCircArc3d& arc,
                                               const KoGePlane* plane, KoGePoint3dArray& result);
/// A segment of no length meets nothing and leaves the chain as it is; any other first removes from the chain
/// each point equal to the one before it.
Tarn::ErrorStatus intersectChainWithSegment(KoGePoint3dArray& chain, const KoGeLineSeg3d& segment, std::int32_t mode,
                                            const KoGePlane* plane, KoGePoint3dArray& result);
/// An unbounded line, without projection; a line whose direction has no length meets nothing.
Tarn::ErrorStatus intersectChainWithLine(const KoGePoint3dArray& chain, const KoGeLine3d& line,
                                         KoGePoint3dArray& result);
/// The segment from the line entity's start to its end; eInvalidInput for a null line.
Tarn::ErrorStatus intersectChainWithLineEntity(KoGePoint3dArray& chain, const KoDbLine* line, std::int32_t mode,
                                               const KoGePlane* plane, KoGePoint3dArray& result);

} // namespace kodb

namespace ShareDB {

/// Appends the points where the entity meets a closed planar outline (its points, the first repeated at the end,
/// in the plane): lines, arcs and circles meet its edges directly, with consecutive equal points dropped and, for
/// modes 2 and 3, as their whole line or circle; the segments of a 2D or simple 3D polyline likewise, the mode
/// applying to the last segment only; a spline-fit polyline as its spline. Any other entity meets a line along
/// each edge through its own intersection, modes 2 and 3 taken as 1; with a projection plane each point it gives
/// becomes the outline point nearest to where the plane's normal through it meets the outline's plane.
/// eInvalidInput for a null entity, a polyline of an unknown kind, or a point whose normal misses that plane.
Tarn::ErrorStatus intersectWith(const KoGePoint3dArray& outline, const KoGePlane& plane, const KoDbEntity* entity,
                                KoDb::Intersect mode, const KoGePlane* projection, KoGePoint3dArray& points,
                                std::int64_t thisMarker = 0, std::int64_t otherMarker = 0);

} // namespace ShareDB

/// The object as a 3D polyline (or a visual style); null for null or an object of another class.
KoDb3dPolyline* kodbCast3dPolyline(KoRxObject* object);
KoDbVisualStyle* kodbCastVisualStyle(KoRxObject* object);
