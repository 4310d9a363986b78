// The binary filing of block table records, their partial undo, and the operations that move whole lists.

#include <kodb/blocks/indexes/filter_stack.h>
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_filer.h"

#include <algorithm>
#include <array>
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

// The first version whose records carry the units, the explodable flag and the scaling rule.
constexpr std::int32_t kFirstUnitsVersion = KoDb::kZsf2010Beta;
// Paths of older formats end at this length.
constexpr std::size_t kOldPathLimit = 255;

// A preview icon is read in pieces, so that a damaged count allocates no more than the data that is there.
constexpr std::uint32_t kIconPiece = 1u << 16;

bool filesEntities(const KoDbImpBlockTableRecord& record, const KoDbZsfFiler* filer)
{
    const bool xref = record.isFromExternalReference() || record.isFromOverlayReference();
    const KoDb::FilerType type = filer->filerType();
    return !xref || type == KoDb::kUndoFiler || type == KoDb::kPageFiler;
}

} // namespace

namespace kodb::space {

KoDbZsfFiler* undoFilerFor(KoDbImpObject& object)
{
    object.assertWriteEnabled(0, 0);
    return kodb::undo::recordItem(object, false, KoDbImpObject::kUndoModify);
}

} // namespace kodb::space

const char16_t* KoDbImpBlockTableRecord::pathForVersion(std::int32_t version) const
{
    // Older formats end paths at 255 characters: only what is written is shortened; the record keeps the whole
    // path.
    // Thread rule: each thread's own, valid until its next call.
    static thread_local std::u16string shortened;
    const std::u16string_view path = pathName();
    if (version > KoDb::kZsfR14 || mIsFromExternalReference || path.size() <= kOldPathLimit)
        return pathName();
    shortened.assign(path.substr(0, kOldPathLimit));
    return shortened.c_str();
}

bool KoDbImpBlockTableRecord::writtenAsAnonymous(const KoDbZsfFiler* filer) const
{
    return filer && kodbiSavesAsAnonymousRepresentation(KoDbBlockTableRecord::cast(publicObject()),
                                                        filer->isFileFiler(), versionOf(filer));
}

const char16_t* KoDbImpBlockTableRecord::filedName(const KoDbZsfFiler* filer) const
{
    return writtenAsAnonymous(filer) ? u"*U" : name();
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kPurgeFiler) {
        (void)mEntities.zsfOutFields(filer);
        (void)filer->writeHardOwnershipId(blockBeginId());
        (void)filer->writeHardOwnershipId(blockEndId());
        return filer->filerStatus();
    }
    const std::int32_t version = versionOf(filer);
    (void)filer->writeBool(mIsAnonymous || writtenAsAnonymous(filer));
    (void)filer->writeBool(mHasAttributeDefinitions);
    (void)filer->writeBool(mIsFromExternalReference);
    (void)filer->writeBool(mIsFromOverlayReference);
    if (version >= KoDb::kZsf2000)
        (void)filer->writeBool(mIsUnloaded);
    (void)filer->writeHardOwnershipId(blockBeginId());
    if (filesEntities(*this, filer))
        (void)mEntities.zsfOutFields(filer);
    (void)filer->writeHardOwnershipId(blockEndId());
    (void)filer->writePoint3d(mOrigin);
    (void)filer->writeString(filer->isFileFiler() ? pathForVersion(version) : pathName());
    if (type == KoDb::kPageFiler) {
        (void)filer->writeUInt16(mStateFlags);
        (void)filer->writeString(tempXrefPath());
    } else if (type == KoDb::kUndoFiler) {
        (void)filer->writeBool(hasStateFlag(kXrefFileNotFound));
    }
    if (version < KoDb::kZsf2000)
        return filer->filerStatus();
    if (type != KoDb::kIdFiler) {
        const KoDbDatabase* own = database();
        for (const ReferenceEntry& entry : mReferences) {
            if (type == KoDb::kFileFiler &&
                (entry.id.isErased() || entry.id.stub()->forwarded()->isPermanentlyErased()))
                continue;
            if (entry.kind == kPlainReference && type != KoDb::kUndoFiler && type != KoDb::kIdXlateFiler &&
                entry.id.database() != own)
                continue;
            (void)filer->writeUInt8(entry.kind);
            (void)filer->writeSoftPointerId(entry.id);
        }
        (void)filer->writeUInt8(0);
    }
    (void)filer->writeHardPointerId(mLayout);
    (void)filer->writeString(comments());
    (void)filer->writeUInt32(static_cast<std::uint32_t>(mPreviewIcon.size()));
    if (!mPreviewIcon.empty())
        (void)filer->writeBytes(mPreviewIcon.data(), static_cast<std::uint32_t>(mPreviewIcon.size()));
    if (!filer->isFileFiler() || version >= kFirstUnitsVersion) {
        (void)filer->writeUInt16(static_cast<std::uint16_t>(mInsertUnits));
        (void)filer->writeBool(mExplodable);
        (void)filer->writeUInt8(static_cast<std::uint8_t>(mBlockScaling));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::repairMarkerOwner(KoDbZsfFiler* filer, KoDbHardOwnershipId& marker)
{
    KoDbImpDatabase* database = databaseImp();
    if (!filer->isFileFiler() || !database || database->isPartiallyOpened())
        return Tarn::eOk;
    Tarn::ErrorStatus status = marker.isNull() ? Tarn::eNullObjectId : Tarn::eOk;
    KoDbObject* object = nullptr;
    if (status == Tarn::eOk)
        status = marker.stub()->getObject(object);
    if (status == Tarn::eOk && object && object->ownerId() != objectId())
        status = object->imp()->setOwnerId(objectId());
    if (status != Tarn::eOk && filer->getAuditInfo())
        marker.setNull();
    return status;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kPurgeFiler) {
        (void)mEntities.readListFields(filer);
        KoDbHardOwnershipId begin;
        KoDbHardOwnershipId end;
        (void)filer->readHardOwnershipId(&begin);
        (void)filer->readHardOwnershipId(&end);
        return filer->filerStatus();
    }
    const std::int32_t version = versionOf(filer);
    (void)filer->readBool(&mIsAnonymous);
    (void)filer->readBool(&mHasAttributeDefinitions);
    (void)filer->readBool(&mIsFromExternalReference);
    (void)filer->readBool(&mIsFromOverlayReference);
    if (version >= KoDb::kZsf2000)
        (void)filer->readBool(&mIsUnloaded);
    if (const Tarn::ErrorStatus status = readMarkersAndEntities(filer); status != Tarn::eOk)
        return status;
    (void)filer->readPoint3d(&mOrigin);
    KoString path;
    if (filer->readString(path) == Tarn::eOk)
        mPathName = std::u16string(path.kwszPtr());
    readSessionState(filer);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (version < KoDb::kZsf2000) {
        // These formats have none of the later fields: what the record kept in other stores comes back.
        if (filer->isFileFiler())
            (void)readLegacyStores(version);
        return filer->filerStatus();
    }
    if (type != KoDb::kIdFiler) {
        readReferences(filer);
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
    }
    KoDbHardPointerId layout;
    if (filer->readHardPointerId(&layout) == Tarn::eOk)
        mLayout = layout;
    KoString text;
    if (filer->readString(text) == Tarn::eOk)
        setComments(text.kwszPtr());
    if (!readPreviewIcon(filer))
        return filer->filerStatus();
    if (!filer->isFileFiler() || version >= kFirstUnitsVersion) {
        std::uint16_t units = 0;
        std::uint8_t scaling = 0;
        (void)filer->readUInt16(&units);
        (void)filer->readBool(&mExplodable);
        (void)filer->readUInt8(&scaling);
        mInsertUnits = units;
        mBlockScaling = scaling;
    }
    // What older drawings kept in other stores comes back into the fields.
    if (filer->isFileFiler() && version < kFirstUnitsVersion)
        (void)readLegacyStores(version);
    return filer->filerStatus();
}

// The begin marker, the entity list (where this filer carries it) and the end marker. A failed read of the list
// gives its status; otherwise eOk, whatever the markers gave.
Tarn::ErrorStatus KoDbImpBlockTableRecord::readMarkersAndEntities(KoDbZsfFiler* filer)
{
    KoDbHardOwnershipId begin;
    if (filer->readHardOwnershipId(&begin) == Tarn::eOk)
        (void)repairMarkerOwner(filer, begin);
    mBlockBegin = begin;
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    if (filesEntities(*this, filer)) {
        const Tarn::ErrorStatus list = mEntities.readListFields(filer);
        if (list != Tarn::eOk)
            return list;
    } else {
        mEntities.wipe();
    }
    KoDbHardOwnershipId end;
    if (filer->readHardOwnershipId(&end) == Tarn::eOk)
        (void)repairMarkerOwner(filer, end);
    mBlockEnd = end;
    return Tarn::eOk;
}

// What only paging and undo carry: the state flags and temporary path of a paged record, and whether an undone
// record's reference file was missing.
void KoDbImpBlockTableRecord::readSessionState(KoDbZsfFiler* filer)
{
    if (filer->filerType() == KoDb::kPageFiler) {
        (void)filer->readUInt16(&mStateFlags);
        KoString temporary;
        if (filer->readString(temporary) == Tarn::eOk)
            setTempXrefPath(temporary.kwszPtr());
    } else if (filer->filerType() == KoDb::kUndoFiler) {
        bool notFound = false;
        if (filer->readBool(&notFound) == Tarn::eOk)
            setStateFlag(kXrefFileNotFound, notFound);
    }
}

// The references to the block: pairs of kind and id until the closing kind 0; a failed read ends the list. A
// translation of ids keeps each plain reference of this database once.
void KoDbImpBlockTableRecord::readReferences(KoDbZsfFiler* filer)
{
    mReferences.clear();
    const bool translating = filer->filerType() == KoDb::kIdXlateFiler;
    while (true) {
        std::uint8_t kind = 0;
        if (filer->readUInt8(&kind) != Tarn::eOk || kind == 0)
            break;
        KoDbSoftPointerId id;
        if (filer->readSoftPointerId(&id) != Tarn::eOk)
            break;
        if (id.isNull() || kind > kPhantomEntry)
            continue;
        if (kind == kPlainReference && translating) {
            if (mReferences.holdsPlain(id) || id.database() != database())
                continue;
        }
        mReferences.push_back({id, static_cast<ReferenceKind>(kind)});
    }
}

// The preview icon, read in pieces so that a lying size allocates nothing it does not hold. The old icon goes
// first, whatever the read brings; false when a read failed.
bool KoDbImpBlockTableRecord::readPreviewIcon(KoDbZsfFiler* filer)
{
    mPreviewIcon.clear();
    mHasPreviewIcon = false;
    std::uint32_t iconBytes = 0;
    if (filer->readUInt32(&iconBytes) != Tarn::eOk)
        return false;
    std::vector<std::uint8_t> icon;
    for (std::uint32_t done = 0; done < iconBytes;) {
        const std::uint32_t piece = std::min(kIconPiece, iconBytes - done);
        icon.resize(done + piece);
        if (filer->readBytes(icon.data() + done, piece) != Tarn::eOk)
            return false;
        done += piece;
    }
    mPreviewIcon = std::move(icon);
    mHasPreviewIcon = !mPreviewIcon.empty();
    return true;
}

// Partial undo

// A step that cannot be applied (an entity that is gone, a block of another class) is reported to the playback,
// which goes on with the other objects: the drawing that undo leaves is then short of that step only.
Tarn::ErrorStatus KoDbImpBlockTableRecord::applyPartialUndo(KoDbZsfFiler* filer)
{
    std::int16_t opcode = 0;
    if (filer->readInt16(&opcode) != Tarn::eOk)
        return filer->filerStatus();
    const auto readIds = [filer](std::initializer_list<KoDbObjectId*> ids) {
        return kodb::space::readUndoIds(filer, ids);
    };
    KoDbObjectId id;
    KoDbEntity* entity = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    switch (opcode) {
    case kodb::space::kUndoReinsertAfter:
    case kodb::space::kUndoRemoveEntity:
    case kodb::space::kUndoRestoreMovedRange:
    case kodb::space::kUndoWholeList: return kodb::space::applyUndoOfSpaceModification(mEntities, opcode, filer);
    case kUndoRestoreEntity:
    case kUndoRestoreEntityAgain:
        // The entity comes back at the end of the list unless it is listed already.
        if ((status = readIds({&id})) != Tarn::eOk || mEntities.holds(id.stub()))
            return status;
        if ((status = kodb::space::entityOfUndoId(id, entity)) == Tarn::eOk)
            status = mEntities.appendEntityUnchecked(entity);
        return status;
    case kUndoResetList: mEntities.makeReady(); break;
    case kUndoCleanupRedo: recordUndo(kUndoCleanup, KoDbObjectId::kNull); break;
    case kUndoCleanup: (void)cleanupDeletedObjs(); break;
    case kUndoRemoveReference:
        if ((status = readIds({&id})) == Tarn::eOk)
            (void)removeBlkRefId(id, true);
        return status;
    case kUndoAddReference:
        if ((status = readIds({&id})) != Tarn::eOk)
            return status;
        assertWriteEnabled(0, 0);
        recordUndo(kUndoRemoveReference, id);
        mReferences.push_back({id, kPlainReference});
        break;
    case kUndoSwapLists: {
        if ((status = readIds({&id})) != Tarn::eOk)
            return status;
        KoDbObject* object = nullptr;
        if ((status = kodbOpenKoDbObject(object, id, KoDb::kForRead, true)) != Tarn::eOk)
            return status;
        KoDbImpBlockTableRecord* otherRecord = kodb::blockRecordImpOf(object);
        if (!otherRecord)
            status = Tarn::eWrongObjectType;
        else if ((status = object->upgradeOpen()) == Tarn::eOk)
            (void)swapSpaces(*otherRecord);
        const Tarn::ErrorStatus closed = object->close();
        return status != Tarn::eOk ? status : closed;
    }
    case kUndoMarkA:
    case kUndoMarkB:
        if ((status = readIds({&id})) == Tarn::eOk)
            recordUndo(opcode == kUndoMarkA ? kUndoMarkB : kUndoMarkA, id);
        return status;
    default: break;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpBlockTableRecord::cleanupDeletedObjs()
{
    assertWriteEnabled(0, 0);
    recordUndo(kUndoCleanupRedo, KoDbObjectId::kNull);
    mEntities.compact();
    return Tarn::eOk;
}

// Exchanging the lists of two blocks

Tarn::ErrorStatus KoDbImpBlockTableRecord::swapSpaces(KoDbImpBlockTableRecord& other)
{
    // Both records keep their state for undo before anything changes, so that a failure on the way finds them
    // as they were.
    assertWriteEnabled(1, 1);
    other.assertWriteEnabled(1, 1);
    recordUndo(kUndoSwapLists, other.objectId());
    // A record that takes an extension dictionary or extended data it has no slot for gets the slot now, since a
    // slot may need memory: a throw there finds both records as they were, and later steps need none.
    struct Reserved
    {
        KoDbImpBlockTableRecord* record;
        DataItem item;
    };
    std::array<Reserved, 4> reserved{};
    int reservedCount = 0;
    try {
        for (const DataItem item : {kItemExtensionDictionary, kItemExtendedData})
            for (const auto& [to, from] : {std::pair{this, &other}, std::pair{&other, this}}) {
                const std::uint64_t* given = from->itemSlot(item);
                if (!to->itemSlot(item) && given && *given) {
                    to->setItem(item, 0);
                    reserved[reservedCount++] = {to, item};
                }
            }
    } catch (...) {
        while (reservedCount > 0) {
            const Reserved& slot = reserved[--reservedCount];
            slot.record->clearItem(slot.item);
        }
        throw;
    }
    KoDbBlockSpace& a = mEntities;
    KoDbBlockSpace& b = other.mEntities;
    const bool graphicalA = a.isGraphical();
    const bool graphicalB = b.isGraphical();
    a.setIsGraphical(false, true);
    b.setIsGraphical(false, true);
    // Every entity names the block whose list holds it after the exchange; each note is that list's own.
    auto reownAll = [](KoDbSpace& space, KoDbStub* newOwner) {
        bool attributeDefinitions = false;
        KoDbSpaceIterator walk;
        (void)walk.setSpace(&space, false, false, 0);
        for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(false, false, 0)) {
            KoDbObject* object = nullptr;
            if (stub->getObject(object) != Tarn::eOk || !object)
                continue;
            (void)object->imp()->setOwnerId(newOwner);
            if (object->isKindOf(KoDbEntity::desc()) &&
                kodb::space::isAttributeDefinitionEntity(static_cast<KoDbEntity*>(object)))
                attributeDefinitions = true;
        }
        return attributeDefinitions;
    };
    const bool definitionsOfA = a.isInDatabase() && reownAll(a, other.stub());
    const bool definitionsOfB = b.isInDatabase() && reownAll(b, stub());
    // What belongs to the contents goes with them.
    mHasAttributeDefinitions = definitionsOfB && !isSpace();
    other.mHasAttributeDefinitions = definitionsOfA && !other.isSpace();
    std::swap(mInsertUnits, other.mInsertUnits);
    std::swap(mBlockScaling, other.mBlockScaling);
    std::swap(mExplodable, other.mExplodable);
    swapComments(other);
    for (const DataItem item : {kItemExtensionDictionary, kItemExtendedData}) {
        const std::uint64_t* mine = itemSlot(item);
        const std::uint64_t* theirs = other.itemSlot(item);
        const std::uint64_t mineValue = mine ? *mine : 0;
        const std::uint64_t theirValue = theirs ? *theirs : 0;
        theirValue ? setItem(item, theirValue) : clearItem(item);
        mineValue ? other.setItem(item, mineValue) : other.clearItem(item);
    }
    for (KoDbImpBlockTableRecord* record : {this, &other}) {
        const KoDbObjectId dictionary = record->extensionDictionaryId();
        KoDbObject* object = nullptr;
        if (!dictionary.isNull() && dictionary.stub()->getObject(object) == Tarn::eOk && object)
            (void)object->imp()->setOwnerId(record->objectId());
        // The draw-order table found there names the block that holds it now.
        kodb::space::retargetSortents(*record);
    }
    KoDbSpace::swapChains(a, b);
    a.setIsGraphical(graphicalA, true);
    b.setIsGraphical(graphicalB, true);
    return Tarn::eOk;
}

// Moving entities into a block

namespace kodb::space {

Tarn::ErrorStatus transferEntity(KoDbSpace& target, KoDbStub* after, KoDbStub* entityStub, KoDbObjectId sourceBlock)
{
    if (!target.isInDatabase())
        KODB_FATAL(Tarn::eNoDatabase);
    target.makeReady();
    KoDbEntity* entity = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(entity, entityStub, KoDb::kForWrite, true);
    if (opened != Tarn::eOk)
        return opened;
    KoDbObject* source = nullptr;
    const Tarn::ErrorStatus reached = sourceBlock.stub()->getObject(source);
    if (reached != Tarn::eOk || !source)
        KODB_FATAL(reached == Tarn::eOk ? Tarn::eNullObjectPointer : reached);
    KoDbSpace* from = ownedSpaceOf(source);
    if (!from)
        KODB_FATAL(Tarn::eNotInBlock);
    from->makeReady();
    if (from == &target) {
        (void)entity->close();
        return Tarn::eOk;
    }
    KoDbStub* before = nullptr;
    if (void** slot = slotOf(entityStub); slot && from->holds(entityStub)) {
        before = from->stubBefore(slot);
        (void)from->remove(entityStub, false);
    }
    // The source block records the move, so that undo puts the entity back after its old neighbour.
    if (KoDbImpDatabase* database = KoDbImpDatabase::of(entityStub->database());
        database && database->undoRecording()) {
        KoDbImpObject& block = *source->imp();
        const bool openedHere = !block.isWriteEnabled();
        KoDbObject* writable = nullptr;
        if (openedHere && kodbOpenKoDbObject(writable, sourceBlock, KoDb::kForWrite, true) != Tarn::eOk)
            KODB_FATAL(u"the block an entity leaves cannot be written");
        if (KoDbZsfFiler* filer = undoFilerFor(block)) {
            (void)filer->writeAddress(source->isA());
            (void)filer->writeInt16(kUndoRestoreMovedRange);
            (void)filer->writeSoftPointerId(before);
            (void)filer->writeSoftPointerId(entityStub);
            (void)filer->writeSoftPointerId(target.getHeaderStub());
        }
        if (openedHere && source->close() != Tarn::eOk)
            KODB_FATAL(u"the block an entity left cannot be closed");
    }
    KoDbStub* position = after;
    if (!position)
        position = target.conversionState() == KoDbSpace::kAwaitingConversion ? target.getOldLast().stub()
                                                                              : target.lastLiveStub();
    const Tarn::ErrorStatus inserted = target.insertEntityAfter(position, entity, false);
    (void)entity->close();
    if (inserted != Tarn::eOk)
        KODB_FATAL(inserted);
    return Tarn::eOk;
}

namespace {

// Whether the entity may move into the block: the first refusal, before anything moves.
Tarn::ErrorStatus checkMovable(KoDbObjectId id, const KoDbDatabase* database, KoDbEntity*& entity)
{
    entity = nullptr;
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbObject* object = nullptr;
    if (id.stub()->getObject(object) != Tarn::eOk || !object)
        return Tarn::eNullObjectPointer;
    if (!object->isKindOf(KoDbEntity::desc()))
        return Tarn::eNotAnEntity;
    entity = static_cast<KoDbEntity*>(object);
    if (isRefusedInBlockSpace(entity) || isViewportEntity(entity))
        return Tarn::eIllegalEntityType;
    if (id.database() != database)
        return Tarn::eWrongDatabase;
    if (!slotOf(id.stub()))
        return Tarn::eNotInBlock;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus assumeOwnership(KoDbBlockTableRecord& record, const KoArray<KoDbObjectId>& ids)
{
    KoDbImpBlockTableRecord& state = *record.blockImp();
    KoDbDatabase* database = record.database();
    KoDbTransactionManager* manager = database ? database->transactionManager() : nullptr;
    if (!manager)
        return Tarn::eNoDatabase;
    // Every id is checked before the first entity moves: the transaction undoes the moves only while undo is
    // recorded, and a refused call must change nothing either way.
    for (const KoDbObjectId id : ids) {
        KoDbEntity* entity = nullptr;
        if (const Tarn::ErrorStatus refused = checkMovable(id, database, entity); refused != Tarn::eOk)
            return refused;
    }
    // While a transaction is taken down none can start: the move would go into the transaction that is going.
    if (!manager->startTransaction())
        return Tarn::eInProcessOfCommitting;
    auto fail = [&](Tarn::ErrorStatus status) {
        (void)manager->abortTransaction();
        return status;
    };
    for (const KoDbObjectId id : ids) {
        KoDbEntity* entity = nullptr;
        if (const Tarn::ErrorStatus refused = checkMovable(id, database, entity); refused != Tarn::eOk)
            return fail(refused);
        // An entity that is here already is passed over; the rest still move, so that eOk means every entity
        // named is in the block.
        if (state.entities().holds(id.stub()))
            continue;
        if (!state.hasAttributeDefinitions() && isAttributeDefinitionEntity(entity)) {
            state.assertWriteEnabled(1, 1);
            state.setHasAttributeDefinitions(true);
        }
        // The graphics step of a host that has graphics services needs the database's view data; without them
        // it is left out and the entity still moves.
        const Tarn::ErrorStatus moved = transferEntity(state.entities(), nullptr, id.stub(), entity->ownerId());
        if (moved != Tarn::eOk)
            return fail(moved);
    }
    return manager->endTransaction();
}

} // namespace kodb::space

// Drawing

bool KoDbBlockTableRecord::worldDraw(KoGiWorldDraw* draw)
{
    if (!draw)
        return true;
    KoDbBlockSpace& space = blockImp()->entities();
    if (!space.isInDatabase())
        return true;
    std::vector<KoDbObjectId> ids;
    // The filters that the drawing of a reference pushed decide, through the block's indexes, what is drawn.
    KoDbSpaceIterator walk;
    walk.setFilterStack(regenFilterStack());
    (void)walk.setSpace(&space, false, false, kodb::space::kSkipErasedMask);
    for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(false, true, kodb::space::kDefaultSkipMask))
        ids.push_back(stub);
    // Draw order counts when SORTENTS asks for it in this kind of drawing and the block has a table.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    const std::uint32_t wanted = draw->context() && draw->context()->isPlotGeneration() ? 32 : 16;
    // The table is found through the record itself (and through the lender of a borrowed list), so that a
    // block open for write still draws in its order.
    KoDbSortentsTable* table = nullptr;
    if (working && (static_cast<std::uint32_t>(working->sortEnts()) & wanted) != 0 &&
        getSortentsTable(table, KoDb::kForRead, false) == Tarn::eOk && table) {
        KoArray<KoDbObjectId> listed(static_cast<int>(ids.size()));
        for (const KoDbObjectId id : ids)
            listed.append(id);
        if (table->getRelativeDrawOrder(listed) == Tarn::eOk)
            ids.assign(listed.begin(), listed.end());
        (void)table->close();
    }
    for (const KoDbObjectId id : ids) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbEntity(entity, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        (void)draw->geometry().draw(entity);
        if (entity->close() != Tarn::eOk)
            KODB_FATAL(u"an entity drawn for its block could not be closed");
        if (draw->regenAbort())
            break;
    }
    return true;
}

// The public filing

Tarn::ErrorStatus KoDbBlockTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    return blockImp()->zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbBlockTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    return blockImp()->zsfInFields(filer);
}

Tarn::ErrorStatus KoDbBlockTableRecord::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (recordClass != KoDbBlockTableRecord::desc())
        return KoDbSymbolTableRecord::applyPartialUndo(filer, recordClass);
    return blockImp()->applyPartialUndo(filer);
}
