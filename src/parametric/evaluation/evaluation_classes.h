#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the evaluation graph, in the order of registration.
const FolderTable& evaluationClassTable();

} // namespace kodb
