#pragma once

#include "foundation/basics/message.h"

// Reading dimensions from exchange files.
KODB_MESSAGE(6377, ztxDimensionBlockMissing, "The dimension block \"%s\" is not in the drawing.")
KODB_MESSAGE(6378, ztxDimensionStyleMissing, "The dimension style \"%s\" is not in the drawing.")
