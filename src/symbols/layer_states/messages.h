#pragma once

#include "foundation/basics/message.h"

// The names of the filters that the system makes.
KODB_MESSAGE(9050, filterAll, "All")
KODB_MESSAGE(9051, filterAllUsed, "All Used Layers")
KODB_MESSAGE(9052, filterXrefs, "Xref")
KODB_MESSAGE(9060, filterAllUnreconciled, "Unreconciled New Layers")
KODB_MESSAGE(9061, filterAllViewportOverrides, "Viewport Overrides")
// Reading stored filters.
KODB_MESSAGE(9062, filterVersionExpected, "\nError: expected group code %d (version #)")
// The states of external references when a reference is bound.
KODB_MESSAGE(7850, layerStateNameTooLong,
             "\nThe %s \"%s\" of the reference was not renamed: the name would be too long.\n")
KODB_MESSAGE(7852, layerStateKeptOwn, "\nThe drawing has a %s \"%s\" of its own; the reference's was dropped.\n")
KODB_MESSAGE(15068, layerStateKind, "layer state")
