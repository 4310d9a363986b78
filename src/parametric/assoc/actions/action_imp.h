/*
 * Holds the data behind the public action and network objects, which reach it through impOf() and
 * pass their calls on to its virtual methods. A network is an action with a list of further
 * actions, so it shares the status, the dependencies and the filing of an action and overrides
 * what differs. Ids and ownership flags are kept in separate lists that must change together.
 * Changes that can be undone write a partial-undo record, which applyPartialUndo later plays back.
 */
#pragma once

// The state of associative actions and networks, shared by the files of their topics.

#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/parametric/assoc/assoc_network.h>

#include "database/objects/object_imp.h"

#include <cstdint>
#include <vector>

// The fields are public and the files of the topic work on them directly, so the rules between
// them are kept by the code that changes them and not by this class.
class KoDbImpAssocAction : public KoDbImpObject
{
public:
    /// The steps of an action's partial-undo records; the values reach undo files.
    enum UndoStep : std::int16_t {
        // A step that is already in use must keep its number, and a new one needs a case in
        // applyPartialUndo, which refuses steps it does not know.
        kUndoStatus = 0,
        kUndoActionIndex = 1,
        kUndoMaxDependencyIndex = 2,
        kUndoOwningNetwork = 3,
        kUndoOwner = 4,
        // The record holds the position of the entry; that of kUndoRemoveDependency also holds the
        // id and the flag, which are needed to put the entry back.
        kUndoAppendDependency = 5,
        kUndoRemoveDependency = 6,
    };

    explicit KoDbImpAssocAction(KoDbAssocAction* owner) : KoDbImpObject(owner) {}
    ~KoDbImpAssocAction() override;

    // The cast holds because the constructor accepts nothing but an action as the owner.
    KoDbAssocAction* action() const { return static_cast<KoDbAssocAction*>(publicObject()); }

    virtual Tarn::ErrorStatus setStatus(KoDbAssocStatus newStatus, bool notifyOwningNetwork, bool setInOwnedActions);
    virtual Tarn::ErrorStatus setOwningNetwork(KoDbObjectId networkId, bool alsoSetAsDatabaseOwner);
    virtual Tarn::ErrorStatus getDependencies(bool readWanted, bool writeWanted, KoArray<KoDbObjectId>& ids) const;
    virtual Tarn::ErrorStatus addDependency(KoDbObjectId dependencyId, bool setThisActionAsOwningAction);
    virtual Tarn::ErrorStatus removeDependency(KoDbObjectId dependencyId, bool alsoEraseIt);
    virtual Tarn::ErrorStatus removeAllDependencies(bool alsoEraseThem);
    virtual Tarn::ErrorStatus getDependentObjects(bool readWanted, bool writeWanted,
                                                  KoArray<KoDbObjectId>& objectIds) const;
    virtual bool isOwnedDependency(const KoDbAssocDependency* dependency) const;
    // Overridden by networks, so the walks over the chains pass over different dependencies for a
    // network than for a plain action.
    virtual bool isExternalDependency(const KoDbAssocDependency* dependency) const;
    virtual bool isRelevantDependencyChange(const KoDbAssocDependency* dependency) const;
    virtual bool hasDependencyCachedValue(const KoDbAssocDependency* dependency) const;
    virtual bool areDependenciesOnTheSameThing(const KoDbAssocDependency* first,
                                               const KoDbAssocDependency* second) const;
    virtual bool areDependenciesEqual(const KoDbAssocDependency* first, const KoDbAssocDependency* second) const;
    virtual Tarn::ErrorStatus evaluateDependency(KoDbAssocDependency* dependency);
    virtual Tarn::ErrorStatus ownedDependencyStatusChanged(KoDbAssocDependency* dependency,
                                                           KoDbAssocStatus previousStatus);
    virtual KoDbAssocEvaluationPriority evaluationPriority() const;
    virtual void getDependentActionsToEvaluate(KoDbActionsToEvaluateCallback* callback) const;
    /// The work of an evaluation: the body's for a plain action, the loop for a network.
    virtual void evaluateStep(KoDbAssocEvaluationCallback* callback);
    virtual Tarn::ErrorStatus dependentObjectCloned(const KoDbAssocDependency* dependency, const KoDbObject* object,
                                                    const KoDbObject* clone);
    virtual bool isEqualTo(const KoDbAssocAction* other) const;
    // Empties the array first, then fills it with actions downstream of this one and networks
    // above them; an id may occur more than once.
    virtual Tarn::ErrorStatus collectDependentActions(KoArray<KoDbObjectId>& actionIds);

    // Outside undo, restoring an erased action is refused.
    virtual Tarn::ErrorStatus subErase(bool erasing);
    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    virtual Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass);

    /// Writes the head of a partial-undo record of the action's class; null when nothing is recorded.
    KoDbZsfFiler* startUndo(UndoStep step) const;
    Tarn::ErrorStatus setActionIndex(std::uint32_t index);
    Tarn::ErrorStatus setMaxDependencyIndex(std::uint32_t index);
    int dependencyPosition(KoDbObjectId dependencyId) const;

    // A new action starts as changed and not as up to date.
    KoDbAssocStatus status = kAssocStatusChanged;
    // Filed as a soft pointer: the action refers to its network here but does not own it. Null
    // when it belongs to none.
    KoDbObjectId owningNetwork;
    // Filed as a hard ownership id and erased with the action. May be null, and evaluateStep then
    // does nothing.
    KoDbObjectId actionBody;
    std::vector<KoDbObjectId> dependencies;
    // Entry i tells whether the action owns dependencies[i], and so how the id is filed. Both
    // lists must have the same length and be changed at the same positions.
    std::vector<bool> ownedFlags;
    std::uint32_t actionIndex = 0;
    std::uint32_t maxDependencyIndex = 0;
};

class KoDbImpAssocNetwork : public KoDbImpAssocAction
{
public:
    // These numbers overlap with those of UndoStep: 1 is kUndoAppendAction here and
    // kUndoActionIndex there. The class of the record must therefore be known before its step can
    // be read.
    enum NetworkUndoStep : std::int16_t {
        kUndoMaxActionIndex = 0,
        kUndoAppendAction = 1,
        kUndoRemoveAction = 2,
        kUndoAppendToEvaluate = 3,
        kUndoRemoveFromEvaluate = 4,
    };

    explicit KoDbImpAssocNetwork(KoDbAssocNetwork* owner) : KoDbImpAssocAction(owner) {}
    ~KoDbImpAssocNetwork() override;

    KoDbAssocNetwork* network() const { return static_cast<KoDbAssocNetwork*>(publicObject()); }

    virtual Tarn::ErrorStatus addAction(KoDbObjectId actionId, bool owned);
    virtual Tarn::ErrorStatus removeAction(KoDbObjectId actionId, bool alsoEraseIt);
    virtual Tarn::ErrorStatus addActions(const KoArray<KoDbObjectId>& actionIds, bool owned);
    virtual Tarn::ErrorStatus removeAllActions(bool alsoEraseThem);
    virtual Tarn::ErrorStatus ownedActionStatusChanged(KoDbAssocAction* ownedAction, KoDbAssocStatus previousStatus);
    virtual void collectActionsToEvaluate();

    Tarn::ErrorStatus setStatus(KoDbAssocStatus newStatus, bool notifyOwningNetwork, bool setInOwnedActions) override;
    bool isExternalDependency(const KoDbAssocDependency* dependency) const override;
    // Replaces the work of a body within the same evaluate(), which still handles the callback,
    // the depth limit and the final status.
    void evaluateStep(KoDbAssocEvaluationCallback* callback) override;
    bool isEqualTo(const KoDbAssocAction* other) const override;
    Tarn::ErrorStatus subErase(bool erasing) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

    KoDbZsfFiler* startNetworkUndo(NetworkUndoStep step) const;
    void appendToEvaluate(KoDbObjectId actionId);
    void removeFromEvaluate(KoDbObjectId actionId);

    /// Parallel arrays of the actions.
    KoArray<KoDbObjectId> actions;
    std::vector<bool> ownedActionFlags;
    KoArray<KoDbObjectId> actionsToEvaluate;
    std::uint32_t maxActionIndex = 0;
};

namespace kodb::assoc {

// The object is const but the state returned is not, so a caller can change it through this
// pointer. Given a network as an action, the virtual calls still reach the network's overrides.
inline KoDbImpAssocAction* impOf(const KoDbAssocAction* action)
{
    return static_cast<KoDbImpAssocAction*>(action->imp());
}

// Chosen by the static type of the argument; a network held as a KoDbAssocAction pointer gets the
// overload above and does not see the lists of actions.
inline KoDbImpAssocNetwork* impOf(const KoDbAssocNetwork* network)
{
    return static_cast<KoDbImpAssocNetwork*>(network->imp());
}

} // namespace kodb::assoc
