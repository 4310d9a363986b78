#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of polylines.
const FolderTable& polylinesClassTable();

} // namespace kodb
