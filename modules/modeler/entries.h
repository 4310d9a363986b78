#pragma once

// The library's declarations of the modeler's entries, as C functions of the names the module exports. Every file
// that defines an entry sees them, so an entry defined with other argument types, another order or another result
// than the library calls it with does not compile: a call through the wrong type would be undefined.

#include <kodb/foundation/basics/error_status.h>

#include "entities/modeler_base/modeler_calls.h"

#define KODB_MODELER_ENTRY(number, name, result, missing, parameters, arguments) \
    extern "C" __attribute__((visibility("default"))) result name parameters;
#define KODB_MODELER_MAKER(number, name, parameters, arguments, out) \
    extern "C" __attribute__((visibility("default"))) Tarn::ErrorStatus name parameters;
#define KODB_MODELER_PROCEDURE(number, name, parameters, arguments) \
    extern "C" __attribute__((visibility("default"))) void name parameters;
#include "entities/modeler_base/modeler_entries.inc"
#undef KODB_MODELER_ENTRY
#undef KODB_MODELER_MAKER
#undef KODB_MODELER_PROCEDURE
