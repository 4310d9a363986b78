#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/parametric/assoc/assoc_status.h>
#include <kodb/platform/export.h>

class KoDbAssocDependency;
class KoDbAssocEvaluationCallback;
class KoDbChangeInformation;

/// The custom behaviour of a dependency, owned by it. Each query override that answers eNotImplementedYet, as the
/// base does, leaves the dependency to ask its owning action or its default; the notifications do nothing.
class KODB_API KoDbAssocDependencyBody : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbAssocDependencyBody);

public:
    KoDbAssocDependencyBody();
    ~KoDbAssocDependencyBody() override;

    virtual Tarn::ErrorStatus updateDependentOnObjectOverride();
    virtual Tarn::ErrorStatus hasCachedValueOverride(bool& hasCachedValue) const;
    virtual Tarn::ErrorStatus isRelevantChangeOverride(bool& isRelevantChange) const;
    virtual Tarn::ErrorStatus isDependentOnTheSameThingAsOverride(const KoDbAssocDependency* other,
                                                                  bool& isSameThing) const;
    virtual Tarn::ErrorStatus isEqualToOverride(const KoDbAssocDependency* other, bool& isEqual) const;
    virtual void evaluateOverride() = 0;
    virtual void erasedOverride(const KoDbObject* object, bool erasing);
    virtual void modifiedOverride(const KoDbObject* object, const KoArray<KoDbChangeInformation*>* changes, bool flag);
    virtual void clonedOverride(const KoDbObject* object, const KoDbObject* newObject);

    // The parent dependency, opened and asked on the body's behalf.

    KoDbObjectId parentDependency() const;
    /// kAssocStatusUpToDate when the dependency cannot be opened.
    KoDbAssocStatus status() const;
    /// The open's status when the dependency cannot be opened for write.
    Tarn::ErrorStatus setStatus(KoDbAssocStatus newStatus, bool notifyOwningAction = true);
    KoDbObjectId dependentOnObject() const;
    KoDbObjectId owningAction() const;
    bool isAttachedToObject() const;
    bool isActionEvaluationInProgress() const;
    KoDbAssocEvaluationCallback* currentEvaluationCallback() const;
};
