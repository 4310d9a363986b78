#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the text style and font tables.
const FolderTable& textStylesClassTable();

} // namespace kodb
