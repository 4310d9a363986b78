#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/parametric/assoc/assoc_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

#include <cstdint>

class KoDbActionsToEvaluateCallback;
class KoDbAssocDependency;
class KoDbAssocEvaluationCallback;
class KoDbImpAssocAction;

/// A database object that depends on other objects through associative dependencies that it owns or refers to,
/// keeps an evaluation status, and when evaluated runs the behaviour of its action body, a separate object that it
/// owns. A new action is kAssocStatusChanged. A status that asks for evaluation is never replaced by a weaker one.
/// Every change is recorded for undo as a small record of its own.
class KODB_API KoDbAssocAction : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbAssocAction);

public:
    /// Registers the class as rxInit() does, with the callback that names its application in proxy data.
    static void rxInit(KoRxAppNameCallback callback);
    /// kKoDbAssocCreateImpObject makes the action's own implementation; a derived class that makes its own
    /// passes it through the protected constructor.
    explicit KoDbAssocAction(KoDbAssocCreateImpObject createImpObject = kKoDbAssocCreateImpObject);
    ~KoDbAssocAction() override;

    KoDbAssocStatus status() const;
    /// Sets the status, unless it asks for a weaker or equal evaluation than the current one (eOk, unchanged).
    /// With `notifyOwningNetwork` the owning network hears of it (its result is the result); networks pass the
    /// status on to their actions with `setInOwnedActions`.
    Tarn::ErrorStatus setStatus(KoDbAssocStatus newStatus, bool notifyOwningNetwork = true,
                                bool setInOwnedActions = false);
    KoDbObjectId owningNetwork() const;
    /// Stores the network; with `alsoSetAsDatabaseOwner` it also becomes the action's owner.
    Tarn::ErrorStatus setOwningNetwork(KoDbObjectId networkId, bool alsoSetAsDatabaseOwner);
    KoDbObjectId actionBody() const;
    /// The old body loses its owner, the new one gets this action as owner (the result of that open).
    Tarn::ErrorStatus setActionBody(KoDbObjectId actionBodyId);
    /// The index that the owning network gave the action.
    std::uint32_t actionIndex() const;
    Tarn::ErrorStatus setActionIndex(std::uint32_t index);
    /// The last index that the action gave one of its dependencies.
    std::uint32_t maxDependencyIndex() const;
    Tarn::ErrorStatus setMaxDependencyIndex(std::uint32_t index);

    /// The listed dependencies: all with both flags, else those that are read (write) dependencies.
    Tarn::ErrorStatus getDependencies(bool readDependenciesWanted, bool writeDependenciesWanted,
                                      KoArray<KoDbObjectId>& dependencyIds) const;
    /// Lists a dependency (once). With `setThisActionAsOwningAction` a dependency without owning action gets this
    /// one and the next index; one owned by another action gives eInvalidInput. eNullObjectId for a null id.
    Tarn::ErrorStatus addDependency(KoDbObjectId dependencyId, bool setThisActionAsOwningAction = true);
    /// Takes a dependency off the list, clears its owning action when it was this one and erases it if asked.
    Tarn::ErrorStatus removeDependency(KoDbObjectId dependencyId, bool alsoEraseIt);
    /// Takes every dependency off; owned ones are erased when asked, else they lose their owning action.
    Tarn::ErrorStatus removeAllDependencies(bool alsoEraseThem);
    /// The objects that the dependencies depend on, each once, erased and inactive dependencies skipped.
    Tarn::ErrorStatus getDependentObjects(bool readDependenciesWanted, bool writeDependenciesWanted,
                                          KoArray<KoDbObjectId>& objectIds) const;
    bool isOwnedDependency(const KoDbAssocDependency* dependency) const;
    bool isExternalDependency(const KoDbAssocDependency* dependency) const;
    bool isRelevantDependencyChange(const KoDbAssocDependency* dependency) const;
    bool hasDependencyCachedValue(const KoDbAssocDependency* dependency) const;
    bool areDependenciesOnTheSameThing(const KoDbAssocDependency* first, const KoDbAssocDependency* second) const;
    bool areDependenciesEqual(const KoDbAssocDependency* first, const KoDbAssocDependency* second) const;
    /// The body evaluates the dependency; without a body that does, the dependency becomes up to date.
    Tarn::ErrorStatus evaluateDependency(KoDbAssocDependency* dependency);
    /// Evaluates each owned dependency that asks for it. eWasErased when one is erased; a failed open is the
    /// result; the walk goes on.
    Tarn::ErrorStatus evaluateDependencies();
    /// Told by an owned dependency that its status changed.
    Tarn::ErrorStatus ownedDependencyStatusChanged(KoDbAssocDependency* dependency, KoDbAssocStatus previousStatus);
    Tarn::ErrorStatus dependentObjectCloned(const KoDbAssocDependency* dependency, const KoDbObject* object,
                                            const KoDbObject* clone);

    /// Above 0: ready (the evaluation level plus 1000, or the body's value); -1000 while another action that it
    /// waits for needs evaluation; 0 when something could not be opened.
    KoDbAssocEvaluationPriority evaluationPriority() const;
    /// Tells the callback of the dependencies downstream of this action that must be evaluated with it.
    void getDependentActionsToEvaluate(KoDbActionsToEvaluateCallback* callback) const;
    /// The actions (and their networks) that depend on what this action writes; an id may come more than once.
    Tarn::ErrorStatus collectDependentActions(KoArray<KoDbObjectId>& actionIds);
    /// Evaluates the action when the host allows it and its status asks for it; nothing without a callback.
    void evaluate(KoDbAssocEvaluationCallback* callback);
    /// Another action of equal index, equal dependencies and an equal body.
    bool isEqualTo(const KoDbAssocAction* other) const;
    using KoDbObject::isEqualTo;

    /// Whether an action evaluation runs in the action's database, and the callback of the innermost one.
    bool isActionEvaluationInProgress() const;
    KoDbAssocEvaluationCallback* currentEvaluationCallback() const;

    /// The owning actions of the dependencies on an object, each once; erased and inactive ones skipped.
    static Tarn::ErrorStatus getActionsDependentOnObject(const KoDbObject* object, bool readDependenciesWanted,
                                                         bool writeDependenciesWanted,
                                                         KoArray<KoDbObjectId>& actionIds);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

protected:
    /// For derived classes that bring their own implementation.
    explicit KoDbAssocAction(KoDbImpAssocAction* imp);
    /// Nothing while open for undo; unerasing gives eCannotBeErasedByCaller; erasing erases the body, the owned
    /// dependencies and takes the action out of its network.
    Tarn::ErrorStatus subErase(bool erasing) override;
};
