// Filing of actions, their partial-undo records and their erasing.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/parametric/assoc/assoc_network.h>

#include "parametric/assoc/actions/action_imp.h"
#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/status_undo.h"
#include "parametric/assoc/ztx_items.h"

#include <algorithm>

using namespace kodb::assoc;

KODB_ASSOC_FORWARDED_FILING(KoDbAssocAction)

Tarn::ErrorStatus KoDbAssocAction::subErase(bool erasing)
{
    // The action's own part runs first, and its refusal keeps the base class from erasing or
    // restoring the object.
    if (const Tarn::ErrorStatus status = impOf(this)->subErase(erasing); status != Tarn::eOk)
        return status;
    return KoDbObject::subErase(erasing);
}

// The order of the fields is the format: zsfInFields reads them back in the same sequence, so a
// change here needs the same change there and a way to tell old records by the version.
Tarn::ErrorStatus KoDbImpAssocAction::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeUInt16(kRecordVersion);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(status));
    (void)filer->writeSoftPointerId(KoDbSoftPointerId(owningNetwork));
    (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(actionBody));
    (void)filer->writeUInt32(actionIndex);
    (void)filer->writeUInt32(maxDependencyIndex);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(dependencies.size()));
    for (std::size_t i = 0; i < dependencies.size(); ++i) {
        (void)filer->writeBool(ownedFlags[i]);
        // The flag goes ahead of each id because the reader must know whether a hard ownership or
        // a soft pointer id follows.
        if (ownedFlags[i])
            (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(dependencies[i]));
        else
            (void)filer->writeSoftPointerId(KoDbSoftPointerId(dependencies[i]));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocAction::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = readRecordVersion(filer); status != Tarn::eOk)
        return status;
    std::uint32_t storedStatus = 0;
    std::uint32_t count = 0;
    KoDbSoftPointerId network;
    KoDbHardOwnershipId body;
    (void)filer->readUInt32(&storedStatus);
    (void)filer->readSoftPointerId(&network);
    (void)filer->readHardOwnershipId(&body);
    (void)filer->readUInt32(&actionIndex);
    (void)filer->readUInt32(&maxDependencyIndex);
    (void)filer->readUInt32(&count);
    // One test serves all the reads above. The status, the network, the body and both lists are
    // replaced only after it passes.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    status = static_cast<KoDbAssocStatus>(storedStatus);
    owningNetwork = network;
    actionBody = body;
    dependencies.clear();
    ownedFlags.clear();
    // The count comes from the file: the list grows only by what is really read.
    for (std::uint32_t i = 0; i < count; ++i) {
        bool owned = false;
        // A failed read ends the loop and the filer's status is returned after it. The entries
        // read in full before that stay in the lists.
        if (filer->readBool(&owned) != Tarn::eOk)
            break;
        KoDbObjectId id;
        if (owned) {
            KoDbHardOwnershipId hard;
            if (filer->readHardOwnershipId(&hard) != Tarn::eOk)
                break;
            id = hard;
        } else {
            KoDbSoftPointerId soft;
            if (filer->readSoftPointerId(&soft) != Tarn::eOk)
                break;
            id = soft;
        }
        // Both lists grow together once the id is read, so a failure between flag and id cannot
        // leave them with different lengths.
        dependencies.push_back(id);
        ownedFlags.push_back(owned);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocAction::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kGroupSubclass, u"KoDbAssocAction");
    (void)filer->writeInt32(kGroupInt32, kRecordVersion);
    (void)filer->writeInt32(kGroupInt32, static_cast<std::int32_t>(status));
    (void)filer->writeObjectId(kGroupSoftPointer, owningNetwork);
    (void)filer->writeObjectId(kGroupHardOwnership, actionBody);
    (void)filer->writeInt32(kGroupInt32, static_cast<std::int32_t>(actionIndex));
    (void)filer->writeInt32(kGroupInt32, static_cast<std::int32_t>(maxDependencyIndex));
    (void)filer->writeInt32(kGroupInt32, static_cast<std::int32_t>(dependencies.size()));
    // No flag is written here: the group code of the id itself says whether the dependency is
    // owned, and ztxInFields takes the flag from it.
    for (std::size_t i = 0; i < dependencies.size(); ++i)
        (void)filer->writeObjectId(ownedFlags[i] ? kGroupHardOwnership : kGroupSoftPointer, dependencies[i]);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocAction::ztxInFields(KoDbZtxFiler* filer)
{
    // Without the subclass marker no field is touched, and the result is whatever status the filer
    // has.
    if (!filer->atSubclassData(u"KoDbAssocAction"))
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = readZtxRecordVersion(filer); status != Tarn::eOk)
        return status;
    std::int32_t storedStatus = 0;
    std::int32_t index = 0;
    std::int32_t maxIndex = 0;
    std::int32_t count = 0;
    KoDbObjectId network;
    KoDbObjectId body;
    // This local hides the member of the same name, so the member must be set through this->
    // further down.
    Tarn::ErrorStatus status = readZtxInt32(filer, kGroupInt32, storedStatus);
    if (status == Tarn::eOk)
        status = readZtxId(filer, kGroupSoftPointer, network);
    if (status == Tarn::eOk)
        status = readZtxId(filer, kGroupHardOwnership, body);
    if (status == Tarn::eOk)
        status = readZtxInt32(filer, kGroupInt32, index);
    if (status == Tarn::eOk)
        status = readZtxInt32(filer, kGroupInt32, maxIndex);
    if (status == Tarn::eOk)
        status = readZtxInt32(filer, kGroupInt32, count);
    if (status != Tarn::eOk)
        return status;
    this->status = static_cast<KoDbAssocStatus>(storedStatus);
    owningNetwork = network;
    actionBody = body;
    // The unsigned indices travel as signed values of the same width: 4294967295 is written as -1
    // and becomes 4294967295 again here.
    actionIndex = static_cast<std::uint32_t>(index);
    maxDependencyIndex = static_cast<std::uint32_t>(maxIndex);
    dependencies.clear();
    ownedFlags.clear();
    // A count of zero or less leaves the lists empty. As the lists grow item by item, a large
    // count reserves nothing ahead.
    for (std::int32_t i = 0; i < count; ++i) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            return filer->filerStatus();
        // Any other group code stops the reading, since it would be neither an owned nor a
        // referenced dependency and would put the list out of step.
        if (item.restype != kGroupHardOwnership && item.restype != kGroupSoftPointer)
            return refuseItem(filer, item);
        dependencies.push_back(idOf(item));
        ownedFlags.push_back(item.restype == kGroupHardOwnership);
    }
    return filer->filerStatus();
}

// Undo

Tarn::ErrorStatus KoDbImpAssocAction::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    // A record of another class belongs to another level of the object. The qualified call goes
    // straight to the base class instead of being dispatched to an override.
    if (!filer || recordClass != KoDbAssocAction::desc())
        return publicObject()->KoDbObject::applyPartialUndo(filer, recordClass);
    std::int16_t step = 0;
    if (filer->readInt16(&step) != Tarn::eOk)
        return filer->filerStatus();
    // Each replay goes through the setters, which write the record that redo plays.
    switch (step) {
    case kUndoStatus: return kodb::assoc::replayStatusUndo(*this, filer, kUndoStatus);
    case kUndoActionIndex:
    case kUndoMaxDependencyIndex: {
        std::uint32_t old = 0;
        if (filer->readUInt32(&old) != Tarn::eOk)
            return filer->filerStatus();
        return step == kUndoActionIndex ? setActionIndex(old) : setMaxDependencyIndex(old);
    }
    case kUndoOwningNetwork:
    case kUndoOwner: {
        KoDbSoftPointerId old;
        if (filer->readSoftPointerId(&old) != Tarn::eOk)
            return filer->filerStatus();
        // The database owner is left as it is, because changes of it have their own step,
        // kUndoOwner.
        if (step == kUndoOwningNetwork)
            return setOwningNetwork(old, false);
        assertWriteEnabled(0, 1);
        // The present owner must be recorded before setOwnerId replaces it, or redo would have
        // nothing to return to.
        if (KoDbZsfFiler* redo = startUndo(kUndoOwner))
            (void)redo->writeSoftPointerId(KoDbSoftPointerId(ownerId()));
        return setOwnerId(old);
    }
    case kUndoAppendDependency: {
        std::uint32_t at = 0;
        if (filer->readUInt32(&at) != Tarn::eOk)
            return filer->filerStatus();
        // A position beyond the list leaves nothing to take out, which counts as success.
        if (at >= dependencies.size())
            return Tarn::eOk;
        assertWriteEnabled(0, 1);
        // Undoing an append is a removal, so the opposite step is recorded, with position, id and
        // flag in the order in which the kUndoRemoveDependency case reads them. Undoing an append
        // at position 3 records a removal at 3; playing that inserts at 3 and records an append at
        // 3. The values must be written before the entries are erased.
        if (KoDbZsfFiler* redo = startUndo(kUndoRemoveDependency)) {
            (void)redo->writeUInt32(at);
            (void)redo->writeSoftPointerId(KoDbSoftPointerId(dependencies[at]));
            (void)redo->writeBool(ownedFlags[at]);
        }
        dependencies.erase(dependencies.begin() + at);
        ownedFlags.erase(ownedFlags.begin() + at);
        return Tarn::eOk;
    }
    case kUndoRemoveDependency: {
        std::uint32_t at = 0;
        KoDbSoftPointerId id;
        bool owned = false;
        if (filer->readUInt32(&at) != Tarn::eOk || filer->readSoftPointerId(&id) != Tarn::eOk ||
            filer->readBool(&owned) != Tarn::eOk)
            return filer->filerStatus();
        // A position past the end is cut to the end, as inserting beyond it would be undefined: 7
        // in a list of 4 becomes 4. The record written next holds the cut position, where the
        // entry really goes.
        at = std::min<std::uint32_t>(at, static_cast<std::uint32_t>(dependencies.size()));
        assertWriteEnabled(0, 1);
        if (KoDbZsfFiler* redo = startUndo(kUndoAppendDependency))
            (void)redo->writeUInt32(at);
        dependencies.insert(dependencies.begin() + at, id);
        ownedFlags.insert(ownedFlags.begin() + at, owned);
        return Tarn::eOk;
    }
    default: return Tarn::eInvalidInput;
    }
}

// Erasing

Tarn::ErrorStatus KoDbImpAssocAction::subErase(bool erasing)
{
    // During undo nothing is passed on to the body, the dependencies or the network, and the
    // success lets the base class go on. This test must come before the next one, which would
    // refuse an undo that brings the action back.
    if (isUndoing())
        return Tarn::eOk;
    // Outside undo an erased action cannot be restored this way, as this method has no counterpart
    // that brings back the body and the dependencies.
    if (!erasing)
        return Tarn::eCannotBeErasedByCaller;
    if (!actionBody.isNull()) {
        // A body that cannot be opened or is already erased does not stop the erasing of the
        // action.
        KoDbSmartObjectPointer<KoDbObject> body(actionBody, KoDb::kForWrite);
        if (body.status() == Tarn::eOk && !body->isErased())
            (void)body->erase();
    }
    (void)removeAllDependencies(true);
    if (!owningNetwork.isNull()) {
        KoDbSmartObjectPointer<KoDbAssocNetwork> network(owningNetwork, KoDb::kForWrite);
        // The network just drops its entry; passing true would ask it to erase the action that is
        // already being erased.
        if (network.status() == Tarn::eOk)
            (void)network->removeAction(objectId(), false);
    }
    return Tarn::eOk;
}
