#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The point, the trace, the 2D solid and the 3D face.
const FolderTable& planarClassTable();

} // namespace kodb
