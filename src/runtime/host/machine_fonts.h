#pragma once

#include <string>

namespace kodb {

/// The family of an outline font that the machine has, for text whose font nothing supplies: what Fontconfig
/// chooses for "sans-serif", asked once; empty when the machine has no outline font. Defined with the fonts.
const std::u16string& machineSansSerifFamily();

} // namespace kodb
