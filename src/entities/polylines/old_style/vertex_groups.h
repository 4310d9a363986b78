#pragma once

#include <cstdint>

namespace kodb::polylines {

/// The groups of an old-style vertex's exchange record, which the vertices of both polylines and meshes and the
/// face records of polyface meshes write.
enum VertexGroup : std::int16_t {
    kVertexPoint = 10,
    kVertexStartWidth = 40,
    kVertexEndWidth = 41,
    kVertexBulge = 42,
    kVertexTangent = 50,
    kVertexFlags = 70,
    kVertexFirstFaceIndex = 71, // a face record's vertex numbers, one a group up to kVertexLastFaceIndex
    kVertexSecondFaceIndex = 72,
    kVertexThirdFaceIndex = 73,
    kVertexLastFaceIndex = 74,
};

} // namespace kodb::polylines
