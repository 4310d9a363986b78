#pragma once

#include <bit>
#include <cstdint>

namespace kodb {

/// The number of set bits of a word. The library is built for processors that may lack a population-count
/// instruction, and without it the compiler calls a general routine of its run-time library; the few masks and
/// shifts below take fewer steps than that call. Where the instruction is known to exist it is used.
constexpr int bitCount(std::uint32_t word)
{
#if defined(__POPCNT__)
    return std::popcount(word);
#else
    word = word - ((word >> 1) & 0x55555555u);
    word = (word & 0x33333333u) + ((word >> 2) & 0x33333333u);
    word = (word + (word >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int>((word * 0x01010101u) >> 24);
#endif
}

} // namespace kodb
