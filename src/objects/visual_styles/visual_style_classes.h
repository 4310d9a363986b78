#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the visual styles, in the order of registration.
const FolderTable& visualStylesClassTable();

} // namespace kodb
