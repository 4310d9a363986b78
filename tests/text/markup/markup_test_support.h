#pragma once

#include "support/test_host.h"

#include <kodb/text/markup/emitter.h>

#include <string>

namespace kodb::test {

/// A short description of a scanned list, one entry per object: "{", "}", 'T:abc' for text and 'Name:argument'
/// for tokens, separated by blanks.
std::string describeMarkup(const CMObArray& list);

} // namespace kodb::test
