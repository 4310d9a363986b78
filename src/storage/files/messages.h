/*
 * Lists the numbered message texts for temporary files and memory streams; a text with %s needs
 * one string, and the numbers run without a gap from 7147 to 7153.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(7147, tempFolderReadOnly,
             "To use files in a read-only folder, set a temporary file location other than the drawing's folder.")
KODB_MESSAGE(7148, tempFileNotOpened, "Cannot open the temporary file %s.")
KODB_MESSAGE(7149, memoryStreamNotMade, "Cannot make the memory stream %s.")
KODB_MESSAGE(7150, tempFileRetry, "Cannot create the temporary file %s. Try again?")
KODB_MESSAGE(7151, tempFileQuestionLine, "\n%s\n")
KODB_MESSAGE(7152, tempFileRetrying, "Trying again.\n")
KODB_MESSAGE(7153, tempFileCancelled, "Cancelled.\n")
