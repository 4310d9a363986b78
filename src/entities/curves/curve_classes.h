#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The curve classes.
const FolderTable& curvesClassTable();

} // namespace kodb
