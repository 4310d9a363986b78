#pragma once

class KoDbCompositionReactor;

namespace kodb::attributes {

/// The reactor that stores multi-line attributes and definitions in drawing files as one single-line object per
/// line with a record that puts them back together after reading. The library registers it at start-up.
KoDbCompositionReactor* multilineCompositionReactor();

} // namespace kodb::attributes
