#pragma once

#include "foundation/basics/message.h"

KODB_MESSAGE(7999, modelerLoaded, " done.\n")
KODB_MESSAGE(8000, modelerNotLoaded, "\nThe solid modeler could not be loaded; modeling is not available.\n")
KODB_MESSAGE(8001, modelerNotInitialized, "\nThe solid modeler could not be started or stopped.\n")
KODB_MESSAGE(8002, modelerLoading, "\nLoading the solid modeler...")
KODB_MESSAGE(8003, modelerLoadingStatus, "Loading the solid modeler")
