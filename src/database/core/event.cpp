#include <kodb/database/core/event.h>

#include "database/core/save_notices.h"
#include "foundation/basics/held_exception.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Thread rule: the broadcaster is made at start-up and ended at shut-down. Listeners come and go on the thread that
// loads modules and works in documents, and on the thread that makes or deletes a database, whose undo controller
// listens; broadcasts go out on every thread that works on a drawing of its own. The list and the calls in
// progress are kept under the lock below, which no listener's call holds; a listener that goes waits until the
// other threads' calls of it have returned. A save's veto state is the saving thread's own.
KoDbEventImp* gBroadcaster = nullptr;

/// The listeners; a removed one leaves a hole, and the list never shrinks. It outlives the broadcaster.
struct Listeners
{
    std::mutex lock;
    std::condition_variable returned;
    std::vector<KoRxEventReactor*> list;
    /// The calls in progress: the calling thread and the listener called.
    std::vector<std::pair<std::thread::id, KoRxEventReactor*>> calls;
};

Listeners& listeners()
{
    static auto* all = new Listeners;
    return *all;
}

thread_local std::uint32_t tSaveFlags = 0;

/// Calls one listener after another in list order. The length is read again after each, so that one added
/// meanwhile hears the same event and one removed before its turn does not; `stop` ends the walk early. A
/// listener's exception goes on to the host once every listener was told and no call is left in progress.
template <typename Call>
void tellEach(Call&& call)
{
    Listeners& all = listeners();
    const std::thread::id self = std::this_thread::get_id();
    kodb::HeldException held;
    for (std::size_t i = 0;; ++i) {
        KoRxEventReactor* reactor = nullptr;
        {
            const std::lock_guard hold(all.lock);
            if (i >= all.list.size())
                break;
            reactor = all.list[i];
            if (!reactor)
                continue;
            all.calls.emplace_back(self, reactor);
        }
        bool goOn = true;
        held.run([&] { goOn = call(i, reactor); });
        {
            const std::lock_guard hold(all.lock);
            all.calls.erase(std::find(all.calls.begin(), all.calls.end(), std::make_pair(self, reactor)));
        }
        all.returned.notify_all();
        if (!goOn)
            break;
    }
    held.passOn();
}

/// Tells every listener.
template <typename Call>
void tellAll(Call&& call)
{
    tellEach([&](std::size_t, KoRxEventReactor* reactor) {
        call(reactor);
        return true;
    });
}

} // namespace

KoDbEventImp::~KoDbEventImp()
{
    if (gBroadcaster == this)
        gBroadcaster = nullptr;
}

KoDbEventImp* KoDbEventImp::koDbEventObj()
{
    return gBroadcaster;
}

void KoDbEventImp::setKoDbEventObj(KoDbEventImp* broadcaster)
{
    gBroadcaster = broadcaster;
}

void KoDbEventImp::addReactor(KoRxEventReactor* reactor)
{
    Listeners& all = listeners();
    const std::lock_guard hold(all.lock);
    std::vector<KoRxEventReactor*>& list = all.list;
    std::size_t hole = list.size();
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i] == reactor)
            return;
        if (!list[i] && hole == list.size())
            hole = i;
    }
    if (hole < list.size())
        list[hole] = reactor;
    else
        list.push_back(reactor);
}

void KoDbEventImp::removeReactor(KoRxEventReactor* reactor)
{
    if (!reactor)
        return;
    Listeners& all = listeners();
    std::unique_lock hold(all.lock);
    const auto entry = std::find(all.list.begin(), all.list.end(), reactor);
    if (entry == all.list.end())
        return;
    *entry = nullptr;
    // A listener may leave from its own call; another thread's call of it ends first.
    const std::thread::id self = std::this_thread::get_id();
    all.returned.wait(hold, [&] {
        return std::none_of(all.calls.begin(), all.calls.end(),
                            [&](const auto& call) { return call.second == reactor && call.first != self; });
    });
}

std::uint32_t KoDbEventImp::flags() const
{
    return tSaveFlags;
}

Tarn::ErrorStatus KoDbEventImp::vetoSave()
{
    if (!(tSaveFlags & kSaveBegin))
        return Tarn::eNotApplicable;
    tSaveFlags |= kSaveVetoed;
    return Tarn::eOk;
}

#define KODB_RELAY(send, notify, params, args)                             \
    void KoDbEventImp::send params                                         \
    {                                                                      \
        tellAll([&](KoRxEventReactor* reactor) { reactor->notify args; }); \
    }

KODB_RELAY(sendBeginZtxIn, beginZtxIn, (KoDbDatabase * database), (database))
KODB_RELAY(sendAbortZtxIn, abortZtxIn, (KoDbDatabase * database), (database))
KODB_RELAY(sendZtxInComplete, ztxInComplete, (KoDbDatabase * database), (database))
KODB_RELAY(sendBeginZtxOut, beginZtxOut, (KoDbDatabase * database), (database))
KODB_RELAY(sendAbortZtxOut, abortZtxOut, (KoDbDatabase * database), (database))
KODB_RELAY(sendZtxOutComplete, ztxOutComplete, (KoDbDatabase * database), (database))
KODB_RELAY(sendZsfFileOpened, zsfFileOpened, (KoDbDatabase * database, const char16_t* fileName), (database, fileName))
KODB_RELAY(sendDatabaseConstructed, databaseConstructed, (KoDbDatabase * database), (database))
KODB_RELAY(sendDatabaseToBeDestroyed, databaseToBeDestroyed, (KoDbDatabase * database), (database))
KODB_RELAY(sendSaveComplete, saveComplete, (KoDbDatabase * database, const char16_t* actualName),
           (database, actualName))
KODB_RELAY(sendAbortSave, abortSave, (KoDbDatabase * database), (database))
KODB_RELAY(sendBeginInsert, beginInsert, (KoDbDatabase * to, const KoGeMatrix3d& transform, KoDbDatabase* from),
           (to, transform, from))
KODB_RELAY(sendBeginInsert, beginInsert, (KoDbDatabase * to, const char16_t* blockName, KoDbDatabase* from),
           (to, blockName, from))
KODB_RELAY(sendOtherInsert, otherInsert, (KoDbDatabase * to, KoDbIdMapping& idMap, KoDbDatabase* from),
           (to, idMap, from))
KODB_RELAY(sendAbortInsert, abortInsert, (KoDbDatabase * to), (to))
KODB_RELAY(sendEndInsert, endInsert, (KoDbDatabase * to), (to))
KODB_RELAY(sendWblockNotice, wblockNotice, (KoDbDatabase * database), (database))
KODB_RELAY(sendBeginWblock, beginWblock, (KoDbDatabase * to, KoDbDatabase* from), (to, from))
KODB_RELAY(sendBeginWblock, beginWblock, (KoDbDatabase * to, KoDbDatabase* from, const KoDbObjectId& blockId),
           (to, from, blockId))
KODB_RELAY(sendBeginWblock, beginWblock, (KoDbDatabase * to, KoDbDatabase* from, const KoGePoint3d& basePoint),
           (to, from, basePoint))
KODB_RELAY(sendOtherWblock, otherWblock, (KoDbDatabase * to, KoDbIdMapping& idMap, KoDbDatabase* from),
           (to, idMap, from))
KODB_RELAY(sendAbortWblock, abortWblock, (KoDbDatabase * to), (to))
KODB_RELAY(sendEndWblock, endWblock, (KoDbDatabase * to), (to))
KODB_RELAY(sendBeginDeepClone, beginDeepClone, (KoDbDatabase * to, KoDbIdMapping& idMap), (to, idMap))
KODB_RELAY(sendBeginDeepCloneXlation, beginDeepCloneXlation, (KoDbIdMapping & idMap, Tarn::ErrorStatus* status),
           (idMap, status))
KODB_RELAY(sendAbortDeepClone, abortDeepClone, (KoDbIdMapping & idMap), (idMap))
KODB_RELAY(sendEndDeepClone, endDeepClone, (KoDbIdMapping & idMap), (idMap))
KODB_RELAY(sendPartialOpenNotice, partialOpenNotice, (KoDbDatabase * database), (database))
KODB_RELAY(sendInitialZsfFileOpenComplete, initialZsfFileOpenComplete, (KoDbDatabase * database), (database))
KODB_RELAY(sendBeginWblockObjects, beginWblockObjects, (KoDbDatabase * database, KoDbIdMapping& idMap),
           (database, idMap))
KODB_RELAY(sendBeginAttach, beginAttach, (KoDbDatabase * to, const char16_t* fileName, KoDbDatabase* from),
           (to, fileName, from))
KODB_RELAY(sendOtherAttach, otherAttach, (KoDbDatabase * to, KoDbDatabase* from), (to, from))
KODB_RELAY(sendAbortAttach, abortAttach, (KoDbDatabase * from), (from))
KODB_RELAY(sendEndAttach, endAttach, (KoDbDatabase * to), (to))
KODB_RELAY(sendRedirected, redirected, (const KoDbObjectId& newId, const KoDbObjectId& oldId), (newId, oldId))
KODB_RELAY(sendComandeered, comandeered, (KoDbDatabase * to, const KoDbObjectId& id, KoDbDatabase* from),
           (to, id, from))
KODB_RELAY(sendBeginRestore, beginRestore, (KoDbDatabase * to, const char16_t* blockName, KoDbDatabase* from),
           (to, blockName, from))
KODB_RELAY(sendAbortRestore, abortRestore, (KoDbDatabase * to), (to))
KODB_RELAY(sendEndRestore, endRestore, (KoDbDatabase * to), (to))
KODB_RELAY(sendXrefSubCommandAborted, xrefSubCommandAborted,
           (KoDbDatabase * host, std::int32_t subCommand, const KoDbObjectIdArray& blockIds,
            const char16_t* const* names, const char16_t* const* paths),
           (host, subCommand, blockIds, names, paths))
KODB_RELAY(sendXrefPreXrefLockFile, preXrefLockFile, (KoDbDatabase * database, const KoDbObjectId& blockId),
           (database, blockId))

#undef KODB_RELAY

Tarn::ErrorStatus KoDbEventImp::sendBeginSave(KoDbDatabase* database, const char16_t* intendedName)
{
    kodb::HeldException held;
    const Tarn::ErrorStatus status = kodb::sendBeginSaveHolding(database, intendedName, held);
    held.passOn();
    return status;
}

Tarn::ErrorStatus KoDbEventImp::sendXrefSubcommandAttachItem(KoDbDatabase*, std::int32_t, const char16_t*)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEventImp::sendXrefSubcommandOverlayItem(KoDbDatabase*, std::int32_t, const char16_t*)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEventImp::sendXrefSubcommandDetachItem(KoDbDatabase*, std::int32_t, const KoDbObjectId&)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEventImp::sendXrefSubcommandBindItem(KoDbDatabase*, std::int32_t, const KoDbObjectId&)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEventImp::sendXrefSubcommandReloadItem(KoDbDatabase*, std::int32_t, const KoDbObjectId&)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEventImp::sendXrefSubcommandUnloadItem(KoDbDatabase*, std::int32_t, const KoDbObjectId&)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEventImp::sendXrefSubCommandStart(KoDbDatabase* host, std::int32_t subCommand,
                                                        const KoDbObjectIdArray& blockIds, const char16_t* const* names,
                                                        const char16_t* const* paths)
{
    // One value goes round: a veto does not stop the others from hearing, and they see it as it stands.
    bool veto = false;
    bool vetoed = false;
    tellAll([&](KoRxEventReactor* reactor) {
        reactor->xrefSubCommandStart(host, subCommand, blockIds, names, paths, veto);
        vetoed = vetoed || veto;
    });
    return vetoed ? Tarn::eVetoed : Tarn::eOk;
}

Tarn::ErrorStatus sendSubCommandStartNotification(KoDbDatabase* host, std::int32_t subCommand,
                                                  const KoDbObjectIdArray& blockIds, const char16_t* const* names,
                                                  const char16_t* const* paths)
{
    KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj();
    return broadcaster ? broadcaster->sendXrefSubCommandStart(host, subCommand, blockIds, names, paths) : Tarn::eOk;
}

namespace kodb {

Tarn::ErrorStatus sendBeginSaveHolding(KoDbDatabase* database, const char16_t* intendedName, HeldException& held)
{
    tSaveFlags = (tSaveFlags | KoDbEventImp::kSaveBegin) & ~static_cast<std::uint32_t>(KoDbEventImp::kSaveVetoed);
    std::size_t vetoer = 0;
    bool vetoed = false;
    held.run([&] {
        tellEach([&](std::size_t at, KoRxEventReactor* reactor) {
            reactor->beginSave(database, intendedName);
            vetoed = (tSaveFlags & KoDbEventImp::kSaveVetoed) != 0;
            vetoer = at;
            return !vetoed;
        });
    });
    tSaveFlags &= ~static_cast<std::uint32_t>(KoDbEventImp::kSaveBegin | KoDbEventImp::kSaveVetoed);
    if (!vetoed)
        return Tarn::eOk;
    // Those that heard of the save, up to the one that vetoed it, hear that it ends.
    held.run([&] {
        tellEach([&](std::size_t at, KoRxEventReactor* reactor) {
            if (at > vetoer)
                return false;
            reactor->abortSave(database);
            return true;
        });
    });
    return Tarn::eVetoed;
}

} // namespace kodb

void kodbSendInitialZsfFileOpenComplete(KoDbDatabase* database)
{
    if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
        broadcaster->sendInitialZsfFileOpenComplete(database);
}
