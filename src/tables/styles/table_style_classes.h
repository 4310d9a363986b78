#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the table styles.
const FolderTable& tableStylesClassTable();

} // namespace kodb
