#include <kodb/database/core/event.h>

#include <vector>

namespace {

// Thread rule: the broadcaster is made at start-up and ended at shut-down. Listeners come and go, and broadcasts
// are sent, one thread at a time and without a lock: on the thread that loads modules and works in documents, and on
// the thread that makes or deletes a database, whose undo controller listens (databases are made and deleted on
// one thread at a time).
KoDbEventImp* gBroadcaster = nullptr;

/// The listeners; a removed one leaves a hole, and the list never shrinks. It outlives the broadcaster.
std::vector<KoRxEventReactor*>& listeners()
{
    static auto* list = new std::vector<KoRxEventReactor*>;
    return *list;
}

/// Tells every listener in list order; the length is read again after each, so that one added meanwhile hears
/// the same event and one removed before its turn does not.
template <typename Call>
void tellAll(Call&& call)
{
    std::vector<KoRxEventReactor*>& list = listeners();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (KoRxEventReactor* reactor = list[i])
            call(reactor);
    }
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
    std::vector<KoRxEventReactor*>& list = listeners();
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
    for (KoRxEventReactor*& entry : listeners()) {
        if (entry == reactor) {
            entry = nullptr;
            return;
        }
    }
}

Tarn::ErrorStatus KoDbEventImp::vetoSave()
{
    if (!(mFlags & kSaveBegin))
        return Tarn::eNotApplicable;
    mFlags |= kSaveVetoed;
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
    mFlags = (mFlags | kSaveBegin) & ~static_cast<std::uint32_t>(kSaveVetoed);
    std::vector<KoRxEventReactor*>& list = listeners();
    std::size_t vetoer = list.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i])
            continue;
        list[i]->beginSave(database, intendedName);
        if (mFlags & kSaveVetoed) {
            vetoer = i;
            break;
        }
    }
    mFlags &= ~static_cast<std::uint32_t>(kSaveBegin | kSaveVetoed);
    if (vetoer == list.size())
        return Tarn::eOk;
    for (std::size_t i = 0; i <= vetoer && i < list.size(); ++i) {
        if (list[i])
            list[i]->abortSave(database);
    }
    return Tarn::eVetoed;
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

void kodbSendInitialZsfFileOpenComplete(KoDbDatabase* database)
{
    if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
        broadcaster->sendInitialZsfFileOpenComplete(database);
}
