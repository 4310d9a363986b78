#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(9169, charSetUnavailable,
             "The character set %d is not available; text in it is shown in the system code page.")
