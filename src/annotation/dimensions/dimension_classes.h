#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the dimensions and their per-scale data.
const FolderTable& dimensionsClassTable();

} // namespace kodb
