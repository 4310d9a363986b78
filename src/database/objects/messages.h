/*
 * Numbers the messages about unusable extended data; each text takes one argument.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(7155, unknownXDataApplication, "The extended data names the application \"%s\", which is not registered.")
KODB_MESSAGE(7156, badXDataGroup, "The extended data holds a group %d that cannot be read.")
