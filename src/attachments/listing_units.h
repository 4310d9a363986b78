#pragma once

#include <cstdint>

namespace kodb::attachments {

/// The mode word that the listings' "%q*" conversion takes ahead of an angle: the angle conversion, in the
/// document's current angular units and precision.
inline constexpr std::int32_t kAngleConversion = 2;

} // namespace kodb::attachments
