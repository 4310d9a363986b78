#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbZtxFiler;

namespace kodb::polylines {

/// The integer groups 70 to 75 of an old-style polyline's exchange record, by their code less 70: the flags, the
/// mesh sizes or vertex and face counts, the densities and the curve type.
using HeaderIntegers = std::int16_t[6];

/// Reads the groups of an old-style polyline's exchange record, which the 3D polyline and both meshes write in
/// full: the integers of codes 70 to 75 (those the record lacks keep what they hold), passing over the point,
/// widths, follow flag and normal, which the vertices and the entity hold. A group of another code is refused.
/// eOk at the record's end, else the status of the read.
Tarn::ErrorStatus readHeaderGroups(KoDbZtxFiler* filer, HeaderIntegers& integers);

} // namespace kodb::polylines
