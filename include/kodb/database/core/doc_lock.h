#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbObjectId;

/// Holds the host's lock of a database's document while it lives, and on request makes that document the current
/// one meanwhile. A host without documents locks nothing.
class KODB_API KoAxDocLock
{
public:
    enum DocLockType : std::int32_t {
        kNormal = 0,     ///< locks only
        kCurDocument = 1 ///< also makes the locked document the current one until the lock ends
    };

    /// Locks the document of the host's working database.
    KoAxDocLock();
    /// Locks the database's document; a null database locks nothing.
    KoAxDocLock(KoDbDatabase* database, DocLockType type = kNormal);
    /// Locks the document of the id's database; a null id gives eNoDatabase.
    KoAxDocLock(const KoDbObjectId& id, DocLockType type = kNormal);
    /// Unlocks, lets the host activate documents again, and makes the document that was current before current
    /// again.
    ~KoAxDocLock();
    KoAxDocLock(const KoAxDocLock&) = delete;
    KoAxDocLock& operator=(const KoAxDocLock&) = delete;

    /// eOk when the document is locked, and also when nothing needed locking (no host documents, no document of
    /// the database); else the host's refusal.
    Tarn::ErrorStatus lockStatus() const;

private:
    void lock(KoDbDatabase* database, DocLockType type);

    Tarn::ErrorStatus mStatus = Tarn::eNotApplicable;
    void* mLockedDocument = nullptr;
    void* mPreviousDocument = nullptr;
    std::int32_t mActivationOff = 0;
};
