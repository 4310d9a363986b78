#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the objects without graphics, in the order of registration.
const FolderTable& objectsClassTable();

} // namespace kodb
