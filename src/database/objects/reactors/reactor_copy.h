#pragma once

// Copies and moves of persistent reactors between objects that callers hold open for write, all or nothing.

#include <kodb/database/ids/object_id.h>

#include <vector>

class KoDbObject;

namespace kodb {

/// The object's persistent reactors `own`, as the caller lists them, give way to the ids, added in their order. A
/// reactor that is refused for want of memory (std::bad_alloc) leaves the object with its own reactors again, and
/// the exception goes on.
void replacePersistentReactors(KoDbObject& object, const std::vector<KoDbObjectId>& own,
                               const std::vector<KoDbObjectId>& ids);

/// Moves the persistent reactors named by the ids from one object to the other. A reactor that is refused for want
/// of memory (std::bad_alloc) leaves both objects with the reactors they had, and the exception goes on.
void movePersistentReactors(KoDbObject& from, KoDbObject& to, const std::vector<KoDbObjectId>& ids);

} // namespace kodb
