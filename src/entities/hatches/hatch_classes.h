#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of hatches and their per-scale and per-view data.
const FolderTable& hatchesClassTable();

} // namespace kodb
