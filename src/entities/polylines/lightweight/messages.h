#pragma once

#include "foundation/basics/message.h"

// Repairs of lightweight and 2D polylines read with too few vertices.
KODB_MESSAGE(6642, plineAddedVertex, "\nA vertex was added to the polyline with handle %s, which had only one.\n")
KODB_MESSAGE(6643, plineAddedVertices, "\nTwo vertices were added to the polyline with handle %s, which had none.\n")

// Listings of the lightweight polyline.
KODB_MESSAGE(6660, listPlineClosed, "Closed")
KODB_MESSAGE(6661, listPlineOpen, "Open")
KODB_MESSAGE(6662, listPlineThickness, "    Thickness = ")
KODB_MESSAGE(6663, listPlineConstantWidth, "    Constant width ")
KODB_MESSAGE(6664, listPlineStartWidth, "   Starting width ")
KODB_MESSAGE(6665, listPlineEndWidth, "     Ending width ")
KODB_MESSAGE(6666, listPlineBulge, "            bulge ")
KODB_MESSAGE(6667, listPlineCenter, "           center")
KODB_MESSAGE(6668, listPlineRadius, "           radius ")
KODB_MESSAGE(6679, listPlineStartAngle, "      start angle ")
KODB_MESSAGE(6680, listPlineEndAngle, "        end angle ")
KODB_MESSAGE(6681, listPlineArea, "          area")
KODB_MESSAGE(6682, listPlineLength, "          length")
KODB_MESSAGE(6683, listPlineVertexAt, "        at point ")
KODB_MESSAGE(6684, listPlineExtrusion, "    Extrusion direction relative to UCS:")
KODB_MESSAGE(6685, listPlinePerimeter, "       perimeter")
KODB_MESSAGE(6686, listPlineAreaFeet, "                          %q* square ft")
KODB_MESSAGE(6687, listPlineAreaTooLong, "          area not computed: too many vertices")
