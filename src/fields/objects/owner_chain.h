#pragma once

namespace kodb::fields {

/// The longest chain of owners that a walk up from a field or its carrier follows. Longer chains, and chains that
/// come back to an object they passed, come only from damaged drawings.
inline constexpr int kMaxOwnerDepth = 256;

} // namespace kodb::fields
