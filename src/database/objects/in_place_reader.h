#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/error_status.h>

#include "database/objects/object_imp.h"

namespace kodb {

/// Reads an object of a class that does nothing of its own when opened for read or closed: one closed in memory is
/// read in place (see restingObject), since the open and the close would change nothing of it; any other is opened
/// for read, and closed when the reader goes.
template <class T>
class InPlaceReader
{
public:
    InPlaceReader() = default;
    InPlaceReader(const InPlaceReader&) = delete;
    InPlaceReader& operator=(const InPlaceReader&) = delete;
    ~InPlaceReader()
    {
        if (mOpened)
            (void)mObject->close();
    }

    /// The open's status; eOk also for an object read in place.
    Tarn::ErrorStatus read(KoDbObjectId id)
    {
        if (KoDbObject* resting = restingObject(id, T::desc())) {
            mObject = static_cast<T*>(resting);
            return Tarn::eOk;
        }
        T* opened = nullptr;
        const Tarn::ErrorStatus status = kodbOpenKoDbObject(opened, id, KoDb::kForRead);
        if (status == Tarn::eOk) {
            mObject = opened;
            mOpened = true;
        }
        return status;
    }
    T* operator->() const { return mObject; }
    T& operator*() const { return *mObject; }

private:
    T* mObject = nullptr;
    bool mOpened = false;
};

} // namespace kodb
