#pragma once

#include <kodb/storage/files/afile.h>

#include <cstddef>
#include <cstdint>
#include <span>

// How the file classes write one character of text in one of the encodings of AFILE: ansi in the system code
// page, UTF-8, UTF-16 of either byte order; the UTF-32 encodings have no characters.

namespace kodb::files {

struct TextForm
{
    std::uint32_t encoding = AFILE::ansi;
    bool escapes = true;  ///< ansi: a character the code page lacks becomes \U+XXXX
    bool newlines = true; ///< LF is written as CR LF
};

/// The byte-order mark that starts a file of the encoding; none for ansi.
std::span<const std::uint8_t> byteOrderMark(std::uint32_t encoding);

/// The bytes of one character, at most 8; 0 when it has none. For UTF-8 a pair of surrogates is one character:
/// pass the low one as next, and 2 comes back in used (else 1).
std::size_t encodeCharacter(const TextForm& form, char16_t c, char16_t next, std::uint8_t* out, int& used);

} // namespace kodb::files
