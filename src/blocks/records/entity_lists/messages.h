/*
 * Defines the numbered message for a list id that fails to read.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(15060, listIdUnreadable, "KoDbSpace: Failed to read id #%d of %d. Error %d. Ignored.")
