#pragma once

#include <cstdint>

namespace kodb::stubs {

/// A count, for the whole process, of the changes that can make an erased entry of an entity list live again: a
/// stub's erase mark cleared or exchanged with another stub's, or a stub made to forward or to stop forwarding. A
/// walk that saw that a block of a list holds erased entries only may take it as still true while the count stands
/// where it stood then. It never reads 0, which thus marks nothing.
std::uint32_t liveningCount() noexcept;
/// Moves the count on.
void noteLivening() noexcept;

} // namespace kodb::stubs
