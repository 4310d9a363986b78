#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the viewport entities.
const FolderTable& viewportsClassTable();

} // namespace kodb
