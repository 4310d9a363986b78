#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of proxies, in the order of registration.
const FolderTable& proxiesClassTable();

} // namespace kodb
