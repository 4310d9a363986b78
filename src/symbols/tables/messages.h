#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6836, invalidAppName, "Invalid application name \"%ls\".")
KODB_MESSAGE(6839, recordWithoutName, "A %ls record has no name.")
KODB_MESSAGE(6840, recordWithoutFlags, "The record \"%ls\" has no flags.")
KODB_MESSAGE(6842, recordRenamed, "The record \"%ls\" was renamed.")
KODB_MESSAGE(6843, barOutsideXref, "The record \"%ls\" has a '|' in its name but does not come from a reference.")
KODB_MESSAGE(6847, invalidNameAfterRename, "The application \"%ls\" has an invalid name.")
KODB_MESSAGE(6849, wrongRecordType, "The table holds \"%ls\" records, not \"%ls\".")
