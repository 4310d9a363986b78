#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6471, languageName, "English")
KODB_MESSAGE(6895, libraryFailure, "\nThe library failed with code %d.\n")
KODB_MESSAGE(9000, localColorNames, "ByBlock Red Yellow Green Cyan Blue Magenta White ByLayer")
KODB_MESSAGE(9001, globalColorNames, "BYBLOCK RED YELLOW GREEN CYAN BLUE MAGENTA WHITE BYLAYER")
KODB_MESSAGE(9002, localReservedNames,
             "ByLayer;ByBlock;None;Continuous;Standard;Normal;Defpoints;Default;missing;ByColor;Model;Global")
KODB_MESSAGE(9003, outOfMemory, "Out of memory.")
KODB_MESSAGE(9012, localVisualStyleNames, "2dWireframe;3dWireframe;3D Hidden;Realistic;Conceptual")
KODB_MESSAGE(9013, localTableStyleNames, "_TITLE;_HEADER;_DATA")
