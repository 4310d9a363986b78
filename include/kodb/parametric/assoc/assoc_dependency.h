#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/parametric/assoc/assoc_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbAssocEvaluationCallback;
class KoDbImpAssocDependency;

/// How an associative action depends on one object: it reads it, writes it or both. The dependency is owned by its
/// action, attached to the object as a persistent reactor, and kept in the object's chain of dependencies, sorted
/// by priority. A change of the object marks the dependency, its action and their networks for evaluation. Its
/// behaviour goes to its dependency body when it has one, else to its owning action, else to fixed defaults.
class KODB_API KoDbAssocDependency : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbAssocDependency);

public:
    /// Registers the class as rxInit() does, with the callback that names its application in proxy data.
    static void rxInit(KoRxAppNameCallback callback);
    explicit KoDbAssocDependency(KoDbAssocCreateImpObject createImpObject = kKoDbAssocCreateImpObject);
    ~KoDbAssocDependency() override;

    KoDbAssocStatus status() const;
    bool isReadDependency() const;
    bool isWriteDependency() const;
    bool isObjectStateDependent() const;
    bool isDelegatingToOwningAction() const;
    std::int32_t priority() const;
    KoDbObjectId dependentOnObject() const;
    KoDbObjectId prevDependencyOnObject() const;
    KoDbObjectId nextDependencyOnObject() const;
    KoDbObjectId dependencyBody() const;
    KoDbObjectId owningAction() const;
    bool isAttachedToObject() const;
    /// The sequence number that the owning action gave the dependency.
    std::uint32_t index() const;
    void setIndex(std::uint32_t index);

    void setIsReadDependency(bool yesNo);
    void setIsWriteDependency(bool yesNo);
    void setIsObjectStateDependent(bool yesNo);
    void setIsDelegatingToOwningAction(bool yesNo);
    void setPriority(std::int32_t priority);
    /// Stores the id alone; attachToObject and detachFromObject keep the chain.
    void setDependentOnObject(KoDbObjectId objectId);

    /// As an action's status: a need of evaluation is only ever raised. With `notifyOwningAction` the action
    /// hears of it and its result is the result.
    Tarn::ErrorStatus setStatus(KoDbAssocStatus newStatus, bool notifyOwningAction = true);
    Tarn::ErrorStatus setOwningAction(KoDbObjectId actionId);
    /// The old body loses its owner; the new one gets this dependency.
    Tarn::ErrorStatus setDependencyBody(KoDbObjectId dependencyBodyId);
    /// Puts the dependency into the object's chain at its priority (after those of equal priority) and onto the
    /// object's persistent reactors. eInvalidInput when attached or for a null id; eVetoed when the object's
    /// class refuses dependencies; eOutOfMemory, or the status of the object's open, when the object cannot take it
    /// as a reactor, with the dependency unattached and the chain as it was.
    Tarn::ErrorStatus attachToObject(KoDbObjectId objectId);
    Tarn::ErrorStatus detachFromObject();
    /// Asks the body to write what the action computed into the object.
    Tarn::ErrorStatus updateDependentOnObject();
    /// Evaluates the dependency when its status asks for it and the change is relevant; it ends up to date unless
    /// the evaluation set another status.
    void evaluate();

    bool hasCachedValue() const;
    bool isRelevantChange() const;
    bool isDependentOnTheSameThingAs(const KoDbAssocDependency* other) const;
    bool isEqualTo(const KoDbAssocDependency* other) const;
    using KoDbObject::isEqualTo;

    bool isActionEvaluationInProgress() const;
    KoDbAssocEvaluationCallback* currentEvaluationCallback() const;

    /// The head of the object's chain, or null. eInvalidInput for a null object or a chain that does not end.
    static Tarn::ErrorStatus getFirstDependencyOnObject(const KoDbObject* object, KoDbObjectId& firstDependencyId);
    /// The read and/or write dependencies of the object's chain in chain order, erased and inactive ones skipped.
    /// eInvalidInput for a chain that does not end, eOutOfMemory when the list cannot grow, the open's status for a
    /// link that does not open; each leaves it empty.
    static Tarn::ErrorStatus getDependenciesOnObject(const KoDbObject* object, bool readDependenciesWanted,
                                                     bool writeDependenciesWanted,
                                                     KoArray<KoDbObjectId>& dependencyIds);
    /// Gives every dependency on the object the status, unless an evaluation runs.
    static Tarn::ErrorStatus notifyDependenciesOnObject(const KoDbObject* object, KoDbAssocStatus status);

    // Notifications of the object depended on; ignored during undo and while an evaluation runs.
    void erased(const KoDbObject* object, bool erasing = true) override;
    void modified(const KoDbObject* object) override;
    void copied(const KoDbObject* object, const KoDbObject* newObject) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

protected:
    explicit KoDbAssocDependency(KoDbImpAssocDependency* imp);
    /// Nothing while open for undo; unerasing gives eCannotBeErasedByCaller; erasing erases the body, takes the
    /// dependency off its action and detaches it.
    Tarn::ErrorStatus subErase(bool erasing) override;

private:
    friend class KoDbImpAssocDependency;
    void setPrevDependencyOnObject(KoDbObjectId id);
    void setNextDependencyOnObject(KoDbObjectId id);
};

/// Attached to an object class, decides whether objects of it take dependencies. The base refuses.
class KODB_API KoDbAssocDependencyPE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbAssocDependencyPE);

public:
    KoDbAssocDependencyPE() = default;
    ~KoDbAssocDependencyPE() override;

    virtual bool allowsDependencies(const KoDbObject* object, bool isWriteDependency) const;
};
