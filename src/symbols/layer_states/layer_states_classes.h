#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the layer states and layer filters.
const FolderTable& layerStatesClassTable();

} // namespace kodb
