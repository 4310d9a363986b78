/*
 * Gives each message of a recover its number, its name and its text. The recovery code picks one
 * by name and hands it to printMessage with the values for its placeholders, so a text can be
 * reworded here alone as long as its placeholders keep their count, order and kind. For the object
 * map, a rebuild tells its start, its percentages, the count and its end, while the check of a
 * stored map tells its start, running totals and end. A rebuilt map gets none of the check's
 * messages, and a break by the host leaves out the closing ones.
 */
#pragma once

#include "foundation/basics/message.h"

/* Line breaks belong to the texts because they decide how successive messages join.
   recoverCheckProgress starts with a carriage return and ends without a break, so "12 good and 3
   bad objects." overwrites the totals before it, and the break that opens recoverCheckDone leaves
   that line. recoverRebuildProgress opens with a line break instead, so each percentage starts a
   new line. A status is passed in two ways: as an int for the %d of recoverHandleTableUnread, as
   text for the %s of recoverRebuildingObjectMap. recoverRebuildCount is given the records found,
   so two copies of one handle count as 2 though the map keeps one. */
KODB_MESSAGE(7410, recoverUsedSecondHeader,
             "\nThe file header could not be used: the second file header stood in for it.\n")
KODB_MESSAGE(7411, recoverSecondHeaderUnusable, "\nThe second file header was found, but it is damaged too.\n")
KODB_MESSAGE(7412, recoverSentinelTwice, "\nSentinel %d was found more than once: the later one is used.\n")
KODB_MESSAGE(7413, recoverSentinelScanDone, "\nThe scan for sentinels reached the end of the file.\n")
KODB_MESSAGE(7414, recoverDone, "\nThe drawing was recovered.\n")
KODB_MESSAGE(7415, recoverFailed, "\nThe drawing could not be recovered.\n")
KODB_MESSAGE(7416, recoverRebuildingObjectMap,
             "\nThe object map cannot be read (%s): it is rebuilt from the objects.\n")
KODB_MESSAGE(7417, recoverRebuildProgress, "\nRebuilding the object map: %d percent done.")
KODB_MESSAGE(7418, recoverRebuildCount, "\n%d objects were found.\n")
KODB_MESSAGE(7419, recoverRebuildDone, "\nThe object map is rebuilt.\n")
KODB_MESSAGE(7420, recoverCheckingObjectMap, "\nChecking the objects that the object map names.\n")
KODB_MESSAGE(7421, recoverCheckProgress, "\r%d good and %d bad objects.")
KODB_MESSAGE(7422, recoverCheckDone, "\nThe objects of the object map are checked.\n")
KODB_MESSAGE(7423, recoverDefaultTablesMade,
             "\nA standard dictionary could not be recovered: the tables and dictionaries are made anew.\n")
KODB_MESSAGE(7424, recoverScanningForSentinels, "\nScanning for sentinels: %d percent done.")
KODB_MESSAGE(7426, recoverDictionaryLost, "\nA standard dictionary of the drawing cannot be recovered.\n")
KODB_MESSAGE(7428, recoverNullOwnersFixed, "\nFixed %d null owner id(s).")
KODB_MESSAGE(7429, recoverCrossLinksFixed, "\nFixed %d cross link(s) in entity lists.")
KODB_MESSAGE(7430, recoverOwnershipMismatchesFixed, "\nFixed %d ownership mismatch(es) in entity lists.")
KODB_MESSAGE(7431, recoverUnreadEntitiesRemoved, "\nRemoved %d unread objects from entity lists.")
KODB_MESSAGE(7433, recoverBlockMarkerMade, "\nThe block %s of block %s was lost: made a new one.\n")
KODB_MESSAGE(7440, recoverHeaderLost, "\nThe header cannot be read (%s): its values are rebuilt from the objects.\n")
KODB_MESSAGE(7441, recoverClassesLost, "\nThe classes cannot be read (%s).\n")
KODB_MESSAGE(7442, recoverObjectLost, "Object %s could not be read (%s) and was removed.")
KODB_MESSAGE(7443, recoverObjectsLost, "\n%d object(s) could not be read and were removed.\n")
KODB_MESSAGE(7444, recoverTableFound, "\nUsing the %s found among the objects.\n")
KODB_MESSAGE(7445, recoverMissingObject, "\nThe drawing has no %s: made a new one.\n")
KODB_MESSAGE(7446, recoverSectionBySentinel, "\nThe %s section was found by its sentinel.\n")
KODB_MESSAGE(7447, recoverSectionByContingency, "\nThe %s section was found through the second file header.\n")
KODB_MESSAGE(7448, recoverVersionFromSecondHeader,
             "\nThe file header is lost: the second file header gives the format version %d.\n")
KODB_MESSAGE(
    7449, recoverFileMoved,
    "\nThe file moved by %d bytes since it was written: its sections and objects are sought that much further on.\n")
KODB_MESSAGE(7450, recoverUsingContingencyTable, "Using contingency %s\n")
KODB_MESSAGE(7451, recoverUsingOrphanedTable, "\nUsing orphaned %s\n")
KODB_MESSAGE(7452, recoverMissingTable, "\nMissing %s\n")
KODB_MESSAGE(7453, recoverNoHandleSection, "Handle section not found.\n")
KODB_MESSAGE(7454, recoverHandleTableUnread, "Error %d reading handle table.  Reconstructing from objects.\n")
KODB_MESSAGE(7455, recoverNoClassSection, "Class section not found.\n")
KODB_MESSAGE(7456, recoverNoHeaderSection, "Header section not found.\n")
KODB_MESSAGE(7457, recoverBadCurrentRecord, "\nThe current %s names no record of its table: it is set to %s.\n")
KODB_MESSAGE(7458, recoverReferenceToLostBlock, "\nThe block reference %s shows a block that was lost: it is erased.\n")
KODB_MESSAGE(7459, recoverHeaderReadError, "\nRecover: error %s reading Header.")
KODB_MESSAGE(7460, recoverNamedObjectsOpenError, "\nRecover: error %d opening Named Objects Dictionary.")
KODB_MESSAGE(7461, recoverUsedContingencyNamedObjects, "\nUsed contingency header's NOD.")
KODB_MESSAGE(7462, recoverCreatedNamedObjects, "\nCreated new NOD.")
