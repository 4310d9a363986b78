#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbZtxFiler;

namespace kodb::polylines {

/// The groups of an old-style polyline's exchange record, which the 2D and 3D polylines and both meshes write. Its
/// follow flag and normal are the shared groups of entities.
enum HeaderGroup : std::int16_t {
    kGroupPoint = 10, // a point at the origin, whose z is the elevation
    kGroupStartWidth = 40,
    kGroupEndWidth = 41,
    kGroupFlags = 70,
    kGroupMeshM = 71, // the polyface mesh's vertex count
    kGroupMeshN = 72, // the polyface mesh's face count
    kGroupDensityM = 73,
    kGroupDensityN = 74,
    kGroupCurveType = 75,
};

/// The integer groups kGroupFlags to kGroupCurveType of an old-style polyline's exchange record, by their code less
/// kGroupFlags: the flags, the
/// mesh sizes or vertex and face counts, the densities and the curve type.
using HeaderIntegers = std::int16_t[6];

/// Reads the groups of an old-style polyline's exchange record, which the 3D polyline and both meshes write in
/// full: the integers of those codes (those the record lacks keep what they hold), passing over the point,
/// widths, follow flag and normal, which the vertices and the entity hold. A group of another code is refused.
/// eOk at the record's end, else the status of the read.
Tarn::ErrorStatus readHeaderGroups(KoDbZtxFiler* filer, HeaderIntegers& integers);

} // namespace kodb::polylines
