#pragma once

#include <cstddef>
#include <cstdint>

// How the file classes write one character of text: the encodings of AFILE (1 ansi in the system code page,
// 2 UTF-8, 3 and 4 UTF-16 little and big-endian, 5 and 6 UTF-32, which have no characters).

namespace kodb::files {

struct TextForm
{
    std::uint32_t encoding = 1;
    bool escapes = true;  ///< ansi: a character the code page lacks becomes \U+XXXX
    bool newlines = true; ///< LF is written as CR LF
};

/// The bytes of one character, at most 8; 0 when it has none. For UTF-8 a pair of surrogates is one character:
/// pass the low one as next, and 2 comes back in used (else 1).
std::size_t encodeCharacter(const TextForm& form, char16_t c, char16_t next, std::uint8_t* out, int& used);

} // namespace kodb::files
