#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the block indexes and filters.
const FolderTable& blockIndexesClassTable();

} // namespace kodb
