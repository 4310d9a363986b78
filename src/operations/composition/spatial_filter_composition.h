#pragma once

class KoDbCompositionReactor;

namespace kodb {

/// The composition reactor that keeps the inverted state of block references' clips, which drawing files have no
/// field for, in the filters' round-trip data before a drawing is written, and takes it back after a read. The
/// engine registers it.
KoDbCompositionReactor* spatialFilterCompositionReactor();

} // namespace kodb
