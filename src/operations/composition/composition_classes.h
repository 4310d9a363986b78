#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the composition manager, in the order of registration.
const FolderTable& compositionClassTable();

} // namespace kodb
