#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(9006, layoutBaseName, "Layout")
