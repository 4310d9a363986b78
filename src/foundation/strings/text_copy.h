#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace kodb {

// Copies of a text, with its terminator, for the interfaces that hand out or keep raw strings. Two kinds of memory
// are in use: what a caller frees with delete[], and what result buffers hold, which koutRelRb frees with free.

/// A copy from new[].
inline char16_t* newTextCopy(std::u16string_view text)
{
    auto* copy = new char16_t[text.size() + 1];
    text.copy(copy, text.size());
    copy[text.size()] = 0;
    return copy;
}

/// A copy from new[] of a terminated text; null for null.
inline char16_t* newTextCopy(const char16_t* text)
{
    return text ? newTextCopy(std::u16string_view(text)) : nullptr;
}

/// A copy from malloc; null when memory runs out.
inline char16_t* mallocTextCopy(std::u16string_view text)
{
    auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (!copy)
        return nullptr;
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = 0;
    return copy;
}

/// A copy from malloc of a terminated text; null for null or when memory runs out.
inline char16_t* mallocTextCopy(const char16_t* text)
{
    return text ? mallocTextCopy(std::u16string_view(text)) : nullptr;
}

} // namespace kodb
