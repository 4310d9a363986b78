#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/graphics/interface/graphics_model.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include <kodb/database/core/globals.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/runtime/host/process_settings.h>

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

Tarn::ErrorStatus KoDbImpEntity::queueForGraphicsUpdate()
{
    KoDbEntity* entity = publicEntity();
    if (!entity->isWriteEnabled() || !hasFlag(kGraphicsModified))
        return Tarn::eOk;
    Tarn::ErrorStatus result = Tarn::eNotCurrentDatabase;
    KoDbDatabase* database = entity->database();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (internal && database && host->workingDatabase() == database) {
        const KoDbObjectId id = entity->objectId();
        (void)internal->queueForRegen(&id, 1);
        result = Tarn::eOk;
    }
    if (KoGsModel* model = database ? database->gsModel() : nullptr) {
        model->onModified(entity, entity->ownerId());
        result = Tarn::eOk;
    }
    entity->recordGraphicsModified(false);
    return result;
}

bool KoDbImpEntity::regeneratePrivate(bool flag, bool)
{
    KoDbEntity* entity = publicEntity();
    if (const KoDbEntityRegenOverride hostOverride = kodbEntityRegenOverride())
        return hostOverride(entity, flag);
    // A document without a context of its own draws through the library's default one, which cannot regenerate.
    const KoDbGlobals* globals = getGlobalsOf(entity->database());
    const KoGiContext* context = globals ? globals->koGiContext() : nullptr;
    KoGiRegenerator* regenerator = context ? context->regenerator() : nullptr;
    return regenerator && regenerator->regenerate(entity) == 1;
}

void KoDbImpEntity::updateDynamicDimensions(const KoArray<void*>&) {}

KoDbObject* KoDbImpEntity::detachedOwner() const
{
    return reinterpret_cast<KoDbObject*>(static_cast<std::uintptr_t>(mSlots.raw(kSlotDetachedOwner)));
}

void KoDbImpEntity::setDetachedOwner(KoDbObject* owner)
{
    if (owner)
        mSlots.setRaw(kSlotDetachedOwner, reinterpret_cast<std::uintptr_t>(owner));
    else
        mSlots.clear(kSlotDetachedOwner);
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

bool kodbRegeneratePrivate(KoDbEntity* entity, bool flag, bool second)
{
    return entity && static_cast<KoDbImpEntity*>(entity->imp())->regeneratePrivate(flag, second);
}

void kodbClearGraphicsModified(KoDbEntity* entity)
{
    if (entity)
        entity->imp()->setFlag(KoDbImpObject::kGraphicsModified, false);
}

void kodbUpdateDynamicDimensions(KoDbEntity* entity, const KoArray<void*>& appData)
{
    if (entity && entity->imp())
        static_cast<KoDbImpEntity*>(entity->imp())->updateDynamicDimensions(appData);
}
