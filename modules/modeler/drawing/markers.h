#pragma once

#include "objects.h"

#include <cstdint>

namespace modeler {

/// The marker that a face, edge or vertex of a body is drawn with, its index 1-based in the body's order.
std::int64_t markerOf(Kind kind, std::int32_t index);

/// The marker of a silhouette of a face: the face's marker, flagged as a silhouette, with a brand that
/// tells the silhouettes of one face apart.
std::int64_t silhouetteMarkerOf(std::int32_t faceIndex, std::uint16_t brand);

} // namespace modeler
