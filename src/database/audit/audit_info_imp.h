#pragma once

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/ids/handle_map.h>
#include <kodb/database/ids/object_id.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

class KoDbDatabase;
class KoRxClass;

/// What a recover knows of one handle of the damaged file.
struct IndirectObjectRecord
{
    KoRxClass* objectClass = nullptr; ///< the class as read
    KoRxClass* mappedClass = nullptr; ///< the class the handle has been fetched as
    KoDbObjectId replacement;         ///< the object that stands in for the handle, or null
    std::uint8_t exists = 0;          ///< an object of this handle was read
    std::uint8_t mapped = 0;          ///< the handle was fetched and mapped to the mapped class
};

using KoDbRecoverIndex = KoDbHandleMap<IndirectObjectRecord>;

/// The state behind a KoDbAuditInfo.
class KoDbImpAuditInfo
{
public:
    explicit KoDbImpAuditInfo(KoDbAuditInfo* owner) : mOwner(owner) {}

    static KoDbImpAuditInfo* getImp(const KoDbAuditInfo* info) { return info ? info->imp() : nullptr; }

    /// The counters and switches; the context's own until the drawing reader lends it others.
    static A_Flags* coreInfo(KoDbAuditInfo* info);
    /// Lends the context the reader's counters; null gives it back its own.
    static void setCoreInfo(KoDbAuditInfo* info, A_Flags* flags);

    /// Makes the recover index for a database; false, changing nothing, when there is one.
    bool createIOT(KoDbDatabase* database);
    KoDbRecoverIndex* getIOT() const { return mIndex.get(); }
    /// Replaces the recover index by the one given (which may be null); always true.
    bool setIOT(KoDbRecoverIndex* index);
    KoDbDatabase* indexedDatabase() const { return mIndexedDatabase; }

    KoDbAuditInfo* owner() const { return mOwner; }
    A_Flags* core() { return mCore ? mCore : &mOwnCore; }

    /// Set by the host's report printer: an object's audit printed its own line.
    bool alreadyReported() const { return mAlreadyReported; }
    void setAlreadyReported(bool reported) { mAlreadyReported = reported; }
    /// Set when an object's audit or read failed by throwing.
    bool unrecoverable() const { return mUnrecoverable; }
    void setUnrecoverable(bool on) { mUnrecoverable = on; }

    /// What the audit has learnt of owner chains, by object handle: whether the object is orphaned. It holds for
    /// one pass while nothing is fixed; a new pass or a fix starts it afresh, since a fix may change an owner.
    std::unordered_map<std::uint64_t, bool>& orphanedObjects();

private:
    A_Flags* mCore = nullptr;
    KoDbAuditInfo* mOwner;
    std::unique_ptr<KoDbRecoverIndex> mIndex;
    KoDbDatabase* mIndexedDatabase = nullptr;
    A_Flags mOwnCore;
    bool mAlreadyReported = false;
    bool mUnrecoverable = false;
    std::unordered_map<std::uint64_t, bool> mOrphaned;
    std::uint32_t mOrphanedPass = 0;
    std::int32_t mOrphanedFixes = -1;

public:
    /// Counts the passes begun, so that what one pass learnt is not taken for the next.
    std::uint32_t passesBegun = 0;
};
