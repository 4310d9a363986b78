#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of multilines and their styles.
const FolderTable& multilinesClassTable();

} // namespace kodb
