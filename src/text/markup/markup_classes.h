#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The protocols of the markup folder.
const FolderTable& textMarkupClassTable();

} // namespace kodb
