#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the solid modeler's room.
const FolderTable& solidsModelerClassTable();

} // namespace kodb
