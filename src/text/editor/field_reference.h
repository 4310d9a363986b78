#pragma once

#include <string_view>

namespace kodb::text {

/// Whether a field code (markers included) names an object by its number: such a code typed in place becomes no
/// field. The fields, which lie above the editor, define it.
bool fieldCodeIsReference(std::u16string_view code);

} // namespace kodb::text
