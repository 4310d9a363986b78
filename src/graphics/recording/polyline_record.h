#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class KoDbDatabase;
class KoDbPolyline;
class KoGeMatrix3d;
class KoGiWorldGeometry;

namespace kodb {

/// The lightweight polyline's own fields as its binary filing writes them, without the common entity data: what
/// recorded graphics keep of a polyline drawn whole. False when the filing fails. Defined by the polylines.
bool recordLightweightPolyline(const KoDbPolyline& polyline, std::vector<std::uint8_t>& bytes);
/// Reads such bytes into a temporary polyline, moves it by the transform when one is given, and hands it whole to
/// the geometry. False, drawing nothing, for bytes that do not read as a polyline. Defined by the polylines.
bool replayLightweightPolyline(const std::uint8_t* bytes, std::size_t size, const KoGeMatrix3d* transform,
                               KoGiWorldGeometry& geometry);

} // namespace kodb
