// The base of action bodies: the defaults that leave an action to its own behaviour, and the parent action
// opened on the body's behalf.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/parametric/assoc/assoc_action_body.h>
#include <kodb/runtime/classes/rx_registration.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAssocActionBody, KoDbObject)

KoDbAssocActionBody::KoDbAssocActionBody() = default;

KoDbAssocActionBody::~KoDbAssocActionBody() = default;

Tarn::ErrorStatus KoDbAssocActionBody::removeAllDependenciesOverride(bool /*alsoEraseThem*/)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::isOwnedDependencyOverride(const KoDbAssocDependency*, bool&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::isExternalDependencyOverride(const KoDbAssocDependency*, bool&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::hasDependencyCachedValueOverride(const KoDbAssocDependency*, bool&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::isRelevantDependencyChangeOverride(const KoDbAssocDependency*, bool&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::areDependenciesOnTheSameThingOverride(const KoDbAssocDependency*,
                                                                             const KoDbAssocDependency*, bool&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::areDependenciesEqualOverride(const KoDbAssocDependency*,
                                                                    const KoDbAssocDependency*, bool&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::evaluateDependencyOverride(KoDbAssocDependency*)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::dependentObjectClonedOverride(const KoDbAssocDependency*, const KoDbObject*,
                                                                     const KoDbObject*)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::ownedDependencyStatusChangedOverride(KoDbAssocDependency*, KoDbAssocStatus)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::isEqualToOverride(const KoDbAssocAction*, bool&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::evaluationPriorityOverride(KoDbAssocEvaluationPriority&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::getDependentActionsToEvaluateOverride(KoDbActionsToEvaluateCallback*) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::getDependenciesOverride(bool, bool, KoArray<KoDbObjectId>&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocActionBody::getDependentObjectsOverride(bool, bool, KoArray<KoDbObjectId>&) const
{
    return Tarn::eNotImplementedYet;
}

// The parent action

KoDbObjectId KoDbAssocActionBody::parentAction() const
{
    return ownerId();
}

KoDbAssocStatus KoDbAssocActionBody::status() const
{
    KoDbSmartObjectPointer<KoDbAssocAction> action(parentAction(), KoDb::kForRead);
    return action.status() == Tarn::eOk ? action->status() : kAssocStatusUpToDate;
}

Tarn::ErrorStatus KoDbAssocActionBody::setStatus(KoDbAssocStatus newStatus, bool notifyOwningNetwork,
                                                 bool setInOwnedActions)
{
    KoDbSmartObjectPointer<KoDbAssocAction> action(parentAction(), KoDb::kForWrite);
    if (action.status() != Tarn::eOk)
        return action.status();
    return action->setStatus(newStatus, notifyOwningNetwork, setInOwnedActions);
}

KoDbObjectId KoDbAssocActionBody::owningNetwork() const
{
    KoDbSmartObjectPointer<KoDbAssocAction> action(parentAction(), KoDb::kForRead);
    return action.status() == Tarn::eOk ? action->owningNetwork() : KoDbObjectId::kNull;
}

Tarn::ErrorStatus KoDbAssocActionBody::getDependencies(bool readDependenciesWanted, bool writeDependenciesWanted,
                                                       KoArray<KoDbObjectId>& dependencyIds) const
{
    dependencyIds.removeAll();
    KoDbSmartObjectPointer<KoDbAssocAction> action(parentAction(), KoDb::kForRead);
    if (action.status() != Tarn::eOk)
        return action.status();
    return action->getDependencies(readDependenciesWanted, writeDependenciesWanted, dependencyIds);
}

Tarn::ErrorStatus KoDbAssocActionBody::addDependency(KoDbObjectId dependencyId, bool setThisActionAsOwningAction)
{
    KoDbSmartObjectPointer<KoDbAssocAction> action(parentAction(), KoDb::kForWrite);
    if (action.status() != Tarn::eOk)
        return action.status();
    return action->addDependency(dependencyId, setThisActionAsOwningAction);
}

Tarn::ErrorStatus KoDbAssocActionBody::removeDependency(KoDbObjectId dependencyId, bool alsoEraseIt)
{
    KoDbSmartObjectPointer<KoDbAssocAction> action(parentAction(), KoDb::kForWrite);
    if (action.status() != Tarn::eOk)
        return action.status();
    return action->removeDependency(dependencyId, alsoEraseIt);
}

Tarn::ErrorStatus KoDbAssocActionBody::removeAllDependencies(bool alsoEraseThem)
{
    KoDbSmartObjectPointer<KoDbAssocAction> action(parentAction(), KoDb::kForWrite);
    if (action.status() != Tarn::eOk)
        return action.status();
    return action->removeAllDependencies(alsoEraseThem);
}

Tarn::ErrorStatus KoDbAssocActionBody::evaluateDependencies()
{
    KoDbSmartObjectPointer<KoDbAssocAction> action(parentAction(), KoDb::kForWrite);
    if (action.status() != Tarn::eOk)
        return action.status();
    return action->evaluateDependencies();
}

bool KoDbAssocActionBody::isActionEvaluationInProgress() const
{
    KoDbSmartObjectPointer<KoDbAssocAction> action(parentAction(), KoDb::kForRead);
    return action.status() == Tarn::eOk && action->isActionEvaluationInProgress();
}

KoDbAssocEvaluationCallback* KoDbAssocActionBody::currentEvaluationCallback() const
{
    KoDbSmartObjectPointer<KoDbAssocAction> action(parentAction(), KoDb::kForRead);
    return action.status() == Tarn::eOk ? action->currentEvaluationCallback() : nullptr;
}
