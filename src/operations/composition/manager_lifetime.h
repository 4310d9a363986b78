#pragma once

namespace kodb {

/// Deletes the process-wide composition manager with its list of reactors (the reactors stay: it never owned
/// them). The library's teardown calls it; a later call of kodbCompositionManager makes a new, empty one.
void releaseCompositionManager();

} // namespace kodb
