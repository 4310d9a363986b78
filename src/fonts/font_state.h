#pragma once

#include <cstdint>

namespace kodb {

/// A count that moves on whenever what a font name resolves to, or what the engines keep of measured characters,
/// may have changed: the font map, the shape store, the kept character boxes. Whatever keeps a size measured from
/// fonts keeps this count beside it and measures again once it moved.
std::uint64_t fontStateGeneration();
/// Moves the count on.
void fontStateChanged();

} // namespace kodb
