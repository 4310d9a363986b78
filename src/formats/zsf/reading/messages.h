/*
 * Declares progress message 6636, whose text takes one string.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6636, readProgress, "Reading %s")
