#pragma once

// The bodies of a list's appends, made in line in each append: the ordinary ones and the append of a block's parts
// that keep their values.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle_table.h>

#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"
#include "database/objects/object_imp.h"

// Each source that appends has its own copy of the owner's setting, compiled as that source is.
namespace {

// A list's header is an object of the list's own drawing, alive while the list is: an object of that same drawing
// takes a header not erased as owner through its own state, for the public setter would only find the same. An
// object of another drawing, or of none, and an erased header meet the public setter and its refusal; a block
// begin keeps its setter, which hands on what it holds. Callers that found the object no block begin say so. It
// stays one routine that the appends of a source call, rather than a copy in each.
template <bool kMayBeBlockBegin = true>
[[gnu::noinline]] void takeHeaderAsOwner(KoDbObject* object, KoDbStub* header)
{
    KoDbImpObject* imp = object->imp();
    if (imp->database() == header->database() && !header->isErased() &&
        (!kMayBeBlockBegin || !KoDbBlockBegin::cast(object)))
        (void)imp->setOwnerId(header);
    else
        (void)object->setOwnerId(header);
}

} // namespace

inline Tarn::ErrorStatus KoDbSpace::placeStub(void** slot, KoDbEntity* entity, bool small)
{
    KoDbStub* stub = entity->objectId().stub();
    if (!stub)
        return Tarn::eNullObjectId;
    *slot = stub;
    kodb::space::linkStub(stub, slot, small);
    return Tarn::eOk;
}

// Each append is its own copy of the body, with no test or call added for the choice.
template <bool kGiveDefaults, bool kMayBeBlockBegin>
[[gnu::always_inline]] inline Tarn::ErrorStatus KoDbSpace::appendAtEnd(KoDbEntity* entity)
{
    if (!entity)
        return Tarn::eNullEntityPointer;
    if (conversionState() == kAwaitingConversion)
        (void)finishConversionGuts();
    KoDbSpace* h = holder();
    if (!h->mInDatabase) {
        if (!entity->objectId().isNull())
            return Tarn::eOwnerNotInDatabase;
        void** slot = reserveSlotAtEnd();
        KoDbSpaceChunk* chunk = h->mLast;
        *slot = entity;
        chunk->lastUsed = static_cast<std::int16_t>(chunk->indexOf(slot));
        static_cast<KoDbImpEntity*>(entity->imp())->setDetachedOwner(mOwnerObject);
        entityAdded(entity);
        return Tarn::eOk;
    }
    if (entity->objectId().isNull())
        return Tarn::eNullObjectId;
    void** slot = reserveSlotAtEnd();
    KoDbSpaceChunk* chunk = h->mLast;
    const Tarn::ErrorStatus placed = placeStub(slot, entity, chunk->isSmall());
    if (placed != Tarn::eOk)
        return placed;
    chunk->lastUsed = static_cast<std::int16_t>(chunk->indexOf(slot));
    takeHeaderAsOwner<kMayBeBlockBegin>(entity, mHeaderStub);
    (void)kodb::space::recordForUndoOfSpaceModification(mHeaderStub, kodb::space::kUndoRemoveEntity,
                                                        KoDbObjectId::kNull, entity->objectId());
    if constexpr (kGiveDefaults) {
        if (entity->isWriteEnabled())
            entity->setDatabaseDefaults(mHeaderStub->database());
    } else if (entity->isWriteEnabled()) {
        // The entity is changed as the defaults would change it, with nothing to fill in.
        entity->assertWriteEnabled();
    }
    entityAdded(entity);
    return Tarn::eOk;
}

template <bool kGiveDefaults, bool kClassChecked>
[[gnu::always_inline]] inline Tarn::ErrorStatus KoDbSpace::appendAtHandle(KoDbStub*& stub, KoDbEntity* entity,
                                                                          KoDbHandle handle)
{
    stub = nullptr;
    if (conversionState() == kAwaitingConversion)
        (void)finishConversionGuts();
    if (!entity)
        return Tarn::eNullEntityPointer;
    if (entity->imp()->stub())
        return entity->objectId().isNull() ? Tarn::eInvalidInput : Tarn::eAlreadyInDb;
    KoDbImpDatabase* database = mInDatabase ? KoDbImpDatabase::of(mHeaderStub->database()) : nullptr;
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectId id;
    const Tarn::ErrorStatus added = database->addKoDbObjectAtKoDbHandle(&id, entity, handle, true);
    if (added != Tarn::eOk)
        return added;
    if (handle >= database->handseed()) {
        KoDbHandle next = handle;
        ++next;
        database->setHandseed(next);
    }
    Tarn::ErrorStatus appended = Tarn::eOk;
    if constexpr (kGiveDefaults && kClassChecked)
        appended = appendEntityNotMarker(entity);
    else if constexpr (kGiveDefaults)
        appended = appendKoDbEntity(entity);
    else
        appended = appendAtEnd<false, false>(entity);
    if (appended != Tarn::eOk) {
        // The handle goes back: the entity leaves its stub again and stays the caller's, and the stub is empty
        // as if the handle had never been given out, counted again only when an object takes it.
        KoDbStub* taken = id.stub()->forwarded();
        entity->imp()->detachFromStub();
        const std::uint32_t flags = taken->flags();
        for (std::uint32_t bit = 1; bit != 0; bit <<= 1)
            if (flags & bit)
                taken->setFlag(static_cast<KoDbStub::Flag>(bit), false);
        taken->setFlag(KoDbStub::kGivenBack, true);
        database->handleTable().adjustStubCount(-1);
        return appended;
    }
    stub = id.stub();
    return Tarn::eOk;
}
