// Associative networks: their actions, the queue of actions to evaluate, their status and their lookup.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_manager.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "objects/dictionaries/partial_undo.h"
#include "parametric/assoc/actions/action_imp.h"
#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/dictionary_lookup.h"

using namespace kodb::assoc;

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbAssocNetwork, KoDbAssocAction, .drawingVersion = KoDb::kZsf2010,
                                           .maintenanceVersion = kClassMaintenance, .proxyFlags = kClassProxyFlags,
                                           .ztxName = u"KODBASSOCNETWORK", .appName = u"KoDbAssocNetwork")

namespace {

// Thread rule: the host sets the network utilities once, on the thread that works on the databases; the library
// only hands the pointer back.
KoDbAssocNetworkUtilities* gNetworkUtilities = nullptr;

constexpr const char16_t* kNetworkKey = u"TARN_ASSOCNETWORK";

} // namespace

KoDbAssocNetwork::KoDbAssocNetwork(KoDbAssocCreateImpObject /*createImpObject*/)
    : KoDbAssocAction(new KoDbImpAssocNetwork(this))
{}

KoDbAssocNetwork::KoDbAssocNetwork(KoDbImpAssocNetwork* imp) : KoDbAssocAction(imp) {}

KoDbAssocNetwork::~KoDbAssocNetwork() = default;

KoDbImpAssocNetwork::~KoDbImpAssocNetwork() = default;

KoDbZsfFiler* KoDbImpAssocNetwork::startNetworkUndo(NetworkUndoStep step) const
{
    return kodb::startPartialUndo(*this, KoDbAssocNetwork::desc(), step);
}

const KoArray<KoDbObjectId>& KoDbAssocNetwork::getActions() const
{
    assertReadEnabled();
    return impOf(this)->actions;
}

const KoArray<KoDbObjectId>& KoDbAssocNetwork::getActionsToEvaluate() const
{
    assertReadEnabled();
    return impOf(this)->actionsToEvaluate;
}

void KoDbImpAssocNetwork::appendToEvaluate(KoDbObjectId actionId)
{
    if (actionsToEvaluate.contains(actionId))
        return;
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = startNetworkUndo(kUndoAppendToEvaluate))
        (void)filer->writeUInt32(static_cast<std::uint32_t>(actionsToEvaluate.length()));
    actionsToEvaluate.append(actionId);
}

void KoDbImpAssocNetwork::removeFromEvaluate(KoDbObjectId actionId)
{
    const int at = actionsToEvaluate.find(actionId);
    if (at < 0)
        return;
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = startNetworkUndo(kUndoRemoveFromEvaluate)) {
        (void)filer->writeUInt32(static_cast<std::uint32_t>(at));
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(actionId));
    }
    actionsToEvaluate.removeAt(at);
}

Tarn::ErrorStatus KoDbAssocNetwork::addAction(KoDbObjectId actionId, bool alsoSetAsDatabaseOwner)
{
    assertWriteEnabled();
    return impOf(this)->addAction(actionId, alsoSetAsDatabaseOwner);
}

Tarn::ErrorStatus KoDbImpAssocNetwork::addAction(KoDbObjectId actionId, bool owned)
{
    if (actionId.isNull())
        return Tarn::eInvalidInput;
    KoDbSmartObjectPointer<KoDbAssocAction> added(actionId, KoDb::kForWrite);
    if (added.status() != Tarn::eOk)
        return added.status();
    const KoDbObjectId current = added->owningNetwork();
    if (current.isNull()) {
        if (const Tarn::ErrorStatus status = added->setOwningNetwork(objectId(), owned); status != Tarn::eOk)
            return status;
    } else if (current != objectId()) {
        return Tarn::eInvalidInput;
    }
    if (actions.contains(actionId))
        return Tarn::eOk;
    const bool queued = kodbAssocNeedsEvaluation(added->status());
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = startNetworkUndo(kUndoAppendAction)) {
        (void)filer->writeInt32(actions.length());
        (void)filer->writeInt32(queued && !actionsToEvaluate.contains(actionId) ? actionsToEvaluate.length() : -1);
    }
    actions.append(actionId);
    ownedActionFlags.push_back(owned);
    if (queued && !actionsToEvaluate.contains(actionId))
        actionsToEvaluate.append(actionId);
    if (KoDbZsfFiler* filer = startNetworkUndo(kUndoMaxActionIndex))
        (void)filer->writeUInt32(maxActionIndex);
    ++maxActionIndex;
    (void)added->setActionIndex(maxActionIndex);
    return setStatus(kAssocStatusChanged, true, false);
}

namespace {

// Takes an action out of the network it belonged to: its owning network is cleared when it is this network or
// none, and it is erased when asked.
Tarn::ErrorStatus releaseAction(KoDbObjectId networkId, KoDbObjectId actionId, bool alsoEraseIt)
{
    KoDbSmartObjectPointer<KoDbAssocAction> action(actionId, KoDb::kForWrite, true);
    if (action.status() != Tarn::eOk)
        return action.status();
    const KoDbObjectId current = action->owningNetwork();
    if (current == networkId || current.isNull()) {
        const bool ownedByNetwork = action->ownerId() == networkId;
        (void)action->setOwningNetwork(KoDbObjectId::kNull, ownedByNetwork);
    }
    if (alsoEraseIt && !action->isErased())
        return action->erase();
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbAssocNetwork::removeAction(KoDbObjectId actionId, bool alsoEraseIt)
{
    assertWriteEnabled();
    return impOf(this)->removeAction(actionId, alsoEraseIt);
}

Tarn::ErrorStatus KoDbImpAssocNetwork::removeAction(KoDbObjectId actionId, bool alsoEraseIt)
{
    if (actionId.isNull())
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus result = Tarn::eOk;
    const int at = actions.find(actionId);
    if (at >= 0) {
        const int queuedAt = actionsToEvaluate.find(actionId);
        assertWriteEnabled(0, 1);
        if (KoDbZsfFiler* filer = startNetworkUndo(kUndoRemoveAction)) {
            (void)filer->writeInt32(at);
            (void)filer->writeInt32(queuedAt);
            (void)filer->writeSoftPointerId(KoDbSoftPointerId(actionId));
            (void)filer->writeBool(ownedActionFlags[static_cast<std::size_t>(at)]);
        }
        actions.removeAt(at);
        ownedActionFlags.erase(ownedActionFlags.begin() + at);
        if (queuedAt >= 0)
            actionsToEvaluate.removeAt(queuedAt);
    } else {
        result = Tarn::eKeyNotFound;
    }
    const Tarn::ErrorStatus released = releaseAction(objectId(), actionId, alsoEraseIt);
    return result != Tarn::eOk ? result : released;
}

Tarn::ErrorStatus KoDbAssocNetwork::addActions(const KoArray<KoDbObjectId>& actionIds, bool alsoSetAsDatabaseOwner)
{
    assertWriteEnabled();
    return impOf(this)->addActions(actionIds, alsoSetAsDatabaseOwner);
}

Tarn::ErrorStatus KoDbImpAssocNetwork::addActions(const KoArray<KoDbObjectId>& actionIds, bool owned)
{
    Tarn::ErrorStatus result = Tarn::eOk;
    for (const KoDbObjectId id : actionIds)
        if (const Tarn::ErrorStatus status = addAction(id, owned); status != Tarn::eOk)
            result = status;
    return result;
}

Tarn::ErrorStatus KoDbAssocNetwork::removeAllActions(bool alsoEraseThem)
{
    assertWriteEnabled();
    return impOf(this)->removeAllActions(alsoEraseThem);
}

Tarn::ErrorStatus KoDbImpAssocNetwork::removeAllActions(bool alsoEraseThem)
{
    Tarn::ErrorStatus result = Tarn::eOk;
    const KoArray<KoDbObjectId> listed = actions;
    for (const KoDbObjectId id : listed)
        if (const Tarn::ErrorStatus status = releaseAction(objectId(), id, alsoEraseThem); status != Tarn::eOk)
            result = status;
    assertWriteEnabled(0, 1);
    for (int at = actions.length() - 1; at >= 0; --at) {
        if (KoDbZsfFiler* filer = startNetworkUndo(kUndoRemoveAction)) {
            (void)filer->writeInt32(at);
            (void)filer->writeInt32(actionsToEvaluate.find(actions[at]));
            (void)filer->writeSoftPointerId(KoDbSoftPointerId(actions[at]));
            (void)filer->writeBool(ownedActionFlags[static_cast<std::size_t>(at)]);
        }
    }
    actions.removeAll();
    ownedActionFlags.clear();
    actionsToEvaluate.removeAll();
    return result;
}

// Status

Tarn::ErrorStatus KoDbImpAssocNetwork::setStatus(KoDbAssocStatus newStatus, bool notifyOwningNetwork,
                                                 bool setInOwnedActions)
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocAction::setStatus(newStatus, notifyOwningNetwork, false);
        status != Tarn::eOk)
        return status;
    if (!setInOwnedActions)
        return Tarn::eOk;
    Tarn::ErrorStatus result = Tarn::eOk;
    const KoArray<KoDbObjectId> listed = actions;
    for (const KoDbObjectId id : listed) {
        KoDbSmartObjectPointer<KoDbAssocAction> action(id, KoDb::kForWrite);
        const Tarn::ErrorStatus status =
            action.status() == Tarn::eOk ? action->setStatus(newStatus, false, true) : action.status();
        if (status != Tarn::eOk)
            result = status;
    }
    return result;
}

Tarn::ErrorStatus KoDbAssocNetwork::ownedActionStatusChanged(KoDbAssocAction* ownedAction,
                                                             KoDbAssocStatus previousStatus)
{
    return impOf(this)->ownedActionStatusChanged(ownedAction, previousStatus);
}

Tarn::ErrorStatus KoDbImpAssocNetwork::ownedActionStatusChanged(KoDbAssocAction* ownedAction,
                                                                KoDbAssocStatus previousStatus)
{
    if (!ownedAction || kodbAssocIsErasedOrInactive(status))
        return Tarn::eOk;
    const KoDbAssocStatus now = ownedAction->status();
    if (now == previousStatus)
        return Tarn::eOk;
    if (kodbAssocNeedsEvaluation(now) != kodbAssocNeedsEvaluation(previousStatus)) {
        if (kodbAssocNeedsEvaluation(now))
            appendToEvaluate(ownedAction->objectId());
        else
            removeFromEvaluate(ownedAction->objectId());
    }
    KoDbAssocStatus raised = now;
    if (kodbAssocEvaluationLevel(now) <= kodbAssocEvaluationLevel(status)) {
        if (!kodbAssocIsErasedOrInactive(now) || evaluationDepth(database()) > 0)
            return Tarn::eOk;
        raised = kAssocStatusChanged;
    }
    return setStatus(raised, true, false);
}

bool KoDbImpAssocNetwork::isExternalDependency(const KoDbAssocDependency* dependency) const
{
    if (!KoDbImpAssocAction::isExternalDependency(dependency))
        return false;
    return !actions.contains(dependency ? dependency->owningAction() : KoDbObjectId::kNull);
}

bool KoDbImpAssocNetwork::isEqualTo(const KoDbAssocAction* other) const
{
    if (!KoDbImpAssocAction::isEqualTo(other))
        return false;
    if (other == action())
        return true;
    const KoDbAssocNetwork* theirs = KoDbAssocNetwork::cast(other);
    if (!theirs || impOf(theirs)->actions.length() != actions.length())
        return false;
    for (int i = 0; i < actions.length(); ++i) {
        KoDbSmartObjectPointer<KoDbAssocAction> mine(actions[i], KoDb::kForRead);
        KoDbSmartObjectPointer<KoDbAssocAction> their(impOf(theirs)->actions[i], KoDb::kForRead);
        if (mine.status() != Tarn::eOk || their.status() != Tarn::eOk || !mine->isEqualTo(their.object()))
            return false;
    }
    return true;
}

// Lookup

KoDbObjectId KoDbAssocNetwork::getInstanceFromDictionary(KoDbObjectId dictionaryId, bool createIfDoesNotExist,
                                                         const KoString& dictionaryKey)
{
    const char16_t* key = dictionaryKey.isEmpty() ? kNetworkKey : dictionaryKey.kwszPtr();
    const KoDbObjectId inner = kodb::assoc::findOrMakeEntry<KoDbDictionary>(dictionaryId, key, createIfDoesNotExist);
    if (inner.isNull())
        return KoDbObjectId::kNull;
    return kodb::assoc::findOrMakeEntry<KoDbAssocNetwork>(inner, kNetworkKey, createIfDoesNotExist);
}

KoDbObjectId KoDbAssocNetwork::getInstanceFromObject(KoDbObjectId ownerId, bool createIfDoesNotExist,
                                                     const KoString& dictionaryKey)
{
    KoDbObjectId extension;
    KoDbDatabase* database = nullptr;
    {
        KoDbSmartObjectPointer<KoDbObject> owner(ownerId, KoDb::kForRead);
        if (owner.status() != Tarn::eOk)
            return KoDbObjectId::kNull;
        database = owner->database();
        extension = owner->extensionDictionary();
    }
    if (extension.isNull() && createIfDoesNotExist) {
        KoDbSmartObjectPointer<KoDbObject> owner(ownerId, KoDb::kForWrite);
        if (owner.status() != Tarn::eOk || owner->createExtensionDictionary() != Tarn::eOk)
            return KoDbObjectId::kNull;
        extension = owner->extensionDictionary();
    }
    if (extension.isNull())
        return KoDbObjectId::kNull;
    const KoDbObjectId network = getInstanceFromDictionary(extension, createIfDoesNotExist, dictionaryKey);
    if (!network.isNull())
        KoDbAssocDatabaseReactorManager::addReactor(database);
    return network;
}

KoDbObjectId KoDbAssocNetwork::getInstanceFromDatabase(KoDbDatabase* database, bool createIfDoesNotExist,
                                                       const KoString& dictionaryKey)
{
    if (!database)
        return KoDbObjectId::kNull;
    const KoDbObjectId network =
        getInstanceFromDictionary(database->namedObjectsDictionaryId(), createIfDoesNotExist, dictionaryKey);
    if (!network.isNull())
        KoDbAssocDatabaseReactorManager::addReactor(database);
    return network;
}

// The iterator and the host's utilities

bool KoDbAssocNetworkIterator::moveNext()
{
    if (!mNetwork)
        return false;
    ++mIndex;
    return mIndex < mNetwork->getActions().length();
}

KoDbObjectId KoDbAssocNetworkIterator::current() const
{
    if (!mNetwork || mIndex < 0 || mIndex >= mNetwork->getActions().length())
        return KoDbObjectId::kNull;
    return mNetwork->getActions()[mIndex];
}

KoDbAssocNetworkUtilities::~KoDbAssocNetworkUtilities() = default;

void KoDbAssocNetworkUtilities::setAssocNetworkUtilities(KoDbAssocNetworkUtilities* utilities)
{
    gNetworkUtilities = utilities;
}

KoDbAssocNetworkUtilities* KoDbAssocNetworkUtilities::getAssocNetworkUtilities()
{
    return gNetworkUtilities;
}
