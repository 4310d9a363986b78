#pragma once

namespace kodb {

/// Whether a named wblock that is not one of a whole database is under way: what it copies of a viewport leaves
/// out the viewport's record. Defined by the cloning.
bool partialNamedWblockInProgress();

} // namespace kodb
