#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of computed values, in the order of registration.
const FolderTable& fieldsClassTable();

} // namespace kodb
