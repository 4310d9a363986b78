#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The classes of the block references.
const FolderTable& blockReferencesClassTable();

} // namespace kodb
