#pragma once

#include <kodb/text/markup/emitter.h>

#include <string>

namespace kodb::test {

/// A short description of a scanned list, one entry per object: "{", "}", 'T:abc' for text and 'Name:argument'
/// for tokens, separated by blanks.
std::string describeMarkup(const CMObArray& list);

/// UTF-16 to ASCII for readable failures; other units become '?'.
std::string narrow(std::u16string_view text);

} // namespace kodb::test
