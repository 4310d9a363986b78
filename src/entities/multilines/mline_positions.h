#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>

#include <cstdint>
#include <optional>
#include <utility>

class KoDbImpMline;

namespace kodb {

/// A place on a multiline: the segment (the vertex it starts at; past the end of an open multiline, the last
/// vertex), the element (-1 for the path through the vertices) and the signed distance along the segment from the
/// element's point on the vertex's miter line.
struct MlinePosition
{
    std::int32_t segment = 0;
    std::int32_t element = 0;
    double distance = 0.0;
};

/// Finds the point on the multiline's elements (their whole segments, breaks ignored); withCaps also beyond the
/// ends of an open multiline along its end directions, withPath on the path through the vertices.
/// eInvalidInput when it lies on none of them.
Tarn::ErrorStatus locatePoint(const KoDbImpMline& mline, const KoGePoint3d& point, bool withCaps, bool withPath,
                              MlinePosition& position);

/// Moves a position to another element (-1 the path) at the same place along the segment. eInvalidInput for a
/// position or element that the multiline does not have.
Tarn::ErrorStatus toElement(const KoDbImpMline& mline, MlinePosition& position, int element);
/// The point of a position.
KoGePoint3d positionPoint(const KoDbImpMline& mline, const MlinePosition& position);
/// Where the paths of two multilines meet, extended beyond their free ends: the crossing whose path distances
/// lie nearest, in sum, to those of the picks, on both paths; none when they do not meet.
std::optional<std::pair<MlinePosition, MlinePosition>> findJoint(const KoDbImpMline& m, const MlinePosition& pickM,
                                                                 const KoDbImpMline& n, const MlinePosition& pickN);
/// Where element e of one multiline crosses element f of another, both extended, nearest to the given positions.
std::optional<MlinePosition> elementCrossing(const KoDbImpMline& m, int e, const KoDbImpMline& n, int f,
                                             const MlinePosition& nearM, const MlinePosition& nearN);
/// How far along its element from the first vertex a position lies; with shorterWay, on a closed multiline the
/// shorter way round.
double pathDistance(const KoDbImpMline& mline, const MlinePosition& position, bool shorterWay = true);

} // namespace kodb
