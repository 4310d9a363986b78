// Placing the entities of a stream into their owners, as the readers of entity streams hand them over.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/host/host_shims.h>

#include "blocks/records/entity_lists/scan_placement.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"

namespace kodb::space {
namespace {

// Markers are kept in fields of their owner and not in its list, so the adding functions ask this
// before they turn to the list.
bool isMarker(const KoDbEntity* entity)
{
    return entity->isKindOf(KoDbBlockBegin::desc()) || entity->isKindOf(KoDbBlockEnd::desc()) ||
           entity->isKindOf(KoDbSequenceEnd::desc());
}

KoDbObjectId ownerOf(const ScanContext& context)
{
    // An open complex entity takes what follows ahead of its block. With neither open the id is
    // null, which the adding functions answer with eNoInternalSpace.
    return context.currentComplex.isValid() ? context.currentComplex : context.currentBlock;
}

// A marker read takes the place of the one its owner made for itself when it was made or closed before the stream
// reached its marker: that one is nobody's marker any more, and goes.
void registerMarker(KoDbObject& owner, KoDbEntity& entity)
{
    (void)entity.imp()->setOwnerId(owner.objectId());
    // A block's begin has a field of its own, while block ends and sequence ends share
    // sequenceEndId(). The scan driver relies on this when it looks for either end through that
    // one field.
    const bool begin = entity.isKindOf(KoDbBlockBegin::desc());
    const KoDbObjectId previous = begin ? owner.imp()->secondMarkerId() : owner.imp()->sequenceEndId();
    if (begin)
        owner.imp()->setSecondMarkerId(entity.objectId());
    else
        owner.imp()->setSequenceEndId(entity.objectId());
    // The stubs are compared because a marker may be registered again with its owner, and must not
    // then erase itself.
    if (KoDbStub* made = previous.stub(); made && made != entity.objectId().stub() && !made->isErased())
        made->setErased(true);
}

KoDbHandle handleFromBytes(const std::uint8_t* bytes)
{
    // The most significant byte comes first: six zero bytes followed by 01 2A give 0x12A, which is
    // 298.
    std::uint64_t value = 0;
    for (int at = 0; at < 8; ++at)
        value = (value << 8) | bytes[at];
    return KoDbHandle(value);
}

void handleToBytes(KoDbHandle handle, std::uint8_t* bytes)
{
    // The reverse of handleFromBytes(), filled from the end: for 0x12A, bytes[7] gets 2A, bytes[6]
    // gets 01 and the other six get 0.
    std::uint64_t value = handle.value();
    for (int at = 7; at >= 0; --at) {
        bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

// Gives an entity that nothing takes back to nothing.
void discard(KoDbEntity* entity)
{
    // An entity that has a stub is left as it is. One without a stub is deleted, so a caller must
    // not touch the pointer afterwards.
    if (entity->imp()->stub())
        return;
    entity->imp()->sayGoodbye();
    delete entity;
}

} // namespace

Tarn::ErrorStatus addExistingEntity(ScanContext& context, KoDbEntity* entity)
{
    if (!context.database)
        return Tarn::eNoDatabase;
    // This path serves entities that already have an id. One without an id goes through
    // addNewEntity(), which gives it a handle.
    if (!entity || entity->objectId().isNull())
        return Tarn::eNullHandle;
    const KoDbObjectId ownerId = ownerOf(context);
    if (ownerId.isNull())
        return Tarn::eNoInternalSpace;
    KoDbObject* owner = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(owner, ownerId, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    // From here the owner is open for write, so failures are kept in status and every path runs on
    // to the close below.
    Tarn::ErrorStatus status = Tarn::eOk;
    if (isMarker(entity)) {
        registerMarker(*owner, *entity);
    } else if (KoDbSpace* list = ownedSpaceOf(owner)) {
        status = list->appendKoDbEntity(entity);
    } else {
        status = Tarn::eNoInternalSpace;
    }
    if (status == Tarn::eOk)
        context.latestAdded = entity->objectId();
    (void)owner->close();
    return status;
}

// The stub is the caller's answer and is null until an entity has been added. The caller's handle
// bytes are read for the wished handle and, when a new one was issued, written with it.
Tarn::ErrorStatus addNewEntity(ScanContext& context, KoDbStub*& stub, std::uint8_t* handleBytes, bool useNewHandle,
                               KoDbEntity* entity)
{
    stub = nullptr;
    KoDbImpDatabase* database = KoDbImpDatabase::of(context.database);
    if (!database)
        return Tarn::eNoDatabase;
    const KoDbObjectId ownerId = ownerOf(context);
    if (ownerId.isNull())
        return Tarn::eNoInternalSpace;
    KoDbObject* owner = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(owner, ownerId, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    KoDbSpace* list = ownedSpaceOf(owner);
    Tarn::ErrorStatus status = Tarn::eOk;
    // Without handle bytes there is nothing to read a handle from, so a new one is issued even if
    // useNewHandle is false.
    bool fresh = useNewHandle || !handleBytes;
    // A taken handle gives way to a new one when the reader allows it; the handle table is finite, so the
    // tries are too.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const KoDbHandle handle = fresh ? database->issueKoDbHandle() : handleFromBytes(handleBytes);
        if (isMarker(entity)) {
            KoDbObjectId id;
            status = database->addKoDbObjectAtKoDbHandle(&id, entity, handle, true);
            stub = id.stub();
        } else if (list) {
            status = context.keepValues ? list->appendKeepingValues(stub, entity, handle)
                                        : list->appendKoDbEntityWithKoDbHandle(stub, entity, handle);
        } else {
            status = Tarn::eNoInternalSpace;
        }
        // Only with useNewHandle does a taken handle lead to another try. Otherwise eHandleInUse
        // goes back to the caller after the first pass, as it also does when all 64 tries fail.
        if (status == Tarn::eHandleInUse && useNewHandle) {
            fresh = true;
            continue;
        }
        // The caller's bytes are overwritten with the issued handle, so that it knows under which
        // handle the entity went in.
        if (status == Tarn::eOk && fresh && handleBytes)
            handleToBytes(handle, handleBytes);
        break;
    }
    if (status == Tarn::eOk) {
        // Done only after the entity has its id, since registerMarker() stores that id in the
        // owner.
        if (isMarker(entity))
            registerMarker(*owner, *entity);
        context.latestAdded = entity->objectId();
    }
    (void)owner->close();
    return status;
}

// False means trouble with the handle, or an entity that the block refuses as illegal after a
// complex entity has done so. An entity that is merely dropped gives true, so a caller that has to
// know whether the entity was kept must ask for placed.
bool placeEntity(ScanContext& context, KoDbEntity* entity, bool useNewHandle, std::uint8_t* handleBytes, bool* placed)
{
    if (placed)
        *placed = false;
    if (!entity)
        return true;
    const bool isBegin = entity->isKindOf(KoDbBlockBegin::desc());
    // Between blocks only a begin marker counts: it makes the expected block the current one and
    // uses the expectation up, and anything else is dropped.
    if (context.currentBlock.isNull()) {
        if (!isBegin) {
            discard(entity);
            return true;
        }
        context.currentBlock = context.expectedBlock;
        context.expectedBlock.setNull();
    } else if (isBegin) {
        // A begin marker inside an open block is dropped, and the open block stays the current
        // one.
        discard(entity);
        return true;
    }
    auto add = [&](bool newHandle) {
        KoDbStub* stub = nullptr;
        // An entity that already has an id keeps it, and the handle arguments play no part for it.
        return entity->objectId().isNull()
                   ? addNewEntity(context, stub, newHandle ? nullptr : handleBytes, newHandle, entity)
                   : addExistingEntity(context, entity);
    };
    auto handleTrouble = [](Tarn::ErrorStatus status) {
        return status == Tarn::eHandleExists || status == Tarn::eNullHandle || status == Tarn::eBrokenHandle ||
               status == Tarn::eHandleInUse;
    };
    Tarn::ErrorStatus status = add(useNewHandle);
    // Trouble with the handle is told to the reader as false, unlike the other refusals of this
    // first try, because a different handle may cure it.
    if (handleTrouble(status)) {
        discard(entity);
        return false;
    }
    // A list refuses a type it cannot hold. If a polyline is open and a line arrives, the
    // polyline's refusal ends the polyline here and the line is offered to the block. Without an
    // open complex entity there is no other owner to try, and the entity is dropped.
    if (status == Tarn::eIllegalEntityType) {
        if (context.currentComplex.isNull()) {
            discard(entity);
            return true;
        }
        // The complex entity ends here; the entity goes to the block.
        context.currentComplex.setNull();
        // With currentComplex null, ownerOf() now answers the current block, so the same call
        // reaches another owner.
        status = add(true);
        if (status != Tarn::eOk) {
            discard(entity);
            return !handleTrouble(status) && status != Tarn::eIllegalEntityType ? true : false;
        }
    } else if (status != Tarn::eOk) {
        discard(entity);
        return true;
    }
    if (placed)
        *placed = true;
    // The context follows what was placed. An insert that owns a list becomes the current complex
    // entity, the attributes after it go into that list, and its sequence end makes the block the
    // owner again. A block end closes the block, after which only a begin marker is taken.
    if (!entity->isKindOf(KoDbSequenceEnd::desc()) && ownedSpaceOf(entity)) {
        context.currentComplex = entity->objectId();
    } else if (entity->isKindOf(KoDbBlockEnd::desc())) {
        context.currentBlock.setNull();
    } else if (entity->isKindOf(KoDbSequenceEnd::desc())) {
        context.currentComplex.setNull();
    }
    return true;
}

} // namespace kodb::space

// The scan driver

namespace {

// The codes of the scan driver's stops.
enum ScanStop : std::int32_t {
    kBlockInList = 5,   // an entry of a list is a block
    kEntryWithout = 10, // an entry of a list has no object
    kScanRanOut = 30,   // a scan resumed at a position found nothing more
};

[[noreturn]] void scanStop(ScanStop code)
{
    // Expected not to return. The fatal error after it keeps the [[noreturn]] promise should it do
    // so.
    kodbScanFatal(code);
    KODB_FATAL(u"the scan driver's stop returned");
}

// Whether a stub stands for a block's own record: a block has a begin marker, entities have none.
bool isBlockRecord(const KoDbObject& object)
{
    return !object.imp()->secondMarkerId().isNull();
}

} // namespace

KoDbScandr::KoDbScandr(KoDbDatabase* database) : mDatabase(database)
{
    // Placement works on the context alone, so it needs the database there as well as in the
    // driver.
    mContext.database = database;
}

KoDbScandr::~KoDbScandr()
{
    releaseCurrent();
}

void KoDbScandr::releaseCurrent()
{
    if (!mCurrent)
        return;
    // A new entity is the driver's own and is deleted. Any other is merely held open and has to be
    // closed.
    if (mCurrentIsNew) {
        delete mCurrent;
    } else if (mCurrent->close() != Tarn::eOk) {
        KODB_FATAL(u"the scan driver could not close an entity it held");
    }
    // Cleared so that a second call, such as the destructor's, does nothing.
    mCurrent = nullptr;
    mCurrentIsNew = false;
}

bool KoDbScandr::start()
{
    releaseCurrent();
    KoDbImpDatabase* database = KoDbImpDatabase::of(mDatabase);
    if (!database)
        return false;
    mIterator.setOwnerId(database->modelSpaceId(), false);
    // A start counts as successful only with a stub to stand on. leaveList() returns true even
    // when it finds none, so its answer is joined with the same test.
    if (mIterator.getStub())
        return true;
    // An empty model space: the scan begins in paper space.
    return leaveList(mIterator, database->modelSpaceId()) && mIterator.getStub();
}

bool KoDbScandr::descend(KoDbSpaceIterator& iterator)
{
    // On an ordinary entry the list entered is the entry's own. On a marker it is the list of the
    // marker's owner, which is how the step from a block's begin gets into the block.
    KoDbStub* at =
        iterator.complexPosition() == KoDbSpaceIterator::kNormal ? iterator.getStub() : iterator.ownerId().stub();
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus reached = at ? at->getObject(object) : Tarn::eNullObjectId;
    if (reached != Tarn::eOk || !object)
        KODB_FATAL(reached != Tarn::eOk ? reached : Tarn::eNullObjectPointer);
    KoDbSpace* list = kodb::space::ownedSpaceOf(object);
    // False means there is nothing to enter, and advance() then looks for another way on.
    if (!list)
        return false;
    // The list is tried with a second iterator, so that one without a stub to give leaves the
    // caller standing where it was.
    KoDbSpaceIterator inner;
    (void)inner.setSpace(list, false, false, kodb::space::kDefaultSkipMask);
    // A filtered walk keeps its filtering for the way back out of the sub-entities; a block entered at its begin
    // marker is walked through the same filters.
    if (iterator.isFilteredWalk()) {
        if (list->isSubentitySpace())
            iterator.saveState();
        else if (iterator.complexPosition() == KoDbSpaceIterator::kOnBlockBegin) {
            inner.setFilterStack(iterator.filterStack());
            inner.initNormalFilteredState();
        }
    }
    if (!inner.getStub())
        return false;
    // Only now is the position given up: the caller's iterator stands on the first stub inside.
    iterator = inner;
    return true;
}

// Moves one step in depth-first order. A block's begin leads into the block, an ordinary entry
// leads into its sub-entities or to its sequence end, and a sequence end leads back to the entity
// it closes. Whatever finds no such way goes to the next stub of the same list, or out of the list
// through leaveList().
bool KoDbScandr::advance(KoDbSpaceIterator& iterator)
{
    KoDbStub* stub = iterator.getStub();
    if (!stub)
        return false;
    const KoDbSpaceIterator::ComplexPosition position = iterator.complexPosition();
    if (position != KoDbSpaceIterator::kOnBlockEnd) {
        KoDbObject* object = nullptr;
        if (stub->getObject(object) != Tarn::eOk || !object)
            scanStop(kEntryWithout);
        if (position == KoDbSpaceIterator::kOnBlockBegin) {
            if (descend(iterator))
                return true;
        } else {
            // Tested before descend(), which would otherwise enter the block's list as if it held
            // sub-entities.
            if (isBlockRecord(*object))
                scanStop(kBlockInList);
            if (descend(iterator))
                return true;
            // A complex entity without sub-entities goes on to its sequence end.
            if (const KoDbObjectId end = object->imp()->sequenceEndId(); !end.isNull()) {
                iterator.setPosition(end.stub());
                return true;
            }
        }
    } else {
        KoDbObject* marker = nullptr;
        const Tarn::ErrorStatus reached = stub->getObject(marker);
        if (reached != Tarn::eOk || !marker)
            KODB_FATAL(reached != Tarn::eOk ? reached : Tarn::eNullObjectPointer);
        // A block end finishes the walk: the iterator stays on the marker and the answer is false.
        if (marker->isKindOf(KoDbBlockEnd::desc()))
            return false;
        // After a sequence end the walk goes on behind the entity it ends.
        const KoDbObjectId owner = iterator.ownerId();
        // Standing on the owner itself lets nextStub() below go on behind it, without entering its
        // list a second time.
        iterator.setPosition(owner.stub());
        iterator.restoreStateIfSaved(owner);
    }
    // Read before the step, because leaveList() needs the owner of the list just used up, and the
    // iterator may no longer name it after a step that found nothing.
    const KoDbObjectId owner = iterator.ownerId();
    if (iterator.nextStub(false, false, kodb::space::kDefaultSkipMask))
        return true;
    return leaveList(iterator, owner);
}

// Climbs from a used-up list to the next place to stand. After the last attribute of an insert
// this is the insert's sequence end. If it has none, it is the entity behind the insert, and if
// there is none either, the loop repeats with the block, whose end marker is next. Each return
// gives true, so a caller that must know whether a place was found asks getStub().
bool KoDbScandr::leaveList(KoDbSpaceIterator& iterator, KoDbObjectId ownerId)
{
    KoDbImpDatabase* database = KoDbImpDatabase::of(mDatabase);
    for (KoDbObjectId owner = ownerId; !owner.isNull();) {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus reached = owner.stub()->getObject(object);
        if (reached != Tarn::eOk || !object)
            KODB_FATAL(reached != Tarn::eOk ? reached : Tarn::eNullObjectPointer);
        // Model and paper space are not left by way of their end markers, because the scan runs
        // from the one into the other.
        const bool space = database && (owner == database->modelSpaceId() || owner == database->paperSpaceId());
        if (const KoDbObjectId end = object->imp()->sequenceEndId(); !end.isNull() && !space) {
            iterator.setPosition(end.stub());
            return true;
        }
        if (space || !object->isKindOf(KoDbEntity::desc())) {
            // Model space is followed by paper space; the scan ends after paper space.
            if (database && owner == database->modelSpaceId() && !database->paperSpaceId().isNull()) {
                iterator.setOwnerId(database->paperSpaceId(), false);
                if (iterator.getStub())
                    return true;
                // An empty paper space goes round the loop once more as the owner, and there ends
                // the scan.
                owner = database->paperSpaceId();
                continue;
            }
            return true;
        }
        // An entity that owns a list but no sequence end: the walk goes on behind it in its owner's list.
        iterator.setPosition(owner.stub());
        iterator.restoreStateIfSaved(owner);
        // Taken while the iterator stands on the inner owner: if the step finds nothing, this is
        // the list to leave next.
        const KoDbObjectId outer = iterator.ownerId();
        if (iterator.nextStub(false, false, kodb::space::kDefaultSkipMask))
            return true;
        owner = outer;
    }
    return true;
}

// Opens the entity at the position and then moves the iterator on, so mIterator runs one step
// ahead of mCurrent. The answer is true whenever there was a stub to stand on, even if its entity
// could not be had.
bool KoDbScandr::resume()
{
    KoDbStub* stub = mIterator.getStub();
    if (!stub)
        return false;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, KoDbObjectId(stub), KoDb::kForRead, true);
    // A permanently erased entity is no failure: mCurrent becomes null and the scan still moves
    // past it. Any other status ends in a fatal error.
    if (opened != Tarn::eOk && opened != Tarn::ePermanentlyErased)
        KODB_FATAL(opened);
    releaseCurrent();
    mStatus = 0;
    mCurrent = opened == Tarn::eOk ? object : nullptr;
    (void)advance(mIterator);
    return true;
}

void KoDbScandr::repositionAndResume(KoDbStub* stub)
{
    mIterator.setPosition(stub);
    // resume() gives false only when the new position has no stub, so a caller must pass one that
    // the iterator can stand on.
    if (!resume())
        scanStop(kScanRanOut);
}

bool KoDbScandr::placeEntity(KoDbEntity* entity, bool useNewHandle, std::uint8_t* handleBytes)
{
    bool placed = false;
    const bool result = kodb::space::placeEntity(mContext, entity, useNewHandle, handleBytes, &placed);
    // An entity that was not placed may already be deleted, so nothing below may touch it.
    if (!placed)
        return result;
    KoDbStub* stub = entity->objectId().stub();
    mIterator.setPosition(stub);
    // The iterator steps ahead of the placed entity as it does in resume(), except for a block's
    // begin, on which it stays.
    if (!entity->isKindOf(KoDbBlockBegin::desc()))
        (void)advance(mIterator);
    // If the placed entity is the one already held, releasing it would close or delete the object
    // that is about to be kept.
    if (mCurrent != entity)
        releaseCurrent();
    mCurrent = entity;
    // The entity now has its place in the database, so releaseCurrent() must close it and not
    // delete it.
    mCurrentIsNew = false;
    // Brought down to read, the mode in which resume() holds its entities too.
    if (entity->isWriteEnabled() && entity->downgradeOpen() != Tarn::eOk)
        KODB_FATAL(u"the scan driver could not make a placed entity read-only");
    return result;
}
