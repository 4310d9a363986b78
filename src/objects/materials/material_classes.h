#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the materials, in the order of registration.
const FolderTable& materialsClassTable();

} // namespace kodb
