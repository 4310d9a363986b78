// Walking a block's entities, and the ids of the references to a block.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/entities/entity_imp.h"

// The entity iterator

class KoDbBlockTableRecordIterator::Imp
{
public:
    explicit Imp(const KoDbBlockTableRecord* record) : mRecord(record) {}

    // Borrowed, not owned: nothing here opens, closes or deletes the record, so it has to outlive
    // the iterator.
    const KoDbBlockTableRecord* mRecord;
    KoDbSpaceIterator mPosition;

    KoDbBlockSpace& space() const { return mRecord->blockImp()->entities(); }
    // Chooses between two kinds of walk: outside a database a position is read as an entity
    // pointer, inside one as a stub. It is asked afresh on each call.
    bool detached() const { return !space().isInDatabase(); }
    // The space iterator takes a backward flag, hence the negated argument. For a detached block
    // skipDeleted has no effect, since nextEntry is not given it.
    void step(bool forward, bool skipDeleted)
    {
        if (detached())
            (void)mPosition.nextEntry(!forward);
        else
            (void)mPosition.nextStub(!forward, skipDeleted, kodb::space::kDefaultSkipMask);
    }
    bool currentErased() const
    {
        // A position without a stub counts as not erased.
        const KoDbStub* stub = mPosition.getStub();
        return stub && (kodb::space::effectiveFlags(stub) & KoDbStub::kErased) != 0;
    }
};

KoDbBlockTableRecordIterator::KoDbBlockTableRecordIterator(Imp* imp) : mImp(imp) {}

KoDbBlockTableRecordIterator::~KoDbBlockTableRecordIterator()
{
    delete mImp;
}

Tarn::ErrorStatus KoDbBlockTableRecord::newIterator(KoDbBlockTableRecordIterator*& iterator, bool atBeginning,
                                                    bool skipDeleted) const
{
    auto* imp = new (std::nothrow) KoDbBlockTableRecordIterator::Imp(this);
    // Either allocation may fail. If only the second does, imp has no owner yet and is deleted
    // below; if the first failed, that delete gets null and does nothing.
    iterator = imp ? new (std::nothrow) KoDbBlockTableRecordIterator(imp) : nullptr;
    if (!iterator) {
        delete imp;
        return Tarn::eOutOfMemory;
    }
    iterator->start(atBeginning, skipDeleted);
    return Tarn::eOk;
}

void KoDbBlockTableRecordIterator::start(bool atBeginning, bool skipDeleted)
{
    // A walk from the front that passes erased entries starts at the first entry it hands out.
    const bool passErased = atBeginning && skipDeleted;
    (void)mImp->mPosition.setSpace(&mImp->space(), !atBeginning, false,
                                   passErased ? kodb::space::kSkipErasedMask : kodb::space::kDefaultSkipMask);
    if (atBeginning) {
        // If the position still rests on an erased stub after being placed, one skipping step
        // forward takes it to the next entry to hand out.
        if (skipDeleted && mImp->currentErased())
            mImp->step(true, true);
    } else {
        // A backward walk is placed with the default mask, so this step is where skipDeleted takes
        // effect.
        mImp->step(false, skipDeleted);
    }
}

bool KoDbBlockTableRecordIterator::done() const
{
    return !mImp->mPosition.hasPosition();
}

void KoDbBlockTableRecordIterator::step(bool forward, bool skipDeleted)
{
    mImp->step(forward, skipDeleted);
}

Tarn::ErrorStatus KoDbBlockTableRecordIterator::getEntityId(KoDbObjectId& id) const
{
    // The id is assigned before the end is tested, so the caller's value is overwritten even when
    // eIteratorDone is returned.
    id = mImp->mPosition.getStub();
    return done() ? Tarn::eIteratorDone : Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockTableRecordIterator::getEntity(KoDbEntity*& entity, KoDb::OpenMode mode,
                                                          bool openErased) const
{
    entity = nullptr;
    if (done())
        return Tarn::eIteratorDone;
    // A detached entity is handed out as the pointer the block holds. Nothing is opened, so mode
    // and openErased play no part.
    if (mImp->detached()) {
        entity = mImp->mPosition.getEntry();
        return entity ? Tarn::eOk : Tarn::eNullObjectId;
    }
    const KoDbObjectId id = mImp->mPosition.getStub();
    if (id.isNull())
        return Tarn::eNullObjectId;
    return kodbOpenKoDbEntity(entity, id, mode, openErased);
}

Tarn::ErrorStatus KoDbBlockTableRecordIterator::seek(const KoDbEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    // Membership is tested by what each kind of block can offer: a detached entity must have no id
    // and must name this very space, while a database entity must have an id and be owned by this
    // record.
    if (mImp->detached()) {
        const auto* imp = static_cast<const KoDbImpEntity*>(entity->imp());
        if (!entity->objectId().isNull() || !imp || imp->space() != &mImp->space())
            return Tarn::eNotInBlock;
    } else if (entity->ownerId() != mImp->mRecord->objectId() || entity->objectId().isNull()) {
        return Tarn::eNotInBlock;
    }
    return mImp->mPosition.setPositionOnEntity(entity);
}

Tarn::ErrorStatus KoDbBlockTableRecordIterator::seek(KoDbObjectId id)
{
    KoDbEntity* entity = nullptr;
    // Erased entities are opened too, so a walk can be placed on one. The entity is open only
    // while the position is sought, and a failed open leaves the position as it was.
    const Tarn::ErrorStatus opened = kodbOpenKoDbEntity(entity, id, KoDb::kForRead, true);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus sought = seek(entity);
    (void)entity->close();
    return sought;
}

const KoDbBlockTableRecord* KoDbBlockTableRecordIterator::blockTableRecord() const
{
    return mImp->mRecord;
}

// The reference id iterator

KoDbBlockReferenceIdIterator::~KoDbBlockReferenceIdIterator() = default;

Tarn::ErrorStatus KoDbBlockReferenceIdIterator::getBlockReferenceId(KoDbObjectId& id) const
{
    if (done())
        return Tarn::eIteratorDone;
    id = mIds[mPosition];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockReferenceIdIterator::getDatabase(KoDbDatabase*& database) const
{
    database = nullptr;
    if (done())
        return Tarn::eIteratorDone;
    // The database comes from the id itself, so the reference is not opened.
    database = mIds[mPosition].database();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockReferenceIdIterator::getBlockReference(KoDbEntity*& reference, KoDb::OpenMode mode,
                                                                  bool openErased) const
{
    reference = nullptr;
    if (done())
        return Tarn::eIteratorDone;
    return kodbOpenKoDbEntity(reference, mIds[mPosition], mode, openErased);
}

Tarn::ErrorStatus KoDbBlockReferenceIdIterator::seek(KoDbObjectId id)
{
    // The search writes to a local, so an id that is not in the list leaves the current position
    // unchanged.
    int at = 0;
    if (!mIds.find(id, at))
        return Tarn::eKeyNotFound;
    mPosition = at;
    return Tarn::eOk;
}
