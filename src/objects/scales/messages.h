/*
 * Declares the numbered texts for context data and scale record errors.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(9004, contextDataUnexpectedGroup, "Unexpected group %d in object context data.")
KODB_MESSAGE(9005, scaleFieldMissing, "A scale record lacks the field of bit %d.")
