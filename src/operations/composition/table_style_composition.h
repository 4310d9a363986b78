#pragma once

class KoDbCompositionReactor;

namespace kodb {

/// The composition reactor that keeps, before a drawing is written, what its table styles' records have no room
/// for (the cell styles beyond what the three rows hold) and takes it back after a read. The engine registers it.
KoDbCompositionReactor* tableStyleCompositionReactor();

} // namespace kodb
