#include <kodb/database/objects/object_guards.h>

#include "database/objects/object_imp.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

Tarn::ErrorStatus KoDbObjectOpener::open(KoDbObjectId id, KoDb::OpenMode mode, bool openErased)
{
    close();
    KoDbObject* object = nullptr;
    mStatus = kodbOpenKoDbObject(object, id, mode, openErased);
    if (mStatus == Tarn::eOk)
        hold(object, true);
    return mStatus;
}

void KoDbObjectOpener::hold(KoDbObject* object, bool ownsOpen)
{
    close();
    mObject = object;
    mOwnsOpen = ownsOpen;
}

void KoDbObjectOpener::close()
{
    // Forgotten first: a host's exception from the close leaves nothing to close twice.
    KoDbObject* const object = std::exchange(mObject, nullptr);
    const bool owned = std::exchange(mOwnsOpen, false);
    mStatus = Tarn::eOk;
    if (owned && object) {
        if (object->objectId().isNull())
            delete object;
        else
            mStatus = object->close();
    }
}

KoDbObjectOpener::~KoDbObjectOpener()
{
    // A host's exception from the close cannot go on from here and is dropped; the object is closed all the same.
    try {
        close();
    } catch (...) {
    }
}

KoDbObjectWriteGuard::KoDbObjectWriteGuard(KoDbObject* object) : mObject(object)
{
    if (object)
        mStatus = accessKoDbObjectForWrite(object, mWasNotifyOpen, mWasWriteEnabled, mClosedReaders);
}

void KoDbObjectWriteGuard::release()
{
    // Forgotten first: a host's exception from the put-back leaves nothing to put back twice.
    KoDbObject* const object = std::exchange(mObject, nullptr);
    const Tarn::ErrorStatus status = std::exchange(mStatus, Tarn::eNullObjectPointer);
    if (object && object->imp()->stub())
        (void)revertKoDbObjectFromWrite(object, status, mWasNotifyOpen, mWasWriteEnabled, mClosedReaders);
}

KoDbObjectWriteGuard::~KoDbObjectWriteGuard()
{
    // A host's exception from the put-back cannot go on from here and is dropped; the object is put back all the
    // same.
    try {
        release();
    } catch (...) {
    }
}

const char16_t* internName(const char16_t* name)
{
    if (!name)
        return nullptr;
    // Thread rule: any thread interns a name under the lock; the copies never move and live until the process ends.
    static std::mutex lock;
    static auto* names = new std::set<std::u16string, std::less<>>;
    std::lock_guard guard(lock);
    return names->emplace(name).first->c_str();
}
