#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the fonts folder.
const FolderTable& fontsClassTable();

} // namespace kodb
