// Filing of networks, their partial-undo records and their erasing.

#include <kodb/database/filers/filer_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/parametric/assoc/assoc_manager.h>

#include "parametric/assoc/actions/action_imp.h"
#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/ztx_items.h"

#include <algorithm>

using namespace kodb::assoc;

Tarn::ErrorStatus KoDbImpAssocNetwork::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocAction::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeUInt16(kRecordVersion);
    (void)filer->writeUInt32(maxActionIndex);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(actions.length()));
    for (int i = 0; i < actions.length(); ++i) {
        const bool owned = ownedActionFlags[static_cast<std::size_t>(i)];
        (void)filer->writeBool(owned);
        if (owned)
            (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(actions[i]));
        else
            (void)filer->writeSoftPointerId(KoDbSoftPointerId(actions[i]));
    }
    (void)filer->writeUInt32(static_cast<std::uint32_t>(actionsToEvaluate.length()));
    for (const KoDbObjectId id : actionsToEvaluate)
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(id));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocNetwork::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocAction::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = readRecordVersion(filer); status != Tarn::eOk)
        return status;
    actions.removeAll();
    ownedActionFlags.clear();
    actionsToEvaluate.removeAll();
    std::uint32_t count = 0;
    if (filer->readUInt32(&maxActionIndex) != Tarn::eOk || filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    // Counts come from the file: the lists grow only by what is really read.
    for (std::uint32_t i = 0; i < count; ++i) {
        bool owned = false;
        KoDbHardOwnershipId hard;
        KoDbSoftPointerId soft;
        if (filer->readBool(&owned) != Tarn::eOk ||
            (owned ? filer->readHardOwnershipId(&hard) : filer->readSoftPointerId(&soft)) != Tarn::eOk)
            return filer->filerStatus();
        actions.append(owned ? KoDbObjectId(hard) : KoDbObjectId(soft));
        ownedActionFlags.push_back(owned);
    }
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    for (std::uint32_t i = 0; i < count; ++i) {
        KoDbSoftPointerId id;
        if (filer->readSoftPointerId(&id) != Tarn::eOk)
            return filer->filerStatus();
        actionsToEvaluate.append(id);
    }
    if (filer->filerType() == KoDb::kFileFiler)
        KoDbAssocDatabaseReactorManager::addRxEventReactor();
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocNetwork::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocAction::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kGroupSubclass, u"KoDbAssocNetwork");
    (void)filer->writeInt32(kGroupInt32, kRecordVersion);
    (void)filer->writeInt32(kGroupInt32, static_cast<std::int32_t>(maxActionIndex));
    (void)filer->writeInt32(kGroupInt32, actions.length());
    for (int i = 0; i < actions.length(); ++i)
        (void)filer->writeObjectId(
            ownedActionFlags[static_cast<std::size_t>(i)] ? kGroupHardOwnership : kGroupSoftPointer, actions[i]);
    (void)filer->writeInt32(kGroupInt32, actionsToEvaluate.length());
    for (const KoDbObjectId id : actionsToEvaluate)
        (void)filer->writeObjectId(kGroupSoftPointer, id);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocNetwork::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocAction::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbAssocNetwork"))
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = readZtxRecordVersion(filer); status != Tarn::eOk)
        return status;
    actions.removeAll();
    ownedActionFlags.clear();
    actionsToEvaluate.removeAll();
    std::int32_t maxIndex = 0;
    std::int32_t count = 0;
    Tarn::ErrorStatus status = readZtxInt32(filer, kGroupInt32, maxIndex);
    if (status == Tarn::eOk)
        status = readZtxInt32(filer, kGroupInt32, count);
    if (status != Tarn::eOk)
        return status;
    maxActionIndex = static_cast<std::uint32_t>(maxIndex);
    for (std::int32_t i = 0; i < count; ++i) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            return filer->filerStatus();
        if (item.restype != kGroupHardOwnership && item.restype != kGroupSoftPointer)
            return refuseItem(filer, item);
        actions.append(idOf(item));
        ownedActionFlags.push_back(item.restype == kGroupHardOwnership);
    }
    if (const Tarn::ErrorStatus read = readZtxInt32(filer, kGroupInt32, count); read != Tarn::eOk)
        return read;
    for (std::int32_t i = 0; i < count; ++i) {
        KoDbObjectId id;
        if (const Tarn::ErrorStatus read = readZtxId(filer, kGroupSoftPointer, id); read != Tarn::eOk)
            return read;
        actionsToEvaluate.append(id);
    }
    if (filer->filerType() == KoDb::kFileFiler)
        KoDbAssocDatabaseReactorManager::addRxEventReactor();
    return filer->filerStatus();
}

// Undo: each replay writes the record that redo plays.
Tarn::ErrorStatus KoDbImpAssocNetwork::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (!filer || recordClass != KoDbAssocNetwork::desc())
        return KoDbImpAssocAction::applyPartialUndo(filer, recordClass);
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk)
        return filer->filerStatus();
    assertWriteEnabled(0, 1);
    switch (step) {
    case kUndoMaxActionIndex: {
        std::uint32_t old = 0;
        if (filer->readUInt32(&old) != Tarn::eOk)
            return filer->filerStatus();
        if (KoDbZsfFiler* redo = startNetworkUndo(kUndoMaxActionIndex))
            (void)redo->writeUInt32(maxActionIndex);
        maxActionIndex = old;
        return Tarn::eOk;
    }
    case kUndoAppendAction: {
        std::int32_t at = 0;
        std::int32_t queuedAt = -1;
        if (filer->readInt32(&at) != Tarn::eOk || filer->readInt32(&queuedAt) != Tarn::eOk)
            return filer->filerStatus();
        if (at < 0 || at >= actions.length())
            return Tarn::eOk;
        const bool queued = queuedAt >= 0 && queuedAt < actionsToEvaluate.length();
        if (KoDbZsfFiler* redo = startNetworkUndo(kUndoRemoveAction)) {
            (void)redo->writeInt32(at);
            (void)redo->writeInt32(queued ? queuedAt : -1);
            (void)redo->writeSoftPointerId(KoDbSoftPointerId(actions[at]));
            (void)redo->writeBool(ownedActionFlags[static_cast<std::size_t>(at)]);
        }
        actions.removeAt(at);
        ownedActionFlags.erase(ownedActionFlags.begin() + at);
        if (queued)
            actionsToEvaluate.removeAt(queuedAt);
        return Tarn::eOk;
    }
    case kUndoRemoveAction: {
        std::int32_t at = 0;
        std::int32_t queuedAt = -1;
        KoDbSoftPointerId id;
        bool owned = false;
        if (filer->readInt32(&at) != Tarn::eOk || filer->readInt32(&queuedAt) != Tarn::eOk ||
            filer->readSoftPointerId(&id) != Tarn::eOk || filer->readBool(&owned) != Tarn::eOk)
            return filer->filerStatus();
        at = std::clamp(at, 0, actions.length());
        const bool queued = queuedAt >= 0;
        queuedAt = std::min(queuedAt, actionsToEvaluate.length());
        if (KoDbZsfFiler* redo = startNetworkUndo(kUndoAppendAction)) {
            (void)redo->writeInt32(at);
            (void)redo->writeInt32(queued ? queuedAt : -1);
        }
        actions.insertAt(at, id);
        ownedActionFlags.insert(ownedActionFlags.begin() + at, owned);
        if (queued)
            actionsToEvaluate.insertAt(queuedAt, id);
        return Tarn::eOk;
    }
    case kUndoAppendToEvaluate: {
        std::uint32_t at = 0;
        if (filer->readUInt32(&at) != Tarn::eOk)
            return filer->filerStatus();
        if (static_cast<int>(at) < actionsToEvaluate.length()) {
            if (KoDbZsfFiler* redo = startNetworkUndo(kUndoRemoveFromEvaluate)) {
                (void)redo->writeUInt32(at);
                (void)redo->writeSoftPointerId(KoDbSoftPointerId(actionsToEvaluate[static_cast<int>(at)]));
            }
            actionsToEvaluate.removeAt(static_cast<int>(at));
        }
        return Tarn::eOk;
    }
    case kUndoRemoveFromEvaluate: {
        std::uint32_t at = 0;
        KoDbSoftPointerId id;
        if (filer->readUInt32(&at) != Tarn::eOk || filer->readSoftPointerId(&id) != Tarn::eOk)
            return filer->filerStatus();
        const int place =
            std::min(static_cast<int>(std::min<std::uint32_t>(at, 0x7FFFFFFF)), actionsToEvaluate.length());
        if (KoDbZsfFiler* redo = startNetworkUndo(kUndoAppendToEvaluate))
            (void)redo->writeUInt32(static_cast<std::uint32_t>(place));
        actionsToEvaluate.insertAt(place, id);
        return Tarn::eOk;
    }
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus KoDbImpAssocNetwork::subErase(bool erasing)
{
    if (isUndoing())
        return Tarn::eOk;
    if (!erasing)
        return Tarn::eCannotBeErasedByCaller;
    return removeAllActions(true);
}
