// Graphics markers of faces, edges and vertices. A marker holds, from its low bits: the index of the sub-entity
// in its body (24 bits), the number of the history node that made it (8 bits, read signed, so that no more than
// 127 nodes are told apart), its type (2 bits: 1 face, 2 edge, 3 vertex), a silhouette flag and a silhouette
// brand (16 bits), and a tag bit that tells our markers from any other number.

#include "markers.h"

#include <cstdint>

namespace modeler {
namespace {

constexpr std::uint64_t kIndexMask = 0xFFFFFF;
constexpr int kNodeShift = 24;
constexpr int kTypeShift = 32;
constexpr std::uint64_t kSilhouette = std::uint64_t{1} << 34;
constexpr int kBrandShift = 40;
constexpr std::uint64_t kTag = std::uint64_t{1} << 62;

enum Type : std::uint64_t {
    kFace = 1,
    kEdge = 2,
    kVertex = 3,
};

std::int64_t make(Type type, std::int32_t index, std::int32_t node = 0)
{
    if (index <= 0 || static_cast<std::uint64_t>(index) > kIndexMask)
        return 0;
    const std::uint64_t nodeBits = static_cast<std::uint64_t>(static_cast<std::uint8_t>(node)) << kNodeShift;
    return static_cast<std::int64_t>(kTag | type << kTypeShift | nodeBits | static_cast<std::uint64_t>(index));
}

bool ours(std::int64_t marker)
{
    return marker > 0 && (static_cast<std::uint64_t>(marker) & kTag) != 0;
}

std::uint64_t typeOf(std::int64_t marker)
{
    return ours(marker) ? static_cast<std::uint64_t>(marker) >> kTypeShift & 3 : 0;
}

std::int32_t indexIf(std::int64_t marker, Type type)
{
    return typeOf(marker) == type ? static_cast<std::int32_t>(static_cast<std::uint64_t>(marker) & kIndexMask) : 0;
}

} // namespace

std::int64_t silhouetteMarkerOf(std::int32_t faceIndex, std::uint16_t brand)
{
    const std::int64_t face = make(kFace, faceIndex);
    if (face == 0)
        return 0;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(face) | kSilhouette |
                                     static_cast<std::uint64_t>(brand) << kBrandShift);
}

std::int64_t markerOf(Kind kind, std::int32_t index)
{
    switch (kind) {
    case Kind::face: return make(kFace, index);
    case Kind::edge: return make(kEdge, index);
    case Kind::vertex: return make(kVertex, index);
    default: return 0;
    }
}

} // namespace modeler

using namespace modeler;

MODELER_EXPORT std::int32_t modelerGsMarkerType(std::int64_t marker)
{
    return static_cast<std::int32_t>(typeOf(marker));
}

MODELER_EXPORT std::int32_t modelerIsGsMarker(std::int64_t marker)
{
    return ours(marker) && typeOf(marker) != 0 ? 1 : 0;
}

// The second argument is the number of the history node whose body the part belongs to (0 for an entity's own).
MODELER_EXPORT std::int64_t modelerFaceIndexToGsMarker(std::int32_t index, std::int32_t node)
{
    return make(kFace, index, node);
}

MODELER_EXPORT std::int32_t modelerGsMarkerFaceIndex(std::int64_t marker)
{
    return indexIf(marker, kFace);
}

MODELER_EXPORT std::int64_t modelerEdgeIndexToGsMarker(std::int32_t index, std::int32_t node)
{
    return make(kEdge, index, node);
}

MODELER_EXPORT std::int32_t modelerGsMarkerEdgeIndex(std::int64_t marker)
{
    return indexIf(marker, kEdge);
}

MODELER_EXPORT std::int64_t modelerVertexIndexToGsMarker(std::int32_t index, std::int32_t node)
{
    return make(kVertex, index, node);
}

MODELER_EXPORT std::int32_t modelerGsMarkerVertexIndex(std::int64_t marker)
{
    return indexIf(marker, kVertex);
}

// The node number is read signed: a node above 127 would read negative, which is why the node limit is 127.
MODELER_EXPORT std::int32_t modelerGsMarkerNodeId(std::int64_t marker)
{
    if (!ours(marker))
        return 0;
    return static_cast<std::int8_t>(static_cast<std::uint64_t>(marker) >> kNodeShift & 0xFF);
}

MODELER_EXPORT std::int32_t modelerGsMarkerIsFromSilhouette(std::int64_t marker)
{
    return ours(marker) && (static_cast<std::uint64_t>(marker) & kSilhouette) != 0 ? 1 : 0;
}

MODELER_EXPORT std::uint32_t modelerGsMarkerBrandFromSilhouette(std::int64_t marker)
{
    return modelerGsMarkerIsFromSilhouette(marker)
               ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(marker) >> kBrandShift & 0xFFFF)
               : 0;
}
