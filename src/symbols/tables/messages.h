/*
 * Pairs each message about symbol table records and application names with a number, an identifier
 * and its text.
 */
#pragma once

#include "foundation/basics/message.h"

/* The %s places take their strings in order, so wrongRecordType needs two and the others one. */
KODB_MESSAGE(6836, invalidAppName, "Invalid application name \"%s\".")
KODB_MESSAGE(6839, recordWithoutName, "A %s record has no name.")
KODB_MESSAGE(6840, recordWithoutFlags, "The record \"%s\" has no flags.")
KODB_MESSAGE(6842, recordRenamed, "The record \"%s\" was renamed.")
KODB_MESSAGE(6843, barOutsideXref, "The record \"%s\" has a '|' in its name but does not come from a reference.")
KODB_MESSAGE(6847, invalidNameAfterRename, "The application \"%s\" has an invalid name.")
KODB_MESSAGE(6849, wrongRecordType, "The table holds \"%s\" records, not \"%s\".")
KODB_MESSAGE(6646, replacementApplication, "Extended data without application was given the application %s.\n")
