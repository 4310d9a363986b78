#pragma once

#include <cstdint>

class KoViewport;

namespace kodb {

/// The circle zoom of a viewport window, which decides how finely arcs are drawn. Defined by the viewports.
std::int16_t viewportCircleSides(const KoViewport& viewport);

} // namespace kodb
