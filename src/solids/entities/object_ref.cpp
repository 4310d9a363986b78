/*
 * Empties the reference: an owned object without an id is deleted, one with an id is closed.
 */
#include "solids/entities/object_ref.h"

#include <kodb/database/objects/object.h>

void KoDbObjectRef::reset()
{
    if (mOwnsPointer && mPointer) {
        if (mPointer->objectId().isNull())
            delete mPointer;
        else
            (void)mPointer->close();
    }
    mPointer = nullptr;
    mOwnsPointer = false;
    mId = KoDbObjectId::kNull;
}
