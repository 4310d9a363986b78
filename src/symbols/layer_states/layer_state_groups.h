#pragma once

#include <cstdint>

namespace kodb::layerstates {

/// The groups of a layer state's record: the state's own first, then an entry for each layer. The state files
/// that are written for exchange carry the same groups, except the plot style name.
enum StateGroup : std::int16_t {
    // The state
    kStateMask = 91, // which properties the state restores
    kStateDescription = 301,
    kStateHasViewportData = 290,
    kStateCurrentLayer = 302,
    // Each layer's entry, which starts at its layer
    kEntryLayerId = 330,
    kEntryLayerName = 8,
    kEntryFlags = 90,
    kEntryColorIndex = 62,
    kEntryLineWeight = 370,
    kEntryLinetypeId = 331,
    kEntryLinetypeName = 6,
    kEntryPlotStyleName = 1,
    kEntryPlotStyleId = 390,
    kEntryTrueColor = 92,
    kEntryColorKey = 300, // the colour's name, as a key of colour books
    // In a state file
    kFilePlotStyleName = 2,
};

} // namespace kodb::layerstates
