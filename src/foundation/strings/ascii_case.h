#pragma once

#include <string>
#include <string_view>

namespace kodb {

// File, font and keyword names of the formats fold case this way, whatever the locale: a to z and A to Z are the
// only letters that change; every other unit stays as it is. Name lookups fold every unit they compare, so the
// unit routines are inlined even in unoptimised builds.

/// The unit with a to z taken as A to Z.
template <class Char>
[[gnu::always_inline]] constexpr Char asciiUpper(Char c)
{
    return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

/// The unit with A to Z taken as a to z.
template <class Char>
[[gnu::always_inline]] constexpr Char asciiLower(Char c)
{
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

/// The text with a to z taken as A to Z.
inline std::u16string asciiUppercase(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = asciiUpper(c);
    return out;
}

/// The text with A to Z taken as a to z.
inline std::u16string asciiLowercase(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = asciiLower(c);
    return out;
}

/// Whether two texts are the same when a to z are taken as A to Z.
constexpr bool equalsAsciiNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t at = 0; at < a.size(); ++at)
        if (asciiUpper(a[at]) != asciiUpper(b[at]))
            return false;
    return true;
}

} // namespace kodb
