#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the table data.
const FolderTable& tableDataClassTable();

} // namespace kodb
