#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the block records.
const FolderTable& blockRecordsClassTable();

} // namespace kodb
