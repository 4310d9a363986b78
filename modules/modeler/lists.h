// Filling the library's lists whole. A list that cannot grow keeps what it had and takes nothing, so an entry that
// went on after such an add would answer eOk with a part or a new entity missing, and a new one lost.
#pragma once

#include <kodb/foundation/basics/darray.h>

#include "objects.h"

#include <cstdint>
#include <memory>
#include <new>

namespace modeler {

/// Adds an entity or a part to a list; one the list has no room for throws std::bad_alloc, which the guard answers
/// as eOutOfMemory.
inline void addOrThrow(Darray& list, void* entity)
{
    if (list.at(list.add(entity)) != entity)
        throw std::bad_alloc();
}

/// Adds a new entity that the list's holder is to own; one the list has no room for is deleted and throws.
inline void handOrThrow(Darray& list, ENTITY* made)
{
    std::unique_ptr<ENTITY> entity(made);
    addOrThrow(list, entity.get());
    (void)entity.release();
}

/// Gives a caller's list back the length it had when this was made unless the fill ends with eOk, deleting the new
/// entities the fill handed to it where it hands out new ones rather than the parts of a body.
class DarrayRollback
{
public:
    DarrayRollback(Darray& list, bool ownsNew) : mList(list), mBefore(list.length()), mOwnsNew(ownsNew) {}
    DarrayRollback(const DarrayRollback&) = delete;
    DarrayRollback& operator=(const DarrayRollback&) = delete;

    Tarn::ErrorStatus answer(Tarn::ErrorStatus status)
    {
        if (status != Tarn::eOk)
            while (mList.length() > mBefore) {
                const std::int32_t last = mList.length() - 1;
                if (mOwnsNew)
                    delete static_cast<ENTITY*>(mList.at(last));
                mList.del(last);
            }
        return status;
    }

private:
    Darray& mList;
    std::int32_t mBefore;
    bool mOwnsNew;
};

} // namespace modeler
