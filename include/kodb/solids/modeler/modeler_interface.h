#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/platform/export.h>

/// Whether the loaded solid modeler offers every entry that the library's table of 283 numbered entries names
/// (loading the modeler when it is not loaded). False when the modeler cannot be loaded or lacks one of them.
/// Not to be run while other threads look entries up.
KODB_API bool kodbValidateModelerInterface();

/// Whether two bodies are the same shape with the same attributes; with withNames set their persistent names must
/// agree too. False without a modeler.
KODB_API bool kodbModelerAreBodiesIdentical(BODY* first, BODY* second, bool withNames);
