/*
 * Lists the numbered messages that reading and writing an exchange file can give, each tied by
 * KODB_MESSAGE to a number, a name and a text. Code picks a message through kodb::msg, as the
 * clean-up after a read does, and the text is then looked up and filled by a printf-like
 * formatter. The numbers rise down the list, and none appears in it twice.
 */
#pragma once

#include "foundation/basics/message.h"

/* Placeholders must match what the caller passes: Notes::add hands over two strings, so a text
   with %d cannot go through it. */
KODB_MESSAGE(6538, ztxEndsEarly, "The exchange file ends before its end-of-file group.")
KODB_MESSAGE(6539, ztxSectionWithoutName, "A section starts without its name (group 2).")
KODB_MESSAGE(6540, ztxUnknownSection, "The section %s is not known and is skipped (%s).")
KODB_MESSAGE(6547, ztxAtOffset, "at byte %s of the file")
KODB_MESSAGE(6548, ztxAtLine, "on line %s of the file")
KODB_MESSAGE(6553, ztxRecordFailed, "The record %s cannot be read (%s).")
KODB_MESSAGE(6556, ztxHeaderFailed, "The header section cannot be read: status %d.")
KODB_MESSAGE(6557, ztxMalformedGroup, "The file holds a malformed group: %s.")
KODB_MESSAGE(6558, ztxUnknownRecord, "The record type %s is not known.")
KODB_MESSAGE(6559, ztxRecordNotAdded, "The record %s cannot be added: status %d.")
KODB_MESSAGE(6560, ztxRecordWithoutSubclass, "The record %s has no subclass marker.")
KODB_MESSAGE(6561, ztxWriteFailed, "The exchange file %s cannot be written: status %d.")
KODB_MESSAGE(6562, ztxDuplicateRecord, "A second record of the name %s is left out of its table (%s).")
KODB_MESSAGE(6629, ztxMissingTable, "The table %s is missing.")
KODB_MESSAGE(6630, ztxMissingRecord, "The record %s is missing from the table %s.")
KODB_MESSAGE(6631, ztxNoNamedObjects, "The named-objects dictionary cannot be opened.%s")
KODB_MESSAGE(6632, ztxNamedObjectsNoDictionary, "The named-objects dictionary is no dictionary.%s")
KODB_MESSAGE(6633, ztxNoGroupDictionary, "The named-objects dictionary has no %s entry.")
KODB_MESSAGE(6634, ztxNoMlineDictionary, "The named-objects dictionary has no %s entry.")
KODB_MESSAGE(7380, ztxRepeatedHandle, "The handle %s is given to a second record, which takes a new one (%s).")
