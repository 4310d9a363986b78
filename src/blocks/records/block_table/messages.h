/*
 * Pairs fixed numbers with identifiers and texts about block names, block markers and unresolved
 * references; each text has one %s, so whoever issues a message must supply one string.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6793, invalidBlockName, "Invalid block name \"%s\".")
KODB_MESSAGE(6794, missingBlockName, "A %s record has no block name.")
KODB_MESSAGE(6795, blockWithoutMarkers, "The block \"%s\" has no block begin or no block end.")
KODB_MESSAGE(6796, anonymousFlagMismatch, "The block \"%s\" is marked anonymous against its name, or the reverse.")
KODB_MESSAGE(6797, blockRenamedByAudit, "The block was renamed to \"%s\".")
KODB_MESSAGE(6798, invalidBlockRecordName, "The block \"%s\" has an invalid name.")
KODB_MESSAGE(7211, unresolvedReference, "Unresolved reference: %s")
