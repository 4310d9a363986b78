#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the multileader styles.
const FolderTable& leaderStylesClassTable();

} // namespace kodb
