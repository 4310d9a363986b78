#pragma once

#include <kodb/database/ids/object_id.h>

class KoDbObject;

/// How one persistent object owns another that may or may not be in a database: by the id once it is in one,
/// else by pointer. A pointer that the reference owns is deleted by reset, or closed when the object has meanwhile
/// got an id.
class KoDbObjectRef
{
public:
    KoDbObjectRef() = default;
    KoDbObjectRef(const KoDbObjectRef&) = delete;
    KoDbObjectRef& operator=(const KoDbObjectRef&) = delete;
    ~KoDbObjectRef() { reset(); }

    bool isEmpty() const { return mId.isNull() && !mPointer; }
    bool holdsId() const { return !mId.isNull(); }
    KoDbObjectId id() const { return mId; }
    KoDbObject* pointer() const { return mPointer; }

    /// Forgets what it held (an owned pointer is reset first) and takes the id.
    void setId(KoDbObjectId id)
    {
        reset();
        mId = id;
    }
    /// Forgets what it held and takes the pointer, owning it.
    void setPointer(KoDbObject* object)
    {
        reset();
        mPointer = object;
        mOwnsPointer = object != nullptr;
    }
    /// Lets go of a pointer without deleting it (its object went into a database, which owns it now).
    void releasePointer()
    {
        mPointer = nullptr;
        mOwnsPointer = false;
    }
    void reset();

private:
    KoDbObjectId mId;
    KoDbObject* mPointer = nullptr;
    bool mOwnsPointer = false;
};
