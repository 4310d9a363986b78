/*
 * Gives the texts that uniqueName builds new cell style names from.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(15201, cellStyleBaseName, "Cell Style")
KODB_MESSAGE(15202, cellStyleCopyPrefix, "Copy of")
KODB_MESSAGE(15203, cellStyleSecondCopyPrefix, "Another copy of")
