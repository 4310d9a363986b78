#pragma once

#include "foundation/basics/message.h"

// Repairs of polylines read with too few vertices.
KODB_MESSAGE(6642, plineAddedVertex, "\nA vertex was added to the polyline with handle %s, which had only one.\n")
KODB_MESSAGE(6643, plineAddedVertices, "\nTwo vertices were added to the polyline with handle %s, which had none.\n")
