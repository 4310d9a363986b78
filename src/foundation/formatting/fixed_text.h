#pragma once

#include <string>

namespace kodb {

/// The text the formatting engine writes for "%.*f" of `value` at `precision`, made without reading a format.
std::u16string fixedText(double value, int precision);

} // namespace kodb
