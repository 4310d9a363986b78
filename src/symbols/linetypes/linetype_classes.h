#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the linetype table.
const FolderTable& linetypesClassTable();

} // namespace kodb
