#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the associative framework, in the order of registration.
const FolderTable& assocClassTable();

} // namespace kodb
