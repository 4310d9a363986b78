#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbDatabase;
class KoDbObjectId;
class KoDbPolyline;
class KoGePoint3d;
class KoGeVector3d;

namespace kodb::polylines {

/// A new lightweight polyline for the geometry of a block: the defaults of the database (of the host's working
/// database when none is given), colour by block, the closed flag and constant width given, in the XY plane. The
/// caller adds the vertices and owns it.
KoDbPolyline* makeBlockGeometryPolyline(KoDbDatabase* database, bool closed, double width);

/// The point of a straight or arc segment nearest a point, and there the direction crossed with the segment's
/// tangent. False for any other segment, with mustLieOn when the point is not on the segment, and when the tangent
/// is not perpendicular to the direction.
bool alignmentOnPlineSegment(const KoDbPolyline& polyline, unsigned int segment, const KoGeVector3d& direction,
                             const KoGePoint3d& point, KoGePoint3d& alignedPoint, KoGeVector3d& alignedVector,
                             bool mustLieOn);

/// Aligns a point to the segments that two graphics markers name (m1 - 1 and m2 - 1, one of them when they are
/// equal or m1 is 0): the nearer wins, the first on a tie within 1e-6. When the first wins m2 becomes m1. False
/// for a null id, a zero m2 or direction, a polyline that cannot be opened or when no segment aligns.
bool alignToPlineSegments(const KoDbObjectId& polylineId, std::int64_t marker1, std::int64_t& marker2,
                          const KoGeVector3d& direction, const KoGePoint3d& point, bool mustLieOn,
                          KoGePoint3d& alignedPoint, KoGeVector3d& alignedVector);

} // namespace kodb::polylines
