/*
 * Declares the numbered messages of the layer code, tying a number and a name to a text. Where a
 * text has placeholders, the arguments must match them: a number for %d, a wide string for %ls.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6818, layerFlagsNotDependent, "The flags %d of a referenced layer do not mark it as referenced.")
KODB_MESSAGE(6819, badLayerColor, "The colour number %d of a layer is not valid.")
KODB_MESSAGE(6820, layerWithoutName, "A layer record has no name.")
KODB_MESSAGE(6821, layerWithoutFlags, "A layer record has no flags.")
KODB_MESSAGE(6822, plottableDefpoints, "The layer \"Defpoints\" cannot be plotted.")
KODB_MESSAGE(6824, layerWithoutPlotStyle, "A layer record has no plot style.")
KODB_MESSAGE(6825, layerBarOutsideXref, "The layer \"%ls\" has a '|' but does not come from a reference.")
KODB_MESSAGE(6828, colorPlotStyleName, "Color_%d")
