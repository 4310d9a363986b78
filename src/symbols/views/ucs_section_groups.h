#pragma once

#include <cstdint>

namespace kodb::views {

/// The groups that open the coordinate-system section which a view, viewport record or viewport keeps for a
/// format that cannot hold its coordinate system; the plane's own round-trip data follow them.
enum UcsSectionGroup : std::int16_t {
    kUcsSectionIconFlag = 74,   // a viewport record's fourth icon flag, a viewport's unlocked icon
    kUcsSectionSaved = 71,      // whether the coordinate system is saved with the viewport
    kUcsSectionAssociated = 72, // a view's: whether its coordinate system is associated with it
};

} // namespace kodb::views
