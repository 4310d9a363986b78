#pragma once

#include "foundation/basics/message.h"

// What the layouts write before a measured value.
KODB_MESSAGE(6904, radiusPrefix, "R")
