#pragma once

#include <kodb/platform/export.h>

/// Whether the loaded solid modeler offers every entry that the library's table of 283 numbered entries names
/// (loading the modeler when it is not loaded). False when the modeler cannot be loaded or lacks one of them.
/// Not to be run while other threads look entries up.
KODB_API bool kodbValidateModelerInterface();
