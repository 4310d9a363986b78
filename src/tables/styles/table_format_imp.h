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

/// The format whose own record sets a value, for which `sets` holds: the format itself, else one of its parents,
/// else the search goes on above the first parent that has parents of its own. A format without parents ends it.
template <typename Sets>
const KoTableFormat* formatThatSets(const KoTableFormat* format, Sets sets)
{
    // Owners keep the parent graph acyclic; the bound only guards against one that does not.
    for (int depth = 0; depth < 64; ++depth) {
        if (sets(*format) || format->parents().empty())
            return format;
        for (const KoTableFormat* parent : format->parents())
            if (parent && sets(*parent))
                return parent;
        const KoTableFormat* next = nullptr;
        for (const KoTableFormat* parent : format->parents())
            if (parent && !parent->parents().empty()) {
                next = parent;
                break;
            }
        if (!next)
            next = format->parents().back();
        if (!next)
            return format;
        format = next;
    }
    return format;
}

} // namespace kodb
