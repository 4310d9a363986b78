#pragma once

namespace kodb {

struct FolderTable;

/// The run-time classes of the graphics interface, and those of the object model and its first declarations of
/// the database and the entity, in the order of registration.
const FolderTable& graphicsClassTable();
const FolderTable& databaseClassTable();

} // namespace kodb
