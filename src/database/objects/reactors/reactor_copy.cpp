#include "database/objects/reactors/reactor_copy.h"

#include <kodb/database/objects/object.h>

#include "database/objects/object_imp.h"

#include <cstddef>

kodb::KeptReactors::KeptReactors(KoDbObject& object) : mObject(*object.imp())
{
    if (const KoDbReactorList* list = mObject.reactorList())
        list->keep(mKept);
}

bool kodb::KeptReactors::restore() noexcept
{
    KoDbReactorList* list = mObject.reactorList();
    return list ? list->restore(mKept) : mKept.entries.isEmpty();
}

void kodb::replacePersistentReactors(KoDbObject& object, const std::vector<KoDbObjectId>& own,
                                     const std::vector<KoDbObjectId>& ids)
{
    // The list as it is goes aside before anything changes, so that a take back is a swap: the object's own
    // reactors come back in their places among its transient ones, and memory that stays short cannot fail it.
    KeptReactors kept(object);
    // For a list that a notification walks, which cannot be swapped under it, what was added is taken out again.
    std::vector<KoDbObjectId> added;
    added.reserve(ids.size());
    std::size_t removed = 0;
    try {
        for (; removed < own.size(); ++removed)
            (void)object.removePersistentReactor(own[removed]);
        for (const KoDbObjectId id : ids) {
            if (id.isNull() || object.hasPersistentReactor(id))
                continue;
            object.addPersistentReactor(id);
            if (object.hasPersistentReactor(id))
                added.push_back(id);
        }
    } catch (...) {
        if (!kept.restore()) {
            for (auto id = added.rbegin(); id != added.rend(); ++id)
                (void)object.removePersistentReactor(*id);
            for (std::size_t at = 0; at < removed; ++at)
                object.addPersistentReactor(own[at]);
        }
        throw;
    }
}

void kodb::movePersistentReactors(KoDbObject& from, KoDbObject& to, const std::vector<KoDbObjectId>& ids)
{
    // What each object held of the ids before, so that a take back changes only what the move changed.
    std::vector<bool> fromHad;
    std::vector<bool> toHad;
    fromHad.reserve(ids.size());
    toHad.reserve(ids.size());
    for (const KoDbObjectId id : ids) {
        fromHad.push_back(from.hasPersistentReactor(id));
        toHad.push_back(to.hasPersistentReactor(id));
    }
    std::size_t at = 0;
    try {
        // Each reactor joins its new object before it leaves the old one: none is ever on neither.
        for (; at < ids.size(); ++at) {
            to.addPersistentReactor(ids[at]);
            (void)from.removePersistentReactor(ids[at]);
        }
    } catch (...) {
        for (std::size_t back = 0; back <= at && back < ids.size(); ++back) {
            if (!toHad[back])
                (void)to.removePersistentReactor(ids[back]);
            if (fromHad[back] && !from.hasPersistentReactor(ids[back]))
                from.addPersistentReactor(ids[back]);
        }
        throw;
    }
}
