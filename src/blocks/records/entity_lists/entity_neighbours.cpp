// An entity's neighbours in the list of its space: the entity lists are the blocks', and so are these members of
// the entity.

#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/foundation/basics/fatal.h>

#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/entities/entity_imp.h"

#include <cstdint>

namespace {

// The stub next to an entity's in the list of its space, found from the slot the stub stands in.
Tarn::ErrorStatus neighbour(KoDbStub* stub, bool after, bool skipErased, KoDbObjectId& id)
{
    id = KoDbObjectId::kNull;
    void** slot = stub ? kodb::space::slotOf(stub) : nullptr;
    if (!slot)
        return Tarn::eOk;
    const KoDbSpace* space = KoDbSpaceChunk::of(slot, stub->hasFlag(KoDbStub::kSmallListPage))->space;
    if (!space)
        return Tarn::eOk;
    const std::uint32_t mask = KoDbStub::kUnappended | (skipErased ? std::uint32_t{KoDbStub::kErased} : 0u);
    id = after ? space->stubAfter(slot, mask) : space->stubBefore(slot, mask);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbImpEntity::getPrevEntityId(KoDbObjectId& id, bool skipErased, bool) const
{
    return neighbour(stub(), false, skipErased, id);
}

Tarn::ErrorStatus KoDbImpEntity::getNextEntityId(KoDbObjectId& id, bool skipErased, bool) const
{
    return neighbour(stub(), true, skipErased, id);
}

KoDbSpace* KoDbImpEntity::space() const
{
    if (!stub()) {
        const KoDbObject* owner = detachedOwner();
        return owner ? owner->imp()->subspace() : nullptr;
    }
    const KoDbObjectId owner = ownerId();
    if (owner.isNull())
        return nullptr;
    KoDbObject* block = nullptr;
    if (const Tarn::ErrorStatus status = owner.stub()->getObject(block); status != Tarn::eOk || !block)
        KODB_FATAL(status == Tarn::eOk ? Tarn::eNullObjectPointer : status);
    return block->imp()->subspace();
}

KoDbEntity* KoDbImpEntity::prevEntity() const
{
    if (stub())
        return nullptr;
    KoDbSpace* list = space();
    if (!list)
        return nullptr;
    KoDbSpaceIterator iterator;
    (void)iterator.setSpace(list, false, false, 0);
    if (iterator.setPositionOnEntity(publicEntity()) != Tarn::eOk)
        return nullptr;
    return iterator.nextEntry(true);
}
