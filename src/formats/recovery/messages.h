#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(7414, recoverDone, "\nThe drawing was recovered.\n")
KODB_MESSAGE(7415, recoverFailed, "\nThe drawing could not be recovered.\n")
KODB_MESSAGE(7416, recoverRebuildingObjectMap,
             "\nThe object map cannot be read (%s): it is rebuilt from the objects.\n")
KODB_MESSAGE(7417, recoverHeaderLost, "\nThe header cannot be read (%s): its values are rebuilt from the objects.\n")
KODB_MESSAGE(7418, recoverClassesLost, "\nThe classes cannot be read (%s).\n")
KODB_MESSAGE(7419, recoverObjectLost, "Object %s could not be read (%s) and was removed.")
KODB_MESSAGE(7420, recoverObjectsLost, "\n%d object(s) could not be read and were removed.\n")
KODB_MESSAGE(7421, recoverEntitiesRelinked, "\nPut %d entities back into the lists of their blocks.\n")
KODB_MESSAGE(7422, recoverTableFound, "\nUsing the %s found among the objects.\n")
KODB_MESSAGE(7423, recoverMissingObject, "\nThe drawing has no %s: made a new one.\n")
KODB_MESSAGE(7424, recoverSectionBySentinel, "\nThe %s section was found by its sentinel.\n")
KODB_MESSAGE(7425, recoverSectionByContingency, "\nThe %s section was found through the second file header.\n")
KODB_MESSAGE(7426, recoverVersionFromSecondHeader,
             "\nThe file header is lost: the second file header gives the format version %d.\n")
KODB_MESSAGE(
    7427, recoverFileMoved,
    "\nThe file moved by %d bytes since it was written: its sections and objects are sought that much further on.\n")
