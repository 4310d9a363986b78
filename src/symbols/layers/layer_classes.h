#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the layer table.
const FolderTable& layersClassTable();

} // namespace kodb
