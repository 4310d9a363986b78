// The copy of one object for a clone, and the default deep and wblock clone of every object.
//
// The default clones follow what an object owns (and, for wblock, what it hard-points to) by cloning each in turn,
// nested as deep as those objects nest. A clone nested more than kMaxCloneNesting deep answers eExcessiveItemCount,
// so that the nesting of a file cannot exhaust the stack. Each nested block costs two levels (the reference and its
// block), so the bound lets a drawing whose blocks nest as deep as its references are drawn (1024) be cloned whole.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/groups/group.h>
#include <kodb/runtime/classes/rx_class.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"
#include "operations/cloning/clone_filers.h"
#include "operations/cloning/id_mapping_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <utility>

namespace {

constexpr int kMaxCloneNesting = 2 * 1024 + 64;

// How deep the default clones of this thread are nested. Thread rule: each thread's own; only the default clones
// below change it, and each gives back what it took.
thread_local int gCloneNesting = 0;

// Counts one level of a default clone for a scope; refused beyond kMaxCloneNesting.
class CloneNesting
{
public:
    CloneNesting() : mEntered(gCloneNesting < kMaxCloneNesting)
    {
        if (mEntered)
            ++gCloneNesting;
    }
    ~CloneNesting()
    {
        if (mEntered)
            --gCloneNesting;
    }
    CloneNesting(const CloneNesting&) = delete;
    CloneNesting& operator=(const CloneNesting&) = delete;
    bool entered() const { return mEntered; }

private:
    bool mEntered;
};

// Takes a new object that never got far off its stub again, and deletes it.
void discardNewObject(KoDbObject* object)
{
    KoDbImpObject* imp = object->imp();
    if (imp->stub()) {
        KoDbStub* stub = imp->stub();
        imp->detachFromStub();
        stub->setFlag(KoDbStub::kModified, false);
    }
    delete object;
}

// Appends a primary clone to the block it was cloned into.
Tarn::ErrorStatus appendToBlock(KoDbBlockTableRecord& block, KoDbObject& clone)
{
    auto* entity = KoDbEntity::cast(&clone);
    if (!entity)
        return Tarn::eIllegalEntityType;
    if (!block.objectId().isValid())
        return Tarn::eInvalidObjectId;
    if (!block.isWriteEnabled())
        KODB_FATAL(Tarn::eNotOpenForWrite);
    return static_cast<KoDbImpBlockTableRecord*>(block.imp())->appendExistingEntity(entity);
}

// The move of an insert: the source leaves its stub, which forwards to the one it takes in the destination.
// Nothing is detached before every test has passed, and a failure puts the object back where it was.
Tarn::ErrorStatus moveObject(KoRxObject*, KoDbObject*& clone, KoDbIdMapping& idMap, KoDbDeepCloneFiler& filer,
                             KoDbObject* source, bool isPrimary, std::int64_t entry, KoDbDatabase* destination,
                             KoDbObject* ownerObject, KoDbBlockTableRecord* ownerBlock)
{
    if (source->database() == destination)
        return Tarn::eInvalidOwnerObject;
    KoDbImpDatabase& target = *KoDbImpDatabase::of(destination);
    // The owned objects are learnt by filing the object as for its owned ids.
    Tarn::ErrorStatus status = filer.fileOwnedIdsOf(*source);
    if (status == Tarn::eOk)
        status = filer.seek(entry, 0);
    if (status != Tarn::eOk)
        return status;
    if (!target.writeAllowed())
        return Tarn::eLockViolation;

    KoDbImpObject& imp = *source->imp();
    KoDbStub* oldStub = imp.stub();
    const KoDbObjectId oldId = oldStub;
    const std::uint8_t oldState = imp.openState();
    const bool wasNew = imp.hasFlag(KoDbImpObject::kNewObject);
    const bool nonPersistent = KoDbDatabase::isObjectNonPersistent(oldId);
    auto putBack = [&]() {
        if (imp.stub())
            imp.detachFromStub();
        imp.attachToStub(oldStub, false);
        imp.setOpenStateBits(0xFF, false);
        imp.setOpenStateBits(oldState, true);
        imp.setFlag(KoDbImpObject::kNewObject, wasNew);
    };
    imp.detachFromStub();
    imp.setOpenStateBits(0xFF, false);
    imp.setOpenStateBits(KoDbImpObject::kOpenForWrite, true);
    imp.setFlag(KoDbImpObject::kNewObject, true);
    const KoDbHandle handle = target.handseed();
    target.setHandseed(KoDbHandle(handle.value() + 1));
    KoDbObjectId newId;
    status = target.addKoDbObjectAtKoDbHandle(&newId, source, handle, true);
    if (status != Tarn::eOk) {
        putBack();
        return status;
    }
    status = idMap.assign(KoDbIdPair(oldId, newId, true, isPrimary, isPrimary));
    if (status != Tarn::eOk) {
        putBack();
        return status;
    }
    (void)oldStub->setForwardingStub(newId.stub(), true, false);
    // The extended data go with the object: the source that named its applications and layers may go first.
    if (KoZoVData* data = imp.getKoZoVData())
        data->moveTo(destination);
    if (nonPersistent)
        (void)KoDbDatabase::markObjectNonPersistent(newId, true);
    clone = source;
    if (isPrimary) {
        (void)imp.setOwnerId(KoDbObjectId());
        if (ownerBlock)
            return appendToBlock(*ownerBlock, *source);
    }
    (void)ownerObject;
    return Tarn::eOk;
}

// Where a clone goes: a deep clone into an object and its database; a wblock into a database, or into an object
// and its database. False for an owner of neither kind.
bool resolveCloneOwner(KoRxObject* owner, bool deep, KoDbDatabase*& destination, KoDbObject*& ownerObject)
{
    if (!owner)
        return false;
    if (deep) {
        ownerObject = KoDbObject::cast(owner);
        if (!ownerObject)
            return false;
        destination = ownerObject->database();
    } else if (auto* database = KoDbDatabase::cast(owner)) {
        destination = database;
    } else if ((ownerObject = KoDbObject::cast(owner)) != nullptr) {
        destination = ownerObject->database();
    } else {
        return false;
    }
    return true;
}

// An insert that may use up its source moves the objects it holds open instead of copying them, unless a
// transaction holds them or they are telling their reactors.
bool movesInsteadOfCopying(const KoDbObject& source)
{
    const KoDbImpObject& sourceImp = *source.imp();
    const std::uint8_t state = sourceImp.openState();
    const bool heldOpen =
        (state & (KoDbImpObject::kOpenForWrite | KoDbImpObject::kOpenForUndo | KoDbImpObject::kOpenForNotify)) != 0 ||
        sourceImp.readerCount() == 1;
    return heldOpen && !(state & (KoDbImpObject::kTransactionResident | KoDbImpObject::kNotifyingReactors)) &&
           sourceImp.stub();
}

// The clone that a default clone hands out, while what it owns is cloned: unless done() is called, it is closed and
// the caller gets none. A host's exception from that close is dropped: the clone is closed all the same.
class HandOut
{
public:
    HandOut(KoDbObject*& clone, const KoDbObject* source) : mClone(clone), mSource(source) {}
    ~HandOut()
    {
        if (mDone)
            return;
        KoDbObject* clone = std::exchange(mClone, nullptr);
        if (clone && clone != mSource) {
            try {
                (void)clone->close();
            } catch (...) {
            }
        }
    }
    HandOut(const HandOut&) = delete;
    HandOut& operator=(const HandOut&) = delete;
    void done() { mDone = true; }

private:
    KoDbObject*& mClone;
    const KoDbObject* mSource;
    bool mDone = false;
};

// A copy that a clone makes, until it is handed out: a failure on the way (a status, or an exception such as a
// failed allocation) takes it back, off its stub while the map does not know it yet, else closed, for the abort of
// the clone to erase.
struct PendingCopy
{
    KoDbObject* object = nullptr;
    bool mapped = false;
    PendingCopy() = default;
    PendingCopy(const PendingCopy&) = delete;
    PendingCopy& operator=(const PendingCopy&) = delete;
    ~PendingCopy()
    {
        if (!object)
            return;
        if (!mapped) {
            discardNewObject(object);
            return;
        }
        try {
            (void)object->close();
        } catch (...) {
            // A host's reactor that throws from the close of a copy being taken back: the copy is closed.
        }
    }
};

} // namespace

Tarn::ErrorStatus kodbCloneObjectGuts(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                      KoDbDeepCloneFiler& filer, const KoDbObject* source, bool isPrimary, bool deep)
{
    const std::int64_t entry = filer.tell();
    clone = nullptr;
    const KoDbObjectId sourceId = source->objectId();

    // An object copied already is not copied again; one announced with a null value is copied into its pair.
    bool announced = false;
    if (!sourceId.isNull()) {
        KoDbIdPair pair(sourceId, KoDbObjectId(), false, false, false);
        if (idMap.compute(pair) && !pair.value().isNull() && pair.value() != sourceId)
            return Tarn::eOk;
        KoDbImpIdMapping::Entry* live = idMap.imp()->find(sourceId);
        if (live && !live->value.isNull())
            return Tarn::eOk;
        announced = live != nullptr;
    }

    KoDbDatabase* destination = nullptr;
    KoDbObject* ownerObject = nullptr;
    if (!resolveCloneOwner(owner, deep, destination, ownerObject))
        return Tarn::eInvalidOwnerObject;
    KoDbImpDatabase* target = KoDbImpDatabase::of(destination);
    if (!target)
        return Tarn::eNoDatabase;
    KoDbBlockTableRecord* ownerBlock = ownerObject ? KoDbBlockTableRecord::cast(ownerObject) : nullptr;

    if (idMap.deepCloneContext() == KoDb::kCloneInsert && movesInsteadOfCopying(*source))
        return moveObject(owner, clone, idMap, filer, const_cast<KoDbObject*>(source), isPrimary, entry, destination,
                          ownerObject, ownerBlock);

    // The copy. Until it is handed out, a failure (a status, or an exception such as a failed allocation) takes
    // it back.
    PendingCopy pending;
    KoRxObject* made = source->isA()->create();
    pending.object = KoDbObject::cast(made);
    if (!pending.object) {
        delete made;
        return Tarn::eOutOfMemory;
    }
    KoDbObject* copy = pending.object;
    if (!target->writeAllowed())
        return Tarn::eLockViolation;
    const KoDbHandle handle = target->handseed();
    target->setHandseed(KoDbHandle(handle.value() + 1));
    KoDbObjectId copyId;
    Tarn::ErrorStatus status = target->addKoDbObjectAtKoDbHandle(&copyId, copy, handle, true);
    if (status == Tarn::eOk)
        status = source->zsfOut(&filer);
    if (status == Tarn::eOk)
        status = filer.seek(entry, 0);
    if (status == Tarn::eOk)
        status = copy->zsfIn(&filer);
    if (status != Tarn::eOk)
        return status;
    // An inserted record that was resolved against its external reference arrives unresolved: the reference is
    // resolved anew in the destination.
    if (idMap.deepCloneContext() == KoDb::kCloneInsert || idMap.deepCloneContext() == KoDb::kCloneInsertCopy)
        if (auto* record = dynamic_cast<KoDbImpSymbolTableRecord*>(copy->imp());
            record && record->resolutionStatus() == KoDbImpSymbolTableRecord::kResolved)
            record->setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
    if (!source->database() || (!sourceId.isNull() && KoDbDatabase::isObjectNonPersistent(sourceId)))
        (void)KoDbDatabase::markObjectNonPersistent(copyId, true);

    const KoDbIdPair pair(sourceId, copyId, true, isPrimary, ownerObject != nullptr);
    if (announced) {
        (void)idMap.change(pair);
    } else if (!sourceId.isNull()) {
        status = idMap.assign(pair);
        if (status != Tarn::eOk)
            return status;
    }
    // From here on the copy stays in the destination and in the map, erased by an abort of the clone.
    pending.mapped = true;
    status = filer.seek(entry, 0);

    // The owner: the given object; for a wblock into a database the source's, translated at the end. Until then
    // the copy names an owner of the source drawing, which the public setter refuses.
    if (status == Tarn::eOk && !isPrimary) {
        status = ownerObject ? copy->setOwnerId(ownerObject->objectId()) : copy->imp()->setOwnerId(source->ownerId());
    } else if (status == Tarn::eOk && ownerBlock) {
        status = appendToBlock(*ownerBlock, *copy);
    }
    if (status != Tarn::eOk)
        return status;
    pending.object = nullptr;
    clone = copy;
    return Tarn::eOk;
}

// The default clones

Tarn::ErrorStatus KoDbObject::deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                        bool isPrimary) const
{
    using namespace kodb::cloning;
    clone = nullptr;
    const CloneNesting nesting;
    if (!nesting.entered())
        return Tarn::eExcessiveItemCount;
    std::unique_ptr<KoDbDeepCloneFiler> filer = takeDeepCloneFiler();
    Tarn::ErrorStatus status = kodbCloneObjectGuts(owner, clone, idMap, *filer, this, isPrimary, true);
    if (status != Tarn::eOk || !clone)
        return releaseCloneFiler(std::move(filer), status);
    // The clone goes to the caller only with all it owns: a failure on the way, a status or an exception, closes
    // it again, for the abort of the clone to erase.
    KoDbObject* const made = clone;
    HandOut handOut(clone, this);
    KoDbObjectId owned;
    while (filer->getNextOwnedObject(owned)) {
        if (owned.isNull())
            continue;
        const KoDbObjectPointer<KoDbObject> object(owned, KoDb::kForRead, true);
        status = object.status();
        if (status == Tarn::eOk) {
            KoDbObject* ownedClone = nullptr;
            status = object->deepClone(made, ownedClone, idMap, false);
            if (ownedClone && ownedClone != object.object())
                (void)ownedClone->close();
        }
        if (status != Tarn::eOk)
            return releaseCloneFiler(std::move(filer), status);
    }
    handOut.done();
    return releaseCloneFiler(std::move(filer), Tarn::eOk);
}

Tarn::ErrorStatus KoDbObject::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                          bool isPrimary) const
{
    using namespace kodb::cloning;
    clone = nullptr;
    const CloneNesting nesting;
    if (!nesting.entered())
        return Tarn::eExcessiveItemCount;
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    const bool binding = context == KoDb::kCloneXrefBind || context == KoDb::kCloneXrefInsert;
    if (binding) {
        KoDbImpDatabase* sourceImp = KoDbImpDatabase::of(database());
        // The drawing's dictionary is not bound: it stands for the destination's own.
        if (sourceImp && objectId() == sourceImp->namedObjectsDictionaryId()) {
            KoDbIdPair pair(objectId(), KoDbObjectId(), false, false, false);
            if (idMap.compute(pair) && !pair.value().isNull())
                return Tarn::eOk;
            KoDbDatabase* destination = KoDbDatabase::cast(owner);
            if (const KoDbObject* object = KoDbObject::cast(owner))
                destination = object->database();
            if (!destination)
                return Tarn::eOk;
            return idMap.assign(KoDbIdPair(objectId(), destination->namedObjectsDictionaryId(), false, false, true));
        }
    }
    std::unique_ptr<KoDbDeepCloneFiler> filer = takeWblockCloneFiler();
    Tarn::ErrorStatus status = kodbCloneObjectGuts(owner, clone, idMap, *filer, this, isPrimary, false);
    if (status != Tarn::eOk || !clone)
        return releaseCloneFiler(std::move(filer), status);
    KoDbObject* const made = clone;
    HandOut handOut(clone, this);
    // A group brings none of its members: its copy lists those that the clone copies anyway, and its translation
    // leaves out the others, as a group's copy does wherever a clone meets one. Pulled in, a member would land in
    // its space's copy without being one of its entities.
    const bool group = KoDbGroup::cast(this) != nullptr;
    KoDbObjectId referenced;
    while (filer->getNextHardObject(referenced)) {
        if (referenced.isNull() || (!binding && referenced.database() != database()))
            continue;
        const KoDbObjectPointer<KoDbObject> object(referenced, KoDb::kForRead, true);
        status = object.status();
        if (status == Tarn::eOk && group && object->imp()->isEntity())
            continue;
        if (status == Tarn::eOk) {
            KoDbObject* referencedClone = nullptr;
            if (object->ownerId() == objectId())
                status = object->wblockClone(made, referencedClone, idMap, false);
            else if (isPrimary && object->imp()->isEntity() && object->ownerId() == ownerId())
                status = object->wblockClone(owner, referencedClone, idMap, true);
            else
                status = object->wblockClone(made->database(), referencedClone, idMap, false);
            if (referencedClone && referencedClone != object.object())
                (void)referencedClone->close();
        }
        if (status != Tarn::eOk)
            return releaseCloneFiler(std::move(filer), status);
    }
    handOut.done();
    return releaseCloneFiler(std::move(filer), Tarn::eOk);
}
