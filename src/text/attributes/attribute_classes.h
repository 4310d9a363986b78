#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of attributes and attribute definitions.
const FolderTable& textAttributesClassTable();

} // namespace kodb
