#pragma once

#include <kodb/symbols/tables/legacy_record.h>

#include <cstdint>

/// A layer in the form of the old procedural table interface: the common part, whose flags add 1 frozen, 2 frozen
/// in new viewports and 4 locked, the colour number (negative while the layer is off) and the linetype's index.
struct s_layer : s_hdr
{
    enum Flag : std::uint32_t {
        kFrozen = 1,
        kFrozenInNewViewports = 2,
        kLocked = 4,
    };
    std::int16_t color = 7;
    std::int16_t linetypeIndex = 0;
};
