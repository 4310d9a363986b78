#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the table entity.
const FolderTable& tableEntityClassTable();

} // namespace kodb
