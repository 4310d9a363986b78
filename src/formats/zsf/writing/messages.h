/*
 * Declares the save's progress text; %s takes the drawing's name.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6635, saveProgress, "Saving %s")
