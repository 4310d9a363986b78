#pragma once

#include "objects.h"

#include <cstdint>

namespace modeler {

/// The marker that a face, edge or vertex of a body is drawn with, its index 1-based in the body's order.
std::int64_t markerOf(Kind kind, std::int32_t index);

} // namespace modeler
