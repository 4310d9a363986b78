#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of constraint groups and their nodes, in the order of registration.
const FolderTable& constraintClassTable();

} // namespace kodb
