#pragma once

#include "foundation/basics/message.h"

// Listings of attributes and attribute definitions.
KODB_MESSAGE(6521, listDefaultValue, "Default value:")
KODB_MESSAGE(6522, listPrompt, "Prompt:")
KODB_MESSAGE(6523, listTag, "Tag:")
KODB_MESSAGE(6524, listValue, "Value:")
KODB_MESSAGE(6525, listFlags, "Flags:")
KODB_MESSAGE(6526, listNoFlags, "none\n")
KODB_MESSAGE(6527, listInvisible, "invisible ")
KODB_MESSAGE(6528, listConstant, "constant ")
KODB_MESSAGE(6529, listVerify, "verify ")
KODB_MESSAGE(6530, listPreset, "preset ")
