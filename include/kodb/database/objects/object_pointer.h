#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>

#include <new>

/// Holds one open claim of an object of class T: opens in the constructor (or open), keeps the status, gives the
/// typed object, and closes it when it ends. An object that never reached a database is deleted instead. Test
/// status() before use: after a failed open the object is null.
template <class T>
class KoDbObjectPointerBase
{
public:
    KoDbObjectPointerBase() = default;
    KoDbObjectPointerBase(const KoDbObjectPointerBase&) = delete;
    KoDbObjectPointerBase& operator=(const KoDbObjectPointerBase&) = delete;
    /// A host's exception from the close (a reactor, a search that the close makes) cannot go on from a destructor
    /// and is dropped; the object is closed all the same.
    virtual ~KoDbObjectPointerBase()
    {
        try {
            (void)close();
        } catch (...) {
        }
    }

    Tarn::ErrorStatus status() const { return mStatus; }
    T* object() const { return mObject; }
    T* operator->() const { return mObject; }
    operator T*() const { return mObject; }

    /// Closes what is held first: when that close fails, its status is answered and nothing is opened.
    Tarn::ErrorStatus open(KoDbObjectId id, KoDb::OpenMode mode, bool openErased = false)
    {
        if (mObject) {
            const Tarn::ErrorStatus closed = close();
            if (closed != Tarn::eOk)
                return closed;
        }
        KoDbObject* object = nullptr;
        mStatus = kodbOpenKoDbObject(object, id, mode, T::desc(), openErased);
        mObject = mStatus == Tarn::eOk ? static_cast<T*>(object) : nullptr;
        return mStatus;
    }

    /// Closes the object (deletes one outside a database) and forgets it. A failed close keeps it held; a close that
    /// a host's exception leaves has closed the object, which is forgotten before the exception goes on.
    Tarn::ErrorStatus close()
    {
        if (!mObject)
            return Tarn::eOk;
        if (mObject->objectId().isNull()) {
            delete mObject;
        } else {
            Tarn::ErrorStatus closed = Tarn::eOk;
            try {
                closed = mObject->close();
            } catch (...) {
                // The close finished before the host's exception went on: the object is no longer held.
                mObject = nullptr;
                mStatus = Tarn::eNullObjectPointer;
                throw;
            }
            if (closed != Tarn::eOk)
                return closed;
        }
        mObject = nullptr;
        mStatus = Tarn::eNullObjectPointer;
        return Tarn::eOk;
    }

    /// Takes over an object the caller made (open for write, maybe outside a database).
    Tarn::ErrorStatus acquire(T*& object)
    {
        if (!object)
            return Tarn::eNullObjectPointer;
        const Tarn::ErrorStatus closed = close();
        if (closed != Tarn::eOk)
            return closed;
        mObject = object;
        mStatus = Tarn::eOk;
        object = nullptr;
        return Tarn::eOk;
    }

    /// Gives the held object back to the caller, who closes it.
    Tarn::ErrorStatus release(T*& object)
    {
        if (!mObject)
            return Tarn::eNullObjectPointer;
        object = mObject;
        mObject = nullptr;
        mStatus = Tarn::eNullObjectPointer;
        return Tarn::eOk;
    }

protected:
    KoDbObjectPointerBase(KoDbObjectId id, KoDb::OpenMode mode, bool openErased) { (void)open(id, mode, openErased); }

    T* mObject = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eNullObjectPointer;
};

template <class T>
class KoDbObjectPointer : public KoDbObjectPointerBase<T>
{
public:
    KoDbObjectPointer() = default;
    KoDbObjectPointer(KoDbObjectId id, KoDb::OpenMode mode, bool openErased = false)
        : KoDbObjectPointerBase<T>(id, mode, openErased)
    {}
};

/// Reaches an object of class T whatever its open state and puts everything back as it was when it ends. It
/// takes a read claim only when it can (borrowing an object that another caller holds for write or notify), and
/// for write it upgrades through accessKoDbObjectForWrite, restoring the read claims that the upgrade closed.
template <class T>
class KoDbSmartObjectPointer
{
public:
    KoDbSmartObjectPointer() = default;
    KoDbSmartObjectPointer(KoDbObjectId id, KoDb::OpenMode mode, bool openErased = false)
    {
        (void)open(id, mode, openErased);
    }
    KoDbSmartObjectPointer(const KoDbSmartObjectPointer&) = delete;
    KoDbSmartObjectPointer& operator=(const KoDbSmartObjectPointer&) = delete;
    /// A host's exception from putting the object back cannot go on from a destructor and is dropped; the object
    /// is put back all the same.
    virtual ~KoDbSmartObjectPointer()
    {
        try {
            revertWrite();
        } catch (...) {
        }
        try {
            releaseRead();
        } catch (...) {
        }
    }

    /// The write status when it says more than "no object" or "not for write"; else the read status.
    Tarn::ErrorStatus status() const
    {
        if (mWriteStatus != Tarn::eNullObjectPointer && mWriteStatus != Tarn::eNotOpenForWrite)
            return mWriteStatus;
        return mReadStatus;
    }

    T* object() const { return status() == Tarn::eOk ? mRead : nullptr; }
    T* operator->() const { return object(); }
    operator T*() const { return object(); }

    Tarn::ErrorStatus open(KoDbObjectId id, KoDb::OpenMode mode, bool openErased = false)
    {
        revertWrite();
        releaseRead();
        KoDbObject* object = nullptr;
        bool opened = false;
        mReadStatus = accessKoDbObjectForRead(object, id, T::desc(), opened, openErased);
        if (mReadStatus != Tarn::eOk)
            return mReadStatus;
        mRead = static_cast<T*>(object);
        mOpenedByMe = opened;
        mWriteStatus = Tarn::eNotOpenForWrite;
        if (mode == KoDb::kForWrite)
            return upgradeToWrite();
        return Tarn::eOk;
    }

    /// Makes a new object of class T outside any database, open for write, after putting back or deleting what
    /// was held. eNullObjectPointer when it cannot be made. The pointer deletes it at its end unless it was
    /// added to a database by then, when it is closed.
    Tarn::ErrorStatus create()
    {
        revertWrite();
        releaseRead();
        mRead = new (std::nothrow) T;
        if (!mRead) {
            mReadStatus = Tarn::eNullObjectPointer;
            return mReadStatus;
        }
        mReadStatus = Tarn::eOk;
        mWriteStatus = Tarn::eOk;
        mMade = true;
        return Tarn::eOk;
    }

    Tarn::ErrorStatus upgradeToWrite()
    {
        if (mWriteStatus == Tarn::eOk)
            return Tarn::eOk;
        if (!mRead)
            return Tarn::eNullObjectPointer;
        mWriteStatus = accessKoDbObjectForWrite(mRead, mWasNotifyOpen, mWasWriteEnabled, mClosedReaders);
        return mWriteStatus;
    }

private:
    void revertWrite()
    {
        // Forgotten first: a host's exception from the put-back leaves nothing to put back twice.
        const bool revert = mRead && mWriteStatus == Tarn::eOk && !mMade && !mRead->objectId().isNull();
        const int closedReaders = mClosedReaders;
        mWriteStatus = Tarn::eNullObjectPointer;
        mClosedReaders = 0;
        if (revert)
            (void)revertKoDbObjectFromWrite(mRead, Tarn::eOk, mWasNotifyOpen, mWasWriteEnabled, closedReaders);
    }

    void releaseRead()
    {
        // Forgotten first: a host's exception from the close leaves nothing to close twice.
        T* const object = mRead;
        const bool made = mMade;
        const bool close = object && mReadStatus == Tarn::eOk && (mOpenedByMe || mMade);
        mRead = nullptr;
        mReadStatus = Tarn::eNotOpenForRead;
        mOpenedByMe = false;
        mMade = false;
        if (object && made && object->objectId().isNull())
            delete object;
        else if (close)
            (void)object->close();
    }

    T* mRead = nullptr;
    Tarn::ErrorStatus mReadStatus = Tarn::eNotOpenForRead;
    bool mOpenedByMe = false;
    bool mMade = false;
    Tarn::ErrorStatus mWriteStatus = Tarn::eNullObjectPointer;
    bool mWasNotifyOpen = false;
    bool mWasWriteEnabled = false;
    int mClosedReaders = 0;
};
