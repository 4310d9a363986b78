#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the text entities and their per-scale data.
const FolderTable& textEntitiesClassTable();

} // namespace kodb
