/*
 * Keeps a header entity, its ordered list of sub-entities and its sequence end consistent, both in
 * and out of a database. Edits branch on whether the list is in a database: outside one they work
 * on the entity objects the list holds, inside one on ids and stubs. The sequence end id is null,
 * a real id, or a marker saying that none is wanted, and openSequenceEnd turns null into a real
 * object on demand. closeHook relies on that to complete a changed header, then opens and closes
 * its sub-entities before the base class finishes the close.
 */
#include <kodb/blocks/records/block_markers.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/core/database_imp.h"
#include "database/objects/reactor_list.h"

KoDbImpComplexHeader::KoDbImpComplexHeader(KoDbEntity* publicEntity, std::uint16_t constructionFlags)
    : KoDbImpEntity(publicEntity, constructionFlags)
{}

KoDbImpComplexHeader::~KoDbImpComplexHeader() = default;

void KoDbImpComplexHeader::deleteHeldSubEntities(KoDbSpace& list)
{
    // Entities in a database, or merely borrowed by this list, are not the header's to delete.
    if (list.isInDatabase() || list.loanStatus() == KoDbSpace::kBorrows)
        return;
    list.deleteHeldEntities();
}

KoDbObjectId KoDbImpComplexHeader::sequenceEndId() const
{
    // The marker is reported as null, so callers never receive it as an id they could try to open.
    return hasNoSequenceEnd() ? KoDbObjectId::kNull : mSequenceEnd;
}

void KoDbImpComplexHeader::setSubEntEnd(KoDbSequenceEnd* sequenceEnd)
{
    // The pointer value 1 is a signal, not an address, so it has to be caught before anything
    // dereferences the argument.
    if (reinterpret_cast<std::uintptr_t>(sequenceEnd) == 1) {
        setNoSequenceEnd();
        return;
    }
    if (!sequenceEnd) {
        mSequenceEnd.setNull();
        return;
    }
    // Ownership is set before the id is recorded, so the header never points to a sequence end
    // that refused it as owner.
    if (sequenceEnd->imp()->setOwnerId(objectId()) != Tarn::eOk)
        KODB_FATAL(u"a sequence end refused its header");
    mSequenceEnd = sequenceEnd->objectId();
}

void KoDbImpComplexHeader::attachToStub(KoDbStub* stub, bool newObject)
{
    KoDbImpEntity::attachToStub(stub, newObject);
    KoDbSpace& list = subEntities();
    // The list keeps its own reference to the header's stub, which must follow the header whenever
    // it is attached to a different one.
    if (list.getHeaderStub() != stub)
        (void)list.setHeaderStub(stub);
}

Tarn::ErrorStatus KoDbImpComplexHeader::makeSequenceEnd()
{
    KoDbImpDatabase* database = databaseImp();
    if (!database)
        return Tarn::eNoDatabase;
    auto* made = new KoDbSequenceEnd;
    KoDbObjectId id;
    const Tarn::ErrorStatus added = database->addKoDbObject(id, made);
    if (added != Tarn::eOk)
        KODB_FATAL(added);
    (void)made->setPropertiesFrom(publicEntity());
    // The properties copied from the header may leave the colour method at kNone, which is
    // replaced by colour index 1.
    if (made->color().colorMethod() == KoCmEntityColor::kNone)
        (void)made->setColorIndex(1);
    (void)made->imp()->setOwnerId(objectId());
    // The new object is closed before its id is recorded, because openSequenceEnd opens it again
    // by id in the mode its caller asked for.
    const Tarn::ErrorStatus closed = made->close();
    if (closed != Tarn::eOk)
        KODB_FATAL(closed);
    mSequenceEnd = id;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpComplexHeader::openSequenceEnd(KoDbSequenceEnd*& sequenceEnd, KoDb::OpenMode mode)
{
    sequenceEnd = nullptr;
    if (!stub())
        return Tarn::eNoDatabase;
    // The header must be open at least as strongly as the sequence end will be: kForWrite on a
    // header open only for read gives eOwnerNotOpenForWrite, while the other modes need just read
    // access.
    if (mode == KoDb::kForWrite ? !isWriteEnabled() : !isReadEnabled())
        return mode == KoDb::kForWrite ? Tarn::eOwnerNotOpenForWrite : Tarn::eOwnerNotOpenForRead;
    if (hasNoSequenceEnd())
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus opened = Tarn::eOk;
    // A sequence end that was erased for good is replaced; twice at most.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // With an id whose object is permanently erased, attempt 0 fails to open it and clears the
        // id; attempt 1 finds null here, makes a new sequence end and opens that one.
        if (mSequenceEnd.isNull()) {
            const Tarn::ErrorStatus made = makeSequenceEnd();
            if (made != Tarn::eOk)
                return made;
        }
        KoDbSequenceEnd* object = nullptr;
        opened = kodbOpenKoDbObject(object, mSequenceEnd, mode, true);
        if (opened == Tarn::eOk) {
            sequenceEnd = object;
            return Tarn::eOk;
        }
        // Ordinary erasure does not lead here, since the open accepts erased objects; any other
        // failure, such as a conflicting open, goes back to the caller with the id kept.
        if (opened != Tarn::ePermanentlyErased)
            return opened;
        mSequenceEnd.setNull();
    }
    return opened;
}

Tarn::ErrorStatus KoDbImpComplexHeader::applySubEntityListUndo(KoDbZsfFiler* filer)
{
    std::int16_t opcode = 0;
    if (filer->readInt16(&opcode) != Tarn::eOk)
        return filer->filerStatus();
    // Only the op code is consumed here; the filer is left positioned at the data that the list's
    // replay reads next.
    return kodb::space::applyUndoOfSpaceModification(subEntities(), opcode, filer);
}

Tarn::ErrorStatus KoDbImpComplexHeader::appendSubEntity(KoDbObjectId& id, KoDbEntity* entity)
{
    id.setNull();
    if (!entity)
        return Tarn::eNullEntityPointer;
    KoDbSpace& list = subEntities();
    // Outside a database the list takes the object itself, so an entity that already has a stub is
    // refused. The id stays null even on success, as there is none to give.
    if (!list.isInDatabase())
        return entity->imp()->stub() ? Tarn::eOwnerNotInDatabase : list.appendKoDbEntity(entity);
    // An erased header could not be the owner: the sub-entity would be in its list without knowing it.
    if (stub() && stub()->isErased())
        return Tarn::eWasErased;
    assertWriteEnabled(0, 0);
    if (entity->imp()->stub())
        return Tarn::eAlreadyInDb;
    if (!isValidSubEntity(entity))
        return Tarn::eIllegalEntityType;
    KoDbImpDatabase* database = databaseImp();
    if (!database)
        return Tarn::eNoDatabase;
    KoDbStub* made = nullptr;
    const Tarn::ErrorStatus appended = list.appendKoDbEntityWithKoDbHandle(made, entity, database->issueKoDbHandle());
    // The id is filled in only on success, so a failed append leaves the caller with the null set
    // at the top.
    if (appended == Tarn::eOk)
        id = made;
    return appended;
}

Tarn::ErrorStatus KoDbImpComplexHeader::insertSubEntityAt(KoDbObjectId& id, KoDbObjectId index, KoDbEntity* entity)
{
    id.setNull();
    KoDbSpace& list = subEntities();
    if (!stub() || !list.isInDatabase())
        return Tarn::eNoDatabase;
    if (!entity)
        return Tarn::eNullEntityPointer;
    if (stub()->isErased())
        return Tarn::eWasErased;
    assertWriteEnabled(0, 0);
    if (entity->imp()->stub())
        return Tarn::eAlreadyInDb;
    if (!isValidSubEntity(entity))
        return Tarn::eIllegalEntityType;
    // A null index skips the check and means first place. Testing membership before the entity is
    // added keeps a bad index from leaving a new object in the database.
    if (!index.isNull() && !list.holds(index.stub()))
        return Tarn::eNotInBlock;
    KoDbImpDatabase* database = databaseImp();
    KoDbObjectId added;
    const Tarn::ErrorStatus status =
        database->addKoDbObjectAtKoDbHandle(&added, entity, database->issueKoDbHandle(), true);
    if (status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus inserted = list.insertEntityAfter(index.stub(), entity, true);
    // The entity joined the database before the list took it, so a refusal by the list has to
    // break its tie to the stub again.
    if (inserted != Tarn::eOk) {
        entity->imp()->detachFromStub();
        return inserted;
    }
    id = added;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpComplexHeader::insertSubEntityAfter(const KoDbEntity* index, KoDbEntity* entity)
{
    KoDbSpace& list = subEntities();
    // The object form serves headers in no database; a database-resident header takes ids.
    if (list.isInDatabase())
        return Tarn::eNotApplicable;
    if (!entity)
        return Tarn::eNullEntityPointer;
    if (entity->imp()->stub())
        return Tarn::eAlreadyInDb;
    // Membership is tested by pointer identity. For a list A, B, C and index B, the walk fails on
    // A, matches B, steps on to C and stops there because found is set; a null index needs no
    // search.
    if (index) {
        bool found = false;
        KoDbSpaceIterator walk;
        (void)walk.setSpace(&list, false, false, 0);
        for (KoDbEntity* held = walk.getEntry(); held && !found; held = walk.nextEntry(false))
            found = held == index;
        if (!found)
            return Tarn::eKeyNotFound;
    }
    return list.insertNewEntityAfter(index, entity);
}

Tarn::ErrorStatus KoDbImpComplexHeader::removeSubEntity(KoDbEntity* entity)
{
    KoDbSpace& list = subEntities();
    if (list.isInDatabase())
        return Tarn::eNotApplicable;
    return list.removeNewEntity(entity);
}

Tarn::ErrorStatus KoDbImpComplexHeader::removeSubEntityId(KoDbObjectId id)
{
    KoDbSpace& list = subEntities();
    if (!list.isInDatabase())
        return Tarn::eNoDatabase;
    if (id.isNull() || !list.holds(id.stub()))
        return Tarn::eKeyNotFound;
    assertWriteEnabled(0, 0);
    // Passing true makes the list write the undo record of the removal; removeFromSubEntityList
    // passes false and leaves none.
    return list.remove(id.stub(), true);
}

Tarn::ErrorStatus KoDbImpComplexHeader::removeFromSubEntityList(KoDbEntity* entity)
{
    if (!entity)
        return Tarn::eNullEntityPointer;
    assertWriteEnabled(0, 0);
    KoDbSpace& list = subEntities();
    if (!list.isInDatabase())
        return list.removeNewEntity(entity);
    // In a database the list holds stubs, so the object is translated to its own stub first; an
    // entity without one cannot be in the list.
    KoDbStub* entry = entity->objectId().stub();
    if (!entry || !list.holds(entry))
        return Tarn::eKeyNotFound;
    return list.remove(entry, false);
}

Tarn::ErrorStatus KoDbImpComplexHeader::closeHook()
{
    // The work is limited to the final close of a live, database-resident header open for write;
    // every other close goes straight to the base hook.
    if (stub() && isReallyClosing() && isWriteEnabled() && !stub()->isErased()) {
        if (mSequenceEnd.isNull()) {
            KoDbSequenceEnd* made = nullptr;
            // Read mode is enough, as the call is made for its side effect of creating the missing
            // sequence end and recording its id.
            const Tarn::ErrorStatus opened = openSequenceEnd(made, KoDb::kForRead);
            if (opened != Tarn::eOk)
                KODB_FATAL(opened);
            const Tarn::ErrorStatus closed = made->close();
            if (closed != Tarn::eOk)
                KODB_FATAL(closed);
        }
        if (isModified()) {
            // Every sub-entity passes through a close of its own.
            KoDbSpace& list = subEntities();
            KoDbSpaceIterator walk;
            (void)walk.setSpace(&list, false, false, KoDbStub::kUnappended);
            for (KoDbStub* entry = walk.getStub(); entry; entry = walk.nextStub(false, false, KoDbStub::kUnappended)) {
                KoDbObject* object = nullptr;
                if (kodbOpenKoDbObject(object, entry, KoDb::kForRead, true) != Tarn::eOk)
                    break;
                (void)object->close();
            }
            if (!hasNoSequenceEnd()) {
                KoDbObject* object = nullptr;
                // A sequence end that cannot be opened stops the header's close here, before the
                // base hook has run.
                if (kodbOpenKoDbObject(object, mSequenceEnd, KoDb::kForRead, true) != Tarn::eOk)
                    return Tarn::eOtherObjectsBusy;
                (void)object->close();
            }
        }
    }
    return KoDbImpEntity::closeHook();
}

void KoDbImpComplexHeader::propagateModify(const KoDbObject* subObject)
{
    // Reactors are handed the header's public object, so it has to be open at least for read while
    // they run.
    if (!isReadEnabled())
        KODB_FATAL(u"a sub-entity told a header that is not open");
    KoDbReactorList* reactors = reactorList();
    if (!reactors)
        return;
    // A copy: a reactor may change the list while it hears of the change.
    const KoArray<void*> entries = reactors->entries();
    for (void* entry : entries) {
        if (!entry)
            continue;
        // Transient entries are plain reactor pointers and can be called directly; persistent ones
        // encode an object id, so their object must be opened first.
        if (!KoDbReactorList::isPersistent(entry)) {
            static_cast<KoDbObjectReactor*>(entry)->subObjModified(publicObject(), subObject);
            continue;
        }
        KoDbObject* listener = nullptr;
        // A listener that cannot be opened for notification is skipped, and the remaining reactors
        // still hear of the change.
        if (kodbOpenKoDbObject(listener, KoDbReactorList::persistentId(entry), KoDb::kForNotify) != Tarn::eOk)
            continue;
        listener->subObjModified(publicObject(), subObject);
        (void)listener->close();
    }
}
