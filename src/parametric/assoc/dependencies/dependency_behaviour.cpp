// What a dependency does: the queries that its body or owning action answer, its evaluation, the notifications of
// the object it depends on, and its erasing.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/parametric/assoc/assoc_dependency_body.h>
#include <kodb/parametric/assoc/evaluation_callback.h>

#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/dependencies/dependency_imp.h"

using namespace kodb::assoc;

namespace {

// The body opened for the query; false without a body or when it does not open.
bool openBody(const KoDbImpAssocDependency& dependency, KoDbSmartObjectPointer<KoDbAssocDependencyBody>& body,
              KoDb::OpenMode mode)
{
    // A body that does not open is treated like no body. The queries then go on to the owning
    // action or their default, and the notifications skip the override.
    return !dependency.body.isNull() && body.open(dependency.body, mode) == Tarn::eOk;
}

// The owning action opened for read when the dependency delegates to it.
bool openDelegate(const KoDbImpAssocDependency& dependency, KoDbSmartObjectPointer<KoDbAssocAction>& action)
{
    // Having an owning action is not enough: without the delegating flag the queries do not ask
    // it.
    return dependency.isDelegating && action.open(dependency.ownerId(), KoDb::kForRead) == Tarn::eOk;
}

} // namespace

bool KoDbAssocDependency::hasCachedValue() const
{
    assertReadEnabled();
    return impOf(this)->hasCachedValue();
}

// The queries below share this order: the body, then the owning action if the dependency
// delegates, then a fixed default. A body declines by returning anything but eOk, and its answer
// is then ignored.
bool KoDbImpAssocDependency::hasCachedValue() const
{
    KoDbSmartObjectPointer<KoDbAssocDependencyBody> body;
    bool answer = false;
    if (openBody(*this, body, KoDb::kForRead) && body->hasCachedValueOverride(answer) == Tarn::eOk)
        return answer;
    KoDbSmartObjectPointer<KoDbAssocAction> action;
    if (openDelegate(*this, action))
        return action->hasDependencyCachedValue(dependency());
    return false;
}

bool KoDbAssocDependency::isRelevantChange() const
{
    assertReadEnabled();
    return impOf(this)->isRelevantChange();
}

// A change that nobody judges counts as relevant. The default has to be true, since false would
// make evaluate skip the work and mark the dependency up to date.
bool KoDbImpAssocDependency::isRelevantChange() const
{
    KoDbSmartObjectPointer<KoDbAssocDependencyBody> body;
    bool answer = true;
    if (openBody(*this, body, KoDb::kForRead) && body->isRelevantChangeOverride(answer) == Tarn::eOk)
        return answer;
    KoDbSmartObjectPointer<KoDbAssocAction> action;
    if (openDelegate(*this, action))
        return action->isRelevantDependencyChange(dependency());
    return true;
}

bool KoDbAssocDependency::isDependentOnTheSameThingAs(const KoDbAssocDependency* other) const
{
    assertReadEnabled();
    return impOf(this)->isDependentOnTheSameThingAs(other);
}

bool KoDbImpAssocDependency::isDependentOnTheSameThingAs(const KoDbAssocDependency* other) const
{
    if (other == dependency())
        return true;
    // Different objects settle the question before the body is asked. Two detached dependencies
    // both hold a null id and so pass on to the body.
    if (!other || other->dependentOnObject() != dependentOnObject)
        return false;
    KoDbSmartObjectPointer<KoDbAssocDependencyBody> body;
    bool answer = true;
    if (openBody(*this, body, KoDb::kForRead) && body->isDependentOnTheSameThingAsOverride(other, answer) == Tarn::eOk)
        return answer;
    KoDbSmartObjectPointer<KoDbAssocAction> action;
    if (openDelegate(*this, action))
        return action->areDependenciesOnTheSameThing(dependency(), other);
    // Being on the same object is enough unless the body or the action makes a finer distinction.
    return true;
}

bool KoDbAssocDependency::isEqualTo(const KoDbAssocDependency* other) const
{
    assertReadEnabled();
    return impOf(this)->isEqualTo(other);
}

// Two dependencies compare field by field only when one's class is the other's or derives from it: a plain
// dependency and a geometry dependency may be equal as dependencies, a geometry and a value dependency never.
bool KoDbImpAssocDependency::baseEquality(const KoDbAssocDependency* other, bool& decided) const
{
    // While decided is true, the returned value is final. It turns false only at the end, when the
    // common fields match and the body or the action still has its say.
    decided = true;
    if (other == dependency())
        return true;
    if (!other)
        return false;
    const KoDbAssocDependency* self = dependency();
    if (!self->isKindOf(other->isA()) && !other->isKindOf(self->isA()))
        return false;
    const KoDbImpAssocDependency* theirs = impOf(other);
    // Status, priority and the object depended on take no part in the comparison.
    if (theirs->index != index || theirs->isRead != isRead || theirs->isWrite != isWrite ||
        theirs->body.isNull() != body.isNull())
        return false;
    if (!body.isNull()) {
        // Only the classes of the two bodies are compared here; their contents are left to
        // isEqualToOverride. A body that does not open makes the dependencies unequal.
        KoDbSmartObjectPointer<KoDbAssocDependencyBody> mine(body, KoDb::kForRead);
        KoDbSmartObjectPointer<KoDbAssocDependencyBody> their(theirs->body, KoDb::kForRead);
        if (mine.status() != Tarn::eOk || their.status() != Tarn::eOk || mine->isA() != their->isA())
            return false;
    }
    decided = false;
    return true;
}

bool KoDbImpAssocDependency::isEqualTo(const KoDbAssocDependency* other) const
{
    bool decided = false;
    const bool base = baseEquality(other, decided);
    if (decided)
        return base;
    KoDbSmartObjectPointer<KoDbAssocDependencyBody> body;
    bool answer = true;
    if (openBody(*this, body, KoDb::kForRead) && body->isEqualToOverride(other, answer) == Tarn::eOk)
        return answer;
    KoDbSmartObjectPointer<KoDbAssocAction> action;
    if (openDelegate(*this, action))
        return action->areDependenciesEqual(dependency(), other);
    return true;
}

Tarn::ErrorStatus KoDbAssocDependency::updateDependentOnObject()
{
    return impOf(this)->updateDependentOnObject();
}

Tarn::ErrorStatus KoDbImpAssocDependency::updateDependentOnObject()
{
    if (body.isNull())
        return Tarn::eOk;
    KoDbSmartObjectPointer<KoDbAssocDependencyBody> opened(body, KoDb::kForWrite);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    const Tarn::ErrorStatus status = opened->updateDependentOnObjectOverride();
    // A body that does not implement the update has nothing to change, which is no failure for the
    // caller.
    return status == Tarn::eNotImplementedYet ? Tarn::eOk : status;
}

// Evaluation

void KoDbAssocDependency::evaluate()
{
    assertWriteEnabled();
    KoDbImpAssocDependency* imp = impOf(this);
    if (!kodbAssocNeedsEvaluation(imp->status))
        return;
    // An irrelevant change skips the evaluation and goes straight to up to date. The same line
    // below also serves an evaluation that ran but left the status in need of one, so a body that
    // sets no status does not leave the dependency pending. The owning action is not notified in
    // either case.
    if (isRelevantChange()) {
        imp->evaluate();
        if (!kodbAssocNeedsEvaluation(imp->status))
            return;
    }
    (void)setStatus(kAssocStatusUpToDate, false);
}

void KoDbImpAssocDependency::evaluate()
{
    if (kodbAssocIsErasedOrInactive(status))
        return;
    if (!body.isNull()) {
        KoDbSmartObjectPointer<KoDbAssocDependencyBody> opened(body, KoDb::kForWrite);
        // Unlike in the queries, a body that does not open is a failure here, and the owning
        // action hears of it.
        if (opened.status() != Tarn::eOk) {
            (void)setStatus(kAssocStatusFailed, true);
            return;
        }
        opened->evaluateOverride();
        return;
    }
    // Reached only without a body. evaluateOverride returns nothing, so a body cannot decline and
    // pass the evaluation on to the action.
    if (isDelegating) {
        KoDbSmartObjectPointer<KoDbAssocAction> action(ownerId(), KoDb::kForWrite);
        if (action.status() == Tarn::eOk) {
            (void)action->evaluateDependency(dependency());
            return;
        }
    }
    (void)setStatus(kAssocStatusUpToDate, false);
}

// Notifications of the object depended on

void KoDbAssocDependency::erased(const KoDbObject* object, bool erasing)
{
    impOf(this)->erased(object, erasing);
}

void KoDbImpAssocDependency::erased(const KoDbObject* object, bool erasing)
{
    if (isUndoing() || (object && object->isUndoing()) || evaluationDepth(database()) > 0 ||
        status == kAssocStatusErased)
        return;
    // The notification comes from the object, not from someone who has opened this dependency for
    // write. Without write access neither the status nor the body is touched.
    WriteAccess self(publicObject());
    if (!self.granted())
        return;
    (void)setStatus(erasing ? kAssocStatusErased : kAssocStatusChanged, true);
    KoDbSmartObjectPointer<KoDbAssocDependencyBody> opened;
    if (openBody(*this, opened, KoDb::kForWrite))
        opened->erasedOverride(object, erasing);
}

void KoDbAssocDependency::modified(const KoDbObject* object)
{
    impOf(this)->modified(object);
}

void KoDbImpAssocDependency::modified(const KoDbObject* object)
{
    // The relevance test stands last because it may open the body or the action; the cheaper tests
    // end most calls' work before that. The id is compared since a copy of the object may carry
    // this reactor without being the object depended on.
    if (!object || isUndoing() || object->isUndoing() || evaluationDepth(database()) > 0 ||
        object->objectId() != dependentOnObject || kodbAssocIsErasedOrInactive(status) || !isRelevantChange())
        return;
    WriteAccess self(publicObject());
    if (!self.granted())
        return;
    (void)setStatus(kAssocStatusChanged, true);
    KoDbSmartObjectPointer<KoDbAssocDependencyBody> opened;
    if (!openBody(*this, opened, KoDb::kForWrite))
        return;
    // The slot holds the address of the change list as a 64-bit number. An object without the slot
    // leaves changes null, and an override of modifiedOverride must accept that.
    const KoArray<KoDbChangeInformation*>* changes = nullptr;
    if (const std::uint64_t* slot = object->imp()->itemSlot(KoDbImpObject::kItemChangeInformation))
        changes = reinterpret_cast<const KoArray<KoDbChangeInformation*>*>(*slot);
    opened->modifiedOverride(object, changes, false);
}

void KoDbAssocDependency::copied(const KoDbObject* object, const KoDbObject* newObject)
{
    impOf(this)->copied(object, newObject);
}

void KoDbImpAssocDependency::copied(const KoDbObject* object, const KoDbObject* newObject)
{
    if (isUndoing() || (object && object->isUndoing()))
        return;
    // A copy may carry the reactors of its source, and this dependency does not depend on it. If
    // the copy is not open for write the entry stays, but modified and getFirstDependencyOnObject
    // pass over it by comparing object ids.
    if (newObject && newObject->isWriteEnabled())
        (void)const_cast<KoDbObject*>(newObject)->removePersistentReactor(objectId());
    KoDbSmartObjectPointer<KoDbAssocDependencyBody> opened;
    if (openBody(*this, opened, KoDb::kForWrite))
        opened->clonedOverride(object, newObject);
    // The action is told whether or not the dependency delegates, and also when a body was told
    // before it.
    KoDbSmartObjectPointer<KoDbAssocAction> action(ownerId(), KoDb::kForRead);
    if (action.status() == Tarn::eOk)
        (void)action->dependentObjectCloned(dependency(), object, newObject);
}

// Erasing

Tarn::ErrorStatus KoDbAssocDependency::subErase(bool erasing)
{
    // The own part runs before the base class, so a refusal leaves the dependency unerased.
    if (const Tarn::ErrorStatus status = impOf(this)->subErase(erasing); status != Tarn::eOk)
        return status;
    return KoDbObject::subErase(erasing);
}

Tarn::ErrorStatus KoDbImpAssocDependency::subErase(bool erasing)
{
    if (isUndoing())
        return Tarn::eOk;
    // Erasing takes apart the links, the body and the action's hold on the dependency, and nothing
    // here could put them together again. Only undo may bring a dependency back.
    if (!erasing)
        return Tarn::eCannotBeErasedByCaller;
    if (!body.isNull()) {
        KoDbSmartObjectPointer<KoDbObject> opened(body, KoDb::kForWrite);
        // The body may have been erased on its own before; it is then left alone.
        if (opened.status() == Tarn::eOk && !opened->isErased())
            (void)opened->erase();
    }
    if (!ownerId().isNull()) {
        KoDbSmartObjectPointer<KoDbAssocAction> action(ownerId(), KoDb::kForWrite, true);
        if (action.status() == Tarn::eOk)
            (void)action->removeDependency(objectId(), false);
    }
    // Errors from the body and the action are passed over, so that this step is still reached and
    // the chain closes. Its result alone is returned.
    return detachFromObject();
}
