#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/color.h>

#include <cstdint>
#include <memory>
#include <vector>

class KoDbImpMline;
class KoDbLine;
class KoGePoint3d;
class KoGeVector3d;
class KoGiWorldDraw;

namespace kodb {

/// The graphics-system markers of a multiline's parts.
namespace mline_marker {
/// Element e's pieces are e + 1.
constexpr std::int64_t kFirstElement = 1;
/// Asked for only: the whole path of element e, breaks ignored, is 17 + e.
constexpr std::int64_t kFirstElementPath = 17;
constexpr std::int64_t kLastElementPath = 32;
/// The line across vertex i (a miter line, or a square cap at an end) is 33 + i.
constexpr std::int64_t kFirstVertexLine = 33;
constexpr std::int64_t kStartRoundCap = -1;
constexpr std::int64_t kEndRoundCap = -32;
constexpr std::int64_t kFill = -48;
/// Asked for only: the path through the vertex points.
constexpr std::int64_t kPath = -64;
/// Asked for only: the element pieces without caps and lines across vertices.
constexpr std::int64_t kElementsOnly = -80;
} // namespace mline_marker

/// Collects what a multiline draws as line and arc entities, all of it or the part of one marker.
struct MlineGeometryCollector
{
    std::vector<std::unique_ptr<KoDbEntity>> pieces;
    KoCmColor color;
    std::int64_t currentMarker = 0;
    /// 0: everything.
    std::int64_t requestedMarker = 0;
    KoDbObjectId layerId;
    KoDbObjectId linetypeId;

    bool keeps(bool polyline) const
    {
        return requestedMarker == 0 || requestedMarker == currentMarker ||
               (polyline && requestedMarker == mline_marker::kElementsOnly);
    }
};

/// Draws the multiline into the world draw, or, without one, into the collector; explode gives the collected
/// pieces the multiline's layer and each part's colour and linetype. Always true.
bool drawMline(const KoDbImpMline& mline, KoGiWorldDraw* draw, MlineGeometryCollector* collector, bool explode);

/// A line from one point to the other in the plane of the normal; null when the points are equal.
std::unique_ptr<KoDbLine> makeLineBetween(const KoGeVector3d& normal, const KoGePoint3d& first,
                                          const KoGePoint3d& second);

/// The pieces of one marker (0 for everything, -48 counts as 0).
std::vector<std::unique_ptr<KoDbEntity>> collectMline(const KoDbImpMline& mline, std::int64_t marker,
                                                      bool explode = false);

} // namespace kodb
