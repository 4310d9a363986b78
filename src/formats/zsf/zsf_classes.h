#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the drawing-file reader and writer.
const FolderTable& zsfClassTable();

} // namespace kodb
