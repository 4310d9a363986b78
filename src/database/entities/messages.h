/*
 * Holds the numbered texts for listing an entity's common properties and for refusing a layer or
 * linetype. Texts that end in a newline are whole lines; short ones such as "Model space" or "mm"
 * are words to fill a %s. A caller's arguments must match the markers: %s takes text, %g a real
 * number.
 */
#pragma once

#include "foundation/basics/message.h"

/* Leading blanks right-align labels such as Layer, Color and Thickness, so that they end in column
   22. */
KODB_MESSAGE(6424, listLayer, "                 Layer: \"%s\"\n")
KODB_MESSAGE(6425, listSpace, "                 Space: %s\n")
KODB_MESSAGE(6426, listPaperSpace, "Paper space")
KODB_MESSAGE(6427, listModelSpace, "Model space")
KODB_MESSAGE(6428, listInvisible, "             Invisible\n")
KODB_MESSAGE(6429, listColor, "                 Color: %s\n")
KODB_MESSAGE(6430, listLinetype, "              Linetype: \"%s\"\n")
KODB_MESSAGE(6431, listLinetypeScale, "      Linetype scale: %g\n")
KODB_MESSAGE(6432, listThickness, "             Thickness: %g\n")
KODB_MESSAGE(6433, listHandle, "                Handle = %s\n")
KODB_MESSAGE(6418, exchangeBadLayer, "The layer \"%s\" cannot be given to the entity.")
KODB_MESSAGE(6421, exchangeBadLinetype, "The linetype \"%s\" is not in the drawing.")
KODB_MESSAGE(6437, listLineWeight, "            Lineweight: %s\n")
KODB_MESSAGE(6445, listInches, "\"")
KODB_MESSAGE(6446, listMillimetres, "mm")
KODB_MESSAGE(6448, listLineWeightDefault, "            Lineweight: Default\n")
KODB_MESSAGE(15048, listShadows, "               Shadows: %s\n")
KODB_MESSAGE(15050, listCastsOnly, "Casts shadows only")
KODB_MESSAGE(15051, listReceivesOnly, "Receives shadows only")
KODB_MESSAGE(15052, listNoShadows, "Ignores shadows")
