#pragma once

#include <cstdint>

namespace KoDb {

/// Where a single-line text sits along its baseline. Aligned and fit texts run between their two points; the
/// others are placed at their alignment point by the measured box of their string.
enum TextHorzMode : std::int32_t {
    kTextLeft = 0,
    kTextCenter = 1,
    kTextRight = 2,
    kTextAlign = 3,
    kTextMid = 4,
    kTextFit = 5,
};

/// Where a single-line text sits across its baseline.
enum TextVertMode : std::int32_t {
    kTextBase = 0,
    kTextBottom = 1,
    kTextVertMid = 2,
    kTextTop = 3,
};

} // namespace KoDb
