/*
 * Declares the numbered messages about loading and starting the solid modeler and about exchanging
 * bodies with it as text.
 */
#pragma once

#include "foundation/basics/message.h"

/* The numbers jump from 8003 to 8035. Only 8039 contains a placeholder, %d, so whoever shows it
   must supply an integer count; the others take no values. */
KODB_MESSAGE(7999, modelerLoaded, " done.\n")
KODB_MESSAGE(8000, modelerNotLoaded, "\nThe solid modeler could not be loaded; modeling is not available.\n")
KODB_MESSAGE(8001, modelerNotInitialized, "\nThe solid modeler could not be started or stopped.\n")
KODB_MESSAGE(8002, modelerLoading, "\nLoading the solid modeler...")
KODB_MESSAGE(8003, modelerLoadingStatus, "Loading the solid modeler")
KODB_MESSAGE(8035, modelerTextNoFile, "The modeler's temporary file could not be opened.")
KODB_MESSAGE(8036, modelerTextWriteFailed, "The modeler's text could not be written to its temporary file.")
KODB_MESSAGE(8037, modelerTextNotRestored, "The modeler could not read the body from its text.")
KODB_MESSAGE(8038, modelerTextNoBody, "The modeler's text holds no body.")
KODB_MESSAGE(8039, modelerTextManyBodies, "The modeler's text holds %d bodies where one was expected.")
KODB_MESSAGE(8040, modelerTextUnusable, "The body of the modeler's text cannot be used.")
