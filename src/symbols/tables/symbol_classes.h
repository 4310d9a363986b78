#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the symbol tables.
const FolderTable& symbolsClassTable();

} // namespace kodb
