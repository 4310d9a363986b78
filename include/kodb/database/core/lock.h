#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <string>
#include <vector>

class KoDbDatabase;

namespace KoAp {
/// How a context holds a document; a bit set. A mode is writable when it has bit 1, 4 or 64.
enum DocLockMode : std::int32_t {
    kAutoWrite = 1,           ///< taken for a context without asking; the next explicit lock replaces it
    kNotLocked = 2,           ///< nothing held
    kWrite = 4,               ///< shared write
    kProtectedAutoWrite = 20, ///< an automatic lock that an explicit unlock turns back into kAutoWrite
    kRead = 32,               ///< shared read
    kXWrite = 64,             ///< exclusive write
};
} // namespace KoAp

/// Follows the changes of a document lock. A reactor may veto a change from within lockModeChanged, unless the
/// change removes an automatic lock or the command name begins with "#".
class KODB_API KoDbLockReactor : public KoRxObject
{
public:
    /// The value 1 of the flags word: the reactor may veto now; the value 2: it vetoed.
    enum Flags : std::int32_t { kMayVeto = 1, kVetoed = 2 };

    virtual void lockModeWillChange(std::int32_t myCurrentMode, std::int32_t myNewMode, std::int32_t documentMode,
                                    const char16_t* commandName);
    virtual void lockModeChangeVetoed(const char16_t* commandName);
    virtual void lockModeChanged(std::int32_t myCurrentMode, std::int32_t myNewMode, std::int32_t documentMode,
                                 const char16_t* commandName);

    std::int32_t flags() const { return mFlags; }
    void setFlags(std::int32_t flags) { mFlags = flags; }

protected:
    /// Marks the change as vetoed: eOk while the reactor may veto, else eNotApplicable with nothing changed.
    Tarn::ErrorStatus veto();

private:
    std::int32_t mFlags = 0;
};

/// The document lock of a database that belongs to a host document. The host derives from it, attaches it to
/// the document's database and deletes it. Contexts are told apart by the opaque value m_pCurProc, which the host
/// sets before it runs one. Not thread-safe: the host serialises its contexts.
// Thread rule for m_pCurProc and m_bLockingDisabled: the process's, unlocked; the host sets them on the thread that
// is about to run a context (or at start-up), never while another context runs.
class KODB_API KoDbImpLock
{
public:
    /// The identity of the executing context.
    static void* m_pCurProc;
    /// When true every database is writable, conflicts are ignored and modes are taken as they come.
    static bool m_bLockingDisabled;

    KoDbImpLock();
    virtual ~KoDbImpLock();
    KoDbImpLock(const KoDbImpLock&) = delete;
    KoDbImpLock& operator=(const KoDbImpLock&) = delete;

    /// Takes a lock of the mode for the current context. eLockChangeInProgress from within a notification,
    /// eLockConflict when another context holds a conflicting mode (unless forced), eVetoed when a reactor vetoed.
    virtual Tarn::ErrorStatus setLocked(std::int32_t mode, const char16_t* commandName, bool force);
    /// Gives up the current context's newest explicit lock; eLockViolation when it holds none.
    virtual Tarn::ErrorStatus setUnlocked();

    /// The highest mode held (2 when none); with includeMine false only other contexts count.
    std::int32_t lockMode(bool includeMine) const;
    /// The current context's newest mode, or with all true the union of its modes with 2; 2 when it holds none.
    std::int32_t myLockMode(bool all) const;
    /// Whether the current context holds a writable lock, looked up in the list.
    bool slowIsMyLock();
    /// Gives every record of one context to another.
    void transferLock(void* from, void* to);

    void addReactor(KoDbLockReactor* reactor);
    void removeReactor(KoDbLockReactor* reactor);

    /// The test every writer makes: true for a missing database or lock, with locking disabled, or when the
    /// current context holds a writable lock.
    static bool isMyLock(const KoDbDatabase* database);
    bool isMine();

    static bool isWritableMode(std::int32_t mode) { return (mode & 0x45) != 0; }

private:
    struct LockItem
    {
        LockItem* next = nullptr;
        void* owner = nullptr;
        std::u16string commandName;
        bool hasName = false;
        std::int32_t mode = 0;
    };

    void tellWillChange(std::int32_t current, std::int32_t next, std::int32_t document, const char16_t* name);
    /// Answers whether a reactor vetoed; with vetoable false no reactor may.
    bool tellChanged(std::int32_t current, std::int32_t next, std::int32_t document, const char16_t* name,
                     bool vetoable);
    void removeAutomaticLock(LockItem* item, std::int32_t documentMode);
    void unlink(LockItem* item);

    void* mHolder;
    LockItem* mList = nullptr;
    std::vector<KoDbLockReactor*> mReactors;
    bool mBusy = false;
};

/// Attaches the host's document lock to a database of its document, or takes it off again with null; the host keeps
/// owning the lock. The database's transactions check the same lock from then on: an open for write through them,
/// like any other change, needs the current context to hold the document for writing. eInvalidInput for a null
/// database.
KODB_API Tarn::ErrorStatus kodbSetDocumentLock(KoDbDatabase* database, KoDbImpLock* lock);
/// Take and give up the document lock of a database: eInvalidInput for null, eNoDocument without a lock.
KODB_API Tarn::ErrorStatus kodbSetLocked(KoDbDatabase* database, std::int32_t mode, const char16_t* commandName);
KODB_API Tarn::ErrorStatus kodbSetUnlocked(KoDbDatabase* database);
/// Add or remove a lock reactor; nothing happens for a null database or reactor or a database without a lock.
KODB_API void kodbAddLockReactor(const KoDbDatabase* database, KoDbLockReactor* reactor);
KODB_API void kodbRemoveLockReactor(const KoDbDatabase* database, KoDbLockReactor* reactor);
