// How an entity list files its entries, and how its edits are recorded for undo.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "database/filers/id_ref_queue.h"
#include "database/objects/object_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_filer.h"

#include <vector>

namespace {

std::int32_t versionOf(const KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk)
        return KoDb::kZsfCurrent;
    return version;
}

// The stubs a filer of this type passes over.
std::uint32_t skipMaskFor(const KoDbZsfFiler* filer)
{
    switch (filer->filerType()) {
    case KoDb::kUndoFiler:
    case KoDb::kIdXlateFiler: return 0;
    case KoDb::kIdFiler: return KoDbStub::kErased | KoDbStub::kLeftOnDisk;
    case KoDb::kPurgeFiler:
    case KoDb::kWblockCloneFiler: return KoDbStub::kErased | KoDbStub::kUnappended | KoDbStub::kLeftOnDisk;
    default: return KoDbStub::kErased | KoDbStub::kUnappended;
    }
}

} // namespace

Tarn::ErrorStatus KoDbSpace::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (!mInDatabase) {
        filer->setFilerStatus(Tarn::eNoDatabase);
        return Tarn::eNoDatabase;
    }
    if (filer->isUndoFiler()) {
        (void)filer->writeBool(mUndoWholeList);
        // Without the whole list only what the kind adds follows.
        if (!mUndoWholeList) {
            (void)fileOutExtra(filer);
            return filer->filerStatus();
        }
        (void)filer->writeUInt8(mLoanStatus);
        (void)filer->writeBool(mKeepStubLinks);
        (void)filer->writeSoftPointerId(mLoanPartnerId);
    }
    auto* self = const_cast<KoDbSpace*>(this);
    if (conversionState() == kAwaitingConversion)
        (void)self->finishConversionGuts();
    const KoDbSpace* h = holder();
    const std::uint32_t mask = skipMaskFor(filer);
    std::vector<KoDbStub*> written;
    // Room for every slot in use, taken at once: a long list does not grow by copies.
    std::size_t slots = 0;
    for (const KoDbSpaceChunk* chunk = h->mFirst; chunk; chunk = chunk->next)
        slots += static_cast<std::size_t>(chunk->lastUsed + 1);
    written.reserve(slots);
    for (KoDbSpaceChunk* chunk = h->mFirst; chunk; chunk = chunk->next)
        for (int index = 0; index <= chunk->lastUsed; ++index) {
            auto* stub = static_cast<KoDbStub*>(chunk->slot(index));
            if (stub && (kodb::space::effectiveFlags(stub) & mask) == 0)
                written.push_back(stub);
        }
    if (!filer->isFileFiler() || versionOf(filer) >= kodb::space::kFirstVersionWithEntityLists) {
        (void)filer->writeUInt32(static_cast<std::uint32_t>(written.size()));
        for (KoDbStub* stub : written)
            (void)filer->writeHardOwnershipId(stub);
    } else {
        // The old form names only the ends; the entities follow the record as references of the filer.
        (void)filer->writeSoftPointerId(written.empty() ? nullptr : written.front());
        (void)filer->writeSoftPointerId(written.empty() ? nullptr : written.back());
        KoDbIdRefQueue references;
        for (KoDbStub* stub : written)
            references.add(stub, KoDbReferenceKind::kHardOwnership);
        (void)filer->addReferences(references);
    }
    (void)fileOutExtra(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSpace::zsfInFields(KoDbZsfFiler* filer)
{
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kDeepCloneFiler || type == KoDb::kWblockCloneFiler)
        mCloneRead = true;
    else if (type == KoDb::kIdXlateFiler)
        mCloneRead = false;
    if (filer->isUndoFiler()) {
        bool whole = false;
        if (filer->readBool(&whole) != Tarn::eOk)
            return filer->filerStatus();
        if (!whole)
            return fileInExtra(filer);
        if (const Tarn::ErrorStatus status = readUndoneLoan(filer); status != Tarn::eOk)
            return status;
    }
    // Drawing files before slot lists name only the ends of a chain.
    const bool oldForm = filer->isFileFiler() && versionOf(filer) < kodb::space::kFirstVersionWithEntityLists;
    // A borrowed list is the lender's: what was filed of it is read past.
    const bool borrowed = mLoanStatus == kBorrows;
    if (!borrowed) {
        if (!filer->isUndoFiler())
            setConversionState(oldForm ? kAwaitingConversion : kConverted);
        releaseAllChunks();
    }
    Tarn::ErrorStatus stop = Tarn::eOk;
    if (!(oldForm ? readChainEnds(filer, borrowed, stop) : readSlots(filer, borrowed, stop)))
        return stop;
    return fileInExtra(filer);
}

// An undo of the whole list: what the list holds now goes to the redo side first, then the loan comes back as it
// was recorded. eOk, or the filer's status when the recorded loan cannot be read.
Tarn::ErrorStatus KoDbSpace::readUndoneLoan(KoDbZsfFiler* filer)
{
    if (mInDatabase) {
        KoDbObject* owner = nullptr;
        if (mHeaderStub->getObject(owner) != Tarn::eOk || !owner)
            KODB_FATAL(u"an entity list's owner could not be reached for redo");
        if (KoDbZsfUndoFiler* redo = kodb::undo::recordItem(*owner->imp(), false, KoDbImpObject::kUndoModify)) {
            KoDbZsfFiler* redoFiler = redo;
            (void)redoFiler->writeAddress(owner->isA());
            (void)redoFiler->writeInt16(kodb::space::kUndoWholeList);
            const bool kept = mUndoWholeList;
            mUndoWholeList = true;
            (void)zsfOutFields(redoFiler);
            mUndoWholeList = kept;
        }
    }
    std::uint8_t loan = 0;
    bool keepLinks = false;
    KoDbSoftPointerId partner;
    (void)filer->readUInt8(&loan);
    (void)filer->readBool(&keepLinks);
    (void)filer->readSoftPointerId(&partner);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (loan != mLoanStatus || partner != mLoanPartnerId) {
        if (mLoanStatus != kNotLent)
            setLoanStatus(kNotLent, KoDbObjectId::kNull);
        if (loan != kNotLent && loan != kLendsToSpace)
            setLoanStatus(static_cast<LoanStatus>(loan), partner);
    }
    mKeepStubLinks = keepLinks;
    return Tarn::eOk;
}

// The old form: the first and last entity of a linked chain, converted to slots when the list is first walked.
// False, with the status to end the read, when they cannot be read.
bool KoDbSpace::readChainEnds(KoDbZsfFiler* filer, bool borrowed, Tarn::ErrorStatus& stop)
{
    KoDbSoftPointerId first;
    KoDbSoftPointerId last;
    (void)filer->readSoftPointerId(&first);
    (void)filer->readSoftPointerId(&last);
    if (filer->filerStatus() != Tarn::eOk) {
        stop = filer->filerStatus();
        return false;
    }
    if (!borrowed) {
        mOldFirst = first;
        mOldLast = last;
        if (first.isNull())
            setConversionState(kConverted);
    }
    return true;
}

// The slot list: a count and the ids. The count comes from the file: blocks are added as ids really arrive, and
// the first id that cannot be read ends the list, so that a damaged count allocates nothing beyond the data that
// is there; an audit reports it and goes on. False, with the status to end the read, otherwise.
bool KoDbSpace::readSlots(KoDbZsfFiler* filer, bool borrowed, Tarn::ErrorStatus& stop)
{
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk) {
        stop = filer->filerStatus();
        return false;
    }
    if (!borrowed)
        mSmallChunks = count < 96;
    if (!mInDatabase && count > 0) {
        filer->setFilerStatus(Tarn::eNoDatabase);
        stop = Tarn::eNoDatabase;
        return false;
    }
    for (std::uint32_t at = 0; at < count; ++at) {
        KoDbHardOwnershipId id;
        const Tarn::ErrorStatus read = filer->readHardOwnershipId(&id);
        if (read != Tarn::eOk) {
            KoDbAuditInfo* audit = filer->getAuditInfo();
            if (!audit) {
                stop = read;
                return false;
            }
            KoString which;
            which.format(u"Failed to read id #%d of %d.", static_cast<int>(at), static_cast<int>(count));
            KoString why;
            why.format(u"Error %d (%s).", static_cast<int>(read), tarnErrorStatusText(read));
            audit->printError(u"KoDbSpace", which.kwszPtr(), why.kwszPtr(), u"Ignored");
            filer->resetFilerStatus();
            break;
        }
        if (id.isNull() || borrowed)
            continue;
        void** slot = reserveSlotAtEnd();
        KoDbSpaceChunk* chunk = holder()->mLast;
        *slot = id.stub();
        chunk->lastUsed = static_cast<std::int16_t>(chunk->indexOf(slot));
        if (!mCloneRead)
            kodb::space::linkStub(id.stub(), slot, chunk->isSmall());
        // A complex entity that a partial open hid and put back in the file comes back without the waiting state
        // of its list: what it owns is still hidden, and the list's first use shows it again.
        if (filer->isFileFiler() && isSubentitySpace() &&
            kodb::space::effectiveFlags(id.stub()) & KoDbStub::kLeftOnDisk)
            setPartialOpenPending(true);
    }
    return true;
}

Tarn::ErrorStatus KoDbBlockSpace::fileOutExtra(KoDbZsfFiler* filer) const
{
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kUndoFiler || type == KoDb::kPageFiler)
        (void)filer->writeSoftPointerId(mSourceRecord);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockSpace::readListFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus read = zsfInFields(filer);
    if (read != Tarn::eOk)
        return read;
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kUndoFiler || type == KoDb::kPageFiler) {
        KoDbSoftPointerId source;
        if (filer->readSoftPointerId(&source) == Tarn::eOk)
            mSourceRecord = source;
    } else if (type == KoDb::kIdXlateFiler) {
        mSourceRecord.setNull();
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPolylineSpace::fileOutExtra(KoDbZsfFiler* filer) const
{
    if (!filer->isFileFiler()) {
        (void)filer->writeUInt32(mVertexCount);
        (void)filer->writeUInt32(mFaceRecordCount);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPolylineSpace::fileInExtra(KoDbZsfFiler* filer)
{
    if (filer->isFileFiler()) {
        mVertexCount = 0;
        mFaceRecordCount = 0;
        return filer->filerStatus();
    }
    (void)filer->readUInt32(&mVertexCount);
    (void)filer->readUInt32(&mFaceRecordCount);
    return filer->filerStatus();
}

namespace kodb::space {

Tarn::ErrorStatus recordForUndoOfSpaceModification(KoDbObjectId ownerId, std::int16_t opcode, KoDbObjectId first,
                                                   KoDbObjectId second)
{
    if (ownerId.isNull())
        return Tarn::eOk;
    KoDbImpDatabase* database = KoDbImpDatabase::of(ownerId.database());
    if (!database || !database->undoRecording())
        return Tarn::eOk;
    KoDbObject* owner = nullptr;
    const Tarn::ErrorStatus reached = ownerId.stub()->getObject(owner);
    if (reached != Tarn::eOk || !owner)
        KODB_FATAL(reached == Tarn::eOk ? Tarn::eNullObjectPointer : reached);
    KoDbImpObject& imp = *owner->imp();
    const bool openedHere = !imp.isWriteEnabled();
    if (openedHere) {
        KoDbObject* opened = nullptr;
        const Tarn::ErrorStatus status = kodbOpenKoDbObject(opened, ownerId, KoDb::kForWrite, true);
        if (status != Tarn::eOk)
            KODB_FATAL(status);
        // An owner opened only for the record files it into the one shared filer, which its close keeps and the
        // release below writes out.
        KoDbImpObject::cacheUndoFilerPtr(owner);
    }
    if (!imp.hasFlag(KoDbImpObject::kUndoRecordingDisabled)) {
        imp.assertWriteEnabled(0, 0);
        if (KoDbZsfUndoFiler* undo = kodb::undo::recordItem(imp, false, KoDbImpObject::kUndoModify)) {
            KoDbZsfFiler* filer = undo;
            (void)filer->writeAddress(owner->isA());
            (void)filer->writeInt16(opcode);
            if (opcode == kUndoReinsertAfter || opcode == kUndoRestoreMovedRange)
                (void)filer->writeSoftPointerId(first);
            (void)filer->writeSoftPointerId(second);
        }
    }
    if (openedHere) {
        const Tarn::ErrorStatus closed = owner->close();
        if (closed != Tarn::eOk)
            KODB_FATAL(closed);
        KoDbImpObject::clearUndoFilerPtrCache(ownerId.stub());
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus readUndoIds(KoDbZsfFiler* filer, std::initializer_list<KoDbObjectId*> ids)
{
    for (KoDbObjectId* id : ids) {
        KoDbSoftPointerId read;
        if (filer->readSoftPointerId(&read) != Tarn::eOk)
            return filer->filerStatus();
        *id = read;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus entityOfUndoId(KoDbObjectId id, KoDbEntity*& entity)
{
    KoDbObject* object = nullptr;
    if (id.isNull() || id.stub()->getObject(object) != Tarn::eOk || !object || !object->isKindOf(KoDbEntity::desc()))
        return Tarn::eNotAnEntity;
    entity = static_cast<KoDbEntity*>(object);
    return Tarn::eOk;
}

Tarn::ErrorStatus applyUndoOfSpaceModification(KoDbSpace& space, std::int16_t opcode, KoDbZsfFiler* filer)
{
    const auto readIds = [filer](std::initializer_list<KoDbObjectId*> ids) { return readUndoIds(filer, ids); };
    const auto entityOf = entityOfUndoId;
    KoDbObjectId after;
    KoDbObjectId id;
    KoDbObjectId target;
    KoDbEntity* entity = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    switch (opcode) {
    case kUndoReinsertAfter:
        if ((status = readIds({&after, &id})) == Tarn::eOk && (status = entityOf(id, entity)) == Tarn::eOk)
            status = space.insertEntityAfter(after.stub(), entity, true);
        return status;
    case kUndoRemoveEntity:
        if ((status = readIds({&id})) == Tarn::eOk && space.holds(id.stub()))
            status = space.remove(id.stub(), true);
        return status;
    case kUndoRestoreMovedRange: {
        if ((status = readIds({&after, &id, &target})) != Tarn::eOk)
            return status;
        // The entity went to another list: it leaves that one and returns after its old neighbour here. The other
        // list records its part, so that a redo puts the entity back into it after its neighbour there.
        KoDbObject* targetObject = nullptr;
        if (!target.isNull() && target.stub()->getObject(targetObject) == Tarn::eOk && targetObject)
            if (KoDbSpace* targetSpace = ownedSpaceOf(targetObject); targetSpace && targetSpace->holds(id.stub()))
                (void)targetSpace->remove(id.stub(), true);
        if ((status = entityOf(id, entity)) == Tarn::eOk)
            status = space.insertEntityAfter(after.stub(), entity, true);
        return status;
    }
    case kUndoWholeList: return space.zsfInFields(filer);
    default: return Tarn::eInvalidInput;
    }
}

} // namespace kodb::space
