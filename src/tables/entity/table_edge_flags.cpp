// The two bit layouts of cell edges, column letters and the weight that tells texts apart.

#include "tables/entity/table_edge_flags.h"

namespace kodb::tables {
namespace {

// The mask bits of an edge for the flags 0x08, 0x02 and 0x10, in that order.
bool edgeBits(std::uint32_t edge, std::uint32_t bits[3])
{
    // Each flag has a group of four neighbouring mask bits, one per edge, in the edge order 1, 32,
    // 4, 8. For flag 0x08 these are 0x40, 0x80, 0x100 and 0x200. Any other edge value,
    // combinations included, returns false.
    switch (edge) {
    case 1:
        bits[0] = 0x40;
        bits[1] = 0x400;
        bits[2] = 0x4000;
        return true;
    case 4:
        bits[0] = 0x100;
        bits[1] = 0x1000;
        bits[2] = 0x10000;
        return true;
    case 8:
        bits[0] = 0x200;
        bits[1] = 0x2000;
        bits[2] = 0x20000;
        return true;
    case 32:
        bits[0] = 0x80;
        bits[1] = 0x800;
        bits[2] = 0x8000;
        return true;
    default: return false;
    }
}

constexpr std::uint32_t kFlags[3] = {0x08, 0x02, 0x10};

} // namespace

std::uint32_t edgeFlagsToMask(std::uint32_t flags, std::uint32_t edge)
{
    std::uint32_t bits[3] = {};
    if (!edgeBits(edge, bits))
        return 0;
    std::uint32_t mask = 0;
    // For edge 4, flags 0x0A hold 0x08 and 0x02, which gives 0x100 | 0x1000 = 0x1100.
    for (int i = 0; i < 3; ++i)
        if (flags & kFlags[i])
            mask |= bits[i];
    return mask;
}

std::uint32_t maskToEdgeFlags(std::uint32_t mask, std::uint32_t edge)
{
    std::uint32_t bits[3] = {};
    if (!edgeBits(edge, bits))
        return 0;
    std::uint32_t flags = 0;
    // Mask bits of other edges are ignored, so 0x1100 gives 0x0A for edge 4 and 0 for edge 1.
    for (int i = 0; i < 3; ++i)
        if (mask & bits[i])
            flags |= kFlags[i];
    return flags;
}

std::uint32_t convertFlagWord(std::uint32_t flags)
{
    std::uint32_t result = 0;
    const bool a = (flags & 0x200) != 0;
    const bool b = (flags & 0x10) != 0;
    // The pair fills the low three bits, at most 7, so the additions below never carry into each
    // other. Flags 0x230 give 7 + 8 = 15.
    if (a && b)
        result = 7;
    else if (a)
        result = 6;
    else if (b)
        result = 1;
    if (flags & 0x20)
        result += 8;
    if (flags & 0x40)
        result += 16;
    if (flags & 0x80)
        result += 32;
    if (flags & 0x03)
        result += 0x40000;
    return result;
}

std::u16string columnLabel(std::int32_t column)
{
    // 702 is 26 one-letter labels plus 26 * 26 two-letter ones, so 701 is the last, ZZ.
    if (column < 0 || column >= 702)
        return {};
    if (column < 26)
        return std::u16string(1, static_cast<char16_t>(u'A' + column));
    // The 1 is taken off because two-letter labels start at column 26: column 27 gives 27 / 26 - 1
    // = 0 and 27 % 26 = 1, hence AB.
    return {static_cast<char16_t>(u'A' + column / 26 - 1), static_cast<char16_t>(u'A' + column % 26)};
}

double textWeight(const char16_t* text)
{
    double weight = 0.0;
    if (!text)
        return weight;
    // The factor makes order count: AB weighs 65 + 2 * 66 = 197, and BA weighs 66 + 2 * 65 = 196.
    for (std::size_t i = 0; text[i]; ++i)
        weight += static_cast<double>(text[i]) * static_cast<double>(i + 1);
    return weight;
}

} // namespace kodb::tables
