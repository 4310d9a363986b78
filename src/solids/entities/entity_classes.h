#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of solids, regions and bodies.
const FolderTable& solidsEntitiesClassTable();

} // namespace kodb
