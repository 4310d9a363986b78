// Filing of dependencies and their partial-undo records.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/dependencies/dependency_imp.h"
#include "parametric/assoc/status_undo.h"
#include "parametric/assoc/ztx_items.h"

using namespace kodb::assoc;

KODB_ASSOC_FORWARDED_FILING(KoDbAssocDependency)

Tarn::ErrorStatus KoDbImpAssocDependency::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeUInt16(kRecordVersion);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(status));
    (void)filer->writeBool(isRead);
    (void)filer->writeBool(isWrite);
    (void)filer->writeBool(isObjectStateDependent);
    (void)filer->writeBool(isDelegating);
    (void)filer->writeInt32(priority);
    (void)filer->writeSoftPointerId(KoDbSoftPointerId(dependentOnObject));
    (void)filer->writeSoftPointerId(KoDbSoftPointerId(prev));
    (void)filer->writeSoftPointerId(KoDbSoftPointerId(next));
    (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(body));
    (void)filer->writeUInt32(index);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocDependency::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus version = readRecordVersion(filer); version != Tarn::eOk)
        return version;
    std::uint32_t storedStatus = 0;
    KoDbSoftPointerId object;
    KoDbSoftPointerId before;
    KoDbSoftPointerId after;
    KoDbHardOwnershipId ownedBody;
    if (filer->readUInt32(&storedStatus) != Tarn::eOk || filer->readBool(&isRead) != Tarn::eOk ||
        filer->readBool(&isWrite) != Tarn::eOk || filer->readBool(&isObjectStateDependent) != Tarn::eOk ||
        filer->readBool(&isDelegating) != Tarn::eOk || filer->readInt32(&priority) != Tarn::eOk ||
        filer->readSoftPointerId(&object) != Tarn::eOk || filer->readSoftPointerId(&before) != Tarn::eOk ||
        filer->readSoftPointerId(&after) != Tarn::eOk || filer->readHardOwnershipId(&ownedBody) != Tarn::eOk ||
        filer->readUInt32(&index) != Tarn::eOk)
        return filer->filerStatus();
    status = static_cast<KoDbAssocStatus>(storedStatus);
    dependentOnObject = object;
    prev = before;
    next = after;
    body = ownedBody;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpAssocDependency::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kGroupSubclass, u"KoDbAssocDependency");
    (void)filer->writeInt32(kGroupInt32, kRecordVersion);
    (void)filer->writeInt32(kGroupInt32, static_cast<std::int32_t>(status));
    (void)filer->writeBool(kGroupBool, isRead);
    (void)filer->writeBool(kGroupBool, isWrite);
    (void)filer->writeBool(kGroupBool, isObjectStateDependent);
    (void)filer->writeBool(kGroupBool, isDelegating);
    (void)filer->writeInt32(kGroupInt32, priority);
    (void)filer->writeObjectId(kGroupSoftPointer, dependentOnObject);
    (void)filer->writeObjectId(kGroupSoftPointer, prev);
    (void)filer->writeObjectId(kGroupSoftPointer, next);
    (void)filer->writeObjectId(kGroupHardOwnership, body);
    (void)filer->writeInt32(kGroupInt32, static_cast<std::int32_t>(index));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocDependency::ztxInFields(KoDbZtxFiler* filer)
{
    if (!filer->atSubclassData(u"KoDbAssocDependency"))
        return filer->filerStatus();
    if (const Tarn::ErrorStatus version = readZtxRecordVersion(filer); version != Tarn::eOk)
        return version;
    std::int32_t storedStatus = 0;
    std::int32_t storedIndex = 0;
    Tarn::ErrorStatus result = readZtxInt32(filer, kGroupInt32, storedStatus);
    for (bool* flag : {&isRead, &isWrite, &isObjectStateDependent, &isDelegating})
        if (result == Tarn::eOk)
            result = readZtxBool(filer, kGroupBool, *flag);
    if (result == Tarn::eOk)
        result = readZtxInt32(filer, kGroupInt32, priority);
    for (KoDbObjectId* id : {&dependentOnObject, &prev, &next})
        if (result == Tarn::eOk)
            result = readZtxId(filer, kGroupSoftPointer, *id);
    if (result == Tarn::eOk)
        result = readZtxId(filer, kGroupHardOwnership, body);
    if (result == Tarn::eOk)
        result = readZtxInt32(filer, kGroupInt32, storedIndex);
    if (result != Tarn::eOk)
        return result;
    status = static_cast<KoDbAssocStatus>(storedStatus);
    index = static_cast<std::uint32_t>(storedIndex);
    return filer->filerStatus();
}

// Each replay goes through the setters, which write the record that redo plays.
Tarn::ErrorStatus KoDbImpAssocDependency::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (!filer || recordClass != KoDbAssocDependency::desc())
        return publicObject()->KoDbObject::applyPartialUndo(filer, recordClass);
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk)
        return filer->filerStatus();
    switch (step) {
    case kUndoStatus: return kodb::assoc::replayStatusUndo(*this, filer, kUndoStatus);
    case kUndoIndex: {
        std::uint32_t old = 0;
        if (filer->readUInt32(&old) != Tarn::eOk)
            return filer->filerStatus();
        setIndex(old);
        return Tarn::eOk;
    }
    case kUndoOwner:
    case kUndoPrev:
    case kUndoNext: {
        KoDbSoftPointerId old;
        if (filer->readSoftPointerId(&old) != Tarn::eOk)
            return filer->filerStatus();
        if (step == kUndoOwner)
            return dependency()->setOwningAction(old);
        if (step == kUndoPrev)
            setPrev(old);
        else
            setNext(old);
        return Tarn::eOk;
    }
    default: return Tarn::eInvalidInput;
    }
}
