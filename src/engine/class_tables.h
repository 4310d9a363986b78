#pragma once

#include "runtime/classes/class_table.h"

#include <span>

namespace kodb {

/// Every folder's table of classes and protocol extensions, in the order of registration.
std::span<const FolderTable* const> libraryClassTables();

} // namespace kodb
