#pragma once

#include <kodb/platform/files/file_faults.h>

namespace kodb::platform {

// Counts one operation and gives the fault that a test armed for it, or success.
SystemError injectedFault(FileOperation operation);

} // namespace kodb::platform
