#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of dynamic blocks, in the order of registration.
const FolderTable& dynblocksClassTable();

} // namespace kodb
