#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/parametric/assoc/assoc_status.h>
#include <kodb/platform/export.h>

class KoDbActionsToEvaluateCallback;
class KoDbAssocAction;
class KoDbAssocDependency;
class KoDbAssocEvaluationCallback;

/// The behaviour of an associative action, owned by it (its owner is the action). Derived classes override what
/// they need: each override that answers eNotImplementedYet, as the base does, leaves the action to its default.
/// evaluateOverride is called when the action evaluates.
class KODB_API KoDbAssocActionBody : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbAssocActionBody);

public:
    KoDbAssocActionBody();
    ~KoDbAssocActionBody() override;

    virtual Tarn::ErrorStatus removeAllDependenciesOverride(bool alsoEraseThem);
    virtual Tarn::ErrorStatus isOwnedDependencyOverride(const KoDbAssocDependency* dependency, bool& isOwned) const;
    virtual Tarn::ErrorStatus isExternalDependencyOverride(const KoDbAssocDependency* dependency,
                                                           bool& isExternal) const;
    virtual Tarn::ErrorStatus hasDependencyCachedValueOverride(const KoDbAssocDependency* dependency,
                                                               bool& hasCachedValue) const;
    virtual Tarn::ErrorStatus isRelevantDependencyChangeOverride(const KoDbAssocDependency* dependency,
                                                                 bool& isRelevant) const;
    virtual Tarn::ErrorStatus areDependenciesOnTheSameThingOverride(const KoDbAssocDependency* first,
                                                                    const KoDbAssocDependency* second,
                                                                    bool& isSameThing) const;
    virtual Tarn::ErrorStatus areDependenciesEqualOverride(const KoDbAssocDependency* first,
                                                           const KoDbAssocDependency* second, bool& isEqual) const;
    virtual Tarn::ErrorStatus evaluateDependencyOverride(KoDbAssocDependency* dependency);
    virtual Tarn::ErrorStatus dependentObjectClonedOverride(const KoDbAssocDependency* dependency,
                                                            const KoDbObject* object, const KoDbObject* clone);
    virtual Tarn::ErrorStatus ownedDependencyStatusChangedOverride(KoDbAssocDependency* dependency,
                                                                   KoDbAssocStatus previousStatus);
    virtual Tarn::ErrorStatus isEqualToOverride(const KoDbAssocAction* otherAction, bool& isEqual) const;
    virtual Tarn::ErrorStatus evaluationPriorityOverride(KoDbAssocEvaluationPriority& priority) const;
    virtual Tarn::ErrorStatus getDependentActionsToEvaluateOverride(KoDbActionsToEvaluateCallback* callback) const;
    /// The behaviour proper: reads the dependencies, does the work and sets the action's status. A status that
    /// still asks for evaluation afterwards is made up to date by the action.
    virtual void evaluateOverride() = 0;

    // The parent action, opened and asked on the body's behalf.

    KoDbObjectId parentAction() const;
    /// kAssocStatusUpToDate when the action cannot be opened.
    KoDbAssocStatus status() const;
    /// The open's status when the action cannot be opened for write.
    Tarn::ErrorStatus setStatus(KoDbAssocStatus newStatus, bool notifyOwningNetwork = true,
                                bool setInOwnedActions = false);
    /// Null when the action cannot be opened.
    KoDbObjectId owningNetwork() const;
    Tarn::ErrorStatus getDependencies(bool readDependenciesWanted, bool writeDependenciesWanted,
                                      KoArray<KoDbObjectId>& dependencyIds) const;
    Tarn::ErrorStatus addDependency(KoDbObjectId dependencyId, bool setThisActionAsOwningAction = true);
    Tarn::ErrorStatus removeDependency(KoDbObjectId dependencyId, bool alsoEraseIt);
    Tarn::ErrorStatus removeAllDependencies(bool alsoEraseThem);
    Tarn::ErrorStatus evaluateDependencies();
    bool isActionEvaluationInProgress() const;
    KoDbAssocEvaluationCallback* currentEvaluationCallback() const;

    /// Not implemented by the base; left for bodies that list dependencies of their own.
    Tarn::ErrorStatus getDependenciesOverride(bool readDependenciesWanted, bool writeDependenciesWanted,
                                              KoArray<KoDbObjectId>& dependencyIds) const;
    Tarn::ErrorStatus getDependentObjectsOverride(bool readDependenciesWanted, bool writeDependenciesWanted,
                                                  KoArray<KoDbObjectId>& objectIds) const;
};
