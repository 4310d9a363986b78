#pragma once

// Copies and moves of persistent reactors between objects that callers hold open for write, all or nothing.

#include <kodb/database/ids/object_id.h>

#include "database/objects/reactor_list.h"

#include <vector>

class KoDbImpObject;
class KoDbObject;

namespace kodb {

/// An object's reactor list as it stands, set aside so that a change of it that fails part-way can be taken back
/// without memory of its own.
class KeptReactors
{
public:
    /// std::bad_alloc, with nothing changed, when there is no room to keep them.
    explicit KeptReactors(KoDbObject& object);
    KeptReactors(const KeptReactors&) = delete;
    KeptReactors& operator=(const KeptReactors&) = delete;
    /// Gives the object back the reactors it had, in their order, and takes nothing; false, with the list as it is,
    /// while a notification walks it.
    bool restore() noexcept;

private:
    KoDbImpObject& mObject;
    KoDbReactorList::Kept mKept;
};

/// The object's persistent reactors `own`, as the caller lists them, give way to the ids, added in their order. A
/// reactor that is refused for want of memory (std::bad_alloc) leaves the object with its own reactors again, in
/// their order among the others, and the exception goes on.
void replacePersistentReactors(KoDbObject& object, const std::vector<KoDbObjectId>& own,
                               const std::vector<KoDbObjectId>& ids);

/// Moves the persistent reactors named by the ids from one object to the other. A reactor that is refused for want
/// of memory (std::bad_alloc) leaves both objects with the reactors they had, and the exception goes on.
void movePersistentReactors(KoDbObject& from, KoDbObject& to, const std::vector<KoDbObjectId>& ids);

} // namespace kodb
