#pragma once

#include <kodb/tables/styles/table_format.h>

#include <cstdint>
#include <vector>

namespace kodb {

/// Doubles of a table format agree when they differ by less than a millionth.
bool nearlyEqual(double a, double b);
KoCmColor colorOfMethod(KoCmEntityColor::ColorMethod method);
/// The single bits of a mask, lowest first, over 16 bits (32 when the mask is above 65535).
std::vector<std::uint32_t> singleBits(std::uint32_t mask);
/// The property bit of a margin kind (another kind counts as the top margin), and back.
std::uint32_t propertyOfMarginKind(std::uint32_t kind);
std::uint32_t marginKindOfProperty(std::uint32_t property);

} // namespace kodb
