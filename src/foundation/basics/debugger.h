#pragma once

namespace kodb {

/// Stops in a debugger that is attached to the process; nothing without one.
void breakIntoDebugger();

} // namespace kodb
