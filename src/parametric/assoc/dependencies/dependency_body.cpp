// The base of dependency bodies: the defaults that leave a dependency to its owning action, and the parent
// dependency opened on the body's behalf.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_dependency_body.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/assoc/assoc_support.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbAssocDependencyBody, KoDbObject)

KoDbAssocDependencyBody::KoDbAssocDependencyBody() = default;

KoDbAssocDependencyBody::~KoDbAssocDependencyBody() = default;

// eNotImplementedYet marks a question the body does not answer.
// KoDbImpAssocDependency::updateDependentOnObject turns it into eOk, so a body without an object
// to update needs no override.
Tarn::ErrorStatus KoDbAssocDependencyBody::updateDependentOnObjectOverride()
{
    return Tarn::eNotImplementedYet;
}

// Leaves the answer untouched and declines, as the three queries below do. The dependency then
// asks its owning action if it delegates, and otherwise takes its own default: no cached value, a
// relevant change, the same thing, equal.
Tarn::ErrorStatus KoDbAssocDependencyBody::hasCachedValueOverride(bool&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocDependencyBody::isRelevantChangeOverride(bool&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocDependencyBody::isDependentOnTheSameThingAsOverride(const KoDbAssocDependency*, bool&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbAssocDependencyBody::isEqualToOverride(const KoDbAssocDependency*, bool&) const
{
    return Tarn::eNotImplementedYet;
}

// The dependency has already set its own status when it calls this or modifiedOverride, so an
// empty body loses no status change.
void KoDbAssocDependencyBody::erasedOverride(const KoDbObject*, bool) {}

void KoDbAssocDependencyBody::modifiedOverride(const KoDbObject*, const KoArray<KoDbChangeInformation*>*, bool) {}

void KoDbAssocDependencyBody::clonedOverride(const KoDbObject*, const KoDbObject*) {}

// The forwarding methods below open this dependency anew on each call, and no pointer to it is
// kept.
KoDbObjectId KoDbAssocDependencyBody::parentDependency() const
{
    return ownerId();
}

// The return type has no room for an error, so a body whose dependency does not open reports up to
// date.
KoDbAssocStatus KoDbAssocDependencyBody::status() const
{
    KoDbSmartObjectPointer<KoDbAssocDependency> dependency(parentDependency(), KoDb::kForRead);
    return dependency.status() == Tarn::eOk ? dependency->status() : kAssocStatusUpToDate;
}

Tarn::ErrorStatus KoDbAssocDependencyBody::setStatus(KoDbAssocStatus newStatus, bool notifyOwningAction)
{
    // The dependency is opened for write even if its status turns out to stay the same; a refusal
    // to open is returned to the caller.
    KoDbSmartObjectPointer<KoDbAssocDependency> dependency(parentDependency(), KoDb::kForWrite);
    if (dependency.status() != Tarn::eOk)
        return dependency.status();
    return dependency->setStatus(newStatus, notifyOwningAction);
}

// Null stands both for a detached dependency and for one that does not open.
KoDbObjectId KoDbAssocDependencyBody::dependentOnObject() const
{
    KoDbSmartObjectPointer<KoDbAssocDependency> dependency(parentDependency(), KoDb::kForRead);
    return dependency.status() == Tarn::eOk ? dependency->dependentOnObject() : KoDbObjectId::kNull;
}

KoDbObjectId KoDbAssocDependencyBody::owningAction() const
{
    KoDbSmartObjectPointer<KoDbAssocDependency> dependency(parentDependency(), KoDb::kForRead);
    return dependency.status() == Tarn::eOk ? dependency->owningAction() : KoDbObjectId::kNull;
}

bool KoDbAssocDependencyBody::isAttachedToObject() const
{
    KoDbSmartObjectPointer<KoDbAssocDependency> dependency(parentDependency(), KoDb::kForRead);
    return dependency.status() == Tarn::eOk && dependency->isAttachedToObject();
}

bool KoDbAssocDependencyBody::isActionEvaluationInProgress() const
{
    // Asks the body's own database, without opening the dependency.
    return kodb::assoc::evaluationDepth(database()) > 0;
}

KoDbAssocEvaluationCallback* KoDbAssocDependencyBody::currentEvaluationCallback() const
{
    return kodb::assoc::currentCallback(database());
}
