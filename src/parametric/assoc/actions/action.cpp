// Associative actions: status, ownership, the list of dependencies and the queries that go to the body.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/parametric/assoc/assoc_action_body.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/evaluation_callback.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "objects/dictionaries/partial_undo.h"
#include "parametric/assoc/actions/action_imp.h"
#include "parametric/assoc/assoc_support.h"

#include <set>

using namespace kodb::assoc;

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbAssocAction, KoDbObject, .drawingVersion = KoDb::kZsf2010,
                                           .maintenanceVersion = kClassMaintenance, .proxyFlags = kClassProxyFlags,
                                           .ztxName = u"KODBASSOCACTION", .appName = u"KoDbAssocAction")

KoDbAssocAction::KoDbAssocAction(KoDbAssocCreateImpObject /*createImpObject*/)
    : KoDbObject(new KoDbImpAssocAction(this))
{}

KoDbAssocAction::KoDbAssocAction(KoDbImpAssocAction* imp) : KoDbObject(imp) {}

KoDbAssocAction::~KoDbAssocAction() = default;

KoDbImpAssocAction::~KoDbImpAssocAction() = default;

KoDbZsfFiler* KoDbImpAssocAction::startUndo(UndoStep step) const
{
    return kodb::startPartialUndo(*this, KoDbAssocAction::desc(), step);
}

int KoDbImpAssocAction::dependencyPosition(KoDbObjectId dependencyId) const
{
    for (std::size_t i = 0; i < dependencies.size(); ++i)
        if (dependencies[i] == dependencyId)
            return static_cast<int>(i);
    return -1;
}

// Status and ownership

KoDbAssocStatus KoDbAssocAction::status() const
{
    assertReadEnabled();
    return impOf(this)->status;
}

Tarn::ErrorStatus KoDbAssocAction::setStatus(KoDbAssocStatus newStatus, bool notifyOwningNetwork,
                                             bool setInOwnedActions)
{
    return impOf(this)->setStatus(newStatus, notifyOwningNetwork, setInOwnedActions);
}

Tarn::ErrorStatus KoDbImpAssocAction::setStatus(KoDbAssocStatus newStatus, bool notifyOwningNetwork,
                                                bool /*setInOwnedActions*/)
{
    if (newStatus == status)
        return Tarn::eOk;
    const int level = kodbAssocEvaluationLevel(newStatus);
    if (level > 0 && level <= kodbAssocEvaluationLevel(status))
        return Tarn::eOk;
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = startUndo(kUndoStatus))
        (void)filer->writeUInt32(static_cast<std::uint32_t>(status));
    const KoDbAssocStatus previous = status;
    status = newStatus;
    if (!notifyOwningNetwork || owningNetwork.isNull())
        return Tarn::eOk;
    KoDbSmartObjectPointer<KoDbAssocNetwork> network(owningNetwork, KoDb::kForWrite);
    if (network.status() != Tarn::eOk)
        return network.status();
    return network->ownedActionStatusChanged(action(), previous);
}

KoDbObjectId KoDbAssocAction::owningNetwork() const
{
    assertReadEnabled();
    return impOf(this)->owningNetwork;
}

Tarn::ErrorStatus KoDbAssocAction::setOwningNetwork(KoDbObjectId networkId, bool alsoSetAsDatabaseOwner)
{
    return impOf(this)->setOwningNetwork(networkId, alsoSetAsDatabaseOwner);
}

Tarn::ErrorStatus KoDbImpAssocAction::setOwningNetwork(KoDbObjectId networkId, bool alsoSetAsDatabaseOwner)
{
    if (networkId != owningNetwork) {
        assertWriteEnabled(0, 1);
        if (KoDbZsfFiler* filer = startUndo(kUndoOwningNetwork))
            (void)filer->writeSoftPointerId(KoDbSoftPointerId(owningNetwork));
        owningNetwork = networkId;
    }
    if (!alsoSetAsDatabaseOwner || ownerId() == networkId)
        return Tarn::eOk;
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = startUndo(kUndoOwner))
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(ownerId()));
    return setOwnerId(networkId);
}

KoDbObjectId KoDbAssocAction::actionBody() const
{
    assertReadEnabled();
    return impOf(this)->actionBody;
}

Tarn::ErrorStatus KoDbAssocAction::setActionBody(KoDbObjectId actionBodyId)
{
    assertWriteEnabled();
    return kodb::assoc::replaceOwnedBody(impOf(this)->actionBody, actionBodyId, objectId());
}

std::uint32_t KoDbAssocAction::actionIndex() const
{
    assertReadEnabled();
    return impOf(this)->actionIndex;
}

Tarn::ErrorStatus KoDbAssocAction::setActionIndex(std::uint32_t index)
{
    return impOf(this)->setActionIndex(index);
}

Tarn::ErrorStatus KoDbImpAssocAction::setActionIndex(std::uint32_t index)
{
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = startUndo(kUndoActionIndex))
        (void)filer->writeUInt32(actionIndex);
    actionIndex = index;
    return Tarn::eOk;
}

std::uint32_t KoDbAssocAction::maxDependencyIndex() const
{
    assertReadEnabled();
    return impOf(this)->maxDependencyIndex;
}

Tarn::ErrorStatus KoDbAssocAction::setMaxDependencyIndex(std::uint32_t index)
{
    return impOf(this)->setMaxDependencyIndex(index);
}

Tarn::ErrorStatus KoDbImpAssocAction::setMaxDependencyIndex(std::uint32_t index)
{
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = startUndo(kUndoMaxDependencyIndex))
        (void)filer->writeUInt32(maxDependencyIndex);
    maxDependencyIndex = index;
    return Tarn::eOk;
}

// Dependencies

Tarn::ErrorStatus KoDbAssocAction::getDependencies(bool readDependenciesWanted, bool writeDependenciesWanted,
                                                   KoArray<KoDbObjectId>& dependencyIds) const
{
    assertReadEnabled();
    return impOf(this)->getDependencies(readDependenciesWanted, writeDependenciesWanted, dependencyIds);
}

Tarn::ErrorStatus KoDbImpAssocAction::getDependencies(bool readWanted, bool writeWanted,
                                                      KoArray<KoDbObjectId>& ids) const
{
    ids.removeAll();
    // A list that cannot grow answers eOutOfMemory, empty: a short one would leave a dependency unheard.
    for (const KoDbObjectId id : dependencies) {
        bool wanted = readWanted && writeWanted;
        if (!wanted) {
            KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead);
            if (dependency.status() != Tarn::eOk)
                continue;
            wanted = (readWanted && dependency->isReadDependency()) || (writeWanted && dependency->isWriteDependency());
        }
        if (wanted && ids.append(id) < 0) {
            ids.removeAll();
            return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocAction::addDependency(KoDbObjectId dependencyId, bool setThisActionAsOwningAction)
{
    assertWriteEnabled();
    return impOf(this)->addDependency(dependencyId, setThisActionAsOwningAction);
}

Tarn::ErrorStatus KoDbImpAssocAction::addDependency(KoDbObjectId dependencyId, bool setThisActionAsOwningAction)
{
    if (dependencyId.isNull())
        return Tarn::eNullObjectId;
    KoDbSmartObjectPointer<KoDbAssocDependency> dependency(dependencyId, KoDb::kForWrite);
    if (dependency.status() != Tarn::eOk)
        return dependency.status();
    if (setThisActionAsOwningAction) {
        const KoDbObjectId owner = dependency->owningAction();
        if (owner.isNull()) {
            (void)setMaxDependencyIndex(maxDependencyIndex + 1);
            dependency->setIndex(maxDependencyIndex);
            (void)dependency->setOwningAction(objectId());
        } else if (owner != objectId()) {
            return Tarn::eInvalidInput;
        }
    }
    if (dependencyPosition(dependencyId) >= 0)
        return Tarn::eOk;
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = startUndo(kUndoAppendDependency))
        (void)filer->writeUInt32(static_cast<std::uint32_t>(dependencies.size()));
    dependencies.push_back(dependencyId);
    ownedFlags.push_back(setThisActionAsOwningAction);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocAction::removeDependency(KoDbObjectId dependencyId, bool alsoEraseIt)
{
    assertWriteEnabled();
    return impOf(this)->removeDependency(dependencyId, alsoEraseIt);
}

Tarn::ErrorStatus KoDbImpAssocAction::removeDependency(KoDbObjectId dependencyId, bool alsoEraseIt)
{
    if (dependencyId.isNull())
        return Tarn::eNullObjectId;
    if (const int at = dependencyPosition(dependencyId); at >= 0) {
        assertWriteEnabled(0, 1);
        if (KoDbZsfFiler* filer = startUndo(kUndoRemoveDependency)) {
            (void)filer->writeUInt32(static_cast<std::uint32_t>(at));
            (void)filer->writeSoftPointerId(KoDbSoftPointerId(dependencyId));
            (void)filer->writeBool(ownedFlags[static_cast<std::size_t>(at)]);
        }
        dependencies.erase(dependencies.begin() + at);
        ownedFlags.erase(ownedFlags.begin() + at);
    }
    KoDbSmartObjectPointer<KoDbAssocDependency> dependency(dependencyId, KoDb::kForWrite, true);
    if (dependency.status() != Tarn::eOk)
        return dependency.status();
    if (dependency->owningAction() == objectId())
        (void)dependency->setOwningAction(KoDbObjectId::kNull);
    if (alsoEraseIt && !dependency->isErased())
        (void)dependency->erase();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocAction::removeAllDependencies(bool alsoEraseThem)
{
    assertWriteEnabled();
    return impOf(this)->removeAllDependencies(alsoEraseThem);
}

Tarn::ErrorStatus KoDbImpAssocAction::removeAllDependencies(bool alsoEraseThem)
{
    KoArray<KoDbObjectId> ids;
    if (const Tarn::ErrorStatus status = getDependencies(true, true, ids); status != Tarn::eOk)
        return status;
    for (const KoDbObjectId id : ids) {
        KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForWrite, true);
        if (dependency.status() != Tarn::eOk || dependency->owningAction() != objectId())
            continue;
        if (alsoEraseThem) {
            if (!dependency->isErased())
                (void)dependency->erase();
        } else {
            (void)dependency->setOwningAction(KoDbObjectId::kNull);
        }
    }
    assertWriteEnabled(0, 1);
    for (int at = static_cast<int>(dependencies.size()) - 1; at >= 0; --at) {
        if (KoDbZsfFiler* filer = startUndo(kUndoRemoveDependency)) {
            (void)filer->writeUInt32(static_cast<std::uint32_t>(at));
            (void)filer->writeSoftPointerId(KoDbSoftPointerId(dependencies[static_cast<std::size_t>(at)]));
            (void)filer->writeBool(ownedFlags[static_cast<std::size_t>(at)]);
        }
    }
    dependencies.clear();
    ownedFlags.clear();
    if (!actionBody.isNull()) {
        KoDbSmartObjectPointer<KoDbAssocActionBody> body(actionBody, KoDb::kForWrite);
        if (body.status() == Tarn::eOk)
            (void)body->removeAllDependenciesOverride(alsoEraseThem);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocAction::getDependentObjects(bool readDependenciesWanted, bool writeDependenciesWanted,
                                                       KoArray<KoDbObjectId>& objectIds) const
{
    assertReadEnabled();
    return impOf(this)->getDependentObjects(readDependenciesWanted, writeDependenciesWanted, objectIds);
}

Tarn::ErrorStatus KoDbImpAssocAction::getDependentObjects(bool readWanted, bool writeWanted,
                                                          KoArray<KoDbObjectId>& objectIds) const
{
    objectIds.removeAll();
    KoArray<KoDbObjectId> ids;
    if (const Tarn::ErrorStatus status = getDependencies(readWanted, writeWanted, ids); status != Tarn::eOk)
        return status;
    for (const KoDbObjectId id : ids) {
        KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead);
        if (dependency.status() != Tarn::eOk || kodbAssocIsErasedOrInactive(dependency->status()))
            continue;
        const KoDbObjectId object = dependency->dependentOnObject();
        if (!object.isNull() && !objectIds.contains(object) && objectIds.append(object) < 0) {
            objectIds.removeAll();
            return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}

// Queries answered by the body when it can

namespace {

// Opens the action's body for read; false when there is none or it does not open.
bool openBody(const KoDbImpAssocAction& action, KoDbSmartObjectPointer<KoDbAssocActionBody>& body)
{
    if (action.actionBody.isNull())
        return false;
    return body.open(action.actionBody, KoDb::kForRead) == Tarn::eOk;
}

} // namespace

bool KoDbAssocAction::isOwnedDependency(const KoDbAssocDependency* dependency) const
{
    return impOf(this)->isOwnedDependency(dependency);
}

bool KoDbImpAssocAction::isOwnedDependency(const KoDbAssocDependency* dependency) const
{
    if (!dependency)
        return false;
    if (dependency->ownerId() == objectId() || dependencyPosition(dependency->objectId()) >= 0)
        return true;
    KoDbSmartObjectPointer<KoDbAssocActionBody> body;
    bool answer = false;
    if (openBody(*this, body) && body->isOwnedDependencyOverride(dependency, answer) == Tarn::eOk)
        return answer;
    return false;
}

bool KoDbAssocAction::isExternalDependency(const KoDbAssocDependency* dependency) const
{
    return impOf(this)->isExternalDependency(dependency);
}

bool KoDbImpAssocAction::isExternalDependency(const KoDbAssocDependency* dependency) const
{
    if (!dependency || dependency->dependentOnObject().isNull())
        return true;
    if (dependency->dependentOnObject() == objectId())
        return false;
    KoDbSmartObjectPointer<KoDbAssocActionBody> body;
    bool answer = true;
    if (openBody(*this, body) && body->isExternalDependencyOverride(dependency, answer) == Tarn::eOk)
        return answer;
    return true;
}

bool KoDbAssocAction::isRelevantDependencyChange(const KoDbAssocDependency* dependency) const
{
    return impOf(this)->isRelevantDependencyChange(dependency);
}

bool KoDbImpAssocAction::isRelevantDependencyChange(const KoDbAssocDependency* dependency) const
{
    KoDbSmartObjectPointer<KoDbAssocActionBody> body;
    bool answer = true;
    if (openBody(*this, body) && body->isRelevantDependencyChangeOverride(dependency, answer) == Tarn::eOk)
        return answer;
    return true;
}

bool KoDbAssocAction::hasDependencyCachedValue(const KoDbAssocDependency* dependency) const
{
    return impOf(this)->hasDependencyCachedValue(dependency);
}

bool KoDbImpAssocAction::hasDependencyCachedValue(const KoDbAssocDependency* dependency) const
{
    KoDbSmartObjectPointer<KoDbAssocActionBody> body;
    bool answer = false;
    if (openBody(*this, body) && body->hasDependencyCachedValueOverride(dependency, answer) == Tarn::eOk)
        return answer;
    return false;
}

bool KoDbAssocAction::areDependenciesOnTheSameThing(const KoDbAssocDependency* first,
                                                    const KoDbAssocDependency* second) const
{
    return impOf(this)->areDependenciesOnTheSameThing(first, second);
}

bool KoDbImpAssocAction::areDependenciesOnTheSameThing(const KoDbAssocDependency* first,
                                                       const KoDbAssocDependency* second) const
{
    if (actionBody.isNull())
        return true;
    KoDbSmartObjectPointer<KoDbAssocActionBody> body;
    if (!openBody(*this, body))
        return false;
    bool answer = true;
    if (body->areDependenciesOnTheSameThingOverride(first, second, answer) == Tarn::eOk)
        return answer;
    return true;
}

bool KoDbAssocAction::areDependenciesEqual(const KoDbAssocDependency* first, const KoDbAssocDependency* second) const
{
    return impOf(this)->areDependenciesEqual(first, second);
}

bool KoDbImpAssocAction::areDependenciesEqual(const KoDbAssocDependency* first, const KoDbAssocDependency* second) const
{
    if (actionBody.isNull())
        return true;
    KoDbSmartObjectPointer<KoDbAssocActionBody> body;
    if (!openBody(*this, body))
        return false;
    bool answer = true;
    if (body->areDependenciesEqualOverride(first, second, answer) == Tarn::eOk)
        return answer;
    return true;
}

Tarn::ErrorStatus KoDbAssocAction::evaluateDependency(KoDbAssocDependency* dependency)
{
    return impOf(this)->evaluateDependency(dependency);
}

Tarn::ErrorStatus KoDbImpAssocAction::evaluateDependency(KoDbAssocDependency* dependency)
{
    if (!dependency)
        return Tarn::eNullObjectPointer;
    if (!actionBody.isNull()) {
        KoDbSmartObjectPointer<KoDbAssocActionBody> body(actionBody, KoDb::kForWrite);
        if (body.status() == Tarn::eOk && body->evaluateDependencyOverride(dependency) == Tarn::eOk)
            return Tarn::eOk;
    }
    return dependency->setStatus(kAssocStatusUpToDate, false);
}

Tarn::ErrorStatus KoDbAssocAction::evaluateDependencies()
{
    assertReadEnabled();
    KoArray<KoDbObjectId> ids;
    if (const Tarn::ErrorStatus status = getDependencies(true, true, ids); status != Tarn::eOk) {
        if (KoDbAssocEvaluationCallback* callback = currentEvaluationCallback())
            callback->setEvaluationErrorStatus(this, status, KoDbObjectId::kNull, nullptr, nullptr);
        return status;
    }
    Tarn::ErrorStatus result = Tarn::eOk;
    for (const KoDbObjectId id : ids) {
        {
            KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead, true);
            if (dependency.status() != Tarn::eOk) {
                result = dependency.status();
                continue;
            }
            if (dependency->owningAction() != objectId())
                continue;
            if (dependency->isErased()) {
                result = Tarn::eWasErased;
                continue;
            }
            if (!kodbAssocNeedsEvaluation(dependency->status()))
                continue;
        }
        KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForWrite);
        if (dependency.status() != Tarn::eOk) {
            result = dependency.status();
            continue;
        }
        dependency->evaluate();
    }
    return result;
}

Tarn::ErrorStatus KoDbAssocAction::ownedDependencyStatusChanged(KoDbAssocDependency* dependency,
                                                                KoDbAssocStatus previousStatus)
{
    return impOf(this)->ownedDependencyStatusChanged(dependency, previousStatus);
}

Tarn::ErrorStatus KoDbImpAssocAction::ownedDependencyStatusChanged(KoDbAssocDependency* dependency,
                                                                   KoDbAssocStatus previousStatus)
{
    if (!dependency || kodbAssocIsErasedOrInactive(status))
        return Tarn::eOk;
    const KoDbAssocStatus now = dependency->status();
    if (now == previousStatus)
        return Tarn::eOk;
    Tarn::ErrorStatus result = Tarn::eOk;
    if (kodbAssocNeedsEvaluation(now))
        result = action()->setStatus(now, true, false);
    else if (kodbAssocIsErasedOrInactive(now) && evaluationDepth(database()) == 0)
        result = action()->setStatus(kAssocStatusChanged, true, false);
    if (result != Tarn::eOk)
        return result;
    if (!actionBody.isNull()) {
        KoDbSmartObjectPointer<KoDbAssocActionBody> body(actionBody, KoDb::kForWrite);
        if (body.status() == Tarn::eOk)
            (void)body->ownedDependencyStatusChangedOverride(dependency, previousStatus);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocAction::dependentObjectCloned(const KoDbAssocDependency* dependency,
                                                         const KoDbObject* object, const KoDbObject* clone)
{
    return impOf(this)->dependentObjectCloned(dependency, object, clone);
}

Tarn::ErrorStatus KoDbImpAssocAction::dependentObjectCloned(const KoDbAssocDependency* dependency,
                                                            const KoDbObject* object, const KoDbObject* clone)
{
    if (actionBody.isNull())
        return Tarn::eOk;
    KoDbSmartObjectPointer<KoDbAssocActionBody> body(actionBody, KoDb::kForWrite);
    if (body.status() != Tarn::eOk)
        return body.status();
    const Tarn::ErrorStatus status = body->dependentObjectClonedOverride(dependency, object, clone);
    return status == Tarn::eNotImplementedYet ? Tarn::eOk : status;
}

Tarn::ErrorStatus KoDbAssocAction::getActionsDependentOnObject(const KoDbObject* object, bool readDependenciesWanted,
                                                               bool writeDependenciesWanted,
                                                               KoArray<KoDbObjectId>& actionIds)
{
    actionIds.removeAll();
    KoArray<KoDbObjectId> ids;
    if (const Tarn::ErrorStatus status =
            KoDbAssocDependency::getDependenciesOnObject(object, readDependenciesWanted, writeDependenciesWanted, ids);
        status != Tarn::eOk)
        return status;
    for (const KoDbObjectId id : ids) {
        KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead);
        if (dependency.status() != Tarn::eOk || kodbAssocIsErasedOrInactive(dependency->status()))
            continue;
        const KoDbObjectId owner = dependency->owningAction();
        if (!owner.isNull() && !actionIds.contains(owner) && actionIds.append(owner) < 0) {
            actionIds.removeAll();
            return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}

// Equality

bool KoDbAssocAction::isEqualTo(const KoDbAssocAction* other) const
{
    assertReadEnabled();
    return impOf(this)->isEqualTo(other);
}

bool KoDbImpAssocAction::isEqualTo(const KoDbAssocAction* other) const
{
    if (other == action())
        return true;
    if (!other)
        return false;
    const KoDbImpAssocAction* theirs = impOf(other);
    if (theirs->actionIndex != actionIndex || theirs->dependencies.size() != dependencies.size())
        return false;
    for (std::size_t i = 0; i < dependencies.size(); ++i) {
        KoDbSmartObjectPointer<KoDbAssocDependency> mine(dependencies[i], KoDb::kForRead);
        KoDbSmartObjectPointer<KoDbAssocDependency> their(theirs->dependencies[i], KoDb::kForRead);
        if (mine.status() != Tarn::eOk || their.status() != Tarn::eOk || !mine->isEqualTo(their.object()))
            return false;
    }
    if (actionBody.isNull() && theirs->actionBody.isNull())
        return true;
    if (actionBody.isNull() || theirs->actionBody.isNull())
        return false;
    KoDbSmartObjectPointer<KoDbAssocActionBody> body(actionBody, KoDb::kForRead);
    KoDbSmartObjectPointer<KoDbAssocActionBody> theirBody(theirs->actionBody, KoDb::kForRead);
    if (body.status() != Tarn::eOk || theirBody.status() != Tarn::eOk || body->isA() != theirBody->isA())
        return false;
    bool answer = true;
    if (body->isEqualToOverride(other, answer) == Tarn::eOk)
        return answer;
    return true;
}

bool KoDbAssocAction::isActionEvaluationInProgress() const
{
    return evaluationDepth(database()) > 0;
}

KoDbAssocEvaluationCallback* KoDbAssocAction::currentEvaluationCallback() const
{
    return currentCallback(database());
}
