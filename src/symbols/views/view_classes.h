#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the view, viewport, UCS and VX tables.
const FolderTable& viewsClassTable();

} // namespace kodb
