#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;

/// While objects of a database that is not the host's current document are brought back to life, that database's
/// document is made current (or locked, when it is current already or cannot be made so), and the one before is
/// made current again at the end. Without a host with documents it does nothing.
class KODB_API KoDbDocumentSwitchGuard
{
public:
    explicit KoDbDocumentSwitchGuard(const KoDbDatabase* database);
    ~KoDbDocumentSwitchGuard();
    KoDbDocumentSwitchGuard(const KoDbDocumentSwitchGuard&) = delete;
    KoDbDocumentSwitchGuard& operator=(const KoDbDocumentSwitchGuard&) = delete;

    /// eOk, or the host's refusal to lock the document for the work.
    Tarn::ErrorStatus lockStatus() const { return mLockStatus; }

    /// The lock mode of such a switch.
    static constexpr std::int32_t kLockMode = 4;

private:
    Tarn::ErrorStatus mLockStatus = Tarn::eOk;
    bool mLocked = false;
    void* mPrevious = nullptr;
    void* mDocument = nullptr;
};
