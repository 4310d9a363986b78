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
KODB_MESSAGE(7422, recoverTableFound, "\nUsing the %s found among the objects.\n")
KODB_MESSAGE(7423, recoverMissingObject, "\nThe drawing has no %s: made a new one.\n")
KODB_MESSAGE(7424, recoverSectionBySentinel, "\nThe %s section was found by its sentinel.\n")
KODB_MESSAGE(7425, recoverSectionByContingency, "\nThe %s section was found through the second file header.\n")
KODB_MESSAGE(7426, recoverVersionFromSecondHeader,
             "\nThe file header is lost: the second file header gives the format version %d.\n")
KODB_MESSAGE(
    7427, recoverFileMoved,
    "\nThe file moved by %d bytes since it was written: its sections and objects are sought that much further on.\n")
KODB_MESSAGE(7410, recoverUsedSecondHeader,
             "\nThe file header could not be used: the second file header stood in for it.\n")
KODB_MESSAGE(7411, recoverSecondHeaderUnusable, "\nThe second file header was found, but it is damaged too.\n")
KODB_MESSAGE(7428, recoverNullOwnersFixed, "\nFixed %d null owner id(s).")
KODB_MESSAGE(7429, recoverCrossLinksFixed, "\nFixed %d cross link(s) in entity lists.")
KODB_MESSAGE(7430, recoverOwnershipMismatchesFixed, "\nFixed %d ownership mismatch(es) in entity lists.")
KODB_MESSAGE(7431, recoverUnreadEntitiesRemoved, "\nRemoved %d unread objects from entity lists.")
KODB_MESSAGE(7412, recoverSentinelTwice, "\nSentinel %d was found more than once: the later one is used.\n")
KODB_MESSAGE(7432, recoverScanningForSentinels, "\nScanning for sentinels: %d percent done.")
KODB_MESSAGE(7433, recoverBlockMarkerMade, "\nThe block %s of block %s was lost: made a new one.\n")
