#include <kodb/database/objects/open.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/objects/object_imp.h"

namespace {

void closeOrDie(KoDbObject* object)
{
    if (object->close() != Tarn::eOk)
        KODB_FATAL(u"Failed KoDbObject::close()");
}

bool isOfClass(const KoDbObject* object, const KoRxClass* requiredClass)
{
    // An entity is known by the mark its implementation carries, without a walk up its classes.
    if (requiredClass == KoDbEntity::desc())
        return object->imp()->isEntity();
    return !requiredClass || object->isKindOf(requiredClass);
}

} // namespace

Tarn::ErrorStatus kodbOpenKoDbObject(KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode, bool openErased)
{
    object = nullptr;
    if (id.isNull())
        return Tarn::eNullObjectId;
    return id.stub()->openKoDbObject(object, mode, openErased, false, false);
}

Tarn::ErrorStatus kodbOpenForReadCancellingOpens(KoDbObject*& object, KoDbObjectId id)
{
    constexpr int kRetries = 256;
    const Tarn::ErrorStatus first = kodbOpenKoDbObject(object, id, KoDb::kForRead, true);
    Tarn::ErrorStatus latest = first;
    for (int retry = 0; (latest == Tarn::eWasOpenForRead || latest == Tarn::eWasOpenForWrite) && retry < kRetries;
         ++retry) {
        KoDbObject* held = nullptr;
        if (const Tarn::ErrorStatus taken = id.stub()->getObject(held); taken != Tarn::eOk || !held)
            KODB_FATAL(taken != Tarn::eOk ? taken : Tarn::eNullObjectPointer);
        (void)held->cancel();
        latest = kodbOpenKoDbObject(object, id, KoDb::kForRead, true);
    }
    if (latest != Tarn::eOk)
        object = nullptr;
    return first;
}

Tarn::ErrorStatus kodbOpenKoDbObject(KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                                     const KoRxClass* requiredClass, bool openErased)
{
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, mode, openErased);
    if (status != Tarn::eOk || isOfClass(object, requiredClass))
        return status;
    closeOrDie(object);
    object = nullptr;
    return Tarn::eNotThatKindOfClass;
}

Tarn::ErrorStatus kodbOpenKoDbEntity(KoDbEntity*& entity, KoDbObjectId id, KoDb::OpenMode mode, bool openErased)
{
    entity = nullptr;
    if (id.isNull())
        return Tarn::eNullObjectId;
    return id.stub()->openKoDbEntity(entity, mode, openErased, false, false);
}

Tarn::ErrorStatus accessKoDbObjectForRead(KoDbObject*& object, KoDbObjectId id, const KoRxClass* requiredClass,
                                          bool& wasOpened, bool openErased)
{
    object = nullptr;
    wasOpened = false;
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbObject* found = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(found, id, KoDb::kForRead, openErased);
    if (status == Tarn::eOk) {
        if (!isOfClass(found, requiredClass)) {
            closeOrDie(found);
            return Tarn::eNotThatKindOfClass;
        }
        object = found;
        wasOpened = true;
        return Tarn::eOk;
    }
    if (status != Tarn::eWasOpenForWrite && status != Tarn::eWasOpenForNotify && status != Tarn::eWasOpenForUndo &&
        status != Tarn::eAtMaxReaders)
        return status;
    // Held in a way that allows no further reader: hand it out without an open claim.
    const Tarn::ErrorStatus taken = id.stub()->getObject(found);
    if (taken != Tarn::eOk)
        return taken;
    if (!isOfClass(found, requiredClass))
        return Tarn::eWrongObjectType;
    if (!openErased && found->isErased())
        return Tarn::eWasErased;
    object = found;
    return Tarn::eOk;
}

Tarn::ErrorStatus accessKoDbObjectForWrite(KoDbObject* object, bool& wasNotifyOpen, bool& wasWriteEnabled,
                                           int& closedReaders)
{
    KoDbImpObject* imp = object->imp();
    wasWriteEnabled = imp->isWriteEnabled() || imp->isUndoing();
    wasNotifyOpen = imp->isNotifyEnabled();
    closedReaders = 0;
    if (wasWriteEnabled && !wasNotifyOpen)
        return Tarn::eOk;
    if (imp->isNotifying())
        return Tarn::eWasNotifying;

    imp->setFlag(KoDbImpObject::kLockedLayerOpen, true);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (wasNotifyOpen) {
        status = imp->upgradeFromNotify(wasWriteEnabled);
    } else if (imp->isTransactionResident()) {
        KoDbObject* held = nullptr;
        KoDbTransactionManager* manager = object->database() ? object->database()->transactionManager() : nullptr;
        status =
            manager ? manager->getObject(held, object->objectId(), KoDb::kForWrite, true) : Tarn::eNoActiveTransactions;
        if (status == Tarn::eOk)
            wasWriteEnabled = true;
    } else {
        while (imp->readerCount() > 1 && imp->close() == Tarn::eOk)
            ++closedReaders;
        status = imp->upgradeOpen(true);
    }
    imp->setFlag(KoDbImpObject::kLockedLayerOpen, false);
    return status;
}

Tarn::ErrorStatus revertKoDbObjectFromWrite(KoDbObject* object, Tarn::ErrorStatus status, bool wasNotifyOpen,
                                            bool wasWriteEnabled, int closedReaders)
{
    if (status != Tarn::eOk)
        return status;
    if (wasNotifyOpen)
        return object->downgradeToNotify(wasWriteEnabled);
    if (wasWriteEnabled)
        return Tarn::eOk;
    Tarn::ErrorStatus last = object->imp()->downgradeOpen();
    for (int i = 0; i < closedReaders; ++i) {
        KoDbObject* reopened = nullptr;
        last = kodbOpenKoDbObject(reopened, object->objectId(), KoDb::kForRead, true);
    }
    return last;
}

Tarn::ErrorStatus kodbForceOpenObjectOnLockedLayer(KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                                                   bool openErased)
{
    if (mode != KoDb::kForWrite)
        return kodbOpenKoDbObject(object, id, mode, openErased);
    // A closed object in memory, the common case, goes the same way in one step. A link that leads nowhere goes
    // the long way, which refuses it.
    KoDbStub* stub = id.stub();
    if (KoDbStub* end = stub ? stub->forwarded() : nullptr; end && !stub->hasFlag(KoDbStub::kLeftOnDisk))
        if (KoDbObject* resident = end->residentObject()) {
            Tarn::ErrorStatus status = Tarn::eOk;
            if (resident->imp()->forceOpenClosedForWrite(openErased, status)) {
                object = status == Tarn::eOk ? resident : nullptr;
                return status;
            }
        }
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead, openErased);
    if (opened != Tarn::eOk)
        return opened;
    KoDbImpObject* imp = object->imp();
    imp->setFlag(KoDbImpObject::kLockedLayerOpen, true);
    const Tarn::ErrorStatus upgraded = imp->upgradeOpen(true);
    imp->setFlag(KoDbImpObject::kLockedLayerOpen, false);
    if (upgraded != Tarn::eOk) {
        (void)object->close();
        object = nullptr;
    }
    return upgraded;
}

Tarn::ErrorStatus kodbOpenObjectOnLockedLayerForWrite(KoDbObject*& object, KoDbObjectId id,
                                                      const KoRxClass* requiredClass, bool openErased)
{
    const Tarn::ErrorStatus status = kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite, openErased);
    if (status != Tarn::eOk || isOfClass(object, requiredClass))
        return status;
    (void)object->close();
    object = nullptr;
    return Tarn::eWrongObjectType;
}

void kodbAssertWriteEnabledExtended(KoDbObject* object, KoArray<KoDbChangeInformation*>*& changes, int autoUndo,
                                    int recordModified)
{
    changes = nullptr;
    if (!object || !object->isWriteEnabled())
        return;
    KoDbImpObject* imp = object->imp();
    // The change mark stays as it was: asking for the change list is not itself a change of the open.
    const bool markedBefore = (imp->transactionMarks() & KoDbImpObject::kChangedSinceOpen) != 0;
    object->assertWriteEnabled(autoUndo, recordModified);
    if (!markedBefore)
        imp->setTransactionMark(KoDbImpObject::kChangedSinceOpen, false);
    if (const std::uint64_t* slot = imp->itemSlot(KoDbImpObject::kItemChangeInformation)) {
        changes = reinterpret_cast<KoArray<KoDbChangeInformation*>*>(*slot);
        return;
    }
    changes = new KoArray<KoDbChangeInformation*>(0, 8);
    imp->setItem(KoDbImpObject::kItemChangeInformation, reinterpret_cast<std::uint64_t>(changes));
}

Tarn::ErrorStatus setSendModify(KoDbObject* object)
{
    KoDbImpObject* imp = object ? object->imp() : nullptr;
    if (!imp)
        return Tarn::eInvalidInput;
    if (!imp->isWriteEnabled()) {
        const Tarn::ErrorStatus upgraded = imp->upgradeOpen();
        if (upgraded != Tarn::eOk)
            return upgraded;
    }
    // Set as the first change of an open sets it, but without the opened-for-modify notification.
    imp->setFlag(KoDbImpObject::kModified, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus setSendModify(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus marked = setSendModify(object);
    closeOrDie(object);
    return marked;
}
