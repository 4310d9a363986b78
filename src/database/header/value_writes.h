#pragma once

#include <kodb/database/header/header_variable.h>

#include <cstdint>

namespace kodb {

/// How many times any header's stored values have been written, in any drawing: a value that answers from the
/// stored ones and was read when this count stood where it stands now is still the same. The count never goes
/// back, so a drawing made anew (even at the address of one gone) or read from a file has counted on.
std::uint64_t headerValueWrites() noexcept;

/// Whether a header's current value of the variable is always the stored one (the document, the current text style
/// or the application never answers for it).
bool currentIsStored(HeaderKey key) noexcept;

} // namespace kodb
