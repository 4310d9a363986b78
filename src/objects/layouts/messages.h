/*
 * Defines the message for an entity that clips a viewport.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(9007, clipsViewport, "This entity clips the viewport %s.\n")
