#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of leaders, tolerance frames and their per-scale data.
const FolderTable& leadersClassTable();

} // namespace kodb
