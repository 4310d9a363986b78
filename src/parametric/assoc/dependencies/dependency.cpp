// Associative dependencies: status, flags, the chain of dependencies on an object, and the queries that go to the
// body or the owning action.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/parametric/assoc/assoc_dependency_body.h>
#include <kodb/parametric/assoc/evaluation_callback.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/objects/reactor_list.h"
#include "objects/dictionaries/partial_undo.h"
#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/dependencies/dependency_imp.h"

#include <new>

using namespace kodb::assoc;

// The dependency registers as a database object with an application callback and a name for ZTX
// files. The extension derives from KoRxObject instead; attachToObject looks it up on the target
// object through queryX.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbAssocDependency, KoDbObject, .drawingVersion = KoDb::kZsf2010,
                                           .maintenanceVersion = kClassMaintenance, .proxyFlags = kClassProxyFlags,
                                           .ztxName = u"KODBASSOCDEPENDENCY", .appName = u"KoDbAssocDependency")
KORX_CONS_DEFINE_MEMBERS(KoDbAssocDependencyPE, KoRxObject)

namespace {

// The walks over a chain stop after these many steps, so that a damaged chain from a file cannot hold them.
constexpr int kMaxAttachSteps = 1000000;
// Bounds both the walk to the head and the walk that collects the chain. The test comes before a
// link is opened, so a chain of 100001 dependencies still passes and one more link gives
// eInvalidInput.
constexpr int kMaxChainSteps = 100001;

} // namespace

// The argument only selects this overload. The dependency makes its own implementation object,
// which holds the state that the accessors reach through impOf.
KoDbAssocDependency::KoDbAssocDependency(KoDbAssocCreateImpObject /*createImpObject*/)
    : KoDbObject(new KoDbImpAssocDependency(this))
{}

// Takes an implementation object made by the caller instead of creating one. The base methods
// reach their fields through it, so a derived dependency passes one that derives from
// KoDbImpAssocDependency.
KoDbAssocDependency::KoDbAssocDependency(KoDbImpAssocDependency* imp) : KoDbObject(imp) {}

KoDbAssocDependency::~KoDbAssocDependency() = default;

KoDbImpAssocDependency::~KoDbImpAssocDependency() = default;

KoDbAssocDependencyPE::~KoDbAssocDependencyPE() = default;

// An extension that does not override this refuses every attachment, because attachToObject turns
// false into eVetoed. An object without the extension is not asked at all and accepts
// dependencies.
bool KoDbAssocDependencyPE::allowsDependencies(const KoDbObject*, bool) const
{
    return false;
}

// Starts a partial undo record for one field, marked with the step. A caller that gets a filer
// writes the old value to it before changing the field; on null it makes the change without a
// record.
KoDbZsfFiler* KoDbImpAssocDependency::startUndo(UndoStep step) const
{
    return kodb::startPartialUndo(*this, KoDbAssocDependency::desc(), step);
}

// Accessors

KoDbAssocStatus KoDbAssocDependency::status() const
{
    assertReadEnabled();
    return impOf(this)->status;
}

bool KoDbAssocDependency::isReadDependency() const
{
    assertReadEnabled();
    return impOf(this)->isRead;
}

bool KoDbAssocDependency::isWriteDependency() const
{
    assertReadEnabled();
    return impOf(this)->isWrite;
}

bool KoDbAssocDependency::isObjectStateDependent() const
{
    assertReadEnabled();
    return impOf(this)->isObjectStateDependent;
}

bool KoDbAssocDependency::isDelegatingToOwningAction() const
{
    assertReadEnabled();
    return impOf(this)->isDelegating;
}

// The key that orders the chain on an object, lowest first.
std::int32_t KoDbAssocDependency::priority() const
{
    assertReadEnabled();
    return impOf(this)->priority;
}

KoDbObjectId KoDbAssocDependency::dependentOnObject() const
{
    assertReadEnabled();
    return impOf(this)->dependentOnObject;
}

// Null on the head of a chain as well as on a detached dependency. getFirstDependencyOnObject
// recognises the head by it.
KoDbObjectId KoDbAssocDependency::prevDependencyOnObject() const
{
    assertReadEnabled();
    return impOf(this)->prev;
}

KoDbObjectId KoDbAssocDependency::nextDependencyOnObject() const
{
    assertReadEnabled();
    return impOf(this)->next;
}

KoDbObjectId KoDbAssocDependency::dependencyBody() const
{
    assertReadEnabled();
    return impOf(this)->body;
}

// The owning action is simply the database owner. No separate field is kept, so the two cannot
// disagree.
KoDbObjectId KoDbAssocDependency::owningAction() const
{
    return ownerId();
}

// The object id alone decides. attachToObject sets it only after the neighbours are linked, and
// unlinkFromChain clears it.
bool KoDbAssocDependency::isAttachedToObject() const
{
    return !dependentOnObject().isNull();
}

std::uint32_t KoDbAssocDependency::index() const
{
    assertReadEnabled();
    return impOf(this)->index;
}

void KoDbAssocDependency::setIndex(std::uint32_t index)
{
    impOf(this)->setIndex(index);
}

// An equal value returns before write access is asserted, so setting the same index again needs no
// write access and leaves no undo record. The other setters that test for equality first work the
// same way.
void KoDbImpAssocDependency::setIndex(std::uint32_t newIndex)
{
    if (newIndex == index)
        return;
    // The methods that pass 0 first write their own undo step through startUndo; those that pass 1
    // write none themselves. Keep the two together when adding a field.
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = startUndo(kUndoIndex))
        (void)filer->writeUInt32(index);
    index = newIndex;
}

void KoDbImpAssocDependency::setPrev(KoDbObjectId id)
{
    if (id == prev)
        return;
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = startUndo(kUndoPrev))
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(prev));
    prev = id;
}

void KoDbImpAssocDependency::setNext(KoDbObjectId id)
{
    if (id == next)
        return;
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = startUndo(kUndoNext))
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(next));
    next = id;
}

// Sets this side of the link only. The neighbour's own link has to be set to match, as
// attachToObject and unlinkFromChain do, or the walks in the two directions see different chains.
void KoDbAssocDependency::setPrevDependencyOnObject(KoDbObjectId id)
{
    impOf(this)->setPrev(id);
}

void KoDbAssocDependency::setNextDependencyOnObject(KoDbObjectId id)
{
    impOf(this)->setNext(id);
}

void KoDbAssocDependency::setIsReadDependency(bool yesNo)
{
    impOf(this)->setIsReadDependency(yesNo);
}

void KoDbImpAssocDependency::setIsReadDependency(bool yesNo)
{
    if (yesNo == isRead)
        return;
    assertWriteEnabled(1, 1);
    isRead = yesNo;
}

void KoDbAssocDependency::setIsWriteDependency(bool yesNo)
{
    impOf(this)->setIsWriteDependency(yesNo);
}

void KoDbImpAssocDependency::setIsWriteDependency(bool yesNo)
{
    if (yesNo == isWrite)
        return;
    assertWriteEnabled(1, 1);
    isWrite = yesNo;
}

void KoDbAssocDependency::setIsObjectStateDependent(bool yesNo)
{
    impOf(this)->setIsObjectStateDependent(yesNo);
}

void KoDbImpAssocDependency::setIsObjectStateDependent(bool yesNo)
{
    if (yesNo == isObjectStateDependent)
        return;
    assertWriteEnabled(1, 1);
    isObjectStateDependent = yesNo;
}

void KoDbAssocDependency::setIsDelegatingToOwningAction(bool yesNo)
{
    KoDbImpAssocDependency* imp = impOf(this);
    if (yesNo == imp->isDelegating)
        return;
    assertWriteEnabled();
    imp->isDelegating = yesNo;
}

void KoDbAssocDependency::setPriority(std::int32_t priority)
{
    impOf(this)->setPriority(priority);
}

// The chain is not re-sorted here: an attached dependency keeps its place, and the new priority
// counts when attachToObject next looks for one.
void KoDbImpAssocDependency::setPriority(std::int32_t newPriority)
{
    if (newPriority == priority)
        return;
    assertWriteEnabled(1, 1);
    priority = newPriority;
}

// Changes the stored id and nothing else: no chain link and no reactor. To move a dependency to
// another object, use detachFromObject and then attachToObject.
void KoDbAssocDependency::setDependentOnObject(KoDbObjectId objectId)
{
    assertWriteEnabled();
    impOf(this)->dependentOnObject = objectId;
}

// Status and ownership

Tarn::ErrorStatus KoDbAssocDependency::setStatus(KoDbAssocStatus newStatus, bool notifyOwningAction)
{
    return impOf(this)->setStatus(newStatus, notifyOwningAction);
}

Tarn::ErrorStatus KoDbImpAssocDependency::setStatus(KoDbAssocStatus newStatus, bool notifyOwningAction)
{
    if (newStatus == status)
        return Tarn::eOk;
    const int level = kodbAssocEvaluationLevel(newStatus);
    // A status with a level above 0 takes effect only when it outranks the present one. With the
    // present status at level 2, requests of level 1 or 2 return eOk and change nothing, while
    // level 3 or level 0 goes through.
    if (level > 0 && level <= kodbAssocEvaluationLevel(status))
        return Tarn::eOk;
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = startUndo(kUndoStatus))
        (void)filer->writeUInt32(static_cast<std::uint32_t>(status));
    // The owning action is told after the change, so the old status is kept to be handed over with
    // the call.
    const KoDbAssocStatus previous = status;
    status = newStatus;
    const KoDbObjectId owner = ownerId();
    if (!notifyOwningAction || owner.isNull())
        return Tarn::eOk;
    // The new status is already in place here. If the action does not open, its error is returned
    // and the status stays changed.
    KoDbSmartObjectPointer<KoDbAssocAction> action(owner, KoDb::kForWrite);
    if (action.status() != Tarn::eOk)
        return action.status();
    return action->ownedDependencyStatusChanged(dependency(), previous);
}

Tarn::ErrorStatus KoDbAssocDependency::setOwningAction(KoDbObjectId actionId)
{
    KoDbImpAssocDependency* imp = impOf(this);
    if (imp->ownerId() == actionId)
        return Tarn::eOk;
    // The old owner must be recorded before setOwnerId replaces it, as it is read from the object
    // itself.
    assertWriteEnabled(0, 1);
    if (KoDbZsfFiler* filer = imp->startUndo(KoDbImpAssocDependency::kUndoOwner))
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(imp->ownerId()));
    return setOwnerId(actionId);
}

Tarn::ErrorStatus KoDbAssocDependency::setDependencyBody(KoDbObjectId dependencyBodyId)
{
    assertWriteEnabled();
    // A body finds its dependency through its owner id, which is why the helper receives this
    // object's id along with the body field.
    return kodb::assoc::replaceOwnedBody(impOf(this)->body, dependencyBodyId, objectId());
}

// The chain of dependencies on an object

Tarn::ErrorStatus KoDbAssocDependency::attachToObject(KoDbObjectId objectId)
{
    return impOf(this)->attachToObject(objectId);
}

// Works in a fixed order: the veto and the look-up of the head with the object open for read, the
// search for the place, the neighbours' links, the own links, and last the reactor on the object.
// Until the first neighbour is written, a failure leaves everything as it was.
Tarn::ErrorStatus KoDbImpAssocDependency::attachToObject(KoDbObjectId objectId)
{
    // An attached dependency must be detached first. Its neighbours still point to it, and linking
    // it a second time would tie two places together.
    if (!dependentOnObject.isNull() || objectId.isNull())
        return Tarn::eInvalidInput;
    KoDbObjectId head;
    {
        // Opened in a block of its own, so that the object is closed again before it is opened for
        // write further down.
        KoDbSmartObjectPointer<KoDbObject> object(objectId, KoDb::kForRead);
        if (object.status() != Tarn::eOk)
            return object.status();
        // The extension is asked with the write flag as it stands now. Set the flag before
        // attaching, since setIsWriteDependency does not ask again.
        if (auto* protocol = static_cast<KoDbAssocDependencyPE*>(object->queryX(KoDbAssocDependencyPE::desc()));
            protocol && !protocol->allowsDependencies(object.object(), isWrite))
            return Tarn::eVetoed;
        if (const Tarn::ErrorStatus status = KoDbAssocDependency::getFirstDependencyOnObject(object.object(), head);
            status != Tarn::eOk)
            return status;
    }
    // Both stay null when the object has no chain yet; the dependency then becomes its only
    // member.
    KoDbObjectId before;
    KoDbObjectId after;
    if (!head.isNull()) {
        // Find the pair between which the priority belongs: the chain ascends, and equals go first.
        KoDbSmartObjectPointer<KoDbAssocDependency> first(head, KoDb::kForRead);
        if (first.status() != Tarn::eOk)
            return first.status();
        // With a head of priority 10 and an own priority of 5, after is the head and before is its
        // null predecessor, so the loop does not run and this dependency becomes the new head.
        // With priorities 10, 20, 20, 30 and an own priority of 20, the walk goes forward past
        // both 20s and stops between the second one and 30.
        const bool forward = first->priority() <= priority;
        before = forward ? head : first->prevDependencyOnObject();
        after = forward ? first->nextDependencyOnObject() : head;
        for (int steps = 0; !before.isNull() && !after.isNull(); ++steps) {
            if (steps >= kMaxAttachSteps)
                return Tarn::eInvalidInput;
            const KoDbObjectId probe = forward ? after : before;
            KoDbSmartObjectPointer<KoDbAssocDependency> at(probe, KoDb::kForRead);
            if (at.status() != Tarn::eOk)
                return at.status();
            if (forward) {
                if (at->priority() > priority)
                    break;
                // The pair moves on together, so before and after remain neighbours at every step.
                // A null after ends the loop and means the end of the chain.
                before = after;
                after = at->nextDependencyOnObject();
            } else {
                if (at->priority() <= priority)
                    break;
                after = before;
                before = at->prevDependencyOnObject();
            }
        }
    }
    // Until the object holds the dependency among its reactors, a failure takes back the links made so far: a
    // dependency is attached only when its object knows it, and the chain stays closed around the place.
    const auto refused = [&](Tarn::ErrorStatus status) {
        unlinkFromChain(before, after);
        return status;
    };
    if (!before.isNull()) {
        KoDbSmartObjectPointer<KoDbAssocDependency> prevDependency(before, KoDb::kForWrite);
        // Nothing has been linked yet, so this failure returns directly and not through refused.
        if (prevDependency.status() != Tarn::eOk)
            return prevDependency.status();
        impOf(prevDependency.object())->setNext(this->objectId());
    }
    if (!after.isNull()) {
        KoDbSmartObjectPointer<KoDbAssocDependency> nextDependency(after, KoDb::kForWrite);
        if (nextDependency.status() != Tarn::eOk)
            return refused(nextDependency.status());
        impOf(nextDependency.object())->setPrev(this->objectId());
    }
    setPrev(before);
    setNext(after);
    assertWriteEnabled(1, 1);
    // From here the dependency counts as attached. If the object then refuses the reactor, refused
    // clears the id again along with the links.
    dependentOnObject = objectId;
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        // The object's own change must not mark the dependency that is being attached.
        EvaluationScope quiet(database(), nullptr);
        // Declared after the scope and so destroyed before it: the object closes while the scope
        // is still in force.
        KoDbSmartObjectPointer<KoDbObject> object(objectId, KoDb::kForWrite);
        status = object.status();
        if (status == Tarn::eOk) {
            // A reactor list without room for the dependency refuses it with the object as it was.
            try {
                object->addPersistentReactor(this->objectId());
            } catch (const std::bad_alloc&) {
                status = Tarn::eOutOfMemory;
            }
        }
    }
    return status == Tarn::eOk ? Tarn::eOk : refused(status);
}

// Joins the two neighbours and clears the own links: in a chain A, B, C, taking out B sets A's
// next to C and C's previous to A. The ids must be passed by value, because detachFromObject
// passes prev and next themselves, and the first two lines set those to null.
void KoDbImpAssocDependency::unlinkFromChain(KoDbObjectId before, KoDbObjectId after)
{
    setPrev(KoDbObjectId::kNull);
    setNext(KoDbObjectId::kNull);
    dependentOnObject = KoDbObjectId::kNull;
    if (!before.isNull()) {
        KoDbSmartObjectPointer<KoDbAssocDependency> prevDependency(before, KoDb::kForWrite, true);
        // A neighbour that does not open is passed over, and the other one is still relinked.
        if (prevDependency.status() == Tarn::eOk)
            impOf(prevDependency.object())->setNext(after);
    }
    if (!after.isNull()) {
        KoDbSmartObjectPointer<KoDbAssocDependency> nextDependency(after, KoDb::kForWrite, true);
        if (nextDependency.status() == Tarn::eOk)
            impOf(nextDependency.object())->setPrev(before);
    }
}

Tarn::ErrorStatus KoDbAssocDependency::detachFromObject()
{
    return impOf(this)->detachFromObject();
}

// Detaching a detached dependency succeeds, so callers such as subErase need not test first. An
// object that does not open does not stop the chain from being closed.
Tarn::ErrorStatus KoDbImpAssocDependency::detachFromObject()
{
    if (dependentOnObject.isNull())
        return Tarn::eOk;
    assertWriteEnabled(1, 1);
    {
        // Removing the reactor changes the object as well, so it happens under the same kind of
        // scope as in attachToObject.
        EvaluationScope quiet(database(), nullptr);
        KoDbSmartObjectPointer<KoDbObject> object(dependentOnObject, KoDb::kForWrite, true);
        if (object.status() == Tarn::eOk)
            (void)object->removePersistentReactor(objectId());
    }
    unlinkFromChain(prev, next);
    return Tarn::eOk;
}

// Finds the chain through the object's reactors: the first one that is a dependency on this object
// leads back over the previous links to the head. If the reactors hold B from a chain A, B, C, the
// walk goes from B to A and returns A. An object without dependencies gives eOk and a null id, so
// callers must test the id too.
Tarn::ErrorStatus KoDbAssocDependency::getFirstDependencyOnObject(const KoDbObject* object,
                                                                  KoDbObjectId& firstDependencyId)
{
    firstDependencyId = KoDbObjectId::kNull;
    if (!object)
        return Tarn::eInvalidInput;
    const KoArray<void*>* reactors = object->reactors();
    if (!reactors)
        return Tarn::eOk;
    for (void* entry : *reactors) {
        KoDbObjectId at = KoDbReactorList::checkedPersistentId(entry);
        if (at.isNull())
            continue;
        {
            // A copy of the object may carry the reactors of its source: only a dependency on this very object
            // leads to its chain.
            KoDbSmartObjectPointer<KoDbAssocDependency> dependency(at, KoDb::kForRead, true);
            if (dependency.status() != Tarn::eOk || dependency->dependentOnObject() != object->objectId())
                continue;
        }
        // The first matching reactor decides. If a link on its way to the head does not open, the
        // error is returned and no further reactor is tried.
        for (int steps = 0;; ++steps) {
            if (steps >= kMaxChainSteps)
                return Tarn::eInvalidInput;
            KoDbSmartObjectPointer<KoDbAssocDependency> dependency(at, KoDb::kForRead, true);
            if (dependency.status() != Tarn::eOk)
                return dependency.status();
            const KoDbObjectId before = dependency->prevDependencyOnObject();
            if (before.isNull()) {
                firstDependencyId = at;
                return Tarn::eOk;
            }
            at = before;
        }
    }
    return Tarn::eOk;
}

// Lists the chain from the head on, so the ids come in chain order. The list is emptied at the
// start and on each failure: the caller gets the full answer or none.
Tarn::ErrorStatus KoDbAssocDependency::getDependenciesOnObject(const KoDbObject* object, bool readDependenciesWanted,
                                                               bool writeDependenciesWanted,
                                                               KoArray<KoDbObjectId>& dependencyIds)
{
    dependencyIds.removeAll();
    KoDbObjectId at;
    if (const Tarn::ErrorStatus status = getFirstDependencyOnObject(object, at); status != Tarn::eOk)
        return status;
    // A chain from a file may loop: the walk is bounded as the walk to the head is.
    for (int steps = 0; !at.isNull(); ++steps) {
        if (steps >= kMaxChainSteps) {
            dependencyIds.removeAll();
            return Tarn::eInvalidInput;
        }
        KoDbSmartObjectPointer<KoDbAssocDependency> dependency(at, KoDb::kForRead, true);
        if (dependency.status() != Tarn::eOk) {
            // The dependencies past a link that does not open are unknown: a part of the chain is no answer.
            dependencyIds.removeAll();
            return dependency.status();
        }
        // A dependency with neither flag set is not listed even when both kinds are wanted, and so
        // notifyDependenciesOnObject does not reach it.
        if (!kodbAssocIsErasedOrInactive(dependency->status()) &&
            ((dependency->isReadDependency() && readDependenciesWanted) ||
             (dependency->isWriteDependency() && writeDependenciesWanted)) &&
            dependencyIds.append(at) < 0) {
            // A short list would leave a dependency unheard.
            dependencyIds.removeAll();
            return Tarn::eOutOfMemory;
        }
        at = dependency->nextDependencyOnObject();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssocDependency::notifyDependenciesOnObject(const KoDbObject* object, KoDbAssocStatus status)
{
    // The ids are collected before any status is set, so the loop does not depend on the chain
    // staying unchanged while owning actions react.
    KoArray<KoDbObjectId> ids;
    if (const Tarn::ErrorStatus found = getDependenciesOnObject(object, true, true, ids); found != Tarn::eOk)
        return found;
    for (const KoDbObjectId id : ids) {
        KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForWrite);
        if (dependency.status() != Tarn::eOk)
            return dependency.status();
        // During an evaluation the statuses are left alone. The test is repeated for each
        // dependency, and the rest of the list is dropped with eOk.
        if (dependency->isActionEvaluationInProgress())
            return Tarn::eOk;
        // Tested again although the list holds no erased or inactive ones: an owning action told
        // about an earlier dependency may have changed this one since.
        if (!kodbAssocIsErasedOrInactive(dependency->status()))
            (void)dependency->setStatus(status, true);
    }
    return Tarn::eOk;
}

bool KoDbAssocDependency::isActionEvaluationInProgress() const
{
    // The depth belongs to the database, so an evaluation of an action other than the owning one
    // counts as well.
    return evaluationDepth(database()) > 0;
}

KoDbAssocEvaluationCallback* KoDbAssocDependency::currentEvaluationCallback() const
{
    return currentCallback(database());
}
