#pragma once

#include <kodb/platform/export.h>

namespace kodb {

/// The version of the loaded library, as "major.minor.patch".
KODB_API const char* libraryVersion();

} // namespace kodb
