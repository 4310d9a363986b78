#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(9169, charSetUnavailable,
             "The character set %d is not available; text in it is shown in the system code page.")
KODB_MESSAGE(9009, conversionFailedNumber, "Warning: text could not be converted (error %d).\n")
KODB_MESSAGE(9010, conversionFailedNamed, "Warning: text could not be converted (%s).\n")
