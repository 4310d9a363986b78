#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of page set-ups and layouts, in the order of registration.
const FolderTable& layoutsClassTable();

} // namespace kodb
