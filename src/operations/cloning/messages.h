#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(7301, duplicateBlockDefinition,
             "The block \"%s\" is defined already%s; the drawing's own definition is kept.")
KODB_MESSAGE(7302, duplicateIsDependent, " by an external reference")
KODB_MESSAGE(7303, duplicateIsReference, " as an external reference")
KODB_MESSAGE(7304, insertSelfReference,
             "\"%s\" names a block of the drawing being inserted: a block cannot contain itself.")
