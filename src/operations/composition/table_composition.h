#pragma once

class KoDbCompositionReactor;

namespace kodb {

/// The composition reactor that keeps, before a drawing is written, what its tables' records have no room for
/// (breaks, cells of several contents, cells of their own cell style) and takes it back after a read. The engine
/// registers it.
KoDbCompositionReactor* tableCompositionReactor();

} // namespace kodb
