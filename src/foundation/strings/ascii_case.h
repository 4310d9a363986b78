#pragma once

#include <string_view>

namespace kodb {

/// Whether two texts are the same when a to z are taken as A to Z; every other unit compares as it is. File, font
/// and keyword names of the formats compare this way, whatever the locale.
constexpr bool equalsAsciiNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t at = 0; at < a.size(); ++at) {
        char16_t x = a[at];
        char16_t y = b[at];
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace kodb
