#include <kodb/database/core/lock.h>

#include "database/core/database_imp.h"
#include "database/undo/transaction_manager_imp.h"

#include <kodb/foundation/basics/fatal.h>

#include <algorithm>

void* KoDbImpLock::m_pCurProc = nullptr;
bool KoDbImpLock::m_bLockingDisabled = false;

void KoDbLockReactor::lockModeWillChange(std::int32_t, std::int32_t, std::int32_t, const char16_t*) {}
void KoDbLockReactor::lockModeChangeVetoed(const char16_t*) {}
void KoDbLockReactor::lockModeChanged(std::int32_t, std::int32_t, std::int32_t, const char16_t*) {}

Tarn::ErrorStatus KoDbLockReactor::veto()
{
    if (!(mFlags & kMayVeto))
        return Tarn::eNotApplicable;
    mFlags |= kVetoed;
    return Tarn::eOk;
}

namespace {

/// Sets a flag for the length of a scope.
class BusyGuard
{
public:
    explicit BusyGuard(bool& flag) : mFlag(flag) { mFlag = true; }
    ~BusyGuard() { mFlag = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& mFlag;
};

std::int32_t conflictMask(std::int32_t mode)
{
    switch (mode) {
    case KoAp::kAutoWrite:
    case KoAp::kWrite:
    case KoAp::kProtectedAutoWrite: return 0x60;
    case KoAp::kNotLocked: return 0x02;
    case KoAp::kRead: return 0x44;
    case KoAp::kXWrite: return 0x64;
    default: KODB_FATAL(u"a document lock was asked for an unknown mode");
    }
}

} // namespace

KoDbImpLock::KoDbImpLock() : mHolder(m_pCurProc) {}

KoDbImpLock::~KoDbImpLock()
{
    while (mList) {
        LockItem* next = mList->next;
        delete mList;
        mList = next;
    }
}

void KoDbImpLock::tellWillChange(std::int32_t current, std::int32_t next, std::int32_t document, const char16_t* name)
{
    // A reactor may remove itself while it is told; walk a copy.
    const std::vector<KoDbLockReactor*> reactors = mReactors;
    for (KoDbLockReactor* reactor : reactors)
        reactor->lockModeWillChange(current, next, document, name);
}

bool KoDbImpLock::tellChanged(std::int32_t current, std::int32_t next, std::int32_t document, const char16_t* name,
                              bool vetoable)
{
    if (name[0] == u'#')
        vetoable = false;
    const std::vector<KoDbLockReactor*> reactors = mReactors;
    for (KoDbLockReactor* reactor : reactors) {
        reactor->setFlags(vetoable ? KoDbLockReactor::kMayVeto : 0);
        reactor->lockModeChanged(current, next, document, name);
        const bool vetoed = (reactor->flags() & KoDbLockReactor::kVetoed) != 0;
        reactor->setFlags(0);
        if (vetoed)
            return true;
    }
    return false;
}

void KoDbImpLock::unlink(LockItem* item)
{
    for (LockItem** link = &mList; *link; link = &(*link)->next) {
        if (*link == item) {
            *link = item->next;
            return;
        }
    }
}

void KoDbImpLock::removeAutomaticLock(LockItem* item, std::int32_t documentMode)
{
    const std::u16string name = item->hasName ? u"#" + item->commandName : std::u16string();
    tellWillChange(KoAp::kAutoWrite, KoAp::kNotLocked,
                   documentMode == KoAp::kNotLocked ? KoAp::kAutoWrite : documentMode, name.c_str());
    unlink(item);
    if (mHolder == item->owner)
        mHolder = nullptr;
    delete item;
    // The removal of an automatic lock cannot be vetoed.
    (void)tellChanged(KoAp::kAutoWrite, KoAp::kNotLocked, documentMode, name.c_str(), false);
}

Tarn::ErrorStatus KoDbImpLock::setLocked(std::int32_t mode, const char16_t* commandName, bool force)
{
    if (mBusy)
        return Tarn::eLockChangeInProgress;
    BusyGuard busy(mBusy);

    const std::int32_t mask = m_bLockingDisabled ? 0x02 : conflictMask(mode);
    LockItem* automatic = nullptr;
    LockItem* mine = nullptr;
    std::int32_t documentMode = KoAp::kNotLocked;
    for (LockItem* item = mList; item; item = item->next) {
        documentMode = std::max(documentMode, item->mode);
        if (item->mode == KoAp::kAutoWrite)
            automatic = item;
        if (item->owner == m_pCurProc) {
            if (!mine && item->mode != KoAp::kAutoWrite)
                mine = item;
        } else if (!m_bLockingDisabled && (item->mode & mask) && !force) {
            return Tarn::eLockConflict;
        }
    }
    const std::int32_t myCurrentMode = mine ? mine->mode : KoAp::kNotLocked;
    const bool automaticIsMine = automatic && automatic->owner == m_pCurProc;

    auto push = [&](std::int32_t pushedMode) {
        auto* item = new LockItem;
        item->owner = m_pCurProc;
        item->mode = pushedMode;
        item->hasName = commandName != nullptr;
        if (commandName)
            item->commandName = commandName;
        item->next = mList;
        mList = item;
        return item;
    };

    if (mode == KoAp::kProtectedAutoWrite && ((myCurrentMode & (KoAp::kWrite | KoAp::kXWrite)) || automaticIsMine)) {
        if (automaticIsMine) {
            automatic->mode = KoAp::kProtectedAutoWrite;
        } else {
            if (automatic)
                removeAutomaticLock(automatic, documentMode);
            (void)push(KoAp::kProtectedAutoWrite);
        }
        mHolder = m_pCurProc;
        return Tarn::eOk;
    }

    const char16_t* name = commandName ? commandName : u"";
    tellWillChange(myCurrentMode, mode, documentMode, name);
    if (automatic)
        removeAutomaticLock(automatic, documentMode);
    LockItem* added = push(mode);
    if (isWritableMode(mode))
        mHolder = m_pCurProc;
    std::int32_t newDocumentMode = std::max(mode, documentMode);
    if (mode == KoAp::kAutoWrite)
        newDocumentMode = KoAp::kAutoWrite;
    if (!tellChanged(myCurrentMode, mode, newDocumentMode, name, true))
        return Tarn::eOk;
    if (force)
        return Tarn::eVetoed;
    const std::vector<KoDbLockReactor*> reactors = mReactors;
    for (KoDbLockReactor* reactor : reactors)
        reactor->lockModeChangeVetoed(name);
    unlink(added);
    delete added;
    mHolder = nullptr;
    return Tarn::eVetoed;
}

Tarn::ErrorStatus KoDbImpLock::setUnlocked()
{
    if (mBusy)
        return Tarn::eLockChangeInProgress;
    BusyGuard busy(mBusy);

    LockItem* removed = nullptr;
    for (LockItem* item = mList; item; item = item->next) {
        if (item->owner == m_pCurProc && item->mode != KoAp::kAutoWrite) {
            removed = item;
            break;
        }
    }
    if (!removed)
        return Tarn::eLockViolation;

    std::int32_t myNextMode = 0;
    std::int32_t oldDocumentMode = KoAp::kNotLocked;
    std::int32_t newDocumentMode = KoAp::kNotLocked;
    for (LockItem* item = mList; item; item = item->next) {
        oldDocumentMode = std::max(oldDocumentMode, item->mode);
        if (item == removed)
            continue;
        newDocumentMode = std::max(newDocumentMode, item->mode);
        if (item->owner == m_pCurProc && myNextMode == 0)
            myNextMode = item->mode;
    }
    if (myNextMode == 0)
        myNextMode = KoAp::kNotLocked;

    if (removed->mode == KoAp::kProtectedAutoWrite) {
        removed->mode = KoAp::kAutoWrite;
        return Tarn::eOk;
    }

    const std::u16string name = removed->hasName ? u"#" + removed->commandName : std::u16string();
    const std::int32_t removedMode = removed->mode;
    tellWillChange(removedMode, myNextMode, oldDocumentMode, name.c_str());
    unlink(removed);
    delete removed;
    if (mHolder == m_pCurProc)
        mHolder = nullptr;
    // An unlock happens whatever the reactors answer.
    (void)tellChanged(removedMode, myNextMode, newDocumentMode, name.c_str(), false);
    return Tarn::eOk;
}

std::int32_t KoDbImpLock::lockMode(bool includeMine) const
{
    std::int32_t mode = KoAp::kNotLocked;
    for (const LockItem* item = mList; item; item = item->next) {
        if (includeMine || item->owner != m_pCurProc)
            mode = std::max(mode, item->mode);
    }
    return mode;
}

std::int32_t KoDbImpLock::myLockMode(bool all) const
{
    std::int32_t mode = KoAp::kNotLocked;
    for (const LockItem* item = mList; item; item = item->next) {
        if (item->owner != m_pCurProc)
            continue;
        if (!all)
            return item->mode;
        mode |= item->mode;
    }
    return mode;
}

bool KoDbImpLock::slowIsMyLock()
{
    for (const LockItem* item = mList; item; item = item->next) {
        if (item->owner != m_pCurProc)
            continue;
        if (!isWritableMode(item->mode))
            return false;
        mHolder = m_pCurProc;
        return true;
    }
    return false;
}

bool KoDbImpLock::isMine()
{
    return m_bLockingDisabled || mHolder == m_pCurProc || slowIsMyLock();
}

bool KoDbImpLock::isMyLock(const KoDbDatabase* database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    return !imp || !imp->documentLock() || imp->documentLock()->isMine();
}

void KoDbImpLock::transferLock(void* from, void* to)
{
    for (LockItem* item = mList; item; item = item->next) {
        if (item->owner == from)
            item->owner = to;
    }
}

void KoDbImpLock::addReactor(KoDbLockReactor* reactor)
{
    if (reactor && std::find(mReactors.begin(), mReactors.end(), reactor) == mReactors.end())
        mReactors.push_back(reactor);
}

void KoDbImpLock::removeReactor(KoDbLockReactor* reactor)
{
    auto found = std::find(mReactors.begin(), mReactors.end(), reactor);
    if (found != mReactors.end())
        mReactors.erase(found);
}

Tarn::ErrorStatus kodbSetDocumentLock(KoDbDatabase* database, KoDbImpLock* lock)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return Tarn::eInvalidInput;
    imp->setDocumentLock(lock);
    // A transaction refuses the objects of a database whose lock is not its manager's.
    if (auto* manager = dynamic_cast<KoDbImpTransactionManager*>(database->transactionManager()))
        manager->setDocumentLock(lock);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbSetLocked(KoDbDatabase* database, std::int32_t mode, const char16_t* commandName)
{
    if (!database)
        return Tarn::eInvalidInput;
    KoDbImpLock* lock = KoDbImpDatabase::of(database)->documentLock();
    if (!lock)
        return Tarn::eNoDocument;
    return lock->setLocked(mode, commandName, false);
}

Tarn::ErrorStatus kodbSetUnlocked(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eInvalidInput;
    KoDbImpLock* lock = KoDbImpDatabase::of(database)->documentLock();
    if (!lock)
        return Tarn::eNoDocument;
    return lock->setUnlocked();
}

void kodbAddLockReactor(const KoDbDatabase* database, KoDbLockReactor* reactor)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (imp && reactor && imp->documentLock())
        imp->documentLock()->addReactor(reactor);
}

void kodbRemoveLockReactor(const KoDbDatabase* database, KoDbLockReactor* reactor)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (imp && reactor && imp->documentLock())
        imp->documentLock()->removeReactor(reactor);
}

bool kodb::documentLockAllowsWrite(KoDbImpLock* lock)
{
    return !lock || lock->isMine();
}
