/*
 * Declares the numbered messages that the text style record hands to the filer as errors when a
 * record read from the exchange format fails one of its checks.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6869, shapeFileWithName, "The shape-file style \"%ls\" has a name.")
KODB_MESSAGE(6870, styleWithoutName, "A %ls record has no name.")
KODB_MESSAGE(6871, styleWithoutFlags, "A %ls record has no flags.")
KODB_MESSAGE(6872, styleNameTooLong, "The text style name \"%ls\" is too long.")
KODB_MESSAGE(6873, dependentStyleFlags, "The flags %d of a referenced text style do not mark it as referenced.")
KODB_MESSAGE(6874, styleBarOutsideXref, "The text style \"%ls\" has a '|' but does not come from a reference.")
