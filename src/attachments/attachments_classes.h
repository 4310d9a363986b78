#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the things laid over a drawing, in the order of registration.
const FolderTable& attachmentsClassTable();

} // namespace kodb
