#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the clone operations, in the order of registration.
const FolderTable& cloningClassTable();

} // namespace kodb
