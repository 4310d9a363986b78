#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/platform/export.h>

/// Holds one referenced object: opened by id for as long as the holder lives, or an object the caller made.
/// close() ends the hold: an object that never reached a database is deleted, any other closed.
class KODB_API KoDbObjectOpener
{
public:
    KoDbObjectOpener() = default;
    KoDbObjectOpener(const KoDbObjectOpener&) = delete;
    KoDbObjectOpener& operator=(const KoDbObjectOpener&) = delete;
    ~KoDbObjectOpener();

    /// Opens by id; the holder then owns the open.
    Tarn::ErrorStatus open(KoDbObjectId id, KoDb::OpenMode mode, bool openErased = false);
    /// Takes an object that the caller opened or made; with ownsOpen the holder closes or deletes it.
    void hold(KoDbObject* object, bool ownsOpen);
    /// Ends the hold; a second call does nothing more.
    void close();

    KoDbObject* object() const { return mObject; }
    Tarn::ErrorStatus status() const { return mStatus; }

private:
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    KoDbObject* mObject = nullptr;
    bool mOwnsOpen = false;
};

/// Raises an object that the caller holds to write access for the guard's life, and puts it back as it was:
/// to notify, to its read claims, or untouched when it was writable already.
class KODB_API KoDbObjectWriteGuard
{
public:
    explicit KoDbObjectWriteGuard(KoDbObject* object);
    KoDbObjectWriteGuard(const KoDbObjectWriteGuard&) = delete;
    KoDbObjectWriteGuard& operator=(const KoDbObjectWriteGuard&) = delete;
    ~KoDbObjectWriteGuard();

    /// The status of raising the object; changes only when the guard is released.
    Tarn::ErrorStatus status() const { return mStatus; }
    /// Puts the object back; a released guard reverts nothing more.
    void release();

private:
    KoDbObject* mObject;
    Tarn::ErrorStatus mStatus = Tarn::eNullObjectPointer;
    bool mWasNotifyOpen = false;
    bool mWasWriteEnabled = false;
    int mClosedReaders = 0;
};

/// A process-wide copy of a name: the first call for a name stores it, every later call with an equal name
/// (case matters) answers the same copy. Copies live until the process ends.
KODB_API const char16_t* internName(const char16_t* name);
