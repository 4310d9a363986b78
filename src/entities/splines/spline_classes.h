#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The spline classes.
const FolderTable& splinesClassTable();

} // namespace kodb
