#pragma once

#include "runtime/classes/class_table.h"

namespace kodb {

/// The protocol of audit replacements and its extensions.
const FolderTable& auditClassTable();

} // namespace kodb
