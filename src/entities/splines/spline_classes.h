#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The spline and the helix.
const FolderTable& splinesClassTable();

} // namespace kodb
