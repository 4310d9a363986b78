/*
 * Pairs a progress text with the "done." that ends its line.
 */
#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(6638, updatingBlockIndexes, "Updating the indexes of block %s...")
KODB_MESSAGE(6639, blockIndexesUpdated, "done.\n")
