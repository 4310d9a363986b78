#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the dimension style table.
const FolderTable& dimStylesClassTable();

} // namespace kodb
