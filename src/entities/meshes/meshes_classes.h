#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of meshes.
const FolderTable& meshesClassTable();

} // namespace kodb
