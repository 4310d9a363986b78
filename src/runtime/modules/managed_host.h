#pragma once

#include <kodb/runtime/modules/managed_host.h>

namespace kodb {

/// Waits for a binding thread that still runs; called before shut-down.
void joinManagedBinding();

} // namespace kodb
