#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// Translation between the vocabularies that name code pages, and the table of user-defined characters.
class KODB_API KoCodePage
{
public:
    /// Gives the double-byte `code` of `codePage`, which the code page itself does not decode, a private-use
    /// character of U+E800 to U+E8FF: the one it already has, or the next free one. False when all 256 are taken.
    static bool UnicodeForUserDefinedDBCS(char16_t& out, std::uint16_t code, std::uint32_t codePage);

    /// The double-byte code of a user-defined character (0 for a free slot). False outside U+E800 to U+E8FF.
    static bool DBCSForUserDefinedUnicode(std::uint16_t& out, char16_t character);

    /// The code page of a user-defined character (0 for a free slot). False outside U+E800 to U+E8FF.
    static bool CodepageForUserDefinedUnicode(std::uint32_t& out, char16_t character);
};
