#pragma once

namespace kodb {

struct FolderTable;

/// The classes of the field engine.
const FolderTable& fieldObjectsClassTable();

} // namespace kodb
