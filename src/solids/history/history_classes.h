#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of solid histories and their nodes.
const FolderTable& solidsHistoryClassTable();

} // namespace kodb
