/*
 * Forwards most of an object's public calls to the implementation object it owns, which keeps the
 * flags, the owner and the reactors. What is decided here sits around those calls: the checks on a
 * new owner, the order of steps in an erase, the default hooks and notifications, and the
 * transform of extended data. Whether an object is erased is kept in its stub and not in a flag,
 * so the state of another object, such as a new owner, can be read from its id without an open.
 * Erasing needs write access first and a stub second.
 */
#include <kodb/database/objects/object.h>

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/ids/reference_check.h"
#include "database/objects/object_imp.h"
#include "database/objects/proxy_services.h"
#include "database/objects/reactor_list.h"
#include "database/objects/xdata.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbObject, KoGiDrawable)

KoDbObject::KoDbObject() : mImp(new KoDbImpObject(this)) {}

// Takes ownership: the destructor deletes the implementation, so it must come from new and belong
// to no other object.
KoDbObject::KoDbObject(KoDbImpObject* imp) : mImp(imp) {}

KoDbObject::~KoDbObject()
{
    delete mImp;
}

KoDbObjectId KoDbObject::objectId() const
{
    return mImp->objectId();
}

KoDbObjectId KoDbObject::id() const
{
    return mImp->objectId();
}

KoDbObjectId KoDbObject::ownerId() const
{
    return mImp->ownerId();
}

Tarn::ErrorStatus KoDbObject::setOwnerId(KoDbObjectId ownerId)
{
    // An owner of another drawing, or of a drawing already gone, would leave the object owned across drawings;
    // only the databases are compared, for cloning and appending set owners all the time.
    if (const Tarn::ErrorStatus fits = kodb::checkOwnReference(mImp->database(), ownerId); fits != Tarn::eOk)
        return fits;
    // An erased owner is not filed, and an object of a drawing filed under it could not be read back; its stub
    // tells, without an open.
    if (mImp->database() && !ownerId.isNull() && !ownerId.isMarker() && ownerId.isErased())
        return Tarn::eWasErased;
    // Reached only when both tests have passed. The implementation writes the id into slot 0 of
    // its object-data block, or into the plain field when there is no block, and flags the first
    // change from a null owner to a real one.
    return mImp->setOwnerId(ownerId);
}

KoDbDatabase* KoDbObject::database() const
{
    return mImp->database();
}

void KoDbObject::getKoDbHandle(KoDbHandle& handle) const
{
    handle = mImp->objectId().handle();
}

bool KoDbObject::isPersistent() const
{
    return !mImp->objectId().isNull();
}

Tarn::ErrorStatus KoDbObject::getClassID(kodb::platform::Guid* classId) const
{
    // One identifier for every object of the library, as the automation layer expects.
    static constexpr kodb::platform::Guid kObjectClassId{
        0x4C1B36E2, 0x7A1D, 0x4E63, {0x9C, 0x21, 0x5B, 0x0E, 0x3F, 0x8A, 0x64, 0xD7}};
    // A null pointer is accepted: nothing is written and the status is still eOk.
    if (classId)
        *classId = kObjectClassId;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObject::getObjectBirthVersion(KoDb::KoDbZsfVersion& version,
                                                    KoDb::MaintenanceReleaseVersion& maintenance) const
{
    std::int32_t drawing = 0;
    std::int32_t release = 0;
    // isA() gives the class of the actual object, so a derived class reports its own version and
    // not that of KoDbObject. The call fills 32-bit integers, hence the two locals and the casts
    // after it.
    isA()->getClassVersion(drawing, release);
    version = static_cast<KoDb::KoDbZsfVersion>(drawing);
    maintenance = static_cast<KoDb::MaintenanceReleaseVersion>(release);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObject::close()
{
    return mImp->close();
}

// The argument is ignored; the effect is exactly that of close().
Tarn::ErrorStatus KoDbObject::closeAndPage(bool)
{
    return mImp->close();
}

Tarn::ErrorStatus KoDbObject::cancel()
{
    return mImp->cancel();
}

Tarn::ErrorStatus KoDbObject::upgradeOpen()
{
    return mImp->upgradeOpen();
}

Tarn::ErrorStatus KoDbObject::downgradeOpen()
{
    return mImp->downgradeOpen();
}

// The flag filled in here is the one downgradeToNotify takes by value, so a caller has to keep it
// between the two calls.
Tarn::ErrorStatus KoDbObject::upgradeFromNotify(bool& wasWritable)
{
    return mImp->upgradeFromNotify(wasWritable);
}

Tarn::ErrorStatus KoDbObject::downgradeToNotify(bool wasWritable)
{
    return mImp->downgradeToNotify(wasWritable);
}

bool KoDbObject::isReadEnabled() const
{
    return mImp->isReadEnabled();
}

bool KoDbObject::isWriteEnabled() const
{
    return mImp->isWriteEnabled();
}

bool KoDbObject::isNotifyEnabled() const
{
    return mImp->isNotifyEnabled();
}

bool KoDbObject::isNotifying() const
{
    return mImp->isNotifying();
}

bool KoDbObject::isUndoing() const
{
    return mImp->isUndoing();
}

bool KoDbObject::isCancelling() const
{
    return mImp->hasFlag(KoDbImpObject::kCancelling);
}

bool KoDbObject::isTransactionResident() const
{
    return mImp->isTransactionResident();
}

bool KoDbObject::isReallyClosing() const
{
    return mImp->isReallyClosing();
}

bool KoDbObject::isNewObject() const
{
    return mImp->isNewObject();
}

bool KoDbObject::isModified() const
{
    return mImp->isModified();
}

bool KoDbObject::isModifiedGraphics() const
{
    // The flag alone is not enough: it can be set on an object that has no id yet, and such an
    // object reports no modified graphics. The two queries below follow the same rule.
    return !mImp->objectId().isNull() && mImp->hasFlag(KoDbImpObject::kGraphicsModified);
}

bool KoDbObject::isModifiedXData() const
{
    return !mImp->objectId().isNull() && mImp->hasFlag(KoDbImpObject::kXDataModified);
}

bool KoDbObject::isEraseStatusToggled() const
{
    return !mImp->objectId().isNull() && mImp->hasFlag(KoDbImpObject::kEraseToggled);
}

bool KoDbObject::isErased() const
{
    // The id is tested first because the stub is dereferenced next; an object without an id counts
    // as not erased.
    return !mImp->objectId().isNull() && mImp->stub()->isErased();
}

void KoDbObject::assertReadEnabled() const {}

void KoDbObject::assertWriteEnabled(int autoUndo, int recordModified)
{
    // Write access asked for through this method is recorded as a general modification. An erase
    // does not come this way: it calls the implementation itself and records its own kind of undo.
    mImp->assertWriteEnabled(autoUndo, recordModified, KoDbImpObject::kUndoModify);
}

void KoDbObject::assertNotifyEnabled() const
{
    if (!mImp->isReadEnabled())
        KODB_FATAL(u"notify access to a closed object");
}

void KoDbObject::disableUndoRecording(bool disable)
{
    // Setting the state it already has changes nothing, and so leaves the stub's flag alone as
    // well.
    if (mImp->hasFlag(KoDbImpObject::kUndoRecordingDisabled) == disable)
        return;
    mImp->setFlag(KoDbImpObject::kUndoRecordingDisabled, disable);
    // A real change of the setting also means that the copy in the file no longer counts as
    // current. The flag is cleared on the forwarded stub; an object without a stub has none to
    // clear.
    if (KoDbStub* stub = mImp->stub())
        stub->forwarded()->setFlag(KoDbStub::kFileCopyCurrent, false);
}

bool KoDbObject::isUndoRecordingDisabled() const
{
    return mImp->hasFlag(KoDbImpObject::kUndoRecordingDisabled);
}

void KoDbObject::setKoDbObjectIdsInFlux()
{
    mImp->setFlag(KoDbImpObject::kIdsInFlux, true);
}

bool KoDbObject::isKoDbObjectIdsInFlux() const
{
    return mImp->hasFlag(KoDbImpObject::kIdsInFlux);
}

void KoDbObject::setHasSaveVersionOverride(bool hasOverride)
{
    mImp->setFlag(KoDbImpObject::kSaveVersionOverride, hasOverride);
}

bool KoDbObject::hasSaveVersionOverride() const
{
    return mImp->hasFlag(KoDbImpObject::kSaveVersionOverride);
}

Tarn::ErrorStatus KoDbObject::erase(bool erasing)
{
    // The zeros ask for write access without an undo record, since the call may still end below
    // with nothing changed.
    mImp->assertWriteEnabled(0, 0);
    KoDbStub* stub = mImp->stub();
    if (!stub)
        return Tarn::eNoDatabase;
    // Asking for the state the object already has succeeds at once: the hook is not called, no
    // undo is recorded and the toggle flag stays as it was.
    if (stub->isErased() == erasing)
        return Tarn::eOk;
    const Tarn::ErrorStatus hook = subErase(erasing);
    // A refusal by the class stops the erase before any state has changed. The one exception is a
    // proxy's refusal during an undo, which is passed over so that the undo can put the earlier
    // state back.
    if (hook != Tarn::eOk && !(hook == Tarn::eNotAllowedForThisProxy && mImp->isUndoing()))
        return hook;
    if (mImp->isEntity())
        mImp->setFlag(KoDbImpObject::kGraphicsModified, true);
    // The object was write enabled above, before the class's hook; what the erase adds is its undo record.
    mImp->recordModification(1, erasing ? KoDbImpObject::kUndoUnerased : KoDbImpObject::kUndoErased);
    // The flag tells whether the status differs from where it started, not whether the object is
    // erased. Starting from false, erase(true) makes it true and a following erase(false) makes it
    // false again, so the pair leaves no toggle behind.
    mImp->setFlag(KoDbImpObject::kEraseToggled, !mImp->hasFlag(KoDbImpObject::kEraseToggled));
    // The stub changes only after the undo record is made. That record names the state to return
    // to: erase(true) records kUndoUnerased, and erase(false) records kUndoErased.
    stub->setErased(erasing);
    return Tarn::eOk;
}

const KoArray<void*>* KoDbObject::reactors() const
{
    const KoDbReactorList* list = mImp->reactorList();
    // Points at the list's own entries, not at a copy, so it must not be kept past a change of the
    // reactors. Null means that the object has no list.
    return list ? &list->entries() : nullptr;
}

void KoDbObject::addReactor(KoDbObjectReactor* reactor) const
{
    mImp->addReactor(reactor);
}

void KoDbObject::removeReactor(KoDbObjectReactor* reactor) const
{
    mImp->removeReactor(reactor);
}

void KoDbObject::addPersistentReactor(KoDbObjectId reactorId)
{
    mImp->addPersistentReactor(reactorId);
}

Tarn::ErrorStatus KoDbObject::removePersistentReactor(KoDbObjectId reactorId)
{
    return mImp->removePersistentReactor(reactorId);
}

bool KoDbObject::hasPersistentReactor(KoDbObjectId reactorId) const
{
    return mImp->hasPersistentReactor(reactorId);
}

KoDbObjectId KoDbObject::extensionDictionary() const
{
    return mImp->extensionDictionaryId();
}

Tarn::ErrorStatus KoDbObject::subOpen(KoDb::OpenMode mode)
{
    return mImp->openHook(mode);
}

Tarn::ErrorStatus KoDbObject::subClose()
{
    return mImp->closeHook();
}

Tarn::ErrorStatus KoDbObject::subCancel()
{
    return Tarn::eOk;
}

// The default agrees to both erasing and unerasing. A status other than eOk from an override makes
// erase() give up, apart from a proxy's refusal during an undo.
Tarn::ErrorStatus KoDbObject::subErase(bool)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObject::subHandOverTo(KoDbObject*)
{
    return Tarn::eOk;
}

// Notifications do nothing by default, so a class that listens to other objects answers only those
// it cares about.
void KoDbObject::cancelled(const KoDbObject*) {}
void KoDbObject::copied(const KoDbObject*, const KoDbObject*) {}
void KoDbObject::erased(const KoDbObject*, bool) {}
void KoDbObject::goodbye(const KoDbObject*) {}
void KoDbObject::openedForModify(const KoDbObject*) {}
void KoDbObject::modified(const KoDbObject*) {}
void KoDbObject::subObjModified(const KoDbObject*, const KoDbObject*) {}
void KoDbObject::modifyUndone(const KoDbObject*) {}
void KoDbObject::modifiedXData(const KoDbObject*) {}
void KoDbObject::unappended(const KoDbObject*) {}
void KoDbObject::reappended(const KoDbObject*) {}
void KoDbObject::objectClosed(KoDbObjectId) {}
void KoDbObject::modifiedGraphics(const KoDbObject*) {}

void KoDbObject::recvPropagateModify(const KoDbObject* subObject)
{
    mImp->recvPropagateModify(subObject);
}
void KoDbObject::xmitPropagateModify() const {}

KoGiDrawable* KoDbObject::drawable()
{
    // There is no drawable by default, so callers have to test for null.
    return nullptr;
}

Tarn::ErrorStatus kodbForceErase(KoDbObject* object)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    // Checked here so that a caller gets a status back; erase() goes straight to
    // assertWriteEnabled, which returns none.
    if (!object->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    const Tarn::ErrorStatus status = object->erase(true);
    // A proxy whose class forbids erasing is erased with the class's permission for the time of the call.
    if (status == Tarn::eNotAllowedForThisProxy)
        return kodb::eraseProxyAllowingIt(*object);
    return status;
}

Tarn::ErrorStatus KoDbObject::xDataTransformBy(const KoGeMatrix3d& transform)
{
    KoZoVData* data = mImp->getKoZoVData();
    // Without extended data there is nothing to transform, and leaving before the write assertion
    // keeps the object from being recorded as modified.
    if (!data)
        return Tarn::eOk;
    assertWriteEnabled();
    // Set before the transform runs, so the extended data counts as modified even when transformBy
    // returns an error.
    mImp->setFlag(KoDbImpObject::kXDataModified, true);
    return data->transformBy(transform);
}
